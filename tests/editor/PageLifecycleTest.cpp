// A page from its creation to its destruction: the three ways it gets its
// picture, the pointer and the window in front on a frozen screen, showing
// and hiding, capture mode, the thumbnail flag, and what destruction frees.
#include "tests/editor/PageFixture.h"

#include "editor/uWindows.h"
#include "platform/vcl/BitmapMemory.h"
#include "platform/vcl/PngImage.h"

#include <QFile>
#include <QPainter>
#include <sys/resource.h>

namespace ol::test {
namespace {

TEST_F(PageTest, APageMadeFromABitmapTakesItAsItsPictureAndNeverLooksAtTheScreen) {
  setOption("chkAddMouseCursor", true);
  ws.cursorImg.image = QImage(8, 8, QImage::Format_ARGB32_Premultiplied);
  ws.windows.push_back(window(5, TRect(0, 0, 100, 100)));
  auto page = std::make_unique<TEditForm>(nullptr, &editor, nullptr, patternBitmap(300, 200));
  page->resize(800, 600);
  EXPECT_TRUE(page->startEditing(false, false));
  EXPECT_TRUE(page->bEditingStarted);
  ASSERT_TRUE(page->pImageBmp);
  EXPECT_FALSE(page->pSourceBitmap);
  EXPECT_EQ(page->pImageBmp->Image().pixel(7, 9), patternBitmap(300, 200)->Image().pixel(7, 9));
  TRect r;
  page->getImageRect(r);
  EXPECT_EQ(r, TRect(0, 0, 300, 200));
  // The paint box is at least the picture and at least the client area.
  EXPECT_EQ(page->pbScreen->width(), std::max(300, page->scrollBox->ClientWidth()));
  EXPECT_EQ(page->pbScreen->height(), std::max(200, page->scrollBox->ClientHeight()));
  EXPECT_EQ(page->pWindows->getRegionCount(), 0);
  EXPECT_TRUE(page->vShapes.empty()); // no pointer in a given picture
  EXPECT_EQ(page->ptLastClick, TPoint(20, 20));
  EXPECT_EQ(page->ptPastePoint, TPoint(20, 20));
  EXPECT_TRUE(page->pAnnotationsForm);
  EXPECT_TRUE(editor.btnPointer->Down());
}

TEST_F(PageTest, APageMadeFromAPngTakesItsPixelsOverBlack) {
  QImage pixels(40, 30, QImage::Format_ARGB32);
  pixels.fill(qRgba(200, 100, 50, 255));
  for (int x = 0; x < 40; ++x)
    pixels.setPixel(x, 0, qRgba(0, 0, 0, 0)); // a transparent top row
  TPngImage png;
  png.AssignImage(pixels);
  auto page = std::make_unique<TEditForm>(nullptr, &editor, &png);
  page->startEditing(false, false);
  ASSERT_EQ(page->pImageBmp->Width(), 40);
  ASSERT_EQ(page->pImageBmp->Height(), 30);
  EXPECT_EQ(page->pImageBmp->Image().pixel(5, 10) & 0xFFFFFF, qRgb(200, 100, 50) & 0xFFFFFF);
  EXPECT_EQ(page->pImageBmp->Image().pixel(5, 0) & 0xFFFFFF, 0u);
  TRect r;
  page->getImageRect(r);
  EXPECT_EQ(r, TRect(0, 0, 40, 30));
  EXPECT_EQ(page->pWindows->getRegionCount(), 0);
}

TEST_F(PageTest, WithoutAPictureThePageFreezesTheWholeDesktopWithItsWindows) {
  QPainter(&ws.screenImage).fillRect(100, 100, 50, 50, QColor(255, 0, 0));
  ws.windows.push_back(window(7, TRect(90, 90, 200, 200)));
  auto page = std::make_unique<TEditForm>(nullptr, &editor);
  page->startEditing(false, false);
  ASSERT_EQ(page->pImageBmp->Width(), 640);
  ASSERT_EQ(page->pImageBmp->Height(), 480);
  EXPECT_EQ(page->pImageBmp->Image().pixel(120, 120) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(page->pImageBmp->Image().pixel(10, 10) & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFF);
  EXPECT_EQ(page->pbScreen->width(), 640);
  EXPECT_EQ(page->pbScreen->height(), 480);
  TRect r;
  page->getImageRect(r);
  EXPECT_EQ(r, TRect(0, 0, 640, 480));
  // The standalone program records the windows for picking.
  EXPECT_EQ(page->pWindows->getRegionCount(), 1);
  EXPECT_NE(page->pWindows->hitTest(100, 100), nullptr);
}

TEST_F(PageTest, InABrowserHostTheWindowTreeStaysEmpty) {
  selectSettingsFile(hmFirefox);
  ws.windows.push_back(window(7, TRect(90, 90, 200, 200)));
  auto page = std::make_unique<TEditForm>(nullptr, &editor);
  page->startEditing(false, false);
  EXPECT_EQ(page->pWindows->getRegionCount(), 0);
  EXPECT_EQ(page->pWindows->hitTest(100, 100), nullptr);
}

// With the window in front chosen, the pointer goes into the capture only
// when it lies strictly inside that window; the page is cropped to it.
TEST_F(PageTest, ThePointerJoinsACaptureOfTheWindowInFrontOnlyFromInsideIt) {
  setOption("chkAddMouseCursor", true);
  ws.cursorImg.image = QImage(10, 12, QImage::Format_ARGB32_Premultiplied);
  ws.cursorImg.image.fill(qRgba(0, 0, 0, 255));
  ws.cursorImg.hotSpot = TPoint(1, 2);
  ws.windows.push_back(window(9, TRect(100, 100, 300, 250)));
  ws.foreground = hwndFromId(9);
  struct Case {
    TPoint pointer;
    bool selectTopWindow;
    bool added;
  };
  const Case cases[] = {
      {{150, 150}, true, true},  // inside
      {{100, 150}, true, false}, // on the left edge
      {{150, 250}, true, false}, // on the bottom edge
      {{299, 249}, true, true},  // inside, by the corner
      {{50, 50}, true, false},   // outside
      {{50, 50}, false, true},   // without the window in front the option alone decides
      {{100, 150}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pointer.x << "," << c.pointer.y << " top window " << c.selectTopWindow);
    ws.cursor = c.pointer;
    auto page = std::make_unique<TEditForm>(nullptr, &editor);
    page->startEditing(c.selectTopWindow, false);
    ASSERT_EQ(page->vShapes.size(), c.added ? 1u : 0u);
    if (c.selectTopWindow) {
      TRect r;
      page->getImageRect(r);
      EXPECT_EQ(r, TRect(0, 0, 200, 150));
      EXPECT_EQ(page->ptImageOffset, TPoint(100, 100));
    }
    if (!c.added) continue;
    // The pointer's picture sits at the pointer less its hot spot, in the
    // page's coordinates.
    const TPoint offset = page->ptImageOffset;
    const TRect shape = page->vShapes.front().pShape->getShapeObject()->getRect();
    EXPECT_EQ(shape.TopLeft(), TPoint(c.pointer.x - 1 - offset.x, c.pointer.y - 2 - offset.y));
    EXPECT_EQ(shape.Height(), 12);
    EXPECT_EQ(page->vShapes.front().pShape->getShapeObject()->getShapeType(), 5);
  }
}

TEST_F(PageTest, AShapedWindowInFrontCropsThePageToItsShape) {
  ws.windows.push_back(window(9, TRect(100, 100, 300, 250)));
  ws.windows.back().shape = QRegion(QRect(0, 0, 200, 150), QRegion::Ellipse);
  ws.foreground = hwndFromId(9);
  auto page = std::make_unique<TEditForm>(nullptr, &editor);
  page->startEditing(true, false);
  TRect r;
  page->getImageRect(r);
  EXPECT_EQ(r, TRect(0, 0, 200, 150));
  // The corners of the window's box lie outside the ellipse.
  EXPECT_FALSE(PtInRegion(page->hImageRgn, 1, 1));
  EXPECT_TRUE(PtInRegion(page->hImageRgn, 100, 75));
  ASSERT_EQ(page->vBmpOperations.size(), 1u);
  EXPECT_EQ(page->vBmpOperations.front().nType, boCrop);
}

TEST_F(PageTest, HidingAndShowingKeepsTheWorkAndRebuildsTheBitmaps) {
  auto page = shownPage(300, 200);
  TQKShape* a = addBox(*page, TRect(10, 10, 50, 50));
  page->addUndoStep(uoShapeAdded, a);
  page->addBmpOperation(invertOperation(*page, TRect(20, 20, 60, 60)), false);
  page->hSelectedRgn = CreateRectRgn(5, 5, 30, 30);
  page->undoRedo(true);
  page->hSelectedRgn = CreateRectRgn(5, 5, 30, 30);
  const QImage before = displayPixels(*page);

  page->FormHide(page.get());
  EXPECT_FALSE(page->pDisplayBmp);
  EXPECT_FALSE(page->pCanvasBmp);
  EXPECT_FALSE(page->pZoomWnd);
  page->FormShow(page.get());
  ASSERT_TRUE(page->pDisplayBmp && page->pCanvasBmp);
  EXPECT_EQ(displayPixels(*page), before);
  EXPECT_EQ(page->vShapes.size(), 1u);
  EXPECT_EQ(page->stkUndo.size(), 1u);
  EXPECT_EQ(page->stkRedo.size(), 1u);
  ASSERT_TRUE(page->hSelectedRgn);
  EXPECT_TRUE(PtInRegion(page->hSelectedRgn, 10, 10));
}

// A page is shown with every bitmap it needs. One whose paint box cannot
// have its pixels, neither pages of their own nor the heap's (the process is
// held to 8 MB more data than it has by then), is not shown: its showing
// fails as running out of resources does, and no paint box of no pixels is
// left for a painter. Once the pixels can be had, it shows.
TEST_F(PageTest, APageWhosePaintBoxCannotHaveItsPixelsIsNotShown) {
  auto page = std::make_unique<TEditForm>(nullptr, &editor, nullptr, patternBitmap(2000, 2000));
  page->resize(800, 600);
  page->startEditing(false, false);
  // The canvas is laid out to the paint box's size first, then the paint
  // box's pixels are asked for.
  const qint64 paintBoxBytes = qint64(2000) * 2000 * 4;
  rlimit kept{};
  ASSERT_EQ(::getrlimit(RLIMIT_DATA, &kept), 0);
  bool held = false;
  int asked = 0;
  ol::vcl::setBitmapAllocationCheck([&](qint64 bytes) {
    if (bytes != paintBoxBytes || ++asked < 2) return true;
    QFile status(QStringLiteral("/proc/self/status"));
    rlim_t data = 0;
    if (status.open(QIODevice::ReadOnly))
      for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmData:")) data = rlim_t(line.mid(7).trimmed().split(' ')[0].toULongLong()) * 1024;
    rlimit tight = kept;
    tight.rlim_cur = data + (rlim_t(8) << 20);
    held = data > 0 && ::setrlimit(RLIMIT_DATA, &tight) == 0;
    return false;
  });
  EXPECT_THROW(page->FormShow(page.get()), EOutOfResources);
  ol::vcl::setBitmapAllocationCheck({});
  ::setrlimit(RLIMIT_DATA, &kept);
  ASSERT_TRUE(held) << "the paint box's pixels were not asked for";
  EXPECT_EQ(page->pbScreen->size(), QSize(2000, 2000));
  EXPECT_TRUE(page->pbScreen->Buffer().isNull());
  EXPECT_FALSE(page->pCanvasBmp) << "a page not shown keeps no canvas";

  page->FormShow(page.get());
  ASSERT_TRUE(page->pDisplayBmp && page->pCanvasBmp);
  EXPECT_FALSE(page->pbScreen->Buffer().isNull());
}

TEST_F(PageTest, HidingLeavesWindowPickingAndShowingTheNotesAgainRestoresThem) {
  auto page = shownPage();
  editor.selectToolButton(editor.btnWndSelector);
  page->pAnnotationsForm->Show();
  page->FormHide(page.get());
  EXPECT_TRUE(editor.btnPointer->Down());
  EXPECT_FALSE(page->pAnnotationsForm->isVisible());
  EXPECT_TRUE(page->bNotesWereVisible);
  page->FormShow(page.get());
  EXPECT_TRUE(page->pAnnotationsForm->isVisible());
  EXPECT_FALSE(page->bNotesWereVisible);
  EXPECT_TRUE(page->tmrCanvasCursor->Enabled());
  page->pAnnotationsForm->Hide();
}

TEST_F(PageTest, DestroyingAPageFreesItsAnnotationsHistoriesAndCopiesOnce) {
  {
    auto page = shownPage(300, 200);
    TQKShape* a = addBox(*page, TRect(10, 10, 50, 50));
    page->addUndoStep(uoShapeAdded, a);
    TQKShape* b = addBox(*page, TRect(60, 10, 90, 50));
    page->addUndoStep(uoShapeAdded, b);
    addBox(*page, TRect(100, 10, 150, 50));
    page->addUndoStep(uoShapeRemoved, b); // b now lives in a record
    page->addBmpOperation(invertOperation(*page, TRect(20, 20, 60, 60)), false);
    page->undoRedo(true); // a kind-5 record with its patch on the redo stack
    page->pShapeBeforeDrag = std::make_unique<CountedShape>(page.get());
    page->selectShape(a);
    page->pSelection = page->createSelectionFrame(TRect(0, 0, 30, 30), false);
    ASSERT_EQ(CountedShape::destroyed, 0);
  }
  EXPECT_EQ(CountedShape::destroyed, 4);
}

TEST_F(PageTest, APageDestroyedBeforeEditingStartsFreesTheBitmapItWasGiven) {
  auto bitmap = std::make_unique<CountedBitmap>();
  bitmap->SetSize(10, 10);
  { TEditForm page(nullptr, &editor, nullptr, std::move(bitmap)); }
  EXPECT_EQ(CountedBitmap::destroyed, 1);
}

TEST_F(PageTest, CaptureModeRunsThePageModallyWithTheChosenToolUntilCapture) {
  auto page = std::make_unique<TEditForm>(nullptr, &editor);
  page->startEditing(false, false);
  TEditForm* raw = page.get();
  bool toolWasWindows = false;
  ui().onModal(QStringLiteral("EditForm"), [&](QWidget*) {
    toolWasWindows = editor.btnWndSelector->Down();
    EXPECT_TRUE(raw->bCaptureMode);
    EXPECT_EQ(raw->nDimLevel, -1);
    raw->tbtnCaptureClick(nullptr);
    return raw->ModalResult();
  });
  EXPECT_EQ(page->runCaptureMode(true), mrOk);
  EXPECT_TRUE(toolWasWindows);
  EXPECT_EQ(page->geometry(), QRect(0, 0, 640, 480));
  EXPECT_TRUE(page->bCaptureMode);
  page->leaveCaptureMode();
  EXPECT_FALSE(page->bCaptureMode);
}

TEST_F(PageTest, TheThumbnailChangeIsTakenOnceAndNeverDuringACanvasDrag) {
  auto page = shownPage();
  EXPECT_TRUE(page->takeThumbnailChange());
  EXPECT_FALSE(page->takeThumbnailChange());
  page->redraw();
  page->bCanvasDragging = true;
  EXPECT_FALSE(page->takeThumbnailChange());
  EXPECT_TRUE(page->bThumbnailStale);
  page->bCanvasDragging = false;
  EXPECT_TRUE(page->takeThumbnailChange());
  EXPECT_FALSE(page->bThumbnailStale);
}

TEST_F(PageTest, TheThumbnailIsTheCapturedPictureFitted) {
  auto page = shownPage(280, 105);
  const auto thumbnail = page->makeThumbnail();
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->Width(), 140);
  EXPECT_EQ(thumbnail->Height(), 105);
}

} // namespace
} // namespace ol::test
