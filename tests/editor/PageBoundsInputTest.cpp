// What a page holds, met through the user's own input: the annotation past
// the most a page holds, drawn, copied with Ctrl held or pasted, and the
// freehand drawing past what a page gives its drawings, drawn with the pen,
// are not added, and the user is told which bound they met; a pasted picture
// larger than a page takes likewise. Whatever the page did keep saves and
// opens again whole, with no word.
#include "tests/editor/InteractionFixture.h"

#include "annotation/uAnnotationLimits.h"
#include "annotation/uPNGChunk.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <functional>

namespace ol::test {
namespace {

class PageBounds : public InteractionTest {
protected:
  static void SetUpTestSuite() {
    RegisterChunk<TChunkqKIn>();
    RegisterChunk<TChunkqKPn>();
  }
  PageBounds() {
    setOption("chkEmbedNativeInfo", true);
    auto* style = new TComboBox(&options);
    style->SetName(QStringLiteral("scbDrawingStyle"));
    style->SetStyle(csDropDown);
    style->SetText(QStringLiteral("Set style..."));
    QGuiApplication::clipboard()->clear();
  }
  ~PageBounds() override { QGuiApplication::clipboard()->clear(); }

  static QStringList boxTexts() {
    QStringList texts;
    for (const UiCall& call : ui().messageBoxes())
      texts << call.text;
    return texts;
  }
  // The page saved as the program saves it and opened again as a file is;
  // the messages of the opening are in ui().
  std::unique_ptr<TEditForm> savedAndOpened(TEditForm& page) {
    TMemoryStream file;
    page.savePNG(&file);
    EXPECT_GT(file.Size(), 0);
    png = std::make_unique<TPngImage>();
    QBuffer buffer;
    buffer.setData(file.data());
    buffer.open(QIODevice::ReadOnly);
    png->LoadFromStream(buffer);
    auto opened = std::make_unique<TEditForm>(nullptr, &editor, png.get(), nullptr, false);
    opened->startEditing(false, false);
    return opened;
  }
  static std::vector<TRect> rectsOf(const TEditForm& page) {
    std::vector<TRect> rects;
    for (const TShapeDescriptor& d : page.vShapes)
      rects.push_back(d.pShape->getShapeObject()->getRect());
    return rects;
  }

  std::unique_ptr<TPngImage> png;
};

TEST_F(PageBounds, TheAnnotationPastTheMostAPageHoldsIsNotAddedAndTheUserIsTold) {
  auto page = visiblePage(400, 300);
  ASSERT_TRUE(exposed);
  for (int i = 0; i < kMaxPageAnnotations - 1; ++i)
    addBox(*page, Bounds(i % 390, (i / 390) * 16, 6, 6));
  // The last one it holds, drawn with the highlighter.
  useTool(&TMainEditor::btnRectHightlight);
  drag(*page, TPoint(30, 250), TPoint(90, 290));
  ASSERT_EQ(page->vShapes.size(), size_t(kMaxPageAnnotations));
  ASSERT_TRUE(ui().messageBoxes().empty()) << boxTexts().join(QStringLiteral(" | ")).toStdString();
  TQKShape* last = page->vShapes.back().pShape.get();
  const QString said =
      QStringLiteral("A page holds at most %1 annotations; this one was not added.").arg(kMaxPageAnnotations);

  const struct {
    const char* name;
    std::function<void()> add;
  } ways[] = {
      {"drawn with the highlighter",
       [&] {
         useTool(&TMainEditor::btnRectHightlight);
         drag(*page, TPoint(200, 250), TPoint(260, 290));
       }},
      {"a copy dropped with Ctrl held",
       [&] {
         useTool(&TMainEditor::btnPointer);
         page->selectShape(last);
         press(*page, TPoint(60, 270), Qt::ControlModifier);
         moveTo(*page, TPoint(120, 260), Qt::ControlModifier);
         moveTo(*page, TPoint(160, 250), Qt::ControlModifier);
         release(*page, TPoint(160, 250), Qt::ControlModifier);
       }},
      {"copied and pasted with the keys",
       [&] {
         useTool(&TMainEditor::btnPointer);
         page->selectShape(last);
         QTest::keyClick(page->pbScreen, Qt::Key_C, Qt::ControlModifier);
         QTest::keyClick(page->pbScreen, Qt::Key_V, Qt::ControlModifier);
       }},
  };
  const TRect lastPlace = last->getShapeObject()->getRect();
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    ui().reset();
    ui().answerMessageBox(IDOK, said);
    const size_t steps = page->stkUndo.size();
    way.add();
    EXPECT_EQ(page->vShapes.size(), size_t(kMaxPageAnnotations));
    EXPECT_EQ(page->vDrawingOrder.size(), size_t(kMaxPageAnnotations));
    EXPECT_EQ(boxTexts(), QStringList{said});
    EXPECT_EQ(page->stkUndo.size(), steps) << "nothing recorded";
    EXPECT_EQ(last->getShapeObject()->getRect(), lastPlace) << "the copied annotation stays where it was";
  }

  // All it holds comes back, and the file says nothing.
  ui().reset();
  const std::vector<TRect> kept = rectsOf(*page);
  std::unique_ptr<TEditForm> opened = savedAndOpened(*page);
  EXPECT_EQ(rectsOf(*opened), kept);
  EXPECT_TRUE(ui().messageBoxes().empty()) << boxTexts().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(PageBounds, TheDrawingPastWhatAPageGivesItsDrawingsIsNotAddedAndTheUserIsTold) {
  auto page = visiblePage(1100, 1000);
  ASSERT_TRUE(exposed);
  // The whole picture in view: the pen's strokes scroll nothing.
  page->setGeometry(0, 0, 1400, 1250);
  QApplication::processEvents();
  // A drawing already on the page (as a file brings one) that leaves about
  // 12 million of what a page gives its drawings: the widest pen a file may
  // hold, crossing the picture until it takes the rest.
  TAnnotationSettings big;
  page->setDefaultAnnotationSettings(big);
  big.text.bVisible = big.line.bVisible = big.number.bVisible = false;
  big.shape.bVisible = true;
  big.shape.nShapeType = 3;
  big.shape.rect = TRect(0, 0, 1000, 900);
  big.shape.drawing.rect = TRect(0, 0, 1000, 900);
  TInk wide{clRed, 255, 0, {}};
  big.shape.drawing.vInks = {wide};
  auto& points = big.shape.drawing.vInks[0].vPoints;
  while (TShapeObject::drawingWork(big.shape) < kMaxPageDrawingWork - 12'000'000)
    points.push_back({static_cast<int16_t>(points.size() % 2 ? 990 : 10), static_cast<int16_t>(points.size() % 880)});
  points.pop_back();
  ASSERT_TRUE(page->addShape(&big));

  // The widest pen the width box offers, back and forth across the picture.
  auto drawZigzag = [&](int strokes) {
    useTool(&TMainEditor::btnTextPen);
    page->resetEditingState();
    QTest::keyClicks(page->cmbInkWidth, QStringLiteral("25"));
    press(*page, TPoint(50, 50));
    for (int i = 0; i < strokes; ++i)
      moveTo(*page, TPoint(i % 2 ? 1050 : 50, 50 + (i * 37) % 900));
    release(*page, TPoint(60, 960));
    QTest::mouseClick(page->btnApply, Qt::LeftButton);
  };
  // One that fits (about half a million), then one that does not (about 20
  // million).
  drawZigzag(8);
  ASSERT_EQ(page->vShapes.size(), 2u);
  ASSERT_TRUE(ui().messageBoxes().empty()) << boxTexts().join(QStringLiteral(" | ")).toStdString();
  const QString said = QStringLiteral("The freehand drawings of this page would take more memory than a page gives "
                                      "its drawings; this drawing was not added. Delete a large drawing first, or "
                                      "draw on another page.");
  ui().answerMessageBox(IDOK, said);
  const size_t steps = page->stkUndo.size();
  drawZigzag(700);
  ASSERT_EQ(page->vShapes.size(), 2u);
  EXPECT_EQ(boxTexts(), QStringList{said});
  EXPECT_EQ(page->stkUndo.size(), steps);
  EXPECT_FALSE(page->pnlPens->isVisible());
  EXPECT_TRUE(editor.btnPointer->Down());

  ui().reset();
  std::unique_ptr<TEditForm> opened = savedAndOpened(*page);
  ASSERT_EQ(opened->vShapes.size(), 2u);
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(opened->vShapes[i].pShape->getShapeObject()->getDrawing(),
              page->vShapes[i].pShape->getShapeObject()->getDrawing());
  EXPECT_TRUE(ui().messageBoxes().empty()) << boxTexts().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(PageBounds, APastedPictureLargerThanAPageTakesIsNotAddedAndTheUserIsTold) {
  auto page = visiblePage(400, 300);
  ASSERT_TRUE(exposed);
  const QString said = QStringLiteral("The pictures of this page would be larger than a page takes (%1 pixels in all, "
                                      "at most %2 a side); this picture was not added.")
                           .arg(kMaxPagePicturePixels)
                           .arg(kMaxPictureSide);
  for (const QSize size : {QSize(kMaxPictureSide, 2), QSize(kMaxPictureSide + 1, 2)}) {
    SCOPED_TRACE(size.width());
    ui().reset();
    const bool fits = size.width() <= kMaxPictureSide;
    if (!fits) ui().answerMessageBox(IDOK, said);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(qRgb(200, 30, 60));
    auto* data = new QMimeData;
    data->setImageData(picture);
    QGuiApplication::clipboard()->setMimeData(data);
    ui().onModal(QStringLiteral("TImageSettingsForm"), [](QWidget*) { return int(mrOk); });
    const size_t before = page->vShapes.size();
    QTest::keyClick(page->pbScreen, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(page->vShapes.size(), before + (fits ? 1 : 0));
    EXPECT_EQ(boxTexts(), fits ? QStringList() : QStringList{said});
  }
}

} // namespace
} // namespace ol::test
