// Child windows and copies from a window's own pixels against a real X
// server (run under Xvfb, with or without a window manager).
#include "platform/x11/WindowSystemX11.h"
#include "tests/support/TestUtil.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

using ol::x11::WindowSystemX11;

TEST(WindowTreeX11, ChildWindowsAndTheirPixels) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  WindowSystemX11 ws;
  ASSERT_TRUE(ws.available());

  QWidget top;
  top.setGeometry(50, 60, 300, 200);
  auto paint = [](QWidget* w, QColor c) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
  };
  paint(&top, QColor(0x20, 0x20, 0xE0));
  auto* child = new QWidget(&top);
  child->setAttribute(Qt::WA_NativeWindow);
  child->setGeometry(40, 30, 120, 80);
  paint(child, QColor(0xE0, 0xA0, 0x10));
  top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top, 10000));

  const HWND parent = hwndOf(&top), inner = hwndOf(child);
  ASSERT_TRUE(ol::test::waitUntil(
      [&] {
        const auto children = ws.childWindows(parent);
        return std::find(children.begin(), children.end(), inner) != children.end();
      },
      10000));
  EXPECT_TRUE(ws.childWindows(inner).empty());

  QImage copy;
  ASSERT_TRUE(ol::test::waitUntil(
      [&] {
        return !(copy = ws.grabWindow(inner, Bounds(0, 0, 120, 80))).isNull() &&
               copy.pixelColor(60, 40) == QColor(0xE0, 0xA0, 0x10);
      },
      10000));
  EXPECT_EQ(copy.size(), QSize(120, 80));
  EXPECT_EQ(copy.pixelColor(0, 0), QColor(0xE0, 0xA0, 0x10));
  // Window coordinates, not screen ones; past the window's edge it is black.
  const QImage edge = ws.grabWindow(inner, Bounds(110, 70, 20, 20));
  ASSERT_EQ(edge.size(), QSize(20, 20));
  EXPECT_EQ(edge.pixelColor(5, 5), QColor(0xE0, 0xA0, 0x10));
  EXPECT_EQ(edge.pixelColor(15, 15), QColor(Qt::black));
  // A top-level window's pixels take in the frame a window manager (if
  // any) put round it: its inside lies where the frame leaves it.
  const QPoint in = top.geometry().topLeft() - top.frameGeometry().topLeft();
  const QImage outer = ws.grabWindow(parent, Bounds(in.x(), in.y(), 300, 200));
  EXPECT_EQ(outer.pixelColor(5, 5), QColor(0x20, 0x20, 0xE0));
  EXPECT_TRUE(ws.grabWindow(hwndFromId(0x7FFFFFF0), Bounds(0, 0, 5, 5)).isNull());
}
