// The user at the mouse while the program waits for the network: a thread
// of the test that, like a hand on the mouse, asks the program every 40 ms
// to take a click on a button of another window (the click itself is a real
// mouse click on the program's thread) and notes how long each waited to be
// taken; and, once a while has passed, cancels what the program is doing.
#pragma once
#include <QObject>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TButton;

namespace ol::test {

class TUserAtTheMouse {
public:
  // `cancel` runs once on the program's thread when `cancelAfter` has passed
  // (never when it is zero) and says whether it found what to cancel.
  TUserAtTheMouse(TButton* probe, std::chrono::milliseconds cancelAfter, std::function<bool()> cancel = {});
  ~TUserAtTheMouse();
  TUserAtTheMouse(const TUserAtTheMouse&) = delete;
  TUserAtTheMouse& operator=(const TUserAtTheMouse&) = delete;

  // Stops the hand; what it asked for and the program has not taken yet is
  // dropped.
  void stop();

  std::vector<long> vWaits; // ms each probe waited to be taken
  int nProbeClicks = 0;
  bool bCancelled = false; // the cancel ran and found what to cancel

private:
  void play(std::chrono::milliseconds cancelAfter);

  TButton* pProbe;
  std::function<bool()> cancel;
  std::unique_ptr<QObject> context = std::make_unique<QObject>();
  std::thread hand;
  std::mutex mutex;
  std::condition_variable wake;
  bool bStop = false;
};

// How the program answered: at least `atLeast` probes taken, most within
// 100 ms and none held for long. A blocked program takes none of them while
// it waits; a machine under heavy load (the whole suite at once) may keep
// the program's thread from running for a while now and then, so half of
// them within 100 ms is the bar.
void expectAnswered(const TUserAtTheMouse& user, int atLeast);

} // namespace ol::test
