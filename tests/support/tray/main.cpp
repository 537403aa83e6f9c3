// A notification area for the x11 tests, as a desktop's panel offers one: a
// strip at the bottom right of the screen that owns the system-tray selection
// and takes in the icons that programs ask it to dock (the XEmbed tray
// protocol). Like several panels it puts each icon in at its place without
// moving or resizing it, the first at the strip's top-left corner.
//
// Prints "ready <x> <y> <width> <height>" (the strip, in screen coordinates)
// once it owns the selection, and "docked <window> <x> <y> <width> <height>"
// (the icon's place on the screen) for each icon it takes in. Runs until it
// is killed or the display goes.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kStripWidth = 200;
constexpr int kStripHeight = 32;
constexpr int kIconSpacing = 28;
constexpr long kRequestDock = 0;
constexpr long kEmbeddedNotify = 0;

void sendXEmbed(Display* display, Window icon, long message, Window embedder) {
  XClientMessageEvent e;
  std::memset(&e, 0, sizeof e);
  e.type = ClientMessage;
  e.window = icon;
  e.message_type = XInternAtom(display, "_XEMBED", False);
  e.format = 32;
  e.data.l[0] = CurrentTime;
  e.data.l[1] = message;
  e.data.l[3] = static_cast<long>(embedder);
  e.data.l[4] = 0; // protocol version
  XSendEvent(display, icon, False, NoEventMask, reinterpret_cast<XEvent*>(&e));
}

// An icon window that went before it was taken in is no reason to stop.
int ignoreError(Display*, XErrorEvent*) { return 0; }

} // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "ol-testtray: no display\n");
    return 1;
  }
  XSetErrorHandler(ignoreError);
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int x = DisplayWidth(display, screen) - kStripWidth;
  const int y = DisplayHeight(display, screen) - kStripHeight;

  XSetWindowAttributes attributes;
  attributes.override_redirect = True;
  attributes.background_pixel = 0x3C4048;
  const Window strip = XCreateWindow(display, root, x, y, kStripWidth, kStripHeight, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, strip);

  char name[64];
  std::snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", screen);
  const Atom selection = XInternAtom(display, name, False);
  if (XGetSelectionOwner(display, selection) != None) {
    std::fprintf(stderr, "ol-testtray: another tray runs\n");
    return 1;
  }
  const long horizontal = 0;
  XChangeProperty(display, strip, XInternAtom(display, "_NET_SYSTEM_TRAY_ORIENTATION", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&horizontal), 1);
  XSetSelectionOwner(display, selection, strip, CurrentTime);
  if (XGetSelectionOwner(display, selection) != strip) {
    std::fprintf(stderr, "ol-testtray: the tray selection was refused\n");
    return 1;
  }
  // Programs that started before the tray look for it again on this.
  XClientMessageEvent manager;
  std::memset(&manager, 0, sizeof manager);
  manager.type = ClientMessage;
  manager.window = root;
  manager.message_type = XInternAtom(display, "MANAGER", False);
  manager.format = 32;
  manager.data.l[0] = CurrentTime;
  manager.data.l[1] = static_cast<long>(selection);
  manager.data.l[2] = static_cast<long>(strip);
  XSendEvent(display, root, False, StructureNotifyMask, reinterpret_cast<XEvent*>(&manager));
  XSync(display, False);
  std::printf("ready %d %d %d %d\n", x, y, kStripWidth, kStripHeight);
  std::fflush(stdout);

  const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
  int docked = 0;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != ClientMessage || event.xclient.message_type != opcode || event.xclient.data.l[1] != kRequestDock)
      continue;
    const Window icon = static_cast<Window>(event.xclient.data.l[2]);
    XWindowAttributes iconAttributes;
    if (!XGetWindowAttributes(display, icon, &iconAttributes)) continue;
    const int left = kIconSpacing * docked++;
    XReparentWindow(display, icon, strip, left, 0);
    XMapRaised(display, icon);
    sendXEmbed(display, icon, kEmbeddedNotify, strip);
    XSync(display, False);
    std::printf("docked %lu %d %d %d %d\n", icon, x + left, y, iconAttributes.width, iconAttributes.height);
    std::fflush(stdout);
  }
}
