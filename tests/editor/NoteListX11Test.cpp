// The note list ("Edit / Reorder annotations") of a page in the editor
// window, under a window manager on a real X server: the user clicks with
// XTest (xdotool) on a number badge, on the canvas, in a note and on the
// windows' title bars.
#include "annotation/uAnnotationCtrl.h"
#include "annotation/uNumberObject.h"
#include "annotation/uShapeObject.h"
#include "base/uFormOptions.h"
#include "base/uVornikapOptions.h"
#include "editor/uAnnotation.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/x11/WindowSystem.h"
#include "tests/base/ModuleFolder.h"
#include "tests/editor/PageFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/MixedSeam.h"
#include "tests/support/Printers.h"
#include "tests/support/RealInput.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WindowManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

using ol::test::clickAt;

// Where a window lies in the screen's stacking order, 0 the top; -1 when
// it is not there.
int stackIndex(QWidget& window) {
  const std::vector<HWND> stacked = ol::x11::windowSystem().topLevelWindows();
  const auto it = std::find(stacked.begin(), stacked.end(), hwndFromId(window.winId()));
  return it == stacked.end() ? -1 : int(it - stacked.begin());
}

bool above(QWidget& upper, QWidget& lower) {
  const int u = stackIndex(upper), l = stackIndex(lower);
  return u >= 0 && l >= 0 && u < l;
}

// The editor window under a window manager, number badges switched on in
// the options, holding a page of a patterned 400x300 picture.
class NoteListX11 : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(wm.running()) << wm.error().toStdString();
    selectSettingsFile(hmStandalone);
    options = std::make_unique<TVornikapOptions>(nullptr);
    setLiveOptionsForm(options.get());
    options->chkDisplayNumbers->SetChecked(true);
  }
  void TearDown() override {
    editor.reset();
    setLiveOptionsForm(nullptr);
  }

  // The page shown in the editor window at `bounds`.
  TEditForm* showPage(QRect bounds) {
    editor = std::make_unique<TMainEditor>();
    auto* page = new TEditForm(nullptr, editor.get(), nullptr, ol::test::patternBitmap(400, 300));
    page->startEditing(false, false);
    editor->addEditForm(page, QStringLiteral("Notes"));
    editor->activateEditForm(page, false);
    editor->SetWindowState(wsNormal);
    editor->setGeometry(bounds);
    editor->show();
    return QTest::qWaitForWindowExposed(editor.get(), 10000) ? page : nullptr;
  }
  // A box at `r` with its number badge, without text or line.
  static TQKShape* addBox(TEditForm* page, TRect r) {
    TAnnotationSettings s;
    page->setDefaultAnnotationSettings(s);
    s.shape.bVisible = true;
    s.shape.rect = r;
    s.text.bVisible = false;
    s.line.bVisible = false;
    s.number.bVisible = true;
    return page->addShape(&s);
  }

  // A page of two boxes whose notes hold "first" and "second", shown in the
  // editor window at `bounds`.
  std::pair<TQKShape*, TQKShape*> showTwoNotes(QRect bounds) {
    TEditForm* page = showPage(bounds);
    if (!page) return {};
    TQKShape* first = addBox(page, TRect(40, 60, 160, 140));
    TQKShape* second = addBox(page, TRect(220, 60, 340, 140));
    page->getAnnotationCtrl(first)->setNoteText(QStringLiteral("first"));
    page->getAnnotationCtrl(second)->setNoteText(QStringLiteral("second"));
    page->redraw();
    return {first, second};
  }
  TEditForm* page() const { return editor ? editor->getCurrentEditForm() : nullptr; }
  // The annotations left on the page, in drawing order.
  std::vector<TQKShape*> shapes() const {
    std::vector<TQKShape*> out;
    for (const auto& d : page()->vShapes)
      out.push_back(d.pShape.get());
    return out;
  }

  ol::test::WindowManager wm;
  ol::test::ModuleFolder module;
  std::unique_ptr<TVornikapOptions> options;
  // Set by a test that wants it; it outlives the editor.
  std::optional<ol::test::FakeClock> clock;
  std::unique_ptr<TMainEditor> editor;
};

TEST_F(NoteListX11, StaysAboveTheEditorWindowAfterAClickOnTheCanvasAndComesForwardFromABadge) {
  // A click on a badge is quick whatever the load on the machine.
  clock.emplace();
  clock->nNow = 100000;
  TEditForm* page = showPage(QRect(20, 40, 1000, 760));
  ASSERT_TRUE(page);
  TMainEditor& editor = *this->editor;
  TQKShape* a = addBox(page, TRect(40, 60, 160, 140));
  page->redraw();
  QApplication::processEvents();
  const TRect badge = a->getNumberObject()->getRect();
  ASSERT_FALSE(badge.IsEmpty());
  const TPoint o = page->getCanvasOffset();
  auto onScreen = [&](TPoint image) { return page->pbScreen->mapToGlobal(QPoint(image.x + o.x, image.y + o.y)); };
  const QPoint onBadge = onScreen(TPoint((badge.Left + badge.Right) / 2, (badge.Top + badge.Bottom) / 2));
  const QPoint onCanvas = onScreen(TPoint(250, 250));
  TAnnotationsForm& list = *page->pAnnotationsForm;

  // A click on the badge selects the annotation, a second one opens the
  // list.
  ASSERT_TRUE(clickAt(onBadge));
  ASSERT_TRUE(ol::test::waitUntil([&] { return page->pSelectedShape == a; }, 10000));
  ASSERT_TRUE(clickAt(onBadge));
  ASSERT_TRUE(ol::test::waitUntil([&] { return list.isVisible() && above(list, editor); }, 10000))
      << "the list opens above the editor";
  // Moved aside, as the user would, so that it covers neither point.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  list.move(screen.right() - list.frameGeometry().width() - 10, editor.geometry().top() + 60);
  ASSERT_TRUE(ol::test::waitUntil([&] { return !list.frameGeometry().contains(onCanvas); }, 10000));
  ASSERT_FALSE(list.frameGeometry().contains(onBadge));

  // A click on the canvas: the window manager raises the editor window, and
  // the list stays above it.
  ASSERT_TRUE(clickAt(onCanvas));
  ASSERT_TRUE(ol::test::waitUntil([&] { return QApplication::activeWindow() == &editor; }, 10000));
  EXPECT_TRUE(ol::test::waitUntil([&] { return above(list, editor); }, 3000))
      << "editor at " << stackIndex(editor) << ", list at " << stackIndex(list);
  // The windows paint what the move uncovered, for the picture.
  ol::test::saveShot(ol::test::settledScreen(), QStringLiteral("note-list-after-canvas-click"));

  // The badge again: the click that selects its annotation raises the
  // editor window too, the list stays above it; a second one shows the
  // list, still in front.
  ASSERT_TRUE(clickAt(onBadge));
  ASSERT_TRUE(ol::test::waitUntil([&] { return page->pSelectedShape == a; }, 10000));
  EXPECT_TRUE(ol::test::waitUntil([&] { return above(list, editor); }, 3000))
      << "editor at " << stackIndex(editor) << ", list at " << stackIndex(list);
  ASSERT_TRUE(clickAt(onBadge));
  EXPECT_TRUE(ol::test::waitUntil([&] { return list.isVisible() && above(list, editor); }, 3000))
      << "editor at " << stackIndex(editor) << ", list at " << stackIndex(list);
  ol::test::saveShot(ol::test::settledScreen(), QStringLiteral("note-list-after-badge-click"));
  list.hide();
  editor.hide();
}

TEST_F(NoteListX11, ComingBackToTheListLeavesTheAnnotationChosenOnTheCanvasSelected) {
  // The user writes in note 2, picks annotation 1 on the canvas, looks at
  // the list again (its title bar) and goes back to the editor (its title
  // bar): Delete takes annotation 1, the one chosen last. The note that
  // gets the focus back with its window was not entered again; a click in
  // it is.
  TEditForm* page = showPage(QRect(20, 40, 800, 700));
  ASSERT_TRUE(page);
  TMainEditor& editor = *this->editor;
  TQKShape* first = addBox(page, TRect(40, 60, 160, 140));
  TQKShape* second = addBox(page, TRect(220, 60, 340, 140));
  page->getAnnotationCtrl(first)->setNoteText(QStringLiteral("first"));
  TAnnotationCtrl* secondNote = page->getAnnotationCtrl(second);
  secondNote->setNoteText(QStringLiteral("second"));
  page->redraw();
  TAnnotationsForm& list = *page->pAnnotationsForm;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, 10000));
  // Beside the editor, as the user would put it, covering no annotation.
  list.move(screen.right() - list.frameGeometry().width() - 10, 120);
  const TPoint o = page->getCanvasOffset();
  const QPoint onFirst = page->pbScreen->mapToGlobal(QPoint(100 + o.x, 120 + o.y));
  ASSERT_TRUE(ol::test::waitUntil([&] { return !list.frameGeometry().contains(onFirst); }, 10000))
      << "the list at " << testing::PrintToString(list.frameGeometry()) << " covers the annotation at "
      << testing::PrintToString(onFirst);

  ASSERT_TRUE(ol::test::clickOn(secondNote));
  ASSERT_TRUE(ol::test::waitUntil([&] { return page->pSelectedShape == second; }, 10000))
      << "a click in a note selects its annotation";
  ASSERT_TRUE(ol::test::clickAt(onFirst));
  ASSERT_TRUE(ol::test::waitUntil(
      [&] { return QApplication::activeWindow() == &editor && page->pSelectedShape == first; }, 10000));

  ASSERT_TRUE(ol::test::clickAt(ol::test::titleBarOf(list)));
  ASSERT_TRUE(ol::test::waitUntil(
      [&] { return QApplication::activeWindow() == &list && QApplication::focusWidget() == secondNote; }, 10000))
      << "the list is active with the note that had the focus";
  EXPECT_EQ(page->pSelectedShape, first) << "the note that got the focus back with its window took the selection";

  ASSERT_TRUE(ol::test::clickAt(ol::test::titleBarOf(editor)));
  ASSERT_TRUE(ol::test::waitUntil([&] { return QApplication::activeWindow() == &editor; }, 10000));
  ASSERT_TRUE(ol::test::xdotool({QStringLiteral("key"), QStringLiteral("Delete")}));
  ASSERT_TRUE(ol::test::waitUntil([&] { return page->vShapes.size() == 1; }, 10000));
  ASSERT_EQ(page->vShapes[0].pShape.get(), second) << "Delete took the annotation of the note, not the one chosen last";

  // Nothing selected on the canvas; back in the list, a click in the note
  // that holds the focus enters it.
  ASSERT_TRUE(ol::test::clickAt(page->pbScreen->mapToGlobal(QPoint(100 + o.x, 250 + o.y))));
  ASSERT_TRUE(ol::test::waitUntil([&] { return page->pSelectedShape == nullptr; }, 10000));
  ASSERT_TRUE(ol::test::clickOn(secondNote));
  EXPECT_TRUE(ol::test::waitUntil([&] { return page->pSelectedShape == second; }, 10000))
      << "a click in the note that kept the focus did not select its annotation";
  ol::test::saveShot(ol::test::settledScreen(), QStringLiteral("note-list-back-in-the-note"));
  list.hide();
  editor.hide();
}

TEST_F(NoteListX11, ANotesMenuTakesItsAnnotationAwayAndTheProgramGoesOn) {
  // The user opens the list with Alt+Backspace, right-clicks a note and
  // chooses Delete annotation (or Cut) in its menu: the note goes with its
  // annotation while its own right press is still under way, and the
  // program goes on with the other note and the page whole.
  for (const QString item : {QStringLiteral("Delete annotation"), QStringLiteral("Cut")}) {
    SCOPED_TRACE(item.toStdString());
    const auto [first, second] = showTwoNotes(QRect(20, 40, 800, 700));
    ASSERT_TRUE(first && second);
    TEditForm& page = *this->page();
    ol::test::MixedSeam live(ol::test::MixedSeam::PopupMenus | ol::test::MixedSeam::kLiveInput);
    // A click on the canvas away from the annotations, then the keys.
    const TPoint o = page.getCanvasOffset();
    ASSERT_TRUE(ol::test::clickAt(page.pbScreen->mapToGlobal(QPoint(100 + o.x, 250 + o.y))));
    ASSERT_TRUE(ol::test::waitUntil(
        [&] { return QApplication::activeWindow() == editor.get(); }, 10000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    ASSERT_TRUE(ol::test::xdotool({QStringLiteral("key"), QStringLiteral("alt+BackSpace")}));
    TAnnotationsForm& list = *page.pAnnotationsForm;
    ASSERT_TRUE(ol::test::waitUntil([&] { return list.isVisible(); }, 10000)) << "Alt+Backspace opens the list";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, 10000));
    TAnnotationCtrl* secondNote = page.getAnnotationCtrl(second);
    ASSERT_TRUE(secondNote && secondNote->isVisible());

    const std::shared_ptr<bool> chosen = ol::test::chooseInNextMenu(item);
    const QPoint pressed = secondNote->mapToGlobal(QPoint(40, secondNote->height() / 2));
    ASSERT_TRUE(ol::test::clickOn(secondNote, QPoint(40, secondNote->height() / 2)) &&
                ol::test::xdotool({QStringLiteral("click"), QStringLiteral("3")}))
        << "a right click in the note";
    ASSERT_TRUE(ol::test::waitUntil([&] { return *chosen && page.vShapes.size() == 1; }, 20000))
        << item.toStdString() << " from the note's menu did not take an annotation";
    // The menu's pastes start at the picture's point under the press.
    const QPoint onCanvas = page.pbScreen->mapFromGlobal(pressed);
    EXPECT_EQ(page.ptPastePoint, TPoint(onCanvas.x() - o.x, onCanvas.y() - o.y));
    EXPECT_EQ(shapes(), std::vector<TQKShape*>{first}) << "the note's own annotation went, the other stayed";
    // The press is over, the window layer done with the note: the program
    // still answers a click in the other note.
    ASSERT_TRUE(ol::test::clickOn(page.getAnnotationCtrl(first)));
    EXPECT_TRUE(ol::test::waitUntil([&] { return page.pSelectedShape == first; }, 10000))
        << "a click in the other note selects its annotation";
    if (item == QLatin1String("Cut")) EXPECT_TRUE(editor->canPaste()) << "the cut annotation is there to paste";
    ol::test::saveShot(ol::test::settledScreen(), QStringLiteral("note-list-after-menu-") + item.left(3));
    list.hide();
    editor.reset();
  }
}

// Makes a mouse event, as a control that ends its own press with a
// release of its own does, whenever the widget it watches gets the keyboard.
struct MouseEventOnFocus : QObject {
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      ++nMade;
      const QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), QPointF(3, 3), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
    }
    return false;
  }
  int nMade = 0;
};

// The user copies an annotation, writes in note 2 and then right-clicks
// note 1, which does not have the keyboard: the press moves the focus to it
// (and the page chooses its annotation) before the note hears of the press.
// The menu opens at the pointer, and Paste chosen from it puts the copy at
// the picture's point under the press (the list lies over the picture);
// also when a mouse event is made while the keyboard moves.
TEST_F(NoteListX11, ANotesMenuOpenedByThePressThatTakesTheFocusStandsAtThePointerAndPastesUnderIt) {
  for (const bool madeMeanwhile : {false, true}) {
    SCOPED_TRACE(madeMeanwhile ? "a mouse event made while the keyboard moves" : "as the program goes");
    const auto [first, second] = showTwoNotes(QRect(20, 40, 800, 700));
    ASSERT_TRUE(first && second);
    TEditForm& page = *this->page();
    ol::test::MixedSeam live(ol::test::MixedSeam::PopupMenus | ol::test::MixedSeam::kLiveInput);
    // Where a point of the picture is on the screen now (the panel that
    // comes with a selection moves the centred picture).
    const auto onScreen = [&page](TPoint image) {
      const TPoint o = page.getCanvasOffset();
      return page.pbScreen->mapToGlobal(QPoint(image.x + o.x, image.y + o.y));
    };

    // Annotation 1 copied: a click on it, Ctrl+C.
    ASSERT_TRUE(ol::test::clickAt(onScreen(TPoint(100, 100))));
    ASSERT_TRUE(ol::test::waitUntil([&] { return page.pSelectedShape == first; }, 10000));
    ASSERT_TRUE(ol::test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
    ASSERT_TRUE(ol::test::waitUntil([&] { return editor->canPaste(); }, 10000));

    // The list opened with Alt+Backspace and put over the picture's lower
    // part, clear of the annotations.
    ASSERT_TRUE(ol::test::xdotool({QStringLiteral("key"), QStringLiteral("alt+BackSpace")}));
    TAnnotationsForm& list = *page.pAnnotationsForm;
    ASSERT_TRUE(ol::test::waitUntil([&] { return list.isVisible(); }, 10000)) << "Alt+Backspace opens the list";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, 10000));
    const QPoint listAt = onScreen(TPoint(60, 170));
    list.move(listAt.x() - (list.geometry().x() - list.frameGeometry().x()),
              listAt.y() - (list.geometry().y() - list.frameGeometry().y()));
    TAnnotationCtrl* firstNote = page.getAnnotationCtrl(first);
    TAnnotationCtrl* secondNote = page.getAnnotationCtrl(second);
    ASSERT_TRUE(firstNote && secondNote);
    ASSERT_TRUE(
        ol::test::waitUntil([&] { return list.geometry().topLeft() == listAt && firstNote->isVisible(); }, 10000))
        << "the list at " << testing::PrintToString(list.geometry());

    // Writing in note 2: it has the keyboard.
    ASSERT_TRUE(ol::test::clickOn(secondNote));
    ASSERT_TRUE(ol::test::waitUntil(
        [&] { return QApplication::focusWidget() == secondNote && page.pSelectedShape == second; }, 10000));

    // The right press on note 1, and the picture's point under it as the
    // user sees it then.
    const QPoint pressed = firstNote->mapToGlobal(QPoint(60, firstNote->height() / 2));
    const QPoint onCanvas = page.pbScreen->mapFromGlobal(pressed);
    const TPoint o = page.getCanvasOffset();
    const TPoint underPress(onCanvas.x() - o.x, onCanvas.y() - o.y);
    ASSERT_TRUE(underPress.x >= 0 && underPress.x < 400 && underPress.y >= 0 && underPress.y < 300)
        << "the press lies over the picture: " << testing::PrintToString(underPress);
    MouseEventOnFocus meanwhile;
    if (madeMeanwhile) firstNote->installEventFilter(&meanwhile);
    const auto shownAt = std::make_shared<QRect>();
    const std::shared_ptr<bool> pasted = ol::test::chooseInNextMenu(QStringLiteral("Paste"), 20000, shownAt);
    ASSERT_TRUE(ol::test::clickAt(pressed, 3));
    ASSERT_TRUE(ol::test::waitUntil([&] { return *pasted && page.vShapes.size() == 3; }, 20000))
        << "Paste from the note's menu";
    firstNote->removeEventFilter(&meanwhile);
    if (madeMeanwhile) EXPECT_GE(meanwhile.nMade, 1) << "the press moved the keyboard to the note";

    // A menu opens with its corner at the pointer (a menu that would pass
    // the screen's edge is moved in, which this one, well inside, is not).
    EXPECT_EQ(shownAt->topLeft(), pressed) << "the menu stood at " << testing::PrintToString(*shownAt);
    const TQKShape* copy = page.vShapes.back().pShape.get();
    EXPECT_EQ(copy->getShapeObject()->getRect().TopLeft(), underPress) << "the copy lies where the user pressed";
    EXPECT_EQ(page.getCanvasOffset(), o) << "the page kept its size";
    ol::test::saveShot(ol::test::settledScreen(), QStringLiteral("note-list-paste-from-a-note-without-focus"));
    list.hide();
    editor.reset();
  }
}

// Back in the list, a key that neither writes nor moves in the note (the
// Alt of an Alt+Tab the window manager takes, a Shift alone) leaves the
// annotation chosen on the canvas selected: Delete in the editor then takes
// that one, not the note's.
TEST_F(NoteListX11, ALoneModifierInTheListLeavesTheAnnotationChosenOnTheCanvasSelected) {
  struct Step {
    const char* name;
    std::function<bool(TAnnotationsForm& list)> toTheListAndBack;
  };
  TMainEditor* shown = nullptr;
  const Step steps[] = {
      {"Alt+Tab to the list and back",
       [&](TAnnotationsForm& list) {
         return ol::test::xdotool({QStringLiteral("key"), QStringLiteral("alt+Tab")}) &&
                ol::test::waitUntil([&] { return QApplication::activeWindow() == &list; }, 10000) &&
                ol::test::xdotool({QStringLiteral("key"), QStringLiteral("alt+Tab")}) &&
                ol::test::waitUntil([&] { return QApplication::activeWindow() == shown; }, 10000);
       }},
      {"Shift alone in the list",
       [&](TAnnotationsForm& list) {
         return ol::test::clickAt(ol::test::titleBarOf(list)) &&
                ol::test::waitUntil([&] { return QApplication::activeWindow() == &list; }, 10000) &&
                ol::test::xdotool({QStringLiteral("key"), QStringLiteral("shift")}) &&
                ol::test::clickAt(ol::test::titleBarOf(*shown)) &&
                ol::test::waitUntil([&] { return QApplication::activeWindow() == shown; }, 10000);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const auto [first, second] = showTwoNotes(QRect(20, 40, 800, 700));
    ASSERT_TRUE(first && second);
    shown = editor.get();
    TEditForm& page = *this->page();
    TAnnotationsForm& list = *page.pAnnotationsForm;
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, 10000));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    list.move(screen.right() - list.frameGeometry().width() - 10, 120);
    const TPoint o = page.getCanvasOffset();
    const QPoint onFirst = page.pbScreen->mapToGlobal(QPoint(100 + o.x, 120 + o.y));
    ASSERT_TRUE(ol::test::waitUntil([&] { return !list.frameGeometry().contains(onFirst); }, 10000));

    // Writes in note 2, then picks annotation 1 on the canvas.
    TAnnotationCtrl* secondNote = page.getAnnotationCtrl(second);
    ASSERT_TRUE(ol::test::clickOn(secondNote));
    // The keys go to the note once the list has the keyboard, which may come
    // a while after the click when the machine is busy.
    ASSERT_TRUE(ol::test::waitUntil(
        [&] {
          return page.pSelectedShape == second && QApplication::activeWindow() == &list &&
                 QApplication::focusWidget() == secondNote;
        },
        10000))
        << "the note at " << testing::PrintToString(secondNote->geometry())
        << " does not have the keyboard after the click in it; the selected annotation is "
        << testing::PrintToString(page.pSelectedShape) << ", the active window "
        << testing::PrintToString(QApplication::activeWindow()) << ", the focus on "
        << testing::PrintToString(QApplication::focusWidget());
    ASSERT_TRUE(ol::test::xdotool({QStringLiteral("type"), QStringLiteral("x")}));
    ASSERT_TRUE(ol::test::waitUntil([&] { return secondNote->getNoteText() == QLatin1String("secondx"); }, 10000))
        << "typed into the note";
    ASSERT_TRUE(ol::test::clickAt(onFirst));
    ASSERT_TRUE(ol::test::waitUntil(
        [&] { return QApplication::activeWindow() == shown && page.pSelectedShape == first; }, 10000));

    ASSERT_TRUE(step.toTheListAndBack(list));
    ASSERT_TRUE(ol::test::xdotool({QStringLiteral("key"), QStringLiteral("Delete")}));
    ASSERT_TRUE(ol::test::waitUntil([&] { return page.vShapes.size() == 1; }, 10000));
    EXPECT_EQ(shapes(), std::vector<TQKShape*>{second}) << "Delete took the note's annotation, not the one chosen";
    list.hide();
    editor.reset();
  }
}

} // namespace
