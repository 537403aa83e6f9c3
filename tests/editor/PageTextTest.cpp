// The page's in-place text editor, the property panel's place and stacking,
// and the cursor over the canvas.
#include "tests/editor/InteractionFixture.h"

#include "annotation/uPalette.h"
#include "platform/vcl/MoveWithMouse.h"
#include "tests/support/Shots.h"

#include <QTextCursor>

namespace ol::test {
namespace {

class PageTextTest : public InteractionTest {
protected:
  PageTextTest() {
    for (const char* name : {"chkRepositionToolbar"}) {
      auto* box = new TCheckBox(&options);
      box->SetName(QString::fromLatin1(name));
      box->SetChecked(true);
    }
    setOption("chkDisplayAnnotations", true);
    setOption("chkDisplayCalloutLines", true);
    setOption("chkDisplayNumbers", true);
  }

  // An annotation with a shape and a filled text box of `text` at `at`,
  // selected.
  TQKShape* textBox(TEditForm& page, const QString& text, TPoint at = TPoint(100, 100)) {
    TAnnotationSettings s;
    page.setDefaultAnnotationSettings(s);
    s.shape.bVisible = false;
    s.line.bVisible = false;
    s.number.bVisible = false;
    s.text.bVisible = true;
    s.text.bFilled = true;
    s.text.nSnapping = 0;
    s.text.nAlignment = 0;
    s.text.strText = text;
    s.text.rect = TRect(at.x, at.y, at.x, at.y);
    TQKShape* a = page.addShape(&s);
    if (TAnnotationCtrl* note = page.getAnnotationCtrl(a)) note->setNoteText(text);
    page.selectShape(a);
    return a;
  }

  // The canvas point of the text part's text rectangle, `dx` in from its left.
  static TPoint inText(TEditForm& page, TQKShape* a, int dx) {
    const TRect r = a->getTextObject()->getTextRect();
    const TPoint o = page.getCanvasOffset();
    return TPoint(r.Left + dx + o.x, r.Top + r.Height() / 2 + o.y);
  }
};

TEST_F(PageTextTest, ATextBoxHasTheSizeOfItsTextUnwrappedFromItsFirstMeasure) {
  // Each text is the first measured on a page of its own: measuring it
  // again (as a change of its style does) finds the box it already has.
  for (const QString& text : {QStringLiteral("https://example.invalid/page"),
                              QStringLiteral("A note long enough to be wider than any small control"),
                              QStringLiteral("Two lines,\nthe second one longer than the first")}) {
    SCOPED_TRACE(text.toStdString());
    auto page = shownPage();
    TQKShape* a = textBox(*page, text);
    const TRect first = a->getTextObject()->getRect();
    a->getTextObject()->relayoutAll();
    EXPECT_EQ(a->getTextObject()->getRect(), first);
    EXPECT_EQ(first.Height(), a->getTextObject()->getTextHeight() + 12);
    EXPECT_EQ(a->getTextObject()->getTextHeight(), 18 * (text.count(QLatin1Char('\n')) + 1)) << "one line per line";
  }
}

TEST_F(PageTextTest, TypingRunUpdatesAnnotationAndNoteAtEveryKeyAndUndoesInOneStep) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  TQKShape* a = textBox(*page, QStringLiteral("Note"));
  page->ptLastClick = inText(*page, a, 500); // right of the text: the caret goes to its end
  page->beginTextEditing();
  ASSERT_TRUE(page->isTextEditorShown());
  EXPECT_FALSE(page->bKeyPreview);
  const size_t stepsBefore = page->stkUndo.size();
  const QString typed = QStringLiteral("s!x");
  QString expected = QStringLiteral("Note");
  for (QChar c : typed) {
    QTest::keyClick(page->edtAnnotationEdit, c.toLatin1());
    expected += c;
    EXPECT_EQ(a->getTextObject()->getText(), expected);
    EXPECT_EQ(page->getAnnotationCtrl(a)->getNoteText(), expected);
  }
  QTest::keyClick(page->edtAnnotationEdit, Qt::Key_Return);
  QTest::keyClick(page->edtAnnotationEdit, 'y');
  EXPECT_EQ(a->getTextObject()->getText(), QStringLiteral("Notes!x\r\ny"));
  EXPECT_EQ(page->getAnnotationCtrl(a)->getNoteText(), QStringLiteral("Notes!x\r\ny"));
  EXPECT_EQ(page->stkUndo.size(), stepsBefore + 1);

  page->undoRedo(true);
  EXPECT_EQ(a->getTextObject()->getText(), QStringLiteral("Note"));
  EXPECT_EQ(page->getAnnotationCtrl(a)->getNoteText(), QStringLiteral("Note"));
  EXPECT_FALSE(page->isTextEditorShown());
}

// A key typed renders the canvas again only where the annotation typed into
// was and is, without the wait of a whole render, and the canvas comes out
// as a whole render gives it. Text that grows over the hatch round the
// picture takes the whole render.
TEST_F(PageTextTest, TypingRendersOnlyWhereTheAnnotationIsWithTheSamePixelsAsAWholeRender) {
  setOption("chkDisplayShadows", true);
  struct Case {
    const char* name;
    bool inPlace;
    TPoint at;
    bool partial;
  };
  const Case cases[] = {
      {"into the note", false, TPoint(200, 150), true},
      {"in place", true, TPoint(200, 150), true},
      {"over the picture's edge", false, TPoint(570, 150), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = visiblePage();
    ASSERT_TRUE(exposed);
    // Annotations of every tool under and over the one typed into.
    using Tool = TToolButton* TMainEditor::*;
    const Tool tools[] = {&TMainEditor::btnTextShape, &TMainEditor::btnTextLine, &TMainEditor::btnText,
                          &TMainEditor::btnRectHightlight, &TMainEditor::btnLine};
    auto around = [&](int first, int count) {
      for (int i = first; i < first + count; ++i) {
        useTool(tools[i % 5]);
        const int x = c.at.x - 80 + (i % 4) * 50, y = c.at.y - 60 + (i / 4) * 45;
        page->createAnnotationFromTool(TRect(x, y, x + 60, y + 40), false);
      }
    };
    around(0, 6);
    TQKShape* a = textBox(*page, QStringLiteral("Note"), c.at);
    around(6, 6);
    useTool(&TMainEditor::btnPointer);
    page->selectShape(a);
    TAnnotationCtrl* note = page->getAnnotationCtrl(a);
    QWidget* typedInto = note;
    if (c.inPlace) {
      page->ptLastClick = inText(*page, a, 500);
      page->beginTextEditing();
      ASSERT_TRUE(page->isTextEditorShown());
      typedInto = page->edtAnnotationEdit;
    } else {
      page->pAnnotationsForm->show();
      QTextCursor end(note->document());
      end.movePosition(QTextCursor::End);
      note->setTextCursor(end);
    }
    page->renderCanvas(true, false);
    const QPoint marker(2, 2); // far from the text
    int kept = 0, keys = 0;
    size_t waits = 0;
    for (QChar key : QStringLiteral("typed\rfurther text")) {
      SCOPED_TRACE(keys);
      markCanvas(*page, marker);
      clock.vSleeps.clear();
      if (key == QLatin1Char('\r'))
        QTest::keyClick(typedInto, Qt::Key_Return);
      else
        QTest::keyClick(typedInto, key.toLatin1());
      ++keys;
      waits += clock.vSleeps.size();
      kept += keptMarkerAndMatchesAWholeRender(*page, marker);
      if (HasFailure()) return;
    }
    EXPECT_EQ(a->getTextObject()->getText(), QStringLiteral("Notetyped\r\nfurther text"));
    EXPECT_EQ(kept, c.partial ? keys : 0);
    if (c.partial) {
      EXPECT_EQ(waits, 0u);
    }
  }
}

TEST_F(PageTextTest, EditorLiesOverTheTextWithItsFontAndTheCaretWhereClicked) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  TQKShape* a = textBox(*page, QStringLiteral("abcdefghij"));
  TAnnotationSettings s;
  a->exportSettings(s);

  struct Case {
    const char* name;
    int dx; // from the text's left edge
    bool atStart, atEnd;
  };
  const Case cases[] = {{"left of the first letter", 0, true, false},
                        {"past the last letter", 400, false, true},
                        {"in the middle", -1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page->endTextEditing();
    const int dx = c.dx >= 0 ? c.dx : a->getTextObject()->getTextWidth() / 2;
    page->ptLastClick = inText(*page, a, dx);
    page->beginTextEditing();
    const int caret = page->edtAnnotationEdit->textCursor().position();
    if (c.atStart) {
      EXPECT_EQ(caret, 0);
    } else if (c.atEnd) {
      EXPECT_EQ(caret, 10);
    } else {
      EXPECT_GT(caret, 2);
      EXPECT_LT(caret, 8);
    }
  }
  const TRect text = a->getTextObject()->getTextRect();
  const TPoint o = page->getCanvasOffset();
  const QRect editor = page->edtAnnotationEdit->geometry();
  EXPECT_EQ(editor.left(), std::max(text.Left - 8, a->getTextObject()->getRect().Left + 1) + o.x);
  EXPECT_EQ(editor.top(), text.Top + o.y);
  EXPECT_EQ(page->edtAnnotationEdit->textCursor().charFormat().font().family(), s.text.strFontName);
  EXPECT_EQ(page->edtAnnotationEdit->palette().color(QPalette::Base), vcl::toQColor(s.text.backColor));
}

TEST_F(PageTextTest, EditingEndsOnEscapeAndOnExitUnlessThePointerIsOverTheTextPanel) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  TQKShape* a = textBox(*page, QStringLiteral("Text"));
  page->ptLastClick = inText(*page, a, 0);
  page->beginTextEditing();
  ASSERT_TRUE(page->isTextEditorShown());
  ASSERT_TRUE(page->pnlTextShape->isVisible());

  const QRect panel(page->pnlTextShape->mapToGlobal(QPoint(0, 0)), page->pnlTextShape->size());
  struct Case {
    const char* name;
    QPoint pointer;
    bool stays;
  };
  const Case cases[] = {{"inside the text panel", panel.center(), true},
                        {"on its bottom-right edge", panel.topLeft() + QPoint(panel.width(), panel.height()), true},
                        {"just outside", panel.topLeft() + QPoint(panel.width() + 1, 0), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page->beginTextEditing();
    ui().setCursor(c.pointer);
    page->edtAnnotationEditExit(page->edtAnnotationEdit);
    EXPECT_EQ(page->isTextEditorShown(), c.stays);
  }

  page->beginTextEditing();
  QTest::keyClick(page->edtAnnotationEdit, Qt::Key_Escape);
  EXPECT_FALSE(page->isTextEditorShown());
  EXPECT_TRUE(page->bKeyPreview);

  // A click on the canvas away from the annotation ends it too.
  page->beginTextEditing();
  click(*page, TPoint(400, 400));
  EXPECT_FALSE(page->isTextEditorShown());
}

// A text control of the panel that the user gives the keyboard keeps the
// editing running (the pointer is over the panel); Escape typed there ends
// the editing, as in the editor, and the page's Escapes work again. Other
// keys still go to the control.
TEST_F(PageTextTest, EscapeInATextControlOfThePanelEndsTheEditingItKeepsRunning) {
  struct Case {
    const char* name;
    QWidget* (*control)(TEditForm&);
    // The button comes up off the control: a press alone gives it the
    // keyboard, where a click would change the annotation.
    bool slideOff;
  };
  const Case cases[] = {
      {"the font size box", [](TEditForm& p) -> QWidget* { return p.cmbFontSize->lineEdit(); }, false},
      {"the text check box", [](TEditForm& p) -> QWidget* { return p.chkShowText; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = visiblePage();
    ASSERT_TRUE(exposed);
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    TQKShape* a = textBox(*page, QStringLiteral("Text"));
    page->ptLastClick = inText(*page, a, 0);
    page->beginTextEditing();
    ASSERT_TRUE(page->edtAnnotationEdit->hasFocus());

    QWidget* control = c.control(*page);
    const QPoint pressAt = control->rect().center();
    const QPoint releaseAt = c.slideOff ? QPoint(control->width() + 4, pressAt.y()) : pressAt;
    ui().setCursor(control->mapToGlobal(pressAt));
    QTest::mousePress(control, Qt::LeftButton, {}, pressAt);
    ui().setCursor(control->mapToGlobal(releaseAt));
    QTest::mouseRelease(control, Qt::LeftButton, {}, releaseAt);
    QWidget* keys = QApplication::focusWidget();
    ASSERT_TRUE(keys == control || keys->focusProxy() == control || control->focusProxy() == keys);
    ASSERT_TRUE(page->isTextEditorShown()) << "the control keeps the editing running";
    ASSERT_TRUE(a->getTextObject()->isVisible());

    if (control == page->cmbFontSize->lineEdit()) {
      QTest::keyClick(keys, Qt::Key_End);
      const QString before = page->cmbFontSize->Text();
      QTest::keyClick(keys, '7');
      EXPECT_EQ(page->cmbFontSize->Text(), before + QLatin1Char('7'));
      EXPECT_TRUE(page->isTextEditorShown());
    }

    QTest::keyClick(keys, Qt::Key_Escape);
    EXPECT_FALSE(page->isTextEditorShown());
    EXPECT_TRUE(page->bKeyPreview);
    EXPECT_EQ(page->pSelectedShape, a);
    EXPECT_EQ(a->getTextObject()->getText(), QStringLiteral("Text"));

    // The page's own Escapes work again where the keyboard is now (the
    // window, with no control keeping it): the first steps back from the
    // part to the whole annotation, the second lets go of it.
    for (int i = 0; i < 2; ++i) {
      QWidget* next = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
      ASSERT_NE(next, nullptr);
      QTest::keyClick(next, Qt::Key_Escape);
    }
    EXPECT_EQ(page->pSelectedShape, nullptr);
  }
}

TEST_F(PageTextTest, FontSizeFromTheBoxIsANumberHeldToWhatAFontTakes) {
  auto page = visiblePage();
  TQKShape* a = textBox(*page, QStringLiteral("Size"));
  const struct {
    const char* typed;
    int size;
  } cases[] = {{"20", 20}, {"abc", 15}, {"", 15}, {"0", 1}, {"-5", 1}, {"100000", 1638}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    page->cmbFontSize->SetText(QString::fromLatin1(c.typed));
    page->setupTextProps(page->cmbFontSize);
    EXPECT_EQ(a->getTextObject()->getFontSize(), c.size);
    EXPECT_EQ(page->cmbFontSize->Text(), QString::number(c.size));
  }
  // A style button toggles its value and shows it.
  page->tbtnIsBold->Click();
  EXPECT_TRUE(a->getTextObject()->isBold());
  EXPECT_TRUE(page->tbtnIsBold->Down());
  page->tbtnTextAlignRight->Click();
  EXPECT_EQ(a->getTextObject()->getAlignment(), 1);
}

// ---------------------------------------------------------------- the panel's place

TEST_F(PageTextTest, PanelGoesRightOfTheBoxElseLeftAndStaysInsideTheClientArea) {
  auto page = shownPage();
  const int cw = page->scrollBox->ClientWidth(), ch = page->scrollBox->ClientHeight();
  const int W = 92, H = 300;
  const struct {
    const char* name;
    TRect box;
    TPoint expected;
  } cases[] = {
      {"right of the box", TRect(100, 50, 200, 150), TPoint(210, 50)},
      {"flipped left when short of room", TRect(cw - 150, 50, cw - 50, 150), TPoint(cw - 150 - 10 - W, 50)},
      {"left clamped at 0", TRect(20, 50, cw - 60, 150), TPoint(0, 50)},
      {"raised to fit the height", TRect(100, ch - 100, 200, ch - 50), TPoint(210, ch - H)},
      {"top clamped at 0", TRect(100, -40, 200, 10), TPoint(210, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page->placePanelNear(c.box, W, H), c.expected);
  }
}

TEST_F(PageTextTest, PanelStacksItsSubPanelsCollapsingThoseOfHiddenParts) {
  auto page = shownPage();
  setOption("chkFloatingToolbar", true);
  TQKShape* a = textBox(*page, QStringLiteral("Stack"), TPoint(60, 60));
  page->updatePropertyPanel(a, true);
  ASSERT_FALSE(page->pnlMain->isHidden());

  auto collapsed = [](TCheckBox* box) { return box->y() + box->height() + 1; };
  EXPECT_EQ(page->pnlRectShape->height(), collapsed(page->chkShowShape));
  EXPECT_EQ(page->pnlLineShape->height(), collapsed(page->chkShowLine));
  EXPECT_EQ(page->pnlNumber->height(), collapsed(page->chkShowNumber));
  EXPECT_EQ(page->pnlTextShape->height(),
            page->imgFontBackgroundColor->y() + page->imgFontBackgroundColor->height() + 10);
  // One below the other, from under the header.
  int y = page->shpDragHeader->y() + page->shpDragHeader->height();
  for (TPanel* sub : {page->pnlDeleteAnnotation, page->pnlStyle, page->pnlRectShape, page->pnlTextShape,
                      page->pnlLineShape, page->pnlNumber}) {
    EXPECT_EQ(sub->y(), y) << sub->objectName().toStdString();
    y += sub->height();
  }
  EXPECT_EQ(page->pnlMain->height(), y);

  // Showing the shape opens its sub-panel.
  a->setShapeVisible(true);
  page->updatePropertyPanel(a, true);
  EXPECT_EQ(page->pnlRectShape->height(), page->imgShapeFrame->y() + page->imgShapeFrame->height() + 10);
  EXPECT_EQ(page->lblStyle->Caption(), QStringLiteral("Set style.."));
  EXPECT_EQ(page->lblStyle->Hint(), QStringLiteral("Click to apply a style"));
}

TEST_F(PageTextTest, PanelMovesOffTheAnnotationItWouldCover) {
  auto page = shownPage();
  setOption("chkFloatingToolbar", true);
  TQKShape* a = textBox(*page, QStringLiteral("Cover"), TPoint(60, 60));
  const TPoint o = page->getCanvasOffset();
  // The panel was left over the annotation: the next update moves it.
  page->pnlMain->move(o.x + 60, o.y + 60);
  page->updatePropertyPanel(a, false);
  const QRect panel = page->pnlMain->geometry();
  const TRect bounds = a->getBoundsRect();
  EXPECT_GE(panel.left(), bounds.Right + o.x + 10);
  // Unflagged and clear of the annotation, it stays where it is.
  page->pnlMain->move(o.x + 400, o.y + 10);
  page->updatePropertyPanel(a, false);
  EXPECT_EQ(page->pnlMain->pos(), QPoint(o.x + 400, o.y + 10));
}

TEST_F(PageTextTest, DockedPanelsSitInTheToolColumnAndFloatingOnesOnTheCanvas) {
  auto page = shownPage();
  TQKShape* a = textBox(*page, QStringLiteral("Dock"), TPoint(60, 60));
  setOption("chkFloatingToolbar", false);
  page->applySettings();
  EXPECT_EQ(page->pnlMain->parentWidget(), page->pnlTools);
  EXPECT_EQ(page->shpDragHeader->height(), 0);
  EXPECT_EQ(page->pnlSelectionIcons->height(), 256);
  EXPECT_EQ(page->pnlMain->pos(), QPoint(0, 0));
  EXPECT_EQ(page->pnlMain->BevelOuter(), bvNone);
  setOption("chkFloatingToolbar", true);
  page->applySettings();
  EXPECT_EQ(page->pnlMain->parentWidget(), page->scrollBox->Content());
  EXPECT_EQ(page->shpDragHeader->height(), 12);
  EXPECT_EQ(page->pnlSelectionIcons->height(), 266);
  EXPECT_TRUE(page->pnlTools->isHidden());
  (void)a;
}

TEST_F(PageTextTest, FloatingPanelFollowsTheMouseByItsHeader) {
  auto page = shownPage();
  setOption("chkFloatingToolbar", true);
  textBox(*page, QStringLiteral("Drag"), TPoint(60, 60));
  page->applySettings();
  const QPoint before = page->pnlMain->pos();
  ui().setCursor(QPoint(500, 500));
  page->imgDragHandleMouseDown(page->shpDragHeader, mbLeft, 0, 3, 3);
  ASSERT_TRUE(vcl::isMovingWithMouse());
  vcl::moveWithMouseTo(QPoint(530, 520));
  vcl::endMoveWithMouse();
  EXPECT_EQ(page->pnlMain->pos(), before + QPoint(30, 20));
  // Docked, the header does not move it.
  setOption("chkFloatingToolbar", false);
  page->imgDragHandleMouseDown(page->shpDragHeader, mbLeft, 0, 3, 3);
  EXPECT_FALSE(vcl::isMovingWithMouse());
}

// ---------------------------------------------------------------- the cursor

TEST_F(PageTextTest, CanvasCursorFollowsTheFirstCaseThatApplies) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  const TPoint o = page->getCanvasOffset();
  auto pointerAt = [&](TPoint image) {
    ui().setCursor(page->pbScreen->mapToGlobal(QPoint(image.x + o.x, image.y + o.y)));
  };
  TQKShape* a = textBox(*page, QStringLiteral("Cursor text"), TPoint(100, 100));
  a->setShapeVisible(true);
  a->getShapeObject()->setRect(TRect(150, 160, 230, 220));
  const TRect text = a->getTextObject()->getTextRect();
  const TPoint insideText(text.Left + 4, text.Top + text.Height() / 2);
  const TPoint farAway(330, 230);
  using Choice = TEditForm::TCanvasCursorChoice;
  auto expect = [&](const char* name, Choice c, bool change, TCursor screen, std::optional<TCursor> canvas) {
    SCOPED_TRACE(name);
    EXPECT_EQ(c.bChange, change);
    if (!change) return;
    EXPECT_EQ(c.nScreen, screen);
    EXPECT_EQ(c.nCanvas, canvas);
  };

  // 3: the pointer over another control changes nothing.
  ui().setCursor(page->pnlTools->mapToGlobal(QPoint(2, 2)));
  expect("another control", page->chooseCanvasCursor(), false, crDefault, std::nullopt);

  // 11: on the selected annotation's text: the text beam on both.
  pointerAt(insideText);
  expect("in the text", page->chooseCanvasCursor(), true, crIBeam, crIBeam);
  // ... with Ctrl held and no editor: the copy cursor.
  ui().setKeyDown(VK_CONTROL, true);
  expect("Ctrl on the annotation", page->chooseCanvasCursor(), true, 5, TCursor(5));
  ui().setKeyDown(VK_CONTROL, false);
  // ... being moved by its shape: the hand, or with Ctrl the copy cursor.
  const TRect shape = a->getShapeRect();
  const TPoint onShape((shape.Left + shape.Right) / 2, (shape.Top + shape.Bottom) / 2);
  pointerAt(onShape);
  a->activatePartAt(onShape.x, onShape.y);
  a->beginMove(onShape.x, onShape.y);
  expect("moving", page->chooseCanvasCursor(), true, crHandPoint, crHandPoint);
  ui().setKeyDown(VK_LCONTROL, true);
  expect("moving a copy", page->chooseCanvasCursor(), true, 5, TCursor(5));
  ui().setKeyDown(VK_LCONTROL, false);
  a->endDrag();

  // 9: a handle being dragged: the cursor of the handle the active part
  // drags, on both, wherever the pointer is.
  const TPoint topRight(shape.Right, shape.Top);
  a->beginResize(topRight.x, topRight.y, -1);
  ASSERT_GE(a->getActiveGrabId(), 0);
  for (TPoint at : {farAway, onShape, insideText}) {
    pointerAt(at);
    expect("dragging the top-right corner", page->chooseCanvasCursor(), true, crSizeNESW, crSizeNESW);
  }
  // Turned over past the left edge, the corner is a top-left one.
  a->dragTo(shape.Left - 40, shape.Top + 10);
  expect("dragged past the left edge", page->chooseCanvasCursor(), true, crSizeNWSE, crSizeNWSE);
  a->endDrag();
  a->getShapeObject()->setRect(shape);

  // 10: off the annotation, no handle: the tool's cursor on the screen only.
  pointerAt(farAway);
  expect("off the annotation", page->chooseCanvasCursor(), true, page->getToolCursor(), std::nullopt);
  EXPECT_EQ(page->getToolCursor(), 19); // the pointer tool

  // 8: nothing selected: the tool's cursor, the canvas the cross.
  page->selectShape(nullptr);
  expect("no object", page->chooseCanvasCursor(), true, 19, TCursor(19));

  // 7: inside the selected region.
  page->hSelectedRgn = CreateRectRgn(300, 200, 360, 240);
  pointerAt(farAway);
  expect("in the region", page->chooseCanvasCursor(), true, 19, TCursor(19));
  // 6: adding to the region with Shift, cutting from it with the left Alt.
  ui().setKeyDown(VK_SHIFT, true);
  expect("adding", page->chooseCanvasCursor(), true, 21, TCursor(21));
  ui().setKeyDown(VK_SHIFT, false);
  ui().setKeyDown(VK_LMENU, true);
  expect("cutting", page->chooseCanvasCursor(), true, 20, TCursor(20));
  ui().setKeyDown(VK_LMENU, false);
  page->hSelectedRgn = nullptr;

  // 4: pen mode, by the ink width.
  useTool(&TMainEditor::btnTextPen);
  ASSERT_NE(page->cmbInkWidth, nullptr);
  page->cmbInkWidth->SetText(QStringLiteral("7"));
  expect("pen of another width", page->chooseCanvasCursor(), true, 10, TCursor(10));
  page->cmbInkWidth->SetText(QStringLiteral("9"));
  expect("pen 9", page->chooseCanvasCursor(), true, 13, TCursor(13));

  // 2: the window tool.
  useTool(&TMainEditor::btnWndSelector);
  expect("window tool", page->chooseCanvasCursor(), true, crDefault, std::nullopt);
  page->hHoverRgn = page->hImageRgn.get();
  expect("window tool over a window", page->chooseCanvasCursor(), true, crSizeAll, std::nullopt);
  page->hHoverRgn = nullptr;

  // 1: the colour palette wins over everything.
  TPaletteForm palette(nullptr);
  TPaletteForm* before = _PaletteForm;
  _PaletteForm = &palette;
  palette.show();
  expect("palette", page->chooseCanvasCursor(), true, 8, std::nullopt);
  palette.hide();
  _PaletteForm = before;
  useTool(&TMainEditor::btnPointer);
}

// Pictures for a person to look at: the editor over a text, the panel beside
// an annotation with every part shown, and the note list with three notes.
TEST_F(PageTextTest, PicturesOfTheEditorThePanelAndTheNoteList) {
  setOption("chkFloatingToolbar", true);
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  page->applySettings();
  TQKShape* a = textBox(*page, QStringLiteral("Typed in place"), TPoint(260, 120));
  a->getShapeObject()->setRect(TRect(150, 180, 230, 240));
  a->setShapeVisible(true);
  a->setLineVisible(true);
  a->setNumberVisible(true);
  page->getAnnotationCtrl(a)->setNoteText(QStringLiteral("Typed in place"));
  for (int i = 0; i < 2; ++i) {
    TQKShape* b = addBox(*page, Bounds(120 + 200 * i, 330, 80, 50), true);
    const QString note = i == 0 ? QStringLiteral("A second note\r\nwith a further line") : QStringLiteral("Third");
    b->getTextObject()->setText(note);
    page->getAnnotationCtrl(b)->setNoteText(note);
  }
  page->selectShape(a);
  page->ptLastClick = inText(*page, a, 400);
  page->beginTextEditing();
  QTest::keyClicks(page->edtAnnotationEdit, QStringLiteral("!"));
  ASSERT_TRUE(page->isTextEditorShown());
  ASSERT_FALSE(page->pnlMain->isHidden());
  // The panel lies clear of the annotation.
  const QRect panel = page->pnlMain->geometry();
  TRect bounds = a->getBoundsRect();
  const TPoint o = page->getCanvasOffset();
  EXPECT_FALSE(panel.intersects(QRect(bounds.Left + o.x, bounds.Top + o.y, bounds.Width(), bounds.Height())));
  saveShot(page.get(), QStringLiteral("page-text-editing"));
  saveShot(page->pnlMain, QStringLiteral("page-property-panel"));

  TAnnotationsForm& list = *page->pAnnotationsForm;
  list.setGeometry(20, 20, 420, 300);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  list.relayoutEdits();
  list.vEdits[1]->setFocus();
  list.vEdits[2]->paintDragHandle(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(list.vEdits.size(), 3u);
  saveShot(&list, QStringLiteral("annotation-list"));
}

} // namespace
} // namespace ol::test
