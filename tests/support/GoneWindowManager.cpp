// Xlib only: no Qt header here (its macros clash with Qt's names).
#include "tests/support/GoneWindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace ol::test {

namespace {
// A root property as it was: absent, or its type, format and items.
struct Property {
  Atom name = 0;
  bool present = false;
  Atom type = 0;
  int format = 0;
  std::vector<long> items;
};

Property readProperty(Display* d, Window w, Atom name) {
  Property p;
  p.name = name;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, name, 0, 1024, False, AnyPropertyType, &p.type, &p.format, &count, &after, &data) ==
          Success &&
      data) {
    p.present = p.type != None;
    if (p.format == 32) p.items.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    XFree(data);
  }
  return p;
}

void restoreProperty(Display* d, Window w, const Property& p) {
  if (!p.present || p.format != 32) {
    XDeleteProperty(d, w, p.name);
    return;
  }
  XChangeProperty(d, w, p.name, p.type, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(p.items.data()),
                  static_cast<int>(p.items.size()));
}

void setWindowProperty(Display* d, Window on, Atom name, Window value) {
  XChangeProperty(d, on, name, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
}
} // namespace

struct GoneWindowManager::Saved {
  Property check;
  Property active;
  std::vector<Window> live;
};

GoneWindowManager::GoneWindowManager(Active active, bool managerRuns) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  pDisplay = d;
  pSaved = new Saved;
  const Window root = DefaultRootWindow(d);
  const Atom checkAtom = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  const Atom activeAtom = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  pSaved->check = readProperty(d, root, checkAtom);
  pSaved->active = readProperty(d, root, activeAtom);

  auto makeWindow = [&] { return XCreateSimpleWindow(d, root, -50, -50, 10, 10, 0, 0, 0); };
  const Window check = makeWindow();
  if (managerRuns) {
    setWindowProperty(d, check, checkAtom, check);
    pSaved->live.push_back(check);
  } else {
    XDestroyWindow(d, check);
  }
  const Window named = makeWindow();
  if (active == Active::AnotherLive)
    pSaved->live.push_back(named);
  else
    XDestroyWindow(d, named);
  nActive = named;
  setWindowProperty(d, root, checkAtom, check);
  setWindowProperty(d, root, activeAtom, named);
  XSync(d, False);
  bStaged = true;
}

GoneWindowManager::~GoneWindowManager() {
  auto* d = static_cast<Display*>(pDisplay);
  if (!d) return;
  const Window root = DefaultRootWindow(d);
  restoreProperty(d, root, pSaved->check);
  restoreProperty(d, root, pSaved->active);
  for (Window w : pSaved->live)
    XDestroyWindow(d, w);
  XSync(d, False);
  XCloseDisplay(d);
  delete pSaved;
}

} // namespace ol::test
