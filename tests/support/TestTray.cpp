/*
 * Starts the tray program and follows it through the lines it prints: "ready" gives the strip, and
 * each "docked" adds an icon's place. Lines are read only during the waits in the constructor and
 * waitForIcons(), so the stored places are as fresh as the last wait.
 */
#include "tests/support/TestTray.h"

#include "tests/support/TestUtil.h"

namespace ol::test {

namespace {
QRect rectOf(const QList<QByteArray>& fields, qsizetype first) {
  if (fields.size() < first + 4) return {};
  return QRect(fields[first].toInt(), fields[first + 1].toInt(), fields[first + 2].toInt(), fields[first + 3].toInt());
}
} // namespace

TestTray::TestTray() {
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(binPath(QStringLiteral("ol-testtray")), {});
  if (!process.waitForStarted(10000)) {
    strError = QStringLiteral("the test tray did not start");
    return;
  }
  if (!waitUntil(
          [&] {
            readLines();
            // An early exit ends the wait too, which is why running() is asked once more below.
            return running() || process.state() == QProcess::NotRunning;
          },
          10000) ||
      !running())
    strError = QStringLiteral("the test tray did not get the tray selection");
}

TestTray::~TestTray() {
  if (process.state() == QProcess::NotRunning) return;
  process.kill();
  process.waitForFinished(5000);
}

void TestTray::readLines() {
  while (process.canReadLine()) {
    const QList<QByteArray> fields = process.readLine().trimmed().split(' ');
    if (fields.value(0) == "ready") rcStrip = rectOf(fields, 1);
    if (fields.value(0) == "docked") vIcons.push_back(rectOf(fields, 2));
  }
}

std::vector<QRect> TestTray::waitForIcons(size_t count, int timeoutMs) {
  waitUntil(
      [&] {
        readLines();
        return vIcons.size() >= count;
      },
      timeoutMs);
  // After a timeout this holds fewer than `count` places; it can also hold more, as readLines()
  // takes every complete line at once.
  return vIcons;
}

} // namespace ol::test
