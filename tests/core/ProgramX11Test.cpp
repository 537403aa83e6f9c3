// The program object on a real X server (no window manager): what only a
// desktop decides, such as which window takes the keyboard.
#include "core/uProgram.h"
#include "core/uVornikapOptions.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {
class ProgramOnX11 : public CoreTest {};
} // namespace

TEST_F(ProgramOnX11, TheOptionsComeToTheFrontWhileAnotherProgramHasTheKeyboard) {
  ASSERT_TRUE(ensureProgram());
  // No window of the program is active: the keyboard is another program's,
  // as when the options are asked for from a browser's menu.
  ASSERT_TRUE(waitUntil([] { return QApplication::activeWindow() == nullptr; }, 5000));

  // The real modal loop, and a look at the desktop from inside it.
  ol::ui::installSeam(&ol::ui::realSeam());
  bool inFront = false;
  QTimer::singleShot(0, _OptionsHolder, [&inFront] {
    inFront = waitUntil([] { return QApplication::activeWindow() == _OptionsHolder; }, 3000);
    _OptionsHolder->SetModalResult(mrOk);
  });
  _pProgram->showOptions();
  ol::ui::installSeam(&ui());
  const QWidget* active = QApplication::activeWindow();
  EXPECT_TRUE(inFront) << "the active window was " << (active ? active->metaObject()->className() : "none");
}

TEST_F(ProgramOnX11, TheOptionsComeToTheFrontAboveTheActiveEditor) {
  ASSERT_TRUE(ensureProgram());
  _pMainEditor->Show();
  _pMainEditor->activateWindow();
  ASSERT_TRUE(waitUntil([] { return QApplication::activeWindow() == _pMainEditor; }, 5000));

  ol::ui::installSeam(&ol::ui::realSeam());
  bool inFront = false;
  QTimer::singleShot(0, _OptionsHolder, [&inFront] {
    inFront = waitUntil([] { return QApplication::activeWindow() == _OptionsHolder; }, 3000);
    _OptionsHolder->SetModalResult(mrOk);
  });
  _pProgram->showOptions();
  ol::ui::installSeam(&ui());
  EXPECT_TRUE(inFront);
}
