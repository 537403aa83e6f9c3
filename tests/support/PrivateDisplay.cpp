/*
 * Starts an Xvfb server, learns from its output which display it took, and hands that display to
 * programs through their environment; the destructor ends the server.
 */
#include "tests/support/PrivateDisplay.h"

#include "tests/support/TestUtil.h"

namespace ol::test {

PrivateDisplay::PrivateDisplay(QSize screen) {
  process.setProcessChannelMode(QProcess::SeparateChannels);
  // Standard error is dropped and kept apart from standard output, so the line read below holds
  // the display number.
  process.setStandardErrorFile(QProcess::nullDevice());
  // The server picks a free display number and writes it on its standard
  // output once it takes connections.
  process.start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                 QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
                 QStringLiteral("tcp")});
  if (!process.waitForStarted(10000)) {
    strError = QStringLiteral("Xvfb did not start");
    return;
  }
  waitUntil(
      [&] {
        if (process.canReadLine())
          if (const QByteArray number = process.readLine().trimmed(); !number.isEmpty()) strName = ':' + number;
        // A server that has exited ends the wait early. When it prints 57, the name becomes ":57"
        // and running() turns true.
        return running() || process.state() == QProcess::NotRunning;
      },
      20000);
  if (!running()) strError = QStringLiteral("Xvfb did not take connections");
}

PrivateDisplay::~PrivateDisplay() {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  // The server gets 5 seconds to end in good order before it is killed.
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

QProcessEnvironment PrivateDisplay::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(strName));
  return env;
}

} // namespace ol::test
