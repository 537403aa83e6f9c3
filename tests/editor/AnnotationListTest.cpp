// The note list dialog and its note controls on a real page: numbering,
// reordering by the grips, the protected prefix and the keys, the notes'
// formatting, and canvas drags that pass over the dialog.
#include "tests/editor/InteractionFixture.h"

#include "annotation/uAnnotationCtrl.h"
#include "editor/uAnnotation.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <functional>
#include <set>

namespace ol::test {
namespace {

// Builds pages with numbered boxes and reads the note list back as plain vectors, so that a test
// can compare the order of the notes, of their numbers and of the page's shapes.
class AnnotationListTest : public InteractionTest {
protected:
  // Runs before a test makes its page, so the options already hold the box and have the display of
  // annotations turned on.
  AnnotationListTest() {
    for (const char* name : {"chkRepositionToolbar"}) {
      auto* box = new TCheckBox(&options);
      box->SetName(QString::fromLatin1(name));
    }
    setOption("chkDisplayAnnotations", true);
  }

  // n boxes on the page; their notes carry "note 1" ... "note n".
  std::vector<TQKShape*> boxes(TEditForm& page, int n) {
    // The boxes are 40 wide and start 60 apart, at 20, 80, 140 and so on, so they don't overlap.
    // The first spans 20 to 60, which makes (40, 40) its centre.
    std::vector<TQKShape*> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(addBox(page, Bounds(20 + 60 * i, 20, 40, 40)));
      page.getAnnotationCtrl(out.back())->setNoteText(QStringLiteral("note %1").arg(i + 1));
    }
    return out;
  }

  // The page's note dialog shown beside the page, where the pointer can
  // reach its notes.
  static void showBeside(TAnnotationsForm& list) {
    list.setGeometry(50, 50, 300, 200);
    list.show();
    // A fatal failure here leaves just this helper. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that their test stops too.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  }
  // Keys typed at the end of a note that has the focus.
  static void typeAtEnd(TAnnotationCtrl* note, const QString& keys) {
    note->setFocus();
    QTextCursor end(note->document());
    end.movePosition(QTextCursor::End);
    // The cursor is a copy; moving it leaves the note's caret where it was until it is set back.
    note->setTextCursor(end);
    QTest::keyClicks(note, keys);
  }

  static std::vector<int> numbers(const TAnnotationsForm& list) {
    std::vector<int> out;
    for (TAnnotationCtrl* e : list.vEdits)
      out.push_back(e->nId);
    return out;
  }
  static std::vector<QString> notes(const TAnnotationsForm& list) {
    std::vector<QString> out;
    for (TAnnotationCtrl* e : list.vEdits)
      out.push_back(e->getNoteText());
    return out;
  }
  // Goes through the page's shapes in their own order and asks each for its note. Compared with
  // notes(), it shows whether the page and the dialog were reordered alike.
  static std::vector<QString> shapeNotes(TEditForm& page) {
    std::vector<QString> out;
    for (const TShapeDescriptor& d : page.vShapes)
      out.push_back(d.pCtrl->getNoteText());
    return out;
  }
  static std::vector<QString> names(std::initializer_list<int> order) {
    std::vector<QString> out;
    for (int i : order)
      out.push_back(QStringLiteral("note %1").arg(i));
    return out;
  }
};

TEST_F(AnnotationListTest, NewNotesTakeTheSmallestFreeNumber) {
  auto page = shownPage();
  TAnnotationsForm& list = *page->pAnnotationsForm;
  EXPECT_EQ(list.Caption(), QStringLiteral("Edit / Reorder annotations"));
  auto a = boxes(*page, 4);
  EXPECT_EQ(numbers(list), (std::vector<int>{1, 2, 3, 4}));
  // The note numbered 3 goes; the new one takes 3 again... after renumbering
  // the rest are 1, 2, 3, so the new one is 4.
  page->deleteShape(&a[2], false, false);
  // Removing a note renumbers the rest, so a deletion leaves no gap.
  EXPECT_EQ(numbers(list), (std::vector<int>{1, 2, 3}));
  addBox(*page, Bounds(300, 300, 10, 10));
  EXPECT_EQ(numbers(list), (std::vector<int>{1, 2, 3, 4}));
  // With 1, 2 and 4 present (a note numbered by hand), the gap is taken.
  list.vEdits[2]->setNumber(4);
  // After the line above the numbers are 1, 2, 4, 4. Taking the last entry out of the vector,
  // without deleting its control, leaves 1, 2, 4 and so a gap at 3.
  list.vEdits.erase(list.vEdits.begin() + 3);
  TAnnotationCtrl* extra = list.addEdit();
  EXPECT_EQ(extra->nId, 3);
  EXPECT_EQ(extra->Text(), QStringLiteral("3. "));
}

TEST_F(AnnotationListTest, WhenEveryNumberIsTakenTheNewNoteIs999) {
  auto page = shownPage();
  TAnnotationsForm& list = *page->pAnnotationsForm;
  TAnnotationCtrl* first = list.addEdit();
  // One note carrying each of 1..998 would take long to make; the rule sees
  // numbers only, so the existing note is renumbered through the range.
  std::vector<TAnnotationCtrl*> made{first};
  // The first note has 1, and each addition takes the next number, so 1 to 998 are in use when the
  // loop ends.
  for (int i = 2; i <= 998; ++i) {
    TAnnotationCtrl* e = list.addEdit();
    ASSERT_EQ(e->nId, i);
    made.push_back(e);
  }
  // 999 is the last free number, and this note takes it properly.
  EXPECT_EQ(list.addEdit()->nId, 999);
  // Nothing up to 999 is free any more; the number is then shared and doesn't go on to 1000.
  EXPECT_EQ(list.addEdit()->nId, 999);
}

TEST_F(AnnotationListTest, ANewNoteTakesTheSmallestFreeNumberHoweverTheNumbersChanged) {
  // The rule read off the notes in the list themselves.
  const auto smallestFree = [](const TAnnotationsForm& list) {
    // Numbers 1 and 3 in use give 2. Values outside the range, such as 0 or 1500, go into the set
    // but don't affect the search, and with 1 to 998 taken the answer is 999 whether or not that
    // is in use.
    std::set<int> used;
    for (const TAnnotationCtrl* e : list.vEdits)
      used.insert(e->nId);
    int n = 1;
    while (n < 999 && used.count(n))
      ++n;
    return n;
  };
  using Step = std::function<void(TEditForm&, TAnnotationsForm&, std::vector<TQKShape*>&)>;
  // Calls the drop handler of the target's grip directly, with no mouse involved. The moved
  // annotation is selected first, as a press on its grip would do. Here onto is an index into the
  // list, counted from 0.
  const auto drop = [](TEditForm& page, TAnnotationsForm& list, TQKShape* moved, int onto) {
    page.selectShape(moved);
    TAnnotationCtrl* target = list.vEdits[size_t(onto)];
    target->dragHandle()->OnDragDrop(target->dragHandle(), page.getAnnotationCtrl(moved)->dragHandle(), 5, 5);
  };
  // The steps build on each other: they share one page, and the note added after each of them
  // stays. Changing or moving a step changes the numbers that the later ones start from.
  const struct {
    const char* name;
    Step step;
  } steps[] = {
      {"nothing changed", [](TEditForm&, TAnnotationsForm&, std::vector<TQKShape*>&) {}},
      {"a note deleted, then the one now numbered 2 numbered 1500",
       [](TEditForm& page, TAnnotationsForm& list, std::vector<TQKShape*>& a) {
         page.deleteShape(&a[1], false, false);
         // The deletion has just renumbered the notes, so entry 1 carries 2. Giving it 1500 frees
         // the 2, which the next note must take.
         list.vEdits[1]->setNumber(1500);
       }},
      {"the notes renumbered by a drop", [&drop](TEditForm& page, TAnnotationsForm& list,
                                                 std::vector<TQKShape*>& a) { drop(page, list, a[4], 0); }},
      {"two notes numbered by hand, one twice",
       [](TEditForm&, TAnnotationsForm& list, std::vector<TQKShape*>&) {
         list.vEdits[0]->setNumber(40);
         list.vEdits[2]->setNumber(3);
         // Sets the same number a second time, so that a count of used numbers which adds without
         // first taking the old one away would go wrong.
         list.vEdits[2]->setNumber(3);
       }},
      {"the first note deleted", [](TEditForm& page, TAnnotationsForm&,
                                    std::vector<TQKShape*>& a) { page.deleteShape(&a[0], false, false); }},
      {"the last two notes numbered 1 and 0",
       [](TEditForm&, TAnnotationsForm& list, std::vector<TQKShape*>&) {
         list.vEdits[list.vEdits.size() - 1]->setNumber(1);
         // With nine notes numbered 1 to 9 before this step, the numbers are now 1 to 7, then 0
         // and 1. The 1 is held twice, 0 doesn't count, and 8 is the smallest free.
         list.vEdits[list.vEdits.size() - 2]->setNumber(0);
       }},
      {"the annotation of a note numbered 1 deleted",
       [](TEditForm& page, TAnnotationsForm& list, std::vector<TQKShape*>& a) {
         for (TQKShape*& s : a)
           if (s && page.getAnnotationCtrl(s) == list.vEdits.back()) page.deleteShape(&s, false, false);
       }},
  };
  auto page = shownPage();
  TAnnotationsForm& list = *page->pAnnotationsForm;
  std::vector<TQKShape*> a = boxes(*page, 6);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.step(*page, list, a);
    // Worked out after the step but before the box is added, as the new note's own number would
    // change the answer.
    const int expected = smallestFree(list);
    a.push_back(addBox(*page, Bounds(20, 300, 40, 40)));
    EXPECT_EQ(page->getAnnotationCtrl(a.back())->nId, expected);
    // Whatever number a note gets, it goes to the end of the list; a gap that is filled doesn't
    // decide its place.
    EXPECT_EQ(list.vEdits.back(), page->getAnnotationCtrl(a.back()));
  }
}

TEST_F(AnnotationListTest, NewNotesGoRightUnderTheOthersAfterNotesGrowShrinkOrGo) {
  auto page = shownPage();
  TAnnotationsForm& list = *page->pAnnotationsForm;
  list.show();
  auto a = boxes(*page, 3);
  // The first note starts at 0 and each further one where the previous ends, with no gap or
  // overlap. The bottom kept by the list must equal the sum of the heights.
  const auto expectStacked = [&list] {
    int top = 0;
    for (const TAnnotationCtrl* e : list.vEdits) {
      EXPECT_EQ(e->y(), top);
      top += e->height();
    }
    EXPECT_EQ(list.getEditsBottom(), top);
  };
  TAnnotationCtrl* first = list.vEdits[0];
  const int oneLine = first->height();
  first->setNoteText(QStringLiteral("a\r\nb\r\nc"));
  ASSERT_GT(first->height(), 2 * oneLine);
  // The first note has grown since the last one was added, so the new note's place has to come
  // from the present heights.
  a.push_back(addBox(*page, Bounds(20, 300, 40, 40)));
  expectStacked();
  page->deleteShape(&a[1], false, false);
  // One note is removed and another grows before the next addition; both changes must be in the
  // bottom that the new note is placed at.
  list.vEdits.back()->setNoteText(QStringLiteral("x\r\ny"));
  a.push_back(addBox(*page, Bounds(80, 300, 40, 40)));
  expectStacked();
  first->setNoteText(QStringLiteral("a"));
  ASSERT_EQ(first->height(), oneLine);
  a.push_back(addBox(*page, Bounds(140, 300, 40, 40)));
  expectStacked();
  // Three boxes, three added, one deleted.
  EXPECT_EQ(list.vEdits.size(), 5u);
}

TEST_F(AnnotationListTest, RemovingANoteMovesTheOnesBelowUpAndRenumbers) {
  auto page = shownPage();
  TAnnotationsForm& list = *page->pAnnotationsForm;
  auto a = boxes(*page, 5);
  std::vector<int> topsBefore;
  for (TAnnotationCtrl* e : list.vEdits)
    topsBefore.push_back(e->y());
  // Read before the deletion, because the control may be gone afterwards.
  const int h = list.vEdits[2]->height();
  TAnnotationCtrl* fourth = list.vEdits[3];
  page->deleteShape(&a[2], false, false);
  EXPECT_EQ(numbers(list), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(notes(list), names({1, 2, 4, 5}));
  EXPECT_EQ(fourth->nId, 3);
  // The note moves up by the height of the removed one, so the space is closed exactly.
  EXPECT_EQ(fourth->y(), topsBefore[3] - h);
  EXPECT_EQ(fourth->getPrefix(), QStringLiteral("3. "));

  // deleteShape takes the address of the pointer. The check below relies on the entry deleted
  // above having been cleared through it.
  for (TQKShape*& s : a)
    if (s) page->deleteShape(&s, false, false);
  EXPECT_TRUE(list.vEdits.empty());
  EXPECT_EQ(list.height(), 0);
}

TEST_F(AnnotationListTest, DroppingANoteOnAnotherReordersNotesAndShapesButNotTheDrawingOrder) {
  // The moved note lands directly before the target: 2 on 4 gives 1, 3, 2, 4, 5. Note 2 already
  // stands before 3, so dropping it there changes nothing, and neither does a drop on its own
  // grip.
  const struct {
    const char* name;
    int moved, onto; // numbers, 1-based
    std::initializer_list<int> order;
  } cases[] = {{"2 on 4", 2, 4, {1, 3, 2, 4, 5}},
               {"4 on 2", 4, 2, {1, 4, 2, 3, 5}},
               {"2 on 3", 2, 3, {1, 2, 3, 4, 5}},
               {"on its own grip", 3, 3, {1, 2, 3, 4, 5}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = shownPage();
    TAnnotationsForm& list = *page->pAnnotationsForm;
    auto a = boxes(*page, 5);
    // A copy, to be compared after the drop. Reordering changes the numbering order of the shapes,
    // but which shape is painted over which must stay the same.
    const std::deque<TQKShape*> drawingOrder = page->vDrawingOrder;
    page->selectShape(a[c.moved - 1]);
    TAnnotationCtrl* target = list.vEdits[c.onto - 1];
    // The user's drop on the grip of the target.
    target->dragHandle()->OnDragDrop(target->dragHandle(), page->getAnnotationCtrl(a[c.moved - 1])->dragHandle(), 5, 5);
    EXPECT_EQ(notes(list), names(c.order));
    EXPECT_EQ(shapeNotes(*page), names(c.order));
    // The numbers follow the positions again after the drop, whichever note moved.
    EXPECT_EQ(numbers(list), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(page->vDrawingOrder, drawingOrder);
    int top = 0;
    for (TAnnotationCtrl* e : list.vEdits) {
      EXPECT_EQ(e->y(), top);
      top += e->height();
    }
  }
}

TEST_F(AnnotationListTest, GripDragOverAnotherGripLightsItAndTheDropReorders) {
  auto page = shownPage();
  TAnnotationsForm& list = *page->pAnnotationsForm;
  list.setGeometry(100, 100, 300, 300);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  auto a = boxes(*page, 3);
  list.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
  // The notes were added while the dialog was already showing; their places are brought up to date
  // before grip positions are turned into screen points.
  list.relayoutEdits();
  TAnnotationCtrl* first = list.vEdits[0];
  TAnnotationCtrl* third = list.vEdits[2];
  dragsFindControlsIn(&list);
  const QPoint from = third->dragHandle()->mapToGlobal(QPoint(10, 10));
  const QPoint onto = first->dragHandle()->mapToGlobal(QPoint(10, 10));
  QTest::mousePress(third->dragHandle(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(page->pSelectedShape, a[2]) << "the grip's note takes the focus and selects its annotation";
  // Under ten pixels nothing starts.
  vcl::ControlDrag::instance().moveTo(from + QPoint(0, -9));
  EXPECT_FALSE(vcl::ControlDrag::instance().isActive());
  // Goes far past the ten pixels, so the drag starts with this move and already stands over the
  // first grip.
  vcl::ControlDrag::instance().moveTo(onto);
  EXPECT_TRUE(vcl::ControlDrag::instance().isActive());
  vcl::ControlDrag::instance().release(onto);
  // The third note goes before the first one, which gives 3, 1, 2 in the dialog and, in the next
  // line, on the page.
  EXPECT_EQ(notes(list), names({3, 1, 2}));
  EXPECT_EQ(shapeNotes(*page), names({3, 1, 2}));
}

// ---------------------------------------------------------------- the note control

TEST_F(AnnotationListTest, KeysKeepThePrefixWhateverTheCaret) {
  auto page = shownPage();
  TAnnotationsForm& list = *page->pAnnotationsForm;
  list.show();
  auto a = boxes(*page, 1);
  TAnnotationCtrl* note = list.vEdits[0];
  note->setNoteText(QStringLiteral("abc\r\ndef"));
  // The line break is two characters in the note's text but one position in the editor. So a, b, c
  // start at 3, 4, 5, the second line begins at 7, and caret 9 lies between e and f.
  const QString whole = QStringLiteral("1. abc\r\ndef");
  const struct {
    const char* name;
    int caret, anchor; // editor positions; "1. " is 0..2
    int key;
    Qt::KeyboardModifiers mods;
    QString after;
    int caretAfter; // -1: not checked
  } cases[] = {
      {"Backspace right after the prefix", 3, 3, Qt::Key_Backspace, {}, whole, -1},
      {"Backspace with a selection from the prefix end", 3, 5, Qt::Key_Backspace, {}, whole, -1},
      {"Backspace later deletes", 5, 5, Qt::Key_Backspace, {}, QStringLiteral("1. ac\r\ndef"), 4},
      {"Delete inside the prefix", 1, 1, Qt::Key_Delete, {}, whole, -1},
      {"typing inside the prefix", 0, 0, Qt::Key_X, {}, whole, -1},
      {"typing after it", 3, 3, Qt::Key_X, {}, QStringLiteral("1. xabc\r\ndef"), 4},
      {"Home goes to the prefix end", 5, 5, Qt::Key_Home, {}, whole, 3},
      {"Home on a later line too", 9, 9, Qt::Key_Home, {}, whole, 3},
      {"Shift+Backspace at the prefix end still refused", 3, 3, Qt::Key_Backspace, Qt::ShiftModifier, whole, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have changed the text, so each one starts from the same note.
    note->setNoteText(QStringLiteral("abc\r\ndef"));
    note->setFocus();
    QTextCursor cur(note->document());
    cur.setPosition(c.anchor);
    // Moves the caret and leaves the anchor behind, which selects the text between them; where the
    // two are equal there is no selection.
    cur.setPosition(c.caret, QTextCursor::KeepAnchor);
    note->setTextCursor(cur);
    QTest::keyClick(note, Qt::Key(c.key), c.mods);
    EXPECT_EQ(note->Text(), c.after);
    if (c.caretAfter >= 0) EXPECT_EQ(note->textCursor().position(), c.caretAfter);
  }
  // A paste over the prefix is refused; after it, it goes in as plain text.
  note->setNoteText(QStringLiteral("abc"));
  QMimeData pasted;
  pasted.setText(QStringLiteral("P"));
  QTextCursor cur(note->document());
  cur.setPosition(1);
  note->setTextCursor(cur);
  // Called directly, so the test needs no clipboard.
  note->insertFromMimeData(&pasted);
  EXPECT_EQ(note->Text(), QStringLiteral("1. abc"));
  // Position 6 is the end of "1. abc", well past the prefix.
  cur.setPosition(6);
  note->setTextCursor(cur);
  note->insertFromMimeData(&pasted);
  EXPECT_EQ(note->Text(), QStringLiteral("1. abcP"));
  (void)a;
}

TEST_F(AnnotationListTest, ArrowKeysMoveBetweenNotesAtTheFirstAndLastLinesOrWithCtrl) {
  auto page = shownPage();
  TAnnotationsForm& list = *page->pAnnotationsForm;
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  auto a = boxes(*page, 3);
  list.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
  TAnnotationCtrl* middle = list.vEdits[1];
  // With the prefix "2. " the lines cover positions 0 to 6, 7 to 10 and 11 to 16. So caret 4 is on
  // the first line, 9 on the second, and 14 and 15 on the last.
  middle->setNoteText(QStringLiteral("one\r\ntwo\r\nthree"));
  const struct {
    const char* name;
    int caret;
    int key;
    Qt::KeyboardModifiers mods;
    int focusedAfter; // index in the list
  } cases[] = {
      {"Down on the last line", 14, Qt::Key_Down, {}, 2},
      {"Down on a middle line stays", 9, Qt::Key_Down, {}, 1},
      {"Ctrl+Down anywhere", 4, Qt::Key_Down, Qt::ControlModifier, 2},
      {"Up on the first line", 4, Qt::Key_Up, {}, 0},
      {"Up on a later line stays", 9, Qt::Key_Up, {}, 1},
      {"Ctrl+Up anywhere", 15, Qt::Key_Up, Qt::ControlModifier, 0},
      {"Shift+Down selects instead", 14, Qt::Key_Down, Qt::ShiftModifier, 1},
      {"Shift+Up selects instead", 4, Qt::Key_Up, Qt::ShiftModifier, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have moved the focus to a neighbour, so it is brought back to the
    // middle note. An expected index of 1 then means that the key stayed inside it.
    middle->setFocus();
    QTextCursor cur(middle->document());
    cur.setPosition(c.caret);
    middle->setTextCursor(cur);
    QTest::keyClick(middle, Qt::Key(c.key), c.mods);
    EXPECT_TRUE(list.vEdits[c.focusedAfter]->hasFocus());
  }
  // The last note's last line and the first note's first line go nowhere.
  list.vEdits[2]->setFocus();
  // The list doesn't wrap round: there is no note below the last one to go to.
  QTest::keyClick(list.vEdits[2], Qt::Key_Down);
  EXPECT_TRUE(list.vEdits[2]->hasFocus());
  list.vEdits[0]->setFocus();
  QTest::keyClick(list.vEdits[0], Qt::Key_Up);
  EXPECT_TRUE(list.vEdits[0]->hasFocus());
  (void)a;
}

TEST_F(AnnotationListTest, FirstLineIsBoldInTheFirstFontFurtherLinesRegularAndIndented) {
  auto page = shownPage();
  TAnnotationsForm& list = *page->pAnnotationsForm;
  auto a = boxes(*page, 1);
  TAnnotationCtrl* note = list.vEdits[0];
  note->setNoteText(QStringLiteral("title"));
  QTextBlock first = note->document()->firstBlock();
  QTextCursor inTitle(note->document());
  inTitle.setPosition(5);
  EXPECT_EQ(inTitle.charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(first.blockFormat().textIndent(), 0);
  note->setNoteText(QStringLiteral("title\r\nbody"));
  // Fetched again, since setting the text rebuilt the document's content and the earlier block may
  // no longer belong to it.
  first = note->document()->firstBlock();
  QTextCursor inFirst(first);
  inFirst.setPosition(first.position() + 2);
  QTextBlock second = first.next();
  QTextCursor inSecond(second);
  // charFormat gives the format of the character before the cursor, so the cursor is put two
  // characters into the line and not at its start.
  inSecond.setPosition(second.position() + 2);
  EXPECT_EQ(inFirst.charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(inFirst.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("Arial"));
  EXPECT_EQ(inSecond.charFormat().fontWeight(), QFont::Normal);
  EXPECT_EQ(inSecond.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("First"));
  // Further lines are indented by 20, while the first line, with the number in front, has no
  // indent.
  EXPECT_EQ(second.blockFormat().textIndent(), 20);
  EXPECT_EQ(inSecond.charFormat().fontPointSize(), 12);
  // Renumbering 9 to 10 keeps the note and the caret on its character.
  QTextCursor cur(note->document());
  cur.setPosition(5);
  note->setTextCursor(cur);
  note->setNumber(9);
  note->setNumber(10);
  EXPECT_EQ(note->getNoteText(), QStringLiteral("title\r\nbody"));
  EXPECT_EQ(note->Text().left(4), QStringLiteral("10. "));
  // "9. " is as long as "1. ", so the first change leaves the caret at 5; "10. " is one character
  // longer and pushes it to 6, still before the same letter.
  EXPECT_EQ(note->textCursor().position(), 6);
  (void)a;
}

TEST_F(AnnotationListTest, TypingInANoteReachesTheAnnotationButTheProgramsOwnTextDoesNot) {
  auto page = shownPage();
  TAnnotationsForm& list = *page->pAnnotationsForm;
  list.show();
  list.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
  auto a = boxes(*page, 2);
  TAnnotationCtrl* note = list.vEdits[1];
  note->setFocus();
  // Giving the note the focus is enough to select its annotation on the page.
  EXPECT_EQ(page->pSelectedShape, a[1]);
  typeAtEnd(note, QStringLiteral("!?"));
  EXPECT_EQ(a[1]->getTextObject()->getText(), QStringLiteral("note 2!?"));
  // The program's own text changes nothing on the page.
  note->setNoteText(QStringLiteral("quiet"));
  // The annotation keeps the typed text although its note now says something else: setNoteText
  // doesn't pass the change on.
  EXPECT_EQ(a[1]->getTextObject()->getText(), QStringLiteral("note 2!?"));
  // The focused note shows the selection colour; the grip the annotation's.
  EXPECT_EQ(note->backgroundColor(), TColor(0xC0DCC0));
  EXPECT_EQ(list.vEdits[0]->backgroundColor(), clWhite);
}

// A note tells its annotation of a change only when its text differs from
// what the annotation last had; that text must be the note's own.
TEST_F(AnnotationListTest, TheSameEditTypedAgainReachesTheAnnotation) {
  // The note's window is shown and activated first, since the typing goes to a note that must hold
  // the focus.
  auto typeInto = [](TAnnotationCtrl* note, const QString& keys) {
    note->window()->show();
    note->window()->activateWindow();
    typeAtEnd(note, keys);
  };
  struct Case {
    const char* name;
    // Types "!" once into a note of the first page, then returns the
    // annotation whose note the test types "!" into again.
    std::function<TQKShape*(TEditForm& first, TEditForm& second)> ready;
  };
  const Case cases[] = {
      {"after the program put the note's text back, as an undo does",
       [&](TEditForm& first, TEditForm&) {
         TQKShape* a = boxes(first, 1)[0];
         typeInto(first.getAnnotationCtrl(a), QStringLiteral("!"));
         EXPECT_EQ(a->getTextObject()->getText(), QStringLiteral("note 1!"));
         first.getAnnotationCtrl(a)->setNoteText(QStringLiteral("note 1"));
         // setNoteText doesn't reach the annotation, so its text has to be put back separately for
         // the two to agree.
         a->getTextObject()->setText(QStringLiteral("note 1"));
         return a;
       }},
      {"in a note of another page with the same number and text",
       [&](TEditForm& first, TEditForm& second) {
         TQKShape* other = boxes(first, 1)[0];
         typeInto(first.getAnnotationCtrl(other), QStringLiteral("!"));
         EXPECT_EQ(other->getTextObject()->getText(), QStringLiteral("note 1!"));
         // This note also has number 1 and the text "note 1". If the last reported text were
         // shared between notes, the "!" typed here would look like no change and be dropped.
         return boxes(second, 1)[0];
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = shownPage();
    auto second = shownPage();
    TQKShape* a = c.ready(*first, *second);
    // The shape may be on either page; the lookup on the first page decides which of the two is
    // asked for the note.
    TAnnotationCtrl* note = (first->getAnnotationCtrl(a) ? *first : *second).getAnnotationCtrl(a);
    ASSERT_NE(note, nullptr);
    typeInto(note, QStringLiteral("!"));
    EXPECT_EQ(note->getNoteText(), QStringLiteral("note 1!"));
    EXPECT_EQ(a->getTextObject()->getText(), QStringLiteral("note 1!"));
  }
}

TEST_F(AnnotationListTest, TextTypedIntoTheNoteDuringADragStaysWhenTheDragPutsTheAnnotationBack) {
  // Both endings put the dragged annotation back where it was: Escape takes
  // the move back, a Ctrl drop leaves a copy at the new place.
  struct Case {
    const char* name;
    bool ctrlDrop;
  };
  for (const Case& c : {Case{"Escape", false}, Case{"Ctrl drop", true}}) {
    SCOPED_TRACE(c.name);
    auto page = visiblePage();
    ASSERT_TRUE(exposed);
    TAnnotationsForm& list = *page->pAnnotationsForm;
    ASSERT_NO_FATAL_FAILURE(showBeside(list));
    TQKShape* a = boxes(*page, 1)[0];
    page->selectShape(a);
    // Kept from before the drag, to be compared with where the annotation ends up.
    const TRect place = a->getShapeObject()->getRect();
    TAnnotationCtrl* note = page->getAnnotationCtrl(a);

    // The box covers 20 to 60 both ways, so this presses its centre; the move that follows carries
    // it 30 to the right and 30 down.
    press(*page, TPoint(40, 40));
    moveTo(*page, TPoint(70, 70));
    ASSERT_NE(page->pDraggedShape, nullptr) << "the annotation is being moved";
    // Typed while the button is still held, so the annotation's text changes in the middle of its
    // move. Putting the place back must not bring back the old text as well.
    typeAtEnd(note, QStringLiteral("!"));
    ASSERT_EQ(a->getTextObject()->getText(), QStringLiteral("note 1!")) << "the note's edit reached the annotation";
    if (c.ctrlDrop) {
      release(*page, TPoint(70, 70), Qt::ControlModifier);
    } else {
      // The key goes to the note, which has the focus, and still has to end the drag on the page.
      // The release then finds nothing left to drop.
      QTest::keyClick(note, Qt::Key_Escape);
      release(*page, TPoint(70, 70));
    }
    EXPECT_EQ(a->getShapeObject()->getRect(), place);
    EXPECT_EQ(note->getNoteText(), QStringLiteral("note 1!"));
    EXPECT_EQ(a->getTextObject()->getText(), QStringLiteral("note 1!")) << "the typed text stays in the annotation";
    // The Ctrl drop adds a copy beside the original; Escape leaves the one annotation.
    EXPECT_EQ(page->vShapes.size(), c.ctrlDrop ? 2u : 1u);
    if (HasFailure()) return;
  }
}

TEST_F(AnnotationListTest, NoteHeightFollowsItsLinesAndTheDialogStacksThemUpTo400) {
  auto page = shownPage();
  TAnnotationsForm& list = *page->pAnnotationsForm;
  list.show();
  auto a = boxes(*page, 2);
  TAnnotationCtrl* first = list.vEdits[0];
  TAnnotationCtrl* second = list.vEdits[1];
  const int oneLine = first->height();
  first->setNoteText(QStringLiteral("a\r\nb\r\nc"));
  EXPECT_GT(first->height(), 2 * oneLine);
  EXPECT_EQ(second->y(), first->y() + first->height());
  // The height is the hint, the bottom edge of the last note and a margin of 10, but at most 400.
  EXPECT_EQ(list.height(), std::min(400, TAnnotationsForm::kHintHeight + second->y() + second->height() + 10));
  QString many;
  // Forty lines are far more than 400 pixels can hold, so the limit has to take effect.
  for (int i = 0; i < 40; ++i)
    many += QStringLiteral("line\r\n");
  first->setNoteText(many);
  EXPECT_EQ(list.height(), 400);
  // Widths follow the list's.
  list.resize(500, list.height());
  // The grips take the left 20 pixels of the panel; the note starts after them and has the rest of
  // the width.
  EXPECT_EQ(first->width(), list.Panel->ClientWidth() - 20);
  EXPECT_EQ(first->x(), 20);
  // The grip is as tall as its note, so it must follow when lines are added or removed.
  EXPECT_EQ(first->dragHandle()->geometry(), QRect(0, first->y(), 20, first->height()));
  (void)a;
}

TEST_F(AnnotationListTest, EscapeAndCloseHideTheDialogAndTheFirstActivationEndsThePagesOperation) {
  auto page = shownPage();
  TAnnotationsForm& list = *page->pAnnotationsForm;
  auto a = boxes(*page, 1);
  list.show();
  list.vEdits[0]->setFocus();
  QTest::keyClick(list.vEdits[0], Qt::Key_Escape);
  EXPECT_TRUE(list.isHidden());
  list.show();
  list.close();
  EXPECT_TRUE(list.isHidden());
  // Closing hides the dialog without destroying it, so the notes keep their text.
  EXPECT_EQ(list.vEdits[0]->getNoteText(), QStringLiteral("note 1"));
  EXPECT_FALSE(list.bActivated);
  // Called directly, so that the change of the flag doesn't depend on the desktop activating the
  // window.
  list.FormActivate(&list);
  EXPECT_TRUE(list.bActivated);
  (void)a;
}

TEST_F(AnnotationListTest, CanvasDragOverTheDialogReachesThePageAtTheConvertedPoint) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  TAnnotationsForm& list = *page->pAnnotationsForm;
  ASSERT_NO_FATAL_FAILURE(showBeside(list));
  auto a = boxes(*page, 1);
  page->selectShape(nullptr);
  useTool(&TMainEditor::btnTextShape);
  TEditForm* form = page.get();
  // Over the dialog, its controls take the drag; elsewhere the page's.
  vcl::ControlDrag::instance().findTarget = [&](QPoint global) -> TControl* {
    // childAt expects a point in the widget's own coordinates, so the screen point is converted
    // for whichever window it falls in; the dialog goes first because it may cover the page.
    QWidget* w = list.geometry().contains(global) ? list.childAt(list.mapFromGlobal(global))
                                                  : form->childAt(form->mapFromGlobal(global));
    // childAt can return an inner widget that is no control itself, such as a viewport, so the
    // search climbs to the nearest parent that is one.
    for (; w; w = w->parentWidget())
      if (TControl* c = asControl(w)) return c;
    return nullptr;
  };
  const size_t before = page->vShapes.size();
  press(*page, TPoint(30, 200));
  const QPoint overList = list.Panel->viewport()->mapToGlobal(QPoint(150, list.Panel->height() - 10));
  // A short move on the page first, from (30, 200) to (40, 210), so that the band is begun there
  // before the pointer jumps over the dialog.
  vcl::ControlDrag::instance().moveTo(page->pbScreen->mapToGlobal(at(*page, TPoint(40, 210))));
  vcl::ControlDrag::instance().moveTo(overList);
  // The page drew the band to the dialog's point, in canvas coordinates.
  const QPoint canvasPoint = page->pbScreen->mapFromGlobal(overList);
  // The band follows the pointer even where that lies outside the canvas; limits are applied when
  // the shape is made.
  EXPECT_EQ(page->overlay.r.Right, canvasPoint.x());
  EXPECT_EQ(page->overlay.r.Bottom, canvasPoint.y());
  vcl::ControlDrag::instance().release(overList);
  ASSERT_EQ(page->vShapes.size(), before + 1);
  // The new annotation reaches to the drop point, held to the canvas.
  const TRect r = normalized(page->vShapes.back().pShape->getShapeObject()->getRect());
  const TPoint o = page->getCanvasOffset();
  // The point is first held to the screen control's area and then shifted by the canvas offset.
  // The other way round, the limits would apply to the wrong coordinates.
  const TPoint drop(std::clamp(canvasPoint.x(), 0, page->pbScreen->width()) - o.x,
                    std::clamp(canvasPoint.y(), 0, page->pbScreen->height()) - o.y);
  // The drop may lie left of or above the starting point, so both rectangles are put in the same
  // corner order before they are compared.
  EXPECT_EQ(r, normalized(TRect(30, 200, drop.x, drop.y)));
  (void)a;
}

TEST_F(AnnotationListTest, RightClickOnANoteSelectsItsAnnotationAndOpensTheMenuAtThePointer) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  TAnnotationsForm& list = *page->pAnnotationsForm;
  ASSERT_NO_FATAL_FAILURE(showBeside(list));
  auto a = boxes(*page, 2);
  page->selectShape(nullptr);
  // Answers the menu without a choice, so that the test sees just the selection and the place
  // where the menu opened.
  ui().onPopupMenu([](QMenu*) -> QAction* { return nullptr; });
  // Clicks land on the note's text area.
  QWidget* textArea = list.vEdits[1]->viewport();
  QTest::mousePress(textArea, Qt::RightButton, {}, QPoint(30, 5));
  EXPECT_EQ(page->pSelectedShape, a[1]);
  ASSERT_FALSE(ui().calls().empty());
  EXPECT_EQ(ui().calls().back().kind, UiCall::PopupMenu);
  EXPECT_EQ(ui().calls().back().at, textArea->mapToGlobal(QPoint(30, 5)));
}

TEST_F(AnnotationListTest, DeletingAnAnnotationFromItsNotesMenuLetsTheNoteGoOnceItsPressIsOver) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  TAnnotationsForm& list = *page->pAnnotationsForm;
  ASSERT_NO_FATAL_FAILURE(showBeside(list));
  auto a = boxes(*page, 3);
  // The press opens the menu while it is being handled; the note it went
  // to leaves the list with its annotation at once, hidden, and is deleted
  // only once the press is over (the window layer still delivers it).
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const size_t notes = list.vEdits.size();
    TAnnotationCtrl* kept = list.vEdits.front();
    // A QPointer turns null when its widget is deleted, which lets the checks below ask whether
    // the note is still alive without touching freed memory.
    QPointer<QWidget> textArea = list.vEdits[1]->viewport();
    // Set before the press, since the menu is answered while the press is being handled. The tab
    // separates the item's text from its shortcut.
    ui().choosePopupItem(QStringLiteral("Delete annotation\tDel"));
    QTest::mousePress(textArea, Qt::RightButton, {}, QPoint(30, 5));
    ASSERT_FALSE(textArea.isNull()) << "the note was deleted inside its own press";
    EXPECT_FALSE(textArea->isVisible());
    // Carries out the postponed deletions now; otherwise the note would wait for the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(textArea.isNull()) << "the note outlived its press";
    // The widget that took the press is gone, so the release goes to the note that remains at the
    // front.
    QTest::mouseRelease(list.vEdits.front()->viewport(), Qt::RightButton, {}, QPoint(30, 5));
    ASSERT_EQ(list.vEdits.size(), notes - 1);
    EXPECT_EQ(list.vEdits.front(), kept);
    EXPECT_EQ(page->vShapes.size(), notes - 1);
    // Deleting through the note's menu can be undone like any other removal from the page.
    EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeRemoved);
    for (size_t i = 0; i < list.vEdits.size(); ++i)
      EXPECT_EQ(list.vEdits[i]->nId, int(i) + 1);
  }
  // What is left still answers the pointer.
  ui().onPopupMenu([](QMenu*) -> QAction* { return nullptr; });
  QTest::mousePress(list.vEdits.front()->viewport(), Qt::RightButton, {}, QPoint(30, 5));
  // Both rounds removed the second note of the list, so the first annotation is the one left.
  EXPECT_EQ(page->pSelectedShape, a[0]);
  EXPECT_EQ(ui().calls().back().kind, UiCall::PopupMenu);
}

} // namespace
} // namespace ol::test
