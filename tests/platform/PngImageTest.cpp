// TPngImage against the real libpng, Qt's reader and pngcheck: exact pixel
// round trips, the chunk framework (order, registered classes, compressed
// texts), every colour type a user's file may have, and damaged, truncated
// and hostile files.
#include "platform/vcl/PngImage.h"
#include "platform/vcl/DecodingProgress.h"
#include "tests/platform/CodecTestUtil.h"
#include "tests/support/PngChunks.h"
#include "tests/support/TestUtil.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <thread>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

using namespace ol::test;
using namespace ol::test::png;

namespace {

// A chunk class shaped like the annotation chunks: a kind byte, then a payload.
class TChunktsTa : public TChunk {
public:
  // The letters' case carries meaning in PNG: a small first letter makes the chunk ancillary, a
  // small second one private, and the third must be a capital.
  static constexpr char Type[] = "tsTa";
  explicit TChunktsTa(TPngImage* owner) : TChunk(owner, Type) {}
  uint8_t kind = 0;
  QByteArray payload;
  // The base class reads the bytes into Data(), which is then split: "\x01one" becomes kind 1 and
  // payload "one". Returning false drops this chunk and lets the rest of the file load.
  bool LoadFromStream(TStream& stream, const QByteArray& name, int size) override {
    if (!TChunk::LoadFromStream(stream, name, size) || Data().isEmpty()) return false; // no kind byte: dropped
    kind = uint8_t(Data()[0]);
    payload = Data().mid(1);
    return true;
  }
  // Data() is built anew from kind and payload at each save, so bytes put into Data() directly
  // would be overwritten here.
  bool SaveToStream(TStream& stream) override {
    Data() = char(kind) + payload;
    return TChunk::SaveToStream(stream);
  }
};

// Refuses to be written, which makes the save of the picture that holds it fail.
class FailingChunk : public TChunk {
public:
  explicit FailingChunk(TPngImage* owner) : TChunk(owner, "tsFa") {}
  bool SaveToStream(TStream&) override { return false; }
};

class PngImageTest : public ::testing::Test {
protected:
  // The registration is shared by the whole process and not by one picture. A test that takes the
  // class out has to put it back for those that follow.
  static void SetUpTestSuite() { RegisterChunk<TChunktsTa>(); }
};

// The chunk goes to the end of the picture's list, after the texts and chunks added before it. The
// picture keeps it; the returned pointer is only for looking at it.
TChunktsTa* addTsTa(TPngImage& png, uint8_t kind, const QByteArray& payload) {
  auto* c = png.Chunks().Add<TChunktsTa>();
  c->kind = kind;
  c->payload = payload;
  return c;
}

// A valid 2 x 2 RGB file with `middle` between IDAT and IEND.
QByteArray smallPng(const QByteArray& middle = {}) {
  // A row is its filter byte, 0 for none, then two pixels of three bytes: 7 bytes. The length is
  // given because the literal starts with a zero byte, which would otherwise end it at once. The
  // escapes are octal, so the second row holds 7 to 12.
  const QByteArray rows = QByteArray("\0\1\2\3\4\5\6", 7) + QByteArray("\0\7\10\11\12\13\14", 7);
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + ihdr(2, 2) + chunk("IDAT", deflated(rows)) + middle + chunk("IEND", {});
}

// ---- libpng as the independent reader and as the writer of unusual files

bool libpngDecodeBgra(const QByteArray& file, QImage& out) {
  png_image img{};
  // The simplified interface of libpng refuses an image whose version field is not set before the
  // first call.
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, file.constData(), size_t(file.size()))) return false;
  // Blue, green, red, alpha is how a little-endian machine holds an ARGB32 pixel in memory, so
  // libpng can write straight into the QImage.
  img.format = PNG_FORMAT_BGRA;
  out = QImage(int(img.width), int(img.height), QImage::Format_ARGB32);
  const bool ok = png_image_finish_read(&img, nullptr, out.bits(), int(out.bytesPerLine()), nullptr) != 0;
  png_image_free(&img);
  return ok;
}

struct TextsOut {
  std::vector<std::tuple<QByteArray, QByteArray, int>> texts; // key, text, compression
};
// Write callback: the io pointer is the QByteArray given to png_set_write_fn, and the file grows
// in it.
void appendBytes(png_structp png, png_bytep data, size_t n) {
  static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(n));
}
// The file and how far libpng has read it. The bytes are not copied, so the array must outlive the
// reading.
struct MemReader {
  const QByteArray* file;
  qsizetype pos;
};
void readMem(png_structp png, png_bytep data, size_t n) {
  auto* r = static_cast<MemReader*>(png_get_io_ptr(png));
  // A read callback may not return short. png_error jumps back to the setjmp in libpngTexts, so
  // the copy below is not reached when too few bytes are left.
  if (r->pos + qsizetype(n) > r->file->size()) png_error(png, "eof");
  memcpy(data, r->file->constData() + r->pos, n);
  r->pos += qsizetype(n);
}
// Reads a whole file for its texts. The rows are decoded and thrown away just to get past the
// image data, since the texts of our files come after it. One run over the rows is enough for a
// picture that is not interlaced.
void collectTexts(png_structp png, png_infop info, MemReader* reader, TextsOut* out) {
  png_set_read_fn(png, reader, readMem);
  png_read_info(png, info);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  // Taken from libpng as a plain pointer: a vector here would not be destroyed if a damaged row
  // made libpng jump out.
  auto* row = static_cast<png_bytep>(png_malloc(png, rowBytes));
  for (png_uint_32 y = 0; y < h; ++y)
    png_read_row(png, row, nullptr);
  png_free(png, row);
  // Reading the end into the same info adds the texts found after IDAT to those found before it.
  png_read_end(png, info);
  png_textp text = nullptr;
  const int n = png_get_text(png, info, &text, nullptr);
  for (int i = 0; i < n; ++i)
    out->texts.emplace_back(QByteArray(text[i].key), QByteArray(text[i].text, qsizetype(text[i].text_length)),
                            text[i].compression);
}
// libpng's longjmp: nothing with a destructor lives here.
bool libpngTexts(const QByteArray* file, TextsOut* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemReader reader{file, 0};
  // setjmp returns 0 the first time. When libpng meets an error, control comes back here with
  // another value; both structs are released and the caller gets false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  collectTexts(png, info, &reader, out);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Describes a file for libpng to write; the defaults are one grey pixel of 8 bits. Each entry of
// rows holds one packed row of the full width, for an interlaced file too, and there must be as
// many as height says.
struct RawPng {
  int width = 1, height = 1, depth = 8, colorType = 0;
  bool interlace = false;
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;
  bool hasKey = false;
  // Which fields count depends on the colour type: gray for a grey picture, red, green and blue
  // for an RGB one.
  png_color_16 key{};
  std::vector<std::vector<png_byte>> rows;
};
void writeRawBody(png_structp png, png_infop info, const RawPng* spec, QByteArray* out) {
  png_set_write_fn(png, out, appendBytes, nullptr);
  png_set_IHDR(png, info, png_uint_32(spec->width), png_uint_32(spec->height), spec->depth, spec->colorType,
               spec->interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  // The palette is set before its alpha values. paletteAlpha may be shorter than the palette; the
  // entries it does not reach are opaque.
  if (!spec->palette.empty()) png_set_PLTE(png, info, spec->palette.data(), int(spec->palette.size()));
  if (!spec->paletteAlpha.empty())
    png_set_tRNS(png, info, spec->paletteAlpha.data(), int(spec->paletteAlpha.size()), nullptr);
  if (spec->hasKey) png_set_tRNS(png, info, nullptr, 0, &spec->key);
  png_write_info(png, info);
  // Seven passes for an interlaced file, otherwise one. Full rows are handed over in every pass,
  // and libpng takes from them the pixels that belong to it.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < spec->height; ++y)
      png_write_row(png, spec->rows[size_t(y)].data());
  png_write_end(png, nullptr);
}
// Runs a libpng write body; false when libpng gave up. libpng's longjmp:
// nothing with a destructor lives here.
template <typename Source>
bool writeGuarded(void (*body)(png_structp, png_infop, const Source*, QByteArray*), const Source* source,
                  QByteArray* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // An error inside the body lands here. What was already written stays in `out`, so its content
  // means something only after true.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // The body runs between making and destroying the structs and must release neither of them.
  body(png, info, source, out);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool writeRaw(const RawPng* spec, QByteArray* out) { return writeGuarded(writeRawBody, spec, out); }

// Packs per-pixel samples into PNG row bytes (MSB first below 8 bits, big-endian at 16).
std::vector<png_byte> packRow(const std::vector<int>& samples, int depth) {
  std::vector<png_byte> row;
  if (depth == 16) {
    for (int s : samples) {
      // The high byte first: 0x1234 becomes 0x12, 0x34.
      row.push_back(png_byte(s >> 8));
      row.push_back(png_byte(s));
    }
  } else if (depth == 8) {
    for (int s : samples)
      row.push_back(png_byte(s));
  } else {
    // Depths 1, 2 and 4 divide 8, so a byte fills exactly and no sample is split over two. A
    // sample must fit its depth, or its upper bits would run into the one before.
    int bits = 0, acc = 0;
    for (int s : samples) {
      acc = (acc << depth) | s;
      bits += depth;
      if (bits == 8) {
        row.push_back(png_byte(acc));
        bits = acc = 0;
      }
    }
    // The last byte is filled up with zero bits on the right. At depth 2 the samples 1, 2, 3 give
    // 011011 and are moved up by two bits to 0x6C.
    if (bits) row.push_back(png_byte(acc << (8 - bits)));
  }
  return row;
}

} // namespace

// ------------------------------------------------------------------ round trips

TEST_F(PngImageTest, RoundTripKeepsEveryPixelAndReadsBackWithLibpngAndQt) {
  // The sizes are odd or extreme on purpose: one pixel, very long rows of two lines, and very many
  // rows of two pixels.
  struct Case {
    const char* name;
    int w, h;
    bool alpha;
  } cases[] = {{"rgb", 97, 61, false},
               {"argb", 97, 61, true},
               {"one pixel", 1, 1, false},
               {"wide", 3001, 2, true},
               {"tall", 2, 3001, false}};
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage original = samplePicture(c.w, c.h, c.alpha);
    TPngImage png;
    png.AssignImage(original);
    const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".png"));
    png.SaveToFile(path);
    const QByteArray file = readFile(path);
    ASSERT_EQ(walk(file).front().type, QByteArray("IHDR"));
    // Byte 9 of IHDR follows four bytes of width, four of height and one of depth. Type 6 is RGB
    // with alpha and type 2 plain RGB.
    EXPECT_EQ(int(uchar(walk(file).front().data[9])), c.alpha ? 6 : 2) << "colour type: RGBA for ARGB32, RGB for RGB32";

    TPngImage back;
    back.LoadFromFile(path);
    EXPECT_TRUE(samePixels(back.ToImage(), original));
    EXPECT_EQ(back.Transparent(), c.alpha);

    // Three readers must agree: our own, libpng and Qt. The latter two are compared as ARGB32,
    // where a picture without alpha is opaque throughout.
    QImage viaLibpng;
    ASSERT_TRUE(libpngDecodeBgra(file, viaLibpng));
    EXPECT_TRUE(samePixels(viaLibpng, original.convertToFormat(QImage::Format_ARGB32)));
    const QImage viaQt = qtDecode(file, "png").convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(samePixels(viaQt, original.convertToFormat(QImage::Format_ARGB32)));
  }
}

namespace {
// The joined IDAT data of a file, inflated: the filtered rows, or empty when
// the stream is not one complete zlib stream whose Adler-32 matches.
QByteArray inflatedImageData(const QByteArray& file) {
  // The borders between IDAT chunks have no meaning for the zlib stream and may fall anywhere in
  // it, so the data is joined before inflating.
  QByteArray stream;
  for (const RawChunk& c : walk(file))
    if (c.type == "IDAT") stream += c.data;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = reinterpret_cast<Bytef*>(stream.data());
  z.avail_in = uInt(stream.size());
  QByteArray out;
  char buffer[1 << 16];
  int rc = Z_OK;
  // The loop ends at the end of the stream or at an error. A truncated stream ends it as well:
  // with no input left inflate makes no progress and returns Z_BUF_ERROR.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
  }
  // Z_STREAM_END comes only after the Adler-32 has matched. Input left over would mean a second
  // stream or stray bytes behind the first, and that counts as not whole.
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole ? out : QByteArray();
}

// libpng's own writer on the same picture with the same filter and level:
// the size our files are held to.
void writeWithLibpngBody(png_structp png, png_infop info, const QImage* image, QByteArray* out) {
  // The image must have four bytes per pixel, in the order of RGB32.
  png_set_write_fn(png, out, appendBytes, nullptr);
  png_set_IHDR(png, info, png_uint_32(image->width()), png_uint_32(image->height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  // Level and filter must be those our writer uses, or the comparison of sizes and of filtered
  // rows would say nothing.
  png_set_compression_level(png, 2);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  // These two describe the rows handed over, not the file, and are set after png_write_info has
  // written a header for plain RGB. They turn blue, green, red, filler into red, green, blue by
  // swapping the colours and leaving out the fourth byte.
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < image->height(); ++y)
    png_write_row(png, const_cast<png_bytep>(image->constScanLine(y)));
  png_write_end(png, nullptr);
}
bool writeWithLibpng(const QImage* image, QByteArray* out) { return writeGuarded(writeWithLibpngBody, image, out); }

// Takes the first `limit` bytes written to it, then refuses.
class FailingDevice final : public QIODevice {
public:
  // Opened at once, so that a test can pass it straight to a save.
  explicit FailingDevice(qint64 limit) : limit(limit) { open(QIODevice::WriteOnly); }
  // Counts accepted bytes only, so it can never pass the limit.
  qint64 written = 0;

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char*, qint64 n) override {
    // A write that would cross the limit is refused whole, not taken in part. With a limit of 20
    // and 8 bytes written, 12 more are accepted and 13 are not.
    if (written + n > limit) return -1;
    written += n;
    return n;
  }

private:
  qint64 limit;
};
} // namespace

TEST_F(PngImageTest, ALargePictureIsCompressedInPiecesIntoOneStandardStream) {
  // Enough data to be cut into pieces, in different shapes: the last case has rows of only 10
  // bytes, but 400000 of them.
  struct Case {
    const char* name;
    int w, h;
    bool alpha;
  } cases[] = {{"rgb, two megapixels", 1283, 1601, false},
               {"argb, one and a half megapixels", 1001, 1499, true},
               {"three pixels wide", 3, 400000, false}};
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage original = samplePicture(c.w, c.h, c.alpha);
    TPngImage png;
    png.AssignImage(original);
    const QString path = dir.filePath(QStringLiteral("large.png"));
    png.SaveToFile(path);
    const QByteArray file = readFile(path);
    // One filter byte per row and then the pixels. For the RGB picture of 1283 x 1601 that is 3850
    // bytes a row and 6163850 in all; a piece lost, doubled or cut inside a row would change the
    // sum.
    const size_t rowBytes = 1 + size_t(c.w) * (c.alpha ? 4 : 3);
    EXPECT_EQ(size_t(inflatedImageData(file).size()), rowBytes * size_t(c.h))
        << "one zlib stream of every row, its Adler-32 right";
    for (const RawChunk& chunk : walk(file))
      EXPECT_TRUE(chunk.crcOk) << chunk.type.constData();

    TPngImage back;
    back.LoadFromFile(path);
    EXPECT_TRUE(samePixels(back.ToImage(), original));
    QImage viaLibpng;
    ASSERT_TRUE(libpngDecodeBgra(file, viaLibpng));
    EXPECT_TRUE(samePixels(viaLibpng, original.convertToFormat(QImage::Format_ARGB32)));
    const QImage viaQt = qtDecode(file, "png").convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(samePixels(viaQt, original.convertToFormat(QImage::Format_ARGB32)));
    // Our reader could share a mistake with our writer, so an outside program judges the file too.
    const RunResult check = runProgram(QStringLiteral("pngcheck"), {path});
    EXPECT_EQ(check.exitCode, 0) << check.out.constData();
  }
}

TEST_F(PngImageTest, APictureInPiecesIsAsSmallAsOneWrittenInOneStream) {
  // A screen-like picture, which compresses: rows that repeat, text-like
  // runs, a gradient.
  QImage picture = smoothPicture(1920, 2400);
  {
    // The painter lives in a block of its own, so that it has finished before the picture is
    // handed on.
    QPainter p(&picture);
    // The bars are 9 rows high, one line of them every 40 rows, and 100 to 149 pixels wide at
    // steps of 160, so there is a gap between neighbours.
    for (int y = 0; y < picture.height(); y += 40)
      for (int x = 40; x < 1700; x += 160)
        p.fillRect(x, y + 10, 100 + (x * 7 + y) % 50, 9, QColor(20, 20, 20));
  }
  TPngImage png;
  png.AssignImage(picture);
  TMemoryStream ours;
  png.SaveToStream(ours);
  QByteArray reference;
  ASSERT_TRUE(writeWithLibpng(&picture, &reference));
  EXPECT_LE(double(ours.size()), reference.size() * 1.02) << "pieces cost at most 2 %";
  // A much smaller file would be as suspicious as a larger one: it would mean that the two writers
  // no longer work with the same settings.
  EXPECT_GE(double(ours.size()), reference.size() * 0.98);
  // With equal rows going into the compression, the difference in size can come only from how the
  // stream was made.
  EXPECT_EQ(inflatedImageData(ours.data()), inflatedImageData(reference)) << "the same filtered rows";
}

TEST_F(PngImageTest, AStreamThatFailsMidwayEndsTheSaveWithAnError) {
  TPngImage png;
  png.AssignImage(samplePicture(1500, 1500, false));
  // The limits let the save fail at different stages: at the very first byte, near the start of
  // the file, and further on amid the compressed data.
  for (qint64 limit : {qint64(0), qint64(20), qint64(5000), qint64(300000)}) {
    SCOPED_TRACE(limit);
    FailingDevice failing(limit);
    EXPECT_THROW(png.SaveToStream(failing), Exception);
    EXPECT_LE(failing.written, limit);
  }
  // The same object is saved again, so a failed save must leave no half-done state behind in it.
  TMemoryStream whole;
  png.SaveToStream(whole);
  TPngImage back;
  load(back, whole.data());
  EXPECT_TRUE(samePixels(back.ToImage(), png.ToImage())) << "the next save is whole";
}

TEST_F(PngImageTest, AssignTakesOtherFormatsAndCopiesChunksFromAPng) {
  QImage premultiplied = samplePicture(20, 10, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  TPngImage png;
  // Premultiplied colours are turned back into plain ARGB32, the form with alpha that the class
  // keeps.
  png.AssignImage(premultiplied);
  EXPECT_EQ(png.ToImage().format(), QImage::Format_ARGB32);
  // An indexed picture without a colour table has no alpha and so becomes RGB32.
  png.AssignImage(QImage(5, 4, QImage::Format_Indexed8));
  EXPECT_EQ(png.ToImage().format(), QImage::Format_RGB32);

  TPngImage source;
  source.AssignImage(samplePicture(8, 8, false));
  source.AddzTXt(QStringLiteral("CREATOR"), QStringLiteral("ORDELUNE"));
  addTsTa(source, 2, "rect");
  TPngImage copy;
  copy.Assign(source);
  ASSERT_EQ(copy.Chunks().Count(), 2);
  EXPECT_EQ(copy.zTXtText(QStringLiteral("CREATOR")), QStringLiteral("ORDELUNE"));
  // A copied chunk must name the copy as its owner. If it still pointed to the source, it would
  // refer to a picture that may be gone before it.
  EXPECT_EQ(copy.Chunks().Item(1)->Owner(), &copy);
  EXPECT_TRUE(samePixels(copy.ToImage(), source.ToImage()));

  // Only Assign from another PNG brings chunks along; plain pixels have none, and those of the
  // earlier picture do not stay.
  copy.AssignImage(samplePicture(4, 4, false));
  EXPECT_EQ(copy.Chunks().Count(), 0) << "new pixels start a new picture";
}

// ------------------------------------------------------------------ chunks

// A library that registered a class takes it back before it unloads: its
// chunks are then skipped as unknown ones, and nothing calls its code.
TEST_F(PngImageTest, AnUnregisteredTypeIsSkippedOnReadingUntilRegisteredAgain) {
  TPngImage png;
  png.AssignImage(samplePicture(8, 8, false));
  addTsTa(png, 1, "an annotation");
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("annotated.png"));
  png.SaveToFile(path);
  const QByteArray file = readFile(path);

  // The class is taken out for one load and registered again before the first check, so that a
  // failing check cannot leave the later tests without it.
  UnregisterChunk("tsTa");
  TPngImage without;
  load(without, file);
  RegisterChunk<TChunktsTa>();
  EXPECT_EQ(without.Chunks().Count(), 0);

  TPngImage with;
  load(with, file);
  ASSERT_EQ(with.Chunks().Count(), 1);
  // Counting is not enough here: the chunk must also come back as the registered class and not as
  // a plain TChunk.
  EXPECT_NE(dynamic_cast<TChunktsTa*>(with.Chunks().Item(0)), nullptr);
}

TEST_F(PngImageTest, ChunksFollowTheImageDataInTheOrderAdded) {
  TPngImage png;
  png.AssignImage(samplePicture(40, 30, false));
  png.AddzTXt(QStringLiteral("VERSION"), QStringLiteral("1.8"));
  png.AddzTXt(QStringLiteral("CREATOR"), QStringLiteral("ORDELUNE"));
  // The third text is empty on purpose; it must be written and found again like the others.
  png.AddzTXt(QStringLiteral("KARFEL"), QString());
  addTsTa(png, 2, QByteArray(16, '\x01'));
  addTsTa(png, 1, "first annotation");
  // A plain TChunk may carry a name that no class is registered for. It is written in its place
  // between the annotations, but the reader has nothing to make it with.
  auto* unregistered = png.Chunks().Add(std::make_unique<TChunk>(&png, "tsUn"));
  unregistered->Data() = "skipped on reading";
  addTsTa(png, 1, "second annotation");
  addTsTa(png, 3, QByteArray()); // a kind byte and nothing more
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("annotated.png"));
  png.SaveToFile(path);
  const QByteArray file = readFile(path);

  const auto raw = walk(file);
  // The texts and the private chunks follow in the order of the calls above, after the image data.
  EXPECT_EQ(types(raw),
            QStringList({"IHDR", "IDAT", "zTXt", "zTXt", "zTXt", "tsTa", "tsTa", "tsUn", "tsTa", "tsTa", "IEND"}));
  for (const auto& c : raw)
    EXPECT_TRUE(c.crcOk) << c.type.constData();

  // The outside checker agrees on the whole structure (these names are private, so it knows them as such).
  const RunResult check = runProgram(QStringLiteral("pngcheck"), {QStringLiteral("-v"), path});
  EXPECT_EQ(check.exitCode, 0) << check.out.constData();
  EXPECT_TRUE(check.out.contains("keyword: KARFEL")) << check.out.constData();
  EXPECT_TRUE(check.out.contains("No errors detected")) << check.out.constData();

  TPngImage back;
  load(back, file);
  ASSERT_EQ(back.Chunks().Count(), 7) << "three texts and four registered chunks; the unregistered one is skipped";
  const char* keywords[] = {"VERSION", "CREATOR", "KARFEL"};
  const char* texts[] = {"1.8", "ORDELUNE", ""};
  for (int i = 0; i < 3; ++i) {
    auto* z = dynamic_cast<TChunkzTXt*>(back.Chunks().Item(i));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->Keyword(), QLatin1String(keywords[i]));
    EXPECT_EQ(z->Text(), QLatin1String(texts[i]));
  }
  const std::pair<uint8_t, QByteArray> expected[] = {
      {2, QByteArray(16, '\x01')}, {1, "first annotation"}, {1, "second annotation"}, {3, {}}};
  for (int i = 0; i < 4; ++i) {
    // The chunks come after the three texts, hence 3 + i. The skipped tsUn leaves no gap: the
    // annotation written after it is item 5.
    auto* c = dynamic_cast<TChunktsTa*>(back.Chunks().Item(3 + i));
    ASSERT_NE(c, nullptr) << "registered type read as its class";
    EXPECT_EQ(c->kind, expected[i].first);
    EXPECT_EQ(c->payload, expected[i].second);
    EXPECT_EQ(c->Owner(), &back);
  }
  // An empty string says that the text is there and empty; nullopt says that there is no such
  // keyword.
  EXPECT_EQ(back.zTXtText(QStringLiteral("KARFEL")), QString());
  EXPECT_EQ(back.zTXtText(QStringLiteral("karfel")), std::nullopt) << "keywords compare exactly";

  // The real libpng sees three compressed texts, the empty one included.
  TextsOut libpng;
  ASSERT_TRUE(libpngTexts(&file, &libpng));
  ASSERT_EQ(libpng.texts.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::get<0>(libpng.texts[size_t(i)]), QByteArray(keywords[i]));
    EXPECT_EQ(std::get<1>(libpng.texts[size_t(i)]), QByteArray(texts[i]));
    // libpng files an empty text as uncompressed whatever its chunk; the raw
    // walk above shows the chunk is a zTXt.
    if (*texts[i]) {
      EXPECT_EQ(std::get<2>(libpng.texts[size_t(i)]), PNG_TEXT_COMPRESSION_zTXt);
    }
  }
  // So does Qt, with the picture intact.
  QBuffer b;
  b.setData(file);
  b.open(QIODevice::ReadOnly);
  QImageReader reader(&b, "png");
  const QImage viaQt = reader.read();
  // The text lies after the image data, so it is looked up once the picture has been read and not
  // before.
  EXPECT_EQ(viaQt.text(QStringLiteral("CREATOR")), QStringLiteral("ORDELUNE"));
  EXPECT_TRUE(samePixels(viaQt.convertToFormat(QImage::Format_RGB32), png.ToImage()));
}

TEST_F(PngImageTest, AnnotationChunkNamesStayAndPngcheckReadsUpToThem) {
  // "qKIn" and "qKPn" are the file format's names. pngcheck calls names with
  // an upper-case second letter unregistered public chunks and stops there;
  // everything before them must pass, and libpng and Qt must read the file.
  TPngImage png;
  png.AssignImage(samplePicture(16, 16, false));
  png.AddzTXt(QStringLiteral("VERSION"), QStringLiteral("1.8"));
  png.AddzTXt(QStringLiteral("CREATOR"), QStringLiteral("ORDELUNE"));
  png.AddzTXt(QStringLiteral("KARFEL"), QString());
  // The content does not matter to this test: the checkers look at the name, the length and the
  // checksum.
  png.Chunks().Add(std::make_unique<TChunk>(&png, "qKIn"))->Data() = QByteArray(17, '\0');
  // The right side of the assignment is evaluated first, so the file put inside has the texts and
  // qKIn but not yet a qKPn. The chunk thus holds a complete PNG, signature and all, and readers
  // must pass over it without taking it for the picture.
  png.Chunks().Add(std::make_unique<TChunk>(&png, "qKPn"))->Data() = save(png);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("native.png"));
  png.SaveToFile(path);
  const QByteArray file = readFile(path);
  const auto raw = walk(file);
  EXPECT_EQ(types(raw), QStringList({"IHDR", "IDAT", "zTXt", "zTXt", "zTXt", "qKIn", "qKPn", "IEND"}));
  for (const auto& c : raw)
    EXPECT_TRUE(c.crcOk) << c.type.constData();

  const RunResult check = runProgram(QStringLiteral("pngcheck"), {QStringLiteral("-v"), path});
  // The exit code is not looked at here, since pngcheck objects to the name. Its output must show
  // that it came as far as qKIn and had no complaint about a checksum.
  EXPECT_TRUE(check.out.contains("keyword: VERSION")) << check.out.constData();
  EXPECT_TRUE(check.out.contains("keyword: KARFEL")) << check.out.constData();
  EXPECT_TRUE(check.out.contains("chunk qKIn")) << check.out.constData();
  EXPECT_TRUE(check.out.contains("unknown, public chunk")) << check.out.constData();
  EXPECT_FALSE(check.out.contains("CRC")) << check.out.constData();

  QImage viaLibpng;
  EXPECT_TRUE(libpngDecodeBgra(file, viaLibpng));
  EXPECT_FALSE(qtDecode(file, "png").isNull());
}

TEST_F(PngImageTest, CompressedTextIsDeflatedEvenWhenEmptyAndKeepsLatin1) {
  TPngImage png;
  png.AssignImage(samplePicture(4, 4, false));
  png.AddzTXt(QStringLiteral("KARFEL"), QString());
  // In Latin-1 these letters are one byte each, 0xE9 and 0xBD. Written as UTF-8 they would be two
  // and come back as other characters.
  png.AddzTXt(QStringLiteral("Comment"), QStringLiteral("caf\u00e9 \u00bd"));
  const QByteArray file = save(png);
  const auto raw = walk(file);
  ASSERT_EQ(types(raw), QStringList({"IHDR", "IDAT", "zTXt", "zTXt", "IEND"}));
  // Chunk 2 is the first text, after IHDR and IDAT.
  const QByteArray empty = raw[2].data;
  ASSERT_TRUE(empty.startsWith(QByteArray("KARFEL\0\0", 8))) << "keyword, separator, method 0";
  // Six letters, the zero byte that ends the keyword and the method byte make 8; the rest is the
  // compressed text.
  const QByteArray stream = empty.mid(8);
  EXPECT_GT(stream.size(), 0) << "a zlib stream even for no text";
  // Goes in as the room available and comes back as the length found. It starts at 16 so that the
  // 0 below must have been set by uncompress.
  uLongf outSize = 16;
  QByteArray out(16, '\0');
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outSize,
                       reinterpret_cast<const Bytef*>(stream.constData()), uLong(stream.size())),
            Z_OK);
  EXPECT_EQ(outSize, 0u);

  TPngImage back;
  load(back, file);
  EXPECT_EQ(back.zTXtText(QStringLiteral("KARFEL")), QString());
  EXPECT_EQ(back.zTXtText(QStringLiteral("Comment")), QStringLiteral("caf\u00e9 \u00bd"));

  // A keyword may not be empty, start or end with a space, have two spaces in a row or contain a
  // control character.
  for (const char* bad : {"", " lead", "trail ", "two  spaces", "tab\there"})
    EXPECT_THROW(png.AddzTXt(QString::fromLatin1(bad), QStringLiteral("x")), Exception) << bad;
  // 79 characters are the most that PNG allows for a keyword; this is one more.
  EXPECT_THROW(png.AddzTXt(QString(80, QLatin1Char('k')), QStringLiteral("x")), Exception);
}

TEST_F(PngImageTest, ATextWhoseKeywordTheWriterWouldRefuseIsDroppedOnReading) {
  // Reader and writer keep one keyword rule, so whatever is read can be
  // written again.
  QByteArray middle;
  // The last three hold a control character each, 0x85 being one from the upper range of Latin-1.
  // Their texts are sound, so it is the keyword that gets them dropped.
  for (const QByteArray& keyword : {QByteArray(" Lead"), QByteArray("trail "), QByteArray("two  spaces"),
                                    QByteArray("Ctl\x01"), QByteArray("Del\x7f"), QByteArray("C1\x85")})
    middle += chunk("zTXt", keyword + QByteArray("\0\0", 2) + deflated("refused"));
  // Accented letters and a single space inside are allowed. The 8 bytes are six of keyword, the
  // separator and the method.
  middle += chunk("zTXt", QByteArray("Caf\xe9 \xbd\0\0", 8) + deflated("kept"));
  TPngImage png;
  load(png, smallPng(middle));
  ASSERT_EQ(png.Chunks().Count(), 1);
  EXPECT_EQ(png.zTXtText(QStringLiteral("Caf\u00e9 \u00bd")), QStringLiteral("kept"));

  // Saving what was read is the point of the shared rule: a keyword let through on reading would
  // make this save throw.
  TMemoryStream out;
  ASSERT_NO_THROW(png.SaveToStream(out));
  TPngImage back;
  load(back, out.data());
  EXPECT_EQ(back.zTXtText(QStringLiteral("Caf\u00e9 \u00bd")), QStringLiteral("kept"));
}

TEST_F(PngImageTest, ARegisteredClassMayRefuseItsChunkAndOnlyThatChunkGoes) {
  // A tsTa chunk with no kind byte is refused by its class; a bad compressed
  // text is refused by the text class; the picture and the rest stay.
  const QByteArray middle = chunk("tsTa", "\x01one") + chunk("tsTa", {}) +
                            chunk("zTXt", QByteArray("Key\0\0notzlib", 12)) +
                            chunk("zTXt", QByteArray("Key\0\1", 5) + deflated("method 1")) + chunk("tsTa", "\x02two");
  TPngImage png;
  load(png, smallPng(middle));
  // Of the five chunks two remain, the first and the last. Dropped are the tsTa without data, the
  // text whose data is no zlib stream, and the one with compression method 1, where PNG defines
  // only 0.
  ASSERT_EQ(png.Chunks().Count(), 2);
  EXPECT_EQ(static_cast<TChunktsTa*>(png.Chunks().Item(0))->payload, QByteArray("one"));
  EXPECT_EQ(static_cast<TChunktsTa*>(png.Chunks().Item(1))->payload, QByteArray("two"));
  EXPECT_EQ(png.Width(), 2);
}

TEST_F(PngImageTest, ChunksBeyondLibpngsDefaultLimitsAreAllKept) {
  // libpng by itself keeps at most 1000 chunks and none above 8 MB.
  TPngImage png;
  png.AssignImage(samplePicture(8, 8, false));
  // Each payload is its own number, so a chunk lost or moved shows in the comparison below.
  for (int i = 0; i < 3000; ++i)
    addTsTa(png, 1, QByteArray::number(i));
  QByteArray big(12 << 20, '\0');
  // The first byte of each block of 4096 gets the block's number, modulo 256. A block dropped or
  // put in the wrong place then changes the data, which plain zeros would hide.
  for (qsizetype i = 0; i < big.size(); i += 4096)
    big[i] = char(i / 4096);
  addTsTa(png, 4, big);
  const QByteArray file = save(png);
  // An assertion stops at the first bad chunk, where an expectation could report thousands.
  for (const RawChunk& chunk : walk(file))
    ASSERT_TRUE(chunk.crcOk) << chunk.type.constData() << " of " << chunk.data.size() << " bytes";
  TPngImage back;
  load(back, file);
  ASSERT_EQ(back.Chunks().Count(), 3001);
  // Samples are enough: 0, 499, 998 and so on up to 2994.
  for (int i = 0; i < 3000; i += 499)
    EXPECT_EQ(static_cast<TChunktsTa*>(back.Chunks().Item(i))->payload, QByteArray::number(i));
  EXPECT_EQ(static_cast<TChunktsTa*>(back.Chunks().Item(3000))->payload, big);
}

TEST_F(PngImageTest, SavingAnEmptyPictureOrAFailingChunkWritesNothing) {
  TMemoryStream stream;
  TPngImage empty;
  // A picture without pixels cannot be a PNG; the save throws before the signature goes out.
  EXPECT_THROW(empty.SaveToStream(stream), Exception);
  EXPECT_EQ(stream.Size(), 0);

  TPngImage png;
  png.AssignImage(samplePicture(4, 4, false));
  // The picture itself is fine here, so the chunk's refusal is the one reason for the save to
  // fail.
  png.Chunks().Add(std::make_unique<FailingChunk>(&png));
  EXPECT_THROW(png.SaveToStream(stream), Exception);
  EXPECT_EQ(stream.Size(), 0) << "chunks are written into memory before the file starts";

  // Refused are a critical name, one of three letters, one with a digit, one whose capital first
  // letter would make it critical, and one that already has a class. The factory makes a chunk
  // with a proper name, so the refusal is about the name alone.
  for (const char* bad : {"IDAT", "tsT", "ts1a", "Xaaa", "zTXt"})
    EXPECT_THROW(RegisterChunk(bad, [](TPngImage* o) { return std::make_unique<TChunk>(o, "tsTb"); }), Exception)
        << bad;
  EXPECT_THROW(TChunk(&png, "CRIT"), Exception) << "only ancillary chunks can be added";
}

// ------------------------------------------------------------------ users' files

TEST_F(PngImageTest, ReadsEveryColourTypeDepthAndInterlace) {
  // Sample values are chosen so that every correct conversion to 8 bits gives
  // the same result (16-bit values are multiples of 257), and Qt's reader is
  // the second opinion on every file.
  struct Case {
    const char* name;
    int colorType, depth;
    bool interlace;
    std::function<std::vector<int>(int x, int y)> samples; // per pixel, in PNG channel order
    // The pixel after conversion to 8 bits, with the alpha the file gives it.
    std::function<QRgb(int x, int y)> expected;
    // Adds a palette or a key colour to the file before it is written; null when the case needs
    // neither.
    std::function<void(RawPng&)> extra;
    // What TransparentColor must report: the one fully transparent colour, or clNone.
    TColor key;
  };
  const std::vector<png_color> palette = {{0, 0, 0}, {255, 0, 0}, {0, 128, 255}, {250, 250, 250}};
  // The highest sample of a depth: 3 at depth 2, 255 at depth 8.
  auto levels = [](int depth) { return (1 << depth) - 1; };
  std::vector<Case> cases;
  for (int depth : {1, 2, 4, 8, 16}) {
    const int top = levels(depth);
    cases.push_back({"grey", PNG_COLOR_TYPE_GRAY, depth, false,
                     [=](int x, int y) { return std::vector<int>{(x + 2 * y) % (top + 1)}; },
                     [=](int x, int y) {
                       // Stretches the samples over 0 to 255: at depth 2 the levels 0, 1, 2, 3
                       // become 0, 85, 170, 255, and at depth 4 a sample of 5 becomes 85.
                       const int g = ((x + 2 * y) % (top + 1)) * 255 / top;
                       return qRgb(g, g, g);
                     },
                     nullptr, clNone});
  }
  // The columns repeat 0, 100, 200, and the middle one is the key, so it must turn transparent and
  // keep its grey.
  cases.push_back({"grey key", PNG_COLOR_TYPE_GRAY, 8, false, [](int x, int) { return std::vector<int>{x % 3 * 100}; },
                   [](int x, int) {
                     const int g = x % 3 * 100;
                     return qRgba(g, g, g, g == 100 ? 0 : 255);
                   },
                   [](RawPng& r) {
                     r.hasKey = true;
                     r.key.gray = 100;
                   },
                   TColor(RGB(100, 100, 100))});
  // A 16-bit sample of 257 * v has v in both of its bytes, so cutting and rounding agree on v. The
  // factors 9 and 15 keep v within a byte: at most 198 and 240.
  cases.push_back({"grey alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false,
                   [](int x, int y) {
                     return std::vector<int>{x * 257 * 9, y * 257 * 15};
                   },
                   [](int x, int y) { return qRgba(x * 9, x * 9, x * 9, y * 15); }, nullptr, clNone});
  cases.push_back({"rgb 16", PNG_COLOR_TYPE_RGB, 16, false,
                   [](int x, int y) {
                     return std::vector<int>{x * 257 * 10, y * 257 * 11, 257 * 200};
                   },
                   [](int x, int y) { return qRgb(x * 10, y * 11, 200); }, nullptr, clNone});
  // Only odd columns in even rows have all three parts of the key. Pixels that match it in just
  // one or two must stay opaque.
  cases.push_back({"rgb key", PNG_COLOR_TYPE_RGB, 8, false,
                   [](int x, int y) {
                     return std::vector<int>{x % 2 * 255, y % 2 * 255, 7};
                   },
                   [](int x, int y) { return qRgba(x % 2 * 255, y % 2 * 255, 7, (x % 2 && !(y % 2)) ? 0 : 255); },
                   [](RawPng& r) {
                     r.hasKey = true;
                     r.key.red = 255;
                     r.key.green = 0;
                     r.key.blue = 7;
                   },
                   TColor(RGB(255, 0, 7))});
  // The first row and the first column have alpha 0 with changing colours, and other pixels are
  // partly transparent, so no single key colour exists.
  cases.push_back({"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false,
                   [](int x, int y) {
                     return std::vector<int>{x * 257, y * 257, 0, 257 * ((x * y) % 256)};
                   },
                   [](int x, int y) { return qRgba(x, y, 0, (x * y) % 256); }, nullptr, clNone});
  // A palette may not have more entries than the depth can number, so depth 1 gets the first two
  // colours and the others get four.
  for (int depth : {1, 2, 4, 8})
    cases.push_back({"palette", PNG_COLOR_TYPE_PALETTE, depth, false,
                     [=](int x, int y) { return std::vector<int>{(x + y) % std::min(4, levels(depth) + 1)}; },
                     [=, &palette](int x, int y) {
                       const png_color c = palette[size_t((x + y) % std::min(4, levels(depth) + 1))];
                       return qRgb(c.red, c.green, c.blue);
                     },
                     [=, &palette](RawPng& r) {
                       r.palette.assign(palette.begin(), palette.begin() + std::min(4, levels(depth) + 1));
                     },
                     clNone});
  cases.push_back({"palette one transparent entry", PNG_COLOR_TYPE_PALETTE, 8, false,
                   [](int x, int) { return std::vector<int>{x % 4}; },
                   [&palette](int x, int) {
                     const png_color c = palette[size_t(x % 4)];
                     return qRgba(c.red, c.green, c.blue, x % 4 == 2 ? 0 : 255);
                   },
                   [&palette](RawPng& r) {
                     r.palette = palette;
                     // Three values for four entries: the third is transparent, and the fourth,
                     // left out, is opaque.
                     r.paletteAlpha = {255, 255, 0};
                   },
                   TColor(RGB(0, 128, 255))});
  cases.push_back({"palette partial alpha", PNG_COLOR_TYPE_PALETTE, 4, false,
                   [](int x, int) { return std::vector<int>{x % 4}; },
                   [&palette](int x, int) {
                     const png_color c = palette[size_t(x % 4)];
                     return qRgba(c.red, c.green, c.blue, x % 4 == 1 ? 128 : 255);
                   },
                   [&palette](RawPng& r) {
                     r.palette = palette;
                     // An entry of alpha 128 is neither opaque nor fully transparent, so the
                     // picture has alpha but no key colour.
                     r.paletteAlpha = {255, 128};
                   },
                   clNone});
  cases.push_back({"interlaced rgb", PNG_COLOR_TYPE_RGB, 8, true,
                   [](int x, int y) {
                     // The colour depends on both x and y, so a pixel put in the wrong place by
                     // one of the interlace passes shows up.
                     return std::vector<int>{x * 9, y * 7, (x ^ y) & 255};
                   },
                   [](int x, int y) { return qRgb(x * 9, y * 7, (x ^ y) & 255); }, nullptr, clNone});
  cases.push_back({"interlaced palette 2-bit", PNG_COLOR_TYPE_PALETTE, 2, true,
                   [](int x, int y) { return std::vector<int>{(x * 3 + y) % 4}; },
                   [&palette](int x, int y) {
                     const png_color c = palette[size_t((x * 3 + y) % 4)];
                     return qRgb(c.red, c.green, c.blue);
                   },
                   [&palette](RawPng& r) { r.palette = palette; }, clNone});

  // The small sizes matter for interlacing, where several passes have no pixels at all, and for
  // low depths, where a row does not fill its last byte.
  for (const QSize size : {QSize(23, 17), QSize(1, 1), QSize(3, 5)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(QStringLiteral("%1, depth %2, %3x%4")
                       .arg(QLatin1String(c.name))
                       .arg(c.depth)
                       .arg(size.width())
                       .arg(size.height())
                       .toStdString());
      RawPng raw;
      raw.width = size.width();
      raw.height = size.height();
      raw.depth = c.depth;
      raw.colorType = c.colorType;
      raw.interlace = c.interlace;
      // Comes after the fields are set and before the file is written, as it completes the
      // description.
      if (c.extra) c.extra(raw);
      for (int y = 0; y < raw.height; ++y) {
        std::vector<int> samples;
        for (int x = 0; x < raw.width; ++x)
          for (int s : c.samples(x, y))
            samples.push_back(s);
        raw.rows.push_back(packRow(samples, c.depth));
      }
      QByteArray file;
      ASSERT_TRUE(writeRaw(&raw, &file));

      TPngImage png;
      load(png, file);
      const QImage got = png.ToImage();
      ASSERT_EQ(got.size(), size);
      const bool alpha = got.format() == QImage::Format_ARGB32;
      for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
          const QRgb want = c.expected(x, y);
          const QRgb have = got.pixel(x, y);
          // A picture loaded without alpha must be opaque, so the expected colour is made opaque
          // as well; otherwise alpha is compared exactly.
          ASSERT_EQ(have, alpha ? want : (want | 0xFF000000)) << "pixel " << x << "," << y;
        }
      // The loaded picture has alpha exactly when the file has an alpha channel, a key colour or
      // alpha values for its palette, even if no pixel happens to be transparent.
      EXPECT_EQ(alpha, (c.colorType & PNG_COLOR_MASK_ALPHA) != 0 || raw.hasKey || !raw.paletteAlpha.empty());
      // In a narrower picture the transparent colour may not occur: the palette case has it first
      // in column 2.
      if (size.width() >= 3) {
        EXPECT_EQ(png.TransparentColor(), c.key);
      }
      // Qt may give fully transparent pixels another colour; only what shows must agree.
      EXPECT_TRUE(samePixels(visible(got), visible(qtDecode(file, "png"))));
    }
  }
}

TEST_F(PngImageTest, KeyColourOfPicturesWithAlpha) {
  // Written as the annotated file stores a picture with a transparent colour:
  // transparent pixels carry the colour with alpha 0, the rest are opaque.
  QImage keyed = samplePicture(10, 10, false).convertToFormat(QImage::Format_ARGB32);
  // One row gets the same colour with alpha 0; the pixels around it keep alpha 255.
  for (int x = 0; x < 10; ++x)
    keyed.setPixel(x, 3, qRgba(1, 2, 3, 0));
  TPngImage png;
  png.AssignImage(keyed);
  EXPECT_EQ(png.TransparentColor(), TColor(RGB(1, 2, 3)));
  TPngImage back;
  // The key colour must survive the file: it is found again from the pixels, which keep their
  // colour although they do not show.
  load(back, save(png));
  EXPECT_TRUE(back.Transparent());
  EXPECT_EQ(back.TransparentColor(), TColor(RGB(1, 2, 3)));

  // Two different colours with alpha 0 leave no single answer, so the result is clNone, though the
  // picture still has transparent pixels.
  keyed.setPixel(0, 0, qRgba(9, 9, 9, 0)); // a second transparent colour
  png.AssignImage(keyed);
  EXPECT_EQ(png.TransparentColor(), clNone);
  png.AssignImage(samplePicture(10, 10, true)); // partial alpha
  EXPECT_EQ(png.TransparentColor(), clNone);
  png.AssignImage(samplePicture(10, 10, false));
  EXPECT_FALSE(png.Transparent());
  EXPECT_EQ(png.TransparentColor(), clNone);
}

TEST_F(PngImageTest, ReadsFromASequentialStreamAndStopsAfterIEND) {
  TPngImage a, b;
  a.AssignImage(samplePicture(30, 20, false));
  b.AssignImage(samplePicture(7, 9, true));
  addTsTa(b, 1, "b's chunk");
  // A sequential stream cannot go back. If the reader took even one byte past the first IEND, the
  // second picture would lack its beginning.
  SequentialBuffer stream(save(a) + save(b) + "trailing");
  TPngImage first, second;
  first.LoadFromStream(stream);
  second.LoadFromStream(stream);
  EXPECT_TRUE(samePixels(first.ToImage(), a.ToImage()));
  EXPECT_TRUE(samePixels(second.ToImage(), b.ToImage()));
  EXPECT_EQ(second.Chunks().Count(), 1);
  // What follows the last picture is still there for whoever reads the stream next.
  EXPECT_EQ(stream.readAll(), QByteArray("trailing"));
}

// ------------------------------------------------------------------ bad files

namespace {
// A picture with content and a chunk, to show a failed load changed nothing.
struct Target {
  // Each case takes a fresh one, so that damage from one load cannot show up in, or be hidden by,
  // another.
  TPngImage png;
  // Kept beside the picture as the measure for expectUnchanged. It is initialised before the
  // constructor's body, which hands it to the picture.
  QImage pixels = samplePicture(5, 6, false);
  Target() {
    png.AssignImage(pixels);
    png.AddzTXt(QStringLiteral("VERSION"), QStringLiteral("1.8"));
  }
  void expectUnchanged() const {
    EXPECT_TRUE(samePixels(png.ToImage(), pixels));
    // This assertion leaves only this function when it fails; the test goes on with its next case.
    ASSERT_EQ(png.Chunks().Count(), 1);
    EXPECT_EQ(png.zTXtText(QStringLiteral("VERSION")), QStringLiteral("1.8"));
  }
};
} // namespace

TEST_F(PngImageTest, TruncatedOrDamagedFilesThrowAndChangeNothing) {
  TPngImage source;
  source.AssignImage(samplePicture(64, 48, false));
  source.AddzTXt(QStringLiteral("VERSION"), QStringLiteral("1.8"));
  addTsTa(source, 1, QByteArray(100, 'a'));
  const QByteArray file = save(source);
  const auto raw = walk(file);
  // These are the places of the type names. A chunk's data starts 4 bytes later, so an offset of
  // 30 is byte 26 of the data.
  const qsizetype idatAt = file.indexOf("IDAT"), tsTaAt = file.indexOf("tsTa");

  std::vector<std::pair<QString, QByteArray>> cases;
  // The cuts fall before everything, in the signature, in IHDR, in the image data and in the
  // private chunk; the last takes just the final byte of IEND's checksum.
  for (qsizetype cut : {qsizetype(0), qsizetype(5), qsizetype(20), idatAt + 40, tsTaAt + 50, file.size() - 1})
    cases.emplace_back(QStringLiteral("cut at %1").arg(cut), file.left(cut));
  QByteArray badIdat = file;
  // The exclusive or with a value other than 0 is sure to change the byte. The stored checksum
  // stays and no longer fits.
  badIdat[idatAt + 30] = char(badIdat[idatAt + 30] ^ 0x55);
  cases.emplace_back(QStringLiteral("IDAT byte changed"), badIdat);
  QByteArray badChunk = file;
  badChunk[tsTaAt + 20] = char(badChunk[tsTaAt + 20] ^ 0x55);
  cases.emplace_back(QStringLiteral("private chunk byte changed"), badChunk);
  cases.emplace_back(QStringLiteral("not a PNG"), QByteArray("GIF89a and so on, nothing like a PNG file"));
  // A capital first letter marks a chunk the picture cannot be understood without, so it must not
  // be skipped like an unknown ancillary one.
  cases.emplace_back(QStringLiteral("unknown critical chunk"), smallPng(chunk("ABCD", "x")));

  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name.toStdString());
    Target target;
    EXPECT_THROW(load(target.png, bytes), EInvalidGraphic);
    target.expectUnchanged();
    // The same bytes go through a stream that cannot seek or tell its size, where the end is
    // noticed only on reaching it.
    Target sequential;
    SequentialBuffer stream(bytes);
    EXPECT_THROW(sequential.png.LoadFromStream(stream), EInvalidGraphic);
    sequential.expectUnchanged();
  }
}

TEST_F(PngImageTest, HostileSizesAreRefusedBeforeTheyCostMemory) {
  auto withChunkHeader = [](quint32 length, const QByteArray& type) {
    QByteArray h;
    // The length stands in the file with its highest byte first.
    h.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    return h + type + QByteArray(64, 'x'); // the data it claims never comes
  };
  const QByteArray sig("\x89PNG\r\n\x1a\n", 8);
  // The 12 bytes cut off are the whole IEND chunk: length, type and checksum, with no data
  // between.
  const QByteArray head = smallPng().left(smallPng().size() - 12); // without IEND
  QByteArray manyChunks;
  // One more than may be kept. The chunks themselves are tiny, so it is their number that is
  // refused.
  for (int i = 0; i < 100001; ++i)
    manyChunks += chunk("tsTa", "\x01");
  // On a stream that knows its size, a claim past the end is a truncation;
  // on one that cannot tell, the size bounds alone refuse it.
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* reasonSized;
    const char* reasonSequential;
  } cases[] = {
      {"side above the limit", sig + ihdr((1u << 20) + 1, 1) + chunk("IEND", {}), "IHDR", "IHDR"},
      {"40000 x 40000 pixels",
       sig + ihdr(40000, 40000) + chunk("IDAT", deflated(QByteArray(100, '\0'))) + chunk("IEND", {}), "too large",
       "too large"},
      {"chunk claims 300 MiB", head + withChunkHeader(300u << 20, "tsTa"), "ends before", "larger than 256 MiB"},
      {"chunk claims 2 GiB", head + withChunkHeader(0x7FFFFFF0u, "zTXt"), "ends before", "larger than 256 MiB"},
      {"more than 100000 kept chunks", smallPng(manyChunks), "too many chunks", "too many chunks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Target target;
    // Written with try and catch, not EXPECT_THROW, because the message must name the right
    // reason: a file refused for something else would prove nothing about the bound.
    try {
      load(target.png, c.bytes);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_TRUE(e.Message.contains(QLatin1String(c.reasonSized))) << e.what();
    }
    target.expectUnchanged();
    Target sequential;
    SequentialBuffer stream(c.bytes);
    try {
      sequential.png.LoadFromStream(stream);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_TRUE(e.Message.contains(QLatin1String(c.reasonSequential))) << e.what();
    }
    sequential.expectUnchanged();
  }
}

TEST_F(PngImageTest, ACompressedTextBombIsDroppedAndThePictureLoads) {
  // 17 MiB of one letter deflate to a small chunk, so its size in the file gives no hint of what
  // it would take up when inflated.
  const QByteArray bomb = chunk("zTXt", QByteArray("Bomb\0\0", 6) + deflated(QByteArray(17 << 20, 'A')));
  TPngImage png;
  load(png, smallPng(bomb + chunk("tsTa", "\x01kept")));
  EXPECT_EQ(png.Width(), 2);
  // The chunk after the dropped text is read as usual, so the reader had gone past the text's
  // whole data.
  ASSERT_EQ(png.Chunks().Count(), 1);
  EXPECT_EQ(png.Chunks().Item(0)->Name(), QByteArray("tsTa"));
}

TEST_F(PngImageTest, TextsFillTheirSharedBudgetExactlyAndAnEmptyOneStillFits) {
  // Two texts of 8 MiB make 16 MiB, the whole budget.
  const QByteArray eight = deflated(QByteArray(8 << 20, 'A'));
  QByteArray middle;
  for (const char* keyword : {"One", "Two"})
    middle += chunk("zTXt", QByteArray(keyword) + QByteArray("\0\0", 2) + eight);
  middle += chunk("zTXt", QByteArray("KARFEL\0\0", 8) + deflated(QByteArray()));
  // Comes after the budget is used up, so even a single letter no longer fits, while the empty
  // text before it did.
  middle += chunk("zTXt", QByteArray("Byte\0\0", 6) + deflated("x"));
  TPngImage png;
  load(png, smallPng(middle));
  EXPECT_EQ(png.zTXtText(QStringLiteral("Two"))->size(), 8 << 20);
  EXPECT_EQ(png.zTXtText(QStringLiteral("KARFEL")), QString()) << "an empty text takes nothing";
  EXPECT_FALSE(png.zTXtText(QStringLiteral("Byte"))) << "one byte more than the budget";
}

TEST_F(PngImageTest, ManyCompressedTextsTogetherAreBoundedLikeOne) {
  // Each of these inflates to 7 MiB, under the bound of one text; three of
  // them are more than a file's texts may hold together, so the third goes.
  const QByteArray seven = deflated(QByteArray(7 << 20, 'A'));
  QByteArray middle;
  for (const char* keyword : {"One", "Two", "Three"})
    middle += chunk("zTXt", QByteArray(keyword) + QByteArray("\0\0", 2) + seven);
  middle += chunk("zTXt", QByteArray("VERSION\0\0", 9) + deflated("1.8"));
  TPngImage png;
  load(png, smallPng(middle + chunk("tsTa", "\x01kept")));
  EXPECT_EQ(png.Width(), 2);
  // One, Two, VERSION and the tsTa. The dropped third text uses up nothing: 14 MiB are taken, 21
  // would have been too much, and the three bytes of VERSION still find room.
  ASSERT_EQ(png.Chunks().Count(), 4);
  EXPECT_EQ(png.zTXtText(QStringLiteral("One"))->size(), 7 << 20);
  EXPECT_EQ(png.zTXtText(QStringLiteral("Two"))->size(), 7 << 20);
  EXPECT_FALSE(png.zTXtText(QStringLiteral("Three")));
  EXPECT_EQ(png.zTXtText(QStringLiteral("VERSION")), QStringLiteral("1.8")); // still fits
  EXPECT_EQ(png.Chunks().Item(3)->Name(), QByteArray("tsTa"));
}

TEST_F(PngImageTest, ALargePictureDecodedOnTheInterfaceThreadCallsTheProgressHookOnTheWayAndNoneElsewhere) {
  // 4000 rows: the hook, newly installed, is called once the first rows are
  // in, later ones no sooner than 50 ms apart.
  QImage picture(1000, 4000, QImage::Format_RGB32);
  picture.fill(qRgb(30, 60, 90));
  TPngImage source;
  source.AssignImage(picture);
  TMemoryStream bytes;
  source.SaveToStream(bytes);
  struct Case {
    const char* where;
    bool onInterfaceThread;
    bool called;
  };
  // The test's own thread is the interface thread; the worker is a plain std::thread decoding the
  // same bytes.
  for (const Case c : {Case{"the interface thread", true, true}, Case{"a worker thread", false, false}}) {
    SCOPED_TRACE(c.where);
    int calls = 0;
    // The hook holds a reference to this round's counter, so it is removed below before the
    // counter goes out of scope.
    setDecodingProgress([&calls] {
      ++calls;
      return true;
    });
    TPngImage read;
    const auto decode = [&] {
      QBuffer in;
      in.setData(bytes.data());
      in.open(QIODevice::ReadOnly);
      read.LoadFromStream(in);
    };
    if (c.onInterfaceThread)
      decode();
    else
      std::thread(decode).join();
    setDecodingProgress({});
    EXPECT_EQ(read.Width(), 1000);
    // Only whether the hook was called is checked. How often depends on the speed of the machine.
    EXPECT_EQ(calls > 0, c.called) << calls;
  }
  // Without a hook a decode runs as ever.
  TPngImage plain;
  QBuffer in;
  in.setData(bytes.data());
  in.open(QIODevice::ReadOnly);
  plain.LoadFromStream(in);
  EXPECT_EQ(plain.Height(), 4000);
}
