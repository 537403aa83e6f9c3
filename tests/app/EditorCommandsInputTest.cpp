// The editor window's command buttons and their "Then:" links, clicked with
// the mouse in the running program: each opens the window or dialog of its
// own command (cancelled here), and nothing else.
#include "app/uProgram.h"
#include "base/uPromptDialog.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"
#include "tests/app/EditorCommandsCheck.h"
#include "tests/support/ScriptedUi.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

class EditorCommands : public CoreTest {
protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_TRUE(ensureProgram());
    auto bitmap = std::make_unique<TBitmap>();
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(0xFF406080);
    bitmap->AssignImage(image);
    ASSERT_NE(_pProgram->captureToEditor(QStringLiteral("page"), nullptr, std::move(bitmap), QString(), QString(), false),
              nullptr);
    _pMainEditor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(_pMainEditor));
  }
};

} // namespace

TEST_F(EditorCommands, EachCommandButtonAndLinkOpensItsOwnWindow) {
  TMainEditor& e = *_pMainEditor;
  expectEachCommandOpensItsOwnWindow(e);

  // The list's menu saves the one page it was opened on under a name.
  ui().reset();
  ui().choosePopupItem(QStringLiteral("Save as..."));
  ui().answerFileDialog(ol::ui::FileDialogResult{});
  const QRect item = e.lvAnnotations->visualRect(e.lvAnnotations->model()->index(0, 0));
  QTest::mouseClick(e.lvAnnotations->viewport(), Qt::LeftButton, {}, item.center());
  QTest::mouseClick(e.lvAnnotations->viewport(), Qt::RightButton, {}, item.center());
  QContextMenuEvent menu(QContextMenuEvent::Mouse, item.center(), e.lvAnnotations->viewport()->mapToGlobal(item.center()));
  QApplication::sendEvent(e.lvAnnotations->viewport(), &menu);
  ASSERT_EQ(ui().calls().size(), 2u);
  EXPECT_EQ(ui().calls()[1].kind, UiCall::FileDialog);
  EXPECT_EQ(ui().calls()[1].caption, QStringLiteral("Save Screenshot..."));
  EXPECT_TRUE(ui().unusedAnswers().isEmpty());
}
