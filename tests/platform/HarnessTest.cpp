// The test servers' start-up contract: port 0 on loopback announced first,
// requests served, the log readable, and the server gone after its limit;
// and the bound on a call the test cannot cut short.
#include "tests/support/EndsWithin.h"
#include "tests/support/PyServer.h"

#include <QElapsedTimer>
#include <QThread>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
QByteArray httpGet(int port, const char* path) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  QByteArray reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
    const QByteArray req = QByteArray("GET ") + path + " HTTP/1.0\r\nHost: x\r\n\r\n";
    if (::write(fd, req.constData(), static_cast<size_t>(req.size())) == req.size()) {
      char buf[4096];
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof(buf))) > 0) reply.append(buf, n);
    }
  }
  ::close(fd);
  return reply;
}
} // namespace

TEST(TestHarness, PythonServersAnnounceTheirPortServeAndStopThemselves) {
  ol::test::PyServer server(QStringLiteral("http_echo.py"), {QStringLiteral("--max-requests"), QStringLiteral("2")}, 20);
  ASSERT_TRUE(server.started()) << server.errorText().toStdString();
  EXPECT_TRUE(httpGet(server.port(), "/first").contains("GET /first"));
  EXPECT_TRUE(httpGet(server.port(), "/second").contains("GET /second"));
  // The request limit ends the server; its log holds both requests.
  const QString log = server.output(5000);
  EXPECT_TRUE(log.contains(QStringLiteral("GET /first")));
  EXPECT_TRUE(log.contains(QStringLiteral("GET /second")));
  EXPECT_TRUE(httpGet(server.port(), "/third").isEmpty());
}

TEST(TestHarness, TheTimeLimitEndsAnIdleServer) {
  ol::test::PyServer server(QStringLiteral("http_echo.py"), {}, 1);
  ASSERT_TRUE(server.started());
  QElapsedTimer t;
  t.start();
  server.output(10000);
  EXPECT_LT(t.elapsed(), 9000);
  EXPECT_TRUE(httpGet(server.port(), "/late").isEmpty());
}

// A call still running at its bound ends the test program at once, failing,
// and says which bound it was and in which test; a call that returns in time
// leaves the program be.
TEST(EndsWithin, ACallPastItsBoundEndsTheTestProgramAtOnceAndSaysWhere) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QElapsedTimer clock;
  clock.start();
  EXPECT_EXIT(
      {
        ol::test::EndsWithin bound(300, "the long call");
        QThread::msleep(30000);
      },
      testing::ExitedWithCode(1),
      "HarnessTest.cpp:[0-9]+: Failure\n"
      "the long call did not end within 300 ms; EndsWithin.ACallPastItsBoundEndsTheTestProgramAtOnceAndSaysWhere ends "
      "here");
  EXPECT_LT(clock.elapsed(), 15000) << "the program waited the call out";
  {
    ol::test::EndsWithin bound(10000, "a short call");
    QThread::msleep(10);
  }
}
