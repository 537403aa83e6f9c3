// The page's keys, typed as key events on the page's canvas: the selection
// tool bar's shortcuts that swallow every other key, the annotation keys,
// the arrow keys that walk the selection or move it (faster while held,
// held back by the page's edges, not the desktop's), the drawing-order keys,
// Escape's cascade with its remembered question, and the key preview that
// brings keys from any of the page's controls, and in the editor window
// from any of its controls, once.
#include "tests/editor/MainEditorFixture.h"

#include "base/uPromptDialog.h"
#include "app/uProgram.h"
#include "platform/vcl/StdCtrls.h"

namespace ol::test {
namespace {

// Tests of the keys the page takes, sent through the fixture's keyDown, which gives back the key
// as the page leaves it: 0 when the page swallowed it, the key itself when it let it pass. Tests
// that depend on the time between two presses set the fixture's clock themselves, so no test waits
// for real time.
class KeysTest : public InteractionTest {
protected:
  // Returned by value, so a rectangle taken before a key press can be compared with the one after
  // it.
  static TRect shapeRect(TQKShape* a) { return a->getShapeObject()->getRect(); }
  // A tool bar button of the selection tool bar the test watches.
  TToolButton* watchedButton(TEditForm& page, int& clicks, bool enabled = true) {
    // The tool bar is made on the first call and shared by the later ones, so one page can hold
    // several watched buttons.
    if (!page.tbShapes) page.tbShapes = new TToolBar(page.pnlSelectionIcons);
    auto* b = new TToolButton(page.tbShapes);
    b->SetEnabled(enabled);
    // The counter is held by reference: the caller's variable must live as long as the button may
    // be clicked.
    b->OnClick = [&clicks](TObject*) { ++clicks; };
    return b;
  }
};

TEST_F(KeysTest, WhileTheSelectionToolBarShowsOnlyItsShortcutsActAndEveryKeyIsSwallowed) {
  auto page = shownPage();
  // The box comes with one undo step, so an undo let through by mistake would show both in the
  // step count and in the annotations.
  selectedBox(*page, TRect(10, 10, 50, 50), true);
  page->pnlSelectionIcons->show();
  int blur = 0, blank = 0, del = 0;
  page->tbtnBlur = watchedButton(*page, blur);
  // The disabled button is the one Ctrl+F stands for: the key must be swallowed without a click,
  // so its count stays 0.
  page->tbtnBlank = watchedButton(*page, blank, false);
  page->tbtnDelete = watchedButton(*page, del);
  struct Case {
    const char* name;
    WORD key;
    TShiftState shift;
  };
  // Delete and Ctrl+Delete are both sent, yet the delete button must count one click, so just one
  // of the two may act. Insert and Down are keys the page itself could act on, were the tool bar
  // not showing.
  const Case cases[] = {{"Ctrl+Z", 'Z', ssCtrl},
                        {"Ctrl+B", 'B', ssCtrl},
                        {"Ctrl+F of a disabled button", 'F', ssCtrl},
                        {"Delete", VK_DELETE, 0},
                        {"Ctrl+Delete", VK_DELETE, ssCtrl},
                        {"Insert", VK_INSERT, 0},
                        {"Down", VK_DOWN, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keyDown(*page, c.key, c.shift), 0);
  }
  EXPECT_EQ(blur, 1);
  EXPECT_EQ(blank, 0);
  EXPECT_EQ(del, 1);
  EXPECT_EQ(page->stkUndo.size(), 1u) << "Ctrl+Z did not undo";
  EXPECT_EQ(page->vShapes.size(), 1u) << "Insert added nothing";
}

TEST_F(KeysTest, DeleteRemovesWithAStepAndShiftDeleteHidesTheActivePart) {
  setOption("chkDisplayAnnotations", true);
  auto page = shownPage();
  TQKShape* first = selectedBox(*page, TRect(10, 10, 50, 50), true);
  // With its shape as the active part, this box gives Shift+Delete something to hide once the
  // selection falls back to it.
  first->setActiveObject(first->getShapeObject());
  TQKShape* second = selectedBox(*page, TRect(100, 10, 150, 50), true);
  EXPECT_EQ(keyDown(*page, VK_DELETE), 0);
  EXPECT_EQ(page->vShapes.size(), 1u);
  EXPECT_EQ(page->pSelectedShape, first) << "the last one left is selected";
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeRemoved);
  // The step holds the removed annotation itself, not a copy: the pointer is the same and nothing
  // was destroyed, so an undo can put the same object back.
  EXPECT_EQ(page->stkUndo.back().pShapeToCreate.get(), second);
  EXPECT_EQ(CountedShape::destroyed, 0);

  // The box's only part: hidden, the annotation goes with it, in one step.
  EXPECT_EQ(keyDown(*page, VK_DELETE, ssShift), 0);
  EXPECT_TRUE(page->vShapes.empty());
  ASSERT_GE(page->stkUndo.size(), 2u);
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeRemoved);
  // Two steps lie on the stack, the hidden part's settings below and the removal on top, but they
  // belong together: the single undo that follows must take back both.
  EXPECT_EQ(page->stkUndo[page->stkUndo.size() - 2].nOperation, uoShapeSettings);
  page->undoRedo(true);
  ASSERT_EQ(page->vShapes.size(), 1u);
  EXPECT_TRUE(first->getShapeObject()->isVisible()) << "one undo brings it back with its part shown";
}

TEST_F(KeysTest, CtrlLettersUndoRedoAndSelectTheWholeImage) {
  auto page = shownPage();
  TQKShape* a = selectedBox(*page, TRect(10, 10, 50, 50), true);
  // Without the selection tool bar the undo acts and the key still passes on, unlike Delete, which
  // comes back as 0.
  EXPECT_EQ(keyDown(*page, 'Z', ssCtrl), 'Z') << "not swallowed";
  EXPECT_TRUE(page->vShapes.empty());
  keyDown(*page, 'Y', ssCtrl);
  ASSERT_EQ(page->vShapes.size(), 1u);
  // Redo brings back the same object, so pointers to the annotation taken before the undo are good
  // again.
  EXPECT_EQ(page->vShapes.front().pShape.get(), a);
  keyDown(*page, 'A', ssCtrl);
  ASSERT_NE(page->pSelection, nullptr);
  // The frame covers the whole 640 x 480 page, and making it lets go of the selected annotation
  // and switches to the pointer tool.
  EXPECT_EQ(page->pSelection->getShapeObject()->getRect(), TRect(0, 0, 640, 480));
  EXPECT_EQ(page->pSelectedShape, nullptr);
  EXPECT_TRUE(editor.btnPointer->Down());
}

TEST_F(KeysTest, ArrowsWalkTheAnnotationsInCreationOrderAndGoRound) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(0, 0, 10, 10));
  TQKShape* b = addBox(*page, TRect(20, 0, 30, 10));
  TQKShape* c = addBox(*page, TRect(40, 0, 50, 10));
  // This leaves a last in the drawing order though it was created first, so a walk along the
  // drawing order would give other results than the steps below.
  page->bringToFront(a); // the drawing order does not matter
  struct Step {
    WORD key;
    TQKShape* selected;
  };
  // Right goes forward as Down does and Left goes back as Up does. Down from c comes round to a,
  // and Up from a comes round to c.
  const Step steps[] = {{VK_DOWN, a}, {VK_RIGHT, b}, {VK_DOWN, c}, {VK_DOWN, a}, {VK_UP, c}, {VK_LEFT, b}};
  for (const Step& s : steps) {
    EXPECT_EQ(keyDown(*page, s.key), 0);
    EXPECT_EQ(page->pSelectedShape, s.selected);
  }
}

TEST_F(KeysTest, CtrlAltUpAndDownChangeTheDrawingOrderWithAStep) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(0, 0, 10, 10));
  TQKShape* b = addBox(*page, TRect(20, 0, 30, 10));
  page->selectShape(a);
  keyDown(*page, VK_UP, ssCtrl | ssAlt);
  // The back of vDrawingOrder is the top of the drawing. With two annotations, one place up
  // already makes a the last.
  EXPECT_EQ(page->vDrawingOrder.back(), a);
  keyDown(*page, VK_DOWN, ssCtrl | ssAlt);
  EXPECT_EQ(page->vDrawingOrder.front(), a);
  // addBox leaves no step of its own, so the two steps here come from the two key presses.
  ASSERT_EQ(page->stkUndo.size(), 2u);
  EXPECT_EQ(page->stkUndo.back().nOperation, uoDrawingOrder);
  // Sideways arrows with Ctrl+Alt neither change the order nor leave a step.
  keyDown(*page, VK_LEFT, ssCtrl | ssAlt);
  EXPECT_EQ(page->vDrawingOrder.front(), a);
  EXPECT_EQ(page->vDrawingOrder.back(), b);
  EXPECT_EQ(page->stkUndo.size(), 2u);
}

TEST_F(KeysTest, AHeldCtrlArrowMovesFasterUpToSeventyAndStartsAgainAfterAPause) {
  auto page = shownPage();
  TQKShape* a = selectedBox(*page, TRect(300, 200, 340, 240), true);
  // Each press at a time of the test's choosing; the move it made.
  auto pressAt = [&](uint32_t t, WORD key) {
    // The page measures the gap between presses on this clock, so the times passed in decide
    // whether a press continues a run or starts a new one.
    clock.nNow = t;
    const int before = key == VK_LEFT || key == VK_RIGHT ? shapeRect(a).Left : shapeRect(a).Top;
    keyDown(*page, key, ssCtrl);
    const int after = key == VK_LEFT || key == VK_RIGHT ? shapeRect(a).Left : shapeRect(a).Top;
    return std::abs(after - before);
  };
  // To the left, where nothing holds the annotation back.
  uint32_t t = 500000;
  EXPECT_EQ(pressAt(t, VK_LEFT), 1);
  int last = 0;
  // 67 repeats, 30 ms apart, put the last press 2,010 ms after the first, where a move has grown
  // from 1 to 10 px.
  for (int i = 1; i <= 67; ++i)
    last = pressAt(t += 30, VK_LEFT);
  EXPECT_EQ(last, 10) << "after two seconds of repeats";
  // Another 500 repeats add 15 seconds, long enough to reach the limit of 70 px and stay there.
  for (int i = 0; i < 500; ++i)
    last = pressAt(t += 30, VK_LEFT);
  EXPECT_EQ(last, 70) << "never more";
  EXPECT_EQ(pressAt(t += 100, VK_LEFT), 1) << "a pause of 100 ms starts again";
  // This press keeps the run alive, so the Up that follows 30 ms later can start again at 1 px
  // just because the arrow changed, not because of a pause.
  pressAt(t += 30, VK_LEFT);
  EXPECT_EQ(pressAt(t += 30, VK_UP), 1) << "another arrow starts again";
}

TEST_F(KeysTest, ARunOfKeyMovesIsOneStepThatCtrlZTakesBack) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  TQKShape* a = selectedBox(*page, TRect(300, 200, 340, 240), true);
  TQKShape* b = addBox(*page, TRect(100, 100, 140, 140));
  // The other box's step lies above that of the moved one. Were the moves to leave no step, Ctrl+Z
  // would take this box away instead.
  page->addUndoStep(uoShapeAdded, b);
  const size_t steps = page->stkUndo.size();
  // Moves the clock on by the given milliseconds, then sends a real key event to the canvas, so
  // the whole path from the widget to the page is covered.
  auto ctrl = [&](Qt::Key key, uint32_t after) {
    clock.nNow += after;
    QTest::keyClick(page->pbScreen, key, Qt::ControlModifier);
  };
  // A held arrow, then another one after a pause: one run of moves.
  for (int i = 0; i < 5; ++i)
    ctrl(Qt::Key_Right, 30);
  ctrl(Qt::Key_Down, 1000);
  const TRect moved = shapeRect(a);
  // Five presses within 150 ms are too short a run to speed up: 5 px to the right, then 1 px down
  // after the pause.
  EXPECT_EQ(moved, TRect(305, 201, 345, 241));
  EXPECT_EQ(page->stkUndo.size(), steps + 1) << "the run is one step";
  ctrl(Qt::Key_Z, 0);
  EXPECT_EQ(shapeRect(a), TRect(300, 200, 340, 240)) << "the run taken back, not the other box's drawing";
  EXPECT_EQ(page->vShapes.size(), 2u);
  ctrl(Qt::Key_Y, 0);
  EXPECT_EQ(shapeRect(a), moved);
  // The run's step is the newest again: the run goes on. A move of another
  // annotation is a step of its own.
  ctrl(Qt::Key_Left, 1000);
  // The move from 305 to 304 joined the step that redo brought back. That is why the last undo
  // below takes the box from 304 straight to 300.
  EXPECT_EQ(page->stkUndo.size(), steps + 1);
  page->selectShape(b);
  ctrl(Qt::Key_Up, 1000);
  EXPECT_EQ(page->stkUndo.size(), steps + 2);
  ctrl(Qt::Key_Z, 0);
  EXPECT_EQ(shapeRect(b), TRect(100, 100, 140, 140));
  EXPECT_EQ(shapeRect(a), TRect(304, 201, 344, 241));
  ctrl(Qt::Key_Z, 0);
  EXPECT_EQ(shapeRect(a), TRect(300, 200, 340, 240));
}

TEST_F(KeysTest, KeyMovesAreHeldBackByThePageNotByTheDesktop) {
  // A page three desktops high, the annotation far below the desktop's height.
  auto page = shownPage(640, 1500);
  TQKShape* a = selectedBox(*page, TRect(100, 1300, 140, 1340), true);
  // A second between presses is a pause, so each one starts again at 1 px and the expected
  // positions stay exact.
  clock.nNow += 1000;
  keyDown(*page, VK_LEFT, ssCtrl);
  EXPECT_EQ(shapeRect(a).Top, 1300) << "a sideways move leaves the height alone";
  EXPECT_EQ(shapeRect(a).Left, 99);
  clock.nNow += 1000;
  keyDown(*page, VK_UP, ssCtrl);
  EXPECT_EQ(shapeRect(a).Top, 1299);

  // Past the page's right edge it stops; to the left there is no limit.
  const TPoint o = page->getCanvasOffset();
  // The limit in page coordinates: the canvas width less the offset of the page on it, but at
  // least the page's own 640 px.
  const int right = std::max(page->pCanvasBmp->Width() - o.x, 640);
  // The box starts 5 px short of the limit, so ten moves of 1 px would carry it 5 px beyond if
  // nothing held it back.
  TQKShape* b = selectedBox(*page, TRect(right - 45, 50, right - 5, 90), true);
  for (int i = 0; i < 10; ++i) {
    clock.nNow += 1000;
    keyDown(*page, VK_RIGHT, ssCtrl);
  }
  EXPECT_EQ(shapeRect(b).Right, right);
  // This one already sticks out 5 px on the left, and the key still moves it further out.
  TQKShape* c = selectedBox(*page, TRect(-5, 150, 35, 190), true);
  clock.nNow += 1000;
  keyDown(*page, VK_LEFT, ssCtrl);
  EXPECT_EQ(shapeRect(c).Left, -6);
}

TEST_F(KeysTest, AnAnnotationWithNothingVisibleDoesNotWidenThePageForKeyMoves) {
  auto page = shownPage();
  TAnnotationSettings hidden;
  page->setDefaultAnnotationSettings(hidden);
  // The parts are switched off after the defaults are filled in, so the annotation is added with
  // none of its four parts visible.
  hidden.shape.bVisible = hidden.text.bVisible = hidden.line.bVisible = hidden.number.bVisible = false;
  page->addShape(&hidden, std::make_unique<CountedShape>(page.get()));
  const TPoint o = page->getCanvasOffset();
  const int right = std::max(page->pCanvasBmp->Width() - o.x, 640);
  const int bottom = std::max(page->pCanvasBmp->Height() - o.y, 480);
  // The box lies 5 px from both limits, and ten presses each way must end exactly on them. A limit
  // widened by the hidden annotation would let it go further.
  TQKShape* b = selectedBox(*page, TRect(right - 45, bottom - 45, right - 5, bottom - 5), true);
  for (WORD key : {VK_RIGHT, VK_DOWN})
    for (int i = 0; i < 10; ++i) {
      clock.nNow += 1000;
      keyDown(*page, key, ssCtrl);
    }
  EXPECT_EQ(shapeRect(b).Right, right);
  EXPECT_EQ(shapeRect(b).Bottom, bottom);
}

TEST_F(KeysTest, KeysDoNothingInCaptureModeOrWhileTheTextIsEdited) {
  auto page = shownPage();
  selectedBox(*page, TRect(10, 10, 50, 50), true);
  page->bCaptureMode = true;
  // The key comes back unchanged and the box stays, so the page neither acted on it nor swallowed
  // it.
  EXPECT_EQ(keyDown(*page, VK_DELETE), VK_DELETE);
  EXPECT_EQ(page->vShapes.size(), 1u);
  page->bCaptureMode = false;
  // Showing the text field is enough to hold the page's keys back. Capture mode is off again by
  // now, so this check rests on the field alone.
  page->edtAnnotationEdit->show();
  EXPECT_EQ(keyDown(*page, 'Z', ssCtrl), 'Z');
  EXPECT_EQ(page->vShapes.size(), 1u);
  page->edtAnnotationEdit->hide();
}

class EscapeTest : public KeysTest {
protected:
  // Escape typed on the canvas; null if the page kept it.
  QChar escape(TEditForm& page) { return typeOnCanvas(page, Qt::Key_Escape) ? QChar(27) : QChar(); }
  // Counts the confirmation questions since the test began, so the expected numbers add up from
  // one Escape to the next.
  int prompts() const {
    int n = 0;
    for (const UiCall& c : ui().calls())
      n += c.kind == UiCall::Modal && c.formClass == QLatin1String("TPromptDialog");
    return n;
  }
  // Sets the reply before the Escape that brings the question up. The handler runs later, when the
  // dialog opens, so it captures the caption and the flag by value. Its result is whatever the
  // clicked button set.
  void answer(const QString& button, bool remember) {
    ui().onModal(QStringLiteral("TPromptDialog"), [=](QWidget* w) {
      auto* d = qobject_cast<TPromptDialog*>(w);
      if (!d) return -1;
      EXPECT_EQ(d->Caption(), QStringLiteral("Confirmation"));
      if (remember) d->cbDontShowAgain->SetChecked(true);
      for (TButton* b : d->visibleButtons())
        if (b->Caption() == button) QTest::mouseClick(b, Qt::LeftButton);
      return d->ModalResult();
    });
  }
};

TEST_F(EscapeTest, StepsBackFromThePartToTheAnnotationThenLetsGo) {
  setOption("chkDisplayAnnotations", true);
  auto page = shownPage();
  useTool(&TMainEditor::btnTextShape);
  TQKShape* a = page->createAnnotationFromTool(TRect(100, 100, 200, 160), true);
  page->pSelection = page->createSelectionFrame(TRect(0, 0, 20, 20), false);
  EXPECT_TRUE(escape(*page).isNull());
  EXPECT_EQ(page->pSelection, nullptr) << "the frame goes first";
  // The text part must be active here, or the second Escape would have no part to step back from
  // and would let go of the annotation at once.
  ASSERT_NE(a->getActiveObject(), a->getMainObject()); // the text part is active
  EXPECT_TRUE(escape(*page).isNull());
  EXPECT_EQ(a->getActiveObject(), a->getMainObject());
  EXPECT_EQ(page->pSelectedShape, a);
  EXPECT_TRUE(escape(*page).isNull());
  EXPECT_EQ(page->pSelectedShape, nullptr);
  EXPECT_EQ(prompts(), 0);
}

TEST_F(EscapeTest, WithNothingLeftItAsksBeforeClosingAndRemembers) {
  TProgram program;
  // The globals point at objects of this test, so they are set back to null at the end, before the
  // local program goes out of scope.
  _pProgram = &program;
  _pMainEditor = &editor;
  auto page = shownPage();
  editor.show();

  // A No without the tick is not remembered: the next Escape asks again, which makes the second
  // prompt.
  answer(QStringLiteral("No"), false);
  EXPECT_TRUE(escape(*page).isNull());
  EXPECT_EQ(prompts(), 1);
  EXPECT_TRUE(editor.isVisible());

  answer(QStringLiteral("Yes"), true);
  escape(*page);
  EXPECT_EQ(prompts(), 2);
  EXPECT_FALSE(editor.isVisible());
  EXPECT_EQ(editor.ModalResult(), 1);

  editor.show();
  escape(*page); // remembered: no question
  EXPECT_EQ(prompts(), 2);
  EXPECT_FALSE(editor.isVisible());
  _pMainEditor = nullptr;
  _pProgram = nullptr;
}

TEST_F(EscapeTest, InCaptureModeItCancelsTheCaptureAndADragEndsFirst) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  press(*page, TPoint(100, 100));
  moveTo(*page, TPoint(150, 150));
  ASSERT_TRUE(page->pbScreen->Dragging());
  // The first Escape just ends the drag: the frame being drawn from 100,100 to 150,150 is not
  // made, and its overlay goes too.
  escape(*page);
  EXPECT_FALSE(page->pbScreen->Dragging());
  EXPECT_EQ(page->pSelection, nullptr) << "ended without dropping";
  EXPECT_EQ(page->overlay.nKind, TEditForm::okNone);
  release(*page, TPoint(150, 150));

  page->bCaptureMode = true;
  page->pSelection = page->createSelectionFrame(TRect(0, 0, 20, 20), false);
  // In capture mode one Escape does both: it drops the frame and cancels, where outside it the
  // frame alone would go first.
  escape(*page);
  EXPECT_EQ(page->pSelection, nullptr);
  EXPECT_EQ(page->ModalResult(), mrCancel);
  EXPECT_EQ(prompts(), 0);
  page->bCaptureMode = false;
}

TEST_F(KeysTest, TheKeysOfAnyOfThePagesControlsReachThePage) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  selectedBox(*page, TRect(10, 10, 50, 50), true);
  auto* other = new TCheckBox(page->pnlTools);
  QTest::keyClick(other, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(page->vShapes.empty()) << "Ctrl+Z from a control of the tool column";
  // Edit1 is a control of the page whose Ctrl+Y goes to the page, unlike the keys of the new text
  // field further down.
  QTest::keyClick(page->Edit1, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(page->vShapes.size(), 1u);
  // A key the page lets pass still reaches the control.
  QTest::keyClick(other, Qt::Key_Space);
  EXPECT_TRUE(other->Checked());
  // A field the user types into keeps its keys.
  auto* field = new TEdit(page->pnlTools);
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  // The box is still there, so the undo went to the field and not to the page.
  EXPECT_EQ(page->vShapes.size(), 1u);
  QTest::keyClicks(field, QStringLiteral("ab"));
  EXPECT_EQ(field->Text(), QStringLiteral("ab"));
  // Off while the in-place editor has the keys.
  page->bKeyPreview = false;
  QTest::keyClick(other, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(page->vShapes.size(), 1u);
}

// In the editor window, from the page's controls and from the window's own.
class WindowKeysTest : public MainEditorInput {};

TEST_F(WindowKeysTest, AKeyTypedAnywhereInTheWindowActsOnThePageOnce) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  // Twelve steps are enough for the seven cases, which each use up one, and leave five for the
  // check on the list at the end.
  for (int i = 0; i < 12; ++i)
    page->addUndoStep(uoShapeAdded, addBox(*page, TRect(10 + 20 * i, 10, 25 + 20 * i, 25)));
  struct Case {
    const char* name;
    QWidget* to;
  };
  const Case cases[] = {{"the canvas", page->pbScreen},
                        {"the scroll box's viewport", page->scrollBox->viewport()},
                        {"the scroll box", page->scrollBox},
                        {"the page's tool column", page->pnlTools},
                        {"a toolbar button", editor.btnCopy},
                        {"the toolbar", editor.MainToolbar},
                        {"the links' panel", editor.pnlActions}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list had the keys last; a click on the canvas gives them to the page.
    click(*page, TPoint(380, 280));
    const size_t undos = page->stkUndo.size();
    QTest::keyClick(c.to, Qt::Key_Z, Qt::ControlModifier);
    // Exactly one step fewer: a key handled both by the page and by the window would take back
    // two.
    EXPECT_EQ(page->stkUndo.size(), undos - 1) << "one step back";
    QTest::keyClick(c.to, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(page->stkUndo.size(), undos) << "one step forward";
    // Leaves the page one step further back, so the next case starts from a new depth and reads
    // its count afresh.
    QTest::keyClick(c.to, Qt::Key_Z, Qt::ControlModifier);
  }
  // The list keeps its keys.
  const size_t undos = page->stkUndo.size();
  // There are still steps to undo here, so an unchanged count shows that the key did not reach the
  // page.
  QTest::keyClick(editor.lvAnnotations, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(page->stkUndo.size(), undos);
}

} // namespace
} // namespace ol::test
