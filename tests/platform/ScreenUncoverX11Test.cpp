// Taking the screen once a window of the program has left it: the window
// system follows the place of a window (as the menus' windows are followed)
// and a grab waits until the windows under it have painted it again,
// another program's that paints late as well as the program's own, which
// paints in its event loop, and one whose background the server fills at
// once before its program paints; a window that never paints holds it up
// only so long. On a real X server, with the other program a process of its
// own.
#include "platform/x11/WindowSystemX11.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "tests/support/TestWindow.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using ol::test::TestWindow;
using ol::test::waitUntil;

namespace {

const QRect kUnder(100, 100, 400, 300);
// The window that covers part of it, then goes.
const QRect kCover(250, 180, 200, 160);

// A window of the program filled with one colour.
class Plain final : public QWidget {
public:
  Plain(const QRect& where, QColor colour, Qt::WindowFlags flags) : QWidget(nullptr, flags), colour(colour) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(where);
  }
  int paints = 0;

protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter(this).fillRect(rect(), colour);
  }

private:
  QColor colour;
};

// The program's window that covers: unmanaged and on top, as a menu.
std::unique_ptr<Plain> showCover() {
  auto cover = std::make_unique<Plain>(kCover, Qt::red,
                                       Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                                           Qt::WindowStaysOnTopHint);
  cover->show();
  return cover;
}

QImage grab(ol::x11::WindowSystemX11& ws, const QRect& r) {
  return ws.grabScreen(Bounds(r.x(), r.y(), r.width(), r.height()));
}

} // namespace

TEST(ScreenUncover, AGrabWaitsUntilTheWindowsUnderAWindowThatLeftHavePaintedItsPlaceAgain) {
  ol::x11::WindowSystemX11 ws;
  ASSERT_TRUE(ws.available());
  enum class Under { AnotherProgramPaintingLate, AnotherProgramFilledThenPaintingLate, TheProgramsOwn };
  const struct {
    const char* name;
    Under under;
    int paintDelayMs;
  } cases[] = {
      {"another program's window that paints a fifth of a second late", Under::AnotherProgramPaintingLate, 200},
      {"another program's window filled white by the server, painted 300 ms later",
       Under::AnotherProgramFilledThenPaintingLate, 300},
      {"a window of the program's own", Under::TheProgramsOwn, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TestWindow> other;
    std::unique_ptr<Plain> own;
    if (c.under != Under::TheProgramsOwn) {
      std::optional<QRgb> background;
      if (c.under == Under::AnotherProgramFilledThenPaintingLate) background = qRgb(255, 255, 255);
      other = std::make_unique<TestWindow>(kUnder, QStringLiteral("Under"), c.paintDelayMs, background);
      ASSERT_TRUE(other->shown()) << other->error().toStdString();
    } else {
      own = std::make_unique<Plain>(kUnder, Qt::darkCyan,
                                    Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
      own->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(own.get(), 10000));
    }
    // What the screen shows there (a window manager's frame may have moved
    // the window a little).
    const QImage expected = ol::test::settledScreen(kCover);
    ASSERT_NE(expected.pixel(5, 5), qRgb(255, 0, 0));

    std::unique_ptr<Plain> cover = showCover();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cover.get(), 10000));
    ASSERT_TRUE(waitUntil([&] { return cover->paints > 0 && grab(ws, kCover).pixel(5, 5) == qRgb(255, 0, 0); }, 10000));
    ws.watchUncovering(hwndOf(cover.get()), Bounds(kCover.x(), kCover.y(), kCover.width(), kCover.height()));

    // Hidden, and the screen taken at once, as a capture started by a
    // menu's item does.
    cover->hide();
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(ws.waitUntilUncovered(3000));
    const qint64 ms = waited.elapsed();
    const QImage taken = grab(ws, kCover);
    ol::test::saveShot(taken, QStringLiteral("uncovered-place-%1").arg(&c - cases));
    EXPECT_EQ(taken, expected) << "not what the windows under it show (a piece of the window that left, or a "
                                  "background not yet painted over), after "
                               << ms << " ms";
    if (c.under != Under::TheProgramsOwn) {
      EXPECT_GE(ms, c.paintDelayMs - 50) << "it did not wait for the late painter";
    }
    EXPECT_LT(ms, 2000);
  }
}

TEST(ScreenUncover, AWindowThatNeverPaintsItsPartAgainHoldsTheGrabUpOnlySoLong) {
  ol::x11::WindowSystemX11 ws;
  ASSERT_TRUE(ws.available());
  TestWindow other(kUnder, QStringLiteral("Under"), 20000);
  ASSERT_TRUE(other.shown()) << other.error().toStdString();
  std::unique_ptr<Plain> cover = showCover();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(cover.get(), 10000));
  ws.watchUncovering(hwndOf(cover.get()), Bounds(kCover.x(), kCover.y(), kCover.width(), kCover.height()));
  cover->hide();
  QElapsedTimer waited;
  waited.start();
  EXPECT_FALSE(ws.waitUntilUncovered(400));
  EXPECT_GE(waited.elapsed(), 400);
  EXPECT_LT(waited.elapsed(), 1500);
  // Given up: the next grab does not wait for it again.
  waited.restart();
  EXPECT_TRUE(ws.waitUntilUncovered(400));
  EXPECT_LT(waited.elapsed(), 100);
}
