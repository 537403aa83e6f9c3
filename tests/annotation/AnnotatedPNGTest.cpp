// A page's annotations in a PNG file and back: every kind of annotation and
// every field, the pictures of picture annotations, the chunk order checked
// by walking the file, outside readers, a file of 1500 annotations with a
// picture chunk over 8 MB, and hand-made files that are damaged or hostile.
#include "annotation/uPageCost.h"
#include "tests/annotation/AnnotationFixture.h"
#include "tests/annotation/ChunkTestUtil.h"
#include "tests/support/TestUtil.h"

#include <QTemporaryDir>

namespace ol::test {
namespace {

// Collects the annotations a test saves. vOwned keeps them alive and vShapes lists the same ones
// in the order they were added; the tests index chunks and loaded annotations by that order, so
// both lists have to grow and be cleared together.
class AnnotatedPNG : public AnnotationTest {
protected:
  static void SetUpTestSuite() { registerAnnotationChunks(); }

  TQKShape* add(const TAnnotationSettings& s) {
    vOwned.push_back(make(s));
    vShapes.push_back(vOwned.back().get());
    return vShapes.back();
  }
  // A shape alone of one type.
  TQKShape* addShape(uint8_t type, TRect r) {
    TAnnotationSettings s = defaultSettings(r);
    s.text.bVisible = s.line.bVisible = false;
    s.shape.nShapeType = type;
    return add(s);
  }

  std::vector<std::unique_ptr<TQKShape>> vOwned;
  std::vector<TQKShape*> vShapes;
};

// Left half transparent (value 0), right half opaque noise, and one opaque
// pixel of the transparent colour.
std::unique_ptr<TBitmap> transparentPicture() {
  QImage image = noiseImage(12, 10, QImage::Format_ARGB32, 3);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, x < 6 ? 0u : (image.pixel(x, y) | 0xFF000000u));
  // Column 8 lies in the opaque half, and the colour is the one set as transparent below. Code
  // that told transparent pixels by their colour alone, and not by their value 0, would lose this
  // one.
  image.setPixel(8, 4, qRgba(255, 0, 255, 255));
  auto picture = bitmapOf(image);
  picture->SetTransparent(true);
  picture->SetTransparentColor(clFuchsia);
  return picture;
}

// Two strokes that differ in colour, width and number of points, so that fields swapped between
// strokes, or strokes swapped with each other, show in the comparison.
TDrawing sampleDrawing() {
  TDrawing d;
  d.rect = TRect(300, 40, 340, 90);
  TInk pen;
  pen.color = clBlue;
  pen.nWidth = 5;
  pen.vPoints = {{2, 3}, {30, 40}, {35, 2}};
  TInk eraser;
  eraser.color = 0xFBFBFB;
  eraser.nKind = 2;
  eraser.nWidth = 9;
  eraser.vPoints = {{10, 10}, {12, 30}};
  d.vInks = {pen, eraser};
  return d;
}

TEST_F(AnnotatedPNG, EveryKindOfAnnotationComesBackFieldByFieldWithItsPicture) {
  addShape(0, TRect(10, 10, 60, 40));
  TAnnotationSettings ellipse = defaultSettings(TRect(80, 20, 20, 70)); // drawn inside out
  ellipse.bSelected = true;
  ellipse.strName = QStringLiteral("Ellipse \u00e9\u4e2d");
  ellipse.shape.nShapeType = 1;
  ellipse.shape.bFilled = false;
  ellipse.text.strText = QStringLiteral("Two\nlines");
  ellipse.text.nAlignment = 2;
  ellipse.text.bBold = ellipse.text.bItalic = true;
  ellipse.number.bVisible = true;
  ellipse.nNumberPosition = 3;
  ellipse.line.nPenWidth = 7;
  add(ellipse);
  TAnnotationSettings freehand = defaultSettings(sampleDrawing().rect);
  freehand.text.bVisible = freehand.line.bVisible = false;
  freehand.shape.nShapeType = 3;
  freehand.shape.drawing = sampleDrawing();
  add(freehand);
  TQKShape* blended = addShape(0, TRect(-30, -20, 10, 5)); // past the left and top edges
  const auto picture = transparentPicture();
  ASSERT_TRUE(blended->getShapeObject()->setPicture(picture.get()));
  // Must come back without a picture, and must not take the one of annotation 5, which follows it
  // in the file.
  addShape(4, TRect(100, 100, 120, 120)); // a picture annotation that lost its picture
  TQKShape* fixed = addShape(0, TRect(200, 150, 208, 158));
  const auto cursor = bitmapOf(noiseImage(8, 16, QImage::Format_RGB32, 5));
  ASSERT_TRUE(fixed->getShapeObject()->setFixedPicture(cursor.get()));
  TAnnotationSettings none = defaultSettings(TRect(150, 10, 190, 50));
  none.shape.nShapeType = 2;
  none.number.bVisible = true;
  add(none);

  std::vector<TAnnotationSettings> expected;
  // Taken after the pictures are set, so that whatever setPicture and setFixedPicture change in
  // the settings belongs to the expected values. The selection is not expected back, though the
  // ellipse is selected while it is saved.
  for (TQKShape* shape : vShapes) {
    expected.emplace_back();
    shape->exportSettings(expected.back());
    expected.back().bSelected = false;
  }
  // copy() takes the pixels themselves, so that a change made in place while saving shows against
  // it.
  const QImage pictureBefore = blended->getShapeObject()->getPicture()->Image().copy();

  TPngImage png;
  const QImage flattened = noiseImage(400, 200, QImage::Format_RGB32, 9);
  png.AssignImage(flattened);
  // Begins at -30, -20, where the blended annotation reaches past the page, and is 400 by 200 like
  // the flattened picture. The difference picture is smaller, 380 by 180, and has to keep its own
  // size.
  const TRect rcImage(-30, -20, 370, 180);
  const auto difference = bitmapOf(noiseImage(380, 180, QImage::Format_RGB32, 11));
  ASSERT_TRUE(addAnnotationChunks(png, rcImage, vShapes, *difference));
  EXPECT_EQ(blended->getShapeObject()->getPicture()->Image(), pictureBefore) << "saving leaves the picture alone";

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("annotated.png"));
  png.SaveToFile(path);
  TPngImage read;
  read.LoadFromFile(path);
  const TAnnotationContent content = readAnnotationChunks(read);

  EXPECT_EQ(content.rcImage, rcImage);
  ASSERT_TRUE(content.pDifference);
  EXPECT_EQ(rgbOnly(content.pDifference->Image()), rgbOnly(difference->Image()));
  EXPECT_EQ(content.nUnreadable, 0);
  ASSERT_EQ(content.vAnnotations.size(), vShapes.size());
  for (size_t i = 0; i < vShapes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(content.vAnnotations[i].strRecord.settings, expected[i]);
    // Indexes follow the order of adding: 3 is the blended picture and 5 the fixed one; 4 is of a
    // picture kind but has none.
    EXPECT_EQ(bool(content.vAnnotations[i].pPicture), i == 3 || i == 5);
  }

  const TBitmap& blendedBack = *content.vAnnotations[3].pPicture;
  EXPECT_TRUE(blendedBack.Transparent());
  EXPECT_EQ(blendedBack.Image().convertToFormat(QImage::Format_ARGB32), pictureBefore)
      << "transparent pixels 0, the rest opaque, the opaque pixel of the transparent colour too";
  const TBitmap& fixedBack = *content.vAnnotations[5].pPicture;
  EXPECT_FALSE(fixedBack.Transparent());
  EXPECT_EQ(rgbOnly(fixedBack.Image()), rgbOnly(cursor->Image()));

  // Applied to new annotations they are the saved ones again.
  for (size_t i = 0; i < vShapes.size(); ++i) {
    SCOPED_TRACE(i);
    TQKShape shape(&page);
    content.vAnnotations[i].applyTo(shape);
    TAnnotationSettings again;
    shape.exportSettings(again);
    EXPECT_EQ(again, expected[i]);
    const TBitmap* mine = shape.getShapeObject()->getPicture();
    const TBitmap* saved = vShapes[i]->getShapeObject()->getPicture();
    ASSERT_EQ(bool(mine), bool(saved));
    if (mine) EXPECT_EQ(rgbOnly(mine->Image()), rgbOnly(saved->Image()));
  }
  EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), flattened) << "any viewer shows the flattened picture";
}

TEST_F(AnnotatedPNG, TheFileHoldsTheChunksInTheirOrder) {
  addShape(0, TRect(10, 10, 60, 40));
  TQKShape* pictured = addShape(0, TRect(5, 5, 9, 9));
  const auto picture = bitmapOf(noiseImage(4, 4));
  pictured->getShapeObject()->setPicture(picture.get());
  addShape(1, TRect(20, 20, 30, 30));

  TPngImage png;
  png.AssignImage(noiseImage(64, 48));
  const TRect rcImage(0, 0, 64, 48);
  const auto difference = bitmapOf(QImage(64, 48, QImage::Format_RGB32));
  // A QImage made from a size alone has undefined pixels; the check for zero further down needs
  // real zeros.
  difference->Image().fill(0);
  ASSERT_TRUE(addAnnotationChunks(png, rcImage, vShapes, *difference));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("order.png"));
  png.SaveToFile(path);
  const QByteArray file = readFile(path);

  const auto raw = png::walk(file);
  // Two chunks of the picture itself, three texts, then four qKIn (the crop record and one for
  // each of the three annotations) and two qKPn (the difference first, then the one annotation
  // picture).
  ASSERT_EQ(png::types(raw), QStringList({"IHDR", "IDAT", "zTXt", "zTXt", "zTXt", "qKIn", "qKIn", "qKIn", "qKIn",
                                          "qKPn", "qKPn", "IEND"}));
  for (const auto& c : raw)
    EXPECT_TRUE(c.crcOk) << c.type.constData();
  // With the order above this ends at 2, so the crop record is chunk 5, the annotation records are
  // 6 to 8, the difference is 9 and the annotation's picture 10.
  size_t first = 0;
  while (first < raw.size() && raw[first].type != "zTXt")
    ++first;
  const char* keywords[] = {"VERSION", "CREATOR", "KARFEL"};
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(raw[first + size_t(i)].data.startsWith(QByteArray(keywords[i]) + QByteArray(2, '\0')))
        << keywords[i] << ": keyword, separator, compression method 0";
  const size_t cropAt = first + 3;
  // A kind byte of 2, then Left, Top, Right and Bottom as 32-bit numbers, low byte first: 40000000
  // is 64 and 30000000 is 48.
  EXPECT_EQ(raw[cropAt].data, QByteArray(1, '\2') + QByteArray::fromHex("00000000000000004000000030000000"));
  for (size_t i = 0; i < vShapes.size(); ++i) {
    // The expected bytes come from a fresh export of the annotation, so this checks the kind byte
    // 1 and the place of the record rather than the layout that toBytes makes.
    TAnnotationStruct record;
    vShapes[i]->exportSettings(record.settings);
    EXPECT_EQ(raw[cropAt + 1 + i].data, QByteArray(1, '\1') + record.toBytes()) << i;
  }
  const QImage plain = QImage::fromData(raw[cropAt + 4].data, "PNG");
  EXPECT_EQ(plain.size(), QSize(64, 48));
  EXPECT_EQ(plain.pixel(10, 10) & 0xFFFFFF, 0u) << "a difference of nothing is all zero";
  EXPECT_EQ(QImage::fromData(raw[cropAt + 5].data, "PNG").convertToFormat(QImage::Format_RGB32),
            noiseImage(4, 4).convertToFormat(QImage::Format_RGB32));

  // The private names mark public chunks to pngcheck, which stops at the
  // first; everything before it passes.
  const RunResult check = runProgram(QStringLiteral("pngcheck"), {QStringLiteral("-v"), path});
  EXPECT_TRUE(check.out.contains("keyword: KARFEL")) << check.out.constData();
  EXPECT_TRUE(check.out.contains("chunk qKIn")) << check.out.constData();
  EXPECT_FALSE(check.out.contains("CRC")) << check.out.constData();
}

// What other programs find in the picture chunk of a transparent picture:
// its transparent pixels (value 0) in its transparent colour at alpha 0, all
// others opaque, whichever format the picture is held in.
TEST_F(AnnotatedPNG, ATransparentPictureIsStoredWithItsTransparentPixelsInItsColourAtAlphaZero) {
  const QRgb colour = qRgb(10, 200, 30), fuchsiaSeen = qRgba(255, 0, 255, 0);
  // Pixel 3 tells the formats apart. 0x12000000 is plain black to RGB32, whose fourth byte is not
  // part of the colour, so it counts as value 0; to ARGB32 it is black at alpha 0x12, which is not
  // value 0, and is stored opaque as 0xFF000000. In 24 bits black has no alpha left and is value 0
  // again.
  const struct {
    const char* name;
    QImage::Format format;
    // The last pixel's value, and what the file holds for it.
    QRgb last;
    QRgb stored;
  } cases[] = {
      {"opaque 32-bit: the fourth byte is no alpha", QImage::Format_RGB32, 0x12000000u, fuchsiaSeen},
      {"32-bit with alpha: black at a little alpha is no value 0", QImage::Format_ARGB32, 0x12000000u, 0xFF000000u},
      {"24-bit", QImage::Format_BGR888, 0xFF000000u, fuchsiaSeen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture; without this the shapes of earlier cases would be saved again.
    vOwned.clear();
    vShapes.clear();
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, 0u);
    image.setPixel(1, 0, colour | 0xFF000000u);
    image.setPixel(2, 0, qRgba(255, 0, 255, 255));
    image.setPixel(3, 0, c.last);
    // Reinterpreting keeps the bits, 0x12 in the fourth byte included; convertToFormat would write
    // 0xFF there and the case would lose its point.
    if (c.format == QImage::Format_RGB32)
      image.reinterpretAsFormat(QImage::Format_RGB32);
    else if (c.format != QImage::Format_ARGB32)
      image = image.convertToFormat(c.format);
    auto picture = bitmapOf(image);
    picture->SetTransparent(true);
    picture->SetTransparentColor(clFuchsia);
    TQKShape* shape = addShape(0, TRect(10, 10, 14, 11));
    ASSERT_TRUE(shape->getShapeObject()->setPicture(picture.get()));
    const QImage before = shape->getShapeObject()->getPicture()->Image().copy();

    TPngImage png;
    png.AssignImage(noiseImage(40, 20, QImage::Format_RGB32, 9));
    const auto difference = bitmapOf(noiseImage(40, 20, QImage::Format_RGB32, 11));
    ASSERT_TRUE(addAnnotationChunks(png, TRect(0, 0, 40, 20), vShapes, *difference));
    EXPECT_EQ(shape->getShapeObject()->getPicture()->Image(), before) << "saving leaves the picture alone";
    QByteArray embedded;
    // The difference has a qKPn chunk of its own ahead of the picture's, so the last one found is
    // the wanted one.
    for (const auto& chunk : png::walk(pngBytes(png)))
      if (chunk.type == "qKPn") embedded = chunk.data;
    const QImage seen = QImage::fromData(embedded, "PNG").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(seen.size(), QSize(4, 1));
    EXPECT_EQ(seen.pixel(0, 0), fuchsiaSeen);
    EXPECT_EQ(seen.pixel(1, 0), colour | 0xFF000000u);
    EXPECT_EQ(seen.pixel(2, 0), qRgba(255, 0, 255, 255)) << "an opaque pixel of the transparent colour stays opaque";
    EXPECT_EQ(seen.pixel(3, 0), c.stored);
  }
}

TEST_F(AnnotatedPNG, ManyAnnotationsAndAPictureChunkOverEightMegabytesAreAllKept) {
  // libpng's defaults would silently drop chunks past 1000 and any over 8 MB.
  for (int i = 0; i < 1500; ++i)
    addShape(uint8_t(i % 2), TRect(i, i, i + 20, i + 10));
  TQKShape* big = addShape(0, TRect(0, 0, 1700, 1700));
  // Noise hardly compresses: 1700 x 1700 pixels of three colour bytes are 8,670,000 bytes, which
  // keeps the chunk over 8,000,000 once it is packed.
  const auto picture = bitmapOf(noiseImage(1700, 1700, QImage::Format_RGB32, 21));
  big->getShapeObject()->setPicture(picture.get());

  TPngImage png;
  png.AssignImage(noiseImage(16, 16));
  const auto difference = bitmapOf(noiseImage(16, 16));
  ASSERT_TRUE(addAnnotationChunks(png, TRect(0, 0, 16, 16), vShapes, *difference));
  const QByteArray file = pngBytes(png);
  // The last chunk but one, before IEND, is the picture of the annotation added last.
  EXPECT_GT(png::walk(file)[size_t(png::walk(file).size() - 2)].data.size(), 8000000);

  const TAnnotationContent content = readAnnotationChunks(*pngFrom(file));
  ASSERT_EQ(content.vAnnotations.size(), 1501u);
  EXPECT_EQ(content.vAnnotations[1499].strRecord.settings.shape.rect, TRect(1499, 1499, 1519, 1509));
  ASSERT_TRUE(content.vAnnotations[1500].pPicture);
  EXPECT_EQ(rgbOnly(content.vAnnotations[1500].pPicture->Image()), rgbOnly(picture->Image()));
}

// Takes what is written to it and cannot seek, as a pipe.
class SequentialSink final : public QIODevice {
public:
  SequentialSink() { open(QIODevice::WriteOnly); }
  // QIODevice::seek refuses a sequential device, so a writer cannot go back to fill in a chunk's
  // length and has to know it before the data.
  bool isSequential() const override { return true; }
  QByteArray bytes;

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 n) override {
    bytes.append(data, n);
    return n;
  }
};

TEST_F(AnnotatedPNG, ADifferenceEncodedOnSaveIsWrittenAsOneEncodedAtOnce) {
  addShape(0, TRect(10, 10, 60, 40));
  addShape(1, TRect(20, 20, 30, 30));
  // Over a megapixel, so that its rows are compressed in pieces.
  const QImage difference = noiseImage(1100, 1000, QImage::Format_RGB32, 5);
  TPngImage eager;
  eager.AssignImage(noiseImage(1100, 1000, QImage::Format_RGB32, 6));
  TPngImage onSave;
  // The same flattened picture as in `eager`; the two files can then differ just through the way
  // the difference is encoded.
  onSave.AssignImage(eager.ToImage());
  const TRect rcImage(0, 0, 1100, 1000);
  ASSERT_TRUE(addAnnotationChunks(eager, rcImage, vShapes, ol::png::rowsOf(difference)));
  ASSERT_TRUE(addAnnotationChunksEncodedOnSave(onSave, rcImage, vShapes, ol::png::rowsOf(difference)));
  const QByteArray expected = pngBytes(eager);

  TMemoryStream memory;
  // Four bytes stand in the stream already, so a length or checksum filled in later at a position
  // counted from the stream's start, instead of the file's, would land in the wrong place.
  memory.write("lead", 4);
  onSave.SaveToStream(memory);
  EXPECT_EQ(memory.data(), "lead" + expected) << "framed in place in memory";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("streamed.png"));
  onSave.SaveToFile(path);
  EXPECT_EQ(readFile(path), expected) << "in a file";
  SequentialSink pipe;
  onSave.SaveToStream(pipe);
  EXPECT_EQ(pipe.bytes, expected) << "through a stream that cannot seek back";

  for (const auto& c : png::walk(expected))
    EXPECT_TRUE(c.crcOk) << c.type.constData();
  // Equal bytes alone would not show that the pieces make one valid picture; reading the file back
  // does.
  const TAnnotationContent content = readAnnotationChunks(*pngFrom(readFile(path)));
  ASSERT_TRUE(content.pDifference);
  EXPECT_EQ(rgbOnly(content.pDifference->Image()), rgbOnly(difference));
  EXPECT_EQ(content.vAnnotations.size(), 2u);
}

TEST_F(AnnotatedPNG, APictureThatCannotBeStoredEndsThePicturesButKeepsTheRest) {
  addShape(0, TRect(0, 0, 4, 4))->getShapeObject()->setPicture(bitmapOf(noiseImage(4, 4)).get());
  TQKShape* broken = addShape(0, TRect(0, 0, 4, 4));
  broken->getShapeObject()->setPicture(bitmapOf(noiseImage(4, 4)).get());
  broken->getShapeObject()->getPicture()->SetSize(0, 4); // an empty picture cannot be encoded
  addShape(0, TRect(0, 0, 4, 4))->getShapeObject()->setPicture(bitmapOf(noiseImage(4, 4)).get());

  TPngImage png;
  png.AssignImage(noiseImage(8, 8));
  // Pictures find their annotations by order alone. If the second were left out and the third
  // written, the second annotation would get the third's picture on reading. So the result is
  // false, and the file holds all four records, the difference and the first annotation's picture.
  EXPECT_FALSE(addAnnotationChunks(png, TRect(0, 0, 8, 8), vShapes, *bitmapOf(noiseImage(8, 8))));
  EXPECT_EQ(png::types(png::walk(pngBytes(png))), QStringList({"IHDR", "IDAT", "zTXt", "zTXt", "zTXt", "qKIn", "qKIn",
                                                               "qKIn", "qKIn", "qKPn", "qKPn", "IEND"}));

  TPngImage untouched;
  untouched.AssignImage(noiseImage(8, 8));
  TBitmap empty;
  // Here the failure is an exception, not a false result, and the count of 0 shows that no text or
  // record is left behind in the PNG.
  EXPECT_THROW(addAnnotationChunks(untouched, TRect(), vShapes, empty), Exception);
  EXPECT_EQ(untouched.Chunks().Count(), 0) << "a difference picture that cannot be stored adds nothing";
}

// ---------------------------------------------------------------- hand-made files

QByteArray qKIn(uint8_t kind, const QByteArray& payload) {
  return png::chunk("qKIn", QByteArray(1, char(kind)) + payload);
}
QByteArray qKPn(const QByteArray& payload) { return png::chunk("qKPn", payload); }

// A record told apart by its shape's left edge.
TAnnotationStruct record(int id, uint8_t type = 0) {
  // Type 0 needs nothing outside the record, type 3 holds strokes, and types 4 and 5 each take the
  // next picture chunk after the difference; the cases below count on this.
  TAnnotationStruct r;
  r.settings.bVisible = true;
  r.settings.shape.bVisible = true;
  r.settings.shape.nShapeType = type;
  r.settings.shape.rect = TRect(id, 0, id + 10, 10);
  r.settings.text.nFontSize = 11;
  r.settings.line.nPenWidth = 1;
  return r;
}
QByteArray annotation(int id, uint8_t type = 0) { return qKIn(ckAnnotation, record(id, type).toBytes()); }
QByteArray crop(const TRect& r) {
  // Built by the program's own crop record code, apart from any PNG; the payload lacks the kind
  // byte, which qKIn puts in front.
  TChunkqKIn chunk(nullptr);
  auto bound = createCropInfoChunk(&chunk);
  bound->rect = r;
  bound->write();
  return qKIn(ckCropInfo, chunk.getPayload().data());
}
// A 3 x 3 picture told apart by its seed.
QByteArray picture(uint32_t seed) { return qKPn(embeddedPng(noiseImage(3, 3, QImage::Format_RGB32, seed))); }
// 2 by 2, and so within the 4 by 4 picture that the hand-made files carry: a larger one would be
// refused.
const QByteArray kDifference = qKPn(embeddedPng(noiseImage(2, 2)));

TEST_F(AnnotatedPNG, HandMadeFilesReadAsTheirChunksSay) {
  // Whole but for its first byte, the version. As type 4 it would, if it were read after all, use
  // up the picture meant for annotation 11.
  const QByteArray version4 = qKIn(ckAnnotation, [] {
    QByteArray b = record(99, 4).toBytes();
    b[0] = 4;
    return b;
  }());
  // A drawing shown whole whose stroke reaches from corner to corner: its
  // bitmap is just within what one file may ask for.
  TAnnotationStruct bigDrawing = record(0, 3);
  // 16384 x 16384 is 268,435,456 pixels. One such drawing loads, and a second in the same file is
  // left out.
  bigDrawing.settings.shape.rect = TRect(0, 0, 16384, 16384);
  bigDrawing.settings.shape.drawing.rect = TRect(0, 0, 16384, 16384);
  bigDrawing.settings.shape.drawing.vInks = {TInk{clRed, 1, 0, {{1, 1}, {16380, 16380}}}};
  // A small bitmap crossed 600 times by the widest pen.
  TAnnotationStruct busyDrawing = record(1, 3);
  busyDrawing.settings.shape.rect = TRect(0, 0, 2048, 2048);
  busyDrawing.settings.shape.drawing.rect = TRect(0, 0, 2048, 2048);
  TInk busy{clRed, 255, 0, {}};
  // The points jump between columns 0 and 2047 and go down 3 rows at a time, to row 1797 for i =
  // 599. Each of the 599 segments thus crosses the whole width with a pen of 255, in a bitmap of
  // no more than 2048 by 2048: it is the work of painting that is too much here, not the size.
  for (int i = 0; i < 600; ++i)
    busy.vPoints.push_back({static_cast<int16_t>(i % 2 ? 2047 : 0), static_cast<int16_t>(i * 3)});
  busyDrawing.settings.shape.drawing.vInks = {busy};
  // Declared over the same area, but a few points in one corner.
  TAnnotationStruct sparseDrawing = bigDrawing;
  // Its stroke reaches no further than about 40 by 30 pixels, so it loads beside bigDrawing where
  // a second bigDrawing does not.
  sparseDrawing.settings.shape.drawing.vInks = {TInk{clRed, 5, 0, {{1, 1}, {40, 30}}}};
  // A picture that takes all a page gives its pictures.
  const QByteArray hugeDeclared =
      qKPn(png::kSignature + png::ihdr(kMaxPictureSide, quint32(kMaxPagePicturePixels / kMaxPictureSide)) +
           png::chunk("IEND", {}));

  // Pictures pair with annotations of type 4 or 5 in file order. In "pictures together within what
  // a page holds", annotation 10 takes hugeDeclared, whose header alone claims all the pixels a
  // page allows: it cannot be decoded (unreadable 1), but its size is counted. Annotation 11 with
  // picture 6 is then over the limit and left out (beyondThePage 1).
  const struct {
    const char* name;
    QByteArray chunks;
    // Empty when the file has no crop record. The record of 8 bytes gives Left 1 and Top 2 and
    // leaves Right and Bottom at 0.
    TRect rcImage;
    std::vector<int> ids;      // the annotations loaded, by id
    std::vector<int> pictures; // the seed of each one's picture, 0 for none
    // Damaged records and damaged pictures count here; an empty picture chunk does not.
    int unreadable;
    int beyondThePage = 0; // left out for what a page holds of drawings or pictures
  } cases[] = {
      {"the usual order", crop(TRect(1, 2, 3, 4)) + annotation(10) + kDifference, TRect(1, 2, 3, 4), {10}, {0}, 0},
      {"no crop record", annotation(10) + kDifference, TRect(), {10}, {0}, 0},
      {"a crop record of 8 bytes",
       qKIn(ckCropInfo, QByteArray::fromHex("0100000002000000")) + kDifference,
       TRect(1, 2, 0, 0),
       {},
       {},
       0},
      {"the last crop record before the difference counts",
       crop(TRect(1, 1, 1, 1)) + crop(TRect(2, 2, 2, 2)) + kDifference + crop(TRect(3, 3, 3, 3)),
       TRect(2, 2, 2, 2),
       {},
       {},
       0},
      {"annotations after the pictures",
       kDifference + picture(5) + annotation(10, 4) + annotation(11),
       TRect(),
       {10, 11},
       {5, 0},
       0},
      {"a record of another version is skipped and takes no picture",
       annotation(10) + version4 + annotation(11, 5) + kDifference + picture(5),
       TRect(),
       {10, 11},
       {0, 5},
       1},
      {"a cut record is skipped",
       qKIn(ckAnnotation, record(10).toBytes().chopped(1)) + annotation(11) + kDifference,
       TRect(),
       {11},
       {0},
       1},
      {"a record kind of no meaning is ignored", qKIn(7, "what") + annotation(10) + kDifference, TRect(), {10}, {0}, 0},
      {"more picture annotations than pictures",
       annotation(10, 4) + annotation(11, 5) + kDifference + picture(5),
       TRect(),
       {10, 11},
       {5, 0},
       0},
      {"more pictures than picture annotations",
       annotation(10, 4) + kDifference + picture(5) + picture(6),
       TRect(),
       {10},
       {5},
       0},
      {"an empty picture keeps its place",
       annotation(10, 4) + annotation(11, 4) + kDifference + qKPn({}) + picture(6),
       TRect(),
       {10, 11},
       {0, 6},
       0},
      {"a picture wider than a page takes leaves its annotation out, and the next keeps its own",
       annotation(10, 4) + annotation(11, 4) + kDifference + qKPn(embeddedPng(noiseImage(kMaxPictureSide + 1, 1))) +
           picture(6),
       TRect(),
       {11},
       {6},
       0,
       1},
      {"a damaged picture keeps its place",
       annotation(10, 4) + annotation(11, 4) + kDifference + qKPn(embeddedPng(noiseImage(3, 3)).chopped(20)) +
           picture(6),
       TRect(),
       {10, 11},
       {0, 6},
       1},
      {"pictures together within what a page holds",
       annotation(10, 4) + annotation(11, 4) + kDifference + hugeDeclared + picture(6),
       TRect(),
       {10},
       {0},
       1,
       1},
      {"drawings together within what a page holds",
       qKIn(ckAnnotation, bigDrawing.toBytes()) + qKIn(ckAnnotation, bigDrawing.toBytes()) + kDifference,
       TRect(),
       {0},
       {0},
       0,
       1},
      {"a drawing that is too much work to paint",
       qKIn(ckAnnotation, busyDrawing.toBytes()) + kDifference,
       TRect(),
       {},
       {},
       0,
       1},
      {"the bounds a drawing declares cost only what its strokes reach",
       qKIn(ckAnnotation, bigDrawing.toBytes()) + qKIn(ckAnnotation, sparseDrawing.toBytes()) + kDifference,
       TRect(),
       {0, 0},
       {0, 0},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto png = pngFrom(png::rgbFile(4, 4, c.chunks));
    const TAnnotationContent content = readAnnotationChunks(*png);
    ASSERT_TRUE(content.pDifference);
    EXPECT_EQ(rgbOnly(content.pDifference->Image()), rgbOnly(noiseImage(2, 2)));
    EXPECT_EQ(content.rcImage, c.rcImage);
    EXPECT_EQ(content.nUnreadable, c.unreadable);
    EXPECT_EQ(content.nOverDrawings + content.nOverPictures, c.beyondThePage);
    EXPECT_TRUE(content.vDrawingOrder.empty()) << "no file here keeps a drawing order";
    std::vector<int> ids, pictures;
    for (const TLoadedAnnotation& a : content.vAnnotations) {
      ids.push_back(a.strRecord.settings.shape.rect.Left);
      int seed = 0;
      // Seeds 5 and 6 are the two that the cases store. A picture matching neither leaves the seed
      // at 0 and fails the next check, so wrong pixels cannot pass for no picture.
      for (uint32_t s : {5u, 6u})
        if (a.pPicture && rgbOnly(a.pPicture->Image()) == rgbOnly(noiseImage(3, 3, QImage::Format_RGB32, s)))
          seed = int(s);
      EXPECT_TRUE(seed || !a.pPicture) << "a picture that is none of the file's";
      pictures.push_back(seed);
    }
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(pictures, c.pictures);
  }
}

// The drawing order as the file keeps it: record positions, uint32 each.
QByteArray order(std::initializer_list<uint32_t> places) {
  // Low byte first: order({2, 1}) gives 02 00 00 00 01 00 00 00. The bytes are put together by
  // hand, so that the tests do not lean on the code they check.
  QByteArray bytes;
  for (uint32_t place : places)
    for (int shift = 0; shift < 32; shift += 8)
      bytes.append(char(uint8_t(place >> shift)));
  return bytes;
}

TEST_F(AnnotatedPNG, TheDrawingOrderGoesAfterEverythingElseAndOnlyWhenItDiffers) {
  for (int i = 0; i < 4; ++i)
    addShape(uint8_t(i % 2), TRect(10 * i, 0, 10 * i + 8, 8));
  const auto difference = bitmapOf(noiseImage(48, 16));
  auto written = [&](std::span<TQKShape* const> drawingOrder) {
    TPngImage png;
    png.AssignImage(noiseImage(48, 16));
    EXPECT_TRUE(addAnnotationChunks(png, TRect(0, 0, 48, 16), vShapes, *difference, drawingOrder));
    return pngBytes(png);
  };
  const QByteArray plain = written({});
  EXPECT_EQ(written(vShapes), plain) << "drawn in the records' order, the file is as it always was";

  // Back to front by record number: 2, 0, 3, 1. The chunk holds these numbers in this sequence,
  // and not the place of each record in the drawing order, which would be 1, 3, 0, 2.
  const std::vector<TQKShape*> drawingOrder = {vShapes[2], vShapes[0], vShapes[3], vShapes[1]};
  const QByteArray file = written(drawingOrder);
  const auto chunks = png::walk(file), before = png::walk(plain);
  ASSERT_EQ(chunks.size(), before.size() + 1);
  // Leaves out IEND, the last chunk of `before`: in the new file it has moved one place on, behind
  // the drawing order.
  for (size_t i = 0; i + 1 < before.size(); ++i)
    EXPECT_EQ(chunks[i].data, before[i].data) << "every other chunk stands where it stood: " << i;
  const auto& last = chunks[chunks.size() - 2];
  EXPECT_EQ(last.type, QByteArray("qKIn"));
  EXPECT_EQ(last.data, QByteArray(1, char(ckDrawingOrder)) + order({2, 0, 3, 1}));

  const TAnnotationContent content = readAnnotationChunks(*pngFrom(file));
  ASSERT_EQ(content.vAnnotations.size(), 4u);
  EXPECT_EQ(content.vDrawingOrder, (std::vector<size_t>{2, 0, 3, 1}));
  EXPECT_TRUE(readAnnotationChunks(*pngFrom(plain)).vDrawingOrder.empty());
}

TEST_F(AnnotatedPNG, AKeptDrawingOrderCountsOnlyWhenItNamesEveryRecordOnce) {
  const QByteArray three = annotation(10) + annotation(11) + annotation(12) + kDifference;
  // Its last byte is missing, so the record cannot be read, but it still counts as record 1 for
  // the drawing order.
  const QByteArray unreadable = qKIn(ckAnnotation, record(11).toBytes().chopped(1));
  // An order with a fault is dropped whole, as the empty lists show; nothing in it is repaired. In
  // the last case the order is 2, 1, 0 and record 1 did not load: its place falls away, record 2
  // is now loaded annotation 1, and the result is 1, 0.
  const struct {
    const char* name;
    QByteArray chunks;
    std::vector<size_t> drawingOrder; // places in the loaded annotations, back to front
  } cases[] = {
      {"a whole reordering", three + qKIn(ckDrawingOrder, order({1, 2, 0})), {1, 2, 0}},
      {"one place too few", three + qKIn(ckDrawingOrder, order({1, 0})), {}},
      {"one place too many", three + qKIn(ckDrawingOrder, order({1, 2, 0, 3})), {}},
      {"a record twice", three + qKIn(ckDrawingOrder, order({1, 1, 0})), {}},
      {"a record that is not there", three + qKIn(ckDrawingOrder, order({1, 2, 7})), {}},
      {"a place cut short", three + qKIn(ckDrawingOrder, order({1, 2, 0}).chopped(1)), {}},
      {"the first of two orders counts",
       three + qKIn(ckDrawingOrder, order({2, 1, 0})) + qKIn(ckDrawingOrder, order({0, 1, 2})),
       {2, 1, 0}},
      {"a record that did not load leaves no place",
       annotation(10) + unreadable + annotation(12) + kDifference + qKIn(ckDrawingOrder, order({2, 1, 0})),
       {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TAnnotationContent content = readAnnotationChunks(*pngFrom(png::rgbFile(4, 4, c.chunks)));
    EXPECT_EQ(content.vDrawingOrder, c.drawingOrder);
    EXPECT_GE(content.vAnnotations.size(), 2u) << "the records are read as ever";
  }
}

TEST_F(AnnotatedPNG, AFileWithoutItsPlainPictureLoadsNothing) {
  // The first qKPn stands for the difference, whatever is in it. In the second case it is empty,
  // and picture 5 after it must not be taken in its place.
  const QByteArray cases[] = {
      crop(TRect(1, 2, 3, 4)) + annotation(10),
      crop(TRect(1, 2, 3, 4)) + annotation(10) + qKPn({}) + picture(5),
  };
  for (const QByteArray& chunks : cases) {
    const TAnnotationContent content = readAnnotationChunks(*pngFrom(png::rgbFile(4, 4, chunks)));
    EXPECT_FALSE(content.pDifference);
    EXPECT_TRUE(content.vAnnotations.empty());
  }
}

TEST_F(AnnotatedPNG, AFileWhosePlainPictureCannotBeRebuiltIsRefused) {
  // The file's own picture is 4 by 4, so 5 by 4 and 4 by 5 are each one pixel too large. The huge
  // size is a header with no image data behind it. The first far rectangle starts at -16,777,217,
  // one pixel beyond 2 to the power of 24; the other ends at the largest signed 32-bit number.
  const struct {
    const char* name;
    QByteArray chunks;
  } cases[] = {
      {"a difference wider than the picture", annotation(10) + qKPn(embeddedPng(noiseImage(5, 4)))},
      {"a difference higher than the picture", annotation(10) + qKPn(embeddedPng(noiseImage(4, 5)))},
      {"a difference declaring a huge size", qKPn(png::kSignature + png::ihdr(0x7FFFFFFF, 0x7FFFFFFF))},
      {"a damaged difference", qKPn("not a picture at all, but long enough")},
      {"a picture rectangle far away", crop(TRect(-(1 << 24) - 1, 0, 0, 0)) + kDifference},
      {"a picture rectangle far away on the other side", crop(TRect(0, 0, 0, INT32_MAX)) + kDifference},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto png = pngFrom(png::rgbFile(4, 4, c.chunks));
    EXPECT_THROW(readAnnotationChunks(*png), EInvalidGraphic);
  }
  // The counterpart: 4 by 4 in a 4 by 4 file must pass, which shows that the refusals above are
  // not due to the way the files are made.
  EXPECT_NO_THROW(readAnnotationChunks(*pngFrom(png::rgbFile(4, 4, qKPn(embeddedPng(noiseImage(4, 4)))))))
      << "a difference as large as the picture is what the writer makes";
}

// ---------------------------------------------------------------- what a page costs

TEST_F(AnnotatedPNG, TheSurveyOfAWrittenFileCountsWhatTheReaderTakesBeforeDecodingIt) {
  addShape(0, TRect(10, 10, 60, 40));
  const auto first = bitmapOf(noiseImage(300, 200, QImage::Format_RGB32, 4));
  addShape(4, TRect(5, 5, 305, 205))->getShapeObject()->setPicture(first.get());
  const auto second = bitmapOf(noiseImage(50, 40, QImage::Format_RGB32, 5));
  addShape(5, TRect(400, 300, 450, 340))->getShapeObject()->setFixedPicture(second.get());
  TQKShape* drawn = addShape(3, TRect(300, 40, 340, 90));
  drawn->getShapeObject()->setDrawing(sampleDrawing());
  // The bitmap's size is the expected number further down, so the test has to stop here if there
  // is none.
  ASSERT_NE(drawn->getShapeObject()->getDrawingBitmap(), nullptr);

  TPngImage png;
  png.AssignImage(noiseImage(640, 480));
  // Smaller than the 640 by 480 picture, so that a survey which took the picture's size for the
  // difference would be found out.
  const auto difference = bitmapOf(QImage(600, 450, QImage::Format_RGB32));
  difference->Image().fill(0);
  ASSERT_TRUE(addAnnotationChunks(png, TRect(0, 0, 600, 450), vShapes, *difference));
  const QByteArray file = pngBytes(png);
  QBuffer device;
  device.setData(file);
  ASSERT_TRUE(device.open(QIODevice::ReadOnly));
  const TPageCost cost = surveyPngCost(device);
  // The survey reads from the device and puts it back, so that a loader can go on with the same
  // device.
  EXPECT_EQ(device.pos(), 0) << "the device is left where it was";
  ASSERT_TRUE(cost.bKnown);
  EXPECT_EQ(QSize(cost.nWidth, cost.nHeight), QSize(640, 480));
  EXPECT_EQ(cost.nDifferencePixels, 600 * 450);
  // What the reader decodes and the drawing bitmap the annotation makes.
  const TAnnotationContent read = readAnnotationChunks(*pngFrom(file));
  // Counted from the pictures the reader really made: 300 x 200 + 50 x 40 = 62,000.
  int64_t decoded = 0;
  for (const TLoadedAnnotation& a : read.vAnnotations)
    if (a.pPicture) decoded += int64_t(a.pPicture->Width()) * a.pPicture->Height();
  EXPECT_EQ(decoded, 300 * 200 + 50 * 40);
  EXPECT_EQ(cost.nPicturePixels, decoded);
  const TBitmap* drawing = drawn->getShapeObject()->getDrawingBitmap();
  EXPECT_EQ(cost.nDrawingPixels, int64_t(drawing->Width()) * drawing->Height());
  // The annotations may grow the page's content to half as much again as
  // the picture and 1024 pixels more each way: its canvas and flattened page
  // are counted that large.
  const int64_t grownCanvas = int64_t(640 + 320 + 1024 + kCanvasMargin) * (480 + 240 + 1024 + kCanvasMargin);
  // Without the margin that is 640 + 320 + 1024 = 1984 by 480 + 240 + 1024 = 1744. No annotation
  // here reaches past the picture: the survey counts the most that is allowed and not what the
  // annotations need.
  EXPECT_EQ(cost.nContentPixels, grownCanvas);
  // Four bytes a pixel. The annotation pictures count twice, 2 x 62,000 pixels or 496,000 bytes,
  // the difference and the drawing bitmap once each.
  EXPECT_EQ(cost.bytes(), 4 * (kPictureSizedBitmaps * int64_t(640 + kCanvasMargin) * (480 + kCanvasMargin) +
                               (kContentSizedBitmaps + kAnnotatedContentBitmaps) * grownCanvas + 600 * 450 +
                               2 * decoded + cost.nDrawingPixels));
  EXPECT_TRUE(cost.bNative);
  EXPECT_EQ(refusalOf(cost), prNone);

  // Bytes that are no PNG cost nothing known.
  QBuffer other;
  other.setData(QByteArray("GIF89a and more"));
  ASSERT_TRUE(other.open(QIODevice::ReadOnly));
  EXPECT_FALSE(surveyPngCost(other).bKnown);
}

// Hand-made files whose pictures the reader pairs with its picture
// annotations in turn, a picture that is no PNG included: what the survey
// counts before decoding is what the reader then decodes, picture by
// picture, and the drawings it takes.
TEST_F(AnnotatedPNG, TheSurveyPairsPicturesAsTheReaderDoes) {
  // A drawing over nearly all a page gives its drawings: a picture
  // annotation with a stroke of its own after it is left out for that.
  TAnnotationStruct bigDrawing = record(1, 3);
  bigDrawing.settings.shape.rect = TRect(0, 0, 16384, 16384);
  bigDrawing.settings.shape.drawing.rect = TRect(0, 0, 16384, 16384);
  bigDrawing.settings.shape.drawing.vInks = {TInk{clRed, 1, 0, {{1, 1}, {16380, 16380}}}};
  // A picture annotation with a stroke of its own. The stroke puts it over the drawing limit after
  // bigDrawing, but it still uses up its picture chunk; a survey which let it take none would pair
  // the later pictures one place off.
  TAnnotationStruct strokedPicture = record(2, 4);
  strokedPicture.settings.shape.rect = TRect(2, 0, 202, 200);
  strokedPicture.settings.shape.drawing.rect = TRect(0, 0, 200, 200);
  strokedPicture.settings.shape.drawing.vInks = {TInk{clRed, 5, 0, {{1, 1}, {190, 190}}}};
  const QByteArray drawingThenStroked =
      qKIn(ckAnnotation, bigDrawing.toBytes()) + qKIn(ckAnnotation, strokedPicture.toBytes());
  const QByteArray noPng = qKPn("no picture at all, though long enough to be read as one");
  const auto blank = [](int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(qRgb(90, 160, 40));
    return qKPn(embeddedPng(image));
  };
  const QByteArray blank2048 = blank(2048);
  const struct {
    const char* name;
    QByteArray chunks;
    std::vector<int> pictureSides; // the sides of the pictures the reader decodes, in order
  } cases[] = {
      // The stroked picture annotation takes the chunk that is no PNG and is
      // left out; the next one takes the 1024 x 1024 picture.
      {"a chunk that is no PNG before the picture",
       drawingThenStroked + annotation(3, 4) + kDifference + noPng + blank(1024),
       {1024}},
      {"four pictures after a chunk that is no PNG",
       drawingThenStroked + annotation(3, 4) + annotation(4, 4) + annotation(5, 5) + annotation(6, 4) + kDifference +
           noPng + blank2048 + blank2048 + blank2048 + blank2048,
       {2048, 2048, 2048, 2048}},
      {"an empty picture chunk", annotation(3, 4) + annotation(4, 4) + kDifference + qKPn({}) + blank(300), {300}},
      {"a record that cannot be read takes no picture",
       qKIn(ckAnnotation, record(3, 4).toBytes().chopped(1)) + annotation(4, 5) + kDifference + blank(200),
       {200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray file = png::rgbFile(4, 4, c.chunks);
    QBuffer device;
    device.setData(file);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    const TPageCost cost = surveyPngCost(device);
    const TAnnotationContent content = readAnnotationChunks(*pngFrom(file));
    std::vector<int> sides;
    int64_t decoded = 0, drawings = 0;
    for (const TLoadedAnnotation& a : content.vAnnotations) {
      TQKShape shape(nullptr);
      a.applyTo(shape);
      if (const TBitmap* drawing = shape.getShapeObject()->getDrawingBitmap())
        drawings += int64_t(drawing->Width()) * drawing->Height();
      // Comes after the drawing is counted, since an annotation without a picture still adds the
      // pixels of its strokes.
      if (!a.pPicture) continue;
      sides.push_back(a.pPicture->Width());
      decoded += int64_t(a.pPicture->Width()) * a.pPicture->Height();
    }
    EXPECT_EQ(sides, c.pictureSides);
    EXPECT_EQ(cost.nPicturePixels, decoded);
    EXPECT_EQ(cost.nDrawingPixels, drawings);
  }
}

// The rule for how far annotations may grow a page: half as much again as
// the larger picture and 1024 pixels more each way, and never a canvas
// larger than one bitmap; the survey counts the largest canvas it allows.
TEST(AnnotationReach, APageGrowsAsFarAsTheRuleAllowsAndItsCanvasFitsOneBitmap) {
  // For a side of 3000 the reach is 3000 + 1500 + 1024 = 5524 to the right and down, and 2524 past
  // 0 to the left and up: 5524 is admitted, 5525 and -2525 are not. For 10300 it is 16474, so an
  // annotation ending at 16400 is within it, but the canvas of 16450 by 16450 with its margin
  // would take about 270.6 million pixels, more than one bitmap holds.
  const struct {
    const char* name;
    int width, height; // the flattened and plain picture
    TRect annotation;
    bool admitted;
  } cases[] = {
      {"inside the picture", 3000, 3000, TRect(100, 100, 200, 200), true},
      {"to the edge of the reach", 3000, 3000, TRect(5000, 5000, 5524, 5524), true},
      {"one pixel past it", 3000, 3000, TRect(5000, 5000, 5525, 5400), false},
      {"far left and up", 3000, 3000, TRect(-2525, -2524, 0, 0), false},
      {"within the reach of a large picture", 10300, 10300, TRect(14000, 100, 14400, 400), true},
      {"within its reach, but the canvas past one bitmap", 10300, 10300, TRect(16000, 16000, 16400, 16400), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case, so that no annotation admitted earlier can change the answer. The two
    // pairs are the flattened and the plain picture, here of one size.
    TAnnotationReach reach(c.width, c.height, c.width, c.height);
    EXPECT_EQ(reach.admit(c.annotation), c.admitted);
    const int64_t largest = TAnnotationReach::largestCanvasPixels(c.width, c.height, c.width, c.height);
    EXPECT_LE(largest, kMaxBitmapPixels);
    if (c.admitted) {
      // The canvas spans the picture, which begins at 0, and the annotation: a negative Left or
      // Top widens it, a positive one does not.
      const int64_t w = std::max<int64_t>(c.width, c.annotation.Right) - std::min(0, c.annotation.Left);
      const int64_t h = std::max<int64_t>(c.height, c.annotation.Bottom) - std::min(0, c.annotation.Top);
      EXPECT_LE((w + kCanvasMargin) * (h + kCanvasMargin), largest) << "the survey counts no less";
    }
  }
}

TEST(PageCost, APictureIsShownWhenItsCanvasFitsOneBitmap) {
  // 16384 + 50 wide, the tallest canvas one bitmap holds is 16334 rows.
  const int widest = kMaxPictureSide, tallest = int(kMaxBitmapPixels / (widest + kCanvasMargin)) - kCanvasMargin;
  // The margin is counted in: 1 x 5,000,000 fits as 51 x 5,000,050, about 255 million pixels,
  // while 16384 x 16384 comes to 16434 x 16434, about 270 million, and does not. 1920 x 130000
  // fits although it is far higher than kMaxPictureSide: the number of pixels decides, not the
  // length of a side.
  const struct {
    int64_t width, height;
    bool fits;
  } cases[] = {
      {1920, 1080, true},    {widest, tallest, true}, {widest, tallest + 1, false},
      {16384, 16384, false}, {1920, 130000, true},    {1, kMaxBitmapPixels, false},
      {0, 10, false},        {10, -1, false},         {1, 5000000, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pagePictureFits(c.width, c.height), c.fits) << c.width << " x " << c.height;
    // costOfPicture takes int, so a width beyond it is cut to INT32_MAX. An empty or negative size
    // does not fit, yet it must not be refused as too large, hence the second half of the
    // condition.
    EXPECT_EQ(refusalOf(costOfPicture(int(std::min<int64_t>(c.width, INT32_MAX)), int(c.height))) == prPictureTooLarge,
              !c.fits && c.width > 0 && c.height > 0)
        << c.width << " x " << c.height;
  }
}

} // namespace
} // namespace ol::test
