/*
 * Gives Win32 window calls a meaning inside one process, with tables of classes, windows and
 * timers and a queue of posted messages, partly backed by Qt widgets. SendMessage reaches the
 * window procedure at once through deliver. PostMessage and elapsed timers only queue, and
 * dispatchPostedMessages delivers later, usually from a zero-delay Qt timer. A window gets no
 * queued message while its own procedure runs; the end of its outermost call schedules another
 * pass. Handles are looked up, not dereferenced, so one of a destroyed window is simply not found.
 * The shared tables have no locks, so calls must stay on one thread.
 */
#include "platform/win32/WindowMessages.h"

#include "platform/win32/LastError.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

struct ClassRecord {
  WNDCLASS wc;
  // Counts living windows of the class. UnregisterClass refuses while it is above zero, which
  // keeps each window's windowClass pointer valid.
  int windows = 0;
};

struct WindowRecord {
  HWND handle = nullptr;
  ClassRecord* windowClass = nullptr;
  QString text;
  HWND parent = nullptr;
  DWORD style = 0;
  QRect rect;
  bool visible = false;
  LONG_PTR userData = 0;
  // Turns null by itself when Qt deletes the widget, for instance together with its parent widget.
  QPointer<QWidget> widget;
  // True only for a widget made by CreateWindowEx; an attached one is not deleted with the window.
  bool ownsWidget = false;
  ol::win::WindowPainter painter;
  std::vector<HWND> children; // in creation order
  int depth = 0;              // calls of its procedure under way
  // Set at the start of destroyTree, so that a DestroyWindow call from a WM_DESTROY handler does
  // not start the work again.
  bool destroying = false;
};

struct TimerRecord {
  UINT elapseMs = 0;
  // The service that started the timer. It must also be the one told to stop it, even if another
  // has been installed since.
  ol::win::TimerService* service = nullptr;
  bool queued = false; // a WM_TIMER of it waits
};

// Far above any X11 window id, so that the two kinds of handle never meet.
constexpr uintptr_t kHandleBase = uintptr_t(1) << 48;
uintptr_t gNextHandle = kHandleBase;

// Records are held by pointer because windows point to them and the vector moves its elements when
// it grows.
std::vector<std::unique_ptr<ClassRecord>> gClasses;
// Shared ownership lets a record outlive its removal here while a call further up the stack still
// uses it.
std::map<HWND, std::shared_ptr<WindowRecord>> gWindows;
std::vector<HWND> gTopLevel;
std::deque<MSG> gQueue;
bool gDrainScheduled = false;
HWND gFocus = nullptr;
ol::win::MessageHook gHook;
std::map<std::pair<HWND, UINT_PTR>, TimerRecord> gTimers;
std::set<HDC> gWindowDCs;

// Qt's timers: one QTimer per window timer.
class QtTimers final : public ol::win::TimerService {
public:
  void timerSet(HWND window, UINT_PTR id, UINT elapseMs) override {
    auto& timer = timers[{window, id}];
    // Setting a timer that exists restarts the same QTimer instead of connecting a second one.
    if (!timer) {
      timer = std::make_unique<QTimer>();
      QObject::connect(timer.get(), &QTimer::timeout, [window, id] { ol::win::timerElapsed(window, id); });
    }
    timer->start(static_cast<int>(std::min<UINT>(elapseMs, INT32_MAX)));
  }
  // Deletes the QTimer. Its timeout only queues a message, so this does not happen inside its own
  // signal.
  void timerKilled(HWND window, UINT_PTR id) override { timers.erase({window, id}); }

private:
  std::map<std::pair<HWND, UINT_PTR>, std::unique_ptr<QTimer>> timers;
};

QtTimers* qtTimers() {
  static auto* timers = new QtTimers; // outlives every window, even at exit
  return timers;
}
ol::win::TimerService* gService = nullptr;
ol::win::TimerService* timerService() { return gService ? gService : qtTimers(); }

std::shared_ptr<WindowRecord> find(HWND window) {
  const auto it = gWindows.find(window);
  return it == gWindows.end() ? nullptr : it->second;
}

std::shared_ptr<WindowRecord> findOrFail(HWND window) {
  auto record = find(window);
  if (!record) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return record;
}

// The instance's own class wins over one of the same name from elsewhere; only window creation
// accepts the latter.
ClassRecord* findClass(const QString& name, HINSTANCE instance, bool anyInstance) {
  for (auto& c : gClasses)
    if (c->wc.hInstance == instance && c->wc.lpszClassName.compare(name, Qt::CaseInsensitive) == 0) return c.get();
  if (!anyInstance) return nullptr;
  for (auto& c : gClasses)
    if (c->wc.lpszClassName.compare(name, Qt::CaseInsensitive) == 0) return c.get();
  return nullptr;
}

void scheduleDrain() {
  // One pending pass is enough for the whole queue. Without an application object the messages
  // just wait.
  if (gDrainScheduled || gQueue.empty() || !QCoreApplication::instance()) return;
  gDrainScheduled = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    // Cleared before dispatching, so that a message posted by a handler can schedule a pass of its
    // own.
    gDrainScheduled = false;
    ol::win::dispatchPostedMessages();
  });
}

bool hasQueued(HWND window) {
  return std::any_of(gQueue.begin(), gQueue.end(), [window](const MSG& m) { return m.hwnd == window; });
}

LRESULT deliver(const std::shared_ptr<WindowRecord>& w, UINT message, WPARAM wParam, LPARAM lParam) {
  // The hook sees sent and queued messages alike, before the procedure does.
  if (gHook) gHook(MSG{w->handle, message, wParam, lParam});
  const WNDPROC proc = w->windowClass ? w->windowClass->wc.lpfnWndProc : nullptr;
  struct Depth {
    WindowRecord& w;
    explicit Depth(WindowRecord& r) : w(r) { ++w.depth; }
    ~Depth() {
      // Messages passed over while the procedure ran, say in a nested event loop, have no pass
      // left to deliver them, so the outermost return asks for one.
      if (--w.depth == 0 && hasQueued(w.handle)) scheduleDrain();
    }
  } depth(*w);
  return proc ? proc(w->handle, message, wParam, lParam) : DefWindowProc(w->handle, message, wParam, lParam);
}

void dropPosted(HWND window) {
  std::erase_if(gQueue, [window](const MSG& m) { return m.hwnd == window; });
}

void killTimers(HWND window) {
  for (auto it = gTimers.begin(); it != gTimers.end();) {
    if (it->first.first == window) {
      it->second.service->timerKilled(window, it->first.second);
      it = gTimers.erase(it);
    } else {
      ++it;
    }
  }
}

void destroyTree(const std::shared_ptr<WindowRecord>& w) {
  w->destroying = true;
  // A parent hears WM_DESTROY before its children and WM_NCDESTROY after them, while its handle
  // still works in both.
  deliver(w, WM_DESTROY, 0, 0);
  // A copy, because each child removes itself from the parent's list as it goes. A handler may
  // also have destroyed a sibling already, hence the lookup.
  const std::vector<HWND> children = w->children;
  for (HWND child : children)
    if (auto c = find(child); c && !c->destroying) destroyTree(c);
  deliver(w, WM_NCDESTROY, 0, 0);
  // Only after the last message, since the handlers may still have set timers or posted messages.
  killTimers(w->handle);
  dropPosted(w->handle);
  if (auto parent = find(w->parent)) std::erase(parent->children, w->handle);
  std::erase(gTopLevel, w->handle);
  if (gFocus == w->handle) gFocus = nullptr;
  if (w->windowClass) --w->windowClass->windows;
  // The class may be unregistered from here on, while a caller up the stack may still hold this
  // record.
  w->windowClass = nullptr;
  if (w->ownsWidget && w->widget) delete w->widget.data();
  gWindows.erase(w->handle);
}

} // namespace

ATOM RegisterClass(const WNDCLASS* windowClass) {
  if (!windowClass || windowClass->lpszClassName.isEmpty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (findClass(windowClass->lpszClassName, windowClass->hInstance, false)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto record = std::make_unique<ClassRecord>();
  // The structure is copied, so the caller's own need not outlive the call.
  record->wc = *windowClass;
  gClasses.push_back(std::move(record));
  return static_cast<ATOM>(0xC000 + gClasses.size());
}

BOOL UnregisterClass(const QString& className, HINSTANCE instance) {
  ClassRecord* c = findClass(className, instance, false);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  std::erase_if(gClasses, [c](const auto& p) { return p.get() == c; });
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE instance, const QString& className, WNDCLASS* windowClass) {
  ClassRecord* c = findClass(className, instance, false);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (windowClass) *windowClass = c->wc;
  return TRUE;
}

HWND CreateWindowEx(DWORD exStyle, const QString& className, const QString& windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, void*, HINSTANCE instance, void* param) {
  ClassRecord* c = findClass(className, instance, true);
  if (!c) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  std::shared_ptr<WindowRecord> parentRecord;
  if (parent && !(parentRecord = findOrFail(parent))) return nullptr;

  auto w = std::make_shared<WindowRecord>();
  // Handles are not reused, so an old one cannot come to mean a newer window.
  gNextHandle += 4;
  w->handle = reinterpret_cast<HWND>(gNextHandle);
  w->windowClass = c;
  w->text = windowName;
  w->parent = parent;
  w->style = style;
  // The default in x also overrides y, and the default in width also overrides height.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  w->rect = QRect(x, y, std::max(0, width), std::max(0, height));
  w->visible = (style & WS_VISIBLE) != 0;
  ++c->windows;
  // Entered before WM_CREATE is sent, so that the procedure can already use its handle.
  gWindows[w->handle] = w;
  if (parentRecord)
    parentRecord->children.push_back(w->handle);
  else
    gTopLevel.push_back(w->handle);

  // Only a child of a window with a widget gets one here; other windows have none until
  // attachWidget.
  if (parentRecord && (style & WS_CHILD) && parentRecord->widget) {
    auto* widget = new QWidget(parentRecord->widget);
    widget->setGeometry(w->rect);
    widget->setVisible(w->visible);
    w->widget = widget;
    w->ownsWidget = true;
  }

  // Lives on the stack, so the pointer in lParam is good only during WM_CREATE.
  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hwndParent = parent;
  cs.x = w->rect.x();
  cs.y = w->rect.y();
  cs.cx = w->rect.width();
  cs.cy = w->rect.height();
  cs.style = style;
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  if (deliver(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    // The procedure may have destroyed the window itself before returning -1, and it must not be
    // destroyed twice.
    if (find(w->handle)) destroyTree(w);
    return nullptr;
  }
  // Null also when the procedure accepted WM_CREATE but destroyed the window meanwhile.
  return find(w->handle) ? w->handle : nullptr;
}

BOOL DestroyWindow(HWND window) {
  auto w = findOrFail(window);
  if (!w) return FALSE;
  if (!w->destroying) destroyTree(w);
  return TRUE;
}

BOOL IsWindow(HWND window) { return find(window) ? TRUE : FALSE; }

HWND GetParent(HWND window) {
  auto w = findOrFail(window);
  return w ? w->parent : nullptr;
}

QString GetClassName(HWND window) {
  auto w = findOrFail(window);
  return w && w->windowClass ? w->windowClass->wc.lpszClassName : QString();
}

QString GetWindowText(HWND window) {
  auto w = findOrFail(window);
  return w ? w->text : QString();
}

BOOL ShowWindow(HWND window, int command) {
  auto w = findOrFail(window);
  if (!w) return FALSE;
  const bool was = w->visible;
  w->visible = command != SW_HIDE;
  if (w->widget) w->widget->setVisible(w->visible);
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  // Each ancestor must be visible too; a hidden parent hides a child whose own flag is set.
  for (auto w = find(window); w; w = find(w->parent)) {
    if (!w->visible) return FALSE;
    if (!w->parent) return TRUE;
  }
  return FALSE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  auto w = findOrFail(window);
  if (!w || !rect) return FALSE;
  // The widget's size goes first, as Qt may have resized it since the stored rectangle was set.
  const QSize size = w->widget ? w->widget->size() : w->rect.size();
  *rect = RECT(0, 0, size.width(), size.height());
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  auto w = findOrFail(window);
  if (!w) return FALSE;
  w->rect = QRect(x, y, std::max(0, width), std::max(0, height));
  if (w->widget) w->widget->setGeometry(w->rect);
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  auto w = findOrFail(window);
  if (!w) return FALSE;
  // Only the X server has a screen to bring up to date (not Qt's offscreen
  // platform).
  if (!w->widget || QGuiApplication::platformName() != QLatin1String("xcb")) return TRUE;
  // The X server handles this process's requests in order, so a window of
  // its own that went (a menu) is gone before the painting. The widget is
  // painted whole and at once, not as its exposure events come (from Qt's
  // reading thread, a while later); after a round trip, which also handles
  // the events that came meanwhile, the screen shows it.
  w->widget->repaint();
  QGuiApplication::sync();
  return TRUE;
}

HWND GetFocus() {
  // The widget with the keyboard focus, mapped to the innermost window that
  // stands for it or contains it.
  if (QWidget* focus = QApplication::focusWidget()) {
    for (QWidget* widget = focus; widget; widget = widget->parentWidget())
      for (const auto& [handle, w] : gWindows)
        if (w->widget == widget) return handle;
  }
  // Serves windows without a widget, whose focus Qt does not know.
  return find(gFocus) ? gFocus : nullptr;
}

HWND SetFocus(HWND window) {
  // Read before the change, as it is the return value.
  const HWND previous = GetFocus();
  auto w = find(window);
  if (window && !w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  gFocus = window;
  if (w && w->widget) w->widget->setFocus();
  return previous;
}

LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
  auto w = findOrFail(window);
  if (!w || index != GWLP_USERDATA) return 0;
  const LONG_PTR old = w->userData;
  w->userData = value;
  return old;
}

LONG_PTR GetWindowLongPtr(HWND window, int index) {
  auto w = findOrFail(window);
  return w && index == GWLP_USERDATA ? w->userData : 0;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto w = findOrFail(window);
  return w ? deliver(w, message, wParam, lParam) : 0;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!findOrFail(window)) return FALSE;
  gQueue.push_back(MSG{window, message, wParam, lParam});
  scheduleDrain();
  return TRUE;
}

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, void*) {
  if (!findOrFail(window)) return 0;
  auto& timer = gTimers[{window, id}];
  // After a change of service the old one must stop its timer, or both would fire for the same id.
  if (timer.service && timer.service != timerService()) timer.service->timerKilled(window, id);
  // Shorter periods are raised to 10 ms, so 0 does not make a timer that fires without pause.
  timer.elapseMs = std::max<UINT>(elapseMs, 10);
  timer.service = timerService();
  timer.service->timerSet(window, id, timer.elapseMs);
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  const auto it = gTimers.find({window, id});
  if (it == gTimers.end()) return FALSE;
  it->second.service->timerKilled(window, id);
  gTimers.erase(it);
  // A tick already waiting goes as well, so the handler gets no WM_TIMER after the kill.
  std::erase_if(gQueue, [&](const MSG& m) { return m.hwnd == window && m.message == WM_TIMER && m.wParam == id; });
  return TRUE;
}

HDC GetDC(HWND window) {
  auto w = findOrFail(window);
  if (!w) return nullptr;
  QImage picture;
  // A painter goes before the widget, and a window with neither gives plain white. The picture is
  // a copy: drawing on the DC does not reach the window.
  if (w->painter)
    picture = w->painter();
  else if (w->widget)
    picture = w->widget->grab().toImage();
  if (picture.isNull()) {
    RECT r;
    GetClientRect(window, &r);
    // At least 1 by 1, because a QImage with a zero side is null and cannot be drawn on.
    picture = QImage(std::max(1, r.Width()), std::max(1, r.Height()), QImage::Format_RGB32);
    picture.fill(Qt::white);
  }
  auto* dc = new ol::gdi::DeviceContext;
  dc->defaultBitmap = std::make_unique<ol::gdi::BitmapObject>();
  dc->defaultBitmap->undeletable = true;
  dc->defaultBitmap->image = picture.convertToFormat(QImage::Format_RGB32);
  dc->bitmap = dc->defaultBitmap.get();
  dc->bitmap->selectedIn = dc;
  dc->surface = &dc->bitmap->image;
  gWindowDCs.insert(dc);
  return dc;
}

int ReleaseDC(HWND, HDC dc) {
  // Erasing doubles as the check: a DC not from GetDC, or one released already, returns 0 and is
  // not deleted.
  if (!gWindowDCs.erase(dc)) return 0;
  delete dc;
  return 1;
}

namespace ol::win {

bool isLayerWindow(HWND window) { return find(window) != nullptr; }

HWND findLayerWindow(HWND parent, HWND childAfter, const QString& className, const QString& windowName) {
  const std::vector<HWND>* list = &gTopLevel;
  if (parent) {
    auto p = findOrFail(parent);
    if (!p) return nullptr;
    list = &p->children;
  }
  auto it = list->begin();
  if (childAfter) {
    // The search goes on behind childAfter, so passing each result back in walks all matches in
    // creation order.
    it = std::find(list->begin(), list->end(), childAfter);
    if (it == list->end()) return nullptr;
    ++it;
  }
  for (; it != list->end(); ++it) {
    auto w = find(*it);
    if (!w || w->destroying) continue;
    // An empty name matches any window. Class names ignore case, while titles must match exactly.
    if (!className.isEmpty() &&
        (!w->windowClass || w->windowClass->wc.lpszClassName.compare(className, Qt::CaseInsensitive) != 0))
      continue;
    if (!windowName.isEmpty() && w->text != windowName) continue;
    return w->handle;
  }
  return nullptr;
}

QWidget* windowWidget(HWND window) {
  auto w = find(window);
  return w ? w->widget.data() : nullptr;
}

void attachWidget(HWND window, QWidget* widget) {
  auto w = find(window);
  if (!w) return;
  // A widget made by CreateWindowEx has no other owner here and would be left behind under its
  // parent.
  if (w->ownsWidget && w->widget) delete w->widget.data();
  w->widget = widget;
  w->ownsWidget = false;
  if (widget) w->rect = widget->geometry();
}

void setWindowPainter(HWND window, WindowPainter painter) {
  if (auto w = find(window)) w->painter = std::move(painter);
}

int dispatchPostedMessages() {
  int delivered = 0;
  for (;;) {
    // Each round searches from the front again, since a handler may post, destroy or dispatch. A
    // busy window's messages are passed over but keep their order, and those for a vanished window
    // are taken out uncounted.
    const auto it = std::find_if(gQueue.begin(), gQueue.end(), [](const MSG& m) {
      auto w = find(m.hwnd);
      return !w || w->depth == 0;
    });
    if (it == gQueue.end()) break;
    const MSG m = *it;
    // Out of the queue before delivery, so that a nested pass cannot deliver it again.
    gQueue.erase(it);
    auto w = find(m.hwnd);
    if (!w) continue;
    if (m.message == WM_TIMER) {
      const auto t = gTimers.find({m.hwnd, m.wParam});
      // Reset before the handler runs, so the timer can queue its next tick meanwhile.
      if (t != gTimers.end()) t->second.queued = false;
    }
    deliver(w, m.message, m.wParam, m.lParam);
    ++delivered;
  }
  return delivered;
}

int pendingMessageCount(HWND window) {
  if (!window) return static_cast<int>(gQueue.size());
  return static_cast<int>(
      std::count_if(gQueue.begin(), gQueue.end(), [window](const MSG& m) { return m.hwnd == window; }));
}

void setMessageHook(MessageHook hook) { gHook = std::move(hook); }

// Running timers stay with the service that started them until they are set again.
void installTimerService(TimerService* service) { gService = service; }

void timerElapsed(HWND window, UINT_PTR id) {
  const auto it = gTimers.find({window, id});
  // At most one tick per timer waits: three periods passing during a long handler give one
  // WM_TIMER. A late tick of a killed timer is ignored.
  if (it == gTimers.end() || it->second.queued) return;
  it->second.queued = true;
  gQueue.push_back(MSG{window, WM_TIMER, id, 0});
  scheduleDrain();
}

} // namespace ol::win
