// Selection and the page's two annotation lists: finding, cycling,
// removing and deleting annotations, the drawing order, the selection frame
// and the notes that belong to annotations.
#include "tests/editor/PageFixture.h"

namespace ol::test {
namespace {

// The two boxes overlap from 50 to 100 on both axes, so (60, 60) lies in both and the one added
// last wins, while (20, 20) lies in the first alone. The first query runs on an empty page and the
// last one misses both boxes; each must give null.
TEST_F(PageTest, ThePointFindsTheTopMostAnnotationOrNone) {
  auto page = shownPage();
  EXPECT_EQ(page->shapeAt(20, 20), nullptr);
  TQKShape* bottom = addBox(*page, TRect(10, 10, 100, 100));
  TQKShape* top = addBox(*page, TRect(50, 50, 150, 150));
  EXPECT_EQ(page->shapeAt(60, 60), top);
  EXPECT_EQ(page->shapeAt(20, 20), bottom);
  EXPECT_EQ(page->shapeAt(300, 300), nullptr);
}

TEST_F(PageTest, ClicksAtOnePointCycleDownThroughTheStackAndRoundToTheTop) {
  auto page = shownPage();
  TQKShape* bottom = addBox(*page, TRect(10, 10, 100, 100));
  TQKShape* middle = addBox(*page, TRect(20, 20, 110, 110));
  // This box sits between middle and top in the stack, so a cycle that simply took the next entry
  // of the list would stop on it.
  addBox(*page, TRect(300, 300, 310, 310)); // not at the point
  TQKShape* top = addBox(*page, TRect(30, 30, 120, 120));
  page->selectShape(top);
  std::vector<TQKShape*> seen;
  // Each call goes on from the selection the previous one left. Three boxes hold (50, 50), so the
  // third step wraps round to top and the fourth shows that the cycle carries on from there.
  for (int i = 0; i < 4; ++i) {
    page->selectNextBelow(50, 50);
    seen.push_back(page->pSelectedShape);
  }
  EXPECT_EQ(seen, (std::vector<TQKShape*>{middle, bottom, top, middle}));
  // Where only the selected one lies it stays selected.
  page->selectShape(top);
  // Middle ends at 110 and bottom at 100, so (115, 115) lies in top alone, which reaches 120.
  page->selectNextBelow(115, 115);
  EXPECT_EQ(page->pSelectedShape, top);
}

TEST_F(PageTest, CyclingWithoutASelectionIsAnAssertion) {
  bAssertionsExpected = true;
  auto page = shownPage();
  EXPECT_THROW(page->selectNextBelow(5, 5), Exception);
  // The asserted condition is compared as text, so rewording it in selectNextBelow breaks this
  // check even if the behaviour stays the same.
  EXPECT_EQ(asserts.expression(), QStringLiteral("pSelectedShape != NULL"));
}

TEST_F(PageTest, RemovingTheLastAnnotationHidesThePanelsAndHandsItToTheCaller) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 50, 50));
  page->selectShape(a);
  // The panel and the hint are set by hand, so that the checks below see the removal clear them
  // and not merely the state they started in.
  page->pnlMain->show();
  page->pbScreen->SetHint(QStringLiteral("a note"));
  TAnnotationCtrl* note = page->getAnnotationCtrl(a);
  ASSERT_NE(note, nullptr);
  std::unique_ptr<TQKShape> removed = page->removeShape(a, false);
  EXPECT_EQ(removed.get(), a);
  EXPECT_TRUE(page->vShapes.empty());
  EXPECT_TRUE(page->vDrawingOrder.empty());
  EXPECT_EQ(page->pSelectedShape, nullptr);
  EXPECT_TRUE(page->pnlMain->isHidden());
  EXPECT_TRUE(page->pbScreen->Hint().isEmpty());
  EXPECT_TRUE(page->pAnnotationsForm->vEdits.empty());
  // Removal must not destroy the shape: ownership passes to the caller through the returned
  // pointer, and the count rises only when that is reset.
  EXPECT_EQ(CountedShape::destroyed, 0);
  removed.reset();
  EXPECT_EQ(CountedShape::destroyed, 1);
  // By now the pointer names a destroyed shape, so removeShape may only compare the address and
  // must not read through it.
  EXPECT_EQ(page->removeShape(a, false), nullptr); // gone from the page
}

TEST_F(PageTest, DeletingTheSelectedAnnotationThroughItsPointerFreesIt) {
  auto page = shownPage();
  addBox(*page, TRect(10, 10, 50, 50));
  page->selectShape(page->vShapes.front().pShape.get());
  // The page's own selection pointer is passed by address, so the call has to leave it null as
  // well as free the shape it named.
  page->deleteShape(&page->pSelectedShape, false, true);
  EXPECT_EQ(CountedShape::destroyed, 1);
  EXPECT_EQ(page->pSelectedShape, nullptr);
  EXPECT_TRUE(page->vShapes.empty());
}

TEST_F(PageTest, DeletingAHiddenCopyKeepsTheNoteItShares) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 50, 50));
  TAnnotationCtrl* note = page->getAnnotationCtrl(a);
  page->pDraggedShape = page->addShapeCopy(a);
  ASSERT_EQ(page->vShapes.size(), 2u);
  // The copy came with a note of its own. Its entry is pointed at the shared note first, and only
  // then is the spare one, last in vEdits, removed, so the entry is not left naming a removed
  // note.
  page->vShapes.back().pCtrl = note; // the hidden copy shares the note
  page->pAnnotationsForm->removeEdit(page->pAnnotationsForm->vEdits.back());
  page->deleteShape(&page->pDraggedShape, true, false);
  EXPECT_EQ(page->pDraggedShape, nullptr);
  EXPECT_EQ(page->vShapes.size(), 1u);
  // The original is still on the page and uses this note, so deleting the copy must not take it
  // along.
  EXPECT_EQ(page->pAnnotationsForm->vEdits, (std::deque<TAnnotationCtrl*>{note}));
}

// With a selection frame on the page, deselecting (or selecting another)
// must leave the annotation on the page: it has no removal record, and
// older records still name it.
TEST_F(PageTest, DeselectingWhileAFrameIsShownKeepsTheAnnotation) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 50, 50));
  TQKShape* b = addBox(*page, TRect(100, 10, 150, 50));
  // The step is taken before the colour changes, so it holds the old settings. It names the shape
  // by pointer, which is why freeing the shape on deselection would spoil it.
  page->addUndoStep(uoShapeSettings, a, 0, a);
  a->getShapeObject()->setColor(0x123456);
  page->selectShape(a);
  page->pSelection = page->createSelectionFrame(TRect(200, 200, 300, 300), false);
  // The frame is already in place here, so this call deselects a, and the next one b, with the
  // frame shown.
  page->selectShape(b);
  page->selectShape(nullptr);
  EXPECT_EQ(CountedShape::destroyed, 0);
  EXPECT_EQ(page->vShapes.size(), 2u);
  EXPECT_FALSE(a->isSelected());
  page->undoRedo(true); // the settings record of a is still good
  EXPECT_EQ(a->getShapeObject()->getColor(), 0x008000);
}

TEST_F(PageTest, SelectingKeepsTheLastUsedStyleButPicturesDoNotGiveTheirs) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 50, 50));
  a->getShapeObject()->setColor(0x00AA00);
  page->selectShape(a);
  EXPECT_TRUE(editor.bLastStyleValid);
  EXPECT_EQ(editor.LastUsedStyle.settings.shape.color, 0x00AA00);
  // The colour changes while the shape is selected, so the new value can reach LastUsedStyle only
  // when the shape is deselected.
  a->getShapeObject()->setColor(0x0000BB);
  page->selectShape(nullptr);
  EXPECT_EQ(editor.LastUsedStyle.settings.shape.color, 0x0000BB);
  TBitmap picture;
  picture.SetSize(8, 8);
  TQKShape* p = page->addPictureAnnotation(&picture, 5, 5, false);
  // Adding the picture selects it, so the deselection below goes through the same path as for the
  // box, yet 0x0000BB must survive.
  EXPECT_EQ(page->pSelectedShape, p);
  p->getShapeObject()->setColor(0x777777);
  page->selectShape(nullptr);
  EXPECT_EQ(editor.LastUsedStyle.settings.shape.color, 0x0000BB);
}

TEST_F(PageTest, TheFrameIsAWhiteVeilOfTheGivenForm) {
  auto page = shownPage();
  // The flag picks the form: true gives shape type 1 here, and false gives type 0 in the last
  // check.
  const auto frame = page->createSelectionFrame(TRect(10, 20, 110, 70), true);
  TAnnotationSettings s;
  frame->exportSettings(s);
  EXPECT_TRUE(s.bVisible && s.bSelected && s.shape.bVisible && s.shape.bFilled);
  EXPECT_FALSE(s.text.bVisible || s.line.bVisible || s.number.bVisible);
  EXPECT_EQ(s.shape.color, 0xFFFFFF);
  EXPECT_EQ(s.shape.nOpacity, 45);
  EXPECT_EQ(s.shape.nShapeType, 1);
  EXPECT_EQ(s.shape.rect, TRect(10, 20, 110, 70));
  EXPECT_TRUE(page->vShapes.empty()); // a frame is in no list
  EXPECT_EQ(page->createSelectionFrame(TRect(0, 0, 5, 5), false)->getShapeObject()->getShapeType(), 0);
}

TEST_F(PageTest, DiscardingAMissingFrameIsAnAssertion) {
  bAssertionsExpected = true;
  auto page = shownPage();
  EXPECT_THROW(page->discardSelection(), Exception);
  EXPECT_EQ(asserts.expression(), QStringLiteral("pSelection != NULL"));
}

TEST_F(PageTest, TheDrawingOrderChangesAfterItsStepEvenAtTheEndAlready) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 50, 50));
  TQKShape* b = addBox(*page, TRect(20, 20, 60, 60));
  page->bringToFront(b); // already on top
  // The boxes leave no undo step behind, so the single step is the one from bringToFront, recorded
  // although the order stayed a, b.
  ASSERT_EQ(page->stkUndo.size(), 1u);
  EXPECT_EQ(page->stkUndo.back().nOperation, uoDrawingOrder);
  page->bringToFront(a);
  EXPECT_EQ(page->vDrawingOrder, (std::deque<TQKShape*>{b, a}));
  page->sendToBack(a);
  EXPECT_EQ(page->vDrawingOrder, (std::deque<TQKShape*>{a, b}));
  // The back of the list is the top. The steps hold a, b, then a, b, then b, a, so two undos give
  // b, a and then a, b, and the redo returns to b, a.
  page->undoRedo(true);
  EXPECT_EQ(page->vDrawingOrder, (std::deque<TQKShape*>{b, a}));
  page->undoRedo(true);
  EXPECT_EQ(page->vDrawingOrder, (std::deque<TQKShape*>{a, b}));
  page->undoRedo(false);
  EXPECT_EQ(page->vDrawingOrder, (std::deque<TQKShape*>{b, a}));
}

TEST_F(PageTest, ReorderingAnAnnotationNotOnThePageIsAnAssertion) {
  bAssertionsExpected = true;
  auto page = shownPage();
  // The shape is built for this page but never entered in its lists, so it passes the null check
  // and fails at the search; the null pointer below fails earlier, with another expression.
  CountedShape stranger(page.get());
  EXPECT_THROW(page->bringToFront(&stranger), Exception);
  EXPECT_EQ(asserts.expression(), QStringLiteral("itr!=vDrawingOrder.end()"));
  EXPECT_THROW(page->sendToBack(nullptr), Exception);
  EXPECT_EQ(asserts.expression(), QStringLiteral("pShape!=NULL"));
}

TEST_F(PageTest, ANoteIsAttachedOnlyToASelectedAnnotationWithoutOne) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 50, 50));
  TAnnotationCtrl* own = page->getAnnotationCtrl(a);
  TAnnotationCtrl other(nullptr, 7, nullptr);
  page->selectShape(a);
  page->attachAnnotationCtrl(&other); // a has its note already
  EXPECT_EQ(page->getAnnotationCtrl(a), own);
  // Clearing the entry makes an annotation without a note, the one case in which attaching takes
  // effect; it also gives the note's grip the annotation's colour.
  page->vShapes.front().pCtrl = nullptr;
  page->attachAnnotationCtrl(&other);
  EXPECT_EQ(page->getAnnotationCtrl(a), &other);
  EXPECT_EQ(other.gripColor(), a->getMainObject()->getColor());
  // The local note is declared after the page and so is destroyed before it; putting the old note
  // back keeps the page from holding a dangling pointer.
  page->vShapes.front().pCtrl = own;
}

TEST_F(PageTest, ANoteSelectsItsAnnotationAndAStrangeNoteDeselects) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 50, 50));
  TQKShape* b = addBox(*page, TRect(60, 10, 90, 50));
  // The second box is used, so a lookup that always took the first annotation would fail.
  page->selectShapeOfAnnotationCtrl(page->getAnnotationCtrl(b));
  EXPECT_EQ(page->pSelectedShape, b);
  EXPECT_EQ(page->getSelectedAnnotationCtrl(), page->getAnnotationCtrl(b));
  TAnnotationCtrl stranger(nullptr, 9, nullptr);
  page->selectShapeOfAnnotationCtrl(&stranger);
  EXPECT_EQ(page->pSelectedShape, nullptr);
  (void)a;
}

TEST_F(PageTest, ACopyGetsANoteOfItsOwnWithTheSameText) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 50, 50));
  page->getAnnotationCtrl(a)->setNoteText(QStringLiteral("remember"));
  TQKShape* copy = page->addShapeCopy(a);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(page->vDrawingOrder.back(), copy);
  // Comparing the text alone would also pass if both shapes shared one note, so the two notes must
  // first be shown to differ.
  ASSERT_NE(page->getAnnotationCtrl(copy), page->getAnnotationCtrl(a));
  EXPECT_EQ(page->getAnnotationCtrl(copy)->getNoteText(), QStringLiteral("remember"));
  EXPECT_EQ(page->getAnnotationCtrl(copy)->nId, 2);
}

TEST_F(PageTest, WithoutASelectionTheLastAnnotationIsSelected) {
  auto page = shownPage();
  // On an empty page there is nothing to select, and the call must simply leave the selection
  // null.
  page->selectLastShape();
  EXPECT_EQ(page->pSelectedShape, nullptr);
  addBox(*page, TRect(10, 10, 50, 50));
  TQKShape* last = addBox(*page, TRect(60, 10, 90, 50));
  page->selectLastShape();
  EXPECT_EQ(page->pSelectedShape, last);
}

TEST_F(PageTest, ShiftOrTheLeftAltAddsToTheSelection) {
  auto page = shownPage();
  EXPECT_FALSE(page->isAddingToSelection());
  ui().setKeyDown(VK_SHIFT);
  EXPECT_TRUE(page->isAddingToSelection());
  // Shift is let go before Alt goes down, so each key is shown to be enough by itself.
  ui().setKeyDown(VK_SHIFT, false);
  ui().setKeyDown(VK_LMENU);
  EXPECT_TRUE(page->isAddingToSelection());
  ui().setKeyDown(VK_LMENU, false);
}

} // namespace
} // namespace ol::test
