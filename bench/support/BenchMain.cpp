// Main of every benchmark: a QApplication (fonts and painting need one),
// offscreen unless the benchmark measures on the X server, the user's
// folders the benchmark's own, then Google Benchmark. The program fails
// (exit status 1) when a benchmark reported an error, an assertion failed,
// or no benchmark ran: a benchmark that cannot measure is no pass.
#include "bench/support/BenchRun.h"
#include "platform/vcl/Application.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// A benchmark that measures on the X server defines this as true.
__attribute__((weak)) bool olBenchOnX11();

namespace {

// The usual display, noting every run that ended in an error.
class ErrorNotingReporter final : public benchmark::BenchmarkReporter {
public:
  explicit ErrorNotingReporter(benchmark::BenchmarkReporter* shown) : shown(shown) {}
  bool ReportContext(const Context& context) override { return shown->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.error_occurred) failed.push_back(run.benchmark_name() + ": " + run.error_message);
    shown->ReportRuns(runs);
  }
  void Finalize() override { shown->Finalize(); }
  std::vector<std::string> failed;

private:
  benchmark::BenchmarkReporter* shown;
};

} // namespace

int main(int argc, char** argv) {
  const bool x11 = olBenchOnX11 && olBenchOnX11();
  if (!x11) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "%s needs an X display (run it under xvfb-run)\n", argv[0]);
    return 2;
  }
  qputenv("QT_FONT_DPI", "96");
  // The user's folders are the benchmark's own.
  QTemporaryDir home;
  ol::bench::privateUserFolders(home.path());
  // A quick run takes one iteration of every benchmark that sets no time of
  // its own.
  std::vector<char*> args(argv, argv + argc);
  char quickTime[] = "--benchmark_min_time=0.000001";
  if (ol::bench::quickRun()) args.insert(args.begin() + 1, quickTime);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  TQApplication app(count, args.data());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  ol::bench::watchAssertions();
  ErrorNotingReporter reporter(benchmark::CreateDefaultDisplayReporter());
  const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const std::string& failure : reporter.failed)
    std::fprintf(stderr, "FAILED %s\n", failure.c_str());
  if (ol::bench::failedAssertions() > 0) std::fprintf(stderr, "FAILED: %d assertions failed\n", ol::bench::failedAssertions().load());
  if (ran == 0) std::fprintf(stderr, "FAILED: no benchmark ran\n");
  return reporter.failed.empty() && ol::bench::failedAssertions() == 0 && ran > 0 ? 0 : 1;
}
