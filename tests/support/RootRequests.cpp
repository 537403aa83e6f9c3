/*
 * Listens on the root window over a private X connection and keeps no list of its own: what was
 * heard waits in Xlib's queue until activations() drains it. serverTime() reads the same queue but
 * takes only the notice for its own small window, leaving root messages for the next drain. When
 * no display opens, both return at once with an empty result.
 */
#include "tests/support/RootRequests.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ol::test {

namespace {
Display* display(void* d) { return static_cast<Display*>(d); }
} // namespace

RootRequests::RootRequests() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  pDisplay = d;
  const Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  nClock = XCreateWindow(d, root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &attributes);
  nActiveAtom = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  XSync(d, False);
}

RootRequests::~RootRequests() {
  if (pDisplay) XCloseDisplay(display(pDisplay));
}

std::vector<RootRequests::Activation> RootRequests::activations() {
  std::vector<Activation> out;
  if (!pDisplay) return out;
  Display* d = display(pDisplay);
  // The round trip brings in everything the server has sent up to now, so the loop below sees it
  // and XNextEvent never blocks.
  XSync(d, False);
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ClientMessage && e.xclient.message_type == nActiveAtom)
      out.push_back({e.xclient.window, e.xclient.data.l[0], static_cast<unsigned long>(e.xclient.data.l[1])});
  }
  return out;
}

unsigned long RootRequests::serverTime() {
  if (!pDisplay) return 0;
  Display* d = display(pDisplay);
  // An empty append is a change whose notice carries the server's time.
  XChangeProperty(d, nClock, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent e;
  XWindowEvent(d, nClock, PropertyChangeMask, &e);
  return e.xproperty.time;
}

} // namespace ol::test
