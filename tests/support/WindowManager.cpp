#include "tests/support/WindowManager.h"

#include "tests/support/TestUtil.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace ol::test {

namespace {

// The window id a property of `window` names ("root" for the root window),
// or "" when it names none.
QString windowProperty(const QString& window, const QString& property) {
  const QStringList where =
      window == QLatin1String("root") ? QStringList{QStringLiteral("-root")} : QStringList{QStringLiteral("-id"), window};
  const RunResult r = runProgram(QStringLiteral("xprop"), where + QStringList{property}, 
                                 QProcessEnvironment::systemEnvironment(), {}, 10000);
  if (!r.finished || r.exitCode != 0) return {};
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("window id # (0x[0-9a-fA-F]+)")).match(QString::fromLatin1(r.out));
  return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

bool WindowManager::present() {
  // A manager names a window of its own on the root, which names itself; a
  // manager that has gone leaves the root's property naming a window that
  // no longer is.
  const QString check = windowProperty(QStringLiteral("root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"));
  return !check.isEmpty() && windowProperty(check, QStringLiteral("_NET_SUPPORTING_WM_CHECK")) == check;
}

WindowManager::WindowManager() {
  if (present()) {
    bRunning = true;
    return;
  }
  QTemporaryDir dir;
  const QString ready = dir.filePath(QStringLiteral("ready"));
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start(QStringLiteral("openbox"),
                {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"),
                 QStringLiteral(OL_TEST_DATA_DIR "/support/openbox/rc.xml"), QStringLiteral("--startup"),
                 QStringLiteral("touch ") + ready});
  if (!process.waitForStarted(10000)) {
    strError = QStringLiteral("openbox did not start (scripts/install-deps installs it)");
    return;
  }
  // It runs the start-up command once it manages the screen.
  bRunning = waitUntil([&] { return QFile::exists(ready) || process.state() == QProcess::NotRunning; }, 20000) &&
             process.state() == QProcess::Running && QFile::exists(ready);
  if (!bRunning) strError = QStringLiteral("openbox did not get ready");
}

WindowManager::~WindowManager() {
  if (process.state() == QProcess::NotRunning) return;
  // On its way out it gives the windows back to the root.
  process.terminate();
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished(5000);
  }
  // It leaves the root naming the window that was active and its own gone
  // window: the next test's program, whose windows may get those numbers,
  // would take one of them for the foreground window.
  for (const char* property :
       {"_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"})
    runProgram(QStringLiteral("xprop"),
               {QStringLiteral("-root"), QStringLiteral("-remove"), QString::fromLatin1(property)},
               QProcessEnvironment::systemEnvironment(), {}, 10000);
}

} // namespace ol::test
