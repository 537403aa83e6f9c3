// The user's hand under a real X server: the real pointer and keyboard
// through XTest (xdotool), and steps taken from a timer for what happens
// inside a loop of the program's own (a menu, a dialog).
#pragma once
#include "tests/support/TestUtil.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace ol::test {

inline bool xdotool(const QStringList& args) { return QProcess::execute(QStringLiteral("xdotool"), args) == 0; }

// A click of the real pointer on the middle of the widget.
inline bool clickOn(QWidget* widget) {
  const QPoint at = widget->mapToGlobal(widget->rect().center());
  return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}) &&
         xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// Steps taken by a timer, each once its condition holds. A menu or a
// script's dialog holds its caller in a loop of its own until it is
// answered; a test that waited in place would be held under it for ever,
// so the user's part runs from here, inside whatever loop runs.
class Steps {
public:
  // `act` (may be empty) runs once `ready` holds; it must not wait.
  void add(std::string what, std::function<bool()> ready, std::function<void()> act = {}) {
    steps.push_back({std::move(what), std::move(ready), std::move(act)});
  }
  // Takes every step, each within `stepTimeoutMs`; the step that did not
  // come in time, or "".
  std::string run(int stepTimeoutMs) {
    if (steps.empty()) return {};
    size_t next = 0;
    std::string late;
    bool finished = false;
    QDeadlineTimer deadline(stepTimeoutMs);
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (finished) return;
      if (steps[next].ready()) {
        // Counted first: an action may start a loop of its own, in which
        // this timer goes on.
        const size_t now = next++;
        deadline.setRemainingTime(stepTimeoutMs);
        if (next == steps.size()) {
          finished = true;
          poll.stop();
        }
        if (steps[now].act) steps[now].act();
      } else if (deadline.hasExpired()) {
        late = steps[next].what;
        finished = true;
        poll.stop();
      }
    });
    poll.start();
    waitUntil([&] { return finished; }, stepTimeoutMs * static_cast<int>(steps.size() + 1));
    return finished ? late : std::string("the steps did not end");
  }

private:
  struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  std::vector<Step> steps;
};

} // namespace ol::test
