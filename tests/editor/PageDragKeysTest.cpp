// Keys, other mouse buttons and the annotation menu while an annotation is
// being dragged: until the drop nothing adds, removes, selects or reorders
// annotations, the hidden copy taken for the move never becomes the
// selection or part of the history, and Escape or another button ends the
// drag with no drop. The history is then undone and redone to its ends, so
// that a record naming the freed copy shows (built with AddressSanitizer as
// well).
#include "tests/editor/MainEditorFixture.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>

namespace ol::test {
namespace {

class DragKeys : public MainEditorInput {
protected:
  // Three annotations drawn one after the other, the third taken back (so
  // there is something to redo), the second selected.
  void prepare(TEditForm& page) {
    useTool(&TMainEditor::btnPointer);
    first = selectedBox(page, TRect(40, 40, 100, 90), true);
    second = selectedBox(page, TRect(150, 60, 220, 120), true);
    TQKShape* third = selectedBox(page, TRect(250, 150, 300, 200), true);
    page.undoRedo(true);
    ASSERT_EQ(page.vShapes.size(), 2u);
    ASSERT_EQ(page.stkRedo.size(), 1u);
    (void)third;
    // Something to paste.
    editor.copyShapeToClipboard(first);
    page.selectShape(second);
    before = second->getShapeObject()->getRect();
  }

  // Every annotation on the page once in each list, each with its note, the
  // selected one among them, no record naming one that is gone.
  void expectConsistent(TEditForm& page) {
    std::multiset<TQKShape*> listed, drawn(page.vDrawingOrder.begin(), page.vDrawingOrder.end());
    for (const TShapeDescriptor& d : page.vShapes) {
      listed.insert(d.pShape.get());
      EXPECT_NE(d.pCtrl, nullptr);
      EXPECT_TRUE(d.pShape->isVisible()) << "no hidden copy is left behind";
    }
    EXPECT_EQ(listed, drawn);
    EXPECT_EQ(std::set<TQKShape*>(listed.begin(), listed.end()).size(), listed.size());
    EXPECT_EQ(page.pAnnotationsForm->vEdits.size(), page.vShapes.size());
    if (page.pSelectedShape) {
      EXPECT_EQ(listed.count(page.pSelectedShape), 1u);
    }
    EXPECT_EQ(page.pDraggedShape, nullptr);
    EXPECT_EQ(page.pShapeBeforeDrag, nullptr);
  }

  // Walks the whole history back and forth; every state must be whole.
  void walkHistory(TEditForm& page) {
    for (auto [stack, key] : {std::pair{&page.stkUndo, Qt::Key_Z}, std::pair{&page.stkRedo, Qt::Key_Y}}) {
      while (!stack->empty()) {
        const size_t left = stack->size();
        QTest::keyClick(keysGoTo(page), key, Qt::ControlModifier);
        expectConsistent(page);
        page.renderCanvas(true, false);
        if (stack->size() >= left) {
          ADD_FAILURE() << "the key took no step";
          return;
        }
      }
    }
  }

  TQKShape* first = nullptr;
  TQKShape* second = nullptr;
  TRect before;
};

} // namespace

TEST_F(DragKeys, KeysDuringAMoveWaitForTheDropAndTheHistoryStaysWhole) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool toWindow; // typed while a control of the window has the keys
  };
  const Case cases[] = {
      {"Delete", Qt::Key_Delete, {}, false},
      {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, false},
      {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, false},
      {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier, false},
      {"Down", Qt::Key_Down, {}, false},
      {"Up", Qt::Key_Up, {}, false},
      {"Ctrl+Alt+Up", Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier, false},
      {"Ctrl+Alt+Down", Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier, false},
      {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, false},
      {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, false},
      {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, false},
      {"Insert", Qt::Key_Insert, {}, false},
      {"1 (the shape part)", Qt::Key_1, {}, false},
      {"Delete in the toolbar", Qt::Key_Delete, {}, true},
      {"Ctrl+Z in the toolbar", Qt::Key_Z, Qt::ControlModifier, true},
      {"Ctrl+Alt+Up in the toolbar", Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier, true},
      {"Alt+3 (a tool) in the toolbar", Qt::Key_3, Qt::AltModifier, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editor.closeAllEditForms();
    editor.selectToolButton(editor.btnPointer);
    TEditForm* page = dockedPage();
    ASSERT_TRUE(exposed);
    prepare(*page);
    if (HasFailure()) return;
    const size_t undos = page->stkUndo.size();
    const std::deque<TQKShape*> order = page->vDrawingOrder;

    press(*page, TPoint(180, 90));
    moveTo(*page, TPoint(200, 100));
    ASSERT_NE(page->pDraggedShape, nullptr) << "a move is under way";
    QTest::keyClick(c.toWindow ? static_cast<QWidget*>(editor.btnCopy) : keysGoTo(*page), c.key, c.mods);
    EXPECT_TRUE(page->pbScreen->Dragging()) << "the drag goes on";
    EXPECT_EQ(page->pSelectedShape, second);
    EXPECT_EQ(page->stkUndo.size(), undos) << "nothing was recorded";
    EXPECT_TRUE(editor.btnPointer->Down());
    moveTo(*page, TPoint(210, 110));
    release(*page, TPoint(210, 110));

    // The drop moved the annotation, with one step for it.
    expectConsistent(*page);
    EXPECT_EQ(page->vDrawingOrder, order);
    EXPECT_EQ(page->pSelectedShape, second);
    EXPECT_EQ(page->stkUndo.size(), undos + 1);
    const bool onPage = std::any_of(page->vShapes.begin(), page->vShapes.end(),
                                    [&](const TShapeDescriptor& d) { return d.pShape.get() == second; });
    if (onPage && page->stkUndo.size() == undos + 1) {
      EXPECT_EQ(second->getShapeObject()->getRect(),
                TRect(before.Left + 30, before.Top + 20, before.Right + 30, before.Bottom + 20));
      EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeSettings);
      EXPECT_EQ(page->stkUndo.back().pShapeToUse, second);
      QTest::keyClick(keysGoTo(*page), Qt::Key_Z, Qt::ControlModifier);
      EXPECT_EQ(second->getShapeObject()->getRect(), before) << "one undo puts it back";
    }
    // Whatever went wrong, the whole history is walked: a record naming the
    // freed copy shows here (under the sanitizer at the latest).
    walkHistory(*page);
    if (HasFailure()) return;
  }
}

TEST_F(DragKeys, AnotherButtonDuringAMoveEndsItWithNoDropAndOpensNoMenu) {
  // The right button over the other annotation (its menu would bring it to
  // the front), or the middle one: pressed during the move, it ends the
  // move as Escape does: no drop, no menu, nothing recorded.
  for (Qt::MouseButton other : {Qt::RightButton, Qt::MiddleButton}) {
    SCOPED_TRACE(other == Qt::RightButton ? "right" : "middle");
    editor.closeAllEditForms();
    TEditForm* page = dockedPage();
    ASSERT_TRUE(exposed);
    prepare(*page);
    const size_t undos = page->stkUndo.size();
    const size_t calls = ui().calls().size();
    const std::deque<TQKShape*> order = page->vDrawingOrder;
    press(*page, TPoint(180, 90));
    moveTo(*page, TPoint(200, 100));
    ASSERT_NE(page->pDraggedShape, nullptr);
    QTest::mousePress(page->pbScreen, other, Qt::NoModifier, at(*page, TPoint(60, 60)));
    EXPECT_EQ(ui().calls().size(), calls) << "no menu";
    EXPECT_FALSE(page->pbScreen->Dragging());
    QTest::mouseRelease(page->pbScreen, other, Qt::NoModifier, at(*page, TPoint(60, 60)));
    release(*page, TPoint(200, 100)); // the left button, after the end
    EXPECT_EQ(ui().calls().size(), calls) << "no menu";
    expectConsistent(*page);
    EXPECT_EQ(page->vDrawingOrder, order);
    EXPECT_EQ(page->pSelectedShape, second);
    EXPECT_EQ(page->stkUndo.size(), undos) << "a drag ended without a drop records nothing";
    EXPECT_EQ(second->getShapeObject()->getRect(), before) << "and leaves the annotation where it was";
    walkHistory(*page);
    if (HasFailure()) return;
  }
}

TEST_F(DragKeys, EscapeEndsAMoveOrResizeAndPutsTheAnnotationBack) {
  // The move takes the annotation by its middle, the resize by its
  // bottom-right handle.
  struct Case {
    const char* name;
    TPoint from;
  };
  for (const Case& c : {Case{"move", TPoint(180, 90)}, Case{"resize", TPoint(220, 120)}}) {
    SCOPED_TRACE(c.name);
    editor.closeAllEditForms();
    TEditForm* page = dockedPage();
    ASSERT_TRUE(exposed);
    prepare(*page);
    const size_t undos = page->stkUndo.size();
    const QImage picture = page->renderToBitmap()->Image().copy();
    press(*page, c.from);
    moveTo(*page, TPoint(c.from.x + 20, c.from.y + 10));
    moveTo(*page, TPoint(c.from.x + 40, c.from.y + 30));
    ASSERT_NE(second->getShapeObject()->getRect(), before) << "the drag changed the annotation";
    QTest::keyClick(keysGoTo(*page), Qt::Key_Escape);
    EXPECT_FALSE(page->pbScreen->Dragging());
    EXPECT_EQ(page->stkUndo.size(), undos) << "a drag ended without a drop records nothing";
    EXPECT_EQ(second->getShapeObject()->getRect(), before);
    release(*page, TPoint(c.from.x + 40, c.from.y + 30));
    expectConsistent(*page);
    EXPECT_EQ(page->pSelectedShape, second);
    EXPECT_TRUE(page->renderToBitmap()->Image() == picture) << "the page's picture is what it was";
    walkHistory(*page);
    if (HasFailure()) return;
  }
}

TEST_F(DragKeys, ADragEndedWithNoDropPutsTheAnnotationBackInOneRender) {
  // However the drag ends with no drop, putting the annotation back and
  // ending the drag show together: one render of the page, not one each.
  // The buttons still held go up afterwards.
  // The right button goes down over the other annotation.
  const TPoint overFirst(60, 60);
  struct Ending {
    const char* name;
    std::function<void(TEditForm&, TPoint last)> end;
    std::function<void(TEditForm&, TPoint last)> buttonsUp;
  };
  const Ending endings[] = {
      {"Escape", [&](TEditForm& page, TPoint) { QTest::keyClick(keysGoTo(page), Qt::Key_Escape); },
       [&](TEditForm& page, TPoint last) { release(page, last); }},
      {"the right button",
       [&](TEditForm& page, TPoint) {
         QTest::mousePress(page.pbScreen, Qt::RightButton, Qt::NoModifier, at(page, overFirst));
       },
       [&](TEditForm& page, TPoint last) {
         QTest::mouseRelease(page.pbScreen, Qt::RightButton, Qt::NoModifier, at(page, overFirst));
         release(page, last);
       }},
      {"a release where nothing takes the drop",
       [&](TEditForm& page, TPoint) { release(page, TPoint(2000, 2000)); }, // off the editor window
       [](TEditForm&, TPoint) {}},
  };
  struct Drag {
    const char* name;
    TPoint from;
  };
  for (const Drag& drag : {Drag{"move", TPoint(180, 90)}, Drag{"resize", TPoint(220, 120)}}) {
    for (const Ending& ending : endings) {
      SCOPED_TRACE(std::string(drag.name) + " ended by " + ending.name);
      editor.closeAllEditForms();
      TEditForm* page = dockedPage();
      ASSERT_TRUE(exposed);
      prepare(*page);
      const TPoint last(drag.from.x + 40, drag.from.y + 30);
      press(*page, drag.from);
      moveTo(*page, TPoint(drag.from.x + 20, drag.from.y + 10));
      moveTo(*page, last);
      ASSERT_TRUE(page->pbScreen->Dragging());
      ASSERT_NE(second->getShapeObject()->getRect(), before) << "the drag changed the annotation";
      const uint32_t renders = page->renderCount();
      ending.end(*page, last);
      EXPECT_FALSE(page->pbScreen->Dragging());
      EXPECT_EQ(second->getShapeObject()->getRect(), before) << "put back";
      EXPECT_EQ(page->renderCount() - renders, 1u);
      ending.buttonsUp(*page, last);
      expectConsistent(*page);
    }
  }
}

} // namespace ol::test
