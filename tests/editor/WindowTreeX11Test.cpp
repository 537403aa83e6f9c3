// The window tree built from real X windows (run under Xvfb): a window with
// a child window, a shaped window in front of it, and a window in the frame
// of a window manager.
#include "editor/uWindows.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WindowManager.h"

#include <QGuiApplication>
#include <QRegion>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Whether the window manager has put its frame round the window (Qt knows
// the frame from the manager's extents).
bool waitUntilFramed(const QWidget& window) {
  return ol::test::waitUntil([&] { return window.frameGeometry() != window.geometry(); }, 10000);
}

TEST(WindowTreeX11, RealWindowsAChildAndAShapedOne) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  QWidget back;
  back.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  back.setGeometry(100, 100, 400, 300);
  auto* child = new QWidget(&back);
  child->setAttribute(Qt::WA_NativeWindow);
  child->setGeometry(20, 30, 100, 80);
  back.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&back, 10000));
  QWidget shaped;
  shaped.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  shaped.setGeometry(600, 100, 200, 200);
  shaped.setMask(QRegion(0, 0, 200, 200, QRegion::Ellipse));
  shaped.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shaped, 10000));

  std::unique_ptr<TWindows> built;
  ASSERT_TRUE(ol::test::waitUntil(
      [&] {
        built = std::make_unique<TWindows>();
        built->build();
        const HRGN inChild = built->hitTest(150, 160);
        return inChild && built->hitTest(300, 300) && inChild != built->hitTest(300, 300) && built->hitTest(700, 200);
      },
      10000));
  const TWindows& tree = *built;
  // The child's own area, inside the window's.
  EXPECT_EQ(ol::gdi::regionOf(tree.hitTest(150, 160)).boundingRect(), QRect(120, 130, 100, 80));
  EXPECT_EQ(ol::gdi::regionOf(tree.hitTest(300, 300)).boundingRect(), QRect(100, 100, 400, 300));
  // The shaped window: its centre, not the corners of its box.
  const QRegion shape = ol::gdi::regionOf(tree.hitTest(700, 200));
  EXPECT_TRUE(shape.contains(QPoint(700, 200)));
  EXPECT_FALSE(shape.contains(QPoint(602, 102)));
  EXPECT_NE(tree.hitTest(602, 102), tree.hitTest(700, 200));
}

// Under a window manager a window is picked with its frame, wherever the
// pointer is on it: on its title bar as inside it.
TEST(WindowTreeX11, AFramedWindowIsPickedWithItsFrameFromItsTitleBarAndInside) {
  ol::test::WindowManager wm;
  ASSERT_TRUE(wm.running()) << wm.error().toStdString();
  QWidget window;
  window.setWindowTitle(QStringLiteral("Picked with its frame"));
  window.setGeometry(150, 200, 360, 240);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
  ASSERT_TRUE(waitUntilFramed(window));
  const QRect frame = window.frameGeometry();
  const QPoint onTitleBar(frame.center().x(), frame.top() + (window.geometry().top() - frame.top()) / 2);
  const QPoint inside = window.geometry().center();

  TWindows tree;
  tree.build();
  const HRGN fromTitleBar = tree.hitTest(onTitleBar.x(), onTitleBar.y());
  ASSERT_TRUE(fromTitleBar) << "no window under the title bar";
  EXPECT_EQ(ol::gdi::regionOf(fromTitleBar).boundingRect(), frame);
  EXPECT_EQ(tree.hitTest(inside.x(), inside.y()), fromTitleBar) << "inside, the same window with its frame";
}

} // namespace
