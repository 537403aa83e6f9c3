// A clock for tests: time moves only when the test says, and every wait
// moves it by the length of the wait (nothing really sleeps). Installs
// itself for its lifetime.
#pragma once
#include "platform/ui/Seams.h"

#include <functional>
#include <vector>

namespace ol::test {

class FakeClock final : public ui::Clock {
public:
  FakeClock() { ui::installClock(this); }
  ~FakeClock() override { ui::installClock(nullptr); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  uint32_t tickCount() override {
    ++nReads;
    const uint32_t now = nNow;
    nNow += nStepPerRead;
    if (onRead) onRead(nReads);
    return now;
  }
  void sleep(uint32_t milliseconds) override {
    vSleeps.push_back(milliseconds);
    nNow += milliseconds;
  }

  void advance(uint32_t milliseconds) { nNow += milliseconds; }

  uint32_t nNow = 0;
  // Added after every read (a clock that runs while it is read).
  uint32_t nStepPerRead = 0;
  int nReads = 0;
  std::vector<uint32_t> vSleeps;
  // Called after each read with the number of reads so far.
  std::function<void(int)> onRead;
};

} // namespace ol::test
