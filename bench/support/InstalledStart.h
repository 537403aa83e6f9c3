// The real program started by a benchmark as users start it: ordlune from
// the benchmark's folder (or, with OL_BENCH_PROGRAM=<folder>, another
// build's), copied into a folder of its own (its settings file lies beside
// the core library: the welcome seen, no update check), with private user
// folders, on the X server of $DISPLAY; timed from the start until the
// editor window shows a page of a given name, with the program's CPU time
// and peak resident size (VmHWM) by then.
#pragma once
#include "bench/support/ChildRun.h"
#include "bench/support/Ratio.h"
#include "platform/x11/WindowSystemX11.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <optional>
#include <unistd.h>

namespace ol::bench {

// How long a start may take to show its page.
constexpr int kOnScreenLimitMs = 120000;

// User and system time of the process so far, in milliseconds; -1 when unknown.
inline double cpuMsOf(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  // The fields after the command's closing parenthesis; utime and stime are
  // the 14th and 15th of the line.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

struct Start {
  // On screen; then settled (its list pictures made and the CPU time still).
  double onScreenMs = 0, cpuMs = 0, settledCpuMs = 0, peakBytes = 0;
};

// The program installed in a folder of its own (its settings file lies
// beside the core library): the welcome seen, no update check.
class Installed {
public:
  Installed() {
    const QString other = QString::fromLocal8Bit(qgetenv("OL_BENCH_PROGRAM"));
    const QString from = (other.isEmpty() ? QCoreApplication::applicationDirPath() : other) + QLatin1Char('/');
    const QString to = dir.path() + QLatin1Char('/');
    ok = QFile::copy(from + QStringLiteral("ordlune"), to + QStringLiteral("ordlune"));
    for (const char* lib : {"libOlx.so", "libOlPlatform.so"})
      ok = ok && QFile::link(from + QString::fromLatin1(lib), to + QString::fromLatin1(lib));
  }
  // One start with the file: until the editor shows `lastName`, then ended
  // by another start's -TERMINATE. Nothing when it did not show in time.
  std::optional<Start> start(const QString& file, const QString& lastName, ol::x11::WindowSystemX11& ws) {
    QFile settings(dir.filePath(QStringLiteral("ol_settings.ini")));
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate)) return std::nullopt;
    settings.write("[\\Software\\Ordelune for Firefox]\r\ncmbShowWelcomeMessage=1\r\nchkCheckForOlUpdates=0\r\n");
    settings.close();
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
      const QString folder = home.filePath(QString::fromLatin1(var).toLower());
      QDir().mkpath(folder);
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      env.insert(QString::fromLatin1(var), folder);
    }
    env.insert(QStringLiteral("HOME"), home.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto begin = SteadyClock::now();
    program.start(dir.filePath(QStringLiteral("ordlune")), {file});
    if (!program.waitForStarted(30000)) return std::nullopt;
    std::optional<Start> result;
    while (msSince(begin) < kOnScreenLimitMs && program.state() == QProcess::Running) {
      bool shown = false;
      for (HWND w : ws.topLevelWindows())
        shown = shown || (ws.isWindowVisible(w) && ws.windowText(w) == lastName);
      if (shown) {
        result = Start{msSince(begin), cpuMsOf(program.processId())};
        break;
      }
      QThread::msleep(5);
    }
    if (result) {
      // Settled: no CPU time spent for half a second.
      double before = cpuMsOf(program.processId());
      const auto settling = SteadyClock::now();
      while (msSince(settling) < 60000) {
        QThread::msleep(500);
        const double now = cpuMsOf(program.processId());
        if (now - before < 1) break;
        before = now;
      }
      result->settledCpuMs = before;
      result->peakBytes = double(statusBytes("VmHWM:", program.processId()));
    }
    QProcess terminate;
    terminate.setProcessEnvironment(env);
    terminate.start(dir.filePath(QStringLiteral("ordlune")), {QStringLiteral("-TERMINATE")});
    terminate.waitForFinished(30000);
    if (!program.waitForFinished(30000)) {
      program.kill();
      program.waitForFinished(5000);
    }
    return result;
  }

  QTemporaryDir dir;
  bool ok = false;
};

} // namespace ol::bench
