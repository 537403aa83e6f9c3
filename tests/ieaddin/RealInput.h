// The user's hand under a real X server: the real pointer and keyboard
// through XTest (xdotool), and steps taken from a timer for what happens
// inside a loop of the program's own (a menu, a dialog).
#pragma once
#include "tests/support/TestUtil.h"
#include "tests/support/UserSteps.h"

#include <QProcess>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>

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
