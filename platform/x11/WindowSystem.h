// The desktop's windows as the system sees them: global hot keys, the
// foreground window, the top-level windows with their rectangles and class
// names, the screen's size and pixels, the mouse pointer's position and
// image. The program uses the X11 implementation; unit tests install a fake.
// Later capture code extends this interface rather than calling Xlib itself.
#pragma once
#include "platform/vcl/Types.h"

#include <QImage>
#include <QRegion>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

// A window of the desktop: an opaque, pointer-sized id (the X window id).
struct HWND__;
using HWND = HWND__*;

inline HWND hwndFromId(uintptr_t id) { return reinterpret_cast<HWND>(id); }
inline uintptr_t idOfHwnd(HWND window) { return reinterpret_cast<uintptr_t>(window); }
// The native window of a Qt window (created when it has none yet).
HWND hwndOf(QWidget* window);

// Hot-key modifier flags as Windows defines them.
constexpr unsigned MOD_ALT = 0x1;
constexpr unsigned MOD_CONTROL = 0x2;
constexpr unsigned MOD_SHIFT = 0x4;
constexpr unsigned MOD_WIN = 0x8;

namespace ol::x11 {

struct CursorImage {
  QImage image; // ARGB32 premultiplied; null when there is no pointer image
  TPoint hotSpot;
  // As a system's icon information gives a pointer: the AND mask and the
  // colour image; a monochrome pointer has no colour image and a mask twice
  // as high as wide (the AND mask above the XOR image). Null when the source
  // has only `image`.
  QImage mask;
  QImage color;
};

class WindowSystem {
public:
  // Called when a registered hot key is pressed.
  using HotKeyHandler = std::function<void(HWND window, int id)>;

  virtual ~WindowSystem();

  // False when there is no desktop to talk to (then every query fails).
  virtual bool available() const = 0;

  // As RegisterHotKey: false when the key has no code on this keyboard (the
  // last error is then ERROR_INVALID_PARAMETER), or when any client (this
  // one included) holds the same combination already (the last error is
  // ERROR_HOTKEY_ALREADY_REGISTERED). `virtualKey` is a Windows virtual-key
  // code, `modifiers` MOD_* flags.
  virtual bool registerHotKey(HWND window, int id, unsigned modifiers, unsigned virtualKey) = 0;
  // False when the window has no hot key with that id.
  virtual bool unregisterHotKey(HWND window, int id) = 0;
  void setHotKeyHandler(HotKeyHandler handler) { hotKeyHandler = std::move(handler); }

  virtual HWND foregroundWindow() = 0;
  // Makes the window the foreground window; false when that failed. Where
  // it waits for a window manager, the program's windows paint and answer
  // meanwhile.
  virtual bool setForegroundWindow(HWND window);
  // The whole screen (all monitors: the virtual desktop).
  virtual TSize screenSize() = 0;
  // The primary monitor's rectangle; by default the whole screen.
  virtual TRect primaryMonitor();
  virtual TPoint cursorPos() = 0;
  virtual CursorImage cursorImage() = 0;
  // Top-level windows, the top of the stacking order first.
  virtual std::vector<HWND> topLevelWindows() = 0;
  // The window's rectangle in screen coordinates; a top-level window's
  // takes in the frame the window manager put round it.
  virtual bool windowRect(HWND window, TRect& rect) = 0;
  virtual QString windowClassName(HWND window) = 0;
  virtual QString windowText(HWND window) = 0;
  virtual bool isWindowVisible(HWND window) = 0;
  // The screen's pixels in `area` as Format_RGB32; parts outside the screen
  // are black. Null on failure.
  virtual QImage grabScreen(const TRect& area) = 0;
  // Readies what a whole-screen grab needs, so that the next one does not
  // wait for it; for a program that idles before it captures.
  virtual void prepareScreenGrab() {}
  // Follows the place of `window` (one of the program's, about to be shown
  // at `place` on the screen) until, once it has left the screen, the
  // windows under it have painted that place again: what a grab of the
  // screen must not hold a piece of (a menu whose item starts a capture).
  virtual void watchUncovering(HWND window, const TRect& place);
  // Waits, up to `timeoutMs` and letting the program's own windows paint
  // meanwhile, until the place of every watched window that has left the
  // screen (or is on its way off it) has been painted again: drawn whole,
  // and nothing drawn there for a moment since (a background the server
  // fills at once is not yet what the window shows); false when the time
  // ran out. Windows still shown hold nothing up.
  virtual bool waitUntilUncovered(int timeoutMs);
  // The window's child windows, the top of their stacking order first.
  virtual std::vector<HWND> childWindows(HWND window);
  // The window's own shape (with its frame), relative to the top-left
  // corner of its rectangle, as a window region is; false when it has none
  // (it is its rectangle).
  virtual bool windowRegion(HWND window, QRegion& region);
  // The window's own pixels (with its frame) in `area`, relative to the
  // top-left corner of its rectangle, as Format_RGB32, as a copy from its
  // drawing surface gives them; parts outside the window are black. Null on
  // failure.
  virtual QImage grabWindow(HWND window, const TRect& area);
  // Whether the key is held down now, for the keys whose side Qt cannot
  // tell (VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU,
  // VK_RMENU); false when this window system cannot say.
  virtual bool sidedKeyDown(int virtualKey, bool& down);
  // Shows the area of the screen inverted for `milliseconds`, then as it
  // was (the flash of a capture): a frameless top-most window over it with
  // the inverted picture.
  virtual void flashScreen(const TRect& area, uint32_t milliseconds);

protected:
  // Runs the handler inside event dispatch (exceptions go to the
  // application's handler).
  void deliverHotKey(HWND window, int id);

private:
  HotKeyHandler hotKeyHandler;
};

// The implementation in force: an installed one, else the X11 desktop when
// the program runs on X11, else one that has no desktop.
WindowSystem& windowSystem();
// Installs `replacement` (not owned); null goes back to the default.
void installWindowSystem(WindowSystem* replacement);

} // namespace ol::x11

// Windows-shaped entry points over the window system in force.
bool RegisterHotKey(HWND window, int id, unsigned modifiers, unsigned virtualKey);
bool UnregisterHotKey(HWND window, int id);
HWND GetForegroundWindow();
bool SetForegroundWindow(HWND window);

// The screen metrics the system reads: the primary monitor's size and the
// virtual desktop's.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
int GetSystemMetrics(int index);
// The first child of `parent` after `childAfter` (null: from the first) whose
// class name and title match (an empty text matches any); a null parent
// searches the top-level windows. Null when none matches.
HWND FindWindowEx(HWND parent, HWND childAfter, const QString& className, const QString& windowName);
