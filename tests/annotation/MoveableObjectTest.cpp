// The geometry every annotation part shares: handle boxes, hit tests, the
// drag arithmetic from the start rectangle, cursors, the selection frame,
// the handles and the drop shadow.
#include "tests/annotation/AnnotationFixture.h"

#include "platform/vcl/SysUtils.h"

#include <type_traits>
#include <vector>

namespace ol::test {
namespace {

// A part with a stored rectangle and a settable mask, visible and active.
class Box : public TBasicObject {
public:
  explicit Box(TRect r, int mask = 255) : TBasicObject(nullptr), rect(r), nMask(mask) {}
  void setRect(const TRect& r) override { rect = r; }
  TRect getRect() const override { return rect; }
  int getGrabMask() const override { return nMask; }
  bool isVisible() const override { return true; }
  bool isActive() const override { return bActive; }
  TRect rect;
  int nMask;
  bool bActive = true;
};

// Parts are deleted through base pointers.
static_assert(std::has_virtual_destructor_v<TMoveableObject>);
static_assert(std::has_virtual_destructor_v<TBasicObject>);
static_assert(std::has_virtual_destructor_v<TQKShape>);

TEST(MoveableObject, HandleBoxesAreCentredOnCornersAndEdgeMiddles) {
  const Box box(TRect(100, 50, 200, 90));
  const TPoint centres[8] = {{100, 50}, {150, 50}, {200, 50}, {200, 70}, {200, 90}, {150, 90}, {100, 90}, {100, 70}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(box.getGrabPoint(i), centres[i]) << i;
    // The hit box reaches 8 pixels either way, its edges included.
    const TPoint c = centres[i];
    EXPECT_EQ(box.grabAt(c.x, c.y), i) << i;
    EXPECT_EQ(box.grabAt(c.x - 8, c.y + 8), i) << i;
    EXPECT_EQ(box.grabAt(c.x + 8, c.y - 8), i) << i;
    EXPECT_EQ(box.grabAt(c.x + 9, c.y), -1) << i;
    EXPECT_EQ(box.grabAt(c.x, c.y - 9), -1) << i;
  }
  EXPECT_EQ(box.getGrabPoint(8), TPoint(0, 0));
  EXPECT_EQ(box.getGrabPoint(-1), TPoint(0, 0));
  EXPECT_EQ(box.getGrabSize(), 8);
}

TEST(MoveableObject, TheFirstShownHandleWinsWhereBoxesOverlap) {
  // 10 x 10: every box covers most of the rectangle.
  Box box(TRect(0, 0, 10, 10));
  EXPECT_EQ(box.grabAt(3, 0), 0); // top-left before top-middle
  EXPECT_EQ(box.grabAt(8, 8), 0);
  EXPECT_EQ(box.grabAt(10, 10), 3); // outside box 0, inside the right-middle one
  box.nMask = 85;                   // corners only
  EXPECT_EQ(box.grabAt(5, -8), 0);
  box.nMask = 2; // top middle only
  EXPECT_EQ(box.grabAt(3, 0), 1);
  box.nMask = 0;
  EXPECT_EQ(box.grabAt(3, 0), -1);
}

TEST(MoveableObject, HitTestUsesTheNormalisedRectangleWithItsEdges) {
  const Box inverted(TRect(200, 90, 100, 50));
  EXPECT_TRUE(inverted.hitTest(100, 50));
  EXPECT_TRUE(inverted.hitTest(200, 90));
  EXPECT_TRUE(inverted.hitTest(150, 70));
  EXPECT_FALSE(inverted.hitTest(201, 70));
  EXPECT_FALSE(inverted.hitTest(150, 49));
}

TEST(MoveableObject, DragComputesEveryHandleFromTheStartRectangle) {
  const TRect start(100, 50, 200, 90);
  struct Case {
    int handle;
    TRect expected; // after dragging by (+7, -3)
  };
  const Case cases[] = {
      {-1, TRect(107, 47, 207, 87)}, {0, TRect(107, 47, 200, 90)}, {1, TRect(100, 47, 200, 90)},
      {2, TRect(100, 47, 207, 90)},  {3, TRect(100, 50, 207, 90)}, {4, TRect(100, 50, 207, 87)},
      {5, TRect(100, 50, 200, 87)},  {6, TRect(107, 50, 200, 87)}, {7, TRect(107, 50, 200, 90)},
  };
  for (const Case& c : cases) {
    Box box(start);
    const TPoint grip = c.handle < 0 ? TPoint(150, 70) : box.getGrabPoint(c.handle);
    if (c.handle < 0)
      box.beginMove(grip.x, grip.y);
    else
      box.beginResize(grip.x, grip.y, c.handle);
    EXPECT_EQ(box.isMoving(), c.handle < 0);
    EXPECT_EQ(box.getActiveGrabId(), c.handle);
    // Several steps: nothing accumulates.
    EXPECT_TRUE(box.dragTo(grip.x + 30, grip.y + 11));
    EXPECT_TRUE(box.dragTo(grip.x + 7, grip.y - 3)) << c.handle;
    EXPECT_EQ(box.rect, c.expected) << c.handle;
    EXPECT_FALSE(box.dragTo(grip.x + 7, grip.y - 3)) << "same rectangle, no change";
    EXPECT_TRUE(box.dragTo(grip.x, grip.y));
    EXPECT_EQ(box.rect, start) << "back at the start point";
    box.endDrag();
    EXPECT_EQ(box.getActiveGrabId(), -1);
    EXPECT_FALSE(box.isMoving());
  }
}

TEST(MoveableObject, ResizeLooksUpTheHandleUnderThePointer) {
  Box box(TRect(100, 50, 200, 90));
  box.beginResize(205, 95, -1);
  EXPECT_EQ(box.getActiveGrabId(), 4);
  box.dragTo(215, 100);
  EXPECT_EQ(box.rect, TRect(100, 50, 210, 95));
}

TEST(MoveableObject, ResizeWhereNoHandleIsShownIsAbandoned) {
  Box box(TRect(100, 50, 200, 90));
  try {
    box.beginResize(150, 70, -1);
    FAIL() << "no assertion";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, QStringLiteral("skip"));
  }
  EXPECT_EQ(box.getActiveGrabId(), -1);
  EXPECT_FALSE(box.isMoving());
}

TEST(MoveableObject, CursorsFollowTheHandleAndFlipWithAMirroredRectangle) {
  Box box(TRect(100, 50, 200, 90));
  const TCursor table[8] = {crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE, crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(box.getCursor(i, 0, 0), table[i]) << i;
  EXPECT_EQ(box.getCursor(-1, 150, 70), crHandPoint);
  EXPECT_EQ(box.getCursor(-1, 250, 70), crDefault);

  // Handle 4 dragged left past the left edge: mirrored horizontally.
  box.beginResize(200, 90, 4);
  box.dragTo(80, 90);
  EXPECT_EQ(box.rect, TRect(100, 50, 80, 90));
  EXPECT_EQ(box.getCursor(4, 0, 0), crSizeNESW);
  EXPECT_EQ(box.getCursor(0, 0, 0), crSizeNESW);
  EXPECT_EQ(box.getCursor(2, 0, 0), crSizeNWSE);
  EXPECT_EQ(box.getCursor(6, 0, 0), crSizeNWSE);
  EXPECT_EQ(box.getCursor(3, 0, 0), crSizeWE);
  // Further up past the top edge as well: both mirrored, the table again.
  box.dragTo(80, 30);
  EXPECT_EQ(box.rect, TRect(100, 50, 80, 30));
  EXPECT_EQ(box.getCursor(4, 0, 0), crSizeNWSE);
  EXPECT_EQ(box.getCursor(2, 0, 0), crSizeNESW);

  AssertionLog log;
  EXPECT_THROW(box.getCursor(8, 0, 0), Exception);
  EXPECT_EQ(log.expressions, QStringList{QStringLiteral("nGrabId>=0&&nGrabId<8")});
  EXPECT_EQ(log.units, QStringList{QStringLiteral("uShapes")});
}

TEST(BasicObject, HandlesNeedMoreThanTwentyPixelsEachWay) {
  struct Case {
    TRect rect;
    bool handles;
  };
  const Case cases[] = {
      {TRect(20, 20, 41, 41), true}, {TRect(20, 20, 40, 41), false}, {TRect(20, 20, 41, 40), false},
      {TRect(41, 41, 20, 20), true}, {TRect(20, 20, 80, 30), false},
  };
  for (const Case& c : cases) {
    auto canvas = solidBitmap(100, 100, clBlack);
    Box box(c.rect);
    box.drawGrabHandles(canvas->Canvas(), true);
    TRect n = c.rect;
    normalizeRect(n);
    // The frame's corner is always drawn; a handle's white disc sits 1 px
    // inside the corner handle's box.
    EXPECT_NE(rgbAt(*canvas, n.Left, n.Top), 0u);
    const TPoint o(c.rect.Left - 4, c.rect.Top - 4);
    EXPECT_EQ(rgbAt(*canvas, o.x + 4, o.y + 2) == 0xFFFFFF && rgbAt(*canvas, o.x + 2, o.y + 4) == 0xFFFFFF, c.handles)
        << c.rect.Left << "," << c.rect.Right;
    EXPECT_EQ(rgbAt(*canvas, o.x, o.y + 4) == 0x333333, c.handles);
  }
}

TEST(BasicObject, InactivePartsShowTheirFrameOnly) {
  auto canvas = solidBitmap(100, 100, clBlack);
  Box box(TRect(20, 20, 60, 60));
  box.drawGrabHandles(canvas->Canvas(), false);
  EXPECT_EQ(rgbAt(*canvas, 20, 16), 0u);
  EXPECT_EQ(rgbAt(*canvas, 16, 20), 0u);
}

TEST(BasicObject, SelectionFrameIsDottedWithTheGapsInTheBrushColour) {
  for (bool active : {true, false}) {
    auto canvas = solidBitmap(60, 60, clBlack);
    Box box(TRect(40, 30, 10, 10)); // inverted: framed normalised
    box.bActive = active;
    box.drawSelectionFrame(canvas->Canvas());
    const QRgb gap = active ? 0xFFFFFF : 0xC0C0C0;
    int dots = 0, gaps = 0;
    for (int x = 10; x < 40; ++x) {
      const QRgb c = rgbAt(*canvas, x, 10);
      dots += c == 0x808080;
      gaps += c == gap;
    }
    EXPECT_EQ(dots + gaps, 30);
    EXPECT_GT(dots, 10);
    EXPECT_GT(gaps, 10);
    for (int y = 11; y < 30; ++y)
      EXPECT_NE(rgbAt(*canvas, 40, y), 0u);
    EXPECT_EQ(rgbAt(*canvas, 25, 20), 0u); // inside untouched
  }
}

TEST(BasicObject, ShadowIsThreeStripsDarkestNextToThePart) {
  auto canvas = solidBitmap(100, 100);
  auto background = solidBitmap(100, 100);
  Box box(TRect(60, 50, 20, 10)); // normalised (20, 10, 60, 50)
  box.drawShadow(canvas->Canvas(), background->Canvas());
  const auto grey = greyOverWhite;
  // Right of the part: x = 61, 62, 63 at alphas 144, 88, 32.
  EXPECT_EQ(rgbAt(*canvas, 61, 30), grey(144));
  EXPECT_EQ(rgbAt(*canvas, 62, 30), grey(88));
  EXPECT_EQ(rgbAt(*canvas, 63, 30), grey(32));
  EXPECT_EQ(rgbAt(*canvas, 64, 30), 0xFFFFFFu);
  // Below it.
  EXPECT_EQ(rgbAt(*canvas, 40, 51), grey(144));
  EXPECT_EQ(rgbAt(*canvas, 40, 52), grey(88));
  EXPECT_EQ(rgbAt(*canvas, 40, 53), grey(32));
  // Strips start i pixels in: the top of the right strip and the left end of
  // the bottom one.
  EXPECT_EQ(rgbAt(*canvas, 61, 10), 0xFFFFFFu);
  EXPECT_EQ(rgbAt(*canvas, 61, 11), grey(144));
  EXPECT_EQ(rgbAt(*canvas, 63, 12), 0xFFFFFFu);
  EXPECT_EQ(rgbAt(*canvas, 63, 13), grey(32));
  EXPECT_EQ(rgbAt(*canvas, 20, 51), 0xFFFFFFu);
  EXPECT_EQ(rgbAt(*canvas, 21, 51), grey(144));
  // The corner where two strips cross is blended once: each strip is copied
  // from the background before it is tinted.
  EXPECT_EQ(rgbAt(*canvas, 61, 51), grey(144));
  // The part itself stays clear.
  EXPECT_EQ(rgbAt(*canvas, 40, 30), 0xFFFFFFu);
}

TEST(BasicObject, BareObjectIsInert) {
  TBasicObject bare(nullptr);
  bare.reset();
  bare.setRect(TRect(1, 2, 3, 4));
  bare.setVisible(true);
  bare.setActive(true);
  bare.setColor(clRed);
  EXPECT_EQ(bare.getRect(), TRect());
  EXPECT_EQ(bare.getBoundsRect(), TRect());
  EXPECT_FALSE(bare.isVisible());
  EXPECT_FALSE(bare.isActive());
  EXPECT_FALSE(bare.isAutoPlace());
  EXPECT_EQ(bare.getColor(), 0);
  EXPECT_EQ(bare.getGrabMask(), 0);
  EXPECT_FALSE(bare.hitTest(0, 0));
}

} // namespace
} // namespace ol::test
