// Windows and window messages inside this process: window classes with
// their procedures, window handles with class names and a parent, sent and
// posted messages, timers, a window's device context, and the search for a
// child window by class. The browser add-in and the browser host that loads
// it talk through these, as their windows would.
//
// Everything runs on the user-interface thread. A sent message is a direct
// call of the window's procedure. A posted message waits in one queue of the
// process and is delivered from the event loop, in the order of posting, but
// never to a window whose procedure is still running: it waits until that
// call has returned. A window that is busy in a long call (a modal dialog of
// the core, say) thus sees its posted messages after it, as a thread of its
// own would, while sent messages still reach it at once.
//
// A child window of a window that stands for a widget gets a plain widget of
// its own inside its parent's, so that whatever the window holds shows there.
// A host makes a top-level window stand for one of its widgets with
// attachWidget(). Handles are never reused while the process runs.
#pragma once
#include "platform/shell/ShellApi.h"
#include "platform/vcl/Messages.h"
#include "platform/win32/Gdi.h"
#include "platform/win32/Module.h"
#include "platform/win32/WinTypes.h"
#include "platform/x11/WindowSystem.h"

#include <QString>
#include <cstdint>
#include <functional>

class QImage;
class QWidget;

using ATOM = WORD;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_TIMER = 0x0113;

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
constexpr int SW_SHOW = 5;
constexpr int GWLP_USERDATA = -21;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;

// A window class: its name and procedure. Icons, cursor and background are
// not kept: the windows of this layer draw nothing of their own.
struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  HINSTANCE hInstance = nullptr;
  QString lpszClassName;
};

// What WM_CREATE carries in lParam.
struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  DWORD style = 0;
  QString lpszName;
  QString lpszClass;
  DWORD dwExStyle = 0;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Classes belong to the module that registers them; a second registration of
// the same name by the same module fails with ERROR_CLASS_ALREADY_EXISTS.
ATOM RegisterClass(const WNDCLASS* windowClass);
// Fails while windows of the class exist.
BOOL UnregisterClass(const QString& className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, const QString& className, WNDCLASS* windowClass);

// The class is looked up for `instance` first, then among all modules'.
// WM_CREATE goes to the new window before this returns; a procedure that
// answers -1 to it makes the creation fail (null).
HWND CreateWindowEx(DWORD exStyle, const QString& className, const QString& windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, void* menu, HINSTANCE instance, void* param);
// Sends WM_DESTROY to the window and then to its children, removes them, and
// drops their timers and the messages posted to them.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);
QString GetClassName(HWND window);
QString GetWindowText(HWND window);
// FindWindowEx (declared with the desktop's windows, platform/x11) searches
// this layer's windows first: the children of a window of this layer, or,
// with no parent, this layer's top-level windows before the desktop's.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// Paints the window's widget now and returns once the screen shows it,
// where a menu of this process that went had covered it included. On the X
// server it handles the events that come meanwhile.
BOOL UpdateWindow(HWND window);
HWND GetFocus();
HWND SetFocus(HWND window);
// Only GWLP_USERDATA.
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtr(HWND window, int index);

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_TIMER with the id in wParam every `elapseMs`; setting an id again starts
// its interval anew. At most one WM_TIMER of a timer waits at a time.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, void* timerProc);
BOOL KillTimer(HWND window, UINT_PTR id);

// A device context over a picture of the window's client area as it is now:
// what its painter draws, else its widget, else white. ReleaseDC frees it.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

namespace ol::win {

// Whether the handle names a window of this layer (not a desktop window).
bool isLayerWindow(HWND window);
// The next child of `parent` (this layer's top-level windows when null)
// after `childAfter` whose class (not case-sensitive) and text match; an
// empty text matches any. Null when none does.
HWND findLayerWindow(HWND parent, HWND childAfter, const QString& className, const QString& windowName);

// The widget the window stands for, or null.
QWidget* windowWidget(HWND window);
// Makes the window stand for `widget` (not owned).
void attachWidget(HWND window, QWidget* widget);
// Draws the window's client area for GetDC.
using WindowPainter = std::function<QImage()>;
void setWindowPainter(HWND window, WindowPainter painter);

// Delivers every posted message that can be delivered now (the event loop
// does this by itself); how many were delivered.
int dispatchPostedMessages();
// Messages posted to `window` (to any window when null) not yet delivered.
int pendingMessageCount(HWND window = nullptr);

// Sees every message on its way to a window procedure, sent or posted.
using MessageHook = std::function<void(const MSG& message)>;
void setMessageHook(MessageHook hook);

// What makes the timers tick: Qt's timers, unless a test installed a clock
// of its own. Timers set before it was installed keep their driver's.
class TimerService {
public:
  virtual ~TimerService() = default;
  virtual void timerSet(HWND window, UINT_PTR id, UINT elapseMs) = 0;
  virtual void timerKilled(HWND window, UINT_PTR id) = 0;
};
// Installs `service` (not owned); null goes back to Qt's timers.
void installTimerService(TimerService* service);
// The driver's report that a timer's interval ended: WM_TIMER is posted.
void timerElapsed(HWND window, UINT_PTR id);

} // namespace ol::win
