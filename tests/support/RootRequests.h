// What clients ask the window manager through the root window, as the x11
// tests overhear it: a connection of its own that listens on the root for
// the requests to make a window active (_NET_ACTIVE_WINDOW messages), which
// reach every client listening there, a running manager or not. Also reads
// the X server's clock.
#pragma once
#include <vector>

namespace ol::test {

class RootRequests {
public:
  struct Activation {
    unsigned long window = 0;
    long source = 0; // 1 an application, 2 a pager (the user)
    unsigned long time = 0;
  };

  RootRequests();
  ~RootRequests();
  RootRequests(const RootRequests&) = delete;
  RootRequests& operator=(const RootRequests&) = delete;

  bool listening() const { return pDisplay != nullptr; }
  // The requests to make a window active heard since the last call, in
  // order (waits for the server to have sent what was asked so far).
  std::vector<Activation> activations();
  // The server's time now.
  unsigned long serverTime();

private:
  void* pDisplay = nullptr;
  unsigned long nClock = 0;
  unsigned long nActiveAtom = 0;
};

} // namespace ol::test
