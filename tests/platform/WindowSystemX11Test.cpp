// The X11 window system against a real X server (run under Xvfb): a window
// of this test is found with its rectangle, class and title, a screen grab
// sees its colour, and global hot keys behave as Windows' do.
#include "platform/win32/VirtualKeys.h"
#include "platform/x11/WindowSystemX11.h"
#include "tests/support/GoneWindowManager.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WindowManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using ol::test::waitUntil;
using ol::x11::WindowSystemX11;

namespace {

// A plain window filled with one colour at a known place.
struct ColourWindow {
  explicit ColourWindow(QColor colour, QRect where) {
    widget.setWindowTitle(QStringLiteral("Ordelune test window \u00e9"));
    widget.setAutoFillBackground(true);
    QPalette pal = widget.palette();
    pal.setColor(QPalette::Window, colour);
    widget.setPalette(pal);
    widget.setGeometry(where);
    widget.show();
    shown = QTest::qWaitForWindowExposed(&widget, 10000);
  }
  QWidget widget;
  bool shown = false;
};

bool contains(const std::vector<HWND>& list, HWND w) { return std::find(list.begin(), list.end(), w) != list.end(); }

} // namespace

TEST(WindowSystemX11, FindsATestWindowWithItsRectangleAndPixels) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  WindowSystemX11 ws;
  ASSERT_TRUE(ws.available());
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  EXPECT_EQ(ws.screenSize(), TSize(screen.width(), screen.height()));

  ColourWindow window(QColor(0x12, 0xC4, 0x5A), QRect(100, 120, 200, 150));
  ASSERT_TRUE(window.shown);
  const HWND handle = hwndOf(&window.widget);
  // Let the server paint the window before looking at its pixels. Under a
  // window manager the window's rectangle is its frame's; the grab is of
  // the inside.
  TRect rect;
  QImage grab;
  const TRect inside = Bounds(100, 120, 200, 150);
  ASSERT_TRUE(waitUntil(
      [&] {
        const QRect frame = window.widget.frameGeometry();
        return ws.windowRect(handle, rect) && rect == Bounds(frame.x(), frame.y(), frame.width(), frame.height()) &&
               window.widget.geometry() == QRect(100, 120, 200, 150) &&
               !(grab = ws.grabScreen(inside)).isNull() && grab.pixelColor(100, 75) == QColor(0x12, 0xC4, 0x5A);
      },
      10000));
  EXPECT_EQ(grab.size(), QSize(200, 150));
  EXPECT_EQ(grab.format(), QImage::Format_RGB32);
  EXPECT_EQ(grab.pixelColor(0, 0), QColor(0x12, 0xC4, 0x5A));
  EXPECT_EQ(grab.pixelColor(199, 149), QColor(0x12, 0xC4, 0x5A));

  const auto windows = ws.topLevelWindows();
  EXPECT_TRUE(contains(windows, handle));
  EXPECT_TRUE(ws.isWindowVisible(handle));
  EXPECT_EQ(ws.windowText(handle), QStringLiteral("Ordelune test window \u00e9"));
  // Qt names its windows' class after the application.
  EXPECT_EQ(ws.windowClassName(handle).toLower(), QCoreApplication::applicationName().toLower());

  // A second window raised above the first comes earlier in the list.
  ColourWindow upper(QColor(0xF0, 0x20, 0x20), QRect(150, 150, 100, 100));
  ASSERT_TRUE(upper.shown);
  upper.widget.raise();
  ASSERT_TRUE(waitUntil(
      [&] { return ws.grabScreen(Bounds(160, 160, 1, 1)).pixelColor(0, 0) == QColor(0xF0, 0x20, 0x20); }, 10000));
  const auto stacked = ws.topLevelWindows();
  const auto upperAt = std::find(stacked.begin(), stacked.end(), hwndOf(&upper.widget));
  const auto lowerAt = std::find(stacked.begin(), stacked.end(), handle);
  ASSERT_TRUE(upperAt != stacked.end() && lowerAt != stacked.end());
  EXPECT_LT(upperAt - stacked.begin(), lowerAt - stacked.begin());

  // The window with the keyboard focus is the foreground window (the
  // manager's active window, or without one the focus).
  QApplication::setActiveWindow(&upper.widget);
  upper.widget.activateWindow();
  EXPECT_TRUE(waitUntil([&] { return ws.foregroundWindow() == hwndOf(&upper.widget); }, 10000));

  // A grab reaching past the screen is black there.
  const QImage edge = ws.grabScreen(Bounds(-10, -10, 20, 20));
  ASSERT_EQ(edge.size(), QSize(20, 20));
  EXPECT_EQ(edge.pixelColor(0, 0), QColor(Qt::black));

  window.widget.hide();
  EXPECT_TRUE(waitUntil([&] { return !ws.isWindowVisible(handle); }, 10000));
  EXPECT_FALSE(ws.windowRect(hwndFromId(0x7FFFFFF0), rect)) << "a window that does not exist";
  EXPECT_EQ(ws.windowClassName(hwndFromId(0x7FFFFFF0)), QString());
}

// A window manager that has gone leaves its active window named on the
// root, as long as any client keeps the server from resetting: a window
// long gone, or with its id taken again another program's. The foreground
// window is then the one with the focus; the manager's word counts only
// while it runs.
TEST(WindowSystemX11, TheForegroundWindowIsNotWhatAManagerThatHasGoneLeftOnTheRoot) {
  if (ol::test::WindowManager::present()) GTEST_SKIP() << "a window manager runs: none can have gone";
  WindowSystemX11 ws;
  ASSERT_TRUE(ws.available());
  ColourWindow window(QColor(0x30, 0x60, 0x90), QRect(200, 200, 240, 160));
  ASSERT_TRUE(window.shown);
  QApplication::setActiveWindow(&window.widget);
  window.widget.activateWindow();
  const HWND focused = hwndOf(&window.widget);
  ASSERT_TRUE(waitUntil([&] { return ws.foregroundWindow() == focused; }, 10000));

  using Active = ol::test::GoneWindowManager::Active;
  const struct {
    const char* name;
    Active active;
    bool managerRuns;
  } cases[] = {
      {"a window that has gone", Active::Gone, false},
      {"another program's window", Active::AnotherLive, false},
      {"the active window of a manager that runs", Active::AnotherLive, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ol::test::GoneWindowManager left(c.active, c.managerRuns);
    ASSERT_TRUE(left.staged());
    EXPECT_EQ(ws.foregroundWindow(), c.managerRuns ? hwndFromId(left.activeWindow()) : focused);
  }
  EXPECT_EQ(ws.foregroundWindow(), focused);
}

// Large grabs go through memory shared with the server, small ones through
// the socket: both give the same opaque pixels, at every size in turn.
TEST(WindowSystemX11, LargeAndSmallGrabsSeeTheSamePixels) {
  WindowSystemX11 ws;
  ASSERT_TRUE(ws.available());
  const TSize screen = ws.screenSize();
  ASSERT_GE(screen.cx, 800);
  ASSERT_GE(screen.cy, 700);
  const QColor blue(0x3A, 0x7B, 0xC4), green(0x21, 0xA0, 0x4E);
  ColourWindow large(blue, QRect(40, 60, 700, 600));
  ColourWindow small(green, QRect(100, 100, 50, 40));
  ASSERT_TRUE(large.shown && small.shown);
  small.widget.raise();
  ASSERT_TRUE(waitUntil(
      [&] {
        return ws.grabScreen(Bounds(45, 65, 1, 1)).pixelColor(0, 0) == blue &&
               ws.grabScreen(Bounds(120, 120, 1, 1)).pixelColor(0, 0) == green;
      },
      10000));

  ws.prepareScreenGrab();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const QImage whole = ws.grabScreen(Bounds(0, 0, screen.cx, screen.cy));
    ASSERT_EQ(whole.size(), QSize(screen.cx, screen.cy));
    ASSERT_EQ(whole.format(), QImage::Format_RGB32);
    EXPECT_EQ(whole.pixel(40, 60), blue.rgb());
    EXPECT_EQ(whole.pixel(739, 659), blue.rgb());
    EXPECT_EQ(whole.pixel(149, 139), green.rgb());
    EXPECT_NE(whole.pixelColor(740, 660), blue);
    // The stored words are 0xFFRRGGBB, as the format requires.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(whole.constScanLine(139))[149], green.rgb());
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(whole.constScanLine(screen.cy - 1))[screen.cx - 1] >> 24, 0xFFu);

    // Through the socket: the same pixels, byte for byte.
    const QImage part = ws.grabScreen(Bounds(30, 50, 200, 150));
    ASSERT_EQ(part.size(), QSize(200, 150));
    const QImage same = whole.copy(30, 50, 200, 150);
    for (int y = 0; y < part.height(); ++y)
      ASSERT_EQ(std::memcmp(part.constScanLine(y), same.constScanLine(y), 200 * 4), 0) << "row " << y;

    // Another large size, then a large one reaching past the screen.
    const QImage window = ws.grabScreen(Bounds(40, 60, 700, 600));
    ASSERT_EQ(window.size(), QSize(700, 600));
    EXPECT_EQ(window.pixel(0, 0), blue.rgb());
    EXPECT_EQ(window.pixel(60, 40), green.rgb());
    EXPECT_EQ(window.pixel(699, 599), blue.rgb());
    const QImage past = ws.grabScreen(Bounds(-100, -100, 800, 800));
    ASSERT_EQ(past.size(), QSize(800, 800));
    EXPECT_EQ(past.pixel(0, 0), QColor(Qt::black).rgb());
    EXPECT_EQ(past.pixel(140, 160), blue.rgb());
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(past.constScanLine(160))[140], blue.rgb());
  }

  // A window's own pixels, large; its inside lies where its frame leaves it.
  const QPoint in = large.widget.geometry().topLeft() - large.widget.frameGeometry().topLeft();
  const QImage own = ws.grabWindow(hwndOf(&large.widget), Bounds(in.x(), in.y(), 700, 600));
  ASSERT_EQ(own.size(), QSize(700, 600));
  EXPECT_EQ(own.pixel(0, 0), blue.rgb());
  EXPECT_EQ(own.pixel(699, 599), blue.rgb());
}

TEST(WindowSystemX11, PointerPositionAndImage) {
  WindowSystemX11 ws;
  ASSERT_TRUE(ws.available());
  QCursor::setPos(321, 234);
  TPoint p;
  EXPECT_TRUE(waitUntil([&] { return (p = ws.cursorPos()) == TPoint(321, 234); }, 5000));
  const ol::x11::CursorImage cursor = ws.cursorImage();
  ASSERT_FALSE(cursor.image.isNull());
  EXPECT_TRUE(QRect(QPoint(0, 0), cursor.image.size()).contains(QPoint(cursor.hotSpot.x, cursor.hotSpot.y)));
}

TEST(WindowSystemX11, HotKeysAreRefusedWhenAnotherClientHoldsThem) {
  WindowSystemX11 first;
  WindowSystemX11 second; // a connection of its own: another client
  ASSERT_TRUE(first.available() && second.available());
  const HWND a = hwndFromId(0x100), b = hwndFromId(0x200);

  ASSERT_TRUE(first.registerHotKey(a, 1, MOD_CONTROL | MOD_ALT, VK_F1 + 8));
  EXPECT_FALSE(second.registerHotKey(b, 1, MOD_CONTROL | MOD_ALT, VK_F1 + 8));
  EXPECT_TRUE(second.registerHotKey(b, 2, MOD_CONTROL | MOD_SHIFT, VK_F1 + 8)) << "other modifiers are free";
  EXPECT_FALSE(first.registerHotKey(a, 3, MOD_CONTROL | MOD_ALT, VK_F1 + 8)) << "held by one of our own";
  EXPECT_FALSE(first.registerHotKey(a, 4, MOD_CONTROL, 0xFF)) << "a key without a code";

  EXPECT_TRUE(first.unregisterHotKey(a, 1));
  EXPECT_FALSE(first.unregisterHotKey(a, 1));
  EXPECT_TRUE(second.registerHotKey(b, 1, MOD_CONTROL | MOD_ALT, VK_F1 + 8)) << "released by the first";

  ASSERT_TRUE(first.registerHotKey(a, 5, MOD_ALT, VK_SNAPSHOT));
  {
    WindowSystemX11 gone;
    ASSERT_TRUE(gone.registerHotKey(b, 6, 0, VK_SNAPSHOT));
  }
  // A client that goes releases its keys.
  EXPECT_TRUE(second.registerHotKey(b, 7, 0, VK_SNAPSHOT));
}

TEST(WindowSystemX11, APressedHotKeyReachesItsHandlerWhateverTheLockKeys) {
  // xdotool types through the server's test extension, as a keyboard would.
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  ASSERT_FALSE(xdotool.isEmpty()) << "scripts/install-deps installs xdotool";
  auto type = [&](const QStringList& args) {
    QProcess p;
    p.start(xdotool, args);
    return p.waitForFinished(10000) && p.exitCode() == 0;
  };
  WindowSystemX11 ws;
  ASSERT_TRUE(ws.available());
  const HWND window = hwndFromId(0x300);
  std::vector<std::pair<HWND, int>> pressed;
  ws.setHotKeyHandler([&](HWND w, int id) { pressed.emplace_back(w, id); });
  ASSERT_TRUE(ws.registerHotKey(window, 0x1D03, MOD_CONTROL | MOD_SHIFT, 'K'));
  ASSERT_TRUE(ws.registerHotKey(window, 0x1D04, 0, VK_SNAPSHOT));

  ASSERT_TRUE(type({QStringLiteral("key"), QStringLiteral("ctrl+shift+k")}));
  ASSERT_TRUE(waitUntil([&] { return pressed.size() == 1; }, 10000));
  EXPECT_EQ(pressed[0], std::make_pair(window, 0x1D03));

  ASSERT_TRUE(type({QStringLiteral("key"), QStringLiteral("Caps_Lock"), QStringLiteral("Print"), QStringLiteral("Caps_Lock")}));
  ASSERT_TRUE(waitUntil([&] { return pressed.size() == 2; }, 10000));
  EXPECT_EQ(pressed[1], std::make_pair(window, 0x1D04)) << "Caps Lock on";

  ASSERT_TRUE(ws.unregisterHotKey(window, 0x1D03));
  ASSERT_TRUE(type({QStringLiteral("key"), QStringLiteral("ctrl+shift+k"), QStringLiteral("Print")}));
  ASSERT_TRUE(waitUntil([&] { return pressed.size() == 3; }, 10000));
  EXPECT_EQ(pressed[2].second, 0x1D04) << "the released key no longer arrives";
}

TEST(WindowSystemX11, AHotKeyPressReadInDuringAQueryStillArrives) {
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  ASSERT_FALSE(xdotool.isEmpty()) << "scripts/install-deps installs xdotool";
  WindowSystemX11 ws;
  ASSERT_TRUE(ws.available());
  const HWND window = hwndFromId(0x400);
  int pressed = 0;
  ws.setHotKeyHandler([&](HWND, int id) { pressed += id == 0x1D05; });
  ASSERT_TRUE(ws.registerHotKey(window, 0x1D05, MOD_CONTROL | MOD_ALT, 'J'));
  QTest::qWait(50); // what registering queued has been read

  // The press reaches this connection while the program does not look; the
  // next query's round trip reads it off the socket into Xlib's queue.
  QProcess p;
  p.start(xdotool, {QStringLiteral("key"), QStringLiteral("ctrl+alt+j")});
  ASSERT_TRUE(p.waitForFinished(10000) && p.exitCode() == 0);
  TRect rect;
  EXPECT_FALSE(ws.windowRect(hwndFromId(0x7FFFFFF0), rect));
  EXPECT_TRUE(waitUntil([&] { return pressed == 1; }, 3000));
}
