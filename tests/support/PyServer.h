// Starts a test server written in Python (tests/support/servers) with
// Debian's /usr/bin/python3. The server binds port 0 on 127.0.0.1, prints
// "PORT <n>" as its first line and stops itself after its time limit; the
// destructor stops it sooner.
#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

namespace ol::test {

class PyServer {
public:
  PyServer(const QString& script, const QStringList& args = {}, int timeLimitSeconds = 60);
  ~PyServer();
  PyServer(const PyServer&) = delete;
  PyServer& operator=(const PyServer&) = delete;

  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  QString url(const QString& path = QStringLiteral("/")) const;
  // What the server printed after its port line (its log), waiting up to
  // `msecs` for it to end when asked.
  QString output(int waitMsecs = 0);
  QString errorText() const { return error_; }
  // The lines the server has printed after its port line, waiting up to
  // `waitMsecs` until there are at least `count` of them.
  QStringList lines(int count, int waitMsecs = 5000);

  static QString serversDir();

private:
  QProcess process;
  int port_ = 0;
  QString error_;
  QByteArray pending_;
  QStringList lines_;
};

} // namespace ol::test
