// The selection tool bar's operations: exactly which pixels each one
// changes, that undo gives back identical pixels, regions of rectangles and
// ellipses, the glow beyond the selection, the palette's colour for Blank,
// and the state an operation leaves.
#include "tests/editor/PageFixture.h"

#include "annotation/uPalette.h"
#include "tests/support/Shots.h"

#include <QPainter>
#include <QRegion>
#include <QTest>
#include <set>

namespace ol::test {
namespace {

// The pixels that differ between two pictures of one size.
QRegion changed(const QImage& a, const QImage& b) {
  QRegion out;
  // The loops run over the first picture's size, so the second must be at least as large. Building
  // the region from single pixels lets a test compare it exactly with an expected area.
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) out += QRect(x, y, 1, 1);
  return out;
}

class BmpOps : public PageTest {
protected:
  BmpOps() {
    // The palette is reached through this global pointer, so it must point at the fixture's own
    // form before a test clicks Blank or Glow. The destructor clears it again, or it would dangle
    // once the fixture is gone.
    _PaletteForm = &palette;
    // Tests begin with a tool other than the pointer, so finding the pointer active after an
    // operation shows that the operation switched to it.
    editor.selectToolButton(editor.btnTextShape);
  }
  ~BmpOps() override { _PaletteForm = nullptr; }

  // Each call gives a page with its own picture and undo history. The page keeps the fixture's
  // editor as its owner, so it must be destroyed before the fixture, as a local variable of a test
  // is.
  std::unique_ptr<TEditForm> noisePage(int w = 120, int h = 90) {
    auto page = std::make_unique<TEditForm>(nullptr, &editor, nullptr, noiseBitmap(w, h));
    page->resize(800, 600);
    page->startEditing(false, false);
    page->FormShow(page.get());
    return page;
  }
  // Puts the selection on the page directly, without mouse events. For a rectangle the right and
  // bottom edges count as selected pixels, for an ellipse they do not.
  static void frame(TEditForm& page, TRect r, bool elliptic = false) {
    page.pSelection = page.createSelectionFrame(r, elliptic);
  }

  TPaletteForm palette;
};

TEST_F(BmpOps, ARectangleFrameActsOnItsElevenByElevenPixelsAndUndoGivesThemBack) {
  const struct {
    const char* name;
    TToolButton* TEditForm::*button;
    // False for interlace, which may leave some pixels of the frame as they were; that case is
    // asked for a change somewhere, not for the full area.
    bool everyPixel; // every pixel of the area changes
  } cases[] = {{"blur", &TEditForm::tbtnBlur, true},
               {"black and white", &TEditForm::tbtnBW, true},
               {"invert", &TEditForm::tbtnInvertColors, true},
               {"interlace", &TEditForm::tbtnInterlace, false},
               {"blank", &TEditForm::tbtnBlank, true}};
  // A frame from 10 to 20 covers both end pixels: 20 - 10 + 1 = 11 in each direction.
  const QRegion area(QRect(10, 10, 11, 11));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = noisePage();
    const QImage before = displayPixels(*page);
    frame(*page, TRect(10, 10, 20, 20));
    (page.get()->*c.button)->Click();
    // The click on Blank opens the palette and changes no pixel yet; the operation is carried out
    // when the colour is notified, so this must come before the second picture is taken.
    if (c.button == &TEditForm::tbtnBlank) {
      ASSERT_TRUE(palette.isVisible()) << "Blank picks its colour first";
      palette.notifyColor(0x00FF00);
    }
    const QImage after = displayPixels(*page);
    saveShot(after.scaled(after.size() * 4), QStringLiteral("bmpop-") + QString::fromLatin1(c.name));
    const QRegion diff = changed(before, after);
    EXPECT_TRUE(area.contains(diff.boundingRect())) << "nothing outside the frame";
    if (c.everyPixel)
      EXPECT_EQ(diff, area);
    else
      EXPECT_FALSE(diff.isEmpty());
    EXPECT_FALSE(page->pSelection);
    EXPECT_FALSE(page->hSelectedRgn);
    EXPECT_TRUE(editor.btnPointer->Down()) << "the pointer tool is active";
    ASSERT_EQ(page->vBmpOperations.size(), 1u);
    page->undoRedo(true);
    EXPECT_EQ(displayPixels(*page), before) << "undo gives back identical pixels";
    // The operation left the pointer active. Without choosing another tool here, the next round's
    // check of the pointer would pass whatever the operation did.
    editor.selectToolButton(editor.btnTextShape);
  }
}

TEST_F(BmpOps, CropKeepsTheFramesElevenByElevenPixels) {
  auto page = noisePage();
  const QImage before = displayPixels(*page);
  frame(*page, TRect(20, 10, 10, 20)); // drawn inside out
  page->tbtnCrop->Click();
  // Left is 20 and right is 10 in the frame, yet the result is the same as for a frame in the
  // usual order: columns 10 to 20 and rows 10 to 20.
  EXPECT_EQ(displayPixels(*page), before.copy(10, 10, 11, 11));
  page->undoRedo(true);
  EXPECT_EQ(displayPixels(*page), before);
}

TEST_F(BmpOps, ACropFarDownATallPageDropsTheAnnotationsWhollyOutsideIt) {
  auto page = shownPage(300, 16000);
  TQKShape* below = addBox(*page, TRect(20, 15000, 200, 15100));
  TQKShape* inside = addBox(*page, TRect(20, 12100, 200, 12200));
  // Rows 12000 to 12999, both included, make the new height of 1000. The box at 15000 lies below
  // them, and the one at 12100 ends up at 12100 - 12000 = 100.
  frame(*page, TRect(0, 12000, 299, 12999));
  QTest::mouseClick(page->tbtnCrop, Qt::LeftButton);
  ASSERT_EQ(page->pDisplayBmp->Height(), 1000);
  ASSERT_EQ(page->vDrawingOrder.size(), 1u);
  EXPECT_EQ(page->vDrawingOrder.front(), inside);
  EXPECT_EQ(std::count(page->vDrawingOrder.begin(), page->vDrawingOrder.end(), below), 0);
  // The kept box moved with the picture's new top-left corner.
  EXPECT_EQ(inside->getBoundsRect(), TRect(20, 100, 200, 200));
}

TEST_F(BmpOps, AnEllipseFrameIsNotGrownAndARegionActsOnlyInside) {
  auto page = noisePage();
  const QImage before = displayPixels(*page);
  frame(*page, TRect(10, 10, 30, 30), true);
  page->tbtnInvertColors->Click();
  QRegion ellipse(QRect(10, 10, 20, 20), QRegion::Ellipse);
  const QRegion diff = changed(before, displayPixels(*page));
  EXPECT_TRUE(QRegion(QRect(10, 10, 20, 20)).contains(diff.boundingRect())) << "the ellipse is not grown";
  // The ellipse's box is 20 pixels wide. Asking for more than 17 leaves room for how the curve is
  // rounded to pixels at its ends.
  EXPECT_GT(diff.boundingRect().width(), 17);

  // A rectangle minus an ellipse, blurred: the patch covers the whole box,
  // the pixels change only inside the region.
  auto other = noisePage();
  const QImage plain = displayPixels(*other);
  HRGN r = CreateRectRgn(40, 20, 100, 80);
  HRGN hole = CreateEllipticRgn(50, 30, 90, 70);
  CombineRgn(r, r, hole, RGN_DIFF);
  // CombineRgn has already written the difference into r, so the hole's handle is no longer
  // needed. The handle r is not deleted here, because the next line hands it to the page.
  DeleteObject(hole);
  other->hSelectedRgn = r;
  // The region is converted before the click, since the operation leaves the page without a
  // selected region.
  const QRegion region = ol::gdi::regionOf(r);
  other->tbtnBlur->Click();
  const QRegion blurred = changed(plain, displayPixels(*other));
  saveShot(displayPixels(*other).scaled(other->pDisplayBmp->Width() * 4, other->pDisplayBmp->Height() * 4),
           QStringLiteral("bmpop-blurred-region"));
  EXPECT_TRUE((blurred - region).isEmpty()) << "nothing outside the region";
  EXPECT_FALSE(blurred.isEmpty());
  // This square lies wholly in the hole, an ellipse of radius 20 around (70, 50): its corner (60,
  // 40) is about 14 pixels from the centre.
  EXPECT_TRUE((blurred & QRect(60, 40, 20, 20)).isEmpty()) << "the hole stays";
  EXPECT_FALSE(other->hSelectedRgn);
  ASSERT_EQ(other->vBmpOperations.size(), 1u);
  // The region spans columns 40 to 100 with the right edge excluded, which gives 60, against the
  // page's width of 120.
  EXPECT_EQ(other->vBmpOperations[0].pBmp->Width(), 60) << "the patch is the region's box, not the page";
  other->undoRedo(true);
  EXPECT_EQ(displayPixels(*other), plain);
}

TEST_F(BmpOps, GlowReachesTwentyPixelsOutsideAndAFrameAtTheEdgeIsSafe) {
  auto page = shownPage(200, 150);
  const QImage before = displayPixels(*page);
  frame(*page, TRect(80, 60, 100, 80));
  page->tbtnGlow->Click();
  palette.notifyColor(0x0000FF);
  const QRegion diff = changed(before, displayPixels(*page));
  saveShot(displayPixels(*page), QStringLiteral("bmpop-glow"));
  EXPECT_FALSE(diff.isEmpty());
  EXPECT_TRUE(QRegion(QRect(60, 40, 61, 61)).contains(diff.boundingRect())) << diff.boundingRect().x();
  // The selection starts at column 80, so a changed column below 75 means the glow spread at least
  // six pixels to the left of it.
  EXPECT_LT(diff.boundingRect().left(), 75) << "past the selection";
  EXPECT_FALSE(page->pSelection);

  // This frame starts outside the picture, and the glow's reach goes further out still. The count
  // of operations shows that the step was carried out and recorded.
  frame(*page, TRect(-5, -5, 10, 10));
  page->tbtnGlow->Click();
  palette.notifyColor(0x00FFFF);
  EXPECT_EQ(page->vBmpOperations.size(), 2u);
  // The frame ends on the last column and row of the 200 by 150 picture, so there are no pixels
  // beyond it for the blur to draw on.
  frame(*page, TRect(190, 140, 199, 149));
  page->tbtnBlur->Click();
  EXPECT_EQ(page->vBmpOperations.size(), 3u);
}

TEST_F(BmpOps, BlankRemembersItsColourAndADismissedPaletteLeavesTheFrameAsItWas) {
  auto page = noisePage();
  frame(*page, TRect(10, 10, 20, 20));
  // Several rounds make an accumulating change visible: if each click grew the frame in place by a
  // pixel, its edges would have moved by three after the loop.
  for (int i = 0; i < 3; ++i) {
    page->tbtnBlank->Click();
    palette.hide(); // dismissed without a colour
    // Hiding the form by itself may leave the pick waiting, so the callback is dropped too, and
    // the next click starts afresh.
    palette.pCallbackProc = nullptr;
  }
  EXPECT_EQ(page->pSelection->getShapeObject()->getRect(), TRect(10, 10, 20, 20));
  page->tbtnBlank->Click();
  EXPECT_EQ(palette.getColor(), TColor(0)) << "black the first time";
  palette.notifyColor(0x123456);
  EXPECT_EQ(page->clrLastBlank, TColor(0x123456));
  // A TColor holds red in its lowest byte, so 0x123456 is red 0x56, green 0x34 and blue 0x12.
  // Pixel 20 is the last one inside the frame and 21 the first outside.
  EXPECT_EQ(displayPixels(*page).pixel(20, 20), qRgb(0x56, 0x34, 0x12));
  EXPECT_NE(displayPixels(*page).pixel(21, 20), qRgb(0x56, 0x34, 0x12));
  frame(*page, TRect(30, 30, 40, 40));
  page->tbtnBlank->Click();
  EXPECT_EQ(palette.getColor(), TColor(0x123456)) << "the colour used last time";
}

TEST_F(BmpOps, AnnotateMakesAnAnnotationOfTheFramesKindAndOneUndoStep) {
  auto page = noisePage();
  frame(*page, TRect(10, 10, 50, 40), true);
  page->tbtnAnnotate->Click();
  ASSERT_EQ(page->vShapes.size(), 1u);
  TQKShape* a = page->vShapes[0].pShape.get();
  EXPECT_EQ(a->getShapeObject()->getShapeType(), 1) << "an ellipse";
  EXPECT_EQ(a->getShapeObject()->getRect(), TRect(10, 10, 50, 40)) << "not grown";
  EXPECT_FALSE(page->pSelection);
  // Annotating can be undone like an operation, but it leaves the picture's own pixels alone, so
  // the list of bitmap operations stays empty.
  EXPECT_EQ(page->stkUndo.size(), 1u);
  EXPECT_TRUE(page->vBmpOperations.empty());

  // The page takes over this region handle. The annotation gets the region's box with its edges
  // unchanged.
  page->hSelectedRgn = CreateRectRgn(60, 50, 90, 80);
  page->tbtnAnnotate->Click();
  ASSERT_EQ(page->vShapes.size(), 2u);
  EXPECT_EQ(page->vShapes[1].pShape->getShapeObject()->getRect(), TRect(60, 50, 90, 80));
  EXPECT_FALSE(page->hSelectedRgn);
}

// A small scene a person can judge: a gradient sky, two coloured blocks and
// a caption.
std::unique_ptr<TBitmap> scenery(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  // Multiplying before dividing keeps the integer gradient smooth. For any size the channels stay
  // in range: red from 40 to below 190, green from 90 to below 210, blue from 220 down to above
  // 160.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(40 + x * 150 / w, 90 + y * 120 / h, 220 - y * 60 / h));
  QPainter p(&image);
  p.fillRect(QRect(20, 60, 50, 40), QColor(200, 40, 40));
  p.fillRect(QRect(95, 30, 45, 60), QColor(250, 200, 30));
  p.setPen(Qt::black);
  p.drawText(QRect(0, 100, w, 20), Qt::AlignCenter, QStringLiteral("Ordelune"));
  // The painter must be finished before the image it draws on is handed over.
  p.end();
  auto b = std::make_unique<TBitmap>();
  b->AssignImage(image);
  return b;
}

TEST_F(BmpOps, TheSavedPictureOfEachOperationIsWhatThePageShows) {
  const struct {
    const char* name;
    TToolButton* TEditForm::*button;
    bool elliptic;
    bool picksColour = false;
  } cases[] = {{"crop", &TEditForm::tbtnCrop, false},
               {"blank", &TEditForm::tbtnBlank, true, true},
               {"blur", &TEditForm::tbtnBlur, false},
               {"black-and-white", &TEditForm::tbtnBW, true},
               {"invert", &TEditForm::tbtnInvertColors, false},
               {"glow", &TEditForm::tbtnGlow, true, true},
               {"interlace", &TEditForm::tbtnInterlace, false},
               {"annotate", &TEditForm::tbtnAnnotate, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = std::make_unique<TEditForm>(nullptr, &editor, nullptr, scenery(160, 120));
    page->resize(800, 600);
    page->startEditing(false, false);
    page->FormShow(page.get());
    // The frame cuts through both blocks, the red one at its left edge and the yellow one at its
    // right, so an operation's border shows in the saved shots.
    frame(*page, TRect(40, 25, 120, 95), c.elliptic);
    (page.get()->*c.button)->Click();
    if (c.picksColour) palette.notifyColor(0x3399FF);
    TMemoryStream m;
    page->savePNG(&m);
    // Comparing two QImages takes their format into account, so the decoded file is brought to
    // RGB32 first. A file that cannot be decoded gives a null image, caught by the next check.
    const QImage saved = QImage::fromData(m.data()).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(saved.isNull());
    saveShot(saved.scaled(saved.size() * 2), QStringLiteral("bmpop-saved-") + QString::fromLatin1(c.name));
    if (c.button == &TEditForm::tbtnAnnotate) {
      ASSERT_EQ(page->vShapes.size(), 1u);
      // An annotation is kept apart from the page's bitmap and drawn in on saving, so here the two
      // pictures must differ.
      EXPECT_NE(saved, displayPixels(*page)) << "the annotation is in the saved picture";
    } else {
      EXPECT_EQ(saved, displayPixels(*page));
    }
    if (c.button == &TEditForm::tbtnCrop) {
      // 120 - 40 + 1 = 81 columns and 95 - 25 + 1 = 71 rows.
      EXPECT_EQ(saved.size(), QSize(81, 71)) << "the frame and its grown pixel";
    }
  }
}

} // namespace
} // namespace ol::test
