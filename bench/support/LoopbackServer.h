// What the network benchmarks share: a server on 127.0.0.1 whose thread
// hands every connection it accepts to the benchmark's own handler, and the
// process's memory figures and the peak a piece of work adds.
#pragma once
#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ol::bench {

class LoopbackServer {
public:
  // `serve` gets each accepted connection and closes it when done.
  explicit LoopbackServer(std::function<void(int client)> serve) : fnServe(std::move(serve)) {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener, 4);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    worker = std::thread([this] {
      while (!stopping) {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0) return;
        fnServe(client);
      }
    });
  }
  ~LoopbackServer() {
    stopping = true;
    shutdown(listener, SHUT_RDWR);
    close(listener);
    worker.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port = 0;

private:
  std::function<void(int)> fnServe;
  int listener = -1;
  std::atomic<bool> stopping{false};
  std::thread worker;
};

// A figure of /proc/self/status in kB ("VmRSS:", "VmHWM:").
inline long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return 0;
}

// The memory the process adds at its peak from the object's making on.
class PeakMemory {
public:
  PeakMemory() {
    // The kernel's high-water mark starts over here.
    std::ofstream("/proc/self/clear_refs") << "5";
    nBeforeKb = statusKb("VmRSS:");
  }
  long addedKb() const { return statusKb("VmHWM:") - nBeforeKb; }

private:
  long nBeforeKb = 0;
};

} // namespace ol::bench
