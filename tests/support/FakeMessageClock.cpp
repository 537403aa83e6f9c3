#include "tests/support/FakeMessageClock.h"

namespace ol::test {

FakeMessageClock::FakeMessageClock(const QDateTime& start) : wallAtZero(start) {
  win::installTimerService(this);
  sys::installWallClock(this);
}

FakeMessageClock::~FakeMessageClock() {
  sys::installWallClock(nullptr);
  win::installTimerService(nullptr);
}

UINT FakeMessageClock::interval(HWND window, UINT_PTR id) const {
  const auto it = armed.find({window, id});
  return it == armed.end() ? 0 : it->second.interval;
}

QDateTime FakeMessageClock::now() { return wallAtZero.addMSecs(nElapsed); }

void FakeMessageClock::setNow(const QDateTime& time) { wallAtZero = time.addMSecs(-nElapsed); }

void FakeMessageClock::timerSet(HWND window, UINT_PTR id, UINT elapseMs) {
  armed[{window, id}] = {nElapsed + elapseMs, elapseMs, ++nOrder};
}

void FakeMessageClock::advance(int64_t ms) {
  const int64_t target = nElapsed + ms;
  for (;;) {
    const std::pair<HWND, UINT_PTR>* next = nullptr;
    Entry best{};
    for (const auto& [key, entry] : armed) {
      if (entry.due > target) continue;
      if (!next || entry.due < best.due || (entry.due == best.due && entry.order < best.order)) {
        next = &key;
        best = entry;
      }
    }
    if (!next) break;
    const auto key = *next;
    nElapsed = best.due;
    armed[key] = {best.due + best.interval, best.interval, ++nOrder};
    win::timerElapsed(key.first, key.second);
    win::dispatchPostedMessages();
  }
  nElapsed = target;
}

} // namespace ol::test
