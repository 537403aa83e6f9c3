// PNG encoding of what users save most: a 3840 x 2160 screen capture and a
// 1920 x 20000 web page capture, with our writer and, on the same pixels in
// the same run, with Qt's own PNG writer. Counters: file_bytes per encode.
//
// AgainstQt encodes each picture with both writers by turns and holds ours
// to at least 8 times as fast as Qt's, using the machine's cores.
//
// PagePeakMemory measures the memory an encode of the page needs on top of
// the picture: each encoder runs once in a fresh child process (this program
// again, with OL_BENCH_PAGE_MEMORY set), which draws the page, resets the
// kernel's peak-RSS mark (/proc/self/clear_refs, "5"), encodes into memory
// and reports VmHWM minus the RSS before the encode. The output buffer counts.
#include "bench/support/ScreenContent.h"
#include "bench/support/Ratio.h"
#include "bench/support/BenchRun.h"
#include "platform/vcl/PngImage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

const QImage& desktop() {
  static const QImage img = ol::bench::makeDesktopImage(3840, 2160);
  return img;
}
const QImage& page() {
  static const QImage img = ol::bench::makeWebPage(1920, 20000);
  return img;
}

qint64 encodeOurs(const QImage& img) {
  TPngImage png;
  png.AssignImage(img);
  TMemoryStream out;
  png.SaveToStream(out);
  return out.Size();
}

qint64 encodeQt(const QImage& img) {
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  img.save(&out, "PNG");
  return bytes.size();
}

void run(benchmark::State& state, const QImage& img, qint64 (*encode)(const QImage&)) {
  qint64 size = 0;
  for (auto _ : state)
    size = encode(img);
  state.counters["file_bytes"] = double(size);
  state.counters["MB_per_s"] =
      benchmark::Counter(double(img.sizeInBytes()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void againstQt(benchmark::State& state, const QImage& img) {
  using namespace ol::bench;
  std::vector<double> ours, qt;
  qint64 oursBytes = 0, qtBytes = 0;
  for (auto _ : state) {
    for (int round = 0; round < ol::bench::count(5, 1); ++round) {
      auto start = SteadyClock::now();
      oursBytes = encodeOurs(img);
      ours.push_back(msSince(start));
      start = SteadyClock::now();
      qtBytes = encodeQt(img);
      qt.push_back(msSince(start));
    }
    state.SetIterationTime(median(ours) / 1000.0);
  }
  state.counters["ours_ms"] = median(ours);
  state.counters["qt_ms"] = median(qt);
  state.counters["ours_bytes"] = double(oursBytes);
  state.counters["qt_bytes"] = double(qtBytes);
  std::printf("  %dx%d: ours %.1f ms (%lld bytes), Qt %.1f ms (%lld bytes)\n", img.width(), img.height(), median(ours),
              static_cast<long long>(oursBytes), median(qt), static_cast<long long>(qtBytes));
  holdRatio(state, "Qt's time against ours", median(qt) / median(ours), Bound::AtLeast, 8.0);
}

// /proc/self/status fields, in bytes.
qint64 statusBytes(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
  return -1;
}

// The child's side: one encode of the page, extra memory printed for the parent.
void pageMemoryChild(benchmark::State& state) {
  const QImage& img = page();
  const bool qt = qgetenv("OL_BENCH_PAGE_MEMORY") == "qt";
  QFile reset(QStringLiteral("/proc/self/clear_refs"));
  const bool canReset = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
  reset.close();
  const qint64 before = statusBytes("VmRSS:");
  qint64 size = 0;
  for (auto _ : state)
    size = qt ? encodeQt(img) : encodeOurs(img);
  const qint64 peak = statusBytes("VmHWM:");
  std::printf("OL_PAGE_MEMORY %lld %lld %lld %d\n", static_cast<long long>(peak - before),
              static_cast<long long>(img.sizeInBytes()), static_cast<long long>(size), canReset ? 1 : 0);
  std::fflush(stdout);
}

void pagePeakMemory(benchmark::State& state, const char* which) {
  double extra = 0, imageBytes = 0;
  for (auto _ : state) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OL_BENCH_PAGE_MEMORY"), QString::fromLatin1(which));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--benchmark_filter=^PageMemoryChild/")});
    child.waitForFinished(300000);
    const QByteArray out = child.readAllStandardOutput();
    const qsizetype at = out.indexOf("OL_PAGE_MEMORY ");
    if (at < 0 || child.exitCode() != 0) {
      state.SkipWithError("the measuring child failed");
      return;
    }
    const QList<QByteArray> f = out.mid(at).split('\n').first().split(' ');
    if (f.size() < 5 || f[4] != "1") {
      state.SkipWithError("the peak-RSS mark cannot be reset here");
      return;
    }
    extra = f[1].toDouble();
    imageBytes = f[2].toDouble();
  }
  state.counters["image_MB"] = imageBytes / 1e6;
  state.counters["extra_MB"] = extra / 1e6;
  state.counters["peak_to_image"] = (imageBytes + extra) / imageBytes;
}

const bool registered = [] {
  using benchmark::RegisterBenchmark;
  if (qEnvironmentVariableIsSet("OL_BENCH_PAGE_MEMORY")) {
    RegisterBenchmark("PageMemoryChild", pageMemoryChild)->Iterations(1)->Unit(benchmark::kMillisecond);
    return true;
  }
  RegisterBenchmark("PngEncode/desktop_3840x2160/against_qt", [](benchmark::State& s) { againstQt(s, desktop()); })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  RegisterBenchmark("PngEncode/page_1920x20000/against_qt", [](benchmark::State& s) { againstQt(s, page()); })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  RegisterBenchmark("PngEncode/desktop_3840x2160/ours", [](benchmark::State& s) { run(s, desktop(), encodeOurs); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  RegisterBenchmark("PngEncode/desktop_3840x2160/qt", [](benchmark::State& s) { run(s, desktop(), encodeQt); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  RegisterBenchmark("PngEncode/page_1920x20000/ours", [](benchmark::State& s) { run(s, page(), encodeOurs); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  RegisterBenchmark("PngEncode/page_1920x20000/qt", [](benchmark::State& s) { run(s, page(), encodeQt); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  RegisterBenchmark("PagePeakMemory/ours", [](benchmark::State& s) { pagePeakMemory(s, "ours"); })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  RegisterBenchmark("PagePeakMemory/qt", [](benchmark::State& s) { pagePeakMemory(s, "qt"); })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return true;
}();

} // namespace
