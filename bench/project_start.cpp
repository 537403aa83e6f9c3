// A project opened as users open it: the real program started with the file
// (ordlune from the benchmark's folder, on the X server of $DISPLAY, as a
// file manager starts it), timed from the start until the editor window
// shows the project's last page, with the program's CPU time and peak
// resident size (VmHWM) by then. A project of 1,000 tiny pages (64x48,
// written by the program's own project save) against one of a single such
// page, started by turns, five times each; the medians are printed.
//
// Held to: 1,000 pages on screen in at most 3 s and 150 MB; the pages past
// the first at most 0.5 s and 2 s of CPU more than the one-page project.
//
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/bench_project_start
// OL_BENCH_PROGRAM=<folder> starts the ordlune (and its libraries) of that
// folder instead, another build's, on the same projects.
#include "app/uProjectReader.h"
#include "bench/support/BenchProgram.h"
#include "bench/support/ChildRun.h"
#include "bench/support/InstalledStart.h"
#include "bench/support/Ratio.h"
#include "bench/support/TinyProjects.h"
#include "bench/support/BenchRun.h"
#include "platform/x11/WindowSystemX11.h"

#include <QFileInfo>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

using namespace ol::bench;

constexpr int kManyPages = 1000;
const int kRuns = ol::bench::count(5, 1);

// The name the editor shows for the project's last page.
QString lastPageName(const QString& path) {
  TProjectReader project;
  if (project.open(path) != TProjectReader::orOpened) return {};
  QStringList names;
  for (const STATSTG& stream : project.nameStreams())
    project.readNames(stream, names);
  return names.isEmpty() ? QString() : names.back();
}

void BM_ProjectStartToEditor(benchmark::State& state) {
  ol::x11::WindowSystemX11 ws;
  if (!ws.available()) {
    state.SkipWithError("no X display (run it under xvfb-run)");
    return;
  }
  QTemporaryDir dir;
  qputenv("OL_BENCH_PROJECTS", QFile::encodeName(dir.path()));
  Installed installed;
  if (!installed.ok) {
    state.SkipWithError("the program could not be installed");
    return;
  }
  const int counts[] = {1, kManyPages};
  QString last[2];
  for (int i = 0; i < 2; ++i) {
    const QByteArray count = QByteArray::number(counts[i]);
    const auto written = runChild("write" + count, QStringLiteral("^WriteChild") + QString::fromLatin1(count) + "/");
    last[i] = lastPageName(tinyProjectPath(counts[i]));
    if (!written || last[i].isEmpty()) {
      state.SkipWithError("a project could not be written");
      return;
    }
  }
  std::vector<double> ms[2], cpu[2], settled[2], peak[2];
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      for (int i = 0; i < 2; ++i) {
        const std::optional<Start> s = installed.start(tinyProjectPath(counts[i]), last[i], ws);
        if (!s) {
          state.SkipWithError("the editor did not show the project's last page");
          return;
        }
        ms[i].push_back(s->onScreenMs);
        cpu[i].push_back(s->cpuMs);
        settled[i].push_back(s->settledCpuMs);
        peak[i].push_back(s->peakBytes);
      }
    }
  }
  for (int i = 0; i < 2; ++i) {
    std::printf("  %4d page%s: on screen after %6.2f s (median of %d), %5.2f s of CPU by then, %5.2f s once "
                "settled, peak %6.1f MB\n",
                counts[i], counts[i] == 1 ? " " : "s", median(ms[i]) / 1000, kRuns, median(cpu[i]) / 1000,
                median(settled[i]) / 1000, median(peak[i]) / 1048576);
    const std::string prefix = "p" + std::to_string(counts[i]) + "_";
    state.counters[prefix + "s"] = median(ms[i]) / 1000;
    state.counters[prefix + "cpu_s"] = median(cpu[i]) / 1000;
    state.counters[prefix + "settled_cpu_s"] = median(settled[i]) / 1000;
    state.counters[prefix + "peak_MB"] = median(peak[i]) / 1048576;
  }
  holdRatio(state, "1,000 pages: seconds to the editor (held to 3 s)", median(ms[1]) / 1000, Bound::AtMost, 3.0,
            "time_");
  holdRatio(state, "1,000 pages: peak MB (held to 150 MB)", median(peak[1]) / 1048576, Bound::AtMost, 150.0, "mem_");
  holdRatio(state, "the 999 more pages: seconds more to the editor (held to 0.5 s)",
            (median(ms[1]) - median(ms[0])) / 1000, Bound::AtMost, 0.5, "extra_time_");
  holdRatio(state, "the 999 more pages: seconds more of CPU until settled (held to 2 s)",
            (median(settled[1]) - median(settled[0])) / 1000, Bound::AtMost, 2.0, "extra_cpu_");
}

const bool registered = [] {
  using benchmark::RegisterBenchmark;
  const QByteArray child = childMeasurement();
  for (int pages : {1, kManyPages}) {
    if (child == "write" + QByteArray::number(pages)) {
      RegisterBenchmark(("WriteChild" + QByteArray::number(pages)).constData(), writeTinyProjectChild, pages)->Iterations(1);
      return true;
    }
  }
  RegisterBenchmark("ProjectStartToEditor", BM_ProjectStartToEditor)->Iterations(1)->Unit(benchmark::kMillisecond);
  return true;
}();

} // namespace
