// Drawing utilities: snapping, rotation, distances, side midpoints, the
// anti-aliased line and the rich-text rectangle.
#include "tests/annotation/GraphTestUtil.h"

#include <QTextDocument>
#include <limits>
#include <climits>
#include <gtest/gtest.h>

namespace {

using namespace ol::test;

TEST(Geometry, SnapToAxisOrDiagonal) {
  struct Case {
    TPoint p;
    bool force;
    TPoint expected;
  };
  const Case cases[] = {
      {{10, 3}, false, {10, 0}},   {{10, 6}, false, {10, 10}},  {{10, -6}, false, {10, -10}},
      {{-3, 10}, false, {0, 10}},  {{5, 5}, false, {5, 5}},     {{10, 0}, true, {10, -10}},
      {{-10, 4}, false, {-10, 0}}, {{-3, -4}, false, {-4, -4}}, {{2, 9}, true, {9, 9}},
  };
  for (const Case& c : cases) {
    TPoint p = c.p;
    snapToAxisOrDiagonal(p, c.force, TPoint(0, 0));
    EXPECT_EQ(p, c.expected) << c.p.x << "," << c.p.y;
    // The same move around another origin.
    TPoint q(c.p.x + 100, c.p.y - 50);
    snapToAxisOrDiagonal(q, c.force, TPoint(100, -50));
    EXPECT_EQ(q, TPoint(c.expected.x + 100, c.expected.y - 50));
  }
}

TEST(Geometry, RotatePointTruncatesTowardZero) {
  EXPECT_EQ(rotatePoint(TPoint(7, -3), 1.0f, 0.0f), TPoint(7, -2)); // -3 + 0.5 truncates to -2
  EXPECT_EQ(rotatePoint(TPoint(3, 4), 0.0f, 1.0f), TPoint(-3, 3));  // (-3.5, 3.5)
  EXPECT_EQ(rotatePoint(TPoint(10, 0), 0.6f, 0.8f), TPoint(6, 8));
}

TEST(Geometry, PointDistanceHoldsOnTallPages) {
  EXPECT_EQ(pointDistance(TPoint(0, 0), TPoint(3, 4)), 5.0L);
  EXPECT_EQ(pointDistance(TPoint(-2, 7), TPoint(-2, 7)), 0.0L);
  // 60000 squared does not fit 32 bits.
  EXPECT_NEAR(static_cast<double>(pointDistance(TPoint(0, -30000), TPoint(0, 30000))), 60000.0, 1e-9);
  EXPECT_NEAR(static_cast<double>(pointDistance(TPoint(-30000, -30000), TPoint(30000, 30000))),
              60000.0 * std::sqrt(2.0), 1e-6);
  // Corner to corner of the whole coordinate range: the squares need 64 bits
  // and their sum more.
  constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  EXPECT_NEAR(static_cast<double>(pointDistance(TPoint(lo, lo), TPoint(hi, hi))), 4294967295.0 * std::sqrt(2.0), 1.0);
  EXPECT_NEAR(static_cast<double>(pointDistance(TPoint(hi, 0), TPoint(lo, 0))), 4294967295.0, 1e-3);
}

TEST(Geometry, NearestSideMidpoint) {
  struct Case {
    TPoint p;
    TRect r;
    TPoint expected;
  };
  const Case cases[] = {
      {{200, 25}, {0, 0, 100, 50}, {100, 25}},
      {{50, -100}, {0, 0, 100, 50}, {50, 0}},
      {{-50, 25}, {0, 0, 100, 50}, {0, 25}},
      {{50, 300}, {0, 0, 100, 50}, {50, 50}},
      {{-50, -50}, {0, 0, 100, 100}, {50, 0}}, // top and left tie: the earlier wins
      {{10, 20}, {0, 0, 100, 50}, {0, 25}},    // inside: every way crosses, the second pass decides
      {{101, 51}, {0, 0, 101, 51}, {101, 25}}, // halves truncate
      // Wider than an int can say: the midpoints are still in the middle.
      {{0, -100}, {-2147483646, -10, 2147483646, 10}, {0, -10}},
      {{0, 100}, {-2147483646, -10, 2147483646, 10}, {0, 10}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nearestSideMidpoint(c.p, c.r), c.expected) << c.p.x << "," << c.p.y;
}

TEST(AntialiasedLine, BothEndsTakeTheColourWhicheverWayItRuns) {
  for (bool reversed : {false, true}) {
    auto b = filledBitmap(12, 12, clWhite);
    if (reversed)
      drawLineAntialiased(b->Canvas(), 10, 10, 0, 0, clBlack, false);
    else
      drawLineAntialiased(b->Canvas(), 0, 0, 10, 10, clBlack, false);
    EXPECT_EQ(px(*b, 0, 0), clBlack);
    EXPECT_EQ(px(*b, 10, 10), clBlack);
    EXPECT_EQ(px(*b, 5, 5), clBlack); // an exact diagonal needs no mixing
    EXPECT_EQ(px(*b, 5, 6), clWhite);
  }
}

TEST(AntialiasedLine, MixesTheTwoNearestPixels) {
  auto b = filledBitmap(12, 8, clWhite);
  drawLineAntialiased(b->Canvas(), 0, 0, 10, 5, clBlack, false);
  // At x = 1 the line is at y = 0.5: both pixels half grey.
  EXPECT_EQ(px(*b, 1, 0), RGB(127, 127, 127));
  EXPECT_EQ(px(*b, 1, 1), RGB(127, 127, 127));
  // At x = 2, y = 1.0: all on row 1.
  EXPECT_EQ(px(*b, 2, 1), clBlack);
  EXPECT_EQ(px(*b, 2, 2), clWhite);

  auto steep = filledBitmap(8, 12, clWhite);
  drawLineAntialiased(steep->Canvas(), 5, 10, 0, 0, clBlack, false);
  EXPECT_EQ(px(*steep, 0, 1), RGB(127, 127, 127)); // y = 1, x = 0.5
  EXPECT_EQ(px(*steep, 1, 1), RGB(127, 127, 127));
}

TEST(AntialiasedLine, MixesEachChannelOnBothPixelFormatsInsideTheClip) {
  // At x = 1 the line is at y = 0.5: half the colour, half the background,
  // channel by channel; at x = 3, y = 1.5. The clip leaves out row 2.
  const TColor color = RGB(200, 40, 10), background = RGB(20, 100, 250), half = RGB(110, 70, 130);
  for (TPixelFormat format : {pf32bit, pf24bit}) {
    auto b = filledBitmap(12, 8, background, format);
    HRGN clip = CreateRectRgn(0, 0, 12, 2);
    SelectClipRgn(b->Canvas()->Handle(), clip);
    DeleteObject(clip);
    drawLineAntialiased(b->Canvas(), 0, 0, 10, 5, color, false);
    SelectClipRgn(b->Canvas()->Handle(), nullptr);
    EXPECT_EQ(px(*b, 1, 0), half) << format;
    EXPECT_EQ(px(*b, 1, 1), half) << format;
    EXPECT_EQ(px(*b, 2, 1), color) << format;
    EXPECT_EQ(px(*b, 3, 1), half) << format;
    EXPECT_EQ(px(*b, 3, 2), background) << format; // clipped away
    EXPECT_EQ(px(*b, 4, 2), background) << format;
  }
}

TEST(AntialiasedLine, AboveTheTopEdgeTheChannelsStayInRange) {
  // From y = 0 upward: at x = 1 the line is at y = -0.3, so row -1 takes
  // most of it and row 0 the rest; nothing wraps or bleeds.
  auto b = filledBitmap(12, 4, clWhite);
  drawLineAntialiased(b->Canvas(), 0, 0, 10, -3, clBlack, false);
  EXPECT_EQ(px(*b, 1, 0), RGB(76, 76, 76));
  for (int x = 1; x < 10; ++x) {
    const TColor c = px(*b, x, 0);
    EXPECT_EQ(GetRValue(c), GetGValue(c)) << x;
    EXPECT_EQ(GetGValue(c), GetBValue(c)) << x;
  }
  EXPECT_EQ(px(*b, 0, 0), clBlack);
}

TEST(AntialiasedLine, ALineFarBeyondTheBitmapDrawsItsVisiblePartWhereItLies) {
  // From x = -1e9 to 1e9, rising 20 pixels: on the bitmap it lies at
  // y = 110 (a whole row), walking only the pixels on the bitmap.
  struct Case {
    int x1, y1, x2, y2;
  };
  for (const Case& c : {Case{-1000000000, 100, 1000000000, 120}, Case{1000000000, 120, -1000000000, 100}}) {
    auto b = filledBitmap(200, 200, clWhite);
    drawLineAntialiased(b->Canvas(), c.x1, c.y1, c.x2, c.y2, clBlack, false);
    for (int x : {0, 100, 199}) {
      EXPECT_EQ(px(*b, x, 110), clBlack) << x;
      EXPECT_EQ(px(*b, x, 109), clWhite) << x;
      EXPECT_EQ(px(*b, x, 111), clWhite) << x;
    }
  }
  // Steep, and from the far ends of a 32-bit coordinate.
  auto steep = filledBitmap(200, 200, clWhite);
  drawLineAntialiased(steep->Canvas(), 50, INT_MIN, 50, INT_MAX, clBlack, false);
  EXPECT_EQ(px(*steep, 50, 0), clBlack);
  EXPECT_EQ(px(*steep, 50, 199), clBlack);
  EXPECT_EQ(px(*steep, 49, 100), clWhite);
}

TEST(AntialiasedLine, PlainDrawsWithTheCanvasPen) {
  auto b = filledBitmap(12, 3, clWhite);
  drawLineAntialiased(b->Canvas(), 1, 1, 9, 1, clRed, true);
  EXPECT_EQ(px(*b, 1, 1), clRed);
  EXPECT_EQ(px(*b, 8, 1), clRed);
  EXPECT_EQ(px(*b, 9, 1), clWhite); // the end point is left out
  EXPECT_EQ(b->Canvas()->Pen->Color(), clRed);
}

TEST(RichText, FormattingRectangleInTwips) {
  struct Case {
    TRect r;
    int ppi;
    TRect twips;
  };
  const Case cases[] = {
      {{0, 0, 97, 48}, 96, {15, 0, 1440, 720}},
      {{10, 20, 110, 60}, 96, {165, 300, 1635, 900}},
      {{0, 0, 97, 48}, 120, {12, 0, 1152, 576}},
      // Coordinates a file may hold: the twips fit, the products on the way
      // do not fit 32 bits.
      {{16777116, 16777116, 16777216, 16777216}, 96, {251656755, 251656740, 251658225, 251658240}},
      {{-16777216, 0, 1, 1}, 96, {-251658225, 0, 0, 15}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(richTextFormatRect(c.r, c.ppi), c.twips) << c.ppi;
}

TEST(RichText, PaintsTheDocumentInsideTheRectangleOnly) {
  auto b = filledBitmap(200, 60, clWhite);
  QTextDocument doc;
  doc.setPlainText(QStringLiteral("Annotation text that wraps onto a second line"));
  doc.setDocumentMargin(4);
  const TRect r(20, 10, 120, 50);
  paintRichText(&doc, b->Canvas(), r);
  int inked = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool inside = x >= r.Left + 1 && x < r.Right - 1 && y >= r.Top && y < r.Bottom;
      if (px(*b, x, y) != clWhite) {
        ASSERT_TRUE(inside) << x << "," << y;
        ++inked;
      }
    }
  EXPECT_GT(inked, 50);
  // Text starts at the rectangle's left edge plus one (no document margin).
  int firstColumn = 200;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x)
      if (px(*b, x, y) != clWhite) firstColumn = std::min(firstColumn, x);
  EXPECT_LE(firstColumn, r.Left + 4);
  EXPECT_EQ(doc.documentMargin(), 4); // the document is left as it was
}

TEST(RichText, TextFarAwayPaintsNothingNearTheOrigin) {
  // 2982616 x 1440 is just below 2^32: in 32 bits the text box would land
  // at the canvas's left edge.
  auto b = filledBitmap(200, 60, clWhite);
  QTextDocument doc;
  doc.setPlainText(QStringLiteral("Far away"));
  for (const TRect& far : {TRect(2982615, 10, 2982715, 50), TRect(16777116, 10, 16777216, 50)}) {
    paintRichText(&doc, b->Canvas(), far);
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x)
        ASSERT_EQ(px(*b, x, y), clWhite) << far.Left << ": " << x << "," << y;
  }
}

} // namespace
