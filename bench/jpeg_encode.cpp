// JPEG encoding at quality 90 of a 3840 x 2160 screen capture, with both
// performance settings (the page encoder asks for best speed) and, for
// comparison, Qt's JPEG writer at the same quality. Counter: file_bytes.
#include "bench/support/ScreenContent.h"
#include "platform/vcl/Jpeg.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

namespace {

const QImage& desktop() {
  static const QImage img = ol::bench::makeDesktopImage(3840, 2160);
  return img;
}

void ours(benchmark::State& state, TJPEGPerformance performance) {
  TJPEGImage jpeg;
  jpeg.AssignImage(desktop());
  jpeg.SetCompressionQuality(90);
  jpeg.SetPerformance(performance);
  qint64 size = 0;
  for (auto _ : state) {
    TMemoryStream out;
    jpeg.SaveToStream(out);
    size = out.Size();
  }
  state.counters["file_bytes"] = double(size);
}

void qt(benchmark::State& state) {
  qint64 size = 0;
  for (auto _ : state) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    desktop().save(&out, "JPEG", 90);
    size = bytes.size();
  }
  state.counters["file_bytes"] = double(size);
}

BENCHMARK_CAPTURE(ours, best_speed, jpBestSpeed)
    ->Name("JpegEncode/desktop_3840x2160/q90/best_speed")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ours, best_quality, jpBestQuality)
    ->Name("JpegEncode/desktop_3840x2160/q90/best_quality")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(qt)->Name("JpegEncode/desktop_3840x2160/q90/qt")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
