// BMP reading and writing of TBitmap: round trips checked with Qt's own
// reader, files written by Qt, hand-made files of every depth we read, and
// truncated or corrupt files that must throw and change nothing.
#include "platform/vcl/Graphics.h"

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Appends the low byte first, as BMP fields are little-endian: 0x0102 becomes the bytes 02 01.
// put32 does the same for four bytes.
void put16(QByteArray& b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
void put32(QByteArray& b, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.append(char((v >> (8 * i)) & 0xFF));
}
// Overwrites four bytes in place, so offset + 3 must already lie inside the array. The damage
// cases use it to change one field of a finished file without moving the rest.
void set32(QByteArray& b, int offset, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[offset + i] = char((v >> (8 * i)) & 0xFF);
}
void set16(QByteArray& b, int offset, int v) { b[offset] = char(v & 0xFF), b[offset + 1] = char((v >> 8) & 0xFF); }

// A BMP file with a 40-byte (or larger, zero-padded) info header.
QByteArray bmpFile(int w, int h, int bits, const QByteArray& rows, const std::vector<QRgb>& palette = {},
                   uint32_t compression = 0, std::vector<uint32_t> masks = {}, int headerSize = 40) {
  // The eleven fixed fields up to the palette padding below come to exactly 40 bytes. A negative h
  // wraps to its two's complement form, which is how a top-down file is marked.
  QByteArray info;
  put32(info, static_cast<uint32_t>(headerSize));
  put32(info, static_cast<uint32_t>(w));
  put32(info, static_cast<uint32_t>(h));
  put16(info, 1);
  put16(info, bits);
  put32(info, compression);
  put32(info, static_cast<uint32_t>(rows.size()));
  put32(info, 3780), put32(info, 3780);
  put32(info, static_cast<uint32_t>(palette.size()));
  put32(info, 0);
  // Where the channel masks go depends on the header size. In a larger header they are fields of
  // the header itself, from its byte 40, so they must be written before the padding; after a
  // 40-byte header they follow as separate data, ahead of the palette.
  if (headerSize > 40)
    for (uint32_t m : masks)
      put32(info, m);
  // Fills up to headerSize: a 108-byte header with four masks has 56 bytes so far and gets 52
  // zeros, while a plain 40-byte header gets none.
  info.append(QByteArray(headerSize - info.size(), '\0'));
  if (headerSize == 40)
    for (uint32_t m : masks)
      put32(info, m);
  // A palette entry is stored as blue, green, red and a zero byte, the reverse of the order in
  // which qRgb takes its arguments.
  for (QRgb c : palette)
    info.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
  QByteArray file;
  file.append("BM");
  put32(file, static_cast<uint32_t>(14 + info.size() + rows.size()));
  put32(file, 0);
  // The pixel data offset can only be worked out here, once info also holds the masks and the
  // palette. A 1-bit file with two colours has its rows at 14 + 40 + 8 = 62.
  put32(file, static_cast<uint32_t>(14 + info.size()));
  return file + info + rows;
}

// The stream is rewound after the write so that the load starts at the first byte. An exception
// from the load reaches the caller, and the unique_ptr frees the half-made bitmap.
std::unique_ptr<TBitmap> loaded(const QByteArray& bytes) {
  TMemoryStream stream;
  stream.write(bytes);
  stream.seek(0);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->LoadFromStream(stream);
  return bitmap;
}

QByteArray saved(const TBitmap& bitmap) {
  TMemoryStream stream;
  bitmap.SaveToStream(stream);
  return stream.data();
}

// Naming the format keeps Qt from trying another reader. A failed read gives a null image of size
// 0 x 0, which the size check in the caller catches.
QImage qtRead(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "bmp");
  return reader.read();
}

// The same seed gives the same pixels on every run, so a failure can be repeated. bounded()
// excludes its limit, so the colours run from 0 to 0xFFFFFF and the top byte of the TColor stays
// 0.
void fillNoise(TBitmap& bitmap, quint32 seed) {
  QRandomGenerator rng(seed);
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      bitmap.Canvas()->SetPixels(x, y, static_cast<TColor>(rng.bounded(0x1000000)));
}

// Pixel colours as TColor values, row by row.
std::vector<TColor> colours(TBitmap& b) {
  std::vector<TColor> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      out.push_back(b.Canvas()->Pixels(x, y));
  return out;
}

// Reading back with our own loader would miss a mistake that the writer and the loader share, so
// the same bytes also go through Qt's reader. The widths are chosen so that 24-bit rows need
// padding.
TEST(Bmp, RoundTripsExactlyAndQtReadsWhatWeWrite) {
  for (TPixelFormat format : {pf24bit, pf32bit, pfDevice}) {
    for (QSize size : {QSize(1, 1), QSize(3, 2), QSize(37, 19)}) {
      TBitmap original;
      original.SetPixelFormat(format);
      original.SetSize(size.width(), size.height());
      fillNoise(original, static_cast<quint32>(size.width()));
      const QByteArray bytes = saved(original);
      const int bits = format == pf24bit ? 24 : 32;
      // Rows are padded to a multiple of four bytes. At 24 bits a width of 3 needs 9 bytes and
      // takes (72 + 31) / 32 * 4 = 12; a width of 37 needs 111 and takes 112. The 54 below is the
      // 14-byte file header plus the 40-byte info header.
      const int stride = ((size.width() * bits + 31) / 32) * 4;
      EXPECT_EQ(bytes.size(), 54 + stride * size.height());

      const auto backPtr = loaded(bytes);
      TBitmap& back = *backPtr;
      // The file records only its bit depth, so a pfDevice bitmap is written with 32 bits and
      // comes back as pf32bit.
      EXPECT_EQ(back.PixelFormat(), format == pf24bit ? pf24bit : pf32bit);
      EXPECT_EQ(colours(back), colours(original)) << format;

      const QImage qt = qtRead(bytes);
      ASSERT_EQ(qt.size(), size);
      for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
          ASSERT_EQ(ol::vcl::qRgbToColor(qt.pixel(x, y)), original.Canvas()->Pixels(x, y)) << x << "," << y;
    }
  }
}

TEST(Bmp, ReadsWhatQtWrites) {
  QImage rgb(13, 7, QImage::Format_RGB32);
  QRandomGenerator rng(42);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x)
      rgb.setPixel(x, y, 0xFF000000u | rng.bounded(0x1000000));
  QImage indexed(13, 7, QImage::Format_Indexed8);
  indexed.setColorCount(5);
  for (int i = 0; i < 5; ++i)
    indexed.setColor(i, qRgb(i * 50, 255 - i * 40, i * 7));
  // Neighbouring pixels get different indices, so a row or column that is off by one shows up as a
  // wrong colour.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x)
      indexed.setPixel(x, y, static_cast<uint>((x + y) % 5));
  // The conversion to two colours changes the pixels, so the loop below compares each bitmap with
  // the image that was saved and not with rgb.
  const QImage mono = rgb.convertToFormat(QImage::Format_Mono);
  for (const QImage& image : {rgb, indexed, mono}) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "BMP"));
    const auto loadedBitmap = loaded(bytes);
    TBitmap& bitmap = *loadedBitmap;
    ASSERT_EQ(bitmap.Width(), 13);
    ASSERT_EQ(bitmap.Height(), 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x)
        ASSERT_EQ(bitmap.Canvas()->Pixels(x, y), ol::vcl::qRgbToColor(image.pixel(x, y)))
            << image.format() << " " << x << "," << y;
  }
}

TEST(Bmp, ReadsEveryDepthAndBothRowOrders) {
  const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
  struct Case {
    const char* name;
    QByteArray file;
    std::vector<QRgb> expected; // row by row from the top, width 3, height 2
  };
  // Builds the pixel data from one list of byte values per row, in file order, and pads each row
  // with zeros to four bytes: {0xA0} becomes A0 00 00 00, and the nine bytes of a 24-bit row
  // become twelve.
  const auto rows = [](std::initializer_list<std::initializer_list<int>> r) {
    QByteArray b;
    for (auto row : r) {
      QByteArray line;
      for (int v : row)
        line.append(char(v));
      while (line.size() % 4)
        line.append('\0');
      b += line;
    }
    return b;
  };
  // Bottom-up files hold the last row first, so the first list in rows() matches the second half
  // of expected. In the 4-bit case 0x01 0x20 holds the indices 0, 1, 2, giving red, green, blue at
  // the bottom, and 0x22 0x10 holds 2, 2, 1, giving blue, blue, green at the top. In the ten-bit
  // case 00 00 F0 3F reads as 0x3FF00000, a full red field, which must scale to 255.
  const Case cases[] = {
      // 1 bit: bottom row 101, top row 010 (bits from the high end).
      {"1-bit", bmpFile(3, 2, 1, rows({{0xA0}, {0x40}}), {red, blue}), {red, blue, red, blue, red, blue}},
      // 4 bits, 3 palette entries, bottom-up.
      {"4-bit",
       bmpFile(3, 2, 4, rows({{0x01, 0x20}, {0x22, 0x10}}), {red, green, blue}),
       {blue, blue, green, red, green, blue}},
      // 8 bits, an index past the palette reads black.
      {"8-bit",
       bmpFile(3, 2, 8, rows({{0, 1, 9}, {1, 0, 1}}), {red, green}),
       {green, red, green, red, green, 0xFF000000}},
      // 24 bits, top-down (negative height).
      {"24-bit top-down",
       bmpFile(3, -2, 24, rows({{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 0, 0, 255, 0, 0, 0, 0, 255}})),
       {red, green, blue, blue, blue, red}},
      // 32 bits with bit fields naming an alpha channel (V4 header).
      {"32-bit bitfields alpha",
       bmpFile(3, 2, 32,
               rows({{0, 0, 255, 128, 0, 255, 0, 255, 255, 0, 0, 0}, {0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 255}}), {},
               3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 108),
       {qRgba(0, 0, 0, 255), qRgba(0, 0, 0, 255), qRgba(9, 9, 9, 255), qRgba(255, 0, 0, 128), qRgba(0, 255, 0, 255),
        qRgba(0, 0, 255, 0)}},
      // 32 bits, ten bits per channel.
      {"32-bit ten-bit fields",
       bmpFile(3, 1 * 2, 32,
               rows({{0x00, 0x00, 0xF0, 0x3F, 0x00, 0xFC, 0x0F, 0x00, 0xFF, 0x03, 0x00, 0x00},
                     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}),
               {}, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}),
       {0xFF000000, 0xFF000000, 0xFF000000, red, green, blue}},
  };
  for (const Case& c : cases) {
    const auto loadedBitmap = loaded(c.file);
    TBitmap& bitmap = *loadedBitmap;
    ASSERT_EQ(bitmap.Width(), 3) << c.name;
    ASSERT_EQ(bitmap.Height(), 2) << c.name;
    const QImage image = bitmap.ToImage();
    for (int i = 0; i < 6; ++i) {
      const QRgb got = image.pixel(i % 3, i / 3);
      const QRgb want = c.expected[static_cast<size_t>(i)];
      // An image without an alpha channel has no meaningful top byte, so only the colour is
      // compared there; with one, the alpha read from the file must match too.
      if (image.hasAlphaChannel())
        EXPECT_EQ(got, want) << c.name << " pixel " << i;
      else
        EXPECT_EQ(got & 0xFFFFFF, want & 0xFFFFFF) << c.name << " pixel " << i;
    }
  }
}

TEST(Bmp, TruncatedFilesThrowAndLeaveTheBitmapUntouched) {
  TBitmap sample;
  sample.SetPixelFormat(pf24bit);
  sample.SetSize(3, 2);
  fillNoise(sample, 9);
  const QByteArray good24 = saved(sample);
  // The length is given because the data contains zero bytes, at which a plain C string would end.
  const QByteArray good8 = bmpFile(3, 2, 8, QByteArray("\0\1\0\0\1\0\1\0", 8), {qRgb(1, 2, 3), qRgb(4, 5, 6)});
  for (const QByteArray& good : {good24, good8}) {
    // Tries each prefix from the empty file to one byte short of the whole, so the cut falls in
    // the headers, in the palette and in the pixel rows.
    for (qsizetype length = 0; length < good.size(); ++length) {
      TBitmap target;
      // Size, format and contents differ from the file's, so a load that changed the target before
      // it failed would be noticed.
      target.SetSize(2, 2);
      target.Canvas()->SetPixels(1, 1, clRed);
      TMemoryStream stream;
      stream.write(good.left(length));
      stream.seek(0);
      EXPECT_THROW(target.LoadFromStream(stream), EInvalidGraphic) << "length " << length;
      ASSERT_EQ(target.Width(), 2);
      ASSERT_EQ(target.PixelFormat(), pfDevice);
      ASSERT_EQ(target.Canvas()->Pixels(1, 1), clRed);
    }
  }
}

TEST(Bmp, CorruptHeaderFieldsAreRefused) {
  TBitmap sample;
  sample.SetSize(4, 3);
  const QByteArray good = saved(sample);
  struct Case {
    const char* name;
    std::function<void(QByteArray&)> damage;
  };
  // The offsets count from the start of the file: 10 is the data offset, 14 the header size, 18
  // the width, 22 the height, 26 the planes, 28 the bit depth, 30 the compression and 46 the
  // number of palette entries. The last case also sets 8 bits, since 1000 entries are too many for
  // a depth that can name 256.
  const Case cases[] = {
      {"magic", [](QByteArray& b) { b[0] = 'X'; }},
      {"header size", [](QByteArray& b) { set32(b, 14, 41); }},
      {"planes", [](QByteArray& b) { set16(b, 26, 2); }},
      {"16 bits", [](QByteArray& b) { set16(b, 28, 16); }},
      {"zero bits", [](QByteArray& b) { set16(b, 28, 0); }},
      {"run-length compression", [](QByteArray& b) { set32(b, 30, 1); }},
      {"jpeg compression", [](QByteArray& b) { set32(b, 30, 4); }},
      {"negative width", [](QByteArray& b) { set32(b, 18, static_cast<uint32_t>(-4)); }},
      {"huge width", [](QByteArray& b) { set32(b, 18, 0x7FFFFFFF); }},
      {"most negative height", [](QByteArray& b) { set32(b, 22, 0x80000000u); }},
      {"height beyond the data", [](QByteArray& b) { set32(b, 22, 4000); }},
      {"data offset inside the header", [](QByteArray& b) { set32(b, 10, 20); }},
      {"data offset past the end", [](QByteArray& b) { set32(b, 10, 0x7FFFFFF0); }},
      {"too many palette entries", [](QByteArray& b) { set16(b, 28, 8), set32(b, 46, 1000); }},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so no refusal can come from an earlier case.
    QByteArray bad = good;
    c.damage(bad);
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(1, 1);
    target.Canvas()->SetPixels(0, 0, clLime);
    TMemoryStream stream;
    stream.write(bad);
    stream.seek(0);
    EXPECT_THROW(target.LoadFromStream(stream), EInvalidGraphic) << c.name;
    EXPECT_EQ(target.Width(), 1) << c.name;
    EXPECT_EQ(target.PixelFormat(), pf24bit) << c.name;
    EXPECT_EQ(target.Canvas()->Pixels(0, 0), clLime) << c.name;
  }
  // Overlapping bit fields.
  const QByteArray overlapping = bmpFile(1, 1, 32, QByteArray(4, '\0'), {}, 3, {0xFF0000, 0xFFFF00, 0xFF});
  // The green mask 0xFFFF00 includes the whole red mask 0xFF0000, so the same bits would belong to
  // two channels.
  EXPECT_THROW(loaded(overlapping), EInvalidGraphic);
}

// A bitmap without pixels is written as the two headers alone. Loading it is no error: it replaces
// the 3 x 3 target with an empty bitmap.
TEST(Bmp, AnEmptyBitmapSavesAndLoadsEmpty) {
  TBitmap empty;
  const QByteArray bytes = saved(empty);
  EXPECT_EQ(bytes.size(), 54);
  TBitmap target;
  target.SetSize(3, 3);
  TMemoryStream stream;
  stream.write(bytes);
  stream.seek(0);
  target.LoadFromStream(stream);
  EXPECT_TRUE(target.Empty());
}

} // namespace
