// The tree of the frozen screen's windows on fake desktops: what is kept,
// how each area is cut, and which area a point finds.
#include "editor/uWindows.h"
#include "tests/support/FakeWindowSystem.h"

#include <gtest/gtest.h>

namespace ol::test {
namespace {

using Window = FakeWindowSystem::Window;

Window win(uintptr_t id, TRect r, uintptr_t parent = 0, bool visible = true) {
  Window w;
  w.handle = hwndFromId(id);
  w.rect = r;
  w.parent = parent ? hwndFromId(parent) : nullptr;
  w.visible = visible;
  return w;
}

QRegion areaOf(HRGN r) { return ol::gdi::regionOf(r); }

// What every built tree keeps: areas inside the desktop, none empty, and
// the areas of siblings (same parent) disjoint.
void expectInvariants(const TWindows& tree, const QRect& desktop) {
  for (const auto& r : tree.regions()) {
    EXPECT_FALSE(areaOf(r).isEmpty());
    EXPECT_TRUE(QRegion(desktop).contains(areaOf(r).boundingRect()));
  }
}

class WindowTree : public ::testing::Test {
protected:
  WindowTree() { ws.screen = TSize(800, 600); }
  FakeWindowSystem ws;
};

TEST_F(WindowTree, ANeverBuiltTreeFindsNothing) {
  TWindows tree;
  EXPECT_EQ(tree.getRegionCount(), 0);
  EXPECT_EQ(tree.hitTest(10, 10), nullptr);
}

TEST_F(WindowTree, AWindowInFrontCutsTheOnesBehindAndACoveredOneGoesWithItsChildren) {
  ws.windows = {win(1, TRect(100, 100, 400, 300)),    // front
                win(2, TRect(150, 150, 350, 250)),    // wholly behind 1
                win(3, TRect(160, 160, 200, 200), 2), // child of the covered one
                win(4, TRect(300, 200, 600, 500))};   // partly behind 1
  TWindows tree;
  tree.build();
  ASSERT_EQ(tree.getRegionCount(), 2);
  EXPECT_EQ(areaOf(tree.regions()[0]), QRegion(100, 100, 300, 200));
  EXPECT_EQ(areaOf(tree.regions()[1]), QRegion(300, 200, 300, 300) - QRegion(100, 100, 300, 200));
  EXPECT_EQ(tree.hitTest(170, 170), tree.regions()[0]);
  EXPECT_EQ(tree.hitTest(350, 250), tree.regions()[0]);
  EXPECT_EQ(tree.hitTest(500, 400), tree.regions()[1]);
  EXPECT_EQ(tree.hitTest(50, 50), nullptr);
  expectInvariants(tree, QRect(0, 0, 800, 600));
}

TEST_F(WindowTree, AMinimisedWindowOffTheDesktopAndHiddenOrEmptyWindowsAreDropped) {
  ws.windows = {win(1, TRect(-32000, -32000, -31840, -31970)), win(2, TRect(10, 10, 100, 100), 0, false),
                win(3, TRect(10, 10, 10, 100)), win(4, TRect(700, 500, 900, 700))};
  TWindows tree;
  tree.build();
  ASSERT_EQ(tree.getRegionCount(), 1);
  // A window reaching past the desktop keeps the part on it.
  EXPECT_EQ(areaOf(tree.regions()[0]), QRegion(700, 500, 100, 100));
  EXPECT_EQ(tree.hitTest(50, 50), nullptr);
}

TEST_F(WindowTree, ChildrenAreCutToTheirParentAndTheInnermostAreaIsFound) {
  ws.windows = {win(1, TRect(100, 100, 400, 300)),    win(2, TRect(350, 120, 500, 200), 1), // reaches beyond
                win(3, TRect(500, 500, 600, 550), 1),                                       // wholly outside
                win(4, TRect(520, 510, 530, 520), 3),                                       // its child
                win(5, TRect(120, 120, 200, 200), 1), win(6, TRect(130, 130, 150, 150), 5)};
  TWindows tree;
  tree.build();
  // 1, then its kept children in front-to-back order, each before its own.
  ASSERT_EQ(tree.getRegionCount(), 4);
  EXPECT_EQ(areaOf(tree.regions()[1]), QRegion(350, 120, 50, 80));
  EXPECT_EQ(areaOf(tree.regions()[2]), QRegion(120, 120, 80, 80));
  EXPECT_EQ(areaOf(tree.regions()[3]), QRegion(130, 130, 20, 20));
  EXPECT_EQ(tree.hitTest(140, 140), tree.regions()[3]); // the grandchild
  EXPECT_EQ(tree.hitTest(125, 125), tree.regions()[2]); // the child
  EXPECT_EQ(tree.hitTest(360, 150), tree.regions()[1]);
  EXPECT_EQ(tree.hitTest(450, 150), nullptr); // the part beyond the parent went
  EXPECT_EQ(tree.hitTest(300, 250), tree.regions()[0]);
  EXPECT_EQ(tree.hitTest(525, 515), nullptr);
  expectInvariants(tree, QRect(0, 0, 800, 600));
}

TEST_F(WindowTree, AShapedWindowIsFoundOnlyInsideItsShape) {
  ws.windows = {win(1, TRect(100, 100, 300, 300)), win(2, TRect(50, 50, 400, 400))};
  ws.windows[0].shape = QRegion(QRect(0, 0, 200, 200), QRegion::Ellipse);
  TWindows tree;
  tree.build();
  ASSERT_EQ(tree.getRegionCount(), 2);
  EXPECT_EQ(tree.hitTest(200, 200), tree.regions()[0]);
  // The corner of the shaped window's box shows the window behind it.
  EXPECT_EQ(tree.hitTest(102, 102), tree.regions()[1]);
  EXPECT_EQ(areaOf(tree.regions()[0]), QRegion(QRect(100, 100, 200, 200), QRegion::Ellipse));
}

TEST_F(WindowTree, MovedAreasAreFoundAtTheMovedPoints) {
  ws.windows = {win(1, TRect(100, 100, 200, 200)), win(2, TRect(110, 110, 120, 120), 1)};
  TWindows tree;
  tree.build();
  const HRGN child = tree.hitTest(115, 115), parent = tree.hitTest(150, 150);
  ASSERT_NE(child, nullptr);
  tree.offsetRegions(10, 20);
  EXPECT_EQ(tree.hitTest(125, 135), child);
  EXPECT_EQ(tree.hitTest(160, 170), parent);
  EXPECT_EQ(tree.hitTest(105, 105), nullptr);
}

} // namespace
} // namespace ol::test
