// Loaded into a start of the program (LD_PRELOAD) to hold it still at one
// moment of its way to the running program, as a user's Ctrl+Z could: the
// process stops itself (SIGSTOP) and goes on at SIGCONT. OL_STOP_ON_THE_WAY
// names the moment, once per process:
//   connected  right after its first connection to a listener of the bus,
//              before anything was written on it
//   taken      when it closes that connection, its answer read
// Nothing else of the program changes.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using ConnectFn = int (*)(int, const sockaddr*, socklen_t);
using CloseFn = int (*)(int);

std::atomic<int> gWatched{-1};
std::atomic<bool> gStopped{false};

bool stopAt(const char* moment) {
  const char* wanted = std::getenv("OL_STOP_ON_THE_WAY");
  return wanted && std::strcmp(wanted, moment) == 0;
}

bool isBusListener(const sockaddr* address, socklen_t length) {
  if (!address || address->sa_family != AF_UNIX || length <= sizeof(sa_family_t)) return false;
  const auto* un = reinterpret_cast<const sockaddr_un*>(address);
  const size_t size = length - sizeof(sa_family_t);
  const char* path = un->sun_path;
  return memmem(path, size, "/ordelune/bus/", 14) && memmem(path, size, ".sock", 5);
}

void stopOnce() {
  if (!gStopped.exchange(true)) ::raise(SIGSTOP);
}

} // namespace

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
  static const auto real = reinterpret_cast<ConnectFn>(dlsym(RTLD_NEXT, "connect"));
  const int rc = real(fd, address, length);
  if (rc == 0 && !gStopped && isBusListener(address, length)) {
    int none = -1;
    gWatched.compare_exchange_strong(none, fd);
    if (gWatched == fd && stopAt("connected")) stopOnce();
  }
  return rc;
}

extern "C" int close(int fd) {
  static const auto real = reinterpret_cast<CloseFn>(dlsym(RTLD_NEXT, "close"));
  if (fd >= 0 && gWatched == fd && stopAt("taken")) stopOnce();
  if (fd >= 0 && gWatched == fd) gWatched = -2; // the watched connection is over
  return real(fd);
}
