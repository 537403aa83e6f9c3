// The standalone program as the x11 tests of this folder run it: copied
// into a folder of its own (its settings file lies beside the core library:
// the welcome seen, no update check), with a private runtime folder, so it
// meets no other instance, and a private home; started with arguments as a
// file manager or a second start does; its windows read from the X server.
// A box one of its starts shows that the test did not find (visibleWindow,
// waitForWindow) ends the running wait, failing the test (ProgramBoxes).
#pragma once
#include "app/uMainToolbar.h"
#include "platform/win32/Ipc.h"
#include "platform/x11/WindowSystemX11.h"
#include "tests/support/ProgramBoxes.h"
#include "tests/support/RealInput.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>

#include <memory>
#include <signal.h>
#include <sys/resource.h>
#include <vector>

namespace ol::test {

class InstalledProgram {
public:
  static constexpr int kWaitMs = 60000;

  // On the display of that name (empty: the one the tests run on).
  explicit InstalledProgram(const QByteArray& display = {}) : ws(display) {
    const QString dir = install.path() + QLatin1Char('/');
    ok = QFile::copy(binPath(QStringLiteral("ordlune")), dir + QStringLiteral("ordlune"));
    for (const char* lib : {"libOlx.so", "libOlPlatform.so"})
      ok = ok && QFile::link(binPath(QString::fromLatin1(lib)), dir + QString::fromLatin1(lib));
    ok = ok && writeSettings({});
    oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    // Dialogs are the program's own, not a desktop portal's.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  }
  ~InstalledProgram() {
    ol::ipc::broadcast(kTerminateMessage, {}, 5000);
    for (auto& p : processes) {
      if (!p->waitForFinished(10000)) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
  }
  InstalledProgram(const InstalledProgram&) = delete;
  InstalledProgram& operator=(const InstalledProgram&) = delete;

  // The settings file: a quiet start's lines, then these (CR LF each).
  bool writeSettings(const QByteArray& lines) {
    return writeFile(install.path() + QStringLiteral("/ol_settings.ini"),
                     "[\\Software\\Ordelune for Firefox]\r\ncmbShowWelcomeMessage=1\r\nchkCheckForOlUpdates=0\r\n" +
                         lines);
  }
  QString settingsFile() const { return install.path() + QStringLiteral("/ol_settings.ini"); }

  // A start with these arguments (in that working folder, when given); null
  // when it could not start.
  QProcess* start(const QStringList& arguments, const QString& workingFolder = {}) {
    processes.push_back(std::make_unique<QProcess>());
    QProcess* p = processes.back().get();
    p->setProcessEnvironment(env);
    if (!workingFolder.isEmpty()) p->setWorkingDirectory(workingFolder);
    p->start(install.path() + QStringLiteral("/ordlune"), arguments);
    return started(p);
  }
  // The same with the start's address space held to `bytes` (as `ulimit
  // -v` holds it).
  QProcess* startWithAddressSpace(const QStringList& arguments, rlim_t bytes) {
    processes.push_back(std::make_unique<QProcess>());
    QProcess* p = processes.back().get();
    p->setProcessEnvironment(env);
    p->setChildProcessModifier([bytes] {
      const rlimit limit{bytes, bytes};
      ::setrlimit(RLIMIT_AS, &limit);
    });
    p->start(install.path() + QStringLiteral("/ordlune"), arguments);
    return started(p);
  }
  // The same as a start that holds itself still at `moment` of its way to
  // the running program ("connected", "taken": tests/hosts/lib/stopontheway.cpp),
  // as if its user stopped it there.
  QProcess* startStoppingOnItsWay(const QStringList& arguments, const QString& moment) {
    processes.push_back(std::make_unique<QProcess>());
    QProcess* p = processes.back().get();
    QProcessEnvironment stopping = env;
    stopping.insert(QStringLiteral("LD_PRELOAD"), binPath(QStringLiteral("libstopontheway.so")));
    stopping.insert(QStringLiteral("OL_STOP_ON_THE_WAY"), moment);
    // In the sanitized build the runtime would not come first.
    const QString asan = stopping.value(QStringLiteral("ASAN_OPTIONS"));
    stopping.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                                                        QStringLiteral("verify_asan_link_order=0"));
    p->setProcessEnvironment(stopping);
    p->start(install.path() + QStringLiteral("/ordlune"), arguments);
    return started(p);
  }
  // The bus addresses of the running program's listeners.
  QStringList listeners() const {
    const QDir bus(runtime.path() + QStringLiteral("/ordelune/bus"));
    QStringList out;
    for (const QString& name : bus.entryList({QStringLiteral("*.sock")}, QDir::System | QDir::Files))
      out << bus.filePath(name);
    return out;
  }
  // Somebody listens on the bus of the private runtime folder.
  bool listening() const { return !listeners().isEmpty(); }

  // Plain starts that have begun and are still on their way to the running
  // program (their notices in the private runtime folder).
  int startsOnTheirWay() const {
    return int(QDir(runtime.path() + QStringLiteral("/ordelune/") + kStartingNoticeGroup)
                   .entryList({QStringLiteral("*.lock")}, QDir::Files)
                   .size());
  }
  // The start holds still (as on a machine too busy to run it) or goes on.
  static bool pause(QProcess* p) { return p && ::kill(pid_t(p->processId()), SIGSTOP) == 0; }
  static bool resume(QProcess* p) { return p && ::kill(pid_t(p->processId()), SIGCONT) == 0; }
  // The process holds still now (stopped, as the kernel says).
  static bool isStopped(QProcess* p) {
    if (!p || p->state() == QProcess::NotRunning) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(p->processId()));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    // The state follows the command's closing parenthesis.
    const qsizetype at = line.lastIndexOf(')');
    return at >= 0 && line.size() > at + 2 && line[at + 2] == 'T';
  }
  static bool ended(QProcess* p, int timeoutMs = kWaitMs) {
    return waitUntil([p] { return p->state() == QProcess::NotRunning; }, timeoutMs);
  }

  // A key typed into the window (given the keyboard first), as the user
  // answers a box with it.
  static bool typeInto(HWND window, const QString& key) {
    const QString id = QString::number(idOfHwnd(window));
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
    return xdotool({QStringLiteral("key"), key});
  }

  // The visible top-level window with this caption (the last one listed).
  // A box found here is the test's to answer: no wait ends for it.
  HWND visibleWindow(const QString& caption) {
    HWND found = nullptr;
    for (HWND w : ws.topLevelWindows())
      if (ws.isWindowVisible(w) && ws.windowText(w) == caption) found = w;
    boxes.foresee(idOfHwnd(found));
    return found;
  }
  HWND waitForWindow(const QString& caption, int timeoutMs = kWaitMs) {
    HWND found = nullptr;
    waitUntil([&] { return (found = visibleWindow(caption)) != nullptr; }, timeoutMs);
    return found;
  }
  QStringList visibleCaptions() {
    QStringList out;
    for (HWND w : ws.topLevelWindows())
      if (ws.isWindowVisible(w)) out << ws.windowText(w);
    return out;
  }
  QRect windowRect(HWND window) {
    TRect r;
    return window && ws.windowRect(window, r) ? QRect(r.Left, r.Top, r.Width(), r.Height()) : QRect();
  }

  ol::x11::WindowSystemX11 ws;
  ProgramBoxes boxes;
  QTemporaryDir install, runtime, home;
  QByteArray oldRuntime;
  QProcessEnvironment env;
  std::vector<std::unique_ptr<QProcess>> processes;
  bool ok = false;

private:
  QProcess* started(QProcess* p) {
    if (!p->waitForStarted(kWaitMs)) return nullptr;
    boxes.watch(p);
    return p;
  }
};

} // namespace ol::test
