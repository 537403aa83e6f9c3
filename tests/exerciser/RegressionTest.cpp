// Event lists that once broke the editor, replayed with the checks after
// every event: each must now run to its end.
#include "tests/exerciser/Exerciser.h"

#include "annotation/uShapes.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"

#include <gtest/gtest.h>

using namespace ol::exerciser;

namespace {

const QString kCanvas = QStringLiteral(
    "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
    "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0");
const QString kPageList = QStringLiteral("TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0");

QString key(const QString& target, int key, int mods = 0) {
  return formatInput(Input{Input::Key, target, QPoint(), 1, mods, key, 0, 0});
}
QString click(const QString& target, QPoint at, int button = Qt::LeftButton) {
  return formatInput(Input{Input::Click, target, at, button, 0, 0, 0, 0});
}

struct Case {
  const char* what;
  // The events on the annotated page, given where its picture lies on the
  // canvas.
  std::function<QStringList(QPoint origin)> events;
  // What must hold at the end, besides the checks after every event.
  std::function<void(World&)> expect;
};

// A point of the annotated page where a click selects an annotation.
const QPoint kOnAnAnnotation(300, 300);

} // namespace

TEST(UiExerciserRegressions, ListsThatOnceBrokeTheEditorRunToTheirEnd) {
  const Case cases[] = {
      // The right button going down during a drag of an annotation left the
      // drag's hidden copy in the page for good, sharing its note.
      {"the right button during a drag of an annotation",
       [](QPoint o) {
         const QPoint from = o + kOnAnAnnotation, to = from + QPoint(50, -40);
         return QStringList{click(kCanvas, from),
                            formatInput(Input{Input::Press, kCanvas, from, Qt::LeftButton, 0, 0, 0, 0}),
                            formatInput(Input{Input::Move, kCanvas, to, Qt::LeftButton, 0, 0, 0, 0}),
                            click(kCanvas, to, Qt::RightButton),
                            formatInput(Input{Input::Release, kCanvas, to, Qt::LeftButton, 0, 0, 0, 0}),
                            click(kCanvas, o + QPoint(780, 690))};
       },
       [](World& world) {
         EXPECT_EQ(world.page()->pDraggedShape, nullptr);
         EXPECT_EQ(world.page()->vShapes.size(), 8u);
       }},
      // An undo typed while a drawing is open, then a click on Redo, which
      // the toolbar keeps disabled during a drawing: the click redid
      // nothing, and was taken for the redo of the pair.
      {"a click on the disabled Redo after an undo during a drawing",
       [](QPoint o) {
         TEditForm* page = _pMainEditor->getCurrentEditForm();
         const TRect r = page->vDrawingOrder.back()->getMainRect();
         const QPoint annotation = o + QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
         const QString toolbar = QStringLiteral("TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/");
         return QStringList{click(kCanvas, annotation), key(kCanvas, Qt::Key_Right, Qt::ControlModifier),
                            click(toolbar + QStringLiteral("TToolButton:btnTextPen#0"), QPoint(10, 10)),
                            key(kCanvas, Qt::Key_Z, Qt::ControlModifier),
                            click(toolbar + QStringLiteral("TToolButton:tbtnRedo#0"), QPoint(11, 19))};
       },
       [](World& world) {
         EXPECT_FALSE(_pMainEditor->tbtnRedo->isEnabled());
         EXPECT_EQ(world.page()->stkRedo.size(), 1u);
       }},
      // End typed into the line-width slider moved it and the selected
      // annotation's line with it, and nothing recorded it: the redo of the
      // paste before it put back the pasted annotation with another line.
      {"a key that moves the line-width slider, then an undo",
       [](QPoint o) {
         TEditForm* page = _pMainEditor->getCurrentEditForm();
         const TRect r = page->vDrawingOrder.back()->getMainRect();
         const QPoint annotation = o + QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
         const QString slider =
             QStringLiteral("TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/"
                            "TPanel:pnlLineShape#0/TTrackBar:spnLineWidth#0");
         return QStringList{click(kCanvas, annotation),
                            key(kCanvas, Qt::Key_C, Qt::ControlModifier),
                            key(kCanvas, Qt::Key_V, Qt::ControlModifier),
                            click(slider, QPoint(4, 4), Qt::RightButton),
                            key(slider, Qt::Key_End),
                            key(kCanvas, Qt::Key_Z, Qt::ControlModifier),
                            key(kCanvas, Qt::Key_Z, Qt::ControlModifier),
                            key(kCanvas, Qt::Key_Y, Qt::ControlModifier),
                            key(kCanvas, Qt::Key_Y, Qt::ControlModifier)};
       },
       [](World& world) {
         EXPECT_EQ(world.page()->stkUndo.size(), 2u);
         EXPECT_EQ(world.page()->vShapes.size(), 9u);
       }},
      // The filled box cut with Ctrl+X while the opacity slider's handle was
      // held, a copy of the long box selected in its place: the rest of the
      // slide changed the copy's opacity, and nothing recorded it.
      {"an annotation cut while the opacity slider is held",
       [](QPoint o) {
         const QString slider = QStringLiteral("TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/"
                                               "TPanel:pnlMain#0/TPanel:pnlRectShape#0/TTrackBar:spnShapeOpacity#0");
         auto mouse = [&](Input::Kind kind, QPoint at) {
           return formatInput(Input{kind, slider, at, Qt::LeftButton, 0, 0, 0, 0});
         };
         return QStringList{click(kCanvas, o + QPoint(200, 500)),         key(kCanvas, Qt::Key_C, Qt::ControlModifier),
                            key(kCanvas, Qt::Key_V, Qt::ControlModifier), click(kCanvas, o + QPoint(360, 210)),
                            mouse(Input::Press, QPoint(50, 10)),          key(slider, Qt::Key_X, Qt::ControlModifier),
                            mouse(Input::Move, QPoint(10, 10)),           mouse(Input::Release, QPoint(10, 10)),
                            key(kCanvas, Qt::Key_Z, Qt::ControlModifier), key(kCanvas, Qt::Key_Z, Qt::ControlModifier)};
       },
       [](World& world) { EXPECT_EQ(world.page()->vShapes.size(), 9u); }},
      // A run of moves by Ctrl and the arrows went on while a button was
      // held over the tool bar, and a paste followed: the undo of the paste
      // was compared with the page as last seen at rest in the run.
      {"a move by the keys going on in its run while a button is held",
       [](QPoint o) {
         const QString pointer = QStringLiteral(
             "TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnPointer#0");
         auto button = [&](Input::Kind kind) {
           return formatInput(Input{kind, pointer, QPoint(44, 8), Qt::RightButton, 0, 0, 0, 0});
         };
         return QStringList{click(kCanvas, o + QPoint(360, 210)),
                            key(kCanvas, Qt::Key_C, Qt::ControlModifier),
                            key(kCanvas, Qt::Key_Up, Qt::ControlModifier),
                            button(Input::Press),
                            key(kCanvas, Qt::Key_Left, Qt::ControlModifier),
                            key(kCanvas, Qt::Key_V, Qt::ControlModifier),
                            button(Input::Release),
                            key(kCanvas, Qt::Key_Z, Qt::ControlModifier)};
       },
       [](World& world) { EXPECT_EQ(world.page()->vShapes.size(), 8u); }},
      // A right double click is two clicks, each with its menu: a paste and
      // then Send to Back are two actions, and the pasted annotation rightly
      // ends under the others. The check of new annotations on top took the
      // event for one action.
      {"a right double click whose menus paste and send to back",
       [](QPoint o) {
         return QStringList{click(kCanvas, o + QPoint(360, 210)), key(kCanvas, Qt::Key_C, Qt::ControlModifier),
                            formatInput(Input{Input::DoubleClick, kCanvas, o + QPoint(740, 600), Qt::RightButton, 0,
                                              0, 0, 0}) +
                                QStringLiteral("\n  a u 0 Paste%09Ctrl%2BV\n"
                                               "  a u 0 Send%20to%20Back%09Ctrl%2BAlt%2BDown")};
       },
       [](World& world) {
         ASSERT_EQ(world.page()->vShapes.size(), 9u);
         EXPECT_EQ(world.page()->vDrawingOrder.front(), world.page()->vShapes.back().pShape.get());
       }},
      // The same with a new annotation, and an undo: it takes back the Send
      // to Back alone, and stops where the page was at rest between the two
      // actions. The check of undos that stop inside one action took the
      // two for one.
      {"a right double click whose menus add an annotation and send it to back, then an undo",
       [](QPoint o) {
         return QStringList{formatInput(Input{Input::DoubleClick, kCanvas, o + QPoint(740, 600), Qt::RightButton, 0,
                                              0, 0, 0}) +
                                QStringLiteral("\n  a u 0 Add%20annotation%09Ins\n"
                                               "  a u 0 Send%20to%20Back%09Ctrl%2BAlt%2BDown"),
                            key(kCanvas, Qt::Key_Escape), click(kCanvas, o + QPoint(360, 210)),
                            key(kCanvas, Qt::Key_Z, Qt::ControlModifier)};
       },
       [](World& world) {
         ASSERT_EQ(world.page()->vShapes.size(), 9u);
         EXPECT_EQ(world.page()->vDrawingOrder.back(), world.page()->vShapes.back().pShape.get());
       }},
      // Ctrl+Y typed into the font-size box after an undo is the box's own
      // and redoes nothing; the check of an undo and its redo took it for
      // the page's redo.
      {"Ctrl+Y typed into the font-size box after an undo",
       [](QPoint o) {
         const QString box = QStringLiteral("TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/"
                                            "TPanel:pnlMain#0/TPanel:pnlTextShape#0/TComboBox:cmbFontSize#0");
         const QString undo =
             QStringLiteral("TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:tbtnUndo#0");
         return QStringList{click(kCanvas, o + QPoint(360, 210)),
                            key(kCanvas, Qt::Key_C, Qt::ControlModifier),
                            key(kCanvas, Qt::Key_V, Qt::ControlModifier),
                            click(box + QStringLiteral("/QLineEdit:#0"), QPoint(8, 8)),
                            click(undo, QPoint(26, 26)),
                            key(box, Qt::Key_Y, Qt::ControlModifier)};
       },
       [](World& world) {
         EXPECT_EQ(world.page()->vShapes.size(), 8u);
         EXPECT_EQ(world.page()->stkRedo.size(), 1u) << "the undo stays undone";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    ASSERT_TRUE(world.ok());
    Runner runner(world);
    // To the annotated page, the third, with the list's keys.
    std::optional<Failure> failure = runner.replay(parseSteps(QStringList{
        key(kPageList, Qt::Key_PageDown, Qt::ControlModifier), key(kPageList, Qt::Key_PageDown, Qt::ControlModifier)}
                                                                  .join(QLatin1Char('\n'))));
    ASSERT_FALSE(failure) << failure->message;
    ASSERT_NE(world.page(), nullptr);
    ASSERT_EQ(_pMainEditor->indexOfEditForm(world.page()), 2);
    const TPoint o = world.page()->getCanvasOffset();
    failure = runner.replay(parseSteps(c.events(QPoint(o.x, o.y)).join(QLatin1Char('\n'))));
    EXPECT_FALSE(failure) << "event " << failure->event << ": " << failure->message;
    if (!failure) c.expect(world);
  }
}

// Events two of the lists below share.
#define PEN_PANEL_PUT_AWAY_WITH_THE_BUTTON_DOWN                                                                        \
  "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 33 "     \
  "392 2 67108864 0 0 103\n"                                                                                           \
  "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnTextPen#0 26 26 1 0 0 0 23\n"    \
  "p "                                                                                                                 \
  "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"               \
  "QWidget:ScrollBoxContent#0/TPanel:pnlPens#0/TShape:Shape1#0 114 6 1 0 0 0 62\n"                                     \
  "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 0 16777216 0 21\n"
#define RENUMBER_FROM_THE_PAGE_MENU                                                                                    \
  "c "                                                                                                                 \
  "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"               \
  "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 988 238 2 67108864 0 0 92\n"                                        \
  "  a u 0 Renumber...%09Alt%2BBkSp\n"

// Whole lists as the shrinking step left them, replayed from the start.
TEST(UiExerciserRegressions, ShrunkListsRunToTheirEnd) {
  struct List {
    const char* what;
    const char* events;
  };
  const List lists[] = {
      // A right press on an annotation opened its menu; while the menu ran,
      // the note list got its activation back, and the note that took the
      // focus back selected its own annotation, which Delete then took.
      // First in the table: it brings the fault back only with the windows
      // as a new program has them.
      {"Delete from the menu of an annotation while the note list comes back",
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 77 495 1 0 0 0 35\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 443 78 1 0 0 0 32\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 496 128 1 0 0 0 7\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlSelectionIcons#0/TToolBar:tbShapes#0/TToolButton:tbtnCrop#0 44 10 1 0 0 0 16\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 222 584 2 67108864 0 0 93\n"
       "  a u 1 Add%20annotation%09Ins\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 69 24 2 0 0 0 123\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 67108864 16777238 0 146\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnTextPen#0 26 26 1 0 0 0 16\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 244 360 1 0 0 0 10\n"
       "m TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 274 380 1 0 0 0 4\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 6 397 1 33554432 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 280 399 2 0 0 0 60\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 312 400 2 0 0 0 82\n"
       "  a u 1 Renumber...%09Alt%2BBkSp\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 230 346 1 33554432 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 45 344 1 0 0 0 14\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 259 374 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 0 16777223 0 51\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 65 0 39\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlSelectionIcons#0/TToolBar:tbShapes#0/TToolButton:tbtnBlur#0 44 10 1 0 0 0 30\n"
       "c TMainEditor:MainEditor#0/TImage:imgHandle#0 4 53 1 0 0 0 0\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 366 355 1 0 0 0 22\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 368 392 1 0 0 0 10\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 78 0 34\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 359 374 1 0 0 0 24\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 368 392 1 0 0 0 22\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlSelectionIcons#0/TToolBar:tbShapes#0/TToolButton:tbtnBlur#0 44 10 1 0 0 0 28\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 90 0 14\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 90 0 29\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 90 0 27\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 90 0 0\n"
       "p TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbDragHandle#0 7 20 1 0 0 0 61\n"
       "r TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbDragHandle#0 -22 -20 1 0 0 0 0\n"
       "p TMainEditor:MainEditor#0/TImage:imgSplitter#0 2 348 2 0 0 0 0\n"
       "m TMainEditor:MainEditor#0/TImage:imgSplitter#0 57 384 2 0 0 0 34\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 417 457 2 0 0 0 100\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 0 16777216 0 0\n"
       "  a f 6 -\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 314 373 2 0 0 0 0\n"
       "  a u 1 Delete%20annotation%09Del\n"},
      // A note's menu in the annotation list answered "Delete annotation":
      // the note was deleted inside its own right press, and the window
      // layer, going on with the press (the context menu it offers after
      // it), reached the widget that was gone.
      {"Delete from the menu of a note in the annotation list",
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 67108864 16777239 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 67108864 16777239 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 500 300 2 0 0 0 0\n"
       "  a u 0 Renumber...%09Alt%2BBkSp\n"
       "c TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#1/QWidget:qt_scrollarea_viewport#0 40 10 2 0 0 0 0\n"
       "  a u 0 Delete%20annotation%09Del\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:tbtnUndo#0 26 26 1 0 0 0 0\n"},
      // A text pasted as the page's tenth note lost its first character
      // there: the note was written under the number 1.
      {"text pasted as the tenth note",
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 67108864 16777238 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnTextPen#0 29 10 1 0 0 0 32\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 67108864 67 0 13\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 55 415 1 67108864 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 0 16777220 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 86 0 67\n"},
      // A note typed in (a Tab) and then the undo of a style change made
      // before: the undo put back the annotation's old text, and the note
      // kept the typed one.
      {"an undone style change after typing in the note",
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 426 639 2 0 0 0 0\n"
       "  a u -1 Add%20annotation%09Ins\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 424 788 2 33554432 0 0 26\n"
       "  a u -1 Renumber...%09Alt%2BBkSp\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 430 553 2 134217728 0 0 0\n"
       "  a u -1 Shape/Kind/Filled%20rectangle\n"
       "d TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:tbtnAbout#0 33 46 1 0 0 0 0\n"
       "  a f 2 -\n"
       "    i k TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#0/QWidget:qt_scrollarea_viewport#0 0 0 1 0 16777217 0 0\n"
       "    i k TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#0/QWidget:qt_scrollarea_viewport#0 0 0 1 67108864 16777238 0 0\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:tbtnUndo#0 18 1 1 0 0 0 179\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:tbtnUndo#0 19 0 1 0 0 0 18\n"},
      // An annotation whose addition was undone and redone came back on top
      // of the drawing order, over one it had lain under.
      {"the redo of an undone addition under another annotation",
       "m TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 121 "
       "407 1 0 0 0 202\n"
       "m TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 97 "
       "457 1 0 0 0 0\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 97 "
       "457 1 0 0 0 0\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 235 415 2 0 0 0 0\n"
       "  a u -1 Add%20annotation%09Ins\n"
       "m TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 248 407 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0 0 0 1 67108864 67 0 65\n"
       "m TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 240 466 1 0 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 240 466 2 0 0 0 434\n"
       "  a u -1 Add%20annotation%09Ins\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 100663296 16777234 0 7\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnMail#0 32 24 1 0 0 0 0\n"
       "w TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnMail#0 32 24 1 0 0 -120 60\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 0 16777217 0 401\n"
       "k "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlRectShape#0/"
       "TCheckBox:chkShowShape#0 0 0 1 67108864 89 0 59\n"
       "w TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnMail#0 32 24 1 0 0 -120 1\n"
       "m TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnMail#0 74 55 1 0 0 0 0\n"
       "k "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlRectShape#0/"
       "TCheckBox:chkShowShape#0 0 0 1 0 16777235 0 557\n"
       "m TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnMail#0 19 7 1 0 0 0 59\n"
       "k "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlRectShape#0/"
       "TCheckBox:chkShowShape#0 0 0 1 0 16777223 0 267\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 42 121 1 0 0 0 44\n"
       "w TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 59 487 2 0 0 120 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:tbtnUndo#0 15 37 1 0 0 0 458\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 639 187 1 0 0 0 669\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 90 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 89 0 0\n"},
      // A text annotation drawn from a press far outside the canvas: the
      // thumbnail then painted a bitmap reaching out to its far corner, half
      // a gigabyte, on the window's thread, which stopped answering.
      {"a text annotation drawn from far outside the canvas",
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnText#0 13 51 1 0 0 0 0\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 -9999 -10004 1 0 0 0 0\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 49 15 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TRichEdit:edtAnnotationEdit#0 0 0 1 0 16777216 0 216\n"},
      // Enter typed into a note whose text, number and all, was the same as
      // one just typed into a note of another page: the annotation never
      // heard of it, as the last text seen was shared by every note.
      {"the same edit typed into notes of two pages",
       "p TMainEditor:MainEditor#0/TImage:imgSplitter#0 0 88 1 0 0 0 0\n"
       "m TMainEditor:MainEditor#0/TImage:imgSplitter#0 36 30 1 0 0 0 0\n"
       "m TMainEditor:MainEditor#0/TImage:imgSplitter#0 43 11 1 0 0 0 19\n"
       "m TMainEditor:MainEditor#0/TImage:imgSplitter#0 48 45 1 0 0 0 328\n"
       "m TMainEditor:MainEditor#0/TImage:imgSplitter#0 37 39 1 134217728 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 216 207 1 33554432 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 262 244 2 0 0 0 0\n"
       "  a u -1 Renumber...%09Alt%2BBkSp\n"
       "c TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbDragHandle#0 8 8 1 67108864 0 0 330\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 45 206 1 0 0 0 62\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 386 338 2 0 0 0 0\n"
       "  a u -1 Renumber...%09Alt%2BBkSp\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 502 172 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 0 16777216 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 194 48 2 0 0 0 594\n"
       "m TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 321 154 1 0 0 0 82\n"
       "k TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#0 0 0 1 0 16777220 0 392\n"
       "m TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 330 60 1 0 0 0 22\n"
       "m TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 140 213 1 134217728 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 76 150 1 0 0 0 345\n"
       "k TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#0 0 0 1 0 16777220 0 0\n"},
      // Two lines of a note copied and pasted onto the page as a new note:
      // the annotation kept the clipboard's line feed, its note showed the
      // CR LF of every edit control.
      {"two lines of a note pasted as a new note",
       "p TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 6 322 1 33554432 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 324 81 2 0 0 0 0\n"
       "  a u -1 Renumber...%09Alt%2BBkSp\n"
       "p TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbDragHandle#1 0 0 1 0 0 0 0\n"
       "k TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#1 0 0 1 0 16777220 0 0\n"
       "k TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#1 0 0 1 0 69 0 640\n"
       "k TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#1 0 0 1 67108864 65 0 311\n"
       "k TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#1 0 0 1 67108864 67 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 86 0 0\n"},
      // A Tab typed into a note while its annotation was being dragged, and
      // the drag then taken back: the annotation's text went back with its
      // place, and the note kept the Tab.
      {"a note typed into during a drag that is taken back",
       "d TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 16 473 1 0 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 23 413 2 0 0 0 0\n"
       "  a u -1 Add%20annotation%09Ins\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 325 635 2 0 0 0 58\n"
       "  a u -1 Renumber...%09Alt%2BBkSp\n"
       "c TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#2/QWidget:qt_scrollarea_viewport#0 426 22 2 0 0 0 85\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 47 376 1 33554432 0 0 0\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 53 290 1 0 0 0 0\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 47 475 1 0 0 0 0\n"
       "m TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 101 348 1 33554432 0 0 10\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 101 348 1 0 0 0 0\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 53 55 1 0 0 0 69\n"
       "m TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 109 696 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 0 16777216 0 0\n"
       "m TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 30 446 1 134217728 0 0 49\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 36 398 2 0 0 0 0\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 23 377 1 0 0 0 0\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 23 377 1 0 0 0 17\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 24 414 1 0 0 0 0\n"
       "k TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#3 0 0 1 0 16777217 0 0\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 637 175 1 0 0 0 0\n"},
      // A space typed into the note of an annotation being dragged, then
      // Escape there: the same, with the drag ended by the key.
      {"a note typed into during a drag ended by Escape",
       "p TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/"
       "QWidget:qt_scrollarea_viewport#0 21 442 2 0 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 116 12 2 0 0 0 0\n"
       "  a u -1 Renumber...%09Alt%2BBkSp\n"
       "c TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#3/QWidget:qt_scrollarea_viewport#0 480 2 1 0 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 207 63 1 33554432 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 88 0 0\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 679 486 1 0 0 0 0\n"
       "k TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#3 0 0 1 0 32 0 0\n"
       "k TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#3 0 0 1 0 16777216 0 255\n"},
      // The page in front deleted with "Delete selected" while the keyboard
      // was on its canvas: the keyboard passed on to the page list, where
      // Delete deletes pages, while the next page had its note selected.
      {"the page in front deleted while its canvas had the keyboard",
       "p TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 128 "
       "149 1 0 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnTextPen#0 26 26 1 0 0 0 15\n"
       "p "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 293 363 1 0 0 0 26\n"
       "r "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 323 383 1 0 0 0 36\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 77 "
       "60 1 0 0 0 8\n"
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 443 73 2 33554432 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TPanel:pnlActions#0/TLabel:lblDeleteSelected#0 21 0 1 0 0 0 71\n"
       "  a f 6 -\n"
       "    i c TPromptDialog:PromptDialog#0/TPanel:pnlButtons#0/TButton:btn1#0 4 13 1 0 0 0 0\n"},
      // A drawing applied with its panel's button: the panel went with the
      // keyboard in it, which passed on to the page list.
      {"a drawing applied with its panel's button",
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnTextPen#0 26 26 1 0 0 0 8\n"
       "p "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 268 343 1 0 0 0 23\n"
       "r "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 298 363 1 0 0 0 35\n"
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPanel:pnlPens#0/TButton:btnApply#0 27 4 1 0 0 0 234\n"},
      // A file opened while the canvas had the keyboard: its page came in
      // front while the window was hidden, and the window shown again gave
      // the keyboard to the page list.
      {"a file opened while the canvas had the keyboard",
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 77 "
       "495 1 0 0 0 5\n"
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 220 551 1 0 0 0 13\n"
       "d TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnLoadProject#0 18 4 1 0 0 0 "
       "37\n"
       "  a o -1 @annotated.png\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 67108864 16777238 0 662\n"},
      // A key moved the selected annotation while a mouse button was held
      // on another control: the move, the second of a run the key had begun,
      // was judged only at the release, when the key was no longer known.
      {"a run of key moves ended while a button is held elsewhere",
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 477 11 2 0 0 0 150\n"
       "  a u 1 Add%20annotation%09Ins\n"
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlDeleteAnnotation#0/"
       "TToolBar:tbDeleteAnnotation#0/TToolButton:tbtnCopyShape#0 11 11 1 0 0 0 31\n"
       "p "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 122 571 1 0 0 0 97\n"
       "r "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 291 69 1 0 0 0 548\n"
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlSelectionIcons#0/TToolBar:tbShapes#0/"
       "TToolButton:tbtnCrop#0 75 11 1 33554432 0 0 0\n"
       "p "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 62 7 2 0 0 0 588\n"
       "  a u 1 Paste%09Ctrl%2BV\n"
       "r "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 62 7 2 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 16777234 0 0\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TPanel:pnlActions#0/TLabel:lblSelectCurrent#0 20 10 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 16777237 0 326\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TPanel:pnlActions#0/TLabel:lblSelectCurrent#0 20 10 1 0 0 0 74\n"},
      // A click on a tool tip, whose window is not the active one: the
      // activation before the press took the tool tip away, and the press
      // went to what was gone (the exerciser's own fault, seen by the
      // address checker).
      {"a click on a tool tip",
       "d TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 41 "
       "347 1 33554432 0 0 0\n"
       "m "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 216 95 2 0 0 0 453\n"
       "c QTipLabel:qtooltip_label#0 78 1 1 0 0 0 620\n"},
      // Escape typed into a text control of the panel (the text check box,
      // the font size box), which keeps a new annotation's text editing
      // running while it has the keyboard (the runs gave it the keyboard
      // with a press the shrinking left out): the control ignored the key,
      // and the page's keys were off for the editing, so no Escape ended it.
      {"Escape in the text check box while the text editing runs",
       "d "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 181 402 2 0 0 0 0\n"
       "  a u 1 -\n"
       "  a u 0 Add%20annotation%09Ins\n"
       "k "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlTextShape#0/"
       "TCheckBox:chkShowText#0 0 0 1 0 16777216 0 584\n"
       "k "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlTextShape#0/"
       "TCheckBox:chkShowText#0 0 0 1 0 16777216 0 34\n"},
      {"Escape in the font size box while the text editing runs",
       "p "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 403 39 2 0 0 0 84\n"
       "  a u 1 Add%20annotation%09Ins\n"
       "k "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlTextShape#0/"
       "TComboBox:cmbFontSize#0 0 0 1 0 16777216 0 32\n"
       "k "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlTextShape#0/"
       "TComboBox:cmbFontSize#0 0 0 1 0 16777216 0 28\n"},
      // Ctrl+Z while the line-width slider was held took back the step of
      // the slide's press; the slide went on changing the annotation, and
      // nothing recorded it.
      {"Ctrl+Z while a slider is held",
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnTextPen#0 26 26 1 0 0 0 33\n"
       "p "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 275 380 1 0 0 0 29\n"
       "r "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 305 400 1 0 0 0 9\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 77 "
       "205 1 0 0 0 18\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 121 "
       "78 1 0 0 0 0\n"
       "p "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlLineShape#0/"
       "TTrackBar:spnLineWidth#0 3 8 1 0 0 0 0\n"
       "k "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlLineShape#0/"
       "TTrackBar:spnLineWidth#0 0 0 1 67108864 90 0 5\n"
       "m "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlLineShape#0/"
       "TTrackBar:spnLineWidth#0 21 11 1 0 0 0 0\n"
       "k "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlLineShape#0/"
       "TTrackBar:spnLineWidth#0 0 0 1 100663296 16777235 0 0\n"
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 375 694 1 0 0 0 446\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 90 0 0\n"},
      // Ctrl+Y typed into the page list after an undo: the list's keys are
      // its own, so it put nothing back, and was judged as a redo that left
      // the history short.
      {"Ctrl+Y in the page list after an undo",
       "r "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 379 457 1 0 0 0 48\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 65 0 25\n"
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlSelectionIcons#0/TToolBar:tbShapes#0/"
       "TToolButton:tbtnBlur#0 44 10 1 0 0 0 3\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:tbtnUndo#0 26 26 1 0 0 0 39\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 67108864 89 0 0\n"},
      // A letter typed into a note while a button was held, going on in the
      // typing step the page's editor had begun, and a step taken after it:
      // its undo was compared with the page as last seen at rest before the
      // letter.
      {"typing in a note going on in a step while a button is held",
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 121 619 2 67108864 0 0 18\n"
       "  a u 1 Add%20annotation%09Ins\n"
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlDeleteAnnotation#0/"
       "TToolBar:tbDeleteAnnotation#0/TToolButton:tbtnCopyShape#0 1 5 1 0 0 0 327\n"
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 212 413 1 33554432 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 86 0 0\n"
       "p "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 241 405 1 0 0 0 8\n"
       "r "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 277 424 1 0 0 0 39\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 82 0 22\n"
       "p "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 217 222 2 0 0 0 100\n"
       "  a u 1 Renumber...%09Alt%2BBkSp\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 134217728 16777234 0 0\n"
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlDeleteAnnotation#0/"
       "TToolBar:tbDeleteAnnotation#0/TToolButton:tbtnPasteShape#0 1 10 1 0 0 0 0\n"
       "p "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 311 192 2 33554432 0 0 0\n"
       "  a u 1 Add%20annotation%09Ins\n"
       "k "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TRichEdit:edtAnnotationEdit#0 0 0 1 0 86 0 259\n"
       "k "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TRichEdit:edtAnnotationEdit#0 0 0 1 0 16777216 0 7\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnSaveProjectAs#0 50 10 2 0 0 "
       "0 397\n"
       "p "
       "TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#2/QWidget:qt_scrollarea_viewport#0 424 9 1 0 0 0 58\n"
       "k "
       "TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#2 0 0 1 0 83 0 73\n"
       "c "
       "TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#2/QWidget:qt_scrollarea_viewport#0 424 9 2 0 0 0 367\n"
       "  a u 0 Text/Position/Above/Left\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:tbtnUndo#0 26 26 1 0 0 0 6\n"},
      // A note dragged by its grip onto the first note's grip, the
      // annotation staying selected: the notes' new order, which no step
      // records, was judged a change nobody recorded.
      {"a note of the selected annotation moved by its grip",
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 67108864 16777239 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 67108864 16777239 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 134217728 16777219 0 0\n"
       "c "
       "TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbDragHandle#2 10 10 1 0 0 0 0\n"
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlTextShape#0/"
       "TToolBar:tbTextStyle#0/TToolButton:tbtnIsBold#0 14 6 1 0 0 0 0\n"
       "p "
       "TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbDragHandle#2 10 10 1 0 0 0 0\n"
       "m "
       "TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbDragHandle#2 10 -40 1 0 0 0 0\n"
       "r "
       "TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbDragHandle#2 10 -40 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 90 0 0\n"},
      // A note moved by its grip after a step, and that step taken back:
      // the page was compared with the notes in their old order. (Which
      // window took the drop, the notes over the editor, also changed from
      // run to run.)
      {"an undo after a note moved by its grip",
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 67108864 16777239 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 67108864 16777239 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 134217728 16777219 0 0\n"
       "c "
       "TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbDragHandle#2 10 10 1 0 0 0 0\n"
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlTextShape#0/"
       "TToolBar:tbTextStyle#0/TToolButton:tbtnIsBold#0 14 6 1 0 0 0 0\n"
       "p "
       "TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbDragHandle#3 10 10 1 0 0 0 0\n"
       "m "
       "TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbDragHandle#3 10 -60 1 0 0 0 0\n"
       "r "
       "TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbDragHandle#3 10 -60 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 90 0 0\n"},
      // A press on an annotation held still while the auto-scroll timer
      // followed the mouse, let go where it was pressed: the text traded its
      // position around the shape for another sharing its point, and that
      // drop records no step, so a redo found the page other than it was.
      {"a press held still on an annotation and let go where it was",
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlHints#0/TToolBar:tbCloseHint#0/"
       "TToolButton:btnCloseHint#0 17 5 1 33554432 0 0 681\n"
       "p "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 245 286 1 0 0 0 39\n"
       "r "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 317 335 1 0 0 0 18\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 65 0 12\n"
       "d TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 78 "
       "73 1 0 0 0 232\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 2 67108864 65 0 15\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 2 0 16777223 0 48\n"
       "  a f 6 -\n"
       "    i c TPromptDialog:PromptDialog#0/TBevel:Bevel1#0 353 0 1 0 0 0 0\n"
       "    i c TPromptDialog:PromptDialog#0/TLabel:mmText#0 287 4 1 0 0 0 0\n"
       "    i c TPromptDialog:PromptDialog#0/TLabel:mmText#0 125 11 1 0 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnText#0 9 37 1 0 0 0 0\n"
       "p "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 167 723 1 134217728 0 0 170\n"
       "r "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 264 441 1 0 0 0 19\n"
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 180 738 1 0 0 0 14\n"
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 180 738 2 0 0 0 7\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 90 0 11\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 90 0 33\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 90 0 5\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 89 0 47\n"
       "p "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 199 742 1 0 0 0 347\n"
       "r "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 199 742 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 89 0 51\n"},
      // Tab took the keyboard to the page list, then a copy's "exit the
      // editor" was answered Yes: the editor, activated while it was hidden,
      // gave its keys to the canvas for a moment before being shown again
      // with them in the list, and that moment was taken as the user's move.
      {"a copy that leaves the editor after Tab took the keyboard to the page list",
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnLoadProject#0 14 14 1 0 0 0 "
       "0\n"
       "  a o -1 @annotated.png\n"
       "p "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 142 191 1 0 0 0 471\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 0 16777216 0 38\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 0 16777217 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnCopy#0 20 25 1 0 0 0 247\n"
       "  a f 1 -\n"
       "    i c TPromptDialog:PromptDialog#0/TLabel:mmText#0 322 22 1 0 0 0 0\n"
       "  a f 6 -\n"
       "    i k TPromptDialog:PromptDialog#0/TCheckBox:cbDontShowAgain#0 0 0 1 0 88 0 0\n"
       "    i c TPromptDialog:PromptDialog#0/TImage:imgIcon#0 20 26 1 0 0 0 0\n"
       "    i k TPromptDialog:PromptDialog#0/TCheckBox:cbDontShowAgain#0 0 0 1 0 90 0 0\n"},
      // A frame drawn, an annotation selected beside it by a right click,
      // Tab to the panel's "show shape" box, Ctrl+Up there: the move shows
      // the frame's panel instead, and the hidden one passed the keyboard
      // on to the page list.
      {"Ctrl+Up in the annotation's panel while a selection frame is drawn",
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 67108864 16777238 0 0\n"
       "p "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 608 219 1 0 0 0 73\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 0 "
       "114 1 0 0 0 0\n"
       "c "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 130 65 2 33554432 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 0 16777217 0 21\n"
       "k "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlRectShape#0/"
       "TCheckBox:chkShowShape#0 0 0 1 67108864 16777235 0 697\n"},
      // The same move with a key typed into the note while its grip was
      // held: the typing is a step, so the history at the drop was not the
      // one at rest before it, and the undo of the typing was compared with
      // the notes in their old order.
      {"an undo of typing done while a note was moved by its grip",
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 67108864 16777239 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 67108864 16777239 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 134217728 16777219 0 0\n"
       "p "
       "TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbDragHandle#3 10 10 1 0 0 0 0\n"
       "k "
       "TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TAnnotationCtrl:#3 0 0 1 0 16777220 0 0\n"
       "m "
       "TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbDragHandle#3 10 -60 1 0 0 0 0\n"
       "r "
       "TAnnotationsForm:AnnotationsForm#0/TScrollBox:Panel#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPaintBox:pbDragHandle#3 10 -60 1 0 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:tbtnUndo#0 26 26 1 0 0 0 6\n"},
      // The pen panel dragged by its grip and put away by Escape while the
      // button is still held, then the page's menu: its item is clicked,
      // and the click needs the held button let go first. Kept down, the
      // panel kept following the mouse and took the menu's click.
      {"a menu's item clicked while a button held on a panel put away is down",
       PEN_PANEL_PUT_AWAY_WITH_THE_BUTTON_DOWN RENUMBER_FROM_THE_PAGE_MENU},
      // The same with the button let go over where the panel was: the
      // release goes to what is under the pointer and ends the panel's
      // drag. Dropped, it left the panel following the mouse into the menu.
      {"the release of a button held on a panel put away", PEN_PANEL_PUT_AWAY_WITH_THE_BUTTON_DOWN
       "r "
       "TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/"
       "QWidget:ScrollBoxContent#0/TPanel:pnlPens#0/TShape:Shape1#0 114 6 1 0 0 0 0\n" RENUMBER_FROM_THE_PAGE_MENU},
      // The Ctrl that goes down before the PageDown chose the item the list's
      // focus marked, so the one key applied two styles, two steps, and the
      // undo stopped between them.
      {"Ctrl+PageDown in the style picker, then an undo",
       "d TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 397 164 2 0 0 0 289\n"
       "  a u 1 Add%20annotation%09Ins\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlStyle#0/TLabel:lblStyle#0 16 13 1 0 0 0 86\n"
       "k TStylePicker:StylePicker#0/TListBox:lstStyles#0 0 0 1 67108864 16777239 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:tbtnUndo#0 26 26 1 0 0 0 12\n"},
      // Enter left the box and went up to the window, whose default button,
      // the drawing's Apply, took it: a key typed into a field of the panel
      // added an annotation.
      {"Enter in the font-size box while a drawing is open",
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 389 386 1 134217728 0 0 65\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 352 369 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 65 0 16\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 67 0 20\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnTextPen#0 14 39 1 67108864 0 0 118\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnTextPen#0 14 39 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 86 0 300\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 332 379 1 0 0 0 11\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlTextShape#0/TComboBox:cmbFontSize#0 0 0 1 0 16777220 0 11\n"},
      // A size typed into the font-size box and not entered was applied when
      // the right click on the canvas took the keyboard away, and the click
      // picked the outline's colour for the palette: two steps for one click,
      // and the undo stopped between them.
      {"a size typed, then a right click on the canvas picking a colour",
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 0 54 0 0\n"
       "p TMainEditor:MainEditor#0/TImage:imgSplitter#0 3 114 1 0 0 0 0\n"
       "m TMainEditor:MainEditor#0/TImage:imgSplitter#0 -42 60 1 0 0 0 72\n"
       "m TMainEditor:MainEditor#0/TImage:imgSplitter#0 -14 7 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 134217728 16777237 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 224 682 1 0 0 0 9\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 16777238 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnTextPen#0 26 26 1 0 0 0 12\n"
       "d TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 84 38 1 0 0 0 21\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 90 0 481\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 89 0 8\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 0 56 1 0 0 0 67\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 37 192 1 0 0 0 0\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 37 192 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 0 16777216 0 0\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlLineShape#0/TImage:imgLineFrameColor#0 8 7 1 0 0 0 70\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlLineShape#0/TImage:imgLineFrameColor#0 8 7 1 0 0 0 0\n"
       "d TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlTextShape#0/TComboBox:cmbFontSize#0/QLineEdit:#0 14 7 1 0 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlTextShape#0/TComboBox:cmbFontSize#0/QLineEdit:#0 5 9 1 33554432 0 0 98\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TPanel:pnlActions#0/TLabel:lblDeleteExcept#0 7 10 1 67108864 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlTextShape#0/TComboBox:cmbFontSize#0 0 0 1 0 49 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 397 625 2 0 0 0 57\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 33554432 83 0 57\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 108 123 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 66 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlTools#0/TToolBar:MainToolbar#0/TToolButton:btnMail#0 7 29 1 33554432 0 0 0\n"
       "  a f 2 -\n"
       "    i c TSaveWizardMini:SaveWizardMini#0/TGroupBox:GroupBox1#0/TComboBox:cmbImageType#0 421 1 1 0 0 0 0\n"
       "w TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 40 104 1 134217728 0 120 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 90 0 36\n"},
      // Bold clicked on an annotation whose text part is hidden (left by a
      // crop, chosen again after a page switch and a page deletion) also gave
      // it the centred alignment the panel kept from the annotation added and
      // centred before.
      {"Bold on a hidden text after centring another annotation's",
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 116 311 1 0 0 0 272\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 358 130 1 0 0 0 27\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 445 284 1 0 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlSelectionIcons#0/TToolBar:tbShapes#0/TToolButton:tbtnCrop#0 44 10 1 0 0 0 25\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 162 476 2 0 0 0 77\n"
       "  a u 0 Add%20annotation%09Ins\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlTextShape#0/TToolBar:tbTextAlign#0/TToolButton:tbtnTextAlignCenter#0 13 17 1 0 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 77 495 1 0 0 0 36\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 161 311 2 67108864 0 0 63\n"
       "  a u 0 Delete%20Selected\n"
       "  a f 6 -\n"
       "    i k TPromptDialog:PromptDialog#0/TBevel:Bevel1#0 0 0 1 67108864 82 0 0\n"
       "    i c TPromptDialog:PromptDialog#0/TBevel:Bevel1#0 200 1 1 0 0 0 0\n"
       "    i c TPromptDialog:PromptDialog#0/TPanel:pnlButtons#0/TButton:btn2#0 37 13 1 0 0 0 0\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 181 425 1 0 0 0 20\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlTextShape#0/TToolBar:tbTextStyle#0/TToolButton:tbtnIsBold#0 7 10 1 0 0 0 8\n"},
      // Down typed on the focused opacity slider went to the page, which
      // chose the next annotation and filled the panel with its opacity:
      // the slider's rule took the refresh for a move of the slider, made
      // for the annotation chosen before.
      {"Down on the opacity slider choosing the next annotation",
       "c TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0/QWidget:qt_scrollarea_viewport#0 21 410 2 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 0 16777237 0 178\n"
       "c TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlRectShape#0/TTrackBar:spnShapeOpacity#0 69 10 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TPanel:pnlTools#0/TPanel:pnlMain#0/TPanel:pnlRectShape#0/TTrackBar:spnShapeOpacity#0 0 0 1 0 16777237 0 515\n"},
      // Ctrl+Y redid a crop undone before, while the user had left another
      // (flat) selection frame open: the crop's rule measured the crop put
      // back against that frame. (Seed 18's failure, made again in a few
      // events on the annotated page.)
      {"the redo of a crop while another frame is open",
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 67108864 16777239 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlLeft#0/TIconListView:lvAnnotations#0 0 0 1 67108864 16777239 0 0\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 150 100 1 0 0 0 0\n"
       "m TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 300 250 1 0 0 0 0\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 420 380 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 82 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 90 0 0\n"
       "p TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 60 60 1 0 0 0 0\n"
       "m TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 90 60 1 0 0 0 0\n"
       "r TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0/QWidget:qt_scrollarea_viewport#0/QWidget:ScrollBoxContent#0/TPaintBox:pbScreen#0 100 60 1 0 0 0 0\n"
       "k TMainEditor:MainEditor#0/TPanel:pnlEditor#0/TScrollBox:scrollBox#0 0 0 1 67108864 89 0 0\n"},
  };
  for (const List& l : lists) {
    SCOPED_TRACE(l.what);
    World world;
    ASSERT_TRUE(world.ok());
    Runner runner(world);
    const std::vector<Step> steps = parseSteps(QString::fromLatin1(l.events));
    const std::optional<Failure> failure = runner.replay(steps);
    EXPECT_FALSE(failure) << "event " << failure->event << ": " << failure->message;
    EXPECT_EQ(runner.steps().size(), steps.size());
  }
}
#undef PEN_PANEL_PUT_AWAY_WITH_THE_BUTTON_DOWN
#undef RENUMBER_FROM_THE_PAGE_MENU
