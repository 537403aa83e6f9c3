#include "tests/support/FakeWindowSystem.h"

#include "platform/win32/LastError.h"

#include <QPainter>

namespace ol::test {

FakeWindowSystem::FakeWindowSystem() { x11::installWindowSystem(this); }
FakeWindowSystem::~FakeWindowSystem() { x11::installWindowSystem(nullptr); }

bool FakeWindowSystem::registerHotKey(HWND window, int id, unsigned modifiers, unsigned virtualKey) {
  bool held = heldElsewhere.count({modifiers, virtualKey}) > 0;
  for (const HotKey& h : hotKeys)
    held = held || (h.modifiers == modifiers && h.virtualKey == virtualKey);
  if (held) {
    SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
    return false;
  }
  hotKeys.push_back({window, id, modifiers, virtualKey});
  return true;
}

bool FakeWindowSystem::unregisterHotKey(HWND window, int id) {
  const auto before = hotKeys.size();
  std::erase_if(hotKeys, [&](const HotKey& h) { return h.window == window && h.id == id; });
  return hotKeys.size() != before;
}

bool FakeWindowSystem::press(unsigned modifiers, unsigned virtualKey) {
  for (const HotKey& h : hotKeys) {
    if (h.modifiers == modifiers && h.virtualKey == virtualKey) {
      deliverHotKey(h.window, h.id);
      return true;
    }
  }
  return false;
}

std::vector<HWND> FakeWindowSystem::topLevelWindows() {
  std::vector<HWND> out;
  for (const Window& w : windows)
    if (!w.parent) out.push_back(w.handle);
  return out;
}

std::vector<HWND> FakeWindowSystem::childWindows(HWND window) {
  std::vector<HWND> out;
  for (const Window& w : windows)
    if (window && w.parent == window) out.push_back(w.handle);
  return out;
}

bool FakeWindowSystem::windowRegion(HWND window, QRegion& region) {
  const Window* w = find(window);
  if (!w || !w->shape) return false;
  region = *w->shape;
  return true;
}

QImage FakeWindowSystem::grabWindow(HWND window, const TRect& area) {
  const Window* w = find(window);
  if (!w || area.IsEmpty()) return {};
  if (w->content) return w->content(area);
  return grabScreen(Bounds(w->rect.Left + area.Left, w->rect.Top + area.Top, area.Width(), area.Height()));
}

const FakeWindowSystem::Window* FakeWindowSystem::find(HWND window) const {
  for (const Window& w : windows)
    if (w.handle == window) return &w;
  return nullptr;
}

bool FakeWindowSystem::windowRect(HWND window, TRect& rect) {
  const Window* w = find(window);
  if (w) rect = w->rect;
  return w != nullptr;
}

QString FakeWindowSystem::windowClassName(HWND window) {
  const Window* w = find(window);
  return w ? w->className : QString();
}

QString FakeWindowSystem::windowText(HWND window) {
  const Window* w = find(window);
  return w ? w->text : QString();
}

bool FakeWindowSystem::isWindowVisible(HWND window) {
  const Window* w = find(window);
  return w && w->visible;
}

QImage FakeWindowSystem::grabScreen(const TRect& area) {
  if (area.IsEmpty()) return {};
  QImage out(area.Width(), area.Height(), QImage::Format_RGB32);
  out.fill(Qt::black);
  QPainter p(&out);
  p.drawImage(QPoint(-area.Left, -area.Top), screenImage);
  return out;
}

} // namespace ol::test
