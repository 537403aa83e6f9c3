// Windows in the frames of a window manager (openbox, started when none
// runs): a top-level window's rectangle, shape and pixels take in its frame,
// as the desktop shows the window, and the window itself, not its frame,
// stands in the list of top-level windows.
#include "platform/x11/WindowSystemX11.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WindowManager.h"

#include <QPalette>
#include <QRegion>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

using ol::test::waitUntil;
using ol::x11::WindowSystemX11;

namespace {

TRect toRect(const QRect& r) { return Bounds(r.x(), r.y(), r.width(), r.height()); }

class FilledWindow final : public QWidget {
public:
  FilledWindow(QColor colour, QRect where, Qt::WindowFlags flags = {}) : QWidget(nullptr, flags | Qt::Window) {
    setWindowTitle(QStringLiteral("Framed test window"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
    setGeometry(where);
  }
};

} // namespace

TEST(WindowFramesX11, AFramedWindowsRectangleAndPixelsTakeInItsFrame) {
  ol::test::WindowManager wm;
  ASSERT_TRUE(wm.running()) << wm.error().toStdString();
  WindowSystemX11 ws;
  ASSERT_TRUE(ws.available());
  const QColor green(0x12, 0xC4, 0x5A);
  FilledWindow window(green, QRect(200, 220, 300, 200));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
  const HWND handle = hwndOf(&window);

  // Once the manager has framed it, the window's rectangle is its frame's.
  TRect rect;
  ASSERT_TRUE(waitUntil(
      [&] {
        return window.frameGeometry() != window.geometry() && ws.windowRect(handle, rect) &&
               rect == toRect(window.frameGeometry());
      },
      10000))
      << "frame " << rect.Left << "," << rect.Top << " " << rect.Width() << "x" << rect.Height();
  const QRect client = window.geometry();
  EXPECT_GT(client.top(), rect.Top) << "a title bar above the window";
  EXPECT_TRUE(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()).contains(client));

  const auto windows = ws.topLevelWindows();
  EXPECT_NE(std::find(windows.begin(), windows.end(), handle), windows.end()) << "the window, not its frame";
  EXPECT_TRUE(ws.isWindowVisible(handle));

  // Its own pixels, frame and all, are what the screen shows there (nothing
  // covers it), and its inside is its colour.
  QImage screen, own;
  ASSERT_TRUE(waitUntil(
      [&] {
        screen = ws.grabScreen(rect);
        own = ws.grabWindow(handle, Bounds(0, 0, rect.Width(), rect.Height()));
        return !own.isNull() && own == screen &&
               own.pixelColor(client.x() - rect.Left + 10, client.y() - rect.Top + 10) == green;
      },
      10000));
  EXPECT_NE(own.pixelColor(client.center().x() - rect.Left, (client.y() - rect.Top) / 2), green)
      << "the title bar is in the picture";
  QRegion shape;
  EXPECT_FALSE(ws.windowRegion(handle, shape)) << "a plain frame is its rectangle";
}

TEST(WindowFramesX11, AShapedWindowWithoutDecorationsKeepsItsShapeInItsFrame) {
  ol::test::WindowManager wm;
  ASSERT_TRUE(wm.running()) << wm.error().toStdString();
  WindowSystemX11 ws;
  FilledWindow window(QColor(0xF0, 0x40, 0x20), QRect(600, 300, 200, 160), Qt::FramelessWindowHint);
  window.setMask(QRegion(0, 0, 200, 160, QRegion::Ellipse));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
  const HWND handle = hwndOf(&window);
  TRect rect;
  QRegion shape;
  ASSERT_TRUE(waitUntil([&] { return ws.windowRect(handle, rect) && ws.windowRegion(handle, shape); }, 10000));
  EXPECT_EQ(rect, Bounds(600, 300, 200, 160));
  EXPECT_TRUE(shape.contains(QPoint(100, 80)));
  EXPECT_FALSE(shape.contains(QPoint(2, 2))) << "the corner lies outside the ellipse";
  EXPECT_EQ(shape.boundingRect(), QRect(0, 0, 200, 160));
}
