// The chunk classes through real PNG files: kind byte and payload, the
// binding objects, copies, and the pictures a "qKPn" chunk embeds, bounded
// by the size they declare before anything is decoded.
#include "tests/annotation/ChunkTestUtil.h"

#include "platform/vcl/Graphics.h"

namespace ol::test {
namespace {

class PNGChunk : public ::testing::Test {
protected:
  // Registration has to come before any file is read: the tests cast loaded chunks to TChunkqKIn
  // and TChunkqKPn, which works only if the reader creates those classes for the two chunk names.
  static void SetUpTestSuite() { registerAnnotationChunks(); }
};

TEST_F(PNGChunk, KindAndPayloadTravelThroughAFile) {
  TPngImage png;
  png.AssignImage(noiseImage(3, 3));
  auto crop = createCropInfoChunk(png.Chunks().Add<TChunkqKIn>());
  crop->rect = TRect(-5, -7, 120, 80);
  crop->write();
  TAnnotationSettings settings;
  settings.strName = QStringLiteral("Note 1");
  settings.text.nFontSize = 11;
  settings.line.nPenWidth = 1;
  createAnnotationChunk(png.Chunks().Add<TChunkqKIn>())->write(&settings);
  png.Chunks().Add<TChunkqKPn>()->getPayload().buffer() = "picture bytes";

  const QByteArray file = pngBytes(png);
  const auto raw = png::walk(file);
  // Added chunks are written after the image data and before IEND, in the order they were added.
  ASSERT_EQ(png::types(raw), QStringList({"IHDR", "IDAT", "qKIn", "qKIn", "qKPn", "IEND"}));
  // The kind byte 02 comes first, then left, top, right and bottom as signed 32-bit values, lowest
  // byte first: -5 is fbffffff, -7 is f9ffffff, 120 is 78000000 and 80 is 50000000.
  EXPECT_EQ(raw[2].data.toHex(), QByteArray("02fbfffffff9ffffff7800000050000000"));
  EXPECT_EQ(raw[3].data.left(1), QByteArray(1, '\1'));
  EXPECT_EQ(raw[3].data.size(), 1 + TAnnotationStruct::kMinimalSize + 12);
  EXPECT_EQ(raw[4].data, QByteArray("picture bytes"));

  const auto read = pngFrom(file);
  // Only the three added chunks are counted; IHDR, IDAT and IEND are not in this list.
  ASSERT_EQ(read->Chunks().Count(), 3);
  auto* in0 = dynamic_cast<TChunkqKIn*>(read->Chunks().Item(0));
  auto* in1 = dynamic_cast<TChunkqKIn*>(read->Chunks().Item(1));
  auto* pn = dynamic_cast<TChunkqKPn*>(read->Chunks().Item(2));
  ASSERT_TRUE(in0 && in1 && pn);
  EXPECT_EQ(in0->getKind(), ckCropInfo);
  EXPECT_EQ(createCropInfoChunk(in0)->read(), TRect(-5, -7, 120, 80));
  EXPECT_EQ(in1->getKind(), ckAnnotation);
  auto annotation = createAnnotationChunk(in1);
  // read() returns the object itself on success. The second call below must give the same result,
  // so reading may not use up the payload.
  ASSERT_EQ(annotation->read(), annotation.get());
  EXPECT_EQ(annotation->strRecord.settings, settings);
  EXPECT_EQ(annotation->read(), annotation.get()) << "reading again reads the same";
  EXPECT_EQ(pn->getPayload().data(), QByteArray("picture bytes"));
}

TEST_F(PNGChunk, ACropRecordShortOfFieldsLeavesThemZero) {
  // A field counts only when all four of its bytes are present. In the 7 byte case Left is read as
  // 10, while the remaining 14 00 00 is one byte short and gives 0 instead of 20.
  const struct {
    QByteArray payload;
    TRect expected;
  } cases[] = {
      {QByteArray::fromHex("0a000000140000001e00000028000000"), TRect(10, 20, 30, 40)},
      {QByteArray::fromHex("0a00000014000000"), TRect(10, 20, 0, 0)},
      {QByteArray::fromHex("0a000000140000"), TRect(10, 0, 0, 0)},
      {QByteArray(), TRect()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload.toHex().constData());
    TChunkqKIn chunk(nullptr);
    // The kind byte is kept apart from the payload, so these bytes begin directly with Left.
    chunk.getPayload().buffer() = c.payload;
    EXPECT_EQ(createCropInfoChunk(&chunk)->read(), c.expected);
  }
}

TEST_F(PNGChunk, AnEmptyAnnotationChunkIsDroppedAndTheRestLoads) {
  // No kind byte: the chunk cannot be told apart from anything.
  const QByteArray file = png::rgbFile(2, 2, png::chunk("qKIn", {}) + png::chunk("qKIn", QByteArray(1, '\2') + "abcd"));
  // The empty first chunk must not make the whole load fail. The second one, kind 2 followed by
  // four bytes, then becomes item 0.
  const auto read = pngFrom(file);
  ASSERT_EQ(read->Chunks().Count(), 1);
  auto* in = dynamic_cast<TChunkqKIn*>(read->Chunks().Item(0));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->getKind(), ckCropInfo);
  EXPECT_EQ(in->getPayload().data(), QByteArray("abcd"));
}

TEST_F(PNGChunk, ACopiedPictureSavesTheSameChunks) {
  // A copy that kept only the raw bytes would save records without kind or
  // payload, and empty picture chunks.
  TPngImage source;
  source.AssignImage(noiseImage(4, 4));
  auto* in = source.Chunks().Add<TChunkqKIn>();
  in->setKind(ckAnnotation);
  in->getPayload().buffer() = "record";
  source.Chunks().Add<TChunkqKPn>()->getPayload().buffer() = embeddedPng(noiseImage(2, 2));
  TPngImage copy;
  copy.Assign(source);
  // Comparing whole encoded files covers kind, payload and chunk order in one step.
  EXPECT_EQ(pngBytes(copy), pngBytes(source));

  TChunkqKIn a(nullptr), b(nullptr);
  a.setKind(ckCropInfo);
  a.getPayload().buffer() = "rect";
  b.Assign(a);
  EXPECT_EQ(b.getKind(), ckCropInfo);
  EXPECT_EQ(b.getPayload().data(), QByteArray("rect"));
}

TEST_F(PNGChunk, StoredBitmapsKeepEveryRgbValueAndAlphaOnlyWhenTransparent) {
  // Unequal sides reveal swapped dimensions, and 37 pixels of 3 bytes make 111, not a multiple of
  // 4, so a slip in padding 24-bit rows would show too.
  const QImage opaque = noiseImage(37, 23);
  const QImage withAlpha = noiseImage(37, 23, QImage::Format_ARGB32, 7);
  const struct {
    const char* name;
    QImage image;
    bool transparent;
  } cases[] = {
      {"opaque", opaque, false},
      {"alpha bytes of a bitmap that is not transparent mean nothing", withAlpha, false},
      {"transparent", withAlpha, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bitmap = bitmapOf(c.image);
    // The flag decides whether alpha is stored, not the image format: the last two cases use the
    // same picture and differ only here.
    bitmap->SetTransparent(c.transparent);
    TChunkqKPn chunk(nullptr);
    chunk.storeBitmap(bitmap.get());
    ASSERT_EQ(chunk.getPictureSize(), QSize(37, 23));
    const auto back = chunk.loadBitmap();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Transparent(), c.transparent);
    if (c.transparent)
      EXPECT_EQ(back->Image().convertToFormat(QImage::Format_ARGB32), c.image);
    else
      EXPECT_EQ(rgbOnly(back->Image()), rgbOnly(c.image));
    // Decodes the payload with Qt alone, so an error shared by storeBitmap and loadBitmap cannot
    // hide.
    const QImage viaQt = QImage::fromData(chunk.getPayload().data(), "PNG");
    EXPECT_EQ(viaQt.hasAlphaChannel(), c.transparent) << "what other programs see";
  }
}

TEST_F(PNGChunk, APictureIsBoundedByTheSizeItDeclares) {
  TChunkqKPn wide(nullptr);
  // One pixel over the limit on one side only. The picture is tiny in area, so the refusal
  // concerns the side length and not the amount of memory.
  wide.getPayload().buffer() = embeddedPng(noiseImage(kMaxPictureSide + 1, 1));
  EXPECT_THROW(wide.loadBitmap(), EInvalidGraphic);
  EXPECT_EQ(wide.loadBitmap(kMaxPictureSide + 1, 1)->Width(), kMaxPictureSide + 1) << "the bound is what refused it";

  // Headers alone that ask for more than any memory: refused unread.
  TChunkqKPn huge(nullptr);
  huge.getPayload().buffer() = png::kSignature + png::ihdr(0x7FFFFFFF, 0x7FFFFFFF);
  // The size is reported exactly as the header declares it, with no clamping, so a caller must
  // check it before allocating anything from it.
  EXPECT_EQ(huge.getPictureSize(), QSize(0x7FFFFFFF, 0x7FFFFFFF));
  EXPECT_THROW(huge.loadBitmap(), EInvalidGraphic);
  // Bounds this wide let the declared size through the caller's limit, yet the load still has to
  // end in EInvalidGraphic.
  EXPECT_THROW(huge.loadBitmap(0x7FFFFFFF, 0x7FFFFFFF), EInvalidGraphic) << "the decoder's own bounds still hold";

  // Each payload fails at a different stage. The header cut to 20 bytes keeps the 8 byte
  // signature, the chunk length, the chunk type and the width, and ends before the height; the
  // last entry has a valid header but no IDAT.
  const struct {
    const char* name;
    QByteArray payload;
  } damaged[] = {
      {"no PNG", "not a picture at all, but long enough"},
      {"a zero width", png::kSignature + png::ihdr(0, 4)},
      {"a header cut short", (png::kSignature + png::ihdr(4, 4)).left(20)},
      {"no image data", png::kSignature + png::ihdr(4, 4) + png::chunk("IEND", {})},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.name);
    TChunkqKPn chunk(nullptr);
    chunk.getPayload().buffer() = c.payload;
    EXPECT_THROW(chunk.loadBitmap(), EInvalidGraphic);
  }
  // Empty is not treated as damaged: it gives null where the payloads above throw, so callers have
  // to handle a bitmap, null and an exception.
  TChunkqKPn empty(nullptr);
  EXPECT_EQ(empty.getPictureSize(), std::nullopt);
  EXPECT_EQ(empty.loadBitmap(), nullptr) << "an empty chunk holds no picture";
}

} // namespace
} // namespace ol::test
