// The watchdog: ends the process when one event keeps the user-interface
// thread away from the event loop too long.
#include "tests/exerciser/RunnerImpl.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <time.h>

namespace ol::exerciser {

namespace {

// The user-interface thread's clock and the event's start on it and on the
// wall clock (0: no event running).
clockid_t gUiClock;
std::atomic<int64_t> gEventStart{0};
std::atomic<int64_t> gEventStartCpu{0};
std::atomic<int> gCurrentEvent{-1};
std::mutex gWatchMutex;
std::function<std::string()> gDescribe;

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
} // namespace

int64_t uiCpuMs() {
  timespec t{};
  clock_gettime(gUiClock, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// How long one event may keep the user-interface thread busy. The
// sanitizers make the code five to ten times slower: loading a project of
// twenty pages, well under a second without them, takes several with them.
#if defined(__SANITIZE_ADDRESS__)
const int kEventLimitMs = 25000;
#else
const int kEventLimitMs = 5000;
#endif

void startWatchdog(int limitMs, std::function<std::string()> describe) {
  {
    std::lock_guard<std::mutex> lock(gWatchMutex);
    gDescribe = std::move(describe);
  }
  static bool started = false;
  if (started) return;
  started = true;
  pthread_getcpuclockid(pthread_self(), &gUiClock);
  // The limit counts the thread's own time, so that a loaded machine does
  // not make a hang; a thread that waits (a loop nobody ends) is caught by
  // the wall clock, with room for the load.
  std::thread([limitMs] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const int64_t start = gEventStart.load();
      if (start == 0) continue;
      const int64_t cpu = uiCpuMs() - gEventStartCpu.load();
      const int64_t wall = nowMs() - start;
      if (cpu <= limitMs && wall <= 12 * limitMs) continue;
      if (gEventStart.load() != start) continue;
      std::string text;
      {
        std::lock_guard<std::mutex> lock(gWatchMutex);
        if (gDescribe) text = gDescribe();
      }
      std::fprintf(stderr,
                   "exerciser: HANG at event %d: the user-interface thread did not come back to the event loop "
                   "(%lld ms of its time, %lld ms in all); %s\n",
                   gCurrentEvent.load(), static_cast<long long>(cpu), static_cast<long long>(wall), text.c_str());
      std::fflush(stderr);
      std::abort();
    }
  }).detach();
}

int currentEvent() { return gCurrentEvent.load(); }

void setCurrentEvent(int event) { gCurrentEvent.store(event); }

void watchdogEventStarted() {
  gEventStartCpu.store(uiCpuMs());
  gEventStart.store(nowMs());
}
void watchdogEventEnded() { gEventStart.store(0); }

} // namespace ol::exerciser
