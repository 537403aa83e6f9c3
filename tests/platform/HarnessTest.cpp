// The test servers' start-up contract: port 0 on loopback announced first,
// requests served, the log readable, and the server gone after its limit.
#include "tests/support/PyServer.h"

#include <QElapsedTimer>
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
