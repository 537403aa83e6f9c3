// Drawing utilities: the bitmap effects, resized copies, the transparent
// colour pass and the greyed image list.
#include "tests/annotation/GraphTestUtil.h"
#include "tests/support/ScriptedUi.h"

#include <gtest/gtest.h>

namespace {

using namespace ol::test;

// Gives the stored 32-bit value with its top byte, which a comparison of colours through px does
// not cover. The index assumes four bytes per pixel, so it must not be used on a 24-bit bitmap.
uint32_t raw(TBitmap& b, int x, int y) { return static_cast<const uint32_t*>(b.ScanLine(y))[x]; }

// The weighted sum is truncated: red gives 0.3 * 255 = 76.5 and so 76, and RGB(100, 150, 200)
// gives 30 + 88.5 + 22 = 140.5 and so 140. Grey 10 becomes 9 for the same reason as white becomes
// 254.
TEST(Effects, GreyscaleWeighsTheChannelsAsTheOriginalDid) {
  struct Case {
    TColor color;
    int grey;
  };
  // White is 254: 0.3 + 0.59 + 0.11 as doubles sum to just below 1.
  const Case cases[] = {{clRed, 76},         {clBlue, 28}, {clLime, 150},
                        {clWhite, 254},      {clBlack, 0}, {RGB(100, 150, 200), 140},
                        {RGB(10, 10, 10), 9}};
  for (TPixelFormat format : {pf32bit, pf24bit}) {
    auto b = filledBitmap(static_cast<int>(std::size(cases)), 1, clBlack, format);
    for (size_t i = 0; i < std::size(cases); ++i)
      b->Canvas()->SetPixels(static_cast<int>(i), 0, cases[i].color);
    makeGrayscale(b.get());
    for (size_t i = 0; i < std::size(cases); ++i) {
      const int g = cases[i].grey;
      EXPECT_EQ(px(*b, static_cast<int>(i), 0), RGB(g, g, g)) << "colour " << cases[i].color;
      // A 24-bit pixel has no fourth byte, so only the 32-bit format is read raw.
      if (format == pf32bit) {
        EXPECT_EQ(raw(*b, static_cast<int>(i), 0) >> 24, 0u); // fourth byte 0
      }
    }
  }
}

TEST(Effects, GreyscaleOfEveryGreyLevelLosesAtMostOne) {
  auto b = filledBitmap(256, 1, clBlack);
  for (int v = 0; v < 256; ++v)
    b->Canvas()->SetPixels(v, 0, RGB(v, v, v));
  makeGrayscale(b.get());
  for (int v = 0; v < 256; ++v) {
    const int g = GetRValue(static_cast<COLORREF>(px(*b, v, 0)));
    EXPECT_TRUE(g == v || g == v - 1) << v << " -> " << g;
  }
}

TEST(Effects, GreyscaleAgreesWithExtendedPrecisionEverywhere) {
  // The sums worked out in 80-bit arithmetic from the double constants.
  const auto extended = [](int r, int g, int b) {
    // The order of the additions is part of the result: red and green first, then blue. Sums that
    // lie next to a whole number can fall on either side of it when the order or precision
    // changes.
    const long double s =
        (static_cast<long double>(0.3) * r + static_cast<long double>(0.59) * g) + static_cast<long double>(0.11) * b;
    return static_cast<int>(std::trunc(s));
  };
  auto bmp = filledBitmap(256, 80, clBlack);
  QRandomGenerator rng(17);
  // The colours are kept aside, row by row at index y * 256 + x, because the conversion overwrites
  // them in the bitmap.
  std::vector<TColor> colours;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 256; ++x) {
      // Row 0 holds all 256 grey levels, where the sum comes closest to a whole number; the other
      // 79 rows hold random colours from a fixed seed.
      const TColor c = y == 0 ? RGB(x, x, x) : static_cast<TColor>(rng.bounded(0x1000000));
      colours.push_back(c);
      bmp->Canvas()->SetPixels(x, y, c);
    }
  makeGrayscale(bmp.get());
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 256; ++x) {
      const COLORREF c = static_cast<COLORREF>(colours[static_cast<size_t>(y * 256 + x)]);
      const int g = extended(GetRValue(c), GetGValue(c), GetBValue(c));
      ASSERT_EQ(px(*bmp, x, y), RGB(g, g, g)) << std::hex << c;
    }
}

TEST(Effects, InvertFlipsTheColourBytesAndMakesThePixelOpaque) {
  auto b = filledBitmap(2, 1, clBlack, pf32bit);
  auto* row = static_cast<uint32_t*>(b->ScanLine(0));
  // The two pixels start with different top bytes, 0x00 and 0x80, and both must end with 0xFF: the
  // top byte is set, not flipped. The colour part 0x123456 becomes 0xEDCBA9.
  row[0] = 0x00123456;
  row[1] = 0x80FFFFFF;
  invertColors(b.get());
  EXPECT_EQ(raw(*b, 0, 0), 0xFFEDCBA9u);
  EXPECT_EQ(raw(*b, 1, 0), 0xFF000000u);
  auto b24 = filledBitmap(1, 1, RGB(1, 2, 3), pf24bit);
  invertColors(b24.get());
  EXPECT_EQ(px(*b24, 0, 0), RGB(254, 253, 252));
}

TEST(Effects, InterlaceEqualsBlendingTheLinedOverlay) {
  auto b = noiseBitmap(21, 9, 4);
  // The same seed as above gives an identical picture, so any difference at the end comes from the
  // two ways of blending.
  auto expected = noiseBitmap(21, 9, 4);
  // The overlay of the definition: 0xC0C0C0 with black even rows, at alpha 64.
  auto overlay = filledBitmap(21, 9, 0xC0C0C0);
  for (int y = 0; y < 9; y += 2) {
    overlay->Canvas()->MoveTo(0, y);
    // LineTo leaves out its end point, so a line to x = 21 is needed to cover columns 0 to 20.
    overlay->Canvas()->LineTo(21, y);
  }
  AlphaBlend(expected->Canvas()->Handle(), 0, 0, 21, 9, overlay->Canvas()->Handle(), 0, 0, 21, 9,
             BLENDFUNCTION{AC_SRC_OVER, 0, 64, 0});
  interlaceBitmap(b.get());
  EXPECT_EQ(b->Image(), expected->Image());
}

TEST(Effects, RegionGlowCoversTheBoxGrownByItsWidth) {
  auto source = filledBitmap(200, 120, clWhite);
  HRGN region = CreateRectRgn(60, 40, 140, 80);
  auto glow = drawRegionGlow(source.get(), region, clRed, 20);
  ASSERT_NE(glow, nullptr);
  // The box is 80 x 40 and grows by 20 on each side. In the result the region therefore starts at
  // (20, 20), and result pixel (60, 40) is page pixel (100, 60), the middle of the region.
  EXPECT_EQ(glow->Width(), 80 + 40);
  EXPECT_EQ(glow->Height(), 40 + 40);
  // Inside the region nothing changes; right at its edge the glow is
  // strongest and it fades outward; the far corners stay as they were.
  EXPECT_EQ(px(*glow, 60, 40), clWhite);
  // Column 19 is the last one left of the region, and columns 10 and 1 lie further out. Green is
  // compared because a red glow on white lowers green and blue while red stays at 255.
  const TColor atEdge = px(*glow, 19, 40), further = px(*glow, 10, 40), far = px(*glow, 1, 40);
  EXPECT_LT(GetGValue(static_cast<COLORREF>(atEdge)), GetGValue(static_cast<COLORREF>(further)));
  EXPECT_LT(GetGValue(static_cast<COLORREF>(further)), GetGValue(static_cast<COLORREF>(far)));
  EXPECT_EQ(GetRValue(static_cast<COLORREF>(atEdge)), 255);
  // A corner is 20 pixels away in both directions, about 28 along the diagonal, and so beyond the
  // glow's width.
  EXPECT_EQ(px(*glow, 0, 0), clWhite);
  EXPECT_EQ(px(*glow, 119, 79), clWhite);
  EXPECT_EQ(px(*glow, 0, 79), clWhite);
  // The glow's own border is no edge: the middle of its top row is only as
  // bright as 20 pixels from the region can be.
  EXPECT_EQ(px(*glow, 60, 0), px(*glow, 0, 40));
  DeleteObject(region);
}

TEST(Effects, RegionGlowIsTheSameAnywhereOnATallPage) {
  auto page = filledBitmap(120, 10400, clWhite);
  HRGN top = CreateEllipticRgn(20, 30, 100, 70);
  HRGN low = CreateEllipticRgn(20, 10230, 100, 10270);
  // The three ellipses have the same shape and differ only in height on the page; this one spans
  // rows 9980 to 10020 and so straddles row 10000. On a plain white page their glows must be
  // identical.
  HRGN across = CreateEllipticRgn(20, 9980, 100, 10020);
  auto a = drawRegionGlow(page.get(), top, clBlue, 20);
  auto b = drawRegionGlow(page.get(), low, clBlue, 20);
  auto c = drawRegionGlow(page.get(), across, clBlue, 20);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  // Without this the two comparisons below would also hold if no glow were drawn at all.
  EXPECT_NE(a->Image(), filledBitmap(a->Width(), a->Height(), clWhite)->Image());
  EXPECT_EQ(a->Image(), b->Image());
  EXPECT_EQ(a->Image(), c->Image());
  for (HRGN r : {top, low, across})
    DeleteObject(r);
}

TEST(Copies, FittedKeepsTheAspectRatioCentredOnWhite) {
  auto source = filledBitmap(400, 100, clRed);
  // Fitting 400 x 100 into 100 x 100 scales by a quarter to 100 x 25. The upper margin is (100 -
  // 25) / 2 = 37 after truncation, so red fills rows 37 to 61 and rows 36 and 62 are the white
  // next to it.
  auto fitted = createFittedBitmap(source.get(), 100, 100);
  ASSERT_NE(fitted, nullptr);
  EXPECT_EQ(fitted->Width(), 100);
  EXPECT_EQ(fitted->PixelFormat(), pfDevice);
  EXPECT_EQ(px(*fitted, 50, 36), clWhite);
  EXPECT_EQ(px(*fitted, 0, 37), clRed);
  EXPECT_EQ(px(*fitted, 99, 61), clRed);
  EXPECT_EQ(px(*fitted, 50, 62), clWhite);

  auto tall = filledBitmap(50, 200, clBlue);
  auto fittedTall = createFittedBitmap(tall.get(), 100, 100);
  EXPECT_EQ(px(*fittedTall, 37, 50), clBlue); // 25 x 100 at (37, 0)
  EXPECT_EQ(px(*fittedTall, 36, 50), clWhite);
  EXPECT_EQ(px(*fittedTall, 62, 50), clWhite);
}

TEST(Copies, ResizedStretchesToTheWholeSize) {
  auto source = filledBitmap(10, 10, clWhite);
  source->Canvas()->Brush->SetColor(clBlack);
  source->Canvas()->FillRect(TRect(0, 0, 5, 10));
  auto resized = createResizedBitmap(source.get(), 40, 20);
  ASSERT_NE(resized, nullptr);
  EXPECT_EQ(resized->Width(), 40);
  EXPECT_EQ(resized->Height(), 20);
  // The border between black and white moves from column 5 to column 20. The samples lie far from
  // it, so smoothing during the stretch does not affect them.
  EXPECT_EQ(px(*resized, 2, 10), clBlack);
  EXPECT_EQ(px(*resized, 37, 10), clWhite);

  // Unlike the two copying functions, this one changes the bitmap it is given.
  resizeBitmap(source.get(), 5, 30);
  EXPECT_EQ(source->Width(), 5);
  EXPECT_EQ(source->Height(), 30);
  EXPECT_EQ(px(*source, 0, 15), clBlack);
  EXPECT_EQ(px(*source, 4, 15), clWhite);
}

TEST(Copies, AnImpossibleSizeShowsTheErrorAndGivesNothing) {
  auto source = filledBitmap(10, 10, clRed);
  for (int step = 0; step < 3; ++step) {
    // The answer has to be set up before the call that shows the box. Each of the three steps
    // exercises one of the resizing functions.
    ui().answerMessageBox(IDOK, QStringLiteral("Error creating resized image"));
    const size_t before = ui().messageBoxes().size();
    if (step == 0) {
      EXPECT_EQ(createFittedBitmap(source.get(), 100000, 100000), nullptr);
    } else if (step == 1) {
      EXPECT_EQ(createResizedBitmap(source.get(), 100000, 100000), nullptr);
    }
    if (step == 2) {
      resizeBitmap(source.get(), 100000, 100000);
      EXPECT_EQ(source->Width(), 10); // unchanged
      EXPECT_EQ(px(*source, 9, 9), clRed);
    }
    const std::vector<UiCall> boxes = ui().messageBoxes();
    // The count must be asserted before back() is used, since back() on an empty vector is
    // undefined.
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().text, QStringLiteral("Error creating resized image. Out of resources."));
    EXPECT_EQ(boxes.back().caption, QStringLiteral("Error"));
    EXPECT_EQ(boxes.back().flags, 0x40010u);
  }
}

TEST(TransparentColour, KeysAreComparedAsStoredAndEverythingElseTurnsOpaque) {
  struct Case {
    // The key has red in the high byte of its three, whereas a TColor has red in the lowest, so a
    // TColor cannot be passed here unchanged.
    uint32_t key;
    std::vector<bool> replaced; // black, blue, red, grey
  };
  const Case cases[] = {
      {0, {true, false, false, false}},
      {0x0000FF, {false, true, false, false}}, // red in bits 16-23: 0x0000FF is blue
      {0xFF0000, {false, false, true, false}},
      {0xFF000000, {false, false, false, false}}, // no transparent colour
  };
  for (const Case& c : cases) {
    auto b = filledBitmap(4, 1, clBlack);
    b->Canvas()->SetPixels(1, 0, clBlue);
    b->Canvas()->SetPixels(2, 0, clRed);
    b->Canvas()->SetPixels(3, 0, clGray);
    // With a replacement of 0 the two outcomes differ in the top byte: a replaced pixel is 0 as a
    // whole, and a kept one has 0xFF there, even if it is black.
    applyTransparentColor(b.get(), c.key, 0x00000000);
    EXPECT_EQ(b->PixelFormat(), pf32bit);
    EXPECT_EQ(b->ToImage().format(), QImage::Format_ARGB32);
    for (int x = 0; x < 4; ++x) {
      if (c.replaced[static_cast<size_t>(x)]) {
        EXPECT_EQ(raw(*b, x, 0), 0u) << c.key << " pixel " << x;
      } else {
        EXPECT_EQ(raw(*b, x, 0) >> 24, 0xFFu) << c.key << " pixel " << x;
      }
    }
  }
  // With alpha in the bitmap, key 0 takes only the pixels whose whole value is 0.
  TBitmap alpha;
  QImage pixels(2, 1, QImage::Format_ARGB32);
  // Both pixels are black and differ only in alpha. The opaque one must survive key 0, and the
  // other takes the replacement value as given, alpha included.
  pixels.setPixel(0, 0, 0xFF000000u);
  pixels.setPixel(1, 0, 0x00000000u);
  alpha.AssignImage(pixels);
  applyTransparentColor(&alpha, 0, 0x11223344);
  EXPECT_EQ(raw(alpha, 0, 0), 0xFF000000u);
  EXPECT_EQ(raw(alpha, 1, 0), 0x11223344u);
}

TEST(DisabledImages, AreGreyAndWhitenedCopiesOfEachImage) {
  // The target starts with another image size and, below, with one image of its own. Ending with
  // two images of 4 x 3 shows that its old size and content are replaced, not added to.
  TImageList source(4, 3), target(9, 9);
  // The strip is two images wide, so a single Add supplies a red image at index 0 and a blue one
  // at index 1.
  auto strip = filledBitmap(8, 3, clRed);
  strip->Canvas()->Brush->SetColor(clBlue);
  strip->Canvas()->FillRect(TRect(4, 0, 8, 3));
  ASSERT_EQ(source.Add(strip.get(), nullptr), 0);
  TBitmap extra;
  extra.SetSize(1, 1);
  target.Add(&extra, nullptr);
  // The work bitmap is created before the list is converted and freed only afterwards; keep the
  // call between these two.
  createWorkBitmap();
  makeDisabledImageList(&source, &target);
  freeWorkBitmap();
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target.Width(), 4);
  EXPECT_EQ(target.Height(), 3);
  for (int i = 0; i < 2; ++i) {
    const int grey = i == 0 ? 76 : 28;
    // White at alpha 70 is blended over the grey, with 127 added to round the division. Red's grey
    // 76 gives (17850 + 14060 + 127) / 255 = 125, and blue's 28 gives 90.
    const int expected = (255 * 70 + grey * 185 + 127) / 255;
    TBitmap image;
    ASSERT_TRUE(target.GetBitmap(i, &image));
    EXPECT_EQ(px(image, 2, 1), RGB(expected, expected, expected)) << i;
    EXPECT_EQ(qAlpha(target.Image(i).pixel(0, 0)), 255);
  }
  TImageList empty(4, 3);
  // An empty source still clears the target, which holds two images at this point.
  makeDisabledImageList(&empty, &target);
  EXPECT_EQ(target.Count(), 0);
}

} // namespace
