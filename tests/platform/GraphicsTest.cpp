// VCL graphics: colours, the bitmap's formats and sizes, the canvas and the
// picture holders.
#include "platform/vcl/BitmapMemory.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"

#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QTest>

#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// A picture of another kind, as the codecs are: pixels only through ToImage.
class ForeignGraphic : public TGraphic {
public:
  // Moves the image in, so a test can hand over a temporary. Width, height and pixels are read
  // from this one image, and the stream methods do nothing because no test here streams a picture.
  explicit ForeignGraphic(QImage i) : image(std::move(i)) {}
  int Width() const override { return image.width(); }
  int Height() const override { return image.height(); }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) const override {}
  QImage ToImage() const override { return image; }
  void AssignImage(const QImage& i) override { image = i; }
  TColor TransparentColor() const override { return key; }
  QImage image;
  TColor key = clNone;
};

// Reads the row as 32-bit words, so x is a pixel index only when the bitmap holds 32 bits per
// pixel; on a pf24bit row the words would straddle pixels.
uint32_t pixel32(TBitmap& bitmap, int x, int y) { return static_cast<const uint32_t*>(bitmap.ScanLine(y))[x]; }

TEST(Colors, SystemColoursComeFromTheFusionPaletteAndRedSwapsWithBlue) {
  // The style is created here rather than taken from the application, so the expected colours do
  // not depend on the desktop the tests run under.
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  const QPalette palette = fusion->standardPalette();
  EXPECT_EQ(ol::vcl::colorToQRgb(clBtnFace), palette.color(QPalette::Button).rgb());
  EXPECT_EQ(ol::vcl::colorToQRgb(clWindow), palette.color(QPalette::Base).rgb());
  EXPECT_EQ(ol::vcl::colorToQRgb(clHighlight), palette.color(QPalette::Highlight).rgb());
  EXPECT_EQ(ColorToRGB(clRed), clRed);
  // clNone has no red, green and blue to look up and must come back unchanged.
  EXPECT_EQ(ColorToRGB(clNone), clNone);
  EXPECT_EQ(ol::vcl::colorToQRgb(clRed), 0xFFFF0000u);
  // TColor holds red in the low byte: 0x123456 is red 0x56, green 0x34, blue 0x12, which as an
  // opaque QRgb is 0xFF563412. The next line takes the same value back.
  EXPECT_EQ(ol::vcl::colorToQRgb(0x123456), 0xFF563412u);
  EXPECT_EQ(ol::vcl::qRgbToColor(0xFF563412u), 0x123456);
}

TEST(Font, SizeAndHeightFollowEachOtherAt96Dpi) {
  TFont font;
  EXPECT_EQ(font.Size(), 8);
  EXPECT_EQ(font.Height(), -11);
  // The height is minus points * 96 / 72, rounded: 8 gives 10.67 and so -11, 10 gives 13.33 and so
  // -13. Going back, 11 * 72 / 96 is 8.25, which rounds to 8, so no size drifts when it is set and
  // read again.
  const std::pair<int, int> sizes[] = {{8, -11}, {9, -12}, {10, -13}, {12, -16}, {20, -27}, {72, -96}};
  for (auto [points, height] : sizes) {
    font.SetSize(points);
    EXPECT_EQ(font.Height(), height) << points;
    EXPECT_EQ(font.Size(), points) << points;
  }
  font.SetStyle(fsBold | fsItalic);
  const QFont q = font.toQFont();
  EXPECT_TRUE(q.bold());
  EXPECT_TRUE(q.italic());
  // The loop left the font at 72 points, hence 96 pixels; setting the style must not touch the
  // size.
  EXPECT_EQ(q.pixelSize(), 96);
}

TEST(Brush, GivingAClearBrushAColourMakesItSolid) {
  TBrush brush;
  brush.SetStyle(bsClear);
  brush.SetColor(clRed);
  EXPECT_EQ(brush.Style(), bsSolid);
  brush.SetStyle(bsClear); // colour first, then clear: stays clear
  EXPECT_EQ(brush.Style(), bsClear);
  // Only a clear brush is changed by a colour. A pattern such as bsCross survives it.
  brush.SetStyle(bsCross);
  brush.SetColor(clBlue);
  EXPECT_EQ(brush.Style(), bsCross);
}

TEST(Bitmap, ResizingKeepsThePixelsAndFillsTheRestWhite) {
  TBitmap bitmap;
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.Handle(), nullptr);
  bitmap.SetSize(4, 3);
  EXPECT_EQ(bitmap.PixelFormat(), pfDevice);
  EXPECT_EQ(bitmap.HandleType(), bmDDB);
  // Marks a pixel inside the old 4 x 3 area, so that growing one side at a time can be seen to
  // keep it.
  bitmap.Canvas()->SetPixels(1, 1, clRed);
  bitmap.SetWidth(6);
  bitmap.SetHeight(5);
  EXPECT_EQ(bitmap.Width(), 6);
  EXPECT_EQ(bitmap.Height(), 5);
  EXPECT_EQ(bitmap.Canvas()->Pixels(1, 1), clRed);
  // Pixel (5, 4) is the last one of the new 6 x 5 area and lies outside the old one, so it shows
  // the white fill.
  EXPECT_EQ(bitmap.Canvas()->Pixels(5, 4), clWhite);
  // Column 6 is the first past the right edge. Reading outside the bitmap gives clNone and does
  // not throw, unlike ScanLine.
  EXPECT_EQ(bitmap.Canvas()->Pixels(6, 0), clNone);
  // A side of 0 empties the bitmap but the other side is kept.
  bitmap.SetHeight(0);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.Width(), 6);
  bitmap.SetHeight(2);
  EXPECT_EQ(bitmap.Width(), 6);
  // This pixel was red before the height went to 0. White shows that emptying drops the pixels and
  // that only the width is remembered.
  EXPECT_EQ(bitmap.Canvas()->Pixels(1, 1), clWhite);
  // A negative side counts as empty and raises no error.
  bitmap.SetSize(-3, 2);
  EXPECT_TRUE(bitmap.Empty());
}

TEST(Bitmap, AnEmptyBitmapRemembersTheSideSetOnIt) {
  // The usual way to size a bitmap: one side, then the other.
  TBitmap bitmap;
  bitmap.SetWidth(7);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.Width(), 7);
  bitmap.SetHeight(3);
  EXPECT_EQ(bitmap.Width(), 7);
  EXPECT_EQ(bitmap.Height(), 3);
  EXPECT_EQ(bitmap.Canvas()->Pixels(6, 2), clWhite);
  // Height 0 first, then width and height: exactly the new size.
  bitmap.SetHeight(0);
  // The bitmap is still empty here, so the width is only noted. The 7 x 3 it had before must not
  // come back when the height follows.
  bitmap.SetWidth(4);
  bitmap.SetHeight(9);
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_EQ(bitmap.Height(), 9);
  bitmap.SetHeight(0);
  EXPECT_EQ(bitmap.Handle(), nullptr);
  // An empty bitmap has no row at all, so even row 0 throws.
  EXPECT_THROW(bitmap.ScanLine(0), EInvalidGraphic);
}

TEST(Bitmap, ScanLinesHaveTheBytesOfAWindowsDib) {
  TBitmap bitmap;
  // The format is set while the bitmap is still empty; the size that follows must allocate in it.
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(3, 2);
  EXPECT_EQ(bitmap.HandleType(), bmDIB);
  bitmap.Canvas()->SetPixels(2, 1, RGB(0x11, 0x22, 0x33));
  const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(1));
  // Pixel 2 starts at byte 2 * 3 = 6, and its bytes run blue, green, red.
  EXPECT_EQ(row[6], 0x33); // blue
  EXPECT_EQ(row[7], 0x22);
  EXPECT_EQ(row[8], 0x11); // red
  // With a height of 2 the valid rows are 0 and 1, and both sides of that range are tried.
  EXPECT_THROW(bitmap.ScanLine(2), EInvalidGraphic);
  EXPECT_THROW(bitmap.ScanLine(-1), EInvalidGraphic);

  // 24 -> 32 -> 24 keeps the colours; 32-bit pixels read 0xAARRGGBB.
  bitmap.SetPixelFormat(pf32bit);
  // The mask leaves out the top byte, since only the colour is compared. The word reads 0x112233
  // although the same colour as a TColor is 0x332211.
  EXPECT_EQ(pixel32(bitmap, 2, 1) & 0xFFFFFF, 0x112233u);
  bitmap.SetPixelFormat(pf24bit);
  EXPECT_EQ(bitmap.Canvas()->Pixels(2, 1), RGB(0x11, 0x22, 0x33));

  // A device bitmap becomes a DIB when its scan lines are used.
  TBitmap device;
  device.SetSize(1, 1);
  // Called for its side effect: asking for a row turns the device bitmap into a 32-bit DIB, even
  // though the pointer is not used.
  device.ScanLine(0);
  EXPECT_EQ(device.HandleType(), bmDIB);
  EXPECT_EQ(device.PixelFormat(), pf32bit);
  device.SetHandleType(bmDDB);
  EXPECT_EQ(device.PixelFormat(), pfDevice);
}

TEST(Bitmap, AnImpossibleSizeThrowsAndLeavesTheBitmap) {
  TBitmap bitmap;
  bitmap.SetSize(5, 5);
  bitmap.Canvas()->SetPixels(0, 0, clBlue);
  // At four bytes a pixel this would be 40 GB. The failure must come before the old pixels are
  // given up, which the size and the blue pixel then confirm.
  EXPECT_THROW(bitmap.SetSize(100000, 100000), EOutOfResources);
  EXPECT_EQ(bitmap.Width(), 5);
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 0), clBlue);
}

TEST(Bitmap, AssignCopiesBitmapsAndTakesOtherPicturesThroughTheirPixels) {
  TBitmap source;
  source.SetPixelFormat(pf24bit);
  source.SetSize(4, 4);
  source.Canvas()->SetPixels(3, 3, clLime);
  source.SetTransparent(true);
  source.SetTransparentColor(clFuchsia);
  TBitmap copy;
  copy.Assign(&source);
  source.Canvas()->SetPixels(3, 3, clRed); // the copy is independent
  EXPECT_EQ(copy.Canvas()->Pixels(3, 3), clLime);
  EXPECT_EQ(copy.PixelFormat(), pf24bit);
  EXPECT_TRUE(copy.Transparent());
  EXPECT_EQ(copy.TransparentColor(), clFuchsia);

  QImage argb(2, 2, QImage::Format_ARGB32);
  // The alpha of 40 matters: if the colours were premultiplied on the way, red 10 would become
  // about 2 and the exact comparison below would fail.
  argb.fill(qRgba(10, 20, 30, 40));
  ForeignGraphic foreign(argb);
  foreign.SetTransparent(true);
  foreign.key = RGB(10, 20, 30);
  copy.Assign(&foreign);
  EXPECT_EQ(copy.Width(), 2);
  EXPECT_EQ(copy.PixelFormat(), pf32bit);
  EXPECT_EQ(copy.ToImage().format(), QImage::Format_ARGB32);
  EXPECT_EQ(pixel32(copy, 1, 1), qRgba(10, 20, 30, 40));
  // The key is read from the other picture's TransparentColor(), and replaces the clFuchsia left
  // from the first Assign.
  EXPECT_EQ(copy.TransparentColor(), RGB(10, 20, 30));
  // Assigning null is allowed and empties the bitmap.
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
}

TEST(Bitmap, TransparentColourIsTheBottomLeftPixelUnlessFixed) {
  TBitmap bitmap;
  bitmap.SetSize(3, 3);
  // In a 3 x 3 bitmap the bottom-left pixel is (0, 2), since row 0 is the top.
  bitmap.Canvas()->SetPixels(0, 2, 0xFBFBFB);
  EXPECT_EQ(bitmap.TransparentMode(), tmAuto);
  EXPECT_EQ(bitmap.TransparentColor(), 0xFBFBFB);
  // Setting a colour also switches the mode to tmFixed, so the corner pixel no longer counts.
  bitmap.SetTransparentColor(clRed);
  EXPECT_EQ(bitmap.TransparentMode(), tmFixed);
  EXPECT_EQ(bitmap.TransparentColor(), clRed);
}

TEST(Canvas, DrawHonoursTransparencyAndAlpha) {
  TBitmap target;
  target.SetSize(4, 1);
  target.Canvas()->Brush->SetColor(clBlue);
  target.Canvas()->FillRect(TRect(0, 0, 4, 1));

  TBitmap keyed;
  keyed.SetSize(2, 1);
  keyed.Canvas()->SetPixels(0, 0, 0xFBFBFB);
  keyed.Canvas()->SetPixels(1, 0, clRed);
  keyed.SetTransparent(true);
  keyed.SetTransparentColor(0xFBFBFB);
  target.Canvas()->Draw(0, 0, &keyed);
  // The left pixel equals the key and is skipped, leaving the blue beneath it; the red one is
  // copied.
  EXPECT_EQ(target.Canvas()->Pixels(0, 0), clBlue);
  EXPECT_EQ(target.Canvas()->Pixels(1, 0), clRed);

  QImage half(2, 1, QImage::Format_ARGB32);
  // Both pixels are white and differ only in alpha, so if alpha were ignored the first would come
  // out white instead of blue.
  half.setPixel(0, 0, qRgba(255, 255, 255, 0));
  half.setPixel(1, 0, qRgba(255, 255, 255, 255));
  ForeignGraphic foreign(half);
  target.Canvas()->Draw(2, 0, &foreign);
  EXPECT_EQ(target.Canvas()->Pixels(2, 0), clBlue);
  EXPECT_EQ(target.Canvas()->Pixels(3, 0), clWhite);

  // StretchDraw scales into the rectangle and nowhere else.
  TBitmap big;
  big.SetSize(10, 10);
  big.Canvas()->Brush->SetColor(clBlack);
  big.Canvas()->FillRect(TRect(0, 0, 10, 10));
  TBitmap red;
  red.SetSize(2, 2);
  red.Canvas()->Brush->SetColor(clRed);
  red.Canvas()->FillRect(TRect(0, 0, 2, 2));
  // Right and bottom are exclusive: the rectangle covers columns 2 to 7 and rows 2 to 5. So (7, 5)
  // is its last pixel, while (8, 5) and (7, 6) lie just outside.
  big.Canvas()->StretchDraw(TRect(2, 2, 8, 6), &red);
  EXPECT_EQ(big.Canvas()->Pixels(2, 2), clRed);
  EXPECT_EQ(big.Canvas()->Pixels(7, 5), clRed);
  EXPECT_EQ(big.Canvas()->Pixels(8, 5), clBlack);
  EXPECT_EQ(big.Canvas()->Pixels(7, 6), clBlack);
}

TEST(Canvas, TextIsMeasuredInTheFontItWouldBeDrawnIn) {
  // Measured again after the text or the font changes, and the pen ends
  // after the text written.
  TBitmap bitmap;
  bitmap.SetSize(200, 40);
  TCanvas* canvas = bitmap.Canvas();
  canvas->Font->SetName(QStringLiteral("Arial"));
  canvas->Font->SetSize(10);
  // Asks the canvas for its font on each call, so the expected size follows the font changes made
  // further down.
  const auto expected = [&](const QString& text) {
    QFont font = canvas->Font->toQFont();
    return TSize(QFontMetrics(font).horizontalAdvance(text), QFontMetrics(font).height());
  };
  const QString narrow = QStringLiteral("1"), wide = QStringLiteral("188");
  EXPECT_EQ(canvas->TextExtent(narrow), expected(narrow));
  EXPECT_EQ(canvas->TextWidth(wide), expected(wide).cx);
  EXPECT_GT(canvas->TextWidth(wide), canvas->TextWidth(narrow));
  // The same strings were measured at 10 points just before, so a size remembered from then would
  // show up here as a wrong answer.
  canvas->Font->SetSize(24);
  EXPECT_EQ(canvas->TextExtent(wide), expected(wide));
  EXPECT_EQ(canvas->TextHeight(narrow), expected(narrow).cy);
  canvas->Font->SetStyle(fsBold);
  EXPECT_EQ(canvas->TextWidth(wide), expected(wide).cx);
  canvas->TextOut(7, 3, wide);
  // The pen moves right by the width of the text, from 7, and stays on the row where the text
  // began.
  EXPECT_EQ(canvas->PenPos(), TPoint(7 + expected(wide).cx, 3));
}

TEST(Canvas, TextIsDrawnInTheFontColourOverTheBrush) {
  // Both formats are tried because text has to come out alike on different pixel storage.
  for (TPixelFormat format : {pfDevice, pf24bit}) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(80, 30);
    TCanvas* canvas = bitmap.Canvas();
    canvas->Font->SetSize(12);
    canvas->Font->SetColor(clRed);
    canvas->Brush->SetColor(clYellow);
    const int w = canvas->TextWidth(QStringLiteral("Wide text")), h = canvas->TextHeight(QStringLiteral("W"));
    EXPECT_GT(w, canvas->TextWidth(QStringLiteral("W")));
    // 12 points are 16 pixels at 96 dpi; the bound is a little lower because the line height
    // depends on the font found.
    EXPECT_GE(h, 14);
    canvas->TextOut(5, 5, QStringLiteral("WWW"));
    int red = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 80; ++x) {
        const TColor c = canvas->Pixels(x, y);
        // Counts only pure red. Smoothed edges mix with the yellow, so the test asks for more than
        // ten such pixels and not for an exact number.
        if (c == clRed) ++red;
        if (x < 5 || y < 5) {
          ASSERT_EQ(c, clWhite) << x << "," << y; // nothing above or left of the text
        }
      }
    EXPECT_GT(red, 10);
    EXPECT_EQ(canvas->Pixels(6, 6), clYellow); // the background box is the brush
  }
}

TEST(Canvas, CopyRectUsesTheCopyMode) {
  TBitmap a, b;
  a.SetSize(4, 4);
  b.SetSize(4, 4);
  b.Canvas()->Brush->SetColor(clRed);
  b.Canvas()->FillRect(TRect(0, 0, 4, 4));
  // Copies with the default mode, which replaces the target's pixels. Only the 2 x 2 corner turns
  // red, leaving white elsewhere for the next step.
  a.Canvas()->CopyRect(TRect(0, 0, 2, 2), b.Canvas(), TRect(0, 0, 2, 2));
  EXPECT_EQ(a.Canvas()->Pixels(1, 1), clRed);
  EXPECT_EQ(a.Canvas()->Pixels(2, 2), clWhite);
  // This mode combines source and target by exclusive or: red with red gives black, and white with
  // red, 0xFFFFFF ^ 0xFF0000, gives 0x00FFFF, which is aqua.
  a.Canvas()->CopyMode = cmSrcInvert;
  a.Canvas()->CopyRect(TRect(0, 0, 4, 4), b.Canvas(), TRect(0, 0, 4, 4));
  EXPECT_EQ(a.Canvas()->Pixels(1, 1), clBlack);
  EXPECT_EQ(a.Canvas()->Pixels(2, 2), clAqua);
}

TEST(Picture, BitmapReplacesAPictureOfAnotherKind) {
  TPicture picture;
  EXPECT_EQ(picture.Graphic(), nullptr);
  // The picture takes ownership of the graphic.
  picture.SetGraphic(std::make_unique<ForeignGraphic>(QImage(3, 2, QImage::Format_RGB32)));
  EXPECT_EQ(picture.Width(), 3);
  // Asking for a bitmap while another kind is held replaces that graphic with a new, empty bitmap;
  // the 3 x 2 image is not converted. Once a bitmap is held, further calls return the same one.
  TBitmap* bitmap = picture.Bitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_TRUE(bitmap->Empty());
  EXPECT_EQ(picture.Graphic(), bitmap);
  EXPECT_EQ(picture.Bitmap(), bitmap);
}

TEST(ImageList, MasksMakeWhitePixelsTransparentAndDrawBlends) {
  TImageList list(2, 2);
  TBitmap strip, mask;
  strip.SetSize(4, 2);
  strip.Canvas()->Brush->SetColor(clRed);
  strip.Canvas()->FillRect(TRect(0, 0, 4, 2));
  mask.SetSize(4, 2);
  mask.Canvas()->Brush->SetColor(clBlack);
  mask.Canvas()->FillRect(TRect(0, 0, 4, 2));
  mask.Canvas()->SetPixels(0, 0, clWhite); // transparent in the first image
  // The strip is 4 wide and the list's images are 2 wide, so one call adds two images. The result
  // is the index of the first of them.
  EXPECT_EQ(list.Add(&strip, &mask), 0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(qAlpha(list.Image(0).pixel(0, 0)), 0);
  EXPECT_EQ(list.Image(0).pixel(1, 0), 0xFFFF0000u);

  TBitmap target;
  target.SetSize(2, 2);
  list.Draw(target.Canvas(), 0, 0, 0);
  // The transparent pixel leaves the target's own white fill showing.
  EXPECT_EQ(target.Canvas()->Pixels(0, 0), clWhite);
  EXPECT_EQ(target.Canvas()->Pixels(1, 1), clRed);

  TBitmap green;
  green.SetSize(2, 2);
  green.Canvas()->Brush->SetColor(clGreen);
  green.Canvas()->FillRect(TRect(0, 0, 2, 2));
  // Replacing needs an existing index: with two images, 1 is the last and 2 is refused with false,
  // not an exception. The mask may be null.
  EXPECT_TRUE(list.Replace(1, &green, nullptr));
  EXPECT_FALSE(list.Replace(2, &green, nullptr));
  TBitmap out;
  ASSERT_TRUE(list.GetBitmap(1, &out));
  EXPECT_EQ(out.Canvas()->Pixels(0, 0), clGreen);
  // Changing the image size discards the images held.
  list.SetSize(3, 3);
  EXPECT_EQ(list.Count(), 0);
}

// ---------------------------------------------------------------- pixel memory

// The process's resident size in bytes.
qint64 residentBytes() {
  // Gives -1 if the file cannot be opened or has no such line, and the callers' check for a value
  // above 0 then stops the test.
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  // The figure is in kB: "VmRSS: 5120 kB" gives 5120 * 1024 = 5242880 bytes.
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  return -1;
}

TEST(BitmapMemory, ALargeBitmapsPixelsServeTheNextOfItsSizeAndGoBackToTheSystemWhenReleased) {
  // A picture of the size of a screen or two, after the heap has once been
  // given a larger block back: from then on the heap would keep such blocks.
  constexpr int kWidth = 1500, kHeight = 3000;
  // 1500 * 3000 * 4 is 18 MB. The limits below are fractions of it, leaving room for whatever else
  // the process allocates meanwhile.
  constexpr qint64 kBytes = qint64(kWidth) * kHeight * 4;
  { QImage(kWidth, kHeight + 1000, QImage::Format_RGB32).fill(0); }
  // A wait of 0 gives freed pixels back at once, so the baseline contains none left over from
  // earlier work.
  ol::vcl::releaseFreedMemory(0);
  const qint64 before = residentBytes();
  ASSERT_GT(before, 0);
  {
    TBitmap big;
    big.SetSize(kWidth, kHeight);
    EXPECT_EQ(big.Image().pixel(kWidth - 1, kHeight - 1), 0xFFFFFFFFu) << "filled white";
    EXPECT_GT(residentBytes() - before, kBytes * 9 / 10);
  }
  {
    // The next bitmap of that size takes the same pixels, cleared anew.
    TBitmap again;
    again.SetSize(kWidth, kHeight);
    EXPECT_EQ(again.Image().pixel(0, 0), 0xFFFFFFFFu) << "filled white";
    // Reuse keeps the growth near 18 MB, under the limit of 19.8 MB; a second block beside the
    // first would bring it to 36 MB.
    EXPECT_LT(residentBytes() - before, kBytes * 11 / 10) << "the freed pixels were not used again";
    TBitmap other;
    ol::vcl::setSizeUncleared(other, kWidth, kHeight / 2);
    // The fill is needed for the measurement: memory counts as resident only once it has been
    // touched. Half the height adds 9 MB, so about 27 MB are expected against a limit of 23.4 MB.
    other.Image().fill(0u);
    EXPECT_GT(residentBytes() - before, kBytes * 13 / 10) << "a bitmap of another size has pixels of its own";
  }
  ol::vcl::releaseFreedMemory(0);
  EXPECT_LT(residentBytes() - before, kBytes / 10) << "the pixels stayed after the release";
}

TEST(BitmapMemory, FreedPixelsStayForTheWaitOfARelease) {
  constexpr int kWidth = 1500, kHeight = 3000;
  constexpr qint64 kBytes = qint64(kWidth) * kHeight * 4;
  ol::vcl::releaseFreedMemory(0);
  const qint64 before = residentBytes();
  ASSERT_GT(before, 0);
  {
    TBitmap first;
    first.SetSize(kWidth, kHeight);
  }
  // The bitmap is already gone here. With a wait given, its pixels are kept for now and must still
  // count as resident.
  ol::vcl::releaseFreedMemory(1000);
  EXPECT_GT(residentBytes() - before, kBytes * 9 / 10) << "the pixels went before the wait was over";
  {
    // A bitmap made during the wait takes them.
    TBitmap again;
    again.SetSize(kWidth, kHeight);
    EXPECT_EQ(again.Image().pixel(kWidth - 1, kHeight - 1), 0xFFFFFFFFu) << "filled white";
    EXPECT_LT(residentBytes() - before, kBytes * 11 / 10) << "the kept pixels were not used again";
  }
  // A second release starts the wait anew.
  QTest::qWait(700);
  ol::vcl::releaseFreedMemory(1000);
  // By now 1200 ms have passed since the first release but only 500 since the second, so pixels
  // still present prove that the wait began again. qWait runs the event loop meanwhile, so timers
  // can fire.
  QTest::qWait(500);
  EXPECT_GT(residentBytes() - before, kBytes * 9 / 10) << "the second release kept the first one's time";
  QTest::qWait(1500);
  EXPECT_LT(residentBytes() - before, kBytes / 10) << "the pixels stayed after the wait";
}

TEST(BitmapMemory, ABitmapWrittenInFullHasItsMemoryAtOnceAndAPartlyWrittenOneWhereWritten) {
  constexpr int kWidth = 1700, kHeight = 2500;
  constexpr qint64 kBytes = qint64(kWidth) * kHeight * 4;
  struct Case {
    const char* name;
    QImage (*make)(int, int, QImage::Format);
    // True if the memory should be resident as soon as the image is made, false if only the rows
    // written should take any.
    bool whole;
  };
  const Case cases[] = {
      {"uncleared", ol::vcl::newUnclearedBitmapImage, true},
      {"partly written", ol::vcl::newPartlyWrittenBitmapImage, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ol::vcl::releaseFreedMemory(0);
    const qint64 before = residentBytes();
    QImage image = c.make(kWidth, kHeight, QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    // Taken before any pixel is written, so it shows what making the image alone costs.
    const qint64 made = residentBytes() - before;
    if (c.whole) {
      EXPECT_GT(made, kBytes * 9 / 10);
    } else {
      EXPECT_LT(made, kBytes / 10);
    }
    // A tenth of the rows written.
    for (int y = 0; y < kHeight / 10; ++y)
      std::memset(image.scanLine(y), 0x5A, size_t(kWidth) * 4);
    // The last pixel of the last row written. All four bytes were set to 0x5A, but an RGB32 pixel
    // is read as opaque, hence the 0xFF on top.
    EXPECT_EQ(image.pixel(kWidth - 1, kHeight / 10 - 1), 0xFF5A5A5Au);
    if (!c.whole) {
      // The 250 rows written take 1.7 MB of the 17 MB, well below the quarter allowed.
      EXPECT_LT(residentBytes() - before, kBytes / 4);
    }
  }
  ol::vcl::releaseFreedMemory(0);
}

TEST(BitmapMemory, AnUnclearedSizeKeepsTheFormatAndDropsThePixels) {
  struct Case {
    TPixelFormat format;
    int width, height;
    // The QImage format expected behind the bitmap. An empty one has no image, so its format is
    // invalid even though PixelFormat is kept.
    QImage::Format storage;
  };
  const Case cases[] = {
      {pfDevice, 1200, 900, QImage::Format_RGB32},
      {pf32bit, 30, 20, QImage::Format_RGB32},
      {pf24bit, 31, 7, QImage::Format_BGR888},
      {pfDevice, 0, 5, QImage::Format_Invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    TBitmap bitmap;
    bitmap.SetPixelFormat(c.format);
    // Gives the bitmap pixels in the chosen format first, so that the uncleared resize has
    // something to drop.
    bitmap.SetSize(10, 10);
    ol::vcl::setSizeUncleared(bitmap, c.width, c.height);
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
    EXPECT_EQ(bitmap.Image().format(), c.storage);
    // An empty bitmap has no last pixel to paint or read.
    if (c.width == 0) continue;
    // Every pixel can be painted and read back.
    bitmap.Canvas()->Brush->SetColor(clBlue);
    bitmap.Canvas()->FillRect(TRect(0, 0, c.width, c.height));
    EXPECT_EQ(bitmap.Canvas()->Pixels(c.width - 1, c.height - 1), clBlue);
    // Shared and then written: the writer gets pixels of its own.
    const QImage shared = bitmap.Image();
    // QImage copies share their pixels until one is written. This write must detach the bitmap, or
    // the copy taken above would turn red as well.
    bitmap.Canvas()->SetPixels(0, 0, clRed);
    EXPECT_EQ(bitmap.Canvas()->Pixels(0, 0), clRed);
    EXPECT_EQ(shared.pixel(0, 0) & 0xFFFFFF, 0x0000FFu);
  }
  TBitmap tooLarge;
  // 40000 * 40000 * 4 bytes is 6.4 GB, refused with the same exception as in SetSize.
  EXPECT_THROW(ol::vcl::setSizeUncleared(tooLarge, 40000, 40000), EOutOfResources);
}

TEST(PaintBox, AHiddenPaintBoxKeepsNoPixelsAndPaintsAgainWhenShown) {
  QWidget window;
  window.resize(320, 220);
  auto* box = new TPaintBox(&window);
  box->resize(300, 200);
  box->OnPaint = [box](TObject*) {
    box->Canvas()->Brush->SetColor(clRed);
    box->Canvas()->FillRect(TRect(0, 0, 300, 200));
  };
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // repaint() paints before it returns, unlike update(), so the buffer can be checked on the next
  // line.
  box->repaint();
  ASSERT_FALSE(box->Buffer().isNull());
  EXPECT_EQ(box->Buffer().pixel(150, 100) & 0xFFFFFF, 0xFF0000u);
  box->hide();
  // Hiding must drop the buffer, so the red found after showing again can only come from a new
  // call of OnPaint.
  EXPECT_TRUE(box->Buffer().isNull());
  box->show();
  box->repaint();
  ASSERT_FALSE(box->Buffer().isNull());
  EXPECT_EQ(box->Buffer().pixel(299, 199) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(window.grab().toImage().pixel(10, 10) & 0xFFFFFF, 0xFF0000u) << "what the window shows";
}

// A paint box as large as a page of 4000 x 4000 whose pixels cannot be had
// (the process is held to 16 MB of data more than it has): it paints its
// background only, with no painter ever begun on no pixels, and says so;
// once the pixels can be had, it paints as ever.
TEST(PaintBox, APaintBoxWhosePixelsCannotBeHadPaintsOnlyItsBackground) {
  QWidget window;
  window.resize(320, 220);
  auto* box = new TPaintBox(&window);
  // 4000 * 4000 * 4 bytes is 64 MB, far more than the 16 MB of headroom left below.
  box->resize(4000, 4000);
  int paints = 0;
  box->OnPaint = [&](TObject*) {
    ++paints;
    box->Canvas()->Brush->SetColor(clRed);
    box->Canvas()->FillRect(TRect(0, 0, 4000, 4000));
  };
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  box->hide(); // no pixels kept from the first paint
  box->show();
  paints = 0;
  // Static because the message handler is a plain function pointer: its lambda cannot capture a
  // local variable.
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { warnings << m; });
  rlimit kept{};
  ASSERT_EQ(::getrlimit(RLIMIT_DATA, &kept), 0);
  QFile status(QStringLiteral("/proc/self/status"));
  ASSERT_TRUE(status.open(QIODevice::ReadOnly));
  rlim_t data = 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmData:")) data = rlim_t(line.mid(7).trimmed().split(' ')[0].toULongLong()) * 1024;
  ASSERT_GT(data, rlim_t(0));
  rlimit held = kept;
  // Only the soft limit is lowered, so the process may raise it again afterwards. It is set
  // relative to the data in use now, since a fixed number would depend on what ran before.
  held.rlim_cur = data + (rlim_t(16) << 20);
  ASSERT_EQ(::setrlimit(RLIMIT_DATA, &held), 0);
  // While the limit holds, results are only stored in locals. A failing ASSERT here would return
  // from the test with the limit still in force for the tests after it.
  box->repaint();
  const bool made = box->MakeBuffer();
  // The grab has to happen under the limit too, to show what is painted without a buffer. The
  // window itself needs only about 0.3 MB.
  const QImage shown = window.grab().toImage();
  ::setrlimit(RLIMIT_DATA, &kept);
  qInstallMessageHandler(previous);
  EXPECT_FALSE(made);
  EXPECT_TRUE(box->Buffer().isNull());
  // OnPaint must not be called when there is no buffer for it to draw on.
  EXPECT_EQ(paints, 0);
  EXPECT_EQ(shown.pixel(10, 10), window.palette().color(QPalette::Window).rgb()) << "what the window shows";
  // Qt's own complaints about a painter on an unusable device name QPainter, so one in the list
  // would mean that painting was tried on a null image.
  EXPECT_TRUE(warnings.filter(QStringLiteral("QPainter")).isEmpty())
      << warnings.join(QStringLiteral(" | ")).toStdString();

  // The same box is used again, so the earlier failure must not have left it in a state that
  // prevents a new buffer.
  EXPECT_TRUE(box->MakeBuffer());
  box->repaint();
  // Making the buffer does not itself call OnPaint; the single call comes from repaint(). The
  // count is checked before the grab, which may paint again.
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(window.grab().toImage().pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
}

} // namespace
