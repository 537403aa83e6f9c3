// Flattening a page, its four encoders, and the annotated PNG file read back
// into a new page: the round trip of every kind of annotation, the file's
// chunk order as outside readers see it, plain files, damaged files, and
// what a hidden page or a selection frame leaves in the output.
#include "tests/editor/PageFixture.h"

#include "annotation/uNumberObject.h"
#include "annotation/uPNGChunk.h"
#include "platform/vcl/BitmapMemory.h"
#include "platform/vcl/PngImage.h"
#include "tests/support/PngChunks.h"
#include "tests/support/Shots.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <limits>
#include <set>

namespace ol::test {
namespace {

namespace png = ol::test::png;

// Reduces a picture to its colours, with the fourth byte of each pixel set to FF, so comparisons
// do not depend on the alpha of the source. scanLine() detaches the copy, so the caller's image is
// not written to.
QImage rgb(const QImage& image) {
  QImage out = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<uint32_t*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      line[x] |= 0xFF000000u;
  }
  return out;
}

// Without a format Qt goes by the data itself. Data it can't decode gives a null image instead of
// an error, so callers compare the size or content.
QImage decoded(const QByteArray& bytes, const char* format = nullptr) {
  return QImage::fromData(bytes, format).convertToFormat(QImage::Format_RGB32);
}

// Left half transparent (all four bytes 0), right half opaque colours.
std::unique_ptr<TBitmap> transparentPicture() {
  // Each opaque pixel has its own colour, so a shifted or mirrored picture would be noticed. The
  // factors stay within a byte: at most 20 * 11 = 220 and 25 * 9 = 225.
  QImage image(12, 10, QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, x < 6 ? 0u : qRgba(20 * x, 25 * y, 200, 255));
  auto picture = std::make_unique<TBitmap>();
  picture->AssignImage(image);
  picture->SetTransparent(true);
  // No pixel is fuchsia, as blue is 0 or 200 here and never 255. What shows through is therefore
  // decided by the alpha values.
  picture->SetTransparentColor(clFuchsia);
  return picture;
}

// Collects the records in the order of vShapes, so two pages compare equal only if their
// annotations also come in the same order.
std::vector<TAnnotationSettings> settingsOf(const TEditForm& page) {
  std::vector<TAnnotationSettings> out;
  for (const TShapeDescriptor& d : page.vShapes) {
    out.emplace_back();
    d.pShape->exportSettings(out.back());
    // The selection is a state of the page being edited and does not survive a reopening, so it is
    // left out of the comparison.
    out.back().bSelected = false;
  }
  return out;
}

class PageRender : public PageTest {
protected:
  // Registers the classes for the two private chunk types once for the suite, before any test
  // reads or writes a file with them.
  static void SetUpTestSuite() {
    RegisterChunk<TChunkqKIn>();
    RegisterChunk<TChunkqKPn>();
  }
  // The fixture is constructed anew for each test, so a test that switches embedding off does not
  // affect the next.
  PageRender() {
    setOption("chkEmbedNativeInfo", true);
    setOption("chkDisplayAnnotations", true);
  }

  TQKShape* add(TEditForm& page, TRect r, uint8_t type, bool text = false) {
    TAnnotationSettings s;
    // The defaults go in first and the lines below override them, so whatever a test doesn't name
    // has the page's usual value.
    page.setDefaultAnnotationSettings(s);
    s.shape.bVisible = true;
    s.shape.rect = r;
    s.shape.nShapeType = type;
    s.text.bVisible = text;
    // Asks for a text box 80 wide and 26 high, 4 below the shape: a shape at (10, 10, 60, 40)
    // gives (10, 44, 90, 70). The page may still lay it out elsewhere, so tests read the final
    // place from the text object.
    s.text.rect = TRect(r.Left, r.Bottom + 4, r.Left + 80, r.Bottom + 30);
    // One of the two special letters lies outside Latin-1, so a file that kept the text in 8 bits
    // would lose it.
    s.text.strText = QStringLiteral("Note \u00e9\u4e2d");
    s.line.bVisible = false;
    s.number.bVisible = false;
    return page.addShape(&s);
  }

  // A cropped and inverted page with one annotation of each kind, one
  // reaching past the left and top edges, and a selection frame.
  std::unique_ptr<TEditForm> annotatedPage() {
    auto page = shownPage(240, 180);
    // Cuts 240 by 180 down to 200 by 160, the size that the stored rectangle must show in the
    // chunk test.
    page->addBmpOperation(TBmpOperation(TRect(20, 10, 220, 170), boCrop, TColor(0)), false);
    page->addBmpOperation(invertOperation(*page, TRect(30, 30, 60, 50)), false);
    add(*page, TRect(10, 10, 60, 40), 0, true);
    add(*page, TRect(70, 20, 110, 60), 1);
    TQKShape* drawing = add(*page, TRect(120, 30, 160, 80), 3);
    TDrawing d;
    d.rect = TRect(120, 30, 160, 80);
    d.vInks = {TInk{clBlue, 5, 0, {{2, 3}, {30, 40}, {35, 2}}}, TInk{0xFBFBFB, 9, 2, {{10, 10}, {12, 30}}}};
    drawing->getShapeObject()->setDrawing(d);
    // Starts 15 left of the picture and 10 above it, so the content rectangle gets a negative
    // origin and is larger than the picture.
    TQKShape* blended = add(*page, TRect(-15, -10, 10, 12), 0);
    blended->getShapeObject()->setPicture(transparentPicture().get());
    TQKShape* cursor = add(*page, TRect(150, 120, 158, 128), 0);
    auto cursorPicture = std::make_unique<TBitmap>();
    cursorPicture->AssignImage(patternBitmap(8, 16)->Image());
    cursor->getShapeObject()->setFixedPicture(cursorPicture.get());
    add(*page, TRect(170, 100, 190, 150), 4); // a picture annotation without its picture
    page->pSelection = page->createSelectionFrame(TRect(40, 100, 100, 140), false);
    // Together with the frame this leaves the page as in the middle of editing, so a save has to
    // keep both out of the file and then put them back.
    page->selectShape(page->vShapes[1].pShape.get(), false);
    return page;
  }

  // Without a target size the page is encoded at its own size, with its annotations embedded if
  // the option is on.
  static QByteArray savedPNG(TEditForm& page, std::optional<TSize> target = std::nullopt) {
    TMemoryStream m;
    page.savePNG(&m, target);
    return m.data();
  }

  // A new page importing the file, as opening it does (with its controls
  // made when it is shown, when withControls is false).
  std::unique_ptr<TEditForm> reopened(const QByteArray& file, TPngImage& holder, bool withControls = true) {
    // The buffer is local and goes away on return, so the holder has to take in the whole file
    // here. The page gets a pointer to the holder, which is why callers declare the holder first
    // and so destroy it last.
    QBuffer b;
    b.setData(file);
    b.open(QIODevice::ReadOnly);
    holder.LoadFromStream(b);
    auto page = std::make_unique<TEditForm>(nullptr, &editor, &holder, nullptr, withControls);
    page->resize(800, 600);
    page->startEditing(false, false);
    return page;
  }
};

TEST_F(PageRender, AnAnnotatedPageReopensWithItsAnnotationsAndItsPlainPicture) {
  auto page = annotatedPage();
  // Taken before the save, so the comparison with the reopened file doesn't rest on anything the
  // save might have altered.
  const QImage plain = rgb(page->pDisplayBmp->Image());
  const auto expected = settingsOf(*page);
  TQKShape* const selected = page->pSelectedShape;
  const QByteArray file = savedPNG(*page);
  EXPECT_EQ(page->pSelectedShape, selected) << "the selection is back after saving";
  EXPECT_TRUE(selected->isSelected());
  ASSERT_TRUE(page->pSelection);
  const auto flat = page->renderToBitmap();
  ASSERT_TRUE(flat);

  TPngImage holder;
  auto again = reopened(file, holder);
  ASSERT_EQ(again->vShapes.size(), expected.size());
  // The settings are compared before the page is shown, so they come from the file and not from
  // any layout done on showing.
  EXPECT_EQ(settingsOf(*again), expected);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(again->vShapes[i].pShape->isSelected());
    EXPECT_EQ(again->vDrawingOrder[i], again->vShapes[i].pShape.get()) << "drawn in the order they were added";
    const TBitmap* before = page->vShapes[i].pShape->getShapeObject()->getPicture();
    const TBitmap* after = again->vShapes[i].pShape->getShapeObject()->getPicture();
    // Either both annotations have a picture or neither has. The annotation added without its
    // picture must come back without one.
    ASSERT_EQ(bool(before), bool(after));
    // Compared with alpha, because a picture that lost its transparency could still have the same
    // colours.
    if (before) EXPECT_EQ(after->Image().convertToFormat(QImage::Format_ARGB32),
                          before->Image().convertToFormat(QImage::Format_ARGB32));
  }
  EXPECT_EQ(rgb(again->pImageBmp->Image()), plain) << "the plain picture, bit for bit";
  TRect r;
  again->getImageRect(r);
  // The saved plain picture is already cropped, so the reopened image starts at (0, 0) and has the
  // cropped size.
  EXPECT_EQ(r, TRect(0, 0, plain.width(), plain.height()));
  // The crop and the inversion are part of the saved pixels. Keeping them as operations too would
  // apply them a second time.
  EXPECT_TRUE(again->vBmpOperations.empty());
  EXPECT_TRUE(again->stkUndo.empty());
  again->FormShow(again.get());
  const auto flatAgain = again->renderToBitmap();
  ASSERT_TRUE(flatAgain);
  EXPECT_EQ(rgb(flatAgain->Image()), rgb(flat->Image())) << "and it flattens to the same picture";
  // An ordinary decoder knows nothing of the private chunks and must still see the annotations
  // painted in.
  EXPECT_EQ(decoded(file), rgb(flat->Image())) << "any viewer shows the flattened picture";
}

TEST_F(PageRender, ATallPageSavesAndReopensWithItsAnnotationsAndItsPlainPicture) {
  // A long web page: large enough that its two pictures are compressed in
  // pieces; cropped at the top and left, annotated at the top, the middle and
  // the foot, one annotation reaching past the left edge.
  auto page = shownPage(900, 9000);
  // Leaves 890 by 8960.
  page->addBmpOperation(TBmpOperation(TRect(10, 40, 900, 9000), boCrop, TColor(0)), false);
  page->addBmpOperation(invertOperation(*page, TRect(100, 4000, 300, 4100)), false);
  // The last annotation spans 8900 to 8960 and so ends exactly on the lower edge of the cropped
  // picture, where an error in the final piece would show.
  for (const int y : {5, 4400, 8900})
    add(*page, TRect(40, y, 240, y + 60), 1);
  add(*page, TRect(-20, 6000, 60, 6050), 0);
  const QImage plain = rgb(page->pDisplayBmp->Image());
  const auto expected = settingsOf(*page);
  const auto flat = page->renderToBitmap();
  ASSERT_TRUE(flat);
  const QByteArray file = savedPNG(*page);
  // Checks the main picture first, so a failure can be told from one in the embedded data that is
  // read below.
  EXPECT_EQ(decoded(file), rgb(flat->Image())) << "any viewer shows the flattened picture";

  TPngImage holder;
  auto again = reopened(file, holder);
  EXPECT_EQ(settingsOf(*again), expected);
  EXPECT_EQ(rgb(again->pImageBmp->Image()), plain) << "the plain picture, bit for bit";
  again->FormShow(again.get());
  const auto flatAgain = again->renderToBitmap();
  ASSERT_TRUE(flatAgain);
  EXPECT_EQ(rgb(flatAgain->Image()), rgb(flat->Image())) << "and it flattens to the same picture";
}

TEST_F(PageRender, TheFileHoldsItsChunksInOrderAndOutsideCheckersStopAtThePrivateOnes) {
  auto page = annotatedPage();
  const QByteArray file = savedPNG(*page);
  const auto chunks = png::walk(file);
  // The first qKIn holds the picture's rectangle, and one more follows for each annotation.
  // Readers depend on this order, so a new chunk has to be added here deliberately.
  QStringList expected{"IHDR", "IDAT", "zTXt", "zTXt", "zTXt", "qKIn"};
  for (size_t i = 0; i < page->vShapes.size(); ++i)
    expected << "qKIn";
  expected << "qKPn" << "qKPn" << "qKPn" << "qKPn" << "IEND"; // D, blended, fixed, the empty one
  EXPECT_EQ(png::types(chunks), expected);
  for (const auto& c : chunks)
    EXPECT_TRUE(c.crcOk) << c.type.constData();
  // Keyword, 0, method 0, the deflated text: empty for the last.
  const struct {
    const char* keyword;
    QByteArray text;
  } texts[] = {{"VERSION", "1.8"}, {"CREATOR", "ORDELUNE"}, {"KARFEL", ""}};
  size_t at = 0;
  while (chunks[at].type != "zTXt") ++at;
  for (const auto& t : texts) {
    const QByteArray& data = chunks[at++].data;
    const QByteArray head = QByteArray(t.keyword) + QByteArray(2, '\0');
    ASSERT_TRUE(data.startsWith(head)) << t.keyword;
    // qUncompress() expects four bytes with the expected length ahead of the zlib data, which zTXt
    // does not have. A guess of 65536 is put in front.
    EXPECT_EQ(qUncompress(png::beBytes(1 << 16) + data.mid(head.size())), t.text) << t.keyword;
  }
  // After the three texts the index stands on the first private chunk, number 5. The bytes are one
  // for the kind and four little-endian numbers, so c8000000 is 200 and a0000000 is 160.
  const QByteArray rect = chunks[at].data;
  EXPECT_EQ(rect, QByteArray::fromHex("02" "00000000" "00000000" "c8000000" "a0000000")) << "kind 2, R (0, 0, 200, 160)";
  // Kind 1 marks an annotation record, where kind 2 marked the rectangle.
  EXPECT_EQ(uint8_t(chunks[at + 1].data[0]), 1);
  // With six annotations this is index 5 + 1 + 6 + 3 = 15, the fourth qKPn. The chunk is written
  // even when there is no picture to put in it.
  EXPECT_TRUE(chunks[at + 1 + page->vShapes.size() + 3].data.isEmpty()) << "the picture annotation without picture";

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("page.png"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(file);
  f.close();
  QProcess check;
  check.start(QStringLiteral("pngcheck"), {QStringLiteral("-v"), path});
  // Also fails when the tool can't be started, so pngcheck has to be installed where the tests
  // run.
  ASSERT_TRUE(check.waitForFinished(20000));
  const QString report = QString::fromLatin1(check.readAllStandardOutput());
  EXPECT_EQ(report.count(QStringLiteral("chunk zTXt")), 3) << report.toStdString();
  EXPECT_EQ(report.count(QStringLiteral("chunk qKIn")), 1) << "stops at the first private chunk";
  EXPECT_FALSE(report.contains(QStringLiteral("CRC error"))) << report.toStdString();
}

TEST_F(PageRender, PlainFilesForATargetSizeOrWithEmbeddingOff) {
  auto page = annotatedPage();
  TRect c;
  page->getContentRect(c);
  // Two separate reasons for a plain file: a target size with embedding still on, then embedding
  // off at full size.
  for (const bool off : {false, true}) {
    SCOPED_TRACE(off);
    setOption("chkEmbedNativeInfo", !off);
    const std::optional<TSize> target = off ? std::nullopt : std::optional<TSize>(TSize(90, 70));
    const QByteArray file = savedPNG(*page, target);
    EXPECT_EQ(png::types(png::walk(file)), QStringList({"IHDR", "IDAT", "IEND"}));
    const QImage image = decoded(file);
    // With a target the size is taken as given; without one the picture covers the content
    // rectangle, including what reaches past the page.
    EXPECT_EQ(image.size(), off ? QSize(c.Width(), c.Height()) : QSize(90, 70));
  }
}

TEST_F(PageRender, JpegGifAndBmpDecodeToTheContentRectangle) {
  auto page = annotatedPage();
  TRect c;
  page->getContentRect(c);
  EXPECT_LT(c.Left, 0) << "an annotation past the left edge widens the output";
  // The first note sits 40 px above its shape, past the top edge: the band
  // above the picture is that note, painted in its box.
  const TRect note = page->vShapes[0].pShape->getTextObject()->getRect();
  EXPECT_EQ(c.Top, note.Top);
  const auto flat = page->renderToBitmap();
  TAnnotationSettings s;
  page->vShapes[0].pShape->exportSettings(s);
  // The flattened picture begins at the corner of the content rectangle, so page positions are
  // shifted by it: with c.Left at -15, page x 10 is column 25. The probe lies 3 inside the note's
  // corner, clear of its frame.
  EXPECT_EQ(flat->Image().pixel(note.Left + 3 - c.Left, note.Top + 3 - c.Top) & 0xFFFFFFu,
            ol::vcl::colorToQRgb(s.text.backColor) & 0xFFFFFFu);
  const QSize size(c.Width(), c.Height());
  ASSERT_EQ(flat->Width(), size.width());

  TMemoryStream bmp;
  page->saveBMP(&bmp);
  EXPECT_EQ(decoded(bmp.data(), "BMP"), rgb(flat->Image())) << "a BMP holds every pixel";
  // The file header takes 14 bytes and the bit count sits 14 bytes into the header after it, so it
  // is found at offset 28, low byte first.
  EXPECT_EQ(uint16_t(uchar(bmp.data()[28]) | uchar(bmp.data()[29]) << 8), 32) << "32 bits per pixel";

  TMemoryStream jpeg, small, gif;
  jpeg.write("lead", 4); // the encoders append at the stream's position
  page->saveJPEG(&jpeg, std::nullopt, 90);
  page->saveJPEG(&small, TSize(50, 40), 90);
  page->saveGIF(&gif);
  EXPECT_EQ(jpeg.data().left(4), "lead");
  // Skips the four lead bytes; the JPEG data starts right behind them.
  const QImage fromJpeg = decoded(jpeg.data().mid(4), "JPEG");
  ASSERT_EQ(fromJpeg.size(), size);
  EXPECT_EQ(decoded(small.data(), "JPEG").size(), QSize(50, 40));
  const QImage fromGif = decoded(gif.data(), "GIF");
  saveShot(decoded(bmp.data(), "BMP"), QStringLiteral("page-saved-bmp"));
  saveShot(fromJpeg, QStringLiteral("page-saved-jpeg"));
  saveShot(fromGif, QStringLiteral("page-saved-gif"));
  saveShot(decoded(savedPNG(*page)), QStringLiteral("page-saved-png"));
  saveShot(displayPixels(*page), QStringLiteral("page-plain-picture"));
  // Qt may lack a GIF decoder, in which case the image is null and just the signature below is
  // checked.
  if (!fromGif.isNull()) EXPECT_EQ(fromGif.size(), size);
  EXPECT_TRUE(gif.data().startsWith("GIF8"));
  // JPEG is lossy: a probe in the plain area is near the flattened pixel.
  const TPoint probe(150 - c.Left, 10 - c.Top);
  const QRgb want = flat->Image().pixel(probe.x, probe.y), got = fromJpeg.pixel(probe.x, probe.y);
  // At quality 90 the decoded values drift a little; 24 of 255 is the allowance per channel.
  EXPECT_NEAR(qRed(got), qRed(want), 24);
  EXPECT_NEAR(qGreen(got), qGreen(want), 24);
}

TEST_F(PageRender, APageOpenedWithoutItsControlsSavesAsAShownOneAndNumbersItsNotesAlike) {
  setOption("chkDisplayNumbers", true);
  auto page = annotatedPage();
  // Frame and selection are removed because this test compares files and canvases of pages opened
  // in different ways, and should differ by nothing else.
  page->pSelection.reset();
  page->selectShape(nullptr, false);
  for (const TShapeDescriptor& d : page->vShapes)
    d.pShape->getNumberObject()->setVisible(true);
  const QByteArray file = savedPNG(*page);

  TPngImage shownHolder, hiddenHolder;
  auto shown = reopened(file, shownHolder);
  shown->FormShow(shown.get());
  auto hidden = reopened(file, hiddenHolder, false);
  ASSERT_FALSE(hidden->hasControls());
  // Settled before either page is saved, so a difference in the files can be traced to the drawing
  // and not to the records.
  EXPECT_EQ(settingsOf(*hidden), settingsOf(*shown));
  // Text laid out and number badges drawn without a control: the same file.
  EXPECT_EQ(savedPNG(*hidden), savedPNG(*shown));
  // Saving must not create the controls as a side effect, or the step below would no longer test
  // their creation on showing.
  EXPECT_FALSE(hidden->hasControls());
  // Shown, it makes its notes as the other has them.
  hidden->FormShow(hidden.get());
  ASSERT_TRUE(hidden->hasControls());
  ASSERT_EQ(hidden->vShapes.size(), shown->vShapes.size());
  for (size_t i = 0; i < shown->vShapes.size(); ++i) {
    SCOPED_TRACE(i);
    TAnnotationCtrl* expected = shown->vShapes[i].pCtrl;
    TAnnotationCtrl* made = hidden->vShapes[i].pCtrl;
    // Both pointers are dereferenced next, so a missing control has to end the test.
    ASSERT_TRUE(expected && made);
    // The number is compared as well as the text: notes made late must not be counted differently
    // from those made on opening.
    EXPECT_EQ(made->nId, expected->nId);
    EXPECT_EQ(made->getNoteText(), expected->getNoteText());
  }
  EXPECT_EQ(rgb(hidden->pCanvasBmp->Image()), rgb(shown->pCanvasBmp->Image()));
}

TEST_F(PageRender, AHiddenPageEncodesAsWhenShownAndIsLeftWithoutBitmaps) {
  auto page = annotatedPage();
  page->pSelection.reset();
  const QByteArray shown = savedPNG(*page);
  page->FormHide(page.get());
  // Hiding releases the bitmaps, so the save that follows has to rebuild what it draws on. The
  // checks after it make sure that the temporary bitmaps are released again.
  ASSERT_FALSE(page->pDisplayBmp);
  EXPECT_EQ(savedPNG(*page), shown);
  EXPECT_FALSE(page->pDisplayBmp);
  EXPECT_FALSE(page->pCanvasBmp);
  std::unique_ptr<TBitmap> plain;
  // The optional argument also returns the picture without annotations, which a hidden page has to
  // produce without leaving its own bitmaps behind.
  const auto flat = page->renderToBitmap(&plain);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(page->pDisplayBmp);
}

TEST_F(PageRender, TheOutputLeavesOutTheSelectionFrameAndTheHandles) {
  auto page = shownPage(200, 150);
  add(*page, TRect(10, 10, 50, 50), 0);
  page->selectShape(page->vShapes[0].pShape.get(), false);
  // Lies well clear of the annotation at 10 to 50, so any trace of the frame or its veil falls in
  // the area that is compared.
  const TRect frame(80, 60, 140, 120);
  page->pSelection = page->createSelectionFrame(frame, false);
  const QImage plain = rgb(page->pDisplayBmp->Image());
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    if (hidden) page->FormHide(page.get()); // a hidden page keeps its frame
    const auto flat = page->renderToBitmap();
    ASSERT_TRUE(flat);
    const QImage out = rgb(flat->Image());
    ASSERT_EQ(out.size(), plain.size());
    // Counts differing pixels outside the annotation's box, whose edge at 50 counts as inside.
    // Handles stick out beyond that box and would be counted.
    int changed = 0;
    for (int y = 0; y < out.height(); ++y)
      for (int x = 0; x < out.width(); ++x)
        if (!(x >= 10 && x <= 50 && y >= 10 && y <= 50)) changed += out.pixel(x, y) != plain.pixel(x, y);
    EXPECT_EQ(changed, 0) << "no veil, no frame, no handles: only the annotation itself";
  }
  // Rendering leaves the frame out of the output without removing it from the page.
  EXPECT_TRUE(page->pSelection);
}

TEST_F(PageRender, APlainPngOpensOverBlack) {
  QImage image(6, 4, QImage::Format_ARGB32);
  image.fill(qRgba(200, 100, 50, 255));
  image.setPixel(1, 1, qRgba(0, 0, 0, 0));
  // Fully transparent but white underneath. If the alpha were dropped instead of blended, this
  // pixel would come out white, while the one before it would pass either way.
  image.setPixel(2, 1, qRgba(255, 255, 255, 0));
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  image.save(&b, "PNG");
  TPngImage holder;
  auto page = reopened(bytes, holder);
  const QImage& p = page->pImageBmp->Image();
  EXPECT_EQ(p.size(), QSize(6, 4));
  EXPECT_EQ(p.pixel(1, 1) & 0xFFFFFF, 0u);
  EXPECT_EQ(p.pixel(2, 1) & 0xFFFFFF, 0u);
  // 200, 100, 50 in hexadecimal is C8, 64, 32, so an opaque pixel is unchanged.
  EXPECT_EQ(p.pixel(0, 0) & 0xFFFFFF, 0xC86432u);
  EXPECT_TRUE(page->vShapes.empty());
}

// A file assembled by hand from the format: Qt's own PNG writer for the
// picture, then the text chunks, R, a version-2 record with 8-bit strings
// and the difference picture, written by the test.
TEST_F(PageRender, AHandMadeFileWithAVersionTwoRecordOpens) {
  const QImage flat = patternBitmap(8, 6)->Image().convertToFormat(QImage::Format_RGB32);
  QImage plainImage = flat.copy();
  // A single differing pixel tells the two pictures apart: a reader that ignored the difference
  // picture would return the flattened one and fail.
  plainImage.setPixel(3, 2, qRgb(1, 2, 3));
  QImage diff(8, 6, QImage::Format_RGB32);
  // The difference is the exclusive or of the two pictures, zero except at (3, 2). Applying it to
  // the flattened picture gives back the plain one, since a ^ b ^ b = a.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      diff.setPixel(x, y, (plainImage.pixel(x, y) ^ flat.pixel(x, y)) | 0xFF000000u);
  const auto pngOf = [](const QImage& i) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    i.save(&b, "PNG");
    return bytes;
  };
  const auto zTXt = [](const char* k, const QByteArray& t) {
    // The keyword is ended by a zero byte, followed by method 0. mid(4) removes the length that
    // qCompress() puts first, which the PNG format does not have.
    return png::chunk("zTXt", QByteArray(k) + QByteArray(2, '\0') + qCompress(t).mid(4));
  };
  // Copies the number as it lies in memory, which is little-endian on a little-endian machine.
  const auto le = [](int32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
  // Every part of a record opens with this block: three single bytes, a colour and four edges, 3 +
  // 4 + 16 = 23 bytes.
  const auto block = [&](bool visible, TColor c, TRect r) {
    return QByteArray(1, char(visible)) + QByteArray(1, '\0') + QByteArray(1, '\0') + le(int32_t(c)) + le(r.Left) +
           le(r.Top) + le(r.Right) + le(r.Bottom);
  };
  // The record starts with its version, 2, which tells the reader to expect 8-bit strings.
  QByteArray record = le(2) + le(3);
  // Each string is its length in bytes followed by the bytes, without a terminator. The bytes E9,
  // FC and DF have to come back as é, ü and ß.
  for (const QByteArray& s : {QByteArray("Caf\xe9"), QByteArray("Arial"), QByteArray("Gr\xfc\xdf")})
    record += le(int32_t(s.size())) + s;
  record += QByteArray(1, '\1') + QByteArray(1, '\1');                            // visible, selected
  record += block(false, clRed, TRect(0, 0, 0, 0)) + QByteArray(1, '\0');         // badge, position
  record += block(true, clBlack, TRect(1, 1, 7, 5)) + QByteArray(4, '\0') + le(12); // text, flags, size
  record += QByteArray(2, '\0') + le(int32_t(clBlack)) + le(int32_t(clWhite));     // alignment, snapping, colours
  record += block(false, clBlue, TRect(0, 0, 0, 0)) + le(3) + QByteArray(2, '\0') + le(0); // line
  record += block(true, clGreen, TRect(2, 1, 6, 4)) + QByteArray(1, '\1') + QByteArray(1, '\0') + le(30) +
            le(int32_t(clRed));                                                   // shape
  record += le(0) + le(0) + le(0) + le(0) + le(0);                                  // drawing: bounds, no strokes
  // Guards the layout above. The fixed parts are 20 for the version, the next number and three
  // lengths, 2 for the flags, then 24, 31, 10, 33, 33 and 20, together 173; the strings add 4, 5
  // and 4.
  ASSERT_EQ(record.size(), 173 + 4 + 5 + 4);
  QByteArray file = pngOf(flat);
  // An empty chunk is 12 bytes: length, type and checksum, four each. The end marker is cut off so
  // that more chunks can follow, and is added again last.
  file.chop(12); // IEND
  file += zTXt("VERSION", "1.8") + zTXt("CREATOR", "ORDELUNE") + zTXt("KARFEL", "") +
          png::chunk("qKIn", QByteArray(1, '\2') + QByteArray(16, '\0')) +
          png::chunk("qKIn", QByteArray(1, '\1') + record) + png::chunk("qKPn", pngOf(diff)) + png::chunk("IEND", {});

  TPngImage holder;
  auto page = reopened(file, holder);
  EXPECT_EQ(rgb(page->pImageBmp->Image()), plainImage);
  ASSERT_EQ(page->vShapes.size(), 1u);
  TAnnotationSettings s;
  page->vShapes[0].pShape->exportSettings(s);
  EXPECT_EQ(s.strName, QStringLiteral("Caf\u00e9"));
  EXPECT_EQ(s.text.strText, QStringLiteral("Gr\u00fc\u00df"));
  EXPECT_EQ(s.text.nFontSize, 12);
  // The record says selected, but an opened page starts with nothing selected.
  EXPECT_FALSE(s.bSelected);
  EXPECT_EQ(s.shape.rect, TRect(2, 1, 6, 4));
  EXPECT_EQ(s.shape.nOpacity, 30);
  // The note's control gets the decoded text too, not just the annotation's record.
  EXPECT_EQ(page->getAnnotationCtrl(page->vShapes[0].pShape.get())->getNoteText(), QStringLiteral("Gr\u00fc\u00df"));
}

TEST_F(PageRender, AFileWithoutItsPlainPictureOrWithADamagedOneChangesNothing) {
  auto source = annotatedPage();
  const QByteArray good = savedPNG(*source);
  // Without any qKPn; with the difference picture's data damaged.
  QByteArray withoutPictures, damaged;
  // Both files are rebuilt chunk by chunk from the good one, so each differs from it only in the
  // damage under test.
  withoutPictures = png::kSignature;
  damaged = png::kSignature;
  bool firstPicture = true;
  for (const auto& c : png::walk(good)) {
    withoutPictures += c.type == "qKPn" ? QByteArray() : png::chunk(c.type, c.data);
    QByteArray data = c.data;
    if (c.type == "qKPn" && firstPicture) {
      // Keeps 40 bytes: the 8 of the signature, the 25 of the header chunk and 7 of the next one.
      // The picture therefore still begins like a PNG and fails further in.
      data = data.left(40) + QByteArray(data.size() - 40, '\x55');
      firstPicture = false;
    }
    damaged += png::chunk(c.type, data);
  }
  const struct {
    const char* name;
    QByteArray file;
    QString message;
  } cases[] = {{"no plain picture", withoutPictures, QStringLiteral("The file doesn't contain some data for Ordelune.")},
               {"a damaged plain picture", damaged, QString()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the messages and answers of the previous case, so the count below is for this file
    // alone.
    ui().reset();
    ui().answerMessageBox(IDOK, c.message);
    TPngImage holder;
    auto page = reopened(c.file, holder);
    const auto boxes = ui().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Error"));
    // Annotations are not kept over a picture that could not be restored, because the flattened
    // one already has them painted in.
    EXPECT_TRUE(page->vShapes.empty()) << "no annotation is created";
    EXPECT_EQ(page->pImageBmp->Width(), ws.screen.cx) << "the page falls back to the screen";
  }
}

// A memory stream that takes `budget` more bytes and then refuses to grow.
// A stream that can grow by `budget` bytes more; writing over what it holds
// costs nothing, as on a full disk.
class FullStream : public TMemoryStream {
public:
  // Practically unlimited at first, so a test can write its lead before setting the limit.
  qint64 budget = std::numeric_limits<qint64>::max();

protected:
  qint64 writeData(const char* data, qint64 size) override {
    // Only bytes past the present end count: with 10 held and the position at 8, writing 5 grows
    // the stream by 3. The this-> is needed because the parameter named data hides the method.
    const qint64 growth = std::max<qint64>(0, pos() + size - this->data().size());
    // Refuses the whole write rather than taking a part, and leaves the budget as it was.
    if (growth > budget) return -1;
    budget -= growth;
    return TMemoryStream::writeData(data, size);
  }
};

// The bitmap allocation check for the length of a test.
struct AllocationCheck {
  // The check is global, so it is removed in the destructor; that also covers an ASSERT that
  // leaves the test early.
  explicit AllocationCheck(std::function<bool(qint64)> check) { ol::vcl::setBitmapAllocationCheck(std::move(check)); }
  ~AllocationCheck() { ol::vcl::setBitmapAllocationCheck({}); }
};

TEST_F(PageRender, MemoryRunningOutAtAnyBitmapOfASaveIsReportedAndWritesNothing) {
  auto page = annotatedPage();
  // The reference file is made before the check is installed and so can't be hit by a failure.
  const QByteArray whole = savedPNG(*page);
  const QImage shown = displayPixels(*page);
  const auto annotations = settingsOf(*page);
  int allocations = 0, failing = 0;
  // Refuses exactly one allocation, the one whose number equals failing. With failing at 1, the
  // first passes, the second is refused and later ones pass again.
  AllocationCheck check([&](qint64) { return allocations++ != failing; });
  std::set<QString> told;
  // Has no end condition of its own, because the number of allocations is known only after a run.
  // With one allocation, round 0 refuses it, and round 1 completes and leaves the loop.
  for (failing = 0;; ++failing) {
    SCOPED_TRACE(failing);
    allocations = 0;
    ui().reset();
    ui().answerMessageBox(IDOK);
    TMemoryStream m;
    // The lead stands for data already in the stream, which a failed save has to leave untouched.
    m.write("lead", 4);
    page->savePNG(&m);
    const auto boxes = ui().messageBoxes();
    if (boxes.empty()) {
      // A save that shows no message must have produced the full file; silence over a partial one
      // would lose data unnoticed.
      EXPECT_EQ(m.data(), "lead" + whole) << "saved without a word only when complete";
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      told.insert(boxes[0].text);
      EXPECT_EQ(m.data(), QByteArray("lead")) << "nothing written after the lead";
    }
    // Checked in each round, since a save that fails halfway must still undo its temporary changes
    // to the page.
    EXPECT_EQ(displayPixels(*page), shown);
    EXPECT_EQ(settingsOf(*page), annotations) << "no annotation moved";
    if (failing >= allocations) break; // every allocation of a save has failed once
  }
  // The difference picture is made row by row as it is encoded: the
  // flattened picture is the one bitmap a save makes.
  EXPECT_GE(failing, 1) << "the flattened picture at least";
  EXPECT_TRUE(told.count(QStringLiteral("Unable to create bitmap: out of resources.\nTry reducing image extents or "
                                        "get more of free RAM")));
}

TEST_F(PageRender, AStreamThatStopsGrowingIsLeftAsItWas) {
  auto page = annotatedPage();
  for (const bool embed : {true, false}) {
    setOption("chkEmbedNativeInfo", embed);
    // Measured for each setting, as the budgets below are derived from the file's length.
    const QByteArray whole = savedPNG(*page);
    // The limits fall at the very start, just after the header, in the middle, one byte short and
    // at an exact fit. The last one has to succeed.
    for (const qint64 budget : {qint64(0), qint64(60), whole.size() / 2, whole.size() - 1, whole.size()}) {
      SCOPED_TRACE(testing::Message() << "embed " << embed << ", budget " << budget);
      ui().reset();
      if (budget < whole.size()) ui().answerMessageBox(IDOK, QStringLiteral("out of resources"));
      FullStream m;
      // Written while the budget is still unlimited, so the limit applies to the saved file alone.
      m.write("lead", 4);
      m.budget = budget;
      page->savePNG(&m);
      EXPECT_EQ(m.data(), budget < whole.size() ? QByteArray("lead") : "lead" + whole);
      // After a failure the position is back at 4, the end of the lead, so a later write would
      // follow on directly.
      EXPECT_EQ(m.pos(), m.data().size());
      // Shows that the queued message was really asked for in the failing cases.
      EXPECT_TRUE(ui().unusedAnswers().isEmpty());
    }
  }
}

TEST_F(PageRender, ARecordOfAnotherVersionIsSkippedAndTheUserToldOnce) {
  auto source = annotatedPage();
  const QByteArray good = savedPNG(*source);
  QByteArray file = png::kSignature;
  int record = 0;
  for (const auto& c : png::walk(good)) {
    QByteArray data = c.data;
    // The first byte tells annotation records, kind 1, from the rectangle, kind 2, which must stay
    // as it is.
    if (c.type == "qKIn" && data[0] == '\1') {
      const int i = record++;
      // The version follows the kind byte with its low byte first, so changing byte 1 is enough.
      // The first and third records are altered, so good ones are left between and after them.
      if (i == 0 || i == 2) data[1] = 4; // version 4
    }
    file += png::chunk(c.type, data);
  }
  ui().answerMessageBox(IDOK, QStringLiteral("could not be read"));
  TPngImage holder;
  auto page = reopened(file, holder);
  // Two records are skipped but a single message appears, so the user isn't asked once per record.
  EXPECT_EQ(ui().messageBoxes().size(), 1u);
  ASSERT_EQ(page->vShapes.size(), source->vShapes.size() - 2);
  auto expected = settingsOf(*source);
  // The later entry is erased first. The other way round, the third record would have moved to
  // index 1 and the wrong one would go.
  expected.erase(expected.begin() + 2);
  expected.erase(expected.begin());
  EXPECT_EQ(settingsOf(*page), expected);
}

} // namespace
} // namespace ol::test
