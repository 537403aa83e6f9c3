// A clock for the timers of the code under test: timers made while it is
// installed tick only when the test advances it, in the order their
// intervals end.
#pragma once
#include "platform/vcl/ExtCtrls.h"

#include <cstdint>
#include <functional>
#include <map>

namespace ol::test {

class FakeTimers final : public vcl::TimerDriver {
public:
  // Installs itself for its lifetime.
  FakeTimers() { vcl::installTimerDriver(this); }
  ~FakeTimers() override { vcl::installTimerDriver(nullptr); }

  // Moves the clock on by `ms`, ticking every timer whose interval ends on
  // the way (a tick may start or stop timers).
  void advance(int ms);
  int64_t now() const { return nNow; }
  // Runs before every tick: a test lets what the code under test left
  // running on other threads settle, so that a tick sees the same thing
  // however fast those threads ran.
  std::function<void()> beforeTick;
  bool running(const TTimer* timer) const { return armed.count(const_cast<TTimer*>(timer)) != 0; }

  void timerChanged(TTimer* timer, bool running, int intervalMs) override;
  void timerGone(TTimer* timer) override { armed.erase(timer); }

private:
  struct Entry {
    int64_t due;
    int interval;
    uint64_t order;
  };
  std::map<TTimer*, Entry> armed;
  int64_t nNow = 0;
  uint64_t nOrder = 0;
};

} // namespace ol::test
