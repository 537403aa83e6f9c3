// The capture list as the user works it with the mouse: clicks, right clicks
// with the list's menu, double clicks, empty space, a click on the current
// item's caption that renames it, the list's keys (F2, Ctrl+A, Delete),
// and a drag that moves a page.
#include "editor/uNameInput.h"
#include "tests/editor/MainEditorFixture.h"
#include "tests/support/Shots.h"

namespace ol::test {
namespace {

class CaptureListInput : public MainEditorInput {
protected:
  // Three pages, the first current, the window tall enough for empty space
  // under the items.
  void threePages() {
    for (const char* name : {"first", "second", "third"})
      pages.push_back(dockedPage(QLatin1String(name)));
    editor.setGeometry(0, 0, 900, 760);
    QApplication::processEvents();
    editor.lvAnnotations->setFocus();
    editor.activateEditFormAt(0, false);
  }
  // A point of the list's viewport below every item.
  QPoint emptySpace() const {
    const QRect last = editor.lvAnnotations->visualRect(editor.lvAnnotations->model()->index(2, 0));
    return QPoint(last.center().x(), std::min(last.bottom() + 30, listViewport()->height() - 3));
  }
  // The rename dialogs to come expect the name `from` and are given `to`
  // with Enter; `dialogs` counts them.
  static void answerRename(const QString& from, const QString& to, int& dialogs) {
    ui().onModal(QStringLiteral("NameInput"), [from, to, &dialogs](QWidget* form) {
      ++dialogs;
      auto* dialog = static_cast<TNameInput*>(form);
      EXPECT_EQ(dialog->memName->Text(), from);
      dialog->memName->setPlainText(to);
      QTest::keyClick(dialog->memName, Qt::Key_Return);
      return dialog->ModalResult();
    });
  }
  std::vector<TEditForm*> pages;
};

} // namespace

TEST_F(CaptureListInput, ClicksAnywhereInTheListSwitchPagesOrDoNothing) {
  threePages();
  ASSERT_TRUE(exposed);
  ASSERT_GT(emptySpace().y(), editor.lvAnnotations->visualRect(editor.lvAnnotations->model()->index(2, 0)).bottom())
      << "the list must have room below its items";
  struct Case {
    const char* name;
    std::function<void()> act;
    int current;
  };
  const Case cases[] = {
      {"a click on a picture", [&] { QTest::mouseClick(listViewport(), Qt::LeftButton, {}, itemPicture(1)); }, 1},
      {"a click below the items", [&] { QTest::mouseClick(listViewport(), Qt::LeftButton, {}, emptySpace()); }, 1},
      {"a double click on a picture", [&] { QTest::mouseDClick(listViewport(), Qt::LeftButton, {}, itemPicture(2)); }, 2},
      {"a double click below the items", [&] { QTest::mouseDClick(listViewport(), Qt::LeftButton, {}, emptySpace()); }, 2},
      {"a click on a caption", [&] { QTest::mouseClick(listViewport(), Qt::LeftButton, {}, itemCaption(0)); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(currentIndex(), c.current);
    EXPECT_TRUE(editor.bListFocused);
  }
  EXPECT_EQ(editor.vectEditForms, pages) << "no page moved or went";
  saveShot(&editor, QStringLiteral("capture-list-clicked"));
}

TEST_F(CaptureListInput, ARightClickOpensTheListsMenuOnAnItemOrBelowTheItems) {
  threePages();
  ASSERT_TRUE(exposed);
  // On an item: that page becomes current and the menu works on the list.
  ui().choosePopupItem(QStringLiteral("Select All"));
  rightClickList(itemPicture(2));
  EXPECT_EQ(currentIndex(), 2);
  EXPECT_EQ(editor.lvAnnotations->SelCount(), 3);
  ASSERT_FALSE(ui().calls().empty());
  EXPECT_EQ(ui().calls().back().kind, UiCall::PopupMenu);
  EXPECT_TRUE(ui().calls().back().items.contains(QStringLiteral("Delete Selected")));

  // Below the items: the menu, and the page stays.
  ui().choosePopupItem(QStringLiteral("Select All Except current"));
  rightClickList(emptySpace());
  EXPECT_EQ(currentIndex(), 2);
  EXPECT_FALSE(editor.lvAnnotations->ItemSelected(2));
  EXPECT_TRUE(editor.lvAnnotations->ItemSelected(0));
  EXPECT_TRUE(editor.lvAnnotations->ItemSelected(1));

  // The menu's delete asks first; its answer No keeps every page.
  answerPrompt(QStringLiteral("No"));
  ui().choosePopupItem(QStringLiteral("Delete Selected"));
  rightClickList(emptySpace());
  EXPECT_EQ(editor.vectEditForms, pages);
  answerPrompt(QStringLiteral("Yes"));
  ui().choosePopupItem(QStringLiteral("Delete All Except current"));
  rightClickList(emptySpace());
  EXPECT_EQ(editor.vectEditForms, std::vector<TEditForm*>{pages[2]});
  EXPECT_TRUE(ui().unusedAnswers().isEmpty()) << ui().unusedAnswers().join(QStringLiteral("; ")).toStdString();
}

TEST_F(CaptureListInput, AClickOnTheCurrentItemsCaptionRenamesItAClickOnItsPictureDoesNot) {
  threePages();
  ASSERT_TRUE(exposed);
  QTest::mouseClick(listViewport(), Qt::LeftButton, {}, itemPicture(1));
  ASSERT_EQ(currentIndex(), 1);
  int dialogs = 0;
  answerRename(QStringLiteral("second"), QStringLiteral("renamed"), dialogs);
  // The picture of the current item: no rename.
  QTest::mouseClick(listViewport(), Qt::LeftButton, {}, itemPicture(1), 600);
  EXPECT_EQ(dialogs, 0);
  QTest::mouseClick(listViewport(), Qt::LeftButton, {}, itemCaption(1), 600);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(editor.getCaptureName(1), QStringLiteral("renamed"));
  EXPECT_EQ(editor.lvAnnotations->ItemCaption(1), QStringLiteral("renamed"));
  EXPECT_EQ(editor.Caption(), QStringLiteral("renamed"));
}

TEST_F(CaptureListInput, KeysInTheListRenameSelectAndDeleteAfterAsking) {
  threePages();
  ASSERT_TRUE(exposed);
  QTest::mouseClick(listViewport(), Qt::LeftButton, {}, itemPicture(1));
  ASSERT_EQ(currentIndex(), 1);
  QWidget* list = editor.lvAnnotations;

  // F2 renames the focused item.
  int dialogs = 0;
  answerRename(QStringLiteral("second"), QStringLiteral("by key"), dialogs);
  QTest::keyClick(list, Qt::Key_F2);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(editor.getCaptureName(1), QStringLiteral("by key"));
  EXPECT_EQ(editor.lvAnnotations->ItemCaption(1), QStringLiteral("by key"));

  // Ctrl+A selects every item and leaves the page.
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(editor.lvAnnotations->SelCount(), 3);
  EXPECT_EQ(currentIndex(), 1);

  // Delete asks first: No keeps every page, Yes deletes the selected ones.
  QTest::mouseClick(listViewport(), Qt::LeftButton, {}, itemPicture(0));
  QTest::mouseClick(listViewport(), Qt::LeftButton, Qt::ControlModifier, itemPicture(2));
  ASSERT_EQ(editor.lvAnnotations->SelCount(), 2);
  answerPrompt(QStringLiteral("No"));
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(editor.vectEditForms, pages);
  answerPrompt(QStringLiteral("Yes"));
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(editor.vectEditForms, std::vector<TEditForm*>{pages[1]});
  EXPECT_EQ(editor.lvAnnotations->ItemCount(), 1);
  EXPECT_EQ(editor.lvAnnotations->ItemCaption(0), QStringLiteral("by key"));
  EXPECT_TRUE(ui().unusedAnswers().isEmpty()) << ui().unusedAnswers().join(QStringLiteral("; ")).toStdString();
}

TEST_F(CaptureListInput, DraggingTheOneSelectedItemOntoAnotherMovesItsPageThere) {
  threePages();
  ASSERT_TRUE(exposed);
  dragsGoTo(editor.lvAnnotations);
  auto dragItem = [&](int from, int to) {
    QTest::mousePress(listViewport(), Qt::LeftButton, {}, itemPicture(from));
    QTest::mouseMove(listViewport(), itemPicture(from) + QPoint(0, 20));
    QTest::mouseMove(listViewport(), itemPicture(to));
    QTest::mouseRelease(listViewport(), Qt::LeftButton, {}, itemPicture(to));
    EXPECT_FALSE(ol::vcl::ControlDrag::instance().source());
  };
  // Two items selected (the second by Ctrl+click): the drag is refused.
  QTest::mouseClick(listViewport(), Qt::LeftButton, {}, itemPicture(0));
  QTest::mouseClick(listViewport(), Qt::LeftButton, Qt::ControlModifier, itemPicture(1));
  ASSERT_EQ(editor.lvAnnotations->SelCount(), 2);
  dragItem(0, 2);
  EXPECT_EQ(editor.vectEditForms, pages);

  // The one item selected goes where it is dropped; the pages between move up.
  QTest::mouseClick(listViewport(), Qt::LeftButton, {}, itemPicture(0));
  ASSERT_EQ(editor.lvAnnotations->SelCount(), 1);
  dragItem(0, 2);
  EXPECT_EQ(editor.vectEditForms, (std::vector<TEditForm*>{pages[1], pages[2], pages[0]}));
  EXPECT_EQ(editor.getCaptureName(2), QStringLiteral("first"));
  EXPECT_EQ(editor.lvAnnotations->ItemCaption(0), QStringLiteral("second"));
  EXPECT_EQ(editor.lvAnnotations->ItemFocused(), 2);
  EXPECT_TRUE(editor.lvAnnotations->ItemSelected(2));
  EXPECT_EQ(editor.lvAnnotations->SelCount(), 1);
  // A later click is the list's again: it switches pages.
  QTest::mouseClick(listViewport(), Qt::LeftButton, {}, itemPicture(1));
  EXPECT_EQ(currentIndex(), 1);
  EXPECT_EQ(editor.getCurrentEditForm(), pages[2]);
}

// The page sees the keys before the drag does: an Escape typed into the
// page while an item of the list is dragged ends the drag and does no more
// (it deselected, and a second one closed the editor under the drag).
TEST_F(CaptureListInput, EscapeInThePageWhileAnItemIsDraggedEndsTheDragAndNoMore) {
  threePages();
  ASSERT_TRUE(exposed);
  ASSERT_TRUE(activeWindow());
  dragsGoTo(editor.lvAnnotations);
  TEditForm* page = pages[0];
  TQKShape* box = selectedBox(*page, TRect(10, 10, 50, 50), true);
  page->pbScreen->setFocus();
  QTest::mousePress(listViewport(), Qt::LeftButton, {}, itemPicture(0));
  QTest::mouseMove(listViewport(), itemPicture(0) + QPoint(0, 20));
  ASSERT_EQ(ol::vcl::ControlDrag::instance().source(), asControl(editor.lvAnnotations));
  // The press gave the list the keyboard; Tab takes it on to the page.
  QWidget* list = QApplication::focusWidget();
  ASSERT_EQ(list, editor.lvAnnotations);
  for (int i = 0; i < 10 && !page->scrollBox->isAncestorOf(QApplication::focusWidget()) &&
                  QApplication::focusWidget() != page->scrollBox;
       ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QWidget* keys = QApplication::focusWidget();
  ASSERT_TRUE(keys == page->scrollBox || page->scrollBox->isAncestorOf(keys));

  QTest::keyClick(keys, Qt::Key_Escape);
  EXPECT_EQ(ol::vcl::ControlDrag::instance().source(), nullptr);
  EXPECT_EQ(page->pSelectedShape, box);
  QTest::mouseRelease(listViewport(), Qt::LeftButton, {}, itemPicture(2));
  EXPECT_EQ(editor.vectEditForms, pages) << "nothing was dropped";
  // Then Escape is the page's again: from the annotation's part to the
  // whole, then letting go of it.
  for (int i = 0; i < 2 && page->pSelectedShape; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(page->pSelectedShape, nullptr);
  EXPECT_TRUE(editor.isVisible());
}

TEST_F(CaptureListInput, APageBroughtBackFromTheListIsAsItWasLeft) {
  // A page larger than the view, scrolled, with notes worded and the pen's
  // colour and width changed; another page beside it.
  TEditForm* first = dockedPage(QStringLiteral("first"), patternBitmap(2000, 1500));
  TEditForm* second = dockedPage(QStringLiteral("second"));
  editor.activateEditFormAt(0, false);
  ASSERT_TRUE(exposed);
  ASSERT_TRUE(first->hasControls());
  std::vector<TQKShape*> shapes;
  for (int i = 0; i < 3; ++i)
    shapes.push_back(addBox(*first, TRect(100 + 300 * i, 900, 250 + 300 * i, 1000), true));
  for (int i = 0; i < 3; ++i) {
    shapes[i]->getNumberObject()->setVisible(true);
    first->getAnnotationCtrl(shapes[i])->setNoteText(QStringLiteral("note %1").arg(i + 1));
  }
  first->paintSwatch(first->imgInkColor, static_cast<TColor>(0x3366CC));
  first->cmbInkWidth->setCurrentIndex(first->cmbInkWidth->findText(QStringLiteral("9")));
  first->redraw();
  first->scrollBox->HorzScrollBar()->SetPosition(700);
  first->scrollBox->VertScrollBar()->SetPosition(650);
  QApplication::processEvents();
  const QPoint scrolled(first->scrollBox->HorzScrollBar()->Position(), first->scrollBox->VertScrollBar()->Position());
  ASSERT_GT(scrolled.y(), 0);
  const QImage canvas = first->pCanvasBmp->Image().copy();
  std::vector<std::pair<int, QString>> notes;
  for (TQKShape* shape : shapes)
    notes.emplace_back(first->getAnnotationCtrl(shape)->nId, first->getAnnotationCtrl(shape)->getNoteText());

  // Away and back with clicks in the list: hidden, the page holds no controls.
  QTest::mouseClick(listViewport(), Qt::LeftButton, {}, itemPicture(1));
  ASSERT_EQ(editor.getCurrentEditForm(), second);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first->hasControls());
  QTest::mouseClick(listViewport(), Qt::LeftButton, {}, itemPicture(0));
  ASSERT_EQ(editor.getCurrentEditForm(), first);
  QApplication::processEvents();

  ASSERT_TRUE(first->hasControls());
  for (size_t i = 0; i < shapes.size(); ++i) {
    TAnnotationCtrl* note = first->getAnnotationCtrl(shapes[i]);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->nId, notes[i].first);
    EXPECT_EQ(note->getNoteText(), notes[i].second);
  }
  EXPECT_EQ(first->getSwatchColor(first->imgInkColor), static_cast<TColor>(0x3366CC));
  EXPECT_EQ(first->cmbInkWidth->Text(), QStringLiteral("9"));
  EXPECT_EQ(QPoint(first->scrollBox->HorzScrollBar()->Position(), first->scrollBox->VertScrollBar()->Position()),
            scrolled);
  EXPECT_TRUE(first->pCanvasBmp->Image().convertToFormat(QImage::Format_RGB32) ==
              canvas.convertToFormat(QImage::Format_RGB32));
  saveShot(&editor, QStringLiteral("page-brought-back"));
}

} // namespace ol::test
