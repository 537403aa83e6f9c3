// Event lists that once broke the editor, replayed with the checks after
// every event: each must now run to its end.
#include "tests/exerciser/Exerciser.h"

#include "editor/uEditor.h"
#include "editor/uMainEditor.h"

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
  QStringList events;
  // What must hold at the end, besides the checks after every event.
  std::function<void(World&)> expect;
};

std::optional<Failure> replayText(World& world, const QStringList& lines) {
  Runner runner(world);
  return runner.replay(parseSteps(lines.join(QLatin1Char('\n'))));
}

} // namespace

TEST(UiExerciserRegressions, ListsThatOnceBrokeTheEditorRunToTheirEnd) {
  QStringList manyNotes{key(kPageList, Qt::Key_PageDown, Qt::ControlModifier),
                        key(kPageList, Qt::Key_PageDown, Qt::ControlModifier),
                        // The framed note's left edge on the annotated page.
                        click(kCanvas, QPoint(40, 90)), key(kCanvas, Qt::Key_C, Qt::ControlModifier)};
  for (int i = 0; i < 40; ++i)
    manyNotes << key(kCanvas, Qt::Key_V, Qt::ControlModifier);
  manyNotes << key(kCanvas, Qt::Key_X, Qt::ControlModifier) << key(kCanvas, Qt::Key_Z, Qt::ControlModifier);

  const Case cases[] = {
      // Renumbering the notes after a cut laid every note out once per note:
      // with forty notes the cut kept the program away from its loop.
      {"a cut among forty pasted notes", manyNotes,
       [](World& world) {
         ASSERT_NE(world.page(), nullptr);
         EXPECT_EQ(_pMainEditor->indexOfEditForm(world.page()), 2);
         EXPECT_GE(world.page()->vShapes.size(), 48u) << "the pastes and the undone cut";
       }},
      // A pasted annotation came with its text and an empty note.
      {"a pasted annotation with a note",
       {key(kPageList, Qt::Key_PageDown, Qt::ControlModifier), key(kPageList, Qt::Key_PageDown, Qt::ControlModifier),
        click(kCanvas, QPoint(40, 90)), key(kCanvas, Qt::Key_C, Qt::ControlModifier),
        key(kCanvas, Qt::Key_V, Qt::ControlModifier), key(kCanvas, Qt::Key_V, Qt::ControlModifier)},
       [](World& world) {
         ASSERT_NE(world.page(), nullptr);
         EXPECT_EQ(world.page()->vShapes.size(), 11u) << "the annotated page's nine and two pasted";
       }},
      // The right button going down during a drag of an annotation left the
      // drag's hidden copy in the page for good, sharing its note.
      {"the right button during a drag of an annotation",
       {key(kPageList, Qt::Key_PageDown, Qt::ControlModifier), key(kPageList, Qt::Key_PageDown, Qt::ControlModifier),
        click(kCanvas, QPoint(40, 90)),
        formatInput(Input{Input::Press, kCanvas, QPoint(40, 90), Qt::LeftButton, 0, 0, 0, 0}),
        formatInput(Input{Input::Move, kCanvas, QPoint(90, 130), Qt::LeftButton, 0, 0, 0, 0}),
        click(kCanvas, QPoint(90, 130), Qt::RightButton),
        formatInput(Input{Input::Release, kCanvas, QPoint(90, 130), Qt::LeftButton, 0, 0, 0, 0}),
        click(kCanvas, QPoint(300, 300))},
       [](World& world) {
         ASSERT_NE(world.page(), nullptr);
         EXPECT_EQ(world.page()->pDraggedShape, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    ASSERT_TRUE(world.ok());
    const std::optional<Failure> failure = replayText(world, c.events);
    EXPECT_FALSE(failure) << "event " << failure->event << ": " << failure->message;
    if (!failure && c.expect) c.expect(world);
  }
}
