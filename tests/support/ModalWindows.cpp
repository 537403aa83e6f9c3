// Xlib only: no Qt header here (its macros clash with Qt's names).
#include "tests/support/ModalWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <set>

namespace ol::test {

namespace {

// A window that goes while it is read is one fewer to report, not an error
// that ends the test program.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// A property of this type: its 32-bit items (windows, atoms, cardinals) or
// its text; both empty when it is not there.
struct Property {
  std::vector<unsigned long> items;
  std::string text;
};
Property property(Display* d, ::Window w, Atom name, Atom type) {
  Property out;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, name, 0, 4096, False, type, &actual, &format, &count, &after, &data) != Success)
    return out;
  if (data && actual == type && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    out.items.assign(values, values + count);
  }
  if (data && actual == type && format == 8) out.text.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  return out;
}
std::vector<unsigned long> items(Display* d, ::Window w, Atom name, Atom type) {
  return property(d, w, name, type).items;
}
std::string text(Display* d, ::Window w, Atom name, Atom type) { return property(d, w, name, type).text; }

bool has(const std::vector<unsigned long>& list, unsigned long item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

ModalWindows::ModalWindows() { pDisplay = XOpenDisplay(nullptr); }

ModalWindows::~ModalWindows() {
  if (pDisplay) XCloseDisplay(static_cast<Display*>(pDisplay));
}

std::vector<ModalWindows::Window> ModalWindows::of(const std::vector<long>& pids) {
  std::vector<Window> out;
  auto* d = static_cast<Display*>(pDisplay);
  if (!d || pids.empty()) return out;
  const auto previous = XSetErrorHandler(ignoreError);
  const ::Window root = DefaultRootWindow(d);
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  const Atom typeAtom = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  const Atom dialogAtom = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  const Atom stateAtom = XInternAtom(d, "_NET_WM_STATE", False);
  const Atom modalAtom = XInternAtom(d, "_NET_WM_STATE_MODAL", False);
  const Atom nameAtom = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8Atom = XInternAtom(d, "UTF8_STRING", False);
  // The clients a manager keeps (framed), and, without a manager, the
  // root's own children.
  std::set<::Window> candidates;
  for (unsigned long w : items(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW))
    candidates.insert(w);
  ::Window rootOut = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(d, root, &rootOut, &parent, &children, &count) && children) {
    candidates.insert(children, children + count);
    XFree(children);
  }
  for (::Window w : candidates) {
    const std::vector<unsigned long> pid = items(d, w, pidAtom, XA_CARDINAL);
    if (pid.size() != 1 || std::find(pids.begin(), pids.end(), long(pid[0])) == pids.end()) continue;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) continue;
    if (!has(items(d, w, typeAtom, XA_ATOM), dialogAtom) || !has(items(d, w, stateAtom, XA_ATOM), modalAtom)) continue;
    std::string caption = text(d, w, nameAtom, utf8Atom);
    if (caption.empty()) caption = text(d, w, XA_WM_NAME, XA_STRING);
    out.push_back(Window{w, long(pid[0]), caption});
  }
  XSync(d, False);
  XSetErrorHandler(previous);
  return out;
}

} // namespace ol::test
