#include "platform/x11/WindowSystem.h"

#include "platform/ui/Seams.h"
#include "platform/vcl/Controls.h"
#include "platform/win32/LastError.h"
#include "platform/win32/WindowMessages.h"
#include "platform/x11/WindowSystemX11.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <memory>

HWND hwndOf(QWidget* window) { return window ? hwndFromId(static_cast<uintptr_t>(window->winId())) : nullptr; }

namespace ol::x11 {
namespace {

// Where there is no X11 desktop (another Qt platform, no display).
class NoWindowSystem final : public WindowSystem {
public:
  bool available() const override { return false; }
  bool registerHotKey(HWND, int, unsigned, unsigned) override {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  bool unregisterHotKey(HWND, int) override { return false; }
  HWND foregroundWindow() override { return nullptr; }
  TSize screenSize() override { return {}; }
  TPoint cursorPos() override { return {}; }
  CursorImage cursorImage() override { return {}; }
  std::vector<HWND> topLevelWindows() override { return {}; }
  bool windowRect(HWND, TRect&) override { return false; }
  QString windowClassName(HWND) override { return {}; }
  QString windowText(HWND) override { return {}; }
  bool isWindowVisible(HWND) override { return false; }
  QImage grabScreen(const TRect&) override { return {}; }
};

// Not owned: whoever installs an object must keep it alive until another one, or null, takes its
// place.
WindowSystem* gInstalled = nullptr;

WindowSystem& defaultSystem() {
  // The choice is made once and kept. A first call made before the QGuiApplication exists finds no
  // platform name and settles on NoWindowSystem for the rest of the run.
  static std::unique_ptr<WindowSystem> instance;
  if (!instance) {
    // Only a program that runs on X11 talks to the X server: under another
    // platform (offscreen tests, Wayland) a $DISPLAY may lead elsewhere.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
      auto x11 = std::make_unique<WindowSystemX11>();
      if (x11->available()) instance = std::move(x11);
    }
    if (!instance) instance = std::make_unique<NoWindowSystem>();
  }
  return *instance;
}

} // namespace

WindowSystem::~WindowSystem() = default;

std::vector<HWND> WindowSystem::childWindows(HWND) { return {}; }
bool WindowSystem::windowRegion(HWND, QRegion&) { return false; }
// `down` is left untouched, so callers must look at the result before reading it.
bool WindowSystem::sidedKeyDown(int, bool&) { return false; }

void WindowSystem::flashScreen(const TRect& area, uint32_t milliseconds) {
  QImage picture = grabScreen(area);
  if (picture.isNull()) return;
  picture.invertPixels();
  QLabel flash;
  // Bypassing the window manager keeps it from moving or framing the label, which must cover
  // exactly the pixels that were grabbed.
  flash.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::X11BypassWindowManagerHint);
  flash.setAttribute(Qt::WA_ShowWithoutActivating);
  flash.setPixmap(QPixmap::fromImage(picture));
  flash.setGeometry(area.Left, area.Top, area.Width(), area.Height());
  flash.show();
  // Sleep blocks the event loop, so the picture has to be painted and its events handled first.
  // User input is held back so that no click or key starts other work in between.
  flash.repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  Sleep(milliseconds);
}
bool WindowSystem::setForegroundWindow(HWND) { return false; }
void WindowSystem::watchUncovering(HWND, const TRect&) {}
// Nothing is watched by default, so there is nothing to wait for.
bool WindowSystem::waitUntilUncovered(int) { return true; }

TRect WindowSystem::primaryMonitor() {
  const TSize whole = screenSize();
  // Qt knows the monitors of the display it runs on.
  if (const QScreen* primary = QGuiApplication::primaryScreen();
      primary && QGuiApplication::platformName() == QLatin1String("xcb")) {
    // The origin need not be zero: with a 1920x1080 primary to the right of an equal monitor, this
    // gives Bounds(1920, 0, 1920, 1080), while screenSize() is 3840 wide.
    const QRect g = primary->geometry();
    return Bounds(g.x(), g.y(), g.width(), g.height());
  }
  return Bounds(0, 0, whole.cx, whole.cy);
}
QImage WindowSystem::grabWindow(HWND, const TRect&) { return {}; }

void WindowSystem::deliverHotKey(HWND window, int id) {
  if (!hotKeyHandler) return;
  // A copy is run because the handler may call setHotKeyHandler, which would otherwise destroy the
  // function while it is executing.
  const HotKeyHandler handler = hotKeyHandler;
  ol::vcl::runGuarded([&] { handler(window, id); });
}

WindowSystem& windowSystem() { return gInstalled ? *gInstalled : defaultSystem(); }
void installWindowSystem(WindowSystem* replacement) { gInstalled = replacement; }

} // namespace ol::x11

bool RegisterHotKey(HWND window, int id, unsigned modifiers, unsigned virtualKey) {
  return ol::x11::windowSystem().registerHotKey(window, id, modifiers, virtualKey);
}

bool UnregisterHotKey(HWND window, int id) { return ol::x11::windowSystem().unregisterHotKey(window, id); }

HWND GetForegroundWindow() { return ol::x11::windowSystem().foregroundWindow(); }
bool SetForegroundWindow(HWND window) { return ol::x11::windowSystem().setForegroundWindow(window); }

int GetSystemMetrics(int index) {
  auto& ws = ol::x11::windowSystem();
  switch (index) {
  case SM_CXSCREEN:
    return ws.primaryMonitor().Width();
  case SM_CYSCREEN:
    return ws.primaryMonitor().Height();
  case SM_CXVIRTUALSCREEN:
    return ws.screenSize().cx;
  case SM_CYVIRTUALSCREEN:
    return ws.screenSize().cy;
  default:
    return 0;
  }
}

HWND FindWindowEx(HWND parent, HWND childAfter, const QString& className, const QString& windowName) {
  // The windows of this process's message layer come first.
  if (parent ? ol::win::isLayerWindow(parent) : !childAfter || ol::win::isLayerWindow(childAfter)) {
    HWND found = ol::win::findLayerWindow(parent, childAfter, className, windowName);
    if (found || parent) return found;
    // A layer window is not in the desktop's list, so the search there starts from its beginning.
    // Repeated calls with a null parent thus go through the layer's windows first and then the
    // desktop's.
    childAfter = nullptr;
  }
  auto& ws = ol::x11::windowSystem();
  const std::vector<HWND> candidates = parent ? ws.childWindows(parent) : ws.topLevelWindows();
  // With a `childAfter` that is no longer among the candidates this stays false, and the result is
  // null.
  bool searching = childAfter == nullptr;
  for (HWND w : candidates) {
    if (!searching) {
      searching = w == childAfter;
      continue;
    }
    // Both comparisons are exact, including upper and lower case.
    if (!className.isEmpty() && ws.windowClassName(w) != className) continue;
    if (!windowName.isEmpty() && ws.windowText(w) != windowName) continue;
    return w;
  }
  return nullptr;
}
