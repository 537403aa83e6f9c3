// A server on 127.0.0.1 that answers with a body far beyond any upload's
// reply: 512 MiB behind its Content-Length, or no length and no end. The
// time the client takes to give up and the memory reading adds at its
// peak; both should stay those of the transport's 4 MiB bound, whatever
// the server sends.
#include "bench/support/LoopbackServer.h"
#include "net/uInternetStatusForm.h"

#include <benchmark/benchmark.h>

namespace {

constexpr long long kDeclared = 512LL * 1024 * 1024;

// Reads a request's headers and sends the body until the client closes the
// connection (or, with a declared length, until it has all of it).
void flood(int client, bool declared) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = read(client, buffer, sizeof(buffer));
    if (n <= 0) break;
    head.append(buffer, static_cast<size_t>(n));
  }
  std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
  if (declared) reply += "Content-Length: " + std::to_string(kDeclared) + "\r\n";
  reply += "Connection: close\r\n\r\n";
  (void)!write(client, reply.data(), reply.size());
  const std::string chunk(65536, 'x');
  long long sent = 0;
  while (!declared || sent < kDeclared) {
    const ssize_t n = write(client, chunk.data(), chunk.size());
    if (n <= 0) break;
    sent += n;
  }
  close(client);
}

void readFlood(benchmark::State& state, bool declared) {
  ol::bench::LoopbackServer server([declared](int client) { flood(client, declared); });
  const QString url = QStringLiteral("http://127.0.0.1:%1/reply").arg(server.port);
  double peakMiB = 0;
  for (auto _ : state) {
    const ol::bench::PeakMemory memory;
    W3Client client(false);
    client.connect(url, QString(), QString(), QStringLiteral("Mozilla/4.0 (compatible; )"), true);
    if (!client.request(QString(), 0)) state.SkipWithError("request failed");
    QString text;
    if (client.readResponseText(text)) state.SkipWithError("the reply was read whole");
    peakMiB = std::max(peakMiB, static_cast<double>(memory.addedKb()) / 1024.0);
  }
  state.counters["peak_added_MiB"] = peakMiB;
}

void BM_Reply512MiBDeclared(benchmark::State& state) { readFlood(state, true); }
void BM_ReplyEndless(benchmark::State& state) { readFlood(state, false); }

} // namespace

BENCHMARK(BM_Reply512MiBDeclared)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReplyEndless)->Unit(benchmark::kMillisecond)->Iterations(3);
