/*
 * Saves small pictures into a temporary directory, loads them back through loadImageFile and
 * checks size, pixel format, colours and the transparent colour returned through the second
 * argument. Where a load should fail, the answer to its message box is queued on ui() first, then
 * the load runs, then the recorded box is inspected. The recorded boxes pile up within a test, so
 * the failure loop looks at the last one, while tests that expect silence require an empty list. A
 * transparent value of 0xFF000000 means the picture has no transparent colour.
 */
#include "annotation/uGraphUtils.h"
#include "platform/vcl/GifImage.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using ol::test::ui;

namespace {
// A 6x4 picture: left half red, right half blue, one green pixel.
QImage fixture() {
  QImage img(6, 4, QImage::Format_RGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) img.setPixel(x, y, x < 3 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  // The spot is off centre on purpose: flipped top to bottom it would sit at (1, 2), mirrored at
  // (4, 1), so finding green at (1, 1) rules out both.
  img.setPixel(1, 1, qRgb(0, 255, 0));
  return img;
}

// QImage::pixel returns 0xAARRGGBB. The mask drops the alpha byte, so comparisons hold whatever
// alpha the loaded bitmap carries.
uint32_t pixelAt(TBitmap& b, int x, int y) { return b.Image().pixel(x, y) & 0xFFFFFFu; }
} // namespace

TEST(LoadImageFile, DecodesByUpperCasedExtension) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    const char* qtFormat;
    bool lossy;
  };
  const Case cases[] = {
      {"picture.BMP", "BMP", false},
      {"picture.bmp", "BMP", false},
      {"picture.Png", "PNG", false},
      {"picture.jpeg", "JPEG", true},
      {"picture.JPG", "JPEG", true},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    // The format is passed explicitly, so the case of the suffix matters only to the loader under
    // test, not to Qt when it writes the file.
    ASSERT_TRUE(fixture().save(path, c.qtFormat, 100)) << c.name;
    uint32_t transparent = 0;
    auto bmp = loadImageFile(path, transparent);
    ASSERT_TRUE(bmp) << c.name;
    EXPECT_EQ(bmp->Width(), 6);
    EXPECT_EQ(bmp->Height(), 4);
    EXPECT_EQ(bmp->PixelFormat(), pf32bit) << c.name;
    EXPECT_EQ(transparent, 0xFF000000u) << c.name;
    if (!c.lossy) {
      EXPECT_EQ(pixelAt(*bmp, 0, 0), 0xFF0000u) << c.name;
      EXPECT_EQ(pixelAt(*bmp, 1, 1), 0x00FF00u) << c.name;
      EXPECT_EQ(pixelAt(*bmp, 5, 3), 0x0000FFu) << c.name;
    } else {
      // JPEG does not keep exact values, so only the dominant channel is checked, in the outer
      // columns away from the red and blue border at x = 3 and from the green pixel.
      EXPECT_GT(qRed(bmp->Image().pixel(0, 3)), 200) << c.name;
      EXPECT_GT(qBlue(bmp->Image().pixel(5, 0)), 200) << c.name;
    }
  }
  EXPECT_TRUE(ui().messageBoxes().empty());
}

TEST(LoadImageFile, ReportsTheTransparentColourOfGifAndPng) {
  QTemporaryDir dir;
  // GIF with a transparent colour written by our own encoder.
  TGIFImage gif;
  QImage img = fixture();
  gif.AssignImage(img);
  // Blue is the right half of the fixture, which makes (5, 0) a transparent pixel and (0, 0) an
  // opaque one in the checks that follow.
  gif.SetTransparentColor(clBlue);
  gif.SetTransparent(true);
  const QString gifPath = dir.filePath(QStringLiteral("t.gif"));
  gif.SaveToFile(gifPath);
  uint32_t transparent = 0;
  auto fromGif = loadImageFile(gifPath, transparent);
  ASSERT_TRUE(fromGif);
  ASSERT_NE(transparent, 0xFF000000u);
  // The reported colour is the colour the transparent pixels now have.
  EXPECT_EQ(pixelAt(*fromGif, 5, 0), static_cast<uint32_t>(ol::vcl::colorToQRgb(static_cast<TColor>(transparent)) & 0xFFFFFF));
  EXPECT_EQ(pixelAt(*fromGif, 0, 0), 0xFF0000u);

  // A PNG whose alpha is all-or-nothing reports the colour of its clear pixels.
  QImage alpha(4, 4, QImage::Format_ARGB32);
  alpha.fill(qRgba(10, 20, 30, 255));
  alpha.setPixel(0, 0, qRgba(0, 255, 255, 0));
  const QString pngPath = dir.filePath(QStringLiteral("t.PNG"));
  ASSERT_TRUE(alpha.save(pngPath, "PNG"));
  auto fromPng = loadImageFile(pngPath, transparent);
  ASSERT_TRUE(fromPng);
  // RGB() puts red in the lowest byte, so the expected value is 0x00FFFF00. The qRgb order used
  // for the pixel above would give 0x0000FFFF without alpha.
  EXPECT_EQ(transparent, static_cast<uint32_t>(RGB(0, 255, 255)));

  // An opaque PNG has none.
  const QString opaquePath = dir.filePath(QStringLiteral("o.png"));
  ASSERT_TRUE(fixture().save(opaquePath, "PNG"));
  // The variable still holds the colour from the previous load, so the next check also proves that
  // the loader overwrites it when a picture has none.
  ASSERT_TRUE(loadImageFile(opaquePath, transparent));
  EXPECT_EQ(transparent, 0xFF000000u);
}

TEST(LoadImageFile, FailuresAreReportedWithTheDecodersText) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* message;
  };
  QByteArray png;
  {
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    fixture().save(&b, "PNG");
  }
  QByteArray jpeg;
  {
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    fixture().save(&b, "JPEG");
  }
  // The .tif entry holds a complete, valid PNG, so its refusal comes from the extension and not
  // from the contents. The GIF and BMP entries begin with their format's signature and break after
  // it.
  const Case cases[] = {
      {"cut.png", png.left(png.size() / 2), "Error loading PNG image"},
      {"cut.jpg", jpeg.left(40), "Error loading JPEG image"},
      {"bad.gif", QByteArray("GIF89a garbage"), "Error loading GIF image"},
      {"bad.bmp", QByteArray("BM not a bitmap at all"), "Error loading Bitmap image"},
      {"picture.tif", png, "The image format is not supported"},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    ASSERT_TRUE(ol::test::writeFile(path, c.bytes));
    // Queued before the load because the box opens while loadImageFile is still running. An answer
    // that no box took would show up in unusedAnswers() after the loop.
    ui().answerMessageBox(IDOK, QString::fromLatin1(c.message));
    uint32_t transparent = 0;
    EXPECT_FALSE(loadImageFile(path, transparent)) << c.name;
    ASSERT_FALSE(ui().messageBoxes().empty());
    EXPECT_EQ(ui().messageBoxes().back().caption, QStringLiteral("Error"));
    EXPECT_EQ(ui().messageBoxes().back().flags, MB_ICONERROR | MB_TOPMOST);
  }
  EXPECT_TRUE(ui().unusedAnswers().isEmpty());
  ui().reset();

  // A missing file is a failure of its decoder too.
  ui().answerMessageBox(IDOK, QStringLiteral("Error loading PNG image"));
  uint32_t transparent = 0;
  EXPECT_FALSE(loadImageFile(dir.filePath(QStringLiteral("absent.png")), transparent));
}

TEST(LoadImageFile, AZeroSizePictureGivesNullWithoutAMessage) {
  QTemporaryDir dir;
  // A well-formed 0x0 BMP: file header, info header, no pixels.
  QByteArray bmp("BM", 2);
  // Appends the lowest byte first, as BMP requires: le32(54) adds 36 00 00 00.
  auto le32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bmp.append(char((v >> (8 * i)) & 0xFF)); };
  auto le16 = [&](uint16_t v) { bmp.append(char(v & 0xFF)); bmp.append(char(v >> 8)); };
  // The file size and the pixel offset are both 54, 14 bytes of file header plus 40 of info
  // header, because no pixel data follows.
  le32(54); le16(0); le16(0); le32(54);
  le32(40); le32(0); le32(0); le16(1); le16(24); le32(0); le32(0); le32(2835); le32(2835); le32(0); le32(0);
  const QString path = dir.filePath(QStringLiteral("empty.bmp"));
  ASSERT_TRUE(ol::test::writeFile(path, bmp));
  uint32_t transparent = 0;
  // Null comes back here without a message box, unlike the failures above. A caller therefore
  // cannot take null as proof that the user has been told something.
  EXPECT_FALSE(loadImageFile(path, transparent));
  EXPECT_TRUE(ui().messageBoxes().empty());
}
