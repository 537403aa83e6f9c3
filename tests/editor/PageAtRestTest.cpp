// The canvas at rest, after what the user does with the mouse on a page in
// the editor window (a click, a drag, a frame and a crop, a page opened
// from its annotated file, another page taken from the list, a pen stroke),
// is what a whole render of the page gives: the annotations' shadows
// included, which only the renders in the middle of a drag leave out.
#include "tests/editor/MainEditorFixture.h"

#include "annotation/uPNGChunk.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"
#include "tests/support/Shots.h"

#include <QBuffer>

namespace ol::test {
namespace {

class AtRest : public MainEditorInput {
protected:
  AtRest() {
    RegisterChunk<TChunkqKIn>();
    RegisterChunk<TChunkqKPn>();
    setOption("chkDisplayShadows", true);
    setOption("chkEmbedNativeInfo", true);
  }

  // Two opaque boxes, which cast shadows on the picture.
  static void twoBoxes(TEditForm& page) {
    for (const TRect& r : {TRect(40, 40, 120, 100), TRect(200, 60, 260, 120)})
      addBox(page, r)->getShapeObject()->setOpacity(0);
    page.redraw();
  }

  // How many pixels of the canvas as the action left it differ from a whole
  // render of the page now; the first is saved for a look.
  static int differsFromAWholeRender(TEditForm& page, const char* what) {
    const QImage shown = page.pCanvasBmp->Image().copy();
    page.renderCanvas(true, false);
    const QImage whole = page.pCanvasBmp->Image();
    int n = 0;
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x)
        n += whole.pixel(x, y) != shown.pixel(x, y);
    if (n > 0) saveShot(shown, QStringLiteral("at-rest-") + QString::fromLatin1(what).replace(QLatin1Char(' '), QLatin1Char('-')));
    return n;
  }

  // The page's annotated file opened into a new page of the window, as
  // opening a file does.
  TEditForm* reopened(TEditForm& page, TPngImage& png) {
    TMemoryStream file;
    page.savePNG(&file);
    QBuffer b;
    b.setData(file.data());
    b.open(QIODevice::ReadOnly);
    png.LoadFromStream(b);
    auto* again = new TEditForm(nullptr, &editor, &png, nullptr);
    again->startEditing(false, false);
    editor.addEditForm(again, QStringLiteral("reopened"));
    editor.activateEditForm(again, false);
    return again;
  }
};

TEST_F(AtRest, AfterEachActionTheCanvasIsAWholeRenderWithItsShadows) {
  TEditForm* page = dockedPage(QStringLiteral("first"));
  ASSERT_TRUE(exposed);
  useTool(&TMainEditor::btnPointer);
  twoBoxes(*page);
  TEditForm* second = dockedPage(QStringLiteral("second"));
  twoBoxes(*second);
  editor.activateEditForm(page, false);
  TPngImage png;
  TEditForm* current = page;
  struct Action {
    const char* what;
    std::function<void()> act;
  };
  const Action actions[] = {
      {"a click selecting a box", [&] { click(*current, TPoint(60, 60)); }},
      {"a drag of the box", [&] { drag(*current, TPoint(60, 60), TPoint(90, 130)); }},
      {"a click on the picture", [&] { click(*current, TPoint(330, 260)); }},
      {"a frame drawn", [&] { drag(*current, TPoint(20, 20), TPoint(300, 250)); }},
      {"the crop",
       [&] {
         ASSERT_TRUE(current->pSelection);
         QTest::mouseClick(current->tbtnCrop, Qt::LeftButton);
         EXPECT_EQ(current->vBmpOperations.size(), 1u);
       }},
      {"a click on the cropped page", [&] { click(*current, TPoint(60, 60)); }},
      {"the next page taken from the list after a drag",
       [&] {
         drag(*current, TPoint(100, 100), TPoint(140, 120));
         QTest::mouseClick(listViewport(), Qt::LeftButton, {}, itemPicture(1));
         current = editor.getCurrentEditForm();
         EXPECT_EQ(current, second);
       }},
      {"the page opened from its file",
       [&] {
         current = reopened(*page, png);
         EXPECT_EQ(current->vShapes.size(), 2u);
       }},
      {"a click on the opened page",
       [&] {
         click(*current, TPoint(190, 50));
         EXPECT_TRUE(current->pSelectedShape);
       }},
      {"a drag on the opened page",
       [&] {
         TQKShape* moved = current->pSelectedShape;
         drag(*current, TPoint(220, 90), TPoint(250, 160));
         ASSERT_TRUE(moved);
         EXPECT_EQ(moved->getShapeObject()->getRect().Left, 210);
       }},
      {"a pen stroke over the boxes and out over the hatch",
       [&] {
         QTest::mouseClick(editor.btnTextPen, Qt::LeftButton);
         ASSERT_TRUE(current->isPenMode());
         press(*current, TPoint(60, 60));
         for (const TPoint p : {TPoint(230, 100), TPoint(300, 250), TPoint(310, 260), TPoint(320, 270)})
           moveTo(*current, p);
         release(*current, TPoint(320, 270));
       }},
      {"the drawing applied", [&] { QTest::mouseClick(current->btnApply, Qt::LeftButton); }},
  };
  for (const Action& a : actions) {
    SCOPED_TRACE(a.what);
    a.act();
    QApplication::processEvents();
    ASSERT_FALSE(current->pbScreen->Dragging());
    EXPECT_EQ(differsFromAWholeRender(*current, a.what), 0);
  }
  saveShot(current->pCanvasBmp->Image(), QStringLiteral("at-rest-last"));
  EXPECT_EQ(editor.getCurrentEditForm(), current);
  EXPECT_NE(current, page);
  EXPECT_NE(current, second);
}

} // namespace
} // namespace ol::test
