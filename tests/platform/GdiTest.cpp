// GDI stand-in: pixel-exact lines, XOR drawing, fills, blits and blends.
#include "platform/vcl/Graphics.h"
#include "platform/win32/Gdi.h"
#include "platform/win32/GdiPixels.h"
#include "platform/win32/Regions.h"

#include <QRandomGenerator>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Writes each byte of every row, padding and the unused fourth byte of RGB32 included. The seed
// fixes the sequence, so a failing comparison meets the same picture on the next run.
QImage noise(int w, int h, QImage::Format format, quint32 seed) {
  QImage image(w, h, format);
  QRandomGenerator rng(seed);
  for (int y = 0; y < h; ++y) {
    uchar* p = image.scanLine(y);
    for (int i = 0; i < image.bytesPerLine(); ++i)
      p[i] = static_cast<uchar>(rng.bounded(256));
  }
  return image;
}

QImage solid(int w, int h, QRgb c, QImage::Format format = QImage::Format_RGB32) {
  QImage image(w, h, format);
  image.fill(QColor::fromRgba(c));
  return image;
}

// A device context drawing on an image the test owns.
struct Dc {
  // Keeps a pointer to the caller's image, not a copy: drawings show up in that image at once, and
  // it must outlive the Dc.
  explicit Dc(QImage& image) { dc.surface = &image; }
  ol::gdi::DeviceContext dc;
  HDC operator*() { return &dc; }
};

QRgb at(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// Pixels that differ between two images of the same size.
int differing(const QImage& a, const QImage& b) {
  // The size comes from the first image alone, so the second must be at least as large. A pixel
  // that is off in several channels counts once.
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
  return n;
}

TEST(GdiBlend, DivisionBy255RoundsToNearestForEveryProduct) {
  // The range runs up to 65025, the largest product of two bytes. Adding 127 before dividing
  // rounds to nearest: 127 gives 254 / 255 = 0, and 128 gives 255 / 255 = 1.
  for (unsigned v = 0; v <= 255u * 255u; ++v)
    ASSERT_EQ(ol::gdi::px::div255(v), (v + 127u) / 255u) << v;
  EXPECT_EQ(ol::gdi::blendChannel(255, 0, 128), 128);
  EXPECT_EQ(ol::gdi::blendChannel(200, 100, 0), 100);
  EXPECT_EQ(ol::gdi::blendChannel(200, 100, 255), 200);
}

// Builds the expected pixel one channel at a time with blendChannel and compares it with
// blendPixel on the whole word. A carry leaking from one byte into its neighbour would show here.
TEST(GdiBlend, TwoBytesAtATimeGiveTheSameAsEachByteAlone) {
  QRandomGenerator rng(99);
  for (unsigned a = 0; a < 256; ++a)
    for (int i = 0; i < 200; ++i) {
      const uint32_t s = rng.generate(), d = rng.generate();
      uint32_t expected = 0;
      for (int shift = 0; shift < 32; shift += 8)
        expected |= uint32_t(ol::gdi::blendChannel(s >> shift & 0xFF, d >> shift & 0xFF, a)) << shift;
      ASSERT_EQ(ol::gdi::px::blendPixel(s, d, a), expected) << a;
    }
}

TEST(GdiLines, OnePixelLinesLeaveOutTheEndPoint) {
  struct Case {
    TPoint from, to;
    std::vector<TPoint> drawn;
  };
  // The start is drawn and the end is not, so the direction decides which end stays open: (5, 2)
  // to (1, 2) paints x = 5 down to 2. A line from a point to itself draws nothing.
  const Case cases[] = {
      {{1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {{5, 2}, {1, 2}, {{5, 2}, {4, 2}, {3, 2}, {2, 2}}},
      {{2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}}},
      {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
      {{4, 4}, {4, 4}, {}},
  };
  for (const Case& c : cases) {
    QImage image = solid(8, 8, 0xFFFFFFFF);
    Dc dc(image);
    MoveToEx(*dc, c.from.x, c.from.y, nullptr);
    LineTo(*dc, c.to.x, c.to.y);
    int black = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        black += at(image, x, y) == 0;
    // Equal counts together with a black pixel at each listed point make the drawn set exactly the
    // listed one; either check alone would let misplaced or stray pixels through.
    EXPECT_EQ(black, static_cast<int>(c.drawn.size()));
    for (TPoint p : c.drawn)
      EXPECT_EQ(at(image, p.x, p.y), 0u) << p.x << "," << p.y;
    // The pen position moves to the end point even though that pixel was left out, and even when
    // nothing was drawn.
    EXPECT_EQ(dc.dc.penPos, c.to);
  }
}

TEST(GdiLines, DottedPenShowsTheBackgroundInItsGapsOnlyWhenOpaque) {
  for (int mode : {OPAQUE, TRANSPARENT}) {
    QImage image = solid(20, 1, 0xFF808080);
    Dc dc(image);
    // Pen and background colours are COLORREFs with red in the low byte, while at() has red in the
    // high one, so RGB(255, 0, 0) is expected back as 0xFF0000.
    dc.dc.pen = {PS_DOT, 1, RGB(255, 0, 0)};
    SetBkMode(*dc, mode);
    SetBkColor(*dc, RGB(0, 0, 255));
    MoveToEx(*dc, 0, 0, nullptr);
    LineTo(*dc, 20, 0);
    for (int x = 0; x < 20; ++x) {
      // The dot pattern is three pixels on and three off: 0 to 2 is dash, 3 to 5 is gap, 6 starts
      // over. OPAQUE fills the gap with the background colour, TRANSPARENT leaves the grey
      // surface.
      const bool dash = (x % 6) < 3;
      const QRgb expected = dash ? 0xFF0000 : (mode == OPAQUE ? 0x0000FF : 0x808080);
      EXPECT_EQ(at(image, x, 0), expected) << "x=" << x << " mode=" << mode;
    }
  }
}

TEST(GdiLines, DashPatternRunsOnAcrossLineToCalls) {
  QImage joined = solid(12, 1, 0xFFFFFFFF), single = solid(12, 1, 0xFFFFFFFF);
  Dc a(joined), b(single);
  a.dc.pen = b.dc.pen = {PS_DOT, 1, 0};
  SetBkMode(*a, TRANSPARENT);
  SetBkMode(*b, TRANSPARENT);
  MoveToEx(*a, 0, 0, nullptr);
  // Stops after pixel 3, one pixel into a gap. The next call has to go on with that gap at 4 and 5
  // and begin a dash at 6; a pattern restarted at 4 would paint 4 to 6 and differ from the single
  // line.
  LineTo(*a, 4, 0);
  LineTo(*a, 12, 0);
  MoveToEx(*b, 0, 0, nullptr);
  LineTo(*b, 12, 0);
  EXPECT_EQ(joined, single);
}

TEST(GdiLines, LinesReachingOffTheSurfaceDrawWhatAWiderSurfaceShows) {
  // The same lines on a surface with a 100-pixel margin all round, moved by
  // the margin: the window of it that is the small surface must match, dash
  // phase included, whichever side the line comes from.
  struct Case {
    TPoint from, to;
    int style;
  };
  const Case cases[] = {
      {{-90, 3}, {25, 17}, PS_DOT},   {{25, 17}, {-90, 3}, PS_DASHDOT}, {{4, -80}, {17, 95}, PS_DOT},
      {{17, 95}, {4, -80}, PS_DASH},  {{-50, -40}, {80, 60}, PS_SOLID}, {{70, -3}, {-70, 12}, PS_DASHDOTDOT},
      {{-31, 50}, {29, -49}, PS_DOT}, {{3, 5}, {12, 9}, PS_DOT},        {{-99, 30}, {-10, 2}, PS_DOT},
  };
  constexpr int margin = 100, w = 30, h = 20;
  for (const Case& c : cases) {
    // The margin exceeds the farthest reach of the cases: x = -99 lands at 1, and y = 95 at 195 of
    // 220 rows. The wide surface therefore holds each line whole and serves as the unclipped
    // reference.
    QImage small = solid(w, h, 0xFFFFFFFF), wide = solid(w + 2 * margin, h + 2 * margin, 0xFFFFFFFF);
    Dc a(small), b(wide);
    for (Dc* dc : {&a, &b}) {
      dc->dc.pen = {c.style, 1, RGB(200, 0, 0)};
      SetBkColor(**dc, RGB(0, 0, 90));
    }
    MoveToEx(*a, c.from.x, c.from.y, nullptr);
    LineTo(*a, c.to.x, c.to.y);
    LineTo(*a, c.to.x + 3, c.to.y - 2); // the dash pattern runs on from the clipped line
    MoveToEx(*b, c.from.x + margin, c.from.y + margin, nullptr);
    LineTo(*b, c.to.x + margin, c.to.y + margin);
    LineTo(*b, c.to.x + 3 + margin, c.to.y - 2 + margin);
    EXPECT_EQ(small, wide.copy(margin, margin, w, h))
        << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
  }

  // A line across the whole coordinate range: nothing overflows, and only
  // the part on the surface is walked (the minor step falls at x = 1).
  QImage image = solid(20, 10, 0xFFFFFFFF);
  Dc dc(image);
  // The width of 4,000,000,000 does not fit a signed 32-bit int. The line rises one row over that
  // width and is halfway at x = 0, so pixel 0 still lies in row 5 and pixel 1 in row 6.
  MoveToEx(*dc, -2000000000, 5, nullptr);
  LineTo(*dc, 2000000000, 6);
  EXPECT_EQ(at(image, 0, 5), 0u);
  EXPECT_EQ(at(image, 1, 5), 0xFFFFFFu);
  for (int x = 1; x < 20; ++x)
    EXPECT_EQ(at(image, x, 6), 0u) << x;
}

// Every figure drawn twice in an XOR mode gives the picture back byte for
// byte, on 32- and 24-bit surfaces, through a clip too.
TEST(GdiXor, DrawingTwiceRestoresThePicture) {
  using Draw = std::function<void(TCanvas&)>;
  const std::pair<const char*, Draw> figures[] = {
      {"dotted rectangle band",
       [](TCanvas& c) {
         // Black XOR leaves a pixel as it was, so the band shows only through its gaps, which take
         // the white brush colour and are thus inverted.
         c.Pen->SetStyle(psDot), c.Pen->SetMode(pmXor), c.Pen->SetColor(clBlack), c.Brush->SetColor(clWhite);
         // The four sides take 47 + 26 + 47 + 26 = 146 steps, two more than 24 periods of six. The
         // second drawing lands on the same pixels only if MoveTo starts the dash pattern afresh.
         c.MoveTo(3, 4), c.LineTo(50, 4), c.LineTo(50, 30), c.LineTo(3, 30), c.LineTo(3, 4);
       }},
      {"solid white cross-hair",
       [](TCanvas& c) {
         c.Pen->SetMode(pmXor), c.Pen->SetColor(clWhite);
         c.MoveTo(0, 17), c.LineTo(64, 17), c.MoveTo(21, 0), c.LineTo(21, 40);
       }},
      {"dashed ellipse with clear brush",
       [](TCanvas& c) {
         c.Pen->SetStyle(psDash), c.Pen->SetMode(pmXor), c.Pen->SetColor(clWhite);
         c.Brush->SetColor(clBlack), c.Brush->SetStyle(bsClear);
         c.Ellipse(5, 3, 60, 38);
       }},
      {"filled not-xor rectangle",
       [](TCanvas& c) {
         // Not-XOR is its own inverse as well. A byte 0x0F with pen 0x33 gives 0x3C, inverted
         // 0xC3; the second time 0xC3 gives 0xF0, inverted 0x0F.
         c.Pen->SetMode(pmNotXor), c.Pen->SetColor(clRed), c.Brush->SetColor(clYellow);
         c.Rectangle(2, 2, 40, 20);
       }},
      {"wide xor polyline",
       [](TCanvas& c) {
         c.Pen->SetMode(pmXor), c.Pen->SetColor(clAqua), c.Pen->SetWidth(7);
         c.Polyline({{2, 2}, {40, 30}, {60, 5}});
       }},
      {"hatched xor polygon",
       [](TCanvas& c) {
         c.Pen->SetMode(pmXor), c.Pen->SetColor(clLime), c.Brush->SetStyle(bsDiagCross);
         c.Brush->SetColor(clFuchsia);
         c.Polygon({{1, 1}, {60, 10}, {30, 39}});
       }},
  };
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_BGR888}) {
    for (bool clipped : {false, true}) {
      for (const auto& [name, draw] : figures) {
        const QImage original = noise(64, 40, format, 7);
        // The copy shares its data with the original until something writes to it. A drawing that
        // wrote without detaching would alter both, and the count of differences below would be 0.
        QImage image = original;
        TCanvas canvas(&image);
        HRGN clip = CreateEllipticRgn(0, 0, 50, 35);
        if (clipped) SelectClipRgn(canvas.Handle(), clip);
        draw(canvas);
        // Guards the check that follows: a figure that drew nothing, or was clipped away, would
        // restore the picture trivially.
        EXPECT_GT(differing(image, original), 20) << name;
        draw(canvas);
        EXPECT_EQ(image, original) << name << " format " << format << " clipped " << clipped;
        DeleteObject(clip);
      }
    }
  }
}

TEST(GdiXor, DottedBlackBandInvertsOnlyTheGaps) {
  const QImage original = noise(30, 1, QImage::Format_RGB32, 3);
  QImage image = original;
  TCanvas canvas(&image);
  canvas.Pen->SetStyle(psDot), canvas.Pen->SetMode(pmXor), canvas.Pen->SetColor(clBlack);
  canvas.Brush->SetColor(clWhite);
  canvas.MoveTo(0, 0), canvas.LineTo(30, 0);
  for (int x = 0; x < 30; ++x) {
    const QRgb before = at(original, x, 0);
    // Inverting flips the top byte too, so it is masked off again: 0x123456 becomes 0xEDCBA9.
    EXPECT_EQ(at(image, x, 0), (x % 6) < 3 ? before : (~before & 0xFFFFFF)) << x;
  }
}

TEST(GdiShapes, RectangleOutlinesItsOuterPixelsAndFillsInside) {
  QImage image = solid(10, 10, 0xFF000000);
  TCanvas canvas(&image);
  canvas.Pen->SetColor(clRed);
  canvas.Brush->SetColor(clBlue);
  canvas.Rectangle(2, 3, 7, 9);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // Right and bottom are exclusive: (2, 3, 7, 9) covers columns 2 to 6 and rows 3 to 8. The
      // outline lies inside that area and leaves columns 3 to 5, rows 4 to 7, to the brush.
      const bool inside = x >= 2 && x < 7 && y >= 3 && y < 9;
      const bool edge = inside && (x == 2 || x == 6 || y == 3 || y == 8);
      const QRgb expected = !inside ? 0 : edge ? 0xFF0000 : 0x0000FF;
      ASSERT_EQ(at(image, x, y), expected) << x << "," << y;
    }
}

TEST(GdiShapes, EllipseStaysInItsBoxAndIsSymmetric) {
  QImage image = solid(40, 30, 0xFFFFFFFF);
  TCanvas canvas(&image);
  canvas.Pen->SetColor(clBlack), canvas.Brush->SetColor(clGreen);
  canvas.Ellipse(5, 4, 35, 26);
  QRect painted;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      if (at(image, x, y) != 0xFFFFFF) painted |= QRect(x, y, 1, 1);
  // This constructor takes both corners as inclusive, so the limits 35 and 26 appear as 34 and 25.
  // Equality also means that the ellipse touches all four sides of its box.
  EXPECT_EQ(painted, QRect(QPoint(5, 4), QPoint(34, 25)));
  EXPECT_EQ(at(image, 20, 15), 0x008000u);
  for (int y = 4; y < 26; ++y)
    for (int x = 5; x < 35; ++x)
      ASSERT_EQ(at(image, x, y), at(image, 39 - x, y)) << x << "," << y;
}

TEST(GdiFill, HatchBrushesRepeatEveryEightPixelsFromTheOrigin) {
  struct Case {
    int hatch;
    std::vector<QPoint> on, off;
  };
  // For the diagonal cross a pixel is on when x - y or x + y is a multiple of 8: (2, 2) has
  // difference 0, (3, 5) sum 8, (9, 1) difference 8. At (1, 2) they are -1 and 3, so it stays off.
  const Case cases[] = {
      {HS_HORIZONTAL, {{3, 0}, {5, 8}}, {{3, 1}, {0, 7}}},
      {HS_VERTICAL, {{0, 3}, {8, 5}}, {{1, 3}}},
      {HS_CROSS, {{0, 5}, {5, 0}, {8, 8}}, {{1, 1}}},
      {HS_DIAGCROSS, {{2, 2}, {3, 5}, {9, 1}}, {{1, 2}}},
  };
  for (const Case& c : cases) {
    QImage image = solid(16, 16, 0xFF123456);
    Dc dc(image);
    HBRUSH brush = CreateHatchBrush(c.hatch, RGB(255, 0, 0));
    SetBkMode(*dc, TRANSPARENT);
    const RECT all(0, 0, 16, 16);
    FillRect(*dc, &all, brush);
    for (QPoint p : c.on)
      EXPECT_EQ(at(image, p.x(), p.y()), 0xFF0000u) << c.hatch;
    for (QPoint p : c.off)
      EXPECT_EQ(at(image, p.x(), p.y()), 0x123456u) << c.hatch;
    SetBkMode(*dc, OPAQUE);
    SetBkColor(*dc, RGB(0, 0, 255));
    FillRect(*dc, &all, brush);
    for (QPoint p : c.off)
      EXPECT_EQ(at(image, p.x(), p.y()), 0x0000FFu) << c.hatch;
    DeleteObject(brush);
  }
}

TEST(GdiFill, ClipRegionLimitsEveryDrawingCall) {
  QImage image = solid(20, 20, 0xFFFFFFFF);
  Dc dc(image);
  HRGN clip = CreateRectRgn(5, 5, 10, 10);
  SelectClipRgn(*dc, clip);
  DeleteObject(clip); // the context keeps its own copy
  HBRUSH black = CreateSolidBrush(0);
  const RECT all(0, 0, 20, 20);
  FillRect(*dc, &all, black);
  MoveToEx(*dc, 0, 12, nullptr);
  LineTo(*dc, 20, 12);
  EXPECT_EQ(SetPixel(*dc, 0, 0, 0), CLR_INVALID);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(at(image, x, y), QRect(5, 5, 5, 5).contains(x, y) ? 0u : 0xFFFFFFu);
  SelectClipRgn(*dc, nullptr);
  FillRect(*dc, &all, black);
  EXPECT_EQ(at(image, 0, 0), 0u);
  DeleteObject(black);
}

TEST(GdiFill, FrameRgnPaintsTheRegionsEdgeBandByItsRule) {
  // An L-shaped region: the band is what lies within w columns or h rows of
  // the region's edge, computed here pixel by pixel.
  HRGN region = CreateRectRgn(2, 2, 14, 6);
  HRGN foot = CreateRectRgn(2, 6, 7, 15);
  CombineRgn(region, region, foot, RGN_OR);
  const QRegion r = ol::gdi::regionOf(region);
  // With w = 0 the sideways probes hit the pixel itself and find it inside, so that case paints
  // only along the horizontal edges.
  for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {1, 3}, {0, 2}}) {
    QImage image = solid(18, 18, 0xFFFFFFFF);
    Dc dc(image);
    HBRUSH brush = CreateSolidBrush(0);
    FrameRgn(*dc, region, brush, w, h);
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 18; ++x) {
        const auto in = [&](int px, int py) { return r.contains(QPoint(px, py)); };
        // A region pixel is in the band when a step of w sideways or h up or down leaves the
        // region. Diagonals do not count: with w = h = 1 the inner corner (6, 5) stays unpainted,
        // though (7, 6) is outside.
        const bool band = in(x, y) && (!in(x + w, y) || !in(x - w, y) || !in(x, y + h) || !in(x, y - h));
        ASSERT_EQ(at(image, x, y), band ? 0u : 0xFFFFFFu) << "w=" << w << " h=" << h << " at " << x << "," << y;
      }
    DeleteObject(brush);
  }
  // A plain rectangle with w 2, h 1: two columns at each side, one row at
  // the top and the bottom.
  HRGN box = CreateRectRgn(0, 0, 6, 4);
  QImage image = solid(6, 4, 0xFFFFFFFF);
  Dc dc(image);
  HBRUSH brush = CreateSolidBrush(0);
  FrameRgn(*dc, box, brush, 2, 1);
  const char* expected[] = {"######", "##..##", "##..##", "######"};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(at(image, x, y) == 0, expected[y][x] == '#') << x << "," << y;
  DeleteObject(brush);
  DeleteObject(box);
  DeleteObject(foot);
  DeleteObject(region);
}

TEST(GdiBlit, CopiesBetween24And32BitSurfacesExactly) {
  const QImage source32 = noise(9, 7, QImage::Format_RGB32, 11);
  QImage source24(9, 7, QImage::Format_BGR888);
  // On a little-endian machine RGB32 holds blue, green, red and a fourth byte in memory, and
  // BGR888 the same three colours. Copying three bytes of each four gives the same picture without
  // using BitBlt, which is under test.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      std::memcpy(source24.scanLine(y) + 3 * x, source32.constScanLine(y) + 4 * x, 3);
  for (const QImage* source : {&source32, static_cast<const QImage*>(&source24)}) {
    for (QImage::Format target : {QImage::Format_RGB32, QImage::Format_BGR888}) {
      QImage dest = solid(12, 10, 0xFF000000, target);
      QImage src = *source;
      Dc d(dest), s(src);
      ASSERT_TRUE(BitBlt(*d, 2, 1, 9, 7, *s, 0, 0, SRCCOPY));
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
          ASSERT_EQ(at(dest, x + 2, y + 1), at(source32, x, y));
      EXPECT_EQ(at(dest, 0, 0), 0u);
    }
  }
}

TEST(GdiBlit, SourceInvertTwiceRestoresAndWhitenessFills) {
  const QImage original = noise(16, 16, QImage::Format_RGB32, 5);
  QImage dest = original, mask = noise(8, 8, QImage::Format_RGB32, 6);
  Dc d(dest), m(mask);
  BitBlt(*d, 4, 4, 8, 8, *m, 0, 0, SRCINVERT);
  EXPECT_EQ(at(dest, 5, 5), at(original, 5, 5) ^ at(mask, 1, 1));
  BitBlt(*d, 4, 4, 8, 8, *m, 0, 0, SRCINVERT);
  EXPECT_EQ(dest, original);
  // WHITENESS takes nothing from a source, so a null source context will do. The area is columns 0
  // to 2, rows 0 to 1: (2, 1) is its last pixel and (3, 1) lies just beyond.
  BitBlt(*d, 0, 0, 3, 2, nullptr, 0, 0, WHITENESS);
  EXPECT_EQ(at(dest, 2, 1), 0xFFFFFFu);
  EXPECT_EQ(at(dest, 3, 1), at(original, 3, 1));
}

TEST(GdiBlit, SourceAndKeepsOnlyBitsSetInBoth) {
  const QImage original = noise(16, 16, QImage::Format_RGB32, 7);
  QImage dest = original, mask = noise(8, 8, QImage::Format_RGB32, 8);
  Dc d(dest), m(mask);
  ASSERT_TRUE(BitBlt(*d, 4, 4, 8, 8, *m, 0, 0, SRCAND));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
      const uint32_t expected = inside ? at(original, x, y) & at(mask, x - 4, y - 4) : at(original, x, y);
      ASSERT_EQ(at(dest, x, y), expected) << x << "," << y;
    }
}

TEST(GdiBlit, OverlappingCopyWithinOneSurfaceReadsTheOldPixels) {
  QImage image(10, 1, QImage::Format_RGB32);
  for (int x = 0; x < 10; ++x)
    image.setPixel(x, 0, qRgb(x, 0, 0));
  Dc dc(image);
  // The target overlaps the source, two pixels to the right. Copying left to right in place would
  // read pixel 2 after it had become 0 and give 0, 1, 0, 1 and so on, where 0 to 7 is expected.
  BitBlt(*dc, 2, 0, 8, 1, *dc, 0, 0, SRCCOPY);
  for (int x = 2; x < 10; ++x)
    EXPECT_EQ(qRed(image.pixel(x, 0)), x - 2);
}

TEST(GdiBlit, CopyWithinOneSurfaceMovesByTheOffsetBetweenItsCorners) {
  // In place nothing changes; moved along one axis only, the pixels move.
  struct Case {
    int x, y, sx, sy;
  };
  for (const Case& c : {Case{1, 1, 1, 1}, Case{1, 0, 1, 1}, Case{0, 1, 1, 1}, Case{2, 1, 1, 1}, Case{1, 2, 1, 1}}) {
    const QImage original = noise(8, 6, QImage::Format_RGB32, 13);
    QImage image = original;
    Dc dc(image);
    ASSERT_TRUE(BitBlt(*dc, c.x, c.y, 4, 3, *dc, c.sx, c.sy, SRCCOPY));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= c.x && x < c.x + 4 && y >= c.y && y < c.y + 3;
        // Maps a target pixel back to its source: with corners (2, 1) and (1, 1), pixel (2, 1)
        // must hold the old (1, 1). The values come from the untouched original, as the blit may
        // overwrite its own source area.
        const QRgb expected = inside ? at(original, x - c.x + c.sx, y - c.y + c.sy) : at(original, x, y);
        ASSERT_EQ(at(image, x, y), expected) << c.x << "," << c.y << " at " << x << "," << y;
      }
  }
}

TEST(GdiBlit, AlphaBlendWithConstantAlphaFollowsTheDocumentedFormula) {
  for (int a : {0, 1, 64, 127, 128, 140, 254, 255}) {
    QImage dest = solid(4, 4, qRgb(10, 200, 99)), src = solid(4, 4, qRgb(250, 3, 128));
    Dc d(dest), s(src);
    ASSERT_TRUE(AlphaBlend(*d, 1, 1, 2, 2, *s, 0, 0, 2, 2, BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(a), 0}));
    // The sum is rounded once, as a whole. At a = 128, 250 over 10 gives 32000 + 1270 = 33270;
    // plus 127 and divided by 255 that is 130. Rounding the two products separately could end one
    // level off.
    const auto mixc = [a](int s, int d) { return (s * a + d * (255 - a) + 127) / 255; };
    EXPECT_EQ(at(dest, 1, 1), static_cast<QRgb>(qRgb(mixc(250, 10), mixc(3, 200), mixc(128, 99)) & 0xFFFFFF)) << a;
    EXPECT_EQ(at(dest, 0, 0), static_cast<QRgb>(qRgb(10, 200, 99) & 0xFFFFFF));
    EXPECT_EQ(at(dest, 3, 3), static_cast<QRgb>(qRgb(10, 200, 99) & 0xFFFFFF));
  }
}

TEST(GdiBlit, AlphaBlendRefusesASourceRectangleOutsideTheSource) {
  QImage dest = solid(4, 4, 0xFFFFFFFF), src = solid(4, 4, 0xFF000000);
  Dc d(dest), s(src);
  const BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  // Four columns from x = 1 would end at 5 in a source 4 wide; the next call has a negative target
  // width. Both are refused whole: a partial blend of black would have turned (0, 0) grey.
  EXPECT_FALSE(AlphaBlend(*d, 0, 0, 4, 4, *s, 1, 0, 4, 4, half));
  EXPECT_FALSE(AlphaBlend(*d, 0, 0, -1, 4, *s, 0, 0, 4, 4, half));
  EXPECT_EQ(at(dest, 0, 0), 0xFFFFFFu);
}

TEST(GdiBlit, AlphaBlendWithSourceAlphaBlendsEachPixelByItsOwnAlpha) {
  QImage src(3, 1, QImage::Format_ARGB32);
  src.setPixel(0, 0, qRgba(255, 0, 0, 255));
  src.setPixel(1, 0, qRgba(255, 0, 0, 0));
  src.setPixel(2, 0, qRgba(255, 0, 0, 128)); // straight alpha: premultiplied on the way
  QImage dest = solid(3, 1, qRgb(0, 0, 255));
  Dc d(dest), s(src);
  ASSERT_TRUE(AlphaBlend(*d, 0, 0, 3, 1, *s, 0, 0, 3, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  EXPECT_EQ(at(dest, 0, 0), 0xFF0000u);
  EXPECT_EQ(at(dest, 1, 0), 0x0000FFu);
  // Red is 255 * 128 / 255 = 128 and blue 255 * 127 / 255 = 127, the two shares adding up to 255.
  EXPECT_EQ(at(dest, 2, 0), static_cast<QRgb>(qRgb(128, 0, 127) & 0xFFFFFF));
}

// A picture annotation read back from its file has an alpha channel, all
// opaque, where the one drawn before saving had none: both must blend to
// the same pixels, or the page reopened differs from the page saved (and a
// pointer's picture drawn over it with XOR turns a level into dozens).
TEST(GdiBlit, AnOpaquePictureBlendsByItsOwnAlphaExactlyAsWithoutAlpha) {
  QImage plain(256, 256, QImage::Format_RGB32), withAlpha(256, 256, QImage::Format_ARGB32);
  QImage under(256, 256, QImage::Format_RGB32);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // The formulas make each channel meet all 65536 pairs of source and destination level. Red
      // pairs x with y; in green, for a fixed y, the destination runs through all levels with x;
      // in blue, for a fixed x, the source does so with y.
      plain.setPixel(x, y, qRgb(x, y, (x * 7 + y) & 255));
      withAlpha.setPixel(x, y, qRgba(x, y, (x * 7 + y) & 255, 255));
      under.setPixel(x, y, qRgb(y, (x + y * 3) & 255, x));
    }
  for (int a : {1, 64, 127, 128, 153, 254, 255}) {
    QImage one = under.copy(), two = under.copy();
    Dc d1(one), d2(two), s1(plain), s2(withAlpha);
    ASSERT_TRUE(AlphaBlend(*d1, 0, 0, 256, 256, *s1, 0, 0, 256, 256, BLENDFUNCTION{AC_SRC_OVER, 0, BYTE(a), 0}));
    ASSERT_TRUE(
        AlphaBlend(*d2, 0, 0, 256, 256, *s2, 0, 0, 256, 256, BLENDFUNCTION{AC_SRC_OVER, 0, BYTE(a), AC_SRC_ALPHA}));
    int differing = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x)
        differing += at(one, x, y) != at(two, x, y);
    EXPECT_EQ(differing, 0) << "opacity " << a;
  }
}

TEST(GdiBlit, TransparentBltLeavesOutTheKeyColourWhateverTheFourthByte) {
  QImage src(3, 1, QImage::Format_RGB32);
  // Writes raw words, because setPixel would store 0xFF in the fourth byte of an RGB32 image and
  // the first pixel could not be made.
  auto* p = reinterpret_cast<uint32_t*>(src.scanLine(0));
  p[0] = 0x00FBFBFB; // key colour with fourth byte 0
  p[1] = 0xFFFBFBFB;
  p[2] = 0xFF102030;
  QImage dest = solid(3, 1, qRgb(1, 2, 3));
  Dc d(dest), s(src);
  // The key has three equal bytes, so it reads the same as a COLORREF and as 0xRRGGBB.
  ASSERT_TRUE(TransparentBlt(*d, 0, 0, 3, 1, *s, 0, 0, 3, 1, 0xFBFBFB));
  EXPECT_EQ(at(dest, 0, 0), 0x010203u);
  EXPECT_EQ(at(dest, 1, 0), 0x010203u);
  EXPECT_EQ(at(dest, 2, 0), 0x102030u);
}

TEST(GdiBlit, StretchBltKeepsTheGeometryInBothModes) {
  QImage src(4, 2, QImage::Format_RGB32);
  src.fill(Qt::black);
  for (int y = 0; y < 2; ++y)
    src.setPixel(2, y, qRgb(255, 255, 255)), src.setPixel(3, y, qRgb(255, 255, 255));
  for (int mode : {COLORONCOLOR, HALFTONE}) {
    QImage dest = solid(12, 6, qRgb(0, 0, 255));
    Dc d(dest), s(src);
    SetStretchBltMode(*d, mode);
    // The picture doubles in size and covers columns 2 to 9 and rows 1 to 4. The probes sit at its
    // corners and just beyond, away from the middle, where halftone may mix black and white.
    ASSERT_TRUE(StretchBlt(*d, 2, 1, 8, 4, *s, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(at(dest, 1, 1), 0x0000FFu) << mode;
    EXPECT_EQ(at(dest, 10, 1), 0x0000FFu) << mode;
    EXPECT_EQ(at(dest, 2, 1), 0u) << mode;
    EXPECT_EQ(at(dest, 9, 4), 0xFFFFFFu) << mode;
    EXPECT_EQ(at(dest, 9, 5), 0x0000FFu) << mode;
  }
  // Halftone averages when shrinking: two columns, black and white, give grey.
  QImage grey = solid(1, 1, 0xFF000000);
  QImage pair(2, 1, QImage::Format_RGB32);
  pair.setPixel(0, 0, qRgb(0, 0, 0)), pair.setPixel(1, 0, qRgb(255, 255, 255));
  Dc g(grey), s(pair);
  SetStretchBltMode(*g, HALFTONE);
  StretchBlt(*g, 0, 0, 1, 1, *s, 0, 0, 2, 1, SRCCOPY);
  EXPECT_NEAR(qRed(grey.pixel(0, 0)), 128, 2);
}

TEST(GdiObjects, SelectedAndOwnedObjectsAreNotDeleted) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 8);
  ASSERT_NE(bitmap, nullptr);
  // A new context already holds a bitmap, which SelectObject hands back. It has to be kept, as
  // selecting it again is what frees ours for deletion further down.
  HGDIOBJ old = SelectObject(dc, bitmap);
  ASSERT_NE(old, nullptr);
  EXPECT_FALSE(DeleteObject(bitmap));
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, bitmap), nullptr); // one context at a time
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  EXPECT_FALSE(DeleteObject(brush));
  SelectObject(dc, oldBrush);
  EXPECT_TRUE(DeleteObject(brush));
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteDC(dc));

  TBitmap owned;
  owned.SetSize(4, 4);
  EXPECT_FALSE(DeleteObject(owned.Handle()));
  EXPECT_FALSE(DeleteDC(owned.Canvas()->Handle()));
}

TEST(GdiObjects, DibSectionsHaveTheAskedDepthAndStartBlack) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 5;
  info.bmiHeader.biHeight = 3; // bottom-up as asked; rows are still top-down here
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biCompression = BI_RGB;
  for (WORD bits : {WORD(24), WORD(32)}) {
    info.bmiHeader.biBitCount = bits;
    void* pixels = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->image.format(), bits == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
    EXPECT_EQ(section->image.size(), QSize(5, 3));
    // The caller gets the address of the image's own bytes, not of a copy. constBits() matters
    // here, since bits() may detach the image and move them.
    EXPECT_EQ(pixels, section->image.constBits());
    EXPECT_EQ(at(section->image, 4, 2), 0u);
    DeleteObject(section);
  }
  info.bmiHeader.biBitCount = 16;
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

} // namespace
