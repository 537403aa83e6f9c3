/*
 * Sends a key through XTest and times the first difference in a row of screen pixels. pressKey
 * stands alone, while a RowWatch starts its thread on construction and leaves it idling until
 * arm() stores a baseline. From then on run() compares fresh reads with that baseline and latches
 * the first difference, which changed() reports until the next arm().
 */
#include "bench/support/XInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace ol::bench::x11 {

bool pressKey(const char* keysymName, Clock::time_point& sent) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  const KeySym sym = XStringToKeysym(keysymName);
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  const bool ok = code != 0 && XTestQueryExtension(display, &event, &error, &major, &minor);
  if (ok) {
    // Taken before the press is handed to Xlib, so a delay measured from it includes delivery to
    // the server.
    sent = Clock::now();
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    // Xlib buffers requests; this flushes both events and waits until the server has processed
    // them, before the connection closes.
    XSync(display, False);
  }
  XCloseDisplay(display);
  return ok;
}

struct RowWatch::Native {
  Display* display = nullptr;
  std::atomic<bool> bStop{false};
};

namespace {

// The row's pixels, or empty when the server would not give them.
std::vector<uint32_t> readRow(Display* display, int y, int x0, int x1) {
  std::vector<uint32_t> row;
  // x1 is exclusive: x0 = 10 and x1 = 14 read four pixels, 10 to 13.
  XImage* image = XGetImage(display, DefaultRootWindow(display), x0, y, unsigned(x1 - x0), 1, AllPlanes, ZPixmap);
  if (!image) return row;
  row.reserve(size_t(x1 - x0));
  for (int x = 0; x < x1 - x0; ++x)
    row.push_back(uint32_t(XGetPixel(image, x, 0)));
  XDestroyImage(image);
  return row;
}

} // namespace

RowWatch::RowWatch(int y, int x0, int x1) : pNative(std::make_unique<Native>()), nY(y), nX0(x0), nX1(x1) {
  pNative->display = XOpenDisplay(nullptr);
  bOk = pNative->display != nullptr && x1 > x0;
  if (bOk) tWatcher = std::thread([this] { run(); });
}

RowWatch::~RowWatch() {
  pNative->bStop = true;
  // The thread reads through this display, so it must have ended before the connection is closed.
  if (tWatcher.joinable()) tWatcher.join();
  if (pNative->display) XCloseDisplay(pNative->display);
}

void RowWatch::arm() {
  // The baseline is read on a connection of its own: the watcher owns its.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  std::vector<uint32_t> row = readRow(display, nY, nX0, nX1);
  XCloseDisplay(display);
  const std::lock_guard<std::mutex> lock(mBaseline);
  vBaseline = std::move(row);
  bChanged = false;
  bArmed = true;
}

void RowWatch::disarm() { bArmed = false; }

bool RowWatch::changed(Clock::time_point& when) const {
  if (!bChanged) return false;
  when = Clock::time_point(Clock::duration(nChangedAt.load()));
  return true;
}

void RowWatch::run() {
  while (!pNative->bStop) {
    if (!bArmed || bChanged) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      continue;
    }
    const std::vector<uint32_t> row = readRow(pNative->display, nY, nX0, nX1);
    const Clock::time_point now = Clock::now();
    const std::lock_guard<std::mutex> lock(mBaseline);
    if (bArmed && !row.empty() && row != vBaseline) {
      // The time is stored before the flag, so a caller that sees bChanged set also finds its
      // time.
      nChangedAt = now.time_since_epoch().count();
      bChanged = true;
    }
    // A short rest keeps the watcher from starving the program it watches.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

} // namespace ol::bench::x11
