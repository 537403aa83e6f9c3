/*
 * Runs ol-testwm as a process of its own and keeps what it reports on standard output. The
 * constructor and activationsAsked() both go through readLines(), which turns "ready" into bReady
 * and each "ignored" line into an id in vIgnored.
 */
#include "tests/support/UnansweringWindowManager.h"

#include "tests/support/TestUtil.h"

#include <algorithm>

namespace ol::test {

UnansweringWindowManager::UnansweringWindowManager(const QProcessEnvironment& environment) {
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setProcessEnvironment(environment);
  process.start(binPath(QStringLiteral("ol-testwm")), {});
  if (!process.waitForStarted(10000)) {
    strError = QStringLiteral("the window manager did not start");
    return;
  }
  // The wait also ends when the program exits, so bReady is tested again after it.
  if (!waitUntil(
          [&] {
            readLines();
            return bReady || process.state() == QProcess::NotRunning;
          },
          10000) ||
      !bReady)
    strError = QStringLiteral("the window manager did not take the display");
}

UnansweringWindowManager::~UnansweringWindowManager() {
  if (process.state() == QProcess::NotRunning) return;
  process.kill();
  process.waitForFinished(5000);
}

void UnansweringWindowManager::readLines() {
  // All it has written so far: what it did before a moment the test looks
  // at has been said by then.
  while (process.waitForReadyRead(50)) {
  }
  while (process.canReadLine()) {
    const QList<QByteArray> fields = process.readLine().trimmed().split(' ');
    if (fields.value(0) == "ready") bReady = true;
    if (fields.value(0) == "ignored") vIgnored.push_back(fields.value(1).toULong());
  }
}

// Reads first, so that requests reported since the last call count too. The result is a running
// total: lines for 5, 7 and 5 give 2 for window 5.
int UnansweringWindowManager::activationsAsked(HWND window) {
  readLines();
  return int(std::count(vIgnored.begin(), vIgnored.end(), idOfHwnd(window)));
}

} // namespace ol::test
