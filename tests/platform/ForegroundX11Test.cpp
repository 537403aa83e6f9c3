// Making a window the foreground window on a real X server, with and
// without a window manager, and with one that takes windows in but never
// makes one active.
#include "platform/win32/VirtualKeys.h"
#include "platform/x11/WindowSystemX11.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/RealInput.h"
#include "tests/support/RootRequests.h"
#include "tests/support/TestUtil.h"
#include "tests/support/TestWindow.h"
#include "tests/support/UnansweringWindowManager.h"
#include "tests/support/WindowManager.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using ol::test::waitUntil;

TEST(WindowSystemX11, AWindowMadeTheForegroundWindowIsTheOneTheDesktopReports) {
  ol::x11::WindowSystemX11 ws;
  ASSERT_TRUE(ws.available());
  QWidget first, second;
  first.setGeometry(50, 50, 200, 100);
  second.setGeometry(300, 50, 200, 100);
  first.show();
  second.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&first, 10000));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second, 10000));
  for (QWidget* w : {&first, &second, &first}) {
    ASSERT_TRUE(ws.setForegroundWindow(hwndOf(w)));
    EXPECT_TRUE(waitUntil([&] { return ws.foregroundWindow() == hwndOf(w); }, 5000));
  }
  EXPECT_FALSE(ws.setForegroundWindow(nullptr));
}

namespace {

// A window that counts the presses of the mouse it gets.
class PressCounter final : public QWidget {
public:
  int presses = 0;

protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

} // namespace

// Under a window manager, a window of the program shown and made the
// foreground window is asked for as a pager asks, with the time of the
// user's input that called it (the press of a hot key, read apart from the
// toolkit; a click in one of the program's windows): a manager that weighs
// requests against what the user did last grants it. The window is active
// once the call returns, so that what the program asks next reads it so.
TEST(WindowSystemX11, TheRequestToComeForwardCarriesTheTimeOfTheUsersInput) {
  ol::test::WindowManager wm;
  ASSERT_TRUE(wm.running()) << wm.error().toStdString();
  ol::x11::WindowSystemX11 ws;
  ASSERT_TRUE(ws.available());
  ol::test::RootRequests requests;
  ASSERT_TRUE(requests.listening());
  PressCounter clicked;
  QWidget called;
  clicked.setGeometry(60, 80, 300, 200);
  called.setGeometry(420, 80, 300, 200);
  clicked.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&clicked, 10000));

  enum class Input { HotKey, Click };
  const struct {
    const char* name;
    Input input;
  } cases[] = {{"a hot key", Input::HotKey}, {"a click in a window of the program", Input::Click}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool activated = false, handled = false;
    const auto showAndActivate = [&] {
      called.show();
      activated = ws.setForegroundWindow(hwndOf(&called));
      handled = true;
    };
    const unsigned long before = requests.serverTime();
    requests.activations();
    if (c.input == Input::HotKey) {
      ASSERT_TRUE(ws.registerHotKey(hwndOf(&clicked), 7, MOD_CONTROL | MOD_ALT, 'U'));
      ws.setHotKeyHandler([&](HWND, int id) {
        if (id == 7) showAndActivate();
      });
      ASSERT_TRUE(ol::test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+u")}));
      ASSERT_TRUE(waitUntil([&] { return handled; }, 10000)) << "the hot key did not come";
      ws.unregisterHotKey(hwndOf(&clicked), 7);
      ws.setHotKeyHandler({});
    } else {
      const int presses = clicked.presses;
      ASSERT_TRUE(ol::test::clickOn(&clicked));
      ASSERT_TRUE(waitUntil([&] { return clicked.presses > presses; }, 10000)) << "the click did not come";
      showAndActivate();
    }
    // Asked at once: the window manager's answer is in.
    EXPECT_TRUE(activated);
    EXPECT_EQ(ws.foregroundWindow(), hwndOf(&called));
    const unsigned long after = requests.serverTime();

    bool asked = false;
    for (const auto& r : requests.activations()) {
      if (r.window != idOfHwnd(hwndOf(&called)) || r.source != 2) continue;
      asked = true;
      EXPECT_GT(r.time, before) << "a time from before the input";
      EXPECT_LE(r.time, after) << "a time from after the request";
    }
    EXPECT_TRUE(asked) << "the window manager was not asked as a pager asks";

    called.hide();
    ASSERT_TRUE(waitUntil([&] { return !ws.isWindowVisible(hwndOf(&called)); }, 10000));
  }
}

namespace {

// A window manager that takes windows in and never makes one active, on an
// X server of the test's own (no other manager may run beside it), with
// two windows of another program on it, and the window system of that
// server.
class UnansweredRequests : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(display.running()) << display.error().toStdString();
    ASSERT_TRUE(wm.running()) << wm.error().toStdString();
    first = std::make_unique<ol::test::TestWindow>(QRect(40, 40, 300, 200), QStringLiteral("First"), 0, std::nullopt,
                                                   display.environment());
    second = std::make_unique<ol::test::TestWindow>(QRect(400, 40, 300, 200), QStringLiteral("Second"), 0, std::nullopt,
                                                    display.environment());
    ASSERT_TRUE(first->shown()) << first->error().toStdString();
    ASSERT_TRUE(second->shown()) << second->error().toStdString();
    ASSERT_TRUE(ws.available());
  }
  static QSize testsScreen() {
    const TSize screen = ol::x11::windowSystem().screenSize();
    return QSize(screen.cx, screen.cy);
  }

  ol::test::PrivateDisplay display{testsScreen()};
  ol::test::UnansweringWindowManager wm{display.environment()};
  std::unique_ptr<ol::test::TestWindow> first, second;
  ol::x11::WindowSystemX11 ws{display.name()};
};

} // namespace

// The manager is asked for the first window and does nothing; while the
// request waits for it, the program goes on with its work, and what that
// starts asks for the second window, which the manager does not make active
// either. The later request is the one that counts: the second window ends
// up with the keyboard, and the first request ends without taking it back.
TEST_F(UnansweredRequests, ALaterRequestMadeWhileTheManagerIsWaitedForIsTheOneThatCounts) {
  bool workWentOn = false, secondActivated = false;
  QTimer::singleShot(100, [&] {
    workWentOn = true;
    secondActivated = ws.setForegroundWindow(second->window());
  });
  QElapsedTimer waited;
  waited.start();
  const bool firstActivated = ws.setForegroundWindow(first->window());
  const qint64 ms = waited.elapsed();
  EXPECT_TRUE(workWentOn) << "the program's work stood still while the manager was waited for";
  EXPECT_GE(wm.activationsAsked(first->window()), 1);
  EXPECT_GE(wm.activationsAsked(second->window()), 1);
  EXPECT_FALSE(firstActivated);
  EXPECT_TRUE(secondActivated);
  EXPECT_EQ(ws.foregroundWindow(), second->window()) << "the earlier request took the keyboard after " << ms << " ms";
  EXPECT_LT(ms, 5000);
}

// A hot key pressed while a request waits for the manager is handled once
// the request is done, not inside it (where what it starts would run in the
// middle of what asked for the window), and is not lost.
TEST_F(UnansweredRequests, AHotKeyPressedWhileTheManagerIsWaitedForIsHandledAfterTheRequest) {
  bool requesting = false, pressed = false, handled = false, handledInsideTheRequest = false;
  ASSERT_TRUE(ws.registerHotKey(first->window(), 7, MOD_CONTROL | MOD_ALT, 'U'));
  ws.setHotKeyHandler([&](HWND, int id) {
    if (id != 7) return;
    handled = true;
    handledInsideTheRequest = requesting;
  });
  QTimer::singleShot(100, [&] {
    const ol::test::RunResult r = ol::test::runProgram(
        QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+u")}, display.environment());
    pressed = r.finished && r.exitCode == 0;
    // Time for the press to reach the program while it still waits.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  });
  requesting = true;
  ws.setForegroundWindow(first->window());
  requesting = false;
  ASSERT_TRUE(pressed) << "xdotool did not press the key";
  EXPECT_TRUE(waitUntil([&] { return handled; }, 10000)) << "the hot key was lost";
  EXPECT_FALSE(handledInsideTheRequest) << "the hot key was handled inside the request";
}
