// Opening project files of many tiny pages: 100, 1,000 and 5,000 pages of
// 64x48 pixels, written by the program's own project save (100 captured
// pages, opened again as often as it takes), opened as the
// user opens a file (TProgram::openFile, with its progress window), with the
// whole program running (bench/support/BenchProgram.h).
//
// Each file is written and opened in a fresh child process of its own
// (bench/support/ChildRun.h), so that the peak resident size (VmHWM) is the
// opening's alone, program included. Printed: the time to open, the peak,
// what the pages added to the idle program's resident size, per page and
// against the 100-page figures. Held to: 1,000 pages in at most 3 s and
// 150 MB; the larger files at most in proportion to the 100-page file (time
// and added memory per page at most 1.5 times the 100-page figures).
#include "bench/support/BenchProgram.h"
#include "bench/support/ChildRun.h"
#include "bench/support/Ratio.h"
#include "bench/support/TinyProjects.h"
#include "bench/support/BenchRun.h"

#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

using namespace ol::bench;

constexpr int kPageCounts[] = {100, 1000, 5000};

// Child: the project opened; the time, the idle and peak resident sizes and
// the resident size once the editor has settled.
void openChild(benchmark::State& state, int pages) {
  BenchProgram program;
  if (!program.ok) return;
  BenchProgram::settle();
  for (auto _ : state) {
    const qint64 idle = statusBytes("VmRSS:");
    const auto start = SteadyClock::now();
    const bool opened = _pProgram->openFile(tinyProjectPath(pages), false);
    BenchProgram::settle();
    const double ms = msSince(start);
    BenchProgram::collectThumbnails();
    BenchProgram::settle();
    const qint64 settled = statusBytes("VmRSS:");
    const qint64 peak = statusBytes("VmHWM:");
    if (!opened || program.pages() != size_t(pages)) return;
    reportToParent({ms, double(idle), double(peak), double(settled)});
  }
}

struct Opened {
  int pages = 0;
  double fileBytes = 0, ms = 0, idle = 0, peak = 0, settled = 0;
  double msPerPage() const { return ms / pages; }
  double addedPerPage() const { return (settled - idle) / pages; }
};

void BM_OpenTinyPageProjects(benchmark::State& state) {
  QTemporaryDir dir;
  qputenv("OL_BENCH_PROJECTS", QFile::encodeName(dir.path()));
  std::vector<Opened> all;
  for (auto _ : state) {
    for (int pages : kPageCounts) {
      if (pages > ol::bench::count(5000, 1000)) continue;
      const QString count = QString::number(pages);
      const auto written = runChild("write" + count.toLatin1(), QStringLiteral("^WriteChild") + count + "/");
      const auto opened = runChild("open" + count.toLatin1(), QStringLiteral("^OpenChild") + count + "/");
      if (!written || written->empty() || !opened || opened->size() < 4) {
        state.SkipWithError("a measuring child failed");
        return;
      }
      all.push_back({pages, (*written)[0], (*opened)[0], (*opened)[1], (*opened)[2], (*opened)[3]});
    }
  }
  const Opened& base = all.front();
  for (const Opened& o : all) {
    std::printf("  %5d pages (%7.1f KB): opened in %6.2f s, peak %6.1f MB (idle program %5.1f MB), "
                "%5.1f KB and %.2f ms a page; against 100 pages: %.1fx the pages, %.2fx the time, "
                "%.2fx the added memory\n",
                o.pages, o.fileBytes / 1024, o.ms / 1000, o.peak / 1048576, o.idle / 1048576, o.addedPerPage() / 1024,
                o.msPerPage(), double(o.pages) / base.pages, o.ms / base.ms,
                (o.settled - o.idle) / (base.settled - base.idle));
    const QByteArray prefix = "p" + QByteArray::number(o.pages) + "_";
    state.counters[(prefix + "s").toStdString()] = o.ms / 1000;
    state.counters[(prefix + "peak_MB").toStdString()] = o.peak / 1048576;
    state.counters[(prefix + "KB_per_page").toStdString()] = o.addedPerPage() / 1024;
  }
  for (const Opened& o : all) {
    if (o.pages == 1000) {
      holdRatio(state, "1,000 pages: seconds to open (held to 3 s)", o.ms / 1000, Bound::AtMost, 3.0, "p1000_time_");
      holdRatio(state, "1,000 pages: peak MB (held to 150 MB)", o.peak / 1048576, Bound::AtMost, 150.0, "p1000_mem_");
    }
    if (o.pages == base.pages) continue;
    const QByteArray prefix = "p" + QByteArray::number(o.pages) + "_";
    holdRatio(state, QStringLiteral("%1 pages: time a page against 100 pages'").arg(o.pages).toStdString(),
              o.msPerPage() / base.msPerPage(), Bound::AtMost, 1.5, (prefix + "time_").toStdString());
    holdRatio(state, QStringLiteral("%1 pages: memory a page against 100 pages'").arg(o.pages).toStdString(),
              o.addedPerPage() / base.addedPerPage(), Bound::AtMost, 1.5, (prefix + "mem_").toStdString());
  }
}

const bool registered = [] {
  using benchmark::RegisterBenchmark;
  const QByteArray child = childMeasurement();
  for (int pages : kPageCounts) {
    const QByteArray count = QByteArray::number(pages);
    if (child == "write" + count) {
      RegisterBenchmark(("WriteChild" + count).constData(), writeTinyProjectChild, pages)->Iterations(1);
      return true;
    }
    if (child == "open" + count) {
      RegisterBenchmark(("OpenChild" + count).constData(), openChild, pages)->Iterations(1);
      return true;
    }
  }
  RegisterBenchmark("OpenTinyPageProjects", BM_OpenTinyPageProjects)->Iterations(1)->Unit(benchmark::kMillisecond);
  return true;
}();

} // namespace
