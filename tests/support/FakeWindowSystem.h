// A window system for unit tests: windows, foreground window, screen,
// pointer and screen pixels are set by the test; hot keys are recorded, and
// a combination can be marked as held by another program.
#pragma once
#include "platform/x11/WindowSystem.h"

#include <functional>
#include <optional>
#include <set>
#include <utility>

namespace ol::test {

class FakeWindowSystem final : public x11::WindowSystem {
public:
  struct Window {
    HWND handle = nullptr;
    TRect rect;
    QString className;
    QString text;
    bool visible = true;
    HWND parent = nullptr; // null: a top-level window
    // The window's own shape relative to its top-left corner; unset: none.
    std::optional<QRegion> shape;
    // What a copy from the window's drawing surface gives for an area in
    // window coordinates; unset: the screen's pixels under the window.
    std::function<QImage(const TRect& area)> content;
  };
  struct HotKey {
    HWND window;
    int id;
    unsigned modifiers;
    unsigned virtualKey;
  };

  // Installs itself for its lifetime.
  FakeWindowSystem();
  ~FakeWindowSystem() override;

  std::vector<Window> windows; // top of the stacking order first (children too)
  HWND foreground = nullptr;
  TSize screen{1280, 1024};
  // The primary monitor; empty: the whole screen.
  TRect primary;
  // Every window made the foreground window, in order.
  std::vector<HWND> activations;
  TPoint cursor;
  x11::CursorImage cursorImg;
  QImage screenImage; // the whole screen; grabs cut from it
  // (modifiers, virtual key) combinations another program holds.
  std::set<std::pair<unsigned, unsigned>> heldElsewhere;
  std::vector<HotKey> hotKeys;

  // Presses a combination: the registered hot key's handler runs. False
  // when no hot key holds it.
  bool press(unsigned modifiers, unsigned virtualKey);

  bool available() const override { return true; }
  bool registerHotKey(HWND window, int id, unsigned modifiers, unsigned virtualKey) override;
  bool unregisterHotKey(HWND window, int id) override;
  HWND foregroundWindow() override { return foreground; }
  bool setForegroundWindow(HWND window) override {
    activations.push_back(window);
    foreground = window;
    return window != nullptr;
  }
  TSize screenSize() override { return screen; }
  TRect primaryMonitor() override { return primary.IsEmpty() ? Bounds(0, 0, screen.cx, screen.cy) : primary; }
  TPoint cursorPos() override { return cursor; }
  x11::CursorImage cursorImage() override { return cursorImg; }
  std::vector<HWND> topLevelWindows() override;
  bool windowRect(HWND window, TRect& rect) override;
  QString windowClassName(HWND window) override;
  QString windowText(HWND window) override;
  bool isWindowVisible(HWND window) override;
  QImage grabScreen(const TRect& area) override;
  // Records the flash instead of showing it.
  void flashScreen(const TRect& area, uint32_t milliseconds) override { flashes.push_back({area, milliseconds}); }
  std::vector<std::pair<TRect, uint32_t>> flashes;
  std::vector<HWND> childWindows(HWND window) override;
  bool windowRegion(HWND window, QRegion& region) override;
  QImage grabWindow(HWND window, const TRect& area) override;

private:
  const Window* find(HWND window) const;
};

} // namespace ol::test
