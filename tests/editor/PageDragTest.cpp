// Drags on the canvas with real mouse events: moving and resizing the
// selected annotation (Shift snapping, the aspect of a blended picture), the
// Ctrl copy-drop, drops outside every window, selection frames and regions
// combined with Shift and Alt, auto-scrolling, and the hints of mouse moves.
#include "tests/editor/InteractionFixture.h"

namespace ol::test {
namespace {

// These tests play mouse gestures on a shown page and then read the page's own state. The press,
// moveTo and release helpers take points in picture coordinates, so a rectangle on the page and a
// pointer position can be compared directly. A gesture passes through the page's drag fields,
// namely the dragged copy, the shape kept from before a resize and the selection frame or region,
// and should end in at most one undo step. Tests that repeat a gesture on one page empty its
// annotations and undo stack between rounds, because the expected counts start from zero.
class DragTest : public InteractionTest {
protected:
  // A resize may leave a rectangle with its edges swapped, so tests compare the normalized form
  // and not the stored one.
  static TRect shapeRect(TQKShape* a) { return normalized(a->getShapeObject()->getRect()); }
  // Nothing of a drag is left over.
  static void expectNoDragLeft(TEditForm& page) {
    // A move fills pDraggedShape and a resize fills pShapeBeforeDrag, so both are checked whatever
    // kind of drag came before.
    EXPECT_EQ(page.pDraggedShape, nullptr);
    EXPECT_EQ(page.pShapeBeforeDrag, nullptr);
    EXPECT_FALSE(page.pbScreen->Dragging());
    EXPECT_FALSE(page.bCanvasDragging);
    // The loop runs over the whole list, so a copy added by a Ctrl drop has to be at rest as well
    // as the original.
    for (const TShapeDescriptor& d : page.vShapes) {
      EXPECT_FALSE(d.pShape->isMoving());
      // -1 means that no handle is held. Handle numbers start at 0.
      EXPECT_EQ(d.pShape->getActiveGrabId(), -1);
    }
  }
};

TEST_F(DragTest, AMovedAnnotationComesBackWithOneUndo) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  TQKShape* a = selectedBox(*page, TRect(100, 100, 200, 160));
  // The point is well inside the box and far from its edges, so the press begins a move and not a
  // resize.
  press(*page, TPoint(150, 130));
  // The copy left behind is hidden and shares the note.
  ASSERT_NE(page->pDraggedShape, nullptr);
  EXPECT_FALSE(page->pDraggedShape->isVisible());
  ASSERT_EQ(page->vShapes.size(), 2u);
  EXPECT_EQ(page->vShapes.back().pCtrl, page->vShapes.front().pCtrl);
  moveTo(*page, TPoint(200, 180));
  moveTo(*page, TPoint(250, 230));
  release(*page, TPoint(250, 230));
  // The pointer went from (150, 130) to (250, 230), so each edge is 100 further right or down: 100
  // becomes 200 and 160 becomes 260.
  EXPECT_EQ(shapeRect(a), TRect(200, 200, 300, 260));
  EXPECT_EQ(page->vShapes.size(), 1u);
  expectNoDragLeft(*page);
  // Two mouse moves still make one step, since the step belongs to the drop and not to the moves.
  ASSERT_EQ(page->stkUndo.size(), 1u);
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeSettings);
  page->undoRedo(true);
  EXPECT_EQ(shapeRect(a), TRect(100, 100, 200, 160));
  // The undo restores the settings of the same object, so the pointer held in a stays valid and
  // nothing of the counted kind is destroyed.
  EXPECT_EQ(CountedShape::destroyed, 0);
}

TEST_F(DragTest, ACtrlDropLeavesTheAnnotationVisibleWhereItWasAndSelectsTheCopy) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  // Both rounds must end alike: only the state of Ctrl at the drop decides that a copy is made,
  // not its state during the moves.
  for (bool ctrlWhileDragging : {true, false}) {
    SCOPED_TRACE(ctrlWhileDragging ? "Ctrl held while dragging" : "Ctrl pressed for the drop only");
    while (!page->vShapes.empty())
      page->addUndoStep(uoShapeRemoved, page->vShapes.front().pShape.get());
    // The removals above are undo steps themselves. Without clearing them, the check for exactly
    // one step after the drop would fail.
    page->clearUndoStack(page->stkUndo);
    TQKShape* a = selectedBox(*page, TRect(100, 100, 200, 160));
    const Qt::KeyboardModifiers keys = ctrlWhileDragging ? Qt::ControlModifier : Qt::NoModifier;
    press(*page, TPoint(150, 130));
    moveTo(*page, TPoint(200, 180), keys);
    ASSERT_NE(page->pDraggedShape, nullptr);
    // While Ctrl is held the copy at the old place shows, as the drop leaves it.
    EXPECT_EQ(page->pDraggedShape->isVisible(), ctrlWhileDragging);
    moveTo(*page, TPoint(250, 230), keys);
    // EndDrag takes no modifiers, so the key has to be down in the keyboard state while it runs.
    // It is let go right after, so that the next round does not start with Ctrl held.
    holdKeys(Qt::ControlModifier);
    page->pbScreen->EndDrag(true); // dropped where the mouse is
    holdKeys({});

    ASSERT_EQ(page->vShapes.size(), 2u);
    // The original keeps its place at the front of the list and the copy comes last, which is how
    // the two are told apart here.
    EXPECT_EQ(page->vShapes.front().pShape.get(), a);
    TQKShape* copy = page->vShapes.back().pShape.get();
    EXPECT_EQ(shapeRect(a), TRect(100, 100, 200, 160));
    EXPECT_TRUE(a->isVisible()) << "the original is still seen, saved and hit where it was";
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(page->shapeAt(150, 130), a);
    EXPECT_EQ(shapeRect(copy), TRect(200, 200, 300, 260));
    EXPECT_EQ(page->pSelectedShape, copy);
    // While a plain move is running the two share one note control. A copy that stays needs its
    // own, or editing one note would change the other.
    EXPECT_NE(page->getAnnotationCtrl(copy), page->getAnnotationCtrl(a));
    expectNoDragLeft(*page);
    ASSERT_EQ(page->stkUndo.size(), 1u);
    // The step records the added copy and not a move of the original, so undoing it takes the copy
    // away and leaves the original untouched.
    EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeAdded);
    page->undoRedo(true);
    ASSERT_EQ(page->vShapes.size(), 1u);
    EXPECT_EQ(page->vShapes.front().pShape.get(), a);
    EXPECT_TRUE(a->isVisible());
  }
}

TEST_F(DragTest, WithShiftACornerMakesASquareAndABlendedPictureKeepsItsProportion) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  TQKShape* box = selectedBox(*page, TRect(100, 100, 200, 160));
  press(*page, TPoint(200, 160)); // the bottom-right handle
  // A resize works on the annotation itself and keeps its former state here.
  EXPECT_NE(page->pShapeBeforeDrag, nullptr);
  moveTo(*page, TPoint(240, 180), Qt::ShiftModifier);
  moveTo(*page, TPoint(260, 190), Qt::ShiftModifier);
  release(*page, TPoint(260, 190), Qt::ShiftModifier);
  // Without Shift the corner at (260, 190) would give a box of 160 by 90. The test demands equal
  // sides but leaves open which length is used.
  const TRect square = shapeRect(box);
  EXPECT_EQ(square.TopLeft(), TPoint(100, 100)) << "the opposite corner stays";
  EXPECT_EQ(square.Width(), square.Height());
  expectNoDragLeft(*page);
  ASSERT_EQ(page->stkUndo.size(), 1u);
  page->undoRedo(true);
  EXPECT_EQ(shapeRect(box), TRect(100, 100, 200, 160));

  TBitmap picture;
  picture.SetSize(80, 40);
  TQKShape* pic = page->addPictureAnnotation(&picture, 300, 300, false);
  ASSERT_EQ(pic->getShapeObject()->getShapeType(), 4);
  // The picture is 80 by 40 and placed at (300, 300), so its bottom-right handle is at (380, 340).
  press(*page, TPoint(380, 340));
  // The proportion is 80 / 40 and is already set by the press, before any move could distort it.
  EXPECT_DOUBLE_EQ(page->dAspect, 2.0);
  moveTo(*page, TPoint(400, 350), Qt::ShiftModifier);
  moveTo(*page, TPoint(420, 400), Qt::ShiftModifier);
  release(*page, TPoint(420, 400), Qt::ShiftModifier);
  const TRect r = shapeRect(pic);
  EXPECT_EQ(r.TopLeft(), TPoint(300, 300));
  // The pointer at (420, 400) asks for 120 by 100. The width is kept and the height follows from
  // it as 120 / 2 = 60.
  EXPECT_EQ(r.Width(), 120);
  EXPECT_EQ(r.Height(), 60) << "twice as wide as high, as before";
}

TEST_F(DragTest, ALineEndDraggedWithShiftSnapsToFortyFiveDegrees) {
  setOption("chkDisplayAnnotations", true);
  setOption("chkDisplayCalloutLines", true);
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  useTool(&TMainEditor::btnLine);
  TQKShape* line = page->createAnnotationFromTool(TRect(100, 100, 200, 150), true);
  useTool(&TMainEditor::btnPointer);
  // The rectangle is left as stored, because a line's direction lies in it: Left and Top are the
  // end that gets dragged, Right and Bottom the one that stays. Normalizing would lose which is
  // which.
  const TRect before = line->getLineObject()->getRect(); // (200, 150) -> (100, 100)
  press(*page, TPoint(before.Left, before.Top));
  // This makes sure that the press took hold of an end. Otherwise the checks below would be about
  // a move of the whole line.
  ASSERT_GE(line->getLineObject()->getActiveGrabId(), 0);
  moveTo(*page, TPoint(260, 220), Qt::ShiftModifier);
  moveTo(*page, TPoint(252, 247), Qt::ShiftModifier);
  release(*page, TPoint(252, 247), Qt::ShiftModifier);
  const TRect after = line->getLineObject()->getRect();
  EXPECT_EQ(TPoint(after.Right, after.Bottom), TPoint(100, 100)) << "the other end stays";
  // From (100, 100) the pointer is 152 across and 147 down. At 45 degrees both distances are
  // equal, so the end cannot lie exactly under the pointer.
  EXPECT_EQ(std::abs(after.Left - after.Right), std::abs(after.Top - after.Bottom));
}

TEST_F(DragTest, AMoveDroppedOutsideEveryWindowPutsTheAnnotationBackAndLeavesNoCopyAndNoStep) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  TQKShape* a = selectedBox(*page, TRect(100, 100, 200, 160));
  press(*page, TPoint(150, 130));
  // This move on the canvas carries the box away from its place, so that the drop outside has
  // something to take back.
  moveTo(*page, TPoint(200, 180));
  moveTo(*page, TPoint(2000, 2000)); // off the page's window
  release(*page, TPoint(2000, 2000));
  EXPECT_EQ(page->vShapes.size(), 1u);
  EXPECT_TRUE(page->stkUndo.empty());
  // No drop is a click: the annotation is where it was before the drag,
  // not where the last drag-over on the canvas left it with no step to undo.
  EXPECT_EQ(shapeRect(a), TRect(100, 100, 200, 160));
  EXPECT_EQ(page->pSelectedShape, a);
  expectNoDragLeft(*page);
}

TEST_F(DragTest, AClickOnAHandleMakesItsPartActiveAndRecordsNothing) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  useTool(&TMainEditor::btnTextShape);
  TQKShape* a = page->createAnnotationFromTool(TRect(100, 100, 260, 200), true);
  page->endTextEditing();
  useTool(&TMainEditor::btnPointer);
  ASSERT_EQ(page->pSelectedShape, a);
  // The text part is made active first, so that the change seen after the click can only come from
  // the click.
  a->setActiveObject(a->getTextObject());
  const TRect shape = shapeRect(a);
  const TPoint corner = a->getShapeObject()->getGrabPoint(4);
  ASSERT_EQ(a->grabAt(corner.x, corner.y), 4) << "the shape's corner handle is the one under the mouse";
  click(*page, corner);
  EXPECT_EQ(a->getActiveObject(), a->getShapeObject()) << "the clicked handle's part is the active one";
  EXPECT_EQ(shapeRect(a), shape);
  // A press and release without a move between them changes no settings, so there is nothing to
  // undo.
  EXPECT_TRUE(page->stkUndo.empty());
  expectNoDragLeft(*page);
}

TEST_F(DragTest, AResizeDroppedOutsideOverAnotherAnnotationEndsTheResize) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  const TPoint o = page->getCanvasOffset();
  // Under the tool column at the right of the canvas, which takes no drop.
  const int column = page->pnlTools->mapTo(page.get(), QPoint(0, 0)).x() - o.x;
  // The box reaches from 20 left of the column's edge to 60 beyond it. The drop at (column + 30,
  // 60) is therefore over this annotation in picture coordinates and over the tools on the form.
  TQKShape* under = addBox(*page, TRect(column - 20, 40, column + 60, 90));
  TQKShape* a = selectedBox(*page, TRect(100, 100, 200, 160));
  press(*page, TPoint(200, 160));
  moveTo(*page, TPoint(300, 250));
  moveTo(*page, TPoint(column + 30, 60));
  release(*page, TPoint(column + 30, 60));
  // The drop that nobody takes counts as a click at that point, so the selection goes to the
  // annotation found there.
  EXPECT_EQ(page->pSelectedShape, under);
  EXPECT_EQ(a->getActiveGrabId(), -1) << "a resize left running would go on with the next drag";
  EXPECT_EQ(shapeRect(a), TRect(100, 100, 200, 160)) << "the resize is taken back, as nothing records it";
  EXPECT_TRUE(page->stkUndo.empty());
  expectNoDragLeft(*page);
}

TEST_F(DragTest, ShiftAddsAPieceToTheSelectedAreaAndAltCutsOneOut) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  useTool(&TMainEditor::btnPointer);
  drag(*page, TPoint(100, 100), TPoint(200, 200));
  ASSERT_NE(page->pSelection, nullptr);
  // The first drag without keys gives only a frame. There is no region until a second piece is
  // combined with it.
  EXPECT_EQ(normalized(page->pSelection->getShapeObject()->getRect()), TRect(100, 100, 200, 200));

  drag(*page, TPoint(150, 150), TPoint(300, 250), Qt::ShiftModifier);
  EXPECT_EQ(page->pSelection, nullptr) << "the frame became the region";
  ASSERT_TRUE(page->hSelectedRgn);
  struct Probe {
    TPoint p;
    bool inside;
  };
  auto probe = [&](std::initializer_list<Probe> probes) {
    for (const Probe& q : probes)
      EXPECT_EQ(PtInRegion(page->hSelectedRgn, q.p.x, q.p.y) != FALSE, q.inside) << q.p.x << "," << q.p.y;
  };
  // The frame covers 100 to 200 and the piece 150 to 300 by 150 to 250. (110, 240) is in the
  // frame's columns and the piece's rows but in neither of them, so it would be inside only if the
  // region were a bounding box.
  const TPoint inFrame(110, 110), inPiece(290, 240), inNeither(110, 240), inBoth(160, 160);
  probe({{inFrame, true}, {inPiece, true}, {inNeither, false}, {inBoth, true}});

  drag(*page, TPoint(140, 140), TPoint(180, 180), Qt::AltModifier);
  // The cut takes 140 to 180 out of both pieces. (185, 185) is in their overlap but past the cut,
  // so it stays selected.
  probe({{inFrame, true}, {inPiece, true}, {inBoth, false}, {TPoint(185, 185), true}});

  // A plain click only lets the region go.
  click(*page, TPoint(400, 400));
  EXPECT_FALSE(page->hSelectedRgn);
  EXPECT_EQ(page->pSelection, nullptr);
  EXPECT_TRUE(page->vShapes.empty());
}

TEST_F(DragTest, AnEllipticSettingMakesEllipticFramesAndPieces) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  editor.nSelectionShape = 1;
  drag(*page, TPoint(100, 100), TPoint(200, 200));
  ASSERT_NE(page->pSelection, nullptr);
  EXPECT_EQ(page->pSelection->getShapeObject()->getShapeType(), 1);
  drag(*page, TPoint(300, 100), TPoint(400, 200), Qt::ShiftModifier);
  ASSERT_TRUE(page->hSelectedRgn);
  // (350, 150) is the middle of the second piece.
  EXPECT_TRUE(PtInRegion(page->hSelectedRgn, 350, 150));
  // The ellipse has a radius of 50 around (350, 150). (302, 102) is 48 away in both directions,
  // about 68 in all, so it is outside although the box contains it.
  EXPECT_FALSE(PtInRegion(page->hSelectedRgn, 302, 102)) << "a corner of the piece's box";
}

TEST_F(DragTest, NearAnEdgeTheCanvasScrollsButNeverBelowZero) {
  // The picture is much higher than the page, so that there is something to scroll vertically.
  auto page = visiblePage(640, 2000);
  ASSERT_TRUE(exposed);
  TControlScrollBar* vert = page->scrollBox->VertScrollBar();
  ASSERT_TRUE(vert->Visible());
  ASSERT_EQ(vert->Position(), 0);
  const int client = page->scrollBox->ClientHeight();
  press(*page, TPoint(100, 100));
  moveTo(*page, TPoint(100, 5)); // near the top, already at 0
  // Being near the top asks for a scroll upwards, and the position has to stop at 0.
  EXPECT_EQ(vert->Position(), 0);
  moveTo(*page, TPoint(100, client - 8)); // near the bottom
  // One move near the edge scrolls by one step of 20.
  EXPECT_EQ(vert->Position(), 20);
  // The point moved with the canvas: the band reaches 20 further down.
  EXPECT_EQ(page->overlay.r.Bottom, client - 8 + 20 + page->getCanvasOffset().y);
  release(*page, TPoint(100, client - 8));
  ASSERT_NE(page->pSelection, nullptr);
  // The frame's start is kept in picture coordinates, so the scrolling does not shift it from 100.
  EXPECT_EQ(normalized(page->pSelection->getShapeObject()->getRect()).Top, 100);
}

TEST_F(DragTest, PointingAtAFrameShowsItsSizeAndAtAnAnnotationItsText) {
  setOption("chkDisplayAnnotations", true);
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  page->pSelection = page->createSelectionFrame(TRect(0, 0, 99, 49), false);
  QTest::mouseMove(page->pbScreen, at(*page, TPoint(50, 20)));
  // The hint counts both edge pixels: 99 - 0 + 1 is 100 and 49 - 0 + 1 is 50.
  EXPECT_EQ(page->pbScreen->Hint(), QStringLiteral("100 x 50"));
  QTest::mouseMove(page->pbScreen, at(*page, TPoint(300, 300)));
  // Leaving the frame has to clear the hint, or the old size would still show over empty canvas.
  EXPECT_EQ(page->pbScreen->Hint(), QString());
  page->discardSelection();

  TAnnotationSettings s;
  page->setDefaultAnnotationSettings(s);
  s.shape.bVisible = true;
  s.shape.rect = TRect(300, 300, 400, 360);
  s.text.bVisible = true;
  s.text.strText = QStringLiteral("Look here");
  s.text.nSnapping = 0;
  // The text starts 200 to the left of the shape, so (350, 330) is over the shape alone.
  s.text.rect = TRect(100, 300, 100, 300);
  page->addShape(&s);
  QTest::mouseMove(page->pbScreen, at(*page, TPoint(350, 330)));
  EXPECT_EQ(page->pbScreen->Hint(), QStringLiteral("Look here"));
  QTest::mouseMove(page->pbScreen, at(*page, TPoint(110, 310))); // on the text itself
  // Over the text the hint is empty, where the same words over the shape would show it.
  EXPECT_EQ(page->pbScreen->Hint(), QString());
}

TEST_F(DragTest, ADropTakenElsewhereOfAnUnmovedTextStartsTheEditingTimerOnce) {
  setOption("chkDisplayAnnotations", true);
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  useTool(&TMainEditor::btnText);
  TQKShape* a = page->createAnnotationFromTool(TRect(100, 100, 200, 140), true);
  useTool(&TMainEditor::btnPointer);
  const TRect box = normalized(a->getTextObject()->getRect());
  const TPoint inText(box.Left + 20, box.Top + 8);
  ASSERT_TRUE(a->isInsideTextArea(inText.x, inText.y));
  // Another control takes the drop (as the note list does): the annotation
  // was never dragged over the canvas.
  page->pnlTools->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool& accept) { accept = true; };
  // Below the docked property panel.
  const TPoint overTools(page->pnlTools->mapTo(page.get(), QPoint(10, 10)).x() - page->getCanvasOffset().x, 450);
  press(*page, inText);
  // The pointer goes straight from the text to the tools, so no canvas position is ever applied to
  // the annotation.
  moveTo(*page, overTools);
  release(*page, overTools);
  // A text that has not moved is treated as clicked, so the drop starts the timer that leads to
  // editing.
  EXPECT_TRUE(page->tmrEditingAnnotation->Enabled());
  EXPECT_EQ(page->vShapes.size(), 1u);
  EXPECT_EQ(normalized(a->getTextObject()->getRect()), box);
  expectNoDragLeft(*page);

  // The same drop while the timer still runs breaks the page's rule.
  page->bClickInText = true;
  // The handler is called directly below and expects canvas coordinates, so the picture point is
  // converted by hand.
  const QPoint toolsOnCanvas = at(*page, overTools);
  // The timer from the first drop is still enabled, so the handler's own assertion has to stop it
  // from being started a second time.
  EXPECT_ANY_THROW(page->pbScreenEndDrag(page->pbScreen, page->pbScreen, toolsOnCanvas.x(), toolsOnCanvas.y()));
  EXPECT_EQ(asserts.expression(), QStringLiteral("tmrEditingAnnotation->Enabled == false"));
  // The failed assertion is in the log on purpose. Without this flag TearDown would report it as
  // an error.
  bAssertionsExpected = true;
}

// A narrow annotation's text sits above it, centred, at the point its
// left-aligned position shares. A drag of the text that comes back to the
// press's point moves nothing and records nothing: the text keeps its
// position. One that moves the text is a step, and an undo gives the
// position back.
TEST_F(DragTest, ATextDraggedBackToWhereItWasKeepsItsPositionAndAMoveOfItIsUndone) {
  setOption("chkDisplayAnnotations", true);
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  const struct {
    const char* what;
    bool back;
    size_t steps;
  } cases[] = {{"dragged away and back", true, 0}, {"moved", false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TAnnotationSettings s;
    page->setDefaultAnnotationSettings(s);
    s.shape.bVisible = true;
    s.shape.rect = TRect(100, 200, 140, 240);
    s.text.bVisible = true;
    s.text.strText.clear();
    s.text.nSnapping = 2;
    TQKShape* a = page->addShape(&s);
    TTextObject* text = a->getTextObject();
    // With both snap points equal, the position alone cannot tell snapping 1 from 2. A drop that
    // worked the snapping out again from the position could pick the wrong one.
    ASSERT_EQ(text->getSnapPoint(1), text->getSnapPoint(2)) << "the text is as wide as the shape";
    page->selectShape(a);
    // Adding the annotation, and removing the one of the round before, may have left steps. Only
    // those of the drag should be counted.
    page->clearUndoStack(page->stkUndo);
    const TRect box = normalized(text->getRect());
    const TPoint inText(box.Left + 20, box.Top + 15), away(inText.x + 5, inText.y - 17);
    ASSERT_TRUE(a->isInsideTextArea(inText.x, inText.y));
    press(*page, inText);
    moveTo(*page, away);
    if (c.back) moveTo(*page, inText);
    release(*page, c.back ? inText : away);
    // A drop of unmoved text can start the editing timer, and one still running would trip the
    // page's assertion in the next round.
    page->tmrEditingAnnotation->SetEnabled(false);
    expectNoDragLeft(*page);
    EXPECT_EQ(page->stkUndo.size(), c.steps);
    if (!c.steps) {
      // This is checked before any undo, as the round without a step has nothing that could put
      // the snapping back.
      EXPECT_EQ(text->getSnapping(), 2);
    }
    // This runs once for the moved text and not at all for the one dragged back, after which both
    // must look the same.
    while (!page->stkUndo.empty())
      page->undoRedo(true);
    EXPECT_EQ(text->getSnapping(), 2);
    EXPECT_EQ(normalized(text->getRect()), box);
    // The page is used for the next case too, and an annotation left here would lie at the same
    // place as the new one.
    page->addUndoStep(uoShapeRemoved, a);
  }
}

} // namespace
} // namespace ol::test
