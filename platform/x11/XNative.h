// The Xlib side of the X11 window system, in plain C++ types so that
// neither Qt code sees Xlib's macros nor the Xlib code sees Qt. Every call
// that may name a window that has gone away traps X errors instead of
// letting Xlib end the process.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ol::x11::native {

struct Connection;

// A connection of its own to the X server (`displayName` null: $DISPLAY).
Connection* openConnection(const char* displayName);
void closeConnection(Connection* c);
int connectionFd(Connection* c);

bool screenSize(Connection* c, int& width, int& height);
// The window the desktop calls active, else the top-level window that holds
// the keyboard focus; 0 when there is none.
unsigned long activeWindow(Connection* c);
// Called again and again while a request waits for the window manager, to
// let the program go on with its own work for a moment; false when the
// request is to end at once (another has overtaken it).
using Pause = std::function<bool()>;
// Makes the window the active one: asks the window manager, as a pager
// does, with the time of the user's input that called it (0: none known),
// and waits until the manager has made it active; where none manages the
// window, or the manager did not within a second, raises it and gives it
// the keyboard itself. `beingShown`: the window has just been mapped, and
// the manager may not have taken it in yet (waited for). False when it
// failed, or `pause` ended it.
bool activateWindow(Connection* c, unsigned long window, unsigned long userTime, bool beingShown, const Pause& pause);
// The server's time of the latest grabbed key press read (0: none yet).
unsigned long lastKeyPressTime(Connection* c);
// The server's time now (a round trip).
unsigned long serverTime(Connection* c);
// Top-level windows from the bottom of the stacking order to the top, in the
// server's own order of the root's children: where a window manager has put
// a frame round a client of its list, the client stands for its frame.
std::vector<unsigned long> stackedTopLevels(Connection* c);

struct Geometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // Mapped with its ancestors, and drawn (an input-only window is not).
  bool viewable = false;
};
// The window's inside in screen coordinates, without its border.
bool windowGeometry(Connection* c, unsigned long window, Geometry& out);

// A window as the desktop shows it. A client of a window manager takes in
// the frame the manager put round it (the frame window, or the client grown
// by _NET_FRAME_EXTENTS where the manager reparents nothing); any other
// window is itself. Borders count.
struct OuterWindow {
  Geometry outer;             // screen coordinates
  unsigned long drawable = 0; // the window whose pixels and shape it shows
  int insideLeft = 0;         // where the drawable's inside lies in `outer`
  int insideTop = 0;
  int insideWidth = 0;
  int insideHeight = 0;
};
bool outerWindow(Connection* c, unsigned long window, OuterWindow& out);
// WM_CLASS's class part; the title as UTF-8.
std::string windowClass(Connection* c, unsigned long window);
std::string windowTitle(Connection* c, unsigned long window);

bool pointerPosition(Connection* c, int& x, int& y);

struct CursorPixels {
  int width = 0;
  int height = 0;
  int xHot = 0;
  int yHot = 0;
  std::vector<uint32_t> argb; // premultiplied, row by row
};
bool cursorImage(Connection* c, CursorPixels& out);

// Where a grab writes its pixels, as 0xFFRRGGBB: `height` rows of `width`
// pixels, each row `stride` pixels after the one before.
struct PixelRows {
  uint32_t* pixels;
  size_t stride;
};

// The screen's pixels of a rectangle inside the screen.
bool grabRect(Connection* c, int x, int y, int width, int height, const PixelRows& out);
// Makes the shared memory of a grab of this size, and has the server fill it
// once: its first use costs more than a grab.
void prepareGrab(Connection* c, int width, int height);
// A window's own pixels of a rectangle inside the window (window
// coordinates).
bool grabWindowRect(Connection* c, unsigned long window, int x, int y, int width, int height, const PixelRows& out);
// The rectangles of a window's bounding shape, relative to the window
// (x, y, width, height each); false when the window has no shape of its own
// (it is its rectangle) or the shape cannot be read.
bool windowShape(Connection* c, unsigned long window, std::vector<int>& rects);
// A window's children from the bottom of their stacking order to the top.
std::vector<unsigned long> childWindows(Connection* c, unsigned long window);

// A grabbed key: the key code and X modifier mask (without the lock bits).
struct KeyCombo {
  unsigned keycode = 0;
  unsigned modifiers = 0;
  friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};
// The key combination of a Windows virtual key and MOD_* flags; false when
// the keyboard has no key for it.
bool resolveKey(Connection* c, unsigned virtualKey, unsigned winModifiers, KeyCombo& out);
// Grabs the combination on the root window, also with Caps Lock and Num Lock
// on; false (and nothing grabbed) when another client holds it.
bool grabKey(Connection* c, const KeyCombo& key);
void ungrabKey(Connection* c, const KeyCombo& key);
// Key presses of grabbed keys received so far, lock bits removed (the
// watches' events read on the way are kept for takeScreenChanges).
std::vector<KeyCombo> takeKeyPresses(Connection* c);
// Whether the one key that makes `keysym` on this keyboard is held down
// now; false (and `down` untouched) when the keyboard has no such key.
bool keysymDown(Connection* c, unsigned long keysym, bool& down);
// The key symbols of the left and right Shift, Ctrl and Alt keys (the right
// Alt key also as the third-level shift many layouts make of it).
enum class SidedKey { LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt };
std::vector<unsigned long> keysymsOf(SidedKey key);

// Following windows of the program leaving the screen: a watched window's
// unmapping (or end), and after it every rectangle drawn on the screen
// (the DAMAGE extension), until the windows under it have painted its place
// again.
struct ScreenChange {
  unsigned long gone = 0; // the watched window that left the screen; 0: a rectangle drawn
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
// Starts watching the window; false where the server reports no drawing.
bool watchWindow(Connection* c, unsigned long window);
void unwatchWindow(Connection* c, unsigned long window);
// What has come since the last call, in order (waiting up to `waitMs` for
// it when nothing has). Key presses read meanwhile stay for takeKeyPresses.
std::vector<ScreenChange> takeScreenChanges(Connection* c, int waitMs);

// Whether events wait in Xlib's own queue (read off the socket during an
// earlier round trip); asks the server nothing.
bool hasQueuedEvents(Connection* c);

} // namespace ol::x11::native
