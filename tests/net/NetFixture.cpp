/*
 * Sets up the surroundings of the transport tests: throwaway certificates, recording servers in
 * their own processes, and library-wide hooks that are set before a test and taken out after it.
 * The certificates are made by openssl on first use and then shared by the whole process;
 * startHttps() gives their paths to both the server and the library. A test starts a server, sends
 * requests to the address from url(), and calls requests(), which turns the server's JSON lines
 * into records to query. Some hooks point at members of the fixture, so TearDown() has to remove
 * them before the fixture is destroyed.
 */
#include "tests/net/NetFixture.h"

#include "base/uMiscUtils.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace ol::test {
namespace {

// Runs one openssl command in the given folder, so the arguments can use bare file names. A
// program that cannot start, takes over 30 seconds or exits with an error gives false, and its
// merged output goes to stderr to show why.
bool openssl(const QStringList& args, const QString& dir) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("openssl"), args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) {
    std::fprintf(stderr, "openssl %s failed: %s\n", args.join(QLatin1Char(' ')).toUtf8().constData(),
                 p.readAll().constData());
    return false;
  }
  return true;
}

// The folder is static because QTemporaryDir deletes it on destruction; a local one would leave
// the returned paths pointing at files already gone.
TestCertificates makeCertificates() {
  // Under the test program's own runtime folder, which no test moves (some
  // point TMPDIR elsewhere for a while).
  static QTemporaryDir dir(qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath()) + QStringLiteral("/certs-XXXXXX"));
  TestCertificates c;
  const QString d = dir.path();
  const QString ext = d + QStringLiteral("/server.ext");
  writeFile(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:test.example\n"
                 "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
  const bool ok =
      openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
               "-subj", "/CN=Ordelune Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
               "keyUsage=critical,keyCertSign,cRLSign"},
              d) &&
      openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
               "/CN=127.0.0.1"},
              d) &&
      openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
               "server.pem", "-days", "2", "-extfile", "server.ext"},
              d) &&
      openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "rogue.key", "-out", "rogue.pem", "-days",
               "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"},
              d);
  c.strCaFile = d + QStringLiteral("/ca.pem");
  c.strServerCert = d + QStringLiteral("/server.pem");
  c.strServerKey = d + QStringLiteral("/server.key");
  c.strRogueCert = d + QStringLiteral("/rogue.pem");
  c.strRogueKey = d + QStringLiteral("/rogue.key");
  // The paths are filled in even after a failure, so users must look at this flag first.
  c.ok = ok;
  return c;
}

} // namespace

const TestCertificates& testCertificates() {
  static const TestCertificates certificates = makeCertificates();
  return certificates;
}

QJsonArray RecordedRequest::parts() const { return json.value(QStringLiteral("parts")).toArray(); }

// Gives the first match, ignoring case. An absent header and an empty one both give an empty
// string; headerCount() tells them apart.
QString RecordedRequest::header(const QString& name) const {
  for (const auto& [k, v] : vHeaders)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return QString();
}

int RecordedRequest::headerCount(const QString& name) const {
  int n = 0;
  for (const auto& h : vHeaders)
    n += h.first.compare(name, Qt::CaseInsensitive) == 0;
  return n;
}

void NetTest::SetUp() {
  CoreTest::SetUp();
  inet::installResolver(&resolver);
  sys::installWallClock(&clock);
  setDebugLogLineCounter(20);
  QFile::remove(getDebugLogPath());
  // No test waits the library's full receive time-out.
  inet::setDefaultReceiveTimeout(20000);
}

// Undoes what SetUp() and the tests set for the whole process, including the authority file from
// startHttps() and the proxy source and write observer a test may have installed. Anything left
// here would carry over into the next test.
void NetTest::TearDown() {
  inet::setDefaultReceiveTimeout(30000);
  inet::setCertificateAuthorities(QString());
  inet::installResolver(nullptr);
  inet::installSystemProxySource(nullptr);
  inet::setWriteObserver(nullptr);
  sys::installWallClock(nullptr);
  CoreTest::TearDown();
}

// A server that fails to start marks the test as failed but is still returned, so the test goes on
// running.
std::unique_ptr<PyServer> NetTest::startHttp(const QStringList& args, int timeLimit) {
  auto server = std::make_unique<PyServer>(QStringLiteral("http_record.py"), args, timeLimit);
  EXPECT_TRUE(server->started()) << server->errorText().toStdString();
  return server;
}

// With trusted false the server shows the rogue certificate while the library is still given the
// test authority, so the connection meets a certificate that this authority did not sign.
std::unique_ptr<PyServer> NetTest::startHttps(bool trusted) {
  const TestCertificates& c = testCertificates();
  EXPECT_TRUE(c.ok);
  inet::setCertificateAuthorities(c.strCaFile);
  return startHttp({QStringLiteral("--cert"), trusted ? c.strServerCert : c.strRogueCert, QStringLiteral("--key"),
                    trusted ? c.strServerKey : c.strRogueKey});
}

std::vector<RecordedRequest> NetTest::requests(PyServer& server, int count) {
  std::vector<RecordedRequest> out;
  for (const QString& line : server.lines(count)) {
    const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
    // Lines that are not JSON objects are skipped, so the result can be shorter than count.
    // Callers check the size before indexing.
    if (o.isEmpty()) continue;
    RecordedRequest r;
    r.json = o;
    r.strLine = o.value(QStringLiteral("line")).toString();
    // Kept as a list of pairs and not a map, so that order and repeated headers survive for
    // headerCount().
    for (const QJsonValue& h : o.value(QStringLiteral("headers")).toArray())
      r.vHeaders.emplace_back(h.toArray().at(0).toString(), h.toArray().at(1).toString());
    r.nBodyLength = o.value(QStringLiteral("body_length")).toInteger();
    r.baBodyHead = QByteArray::fromBase64(o.value(QStringLiteral("body_head")).toString().toLatin1());
    r.strBodySha256 = o.value(QStringLiteral("body_sha256")).toString();
    out.push_back(std::move(r));
  }
  return out;
}

QString NetTest::url(const PyServer& server, const QString& path, const QString& scheme) const {
  return scheme + QStringLiteral("://127.0.0.1:") + QString::number(server.port()) + path;
}

QByteArray NetTest::debugLog() const { return readFile(getDebugLogPath()); }

} // namespace ol::test
