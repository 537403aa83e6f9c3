/*
 * Points the uploader's settings at a scripted HTTPS server and turns what that server recorded
 * back into requests a test can examine. The constructor stores the key, the secret and the hosts;
 * startApi then writes the replies, starts the server and puts its port into the API host setting,
 * so it has to run before the tested code connects. The arrays it takes are built from rsp and
 * dropped, and seen parses the server's output lines. The certificate authority is set outside the
 * fixture object, so the destructor clears it for the next test.
 */
#include "tests/upload/FlickrFixture.h"

#include "base/uFormOptions.h"
#include "platform/wininet/WinInet.h"
#include "tests/net/NetFixture.h"
#include "tests/support/TestUtil.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace ol::test {

QByteArray TSeenRequest::body() const {
  // The first blank line ends the headers, so a later one stays part of the body. A request
  // without one gives the same empty result as a request with no body.
  const qsizetype end = baRaw.indexOf("\r\n\r\n");
  return end < 0 ? QByteArray() : baRaw.mid(end + 4);
}

QString TSeenRequest::header(const QString& name) const {
  for (const auto& [k, v] : vHeaders)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return QString();
}

QJsonObject rsp(const QString& inner, const QString& stat, int status) {
  // Both values go in with one arg call, so a "%1" inside inner is left as it is. Nothing is
  // escaped: inner has to be well-formed XML already.
  return QJsonObject{{QStringLiteral("status"), status},
                     {QStringLiteral("body"), QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                                                             "<rsp stat=\"%1\">%2</rsp>")
                                                  .arg(stat, inner)}};
}

QJsonObject dropped() { return QJsonObject{{QStringLiteral("drop"), true}}; }

FlickrTest::FlickrTest() {
  TRegistryBased values(settingsRoot() + QStringLiteral("\\Uploader"));
  values.writeString(QStringLiteral("FlickrApiKey"), kFlickrKey);
  values.writeString(QStringLiteral("FlickrSharedSecret"), kFlickrSecret);
  values.writeString(QStringLiteral("FlickrWebHost"), kFlickrWeb);
  // Nothing listens there: a test that forgets its server fails to connect.
  values.writeString(QStringLiteral("FlickrApiHost"), QStringLiteral("https://127.0.0.1:9"));
  strRepliesFile = module.root() + QStringLiteral("replies.json");
}

FlickrTest::~FlickrTest() { inet::setCertificateAuthorities(QString()); }

void FlickrTest::startApi(const QJsonArray& replies) {
  const TestCertificates& c = testCertificates();
  // A failed ASSERT returns from this function only; the calling test carries on.
  ASSERT_TRUE(c.ok);
  inet::setCertificateAuthorities(c.strCaFile);
  ASSERT_TRUE(writeFile(strRepliesFile, QJsonDocument(replies).toJson()));
  pServer = std::make_unique<PyServer>(QStringLiteral("scripted_http.py"),
                                       QStringList{QStringLiteral("--cert"), c.strServerCert, QStringLiteral("--key"),
                                                   c.strServerKey, QStringLiteral("--replies"), strRepliesFile});
  ASSERT_TRUE(pServer->started()) << pServer->errorText().toStdString();
  TRegistryBased values(settingsRoot() + QStringLiteral("\\Uploader"));
  values.writeString(QStringLiteral("FlickrApiHost"), QStringLiteral("https://127.0.0.1:%1").arg(pServer->port()));
}

std::vector<TSeenRequest> FlickrTest::seen(int count, int waitMsecs) {
  std::vector<TSeenRequest> out;
  if (!pServer) return out;
  for (const QString& line : pServer->lines(count, waitMsecs)) {
    const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
    // A line that is not a JSON object is skipped, so the result can be shorter than count.
    if (o.isEmpty()) continue;
    TSeenRequest r;
    r.strLine = o.value(QStringLiteral("line")).toString();
    for (const QJsonValue& h : o.value(QStringLiteral("headers")).toArray()) {
      r.vHeaders.emplace_back(h.toArray().at(0).toString(), h.toArray().at(1).toString());
      r.vHeaderNames << h.toArray().at(0).toString();
    }
    r.baRaw = QByteArray::fromBase64(o.value(QStringLiteral("raw")).toString().toLatin1());
    out.push_back(std::move(r));
  }
  return out;
}

QString FlickrTest::md5(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace ol::test
