// Gaussian blur: the kernel, the refusals and the pixels against a plain
// implementation of the algorithm written out here line by line.
#include "annotation/gblur2.h"
#include "tests/support/AssertionLog.h"
#include "base/uAssert.h"

#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {
using ol::test::AssertionLog;

// The kernel as the algorithm states it, with the whole trimmed kernel
// renormalised.
std::vector<float> referenceKernel(double radius, int& size) {
  // Slot j + 100 holds the weight for offset j, so the centre sits at index 100 and offsets from
  // -100 to 100 fit exactly.
  std::vector<float> w(201);
  for (int j = -100; j <= 100; ++j) {
    const double t = j / radius;
    // Each weight is rounded to float here and again after each division. The kernel test compares
    // weights with exact equality, so the order of these roundings must stay as it is.
    w[j + 100] = static_cast<float>(std::exp(-t * t / 2));
  }
  double sum = 0;
  for (float v : w)
    sum += v;
  for (float& v : w)
    v = static_cast<float>(v / sum);
  size = 100;
  double tail = 0;
  // Each turn adds the outermost pair of weights to the tail and then drops that pair, including
  // the one that crosses the limit. For radius 2.2 the pairs beyond 7 add up to about 0.0006,
  // below 1/510 (about 0.00196); pair 7 brings the tail to about 0.0029, so size ends at 6. The
  // size > 1 test keeps one neighbour on each side for tiny radii.
  while (tail < 1.0 / 510 && size > 1)
    tail += 2.0 * w[size + 100], --size;
  double kept = 0;
  for (int j = -size; j <= size; ++j)
    kept += w[j + 100];
  // Entries beyond size keep their old values, so the table is only usable together with the
  // returned size.
  for (int j = -size; j <= size; ++j)
    w[j + 100] = static_cast<float>(w[j + 100] / kept);
  return w;
}

// One line of n pixels of 3 channels, blurred into a buffer and copied back.
void referenceLine(std::vector<uint8_t>& line, int n, const std::vector<float>& w, int size) {
  // Results go to a separate buffer because later pixels still need the unblurred values of their
  // neighbours.
  std::vector<uint8_t> out(line.size());
  for (int j = 0; j < n; ++j)
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int i = -size; i <= size; ++i) {
        // Positions beyond the line repeat its end pixel: for j = 0 and i = 6 the position -6
        // becomes 0. This also makes a line of one pixel work.
        const int pos = std::clamp(j - i, 0, n - 1);
        sum += static_cast<double>(w[i + 100]) * line[3 * pos + c];
      }
      // The sum is cut off, not rounded, so 254.9999 becomes 254. Rounding here would break the
      // byte-for-byte comparison.
      out[3 * j + c] = static_cast<uint8_t>(std::trunc(sum));
    }
  line = out;
}

// Rows, then columns through a column buffer, as the algorithm describes.
QImage referenceBlur(QImage image, double radius) {
  int size = 0;
  const std::vector<float> w = referenceKernel(radius, size);
  const int width = image.width(), height = image.height();
  for (int y = 0; y < height; ++y) {
    // Only the 3 * width pixel bytes are taken, without the padding that may follow them in a scan
    // line.
    std::vector<uint8_t> line(image.constScanLine(y), image.constScanLine(y) + 3 * width);
    referenceLine(line, width, w, size);
    std::copy(line.begin(), line.end(), image.scanLine(y));
  }
  // The columns read the rows' results, already cut to whole bytes. Keeping fractions between the
  // passes would give different pixels.
  for (int x = 0; x < width; ++x) {
    std::vector<uint8_t> column(3 * height);
    for (int y = 0; y < height; ++y)
      std::copy_n(image.constScanLine(y) + 3 * x, 3, column.data() + 3 * y);
    referenceLine(column, height, w, size);
    for (int y = 0; y < height; ++y)
      std::copy_n(column.data() + 3 * y, 3, image.scanLine(y) + 3 * x);
  }
  return image;
}

std::unique_ptr<TBitmap> bitmap24(const QImage& pixels) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->AssignImage(pixels.convertToFormat(QImage::Format_BGR888));
  return bitmap;
}

// The two colours differ in all three channels, and by different amounts, so mixed-up channels
// show. The cell size is a divisor and must not be 0.
QImage checkerboard(int w, int h, int cell) {
  QImage image(w, h, QImage::Format_BGR888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, ((x / cell + y / cell) % 2) ? qRgb(255, 255, 255) : qRgb(0, 40, 200));
  return image;
}

// Bytes are drawn one by one, so the channels vary independently, and the same seed and size give
// the same picture again.
QImage noise(int w, int h, quint32 seed) {
  QImage image(w, h, QImage::Format_BGR888);
  QRandomGenerator rng(seed);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < 3 * w; ++i)
      image.scanLine(y)[i] = static_cast<uchar>(rng.bounded(256));
  return image;
}

TEST(GaussKernel, TrimsToTheRadiusAndSumsToOne) {
  EXPECT_EQ(makeGaussKernel(2.2).size, 6); // 13 weights for the editor's radius
  EXPECT_EQ(makeGaussKernel(0.1).size, 1); // never fewer than three weights
  struct Case {
    double radius;
  };
  int previous = 0;
  // The radii must stay in ascending order, because each size is compared with the previous one.
  for (const Case c : {Case{0.1}, Case{0.5}, Case{1.0}, Case{2.2}, Case{5.0}, Case{30.0}}) {
    const TGaussKernel k = makeGaussKernel(c.radius);
    EXPECT_GE(k.size, previous) << c.radius;
    previous = k.size;
    int refSize = 0;
    const std::vector<float> ref = referenceKernel(c.radius, refSize);
    EXPECT_EQ(k.size, refSize);
    double sum = 0;
    for (int j = -k.size; j <= k.size; ++j) {
      sum += k.weight(j);
      EXPECT_EQ(k.weight(j), k.weight(-j)) << c.radius;
      EXPECT_EQ(k.weight(j), ref[j + 100]) << c.radius << " " << j;
      if (j > 0) {
        EXPECT_LE(k.weight(j), k.weight(j - 1));
      }
    }
    // The whole trimmed kernel is renormalised, not only its two ends.
    EXPECT_NEAR(sum, 1.0, 1e-6) << c.radius;
    EXPECT_EQ(k.weight(k.size + 1), 0.0f);
  }
}

TEST(GaussKernel, ARadiusOfZeroOrLessIsRefused) {
  // NaN belongs here because it fails radius > 0 like any other comparison; a test written as
  // radius <= 0 would let it through.
  for (double radius : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    AssertionLog log;
    EXPECT_THROW(makeGaussKernel(radius), Exception) << radius;
    EXPECT_EQ(log.expression(), "radius > 0");
    EXPECT_EQ(log.unit(), "gblur2");
  }
  auto bitmap = bitmap24(noise(5, 5, 1));
  // The deep copy keeps the old pixels apart from the bitmap, so a partial blur before the refusal
  // would show.
  const QImage before = bitmap->Image().copy();
  AssertionLog log;
  EXPECT_THROW(GBlur(bitmap.get(), 0), Exception);
  EXPECT_EQ(bitmap->Image(), before);
}

TEST(GBlur, OnlyTwentyFourBitDibsAreBlurred) {
  const QString message = QString::fromUtf8("GBlur может работать только с 24-битными изображениями");
  for (TPixelFormat format : {pfDevice, pf32bit}) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(6, 6);
    // One red pixel makes the picture uneven; on a uniform one an unwanted blur could go
    // unnoticed.
    bitmap.Canvas()->SetPixels(2, 2, clRed);
    const QImage before = bitmap.Image().copy();
    try {
      GBlur(&bitmap, 2.2);
      ADD_FAILURE() << "no exception for format " << format;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, message);
    }
    EXPECT_EQ(bitmap.Image(), before);
    EXPECT_EQ(bitmap.PixelFormat(), format);
  }
}

TEST(GBlur, MatchesTheAlgorithmByteForByte) {
  const QImage inputs[] = {checkerboard(17, 13, 1), checkerboard(40, 31, 4), noise(53, 29, 7), noise(1, 9, 3),
                           noise(9, 1, 4), noise(1, 1, 5),
                           // Taller than any kernel: the first pass's rows come and go.
                           noise(7, 130, 6), checkerboard(24, 90, 3)};
  for (const QImage& input : inputs) {
    // Radius 0.3 gives the smallest kernel, three weights, while 6.0 gives one wider than several
    // of the inputs, so samples run past both ends of a line at once.
    for (double radius : {2.2, 0.3, 6.0}) {
      auto bitmap = bitmap24(input);
      GBlur(bitmap.get(), radius);
      const QImage expected = referenceBlur(input, radius);
      ASSERT_EQ(bitmap->Image().size(), expected.size());
      for (int y = 0; y < expected.height(); ++y)
        ASSERT_EQ(0, std::memcmp(bitmap->Image().constScanLine(y), expected.constScanLine(y),
                                 static_cast<size_t>(3 * expected.width())))
            << input.width() << "x" << input.height() << " radius " << radius << " row " << y;
    }
  }
}

TEST(GBlur, AUniformAreaKeepsItsValueOrDropsByOne) {
  for (int v : {0, 1, 77, 128, 254, 255}) {
    QImage uniform(20, 12, QImage::Format_BGR888);
    uniform.fill(QColor(v, v, v));
    auto bitmap = bitmap24(uniform);
    GBlur(bitmap.get(), 2.2);
    for (int y = 0; y < 12; ++y)
      for (int i = 0; i < 60; ++i) {
        // The 60 bytes are 20 pixels of 3 channels. For v = 0 the alternative -1 cannot occur in a
        // byte, so black has to stay exactly black.
        const int out = bitmap->Image().constScanLine(y)[i];
        ASSERT_TRUE(out == v || out == v - 1) << "value " << v << " gave " << out;
      }
  }
}

TEST(GBlur, BlursEdgesIntoEachOtherAndKeepsTheSize) {
  // A black and a white half: the edge becomes a ramp, far pixels stay.
  QImage halves(40, 4, QImage::Format_BGR888);
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 4; ++y)
      halves.setPixel(x, y, x < 20 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  auto bitmap = bitmap24(halves);
  GBlur(bitmap.get(), 2.2);
  const uchar* row = bitmap->Image().constScanLine(2);
  // The kernel for radius 2.2 reaches 6 pixels, so column 0 sees only black and column 39 only
  // white; the latter may lose one to truncation.
  EXPECT_EQ(row[0], 0);
  EXPECT_GE(row[3 * 39], 254);
  // Column 19 gets the weights of six white neighbours, about 0.41 in all, which gives roughly
  // 104. Column 20 adds the centre weight and reaches about 150. The limits 40 and 215 leave room
  // around both.
  EXPECT_GT(row[3 * 19], 40);
  EXPECT_LT(row[3 * 20], 215);
  for (int x = 1; x < 40; ++x)
    EXPECT_GE(row[3 * x], row[3 * (x - 1)]);
  EXPECT_EQ(bitmap->Width(), 40);
  EXPECT_EQ(bitmap->PixelFormat(), pf24bit);
}

} // namespace
