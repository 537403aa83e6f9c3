// The line and arrow: attachment to the shape and the text box, free ends
// with handles and straightening, the hit ellipse, and the painted body,
// arrow heads and dots.
#include "tests/annotation/AnnotationFixture.h"

#include "platform/win32/VirtualKeys.h"

#include <climits>

#include <climits>

namespace ol::test {
namespace {

// Builds annotations from settings, then either draws them on plain bitmaps and probes pixels, or
// drags them and compares the line's rectangle. That rectangle holds two end points, the first in
// Left/Top and the second in Right/Bottom, so it may run in any direction and must not be
// normalised. An end next to a visible shape or text box is placed by that part, and otherwise it
// is free. Drags run in a fixed order: make the line the active object, begin the resize or move,
// drag, then end the drag.
constexpr QRgb kRed = 0xFF0000, kDark = 0x9B0000, kWhite = 0xFFFFFF;

// Alt is released after each test, so a case that holds it cannot affect the next one, even when
// an assertion ends the test early.
class LinePart : public AnnotationTest {
protected:
  void TearDown() override { ui().setKeyDown(VK_MENU, false); }

  // A free line (shape and text hidden).
  std::unique_ptr<TQKShape> freeLine(TRect r, int width = 1, uint8_t left = 0, uint8_t right = 0) {
    // With shape and text both hidden nothing attaches to the ends, so the line keeps exactly the
    // rectangle given here.
    TAnnotationSettings s = defaultSettings();
    s.shape.bVisible = false;
    s.text.bVisible = false;
    s.line.rect = r;
    s.line.nPenWidth = width;
    s.line.leftEnd = left;
    s.line.rightEnd = right;
    return make(s);
  }
};

TEST_F(LinePart, DecorationSizesGrowWithThePen) {
  struct Case {
    int width, length, halfWidth, radius;
  };
  // The length is 16 plus twice the pen width: 18 at 1, 34 at 9. The other two grow more slowly
  // and may stay level for a step, as the half width does at 9 for pens 4 and 5.
  const Case cases[] = {{1, 18, 6, 5}, {2, 20, 7, 5},  {3, 22, 8, 6},  {4, 24, 9, 6},
                        {5, 26, 9, 7}, {7, 30, 11, 7}, {8, 32, 12, 8}, {9, 34, 12, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(TLineObject::arrowLength(c.width), c.length) << c.width;
    EXPECT_EQ(TLineObject::arrowHalfWidth(c.width), c.halfWidth) << c.width;
    EXPECT_EQ(TLineObject::dotRadius(c.width), c.radius) << c.width;
  }
}

TEST_F(LinePart, ThickArrowIsTwentyTwoLongSixteenWideAndTheBodyStopsShort) {
  for (bool arrow : {true, false}) {
    // End kind 2 is the arrow and 0 is a bare end. The tip sits on the end point, x = 220, and pen
    // 3 gives a head 22 long and 8 to each side.
    auto a = freeLine(TRect(20, 50, 220, 50), 3, 0, arrow ? 2 : 0);
    auto canvas = solidBitmap(260, 100);
    a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
    // The body: the line colour 3 wide in an outline 5 wide.
    EXPECT_EQ(rgbAt(*canvas, 150, 50), kRed);
    EXPECT_EQ(rgbAt(*canvas, 150, 49), kRed);
    EXPECT_EQ(rgbAt(*canvas, 150, 48), kDark);
    EXPECT_EQ(rgbAt(*canvas, 150, 52), kDark);
    EXPECT_EQ(rgbAt(*canvas, 150, 47), kWhite);
    EXPECT_EQ(rgbAt(*canvas, 150, 53), kWhite);
    if (arrow) {
      // The head spans x 198..220 and y 42..58, filled in the line colour.
      EXPECT_EQ(rgbAt(*canvas, 205, 50), kRed);
      EXPECT_EQ(rgbAt(*canvas, 202, 46), kRed);
      EXPECT_EQ(rgbAt(*canvas, 202, 54), kRed);
      // 15 pixels behind the tip the head reaches about 8 * 15 / 22 = 5.5 rows to each side, so
      // row 43, seven rows off the axis, is background.
      EXPECT_EQ(rgbAt(*canvas, 205, 43), kWhite);
      EXPECT_EQ(rgbAt(*canvas, 196, 43), kWhite);
      // Near the tip the head is narrow: no thick pen reaches there.
      EXPECT_NE(rgbAt(*canvas, 218, 47), kDark);
      EXPECT_EQ(rgbAt(*canvas, 218, 46), kWhite);
      EXPECT_EQ(rgbAt(*canvas, 222, 50), kWhite);
    } else {
      // Without a head the full outline runs up to the end, where the arrow case has already
      // narrowed.
      EXPECT_EQ(rgbAt(*canvas, 218, 48), kDark);
      EXPECT_EQ(rgbAt(*canvas, 221, 50), kDark) << "the round end of the outline";
      EXPECT_EQ(rgbAt(*canvas, 205, 44), kWhite);
    }
  }
}

TEST_F(LinePart, APenWiderThanAnyListOffersIsDrawnAtTheWidestItMayBe) {
  // Sizes from a file are held to 255 pixels where they are drawn too.
  auto widest = freeLine(TRect(100, 300, 500, 300), 255, 2, 1);
  // INT_MAX must give the same picture as 255, heads and dots included.
  auto huge = freeLine(TRect(100, 300, 500, 300), INT_MAX, 2, 1);
  auto expected = solidBitmap(600, 600);
  auto canvas = solidBitmap(600, 600);
  widest->draw(expected->Canvas(), expected->Canvas(), false, false);
  huge->draw(canvas->Canvas(), canvas->Canvas(), false, false);
  EXPECT_EQ(canvas->Image(), expected->Image());
  // Doubling INT_MAX would overflow an int, so the width has to be limited before the sizes are
  // worked out; a wrapped result could come out negative.
  EXPECT_GT(TLineObject::arrowLength(INT_MAX), 0) << "no size wraps round";
  EXPECT_GT(TLineObject::arrowHalfWidth(INT_MAX), 0);
  EXPECT_GT(TLineObject::dotRadius(INT_MAX), 0);
}

TEST_F(LinePart, EveryEndKindAtBothEnds) {
  struct Case {
    uint8_t left, right;
  };
  // 0 is a bare end, 1 a dot and 2 an arrow. The last case uses unknown kinds, 7 and 9, which must
  // draw as bare ends while the body still appears.
  for (const Case& c :
       {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{0, 1}, Case{0, 2}, Case{2, 1}, Case{1, 2}, Case{7, 9}}) {
    auto a = freeLine(TRect(40, 60, 240, 60), 1, c.left, c.right);
    auto canvas = solidBitmap(280, 120);
    a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
    const auto kindAt = [&](int x, bool leftEnd) {
      // Arrow heads fill a triangle 18 long towards the line's middle; a
      // dot is a disc of radius 5 around the end.
      const int inward = leftEnd ? x + 14 : x - 14;
      // 14 pixels from the tip the head is about 6 * 14 / 18 = 4.7 rows deep on each side, so two
      // rows below the axis is inside it. The body is too thin to be red there, and a dot of
      // radius 5 does not reach that far.
      if (rgbAt(*canvas, inward, 60 + 2) == kRed) return 2;
      // Three rows below the end itself only a dot is red, since an arrow has narrowed to its tip.
      if (rgbAt(*canvas, x, 60 + 3) == kRed) return 1;
      return 0;
    };
    const int expectedLeft = c.left <= 2 ? c.left : 0, expectedRight = c.right <= 2 ? c.right : 0;
    EXPECT_EQ(kindAt(40, true), expectedLeft) << int(c.left) << "," << int(c.right);
    EXPECT_EQ(kindAt(240, false), expectedRight) << int(c.left) << "," << int(c.right);
    EXPECT_EQ(rgbAt(*canvas, 140, 60), kRed) << "the body";
  }
}

TEST_F(LinePart, ZeroLengthLineDrawsOnlyItsDots) {
  // Both ends coincide, so an arrow has no direction to point in. Drawing must neither throw nor
  // leave a mark, not even a stub of the body.
  auto arrows = freeLine(TRect(100, 100, 100, 100), 3, 2, 2);
  auto canvas = solidBitmap(200, 200);
  const QImage blank = canvas->Image().copy();
  ASSERT_NO_THROW(arrows->draw(canvas->Canvas(), canvas->Canvas(), false, false));
  EXPECT_EQ(canvas->Image(), blank);

  // A dot needs no direction, so the first end is still drawn while the arrow at the second is
  // left out. The canvas is still blank from the check above.
  auto mixed = freeLine(TRect(100, 100, 100, 100), 3, 1, 2);
  mixed->draw(canvas->Canvas(), canvas->Canvas(), false, false);
  EXPECT_EQ(rgbAt(*canvas, 100, 100), kRed);
  EXPECT_EQ(rgbAt(*canvas, 98, 98), kRed);
  int touched = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      if (rgbAt(*canvas, x, y) != kWhite) {
        ++touched;
        // Pen 3 gives a dot radius of 6, and the outline must stay within it too.
        ASSERT_TRUE(std::abs(x - 100) <= 6 && std::abs(y - 100) <= 6) << x << "," << y;
      }
  EXPECT_GT(touched, 50);
}

TEST_F(LinePart, DecorationsAreWhiteWhileTheLineIsEditedOnItsShape) {
  TAnnotationSettings s = defaultSettings(TRect(100, 100, 200, 160));
  s.text.bVisible = false;
  s.line.rect = TRect(200, 130, 300, 130);
  s.line.leftEnd = 0;
  s.line.rightEnd = 1;
  for (bool editing : {false, true}) {
    auto a = make(s);
    ASSERT_EQ(a->getLineObject()->getRect(), TRect(200, 130, 300, 130));
    a->setSelected(editing);
    // The ternary needs one common pointer type, hence the cast to the base class. Only the
    // selected annotation with the line as its active object counts as editing.
    a->setActiveObject(editing ? static_cast<TBasicObject*>(a->getLineObject()) : a->getShapeObject());
    auto canvas = solidBitmap(400, 300);
    // Drawing just the line part keeps the shape's own painting out of the probed pixels.
    a->getLineObject()->draw(canvas->Canvas(), canvas->Canvas(), false, false);
    // The dot has radius 5 around (300, 130), so its top outline is on row 125. Only the outline
    // changes colour; the fill stays red in both states.
    EXPECT_EQ(rgbAt(*canvas, 300, 125), editing ? kWhite : kDark) << "top of the dot's outline";
    EXPECT_EQ(rgbAt(*canvas, 300, 128), kRed);
  }
}

TEST_F(LinePart, EndsAttachToTheVisibleParts) {
  // Shape only: the first end on the shape's side facing the free end.
  TAnnotationSettings s = defaultSettings(TRect(100, 100, 200, 160));
  s.text.bVisible = false;
  // The stored first end (0, 0) is discarded, because the visible shape supplies it: the middle of
  // its right side, (200, 130).
  s.line.rect = TRect(0, 0, 300, 130);
  EXPECT_EQ(make(s)->getLineObject()->getRect(), TRect(200, 130, 300, 130));
  // The free end now lies above the shape, so the attachment moves to the middle of the top side.
  s.line.rect = TRect(0, 0, 150, 20);
  EXPECT_EQ(make(s)->getLineObject()->getRect(), TRect(150, 100, 150, 20));

  // Text only: the second end on the box's side facing the first end.
  TAnnotationSettings t = defaultSettings(TRect(100, 100, 200, 160));
  t.shape.bVisible = false;
  t.text.nSnapping = 0;
  // Here the roles swap: the first end is free and the stored second end is replaced by the middle
  // of the text box's left side.
  t.line.rect = TRect(40, 130, 0, 0);
  auto a = make(t);
  const TRect box = a->getTextObject()->getRect();
  EXPECT_EQ(a->getLineObject()->getRect(), TRect(40, 130, box.Left, box.Top + box.Height() / 2));

  // Neither: left alone.
  TAnnotationSettings n = t;
  n.text.bVisible = false;
  EXPECT_EQ(make(n)->getLineObject()->getRect(), TRect(40, 130, 0, 0));
}

TEST_F(LinePart, HidingTheShapeFreesTheFirstEndAndShowingItReattachesIt) {
  TAnnotationSettings s = defaultSettings(TRect(100, 100, 200, 160));
  s.text.nSnapping = 10; // right of the shape
  auto a = make(s);
  TLineObject* line = a->getLineObject();
  // The mask has one bit per grab id that is available. Attached ends offer none; the first end is
  // id 0 (value 1) and the second id 4 (value 16), so two free ends give 17.
  EXPECT_EQ(line->getGrabMask(), 0);
  EXPECT_EQ(line->getRect().TopLeft(), TPoint(200, 130));
  a->setShapeVisible(false);
  EXPECT_EQ(line->getGrabMask(), 1);
  a->setTextVisible(false);
  EXPECT_EQ(line->getGrabMask(), 17);
  a->setTextVisible(true);
  a->setShapeVisible(true);
  EXPECT_EQ(line->getGrabMask(), 0);
  const TRect text = a->getTextObject()->getRect();
  EXPECT_EQ(line->getRect(), TRect(200, 130, text.Left, text.Top + text.Height() / 2));
}

TEST_F(LinePart, AFreeEndStraightensWithinNinePixelsUnlessAltIsHeld) {
  struct Case {
    TPoint drop;
    bool alt;
    TPoint end;
  };
  // Distances are measured from the fixed end (100, 50): 9 pixels off snaps to it, 10 does not.
  // The axes are judged separately, so (105, 55) snaps on both and the line shrinks to a point.
  // With Alt held the drop point is kept as it is.
  const Case cases[] = {
      {{109, 300}, false, {100, 300}}, {{91, 300}, false, {100, 300}}, {{110, 300}, false, {110, 300}},
      {{300, 59}, false, {300, 50}},   {{109, 300}, true, {109, 300}}, {{105, 55}, false, {100, 50}},
  };
  for (const Case& c : cases) {
    auto a = freeLine(TRect(100, 50, 250, 200));
    a->setActiveObject(a->getLineObject());
    ui().setKeyDown(VK_MENU, c.alt);
    // With -1 the grab is looked up from the point, and the next check shows it found the second
    // end, id 4.
    a->beginResize(250, 200, -1);
    EXPECT_EQ(a->getLineObject()->getActiveGrabId(), 4);
    a->dragTo(c.drop.x, c.drop.y);
    a->endDrag();
    EXPECT_EQ(a->getLineObject()->getRect(), TRect(TPoint(100, 50), c.end)) << c.drop.x << "," << c.drop.y;
  }
  // The first end the same way.
  auto a = freeLine(TRect(100, 50, 250, 200));
  a->setActiveObject(a->getLineObject());
  // Alt is up again after the last case. The dragged first end lines up with the second: 245 is 5
  // pixels from 250, while y = 20 is too far from 200 to snap.
  a->beginResize(100, 50, 0);
  a->dragTo(245, 20);
  EXPECT_EQ(a->getLineObject()->getRect(), TRect(250, 20, 250, 200));
}

TEST_F(LinePart, GuidesShowWhileAFreeEndIsNearlyInLine) {
  // The guides are expected to run across the whole screen, so it is made as large as the canvas
  // and the probes can sit two pixels from its edges.
  desktop.screen = TSize(400, 350);
  const QRgb guide = 0x006A9D;
  struct Case {
    TPoint drop;
    bool alt;
    bool vertical, horizontal; // guides through the first end (100, 50)
  };
  // The second case holds Alt: the end is not straightened, yet the guide still shows.
  const Case cases[] = {
      {{105, 300}, false, true, false}, {{107, 300}, true, true, false},   {{300, 55}, false, false, true},
      {{104, 56}, false, true, true},   {{130, 300}, false, false, false},
  };
  for (const Case& c : cases) {
    auto a = freeLine(TRect(100, 50, 250, 200));
    a->setActiveObject(a->getLineObject());
    ui().setKeyDown(VK_MENU, c.alt);
    a->beginResize(250, 200, 4);
    a->dragTo(c.drop.x, c.drop.y);
    auto canvas = solidBitmap(400, 350);
    a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
    // Rows 2 and 348 lie beyond both ends of the line, so only a guide can colour them.
    EXPECT_EQ(rgbAt(*canvas, 100, 2) == guide && rgbAt(*canvas, 100, 348) == guide, c.vertical)
        << c.drop.x << "," << c.drop.y;
    EXPECT_EQ(rgbAt(*canvas, 2, 50) == guide && rgbAt(*canvas, 398, 50) == guide, c.horizontal)
        << c.drop.x << "," << c.drop.y;
    // The drag is ended before the second drawing, because the guides belong to a drag in
    // progress.
    a->endDrag();
    auto after = solidBitmap(400, 350);
    a->draw(after->Canvas(), after->Canvas(), false, false);
    EXPECT_NE(rgbAt(*after, 100, 2), guide) << "none once the end is dropped";
    EXPECT_NE(rgbAt(*after, 2, 50), guide);
  }
}

TEST_F(LinePart, ItsDottedFrameOnlyWhileItIsTheMainPart) {
  TAnnotationSettings s = defaultSettings(TRect(20, 20, 60, 60));
  s.text.bVisible = false;
  s.line.rect = TRect(60, 40, 200, 140);
  s.bSelected = true;
  for (bool shapeShown : {false, true}) {
    s.shape.bVisible = shapeShown;
    auto a = make(s);
    a->setActiveObject(a->getLineObject());
    const TRect line = a->getLineObject()->getRect();
    // The second end is the same whether or not the shape is shown, so the column probed below
    // suits both passes.
    ASSERT_EQ(line.BottomRight(), TPoint(200, 140));
    auto canvas = solidBitmap(260, 200, 0x404040);
    a->getLineObject()->draw(canvas->Canvas(), canvas->Canvas(), false, false);
    // The frame's right edge, away from the segment and its handle.
    int dotted = 0;
    // The loop stops at 130 to stay clear of the handle around (200, 140). Any colour other than
    // the background counts, whatever the colours of the dots.
    for (int y = line.Top + 12; y < 130; ++y)
      dotted += rgbAt(*canvas, 200, y) != 0x404040;
    EXPECT_EQ(dotted > 20, !shapeShown) << shapeShown;
  }
}

TEST_F(LinePart, AnActiveLineOnAVisibleShapeDoesNotMoveByItself) {
  TAnnotationSettings s = defaultSettings(TRect(100, 100, 200, 160));
  auto a = make(s);
  TLineObject* line = a->getLineObject();
  a->setActiveObject(line);
  EXPECT_FALSE(line->canMoveAlone());
  const TRect before = line->getRect();
  const TPoint mid((before.Left + before.Right) / 2, (before.Top + before.Bottom) / 2);
  // An attached line refuses the move at this point: no move starts, dragTo returns false, and
  // ending the drag leaves the rectangle alone.
  a->beginMove(mid.x, mid.y);
  EXPECT_FALSE(line->isMoving());
  EXPECT_FALSE(a->dragTo(mid.x + 40, mid.y + 40));
  a->endDrag();
  EXPECT_EQ(line->getRect(), before);

  // Free, it moves; its shape then places itself at the line when shown.
  auto f = freeLine(TRect(100, 50, 250, 200));
  f->setActiveObject(f->getLineObject());
  EXPECT_TRUE(f->getLineObject()->canMoveAlone());
  // A snapping value is set on the hidden text box to show that moving the free line resets it to
  // 0.
  f->getTextObject()->setSnapping(3);
  f->beginMove(175, 125);
  EXPECT_TRUE(f->dragTo(185, 105));
  f->endDrag();
  // The drag from (175, 125) to (185, 105) shifts both ends by (10, -20), so length and direction
  // are kept.
  EXPECT_EQ(f->getLineObject()->getRect(), TRect(110, 30, 260, 180));
  EXPECT_TRUE(f->getShapeObject()->isAutoPlace());
  EXPECT_EQ(f->getTextObject()->getSnapping(), 0);
}

TEST_F(LinePart, HitEllipseWidensWithTheLength) {
  struct Case {
    TRect line;
    TPoint p;
    bool hit;
  };
  // Four times the length gives twice the reach: 5 rows at length 100, 10 at 400. Taken as the sum
  // of the distances to both ends, the hits exceed the length by less than half a pixel (100.499
  // at (50, 5)) and the misses by more (100.717 at (50, 6)). A line of no length is hit only on
  // its own point.
  const Case cases[] = {
      {TRect(0, 0, 100, 0), {50, 5}, true},    {TRect(0, 0, 100, 0), {50, 6}, false},
      {TRect(0, 0, 400, 0), {200, 10}, true},  {TRect(0, 0, 400, 0), {200, 11}, false},
      {TRect(0, 0, 100, 0), {100, 0}, true},   {TRect(0, 0, 100, 0), {101, 0}, false},
      {TRect(10, 10, 10, 10), {10, 10}, true}, {TRect(10, 10, 10, 10), {10, 11}, false},
  };
  for (const Case& c : cases) {
    auto a = freeLine(c.line);
    EXPECT_EQ(a->getLineObject()->hitTest(c.p.x, c.p.y), c.hit) << c.line.Right << " " << c.p.x << "," << c.p.y;
  }
  // The part does not test its own visibility; the annotation does.
  auto a = freeLine(TRect(0, 0, 100, 0));
  a->getLineObject()->setVisible(false);
  EXPECT_TRUE(a->getLineObject()->hitTest(50, 0));
  EXPECT_FALSE(a->hitTest(50, 0));
}

TEST_F(LinePart, ShownWithAutoPlaceItStartsAboveTheVisiblePart) {
  // Above the text box.
  TAnnotationSettings s = defaultSettings(TRect(100, 100, 200, 160));
  s.shape.bVisible = false;
  s.line.bVisible = false;
  s.line.bAutoPlace = true;
  s.text.nSnapping = 0;
  auto a = make(s);
  a->setLineVisible(true);
  const TRect t = a->getTextObject()->getRect();
  const int cx = t.Left + t.Width() / 2;
  // The line comes down from 40 pixels above the box to the middle of its top side, so its second
  // end is the attached one.
  EXPECT_EQ(a->getLineObject()->getRect(), TRect(cx, t.Top - 40, cx, t.Top));
  // The flag is used up by the first placement, so the line is not placed afresh each time it is
  // shown.
  EXPECT_FALSE(a->getLineObject()->isAutoPlace());

  // A stub up from the shape's top middle, half the shape's height long.
  TAnnotationSettings u = defaultSettings(TRect(100, 100, 200, 160));
  u.text.bVisible = false;
  u.line.bVisible = false;
  u.line.bAutoPlace = true;
  auto b = make(u);
  b->setLineVisible(true);
  // The shape is 60 high, so the stub rises 30, from y = 100 to 70. Here the attached end is the
  // first one.
  EXPECT_EQ(b->getLineObject()->getRect(), TRect(150, 100, 150, 70));

  // Without auto-place it keeps its rectangle.
  u.line.bAutoPlace = false;
  u.line.rect = TRect(300, 20, 400, 20);
  auto c = make(u);
  c->setLineVisible(true);
  // Only the free second end survives as stored. The first, (300, 20), is replaced by the middle
  // of the shape's right side.
  EXPECT_EQ(c->getLineObject()->getRect(), TRect(200, 130, 400, 20));
}

TEST_F(LinePart, NothingIsDrawnWithCalloutLinesOrAnnotationsOff) {
  for (const char* option : {"chkDisplayCalloutLines", "chkDisplayAnnotations"}) {
    auto a = freeLine(TRect(20, 20, 120, 80), 3, 1, 2);
    // Selecting the line adds its selection marks to what could be drawn, and these must stay away
    // as well.
    a->setSelected(true);
    options.set(option, false);
    auto canvas = solidBitmap(200, 200);
    const QImage blank = canvas->Image().copy();
    a->getLineObject()->draw(canvas->Canvas(), canvas->Canvas(), false, false);
    EXPECT_EQ(canvas->Image(), blank) << option;
    // The options outlive the loop pass, so each is switched back on; otherwise the second pass
    // would not test its option alone.
    options.set(option, true);
  }
}

TEST_F(LinePart, TheSegmentIsDottedWhenSelected) {
  auto a = freeLine(TRect(20, 100, 180, 100), 5);
  a->setSelected(true);
  auto canvas = solidBitmap(200, 200);
  a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
  int grey = 0;
  for (int x = 20; x < 180; ++x)
    grey += rgbAt(*canvas, x, 100) == 0x808080;
  // The dots cover only part of the 160 pixels along the axis, so the check asks for a fair share
  // of grey rather than a full row.
  EXPECT_GT(grey, 40);
  // A horizontal line shows no handles, but its free ends can be grabbed.
  EXPECT_EQ(a->grabAt(180, 100), 4);
  EXPECT_EQ(a->grabAt(20, 100), 0);
}

} // namespace
} // namespace ol::test
