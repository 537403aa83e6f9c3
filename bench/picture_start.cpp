// A large picture someone else made, opened as users open it: the real
// program started with the file (as a file manager starts it), timed from
// the start until the editor window shows its page, with the program's CPU
// time and peak resident size (VmHWM) by then. A 12000 x 12000 picture of a
// smooth pattern as a PNG (a 2 MB file: its decoding, not its reading, takes
// the time) and as a progressive JPEG; one of a flat colour as a GIF and as
// an 8-bit BMP (its rows a hole of a sparse file); each started five times,
// the medians printed. No bound is held: the figures are read against
// another build's on the same files.
//
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/bench_picture_start
// OL_BENCH_PROGRAM=<folder> starts the ordlune (and its libraries) of that
// folder instead, another build's.
#include "bench/support/BenchRun.h"
#include "bench/support/InstalledStart.h"
#include "bench/support/Ratio.h"
#include "platform/x11/WindowSystemX11.h"
#include "tests/support/CraftedPictures.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

using namespace ol::bench;

const int kRuns = ol::bench::count(5, 1);
const int kSide = ol::bench::count(12000, 2000);

// Gradients crossing each other: every row differs, and deflate still
// takes it to a few bytes in a thousand.
QImage pattern() {
  QImage image(kSide, kSide, QImage::Format_RGB32);
  for (int y = 0; y < kSide; ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < kSide; ++x)
      line[x] = 0xFF000000u | (quint32((x * 7 + y * 13) & 0xFF) << 8) | quint32((x ^ y) & 0xFF);
  }
  return image;
}

constexpr QRgb kFlat = 0xFF336699;

const struct Kind {
  const char* name; // the file's name and what the figures say
  const char* label;
  bool (*write)(const QString& path);
} kKinds[] = {
    {"large.png", "plain PNG", [](const QString& path) { return pattern().save(path, "PNG", 1); }},
    {"large.jpg", "progressive JPEG",
     [](const QString& path) {
       QImageWriter writer(path, "jpeg");
       writer.setQuality(90);
       writer.setProgressiveScanWrite(true);
       return writer.write(pattern());
     }},
    {"large.gif", "flat GIF",
     [](const QString& path) {
       QFile file(path);
       const QByteArray bytes = ol::test::pictures::slowGif(kSide, kSide, kFlat);
       return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
     }},
    {"large.bmp", "flat 8-bit BMP",
     [](const QString& path) { return ol::test::pictures::writeSparseBmp(path, kSide, kFlat); }},
};

void BM_PictureStartToPage(benchmark::State& state) {
  const Kind& kind = kKinds[state.range(0)];
  ol::x11::WindowSystemX11 ws;
  if (!ws.available()) {
    state.SkipWithError("no X display (run it under xvfb-run)");
    return;
  }
  QTemporaryDir dir;
  const QString path = dir.filePath(QString::fromLatin1(kind.name));
  Installed installed;
  if (!installed.ok || !kind.write(path)) {
    state.SkipWithError("the program could not be installed or the picture written");
    return;
  }
  std::vector<double> ms, cpu, peak;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      const std::optional<Start> s = installed.start(path, QStringLiteral("large"), ws);
      if (!s) {
        state.SkipWithError("the editor did not show the picture's page");
        return;
      }
      ms.push_back(s->onScreenMs);
      cpu.push_back(s->cpuMs);
      peak.push_back(s->peakBytes);
    }
  }
  state.SetLabel(kind.label);
  std::printf("  %d x %d %-16s: page on screen after %6.2f s (median of %d), %5.2f s of CPU by then, peak "
              "%6.1f MB\n",
              kSide, kSide, kind.label, median(ms) / 1000, kRuns, median(cpu) / 1000, median(peak) / 1048576);
  state.counters["s"] = median(ms) / 1000;
  state.counters["cpu_s"] = median(cpu) / 1000;
  state.counters["peak_MB"] = median(peak) / 1048576;
}

BENCHMARK(BM_PictureStartToPage)
    ->DenseRange(0, int(std::size(kKinds)) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
