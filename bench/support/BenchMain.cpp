// Main of every benchmark: a QApplication (fonts and painting need one),
// offscreen unless the benchmark measures on the X server, then Google
// Benchmark.
#include "platform/vcl/Application.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

// A benchmark that measures on the X server defines this as true.
__attribute__((weak)) bool olBenchOnX11();

int main(int argc, char** argv) {
  const bool x11 = olBenchOnX11 && olBenchOnX11();
  if (!x11) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "%s needs an X display (run it under xvfb-run)\n", argv[0]);
    return 2;
  }
  qputenv("QT_FONT_DPI", "96");
  // The user's folders are the benchmark's own there.
  QTemporaryDir home;
  if (x11) {
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
      const QString folder = home.filePath(QString::fromLatin1(var).toLower());
      QDir().mkpath(folder);
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      qputenv(var, QFile::encodeName(folder));
    }
    qputenv("HOME", QFile::encodeName(home.path()));
  }
  TQApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
