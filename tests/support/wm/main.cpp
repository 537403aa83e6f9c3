// A window manager for the x11 tests that takes windows in and does nothing
// a program asks of it, as a minimal manager does, or one that has hung
// after it announced itself: it maps each window asked for, marks it as its
// client (WM_STATE), carries out the moves, sizes and raises asked for, and
// names itself on the root (_NET_SUPPORTING_WM_CHECK, and _NET_SUPPORTED
// with _NET_ACTIVE_WINDOW among it), but leaves every request to make a
// window active unanswered. It frames nothing and moves the keyboard
// nowhere.
//
// Prints "ready" once it manages the display, and "ignored <window>" for
// each request to make a window active. Runs until it is killed or the
// display goes.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

namespace {

bool gRefused = false;
int noteError(Display*, XErrorEvent* e) {
  // Only the redirect can be refused (another manager holds it); the rest
  // are windows that went before their request was carried out.
  if (e->request_code == 2 /* X_ChangeWindowAttributes */ && e->error_code == BadAccess) gRefused = true;
  return 0;
}

void setWmState(Display* display, Window window, Atom wmState, long state) {
  const long data[2] = {state, None};
  XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(data),
                  2);
}

} // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "ol-testwm: no display\n");
    return 1;
  }
  XSetErrorHandler(noteError);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(display, False);
  if (gRefused) {
    std::fprintf(stderr, "ol-testwm: another window manager runs\n");
    return 1;
  }
  const Atom wmState = XInternAtom(display, "WM_STATE", False);
  const Atom netActiveWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  const Atom netSupportingWmCheck = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const Atom netSupported = XInternAtom(display, "_NET_SUPPORTED", False);
  const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);

  const Window check = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
  XChangeProperty(display, check, netSupportingWmCheck, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&check), 1);
  XChangeProperty(display, check, netWmName, utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>("ol-testwm"), 9);
  XChangeProperty(display, root, netSupportingWmCheck, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&check), 1);
  const Atom supported[] = {netActiveWindow, netSupportingWmCheck};
  XChangeProperty(display, root, netSupported, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(supported), 2);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);

  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    switch (event.type) {
    case MapRequest: {
      const Window w = event.xmaprequest.window;
      setWmState(display, w, wmState, NormalState);
      XMapWindow(display, w);
      break;
    }
    case ConfigureRequest: {
      const XConfigureRequestEvent& r = event.xconfigurerequest;
      XWindowChanges changes{};
      changes.x = r.x;
      changes.y = r.y;
      changes.width = r.width;
      changes.height = r.height;
      changes.border_width = r.border_width;
      changes.sibling = r.above;
      changes.stack_mode = r.detail;
      XConfigureWindow(display, r.window, static_cast<unsigned>(r.value_mask), &changes);
      break;
    }
    case UnmapNotify:
      // A window its program took off the screen is no longer a client.
      if (event.xunmap.event == root) XDeleteProperty(display, event.xunmap.window, wmState);
      break;
    case ClientMessage:
      if (event.xclient.message_type == netActiveWindow) {
        std::printf("ignored %lu\n", event.xclient.window);
        std::fflush(stdout);
      }
      break;
    default:
      break;
    }
  }
}
