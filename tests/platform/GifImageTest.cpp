// TGIFImage against giflib itself and Qt's reader: exact palettes, colour
// reduction, the transparent colour in both directions, the first frame on
// its logical screen, and damaged, truncated and oversized files.
#include "platform/vcl/GifImage.h"
#include "tests/platform/CodecTestUtil.h"
#include "tests/support/TestUtil.h"

#include <QBuffer>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>
#include <gif_lib.h>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// Peak signal-to-noise ratio in decibels over all three channels; higher is closer. An error of
// one level everywhere gives a mean square of 1 and about 48. Identical pictures return 99, which
// avoids dividing by zero.
double psnr(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int dr = qRed(p) - qRed(q), dg = qGreen(p) - qGreen(q), db = qBlue(p) - qBlue(q);
      sum += dr * dr + dg * dg + db * db;
    }
  const double mse = sum / (3.0 * a.width() * a.height());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// QRgb has red in the high byte and TColor in the low one: (200, 100, 0) is 0xC86400 here and
// 0x0064C8 there. Alpha is dropped, so a transparent pixel still compares by its colour.
TColor colourOf(QRgb p) { return TColor(RGB(uint8_t(qRed(p)), uint8_t(qGreen(p)), uint8_t(qBlue(p)))); }

int distinctColours(const QImage& image) {
  QSet<QRgb> seen;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      seen.insert(image.pixel(x, y) & 0xFFFFFF);
  return int(seen.size());
}

// ---- giflib as the independent reader and as the writer of crafted files

struct MemoryIn {
  QByteArray bytes;
  qsizetype pos = 0;
};
// Near the end of the data it hands over what is left and returns that smaller count, 0 once all
// is read. giflib takes a short count as a read error, which is how truncated files fail.
int readMemory(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<MemoryIn*>(gif->UserData);
  const int got = int(std::min<qsizetype>(n, in->bytes.size() - in->pos));
  memcpy(out, in->bytes.constData() + in->pos, size_t(got));
  in->pos += got;
  return got;
}
int writeMemory(GifFileType* gif, const GifByteType* data, int n) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), n);
  return n;
}

struct Decoded {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<QRgb> palette;
  int transparent = NO_TRANSPARENT_COLOR;
  std::vector<int> indices; // of the first frame, which here always covers the screen
};

Decoded giflibDecode(const QByteArray& file) {
  Decoded d;
  MemoryIn in{file};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, readMemory, &error);
  if (!gif) return d;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& frame = gif->SavedImages[0];
    // A frame's own palette takes precedence over the one shared by the whole file.
    const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    for (int i = 0; i < map->ColorCount; ++i)
      d.palette.push_back(qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    GraphicsControlBlock gcb{};
    // The call fails when the frame has no control block, and the default of no transparent colour
    // stays. A block without the transparency flag gives that same value.
    if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) d.transparent = gcb.TransparentColor;
    d.width = frame.ImageDesc.Width;
    d.height = frame.ImageDesc.Height;
    for (int i = 0; i < d.width * d.height; ++i)
      d.indices.push_back(frame.RasterBits[i]);
    d.ok = true;
  }
  // Closing frees the frames and palettes, so all that is needed has been copied out before. It
  // also runs when the slurp failed.
  DGifCloseFile(gif, &error);
  return d;
}

struct Frame {
  int left = 0, top = 0, width = 1, height = 1;
  bool interlace = false;
  std::vector<int> indices; // row by row, top to bottom
};
struct Crafted {
  int screenWidth = 1, screenHeight = 1, background = 0;
  std::vector<QRgb> palette;
  int transparent = NO_TRANSPARENT_COLOR;
  std::vector<Frame> frames;
};

ColorMapObject* makeMap(const std::vector<QRgb>& colours) {
  std::vector<GifColorType> c;
  for (QRgb p : colours)
    c.push_back({GifByteType(qRed(p)), GifByteType(qGreen(p)), GifByteType(qBlue(p))});
  // giflib copies the colours, so the vector may go, but accepts only a power of two as their
  // number and otherwise returns null. Palettes passed to craft() need 2, 4, 8 and so on up to 256
  // entries.
  return GifMakeMapObject(int(c.size()), c.data());
}

QByteArray craft(const Crafted& spec) {
  QByteArray out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, writeMemory, &error);
  // Asks for the 89a signature, which the transparency extension belongs to. It must come before
  // the screen descriptor, because that call writes the signature.
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = makeMap(spec.palette);
  EGifPutScreenDesc(gif, spec.screenWidth, spec.screenHeight, 8, spec.background, map);
  GifFreeMapObject(map);
  for (const Frame& f : spec.frames) {
    if (spec.transparent != NO_TRANSPARENT_COLOR) {
      GraphicsControlBlock gcb{};
      gcb.TransparentColor = spec.transparent;
      GifByteType ext[4];
      // A control block applies to the image that follows it, so it is written before each image
      // descriptor.
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&gcb, ext)), ext);
    }
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr);
    std::vector<int> order;
    // giflib writes lines in the order they are given, so the four passes are made here: from row
    // 0 by 8, 4 by 8, 2 by 4 and 1 by 2. Ten rows go out as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    if (f.interlace) {
      for (int start : {0, 4, 2, 1})
        for (int y = start; y < f.height; y += (start == 0 || start == 4) ? 8 : start == 2 ? 4 : 2)
          order.push_back(y);
    } else {
      for (int y = 0; y < f.height; ++y)
        order.push_back(y);
    }
    for (int y : order) {
      std::vector<GifPixelType> line;
      for (int x = 0; x < f.width; ++x)
        line.push_back(GifPixelType(f.indices[size_t(y * f.width + x)]));
      EGifPutLine(gif, line.data(), f.width);
    }
  }
  EGifCloseFile(gif, &error);
  return out;
}

// 64 x 64 in 4 x 4 blocks: exactly 256 colours.
QImage blocks256() {
  QImage img(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Numbers the blocks 0 to 255, row by row. Red is the number itself, so no two blocks share
      // a colour: block 17 is (17, 238, 117), as 17 * 37 = 629 and its low byte is 117.
      const int n = (y / 4) * 16 + x / 4;
      img.setPixel(x, y, qRgb(n, 255 - n, (n * 37) & 255));
    }
  return img;
}

} // namespace

TEST(GifImage, PicturesWithFewColoursSurviveExactly) {
  QImage two(9, 5, QImage::Format_RGB32);
  two.fill(qRgb(10, 20, 30));
  two.setPixel(4, 2, qRgb(200, 100, 0));
  QImage one(1, 1, QImage::Format_RGB32);
  one.fill(qRgb(1, 2, 3));
  const std::pair<const char*, QImage> cases[] = {
      {"256 colours", blocks256()}, {"two colours", two}, {"one pixel", one}};
  QTemporaryDir dir;
  for (const auto& [name, picture] : cases) {
    SCOPED_TRACE(name);
    TGIFImage gif;
    gif.AssignImage(picture);
    const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".gif"));
    gif.SaveToFile(path);
    const QByteArray file = readFile(path);
    EXPECT_TRUE(file.startsWith("GIF8"));

    TGIFImage back;
    back.LoadFromFile(path);
    EXPECT_TRUE(samePixels(back.ToImage(), picture));
    EXPECT_FALSE(back.Transparent());
    EXPECT_EQ(back.TransparentColor(), clNone);

    const Decoded d = giflibDecode(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.transparent, NO_TRANSPARENT_COLOR);
    // Looks each index up in the file's palette, so the order of the palette entries does not
    // matter, only the colour each pixel ends up with.
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        ASSERT_EQ(d.palette[size_t(d.indices[size_t(y * d.width + x)])], picture.pixel(x, y)) << x << "," << y;
    EXPECT_TRUE(samePixels(qtDecode(file, "gif").convertToFormat(QImage::Format_RGB32), picture));
  }
}

TEST(GifImage, ManyColoursBecomeAPaletteThatKeepsFlatAreasExact) {
  // A gradient photograph beside flat window colours, as in a screen capture.
  QImage picture = smoothPicture(320, 200);
  {
    QPainter p(&picture);
    p.fillRect(QRect(0, 0, 320, 60), Qt::white);
    p.fillRect(QRect(0, 60, 100, 40), QColor(236, 233, 216));
    p.setPen(Qt::black);
    p.drawText(QRect(4, 4, 300, 50), Qt::AlignLeft, QStringLiteral("File  Edit  View  Help"));
  }
  // Makes sure the picture really needs reducing; with 256 colours or fewer the test would only
  // repeat the exact case.
  ASSERT_GT(distinctColours(picture), 256);
  TGIFImage gif;
  gif.AssignImage(picture);
  const QByteArray file = save(gif);
  TGIFImage back;
  load(back, file);
  const QImage got = back.ToImage();
  EXPECT_LE(distinctColours(got), 256);
  // 30 dB allows a mean squared error of about 65, or roughly 8 levels per channel.
  EXPECT_GT(psnr(picture, got), 30.0);
  // Both probes lie in flat areas: (300, 55) is white and below the text rectangle, (50, 80) is in
  // the window-coloured block.
  EXPECT_EQ(got.pixel(300, 55), qRgb(255, 255, 255)) << "white stays white";
  EXPECT_EQ(got.pixel(50, 80), qRgb(236, 233, 216)) << "a flat window colour stays exact";
  EXPECT_TRUE(samePixels(qtDecode(file, "gif").convertToFormat(QImage::Format_RGB32), got));
  EXPECT_EQ(giflibDecode(file).palette.size(), 256u);
}

TEST(GifImage, TransparentColourIsWrittenAsTheTransparentIndex) {
  QImage keyed = blocks256();
  QImage alpha = blocks256().convertToFormat(QImage::Format_ARGB32);
  const QRgb key = keyed.pixel(0, 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x / 4 + y / 4) % 5 == 0) {
        keyed.setPixel(x, y, key);
        // Alpha runs from 0 to 99 here, so partly transparent pixels must end up fully transparent
        // too.
        alpha.setPixel(x, y, qRgba(qRed(key), qGreen(key), qBlue(key), (x + y) % 100)); // below 128
      }
  struct Case {
    const char* name;
    QImage picture;
    TColor colour;
  } cases[] = {{"by colour", keyed, colourOf(key)}, {"by alpha", alpha, clNone}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage gif;
    gif.AssignImage(c.picture);
    gif.SetTransparent(true);
    gif.SetTransparentColor(c.colour);
    const QByteArray file = save(gif);

    const Decoded d = giflibDecode(file);
    ASSERT_TRUE(d.ok);
    ASSERT_NE(d.transparent, NO_TRANSPARENT_COLOR);
    const QImage viaQt = qtDecode(file, "gif").convertToFormat(QImage::Format_ARGB32);
    TGIFImage back;
    load(back, file);
    EXPECT_TRUE(back.Transparent());
    const QImage got = back.ToImage();
    ASSERT_EQ(got.format(), QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const bool hidden = (x / 4 + y / 4) % 5 == 0;
        // The index must match in both directions: hidden pixels use it, and no visible pixel
        // does.
        ASSERT_EQ(d.indices[size_t(y * 64 + x)] == d.transparent, hidden) << x << "," << y;
        ASSERT_EQ(qAlpha(viaQt.pixel(x, y)), hidden ? 0 : 255) << x << "," << y;
        ASSERT_EQ(qAlpha(got.pixel(x, y)), hidden ? 0 : 255) << x << "," << y;
        // Key-colour code finds exactly the transparent pixels.
        ASSERT_EQ(colourOf(got.pixel(x, y)) == back.TransparentColor(), hidden) << x << "," << y;
        if (!hidden) {
          ASSERT_EQ(got.pixel(x, y), blocks256().pixel(x, y) | 0xFF000000) << "visible colours exact";
        }
      }
  }

  // With transparency off the colour is an ordinary colour again.
  TGIFImage off;
  off.AssignImage(keyed);
  off.SetTransparentColor(colourOf(key));
  off.SetTransparent(false);
  const QByteArray plain = save(off);
  EXPECT_EQ(giflibDecode(plain).transparent, NO_TRANSPARENT_COLOR);
  TGIFImage back;
  load(back, plain);
  EXPECT_TRUE(samePixels(back.ToImage(), keyed));
}

TEST(GifImage, TransparentIndexReadsAsAColourNoVisiblePixelHas) {
  // The transparent entry is black and black is also drawn: the key colour
  // reported must not be black, or key-colour code would punch holes.
  const std::vector<QRgb> palette = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(200, 0, 0), qRgb(0, 0, 0)};
  struct Case {
    const char* name;
    int transparent;
    TColor expectedKey; // clNone: any colour not drawn
  } cases[] = {{"entry colour also drawn", 3, clNone}, {"entry colour unused", 2, TColor(RGB(200, 0, 0))}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Crafted spec;
    spec.screenWidth = 6;
    spec.screenHeight = 4;
    spec.palette = palette;
    spec.transparent = c.transparent;
    Frame f;
    f.width = 6;
    f.height = 4;
    for (int i = 0; i < 24; ++i)
      f.indices.push_back(i % 3 == 2 ? c.transparent : i % 2);
    spec.frames.push_back(f);
    const QByteArray file = craft(spec);
    TGIFImage gif;
    load(gif, file);
    ASSERT_TRUE(gif.Transparent());
    const TColor key = gif.TransparentColor();
    ASSERT_NE(key, clNone);
    // An entry colour that no visible pixel shares is reported as it stands. In the other case any
    // colour will do that no visible pixel has, which the loop below checks.
    if (c.expectedKey != clNone) {
      EXPECT_EQ(key, c.expectedKey);
    }
    const QImage got = gif.ToImage();
    for (int i = 0; i < 24; ++i) {
      const QRgb p = got.pixel(i % 6, i / 6);
      const bool hidden = i % 3 == 2;
      EXPECT_EQ(qAlpha(p), hidden ? 0 : 255) << i;
      EXPECT_EQ(colourOf(p) == key, hidden) << i;
      if (!hidden) {
        EXPECT_EQ(p, palette[size_t(i % 2)]) << i;
      }
    }
    EXPECT_TRUE(samePixels(visible(got), visible(qtDecode(file, "gif"))));
  }
}

TEST(GifImage, FirstFrameIsPlacedOnItsScreenAndDeinterlaced) {
  const std::vector<QRgb> palette = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 0, 255)};
  auto frame = [](int left, int top, int w, int h, bool interlace, int salt) {
    Frame f{left, top, w, h, interlace, {}};
    // Fills the frame with indices 0, 1 and 3 but not 2. Index 2 is the background in the specs
    // below, so a pixel of background inside the frame, or of frame outside it, stands out. The
    // salt makes the second frame differ from the first.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        f.indices.push_back((x + 2 * y + salt) % 4 == 2 ? 3 : (x + 2 * y + salt) % 2);
    return f;
  };
  struct Case {
    const char* name;
    Crafted spec;
  } cases[] = {
      {"interlaced, full screen, second frame ignored",
       {5, 19, 2, palette, NO_TRANSPARENT_COLOR, {frame(0, 0, 5, 19, true, 0), frame(0, 0, 5, 19, false, 1)}}},
      {"frame inside a larger screen", {12, 9, 2, palette, NO_TRANSPARENT_COLOR, {frame(3, 2, 4, 5, false, 0)}}},
      {"transparent outside the frame", {12, 9, 2, palette, 1, {frame(3, 2, 4, 5, true, 0)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray file = craft(c.spec);
    TGIFImage gif;
    load(gif, file);
    const QImage got = gif.ToImage();
    ASSERT_EQ(got.size(), QSize(c.spec.screenWidth, c.spec.screenHeight));
    const Frame& f = c.spec.frames.front();
    for (int y = 0; y < got.height(); ++y)
      for (int x = 0; x < got.width(); ++x) {
        const bool inside = x >= f.left && x < f.left + f.width && y >= f.top && y < f.top + f.height;
        const int index = inside ? f.indices[size_t((y - f.top) * f.width + (x - f.left))] : -1;
        const QRgb p = got.pixel(x, y);
        // With a transparent index the screen around the frame is transparent as well; without one
        // it shows the background colour. The index is -1 outside the frame, so inside is tested
        // before the palette is used.
        if (c.spec.transparent >= 0 && (!inside || index == c.spec.transparent))
          ASSERT_EQ(qAlpha(p), 0) << x << "," << y;
        else
          ASSERT_EQ(p | 0xFF000000, inside ? palette[size_t(index)] : palette[size_t(c.spec.background)])
              << x << "," << y;
      }
  }
}

TEST(GifImage, AScreenFarLargerThanItsFrameGivesTheFrameAlone) {
  // 16384 x 16384 (the largest picture allowed) with a 1 x 1 frame: a file
  // of a few dozen bytes must not make a gigabyte picture of background.
  Crafted tiny;
  tiny.screenWidth = 16384;
  tiny.screenHeight = 16384;
  tiny.palette = {qRgb(0, 0, 0), qRgb(255, 0, 0)};
  tiny.frames.push_back(Frame{5, 7, 1, 1, false, {1}});
  const QByteArray file = craft(tiny);
  ASSERT_LT(file.size(), 64);
  TGIFImage gif;
  load(gif, file);
  EXPECT_EQ(gif.ToImage().size(), QSize(1, 1));
  EXPECT_EQ(gif.ToImage().pixel(0, 0) | 0xFF000000, qRgb(255, 0, 0));

  // A frame whose rows the file does not hold fails without a picture of
  // its size being made first; what was there before stays.
  Crafted declared;
  declared.screenWidth = 16384;
  declared.screenHeight = 16384;
  declared.palette = {qRgb(0, 0, 0), qRgb(255, 0, 0)};
  declared.frames.push_back(Frame{0, 0, 64, 64, false, std::vector<int>(64 * 64, 1)});
  QByteArray cut = craft(declared);
  // Finds the image descriptor: 0x2C, left and top 0, then 64 and 64 as little-endian words. The
  // four size bytes, five in, become 0x4000 each, 16384 x 16384, while the data still holds 4096
  // pixels, a quarter of the first row. Explicit lengths keep the zero bytes in.
  cut.replace(cut.indexOf(QByteArray("\x2c\0\0\0\0\x40\0\x40\0", 9)) + 5, 4, QByteArray("\0\x40\0\x40", 4));
  TGIFImage target;
  target.AssignImage(blocks256());
  EXPECT_THROW(load(target, cut), EInvalidGraphic);
  EXPECT_EQ(target.ToImage().size(), QSize(64, 64));
}

TEST(GifImage, AssignKeepsOrCopiesTheTransparencySettings) {
  TGIFImage a;
  a.SetTransparent(true);
  a.SetTransparentColor(clRed);
  // Replacing the picture leaves the settings made before it alone.
  a.AssignImage(blocks256());
  EXPECT_TRUE(a.Transparent());
  EXPECT_EQ(a.TransparentColor(), clRed);
  TGIFImage b;
  b.Assign(a);
  EXPECT_TRUE(b.Transparent());
  EXPECT_EQ(b.TransparentColor(), clRed);
  EXPECT_TRUE(samePixels(b.ToImage(), blocks256()));
  TGIFImage empty;
  TMemoryStream m;
  // There is no picture to write, so saving throws before a single byte reaches the stream.
  EXPECT_THROW(empty.SaveToStream(m), Exception);
  EXPECT_EQ(m.Size(), 0);
}

TEST(GifImage, PicturesBeyondTheFormatsSizeFieldsAreRefusedNotWrapped) {
  // A GIF stores width and height in 16 bits; a long page capture does not fit.
  struct Case {
    int width, height;
    bool fits;
  };
  // 65535 is the largest 16-bit value. Cut down to 16 bits, 65536 would be stored as 0 and 70000
  // as 4464, and the file would look valid with the wrong size.
  for (const Case c : {Case{1, 65535, true}, Case{1, 65536, false}, Case{70000, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    QImage picture(c.width, c.height, QImage::Format_RGB32);
    picture.fill(qRgb(40, 80, 120));
    // Marks the last row, so that the check at the end shows the picture was written down to its
    // bottom and not just declared that tall.
    picture.setPixel(0, c.height - 1, qRgb(250, 0, 0));
    TGIFImage gif;
    gif.AssignImage(picture);
    TMemoryStream m;
    if (!c.fits) {
      EXPECT_THROW(gif.SaveToStream(m), Exception);
      EXPECT_EQ(m.Size(), 0);
      continue;
    }
    gif.SaveToStream(m);
    const Decoded d = giflibDecode(m.data());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.palette[size_t(d.indices.back())], qRgb(250, 0, 0));
  }
}

TEST(GifImage, TruncatedDamagedAndOversizedFilesThrowAndChangeNothing) {
  TGIFImage source;
  source.AssignImage(smoothPicture(90, 70));
  const QByteArray file = save(source);

  std::vector<std::pair<QString, QByteArray>> cases;
  // The cuts fall in different parts: an empty file, inside the 6-byte signature, inside the
  // screen descriptor that ends at byte 13, then deeper into the data. The last one lacks only the
  // final byte, and even that must throw.
  for (qsizetype cut : {qsizetype(0), qsizetype(4), qsizetype(10), qsizetype(40), file.size() / 2, file.size() - 1})
    cases.emplace_back(QStringLiteral("cut at %1").arg(cut), file.left(cut));
  cases.emplace_back(QStringLiteral("not a GIF"), QByteArray("\xFF\xD8\xFF\xE0 this is no GIF at all, just bytes"));
  Crafted huge;
  huge.screenWidth = 65535;
  huge.screenHeight = 65535;
  huge.palette = {qRgb(0, 0, 0), qRgb(1, 1, 1)};
  huge.frames.push_back(Frame{0, 0, 1, 1, false, {1}});
  cases.emplace_back(QStringLiteral("65535 x 65535 screen"), craft(huge));
  QByteArray noPicture = craft(huge);
  // The 13 bytes are 6 of signature and 7 of screen descriptor, the 6 after them two colours of
  // three bytes. The semicolon is the GIF trailer, so the file ends in proper form but holds no
  // image.
  noPicture.truncate(13 + 6); // header, screen and its two colours
  noPicture.append(';');
  cases.emplace_back(QStringLiteral("no frame at all"), noPicture);

  const QImage kept = blocks256();
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name.toStdString());
    // Each case starts from a picture already in place, since a failed load must leave the old one
    // whole and not an empty or half-read image. The same bytes then go through a
    // SequentialBuffer.
    TGIFImage target;
    target.AssignImage(kept);
    EXPECT_THROW(load(target, bytes), EInvalidGraphic);
    EXPECT_TRUE(samePixels(target.ToImage(), kept));
    EXPECT_FALSE(target.Transparent());
    TGIFImage sequential;
    sequential.AssignImage(kept);
    SequentialBuffer stream(bytes);
    EXPECT_THROW(sequential.LoadFromStream(stream), EInvalidGraphic);
    EXPECT_TRUE(samePixels(sequential.ToImage(), kept));
  }
}
