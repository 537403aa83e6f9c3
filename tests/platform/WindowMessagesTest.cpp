// Windows and messages inside the process: posting and sending, a busy
// window's posted messages, destruction, timers, classes, the search by
// class, widgets and device contexts.
#include "platform/win32/LastError.h"
#include "platform/win32/WindowMessages.h"
#include "tests/support/FakeMessageClock.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

// Windows of class "Probe" run the handler stored for them and record what
// they receive as "<name>:<message>:<wParam>".
struct Probe {
  // make() fills this after CreateWindowEx has returned, so messages that arrive during creation
  // are logged under "?".
  std::map<HWND, QString> names;
  std::map<HWND, std::function<LRESULT(UINT, WPARAM, LPARAM)>> handlers;
  // One log for all windows, so that the order of messages between windows can be compared too.
  QStringList log;
};
// A window procedure is a plain function and cannot hold the fixture, so it reaches the running
// test's probe through this pointer. It is null between tests.
Probe* gProbe = nullptr;

LRESULT probeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The class stays registered after a test ends, so its procedure can be called with no fixture
  // alive.
  if (!gProbe) return 0;
  const auto name = gProbe->names.find(window);
  // Logged before the handler runs: what a handler sends or dispatches from inside its call stands
  // after the message that started it.
  gProbe->log << QStringLiteral("%1:%2:%3")
                     .arg(name != gProbe->names.end() ? name->second : QStringLiteral("?"))
                     .arg(message)
                     .arg(wParam);
  const auto handler = gProbe->handlers.find(window);
  // Windows without a handler answer 0, which for WM_CREATE lets the creation go on. An entry
  // holding an empty function counts as none, since calling it would throw.
  return handler != gProbe->handlers.end() && handler->second ? handler->second(message, wParam, lParam) : 0;
}

class WindowMessages : public ::testing::Test {
protected:
  void SetUp() override {
    gProbe = &probe;
    // The first test to run registers the class and later ones find it; registering it again would
    // fail and stop the set-up.
    if (!GetClassInfo(nullptr, QStringLiteral("Probe"), nullptr)) {
      WNDCLASS wc;
      wc.lpfnWndProc = probeProc;
      wc.lpszClassName = QStringLiteral("Probe");
      ASSERT_TRUE(RegisterClass(&wc));
    }
  }
  void TearDown() override {
    // A parent destroyed earlier, in the test or in this loop, has taken its children with it,
    // hence the check. Handlers are still called here, after the test body's locals have gone, so
    // one that captures by reference may touch them only for messages the test itself sends.
    for (auto& [window, name] : made)
      if (IsWindow(window)) DestroyWindow(window);
    gProbe = nullptr;
  }
  // The name serves both as the window's title, which FindWindowEx can search for, and as its
  // label in the log. Windows made here are destroyed in TearDown; those a test creates directly
  // are its own to destroy.
  HWND make(const QString& name, HWND parent = nullptr, DWORD style = 0, const QString& className = "Probe") {
    const HWND w = CreateWindowEx(0, className, name, style, 0, 0, 100, 50, parent, nullptr, nullptr, nullptr);
    probe.names[w] = name;
    made[w] = name;
    return w;
  }
  // Empties the log as it reads it. Called right after make(), it drops the creation messages so
  // that a later comparison can be exact.
  QStringList take() {
    const QStringList out = probe.log;
    probe.log.clear();
    return out;
  }
  Probe probe;
  std::map<HWND, QString> made;
};

constexpr UINT M = WM_USER + 7;

} // namespace

TEST_F(WindowMessages, APostedMessageWaitsUntilItsWindowIsNoLongerBusyAndTheOrderIsKept) {
  const HWND a = make("a");
  const HWND b = make("b");
  take();
  // Message 1 makes a busy and posts 2, 3 and 4. The inner dispatch delivers just 3, to b, and 5
  // is sent straight through. Once this call returns, the outer dispatch goes on with 2 and then
  // 4, giving 1, 3, 5, 2, 4.
  probe.handlers[a] = [&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    if (message == M && wParam == 1) {
      PostMessage(a, M, 2, 0);
      PostMessage(b, M, 3, 0);
      PostMessage(a, M, 4, 0);
      // A loop inside the call, as a dialog's would be: only b is free.
      EXPECT_EQ(ol::win::dispatchPostedMessages(), 1);
      // Sent messages still reach the busy window.
      SendMessage(a, M, 5, 0);
    }
    return 0;
  };
  PostMessage(a, M, 1, 0);
  EXPECT_EQ(ol::win::pendingMessageCount(a), 1);
  ol::win::dispatchPostedMessages();
  const QString m = QString::number(M);
  EXPECT_EQ(take(), (QStringList{"a:" + m + ":1", "b:" + m + ":3", "a:" + m + ":5", "a:" + m + ":2", "a:" + m + ":4"}));
  EXPECT_EQ(ol::win::pendingMessageCount(), 0);
}

TEST_F(WindowMessages, DestroyingAWindowTakesItsChildrenAndWhatWasPostedToThem) {
  const HWND parent = make("parent");
  const HWND child = make("child", parent, WS_CHILD);
  const HWND grandchild = make("grandchild", child, WS_CHILD);
  // The message and the timer sit on descendants, not on the window being destroyed, so the checks
  // below show that the clean-up reaches down the tree.
  PostMessage(child, M, 1, 0);
  SetTimer(grandchild, 9, 1000, nullptr);
  take();
  ASSERT_TRUE(DestroyWindow(parent));
  const QString destroy = QString::number(WM_DESTROY), ncdestroy = QString::number(WM_NCDESTROY);
  // WM_DESTROY goes from the parent down and WM_NCDESTROY from the innermost child up, so a parent
  // gets its last message after its children have had theirs.
  EXPECT_EQ(take(),
            (QStringList{"parent:" + destroy + ":0", "child:" + destroy + ":0", "grandchild:" + destroy + ":0",
                         "grandchild:" + ncdestroy + ":0", "child:" + ncdestroy + ":0", "parent:" + ncdestroy + ":0"}));
  for (HWND w : {parent, child, grandchild})
    EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(ol::win::pendingMessageCount(), 0);
  EXPECT_FALSE(KillTimer(grandchild, 9));
  // A gone window takes no messages, and a new one never gets its handle.
  EXPECT_FALSE(PostMessage(child, M, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(SendMessage(child, M, 0, 0), 0);
  EXPECT_NE(make("next"), parent);
}

TEST_F(WindowMessages, AWindowDestroyedInsideItsOwnCallFinishesThatCall) {
  const HWND a = make("a");
  probe.handlers[a] = [&](UINT message, WPARAM, LPARAM) -> LRESULT {
    // DestroyWindow below calls this handler again with the destruction messages; returning early
    // for them keeps it from destroying the window a second time.
    if (message != M) return 0;
    DestroyWindow(a);
    return 42;
  };
  EXPECT_EQ(SendMessage(a, M, 0, 0), 42);
  EXPECT_FALSE(IsWindow(a));
}

TEST_F(WindowMessages, TimersTickOnceAtATimeUntilKilled) {
  // Made before SetTimer, so that the timer runs on this clock and the test needs no real waiting.
  ol::test::FakeMessageClock clock(QDateTime::currentDateTimeUtc());
  const HWND a = make("a");
  take();
  ASSERT_EQ(SetTimer(a, 3, 100, nullptr), 3u);
  // With a period of 100, 350 covers the ticks at 100, 200 and 300. They are delivered within the
  // call, as the log shows without a dispatch here.
  clock.advance(350);
  const QString tick = QStringLiteral("a:%1:3").arg(WM_TIMER);
  EXPECT_EQ(take(), (QStringList{tick, tick, tick}));
  // Ticks that find the last one still waiting make no second message.
  ol::win::timerElapsed(a, 3);
  ol::win::timerElapsed(a, 3);
  EXPECT_EQ(ol::win::pendingMessageCount(a), 1);
  // Killing the timer takes its waiting tick too.
  EXPECT_TRUE(KillTimer(a, 3));
  EXPECT_EQ(ol::win::pendingMessageCount(a), 0);
  // Long enough for ten more ticks, had the timer survived.
  clock.advance(1000);
  EXPECT_TRUE(take().isEmpty());
  EXPECT_FALSE(clock.running(a, 3));
}

TEST_F(WindowMessages, ClassesBelongToTheirModuleAndGoOnlyWhenTheirWindowsHaveGone) {
  // Only the addresses matter: they serve as two distinct module handles.
  int moduleA = 0, moduleB = 0;
  WNDCLASS wc;
  wc.lpfnWndProc = probeProc;
  wc.lpszClassName = QStringLiteral("Shared");
  wc.hInstance = &moduleA;
  ASSERT_TRUE(RegisterClass(&wc));
  // The same name in another case is refused, so class names are compared without regard to case,
  // but within one module only: moduleB may register it below.
  wc.lpszClassName = QStringLiteral("SHARED");
  EXPECT_FALSE(RegisterClass(&wc));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  wc.hInstance = &moduleB;
  EXPECT_TRUE(RegisterClass(&wc));

  const HWND w =
      CreateWindowEx(0, QStringLiteral("shared"), QString(), 0, 0, 0, 1, 1, nullptr, nullptr, &moduleA, nullptr);
  ASSERT_TRUE(w);
  EXPECT_FALSE(UnregisterClass(QStringLiteral("Shared"), &moduleA));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  // This window is not in the fixture's list, and its class cannot be unregistered until it has
  // gone.
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClass(QStringLiteral("Shared"), &moduleA));
  EXPECT_TRUE(UnregisterClass(QStringLiteral("Shared"), &moduleB));
  EXPECT_EQ(CreateWindowEx(0, QStringLiteral("Shared"), QString(), 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowMessages, AWindowThatRefusesItsCreationIsNotMade) {
  // The handler is found by handle, which does not exist before creation:
  // refuse through a class of its own.
  WNDCLASS wc;
  // A result of -1 for WM_CREATE refuses the window; CreateWindowEx then returns null and the
  // search below finds nothing left behind.
  wc.lpfnWndProc = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT { return message == WM_CREATE ? -1 : 0; };
  wc.lpszClassName = QStringLiteral("Refusing");
  if (!GetClassInfo(nullptr, wc.lpszClassName, nullptr)) RegisterClass(&wc);
  EXPECT_EQ(CreateWindowEx(0, QStringLiteral("Refusing"), QString(), 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(FindWindowEx(nullptr, nullptr, QStringLiteral("Refusing"), QString()), nullptr);
}

TEST_F(WindowMessages, TheSearchByClassFollowsAChainAndGoesOnAfterAGivenChild) {
  // The tree is frame > tabs > first, second, other, with the last of a different class.
  const HWND frame = make("frame");
  const HWND tabs = make("tabs", frame, WS_CHILD);
  const HWND first = make("first", tabs, WS_CHILD);
  const HWND second = make("second", tabs, WS_CHILD);
  WNDCLASS wc;
  wc.lpfnWndProc = probeProc;
  wc.lpszClassName = QStringLiteral("Other");
  if (!GetClassInfo(nullptr, wc.lpszClassName, nullptr)) RegisterClass(&wc);
  const HWND other = make("other", tabs, WS_CHILD, QStringLiteral("Other"));

  EXPECT_EQ(FindWindowEx(frame, nullptr, QStringLiteral("probe"), QString()), tabs);
  EXPECT_EQ(FindWindowEx(tabs, nullptr, QStringLiteral("Probe"), QString()), first);
  EXPECT_EQ(FindWindowEx(tabs, first, QStringLiteral("Probe"), QString()), second);
  // The search starts behind the given child: after second comes only other, whose class does not
  // match.
  EXPECT_EQ(FindWindowEx(tabs, second, QStringLiteral("Probe"), QString()), nullptr);
  EXPECT_EQ(FindWindowEx(tabs, nullptr, QStringLiteral("Other"), QString()), other);
  EXPECT_EQ(FindWindowEx(tabs, nullptr, QString(), QStringLiteral("second")), second);
  // With neither class nor title given, the first child matches.
  EXPECT_EQ(FindWindowEx(tabs, nullptr, QString(), QString()), first);
  EXPECT_EQ(FindWindowEx(nullptr, nullptr, QStringLiteral("Probe"), QStringLiteral("frame")), frame);
  EXPECT_EQ(GetParent(second), tabs);
  EXPECT_EQ(GetClassName(other), QStringLiteral("Other"));
}

TEST_F(WindowMessages, ChildrenOfAWidgetWindowLiveInItsWidget) {
  QWidget host;
  host.resize(300, 200);
  const HWND top = make("top", nullptr, WS_VISIBLE);
  // Must come before the child is made, so that the child's widget is created inside host.
  ol::win::attachWidget(top, &host);
  const HWND child = make("child", top, WS_CHILD);
  // A QPointer becomes null when its widget is deleted, which the last check relies on.
  QPointer<QWidget> widget = ol::win::windowWidget(child);
  ASSERT_TRUE(widget);
  EXPECT_EQ(widget->parentWidget(), &host);
  // The host is never shown, so isVisible() would be false throughout; isVisibleTo() tells whether
  // the widget would show if its host did.
  EXPECT_FALSE(widget->isVisibleTo(&host));
  EXPECT_FALSE(IsWindowVisible(child));
  ShowWindow(child, SW_SHOW);
  EXPECT_TRUE(widget->isVisibleTo(&host));
  EXPECT_TRUE(IsWindowVisible(child));
  MoveWindow(child, 10, 20, 120, 30, TRUE);
  EXPECT_EQ(widget->geometry(), QRect(10, 20, 120, 30));
  RECT client;
  GetClientRect(child, &client);
  // Client coordinates start at the window's own corner, so the position 10, 20 drops out and the
  // size 120 x 30 remains.
  EXPECT_EQ(client, RECT(0, 0, 120, 30));
  DestroyWindow(child);
  EXPECT_FALSE(widget);
}

TEST_F(WindowMessages, AWindowsDeviceContextShowsWhatItsPainterDraws) {
  const HWND w = make("w");
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(qRgb(10, 20, 30));
  // The far corner differs from the fill, so a shifted or cropped copy would be noticed.
  picture.setPixel(3, 2, qRgb(200, 100, 50));
  // Captures the picture by value, because the painter stays with the window until TearDown, after
  // this function's locals have gone.
  ol::win::setWindowPainter(w, [picture] { return picture; });
  HDC dc = GetDC(w);
  ASSERT_TRUE(dc);
  // The surface has the picture's size, not the 100 x 50 that make() gives the window.
  EXPECT_EQ(dc->surface->size(), QSize(4, 3));
  EXPECT_EQ(dc->surface->pixel(3, 2), qRgb(200, 100, 50));
  EXPECT_EQ(ReleaseDC(w, dc), 1);
  // A second release of the same context is refused with 0. The pointer serves only as a handle
  // here and must not be read after the first release.
  EXPECT_EQ(ReleaseDC(w, dc), 0);
}
