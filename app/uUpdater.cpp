/*
 * Fetches, checks, unpacks and installs an update of the add-on. getUpdateInfo reads a version and
 * a package address, fetchPackage downloads the package with its signature and unpacks it into a
 * private folder once the signature checks, and installUpdate copies the libraries under versioned
 * names and registers them. Transfers go through download, which, unless the caller hands it a
 * session, opens one and puts it in hActiveSession, where cancel can take it from any thread;
 * whoever swaps the handle out closes it. bCancelled is set and not cleared here, so a cancelled
 * updater starts no further transfer. Progress goes to a status window, which may be absent.
 */
#include "app/uUpdater.h"

#include "app/uDLLMain.h"
#include "app/uProgram.h"
#include "base/uFormOptions.h"
#include "base/uMiscUtils.h"
#include "base/uPromptDialog.h"
#include "base/uStatusWnd.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/VirtualKeys.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <vector>
#include <zlib.h>

namespace {

const QString kUpdatesSection = QStringLiteral("\\Updates");
const QString kDefaultPublicKey = QStringLiteral("D+MPR0jQz1mqBx61kfyCWCggK6UHjw02WqQbncy1Gec=");

// The request headers of every download, exactly.
const QString kDownloadHeaders = QStringLiteral(
    "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.14) Gecko/20080404 "
    "Firefox/2.0.0.14\r\nAccept: "
    "text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,image/png,*/*;q=0.5\r\n"
    "Accept-Language: en-us,en;q=0.5\r\nAccept-Encoding: gzip,deflate\r\nAccept-Charset: "
    "ISO-8859-1,utf-8;q=0.7,*;q=0.7");

// downloadFrom counts from zero, so ten 302 answers in a row are followed and an eleventh fails
// the download.
constexpr int kMaxRedirects = 10;

// The updater's progress window, with a Cancel (hidden until offered) that
// ends the step's transfer at once; Escape clicks it.
class TUpdaterStatusForm final : public TStatusForm {
public:
  explicit TUpdaterStatusForm(std::function<void()> onCancel) {
    btnCancel = makeControl<TButton>(pnlMain, QStringLiteral("btnCancel"), 297, 31, 75, 25);
    btnCancel->SetCaption(QStringLiteral("Cancel"));
    btnCancel->SetCancel(true);
    btnCancel->SetVisible(false);
    btnCancel->OnClick = [this, cancel = std::move(onCancel)](TObject*) {
      // Disabled before the callback runs, so a second click cannot start another cancel while the
      // step winds down.
      btnCancel->setEnabled(false);
      cancel();
    };
  }
  // Shows Cancel beside a shortened progress bar.
  void offerCancel() {
    // Ends the bar 12 pixels before the button: with the button at 297 the bar's right edge is at
    // 285. The width comes from the two positions, not from the old width, so a repeated call
    // changes nothing.
    pbProgress->SetWidth(btnCancel->Left() - 12 - pbProgress->Left());
    btnCancel->SetVisible(true);
  }

  TButton* btnCancel;
};

// A fixed number of rounds, so it returns even when events keep coming. Event handlers run inside
// it, so bCancelled may have changed by the time it returns.
void pumpMessages(int rounds) {
  for (int i = 0; i < rounds; ++i)
    Application->ProcessMessages();
}

// Copies a text with its terminating zero into a host buffer of
// kHostPathChars units; false (and nothing written) when it does not fit.
bool copyToHostBuffer(char16_t* buffer, const QString& text) {
  // The terminating zero needs a unit too, hence >=: the longest text that fits has kHostPathChars
  // - 1 units.
  if (!buffer || text.size() >= kHostPathChars) return false;
  std::copy(text.utf16(), text.utf16() + text.size(), buffer);
  buffer[text.size()] = 0;
  return true;
}

// A compressed body as the sent Accept-Encoding allows (gzip or deflate),
// decoded; none when it cannot be decoded within the size limit.
std::optional<QByteArray> decodeBody(const QByteArray& body, const QString& encoding) {
  const QString e = encoding.trimmed().toLower();
  // A reply without the header arrives here as an empty encoding and is taken as it is.
  if (e.isEmpty() || e == QLatin1String("identity")) return body;
  if (e != QLatin1String("gzip") && e != QLatin1String("deflate") && e != QLatin1String("x-gzip")) return std::nullopt;
  // gzip and zlib streams are told apart by their headers; a bare deflate
  // stream is tried when neither fits.
  for (int windowBits : {15 + 32, -15}) {
    // Each try gets a new stream and starts again at the first byte of the body, since a failed
    // try may have used up some of the input.
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    z.avail_in = static_cast<uInt>(body.size());
    QByteArray out;
    char chunk[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof(chunk);
      rc = inflate(&z, Z_NO_FLUSH);
      out.append(chunk, static_cast<qsizetype>(sizeof(chunk) - z.avail_out));
      // Tested after each chunk of at most 64 KiB, so a small body that expands enormously is
      // stopped less than one chunk past the limit. The error code ends the loop and keeps the
      // output from being returned.
      if (static_cast<uint64_t>(out.size()) > kMaxDownloadBytes) rc = Z_MEM_ERROR;
      if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    // Only a stream that reached its own end counts. A truncated body runs out of input first,
    // fails both tries and gives none.
    if (rc == Z_STREAM_END) return out;
  }
  return std::nullopt;
}

// The block is one byte longer than the data and zeroed, so the copy always ends in a zero byte;
// empty data gives a one-byte block, not null. Null means the allocation failed, which
// downloadFrom reports as a failed download. Release it with free.
char* mallocCopy(const QByteArray& bytes) {
  char* block = static_cast<char*>(std::calloc(static_cast<size_t>(bytes.size()) + 1, 1));
  if (block && !bytes.isEmpty()) std::memcpy(block, bytes.constData(), static_cast<size_t>(bytes.size()));
  return block;
}

// The name an entry of the package is unpacked under: the part after the
// last "/" of a "library/" entry. None for any other entry, and for a name
// that could leave the target folder or is no plain file name.
std::optional<QByteArray> flatEntryName(const QByteArray& name) {
  if (!name.startsWith("library/") || name == "library/") return std::nullopt;
  // "library/sub/a.so" becomes "a.so". A folder entry such as "library/sub/" leaves an empty name,
  // which the next test refuses.
  const QByteArray flat = name.mid(name.lastIndexOf('/') + 1);
  if (flat.isEmpty() || flat == "." || flat == ".." || flat.contains('\\') || flat.contains(':') || flat.contains('\0'))
    return std::nullopt;
  return flat;
}

// write may take fewer bytes than it was given, so the loop goes on from where it stopped; an
// interrupted call is repeated. A result of 0 counts as failure, as retrying it could loop for
// ever.
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The current entry written to outputPath: true only when it came out whole,
// exactly `declared` bytes whose checksum the reader confirms on closing (it
// checks only an entry read to its end).
bool extractEntry(unzFile archive, const QString& outputPath, const QString& password, uint64_t declared) {
  const QByteArray secret = password.toUtf8();
  // A null password, which fetchPackage passes, opens the entry as unencrypted; an empty one that
  // is not null still takes the password call.
  const int opened =
      password.isNull() ? unzOpenCurrentFile(archive) : unzOpenCurrentFilePassword(archive, secret.constData());
  if (opened != UNZ_OK) return false;
  // O_TRUNC lets a later entry replace an earlier one of the same name. With O_NOFOLLOW the open
  // fails if the name is a symbolic link, so nothing is written through to the link's target.
  const int fd =
      ::open(QFile::encodeName(outputPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    unzCloseCurrentFile(archive);
    return false;
  }
  char buffer[32000];
  bool ok = true;
  uint64_t written = 0;
  for (;;) {
    // The size is tested before each write, so an entry that unpacks to more than it declared
    // never puts more than the declared bytes on disk.
    const int n = unzReadCurrentFile(archive, buffer, sizeof(buffer));
    if (n == 0) break;
    // A negative count is damaged data, not the end.
    if (n < 0 || written + static_cast<uint64_t>(n) > declared || !writeAll(fd, buffer, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
    written += static_cast<uint64_t>(n);
  }
  if (unzCloseCurrentFile(archive) != UNZ_OK) ok = false;
  // close can report a write error that did not show earlier, so its result counts as well.
  if (::close(fd) != 0) ok = false;
  return ok && written == declared;
}

QString regsvr32Program() {
  // Joined without a separator, so the folder text has to end in one.
  const QString beside = getModuleFolder() + QStringLiteral("regsvr32");
  return QFile::exists(beside) ? beside : QStringLiteral("regsvr32");
}

// "libVkAddin.so" with the version 2.5 is "libVkAddin-2.5.so".
QString versionedName(const QString& name, const QString& version) {
  if (version.isEmpty()) return name;
  // The version goes in before the first dot, so "libOlx.so.1" with 2.5 gives "libOlx-2.5.so.1"; a
  // name without a dot gets it at the end.
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  return dot < 0 ? name + QLatin1Char('-') + version : name.left(dot) + QLatin1Char('-') + version + name.mid(dot);
}

// Text that is no number, the empty text included, gives 0, so with an empty current version any
// positive version from the server counts as newer.
float versionNumber(const QString& text) {
  bool ok = false;
  const float value = text.trimmed().toFloat(&ok);
  return ok ? value : 0.0f;
}

} // namespace

// ---------------------------------------------------------------- settings

QString updatePublicKey() {
  TRegistryBased settings(settingsRoot() + kUpdatesSection);
  return settings.readString(QStringLiteral("strUpdatePublicKey"), kDefaultPublicKey).trimmed();
}

// Checks the characters only, not that the text is a number. installUpdate relies on it to keep
// slashes out of the file names it builds from versions.
bool isAcceptableVersion(const QString& version) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9.]{1,20}$"));
  return pattern.match(version).hasMatch();
}

bool verifyPackageSignature(const QByteArray& data, const QByteArray& signature, const QString& publicKey) {
  const QByteArray key = QByteArray::fromBase64(publicKey.toLatin1());
  // fromBase64 skips characters outside its alphabet instead of failing, so the length test is
  // what catches a damaged key setting. The signature is 64 raw bytes, not base64 text.
  if (key.size() != 32 || signature.size() != 64) return false;
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(key.constData()), 32);
  if (!pkey) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // Ed25519 takes no separate digest, hence the null digest argument, and OpenSSL verifies it only
  // in one call over the whole message, so the package must be in memory. Errors can be negative,
  // so each result is compared with 1.
  const bool ok =
      context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey) == 1 &&
      EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()), 64,
                       reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size())) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(pkey);
  return ok;
}

// ---------------------------------------------------------------- updater

TUpdater::TUpdater(bool withStatusWindow, const QString& site) : strSite(site.isNull() ? makerSite() : site) {
  // The callback holds this object's address; the object owns the window, so the callback does not
  // outlive it.
  if (withStatusWindow) pStatusWindow = std::make_unique<TUpdaterStatusForm>([this] { cancel(); });
}

// Defined here because the header only declares TStatusForm, and unique_ptr needs the complete
// type to delete it.
TUpdater::~TUpdater() = default;

// Restarts the bar at zero, since one window may serve several steps. Pumping messages lets the
// window paint before the caller goes on to work that blocks the thread.
void TUpdater::showStatus(const QString& text, int maximum) {
  if (!pStatusWindow) return;
  pStatusWindow->lblStatusMsg->SetCaption(text);
  pStatusWindow->pbProgress->SetPosition(0);
  pStatusWindow->pbProgress->SetMax(maximum);
  pStatusWindow->Show();
  pStatusWindow->Repaint();
  pumpMessages(300);
}

// Event handlers run before this returns, so after a call the caller must expect that Cancel was
// clicked. Without a window it returns at once and pumps nothing.
void TUpdater::setStatus(const QString& text, int position) {
  if (!pStatusWindow) return;
  pStatusWindow->lblStatusMsg->SetCaption(text);
  pStatusWindow->pbProgress->SetPosition(position);
  pStatusWindow->pbProgress->Repaint();
  pumpMessages(300);
}

void TUpdater::hideStatus() {
  if (pStatusWindow) pStatusWindow->Hide();
}

void TUpdater::offerCancel() {
  // The cast holds because the constructor creates no other kind of form. pStatusWindow is public,
  // so putting a different form there would break it.
  if (pStatusWindow) static_cast<TUpdaterStatusForm*>(pStatusWindow.get())->offerCancel();
}

void TUpdater::cancel() {
  // The flag comes before the exchange. A download that stores its session just after the exchange
  // found none tests the flag next and stops. The exchange hands the handle to one side only, so
  // it is not closed twice.
  bCancelled = true;
  if (HINTERNET session = hActiveSession.exchange(nullptr)) InternetCloseHandle(session);
}

QString TUpdater::getTempFolder() {
  // A private folder of its own, never a name another user could take first.
  QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/~mXXXXXX"));
  // mkdtemp replaces the six X's in place, so the pattern then holds the real name. The folder
  // outlives this call: the host receives a path inside it and later passes it on to
  // installUpdate.
  if (!mkdtemp(pattern.data())) return QString();
  return QFile::decodeName(pattern);
}

int32_t TUpdater::probeConnection(QWidget* parent) {
  if (InternetAttemptConnect(0) != ERROR_SUCCESS) return -100;
  const QUrl site(strSite);
  const bool secure = site.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  int32_t result = -100;
  HINTERNET internet =
      InternetOpenW(QStringLiteral("Vornikap Updater"), INTERNET_OPEN_TYPE_PRECONFIG, QString(), QString(), 0);
  HINTERNET connection = nullptr, request = nullptr;
  if (internet) {
    hActiveSession = internet;
    // A port in the address wins; otherwise https gives 443 and anything else 80.
    connection = InternetConnectW(internet, site.host(), static_cast<INTERNET_PORT>(site.port(secure ? 443 : 80)),
                                  QString(), QString(), INTERNET_SERVICE_HTTP, 0, 0);
  }
  if (connection)
    request = HttpOpenRequestW(connection, QStringLiteral("HEAD"), QStringLiteral("/"), QString(), QString(), nullptr,
                               INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK |
                                   INTERNET_FLAG_PRAGMA_NOCACHE | (secure ? INTERNET_FLAG_SECURE : 0),
                               0);
  DWORD status = 0, size = sizeof(status);
  // Catches a cancel that came before the session was stored and so found nothing to close.
  if (request && !bCancelled && HttpSendRequestW(request, QString(), 0, nullptr, 0) &&
      HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
    // The dialog's answer becomes the result; download repeats the probe when it is
    // ERROR_INTERNET_FORCE_RETRY.
    if (status == 407)
      result = static_cast<int32_t>(InternetErrorDlg(
          parent, request, ERROR_INTERNET_INCORRECT_PASSWORD,
          FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS | FLAGS_ERROR_UI_FLAGS_GENERATE_DATA,
          nullptr));
    else
      result = status == 200 ? 0 : static_cast<int32_t>(status);
  }
  for (HINTERNET h : {request, connection})
    if (h) InternetCloseHandle(h);
  // When cancel has already taken the session the exchange gives null, and closing it again here
  // would be a double close.
  if (internet && hActiveSession.exchange(nullptr) == internet) InternetCloseHandle(internet);
  return result;
}

bool TUpdater::download(HINTERNET handle, const QString& url, bool skipProbe, bool showProgress, uint32_t& count,
                        char*& buffer) {
  // Set before anything can fail, so a caller may free the buffer whatever the result;
  // fetchPackage does so with the signature.
  count = 0;
  buffer = nullptr;
  // On the user-interface thread its windows keep painting and answering
  // (and Cancel can be clicked) while the transfer waits.
  const ol::inet::EventsWhileWaiting events;
  if (!skipProbe && !handle) {
    int32_t probe;
    do {
      // The credentials dialog gets the status window as parent only while that is on the screen;
      // a silent check passes null.
      QWidget* parent = pStatusWindow && pStatusWindow->isVisible() ? pStatusWindow.get() : nullptr;
      probe = probeConnection(parent);
    } while (probe == static_cast<int32_t>(ERROR_INTERNET_FORCE_RETRY) && !bCancelled);
    // Anything but 200 for "/" stops here: a server that answers 404 there gives no download, even
    // if the wanted address exists.
    if (probe != 0) return false;
  }
  HINTERNET internet = handle;
  if (!internet) {
    internet = InternetOpenW(QStringLiteral("Vornikap"), INTERNET_OPEN_TYPE_PRECONFIG, QString(), QString(), 0);
    if (!internet) return false;
    hActiveSession = internet;
  }
  const bool ok = !bCancelled && downloadFrom(internet, url, showProgress, 0, count, buffer);
  // A session passed in stays the caller's: it is neither stored in hActiveSession nor closed
  // here.
  if (!handle && hActiveSession.exchange(nullptr) == internet) InternetCloseHandle(internet);
  return ok;
}

bool TUpdater::downloadFrom(HINTERNET internet, const QString& url, bool showProgress, int redirects, uint32_t& count,
                            char*& buffer) {
  // Only web addresses, over a bounded number of redirects.
  const QUrl address(url);
  // Each redirect comes back through this function, so its target must pass the same scheme test
  // as the first address.
  const QString scheme = address.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  HINTERNET request = InternetOpenUrlW(internet, url, kDownloadHeaders, static_cast<DWORD>(-1),
                                       INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_PRAGMA_NOCACHE, 0);
  if (!request) return false;
  bool ok = false;
  DWORD status = 0, size = sizeof(status);
  if (HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
    // 302 is the one redirect status followed here; any other status except 200 ends as a failure.
    if (status == 302) {
      char16_t location[1024] = {};
      // The length goes in as bytes, not units: 2048 for these 1024 units.
      DWORD length = sizeof(location);
      if (redirects < kMaxRedirects && HttpQueryInfoW(request, HTTP_QUERY_LOCATION, location, &length, nullptr)) {
        // A relative address is taken from the one that was asked.
        const QString next = address.resolved(QUrl(QString::fromUtf16(location))).toString(QUrl::FullyEncoded);
        // Closed before the recursive call, so a chain of redirects holds one request open at a
        // time; the return then skips the close at the end.
        InternetCloseHandle(request);
        return downloadFrom(internet, next, showProgress, redirects + 1, count, buffer);
      }
    } else if (status == 200) {
      char16_t text[64] = {};
      DWORD length = sizeof(text);
      bool known = false;
      uint64_t total = 0;
      if (HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text, &length, nullptr))
        total = QString::fromUtf16(text).trimmed().toULongLong(&known);
      // A reply with a missing or unreadable length is refused, as there would be no way to tell a
      // whole body from a cut one. The cap is tested before the buffer is allocated. A length of 0
      // is accepted and gives an empty body.
      if (known && total <= kMaxDownloadBytes) {
        QByteArray body(static_cast<qsizetype>(total), '\0');
        uint64_t received = 0;
        while (received < total) {
          const DWORD piece = static_cast<DWORD>(std::min<uint64_t>(4096, total - received));
          DWORD read = 0;
          if (!InternetReadFile(request, body.data() + received, piece, &read) || read == 0) break;
          received += read;
          // The transfer fills 10 to 90 of the bar: half the bytes give 10 + 40 = 50. fetchPackage
          // sets 10 before it and 95 after it. A total of 0 never enters the loop, so nothing
          // divides by it.
          if (showProgress)
            setStatus(QStringLiteral("Downloading update"), static_cast<int>(10 + received * 80 / total));
        }
        // A body shorter than announced is no download.
        char16_t encoding[64] = {};
        DWORD encodingLength = sizeof(encoding);
        const QString contentEncoding =
            HttpQueryInfoW(request, HTTP_QUERY_CONTENT_ENCODING, encoding, &encodingLength, nullptr)
                ? QString::fromUtf16(encoding)
                : QString();
        // The announced length counts the bytes as sent, so it is compared before decoding; count
        // below is the decoded size and may be larger.
        const std::optional<QByteArray> decoded =
            received == total ? decodeBody(body, contentEncoding) : std::optional<QByteArray>();
        if (decoded && (buffer = mallocCopy(*decoded))) {
          count = static_cast<uint32_t>(decoded->size());
          ok = true;
        }
      }
    }
  }
  InternetCloseHandle(request);
  return ok;
}

// Works in two passes: the first lists the wanted entries and adds up their declared sizes, the
// second goes back to each and writes it. Damage in the directory or too large a total is thus
// found while the target is still untouched.
bool TUpdater::extractPackage(const QString& archivePath, const QString& target, const QString& password) {
  unzFile archive = unzOpen(QFile::encodeName(archivePath).constData());
  if (!archive) return false;
  // The library entries and what they declare, all read before anything is
  // written: a directory that cannot be read to its end is damage.
  struct Entry {
    unz_file_pos position;
    QString output;
    uint64_t size;
  };
  std::vector<Entry> entries;
  uint64_t total = 0;
  int rc = unzGoToFirstFile(archive);
  bool ok = rc == UNZ_OK;
  for (; rc == UNZ_OK && ok; rc = unzGoToNextFile(archive)) {
    char name[30000];
    unz_file_info info;
    if (unzGetCurrentFileInfo(archive, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) {
      ok = false;
      break;
    }
    // The stored length counts a NUL inside the name, which refuses it.
    const QByteArray stored(name, static_cast<qsizetype>(std::min<uLong>(info.size_filename, sizeof(name) - 1)));
    const std::optional<QByteArray> flat = flatEntryName(stored);
    // Entries outside "library/" and unusable names are passed over, not treated as errors.
    if (!flat) continue;
    const QString output = target + QLatin1Char('/') + QFile::decodeName(*flat);
    // Too long for the host's buffers with the terminating zero. Such an entry counts neither in
    // the total nor towards the three that are required.
    if (output.size() > kHostPathChars - 1) continue;
    total += info.uncompressed_size;
    Entry entry{{}, output, info.uncompressed_size};
    // The total rests on declared sizes, which holds because extractEntry refuses an entry that
    // unpacks to any other size.
    ok = total <= kMaxUnpackedBytes && unzGetFilePos(archive, &entry.position) == UNZ_OK;
    entries.push_back(std::move(entry));
  }
  ok = ok && rc == UNZ_END_OF_LIST_OF_FILE;

  QStringList written;
  for (const Entry& entry : entries) {
    if (!ok) break;
    // Listed before the extraction, so a half-written file is removed as well. Two entries can
    // flatten to the same name, hence the test.
    if (!written.contains(entry.output)) written << entry.output;
    unz_file_pos position = entry.position;
    ok = unzGoToFilePos(archive, &position) == UNZ_OK && extractEntry(archive, entry.output, password, entry.size);
  }
  unzClose(archive);
  ok = ok && entries.size() >= 3;
  if (!ok)
    for (const QString& file : written)
      QFile::remove(file);
  return ok;
}

bool TUpdater::getUpdateInfo(QString& version, QString& packageUrl) {
  uint32_t count = 0;
  char* buffer = nullptr;
  if (!download(nullptr, strSite + QStringLiteral("/vornikap/update.dat"), false, false, count, buffer)) return false;
  // An empty body, or one that starts with a zero byte, gives an empty text and so a false result.
  const QString text = buffer[0] ? ol::text::decodeAnsi(buffer, count) : QString();
  std::free(buffer);
  const qsizetype lf = text.indexOf(QLatin1Char('\n'));
  version = trimControls(lf < 0 ? text : text.left(lf));
  // A file with a version but no second line still succeeds: isUpdateAvailable needs only the
  // version, while in fetchPackage the empty address fails the scheme test in downloadFrom.
  packageUrl = lf < 0 ? QString() : trimControls(text.mid(lf + 1, 1000));
  return !text.isEmpty() && isAcceptableVersion(version);
}

int TUpdater::fetchPackage(char16_t* folderBuffer, char16_t* versionBuffer) {
  setStatus(QStringLiteral("Getting info"), 1);
  QString version, packageUrl;
  if (!getUpdateInfo(version, packageUrl)) return frNoInfo;
  // Written before the package is fetched, so the host's buffer may hold the new version even when
  // a later step fails.
  copyToHostBuffer(versionBuffer, version);
  setStatus(QStringLiteral("Downloading update"), 10);
  uint32_t count = 0, signatureCount = 0;
  char* package = nullptr;
  char* signature = nullptr;
  if (!download(nullptr, packageUrl, false, true, count, package)) return frNoPackage;
  // This constructor copies the bytes, so the block can be freed at once.
  const QByteArray data(package, count);
  std::free(package);
  // The package is taken only when the program's key signed it.
  const bool signedByMaker =
      download(nullptr, packageUrl + QStringLiteral(".sig"), true, false, signatureCount, signature) &&
      verifyPackageSignature(data, QByteArray(signature, signatureCount), updatePublicKey());
  std::free(signature);
  // A missing signature, a wrong one and a failed package download all give the same code.
  if (!signedByMaker) return frNoPackage;

  const QString folder = getTempFolder();
  setStatus(QStringLiteral("Unpacking files"), 95);
  // A Cancel clicked once the transfers were over still ends the step.
  if (bCancelled) return frNoPackage;
  if (folder.isEmpty()) return frNoPackageFile;
  const QString packageFile = folder + QStringLiteral("/vornikap_update.xpi");
  QFile file(packageFile);
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) return frNoPackageFile;
  // Closing flushes what QFile still buffers; extractPackage opens the file again by name and
  // needs it complete.
  file.close();
  // A subfolder, so the folder handed to the host holds the unpacked libraries without the package
  // itself.
  const QString extracted = folder + QStringLiteral("/extracted");
  QDir().mkdir(extracted);
  if (!extractPackage(packageFile, extracted, QString()) || !copyToHostBuffer(folderBuffer, extracted))
    return frUnpackFailed;
  return frSuccess;
}

bool TUpdater::downloadUpdate(char16_t* folderBuffer, char16_t* versionBuffer) {
  // Called before the window is shown, so Cancel is there from its first appearance.
  offerCancel();
  showStatus(QString(), 100);
  const int code = fetchPackage(folderBuffer, versionBuffer);
  hideStatus();
  // The user who cancelled knows why nothing came.
  if (bCancelled) return false;
  const char* message = code == frNoInfo      ? "Error downloading update info. Please check your connection settings."
                        : code == frNoPackage ? "Error downloading update pack. Please check your connection settings."
                        : code == frUnpackFailed ? "Error extracting files, the archive can be missed or damaged."
                                                 : nullptr;
  if (message)
    Application->MessageBox(QString::fromLatin1(message), QStringLiteral("Error"), MB_OK | MB_ICONERROR | MB_TOPMOST);
  return code == frSuccess;
}

QStringList TUpdater::collectInstallFiles(const QString& folder) {
  QStringList files;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
    const QString upper = name.toUpper();
    // A match anywhere in the name and in any case, so "libolx.so.1" is taken too.
    if (upper.contains(QLatin1String("LIBVKADDIN.SO")) || upper.contains(QLatin1String("LIBOLX.SO")))
      files << folder + QLatin1Char('/') + name;
  }
  return files;
}

bool TUpdater::installUpdate(const QString& destinationFolder, const QString& sourceFolder, const QString& newVersion,
                             const QString& oldVersion) {
  showStatus(QStringLiteral("Creating files list"), 100);
  // Hides the window on every return below, the early failures included.
  struct HideAtEnd {
    TUpdater* updater;
    ~HideAtEnd() { updater->hideStatus(); }
  } hideAtEnd{this};
  // The versions become parts of file names: digits and dots only.
  for (const QString& v : {newVersion, oldVersion})
    if (!v.isEmpty() && !isAcceptableVersion(v)) return false;
  const QStringList files = collectInstallFiles(sourceFolder);
  const QString target = destinationFolder + QLatin1Char('/');
  setStatus(QStringLiteral("Creating directory"), 10);
  // Creates the last level only, so the parent must exist. A folder already there is normal and no
  // error.
  if (::mkdir(QFile::encodeName(target).constData(), 0755) != 0 && errno != EEXIST) {
    Application->MessageBox(QStringLiteral("Error creating directory: %1\nPossibly you haven't got permissions enough "
                                           "under your user account.")
                                .arg(target),
                            QStringLiteral("Error"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    return false;
  }
  setStatus(QStringLiteral("Copying files"), 20);
  int n = 0;
  for (const QString& path : files) {
    if (path.contains(QLatin1String("vornikap-install.exe"))) continue;
    const QString destination = target + versionedName(ExtractFileName(path), newVersion);
    // QFile::copy refuses to overwrite, so an earlier file of that name has to go first. Removing
    // only unlinks it: a process that has the old library loaded keeps its copy.
    QFile::remove(destination);
    if (!QFile::copy(path, destination)) {
      Application->MessageBox(
          QStringLiteral("Error copying file: %1\nPossibly this file is used by Internet Explorer or "
                         "another program.\nMay be you haven't got permissions enough under your "
                         "user account.")
              .arg(destination),
          QStringLiteral("Error"), MB_OK | MB_ICONERROR | MB_TOPMOST);
      return false;
    }
    ++n;
    // Copying fills 20 to 70: three files give 36, 53 and 70. A skipped file still counts in the
    // size, so the bar then stops short of 70.
    setStatus(QStringLiteral("Copying files"), 20 + (n * 50) / static_cast<int>(files.size()));
  }
  setStatus(QStringLiteral("Registering libraries"), 90);
  // An empty old version means there is nothing to unregister. The result is not looked at, so a
  // failure here does not stop the installation.
  if (!oldVersion.isEmpty())
    shellExecuteAndWait(QString(), regsvr32Program(),
                        QStringList{QStringLiteral("-u"), QStringLiteral("-s"),
                                    target + versionedName(QStringLiteral("libVkAddin.so"), oldVersion)},
                        QString());
  const QString library = target + versionedName(QStringLiteral("libVkAddin.so"), newVersion);
  const int result =
      shellExecuteAndWait(QString(), regsvr32Program(), QStringList{QStringLiteral("-s"), library}, QString());
  // Only 42 counts as success; any other result, 0 included, ends in the error box.
  if (result != 42) {
    Application->MessageBox(
        QStringLiteral("Vornikap failed to register libraries in Internet Explorer. Error code: %1").arg(result),
        QStringLiteral("Error registering libraries"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    return false;
  }
  setStatus(QStringLiteral("Done"), 100);
  // Keeps "Done" visible for about 0.3 seconds, ten rounds of 30 ms, while the windows go on
  // answering.
  for (int i = 0; i < 10; ++i) {
    Application->ProcessMessages();
    Sleep(30);
  }
  return true;
}

bool TUpdater::isUpdateAvailable(const QString& currentVersion, bool silent) {
  offerCancel();
  if (!silent) showStatus(QStringLiteral("Checking for update"), 100);
  // Runs after the return value is worked out, so "Done" comes only once the prompt or message box
  // is closed. On the failed path the window is already hidden and hiding it again does no harm.
  struct EndStatus {
    TUpdater* updater;
    bool silent;
    ~EndStatus() {
      if (silent) return;
      updater->setStatus(QStringLiteral("Done"), 100);
      updater->hideStatus();
    }
  } endStatus{this, silent};
  QString newVersion, packageUrl;
  if (!getUpdateInfo(newVersion, packageUrl)) {
    // The user who asked hears why nothing came; one who cancelled knows.
    if (!silent && !bCancelled) {
      hideStatus();
      Application->MessageBox(QStringLiteral("Vornikap could not check for updates:\nthe update server could not be "
                                             "reached or gave no answer.\nPlease check your Internet connection and "
                                             "try again later."),
                              QStringLiteral("Update check failed"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
    }
    return false;
  }
  // The high bit means the key is down at this moment. Holding Alt and the left Ctrl offers the
  // update even when the server's version is not newer.
  const bool forced = (GetAsyncKeyState(VK_MENU) & 0x8000) && (GetAsyncKeyState(VK_LCONTROL) & 0x8000);
  if (versionNumber(newVersion) > versionNumber(currentVersion) || forced)
    return showPromptDialog(QStringLiteral("Vornikap update is available!"),
                            QStringLiteral("Your current version of Vornikap is %1. A newer version %2 is "
                                           "available.\nDo you want to update?")
                                .arg(currentVersion, newVersion),
                            0x24, QStringLiteral("cmbUpdateIEAddonAutomatically"), poScreenCenter, false,
                            !silent) == IDYES;
  // A silent check that finds nothing newer ends without a message.
  if (!silent)
    Application->MessageBox(QStringLiteral("Congratulations, You have the latest version of Vornikap!"),
                            QStringLiteral("Information"), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
  return false;
}
