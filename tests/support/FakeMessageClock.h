// A clock for the window timers and the wall clock of the code under test:
// timers tick only when the test advances the clock, in the order their
// intervals end, and each tick is delivered (with whatever else was posted)
// before the clock moves on. While installed, Now() answers the fake time.
#pragma once
#include "platform/win32/SysTime.h"
#include "platform/win32/WindowMessages.h"

#include <QDateTime>
#include <cstdint>
#include <map>

namespace ol::test {

class FakeMessageClock final : public win::TimerService, public sys::WallClock {
public:
  // Installs itself for its lifetime, starting at `start`.
  explicit FakeMessageClock(const QDateTime& start);
  ~FakeMessageClock() override;
  FakeMessageClock(const FakeMessageClock&) = delete;
  FakeMessageClock& operator=(const FakeMessageClock&) = delete;

  void advance(int64_t ms);
  // Sets the wall clock (timers keep their schedule).
  void setNow(const QDateTime& time);
  bool running(HWND window, UINT_PTR id) const { return armed.count({window, id}) != 0; }
  // The timer's interval, 0 when it does not run.
  UINT interval(HWND window, UINT_PTR id) const;

  QDateTime now() override;
  void timerSet(HWND window, UINT_PTR id, UINT elapseMs) override;
  void timerKilled(HWND window, UINT_PTR id) override { armed.erase({window, id}); }

private:
  struct Entry {
    int64_t due;
    UINT interval;
    uint64_t order;
  };
  std::map<std::pair<HWND, UINT_PTR>, Entry> armed;
  int64_t nElapsed = 0; // ms since start on the timers' scale
  QDateTime wallAtZero;
  uint64_t nOrder = 0;
};

} // namespace ol::test
