// The program object on a real X server (no window manager): what only a
// desktop decides, such as which window takes the keyboard.
#include "app/uProgram.h"
#include "base/uVornikapOptions.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

class ProgramOnX11 : public CoreTest {
protected:
  // Shows the options with the real modal loop and tells whether they took
  // the keyboard while they were up.
  bool optionsCameToTheFront() {
    ol::ui::installSeam(&ol::ui::realSeam());
    bool inFront = false;
    QTimer::singleShot(0, _OptionsHolder, [&inFront] {
      inFront = waitUntil([] { return QApplication::activeWindow() == _OptionsHolder; }, 3000);
      _OptionsHolder->SetModalResult(mrOk);
    });
    _pProgram->showOptions();
    ol::ui::installSeam(&ui());
    return inFront;
  }
};

} // namespace

TEST_F(ProgramOnX11, TheOptionsComeToTheFrontWhileAnotherProgramHasTheKeyboard) {
  ASSERT_TRUE(ensureProgram());
  // No window of the program is active: the keyboard is another program's,
  // as when the options are asked for from a browser's menu.
  ASSERT_TRUE(waitUntil([] { return QApplication::activeWindow() == nullptr; }, 5000));
  EXPECT_TRUE(optionsCameToTheFront());
}

TEST_F(ProgramOnX11, TheOptionsComeToTheFrontAboveTheActiveEditor) {
  ASSERT_TRUE(ensureProgram());
  _pMainEditor->Show();
  _pMainEditor->activateWindow();
  ASSERT_TRUE(waitUntil([] { return QApplication::activeWindow() == _pMainEditor; }, 5000));
  EXPECT_TRUE(optionsCameToTheFront());
}
