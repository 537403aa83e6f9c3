// The page's small services: the fade over the frozen screen, the canvas
// cursor timer, the magnifier and the wheel, and the editor window's tools.
#include "tests/editor/PageFixture.h"

#include "editor/uWindows.h"
#include "editor/uZoomWnd.h"

#include <QApplication>
#include <QEvent>
#include <QTest>

namespace ol::test {
namespace {

// Drives one page through its fade, cursor timer, magnifier and tool-button updates, with a
// simulated desktop, clock, pointer and keyboard that the tests set before each call. PaintCounter
// watches a widget's event stream and lets each event through, so a test can tell how many frames
// the fade really painted. The Fade and CanvasCursor fixtures bring a shown page to a known state
// first; the magnifier and window-picking tests build theirs inline. Results are read from the
// page's own fields, its screen buffer and the shared Screen cursor.
class PaintCounter : public QObject {
public:
  explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

class Fade : public PageTest {
protected:
  // A white 150 x 100 picture over a 100 x 80 desktop, shown in capture mode.
  std::unique_ptr<TEditForm> frozenPage() {
    // The desktop is smaller than the picture in both directions, which leaves white pixels
    // outside the faded part to compare against.
    ws.screen = TSize(100, 80);
    auto white = std::make_unique<TBitmap>();
    white->SetSize(150, 100);
    auto page = std::make_unique<TEditForm>(nullptr, &editor, nullptr, std::move(white));
    page->startEditing(false, false);
    page->bCaptureMode = true;
    page->nDimLevel = 0; // no fade of its own at the first paint
    page->setGeometry(0, 0, 300, 200);
    page->show();
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    // Pending paints are drained here; otherwise they would be added to a counter installed
    // afterwards.
    QApplication::processEvents();
    return page;
  }
  // Red alone is enough: black blended over white keeps the three channels equal.
  static int grey(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)); }
};

TEST_F(Fade, DarkensTheScreenSizedPartInTwentyFramesAndEndsAtForty) {
  auto page = frozenPage();
  PaintCounter counter(page->pbScreen);
  page->fadeFrozenScreen();
  EXPECT_EQ(counter.paints, 20);
  EXPECT_EQ(page->nDimLevel, 40);
  // The last frame on the screen: black at 38 of 255 over the desktop's
  // part of the picture only.
  const QImage& shown = page->pbScreen->Buffer();
  // Works out to 217: 255 * 217 + 127 = 55462, and 55462 / 255 rounds down to 217.
  EXPECT_EQ(grey(shown, 50, 50), (255 * (255 - 38) + 127) / 255);
  // The last pixel inside the 100 x 80 desktop; x = 100 below is the first column outside it.
  EXPECT_EQ(grey(shown, 99, 79), (255 * (255 - 38) + 127) / 255);
  EXPECT_EQ(grey(shown, 120, 90), 255);
  EXPECT_EQ(grey(shown, 100, 50), 255);
  EXPECT_TRUE(clock.vSleeps.empty());
}

// A slow machine: the clock runs while the fade reads it. Past a second it
// stops, also across the tick count's wrap, and still ends at 40.
TEST_F(Fade, StopsAfterASecondOfTicksAndStillEndsAtForty) {
  struct Case {
    uint32_t start, stepPerRead;
    int frames;
  };
  // The frame counts fit one clock read at the start and one before each frame, going on while at
  // most 1000 ticks have passed: 99 * 10 = 990 allows a tenth frame, 1089 stops. The third start
  // is 512 below the wrap, so the second step of 300 crosses zero.
  for (const Case& c : {Case{0, 600, 1}, Case{0, 99, 10}, Case{0xFFFFFE00u, 300, 3}}) {
    SCOPED_TRACE(testing::Message() << c.start << " + " << c.stepPerRead);
    auto page = frozenPage();
    PaintCounter counter(page->pbScreen);
    clock.nNow = c.start;
    clock.nStepPerRead = c.stepPerRead;
    page->fadeFrozenScreen();
    EXPECT_EQ(counter.paints, c.frames);
    EXPECT_EQ(page->nDimLevel, 40);
    // The clock must stand still again before the next case builds its page.
    clock.nStepPerRead = 0;
  }
}

TEST_F(Fade, TheFirstPaintOfAFreshFrozenScreenStartsIt) {
  auto page = frozenPage();
  // -1 marks a fade not yet started, the state that frozenPage() suppresses with 0.
  page->nDimLevel = -1;
  page->pbScreen->Repaint();
  EXPECT_EQ(page->nDimLevel, 0); // queued, not run inside the paint
  QApplication::processEvents();
  EXPECT_EQ(page->nDimLevel, 40);
}

class CanvasCursor : public PageTest {
protected:
  void SetUp() override {
    page = shownPage(300, 200);
    page->setGeometry(0, 0, 800, 600);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    // Cursor and flag are set as a pair: the timer gives back the default only while the flag says
    // the page set the cursor.
    Screen->SetCursor(crHandPoint);
    page->bScreenCursorSet = true;
  }
  void TearDown() override {
    // Screen outlives the test, so a hand cursor left here would leak into the next one.
    Screen->SetCursor(crDefault);
    PageTest::TearDown();
  }
  void pointAt(QWidget* w) { ui().setCursor(w->mapToGlobal(w->rect().center())); }
  std::unique_ptr<TEditForm> page;
};

TEST_F(CanvasCursor, OverTheCanvasThePagesCursorStays) {
  pointAt(page->pbScreen);
  page->tmrCanvasCursorTimer(page->tmrCanvasCursor);
  EXPECT_EQ(Screen->Cursor(), crHandPoint);
  EXPECT_TRUE(page->bScreenCursorSet);
}

TEST_F(CanvasCursor, OffTheCanvasTheDefaultCursorIsBackAtTheNextTick) {
  pointAt(page->pnlTools);
  page->tmrCanvasCursorTimer(page->tmrCanvasCursor);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_FALSE(page->bScreenCursorSet);
}

// Each guard is tried with the pointer off the canvas, where the previous test shows the cursor
// being reset, so only the guard can explain the hand staying.
TEST_F(CanvasCursor, AnInactiveApplicationOrACursorThePageDidNotSetIsLeftAlone) {
  pointAt(page->pnlTools);
  page->bScreenCursorSet = false;
  page->tmrCanvasCursorTimer(page->tmrCanvasCursor);
  EXPECT_EQ(Screen->Cursor(), crHandPoint);
  page->bScreenCursorSet = true;
  page->scrollBox->hide();
  page->tmrCanvasCursorTimer(page->tmrCanvasCursor); // the scroll box is not visible
  EXPECT_EQ(Screen->Cursor(), crHandPoint);
  page->scrollBox->show();
  page->clearFocus();
  QApplication::setActiveWindow(nullptr);
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  page->tmrCanvasCursorTimer(page->tmrCanvasCursor);
  EXPECT_EQ(Screen->Cursor(), crHandPoint);
  // Called directly it always restores.
  page->tmrCanvasCursorTimer(nullptr);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_FALSE(page->bScreenCursorSet);
}

TEST_F(PageTest, TheMagnifierShowsTheCanvasHidesWhileCtrlIsHeldAndTakesTheWheel) {
  auto page = shownPage(300, 200);
  bool handled = false;
  page->scrollBoxMouseWheel(page->scrollBox, 0, 120, TPoint(5, 5), handled);
  EXPECT_FALSE(handled); // no magnifier yet
  page->showMagnifier(40, 30, 11, 6);
  ASSERT_TRUE(page->pZoomWnd);
  EXPECT_TRUE(page->pZoomWnd->isVisible());
  EXPECT_EQ(page->zoomBitmap(), page->pCanvasBmp.get()) << "what the magnifier reads";
  // The last two arguments are a width and a height: 40 + 11 = 51 and 30 + 6 = 36.
  EXPECT_EQ(page->pZoomWnd->rcArea, TRect(40, 30, 51, 36));
  page->scrollBoxMouseWheel(page->scrollBox, 0, 120, TPoint(5, 5), handled);
  EXPECT_TRUE(handled);
  ui().setKeyDown(VK_CONTROL);
  page->showMagnifier(41, 30, 0, 0);
  ui().setKeyDown(VK_CONTROL, false);
  EXPECT_FALSE(page->pZoomWnd->isVisible());
  // Cleared because the earlier wheel call left it true, which would hide a handler that leaves it
  // untouched.
  handled = false;
  page->scrollBoxMouseWheel(page->scrollBox, 0, 120, TPoint(5, 5), handled);
  EXPECT_FALSE(handled);
  page->FormHide(page.get());
  EXPECT_FALSE(page->pZoomWnd);
  editor.hide();
}

TEST_F(PageTest, WindowPickingIsOfferedOnlyWhenTheTreeKeptWindows) {
  ws.windows.push_back(window(3, TRect(10, 10, 100, 100)));
  auto withWindows = std::make_unique<TEditForm>(nullptr, &editor);
  withWindows->startEditing(false, false);
  withWindows->updateAnnotationTools();
  // Checked before the second page updates, since both pages write to the same editor's buttons.
  EXPECT_TRUE(editor.btnWndSelector->Enabled());
  auto without = shownPage();
  without->updateAnnotationTools();
  EXPECT_FALSE(editor.btnWndSelector->Enabled());
  EXPECT_TRUE(editor.btnTextShape->Enabled() && editor.btnText->Enabled() && editor.btnImage->Enabled());
}

} // namespace
} // namespace ol::test
