// Making a window the foreground window on a real X server, with and
// without a window manager.
#include "platform/win32/VirtualKeys.h"
#include "platform/x11/WindowSystemX11.h"
#include "tests/support/RealInput.h"
#include "tests/support/RootRequests.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WindowManager.h"

#include <QMouseEvent>
#include <QTest>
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
