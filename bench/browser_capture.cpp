// Whole-page capture in the browser host: from the band's button to the
// picture in the core, for a 1280x6000 page served from 127.0.0.1. The host
// runs the add-in with the test core beside it (which saves each delivered
// picture), in a registry and folders of the benchmark's own. Reported: the
// time per capture and the host's peak resident size.
//
// Needs the test core (libfakeolx.so, built with the tests) beside the
// programs.
#include "platform/win32/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

QString bin(const QString& name) { return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name; }

bool waitForLine(QProcess& p, const QByteArray& prefix, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < timeoutMs) {
    while (p.canReadLine())
      if (p.readLine().trimmed().startsWith(prefix)) return true;
    if (p.state() == QProcess::NotRunning) return false;
    p.waitForReadyRead(100);
  }
  return false;
}

long peakKb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ')[0].toLong();
  return -1;
}

void BM_BrowserHostEntirePageCapture(benchmark::State& state) {
  QTemporaryDir dir;
  for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString folder = dir.filePath(QString::fromLatin1(var).toLower());
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(var, QFile::encodeName(folder));
  }
  const QString addin = dir.filePath(QStringLiteral("libVkAddin-2.5.so"));
  if (!QFile::copy(bin(QStringLiteral("libVkAddin.so")), addin) ||
      !QFile::copy(bin(QStringLiteral("libfakeolx.so")), dir.filePath(QStringLiteral("libOlx-2.5.so"))) ||
      QProcess::execute(bin(QStringLiteral("regsvr32")), {QStringLiteral("/s"), addin}) != 0) {
    state.SkipWithError("the add-in and the test core could not be installed");
    return;
  }
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    reg.OpenKey(QStringLiteral("Software\\Ordelune for Firefox\\IE"), true);
    reg.WriteInteger(QStringLiteral("firstRun"), 0);
    reg.WriteInteger(QStringLiteral("isUpdated"), 0);
    reg.WriteString(QStringLiteral("chkPerformUpdateCheck"), QStringLiteral("0"));
  }
  QProcess server;
  server.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(OL_SOURCE_DIR "/tests/support/servers/grid_page.py"), QStringLiteral("--time-limit"),
                QStringLiteral("600"), QStringLiteral("--max-requests"), QStringLiteral("1000")});
  if (!server.waitForReadyRead(20000)) {
    state.SkipWithError("no page server");
    return;
  }
  const QByteArray port = server.readLine().trimmed().mid(5);
  const QString captures = dir.filePath(QStringLiteral("captures"));
  QDir().mkpath(captures);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("OL_FAKE_CORE_CAPTURES"), captures);
  QProcess host;
  host.setProcessEnvironment(env);
  host.start(bin(QStringLiteral("ol-iexplore")),
             {QStringLiteral("--report-loads"), QStringLiteral("--script"),
              QStringLiteral("http://127.0.0.1:%1/grid?w=1280&h=6000").arg(QString::fromLatin1(port))});
  if (!waitForLine(host, "loaded 1", 120000)) {
    state.SkipWithError("the host did not load the page");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    const QString file = QDir(captures).filePath(QStringLiteral("capture-%1.png").arg(++n));
    host.write("click\n");
    host.waitForBytesWritten(1000);
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(file) && clock.elapsed() < 60000)
      QThread::msleep(2);
  }
  state.counters["host_peak_MiB"] = static_cast<double>(peakKb(host.processId())) / 1024.0;
  host.write("quit\n");
  host.waitForFinished(20000);
  server.kill();
  server.waitForFinished(2000);
}

} // namespace

BENCHMARK(BM_BrowserHostEntirePageCapture)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
