#include "base/uSelfFreeingWindows.h"

#include <QPointer>
#include <QWidget>
#include <vector>

namespace {
std::vector<QPointer<QWidget>>& selfFreeingWindows() {
  static std::vector<QPointer<QWidget>> windows;
  return windows;
}
} // namespace

void trackSelfFreeingWindow(QWidget* window) {
  auto& windows = selfFreeingWindows();
  std::erase_if(windows, [](const QPointer<QWidget>& w) { return w.isNull(); });
  windows.emplace_back(window);
}

void untrackSelfFreeingWindow(QWidget* window) {
  std::erase_if(selfFreeingWindows(), [window](const QPointer<QWidget>& w) { return w.isNull() || w == window; });
}

void closeSelfFreeingWindows() {
  // Deleted here, not merely closed: a close defers the deletion to an
  // event loop that may not run again before the core goes.
  std::vector<QPointer<QWidget>> windows;
  windows.swap(selfFreeingWindows());
  for (QPointer<QWidget>& w : windows) delete w.data();
}
