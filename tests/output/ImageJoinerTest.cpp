// Joining pictures: the positions of the pictures and arrows by the
// layout's formulas, the gap only between pictures, white where nothing
// lies, and the arrow's white left out.
#include "output/uImageJoiner.h"
#include "tests/support/TestUtil.h"

#include <QImage>
#include <gtest/gtest.h>
#include <limits>

namespace {

QImage solid(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF, kBody = 0xFF123456;

// An arrow picture: a body of kBody inside a white frame of one pixel, as
// the pictures carry white around the arrow.
QImage framedArrow(int w, int h) {
  QImage arrow = solid(w, h, 0xFFFFFFFF);
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x)
      arrow.setPixel(x, y, kBody);
  return arrow;
}

} // namespace

TEST(ImageJoiner, DownwardsPicturesAreCentredWithArrowsInTheGaps) {
  const QImage arrow = framedArrow(16, 30);
  // The union of the content is 200 wide; gap 40.
  TImageJoiner joiner(true, 200, 40, &arrow);
  ASSERT_TRUE(joiner.add(solid(200, 50, kRed)));
  ASSERT_TRUE(joiner.add(solid(101, 30, kGreen)));
  ASSERT_TRUE(joiner.add(solid(60, 20, kBlue)));
  const QImage joined = joiner.result();
  ASSERT_EQ(joined.size(), QSize(200, 50 + 40 + 30 + 40 + 20));
  // Pages at x = (W - w) / 2, y = H - h.
  const QPoint green{(200 - 101) / 2, 90};
  const QPoint blue{(200 - 60) / 2, 160};
  EXPECT_EQ(joined.pixel(0, 0), kRed);
  EXPECT_EQ(joined.pixel(199, 49), kRed);
  EXPECT_EQ(joined.pixel(green), kGreen);
  EXPECT_EQ(joined.pixel(green.x() + 100, green.y() + 29), kGreen);
  EXPECT_EQ(joined.pixel(green.x() - 1, green.y()), kWhite);
  EXPECT_EQ(joined.pixel(green.x() + 101, green.y()), kWhite);
  EXPECT_EQ(joined.pixel(blue), kBlue);
  EXPECT_EQ(joined.pixel(blue.x() + 59, blue.y() + 19), kBlue);
  // Arrows at ((W - 16) / 2, H0 + (g - 30) / 2): their body shows, the
  // gap around them is white.
  for (int h0 : {50, 120}) {
    const QPoint arrowAt{(200 - 16) / 2, h0 + (40 - 30) / 2};
    EXPECT_EQ(joined.pixel(arrowAt.x() + 1, arrowAt.y() + 1), kBody);
    EXPECT_EQ(joined.pixel(arrowAt.x() + 14, arrowAt.y() + 28), kBody);
    EXPECT_EQ(joined.pixel(arrowAt.x(), arrowAt.y()), kWhite);
    EXPECT_EQ(joined.pixel(arrowAt.x() + 15, arrowAt.y() + 29), kWhite);
    // The gap rows above and below the arrow, and beside it.
    EXPECT_EQ(joined.pixel(10, h0 + 1), kWhite);
  }
  EXPECT_EQ(joiner.count(), 3);
}

TEST(ImageJoiner, AcrossWithoutAGapTheArrowLiesOverBothPictures) {
  QImage arrow = solid(30, 16, 0xFFFFFFFF);
  for (int x = 0; x < 30; ++x)
    arrow.setPixel(x, 8, kBody); // one visible row
  TImageJoiner joiner(false, 80, 0, &arrow);
  ASSERT_TRUE(joiner.add(solid(100, 80, kRed)));
  ASSERT_TRUE(joiner.add(solid(50, 40, kGreen)));
  const QImage joined = joiner.result();
  ASSERT_EQ(joined.size(), QSize(150, 80));
  // The second page at x = W - w, y = (H - h) / 2.
  EXPECT_EQ(joined.pixel(100, 20), kGreen);
  EXPECT_EQ(joined.pixel(149, 59), kGreen);
  EXPECT_EQ(joined.pixel(100, 19), kWhite);
  EXPECT_EQ(joined.pixel(100, 60), kWhite);
  // The arrow at (W0 + (0 - 30) / 2, (H - 16) / 2) = (85, 32): its row at y 40
  // runs from x 85 to 114, over the red page and the green one.
  EXPECT_EQ(joined.pixel(85, 40), kBody);
  EXPECT_EQ(joined.pixel(114, 40), kBody);
  EXPECT_EQ(joined.pixel(84, 40), kRed);
  EXPECT_EQ(joined.pixel(115, 40), kGreen);
  // Its white is left out: the pages show through.
  EXPECT_EQ(joined.pixel(90, 33), kRed);
  EXPECT_EQ(joined.pixel(110, 33), kGreen);
}

TEST(ImageJoiner, OnePictureHasNoGapAndNoArrow) {
  const QImage arrow = framedArrow(30, 16);
  TImageJoiner joiner(false, 50, 100, &arrow);
  ASSERT_TRUE(joiner.add(solid(70, 30, kBlue)));
  const QImage joined = joiner.result();
  ASSERT_EQ(joined.size(), QSize(70, 50));
  EXPECT_EQ(joined.pixel(0, (50 - 30) / 2), kBlue);
  EXPECT_EQ(joined.pixel(0, 0), kWhite);
  // Without arrows the gap stays white; many pictures grow the buffer
  // without moving what was placed.
  TImageJoiner many(true, 10, 3, nullptr);
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(many.add(solid(10, 7, 0xFF000000 | static_cast<QRgb>(i + 1))));
  const QImage tall = many.result();
  ASSERT_EQ(tall.size(), QSize(10, 50 * 7 + 49 * 3));
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(tall.pixel(5, i * 10 + 3), 0xFF000000 | static_cast<QRgb>(i + 1)) << i;
    if (i > 0) {
      EXPECT_EQ(tall.pixel(5, i * 10 - 1), kWhite) << i;
    }
  }
  EXPECT_TRUE(TImageJoiner(true, 10, 3, nullptr).result().isNull());
}

TEST(ImageJoiner, SizesPastTheLargestIntAreRefusedAndKeepWhatWasJoined) {
  constexpr int kLargest = std::numeric_limits<int>::max();
  const struct {
    bool vertical;
    int gap;
  } cases[] = {{true, kLargest}, {false, kLargest}, {true, kLargest - 15}, {false, -100000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    TImageJoiner joiner(c.vertical, 10, c.gap, nullptr);
    ASSERT_TRUE(joiner.add(solid(10, 10, kRed)));
    EXPECT_FALSE(joiner.add(solid(10, 10, kGreen)));
    EXPECT_EQ(joiner.count(), 1);
    EXPECT_EQ(joiner.result(), solid(10, 10, kRed));
  }
}
