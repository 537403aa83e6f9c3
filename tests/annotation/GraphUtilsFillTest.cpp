// Drawing utilities: the work bitmap, translucent fills, tinted and
// highlighted regions, XOR rubber bands and the region helpers.
#include "tests/annotation/GraphTestUtil.h"

#include <gtest/gtest.h>

namespace {

using namespace ol::test;

// Draws on small in-memory bitmaps and compares single pixels with a blend, with the source pixel
// or with the untouched background. The fixture creates the shared pWorkBitmap before each of its
// tests and frees it afterwards, and the translucent fills and region tints run with it in place.
// The XOR bands and the region helpers are tested without the fixture. Rectangles given to the
// alpha fills include their right and bottom edges, while Win32 regions leave theirs out, so the
// expected pixels differ by one between the two groups.
class WorkBitmap : public ::testing::Test {
protected:
  void SetUp() override { createWorkBitmap(); }
  void TearDown() override { freeWorkBitmap(); }
};

TEST_F(WorkBitmap, StartsEmptyGrowsToTheNeededSizeAndIsFreed) {
  ASSERT_NE(pWorkBitmap, nullptr);
  EXPECT_TRUE(pWorkBitmap->Empty());
  EXPECT_EQ(pWorkBitmap->PixelFormat(), pfDevice);
  auto target = filledBitmap(400, 50, clWhite);
  fillRectAlpha(target->Canvas(), 100, TRect(0, 0, 299, 19), clRed, false, clNone);
  EXPECT_EQ(pWorkBitmap->Width(), 300);
  EXPECT_EQ(pWorkBitmap->Height(), 20);
  fillRectAlpha(target->Canvas(), 100, TRect(0, 0, 99, 39), clRed, false, clNone);
  EXPECT_EQ(pWorkBitmap->Width(), 100); // one side may shrink when the other grows
  EXPECT_EQ(pWorkBitmap->Height(), 40);
  fillRectAlpha(target->Canvas(), 100, TRect(0, 0, 9, 9), clRed, false, clNone);
  EXPECT_EQ(pWorkBitmap->Width(), 100); // a smaller fill reuses it
  EXPECT_EQ(pWorkBitmap->Height(), 40);
  // TearDown calls freeWorkBitmap again after this, so it must accept a pointer that is already
  // null.
  freeWorkBitmap();
  EXPECT_EQ(pWorkBitmap, nullptr);
}

TEST_F(WorkBitmap, FillRectAlphaBlendsTheInclusiveRectangle) {
  struct Case {
    TRect r;
    bool frame;
  };
  // The last case has Left equal to Right. With inclusive edges that is still one column, x = 4
  // from y = 1 to 7, not an empty rectangle.
  for (const Case& c : {Case{{2, 3, 6, 5}, false}, Case{{2, 3, 6, 5}, true}, Case{{4, 1, 4, 7}, false}}) {
    auto target = filledBitmap(10, 10, clWhite);
    fillRectAlpha(target->Canvas(), 128, c.r, clRed, c.frame, clBlue);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool inside = x >= c.r.Left && x <= c.r.Right && y >= c.r.Top && y <= c.r.Bottom;
        const bool edge = inside && (x == c.r.Left || x == c.r.Right || y == c.r.Top || y == c.r.Bottom);
        // The frame colour goes through the same 128 blend as the fill; it is not drawn opaque on
        // top.
        const TColor expected = !inside ? clWhite : blend(c.frame && edge ? clBlue : clRed, clWhite, 128);
        ASSERT_EQ(px(*target, x, y), expected) << x << "," << y << " frame " << c.frame;
      }
  }
}

TEST_F(WorkBitmap, DrawTranslucentRectCopiesThenFillsAndSkipsInvertedRectangles) {
  auto source = filledBitmap(10, 10, clBlue);
  auto target = filledBitmap(10, 10, clWhite);
  // Right is one less than Left, so the inclusive width is 5 - 6 + 1 = 0. The next call does the
  // same with the height.
  drawTranslucentRect(target->Canvas(), source->Canvas(), 64, TRect(6, 2, 5, 8), clRed, false, clNone);
  drawTranslucentRect(target->Canvas(), source->Canvas(), 64, TRect(2, 6, 8, 5), clRed, false, clNone);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(px(*target, x, y), clWhite);
  drawTranslucentRect(target->Canvas(), source->Canvas(), 64, TRect(1, 1, 3, 2), clRed, false, clNone);
  // The blend is over the blue of the source, not the white of the target, which shows the copy
  // came first. (3, 2) is the last pixel inside and x = 4 the first one outside.
  EXPECT_EQ(px(*target, 3, 2), blend(clRed, clBlue, 64));
  EXPECT_EQ(px(*target, 4, 2), clWhite);
}

TEST_F(WorkBitmap, TintRegionTintsOnlyTheRegionWithSourcePixels) {
  auto source = noiseBitmap(30, 20, 1);
  auto target = filledBitmap(30, 20, clBlack);
  HRGN region = CreateRectRgn(4, 3, 20, 12);
  HRGN hole = CreateRectRgn(8, 5, 10, 7);
  // CombineRgn may write its result into one of its inputs. The region is now x 4..19, y 3..11
  // without the pixels x 8..9, y 5..6.
  CombineRgn(region, region, hole, RGN_DIFF);
  tintRegion(target->Canvas(), source->Canvas(), 80, region, clYellow, false, clNone);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      const bool in = PtInRegion(region, x, y);
      ASSERT_EQ(px(*target, x, y), in ? blend(clYellow, px(*source, x, y), 80) : clBlack) << x << "," << y;
    }
  // Elliptic: the ellipse inside the box takes the inner colour, the corners
  // of the box the outer one.
  auto elliptic = filledBitmap(30, 20, clBlack);
  // At 255 the colours cover the source entirely, so the checks can name plain colours.
  tintRegion(elliptic->Canvas(), source->Canvas(), 255, region, clRed, true, clGreen);
  EXPECT_EQ(px(*elliptic, 4, 3), clGreen);
  EXPECT_EQ(px(*elliptic, 12, 8), clRed);
  EXPECT_EQ(px(*elliptic, 9, 6), clBlack); // the hole is not part of the region
  // The region is still read after tintRegion returns, so the caller keeps ownership and deletes
  // both handles itself.
  DeleteObject(hole);
  DeleteObject(region);

  auto ellipse = filledBitmap(30, 20, clBlack);
  // Unlike the elliptic mode above, the corners outside the ellipse stay untouched.
  tintEllipse(ellipse->Canvas(), source->Canvas(), 255, TRect(0, 0, 30, 20), clRed, false, clNone);
  EXPECT_EQ(px(*ellipse, 15, 10), clRed);
  EXPECT_EQ(px(*ellipse, 0, 0), clBlack);
}

TEST_F(WorkBitmap, ANullRegionFailsTheAssertion) {
  auto bitmap = filledBitmap(5, 5, clWhite);
  {
    // The inner block ends this log before the next one is created, so each call is checked
    // against a log of its own.
    AssertionLog log;
    EXPECT_THROW(tintRegion(bitmap->Canvas(), bitmap->Canvas(), 9, nullptr, clRed, false, clRed), Exception);
    EXPECT_EQ(log.expression(), "hRgn!=NULL");
    EXPECT_EQ(log.unit(), "uGraphUtils");
  }
  AssertionLog log;
  EXPECT_THROW(blendRegion(bitmap->Canvas(), bitmap->Canvas(), nullptr, false), Exception);
  EXPECT_EQ(log.expression(), "hRgn!=0");
  EXPECT_EQ(log.unit(), "uGraphUtils");
}

TEST_F(WorkBitmap, BlendRegionLightensTheRegionInsideADottedOuterBorder) {
  auto source = noiseBitmap(40, 30, 2);
  auto target = filledBitmap(40, 30, clNavy);
  // Two rectangles that share an edge: the shared part of their outlines
  // falls inside the region and is wiped.
  HRGN region = CreateRectRgn(10, 10, 30, 15);
  HRGN lower = CreateRectRgn(10, 15, 20, 22);
  CombineRgn(region, region, lower, RGN_OR);
  blendRegion(target->Canvas(), source->Canvas(), region, false);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      if (PtInRegion(region, x, y)) {
        // Every pixel of the region must be the source lightened with white at 140, which also
        // proves that no border dot is left inside it.
        ASSERT_EQ(px(*target, x, y), blend(clWhite, px(*source, x, y), 140)) << x << "," << y;
      }
  // The top border runs from (9, 9): three black, three white, ...
  EXPECT_EQ(px(*target, 9, 9), clBlack);
  EXPECT_EQ(px(*target, 11, 9), clBlack);
  EXPECT_EQ(px(*target, 12, 9), clWhite);
  EXPECT_EQ(px(*target, 15, 9), clBlack);
  // Under the right-hand part the border lies outside the region and stays.
  bool dotted = false;
  // Row 15 lies just below the upper rectangle and right of the lower one. Ten pixels are longer
  // than a gap of three, so a black dot must turn up.
  for (int x = 20; x < 30; ++x)
    dotted = dotted || px(*target, x, 15) == clBlack;
  EXPECT_TRUE(dotted);
  EXPECT_EQ(px(*target, 35, 25), clNavy);

  auto plain = filledBitmap(40, 30, clNavy);
  // With the last argument true the region is a plain copy of the source, with neither lightening
  // nor border.
  blendRegion(plain->Canvas(), source->Canvas(), region, true);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(px(*plain, x, y), PtInRegion(region, x, y) ? px(*source, x, y) : clNavy) << x << "," << y;
  DeleteObject(lower);
  DeleteObject(region);
}

TEST(XorBands, DrawingTheSameBandTwiceRestoresThePicture) {
  auto bitmap = noiseBitmap(60, 40, 3);
  // The deep copy keeps the picture from before the first band, whatever is drawn later.
  const QImage original = bitmap->Image().copy();
  TCanvas* canvas = bitmap->Canvas();
  canvas->Brush->SetStyle(bsClear); // the band's white brush must still fill the gaps
  TRect band(50, 30, 5, 4);
  drawXorRect(canvas, psDot, band);
  EXPECT_EQ(band, TRect(5, 4, 50, 30)); // normalised in place
  EXPECT_EQ(canvas->Pen->Style(), psSolid);
  EXPECT_EQ(canvas->Pen->Mode(), pmCopy);
  EXPECT_NE(bitmap->Image(), original);
  // Dots of the black pen change nothing; the white gaps invert.
  EXPECT_EQ(px(*bitmap, 5, 4), ol::vcl::qRgbToColor(original.pixel(5, 4)));
  // The dots cover x 5..7, so x = 8 is the first gap. XOR with white flips every colour bit, and a
  // second pass flips it back.
  EXPECT_EQ(px(*bitmap, 8, 4), ol::vcl::qRgbToColor(~original.pixel(8, 4)));
  drawXorRect(canvas, psDot, band);
  EXPECT_EQ(bitmap->Image(), original);

  drawXorLine(canvas, TRect(58, 2, 3, 37));
  EXPECT_EQ(canvas->Pen->Mode(), pmCopy);
  // drawXorLine leaves the pen dotted, whereas drawXorRect put it back to solid; both restore the
  // copy mode.
  EXPECT_EQ(canvas->Pen->Style(), psDot);
  EXPECT_NE(bitmap->Image(), original);
  drawXorLine(canvas, TRect(58, 2, 3, 37));
  EXPECT_EQ(bitmap->Image(), original);
}

TEST(RegionHelpers, CopyTestAndNormalise) {
  HRGN region = CreateEllipticRgn(0, 0, 30, 20);
  HRGN copy = copyRegion(region);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, region);
  EXPECT_TRUE(EqualRgn(copy, region));
  // If both handles meant the same region, moving one would move the other and they would still
  // compare equal.
  OffsetRgn(copy, 5, 5);
  EXPECT_FALSE(EqualRgn(copy, region));
  EXPECT_EQ(copyRegion(nullptr), nullptr);
  DeleteObject(copy);
  DeleteObject(region);

  struct Case {
    TRect probe;
    bool inside;
  };
  // The test is for overlap, not containment: (19, 19, 25, 25) shares only pixel (19, 19) and
  // counts. Right and bottom edges are exclusive, so a probe starting at x = 20 misses. The last
  // probe has its corners swapped and must still be found.
  const TRect area(10, 10, 20, 20);
  for (const Case& c : {Case{{0, 0, 10, 10}, false}, Case{{19, 19, 25, 25}, true}, Case{{20, 10, 30, 20}, false},
                        Case{{12, 12, 13, 13}, true}, Case{{25, 25, 15, 15}, true}})
    EXPECT_EQ(isRectInRegion(area, c.probe), c.inside) << c.probe.Left << "," << c.probe.Top;

  TRect r(9, 8, 1, 2);
  normalizeRect(r);
  EXPECT_EQ(r, TRect(1, 2, 9, 8));
  // A second call on an ordered rectangle must change nothing.
  normalizeRect(r);
  EXPECT_EQ(r, TRect(1, 2, 9, 8));
}

} // namespace
