#include "tests/support/FakeTimers.h"

namespace ol::test {

void FakeTimers::timerChanged(TTimer* timer, bool running, int intervalMs) {
  if (!running) {
    armed.erase(timer);
    return;
  }
  armed[timer] = {nNow + intervalMs, intervalMs, ++nOrder};
}

void FakeTimers::advance(int ms) {
  const int64_t target = nNow + ms;
  for (;;) {
    if (beforeTick) beforeTick();
    TTimer* next = nullptr;
    Entry best{};
    for (const auto& [timer, entry] : armed) {
      if (entry.due > target) continue;
      if (!next || entry.due < best.due || (entry.due == best.due && entry.order < best.order)) {
        next = timer;
        best = entry;
      }
    }
    if (!next) break;
    nNow = best.due;
    armed[next] = {best.due + best.interval, best.interval, ++nOrder};
    next->tick();
  }
  nNow = target;
}

} // namespace ol::test
