// Xlib only: no Qt header here (its macros clash with Qt's names).
#include "tests/support/WindowClose.h"

#include <X11/Xlib.h>

#include <cstring>

namespace ol::test {

namespace {
bool gFailed = false;
// A window that has gone is a failure to report, not a reason to end the test.
int noteError(Display*, XErrorEvent*) {
  gFailed = true;
  return 0;
}
} // namespace

bool closeAsTheWindowManagerDoes(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  gFailed = false;
  const auto previous = XSetErrorHandler(noteError);
  XClientMessageEvent e;
  std::memset(&e, 0, sizeof e);
  e.type = ClientMessage;
  e.window = window;
  e.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.format = 32;
  e.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, window, False, NoEventMask, reinterpret_cast<XEvent*>(&e)) != 0;
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return sent && !gFailed;
}

} // namespace ol::test
