// The updates against a recording HTTPS server on 127.0.0.1 (the test's own
// authority): what the updater asks, how it follows and refuses replies,
// the standalone check on its worker, signed packages unpacked flat, and
// the installation through the process seam.
#include "tests/net/NetFixture.h"

#include "app/uDLLMain.h"
#include "app/uDownloaderThread.h"
#include "app/uProgram.h"
#include "base/uPromptDialog.h"
#include "app/uUpdater.h"
#include "base/uStatusWnd.h"
#include "platform/shell/Process.h"
#include "platform/win32/Module.h"
#include "platform/wininet/InetTransfer.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/app/FakeHost.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "tests/support/UserAtTheMouse.h"
#include "tests/support/ZipWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <zip.h>

using namespace ol::test;

namespace {

// Name and value pairs a download's GET must carry, in the order it sends them. Host is missing
// here because its value depends on the server's port. Offering gzip and deflate is what allows a
// reply to come back compressed.
const char* kHeaderBlock[][2] = {
    {"User-Agent", "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.14) Gecko/20080404 Firefox/2.0.0.14"},
    {"Accept", "text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,image/png,*/*;q=0.5"},
    {"Accept-Language", "en-us,en;q=0.5"},
    {"Accept-Encoding", "gzip,deflate"},
    {"Accept-Charset", "ISO-8859-1,utf-8;q=0.7,*;q=0.7"},
    {"Pragma", "no-cache"},
};

// Takes the place of the real process launcher, so an installation can be checked by the commands
// it would run. Nothing is started, and the caller sees success or failure according to bStarts.
class RecordingLauncher final : public ol::shell::ProcessLauncher {
public:
  ol::shell::ProcessResult start(const ol::shell::ProcessRequest& request) override {
    // The program's folder is dropped, so expected lines begin with the bare file name. The call
    // is noted before the result is chosen, so attempts that fail to start are recorded too.
    calls << QFileInfo(request.program).fileName() + QLatin1Char(' ') + request.arguments.join(QLatin1Char(' '));
    // A refused start reports ENOENT, which is 2 on Linux. The install test relies on this when it
    // expects "Error code: 2".
    return {bStarts, 0, bStarts ? 0 : ENOENT};
  }
  QStringList calls;
  bool bStarts = true;
};

// Gives a test a private HTTPS server, a fresh signing key and settings that point the updater at
// both. Tests publish replies with serve() or servePackage(), run the updater, then look at what
// the server recorded, which files appeared and what the user was shown.
class Updater : public NetTest {
protected:
  // The order matters: the port is known once the server has started, the site address is built
  // from the port, and configure() writes both the address and the public key. A fatal failure
  // here keeps the test body from running.
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_TRUE(files.isValid() && keys.isValid() && temp.isValid());
    // The server gets the folder that serve() writes to, so a test can change a reply between two
    // downloads without restarting the server.
    server = startHttpsWith({QStringLiteral("--files"), files.path()});
    ASSERT_TRUE(server->started());
    site = QStringLiteral("https://127.0.0.1:%1").arg(server->port());
    ASSERT_TRUE(makeKey());
    configure();
  }
  void TearDown() override {
    // Tests install a launcher that lives on their own stack. It is already destroyed when
    // TearDown runs, so the pointer has to be cleared before the base class shuts things down.
    ol::shell::installLauncher(nullptr);
    NetTest::TearDown();
  }
  // The update server and the signing key in the current host mode's settings.
  void configure() {
    // The settings root is looked up at the time of the call. A test that changes the host mode
    // with useHost() must therefore call configure() again, or the updater in the new mode will
    // not find the test server and key.
    TRegistryBased updates(settingsRoot() + QStringLiteral("\\Updates"));
    updates.writeString(QStringLiteral("strMakerSite"), site);
    updates.writeString(QStringLiteral("strUpdatePublicKey"), publicKey);
  }
  std::unique_ptr<PyServer> startHttpsWith(const QStringList& extra) {
    const TestCertificates& c = testCertificates();
    // Makes the test authority the accepted one before a server with its certificate is started.
    // The rogue server test goes through startHttp() directly, so its certificate is measured
    // against this same authority.
    ol::inet::setCertificateAuthorities(c.strCaFile);
    return startHttp(QStringList{QStringLiteral("--cert"), c.strServerCert, QStringLiteral("--key"), c.strServerKey} +
                     extra);
  }
  bool openssl(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    // A program that cannot be started, one that runs past 20 seconds and one that returns a
    // nonzero code all count as failure. The arguments are passed as a list without a shell, so
    // paths need no quoting.
    return p.waitForFinished(20000) && p.exitCode() == 0;
  }
  // Creates an Ed25519 pair. The private half stays in the keys folder as maker.pem, where serve()
  // finds it for signing, and the public half goes into publicKey for configure() to write.
  bool makeKey() {
    const QString key = keys.filePath(QStringLiteral("maker.pem"));
    if (!openssl({"genpkey", "-algorithm", "ed25519", "-out", key})) return false;
    QProcess p;
    p.start(QStringLiteral("openssl"), {"pkey", "-in", key, "-pubout", "-outform", "DER"});
    if (!p.waitForFinished(20000)) return false;
    // An Ed25519 public key in DER form is 44 bytes: a 12-byte prefix and then the raw key. Taking
    // the last 32 bytes drops the prefix, and the settings receive those 32 bytes as 44 base64
    // characters.
    publicKey = QString::fromLatin1(p.readAllStandardOutput().right(32).toBase64());
    return true;
  }
  // Writes a file the server serves, and with `sign` its signature beside it.
  void serve(const QString& name, const QByteArray& bytes, bool sign = false) {
    // An ASSERT in a helper leaves the helper alone, not the test that called it. The failure is
    // still recorded, but the caller goes on with its next line.
    ASSERT_TRUE(writeFile(files.filePath(name), bytes));
    // Without `sign` an earlier .sig file of the same name stays where it is. The broken signature
    // case depends on this: new bytes are served beside the signature of the old ones.
    if (sign) {
      // Ed25519 signs the message itself and not a digest made beforehand, which is why openssl
      // needs -rawin here.
      ASSERT_TRUE(openssl({"pkeyutl", "-sign", "-rawin", "-inkey", keys.filePath(QStringLiteral("maker.pem")), "-in",
                           files.filePath(name), "-out", files.filePath(name + QStringLiteral(".sig"))}));
    }
  }
  // A zip archive of (name, content) entries.
  QByteArray zipOf(const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
    const QString path = temp.filePath(QStringLiteral("made.zip"));
    // The same path is used for each archive, so the previous one is removed first and cannot leak
    // entries into the new one.
    QFile::remove(path);
    EXPECT_TRUE(writeZip(path, entries));
    return readFile(path);
  }
  void servePackage(const std::vector<std::pair<QByteArray, QByteArray>>& entries, const QByteArray& version = "2.5") {
    // update.dat holds the version on its first line and the package address on its second, and is
    // served unsigned. The package is signed. The version goes in unchecked, so a test can publish
    // a malformed one.
    serve(QStringLiteral("update.dat"), version + "\r\n" + site.toLatin1() + "/file/pack.xpi\r\n");
    serve(QStringLiteral("pack.xpi"), zipOf(entries), true);
  }
  // An entry as it stands in the archive, whatever it says of itself:
  // deflated (or stored) bytes with the size and checksum the archive
  // declares for them.
  struct RawEntry {
    QByteArray name;
    QByteArray data;
    int method; // Z_DEFLATED or 0 (stored)
    // The size after unpacking, as the archive will state it. It may disagree with what `data`
    // really unpacks to, and declaredCrc may disagree in the same way; the damaged package cases
    // are built from such differences.
    uLong declaredSize;
    uLong declaredCrc;
  };
  // An entry whose declared size and checksum agree with its content. Tests use it as it is for
  // sound entries and change one property of it to make a faulty one.
  static RawEntry honest(const QByteArray& name, const QByteArray& content) {
    return {name, rawDeflate(content), Z_DEFLATED, static_cast<uLong>(content.size()), checksum(content)};
  }
  static uLong checksum(const QByteArray& bytes) {
    return crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size()));
  }
  static QByteArray rawDeflate(const QByteArray& content) {
    z_stream z{};
    // The negative window size asks zlib for a bare deflate stream with no zlib header or trailer,
    // which is the form a zip entry stores.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() gives the largest size the result can take, so the single deflate() call with
    // Z_FINISH has room to complete. The array is then cut down to the bytes really written.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(content.size()))), '\0');
    // zlib declares its input pointer without const unless told otherwise, though deflate() does
    // not write through it. The cast does not lead to a change of `content`.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
    z.avail_in = static_cast<uInt>(content.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
  }
  QByteArray rawZipOf(const std::vector<RawEntry>& entries) {
    const QString path = temp.filePath(QStringLiteral("raw.zip"));
    QFile::remove(path);
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    for (const RawEntry& e : entries) {
      zip_fileinfo info{};
      // The last argument selects minizip's raw mode: the bytes are written as given and the
      // library neither compresses them nor works out their checksum. That is what lets an entry
      // carry a size and checksum that do not fit its data.
      zipOpenNewFileInZip2(zip, e.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, e.method, 6, 1);
      zipWriteInFileInZip(zip, e.data.constData(), static_cast<unsigned>(e.data.size()));
      zipCloseFileInZipRaw(zip, e.declaredSize, e.declaredCrc);
    }
    // Closing writes the archive's central directory, so the file may be read back only after this
    // call.
    zipClose(zip, nullptr);
    return readFile(path);
  }
  struct Fetch {
    bool ok;
    QString folder;
    QString version;
  };
  // Runs the whole download step with the configured site. The updater is destroyed before the
  // result is returned, so the tests that open files in `folder` also show that the unpacked files
  // outlast it.
  Fetch runDownloadUpdate() {
    // Both buffers start zeroed, so a step that fails without writing to them gives empty strings
    // and not leftover stack contents.
    char16_t folder[kHostPathChars] = {}, version[kHostPathChars] = {};
    TUpdater updater(true);
    const bool ok = updater.downloadUpdate(folder, version);
    return {ok, QString::fromUtf16(folder), QString::fromUtf16(version)};
  }
  // The body a download gives (checking its terminating zero), or none.
  static std::optional<QByteArray> fetch(TUpdater& updater, const QString& url, bool skipProbe) {
    // On success the buffer belongs to the caller and is released with std::free() once its bytes
    // are copied. On failure nothing is handed over: the pointer must be null and the count zero,
    // which is checked for each failing address.
    uint32_t count = 0;
    char* buffer = nullptr;
    if (!updater.download(nullptr, url, skipProbe, false, count, buffer)) {
      EXPECT_EQ(buffer, nullptr);
      EXPECT_EQ(count, 0u);
      return std::nullopt;
    }
    // The terminating zero lies one past the counted bytes, so a body of 5 bytes has it at index 5
    // and the count stays 5.
    EXPECT_EQ(buffer[count], '\0');
    QByteArray body(buffer, count);
    std::free(buffer);
    return body;
  }
  // Names of the download folders now present in the temporary directory. Comparing the list
  // before and after a run shows whether the updater created one.
  QStringList tempFolders() const {
    return QDir(temp.path()).entryList({QStringLiteral("~m*")}, QDir::Dirs | QDir::NoDotAndDotDot);
  }

  // `temp` has to stay above `tmpdir`, whose initializer asks it for its path. Members are
  // destroyed in reverse order, so the variable is dropped before the directory it names.
  QTemporaryDir files, keys, temp;
  ScopedEnv tmpdir{"TMPDIR", QFile::encodeName(temp.path())};
  ScopedEnv noProxy{"https_proxy", ""}, noProxyUpper{"HTTPS_PROXY", ""}, noHttpProxy{"http_proxy", ""},
      noAllProxy{"ALL_PROXY", ""};
  std::unique_ptr<PyServer> server;
  QString site;
  QString publicKey;
};

} // namespace

// Uses skipProbe = false, so one download makes two requests: a HEAD for the server's root and
// then the GET for the file. The two carry different User-Agent values, and both are pinned here.
TEST_F(Updater, ADownloadProbesTheServerThenSendsTheExactHeaderBlock) {
  serve(QStringLiteral("update.dat"), "2.5\r\nhttps://x.example/p.xpi\r\n");
  TUpdater updater(false);
  EXPECT_EQ(fetch(updater, site + QStringLiteral("/file/update.dat"), false),
            QByteArray("2.5\r\nhttps://x.example/p.xpi\r\n"));

  const auto seen = requests(*server, 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].strLine, QStringLiteral("HEAD / HTTP/1.1"));
  EXPECT_EQ(seen[0].header(QStringLiteral("User-Agent")), QStringLiteral("Vornikap Updater"));
  EXPECT_EQ(seen[0].header(QStringLiteral("Pragma")), QStringLiteral("no-cache"));
  EXPECT_EQ(seen[1].strLine, QStringLiteral("GET /file/update.dat HTTP/1.1"));
  QStringList names;
  for (const auto& [name, value] : seen[1].vHeaders)
    names << name;
  // Compares the complete list of names, so a header that is added, missing or moved fails the
  // test. The values are compared afterwards, one by one, against kHeaderBlock.
  EXPECT_EQ(names, (QStringList{QStringLiteral("Host"), QStringLiteral("User-Agent"), QStringLiteral("Accept"),
                                QStringLiteral("Accept-Language"), QStringLiteral("Accept-Encoding"),
                                QStringLiteral("Accept-Charset"), QStringLiteral("Pragma")}));
  for (const auto& h : kHeaderBlock)
    EXPECT_EQ(seen[1].header(QString::fromLatin1(h[0])), QString::fromLatin1(h[1])) << h[0];
}

// A single probe covers the whole chain. The later addresses skip it, so the refusals are tested
// on the GET itself, and fetch() also checks that no buffer is left behind by them.
TEST_F(Updater, RedirectsAreFollowedWithoutANewProbeAndOtherRepliesFail) {
  TUpdater updater(false);
  EXPECT_EQ(fetch(updater, site + QStringLiteral("/redirect/3"), false), QByteArray("target reached"));
  const auto seen = requests(*server, 6);
  ASSERT_EQ(seen.size(), 6u); // the probe, then /redirect/3 to /redirect/0 and /target
  EXPECT_EQ(seen[0].strLine, QStringLiteral("HEAD / HTTP/1.1"));
  for (size_t i = 1; i < seen.size(); ++i)
    EXPECT_TRUE(seen[i].strLine.startsWith(QStringLiteral("GET "))) << i;

  for (const char* path : {"/loop", "/status/301", "/status/404", "/status/500", "/nolength", "/short"})
    EXPECT_FALSE(fetch(updater, site + QString::fromLatin1(path), true)) << path;
  // Only web addresses are fetched.
  EXPECT_FALSE(fetch(updater, QStringLiteral("file:///etc/hostname"), true));
}

// The caller must get the decoded bytes. Since fetch() looks for the terminating zero at the
// returned count, the count has to be the decoded length and not the length that was sent.
TEST_F(Updater, ACompressedReplyIsDecoded) {
  serve(QStringLiteral("update.dat"), "3.0\nhttps://x.example/p.xpi\n");
  TUpdater updater(false);
  EXPECT_EQ(fetch(updater, site + QStringLiteral("/gzip/update.dat"), true),
            QByteArray("3.0\nhttps://x.example/p.xpi\n"));
}

TEST_F(Updater, AServerWhoseCertificateIsNotTrustedIsNotAsked) {
  auto rogue = startHttp({QStringLiteral("--cert"), testCertificates().strRogueCert, QStringLiteral("--key"),
                          testCertificates().strRogueKey});
  TUpdater updater(false, QStringLiteral("https://127.0.0.1:%1").arg(rogue->port()));
  EXPECT_EQ(updater.probeConnection(nullptr), -100);
  // The certificate is judged during the TLS handshake, before any HTTP is sent. That is why not
  // even the probe's HEAD shows up in the server's record.
  EXPECT_TRUE(requests(*rogue, 1).empty());
}

TEST_F(Updater, ASignedPackageUnpacksItsLibraryFilesFlat) {
  servePackage({{"library/", ""},
                {"library/a/libVkAddin.so", "addin"},
                {"library/b/c/libOlx.so", "core"},
                {"library/readme.txt", "text"},
                {"other/skipped.so", "no"}});
  const Fetch fetched = runDownloadUpdate();
  ASSERT_TRUE(fetched.ok) << (ui().messageBoxes().empty() ? "" : ui().messageBoxes()[0].text.toStdString());
  EXPECT_EQ(fetched.version, QStringLiteral("2.5"));
  EXPECT_TRUE(fetched.folder.endsWith(QStringLiteral("/extracted")));
  EXPECT_EQ(QDir(fetched.folder).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("libOlx.so"), QStringLiteral("libVkAddin.so"), QStringLiteral("readme.txt")}));
  EXPECT_EQ(readFile(fetched.folder + QStringLiteral("/libOlx.so")), QByteArray("core"));
  // The download folder is private to the user.
  EXPECT_EQ(QFileInfo(QFileInfo(fetched.folder).path()).permissions() & 0x0077, 0);
  EXPECT_TRUE(ui().messageBoxes().empty());
}

// Each case must fail with exactly one error box. The first two cases show that two usable library
// files are too few, while a package with three unpacks in the tests around this one.
TEST_F(Updater, PackagesThatCannotBeTakenGiveTheirMessages) {
  const struct {
    const char* what;
    std::vector<std::pair<QByteArray, QByteArray>> entries;
    QByteArray version;
    bool breakSignature;
    const char* message; // null: the download succeeds
  } cases[] = {
      {"two library files",
       {{"library/a.so", "1"}, {"library/b.so", "2"}},
       "2.5",
       false,
       "Error extracting files, the archive can be missed or damaged."},
      {"names that leave the folder do not count",
       {{"library/a.so", "1"},
        {"library/b.so", "2"},
        {"library/..", "x"},
        {"library/..\\..\\evil.so", "x"},
        {"library/c:evil.so", "x"}},
       "2.5",
       false,
       "Error extracting files, the archive can be missed or damaged."},
      {"a signature that does not check",
       {{"library/a.so", "1"}, {"library/b.so", "2"}, {"library/c.so", "3"}},
       "2.5",
       true,
       "Error downloading update pack. Please check your connection settings."},
      {"a version that is not digits and dots",
       {{"library/a.so", "1"}},
       "2.5;x",
       false,
       "Error downloading update info. Please check your connection settings."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui().reset();
    servePackage(c.entries, c.version);
    // Replaces the package but not its signature, so the .sig written by servePackage() now
    // belongs to different bytes.
    if (c.breakSignature) serve(QStringLiteral("pack.xpi"), zipOf({{"library/x.so", "forged"}}));
    const QStringList before = tempFolders();
    ui().answerMessageBox(IDOK, QString::fromLatin1(c.message));
    const Fetch fetched = runDownloadUpdate();
    EXPECT_FALSE(fetched.ok);
    ASSERT_EQ(ui().messageBoxes().size(), 1u);
    EXPECT_EQ(ui().messageBoxes()[0].caption, QStringLiteral("Error"));
    if (c.breakSignature) {
      EXPECT_EQ(tempFolders(), before); // refused before anything was written
    }
  }
  // The extraction folder lies two levels below `temp`. Had "..\..\evil.so" been followed as a
  // path, it would have led up through the download folder and put evil.so right here.
  EXPECT_TRUE(QDir(temp.path()).entryList({QStringLiteral("evil.so")}, QDir::Files).isEmpty());
}

// Builds archives that are correctly signed but contain one or more entries that cannot be
// unpacked as declared. The whole package must be refused, and the good entries beside a bad one
// must not remain on disk.
TEST_F(Updater, AnEntryThatDoesNotComeOutWholeFailsTheWholePackage) {
  const QByteArray library(20000, 'L');
  RawEntry damaged = honest("library/libOlx.so", library);
  // Flips bits of one byte in the middle of the compressed stream. XOR with a nonzero value is
  // bound to change the byte, while the declared size and checksum still describe the undamaged
  // content.
  damaged.data[damaged.data.size() / 2] = static_cast<char>(damaged.data[damaged.data.size() / 2] ^ 0x5A);
  // Stored without compression and with the right size, so unpacking itself has nothing to object
  // to. The checksum differs in a single bit and is the one thing wrong.
  RawEntry wrongChecksum = {"library/libOlx.so", library, 0, static_cast<uLong>(library.size()), checksum(library) ^ 1};
  RawEntry cutShort = honest("library/libOlx.so", library);
  // The stream still unpacks to 20000 bytes, but the archive now declares 7020000.
  cutShort.declaredSize += 7000000;
  // One third rounded down plus one, so a single entry stays below the limit while three together
  // pass it. With a limit of 10 this gives 4, and 3 times 4 is 12. The entries really hold one
  // byte each; the size is merely declared.
  const uLong third = static_cast<uLong>(kMaxUnpackedBytes / 3) + 1;
  const RawEntry tooMuch[] = {{"library/a.so", rawDeflate("a"), Z_DEFLATED, third, checksum("a")},
                              {"library/b.so", rawDeflate("b"), Z_DEFLATED, third, checksum("b")},
                              {"library/c.so", rawDeflate("c"), Z_DEFLATED, third, checksum("c")}};
  // Each package has three entries, so none is refused for having too few. In the "less data" case
  // the bad entry sits in the middle, which shows that a good entry after it does not rescue the
  // package.
  const struct {
    const char* what;
    std::vector<RawEntry> entries;
  } cases[] = {
      {"damaged data", {honest("library/a.so", "a"), honest("library/b.so", "b"), damaged}},
      {"a checksum that does not match", {honest("library/a.so", "a"), honest("library/b.so", "b"), wrongChecksum}},
      {"less data than the archive says", {honest("library/a.so", "a"), cutShort, honest("library/b.so", "b")}},
      {"more than a package may unpack to", {tooMuch[0], tooMuch[1], tooMuch[2]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui().reset();
    serve(QStringLiteral("update.dat"), "2.5\r\n" + site.toLatin1() + "/file/pack.xpi\r\n");
    // The signature is made over the faulty archive, so it checks and the run gets as far as the
    // extraction, which is the step under test.
    serve(QStringLiteral("pack.xpi"), rawZipOf(c.entries), true);
    ui().answerMessageBox(IDOK, QStringLiteral("Error extracting files, the archive can be missed or damaged."));
    const Fetch fetched = runDownloadUpdate();
    EXPECT_FALSE(fetched.ok);
    EXPECT_TRUE(fetched.folder.isEmpty());
    EXPECT_EQ(ui().messageBoxes().size(), 1u);
    // Nothing unpacked is left for an installation to take.
    for (const QString& folder : tempFolders())
      EXPECT_TRUE(QDir(temp.filePath(folder + QStringLiteral("/extracted"))).entryList(QDir::Files).isEmpty())
          << folder.toStdString();
  }
  // The same package whole unpacks.
  ui().reset();
  // Counterpart to the cases above: the same 20000-byte library in a sound archive is accepted, so
  // the refusals come from the faults and not from its size or name.
  servePackage({{"library/a.so", "a"}, {"library/b.so", "b"}, {"library/libOlx.so", library}});
  const Fetch fetched = runDownloadUpdate();
  ASSERT_TRUE(fetched.ok);
  EXPECT_EQ(readFile(fetched.folder + QStringLiteral("/libOlx.so")), library);
}

// The version goes between the name and the suffix, as in libOlx-2.5.so. notes.txt is not copied,
// and the folder is created because `destination` does not exist at the first call.
TEST_F(Updater, InstallCopiesTheLibrariesUnderVersionedNamesAndRegistersThem) {
  QTemporaryDir source;
  for (const char* name : {"libVkAddin.so", "libOlx.so", "notes.txt"})
    ASSERT_TRUE(writeFile(source.filePath(QString::fromLatin1(name)), QByteArray(name)));
  const QString destination = temp.filePath(QStringLiteral("addin"));
  RecordingLauncher launcher;
  ol::shell::installLauncher(&launcher);
  TUpdater updater(true);
  ASSERT_TRUE(updater.installUpdate(destination, source.path(), QStringLiteral("2.5"), QStringLiteral("2.4")));
  // It ends with ten short pauses that keep the window alive.
  EXPECT_EQ(ticks.vSleeps, std::vector<uint32_t>(10, 30));
  EXPECT_EQ(QDir(destination).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("libOlx-2.5.so"), QStringLiteral("libVkAddin-2.5.so")}));
  // The old library is unregistered before the new one is registered. The command for version 2.4
  // is issued although no such file is in the folder, and libOlx is copied but not registered.
  EXPECT_EQ(launcher.calls,
            (QStringList{QStringLiteral("regsvr32 -u -s ") + destination + QStringLiteral("/libVkAddin-2.4.so"),
                         QStringLiteral("regsvr32 -s ") + destination + QStringLiteral("/libVkAddin-2.5.so")}));

  // An existing folder is fine; without an old version nothing is
  // unregistered; without a new one the names stay.
  launcher.calls.clear();
  ASSERT_TRUE(updater.installUpdate(destination, source.path(), QString(), QString()));
  EXPECT_TRUE(QFile::exists(destination + QStringLiteral("/libVkAddin.so")));
  EXPECT_EQ(launcher.calls,
            QStringList{QStringLiteral("regsvr32 -s ") + destination + QStringLiteral("/libVkAddin.so")});

  // A registration that does not start fails with its message.
  launcher.bStarts = false;
  ui().answerMessageBox(IDOK, QStringLiteral("Error code: 2"));
  EXPECT_FALSE(updater.installUpdate(destination, source.path(), QStringLiteral("2.6"), QString()));
  // A version that is not digits and dots never becomes a file name.
  launcher.calls.clear();
  EXPECT_FALSE(updater.installUpdate(destination, source.path(), QStringLiteral("../../x"), QString()));
  // The launcher still refuses to start anything, but it would have noted an attempt. An empty
  // list therefore shows that the version was rejected before a command was built.
  EXPECT_TRUE(launcher.calls.isEmpty());
}

// Versions are compared as decimal numbers and not part by part: 1.10 counts as 1.1 and so is
// older than 1.9, and nothing is offered. Holding Alt and Ctrl brings the question even when both
// versions are 1.0.
TEST_F(Updater, TheAddOnCheckComparesNumbersAndHonoursTheRememberedAnswer) {
  struct Case {
    const char* served;
    const char* current;
    bool silent;
    // The remembered answer takes effect in the silent cases: with 2.0 served against 1.0, "1"
    // accepts the update and "2" declines it, both without a question.
    const char* remembered;
    bool altCtrl;
    bool asks;
    bool result;
  } cases[] = {
      {"0.99", "0.98", false, "0", false, true, true}, {"1.10", "1.9", false, "0", false, false, false},
      {"abc", "0.5", false, "0", false, false, false}, {"2.0", "1.0", true, "2", false, false, false},
      {"2.0", "1.0", true, "1", false, false, true},   {"1.0", "1.0", false, "0", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.served) + " vs " + c.current);
    ui().reset();
    serve(QStringLiteral("update.dat"), QByteArray(c.served) + "\nhttps://x.example/p.xpi\n");
    {
      // The answer is saved and the store closed before the updater is created, so the updater
      // reads this round's value and not the one from the round before.
      TRegistryOptions store(nullptr, settingsRoot());
      store.writeString(QStringLiteral("cmbUpdateIEAddonAutomatically"), QString::fromLatin1(c.remembered));
      store.save();
    }
    // Set in each round, also when false, so keys held down in one case do not carry over to the
    // next.
    ui().setKeyDown(VK_MENU, c.altCtrl);
    ui().setKeyDown(VK_LCONTROL, c.altCtrl);
    QString asked;
    if (c.asks)
      ui().onModal(QStringLiteral("TPromptDialog"), [&](QWidget* w) {
        // The text is copied while the dialog is open, because the widget may be gone once the
        // check has returned.
        asked = static_cast<TPromptDialog*>(w)->mmText->Caption();
        return mrYes;
      });
    // What is no version is no answer: the user is told the check failed.
    if (!c.asks && !c.silent && !c.result)
      ui().answerMessageBox(IDOK, isAcceptableVersion(QString::fromLatin1(c.served))
                                      ? QStringLiteral("Congratulations, You have the latest version of Vornikap!")
                                      : QStringLiteral("could not check for updates"));
    TUpdater updater(true);
    EXPECT_EQ(updater.isUpdateAvailable(QString::fromLatin1(c.current), c.silent), c.result);
    // An answer left over means that an expected question or message did not appear. The return
    // value alone would not reveal that.
    EXPECT_TRUE(ui().unusedAnswers().isEmpty());
    if (c.asks) {
      EXPECT_EQ(asked, QStringLiteral("Your current version of Vornikap is %1. A newer version %2 is available.\nDo "
                                      "you want to update?")
                           .arg(QString::fromLatin1(c.current), QString::fromLatin1(c.served)));
    }
    if (c.silent) {
      EXPECT_TRUE(ui().calls().empty());
    }
  }
}

// A check the user asked for that gets no update information (the server
// is down, has none, or answers what is no version) says so; the timed
// check says nothing.
TEST_F(Updater, TheAddOnCheckTheUserAskedForSaysWhenItGetsNoUpdateInformation) {
  const struct {
    const char* name;
    QString site;
    const char* served; // null: nothing served
    bool silent;
    bool told;
  } cases[] = {
      {"the server is down", QStringLiteral("https://127.0.0.1:9"), nullptr, false, true},
      {"the server is down, timed check", QStringLiteral("https://127.0.0.1:9"), nullptr, true, false},
      {"no update information", site, nullptr, false, true},
      {"an answer that is no version", site, "<html>moved</html>\n", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().reset();
    // Removes what an earlier case served, so a case with nothing to serve really meets a server
    // without update.dat.
    QFile::remove(files.filePath(QStringLiteral("update.dat")));
    if (c.served) serve(QStringLiteral("update.dat"), c.served);
    if (c.told) ui().answerMessageBox(IDOK, QStringLiteral("could not check for updates"));
    TUpdater updater(true, c.site);
    EXPECT_FALSE(updater.isUpdateAvailable(QStringLiteral("2.5"), c.silent));
    // The status window must be gone after a failed check too, whether or not the user is told
    // about the failure.
    EXPECT_FALSE(updater.pStatusWindow->isVisible());
    if (!c.told) {
      EXPECT_TRUE(ui().calls().empty());
      continue;
    }
    ASSERT_EQ(ui().messageBoxes().size(), 1u);
    const UiCall box = ui().messageBoxes()[0];
    EXPECT_EQ(box.caption, QStringLiteral("Update check failed"));
    EXPECT_EQ(box.text, QStringLiteral("Vornikap could not check for updates:\nthe update server could not be reached "
                                       "or gave no answer.\nPlease check your Internet connection and try again "
                                       "later."));
    // Compares just the button set and the icon; other flag bits may vary without failing the
    // test.
    EXPECT_EQ(box.flags & (MB_TYPEMASK | MB_ICONMASK), MB_OK | MB_ICONWARNING);
    EXPECT_TRUE(ui().unusedAnswers().isEmpty());
  }
}

TEST_F(Updater, TheStandaloneCheckReportsOnTheUserInterfaceThread) {
  useHost(hmStandalone);
  // The switch to standalone mode changes the settings root, so the site and key from SetUp have
  // to be written again for this mode.
  configure();
  ASSERT_TRUE(ensureProgram());
  TProgram* program = _pProgram;
  // The real core's file version gives a 1.9.x figure; the tests run with a
  // stand-in module, whose version is compared as it is.
  const HINSTANCE probe = getModuleInstance();
  // Takes the module that contains ensureProgram(), reads the version from it and then puts the
  // former module back, because the cases below compare against that one's version.
  setModuleInstance(ol::win::moduleOfAddress(reinterpret_cast<const void*>(&ensureProgram)));
  EXPECT_EQ(program->getVersionString(), QStringLiteral("1.9.82"));
  setModuleInstance(probe);
  const QByteArray current = program->getVersionString().toLatin1();
  struct Case {
    QByteArray info;
    bool manual;
    const char* caption;
  } cases[] = {{current + "90\r\nhttps://download.example/page\r\n", false, "Update available"},
               {current + "\r\nhttps://download.example/page\r\n", false, nullptr},
               {current + "\r\nhttps://download.example/page\r\n", true, "No updates found"},
               {current + "99\r\nfile:///etc/passwd\r\n", false, "Update available"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info.toStdString());
    ui().reset();
    opener.opened.clear();
    serve(QStringLiteral("update.dat"), c.info);
    if (c.caption) ui().answerMessageBox(IDYES, QString());
    program->checkForUpdates(c.manual);
    // The check runs on a worker thread and its answer is shown on this one. First the worker must
    // end, then an expected box must appear. The extra event pass gives an unexpected box its
    // chance to show up before they are counted.
    ASSERT_TRUE(waitUntil([] { return TDownloaderThread::running() == 0; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return !c.caption || !ui().messageBoxes().empty(); }, 5000));
    QCoreApplication::processEvents();
    ASSERT_EQ(ui().messageBoxes().size(), c.caption ? 1u : 0u);
    if (!c.caption) continue;
    EXPECT_EQ(ui().messageBoxes()[0].caption, QString::fromLatin1(c.caption));
    // Yes opens the page, and only a web page.
    if (QByteArray(c.caption) == "Update available") {
      // The last case offers a file address. The user is still told of the update and answers Yes,
      // but nothing may be opened.
      EXPECT_EQ(opener.opened, c.info.contains("https://download.example/page")
                                   ? QStringList{QStringLiteral("https://download.example/page")}
                                   : QStringList{});
    }
  }
  const auto seen = requests(*server, 8);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[1].strLine, QStringLiteral("GET /update.dat HTTP/1.1"));
}

TEST_F(Updater, AnAnswerArrivingAfterShutDownIsDroppedAndFreed) {
  useHost(hmStandalone);
  configure();
  auto slow = startHttpsWith({QStringLiteral("--hang")});
  {
    // Overwrites just the site with the server that does not reply; the public key written by
    // configure() stays in place.
    TRegistryBased updates(settingsRoot() + QStringLiteral("\\Updates"));
    updates.writeString(QStringLiteral("strMakerSite"), QStringLiteral("https://127.0.0.1:%1").arg(slow->port()));
  }
  ASSERT_TRUE(ensureProgram());
  // The worker is still waiting for the server when the program goes.
  _pProgram->checkForUpdates(true);
  EXPECT_EQ(TDownloaderThread::running(), 1);
  shutdownCore();
  // Checked straight after shutdownCore() without waiting, so shutting down must itself see the
  // worker to its end.
  EXPECT_EQ(TDownloaderThread::running(), 0);
  // Delivers whatever the worker may have queued. A check the user asked for normally ends in a
  // message, so the absence of a box shows that the late answer was dropped.
  QCoreApplication::processEvents();
  EXPECT_TRUE(ui().messageBoxes().empty());
}

TEST_F(Updater, AProxyAskingForCredentialsGetsThemFromTheDialogAndTheProbeIsRepeated) {
  auto proxy = startHttp({QStringLiteral("--proxy"), QStringLiteral("--proxy-auth"), QStringLiteral("pu:ppw")});
  // Replaces the fixture's http_proxy until the end of this test, sending the plain HTTP requests
  // to the local proxy. The host updates.example need not exist, because the proxy answers in its
  // place.
  ScopedEnv viaProxy("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy->port()).toLatin1());
  ui().onModal(QStringLiteral("InetPasswordDialog"), [](QWidget* w) {
    // Every caption fits inside the dialog.
    for (QLabel* label : w->findChildren<QLabel*>())
      EXPECT_LE(label->x() + label->sizeHint().width(), w->width()) << label->objectName().toStdString();
    w->grab().save(QStringLiteral("/tmp/ol_inet_password.png"));
    w->findChild<QLineEdit*>(QStringLiteral("edtUser"))->setText(QStringLiteral("pu"));
    w->findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(QStringLiteral("ppw"));
    return mrOk;
  });
  TUpdater updater(false, QStringLiteral("http://updates.example"));
  EXPECT_EQ(fetch(updater, QStringLiteral("http://updates.example/update.dat"), false),
            QByteArray("PROXY GET http://updates.example/update.dat HTTP/1.1"));
  // The first probe is challenged and the dialog asked; the repeated probe
  // and the download answer their challenges with the credentials given.
  const auto seen = requests(*proxy, 5);
  // The first HEAD is refused and leads to the dialog. After that the HEAD and the GET each take
  // two requests, one that is challenged and one with credentials, which makes 1 + 2 + 2 = 5.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].strLine, QStringLiteral("HEAD http://updates.example/ HTTP/1.1"));
  EXPECT_EQ(seen[0].headerCount(QStringLiteral("Proxy-Authorization")), 0);
  EXPECT_EQ(seen[2].strLine, QStringLiteral("HEAD http://updates.example/ HTTP/1.1"));
  EXPECT_EQ(seen[2].header(QStringLiteral("Proxy-Authorization")), QStringLiteral("Basic cHU6cHB3"));
  EXPECT_EQ(seen[4].strLine, QStringLiteral("GET http://updates.example/update.dat HTTP/1.1"));
  EXPECT_EQ(seen[4].header(QStringLiteral("Proxy-Authorization")), QStringLiteral("Basic cHU6cHB3"));
  // The dialog appears once; the download reuses what was typed for the probe.
  EXPECT_EQ(ui().calls().size(), 1u);
  // The credentials are kept outside the updater and would outlive this test, so they are cleared
  // for the tests that follow.
  ol::inet::detail::setPreconfiguredProxyCredentials(QString(), QString());
}

// Runs two long waits while a simulated user keeps working a button in a separate window and then
// presses Cancel. The step must return false soon enough for that button to keep answering, and
// without showing a message.
TEST_F(Updater, TheAddOnsStepsAnswerTheUserWhileTheServerKeepsThemWaitingAndCancelEndsThem) {
  TForm probeWindow;
  probeWindow.resize(200, 80);
  TButton* probe = makeControl<TButton>(&probeWindow, QStringLiteral("btnProbe"), 10, 10, 120, 25);
  probe->SetCaption(QStringLiteral("Probe"));
  probeWindow.show();
  // The package announces 100000 bytes and comes a byte a second.
  serve(QStringLiteral("update.dat"), "2.5\r\n" + site.toLatin1() + "/trickle/1\r\n");
  auto silent = startHttpsWith({QStringLiteral("--hang")});
  ASSERT_TRUE(silent->started());
  const QString silentSite = QStringLiteral("https://127.0.0.1:%1").arg(silent->port());
  // Declared outside the loop because the download step writes to them through its captured
  // references and the last check of the test reads `folder`.
  char16_t folder[kHostPathChars] = {}, version[kHostPathChars] = {};
  const struct {
    const char* name;
    QString site;
    std::function<bool(TUpdater&)> step;
    const char* shot;
  } cases[] = {
      {"the download step, while the package trickles in", site,
       [&](TUpdater& u) { return u.downloadUpdate(folder, version); }, "updater-download-waiting"},
      {"the check the user asked for, while the server keeps silent", silentSite,
       [](TUpdater& u) { return u.isUpdateAvailable(QStringLiteral("1.0"), false); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().reset();
    // Created before the simulated user, whose callback refers to it, and so destroyed after it.
    TUpdater updater(true, c.site);
    // The user clicks the updater window's Cancel, which is up while the step waits.
    TUserAtTheMouse user(probe, std::chrono::milliseconds(1500), [&] {
      auto* cancel = updater.pStatusWindow->findChild<TButton*>(QStringLiteral("btnCancel"));
      // Returning false means that Cancel could not be pressed yet; true is returned after the
      // click. The picture is taken before the click because the window is hidden once the step
      // ends.
      if (!updater.pStatusWindow->isVisible() || !cancel || !cancel->isVisible()) return false;
      if (c.shot) saveShot(updater.pStatusWindow.get(), QString::fromLatin1(c.shot));
      QTest::mouseClick(cancel, Qt::LeftButton);
      return true;
    });
    // Any message (a connection error, an answer) fails the test: the user
    // who cancelled is told nothing.
    EXPECT_FALSE(c.step(updater));
    // The simulated user is stopped before its results are read, so they no longer change during
    // the checks.
    user.stop();
    EXPECT_TRUE(user.bCancelled);
    EXPECT_FALSE(updater.pStatusWindow->isVisible());
    EXPECT_TRUE(ui().calls().empty());
    expectAnswered(user, 10);
  }
  // A cancelled download must not name a folder, or a caller could go on to install from it.
  EXPECT_EQ(QString::fromUtf16(folder), QString());
}
