// The page's clipboard: paste prefers text, then the annotation kept for
// the private format, then a picture; pastes cascade; copy and cut of an
// area give its pixels (white-grey outside an ellipse) and drop the
// selection; copy and cut of an annotation; the drawing-order commands and
// the track bars.
#include "tests/editor/InteractionFixture.h"

#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ComCtrls.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

namespace ol::test {
namespace {

// Runs the page's copy, cut and paste handlers against the clipboard, which all tests in the
// process share, so the fixture empties it before and after each test. Most tests put something on
// the clipboard, paste through the menu handler or the keys, and read the result from the back of
// vShapes, where a new annotation lands. One handler, mnuCutShapeClick, serves both copy and cut
// and tells them apart by the menu item it is given. ptPastePoint carries over from one paste to
// the next, so tests that check positions set it first.
class ClipboardTest : public InteractionTest {
protected:
  ClipboardTest() { QGuiApplication::clipboard()->clear(); }
  ~ClipboardTest() override { QGuiApplication::clipboard()->clear(); }

  // The formats on the clipboard now, with text and a picture added.
  static void addTextAndPicture(const QString& text) {
    auto* data = new QMimeData;
    // The formats already there are carried over, so an annotation's marker survives next to the
    // new data. Text formats are left behind, or an earlier text would still win the paste. This
    // must happen before setMimeData, which replaces the old contents.
    if (const QMimeData* now = QGuiApplication::clipboard()->mimeData())
      for (const QString& f : now->formats())
        if (!f.startsWith(QLatin1String("text/"))) data->setData(f, now->data(f));
    // A null string means no text at all.
    if (!text.isNull()) data->setText(text);
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(qRgb(1, 2, 3));
    data->setImageData(picture);
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
  }
  static TRect shapeRect(TQKShape* a) { return a->getShapeObject()->getRect(); }
};

// The sources are taken away one at a time: with text, marker and picture a note is pasted, with
// marker and picture a copy of the box, with the picture alone a picture annotation. Each paste
// adds one annotation, so the count goes from 1 to 4.
TEST_F(ClipboardTest, TextWinsOverTheKeptAnnotationWhichWinsOverAPicture) {
  setOption("chkDisplayAnnotations", true);
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 60, 40));
  page->selectShape(a);
  page->mnuCutShapeClick(page->mnuCopyShape);
  addTextAndPicture(QStringLiteral("Hello"));
  ASSERT_TRUE(editor.canPaste());

  page->ptPastePoint = TPoint(100, 100);
  editor.bLastStyleValid = false; // else the last used style gives its colours
  page->mnuPasteShapeClick(nullptr);
  ASSERT_EQ(page->vShapes.size(), 2u);
  TQKShape* text = page->vShapes.back().pShape.get();
  EXPECT_EQ(text->getTextObject()->getText(), QStringLiteral("Hello"));
  EXPECT_EQ(page->getAnnotationCtrl(text)->Text(), QStringLiteral("2. Hello")) << "the note's own number";
  TAnnotationSettings s;
  text->exportSettings(s);
  EXPECT_TRUE(s.text.bVisible);
  // A pasted text shows its text part alone; one visible flag among the other three fails this.
  EXPECT_FALSE(s.shape.bVisible || s.line.bVisible || s.number.bVisible);
  EXPECT_TRUE(s.text.bUnderlined);
  // Colours keep red in the lowest byte, so the blue byte is the high one here.
  EXPECT_EQ(s.text.color, 0xFF0000u) << "blue";
  EXPECT_EQ(s.text.backColor, 0xFFFFFFu);
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeAdded);

  addTextAndPicture(QString()); // the marker and a picture, no text
  page->mnuPasteShapeClick(nullptr);
  ASSERT_EQ(page->vShapes.size(), 3u);
  TQKShape* copy = page->vShapes.back().pShape.get();
  EXPECT_NE(copy, a);
  EXPECT_EQ(copy->getShapeObject()->getShapeType(), 0) << "the kept box, not the picture";
  // The box was 60 - 10 = 50 wide and the picture is 30 wide, so the width also tells which of the
  // two was pasted.
  EXPECT_EQ(copy->getShapeObject()->getRect().Width(), 50);

  // The marker has to go first, because addTextAndPicture carries over every format that is not
  // text.
  Clipboard()->Clear();
  addTextAndPicture(QString()); // a picture alone
  page->ptPastePoint = TPoint(300, 200);
  // Pasting a picture brings up this form, so its answer is set before the paste.
  ui().onModal(QStringLiteral("TImageSettingsForm"), [](QWidget*) { return int(mrOk); });
  page->mnuPasteShapeClick(nullptr);
  ASSERT_EQ(page->vShapes.size(), 4u);
  TQKShape* picture = page->vShapes.back().pShape.get();
  EXPECT_EQ(picture->getShapeObject()->getShapeType(), 4);
  EXPECT_EQ(shapeRect(picture), TRect(300, 200, 330, 220)) << "at the paste point";
  // The mask drops the alpha byte, so only the colours are compared.
  EXPECT_EQ(picture->getShapeObject()->getPicture()->Image().pixel(5, 5) & 0xFFFFFF, qRgb(1, 2, 3) & 0xFFFFFFu);
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeAdded);
}

// An annotation's text lives in two places, its text object and its note control. Both are filled
// in before the copy and both are checked after the paste, since one could arrive without the
// other.
TEST_F(ClipboardTest, APastedAnnotationsNoteShowsTheTextItCameWith) {
  setOption("chkDisplayAnnotations", true);
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 60, 40), true);
  a->getTextObject()->setText(QStringLiteral("hello"));
  ASSERT_NE(page->getAnnotationCtrl(a), nullptr);
  page->getAnnotationCtrl(a)->setNoteText(QStringLiteral("hello"));
  page->selectShape(a);
  QTest::keyClick(page->pbScreen, Qt::Key_C, Qt::ControlModifier);
  ASSERT_EQ(page->vShapes.size(), 1u) << "a copy leaves it on the page";
  QTest::keyClick(page->pbScreen, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(page->vShapes.size(), 2u);
  TQKShape* copy = page->vShapes.back().pShape.get();
  EXPECT_EQ(copy->getTextObject()->getText(), QStringLiteral("hello"));
  ASSERT_NE(page->getAnnotationCtrl(copy), nullptr);
  EXPECT_EQ(page->getAnnotationCtrl(copy)->getNoteText(), QStringLiteral("hello"));
}

// The note's full text starts with its number, as in "2. Hello", and getNoteText must give it back
// without that prefix. The prefix grows from three characters in "9. " to four in "10. ", so ten
// pastes are needed to reach the longer one.
TEST_F(ClipboardTest, PastedTextIsTheNotesTextWhateverTheNotesNumber) {
  setOption("chkDisplayAnnotations", true);
  auto page = shownPage();
  Clipboard()->SetAsText(QStringLiteral("Screen"));
  // The first note is numbered 1, the tenth 10: its number is one character
  // longer.
  for (int i = 0; i < 10; ++i) {
    QTest::keyClick(page->pbScreen, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(page->vShapes.size(), size_t(i + 1));
    TQKShape* pasted = page->vShapes.back().pShape.get();
    EXPECT_EQ(pasted->getTextObject()->getText(), QStringLiteral("Screen")) << "paste " << i + 1;
    ASSERT_NE(page->getAnnotationCtrl(pasted), nullptr);
    EXPECT_EQ(page->getAnnotationCtrl(pasted)->getNoteText(), QStringLiteral("Screen")) << "paste " << i + 1;
  }
}

// Another program's lines end in line feeds; the note shows them as CR LF,
// and the annotation must hold the same text as its note.
TEST_F(ClipboardTest, PastedLinesAreTheSameInTheNoteAndTheAnnotation) {
  setOption("chkDisplayAnnotations", true);
  auto page = shownPage();
  QGuiApplication::clipboard()->setText(QStringLiteral("first\nsecond"));
  QTest::keyClick(page->pbScreen, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(page->vShapes.size(), 1u);
  TQKShape* pasted = page->vShapes.back().pShape.get();
  ASSERT_NE(page->getAnnotationCtrl(pasted), nullptr);
  // The line feed must have become CR LF in both places; if only the note were converted, the two
  // texts would differ by one character per line break.
  EXPECT_EQ(page->getAnnotationCtrl(pasted)->getNoteText(), QStringLiteral("first\r\nsecond"));
  EXPECT_EQ(pasted->getTextObject()->getText(), QStringLiteral("first\r\nsecond"));
}

TEST_F(ClipboardTest, RepeatedPastesCascadeAndTheWindowToolPastesNothing) {
  setOption("chkDisplayAnnotations", true);
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 60, 40));
  page->selectShape(a);
  page->mnuCutShapeClick(page->mnuCopyShape);
  const TPoint start(100, 100);
  page->ptPastePoint = start;
  for (int i = 0; i < 3; ++i) {
    page->mnuPasteShapeClick(nullptr);
    // The first paste lands on the paste point itself and each later one 20 further right and
    // down: 100, 120, 140.
    EXPECT_EQ(shapeRect(page->vShapes.back().pShape.get()).TopLeft(), TPoint(start.x + 20 * i, start.y + 20 * i));
  }
  Clipboard()->SetAsText(QStringLiteral("note"));
  page->ptPastePoint = start;
  for (int i = 0; i < 3; ++i) {
    page->mnuPasteShapeClick(nullptr);
    // A pasted text follows the same steps of 20, but its shape rectangle starts 20 beyond the
    // paste point, giving 120, 140, 160.
    EXPECT_EQ(shapeRect(page->vShapes.back().pShape.get()).TopLeft(),
              TPoint(start.x + 20 + 20 * i, start.y + 20 + 20 * i));
  }
  useTool(&TMainEditor::btnWndSelector);
  // With the window tool down the paste must leave the point alone as well as the page; otherwise
  // the next real paste would land one step too far.
  const TPoint before = page->ptPastePoint;
  const size_t count = page->vShapes.size();
  page->mnuPasteShapeClick(nullptr);
  EXPECT_EQ(page->vShapes.size(), count);
  EXPECT_EQ(page->ptPastePoint, before);
}

TEST_F(ClipboardTest, CopyingAnEllipticAreaGivesItsBoxWithTheCornersLeftLight) {
  auto page = shownPage();
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "Cut" : "Copy");
    // Taken anew in each round, to show that cutting an area erases nothing: for pixels, cut and
    // copy do the same.
    const QImage before = displayPixels(*page);
    page->pSelection = page->createSelectionFrame(TRect(100, 100, 200, 160), true);
    TRect box;
    // The expected size is the box of the region itself, not the 100 by 60 frame, because an
    // elliptic region can fall slightly short of the rectangle it is made from. It is read before
    // the command, which drops the selection.
    GetRgnBox(page->getSelectionRegion(page->pSelection.get()), &box);
    page->mnuCutShapeClick(cut ? page->mnuCutShape : page->mnuCopyShape);
    EXPECT_EQ(page->pSelection, nullptr) << "the selection is gone";
    EXPECT_EQ(displayPixels(*page), before) << "the picture is unchanged";
    TBitmap copied;
    ASSERT_TRUE(Clipboard()->GetBitmap(copied));
    ASSERT_EQ(copied.Width(), box.Width());
    ASSERT_EQ(copied.Height(), box.Height());
    // Allows the region to lose at most two of the frame's 60 rows.
    ASSERT_GE(box.Height(), 58);
    for (QPoint corner : {QPoint(0, 0), QPoint(box.Width() - 1, 0), QPoint(0, box.Height() - 1),
                          QPoint(box.Width() - 1, box.Height() - 1)})
      EXPECT_EQ(copied.Image().pixel(corner) & 0xFFFFFF, 0xFEFEFEu);
    // The copy's origin is the corner of the region's box, so its pixel (50, 30) is the page's
    // pixel at box.Left + 50, box.Top + 30. That is near the middle of the ellipse, where the
    // page's own pixels must come through.
    EXPECT_EQ(copied.Image().pixel(50, 30) & 0xFFFFFF, before.pixel(box.Left + 50, box.Top + 30) & 0xFFFFFF);
  }
  // A region is copied the same way and let go.
  page->hSelectedRgn = CreateRectRgn(10, 20, 30, 25);
  page->mnuCutShapeClick(page->mnuCopyShape);
  EXPECT_FALSE(page->hSelectedRgn);
  TBitmap copied;
  ASSERT_TRUE(Clipboard()->GetBitmap(copied));
  // Right and bottom edges are exclusive: 30 - 10 = 20 wide and 25 - 20 = 5 high.
  EXPECT_EQ(copied.Width(), 20);
  EXPECT_EQ(copied.Height(), 5);
}

// Calls copySelectionImage directly, because the menu handler clears hSelectedRgn afterwards and
// would hide a region that had been moved.
TEST_F(ClipboardTest, CopyingTheSelectedRegionLeavesTheRegionWhereItIs) {
  auto page = shownPage();
  page->hSelectedRgn = CreateRectRgn(40, 50, 90, 80);
  page->copySelectionImage();
  TRect box;
  GetRgnBox(page->hSelectedRgn, &box);
  EXPECT_EQ(box, TRect(40, 50, 90, 80));
}

TEST_F(ClipboardTest, AnAreaThatCannotBeCopiedIsReported) {
  auto page = shownPage();
  // An empty region has no pixels to copy, so the copy has to fail. The answer to the message box
  // is set up before the call that raises it.
  page->hSelectedRgn = CreateRectRgn(0, 0, 0, 0);
  ui().answerMessageBox(IDOK, QStringLiteral("Failed to copy image to clipboard!"));
  page->copySelectionImage();
  EXPECT_EQ(ui().messageBoxes().size(), 1u);
}

TEST_F(ClipboardTest, CutTakesTheAnnotationOffInOneStepAndCopyLeavesIt) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 60, 40));
  page->selectShape(a);
  page->mnuCutShapeClick(page->mnuCopyShape);
  EXPECT_EQ(page->vShapes.size(), 1u);
  EXPECT_TRUE(page->stkUndo.empty());
  page->mnuCutShapeClick(page->mnuCutShape);
  EXPECT_TRUE(page->vShapes.empty());
  ASSERT_EQ(page->stkUndo.size(), 1u);
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeRemoved);
  EXPECT_TRUE(editor.canPaste());
  // Text would win over the annotation at the next paste, so a cut must not leave any on the
  // clipboard.
  EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
  page->undoRedo(true);
  ASSERT_EQ(page->vShapes.size(), 1u);
  // Undo must bring back the very same object, not an equal copy, since other history records may
  // hold its address. The count of destroyed shapes below confirms that nothing was freed on the
  // way.
  EXPECT_EQ(page->vShapes.front().pShape.get(), a);
  EXPECT_EQ(CountedShape::destroyed, 0);
}

TEST_F(ClipboardTest, DrawingOrderCommandsRecordTheOrderAndTheTrackBarsTheirSteps) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(0, 0, 10, 10));
  addBox(*page, TRect(5, 5, 15, 15));
  page->onChangeZOrder(page->mnuBringToFront); // nothing selected: nothing
  EXPECT_TRUE(page->stkUndo.empty());
  page->selectShape(a);
  page->onChangeZOrder(page->mnuBringToFront);
  // The back of vDrawingOrder is the topmost annotation and the front is the lowest.
  EXPECT_EQ(page->vDrawingOrder.back(), a);
  page->onChangeZOrder(page->mnuSendToBack);
  EXPECT_EQ(page->vDrawingOrder.front(), a);
  ASSERT_EQ(page->stkUndo.size(), 2u);
  EXPECT_EQ(page->stkUndo.back().nOperation, uoDrawingOrder);

  for (WORD key : {WORD(VK_UP), WORD(VK_RIGHT), WORD('A'), WORD(VK_HOME)}) {
    WORD k = key;
    page->spnShapeOpacityKeyDown(page->spnShapeOpacity, k, 0);
  }
  // Two steps from the drawing order, plus one each for VK_UP and VK_RIGHT; the letter and VK_HOME
  // add none.
  ASSERT_EQ(page->stkUndo.size(), 4u) << "one step per arrow key, none for others";
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeSettings);

  page->spnLineWidth = new TTrackBar(page.get());
  page->spnLineWidth->SetMax(20);
  page->spnLineWidth->SetPosition(7);
  // The handler takes the width from the bar's position and applies it to the selected annotation,
  // which is still a.
  page->spnLineWidthChange(page->spnLineWidth);
  TAnnotationSettings s;
  a->exportSettings(s);
  EXPECT_EQ(s.line.nPenWidth, 7);
  EXPECT_EQ(page->spnLineWidth->Hint(), QStringLiteral("Line Width (7)"));
  EXPECT_EQ(page->stkUndo.size(), 4u) << "the width itself records nothing";
}

// The marker belongs to the window that made the copy: only that window can paste it, and it is
// withdrawn when that window is destroyed at the end of the block.
TEST_F(ClipboardTest, AnEditorWindowThatGoesTakesItsMarkerOffTheClipboard) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 60, 40));
  {
    TMainEditor other;
    other.copyShapeToClipboard(a);
    EXPECT_TRUE(other.canPaste());
    EXPECT_TRUE(editor.getClipboardShape(page.get()) == nullptr) << "the marker is the other window's";
  }
  EXPECT_FALSE(editor.canPaste());
  Clipboard()->SetAsText(QStringLiteral("kept"));
  { TMainEditor other; }
  // The second window never copied anything, so its destruction must leave the clipboard as it is.
  EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("kept")) << "other contents stay";
}

} // namespace
} // namespace ol::test
