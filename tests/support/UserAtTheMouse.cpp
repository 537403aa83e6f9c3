/*
 * Measures how soon the program's thread takes events while it is busy. The thread in play() only
 * posts queued calls to context; the clicks, the noted waits and the cancel run on the program's
 * thread, so the mutex guards bStop alone. expectAnswered() then judges the figures.
 */
#include "tests/support/UserAtTheMouse.h"

#include "platform/vcl/StdCtrls.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace ol::test {

using Clock = std::chrono::steady_clock;

TUserAtTheMouse::TUserAtTheMouse(TButton* probe, std::chrono::milliseconds cancelAfter, std::function<bool()> cancelBy)
    : pProbe(probe), cancel(std::move(cancelBy)) {
  pProbe->OnClick = [this](TObject*) { ++nProbeClicks; };
  hand = std::thread([this, cancelAfter] { play(cancelAfter); });
}

TUserAtTheMouse::~TUserAtTheMouse() { stop(); }

void TUserAtTheMouse::stop() {
  {
    std::lock_guard lock(mutex);
    bStop = true;
  }
  wake.notify_all();
  // Joined before the reset, because play() still uses context until it returns; deleting context
  // then discards the calls queued for it.
  if (hand.joinable()) hand.join();
  context.reset();
}

void TUserAtTheMouse::play(std::chrono::milliseconds cancelAfter) {
  const Clock::time_point start = Clock::now();
  bool cancelAsked = false;
  std::unique_lock lock(mutex);
  while (!wake.wait_for(lock, std::chrono::milliseconds(40), [&] { return bStop; })) {
    const Clock::time_point asked = Clock::now();
    QMetaObject::invokeMethod(
        context.get(),
        [this, asked] {
          // Noted before the click, so the time the click itself takes does not count.
          vWaits.push_back(
              static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count()));
          QTest::mouseClick(pProbe, Qt::LeftButton);
        },
        Qt::QueuedConnection);
    // Looked at once a tick: with 100 ms and ticks near 40, 80 and 120, the cancel is posted at
    // the third.
    if (cancel && cancelAfter.count() > 0 && !cancelAsked && asked - start >= cancelAfter) {
      cancelAsked = true;
      QMetaObject::invokeMethod(
          context.get(), [this] { bCancelled = cancel(); }, Qt::QueuedConnection);
    }
  }
}

void expectAnswered(const TUserAtTheMouse& user, int atLeast) {
  EXPECT_GE(static_cast<int>(user.vWaits.size()), atLeast) << "probes taken while the program waited";
  EXPECT_EQ(user.nProbeClicks, static_cast<int>(user.vWaits.size()));
  if (user.vWaits.empty()) return;
  const auto late = std::count_if(user.vWaits.begin(), user.vWaits.end(), [](long ms) { return ms > 100; });
  // Of 7 waits, 3 late ones pass (6 <= 7) and 4 fail (8 > 7).
  EXPECT_LE(late * 2, static_cast<long>(user.vWaits.size())) << late << " of " << user.vWaits.size() << " over 100 ms";
  EXPECT_LT(*std::max_element(user.vWaits.begin(), user.vWaits.end()), 1000);
}

} // namespace ol::test
