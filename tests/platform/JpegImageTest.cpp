// TJPEGImage against libjpeg itself and Qt's reader: round trips, the
// settings the system uses, grey and CMYK files, and damaged, truncated and
// oversized files.
#include "platform/vcl/Jpeg.h"
#include "tests/platform/CodecTestUtil.h"
#include "tests/support/TestUtil.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>

using namespace ol::test;

namespace {

// Peak signal-to-noise ratio of b against a, over R, G and B.
double psnr(const QImage& a, const QImage& b) {
  // One common format makes the channels comparable whatever the two pictures were stored as.
  // Pictures of different size score 0, which fails the minimum each caller sets.
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size()) return 0;
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const int dr = qRed(p[col]) - qRed(q[col]), dg = qGreen(p[col]) - qGreen(q[col]),
                db = qBlue(p[col]) - qBlue(q[col]);
      sum += dr * dr + dg * dg + db * db;
    }
  }
  // The mean runs over three channels per pixel. If every channel is off by 1 the result is about
  // 48 dB, if off by 8 about 30 dB, which gives a feeling for the limits used below.
  const double mse = sum / (3.0 * x.width() * x.height());
  // Equal pictures would divide by zero; 99 stands in for infinity and lies above every limit used
  // here.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// ---- libjpeg as the independent reader and as the writer of grey and CMYK files

struct JpegError {
  // Must stay the first member: libjpeg knows only the address of `pub`, and jumpOut() casts it
  // back to the whole struct to reach `jump`.
  jpeg_error_mgr pub;
  jmp_buf jump;
};
// libjpeg requires that error_exit does not return. The jump lands in the setjmp() of
// libjpegDecode() or libjpegEncode(), which then sees 1 instead of 0.
[[noreturn]] void jumpOut(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

void decodeBody(jpeg_decompress_struct* cinfo, const QByteArray* file, QImage* out) {
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(file->constData()),
               static_cast<unsigned long>(file->size()));
  jpeg_read_header(cinfo, TRUE);
  // This byte order is how Format_RGB32 lies in memory on a little-endian machine, so libjpeg can
  // write straight into the picture's rows. It has to be set between reading the header, which
  // chooses a default, and starting.
  cinfo->out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(cinfo);
  *out = QImage(int(cinfo->output_width), int(cinfo->output_height), QImage::Format_RGB32);
  // jpeg_read_scanlines() itself advances output_scanline, which is why the loop has no counter of
  // its own.
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = out->scanLine(int(cinfo->output_scanline));
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
}
// libjpeg's longjmp: nothing with a destructor lives here.
bool libjpegDecode(const QByteArray* file, QImage* out) {
  jpeg_decompress_struct cinfo{};
  JpegError err;
  // Set before decodeBody() creates the decompressor, because creating it can already report an
  // error.
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jumpOut;
  // An error anywhere in decodeBody() comes back here. `out` belongs to the caller, so a picture
  // already allocated is not lost by the jump.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  decodeBody(&cinfo, file, out);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Holds the input and the result of one encoding outside the functions that longjmp() leaves, so
// the vectors are destroyed normally by the caller. `out` is allocated by libjpeg and released by
// takeOutput().
struct RawJpeg {
  int width, height, components;
  J_COLOR_SPACE space;
  std::vector<unsigned char> pixels; // width * components per row
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  std::vector<jpeg_scan_info> scans; // a progressive file's scans; none: one baseline scan
};
void encodeBody(jpeg_compress_struct* cinfo, RawJpeg* raw) {
  jpeg_create_compress(cinfo);
  // With a null pointer and size 0 libjpeg allocates the buffer and enlarges it as needed; pointer
  // and size are final only after jpeg_finish_compress().
  jpeg_mem_dest(cinfo, &raw->out, &raw->outSize);
  cinfo->image_width = JDIMENSION(raw->width);
  cinfo->image_height = JDIMENSION(raw->height);
  cinfo->input_components = raw->components;
  cinfo->in_color_space = raw->space;
  // The defaults depend on in_color_space, so that comes first. They also clear the scan list, so
  // the scans have to be set after them.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, 95, TRUE);
  if (!raw->scans.empty()) {
    cinfo->scan_info = raw->scans.data();
    cinfo->num_scans = int(raw->scans.size());
  }
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    // Rows follow each other without padding: in a CMYK picture 48 wide, row 2 starts at byte 2 *
    // 48 * 4 = 384.
    JSAMPROW row = raw->pixels.data() + size_t(cinfo->next_scanline) * size_t(raw->width * raw->components);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
}
// libjpeg's longjmp: nothing with a destructor lives here.
bool libjpegEncode(RawJpeg* raw) {
  jpeg_compress_struct cinfo{};
  JpegError err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jumpOut;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  encodeBody(&cinfo, raw);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// Copies the bytes before freeing libjpeg's buffer, which comes from malloc() and so needs free()
// and not delete.
QByteArray takeOutput(RawJpeg& raw) {
  QByteArray bytes(reinterpret_cast<const char*>(raw.out), qsizetype(raw.outSize));
  free(raw.out);
  raw.out = nullptr;
  return bytes;
}

// A 16 x 16 grey progressive file of `count` scans (2 to 127): the DC scan,
// then one scan per AC coefficient, then refinement scans of them.
QByteArray progressiveWithScans(int count) {
  RawJpeg raw{16, 16, 1, JCS_GRAYSCALE, {}, nullptr, 0, {}};
  for (int i = 0; i < 16 * 16; ++i)
    raw.pixels.push_back(static_cast<unsigned char>((i * 37) & 255));
  raw.scans.push_back(jpeg_scan_info{1, {0}, 0, 0, 0, 0});
  // The coefficients are first sent without their lowest bit; the refinement scans of the next
  // loop add it. One DC scan and twice 63 give the upper limit of 127. A count of 100 takes 1 + 63
  // + 36.
  for (int k = 1; k <= 63 && int(raw.scans.size()) < count; ++k)
    raw.scans.push_back(jpeg_scan_info{1, {0}, k, k, 0, 1});
  for (int k = 1; k <= 63 && int(raw.scans.size()) < count; ++k)
    raw.scans.push_back(jpeg_scan_info{1, {0}, k, k, 1, 0});
  // A count that cannot be reached gives an empty array, as a failed encoding does, and the
  // callers assert on that.
  if (int(raw.scans.size()) != count || !libjpegEncode(&raw)) return {};
  return takeOutput(raw);
}

// In the compressed picture data a 0xFF byte is followed by a zero, so that part of a file cannot
// imitate the frame markers looked for here.
bool hasMarker(const QByteArray& file, uchar marker) { return file.contains(QByteArray("\xFF", 1) + char(marker)); }

} // namespace

TEST(JpegImage, RoundTripThroughFilesReadsBackWithLibjpegAndQt) {
  const QImage original = smoothPicture(160, 90);
  QTemporaryDir dir;
  TJPEGImage jpeg;
  jpeg.AssignImage(original);
  jpeg.SetCompressionQuality(90);
  const QString path = dir.filePath(QStringLiteral("shot.jpg"));
  jpeg.SaveToFile(path);
  const QByteArray file = readFile(path);
  ASSERT_TRUE(file.startsWith("\xFF\xD8")) << "SOI";
  ASSERT_TRUE(file.endsWith("\xFF\xD9")) << "EOI";

  TJPEGImage back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.ToImage().format(), QImage::Format_RGB32);
  EXPECT_EQ(back.ToImage().size(), original.size());
  QImage direct;
  ASSERT_TRUE(libjpegDecode(&file, &direct));
  EXPECT_TRUE(samePixels(back.ToImage(), direct)) << "same library, same settings: same pixels";
  EXPECT_GT(psnr(original, back.ToImage()), 30.0);
  // A stricter limit than against the original: both readers decode the same file, so the loss of
  // the encoding is common to them and only their rounding and upsampling may differ.
  EXPECT_GT(psnr(qtDecode(file, "jpeg"), back.ToImage()), 40.0);
}

TEST(JpegImage, SettingsShapeTheFile) {
  const QImage original = smoothPicture(200, 120);
  TJPEGImage jpeg;
  jpeg.AssignImage(original);
  // Size and likeness must both grow at each step, starting from 0, so a quality setting that was
  // ignored would fail at the second step.
  qsizetype previous = 0;
  double previousPsnr = 0;
  for (int q : {10, 50, 90, 100}) {
    jpeg.SetCompressionQuality(q);
    const QByteArray file = save(jpeg);
    EXPECT_GT(file.size(), previous) << "quality " << q;
    const double quality = psnr(original, qtDecode(file, "jpeg"));
    EXPECT_GT(quality, previousPsnr) << "quality " << q;
    previous = file.size();
    previousPsnr = quality;
  }
  // Outside 1..100 the nearest end applies.
  jpeg.SetCompressionQuality(1);
  const QByteArray lowest = save(jpeg);
  jpeg.SetCompressionQuality(-5);
  EXPECT_EQ(jpeg.CompressionQuality(), 1);
  // Equal bytes, not just similar pictures: -5 has to behave exactly as 1 does, and 250 below as
  // 100.
  EXPECT_EQ(save(jpeg), lowest);
  jpeg.SetCompressionQuality(100);
  const QByteArray highest = save(jpeg);
  jpeg.SetCompressionQuality(250);
  EXPECT_EQ(save(jpeg), highest);

  // Speed against quality, and progressive encoding: all readable.
  jpeg.SetCompressionQuality(90);
  jpeg.SetPerformance(jpBestQuality);
  const QByteArray best = save(jpeg);
  jpeg.SetPerformance(jpBestSpeed);
  const QByteArray fast = save(jpeg);
  EXPECT_LT(best.size(), fast.size()) << "optimised Huffman tables";
  EXPECT_NE(best, fast);
  // C0 and C1 start a sequential frame, C2 a progressive one. The speed setting alone must not
  // switch to progressive.
  EXPECT_TRUE(hasMarker(fast, 0xC0) || hasMarker(fast, 0xC1));
  EXPECT_FALSE(hasMarker(fast, 0xC2));
  jpeg.SetProgressiveEncoding(true);
  const QByteArray progressive = save(jpeg);
  EXPECT_TRUE(hasMarker(progressive, 0xC2)) << "SOF2";
  for (const QByteArray& file : {best, fast, progressive}) {
    TJPEGImage back;
    load(back, file);
    EXPECT_GT(psnr(original, back.ToImage()), 30.0);
    EXPECT_GT(psnr(original, qtDecode(file, "jpeg")), 30.0);
  }
  // Reading for speed still gives the picture.
  TJPEGImage quick;
  // Here the setting acts on reading, which may trade accuracy for time, so the limit is 28 and
  // not 30.
  quick.SetPerformance(jpBestSpeed);
  load(quick, best);
  EXPECT_GT(psnr(original, quick.ToImage()), 28.0);

  TJPEGImage copy;
  copy.Assign(jpeg);
  EXPECT_EQ(copy.CompressionQuality(), 90);
  EXPECT_EQ(copy.Performance(), jpBestSpeed);
  EXPECT_TRUE(copy.ProgressiveEncoding());
  // Only if the picture and every setting that shapes the file were copied can the bytes be the
  // same.
  EXPECT_EQ(save(copy), progressive);
}

TEST(JpegImage, AlphaIsDroppedAndEmptyPicturesAreNotSaved) {
  TJPEGImage jpeg;
  jpeg.AssignImage(samplePicture(16, 16, true));
  EXPECT_EQ(jpeg.ToImage().format(), QImage::Format_RGB32);
  EXPECT_FALSE(jpeg.ToImage().hasAlphaChannel());
  TJPEGImage empty;
  TMemoryStream m;
  EXPECT_THROW(empty.SaveToStream(m), Exception);
  // The refusal has to come before the first byte is written, or the caller would be left with the
  // start of a file.
  EXPECT_EQ(m.Size(), 0);
}

TEST(JpegImage, ReadsGreyAndCmykFiles) {
  struct Case {
    const char* name;
    int components;
    J_COLOR_SPACE space;
  } cases[] = {{"grey", 1, JCS_GRAYSCALE}, {"cmyk", 4, JCS_CMYK}, {"rgb", 3, JCS_RGB}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Values rise by 5 per column, 3 per row and 60 per component and wrap at 256, so each
    // component differs from its neighbour and a mix-up of channels would show.
    RawJpeg raw{48, 32, c.components, c.space, {}};
    for (int y = 0; y < raw.height; ++y)
      for (int x = 0; x < raw.width; ++x)
        for (int k = 0; k < c.components; ++k)
          raw.pixels.push_back(uchar((x * 5 + y * 3 + k * 60) & 0xFF));
    ASSERT_TRUE(libjpegEncode(&raw));
    const QByteArray file = takeOutput(raw);
    TJPEGImage jpeg;
    load(jpeg, file);
    ASSERT_EQ(jpeg.ToImage().size(), QSize(48, 32));
    if (c.components == 1) {
      const QRgb p = jpeg.ToImage().pixel(20, 10);
      EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
    }
    // Qt's reader is the yardstick because a CMYK file has no RGB original to compare with.
    EXPECT_GT(psnr(qtDecode(file, "jpeg"), jpeg.ToImage()), 35.0) << "Qt reads the same picture";
  }
}

TEST(JpegImage, ReadsPicturesOneAfterAnotherFromASeekableStream) {
  TJPEGImage a, b;
  a.AssignImage(samplePicture(40, 30, false));
  b.AssignImage(samplePicture(17, 23, false));
  QBuffer stream;
  // libjpeg takes its input in blocks, so a load can fetch bytes beyond its own picture. It must
  // leave the stream just behind the end marker, or the second load and the tail would start in
  // the wrong place.
  stream.setData(save(a) + save(b) + "tail");
  stream.open(QIODevice::ReadOnly);
  TJPEGImage first, second;
  first.LoadFromStream(stream);
  second.LoadFromStream(stream);
  EXPECT_EQ(first.ToImage().size(), QSize(40, 30));
  EXPECT_EQ(second.ToImage().size(), QSize(17, 23));
  EXPECT_EQ(stream.readAll(), QByteArray("tail"));
}

TEST(JpegImage, TruncatedDamagedAndOversizedFilesThrowAndChangeNothing) {
  TJPEGImage source;
  source.AssignImage(samplePicture(120, 80, false));
  const QByteArray file = save(source);
  source.SetProgressiveEncoding(true);
  const QByteArray progressive = save(source);

  std::vector<std::pair<QString, QByteArray>> cases;
  // The cuts leave nothing, the start marker alone, the first 100 bytes, half the file, and
  // everything except the end marker.
  for (qsizetype cut : {qsizetype(0), qsizetype(2), qsizetype(100), file.size() / 2, file.size() - 2})
    cases.emplace_back(QStringLiteral("cut at %1").arg(cut), file.left(cut));
  cases.emplace_back(QStringLiteral("progressive cut half-way"), progressive.left(progressive.size() / 2));
  cases.emplace_back(QStringLiteral("not a JPEG"), QByteArray("\x89PNG\r\n\x1a\n and more bytes that are no JPEG"));
  QByteArray huge = file;
  // Behind the two marker bytes come two of length and one of precision, so height is at offsets 5
  // and 6 and width at 7 and 8, high byte first. 0xEA60 is 60000.
  const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
  ASSERT_GT(sof, 0);
  huge[sof + 5] = char(0xEA); // height 60000
  huge[sof + 6] = char(0x60);
  huge[sof + 7] = char(0xEA); // width 60000
  huge[sof + 8] = char(0x60);
  cases.emplace_back(QStringLiteral("60000 x 60000 pixels"), huge);
  // Picture data that ends or breaks early, which libjpeg only warns about
  // and pads with grey to the declared size: cut but closed with an end
  // marker, the same declaring 2049 x 47385 pixels from a few hundred
  // bytes, and runs of one-bits, which no Huffman code is.
  const qsizetype scan = file.indexOf(QByteArray("\xFF\xDA", 2));
  ASSERT_GT(scan, 0);
  const QByteArray end("\xFF\xD9", 2);
  cases.emplace_back(QStringLiteral("cut and closed"), file.left(scan + (file.size() - scan) / 3) + end);
  // 47385 is 185 * 256 + 25 and 2049 is 8 * 256 + 1. Together that declares about 97 million
  // pixels, some 388 MB at four bytes each.
  QByteArray tall = file.left(scan + 40) + end;
  tall[sof + 5] = char(47385 >> 8);
  tall[sof + 6] = char(47385 & 255);
  tall[sof + 7] = char(2049 >> 8);
  tall[sof + 8] = char(2049 & 255);
  cases.emplace_back(QStringLiteral("2049 x 47385 from a few hundred bytes"), tall);
  QByteArray garbled = file;
  // FF 00 is how a data byte of 0xFF is written in a scan. Thirty such pairs give 240 one-bits in
  // a row without forming a marker.
  for (qsizetype i = scan + 200; i < scan + 260; i += 2) {
    garbled[i] = char(0xFF);
    garbled[i + 1] = 0;
  }
  cases.emplace_back(QStringLiteral("bad codes"), garbled);

  const QImage kept = samplePicture(9, 7, false);
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name.toStdString());
    // The target already holds a picture, so the check after the throw shows that a failed load
    // leaves it as it was and not half replaced.
    TJPEGImage target;
    target.AssignImage(kept);
    EXPECT_THROW(load(target, bytes), EInvalidGraphic);
    EXPECT_TRUE(samePixels(target.ToImage(), kept));
    TJPEGImage sequential;
    sequential.AssignImage(kept);
    // The same bytes once more through another kind of stream: neither the refusal nor the
    // untouched picture may depend on how the data is supplied.
    SequentialBuffer stream(bytes);
    EXPECT_THROW(sequential.LoadFromStream(stream), EInvalidGraphic);
    EXPECT_TRUE(samePixels(sequential.ToImage(), kept));
  }
}

TEST(JpegImage, AProgressiveFileOfMoreThanAHundredScansIsRefused) {
  // Exactly 100 scans must still load, and with libjpeg's own pixels; together with the 101 below
  // this pins the limit to the scan.
  const QByteArray hundred = progressiveWithScans(100);
  ASSERT_FALSE(hundred.isEmpty());
  TJPEGImage picture;
  ASSERT_NO_THROW(load(picture, hundred));
  EXPECT_EQ(picture.ToImage().size(), QSize(16, 16));
  QImage direct;
  ASSERT_TRUE(libjpegDecode(&hundred, &direct));
  EXPECT_TRUE(samePixels(picture.ToImage(), direct)) << "read as libjpeg reads it";

  const QByteArray more = progressiveWithScans(101);
  ASSERT_FALSE(more.isEmpty());
  TJPEGImage refused;
  // Written out instead of EXPECT_THROW because the message matters: an EInvalidGraphic for some
  // other reason must not pass as the scan limit.
  try {
    load(refused, more);
    ADD_FAILURE() << "101 scans were read";
  } catch (const EInvalidGraphic& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("too many scans"))) << e.what();
  }
}
