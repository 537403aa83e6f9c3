// A server on 127.0.0.1 that answers with a body far beyond any upload's
// reply: 512 MiB behind its Content-Length, or no length and no end. The
// time the client takes to give up and the memory reading adds at its
// peak; both should stay those of the transport's 4 MiB bound, whatever
// the server sends.
#include "net/uInternetStatusForm.h"

#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr long long kDeclared = 512LL * 1024 * 1024;

// Accepts connections, reads each request's headers and sends the body until
// the client closes the connection (or, with a declared length, until it
// has all of it).
class FloodServer {
public:
  explicit FloodServer(bool declared) : bDeclared(declared) {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener, 4);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    worker = std::thread([this] { serve(); });
  }
  ~FloodServer() {
    stopping = true;
    shutdown(listener, SHUT_RDWR);
    close(listener);
    worker.join();
  }
  int port = 0;

private:
  void serve() {
    while (!stopping) {
      const int client = accept(listener, nullptr, nullptr);
      if (client < 0) return;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(client, buffer, sizeof(buffer));
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
      }
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
      if (bDeclared) reply += "Content-Length: " + std::to_string(kDeclared) + "\r\n";
      reply += "Connection: close\r\n\r\n";
      (void)!write(client, reply.data(), reply.size());
      const std::string chunk(65536, 'x');
      long long sent = 0;
      while (!bDeclared || sent < kDeclared) {
        const ssize_t n = write(client, chunk.data(), chunk.size());
        if (n <= 0) break;
        sent += n;
      }
      close(client);
    }
  }
  const bool bDeclared;
  int listener = -1;
  std::atomic<bool> stopping{false};
  std::thread worker;
};

long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return 0;
}

void readFlood(benchmark::State& state, bool declared) {
  FloodServer server(declared);
  const QString url = QStringLiteral("http://127.0.0.1:%1/reply").arg(server.port);
  double peakMiB = 0;
  for (auto _ : state) {
    // Start the peak over from here (the kernel's resettable high-water mark).
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = statusKb("VmRSS:");
    W3Client client(false);
    client.connect(url, QString(), QString(), QStringLiteral("Mozilla/4.0 (compatible; )"), true);
    if (!client.request(QString(), 0)) state.SkipWithError("request failed");
    QString text;
    if (client.readResponseText(text)) state.SkipWithError("the reply was read whole");
    const long peak = statusKb("VmHWM:");
    peakMiB = std::max(peakMiB, static_cast<double>(peak - before) / 1024.0);
  }
  state.counters["peak_added_MiB"] = peakMiB;
}

void BM_Reply512MiBDeclared(benchmark::State& state) { readFlood(state, true); }
void BM_ReplyEndless(benchmark::State& state) { readFlood(state, false); }

} // namespace

BENCHMARK(BM_Reply512MiBDeclared)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReplyEndless)->Unit(benchmark::kMillisecond)->Iterations(3);
