// Xlib and XFixes calls of the X11 window system. No Qt header here.
#include "platform/x11/XNative.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <thread>
#include <utility>

namespace ol::x11::native {

struct Connection {
  Display* display = nullptr;
  Window root = 0;
  int screen = 0;
  unsigned numLockMask = 0;
  bool hasXFixes = false;
  bool hasShape = false;
  // Grabs go through memory shared with the server where it offers that
  // (a local display): a whole screen then needs no trip through the socket.
  bool hasShm = false;
  XShmSegmentInfo shmSegment{};
  XImage* shmImage = nullptr; // of the last grab's size, kept for the next
  Atom netActiveWindow = 0;
  Atom netSupportingWmCheck = 0;
  Atom netClientListStacking = 0;
  Atom netClientList = 0;
  Atom netFrameExtents = 0;
  Atom wmState = 0;
  Atom netWmName = 0;
  Atom utf8String = 0;
  // A window of this connection's own, never shown, whose property changes
  // tell the server's time.
  Window clockWindow = 0;
  // The server's time of the latest grabbed key press read.
  unsigned long lastKeyPressTime = 0;
  // The drawing on the screen, reported (DAMAGE) while windows are watched
  // leaving it.
  bool hasDamage = false;
  int damageEventBase = 0;
  Damage damage = 0;
  std::vector<Window> watched;
  // Read and not yet taken; drawing is kept only once a watched window has
  // gone, what came before it being of no use.
  std::vector<ScreenChange> changes;
  bool keepDrawing = false;
};

namespace {

// X errors are reported through one process-wide handler; while a trap is
// alive the handler records the error instead of ending the process.
int gTrappedError = 0;
int recordError(Display*, XErrorEvent* e) {
  if (gTrappedError == 0) gTrappedError = e->error_code;
  return 0;
}

class ErrorTrap {
public:
  explicit ErrorTrap(Display* d) : display(d) {
    XSync(display, False);
    gTrappedError = 0;
    previous = XSetErrorHandler(recordError);
  }
  ~ErrorTrap() {
    XSync(display, False);
    XSetErrorHandler(previous);
  }
  // Waits for the server's answer; the first error since the trap was set.
  int error() {
    XSync(display, False);
    return gTrappedError;
  }

private:
  Display* display;
  XErrorHandler previous = nullptr;
};

unsigned findNumLockMask(Display* d) {
  const KeyCode numLock = XKeysymToKeycode(d, XK_Num_Lock);
  if (numLock == 0) return 0;
  XModifierKeymap* map = XGetModifierMapping(d);
  if (!map) return 0;
  unsigned mask = 0;
  for (int mod = 0; mod < 8; ++mod)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (map->modifiermap[mod * map->max_keypermod + k] == numLock) mask = 1u << mod;
  XFreeModifiermap(map);
  return mask;
}

// Windows virtual keys that have no simple range rule.
struct VkSym {
  unsigned vk;
  KeySym sym;
};
constexpr VkSym kKeys[] = {
    {0x08, XK_BackSpace},    {0x09, XK_Tab},          {0x0D, XK_Return},      {0x13, XK_Pause},
    {0x14, XK_Caps_Lock},    {0x1B, XK_Escape},       {0x20, XK_space},       {0x21, XK_Prior},
    {0x22, XK_Next},         {0x23, XK_End},          {0x24, XK_Home},        {0x25, XK_Left},
    {0x26, XK_Up},           {0x27, XK_Right},        {0x28, XK_Down},        {0x2C, XK_Print},
    {0x2D, XK_Insert},       {0x2E, XK_Delete},       {0x5D, XK_Menu},        {0x6A, XK_KP_Multiply},
    {0x6B, XK_KP_Add},       {0x6C, XK_KP_Separator}, {0x6D, XK_KP_Subtract}, {0x6E, XK_KP_Decimal},
    {0x6F, XK_KP_Divide},    {0x90, XK_Num_Lock},     {0x91, XK_Scroll_Lock}, {0xBA, XK_semicolon},
    {0xBB, XK_equal},        {0xBC, XK_comma},        {0xBD, XK_minus},       {0xBE, XK_period},
    {0xBF, XK_slash},        {0xC0, XK_grave},        {0xDB, XK_bracketleft}, {0xDC, XK_backslash},
    {0xDD, XK_bracketright}, {0xDE, XK_apostrophe},
};

KeySym keysymOf(unsigned vk) {
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
  if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
  for (const VkSym& k : kKeys)
    if (k.vk == vk) return k.sym;
  return NoSymbol;
}

Window topLevelOf(Connection* c, Window w) {
  // Climb to the child of the root that contains the window.
  while (w && w != c->root) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(c->display, w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == c->root) return w;
    w = parent;
  }
  return 0;
}

int channelShift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

uint32_t channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  const unsigned long v = (pixel & mask) >> channelShift(mask);
  const unsigned long max = mask >> channelShift(mask);
  return static_cast<uint32_t>(max ? v * 255 / max : 0);
}

// Grabs of at least this many pixels go through the shared image.
constexpr int64_t kShmMinPixels = 512 * 512;

bool keptShmImageFits(const Connection* c, int width, int height) {
  return c->shmImage && c->shmImage->width == width && c->shmImage->height == height;
}

void releaseShmImage(Connection* c) {
  if (!c->shmImage) return;
  XShmDetach(c->display, &c->shmSegment);
  XSync(c->display, False);
  shmdt(c->shmSegment.shmaddr);
  c->shmImage->data = nullptr;
  XDestroyImage(c->shmImage);
  c->shmImage = nullptr;
  c->shmSegment = XShmSegmentInfo{};
}

} // namespace

Connection* openConnection(const char* displayName) {
  Display* d = XOpenDisplay(displayName);
  if (!d) return nullptr;
  auto* c = new Connection;
  c->display = d;
  c->screen = DefaultScreen(d);
  c->root = RootWindow(d, c->screen);
  c->numLockMask = findNumLockMask(d);
  int eventBase = 0, errorBase = 0;
  c->hasXFixes = XFixesQueryExtension(d, &eventBase, &errorBase);
  c->hasShape = XShapeQueryExtension(d, &eventBase, &errorBase);
  c->hasShm = XShmQueryExtension(d);
  int damageErrorBase = 0;
  c->hasDamage = XDamageQueryExtension(d, &c->damageEventBase, &damageErrorBase);
  c->netActiveWindow = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  c->netSupportingWmCheck = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  c->netClientListStacking = XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False);
  c->netClientList = XInternAtom(d, "_NET_CLIENT_LIST", False);
  c->netFrameExtents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
  c->wmState = XInternAtom(d, "WM_STATE", False);
  c->netWmName = XInternAtom(d, "_NET_WM_NAME", False);
  c->utf8String = XInternAtom(d, "UTF8_STRING", False);
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  c->clockWindow = XCreateWindow(d, c->root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &attributes);
  return c;
}

void closeConnection(Connection* c) {
  if (!c) return;
  releaseShmImage(c);
  if (c->damage) XDamageDestroy(c->display, c->damage);
  if (c->clockWindow) XDestroyWindow(c->display, c->clockWindow);
  XCloseDisplay(c->display);
  delete c;
}

int connectionFd(Connection* c) { return ConnectionNumber(c->display); }

bool screenSize(Connection* c, int& width, int& height) {
  width = DisplayWidth(c->display, c->screen);
  height = DisplayHeight(c->display, c->screen);
  return true;
}

namespace {

// The window a window property names; 0 when it names none or the window
// it is read from has gone.
Window windowNamedBy(Connection* c, Window of, Atom property) {
  ErrorTrap trap(c->display);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(c->display, of, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (type == XA_WINDOW && format == 32 && count == 1) named = reinterpret_cast<Window*>(data)[0];
    XFree(data);
  }
  return trap.error() ? 0 : named;
}

// Whether a window manager runs: it names a window of its own on the root,
// which names itself (the EWMH's check). What a manager that has gone left
// on the root stays there while any client keeps the server from resetting:
// its _NET_ACTIVE_WINDOW names a window of a program long gone or, the id
// taken again, another program's.
bool managerRuns(Connection* c) {
  const Window check = windowNamedBy(c, c->root, c->netSupportingWmCheck);
  return check && windowNamedBy(c, check, c->netSupportingWmCheck) == check;
}

bool windowExists(Connection* c, Window window) {
  ErrorTrap trap(c->display);
  XWindowAttributes attributes;
  return XGetWindowAttributes(c->display, window, &attributes) && !trap.error();
}

} // namespace

unsigned long activeWindow(Connection* c) {
  if (managerRuns(c)) {
    const Window active = windowNamedBy(c, c->root, c->netActiveWindow);
    if (active && windowExists(c, active)) return active;
  }
  // No window manager keeps the property: the top-level window with the focus.
  ErrorTrap trap(c->display);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(c->display, &focus, &revert);
  if (focus == None || focus == PointerRoot) return 0;
  const Window top = topLevelOf(c, focus);
  return trap.error() ? 0 : top;
}

namespace {

// How long a window manager may take to take a window in, or to make it
// active: moments, unless it refuses.
constexpr auto kManagerWait = std::chrono::milliseconds(1000);

enum class Waited { Ready, TimedOut, Ended };

// Asks `ready` again every few milliseconds, the program going on with its
// work in between, until it holds or `limit` has passed, or `pause` ends
// the wait.
Waited waitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit, const Pause& pause) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end) return Waited::TimedOut;
    if (!pause()) return Waited::Ended;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return Waited::Ready;
}

bool isViewable(Connection* c, Window window) {
  ErrorTrap trap(c->display);
  XWindowAttributes attributes{};
  return XGetWindowAttributes(c->display, window, &attributes) && !trap.error() && attributes.map_state == IsViewable;
}

// A client of a window manager: the manager has marked it with WM_STATE.
// The caller traps the errors of a window that has gone.
bool isManagedClient(Connection* c, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(c->display, window, c->wmState, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success)
    return false;
  if (data) XFree(data);
  return type != None;
}

bool isManaged(Connection* c, Window window) {
  ErrorTrap trap(c->display);
  const bool managed = isManagedClient(c, window);
  return managed && !trap.error();
}

// The active window is `window`, or a window that stands for it (its box,
// to which the manager hands the keyboard instead).
bool activeFor(Connection* c, Window window) {
  const Window active = activeWindow(c);
  if (active == window) return true;
  ErrorTrap trap(c->display);
  Window owner = 0;
  return active && XGetTransientForHint(c->display, active, &owner) && !trap.error() && owner == window;
}

} // namespace

bool activateWindow(Connection* c, unsigned long window, unsigned long userTime, bool beingShown, const Pause& pause) {
  if (!window) return false;
  XWindowAttributes attributes{};
  {
    ErrorTrap trap(c->display);
    if (!XGetWindowAttributes(c->display, window, &attributes) || trap.error()) return false;
  }
  const Time time = userTime ? userTime : CurrentTime;
  if (!attributes.override_redirect && managerRuns(c)) {
    // A window just shown is the manager's to map: a request before it has
    // taken the window in goes unheard, and a manager that keeps the
    // keyboard where the user works stacks the new window below that one.
    if (beingShown &&
        waitFor([&] { return isManaged(c, window) && isViewable(c, window); }, kManagerWait, pause) == Waited::Ended)
      return false;
    if (isManaged(c, window)) {
      // As a pager asks, with the time of the user's input that called the
      // window: a manager that weighs requests against what the user did
      // last grants it, since the user did nothing after it.
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = c->netActiveWindow;
      event.xclient.format = 32;
      event.xclient.data.l[0] = 2;
      event.xclient.data.l[1] = static_cast<long>(time);
      event.xclient.data.l[2] = static_cast<long>(activeWindow(c));
      {
        ErrorTrap trap(c->display);
        XSendEvent(c->display, c->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
      }
      // The manager names the window active once it has raised it and given
      // it the keyboard; whoever asks which window is in front next (to give
      // the keyboard back after showing a window of its own) reads that.
      switch (waitFor([&] { return activeFor(c, window); }, kManagerWait, pause)) {
      case Waited::Ready:
        return true;
      case Waited::Ended:
        return false;
      case Waited::TimedOut:
        break;
      }
    }
  }
  // No manager, or one that did not do it: raised, and given the keyboard
  // unless the user gave it to another window after that input.
  ErrorTrap trap(c->display);
  XRaiseWindow(c->display, window);
  if (isViewable(c, window)) XSetInputFocus(c->display, window, RevertToParent, time);
  return !trap.error();
}

unsigned long lastKeyPressTime(Connection* c) { return c->lastKeyPressTime; }

unsigned long serverTime(Connection* c) {
  // An empty append changes nothing but is a change, whose notice carries
  // the server's time.
  XChangeProperty(c->display, c->clockWindow, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  XWindowEvent(c->display, c->clockWindow, PropertyChangeMask, &event);
  return event.xproperty.time;
}

namespace {

std::vector<unsigned long> windowList(Connection* c, Atom property) {
  std::vector<unsigned long> out;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(c->display, c->root, property, 0, 65536, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (type == XA_WINDOW && format == 32) {
      const auto* windows = reinterpret_cast<Window*>(data);
      out.assign(windows, windows + count);
    }
    XFree(data);
  }
  return out;
}

std::vector<unsigned long> children(Connection* c, Window window) {
  std::vector<unsigned long> out;
  Window root = 0, parent = 0;
  Window* list = nullptr;
  unsigned n = 0;
  if (XQueryTree(c->display, window, &root, &parent, &list, &n)) {
    out.assign(list, list + n);
    if (list) XFree(list);
  }
  return out;
}

// _NET_FRAME_EXTENTS: left, right, top, bottom; false when it is not set.
bool frameExtents(Connection* c, Window window, long extents[4]) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool ok = false;
  if (XGetWindowProperty(c->display, window, c->netFrameExtents, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (type == XA_CARDINAL && format == 32 && count == 4) {
      const auto* values = reinterpret_cast<long*>(data);
      ok = true;
      for (int i = 0; i < 4; ++i) {
        // A manager's nonsense (negative or huge) counts as no frame.
        if (values[i] < 0 || values[i] > 1000) ok = false;
        extents[i] = values[i];
      }
    }
    XFree(data);
  }
  return ok;
}

} // namespace

std::vector<unsigned long> stackedTopLevels(Connection* c) {
  ErrorTrap trap(c->display);
  // The root's children are in the server's stacking order, and they are
  // what the screen shows: frames, and windows no manager handles (menus,
  // tips, a desktop without a manager).
  std::vector<unsigned long> out = children(c, c->root);
  std::vector<unsigned long> clients = windowList(c, c->netClientListStacking);
  if (clients.empty()) clients = windowList(c, c->netClientList);
  if (clients.empty()) return out;
  std::map<unsigned long, unsigned long> clientOfFrame;
  for (unsigned long client : clients)
    if (const Window frame = topLevelOf(c, client)) clientOfFrame.emplace(frame, client);
  for (unsigned long& w : out)
    if (const auto it = clientOfFrame.find(w); it != clientOfFrame.end()) w = it->second;
  return out;
}

bool windowGeometry(Connection* c, unsigned long window, Geometry& out) {
  ErrorTrap trap(c->display);
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(c->display, window, &attrs)) return false;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(c->display, window, c->root, 0, 0, &x, &y, &child)) return false;
  if (trap.error()) return false;
  out.x = x;
  out.y = y;
  out.width = attrs.width;
  out.height = attrs.height;
  out.viewable = attrs.map_state == IsViewable && attrs.c_class != InputOnly;
  return true;
}

bool outerWindow(Connection* c, unsigned long window, OuterWindow& out) {
  Geometry own;
  if (!windowGeometry(c, window, own)) return false;
  ErrorTrap trap(c->display);
  const bool client = isManagedClient(c, window);
  Window frame = window;
  if (client)
    if (const Window top = topLevelOf(c, window)) frame = top;
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(c->display, frame, &attrs)) return false;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(c->display, frame, c->root, 0, 0, &x, &y, &child) || trap.error()) return false;
  const int border = attrs.border_width;
  out.outer = {x - border, y - border, attrs.width + 2 * border, attrs.height + 2 * border, own.viewable};
  out.drawable = frame;
  out.insideLeft = out.insideTop = border;
  out.insideWidth = attrs.width;
  out.insideHeight = attrs.height;
  long extents[4];
  if (client && frame == window && frameExtents(c, window, extents)) {
    // The manager draws a frame without a window of its own around the
    // client: the frame is the extents round it.
    out.outer.x -= static_cast<int>(extents[0]);
    out.outer.y -= static_cast<int>(extents[2]);
    out.outer.width += static_cast<int>(extents[0] + extents[1]);
    out.outer.height += static_cast<int>(extents[2] + extents[3]);
    out.insideLeft += static_cast<int>(extents[0]);
    out.insideTop += static_cast<int>(extents[2]);
  }
  return true;
}

std::string windowClass(Connection* c, unsigned long window) {
  ErrorTrap trap(c->display);
  XClassHint hint{nullptr, nullptr};
  std::string out;
  if (XGetClassHint(c->display, window, &hint)) {
    if (hint.res_class) out = hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  return out;
}

std::string windowTitle(Connection* c, unsigned long window) {
  ErrorTrap trap(c->display);
  std::string out;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(c->display, window, c->netWmName, 0, 4096, False, c->utf8String, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (type == c->utf8String && format == 8) out.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (!out.empty()) return out;
  char* name = nullptr;
  if (XFetchName(c->display, window, &name) && name) {
    out = name;
    XFree(name);
  }
  return out;
}

bool pointerPosition(Connection* c, int& x, int& y) {
  Window root = 0, child = 0;
  int wx = 0, wy = 0;
  unsigned mask = 0;
  return XQueryPointer(c->display, c->root, &root, &child, &x, &y, &wx, &wy, &mask);
}

bool cursorImage(Connection* c, CursorPixels& out) {
  if (!c->hasXFixes) return false;
  XFixesCursorImage* img = XFixesGetCursorImage(c->display);
  if (!img) return false;
  out.width = img->width;
  out.height = img->height;
  out.xHot = img->xhot;
  out.yHot = img->yhot;
  const size_t n = static_cast<size_t>(img->width) * img->height;
  out.argb.resize(n);
  // The pixels come as unsigned longs, 32 bits of ARGB in each.
  for (size_t i = 0; i < n; ++i)
    out.argb[i] = static_cast<uint32_t>(img->pixels[i]);
  XFree(img);
  return true;
}

namespace {

// The shared image for a grab of this size: the kept one, or a new one.
// Null where the server cannot share memory with us (a remote display).
XImage* shmImageFor(Connection* c, int width, int height) {
  if (!c->hasShm) return nullptr;
  if (keptShmImageFits(c, width, height)) return c->shmImage;
  releaseShmImage(c);
  XImage* img = XShmCreateImage(c->display, DefaultVisual(c->display, c->screen),
                                static_cast<unsigned>(DefaultDepth(c->display, c->screen)), ZPixmap, nullptr,
                                &c->shmSegment, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!img) return nullptr;
  const size_t bytes = static_cast<size_t>(img->bytes_per_line) * static_cast<size_t>(height);
  c->shmSegment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (c->shmSegment.shmid < 0) {
    XDestroyImage(img);
    return nullptr;
  }
  void* memory = shmat(c->shmSegment.shmid, nullptr, 0);
  bool attached = false;
  if (memory != reinterpret_cast<void*>(-1)) {
    c->shmSegment.shmaddr = img->data = static_cast<char*>(memory);
    c->shmSegment.readOnly = False;
    ErrorTrap trap(c->display);
    attached = XShmAttach(c->display, &c->shmSegment) && trap.error() == 0;
  }
  // Marked for removal at once: it goes when both sides have let it go,
  // even if the program ends abruptly.
  shmctl(c->shmSegment.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (memory != reinterpret_cast<void*>(-1)) shmdt(memory);
    img->data = nullptr;
    XDestroyImage(img);
    c->shmSegment = XShmSegmentInfo{};
    // The server cannot reach our memory: the socket it is from now on.
    c->hasShm = false;
    return nullptr;
  }
  c->shmImage = img;
  return img;
}

// The image's pixels as opaque 0xFFRRGGBB, row by row.
void convertImage(XImage* img, int width, int height, const PixelRows& out) {
  const bool direct = img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
                      img->blue_mask == 0xFF && img->byte_order == LSBFirst;
  for (int row = 0; row < height; ++row) {
    uint32_t* dst = out.pixels + static_cast<size_t>(row) * out.stride;
    if (direct) {
      const char* line = img->data + static_cast<size_t>(row) * img->bytes_per_line;
      for (int i = 0; i < width; ++i) {
        uint32_t src;
        std::memcpy(&src, line + static_cast<size_t>(i) * 4, 4);
        dst[i] = src | 0xFF000000u;
      }
      continue;
    }
    for (int col = 0; col < width; ++col) {
      const unsigned long p = XGetPixel(img, col, row);
      dst[col] = 0xFF000000u | (channel(p, img->red_mask) << 16) | (channel(p, img->green_mask) << 8) |
                 channel(p, img->blue_mask);
    }
  }
}

// `viaShm`: the grab may go through the kept shared image (the screen's;
// a window's own pixels of ever other sizes would only keep replacing it).
bool grabDrawable(Connection* c, Drawable drawable, int x, int y, int width, int height, const PixelRows& out,
                  bool viaShm) {
  if (width <= 0 || height <= 0) return false;
  // Small pictures come as quickly through the socket; the kept image is
  // for the large ones, a whole screen at each capture.
  XImage* shared = viaShm && int64_t(width) * height >= kShmMinPixels ? shmImageFor(c, width, height) : nullptr;
  if (shared) {
    ErrorTrap trap(c->display);
    if (XShmGetImage(c->display, drawable, shared, x, y, AllPlanes) && trap.error() == 0) {
      convertImage(shared, width, height, out);
      return true;
    }
  }
  ErrorTrap trap(c->display);
  XImage* img = XGetImage(c->display, drawable, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                          AllPlanes, ZPixmap);
  if (!img) return false;
  convertImage(img, width, height, out);
  XDestroyImage(img);
  return trap.error() == 0;
}

} // namespace

void prepareGrab(Connection* c, int width, int height) {
  // Once is enough: the kept image stays ready.
  if (width <= 0 || height <= 0 || int64_t(width) * height < kShmMinPixels || keptShmImageFits(c, width, height))
    return;
  if (XImage* shared = shmImageFor(c, width, height)) {
    ErrorTrap trap(c->display);
    XShmGetImage(c->display, c->root, shared, 0, 0, AllPlanes);
    // Our side's pages too.
    volatile char sink = 0;
    for (size_t i = 0; i < static_cast<size_t>(shared->bytes_per_line) * height; i += 4096)
      sink = sink + shared->data[i];
  }
}

bool grabRect(Connection* c, int x, int y, int width, int height, const PixelRows& out) {
  return grabDrawable(c, c->root, x, y, width, height, out, true);
}

bool grabWindowRect(Connection* c, unsigned long window, int x, int y, int width, int height, const PixelRows& out) {
  return grabDrawable(c, window, x, y, width, height, out, false);
}

bool windowShape(Connection* c, unsigned long window, std::vector<int>& rects) {
  rects.clear();
  if (!c->hasShape) return false;
  ErrorTrap trap(c->display);
  Bool boundingShaped = False, clipShaped = False;
  int xb = 0, yb = 0, xc = 0, yc = 0;
  unsigned wb = 0, hb = 0, wc = 0, hc = 0;
  if (!XShapeQueryExtents(c->display, window, &boundingShaped, &xb, &yb, &wb, &hb, &clipShaped, &xc, &yc, &wc, &hc) ||
      trap.error() || !boundingShaped)
    return false;
  int count = 0, ordering = 0;
  XRectangle* r = XShapeGetRectangles(c->display, window, ShapeBounding, &count, &ordering);
  if (trap.error()) {
    if (r) XFree(r);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    rects.push_back(r[i].x);
    rects.push_back(r[i].y);
    rects.push_back(r[i].width);
    rects.push_back(r[i].height);
  }
  if (r) XFree(r);
  return true;
}

std::vector<unsigned long> childWindows(Connection* c, unsigned long window) {
  ErrorTrap trap(c->display);
  std::vector<unsigned long> out = children(c, window);
  if (trap.error()) out.clear();
  return out;
}

bool keysymDown(Connection* c, unsigned long keysym, bool& down) {
  const KeyCode code = XKeysymToKeycode(c->display, static_cast<KeySym>(keysym));
  if (code == 0) return false;
  char keys[32] = {};
  XQueryKeymap(c->display, keys);
  down = (keys[code / 8] >> (code % 8)) & 1;
  return true;
}

std::vector<unsigned long> keysymsOf(SidedKey key) {
  switch (key) {
  case SidedKey::LeftShift:
    return {XK_Shift_L};
  case SidedKey::RightShift:
    return {XK_Shift_R};
  case SidedKey::LeftControl:
    return {XK_Control_L};
  case SidedKey::RightControl:
    return {XK_Control_R};
  case SidedKey::LeftAlt:
    return {XK_Alt_L};
  case SidedKey::RightAlt:
    return {XK_Alt_R, XK_ISO_Level3_Shift};
  }
  return {};
}

bool resolveKey(Connection* c, unsigned virtualKey, unsigned winModifiers, KeyCombo& out) {
  const KeySym sym = keysymOf(virtualKey);
  if (sym == NoSymbol) return false;
  const KeyCode code = XKeysymToKeycode(c->display, sym);
  if (code == 0) return false;
  unsigned mods = 0;
  if (winModifiers & 0x1) mods |= Mod1Mask;
  if (winModifiers & 0x2) mods |= ControlMask;
  if (winModifiers & 0x4) mods |= ShiftMask;
  if (winModifiers & 0x8) mods |= Mod4Mask;
  out.keycode = code;
  out.modifiers = mods;
  return true;
}

namespace {
std::vector<unsigned> lockVariants(Connection* c) {
  std::vector<unsigned> v{0, LockMask};
  if (c->numLockMask) {
    v.push_back(c->numLockMask);
    v.push_back(c->numLockMask | LockMask);
  }
  return v;
}
} // namespace

bool grabKey(Connection* c, const KeyCombo& key) {
  const auto variants = lockVariants(c);
  bool refused = false;
  {
    ErrorTrap trap(c->display);
    for (unsigned v : variants)
      XGrabKey(c->display, static_cast<int>(key.keycode), key.modifiers | v, c->root, False, GrabModeAsync,
               GrabModeAsync);
    refused = trap.error() != 0;
  }
  if (refused) ungrabKey(c, key); // the variants that succeeded
  return !refused;
}

void ungrabKey(Connection* c, const KeyCombo& key) {
  ErrorTrap trap(c->display);
  for (unsigned v : lockVariants(c))
    XUngrabKey(c->display, static_cast<int>(key.keycode), key.modifiers | v, c->root);
}

namespace {

// More than a screen's worth of drawing reports, which only a screen
// painted over and over again makes: it is painted, whole.
constexpr size_t kMaxChanges = 65536;

// Keeps what a watch needs of an event other than a key press.
void noteScreenChange(Connection* c, const XEvent& e) {
  if (c->hasDamage && e.type == c->damageEventBase + XDamageNotify) {
    if (!c->keepDrawing) return;
    const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
    if (c->changes.size() >= kMaxChanges) {
      int width = 0, height = 0;
      screenSize(c, width, height);
      c->changes.clear();
      c->changes.push_back({0, 0, 0, width, height});
      return;
    }
    c->changes.push_back({0, d.area.x, d.area.y, d.area.width, d.area.height});
    return;
  }
  Window gone = 0;
  if (e.type == UnmapNotify) gone = e.xunmap.window;
  if (e.type == DestroyNotify) gone = e.xdestroywindow.window;
  if (!gone || std::find(c->watched.begin(), c->watched.end(), gone) == c->watched.end()) return;
  c->changes.push_back({gone, 0, 0, 0, 0});
  c->keepDrawing = true;
}

} // namespace

bool watchWindow(Connection* c, unsigned long window) {
  if (!c->hasDamage || !window) return false;
  if (std::find(c->watched.begin(), c->watched.end(), window) != c->watched.end()) return true;
  ErrorTrap trap(c->display);
  XSelectInput(c->display, window, StructureNotifyMask);
  if (!c->damage) c->damage = XDamageCreate(c->display, c->root, XDamageReportRawRectangles);
  if (trap.error()) {
    if (c->watched.empty() && c->damage) {
      XDamageDestroy(c->display, c->damage);
      c->damage = 0;
    }
    return false;
  }
  c->watched.push_back(window);
  return true;
}

void unwatchWindow(Connection* c, unsigned long window) {
  const auto it = std::find(c->watched.begin(), c->watched.end(), window);
  if (it == c->watched.end()) return;
  c->watched.erase(it);
  ErrorTrap trap(c->display);
  // The window may have gone: the trap takes the error.
  XSelectInput(c->display, window, NoEventMask);
  if (!c->watched.empty()) return;
  XDamageDestroy(c->display, c->damage);
  c->damage = 0;
  c->keepDrawing = false;
  c->changes.clear();
}

std::vector<ScreenChange> takeScreenChanges(Connection* c, int waitMs) {
  if (XPending(c->display) == 0 && c->changes.empty() && waitMs > 0) {
    pollfd fd{ConnectionNumber(c->display), POLLIN, 0};
    poll(&fd, 1, waitMs);
  }
  // Key presses read here wait in Xlib's queue for the hot keys' reader.
  std::vector<XEvent> keys;
  while (XPending(c->display) > 0) {
    XEvent e;
    XNextEvent(c->display, &e);
    if (e.type == KeyPress)
      keys.push_back(e);
    else
      noteScreenChange(c, e);
  }
  for (auto it = keys.rbegin(); it != keys.rend(); ++it)
    XPutBackEvent(c->display, &*it);
  return std::exchange(c->changes, {});
}

std::vector<KeyCombo> takeKeyPresses(Connection* c) {
  std::vector<KeyCombo> out;
  while (XPending(c->display) > 0) {
    XEvent e;
    XNextEvent(c->display, &e);
    if (e.type != KeyPress) {
      noteScreenChange(c, e);
      continue;
    }
    c->lastKeyPressTime = e.xkey.time;
    const unsigned state =
        e.xkey.state & ~(LockMask | c->numLockMask) & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
    out.push_back({e.xkey.keycode, state});
  }
  return out;
}

bool hasQueuedEvents(Connection* c) { return XEventsQueued(c->display, QueuedAlready) > 0; }

} // namespace ol::x11::native
