// Drawing utilities: freehand strokes, their bounds and the trimming after
// erasing, on a 32-bit drawing bitmap filled with the key colour.
#include "tests/annotation/GraphTestUtil.h"

#include <gtest/gtest.h>

namespace {

using namespace ol::test;

constexpr TRect kNoBounds(10000, 10000, -10000, -10000);

TInk stroke(std::initializer_list<TShortPoint> points, int width = 1, uint8_t kind = 0, TColor color = clBlack) {
  TInk ink;
  ink.color = kind == 2 ? clDrawingKey : color;
  ink.nWidth = width;
  ink.nKind = kind;
  ink.vPoints = points;
  return ink;
}

// The bounds of everything on the bitmap that is not the key colour.
TRect inkBounds(TBitmap& b) {
  TRect r = kNoBounds;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (px(b, x, y) != clDrawingKey) {
        r.Left = std::min(r.Left, x), r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1), r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r;
}

TEST(Freehand, DrawAllPaintsEveryStrokeAtTheOffsetAndBoundsTheLastOne) {
  auto b = filledBitmap(60, 40, clDrawingKey);
  TDrawing drawing;
  drawing.rect = kNoBounds;
  drawing.vInks = {stroke({{2, 2}, {20, 2}}, 1), stroke({{10, 10}, {30, 20}}, 3, 0, clRed)};
  const TRect bounds = drawDrawing(b->Canvas(), drawing, true, 5, 4);
  // Half width of a 3-pixel pen: trunc(1.5 + 0.5) = 2; only the last stroke counts.
  EXPECT_EQ(bounds, TRect(8, 8, 32, 22));
  EXPECT_EQ(drawing.rect, bounds);
  EXPECT_EQ(px(*b, 7, 6), clBlack); // first stroke, moved by (5, 4)
  EXPECT_EQ(px(*b, 24, 6), clBlack);
  EXPECT_EQ(px(*b, 25, 6), clDrawingKey); // end point left out
  EXPECT_EQ(px(*b, 25, 19), clRed);
  EXPECT_EQ(b->Canvas()->Pen->Width(), 3);
}

TEST(Freehand, IncrementalDrawingPaintsOneSegmentPerCall) {
  auto b = filledBitmap(40, 40, clDrawingKey);
  TDrawing drawing;
  drawing.rect = kNoBounds;
  drawing.vInks = {stroke({{5, 5}})};
  drawDrawing(b->Canvas(), drawing, false, 0, 0);
  EXPECT_EQ(inkBounds(*b), kNoBounds); // a single point draws nothing yet
  EXPECT_EQ(drawing.rect, TRect(4, 4, 6, 6));

  drawing.vInks[0].vPoints.push_back({15, 5});
  drawDrawing(b->Canvas(), drawing, false, 0, 0);
  EXPECT_EQ(inkBounds(*b), TRect(5, 5, 15, 6));

  b = filledBitmap(40, 40, clDrawingKey); // only the newest segment comes next
  drawing.vInks[0].vPoints.push_back({15, 25});
  drawDrawing(b->Canvas(), drawing, false, 0, 0);
  EXPECT_EQ(inkBounds(*b), TRect(15, 5, 16, 25));
  EXPECT_EQ(drawing.rect, TRect(4, 4, 16, 26));
}

TEST(Freehand, OnlyTheNewestPenStrokeEnlargesTheBounds) {
  auto b = filledBitmap(40, 40, clDrawingKey);
  TDrawing drawing;
  drawing.rect = TRect(10, 10, 12, 12);
  // An empty newest stroke leaves the rectangle as it is.
  drawing.vInks = {stroke({{0, 0}, {30, 30}}), stroke({})};
  EXPECT_EQ(drawDrawing(b->Canvas(), drawing, true, 0, 0), TRect(10, 10, 12, 12));
  EXPECT_EQ(drawDrawing(b->Canvas(), drawing, false, 0, 0), TRect(10, 10, 12, 12));
  // A newest eraser stroke does not enlarge them either.
  drawing.vInks = {stroke({{0, 0}, {30, 30}}), stroke({{35, 35}, {39, 39}}, 1, 2)};
  EXPECT_EQ(drawDrawing(b->Canvas(), drawing, true, 0, 0), TRect(10, 10, 12, 12));
}

TEST(Freehand, ErasingTheEndOfAStrokeShrinksTheBounds) {
  auto b = filledBitmap(60, 30, clDrawingKey);
  TDrawing drawing;
  drawing.rect = kNoBounds;
  drawing.vInks = {stroke({{5, 10}, {40, 10}}, 3)};
  drawDrawing(b->Canvas(), drawing, true, 0, 0);
  EXPECT_EQ(drawing.rect, TRect(3, 8, 42, 12));
  // Erase the right-hand part with a wide eraser, segment by segment.
  drawing.vInks.push_back(stroke({{30, 10}}, 5, 2));
  for (int16_t x : {34, 38, 42, 46}) {
    drawing.vInks.back().vPoints.push_back({x, 10});
    drawDrawing(b->Canvas(), drawing, false, 0, 0);
  }
  const TRect left = inkBounds(*b);
  ASSERT_LT(left.Right, 40);
  EXPECT_EQ(drawing.rect.Right, left.Right);
  EXPECT_EQ(drawing.rect.Left, 3); // the left side is far from the eraser
  EXPECT_EQ(drawing.rect.Top, left.Top);
  EXPECT_EQ(drawing.rect.Bottom, left.Bottom);
}

TEST(Freehand, TrimmingMovesOnlyTheSidesNearTheErasedSegment) {
  struct Case {
    const char* name;
    TRect ink; // what remains on the bitmap
    TShortPoint a, b;
    int halfWidth;
    TRect expected;
  };
  const TRect bounds(10, 10, 50, 40);
  const Case cases[] = {
      {"right side", {10, 10, 30, 40}, {49, 20}, {49, 25}, 2, {10, 10, 30, 40}},
      {"bottom side", {10, 10, 50, 22}, {20, 39}, {30, 39}, 2, {10, 10, 50, 22}},
      {"top and left", {25, 30, 50, 40}, {10, 10}, {12, 12}, 3, {25, 30, 50, 40}},
      {"far away: nothing moves", {20, 20, 30, 30}, {30, 25}, {31, 25}, 2, {10, 10, 50, 40}},
      {"half width 0 counts as 1", {10, 10, 45, 40}, {49, 15}, {49, 30}, 0, {10, 10, 45, 40}},
      {"negative half width", {10, 10, 45, 40}, {50, 15}, {50, 30}, -7, {10, 10, 45, 40}},
      // Bands of twice this width do not fit an int.
      {"half width beyond a billion", {12, 14, 45, 33}, {49, 15}, {49, 30}, 2000000000, {12, 14, 45, 33}},
  };
  for (const Case& c : cases) {
    auto b = filledBitmap(60, 50, clDrawingKey);
    b->Canvas()->Brush->SetColor(clBlue);
    b->Canvas()->FillRect(c.ink);
    TRect r = bounds;
    trimDrawingBounds(b->Canvas(), r, c.halfWidth, c.a, c.b);
    EXPECT_EQ(r, c.expected) << c.name;
  }
}

TEST(Freehand, BoundsReachingFarOffTheBitmapAreTrimmedToItsInk) {
  // Bounds read from a damaged file may reach anywhere; what lies off the
  // bitmap holds nothing.
  struct Case {
    const char* name;
    TRect bounds;
    TShortPoint a, b;
    TRect expected;
  };
  const Case cases[] = {
      {"far left, erased on the right", {-2147483000, 10, 50, 40}, {49, 20}, {49, 25}, {-2147483000, 10, 30, 40}},
      {"far right, erased on the left", {11, 10, 2147483000, 40}, {11, 20}, {11, 25}, {12, 10, 2147483000, 40}},
      {"far up, erased at the bottom", {10, -2147483000, 50, 40}, {20, 39}, {25, 39}, {10, -2147483000, 50, 38}},
      {"far down, erased at the top", {10, 10, 50, 2147483000}, {20, 10}, {25, 10}, {10, 12, 50, 2147483000}},
      {"far left and up, all erased", {-2147483000, -2147483000, 50, 40}, {49, 39}, {48, 38}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto b = filledBitmap(60, 50, clDrawingKey);
    b->Canvas()->Brush->SetColor(clBlue);
    if (c.expected != TRect(0, 0, 0, 0)) b->Canvas()->FillRect(TRect(12, 12, 30, 38));
    TRect r = c.bounds;
    trimDrawingBounds(b->Canvas(), r, 2, c.a, c.b);
    if (c.expected == TRect(0, 0, 0, 0)) {
      EXPECT_TRUE(r.Right <= r.Left || r.Bottom <= r.Top) << c.name;
    } else {
      EXPECT_EQ(r, c.expected) << c.name;
    }
  }
}

TEST(Freehand, ErasingEverythingLeavesAnEmptyRectangle) {
  for (TPixelFormat format : {pfDevice, pf24bit}) {
    auto b = filledBitmap(30, 30, clDrawingKey, format);
    TRect r(5, 5, 25, 25);
    // The segment spans the whole rectangle: every side is examined.
    trimDrawingBounds(b->Canvas(), r, 1, {5, 5}, {25, 25});
    EXPECT_TRUE(r.Right <= r.Left || r.Bottom <= r.Top) << format;
    // Pixels outside the rectangle never count.
    auto outside = filledBitmap(30, 30, clBlack, format);
    outside->Canvas()->Brush->SetColor(clDrawingKey);
    outside->Canvas()->FillRect(TRect(5, 5, 25, 25));
    TRect s(5, 5, 25, 25);
    trimDrawingBounds(outside->Canvas(), s, 4, {5, 5}, {25, 25});
    EXPECT_TRUE(s.Right <= s.Left || s.Bottom <= s.Top) << format;
  }
}

TEST(Freehand, OffsetDrawingWrapsIn16Bits) {
  TDrawing drawing;
  drawing.rect = TRect(1, 2, 3, 4);
  drawing.vInks = {stroke({{10, 20}, {32767, -32768}}), stroke({{0, 0}})};
  offsetDrawing(TPoint(5, -1), drawing);
  EXPECT_EQ(drawing.vInks[0].vPoints[0], (TShortPoint{5, 21}));
  EXPECT_EQ(drawing.vInks[0].vPoints[1], (TShortPoint{32762, -32767}));
  EXPECT_EQ(drawing.vInks[1].vPoints[0], (TShortPoint{-5, 1}));
  offsetDrawing(TPoint(-1, 0), drawing);
  EXPECT_EQ(drawing.vInks[0].vPoints[1], (TShortPoint{32763, -32767}));
  offsetDrawing(TPoint(-5, 0), drawing);
  EXPECT_EQ(drawing.vInks[0].vPoints[1], (TShortPoint{-32768, -32767}));
  EXPECT_EQ(drawing.rect, TRect(1, 2, 3, 4));
}

} // namespace
