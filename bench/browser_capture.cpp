// Whole-page capture in the browser: from the band's button to the page in
// the editor, for a plain page 1280 wide (8000 or 30000 high) served from
// 127.0.0.1: a page that loads nothing as it scrolls, so that what the
// capture waits for per tile on other pages shows here as its cost; and for
// a page 2500 x 4000, wider than the view, written left to right and right
// to left, side by side: the capture scrolls both sideways for every row of
// tiles, and the one should take no longer than the other; and for a page
// 8000 high whose column fixed to the window's top and bottom lies in a
// wrapper with a transform (as page frameworks wrap pages), so that the
// column scrolls with the page: it takes no longer than a page of its
// length without the column. This process is
// the browser: a browser window of the host loads the registered band, and
// the band loads the real core beside it (this program's own, so the editor
// is the one we watch). Reported: the time per capture and the process's
// peak resident size (the engine's renderer is a process of its own and not
// counted).
//
// Needs libolmoduleprobe.so (built with the tests) beside the programs: the
// core's settings go into a folder of the benchmark's own. OL_BENCH_ADDIN
// names another build's add-in to measure in place of this build's, to
// compare the two in one sitting.
#include "base/uFormOptions.h"
#include "bench/support/PageSeams.h"
#include "bench/support/BenchRun.h"
#include "editor/uMainEditor.h"
#include "hosts/browser/BrowserWindow.h"
#include "platform/com/Com.h"
#include "platform/shell/Process.h"
#include "platform/win32/Module.h"
#include "platform/win32/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <benchmark/benchmark.h>

#include <dlfcn.h>

namespace {

QString bin(const QString& name) { return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name; }

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  }
  return true;
}

long peakKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ')[0].toLong();
  return -1;
}

// The add-in and the core installed in `dir` and registered, the core's
// module in `dir`; the page server started. What failed, or "".
std::string install(const QTemporaryDir& dir, QProcess& server, QByteArray& port) {
  for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString folder = dir.filePath(QString::fromLatin1(var).toLower());
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(var, QFile::encodeName(folder));
  }
  const QString addin = dir.filePath(QStringLiteral("libVkAddin-2.5.so"));
  const QString measured = qEnvironmentVariableIsEmpty("OL_BENCH_ADDIN") ? bin(QStringLiteral("libVkAddin.so"))
                                                                         : qEnvironmentVariable("OL_BENCH_ADDIN");
  if (!QFile::copy(measured, addin) ||
      !QFile::link(bin(QStringLiteral("libOlx.so")), dir.filePath(QStringLiteral("libOlx-2.5.so"))) ||
      QProcess::execute(bin(QStringLiteral("regsvr32")), {QStringLiteral("/s"), addin}) != 0)
    return "the add-in and the core could not be installed";
  const QString probe = dir.filePath(QStringLiteral("libOlx.so"));
  void* module = QFile::copy(bin(QStringLiteral("libolmoduleprobe.so")), probe)
                     ? dlopen(QFile::encodeName(probe).constData(), RTLD_NOW | RTLD_LOCAL)
                     : nullptr;
  if (!module) return "no module probe (libolmoduleprobe.so is built with the tests)";
  setModuleInstance(ol::win::moduleOfAddress(dlsym(module, "ol_module_probe")));
  ol::shell::overrideExecutablePath(QStringLiteral("/opt/iexplore/bin/iexplore"));
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  reg.OpenKey(QStringLiteral("Software\\Ordelune for Firefox\\IE"), true);
  reg.WriteInteger(QStringLiteral("firstRun"), 0);
  reg.WriteInteger(QStringLiteral("isUpdated"), 0);
  reg.WriteString(QStringLiteral("chkPerformUpdateCheck"), QStringLiteral("0"));

  server.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(OL_SOURCE_DIR "/tests/support/servers/grid_page.py"), QStringLiteral("--time-limit"),
                QStringLiteral("600"), QStringLiteral("--max-requests"), QStringLiteral("1000")});
  if (!server.waitForReadyRead(20000)) return "no page server";
  port = server.readLine().trimmed().mid(5);
  return {};
}

// Captures the page the page server gives at `path` whole, as the user
// does, once each iteration.
void measurePageCapture(benchmark::State& state, const QString& path) {
  QTemporaryDir dir;
  QProcess server;
  QByteArray port;
  if (const std::string failed = install(dir, server, port); !failed.empty()) {
    state.SkipWithError(failed.c_str());
    return;
  }
  ol::bench::QuietUi quiet;
  ol::ui::installSeam(&quiet);
  BrowserWindow::prepareEngine();
  {
    BrowserWindow window(false);
    window.resize(1100, 800);
    window.show();
    window.loadRegisteredBands();
    window.navigate(QStringLiteral("http://127.0.0.1:%1%2").arg(QString::fromLatin1(port), path), true);
    bool loaded = false;
    QObject::connect(window.currentPage(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    if (!waitFor([&] { return loaded; }, 120000)) {
      state.SkipWithError("the page did not load");
    } else {
      for (auto _ : state) {
        if (!window.pressBandButton() ||
            !waitFor([] { return _pMainEditor && _pMainEditor->getEditFormCount() == 1; }, 180000)) {
          state.SkipWithError("no page arrived in the editor");
          break;
        }
        state.PauseTiming();
        _pMainEditor->activateEditForm(_pMainEditor->getEditForm(0), false);
        _pMainEditor->deleteCurrentEditForm();
        state.ResumeTiming();
      }
      state.counters["host_peak_MiB"] = static_cast<double>(peakKb()) / 1024.0;
    }
  }
  CoFreeUnusedLibraries();
  ol::ui::installSeam(nullptr);
  ol::shell::overrideExecutablePath(QString());
  server.kill();
  server.waitForFinished(2000);
}

void BM_BrowserEntirePageCaptureIntoEditor(benchmark::State& state) {
  measurePageCapture(state, QStringLiteral("/grid?w=1280&h=%1").arg(state.range(0)));
}

// rtl 0: written left to right; 1: right to left.
void BM_BrowserWidePageCaptureIntoEditor(benchmark::State& state) {
  measurePageCapture(
      state, QStringLiteral("/%1?w=2500&h=4000").arg(state.range(0) ? QStringLiteral("rtl") : QStringLiteral("grid")));
}

void BM_BrowserWrappedColumnPageCaptureIntoEditor(benchmark::State& state) {
  measurePageCapture(state, QStringLiteral("/wrapped?h=%1&wrap=transform").arg(state.range(0)));
}

} // namespace

BENCHMARK(BM_BrowserEntirePageCaptureIntoEditor)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ol::bench::iterations(5))
    ->UseRealTime();
BENCHMARK(BM_BrowserEntirePageCaptureIntoEditor)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ol::bench::iterations(3))
    ->UseRealTime();
BENCHMARK(BM_BrowserWidePageCaptureIntoEditor)
    ->ArgName("rtl")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ol::bench::iterations(3))
    ->UseRealTime();
BENCHMARK(BM_BrowserWrappedColumnPageCaptureIntoEditor)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ol::bench::iterations(5))
    ->UseRealTime();
