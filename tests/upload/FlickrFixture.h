// What the Flickr tests share: the program's key and secret (dummy values),
// a scripted HTTPS server that stands in for the service's API host (the
// web host is a name that is never reached), and its recorded requests.
#pragma once
#include "tests/upload/UploadFixture.h"
#include "tests/support/PyServer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <vector>

namespace ol::test {

inline const QString kFlickrKey = QStringLiteral("0123456789abcdef0123456789abcdef");
inline const QString kFlickrSecret = QStringLiteral("fedcba9876543210");
inline const QString kFlickrWeb = QStringLiteral("https://web.flickr.test");

// One request as the server read it.
struct TSeenRequest {
  QString strLine;
  QStringList vHeaderNames;
  QByteArray baRaw;
  // What follows the blank line after the headers.
  QByteArray body() const;
  QString header(const QString& name) const;
  std::vector<std::pair<QString, QString>> vHeaders;
};

// An answer of the server: a reply, or a connection closed unanswered.
QJsonObject rsp(const QString& inner, const QString& stat = QStringLiteral("ok"), int status = 200);
QJsonObject dropped();

class FlickrTest : public UploadTest {
protected:
  FlickrTest();
  ~FlickrTest() override;

  // The API host answers with `replies` in turn; the settings point at it.
  void startApi(const QJsonArray& replies);
  // The requests seen so far (waits for `count`).
  std::vector<TSeenRequest> seen(int count, int waitMsecs = 5000);
  // The lower-case hex MD5 of the text's UTF-8 bytes.
  static QString md5(const QString& text);

  std::unique_ptr<PyServer> pServer;
  QString strRepliesFile;
};

} // namespace ol::test
