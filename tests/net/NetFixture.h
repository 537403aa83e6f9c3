// What the transport tests share: a test certificate authority made with
// openssl at run time (a server certificate it signed for 127.0.0.1 and a
// self-signed one it did not), a table of host names that all lie on
// 127.0.0.1, the recording servers, a fixed clock, and a fresh debug log.
#pragma once
#include "base/uFormOptions.h"
#include "net/uInternetStatusForm.h"
#include "platform/win32/SysTime.h"
#include "platform/wininet/WinInet.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PyServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

namespace ol::test {

// The certificates of one test run, made once.
struct TestCertificates {
  QString strCaFile;     // the authority's certificate
  QString strServerCert; // 127.0.0.1 and localhost, signed by the authority
  QString strServerKey;
  QString strRogueCert; // self-signed, for the same names
  QString strRogueKey;
  bool ok = false;
};
const TestCertificates& testCertificates();

// Every name in the table is 127.0.0.1; any other name is unknown.
class TableResolver final : public inet::HostResolver {
public:
  explicit TableResolver(QStringList names) : vNames(std::move(names)) {}
  std::optional<QString> resolve(const QString& host) override {
    if (vNames.contains(host, Qt::CaseInsensitive)) return QStringLiteral("127.0.0.1");
    ++nUnknown;
    return std::nullopt;
  }
  QStringList vNames;
  int nUnknown = 0;
};

class FixedClock final : public sys::WallClock {
public:
  QDateTime now() override { return tNow; }
  QDateTime tNow = QDateTime(QDate(2024, 5, 6), QTime(9, 5, 7));
};

// One request as the recording server saw it.
struct RecordedRequest {
  QString strLine;
  std::vector<std::pair<QString, QString>> vHeaders;
  qint64 nBodyLength = 0;
  QByteArray baBodyHead;
  QString strBodySha256;
  QJsonArray parts() const;
  QJsonObject json;
  QString header(const QString& name) const;
  int headerCount(const QString& name) const;
};

class NetTest : public CoreTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // The recording HTTP server (http_record.py) with these extra arguments.
  std::unique_ptr<PyServer> startHttp(const QStringList& args = {}, int timeLimit = 60);
  std::unique_ptr<PyServer> startHttps(bool trusted = true);
  // The requests the server has recorded so far (waits for `count`).
  std::vector<RecordedRequest> requests(PyServer& server, int count);
  QString url(const PyServer& server, const QString& path, const QString& scheme = QStringLiteral("http")) const;
  QByteArray debugLog() const;

  TableResolver resolver{{QStringLiteral("test.example"), QStringLiteral("localhost")}};
  FixedClock clock;
  // Waits (the updater's pauses) pass without sleeping.
  FakeClock ticks;
};

} // namespace ol::test
