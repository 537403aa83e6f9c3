// The annotation menu and the commands behind it: the menu's captions,
// Tags and state rules on a table of selections, adding and deleting,
// showing and hiding parts (the annotation going with its last part), kinds,
// positions and line ends, picture annotations, and deleting through the
// selection tool bar, each with its undo step.
#include "tests/editor/InteractionFixture.h"

#include "platform/vcl/Menus.h"

#include <QMenu>

namespace ol::test {
namespace {

// The item of a menu with that caption (first found, depth first).
TMenuItem* item(TMenuItem* menu, const QString& caption) {
  // Only the menu's own items are compared, so a deeper entry is reached by nesting calls, as in
  // item(item(menu, "Right"), "Bottom"). No match gives null, which the callers here use without a
  // check, so a renamed caption stops the test rather than failing an expectation.
  for (int i = 0; i < menu->Count(); ++i) {
    TMenuItem* m = menu->Items(i);
    if (m->Caption() == caption) return m;
  }
  return nullptr;
}

// Lists one level in menu order. Separators count as items with the caption "-", so comparing the
// whole list also pins down where the groups are divided.
QStringList captions(TMenuItem* menu) {
  QStringList out;
  for (int i = 0; i < menu->Count(); ++i)
    out << menu->Items(i)->Caption();
  return out;
}

class CommandsTest : public InteractionTest {
protected:
  // The three options decide whether the Text, Line and Number submenus are enabled, so a test
  // that works on those parts switches them on first.
  void allOptions(bool on) {
    for (const char* name : {"chkDisplayAnnotations", "chkDisplayCalloutLines", "chkDisplayNumbers"})
      setOption(name, on);
  }
  // An annotation with the given parts, selected.
  TQKShape* selectedWith(TEditForm& page, bool shape, bool text, bool line, bool number, uint8_t type = 0) {
    // The settings start from the page's defaults and only the parts under test are overridden.
    // Fill and line ends therefore keep their default values, which later expectations rely on:
    // filled, left end 2, right end 1.
    TAnnotationSettings s;
    page.setDefaultAnnotationSettings(s);
    s.shape.bVisible = shape;
    s.shape.nShapeType = type;
    s.shape.rect = TRect(100, 100, 200, 160);
    s.text.bVisible = text;
    // The text starts with an empty rectangle and snapping 0, a known value that differs from the
    // positions chosen from the menu, so both a change and its undo can be seen.
    s.text.rect = TRect(300, 100, 300, 100);
    s.text.nSnapping = 0;
    s.line.bVisible = line;
    s.line.rect = TRect(250, 250, 200, 160);
    s.number.bVisible = number;
    // CountedShape counts destructions, which lets a test prove that a removed annotation is still
    // alive for undo. No undo step is recorded here: the history holds just what the test itself
    // does afterwards.
    TQKShape* a = page.addShape(&s, std::make_unique<CountedShape>(&page));
    page.selectShape(a);
    return a;
  }
};

TEST_F(CommandsTest, TheMenuHasItsCaptionsShortcutsAndTags) {
  auto page = shownPage();
  TMenuItem* root = page->pmShapeMenu->Items();
  EXPECT_EQ(captions(root),
            QStringList({"Add annotation", "Delete annotation", "Renumber...", "-", "Copy", "Cut", "Paste", "-",
                         "Bring to Front", "Send to Back", "-", "Shape", "Text", "Line", "Number"}));
  EXPECT_EQ(page->mnuCopyShape->ShortCut(), ShortCut('C', scCtrl));
  EXPECT_EQ(page->mnuBringToFront->ShortCut(), ShortCut(VK_UP, scCtrl | scAlt));
  EXPECT_EQ(page->mnuRenumber->ShortCut(), ShortCut(VK_BACK, scAlt));
  EXPECT_EQ(page->mnuDeleteAnnotation->ShortCut(), ShortCut(VK_DELETE, scNone));
  EXPECT_EQ(captions(page->mnuShapeKind),
            QStringList({"Filled rectangle", "Rectangle", "Filled ellipse", "Ellipse", "Drawing"}));
  // Tags count from 1 in menu order, so Filled rectangle is 1 and Drawing is 5. They are not the
  // shape types: Filled rectangle gives type 0, and both ellipses share type 1.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(page->mnuShapeKind->Items(i)->Tag, i + 1);
  EXPECT_EQ(captions(page->mnuTextPos), QStringList({"Above", "Below", "Left", "Right"}));
  EXPECT_EQ(captions(item(page->mnuTextPos, QStringLiteral("Left"))), QStringList({"Top", "Midlle", "Bottom"}));
  // The Tags run on through the four sides, three places to a side: Right is the fourth side and
  // Bottom its third place, so 3 * 3 + 3 = 12. By the same count the middle place of Below is 3 +
  // 2 = 5, the snapping that choosing it gives.
  EXPECT_EQ(item(item(page->mnuTextPos, QStringLiteral("Right")), QStringLiteral("Bottom"))->Tag, 12);
  EXPECT_EQ(captions(page->mnuLineFront), QStringList({"None", "Arrow", "Bullet"}));
  EXPECT_EQ(captions(page->mnuNumberPos), QStringList({"Outside", "Inside"}));
  EXPECT_EQ(captions(item(page->mnuNumberPos, QStringLiteral("Inside"))),
            QStringList({"Top Left", "Centre", "Bottom Right"}));
  EXPECT_EQ(captions(page->mnuNumberOptions), QStringList({"Show", "Reorder...", "Position"}));
  EXPECT_TRUE(page->mnuFilledEllipse->RadioItem());
}

TEST_F(CommandsTest, TheMenuFollowsTheSelectionAndTheOptions) {
  struct Case {
    const char* name;
    bool selected;
    bool options;
    bool shape, text, line, number;
    uint8_t type;
  };
  // The columns after the name are selected, options, then the shape, text, line and number parts,
  // then the shape type. The rows switch the options and the parts independently, so a rule that
  // mixes up the two shows.
  const Case cases[] = {
      {"nothing selected", false, true, false, false, false, false, 0},
      {"a box, options on", true, true, true, false, false, false, 0},
      {"all parts, options off", true, false, true, true, true, true, 1},
      {"text and number", true, true, false, true, false, true, 0},
      {"a drawing", true, true, true, false, false, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    allOptions(c.options);
    auto page = shownPage();
    // This box keeps the page from being empty in the row with nothing selected, where Renumber is
    // still expected to be enabled while Copy and Cut are not.
    addBox(*page, TRect(0, 0, 5, 5));
    page->selectShape(nullptr);
    TQKShape* a = c.selected ? selectedWith(*page, c.shape, c.text, c.line, c.number, c.type) : nullptr;
    page->updateShapeMenu();
    EXPECT_EQ(page->mnuAddAnnotation->Visible(), !c.selected);
    EXPECT_EQ(page->mnuDeleteAnnotation->Visible(), c.selected);
    EXPECT_TRUE(page->mnuRenumber->Enabled());
    EXPECT_EQ(page->mnuCopyShape->Enabled(), c.selected);
    EXPECT_EQ(page->mnuCutShape->Enabled(), c.selected);
    EXPECT_EQ(page->mnuBringToFront->Enabled(), c.selected);
    for (TMenuItem* sub : {page->mnuShapeOptions, page->mnuTextOptions, page->mnuLineOptions, page->mnuNumberOptions})
      EXPECT_EQ(sub->Visible(), c.selected);
    // Enabling follows the options alone and visibility the selection alone. With nothing selected
    // and the options on, these submenus are enabled although hidden.
    EXPECT_EQ(page->mnuTextOptions->Enabled(), c.options);
    EXPECT_EQ(page->mnuLineOptions->Enabled(), c.options);
    EXPECT_EQ(page->mnuNumberOptions->Enabled(), c.options);
    // What follows reads the state of one annotation's parts, which means nothing without a
    // selection.
    if (!a) continue;
    auto shown = [](bool v) { return v ? QStringLiteral("Hide") : QStringLiteral("Show"); };
    EXPECT_EQ(page->mnuShapeShowHide->Caption(), shown(c.shape));
    EXPECT_EQ(page->mnuTextShowHide->Caption(), shown(c.text));
    EXPECT_EQ(page->mnuLineShowHide->Caption(), shown(c.line));
    EXPECT_EQ(page->mnuNumberShowHide->Caption(), shown(c.number));
    // The entries inside a submenu follow the part, not the option. In the row with the options
    // off, Text itself is disabled while its position entry is enabled, because the text is shown.
    EXPECT_EQ(page->mnuShapeKind->Enabled(), c.shape);
    EXPECT_EQ(page->mnuTextPos->Enabled(), c.text);
    EXPECT_EQ(page->mnuLineFront->Enabled(), c.line);
    EXPECT_EQ(page->mnuNumberPos->Enabled(), c.number);
    const TMenuItem* checkedKind = nullptr;
    for (int i = 0; i < page->mnuShapeKind->Count(); ++i)
      if (page->mnuShapeKind->Items(i)->Checked()) checkedKind = page->mnuShapeKind->Items(i);
    // The kind comes from the type together with the fill, and the default settings are filled, so
    // types 0 and 1 check the filled entries. The text and number row checks Filled rectangle too,
    // although its shape is hidden.
    const TMenuItem* expectedKind = c.type == 3   ? page->mnuDrawing
                                    : c.type == 1 ? page->mnuFilledEllipse
                                                  : page->mnuFilledRectangle;
    EXPECT_EQ(checkedKind, expectedKind);
    // Drawing can't be chosen for an annotation that isn't one already.
    EXPECT_EQ(page->mnuDrawing->Enabled(), c.type == 3);
    EXPECT_TRUE(item(page->mnuLineFront, QStringLiteral("Arrow"))->Checked()); // the default left end
    EXPECT_TRUE(item(page->mnuLineBack, QStringLiteral("Bullet"))->Checked());
  }
}

TEST_F(CommandsTest, HidingTheOnlyPartDeletesTheAnnotationAndOneUndoBringsItBack) {
  allOptions(true);
  auto page = shownPage();
  TQKShape* a = selectedWith(*page, true, false, false, false);
  // The menu item passed as sender tells the handler which part to toggle.
  page->chkShowObjectClick(page->mnuShapeShowHide);
  EXPECT_TRUE(page->vShapes.empty());
  EXPECT_EQ(page->pSelectedShape, nullptr);
  // Hiding records the settings first and the removal second. Undo works backwards, putting the
  // annotation on the page again and then restoring the visible part; the shared step id makes one
  // undo take both.
  ASSERT_EQ(page->stkUndo.size(), 2u);
  EXPECT_EQ(page->stkUndo[0].nOperation, uoShapeSettings);
  EXPECT_EQ(page->stkUndo[1].nOperation, uoShapeRemoved);
  EXPECT_EQ(page->stkUndo[0].nStepId, page->stkUndo[1].nStepId) << "one step";
  page->undoRedo(true);
  ASSERT_EQ(page->vShapes.size(), 1u);
  EXPECT_TRUE(a->getShapeObject()->isVisible()) << "back with its part shown";
  EXPECT_TRUE(page->stkUndo.empty());
  page->undoRedo(false);
  EXPECT_TRUE(page->vShapes.empty()) << "and one redo takes it away again";
  page->undoRedo(true);
  EXPECT_TRUE(a->getShapeObject()->isVisible());
  // The same object has left the page and come back twice, which is why the pointer a may still be
  // used here.
  EXPECT_EQ(CountedShape::destroyed, 0);

  // With another part left, only the part goes.
  TQKShape* b = selectedWith(*page, true, false, false, true);
  // b has a shape and a number, so hiding the number leaves the shape and the last record is a
  // settings change, not a removal.
  page->chkShowObjectClick(page->mnuNumberShowHide);
  EXPECT_FALSE(b->getNumberObject()->isVisible());
  EXPECT_EQ(page->vShapes.size(), 2u);
  ASSERT_FALSE(page->stkUndo.empty());
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeSettings);
}

TEST_F(CommandsTest, KindsLineEndsAndPositionsChangeTheAnnotation) {
  allOptions(true);
  auto page = shownPage();
  TQKShape* a = selectedWith(*page, true, true, true, true);
  // One whole render (each waits 2 ms for each annotation on the page).
  clock.vSleeps.clear();
  page->onChangeShapeType(page->mnuEllipse);
  // One annotation on the page makes a single entry of 2. A second render would add another entry,
  // so comparing the whole vector checks the number of renders as well as the wait.
  EXPECT_EQ(clock.vSleeps, std::vector<uint32_t>({2u * static_cast<uint32_t>(page->vShapes.size())}));
  EXPECT_EQ(a->getShapeObject()->getShapeType(), 1);
  TAnnotationSettings s;
  a->exportSettings(s);
  // Ellipse and Filled ellipse are both type 1, so the fill has to be checked to tell which of
  // them was applied.
  EXPECT_FALSE(s.shape.bFilled);
  EXPECT_EQ(page->stkUndo.size(), 1u);
  page->onChangeShapeType(page->mnuFilledRectangle);
  a->exportSettings(s);
  EXPECT_EQ(s.shape.nShapeType, 0);
  EXPECT_TRUE(s.shape.bFilled);

  page->popLineLeftOnChange(item(page->mnuLineFront, QStringLiteral("None")));
  page->popLineRightOnChange(item(page->mnuLineBack, QStringLiteral("Arrow")));
  a->exportSettings(s);
  // The values don't follow the menu's order of None, Arrow, Bullet: None is 0, Arrow is 2 and
  // Bullet is 1.
  EXPECT_EQ(s.line.leftEnd, 0);
  EXPECT_EQ(s.line.rightEnd, 2);
  // Two kinds and two line ends make four steps, one for each command.
  EXPECT_EQ(page->stkUndo.size(), 4u);

  // Positions record a step each.
  page->onChangeTextPosition(item(item(page->mnuTextPos, QStringLiteral("Below")), QStringLiteral("Middle")));
  EXPECT_EQ(a->getTextObject()->getSnapping(), 5);
  page->onChangeNumberPosition(item(item(page->mnuNumberPos, QStringLiteral("Inside")), QStringLiteral("Centre")));
  a->exportSettings(s);
  EXPECT_EQ(s.nNumberPosition, 3);
  EXPECT_EQ(page->stkUndo.size(), 6u);

  // Undo goes back through the positions, the ends and the kinds.
  page->undoRedo(true);
  a->exportSettings(s);
  // Just the number's position has gone back; the text still has its snapping of 5, which shows
  // that the two positions are separate steps.
  EXPECT_NE(s.nNumberPosition, 3);
  EXPECT_EQ(a->getTextObject()->getSnapping(), 5);
  page->undoRedo(true);
  EXPECT_EQ(a->getTextObject()->getSnapping(), 0);
  // Six steps less the two positions already undone leave four: both line ends, then both kinds.
  for (int i = 0; i < 4; ++i)
    page->undoRedo(true);
  a->exportSettings(s);
  EXPECT_EQ(s.shape.nShapeType, 0);
  EXPECT_EQ(s.line.leftEnd, 2);
  EXPECT_EQ(s.line.rightEnd, 1);
}

TEST_F(CommandsTest, APositionChosenFromTheMenuIsAStepThatCtrlZTakesBack) {
  allOptions(true);
  auto page = visiblePage();
  // Real mouse and key events follow, so the window has to be on screen first.
  ASSERT_TRUE(exposed);
  useTool(&TMainEditor::btnPointer);
  TQKShape* a = selectedWith(*page, true, true, true, true);
  // selectedWith records nothing, so the addition is entered by hand and the history begins as it
  // would for a drawn annotation.
  page->addUndoStep(uoShapeAdded, a);
  // Each case gives the captions from the top of the menu down to the entry, a way to read the
  // position afresh, and the value the entry should set.
  struct Case {
    QStringList path;
    std::function<int()> position;
    int chosen;
  };
  const Case cases[] = {
      {{"Text", "Position", "Below", "Middle"}, [&] { return int(a->getTextObject()->getSnapping()); }, 5},
      {{"Number", "Position", "Inside", "Centre"},
       [&] {
         TAnnotationSettings s;
         a->exportSettings(s);
         return int(s.nNumberPosition);
       },
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.join(QLatin1Char('/')).toStdString());
    const int before = c.position();
    // If the annotation already had the chosen position, neither the choice nor its undo would
    // show.
    ASSERT_NE(before, c.chosen);
    // Counted anew for each case, because the first one ends with its step redone and so leaves
    // the history one longer.
    const size_t steps = page->stkUndo.size();
    // The chooser has to be in place before the right click, since that click opens the menu and
    // asks it for an action. It goes down one submenu for each caption; a missing caption returns
    // null, so nothing is chosen and the position check fails.
    ui().onPopupMenu([&](QMenu* menu) -> QAction* {
      QAction* found = nullptr;
      for (const QString& caption : c.path) {
        found = nullptr;
        // A menu text can carry an accelerator mark and, after a tab, a shortcut. Both are
        // stripped before comparing, and a null submenu counts as an empty list.
        for (QAction* action : menu ? menu->actions() : QList<QAction*>{})
          if (QString(action->text()).remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0) == caption)
            found = action;
        if (!found) return nullptr;
        menu = found->menu();
      }
      return found;
    });
    // The user's right click on the annotation, and the item it opens.
    QTest::mouseClick(page->pbScreen, Qt::RightButton, {}, at(*page, TPoint(150, 130)));
    EXPECT_EQ(c.position(), c.chosen);
    EXPECT_EQ(page->stkUndo.size(), steps + 1);
    QTest::keyClick(page->pbScreen, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(c.position(), before);
    QTest::keyClick(page->pbScreen, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(c.position(), c.chosen);
  }
}

TEST_F(CommandsTest, AddAnnotationPutsItAtTheClickAndReturnsToThePointer) {
  allOptions(true);
  auto page = shownPage();
  // The command takes its place from this point, which stands in for the click that opened the
  // menu.
  page->ptPastePoint = TPoint(300, 200);
  useTool(&TMainEditor::btnPointer);
  page->mnuAddAnnotationClick(page->mnuAddAnnotation);
  ASSERT_EQ(page->vShapes.size(), 1u);
  TQKShape* a = page->vShapes.back().pShape.get();
  // The annotation is a square of 40 centred on the point: 300 - 20 = 280 to 320 across, 200 - 20
  // = 180 to 220 down.
  EXPECT_EQ(a->getShapeObject()->getRect(), TRect(280, 180, 320, 220));
  EXPECT_TRUE(a->getShapeObject()->isVisible()) << "made with the text-and-shape tool";
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeAdded);
  EXPECT_TRUE(editor.btnPointer->Down());

  // With a line tool the click is the corner the square ends at.
  useTool(&TMainEditor::btnTextLine);
  page->selectShape(nullptr);
  page->mnuAddAnnotationClick(page->mnuAddAnnotation);
  // The square is again 40 wide and high but now ends at the point: 300 - 40 = 260 and 200 - 40 =
  // 160.
  EXPECT_EQ(page->vShapes.back().pShape->getShapeObject()->getRect(), TRect(260, 160, 300, 200));
}

TEST_F(CommandsTest, DeletingThroughTheSelectionToolBarKeepsTheAnnotationForUndo) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 50, 50));
  page->selectShape(a);
  page->addUndoStep(uoShapeAdded, a);
  // The settings step must be recorded before the colour changes, as it keeps the values to go
  // back to. The undo below relies on this to find 0x008000 again.
  page->addUndoStep(uoShapeSettings, a, 0, a);
  a->getShapeObject()->setColor(0x112233);
  page->onDeleteShape(page->tbtnDelete);
  EXPECT_TRUE(page->vShapes.empty());
  EXPECT_EQ(CountedShape::destroyed, 0) << "the older steps still name it";
  // The addition and the settings step were recorded by hand; the deletion adds the third.
  ASSERT_EQ(page->stkUndo.size(), 3u);
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeRemoved);
  // Every step back is about a living annotation.
  page->undoRedo(true);
  ASSERT_EQ(page->vShapes.size(), 1u);
  page->undoRedo(true);
  EXPECT_EQ(a->getShapeObject()->getColor(), 0x008000u);
  page->undoRedo(true);
  EXPECT_TRUE(page->vShapes.empty());
  // With the annotation off the page, the history still keeps it alive. Destroying the page lets
  // go of both, and the count of exactly 1 shows it was freed once and not leaked.
  page.reset();
  EXPECT_EQ(CountedShape::destroyed, 1);
}

TEST_F(CommandsTest, TheSelectionToolBarsDeleteDropsAFrameOrARegionAndTakesThePointer) {
  auto page = shownPage();
  // A tool other than the pointer is taken first, so that the switch back to the pointer can be
  // seen.
  useTool(&TMainEditor::btnText);
  page->pSelection = page->createSelectionFrame(TRect(0, 0, 20, 20), false);
  page->onDeleteShape(nullptr);
  EXPECT_EQ(page->pSelection, nullptr);
  EXPECT_TRUE(editor.btnPointer->Down());
  // The frame is already gone, so this call has just the region to drop.
  page->hSelectedRgn = CreateRectRgn(0, 0, 10, 10);
  page->onDeleteShape(nullptr);
  EXPECT_FALSE(page->hSelectedRgn);
  // With no annotation, frame or region left, the command has nothing to delete and its assertion
  // throws.
  EXPECT_ANY_THROW(page->onDeleteShape(nullptr));
  EXPECT_EQ(asserts.expression(), QStringLiteral("getCurrentShape() != NULL || hSelectedRgn != 0"));
  bAssertionsExpected = true;
}

TEST_F(CommandsTest, AFixedPictureShowsHalfItsHeightWithoutHandles) {
  auto page = shownPage();
  TBitmap cursor;
  cursor.SetSize(32, 64); // mask above picture
  TQKShape* fixed = page->addPictureAnnotation(&cursor, 40, 50, true);
  EXPECT_EQ(fixed->getShapeObject()->getShapeType(), 5);
  // The bitmap is 32 by 64 and the fixed picture shows 64 / 2 = 32 of the height: 40 + 32 = 72
  // across and 50 + 32 = 82 down.
  EXPECT_EQ(fixed->getShapeObject()->getRect(), TRect(40, 50, 72, 82));
  EXPECT_EQ(fixed->getShapeObject()->getGrabMask(), 0);
  // The point is the picture's own top-left corner, where the blended picture below does offer a
  // handle; -1 means there is none.
  EXPECT_EQ(fixed->grabAt(40, 50), -1);
  EXPECT_EQ(page->pSelectedShape, fixed);
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeAdded);
  TQKShape* blended = page->addPictureAnnotation(&cursor, 100, 50, false);
  EXPECT_EQ(blended->getShapeObject()->getShapeType(), 4);
  // Not fixed, the same bitmap keeps its full height: 50 + 64 = 114.
  EXPECT_EQ(blended->getShapeObject()->getRect(), TRect(100, 50, 132, 114));
  EXPECT_NE(blended->grabAt(100, 50), -1);
}

TEST_F(CommandsTest, ANoteEditedInTheListReachesItsAnnotationAndSelectsIt) {
  allOptions(true);
  auto page = shownPage();
  TQKShape* a = selectedWith(*page, true, true, false, false);
  // b is made last and so is the selected one, which makes the move of the selection to a visible.
  TQKShape* b = selectedWith(*page, true, true, false, false);
  TAnnotationCtrl* note = page->getAnnotationCtrl(a);
  ASSERT_NE(note, nullptr);
  note->setNoteText(QStringLiteral("New words"));
  // The handler is called directly with the note as sender, and has to find the annotation from
  // the note rather than from the selection, which is still b.
  page->onAnnotationTextChanged(note);
  EXPECT_EQ(a->getTextObject()->getText(), QStringLiteral("New words"));
  EXPECT_EQ(page->pSelectedShape, a);
  EXPECT_NE(page->pSelectedShape, b);
}

} // namespace
} // namespace ol::test
