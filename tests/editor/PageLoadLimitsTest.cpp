// What an annotated PNG may make of its page: annotations that reach far
// beyond the file's picture, or that together cover many times its area,
// are left out (and the user told once), so that a small file cannot ask
// for a canvas of gigabytes or minutes of painting; the program's own files,
// annotations past every edge included, come back whole.
#include "tests/editor/PageFixture.h"

#include "annotation/uPNGChunk.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"

#include <QBuffer>

namespace ol::test {
namespace {

const QString kTooLarge = QStringLiteral(
    "Some annotations in the file are too large: they reach far beyond its picture. The page opens without them.");

std::unique_ptr<TPngImage> pngOf(const QByteArray& bytes) {
  auto png = std::make_unique<TPngImage>();
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  png->LoadFromStream(buffer);
  return png;
}

// An annotated file of a w x h picture holding these annotations (text
// parts hidden), written by the program's own chunk writer.
QByteArray annotatedFile(int w, int h, const std::vector<TRect>& shapes) {
  std::vector<std::unique_ptr<TQKShape>> owned;
  std::vector<TQKShape*> list;
  for (const TRect& r : shapes) {
    TAnnotationSettings s;
    s.bVisible = true;
    s.shape.bVisible = true;
    s.shape.rect = r;
    s.shape.color = clRed;
    s.shape.nOpacity = 50;
    s.text.bVisible = false;
    s.line.bVisible = false;
    s.number.bVisible = false;
    owned.push_back(std::make_unique<TQKShape>(nullptr));
    owned.back()->importSettings(s);
    list.push_back(owned.back().get());
  }
  QImage picture(w, h, QImage::Format_RGB32);
  picture.fill(qRgb(30, 90, 150));
  TPngImage png;
  png.AssignImage(picture);
  TBitmap difference;
  QImage zero(w, h, QImage::Format_RGB32);
  zero.fill(0xFF000000u);
  difference.AssignImage(zero);
  addAnnotationChunks(png, TRect(0, 0, w, h), list, difference);
  TMemoryStream file;
  png.SaveToStream(file);
  return file.data();
}

class PageLoadLimits : public PageTest {
protected:
  static void SetUpTestSuite() {
    RegisterChunk<TChunkqKIn>();
    RegisterChunk<TChunkqKPn>();
  }
  PageLoadLimits() { setOption("chkEmbedNativeInfo", true); }
  // A page made from the file, as opening it makes one (its controls made
  // when it is shown, unless withControls), and its content rectangle.
  std::unique_ptr<TEditForm> open(const QByteArray& file, TRect& content, bool withControls = true) {
    png = pngOf(file);
    auto page = std::make_unique<TEditForm>(nullptr, &editor, png.get(), nullptr, withControls);
    page->resize(800, 600);
    page->startEditing(false, false);
    page->getContentRect(content);
    return page;
  }
  QStringList boxTexts() const {
    QStringList texts;
    for (const UiCall& call : ui().messageBoxes())
      texts << call.text;
    return texts;
  }
  std::unique_ptr<TPngImage> png;
};

TEST_F(PageLoadLimits, AnAnnotationFarFromThePictureIsLeftOutAndTheRestStays) {
  // One annotation beside the picture, one at (30000, 30000).
  ui().answerMessageBox(IDOK, kTooLarge);
  TRect content;
  std::unique_ptr<TEditForm> page =
      open(annotatedFile(64, 48, {TRect(10, 10, 40, 30), TRect(30000, 30000, 30040, 30030)}), content);
  ASSERT_EQ(page->vShapes.size(), 1u);
  EXPECT_EQ(page->vShapes[0].pShape->getShapeObject()->getRect(), TRect(10, 10, 40, 30));
  EXPECT_EQ(boxTexts(), QStringList{kTooLarge});
  EXPECT_EQ(ui().messageBoxes()[0].caption, QStringLiteral("Error"));
  EXPECT_LE(content.Right, 64 + 1);
}

TEST_F(PageLoadLimits, ManyAnnotationsCoverTogetherAtMostSomePagesOfArea) {
  // Three hundred annotations each about as large as what a file of this
  // picture may span: together far more area than a page paints.
  const std::vector<TRect> shapes(300, TRect(-500, -500, 660, 630));
  ui().answerMessageBox(IDOK, kTooLarge);
  TRect content;
  std::unique_ptr<TEditForm> page = open(annotatedFile(100, 80, shapes), content, false);
  EXPECT_GT(page->vShapes.size(), 0u);
  EXPECT_LT(page->vShapes.size(), shapes.size());
  EXPECT_EQ(boxTexts(), QStringList{kTooLarge});
}

TEST_F(PageLoadLimits, AFileWithMoreAnnotationsThanAPageTakesOpensWithTheFirst) {
  std::vector<TRect> shapes;
  for (int i = 0; i < kMaxFileAnnotations + 20; ++i)
    shapes.push_back(Bounds(i % 50, i / 50, 4, 4));
  const QString said = QStringLiteral("The file holds more annotations than a page takes (%1); the page opens with "
                                      "the first %1.")
                           .arg(kMaxFileAnnotations);
  ui().answerMessageBox(IDOK, said);
  TRect content;
  std::unique_ptr<TEditForm> page = open(annotatedFile(100, 80, shapes), content, false);
  ASSERT_EQ(page->vShapes.size(), size_t(kMaxFileAnnotations));
  EXPECT_EQ(page->vShapes.back().pShape->getShapeObject()->getRect(), shapes[kMaxFileAnnotations - 1]);
  EXPECT_EQ(boxTexts(), QStringList{said});
}

TEST_F(PageLoadLimits, AFileOfOurOwnWithAnnotationsPastEveryEdgeComesBackWhole) {
  // Saved without shadows and opened with them, and the other way round:
  // the annotations' bounds differ by their shadows and all come back.
  for (const bool shadowsWhenSaved : {false, true}) {
    SCOPED_TRACE(shadowsWhenSaved ? "saved with shadows" : "saved without shadows");
    ui().reset();
    setOption("chkDisplayShadows", shadowsWhenSaved);
    std::unique_ptr<TEditForm> saved = shownPage(300, 200);
    addBox(*saved, TRect(-400, -250, -380, -230), true);
    addBox(*saved, TRect(650, 450, 700, 520), true);
    addBox(*saved, TRect(20, 20, 120, 90), true);
    TRect before;
    saved->getContentRect(before);
    TMemoryStream file;
    saved->savePNG(&file);
    ASSERT_GT(file.Size(), 0);

    setOption("chkDisplayShadows", !shadowsWhenSaved);
    TRect content;
    std::unique_ptr<TEditForm> page = open(file.data(), content);
    EXPECT_EQ(page->vShapes.size(), 3u);
    EXPECT_TRUE(ui().messageBoxes().empty()) << boxTexts().join(QStringLiteral(" | ")).toStdString();
  }
}

} // namespace
} // namespace ol::test
