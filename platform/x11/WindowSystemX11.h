// The window system of an X11 desktop, over a connection of its own to the
// X server (so it works whatever Qt platform plugin the program runs on, and
// two instances are two clients). Hot-key presses arrive through a socket
// notifier on that connection.
#pragma once
#include "platform/x11/WindowSystem.h"
#include "platform/x11/XNative.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QSocketNotifier>
#include <memory>

namespace ol::x11 {

class WindowSystemX11 final : public WindowSystem {
public:
  // `displayName` empty: $DISPLAY.
  explicit WindowSystemX11(const QByteArray& displayName = {});
  ~WindowSystemX11() override;
  WindowSystemX11(const WindowSystemX11&) = delete;
  WindowSystemX11& operator=(const WindowSystemX11&) = delete;

  bool available() const override { return pConnection != nullptr; }
  bool registerHotKey(HWND window, int id, unsigned modifiers, unsigned virtualKey) override;
  bool unregisterHotKey(HWND window, int id) override;
  HWND foregroundWindow() override;
  bool setForegroundWindow(HWND window) override;
  TSize screenSize() override;
  TPoint cursorPos() override;
  CursorImage cursorImage() override;
  std::vector<HWND> topLevelWindows() override;
  bool windowRect(HWND window, TRect& rect) override;
  QString windowClassName(HWND window) override;
  QString windowText(HWND window) override;
  bool isWindowVisible(HWND window) override;
  QImage grabScreen(const TRect& area) override;
  void prepareScreenGrab() override;
  std::vector<HWND> childWindows(HWND window) override;
  bool windowRegion(HWND window, QRegion& region) override;
  QImage grabWindow(HWND window, const TRect& area) override;
  bool sidedKeyDown(int virtualKey, bool& down) override;
  void watchUncovering(HWND window, const TRect& place) override;
  bool waitUntilUncovered(int timeoutMs) override;

  // Handles the key presses that have arrived (the notifier calls it).
  void readEvents();
  // The server's time of the user's latest input to this program: a hot
  // key pressed, or a click or key in one of its windows; 0 when none is
  // known.
  unsigned long userInputTime();

private:
  class InputClock;
  // A window followed leaving the screen.
  struct Watch {
    HWND window;
    QRect place; // on the screen
    bool gone = false;
    QRegion painted; // since it went
    QElapsedTimer goneFor;
    QElapsedTimer drawnFor; // since the last drawing in its place
  };
  void takeScreenChanges(int waitMs);
  // Drops the watches done (their place painted again) or given up.
  void dropSettledWatches(bool giveUp = false);
  // Whether a grab now would hold a piece of the watched window: it has
  // gone and its place is not painted yet, or the program has hidden it and
  // the server has not yet said so.
  bool holdsUp(const Watch& w);
  struct Grab {
    HWND window;
    int id;
    native::KeyCombo key;
  };
  native::Connection* pConnection = nullptr;
  QPointer<QSocketNotifier> pNotifier;
  std::vector<Grab> vGrabs;
  bool bReadPosted = false;
  // Set while a grab waits for the screen, or a window for the window
  // manager: hot keys wait for it.
  bool bHoldHotKeys = false;
  // Counts the requests to bring a window forward: one made while another
  // waits overtakes it.
  unsigned nForegroundRequest = 0;
  std::vector<Watch> vWatches;
  std::unique_ptr<InputClock> pInputClock;
};

} // namespace ol::x11
