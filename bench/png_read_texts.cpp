// Reading a hostile PNG of many compressed texts: 64 zTXt chunks that each
// inflate to 16 MiB, about 1 MB of file. A file's texts share one 16 MiB
// budget, so every text after the first is dropped; the time shows whether
// the dropped texts are inflated first.
#include "platform/vcl/PngImage.h"

#include <QBuffer>
#include <benchmark/benchmark.h>
#include <zlib.h>

namespace {

QByteArray chunk(const QByteArray& type, const QByteArray& data) {
  QByteArray out;
  const quint32 len = quint32(data.size());
  out.append(char(len >> 24)).append(char(len >> 16)).append(char(len >> 8)).append(char(len));
  const QByteArray body = type + data;
  out += body;
  const quint32 crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
  out.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
  return out;
}

QByteArray deflated(const QByteArray& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  QByteArray out(qsizetype(size), '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
            uLong(raw.size()), Z_BEST_COMPRESSION);
  out.truncate(qsizetype(size));
  return out;
}

QByteArray manyTextsFile() {
  QByteArray ihdr;
  for (quint32 v : {2u, 2u})
    ihdr.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
  ihdr.append(char(8)).append(char(2)).append('\0').append('\0').append('\0');
  const QByteArray rows = QByteArray("\0\1\2\3\4\5\6", 7) + QByteArray("\0\7\10\11\12\13\14", 7);
  const QByteArray text = deflated(QByteArray(16 << 20, 'A'));
  QByteArray out = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", deflated(rows));
  for (int i = 0; i < 64; ++i)
    out += chunk("zTXt", QByteArray("Text") + QByteArray::number(i) + QByteArray("\0\0", 2) + text);
  return out + chunk("IEND", {});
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
