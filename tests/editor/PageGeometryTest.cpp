// The edited picture and the canvas geometry: crops and their groups, the
// replay of the operation list, the shared pixels of an unchanged picture,
// the scroll bars and the centred canvas.
#include "tests/editor/PageFixture.h"

#include "editor/uWindows.h"

#include <QRandomGenerator>
#include <algorithm>

namespace ol::test {
namespace {

// These tests change the picture through addBmpOperation and compare the result with numbers
// worked out from the crop's corner. The captured picture stays as it was, while the edited one,
// the image offset, the annotations and the earlier operations all move into the coordinates of
// the latest crop. undoRedo(true) steps back, undoRedo(false) goes forward, and rebuildImage
// derives the edited picture again from the capture and the list. The later tests size the scroll
// box or paint box by hand and check the bars, the centring and the canvas pixels lent to others.
// A page has to be shown before its canvas can be used.
TEST_F(PageTest, ACropKeepsItsAreaMovesTheRestAndRemovesWhatLiesOutsideInOneGroup) {
  auto page = shownPage(640, 480);
  TQKShape* inside = addBox(*page, TRect(150, 100, 180, 130));
  // It sticks out of the crop on the right and below. It is kept whole and only shifted, so its
  // new right edge of 230 lies beyond the 200 wide picture.
  TQKShape* partly = addBox(*page, TRect(280, 240, 330, 290));
  addBox(*page, TRect(10, 10, 40, 40));     // wholly left and above
  addBox(*page, TRect(400, 300, 450, 350)); // wholly right and below
  page->ptCursorPos = TPoint(200, 200);
  page->addBmpOperation(TBmpOperation(TRect(100, 50, 300, 250), boCrop, TColor(0)), false);

  EXPECT_EQ(page->ptImageOffset, TPoint(100, 50));
  TRect r;
  page->getImageRect(r);
  EXPECT_EQ(r, TRect(0, 0, 200, 200));
  // The pointer moves with the picture: (200, 200) less the crop's corner (100, 50).
  EXPECT_EQ(page->ptCursorPos, TPoint(100, 150));
  ASSERT_EQ(page->vShapes.size(), 2u);
  EXPECT_EQ(inside->getShapeObject()->getRect(), TRect(50, 50, 80, 80));
  EXPECT_EQ(partly->getShapeObject()->getRect(), TRect(180, 190, 230, 240));
  EXPECT_EQ(CountedShape::destroyed, 0); // the records keep the two removed
  // The two removals are recorded before the crop itself.
  ASSERT_EQ(page->stkUndo.size(), 3u);
  EXPECT_EQ(page->stkUndo[0].nOperation, uoShapeRemoved);
  EXPECT_EQ(page->stkUndo[1].nOperation, uoShapeRemoved);
  EXPECT_EQ(page->stkUndo[2].nOperation, uoBmpOperationApplied);
  // The shared step number is what makes one undo bring back the picture together with both
  // annotations.
  EXPECT_EQ(page->stkUndo[0].nStepId, page->stkUndo[2].nStepId);
  EXPECT_EQ(page->stkUndo[1].nStepId, page->stkUndo[2].nStepId);
  // The kept pixels now start at the edited picture's corner.
  EXPECT_EQ(displayPixels(*page).pixel(0, 0), patternBitmap(640, 480)->Image().pixel(100, 50));
  EXPECT_EQ(page->pDisplayBmp->Width(), 200);
}

TEST_F(PageTest, ALineOnTheCropsEdgeIsInsideItAndOneBeyondItIsNot) {
  auto page = shownPage(640, 480);
  // A rectangle 0 high has no area, so a test by overlapping area would wrongly call this line
  // outside.
  TQKShape* onEdge = addBox(*page, TRect(150, 99, 190, 99));    // 0 high, on the crop's top row
  // The crop's bottom of 300 is exclusive, so its last row is 299.
  TQKShape* beyond = addBox(*page, TRect(50, 300, 90, 300));    // the row below the crop
  TQKShape* leftEdge = addBox(*page, TRect(90, 120, 100, 130)); // its right edge on the crop's left column
  std::vector<TQKShape*> outside;
  page->getShapesOutside(TRect(100, 99, 300, 300), outside);
  EXPECT_EQ(outside, (std::vector<TQKShape*>{beyond}));
  (void)onEdge;
  (void)leftEdge;
}

// The edited picture built step by step equals the one rebuilt from the
// captured picture and the list, for random lists of effects and crops.
TEST_F(PageTest, RebuildingTheEditedPictureReplaysTheListPixelForPixel) {
  // The fixed seed gives the same lists on every run, so a failing round can be repeated.
  QRandomGenerator random(20240611);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    auto page = shownPage(320, 240);
    for (int step = 0; step < 6; ++step) {
      TRect image;
      page->getImageRect(image);
      // Crops make the picture smaller from step to step. The limit keeps the ranges of the random
      // numbers below positive.
      if (image.Width() < 20 || image.Height() < 20) break;
      const int x = random.bounded(image.Width() - 10), y = random.bounded(image.Height() - 10);
      // The area is at least 5 wide and ends at the picture's edge at the latest. With a width of
      // 20 and x at 9, the right side is 9 + 5 plus 0 to 6, so 14 to 20.
      const TRect area(x, y, x + 5 + random.bounded(image.Width() - x - 4),
                       y + 5 + random.bounded(image.Height() - y - 4));
      switch (random.bounded(4)) {
      case 0:
        // The patch is made from the pixels as edited so far, so it has to be built at this step
        // and not ahead of the loop.
        page->addBmpOperation(invertOperation(*page, area, false), false);
        break;
      case 1:
        page->addBmpOperation(invertOperation(*page, area, true), false);
        break;
      case 2:
        page->addBmpOperation(TBmpOperation(area, boBlank, TColor(random.bounded(0x1000000))), false);
        break;
      default:
        page->addBmpOperation(TBmpOperation(area, boCrop, TColor(0)), false);
        break;
      }
    }
    // This has to be taken before the rebuild, which replaces the edited picture.
    const QImage incremental = displayPixels(*page);
    page->rebuildImage();
    EXPECT_EQ(displayPixels(*page), incremental);
  }
}

TEST_F(PageTest, TwoCropsUndoneBringTheWholeCaptureBack) {
  auto page = shownPage(640, 480);
  page->addBmpOperation(TBmpOperation(TRect(100, 50, 500, 400), boCrop, TColor(0)), false);
  // The ellipse is given in the coordinates of the page after the first crop.
  HRGN ellipse = CreateEllipticRgn(20, 30, 220, 230);
  RECT box;
  GetRgnBox(ellipse, &box);
  // Offsets of successive crops add up. The box is read from the region itself, and before the
  // region is handed to the operation.
  const TPoint twice(100 + box.Left, 50 + box.Top);
  page->addBmpOperation(TBmpOperation(ellipse, boCrop, TColor(0)), false);
  EXPECT_EQ(page->ptImageOffset, twice);
  page->undoRedo(true);
  page->undoRedo(true);
  EXPECT_EQ(page->ptImageOffset, TPoint(0, 0));
  TRect r;
  page->getImageRect(r);
  EXPECT_EQ(r, TRect(0, 0, 640, 480));
  ol::gdi::RegionHandle whole(CreateRectRgn(0, 0, 640, 480));
  // After the elliptic crop is undone the image region has to be the full rectangle again, not
  // just have the same bounding box.
  EXPECT_TRUE(EqualRgn(page->hImageRgn, whole));
  EXPECT_EQ(displayPixels(*page), patternBitmap(640, 480)->Image().convertToFormat(QImage::Format_RGB32));
  // And again forward: the same picture as before.
  page->undoRedo(false);
  page->undoRedo(false);
  EXPECT_EQ(page->ptImageOffset, twice);
}

TEST_F(PageTest, AnEffectKeepsItsPlaceAcrossACropAndItsUndo) {
  auto page = shownPage(640, 480);
  page->addBmpOperation(invertOperation(*page, TRect(200, 200, 260, 240)), false);
  // This is the reference for both directions: the undo has to reproduce it and the crop has to
  // show part of it.
  const QImage effectOnly = displayPixels(*page);
  page->addBmpOperation(TBmpOperation(TRect(150, 120, 500, 400), boCrop, TColor(0)), false);
  // In the cropped page the inverted block starts at (50, 80).
  EXPECT_EQ(displayPixels(*page).pixel(50, 80), effectOnly.pixel(200, 200));
  // The crop also shifts the operations already in the list: 200 - 150 is 50 and 200 - 120 is 80.
  // Otherwise a rebuild would put the effect in the wrong place.
  EXPECT_EQ(page->vBmpOperations.front().rect, TRect(50, 80, 110, 120));
  page->undoRedo(true);
  EXPECT_EQ(displayPixels(*page), effectOnly);
  page->undoRedo(false);
  EXPECT_EQ(displayPixels(*page).pixel(50, 80), effectOnly.pixel(200, 200));
}

TEST_F(PageTest, ACropOutsideThePictureLeavesAnEmptyPageThatUndoRestores) {
  auto page = shownPage(300, 200);
  addBox(*page, TRect(10, 10, 40, 40));
  // The picture ends at (300, 200), so the crop has no pixel in common with it.
  page->addBmpOperation(TBmpOperation(TRect(400, 300, 500, 400), boCrop, TColor(0)), false);
  TRect r;
  page->getImageRect(r);
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_EQ(page->pDisplayBmp->Width(), 0);
  EXPECT_TRUE(page->vShapes.empty());
  // Drawing, hiding and showing all have to cope with a picture of no size.
  page->redraw();
  page->FormHide(page.get());
  page->FormShow(page.get());
  EXPECT_EQ(page->getContentSize(), TSize(0, 0));
  page->undoRedo(true);
  page->getImageRect(r);
  EXPECT_EQ(r, TRect(0, 0, 300, 200));
  // The annotation was outside the crop too, so it was removed in the same group and comes back
  // with the same undo.
  EXPECT_EQ(page->vShapes.size(), 1u);
}

TEST_F(PageTest, AnUnchangedPictureSharesTheCapturedPixelsAndAnEffectKeepsOnlyItsRectangle) {
  auto page = shownPage(640, 480);
  // Equal addresses mean one shared buffer. constBits is used because asking for writable bits
  // would detach a shared QImage.
  EXPECT_EQ(page->pDisplayBmp->Image().constBits(), page->pImageBmp->Image().constBits());
  page->addBmpOperation(invertOperation(*page, TRect(10, 10, 50, 40)), false);
  EXPECT_NE(page->pDisplayBmp->Image().constBits(), page->pImageBmp->Image().constBits());
  // The patch has the size of the effect's rectangle: 50 - 10 by 40 - 10.
  EXPECT_EQ(page->vBmpOperations.back().pBmp->Width(), 40);
  EXPECT_EQ(page->vBmpOperations.back().pBmp->Height(), 30);
  // The captured picture is never changed.
  EXPECT_EQ(page->pImageBmp->Image().convertToFormat(QImage::Format_RGB32),
            patternBitmap(640, 480)->Image().convertToFormat(QImage::Format_RGB32));
  page->undoRedo(true);
  // Equal pixels would not be enough here. With no operation left, the page has to go back to
  // sharing the buffer and not keep a second full picture.
  EXPECT_EQ(page->pDisplayBmp->Image().constBits(), page->pImageBmp->Image().constBits());
  // The record of the taken-back effect keeps its patch for a redo.
  ASSERT_EQ(page->stkRedo.size(), 1u);
  EXPECT_EQ(page->stkRedo.back().strBmpOperation.pBmp->Width(), 40);
}

TEST_F(PageTest, ContentShiftsMoveTheWindowTreeAndThePointerWithThePicture) {
  // The window is put on the fake desktop before the page is made, so that the page's window tree
  // can contain it.
  ws.windows.push_back(window(4, TRect(200, 100, 300, 200)));
  auto page = std::make_unique<TEditForm>(nullptr, &editor);
  page->startEditing(false, false);
  page->FormShow(page.get());
  ASSERT_NE(page->pWindows->hitTest(250, 150), nullptr);
  page->addBmpOperation(TBmpOperation(TRect(150, 50, 600, 450), boCrop, TColor(0)), false);
  // The crop moves the window from (200, 100, 300, 200) to (50, 50, 150, 150). The old point now
  // misses it, and (100, 100) is where that point went.
  EXPECT_EQ(page->pWindows->hitTest(250, 150), nullptr);
  EXPECT_NE(page->pWindows->hitTest(100, 100), nullptr);
}

struct ScrollCase {
  const char* name;
  // -1 stands for a size that depends on the bar's thickness and is worked out in the test.
  int boxWidth, boxHeight; // the scroll box
  bool horz, vert;         // bars shown
};

class ScrollBars : public PageTest, public ::testing::WithParamInterface<ScrollCase> {};

// A 400 x 300 picture in scroll boxes of several sizes; a bar is 'b' thick.
TEST_P(ScrollBars, ShowWhatThePictureNeeds) {
  const ScrollCase c = GetParam();
  auto page = shownPage(400, 300);
  const int bar = page->scrollBox->HorzScrollBar()->Size();
  // The box is one pixel short of holding the picture and a bar. At a height of 300 + bar - 1, the
  // horizontal bar leaves 299 rows for 300, so the vertical bar is needed as well.
  page->scrollBox->resize(c.boxWidth == -1 ? 400 + bar - 1 : c.boxWidth,
                          c.boxHeight == -1 ? 300 + bar - 1 : c.boxHeight);
  page->scrollBoxResize(page->scrollBox);
  EXPECT_EQ(page->scrollBox->HorzScrollBar()->Visible(), c.horz);
  EXPECT_EQ(page->scrollBox->VertScrollBar()->Visible(), c.vert);
  // In a direction that scrolls, the paint box has the picture's size. Otherwise it fills the
  // scroll box, which leaves room for centring.
  EXPECT_EQ(page->pbScreen->width(), c.horz ? 400 : page->scrollBox->ClientWidth());
  EXPECT_EQ(page->pbScreen->height(), c.vert ? 300 : page->scrollBox->ClientHeight());
  // The canvas may be larger than the paint box but not smaller, or part of the box would have no
  // pixels to show.
  EXPECT_GE(page->pCanvasBmp->Width(), page->pbScreen->width());
  EXPECT_GE(page->pCanvasBmp->Height(), page->pbScreen->height());
}

// The last two cases need both bars only because the first one takes up room. A layout that
// decided on each bar separately would fail them and pass the others.
INSTANTIATE_TEST_SUITE_P(Page, ScrollBars,
                         ::testing::Values(ScrollCase{"Neither", 500, 400, false, false},
                                           ScrollCase{"Both", 300, 200, true, true},
                                           ScrollCase{"NarrowerOnly", 300, 400, true, false},
                                           ScrollCase{"LowerOnly", 500, 200, false, true},
                                           // narrower, and the horizontal bar then leaves too little height
                                           ScrollCase{"NarrowerThenTooLow", 300, -1, true, true},
                                           ScrollCase{"LowerThenTooNarrow", -1, 200, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageTest, APaintBoxLargerThanThePictureCentresItWithTheOddPixelRightAndBelow) {
  auto page = shownPage(200, 100);
  // The spare room is 101 by 55. Halved and rounded down it gives 50 and 27, so the odd pixel ends
  // up on the far side.
  page->pbScreen->resize(301, 155);
  EXPECT_EQ(page->getCanvasOffset(), TPoint(50, 27));
  // A box smaller than the picture must not give a negative offset.
  page->pbScreen->resize(150, 80);
  EXPECT_EQ(page->getCanvasOffset(), TPoint(0, 0));
  page->FormHide(page.get());
  EXPECT_EQ(page->getCanvasOffset(), TPoint(0, 0)); // no canvas, no offset
}

TEST_F(PageTest, TheContentIsThePictureWithEveryAnnotationOnePixelWider) {
  auto page = shownPage(200, 100);
  TRect c;
  page->getContentRect(c);
  EXPECT_EQ(c, TRect(0, 0, 200, 100));
  addBox(*page, TRect(-30, 50, 10, 150));
  page->getContentRect(c);
  // The extra pixel is added at the right and bottom: 150 becomes 151, while the left stays at
  // -30. The annotation's right side of 11 is within the picture, so 200 remains.
  EXPECT_EQ(c, TRect(-30, 0, 200, 151));
  EXPECT_EQ(page->getContentSize(), TSize(230, 151));
}

TEST_F(PageTest, TheSharedCanvasIsPlacedAtTheCanvasOffsetAndKeptByLaterRenders) {
  auto page = shownPage(200, 100);
  QImage shared;
  QRect at;
  page->FormHide(page.get());
  EXPECT_FALSE(page->shareCanvas(TRect(5, 6, 25, 16), shared, at)) << "a hidden page has no canvas";
  EXPECT_TRUE(shared.isNull());
  page->FormShow(page.get());
  // The spare 200 by 200 pixels put the picture at (100, 100), so picture and canvas coordinates
  // differ and a mix-up would show.
  page->pbScreen->resize(400, 300);
  page->redraw();
  ASSERT_EQ(page->getCanvasOffset(), TPoint(100, 100));
  ASSERT_TRUE(page->shareCanvas(TRect(5, 6, 25, 16), shared, at));
  // The requested rectangle is in picture coordinates, and the returned one is moved by the canvas
  // offset: 100 + 5 and 100 + 6.
  EXPECT_EQ(at, QRect(105, 106, 20, 10));
  // The image handed out is the whole canvas, which is why the caller also needs the rectangle.
  EXPECT_EQ(shared.constBits(), page->pCanvasBmp->Image().constBits()) << "shared, not copied";
  const QImage pattern = patternBitmap(200, 100)->Image();
  const TPoint picturePixel{5, 6};
  // The mask leaves out the top byte, so that only the colour is compared.
  EXPECT_EQ(shared.pixel(at.topLeft()) & 0xFFFFFF, pattern.pixel(picturePixel.x, picturePixel.y) & 0xFFFFFF);
  // The picture changes and the page renders again: the shared pixels stay
  // as they were, the page shows the change.
  const QRgb before = shared.pixel(at.topLeft());
  // The captured picture is changed behind the page's back, so the rebuild and the redraw both
  // have to be asked for.
  page->pImageBmp->Image().fill(qRgb(1, 2, 3));
  page->rebuildImage();
  page->redraw();
  EXPECT_EQ(shared.pixel(at.topLeft()), before);
  EXPECT_EQ(page->pCanvasBmp->Image().pixel(at.topLeft()) & 0xFFFFFF, 0x010203u);
  // As the shared image still holds the old buffer, the new render has to go into another one.
  EXPECT_NE(shared.constBits(), page->pCanvasBmp->Image().constBits());
}

} // namespace
} // namespace ol::test
