// Taking things off the page as the user does, in the editor window: the
// selection tool bar's New button and the Delete key run the page's delete
// command, and an annotation removed in any way comes back on undo with
// its note, at its depth and at its number; a note typed in keeps saying
// what its annotation says through undo and redo.
#include "annotation/uAnnotationCtrl.h"
#include "tests/editor/MainEditorFixture.h"

#include <QMenu>
#include <QTextCursor>

namespace ol::test {
namespace {

class DeleteInput : public MainEditorInput {
protected:
  // An annotation with a text box saying `text`, its note saying the same,
  // drawn as a step of the history.
  TQKShape* annotationSaying(TEditForm& page, TRect r, const QString& text) {
    setOption("chkDisplayAnnotations", true);
    TQKShape* a = addBox(page, r, true);
    a->getTextObject()->setText(text);
    page.getAnnotationCtrl(a)->setNoteText(text);
    page.addUndoStep(uoShapeAdded, a);
    return a;
  }
  static bool onPage(TEditForm& page, TQKShape* a) {
    return std::any_of(page.vShapes.begin(), page.vShapes.end(),
                       [a](const TShapeDescriptor& d) { return d.pShape.get() == a; });
  }
  void key(TEditForm& page, Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(keysGoTo(page), k, mods); }
  // A docked page under the pointer tool with one annotation saying
  // "hello", selected by a click.
  void selectedHello(TEditForm*& page, TQKShape*& a) {
    page = dockedPage();
    ASSERT_TRUE(exposed);
    ASSERT_TRUE(activeWindow());
    useTool(&TMainEditor::btnPointer);
    a = annotationSaying(*page, TRect(170, 150, 260, 220), QStringLiteral("hello"));
    click(*page, TPoint(200, 180));
    ASSERT_EQ(page->pSelectedShape, a);
  }
};

} // namespace

TEST_F(DeleteInput, TheNewButtonAndTheDeleteKeyDropTheFrameSelectTheLastAnnotationAndTakeThePointer) {
  struct Case {
    const char* name;
    bool byKey;
  };
  for (const Case c : {Case{"a click on New", false}, Case{"the Delete key", true}}) {
    SCOPED_TRACE(c.name);
    editor.closeAllEditForms();
    TEditForm* page = dockedPage();
    ASSERT_TRUE(exposed);
    ASSERT_TRUE(activeWindow());
    TQKShape* a = annotationSaying(*page, TRect(250, 200, 320, 260), QStringLiteral("kept"));
    useTool(&TMainEditor::btnPointer);
    drag(*page, TPoint(20, 20), TPoint(120, 90));
    ASSERT_NE(page->pSelection, nullptr);
    ASSERT_EQ(page->pSelectedShape, nullptr);
    ASSERT_FALSE(page->pnlSelectionIcons->isHidden());
    // Another tool taken up while the frame stays.
    useTool(&TMainEditor::btnText);
    if (c.byKey)
      key(*page, Qt::Key_Delete);
    else
      QTest::mouseClick(page->tbtnDelete, Qt::LeftButton);
    EXPECT_EQ(page->pSelection, nullptr);
    EXPECT_TRUE(page->pnlSelectionIcons->isHidden());
    EXPECT_EQ(page->pSelectedShape, a) << "the last annotation is selected";
    EXPECT_TRUE(editor.btnPointer->Down());
    EXPECT_FALSE(editor.btnText->Down());
    EXPECT_TRUE(onPage(*page, a));
  }
}

TEST_F(DeleteInput, AnAnnotationThatComesBackOnUndoBringsItsNote) {
  struct Case {
    const char* name;
    std::function<void(TEditForm&, TQKShape*)> remove;
  };
  const Case cases[] = {
      {"the Delete key", [&](TEditForm& page, TQKShape*) { key(page, Qt::Key_Delete); }},
      {"Ctrl+X", [&](TEditForm& page, TQKShape*) { key(page, Qt::Key_X, Qt::ControlModifier); }},
      {"the property panel's delete button",
       [&](TEditForm& page, TQKShape*) {
         ASSERT_TRUE(page.tbtnDeleteAnnotation->isVisible());
         QTest::mouseClick(page.tbtnDeleteAnnotation, Qt::LeftButton);
       }},
      {"the menu's Delete annotation",
       [&](TEditForm& page, TQKShape*) {
         // The item shows its shortcut after a tab.
         ui().onPopupMenu([](QMenu* menu) -> QAction* {
           for (QAction* item : menu->actions())
             if (item->isVisible() && item->text().startsWith(QLatin1String("Delete annotation\t"))) return item;
           ADD_FAILURE() << "no Delete annotation";
           return nullptr;
         });
         QTest::mouseClick(page.pbScreen, Qt::RightButton, {}, at(page, TPoint(200, 180)));
       }},
      {"a crop that leaves it outside",
       [&](TEditForm& page, TQKShape*) {
         drag(page, TPoint(10, 10), TPoint(100, 80));
         key(page, Qt::Key_R, Qt::ControlModifier);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editor.closeAllEditForms();
    TEditForm* page = nullptr;
    TQKShape* a = nullptr;
    ASSERT_NO_FATAL_FAILURE(selectedHello(page, a));
    c.remove(*page, a);
    if (HasFailure()) return;
    ASSERT_FALSE(onPage(*page, a));
    EXPECT_EQ(page->getAnnotationCtrl(a), nullptr);
    EXPECT_EQ(page->pAnnotationsForm->vEdits.size(), 0u) << "its note went with it";

    for (int round = 0; round < 2; ++round) {
      key(*page, Qt::Key_Z, Qt::ControlModifier);
      ASSERT_TRUE(onPage(*page, a));
      TAnnotationCtrl* note = page->getAnnotationCtrl(a);
      ASSERT_NE(note, nullptr);
      EXPECT_EQ(note->getNoteText(), QStringLiteral("hello"));
      EXPECT_EQ(a->getTextObject()->getText(), QStringLiteral("hello"));
      EXPECT_EQ(page->pAnnotationsForm->vEdits.size(), 1u);
      key(*page, Qt::Key_Y, Qt::ControlModifier);
      EXPECT_FALSE(onPage(*page, a));
    }
  }
}

TEST_F(DeleteInput, UndoingAStyleChangeAfterTypingInTheNoteLeavesNoteAndAnnotationSayingTheSame) {
  TEditForm* page = nullptr;
  TQKShape* a = nullptr;
  ASSERT_NO_FATAL_FAILURE(selectedHello(page, a));
  // A style change: its record holds the settings, the text among them.
  page->addUndoStep(uoShapeSettings, a, 0, a);
  TAnnotationSettings recoloured;
  a->exportSettings(recoloured);
  recoloured.shape.color = 0x123456;
  a->importSettings(recoloured);
  // Typing in the note changes the annotation's text, in a step of its own.
  TAnnotationCtrl* note = page->getAnnotationCtrl(a);
  ASSERT_NE(note, nullptr);
  note->setFocus();
  QTextCursor end(note->document());
  end.movePosition(QTextCursor::End);
  note->setTextCursor(end);
  QTest::keyClicks(note, QStringLiteral(" you"));
  ASSERT_EQ(a->getTextObject()->getText(), QStringLiteral("hello you"));
  page->pbScreen->setFocus();
  struct Step {
    Qt::Key key;
    const char* text;
  };
  const size_t steps = page->stkUndo.size();
  for (const Step s : {Step{Qt::Key_Z, "hello"}, Step{Qt::Key_Y, "hello you"}, Step{Qt::Key_Z, "hello"}}) {
    SCOPED_TRACE(s.key == Qt::Key_Z ? "undo" : "redo");
    key(*page, s.key, Qt::ControlModifier);
    EXPECT_EQ(a->getTextObject()->getText(), QString::fromLatin1(s.text));
    EXPECT_EQ(page->getAnnotationCtrl(a)->getNoteText(), QString::fromLatin1(s.text));
    // Only the typing went back and came again: the style change stays.
    EXPECT_EQ(a->getShapeObject()->getColor(), TColor(0x123456));
  }
  EXPECT_EQ(page->stkUndo.size(), steps - 1) << "the typing was one step";
}

TEST_F(DeleteInput, AnAnnotationThatComesBackOnUndoOrRedoComesBackAtItsDepthAndNumber) {
  struct Case {
    const char* name;
    // From a page where a lies under b, the keys that take a off and put
    // it back.
    std::function<void(TEditForm&)> offAndBack;
  };
  const Case cases[] = {
      {"the undo of a deletion",
       [&](TEditForm& page) {
         click(page, TPoint(110, 110));
         key(page, Qt::Key_Delete);
         key(page, Qt::Key_Z, Qt::ControlModifier);
       }},
      // b deleted and brought back lies on top again; then the addition of
      // a is undone and redone.
      {"the redo of an undone addition",
       [&](TEditForm& page) {
         click(page, TPoint(240, 240));
         key(page, Qt::Key_Delete);
         key(page, Qt::Key_Z, Qt::ControlModifier);
         key(page, Qt::Key_Z, Qt::ControlModifier);
         key(page, Qt::Key_Y, Qt::ControlModifier);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editor.closeAllEditForms();
    TEditForm* page = dockedPage();
    ASSERT_TRUE(exposed);
    useTool(&TMainEditor::btnPointer);
    TQKShape* a = annotationSaying(*page, TRect(100, 100, 200, 200), QStringLiteral("a"));
    TQKShape* b = addBox(*page, TRect(150, 150, 250, 250), true);
    b->getTextObject()->setText(QStringLiteral("b"));
    page->getAnnotationCtrl(b)->setNoteText(QStringLiteral("b"));
    page->selectShape(nullptr, false);
    const QImage before = page->renderToBitmap()->Image();
    c.offAndBack(*page);
    EXPECT_EQ(page->vDrawingOrder, (std::deque<TQKShape*>{a, b}));
    // a's note is the first again, its number 1.
    ASSERT_EQ(page->vShapes.size(), 2u);
    EXPECT_EQ(page->vShapes[0].pShape.get(), a);
    ASSERT_EQ(page->pAnnotationsForm->vEdits.size(), 2u);
    EXPECT_EQ(page->pAnnotationsForm->vEdits[0], page->getAnnotationCtrl(a));
    EXPECT_EQ(page->getAnnotationCtrl(a)->nId, 1);
    page->selectShape(nullptr, false);
    EXPECT_TRUE(page->renderToBitmap()->Image() == before) << "the picture is as it was";
  }
}

} // namespace ol::test
