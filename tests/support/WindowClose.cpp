// Xlib only: no Qt header here (its macros clash with Qt's names).
#include "tests/support/WindowClose.h"

#include <X11/Xatom.h>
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

bool closeThroughTheWindowManager(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  // A manager names a window of its own on the root, which names itself.
  auto checkWindow = [display](Window of) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, of, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
      if (type == XA_WINDOW && format == 32 && count == 1) named = reinterpret_cast<Window*>(data)[0];
      XFree(data);
    }
    return named;
  };
  gFailed = false;
  const auto previous = XSetErrorHandler(noteError);
  const Window manager = checkWindow(root);
  const bool managed = manager && checkWindow(manager) == manager && !gFailed;
  bool sent = false;
  if (managed) {
    XClientMessageEvent e;
    std::memset(&e, 0, sizeof e);
    e.type = ClientMessage;
    e.window = window;
    e.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    e.format = 32;
    e.data.l[0] = CurrentTime;
    e.data.l[1] = 2; // from a pager, as the user's own request
    sent = XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                      reinterpret_cast<XEvent*>(&e)) != 0;
    XSync(display, False);
  }
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  if (!managed) return closeAsTheWindowManagerDoes(window);
  return sent && !gFailed;
}

} // namespace ol::test
