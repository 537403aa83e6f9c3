// Reading a hostile PNG of many compressed texts: 64 zTXt chunks that each
// inflate to 16 MiB, about 1 MB of file. A file's texts share one 16 MiB
// budget, so every text after the first is dropped; the time shows whether
// the dropped texts are inflated first.
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

namespace {

// A 2 x 2 picture with one such text, written by our own writer; its text
// chunk is then repeated.
QByteArray manyTextsFile() {
  QImage pixels(2, 2, QImage::Format_RGB32);
  pixels.fill(Qt::gray);
  TPngImage png;
  png.AssignImage(pixels);
  png.AddzTXt(QStringLiteral("Text"), QString(16 << 20, QLatin1Char('A')));
  TMemoryStream out;
  png.SaveToStream(out);
  const QByteArray file = out.data();
  const qsizetype text = file.indexOf("zTXt") - 4, end = file.lastIndexOf("IEND") - 4;
  const QByteArray chunk = file.mid(text, end - text);
  QByteArray many = file.left(end);
  for (int i = 1; i < 64; ++i)
    many += chunk;
  return many + file.mid(end);
}

void BM_ReadPngOfManyLargeTexts(benchmark::State& state) {
  const QByteArray file = manyTextsFile();
  for (auto _ : state) {
    QBuffer in;
    in.setData(file);
    in.open(QIODevice::ReadOnly);
    TPngImage png;
    png.LoadFromStream(in);
    benchmark::DoNotOptimize(png.Chunks().Count());
  }
  state.counters["file_bytes"] = double(file.size());
}
BENCHMARK(BM_ReadPngOfManyLargeTexts)->Unit(benchmark::kMillisecond);

} // namespace
