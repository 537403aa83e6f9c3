// The window of another program for the x11 tests: a client of the X server
// of its own that shows the known pattern (support/KnownPattern.h), and
// paints again whatever part of it the server says was uncovered, as any
// program does; a window manager frames it and gives it the keyboard when
// the user clicks it.
//
// Arguments: x y width height title [delay [background]]. Once shown, it
// paints an uncovered part `delay` milliseconds after the server told it
// (as a program busy for a moment does). With a background (RRGGBB in hex)
// the server fills an uncovered part with it at once, before the program
// paints it; without one the part keeps what was there. Prints "shown
// <window>" once the window is on the screen with its pixels. Runs until
// it is killed or the display goes.
#include "tests/support/KnownPattern.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 6 || argc > 8) {
    std::fprintf(stderr, "usage: ol-testwindow x y width height title [delay [background]]\n");
    return 2;
  }
  const int delayMs = argc >= 7 ? std::atoi(argv[6]) : 0;
  const bool hasBackground = argc == 8;
  const unsigned long background = hasBackground ? std::strtoul(argv[7], nullptr, 16) & 0xFFFFFFu : 0;
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "ol-testwindow: no display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  if (DefaultDepth(display, screen) != 24 || visual->red_mask != 0xFF0000 || visual->blue_mask != 0xFF) {
    std::fprintf(stderr, "ol-testwindow: the screen is not 24-bit true colour\n");
    return 1;
  }

  // No background, unless one is given: what the window uncovers stays as
  // it was until it is painted again, as with the windows of most
  // programs.
  XSetWindowAttributes attributes;
  attributes.background_pixmap = None;
  attributes.background_pixel = background;
  attributes.event_mask = ExposureMask | StructureNotifyMask;
  const Window window = XCreateWindow(display, RootWindow(display, screen), x, y, unsigned(width), unsigned(height), 0,
                                      CopyFromParent, InputOutput, CopyFromParent,
                                      (hasBackground ? CWBackPixel : CWBackPixmap) | CWEventMask, &attributes);
  XStoreName(display, window, argv[5]);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(argv[5]), int(std::strlen(argv[5])));
  XSizeHints size{};
  size.flags = USPosition | USSize;
  size.x = x;
  size.y = y;
  size.width = width;
  size.height = height;
  XSetWMNormalHints(display, window, &size);
  XWMHints hints{};
  hints.flags = InputHint | StateHint;
  hints.input = True;
  hints.initial_state = NormalState;
  XSetWMHints(display, window, &hints);

  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      pixels[size_t(row) * size_t(width) + size_t(column)] = ol::test::knownPatternPixel(column, row);
  XImage* image = XCreateImage(display, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()), unsigned(width),
                               unsigned(height), 32, width * 4);
  image->byte_order = LSBFirst;
  const GC gc = XCreateGC(display, window, 0, nullptr);

  XMapWindow(display, window);
  bool told = false, waited = false;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != Expose) continue;
    const XExposeEvent& e = event.xexpose;
    // Once for the parts the server tells of together.
    if (told && delayMs > 0 && !waited) usleep(useconds_t(delayMs) * 1000);
    waited = e.count > 0;
    XPutImage(display, window, gc, image, e.x, e.y, e.x, e.y, unsigned(e.width), unsigned(e.height));
    if (e.count == 0) XFlush(display);
    if (e.count == 0 && !told) {
      XSync(display, False);
      told = true;
      std::printf("shown %lu\n", window);
      std::fflush(stdout);
    }
  }
}
