// What a mouse button or a mouse move does at once: the colour pick for the
// palette and the quiet time after it, the right-click menu, window picking
// and toggling over the frozen screen, the capture cross-hair, and the drag
// state a press leaves for the drag handlers.
#include "tests/editor/InteractionFixture.h"

#include "annotation/uPalette.h"
#include "editor/uWindows.h"
#include "platform/vcl/Menus.h"

namespace ol::test {
namespace {

class MouseTest : public InteractionTest {
protected:
  ~MouseTest() override { _PaletteForm = nullptr; }
};

TEST_F(MouseTest, AClickWhileThePaletteShowsPicksTheCanvasColourOpaqueAndThenRestsAMoment) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  TQKShape* a = addBox(*page, TRect(100, 100, 200, 200));
  a->getShapeObject()->setColor(0x00FF00);
  // Far from the other tests' time: the quiet time is shared by all pages.
  clock.nNow = 900000000;
  TPaletteForm palette;
  _PaletteForm = &palette;
  palette.show();
  std::vector<TColor> picked;
  palette.pCallbackProc = [&](int, TColor c) { picked.push_back(c); };
  click(*page, TPoint(150, 150));
  ASSERT_EQ(picked.size(), 1u);
  // The box's green as drawn at full opacity (a shade of the picture may show).
  EXPECT_LE(picked[0] & 0xFF, 2u);
  EXPECT_GE((picked[0] >> 8) & 0xFF, 253u);
  EXPECT_LE((picked[0] >> 16) & 0xFF, 2u);
  EXPECT_FALSE(palette.isVisible());
  EXPECT_FALSE(page->pbScreen->Dragging());

  // A click right after does nothing at all.
  clock.nNow += 50;
  press(*page, TPoint(300, 300));
  EXPECT_FALSE(page->pbScreen->Dragging());
  release(*page, TPoint(300, 300));
  clock.nNow += 100;
  press(*page, TPoint(300, 300));
  EXPECT_TRUE(page->pbScreen->Dragging());
  release(*page, TPoint(300, 300));
}

TEST_F(MouseTest, ARightClickSelectsTheAnnotationUnderItAndOpensTheMenuThere) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  TQKShape* a = addBox(*page, TRect(100, 100, 200, 200));
  auto popups = [] {
    std::vector<UiCall> out;
    for (const UiCall& c : ui().calls())
      if (c.kind == UiCall::PopupMenu) out.push_back(c);
    return out;
  };
  // A menu line is its caption, then a tab and the shortcut when it has one.
  auto offers = [](const UiCall& c, const QString& caption) {
    for (const QString& line : c.items)
      if (line.section(QLatin1Char('\t'), 0, 0) == caption) return true;
    return false;
  };
  auto rightClick = [&](TPoint p) {
    press(*page, p, {}, Qt::RightButton);
    QTest::mouseRelease(page->pbScreen, Qt::RightButton, {}, at(*page, p));
  };
  ui().onPopupMenu([](QMenu*) { return nullptr; });
  rightClick(TPoint(150, 150));
  EXPECT_EQ(page->pSelectedShape, a);
  ASSERT_EQ(popups().size(), 1u);
  EXPECT_EQ(popups().back().at, page->pbScreen->mapToGlobal(at(*page, TPoint(150, 150))));
  EXPECT_TRUE(offers(popups().back(), QStringLiteral("Delete annotation")));
  EXPECT_FALSE(offers(popups().back(), QStringLiteral("Add annotation")));
  EXPECT_EQ(page->ptLastClick, TPoint(at(*page, TPoint(150, 150)).x(), at(*page, TPoint(150, 150)).y()));
  EXPECT_EQ(page->ptPastePoint, TPoint(150, 150)) << "a paste from the menu lands on the picture's point";
  EXPECT_FALSE(page->pbScreen->Dragging());

  // An item chosen from the menu runs its command.
  ui().choosePopupItem(QStringLiteral("Delete annotation\tDel"));
  rightClick(TPoint(150, 150));
  EXPECT_TRUE(page->vShapes.empty());
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeRemoved);

  // On an empty place it offers to add one; in capture mode there is no menu.
  ui().onPopupMenu([](QMenu*) { return nullptr; });
  rightClick(TPoint(400, 400));
  ASSERT_EQ(popups().size(), 3u);
  EXPECT_TRUE(offers(popups().back(), QStringLiteral("Add annotation")));
  page->bCaptureMode = true;
  rightClick(TPoint(400, 400));
  EXPECT_EQ(popups().size(), 3u);
  page->bCaptureMode = false;
}

TEST_F(MouseTest, APressOnTheSelectedAnnotationLeavesAHiddenCopyAndABackupForTheDrag) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  TQKShape* a = addBox(*page, TRect(100, 100, 200, 200));
  page->selectShape(a);
  struct Case {
    const char* name;
    TPoint at;
    bool hiddenCopy, backup, moving, resizing, stillSelected;
  };
  const Case cases[] = {
      {"body", TPoint(150, 150), true, true, true, false, true},
      {"corner handle", TPoint(200, 200), false, true, false, true, true},
      {"elsewhere", TPoint(400, 400), false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page->selectShape(a);
    press(*page, c.at);
    EXPECT_EQ(page->pDraggedShape != nullptr, c.hiddenCopy);
    EXPECT_EQ(page->pShapeBeforeDrag != nullptr, c.backup);
    EXPECT_EQ(a->isMoving(), c.moving);
    EXPECT_EQ(a->getActiveGrabId() != -1, c.resizing);
    EXPECT_EQ(page->pSelectedShape == a, c.stillSelected);
    EXPECT_TRUE(page->pbScreen->Dragging());
    release(*page, c.at);
    EXPECT_EQ(page->pDraggedShape, nullptr);
    EXPECT_EQ(page->pShapeBeforeDrag, nullptr);
    EXPECT_EQ(page->vShapes.size(), 1u);
  }
}

TEST_F(MouseTest, AClickOnAnUnselectedAnnotationSelectsItOnRelease) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  TQKShape* a = addBox(*page, TRect(100, 100, 200, 200));
  TQKShape* b = addBox(*page, TRect(300, 100, 400, 200));
  page->selectShape(b);
  press(*page, TPoint(150, 150));
  EXPECT_EQ(page->pSelectedShape, nullptr) << "the other one is let go at once";
  release(*page, TPoint(150, 150));
  EXPECT_EQ(page->pSelectedShape, a);
  EXPECT_TRUE(page->stkUndo.empty());

  // Clicking the selected one where another lies below selects that one.
  TQKShape* over = addBox(*page, TRect(120, 120, 180, 180));
  page->selectShape(over);
  click(*page, TPoint(150, 150));
  EXPECT_EQ(page->pSelectedShape, a);
}

TEST_F(MouseTest, OverTheFrozenScreenWindowsAreHoveredAndToggledIntoTheArea) {
  ws.windows.push_back(window(7, TRect(100, 100, 300, 250)));
  ws.windows.push_back(window(8, TRect(350, 100, 500, 250)));
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  page->pWindows->build();
  useTool(&TMainEditor::btnWndSelector);
  page->bThumbnailStale = true;
  QTest::mouseMove(page->pbScreen, at(*page, TPoint(150, 150)));
  ASSERT_NE(page->hHoverRgn, nullptr);
  TRect box;
  GetRgnBox(page->hHoverRgn, &box);
  EXPECT_EQ(box, TRect(100, 100, 300, 250));
  EXPECT_FALSE(page->bThumbnailStale);

  click(*page, TPoint(150, 150));
  ASSERT_TRUE(page->hSelectedRgn);
  EXPECT_TRUE(PtInRegion(page->hSelectedRgn, 120, 120));
  EXPECT_FALSE(PtInRegion(page->hSelectedRgn, 400, 120));
  EXPECT_FALSE(page->pbScreen->Dragging()) << "picking starts no drag";

  QTest::mouseMove(page->pbScreen, at(*page, TPoint(400, 150)));
  click(*page, TPoint(400, 150));
  EXPECT_TRUE(PtInRegion(page->hSelectedRgn, 400, 120));
  QTest::mouseMove(page->pbScreen, at(*page, TPoint(151, 151)));
  click(*page, TPoint(151, 151)); // inside the area: cut out again
  EXPECT_FALSE(PtInRegion(page->hSelectedRgn, 120, 120));
  EXPECT_TRUE(PtInRegion(page->hSelectedRgn, 400, 120));

  // Outside the picture nothing is hovered.
  QTest::mouseMove(page->pbScreen, at(*page, TPoint(-10, -10)));
  EXPECT_EQ(page->hHoverRgn, nullptr);
}

TEST_F(MouseTest, InCaptureModeTheCrossHairFollowsTheMouseUntilAFrameExists) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  page->bCaptureMode = true;
  const QPoint p = at(*page, TPoint(120, 80));
  QTest::mouseMove(page->pbScreen, p);
  EXPECT_EQ(page->overlay.nKind, TEditForm::okCrossHair);
  EXPECT_EQ(page->overlay.r.TopLeft(), TPoint(p.x(), p.y()));
  page->pSelection = page->createSelectionFrame(TRect(0, 0, 20, 20), false);
  page->redraw();
  QTest::mouseMove(page->pbScreen, at(*page, TPoint(130, 90)));
  EXPECT_EQ(page->overlay.nKind, TEditForm::okNone);
  page->bCaptureMode = false;
}

} // namespace
} // namespace ol::test
