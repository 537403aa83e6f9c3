// Hot keys another X client holds, on a real X server (with or without a
// window manager): the program starts without them, tells the user which
// ones and where to choose others (in a box: Xvfb has no tray), notes them
// in the options, and the keys nobody holds work.
#include "app/uMainToolbar.h"
#include "app/uProgram.h"
#include "base/uVornikapOptions.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/win32/VirtualKeys.h"
#include "platform/x11/WindowSystemX11.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/RealInput.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {
class RefusedHotKeys : public CoreTest {};
} // namespace

TEST_F(RefusedHotKeys, KeysAnotherClientHoldsAreToldInABoxAndTheOthersWork) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  useHost(hmStandalone);
  writeQuietStandaloneSettings();
  // Another program of the desktop holds Print Screen and Shift+Print Screen.
  ol::x11::WindowSystemX11 other;
  ASSERT_TRUE(other.available());
  ASSERT_TRUE(other.registerHotKey(hwndFromId(0x100), 1, 0, VK_SNAPSHOT));
  ASSERT_TRUE(other.registerHotKey(hwndFromId(0x100), 2, MOD_SHIFT, VK_SNAPSHOT));

  ui().answerMessageBox(IDOK, QStringLiteral("These hot keys do nothing"));
  auto form = std::make_unique<TMForm>();
  const auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Ordelune"));
  EXPECT_EQ(boxes[0].text,
            QStringLiteral("These hot keys do nothing:\n\"Print Screen\" (Take Screenshot) is taken by another program.\n"
                           "\"Shift+Print Screen\" (Take Screenshot of Top Window) is taken by another program.\n"
                           "Choose other keys in Options, on the page General > Hotkeys."));
  EXPECT_EQ(_OptionsHolder->hotKeyNote(_OptionsHolder->hotCreateOl), QStringLiteral("Taken by another program"));
  EXPECT_EQ(_OptionsHolder->hotKeyNote(_OptionsHolder->hotCaptureTopWindow), QStringLiteral("Taken by another program"));
  EXPECT_EQ(_OptionsHolder->hotKeyNote(_OptionsHolder->hotSilentCapture), QString());

  // Ctrl+Print Screen is the program's: typed through XTest, it captures
  // silently (a page, and the editor stays away).
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Print")}));
  EXPECT_TRUE(waitUntil([] { return _pMainEditor && _pMainEditor->getEditFormCount() == 1; }, 10000));
  EXPECT_FALSE(_pMainEditor->isVisible());
  form.reset();
}
