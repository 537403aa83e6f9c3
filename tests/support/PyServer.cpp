/*
 * Runs a Python server script as a child process, takes its port from the first line it prints,
 * and gives tests its address and log. The constructor returns once that line is read, the process
 * has ended or 15 seconds have passed; a port of 0 then means it did not start. lines() and
 * output() draw on the same stream, so what one has taken the other no longer finds there.
 */
#include "tests/support/PyServer.h"

#include <QElapsedTimer>
#include <algorithm>

namespace ol::test {

QString PyServer::serversDir() { return QStringLiteral(OL_TEST_SERVERS_DIR); }

PyServer::PyServer(const QString& script, const QStringList& args, int timeLimitSeconds) {
  QStringList all;
  all << serversDir() + QLatin1Char('/') + script << QStringLiteral("--time-limit") << QString::number(timeLimitSeconds)
      << args;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(QStringLiteral("/usr/bin/python3"), all);
  if (!process.waitForStarted(10000)) {
    error_ = process.errorString();
    return;
  }
  QElapsedTimer timer;
  timer.start();
  QByteArray line;
  while (timer.elapsed() < 15000) {
    if (process.canReadLine()) {
      line = process.readLine().trimmed();
      break;
    }
    if (process.state() == QProcess::NotRunning) break;
    process.waitForReadyRead(200);
  }
  // "PORT 40123" gives 40123; text that is no number gives 0, which counts as not started.
  if (line.startsWith("PORT ")) port_ = line.mid(5).toInt();
  if (port_ <= 0) error_ = QString::fromUtf8(process.readAllStandardError());
}

PyServer::~PyServer() {
  if (process.state() != QProcess::NotRunning) {
    process.terminate();
    if (!process.waitForFinished(3000)) {
      process.kill();
      process.waitForFinished(3000);
    }
  }
}

QString PyServer::url(const QString& path) const {
  return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

QStringList PyServer::lines(int count, int waitMsecs) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    pending_ += process.readAllStandardOutput();
    qsizetype nl;
    // Output may arrive in pieces: after "a\nb", "a" becomes a line and "b" stays pending until
    // its newline comes.
    while ((nl = pending_.indexOf('\n')) >= 0) {
      lines_ << QString::fromUtf8(pending_.left(nl));
      pending_.remove(0, nl + 1);
    }
    if (lines_.size() >= count || timer.elapsed() >= waitMsecs) break;
    // At least 1 ms, since time may run out after the check above and a timeout of -1 would wait
    // without limit.
    if (!process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, waitMsecs - timer.elapsed())))) {
      if (process.state() == QProcess::NotRunning) {
        pending_ += process.readAllStandardOutput();
        if (!pending_.contains('\n')) break;
      }
    }
  }
  // The lines gathered by earlier calls are included, so `count` is a total and not a number of
  // new lines.
  return lines_;
}

QString PyServer::output(int waitMsecs) {
  if (waitMsecs > 0) process.waitForFinished(waitMsecs);
  return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace ol::test
