// Captures into the editor, and what pages cost in memory, with the whole
// program running as a browser host runs it (bench/support/BenchProgram.h).
//
// CaptureIntoEditor: a capture handed over by the host (a 1920x1080 desktop,
// a 3840x2160 desktop, a 1920x20000 web page) until the editor shows the
// page painted and the page's thumbnail job has been started (all the work
// on the user-interface thread; the job's scaling runs on its worker, which
// is waited for untimed). The three sizes take turns, so that a change of
// load hits them alike. Held to: 3840x2160 at most 5 times the 1080p time,
// the tall page at most 20 times.
//
// HiddenPageMemory: the resident memory each further 1920x1080 page adds
// once it is no longer shown, against its picture. A hidden page keeps its
// picture, its operation list and its list thumbnail: held to at most 1.2
// times the picture plus the thumbnail.
//
// MemoryAfterDeletedCaptures: 16 captures of 1920x1080, each shown, then all
// deleted: the resident memory 6 s later (the program keeps the last freed
// pictures' memory for a few seconds, for a capture that follows at once)
// against the idle program's before the first; held to at most 15 MB more.
//
// The memory figures come from a fresh child process each (this program
// again, bench/support/ChildRun.h).
#include "bench/support/BenchProgram.h"
#include "bench/support/ChildRun.h"
#include "bench/support/Ratio.h"
#include "bench/support/ScreenContent.h"
#include "bench/support/BenchRun.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ol::bench;

constexpr int kThumbBytes = 140 * 105 * 4;

// One capture, timed from the hand-over to the page painted and its
// thumbnail job started; the editor is closed and empty again afterwards.
double timedCapture(const QImage& picture) {
  std::unique_ptr<TBitmap> bitmap = bitmapOf(picture);
  const auto start = SteadyClock::now();
  BenchProgram::capture(std::move(bitmap));
  BenchProgram::settle();
  _pMainEditor->tmrUpdateThumbnailsTimer(nullptr);
  const double ms = msSince(start);
  BenchProgram::rest();
  return ms;
}

void BM_CaptureIntoEditor(benchmark::State& state) {
  BenchProgram program;
  if (!program.ok) {
    state.SkipWithError("the program did not start");
    return;
  }
  const QImage hd = makeDesktopImage(1920, 1080);
  const QImage uhd = makeDesktopImage(3840, 2160);
  const QImage tall = makeWebPage(1920, 20000);
  // A first round untimed: fonts, caches and the editor's first show.
  timedCapture(hd);
  timedCapture(tall);
  std::vector<double> a, b, c;
  for (auto _ : state) {
    for (int round = 0; round < ol::bench::count(5, 1); ++round) {
      a.push_back(timedCapture(hd));
      b.push_back(timedCapture(uhd));
      a.push_back(timedCapture(hd));
      c.push_back(timedCapture(tall));
    }
    state.SetIterationTime(median(c) / 1000.0);
  }
  const double ms1080 = median(a), ms2160 = median(b), msTall = median(c);
  state.counters["ms_1920x1080"] = ms1080;
  state.counters["ms_3840x2160"] = ms2160;
  state.counters["ms_1920x20000"] = msTall;
  std::printf("  capture into the editor: 1920x1080 %.1f ms, 3840x2160 %.1f ms, 1920x20000 %.1f ms\n", ms1080, ms2160,
              msTall);
  holdRatio(state, "3840x2160 against 1920x1080 (4x the pixels)", ms2160 / ms1080, Bound::AtMost, 5.0, "uhd_");
  holdRatio(state, "1920x20000 against 1920x1080 (18.5x the pixels)", msTall / ms1080, Bound::AtMost, 20.0, "tall_");
}

// ---------------------------------------------------------------- memory, in a child

constexpr int kHiddenPages = 20;

// Child: the resident size with one page shown, then with kHiddenPages more
// pages hidden behind a shown one.
void hiddenPagesChild(benchmark::State& state) {
  BenchProgram program;
  if (!program.ok) return;
  const QImage hd = makeDesktopImage(1920, 1080);
  for (auto _ : state) {
    BenchProgram::capture(bitmapOf(hd));
    BenchProgram::settle();
    BenchProgram::collectThumbnails();
    const qint64 one = statusBytes("VmRSS:");
    for (int i = 0; i < kHiddenPages; ++i) {
      BenchProgram::capture(bitmapOf(hd));
      BenchProgram::settle();
      BenchProgram::collectThumbnails();
    }
    BenchProgram::settle();
    const qint64 many = statusBytes("VmRSS:");
    if (program.pages() != size_t(kHiddenPages + 1)) return;
    reportToParent({double(many - one) / kHiddenPages, double(hd.sizeInBytes())});
  }
}

void BM_HiddenPageMemory(benchmark::State& state) {
  std::optional<std::vector<double>> f;
  for (auto _ : state)
    f = runChild("hidden", QStringLiteral("^HiddenPagesChild"));
  if (!f || f->size() < 2) {
    state.SkipWithError("the measuring child failed");
    return;
  }
  const double perPage = (*f)[0], picture = (*f)[1];
  state.counters["picture_MB"] = picture / 1e6;
  state.counters["per_hidden_page_MB"] = perPage / 1e6;
  state.counters["hundred_pages_GB"] = perPage * 100 / 1e9;
  std::printf("  a hidden 1920x1080 page: %.1f MB for its %.1f MB picture (100 pages: %.2f GB)\n", perPage / 1e6,
              picture / 1e6, perPage * 100 / 1e9);
  holdRatio(state, "hidden page against its picture", perPage / picture, Bound::AtMost,
            1.2 * (picture + kThumbBytes) / picture);
}

constexpr int kDeletedCaptures = 16;

// Child: the idle program's resident size, then after 16 captures shown and
// deleted.
void deletedCapturesChild(benchmark::State& state) {
  BenchProgram program;
  if (!program.ok) return;
  const QImage hd = makeDesktopImage(1920, 1080);
  BenchProgram::settle();
  for (auto _ : state) {
    const qint64 start = statusBytes("VmRSS:");
    for (int i = 0; i < kDeletedCaptures; ++i) {
      BenchProgram::capture(bitmapOf(hd));
      BenchProgram::settle();
      BenchProgram::collectThumbnails();
    }
    const qint64 peak = statusBytes("VmRSS:");
    BenchProgram::rest();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    BenchProgram::settle();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 6000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const qint64 after = statusBytes("VmRSS:");
    reportToParent({double(start), double(peak), double(after)});
  }
}

void BM_MemoryAfterDeletedCaptures(benchmark::State& state) {
  std::optional<std::vector<double>> f;
  for (auto _ : state)
    f = runChild("deleted", QStringLiteral("^DeletedCapturesChild"));
  if (!f || f->size() < 3) {
    state.SkipWithError("the measuring child failed");
    return;
  }
  const double start = (*f)[0], peak = (*f)[1], after = (*f)[2];
  state.counters["start_MB"] = start / 1e6;
  state.counters["with_16_pages_MB"] = peak / 1e6;
  state.counters["after_MB"] = after / 1e6;
  std::printf("  resident: %.1f MB idle, %.1f MB with 16 pages, %.1f MB once they are deleted\n", start / 1e6,
              peak / 1e6, after / 1e6);
  const double grown = (after - start) / 1e6;
  state.counters["kept_MB"] = grown;
  const bool met = grown <= 15.0;
  state.counters["met"] = met ? 1 : 0;
  std::printf("  kept after deleting: %.1f MB (held to <= 15 MB): %s\n", grown, met ? "met" : "MISSED");
}

const bool registered = [] {
  using benchmark::RegisterBenchmark;
  const QByteArray child = childMeasurement();
  if (child == "hidden") {
    RegisterBenchmark("HiddenPagesChild", hiddenPagesChild)->Iterations(1);
    return true;
  }
  if (child == "deleted") {
    RegisterBenchmark("DeletedCapturesChild", deletedCapturesChild)->Iterations(1);
    return true;
  }
  RegisterBenchmark("CaptureIntoEditor", BM_CaptureIntoEditor)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  RegisterBenchmark("HiddenPageMemory", BM_HiddenPageMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
  RegisterBenchmark("MemoryAfterDeletedCaptures", BM_MemoryAfterDeletedCaptures)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

} // namespace
