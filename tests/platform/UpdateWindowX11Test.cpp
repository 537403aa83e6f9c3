// UpdateWindow on a real X server (run under Xvfb): where a window that just
// went (a menu) covered a window of this layer, the screen shows the window
// again by the time UpdateWindow returns, as a screen grab right after it
// sees.
#include "platform/win32/WindowMessages.h"
#include "platform/x11/WindowSystemX11.h"
#include "tests/support/TestUtil.h"

#include <QPalette>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using ol::test::waitUntil;

namespace {

LRESULT plainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

void fill(QWidget& widget, QColor colour, QRect where) {
  widget.setAutoFillBackground(true);
  QPalette pal = widget.palette();
  pal.setColor(QPalette::Window, colour);
  widget.setPalette(pal);
  widget.setGeometry(where);
}

bool allOf(const QImage& picture, QColor colour) {
  if (picture.isNull()) return false;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if ((picture.pixel(x, y) | 0xFF000000) != colour.rgb()) return false;
  return true;
}

} // namespace

TEST(UpdateWindowX11, TheScreenShowsTheWindowAgainWhereAWindowThatWentCoveredIt) {
  const QColor page(0x20, 0x90, 0x40), menu(0xE0, 0x30, 0x30);
  WNDCLASS wc;
  wc.lpfnWndProc = plainProc;
  wc.lpszClassName = QStringLiteral("OlUpdateWindowTest");
  RegisterClass(&wc);
  const HWND window = CreateWindowEx(0, wc.lpszClassName, QString(), WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr,
                                     nullptr, nullptr);
  ASSERT_TRUE(window);
  QWidget under;
  fill(under, page, QRect(100, 100, 400, 300));
  ol::win::attachWidget(window, &under);
  under.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&under, 10000));

  // A menu-like window over it, on the screen.
  QWidget cover(nullptr, Qt::Popup);
  fill(cover, menu, QRect(under.mapToGlobal(QPoint(50, 50)), QSize(150, 120)));
  cover.show();
  ol::x11::WindowSystemX11 ws;
  const QRect covered = cover.geometry();
  const auto grabCovered = [&] {
    return ws.grabScreen(Bounds(covered.x(), covered.y(), covered.width(), covered.height()));
  };
  ASSERT_TRUE(waitUntil([&] { return allOf(grabCovered(), menu); }, 10000)) << "the cover does not show";

  cover.hide();
  EXPECT_TRUE(UpdateWindow(window));
  EXPECT_TRUE(allOf(grabCovered(), page)) << "the screen still shows the window that went";

  ol::win::attachWidget(window, nullptr);
  DestroyWindow(window);
  UnregisterClass(wc.lpszClassName, nullptr);
}
