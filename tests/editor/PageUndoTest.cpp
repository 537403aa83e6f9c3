// The undo and redo histories: every kind of step, groups, the text run,
// ownership of what the records keep, the step ids and the assertions.
#include "tests/editor/PageFixture.h"

namespace ol::test {
namespace {

// An annotation drawn by the user: added, then recorded.
TQKShape* draw(TEditForm& page, TRect r) {
  TQKShape* a = addBox(page, r, true);
  page.selectShape(a);
  page.addUndoStep(uoShapeAdded, a);
  return a;
}

// The user types into the annotation's note: one kind-4 step per change.
void type(TEditForm& page, TQKShape* a, const QString& text) {
  page.addUndoStep(uoShapeText, a, 0, a);
  a->getTextObject()->setText(text);
  page.getAnnotationCtrl(a)->setNoteText(text);
}

void recolour(TEditForm& page, TQKShape* a, TColor c) {
  page.addUndoStep(uoShapeSettings, a, 0, a);
  a->getShapeObject()->setColor(c);
}

TEST_F(PageTest, DrawUndoRedoBringsTheSameAnnotationBackOnTopAndSelected) {
  auto page = shownPage();
  TQKShape* under = addBox(*page, TRect(0, 0, 300, 300));
  TQKShape* a = draw(*page, TRect(10, 10, 50, 50));
  page->bringToFront(under);
  page->undoRedo(true); // the order
  page->undoRedo(true); // the drawing
  EXPECT_EQ(page->vShapes.size(), 1u);
  EXPECT_EQ(page->pSelectedShape, under); // the last one left is selected
  ASSERT_EQ(page->stkRedo.size(), 2u);
  EXPECT_EQ(page->stkRedo.back().nOperation, uoShapeRemoved);
  EXPECT_EQ(page->stkRedo.back().pShapeToCreate.get(), a);
  page->undoRedo(false);
  EXPECT_EQ(page->vShapes.size(), 2u);
  EXPECT_EQ(page->vDrawingOrder.back(), a);
  EXPECT_EQ(page->pSelectedShape, a);
  EXPECT_TRUE(a->isSelected());
  ASSERT_EQ(page->stkUndo.size(), 1u);
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeAdded);
  EXPECT_EQ(CountedShape::destroyed, 0);
}

TEST_F(PageTest, ANewStepAfterAnUndoFreesTheAnnotationTheRedoKeptOnce) {
  auto page = shownPage();
  draw(*page, TRect(10, 10, 50, 50));
  page->undoRedo(true);
  EXPECT_EQ(CountedShape::destroyed, 0);
  draw(*page, TRect(60, 60, 90, 90));
  EXPECT_EQ(CountedShape::destroyed, 1);
  EXPECT_TRUE(page->stkRedo.empty());
  page.reset();
  EXPECT_EQ(CountedShape::destroyed, 2);
}

TEST_F(PageTest, UndoingTheSelectedAnnotationsCreationSelectsTheLastOneLeftOrNone) {
  auto page = shownPage();
  TQKShape* first = draw(*page, TRect(10, 10, 50, 50));
  draw(*page, TRect(60, 60, 90, 90));
  page->undoRedo(true);
  EXPECT_EQ(page->pSelectedShape, first);
  page->undoRedo(true);
  EXPECT_EQ(page->pSelectedShape, nullptr);
}

TEST_F(PageTest, ARunOfTypingIsOneStepThatRestoresTheTextBeforeIt) {
  auto page = shownPage();
  TQKShape* a = draw(*page, TRect(10, 10, 50, 50));
  type(*page, a, QStringLiteral("H"));
  type(*page, a, QStringLiteral("Hi"));
  type(*page, a, QStringLiteral("Hi!"));
  ASSERT_EQ(page->stkUndo.size(), 2u);
  EXPECT_EQ(page->stkUndo.back().strText, QString());
  page->undoRedo(true);
  EXPECT_EQ(a->getTextObject()->getText(), QString());
  EXPECT_EQ(page->getAnnotationCtrl(a)->getNoteText(), QString());
  EXPECT_FALSE(page->bSyncingText);
  page->undoRedo(false);
  EXPECT_EQ(a->getTextObject()->getText(), QStringLiteral("Hi!"));
  EXPECT_EQ(page->getAnnotationCtrl(a)->getNoteText(), QStringLiteral("Hi!"));
}

TEST_F(PageTest, TypingInAnotherNoteOrAfterAStyleChangeStartsANewStep) {
  auto page = shownPage();
  TQKShape* a = draw(*page, TRect(10, 10, 50, 50));
  TQKShape* b = draw(*page, TRect(60, 10, 90, 50));
  const size_t base = page->stkUndo.size();
  type(*page, a, QStringLiteral("a"));
  type(*page, b, QStringLiteral("b"));
  type(*page, a, QStringLiteral("aa"));
  EXPECT_EQ(page->stkUndo.size(), base + 3);
  recolour(*page, a, 0x112233);
  type(*page, a, QStringLiteral("aaa"));
  EXPECT_EQ(page->stkUndo.size(), base + 5);
}

// Type, change the colour, undo the colour, type on: the redo would bring
// back the older settings (text included) over what was just typed, so the
// typing ends the redo history even when it joins the run.
TEST_F(PageTest, TypingThatJoinsTheRunStillEndsTheRedoHistory) {
  auto page = shownPage();
  TQKShape* a = draw(*page, TRect(10, 10, 50, 50));
  type(*page, a, QStringLiteral("first"));
  recolour(*page, a, 0x112233);
  page->undoRedo(true);
  ASSERT_EQ(page->stkRedo.size(), 1u);
  ASSERT_EQ(page->stkUndo.back().nOperation, uoShapeText);
  const size_t undos = page->stkUndo.size();
  type(*page, a, QStringLiteral("first and more"));
  EXPECT_EQ(page->stkUndo.size(), undos); // joined the run
  EXPECT_TRUE(page->stkRedo.empty());
  page->undoRedo(false); // nothing to redo: the new text stays
  EXPECT_EQ(a->getTextObject()->getText(), QStringLiteral("first and more"));
  EXPECT_FALSE(editor.tbtnRedo->Enabled() && editor.getCurrentEditForm() == page.get());
}

TEST_F(PageTest, EachUndoRestoresOneColourAndTheRedosBringTheLastBack) {
  auto page = shownPage();
  TQKShape* a = draw(*page, TRect(10, 10, 50, 50));
  const TColor original = a->getShapeObject()->getColor();
  recolour(*page, a, 0x111111);
  recolour(*page, a, 0x222222);
  page->undoRedo(true);
  EXPECT_EQ(a->getShapeObject()->getColor(), 0x111111);
  page->undoRedo(true);
  EXPECT_EQ(a->getShapeObject()->getColor(), original);
  page->undoRedo(false);
  page->undoRedo(false);
  EXPECT_EQ(a->getShapeObject()->getColor(), 0x222222);
  EXPECT_EQ(page->pSelectedShape, a);
  EXPECT_TRUE(a->isSelected());
}

TEST_F(PageTest, OneUndoTakesBackACropWithTheAnnotationsItRemovedAndOneRedoRepeatsIt) {
  auto page = shownPage(640, 480);
  TQKShape* a = draw(*page, TRect(10, 10, 40, 40));
  TQKShape* b = draw(*page, TRect(600, 400, 620, 420));
  TQKShape* kept = draw(*page, TRect(200, 200, 240, 240));
  page->selectShape(nullptr);
  page->addBmpOperation(TBmpOperation(TRect(100, 100, 400, 300), boCrop, TColor(0)), false);
  ASSERT_EQ(page->stkUndo.size(), 6u);
  const int32_t group = page->stkUndo.back().nStepId;
  EXPECT_EQ(page->stkUndo[3].nStepId, group);
  EXPECT_EQ(page->stkUndo[4].nStepId, group);
  EXPECT_EQ(page->vShapes.size(), 1u);

  page->undoRedo(true);
  EXPECT_EQ(page->stkUndo.size(), 3u);
  ASSERT_EQ(page->stkRedo.size(), 3u);
  // Newest first: the crop, then the annotations in the reverse order.
  EXPECT_EQ(page->stkRedo[2].nOperation, uoShapeAdded);
  EXPECT_EQ(page->stkRedo[2].pShapeToUse, a);
  EXPECT_EQ(page->stkRedo[1].pShapeToUse, b);
  EXPECT_EQ(page->stkRedo[0].nOperation, uoBmpOperationUndone);
  for (const auto& r : page->stkRedo)
    EXPECT_EQ(r.nStepId, group);
  EXPECT_EQ(page->vShapes.size(), 3u);
  EXPECT_EQ(a->getShapeObject()->getRect(), TRect(10, 10, 40, 40));
  EXPECT_EQ(kept->getShapeObject()->getRect(), TRect(200, 200, 240, 240));
  EXPECT_EQ(page->ptImageOffset, TPoint(0, 0));

  page->undoRedo(false);
  ASSERT_EQ(page->stkUndo.size(), 6u);
  EXPECT_TRUE(page->stkRedo.empty());
  EXPECT_EQ(page->vShapes.size(), 1u);
  EXPECT_EQ(page->ptImageOffset, TPoint(100, 100));
  EXPECT_EQ(kept->getShapeObject()->getRect(), TRect(100, 100, 140, 140));
  EXPECT_EQ(page->stkUndo[3].nOperation, uoShapeRemoved);
  EXPECT_EQ(CountedShape::destroyed, 0);
}

TEST_F(PageTest, StepsWithoutACommonIdOrWithIdsBelowOneNeverGroup) {
  auto page = shownPage();
  TQKShape* a = draw(*page, TRect(10, 10, 50, 50));
  recolour(*page, a, 0x111111);
  recolour(*page, a, 0x222222);
  page->undoRedo(true);
  ASSERT_EQ(page->stkUndo.size(), 2u);
  // Two records that share an id of 0 or below are still taken one by one.
  page->stkUndo[0].nStepId = -5;
  page->stkUndo[1].nStepId = -5;
  page->undoRedo(true);
  ASSERT_EQ(page->stkUndo.size(), 1u);
  page->stkUndo[0].nStepId = 0;
  page->addStateUndoStep(uoDrawingOrder);
  page->stkUndo.back().nStepId = 0;
  page->undoRedo(true);
  EXPECT_EQ(page->stkUndo.size(), 1u);
}

TEST_F(PageTest, StepIdsCountInUnsignedArithmeticAndSkipZero) {
  ol::undo::setNextStepId(0xFFFFFFFEu);
  _TUndoRedoStruct a, b, c;
  EXPECT_EQ(static_cast<uint32_t>(a.nStepId), 0xFFFFFFFEu);
  EXPECT_EQ(static_cast<uint32_t>(b.nStepId), 0xFFFFFFFFu);
  EXPECT_EQ(c.nStepId, 1);
  _TUndoRedoStruct moved(std::move(c));
  EXPECT_EQ(moved.nStepId, 1); // moving takes no new id
  EXPECT_EQ(ol::undo::peekNextStepId(), 2u);
}

TEST_F(PageTest, TheInverseOfAnOrderStepTakesAFreshId) {
  auto page = shownPage();
  addBox(*page, TRect(10, 10, 50, 50));
  page->addStateUndoStep(uoDrawingOrder, 77);
  page->undoRedo(true);
  ASSERT_EQ(page->stkRedo.size(), 1u);
  EXPECT_NE(page->stkRedo.back().nStepId, 77);
}

TEST_F(PageTest, ARegionStepPutsTheRecordedRegionBack) {
  auto page = shownPage();
  TQKShape* a = draw(*page, TRect(10, 10, 50, 50));
  page->hSelectedRgn = CreateRectRgn(100, 100, 200, 150);
  page->addStateUndoStep(uoSelectedRegion);
  page->hSelectedRgn = CreateEllipticRgn(0, 0, 30, 30);
  page->selectShape(a);
  page->undoRedo(true);
  EXPECT_EQ(page->pSelectedShape, nullptr);
  ASSERT_TRUE(page->hSelectedRgn);
  ol::gdi::RegionHandle recorded(CreateRectRgn(100, 100, 200, 150));
  EXPECT_TRUE(EqualRgn(page->hSelectedRgn, recorded));
  // The undo cleared the region first, so the redo record holds none.
  ASSERT_EQ(page->stkRedo.size(), 1u);
  EXPECT_EQ(page->stkRedo.back().hRgn.get(), nullptr);
}

TEST_F(PageTest, AnEffectUndoneLeavesTheOthersAndItsRedoHasTheSameArea) {
  auto page = shownPage(320, 240);
  page->addBmpOperation(invertOperation(*page, TRect(10, 10, 100, 100)), false);
  const QImage firstOnly = displayPixels(*page);
  page->addBmpOperation(TBmpOperation(CreateEllipticRgn(50, 50, 200, 150), boBlank, TColor(0x0000FF)), false);
  const QImage both = displayPixels(*page);
  page->undoRedo(true);
  EXPECT_EQ(displayPixels(*page), firstOnly);
  page->undoRedo(false);
  EXPECT_EQ(displayPixels(*page), both);
  RECT box;
  ol::gdi::RegionHandle ellipse(CreateEllipticRgn(50, 50, 200, 150));
  GetRgnBox(ellipse, &box);
  EXPECT_EQ(page->vBmpOperations.back().bounds(), box);
}

TEST_F(PageTest, UndoWithNothingToUndoStillRedrawsAndLeavesWindowPicking) {
  auto page = shownPage();
  addBox(*page, TRect(10, 10, 50, 50));
  editor.selectToolButton(editor.btnWndSelector);
  page->bThumbnailStale = false;
  page->undoRedo(true);
  EXPECT_EQ(page->vShapes.size(), 1u);
  EXPECT_TRUE(page->stkUndo.empty() && page->stkRedo.empty());
  EXPECT_TRUE(page->bThumbnailStale);
  EXPECT_TRUE(editor.btnPointer->Down());
}

TEST_F(PageTest, UndoFirstDropsTheFrameAndTheSelectedRegion) {
  auto page = shownPage();
  TQKShape* a = draw(*page, TRect(10, 10, 50, 50));
  page->pSelection = page->createSelectionFrame(TRect(0, 0, 10, 10), false);
  page->hSelectedRgn = CreateRectRgn(0, 0, 5, 5);
  page->undoRedo(true);
  EXPECT_FALSE(page->pSelection);
  EXPECT_FALSE(page->hSelectedRgn);
  EXPECT_TRUE(page->vShapes.empty());
  (void)a;
}

TEST_F(PageTest, TheUndoButtonsFollowTheCurrentPagesHistories) {
  auto page = shownPage();
  editor.addEditForm(page.get(), QStringLiteral("page"));
  editor.activateEditForm(page.get(), false);
  draw(*page, TRect(10, 10, 50, 50));
  EXPECT_TRUE(editor.tbtnUndo->Enabled());
  EXPECT_FALSE(editor.tbtnRedo->Enabled());
  editor.onUndoRedo(editor.tbtnUndo);
  EXPECT_FALSE(editor.tbtnUndo->Enabled());
  EXPECT_TRUE(editor.tbtnRedo->Enabled());
  editor.vectEditForms.clear(); // the test owns the page
  editor.pCurrentEditForm = nullptr;
}

TEST_F(PageTest, BrokenRecordsAreAssertionsWithTheirTexts) {
  bAssertionsExpected = true;
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 50, 50));
  struct Case {
    uint8_t kind;
    const char* expression;
  };
  for (const Case& c : {Case{uoShapeRemoved, "strOperation.pShapeToCreate != NULL"},
                        Case{uoShapeAdded, "strOperation.pShapeToUse != NULL"},
                        Case{uoShapeSettings, "strOperation.pShapeToUse != NULL"},
                        Case{uoShapeText, "strOperation.pShapeToUse != NULL"},
                        Case{uoBmpOperationApplied, "vBmpOperations.size() > 0"}}) {
    _TUndoRedoStruct broken;
    broken.nOperation = c.kind;
    page->stkUndo.push_back(std::move(broken));
    EXPECT_THROW(page->undoRedo(true), Exception);
    EXPECT_EQ(asserts.expression(), QString::fromLatin1(c.expression));
    EXPECT_EQ(asserts.unit(), QStringLiteral("uEditor.cpp"));
    EXPECT_TRUE(page->stkUndo.empty()); // the record left its stack
  }
  EXPECT_THROW(page->addUndoStep(uoShapeSettings, a, 0, nullptr), Exception);
  EXPECT_EQ(asserts.expression(), QStringLiteral("pSrcShape != NULL"));
  EXPECT_THROW(page->addUndoStep(uoShapeText, a, 0, nullptr), Exception);
  EXPECT_EQ(asserts.expression(), QStringLiteral("pSrcShape != NULL"));
  // A text step for an annotation without a note.
  page->addUndoStep(uoShapeText, a, 0, a);
  page->vShapes.front().pCtrl = nullptr;
  EXPECT_THROW(page->undoRedo(true), Exception);
  EXPECT_EQ(asserts.expression(), QStringLiteral("pAC != NULL"));
}

} // namespace
} // namespace ol::test
