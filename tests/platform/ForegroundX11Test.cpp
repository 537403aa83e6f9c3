// Making a window the foreground window on a real X server.
#include "platform/x11/WindowSystemX11.h"
#include "tests/support/TestUtil.h"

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
