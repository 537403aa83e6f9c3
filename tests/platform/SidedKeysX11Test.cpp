// Left and right modifier keys against a real X server (run under Xvfb):
// the window system tells them apart, and so does the real key state of the
// seam, which Qt's modifiers alone could not.
#include "platform/ui/Seams.h"
#include "platform/win32/VirtualKeys.h"
#include "platform/x11/WindowSystemX11.h"
#include "tests/support/RealInput.h"

#include <gtest/gtest.h>

namespace {

using ol::test::xdotool;

TEST(SidedKeys, TheKeyMapTellsTheLeftKeyFromTheRightOne) {
  ol::x11::WindowSystemX11 ws;
  ASSERT_TRUE(ws.available());
  struct Case {
    const char* keysym;
    int held;
    int other;
    bool otherKnown; // xdotool also presses the left key of a right modifier
  };
  const Case cases[] = {{"Control_L", VK_LCONTROL, VK_RCONTROL, true},
                        {"Alt_L", VK_LMENU, VK_RMENU, true},
                        {"Shift_L", VK_LSHIFT, VK_RSHIFT, true},
                        {"Control_R", VK_RCONTROL, VK_LCONTROL, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keysym);
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QString::fromLatin1(c.keysym)})) << "needs xdotool";
    bool down = false;
    ASSERT_TRUE(ws.sidedKeyDown(c.held, down));
    EXPECT_TRUE(down);
    // The seam's real key state reads the same map.
    EXPECT_LT(ol::ui::realSeam().keyState(c.held), 0);
    if (c.otherKnown) {
      ASSERT_TRUE(ws.sidedKeyDown(c.other, down));
      EXPECT_FALSE(down);
      EXPECT_EQ(ol::ui::realSeam().keyState(c.other), 0);
    }
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QString::fromLatin1(c.keysym)}));
    ASSERT_TRUE(ws.sidedKeyDown(c.held, down));
    EXPECT_FALSE(down);
    EXPECT_EQ(ol::ui::realSeam().keyState(c.held), 0);
  }
  bool down = false;
  EXPECT_FALSE(ws.sidedKeyDown(VK_CONTROL, down)) << "a key without a side is Qt's to answer";
}

} // namespace
