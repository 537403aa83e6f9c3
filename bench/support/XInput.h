// The X server as a user meets it, for the benchmarks: a key pressed through
// XTest, and a row of the screen watched from a thread of its own for the
// moment it changes (what reaches the screen, not what a program thinks it
// drew). Each has a connection of its own. Plain C++ types: the Xlib side
// includes no Qt header.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ol::bench::x11 {

using Clock = std::chrono::steady_clock;

// Presses and releases the key that makes `keysymName` ("Print"); returns
// once the server has both, with the moment the press was sent in `sent`.
// False when there is no display, no XTest or no such key.
bool pressKey(const char* keysymName, Clock::time_point& sent);

class RowWatch {
public:
  // The screen's row `y` from `x0` to `x1` (exclusive).
  RowWatch(int y, int x0, int x1);
  ~RowWatch();
  RowWatch(const RowWatch&) = delete;
  RowWatch& operator=(const RowWatch&) = delete;

  bool ok() const { return bOk; }
  // Takes the row as it is now and watches it until it differs.
  void arm();
  // Whether it has differed since arm(), and when it was first seen to.
  bool changed(Clock::time_point& when) const;
  void disarm();

private:
  void run();
  struct Native;
  std::unique_ptr<Native> pNative;
  int nY, nX0, nX1;
  bool bOk = false;
  std::mutex mBaseline; // guards vBaseline
  std::vector<uint32_t> vBaseline;
  std::atomic<bool> bArmed{false};
  std::atomic<bool> bChanged{false};
  std::atomic<int64_t> nChangedAt{0};
  std::thread tWatcher;
};

} // namespace ol::bench::x11
