// The browser tests' steps taken from a timer, for what the user does
// inside a loop of the program's own (a menu, a dialog).
#pragma once
#include "tests/support/TestUtil.h"
#include "tests/support/UserSteps.h"

#include <functional>
#include <string>

namespace ol::test {

// Steps taken by a timer, each once its condition holds. A menu or a
// script's dialog holds its caller in a loop of its own until it is
// answered; a test that waited in place would be held under it for ever,
// so the user's part runs from here, inside whatever loop runs.
class Steps {
public:
  // `act` (may be empty) runs once `ready` holds; it must not wait.
  void add(std::string what, std::function<bool()> ready, std::function<void()> act = {}) {
    steps.add(std::move(what), std::move(ready), std::move(act));
    ++count;
  }
  // Takes every step, each within `stepTimeoutMs`; the step that did not
  // come in time, or "".
  std::string run(int stepTimeoutMs) {
    steps.start(stepTimeoutMs, {});
    waitUntil([&] { return steps.finished(); }, stepTimeoutMs * (count + 1));
    return steps.finished() ? steps.late : std::string("the steps did not end");
  }

private:
  UserSteps steps;
  int count = 0;
};

} // namespace ol::test
