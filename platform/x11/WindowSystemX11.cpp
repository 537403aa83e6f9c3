#include "platform/x11/WindowSystemX11.h"

#include "platform/vcl/BitmapMemory.h"
#include "platform/win32/LastError.h"
#include "platform/win32/VirtualKeys.h"
#include "platform/x11/XNative.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputEvent>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <functional>

namespace ol::x11 {

namespace {

// `area` as an RGB32 picture: the part inside (0, 0, limitWidth, limitHeight)
// comes from `grab`, the rest stays black; null when the grab fails. The
// pixels are grabbed straight into the picture's own memory (a whole screen
// is megabytes, and a capture waits for them).
QImage grabClipped(const TRect& area, int limitWidth, int limitHeight,
                   const std::function<bool(int, int, int, int, const native::PixelRows&)>& grab) {
  const bool inside = area.Left >= 0 && area.Top >= 0 && area.Right <= limitWidth && area.Bottom <= limitHeight;
  QImage out = ol::vcl::newUnclearedBitmapImage(area.Width(), area.Height(), QImage::Format_RGB32);
  if (out.isNull()) return out;
  if (!inside) out.fill(Qt::black);
  const int left = std::max(area.Left, 0), top = std::max(area.Top, 0);
  const int right = std::min(area.Right, limitWidth), bottom = std::min(area.Bottom, limitHeight);
  if (right <= left || bottom <= top) return out;
  auto* first = reinterpret_cast<uint32_t*>(out.scanLine(top - area.Top)) + (left - area.Left);
  if (!grab(left, top, right - left, bottom - top, {first, size_t(out.bytesPerLine() / 4)})) return {};
  return out;
}

// Whether server time `a` comes after `b`: the 32-bit clock wraps after 49
// days.
bool timeAfter(unsigned long a, unsigned long b) { return int32_t(uint32_t(a) - uint32_t(b)) > 0; }

// The program's own window of that id; null for another program's.
QWindow* ownWindow(HWND window) {
  for (QWindow* w : QGuiApplication::allWindows())
    if (w->handle() && w->winId() == idOfHwnd(window)) return w;
  return nullptr;
}

// A watched window that left the screen long ago over a window that never
// painted its place again is no longer followed.
constexpr qint64 kForgetGoneMs = 3000;

// How long the place of a window that left stays undrawn before it counts
// as painted again. The server fills a window's background the moment it
// is uncovered, and its program paints what it shows only when it gets to
// it: a program busy for a third of a second still paints within this.
constexpr qint64 kQuietAfterDrawingMs = 400;

} // namespace

// Notes the server's time of each press of a key or a mouse button that
// reaches one of the program's windows (a click in the tray's icon or its
// menu among them).
class WindowSystemX11::InputClock final : public QObject {
public:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
      if (const auto t = static_cast<QInputEvent*>(event)->timestamp(); t && (!latest || timeAfter(t, latest)))
        latest = t;
      break;
    default:
      break;
    }
    return false;
  }
  unsigned long latest = 0;
};

WindowSystemX11::WindowSystemX11(const QByteArray& displayName) {
  pConnection = native::openConnection(displayName.isEmpty() ? nullptr : displayName.constData());
  if (!pConnection) return;
  if (auto* application = QCoreApplication::instance()) {
    pInputClock = std::make_unique<InputClock>();
    application->installEventFilter(pInputClock.get());
  }
  // Parented to the application so that it goes before the event dispatcher.
  pNotifier =
      new QSocketNotifier(native::connectionFd(pConnection), QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(pNotifier, &QSocketNotifier::activated, pNotifier, [this] { readEvents(); });
  // Every round trip to the server reads whatever the socket holds, key
  // presses included, into Xlib's queue, where the notifier never sees them.
  // Before the event loop waits, a press left there is read.
  if (auto* dispatcher = QAbstractEventDispatcher::instance())
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, pNotifier, [this] {
      if (bReadPosted || !pConnection || !native::hasQueuedEvents(pConnection)) return;
      bReadPosted = true;
      QMetaObject::invokeMethod(
          pNotifier,
          [this] {
            bReadPosted = false;
            readEvents();
          },
          Qt::QueuedConnection);
    });
}

WindowSystemX11::~WindowSystemX11() {
  if (pInputClock && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(pInputClock.get());
  delete pNotifier.data();
  if (pConnection) {
    for (const Grab& g : vGrabs)
      native::ungrabKey(pConnection, g.key);
    native::closeConnection(pConnection);
  }
}

bool WindowSystemX11::registerHotKey(HWND window, int id, unsigned modifiers, unsigned virtualKey) {
  native::KeyCombo key;
  if (!pConnection || !native::resolveKey(pConnection, virtualKey, modifiers, key)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The server lets a client grab a key twice; Windows refuses a combination
  // that any hot key holds already.
  for (const Grab& g : vGrabs)
    if (g.key == key) {
      SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
      return false;
    }
  const bool ok = native::grabKey(pConnection, key);
  if (ok)
    vGrabs.push_back({window, id, key});
  else
    SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
  // Syncing with the server may have queued events the notifier will not see.
  if (pNotifier) QTimer::singleShot(0, pNotifier, [this] { readEvents(); });
  return ok;
}

bool WindowSystemX11::unregisterHotKey(HWND window, int id) {
  if (!pConnection) return false;
  bool found = false;
  for (auto it = vGrabs.begin(); it != vGrabs.end();) {
    if (it->window == window && it->id == id) {
      native::ungrabKey(pConnection, it->key);
      it = vGrabs.erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  return found;
}

void WindowSystemX11::readEvents() {
  if (!pConnection) return;
  if (!vWatches.empty()) {
    takeScreenChanges(0);
    dropSettledWatches();
  }
  // The presses stay in the queue until the grab is done.
  if (bHoldHotKeys) return;
  for (const native::KeyCombo& press : native::takeKeyPresses(pConnection)) {
    for (const Grab& g : std::vector<Grab>(vGrabs)) {
      if (g.key == press) {
        deliverHotKey(g.window, g.id);
        break;
      }
    }
  }
}

HWND WindowSystemX11::foregroundWindow() {
  return pConnection ? hwndFromId(native::activeWindow(pConnection)) : nullptr;
}

unsigned long WindowSystemX11::userInputTime() {
  if (!pConnection) return 0;
  unsigned long latest = native::lastKeyPressTime(pConnection);
  if (pInputClock && pInputClock->latest && (!latest || timeAfter(pInputClock->latest, latest)))
    latest = pInputClock->latest;
  // Input made up inside the process (a test's hand) carries a clock of its
  // own: a time the server has not reached would have every request
  // refused.
  if (latest && timeAfter(latest, native::serverTime(pConnection))) return 0;
  return latest;
}

bool WindowSystemX11::setForegroundWindow(HWND window) {
  if (!pConnection || !window) return false;
  // One of the program's own windows that has just been shown is waited
  // for until the window manager has taken it in; one not shown is only
  // raised, to come up on top.
  const QWindow* own = ownWindow(window);
  const bool shown = own && own->isVisible();
  // While the window manager is waited for (up to a second when it does
  // not answer), the program's windows paint and answer the user, as
  // during a long decode. What they start meanwhile may ask for a window
  // of its own: that later request is the user's word, and this one ends
  // without raising its window or giving it the keyboard. Hot keys wait
  // for the end, as during a grab's wait.
  const unsigned request = ++nForegroundRequest;
  const QScopedValueRollback holding(bHoldHotKeys, true);
  const auto pause = [&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return nForegroundRequest == request;
  };
  const bool activated = native::activateWindow(pConnection, idOfHwnd(window), userInputTime(), shown, pause);
  if (pNotifier) QTimer::singleShot(0, pNotifier, [this] { readEvents(); });
  return activated;
}

void WindowSystemX11::watchUncovering(HWND window, const TRect& place) {
  if (!pConnection || !window) return;
  const QRect at(place.Left, place.Top, place.Width(), place.Height());
  // Shown again: followed afresh.
  for (Watch& w : vWatches)
    if (w.window == window) {
      w = Watch{window, at, false, {}, {}};
      return;
    }
  if (native::watchWindow(pConnection, idOfHwnd(window))) vWatches.push_back(Watch{window, at, false, {}, {}});
}

void WindowSystemX11::takeScreenChanges(int waitMs) {
  for (const native::ScreenChange& change : native::takeScreenChanges(pConnection, waitMs)) {
    if (!change.gone) {
      const QRect drawn(change.x, change.y, change.width, change.height);
      for (Watch& w : vWatches) {
        if (!w.gone || !drawn.intersects(w.place)) continue;
        w.painted += drawn;
        w.drawnFor.start();
      }
      continue;
    }
    for (Watch& w : vWatches) {
      if (idOfHwnd(w.window) != change.gone || w.gone) continue;
      w.gone = true;
      w.goneFor.start();
      // Where it last stood (a window that has ended keeps the place it
      // was shown at).
      native::Geometry g;
      if (native::windowGeometry(pConnection, change.gone, g)) w.place = QRect(g.x, g.y, g.width, g.height);
    }
  }
}

bool WindowSystemX11::holdsUp(const Watch& w) {
  if (!w.gone) {
    // The program has hidden it (or let its window go): the server's word
    // that it has gone is on its way.
    const QWindow* own = ownWindow(w.window);
    return !own || !own->isVisible();
  }
  const TSize screen = screenSize();
  const QRegion onScreen(w.place & QRect(0, 0, screen.cx, screen.cy));
  if (onScreen.isEmpty()) return false;
  if (!(onScreen - w.painted).isEmpty()) return true;
  // Drawn whole, perhaps only by the server's fill: painted once nothing
  // more has been drawn there for a moment.
  return w.drawnFor.elapsed() < kQuietAfterDrawingMs;
}

void WindowSystemX11::dropSettledWatches(bool giveUp) {
  for (auto it = vWatches.begin(); it != vWatches.end();) {
    // A window still shown stays watched.
    const bool drop =
        it->gone ? giveUp || !holdsUp(*it) || it->goneFor.elapsed() > kForgetGoneMs : giveUp && holdsUp(*it);
    if (drop) {
      native::unwatchWindow(pConnection, idOfHwnd(it->window));
      it = vWatches.erase(it);
    } else {
      ++it;
    }
  }
}

bool WindowSystemX11::waitUntilUncovered(int timeoutMs) {
  if (!pConnection || vWatches.empty()) return true;
  const QScopedValueRollback holding(bHoldHotKeys, true);
  QElapsedTimer clock;
  clock.start();
  bool uncovered = true;
  for (;;) {
    takeScreenChanges(0);
    dropSettledWatches();
    if (std::none_of(vWatches.begin(), vWatches.end(), [this](const Watch& w) { return holdsUp(w); })) break;
    if (clock.elapsed() >= timeoutMs) {
      uncovered = false;
      dropSettledWatches(true);
      break;
    }
    // The program's own windows under it paint in its event loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    takeScreenChanges(5);
  }
  // A hot key pressed meanwhile is handled once this is done.
  if (pNotifier) QTimer::singleShot(0, pNotifier, [this] { readEvents(); });
  return uncovered;
}

TSize WindowSystemX11::screenSize() {
  int w = 0, h = 0;
  if (pConnection) native::screenSize(pConnection, w, h);
  return {w, h};
}

bool WindowSystemX11::sidedKeyDown(int virtualKey, bool& down) {
  using native::SidedKey;
  if (!pConnection) return false;
  SidedKey key;
  switch (virtualKey) {
  case VK_LSHIFT:
    key = SidedKey::LeftShift;
    break;
  case VK_RSHIFT:
    key = SidedKey::RightShift;
    break;
  case VK_LCONTROL:
    key = SidedKey::LeftControl;
    break;
  case VK_RCONTROL:
    key = SidedKey::RightControl;
    break;
  case VK_LMENU:
    key = SidedKey::LeftAlt;
    break;
  case VK_RMENU:
    key = SidedKey::RightAlt;
    break;
  default:
    return false;
  }
  bool known = false;
  down = false;
  for (unsigned long sym : native::keysymsOf(key)) {
    bool held = false;
    if (!native::keysymDown(pConnection, sym, held)) continue;
    known = true;
    down = down || held;
  }
  return known;
}

TPoint WindowSystemX11::cursorPos() {
  int x = 0, y = 0;
  if (pConnection) native::pointerPosition(pConnection, x, y);
  return {x, y};
}

CursorImage WindowSystemX11::cursorImage() {
  CursorImage out;
  native::CursorPixels px;
  if (!pConnection || !native::cursorImage(pConnection, px) || px.width <= 0 || px.height <= 0) return out;
  QImage img(px.width, px.height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < px.height; ++y)
    std::memcpy(img.scanLine(y), px.argb.data() + static_cast<size_t>(y) * px.width, static_cast<size_t>(px.width) * 4);
  out.image = img;
  out.hotSpot = {px.xHot, px.yHot};
  return out;
}

std::vector<HWND> WindowSystemX11::topLevelWindows() {
  std::vector<HWND> out;
  if (!pConnection) return out;
  const auto stacked = native::stackedTopLevels(pConnection);
  for (auto it = stacked.rbegin(); it != stacked.rend(); ++it)
    out.push_back(hwndFromId(*it));
  return out;
}

bool WindowSystemX11::windowRect(HWND window, TRect& rect) {
  native::OuterWindow w;
  if (!pConnection || !native::outerWindow(pConnection, idOfHwnd(window), w)) return false;
  rect = Bounds(w.outer.x, w.outer.y, w.outer.width, w.outer.height);
  return true;
}

QString WindowSystemX11::windowClassName(HWND window) {
  return pConnection ? QString::fromStdString(native::windowClass(pConnection, idOfHwnd(window))) : QString();
}

QString WindowSystemX11::windowText(HWND window) {
  return pConnection ? QString::fromStdString(native::windowTitle(pConnection, idOfHwnd(window))) : QString();
}

bool WindowSystemX11::isWindowVisible(HWND window) {
  native::Geometry g;
  return pConnection && native::windowGeometry(pConnection, idOfHwnd(window), g) && g.viewable;
}

QImage WindowSystemX11::grabScreen(const TRect& area) {
  if (!pConnection || area.IsEmpty()) return {};
  const TSize screen = screenSize();
  return grabClipped(area, screen.cx, screen.cy, [&](int x, int y, int w, int h, const native::PixelRows& out) {
    return native::grabRect(pConnection, x, y, w, h, out);
  });
}

void WindowSystemX11::prepareScreenGrab() {
  const TSize screen = screenSize();
  if (pConnection) native::prepareGrab(pConnection, screen.cx, screen.cy);
}

std::vector<HWND> WindowSystemX11::childWindows(HWND window) {
  std::vector<HWND> out;
  if (!pConnection || !window) return out;
  const auto children = native::childWindows(pConnection, idOfHwnd(window));
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    out.push_back(hwndFromId(*it));
  return out;
}

bool WindowSystemX11::windowRegion(HWND window, QRegion& region) {
  native::OuterWindow w;
  std::vector<int> rects;
  if (!pConnection || !window || !native::outerWindow(pConnection, idOfHwnd(window), w) ||
      !native::windowShape(pConnection, w.drawable, rects))
    return false;
  // The shape is the drawable's; the region is relative to the whole window.
  region = QRegion();
  for (size_t i = 0; i + 3 < rects.size(); i += 4)
    region += QRect(rects[i] + w.insideLeft, rects[i + 1] + w.insideTop, rects[i + 2], rects[i + 3]);
  return true;
}

QImage WindowSystemX11::grabWindow(HWND window, const TRect& area) {
  native::OuterWindow w;
  if (!pConnection || area.IsEmpty() || !native::outerWindow(pConnection, idOfHwnd(window), w)) return {};
  // `area` is relative to the whole window; the pixels are the drawable's.
  const TRect inside(area.Left - w.insideLeft, area.Top - w.insideTop, area.Right - w.insideLeft,
                     area.Bottom - w.insideTop);
  return grabClipped(inside, w.insideWidth, w.insideHeight, [&](int x, int y, int width, int height,
                                                                const native::PixelRows& out) {
    return native::grabWindowRect(pConnection, w.drawable, x, y, width, height, out);
  });
}

} // namespace ol::x11
