// The user's part while the program runs a loop of its own (a modal dialog,
// a transfer's wait): steps taken from a timer, each once its condition
// holds. A test that waited in place would be held under that loop; the
// steps go on inside it. A step that does not come in time is named, and
// `giveUp` ends what holds the test (it closes the dialog, say), so that a
// fault fails the test instead of hanging it.
#pragma once
#include <QDeadlineTimer>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace ol::test {

class UserSteps {
public:
  // `act` runs once `ready` holds; it must not wait for long (it runs inside
  // the poll of the steps, which goes on only when it has returned).
  void add(std::string what, std::function<bool()> ready, std::function<void()> act = {}) {
    steps.push_back({std::move(what), std::move(ready), std::move(act)});
  }
  // Starts polling; each step must come within `stepMs` of the one before.
  void start(int stepMs, std::function<void()> giveUp) {
    deadline.setRemainingTime(stepMs);
    QObject::connect(&poll, &QTimer::timeout, [this, stepMs, giveUp = std::move(giveUp)] {
      if (next >= steps.size()) {
        poll.stop();
        return;
      }
      if (steps[next].ready()) {
        // Counted first: an act may start a loop of its own, in which other
        // timers go on.
        const size_t now = next++;
        deadline.setRemainingTime(stepMs);
        if (steps[now].act) steps[now].act();
      } else if (deadline.hasExpired()) {
        late = steps[next].what;
        next = steps.size();
        if (giveUp) giveUp();
      }
    });
    poll.start(20);
  }
  // Every step came, none late.
  bool done() const { return next >= steps.size() && late.empty(); }
  bool finished() const { return next >= steps.size(); }
  // The step that did not come in time, or "".
  std::string late;

private:
  struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  std::vector<Step> steps;
  size_t next = 0;
  QTimer poll;
  QDeadlineTimer deadline;
};

} // namespace ol::test
