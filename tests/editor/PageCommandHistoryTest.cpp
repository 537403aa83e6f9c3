// Long random runs of the page's commands with undo and redo among them:
// after every step each annotation a history record names is alive (on the
// page or kept by a removal record), and undoing everything empties the page
// while redoing everything brings back as many annotations as there were.
#include "tests/editor/InteractionFixture.h"

#include "platform/vcl/Clipbrd.h"

#include <random>
#include <set>

namespace ol::test {
namespace {

// Applies 400 commands drawn from a seeded generator to one page, checks both history stacks after
// each, then undoes everything and redoes it. A record's pShapeToCreate owns an annotation taken
// off the page, while pShapeToUse and vOrder are bare addresses, good only while the page or some
// record owns the target. The check therefore gathers the owners from the page and both stacks
// before it looks at any bare address.
class CommandHistoryTest : public InteractionTest {
protected:
  // What the records may name: the page's annotations and what removal
  // records keep.
  static void expectOnlyLivingAnnotationsNamed(TEditForm& page) {
    std::set<const TQKShape*> alive;
    for (const TShapeDescriptor& d : page.vShapes)
      alive.insert(d.pShape.get());
    for (const TUndoStack* stack : {&page.stkUndo, &page.stkRedo})
      for (const _TUndoRedoStruct& r : *stack)
        if (r.pShapeToCreate) alive.insert(r.pShapeToCreate.get());
    // Addresses are only looked up, not followed, so a dangling one is reported without being
    // read.
    for (const TUndoStack* stack : {&page.stkUndo, &page.stkRedo})
      for (const _TUndoRedoStruct& r : *stack) {
        if (r.pShapeToUse) ASSERT_TRUE(alive.count(r.pShapeToUse)) << "kind " << int(r.nOperation);
        for (const TQKShape* s : r.vOrder)
          ASSERT_TRUE(alive.count(s)) << "a drawing order names a freed annotation";
      }
    // Adding, removing, undo and redo must each change both lists, or an annotation would be left
    // without a place in the drawing order.
    ASSERT_EQ(page.vShapes.size(), page.vDrawingOrder.size());
  }
};

TEST_F(CommandHistoryTest, RandomCommandsNeverLeaveAHistoryNamingAFreedAnnotation) {
  for (const char* name : {"chkDisplayAnnotations", "chkDisplayCalloutLines", "chkDisplayNumbers"})
    setOption(name, true);
  auto page = shownPage();
  // The fixed seed makes a failing run repeatable, and the trace names the step.
  std::mt19937 random(20240611);
  // Gives 0 to n - 1 and needs n above zero, which is why anyAnnotation tests for an empty page
  // first.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto anyAnnotation = [&]() -> TQKShape* {
    return page->vShapes.empty() ? nullptr : page->vShapes[pick(int(page->vShapes.size()))].pShape.get();
  };
  using Tool = TToolButton* TMainEditor::*;
  const Tool tools[] = {&TMainEditor::btnTextShape, &TMainEditor::btnTextLine, &TMainEditor::btnText,
                        &TMainEditor::btnRectHightlight, &TMainEditor::btnLine};
  TMenuItem* showHide[] = {page->mnuShapeShowHide, page->mnuTextShowHide, page->mnuLineShowHide,
                           page->mnuNumberShowHide};
  TMenuItem* kinds[] = {page->mnuFilledRectangle, page->mnuRectangle, page->mnuFilledEllipse, page->mnuEllipse};
  Clipboard()->SetAsText(QStringLiteral("pasted"));

  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    // About one step in three changes the selection, so several commands in a row often hit the
    // same annotation.
    if (TQKShape* a = anyAnnotation(); a && pick(3) == 0) page->selectShape(a);
    TQKShape* selected = page->pSelectedShape;
    switch (pick(12)) {
    case 0: {
      useTool(tools[pick(5)]);
      const int x = pick(500), y = pick(400);
      // The sides are 20 to 99 and 20 to 79, so the rectangle is not empty.
      page->createAnnotationFromTool(TRect(x, y, x + 20 + pick(80), y + 20 + pick(60)), true);
      // The step is recorded here by hand and relies on the new annotation being the selected one.
      page->addUndoStep(uoShapeAdded, page->pSelectedShape);
      useTool(&TMainEditor::btnPointer);
      break;
    }
    case 1:
      if (selected) page->chkShowObjectClick(showHide[pick(4)]);
      break;
    case 2:
      if (selected) page->onChangeShapeType(kinds[pick(4)]);
      break;
    case 3:
      if (selected) page->mnuDeleteAnnotationClick(page->mnuDeleteAnnotation);
      break;
    case 4:
      if (selected) page->onDeleteShape(page->tbtnDelete);
      break;
    case 5:
      if (selected) {
        WORD key = VK_DELETE;
        page->FormKeyDown(page.get(), key, pick(2) ? ssShift : 0);
      }
      break;
    case 6:
      if (selected) page->onChangeZOrder(pick(2) ? page->mnuBringToFront : page->mnuSendToBack);
      break;
    case 7:
      page->mnuPasteShapeClick(nullptr);
      break;
    case 8:
      if (selected) page->mnuCutShapeClick(pick(2) ? page->mnuCutShape : page->mnuCopyShape);
      // A copy or cut replaces the clipboard's contents, so the text is put back for later pastes.
      Clipboard()->SetAsText(QStringLiteral("pasted"));
      break;
    case 9:
      if (selected) {
        clock.nNow += 1000;
        // The four arrow codes follow one another from VK_LEFT: left, up, right, down.
        WORD key = WORD(VK_LEFT + pick(4));
        page->FormKeyDown(page.get(), key, ssCtrl);
        page->addUndoStep(uoShapeSettings, selected, 0, selected);
      }
      break;
    case 10:
    case 11:
      // Undo is drawn twice as often as redo. Either may meet an empty stack.
      page->undoRedo(pick(3) != 0);
      break;
    }
    expectOnlyLivingAnnotationsNamed(*page);
    // A fatal assertion in the helper ends only the helper, so the test has to stop itself.
    if (HasFatalFailure()) return;
  }
  const size_t count = page->vShapes.size();
  size_t redoable = 0;
  // Each undo must take a record off the stack, or this loop would not end. The check runs here
  // too, as ownership moves between the page and the records at every step.
  while (!page->stkUndo.empty()) {
    page->undoRedo(true);
    ++redoable;
    expectOnlyLivingAnnotationsNamed(*page);
    if (HasFatalFailure()) return;
  }
  EXPECT_TRUE(page->vShapes.empty());
  while (!page->stkRedo.empty())
    page->undoRedo(false);
  EXPECT_EQ(page->vShapes.size(), count);
  // Without at least one undone step, the two checks above would pass on an empty page and prove
  // nothing.
  EXPECT_GT(redoable, 0u);
}

} // namespace
} // namespace ol::test
