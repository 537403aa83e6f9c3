// A 50 MB picture sent as one multipart/form-data POST to a server on
// 127.0.0.1 that reads the whole body: the throughput, and the peak memory
// the upload adds over the file's size (the body is built in memory once,
// so the peak stays near twice the file: the file and the body).
#include "bench/support/LoopbackServer.h"
#include "net/uInternetStatusForm.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kFileSize = 50 * 1024 * 1024;

// Reads a request's headers and its Content-Length bytes, and answers 200.
void sink(int client) {
  std::string head;
  char buffer[65536];
  long long contentLength = 0, received = 0;
  bool inBody = false;
  for (;;) {
    const ssize_t n = read(client, buffer, sizeof(buffer));
    if (n <= 0) break;
    if (!inBody) {
      head.append(buffer, static_cast<size_t>(n));
      const size_t end = head.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      const size_t at = head.find("Content-Length: ");
      if (at != std::string::npos) contentLength = std::stoll(head.substr(at + 16));
      received = static_cast<long long>(head.size() - end - 4);
      inBody = true;
    } else
      received += n;
    if (received >= contentLength) break;
  }
  const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
  (void)!write(client, reply, sizeof(reply) - 1);
  close(client);
}

void BM_MultipartUpload50MB(benchmark::State& state) {
  ol::bench::LoopbackServer server(sink);
  const QString url = QStringLiteral("http://127.0.0.1:%1/upload").arg(server.port);
  double peakRatio = 0;
  for (auto _ : state) {
    const ol::bench::PeakMemory memory;
    auto file = std::make_unique<QBuffer>();
    QByteArray data(kFileSize, '\0');
    for (qsizetype i = 0; i < kFileSize; i += 4096)
      data[i] = static_cast<char>(i >> 12);
    file->setData(data);
    data = QByteArray();
    file->open(QIODevice::ReadOnly);
    W3Client client(false);
    client.connect(url, QString(), QString(), QStringLiteral("Mozilla/4.0 (compatible; )"), true);
    client.addArgument(QStringLiteral("caption"), QStringLiteral("benchmark"));
    client.addStreamArgument(QStringLiteral("fileupload"), std::move(file), QStringLiteral("big.png"));
    if (!client.request(QString(), 2) || client.queryStatusCode() != 200) state.SkipWithError("upload failed");
    peakRatio = std::max(peakRatio, static_cast<double>(memory.addedKb()) * 1024.0 / kFileSize);
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
  state.counters["peak_per_file_size"] = peakRatio;
}

} // namespace

BENCHMARK(BM_MultipartUpload50MB)->Unit(benchmark::kMillisecond)->Iterations(3);
