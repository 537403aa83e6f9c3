// Opening small crafted annotated PNG files as the program opens a file:
// the picture read, a page importing it, shown and painted once. Each file
// holds one freehand drawing, shown in a 400 x 300 box of the page:
// - declared: bounds near the reader's drawing budget (16384 x 16383), a
//   small scribble in one corner;
// - spread: the same bounds, one pen of width 255 zigzagging from edge to
//   edge (2 KB);
// - segments: bounds of 4096 x 4096 crossed 60,000 times by a pen of
//   width 255 (under 300 KB).
// Target: no file under a megabyte takes more than two seconds or 300 MB
// (peak resident growth) to open.
//
// Each run happens in a child process (bench/support/PeakMemory.h), so the
// figure is the file's alone.
#include "bench/support/CraftedFiles.h"
#include "bench/support/PageSeams.h"
#include "bench/support/PeakMemory.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

// Where each drawing is placed on the page.
const TRect kShown(0, 0, 400, 300);

QByteArray fileOf(int which) {
  switch (which) {
  case 0: {
    const TInk scribble = ol::bench::zigzagStroke(200, 200, 40, 5);
    return ol::bench::craftedDrawingFile(TRect(0, 0, 16384, 16383), {&scribble, 1}, kShown);
  }
  case 1: {
    const TInk spread = ol::bench::zigzagStroke(16384, 16383, 200, 255);
    return ol::bench::craftedDrawingFile(TRect(0, 0, 16384, 16383), {&spread, 1}, kShown);
  }
  default: {
    const TInk segments = ol::bench::zigzagStroke(4096, 4096, 60000, 255);
    return ol::bench::craftedDrawingFile(TRect(0, 0, 4096, 4096), {&segments, 1}, kShown);
  }
  }
}

struct Figures {
  double seconds = 0;
  long growthKb = 0;
};

Figures measureOpening(const QByteArray& file) {
  ol::bench::PageSeams seams;
  TMainEditor editor;
  Figures f;
  ol::bench::resetPeak();
  const long base = ol::bench::statusKb("VmRSS:");
  QElapsedTimer timer;
  timer.start();
  {
    QBuffer source;
    source.setData(file);
    source.open(QIODevice::ReadOnly);
    TPngImage png;
    png.LoadFromStream(source);
    TEditForm page(nullptr, &editor, &png);
    page.resize(800, 600);
    page.startEditing(false, false);
    page.FormShow(&page);
    benchmark::DoNotOptimize(page.grab());
  }
  f.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  f.growthKb = ol::bench::statusKb("VmHWM:") - base;
  return f;
}

void BM_OpenCraftedDrawing(benchmark::State& state) {
  RegisterChunk<TChunkqKIn>();
  RegisterChunk<TChunkqKPn>();
  const QByteArray file = fileOf(static_cast<int>(state.range(0)));
  Figures figures;
  for (auto _ : state) {
    const std::optional<Figures> f = ol::bench::inChild([&] { return measureOpening(file); });
    if (!f) {
      state.SkipWithError("the measuring child failed");
      return;
    }
    figures = *f;
  }
  state.counters["file_kB"] = file.size() / 1024.0;
  state.counters["open_s"] = figures.seconds;
  state.counters["peak_growth_MB"] = figures.growthKb / 1024.0;
}
BENCHMARK(BM_OpenCraftedDrawing)->ArgName("file")->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
