// The magnifier: its readouts, the block with its crosshair and grey
// outside, the wheel, keeping away from the mouse, Ctrl, the stretch modes,
// and a page that makes its working bitmap anew.
#include "annotation/uGraphUtils.h"
#include "editor/uZoomWnd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"

#include <QSet>
#include <gtest/gtest.h>
#include <memory>

using namespace ol::test;

namespace {

// A page as the magnifier sees it.
class FakePage final : public TZoomSource {
public:
  TBitmap* zoomBitmap() override { return pBitmap.get(); }
  bool isPickingCaptureArea() override { return bPicking; }
  QWidget* zoomPage() override { return &page; }

  std::unique_ptr<TBitmap> pBitmap;
  bool bPicking = true;
  QWidget page;
};

std::unique_ptr<TBitmap> filled(int w, int h, TColor colour) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(w, h);
  b->Canvas()->Brush->SetColor(colour);
  b->Canvas()->FillRect(TRect(0, 0, w, h));
  return b;
}

// One constant-alpha blend of black at alpha 100 over a channel value, by
// the documented rule d' = (s*a + d*(255 - a) + 127) / 255.
int darkened(int value, int times) {
  for (int i = 0; i < times; ++i)
    value = (value * (255 - 100) + 127) / 255;
  return value;
}

QRgb zoomPixel(TZoomWnd& w, int x, int y) { return w.zoomBitmap()->Image().pixel(x, y) & 0xFFFFFF; }

class Magnifier : public ::testing::Test {
protected:
  void SetUp() override {
    page.pBitmap = filled(40, 30, RGB(200, 200, 200));
    page.pBitmap->Canvas()->SetPixels(10, 10, RGB(255, 128, 0));
    page.page.setGeometry(0, 0, 1000, 800);
  }
  FakePage page;
  TZoomWnd wnd{nullptr, &page};
};

} // namespace

TEST_F(Magnifier, TheReadoutsNameThePixelItsPositionAndTheDraggedSize) {
  wnd.showPixel(page.pBitmap.get(), 10, 10, 0, 0);
  EXPECT_EQ(wnd.lblRed->Caption(), QStringLiteral("Red:  255, 0xFF"));
  EXPECT_EQ(wnd.lblGreen->Caption(), QStringLiteral("Green:  128, 0x80"));
  EXPECT_EQ(wnd.lblBlue->Caption(), QStringLiteral("Blue:  0, 0x00"));
  EXPECT_EQ(wnd.lblSummary->Caption(), QStringLiteral("Sum:  0xFF8000"));
  EXPECT_EQ(wnd.lblXY->Caption(), QStringLiteral("X , Y:  10 , 10"));
  EXPECT_EQ(wnd.lblWH->Caption(), QStringLiteral("W x H:  0 x 0"));

  // A drag from (10, 10) to (19, 14), counted inclusively by the page.
  wnd.showPixel(page.pBitmap.get(), 19, 14, 10, 5);
  EXPECT_EQ(wnd.lblWH->Caption(), QStringLiteral("W x H:  10 x 5"));
  EXPECT_EQ(wnd.rcArea, TRect(19, 14, 29, 19));
}

TEST_F(Magnifier, APixelOutsideThePictureReadsAsAnInvalidColour) {
  for (const QPoint p : {QPoint(-5, 3), QPoint(40, 0), QPoint(0, 30)}) {
    wnd.showPixel(page.pBitmap.get(), p.x(), p.y(), 0, 0);
    EXPECT_EQ(wnd.lblRed->Caption(), QStringLiteral("Red:  255, 0xFF"));
    EXPECT_EQ(wnd.lblBlue->Caption(), QStringLiteral("Blue:  255, 0xFF"));
    EXPECT_EQ(wnd.lblSummary->Caption(), QStringLiteral("Sum:  0xFFFFFF"));
  }
}

TEST_F(Magnifier, TheCrosshairDarkensItsArmsOnceAndTheCentreFourTimes) {
  wnd.showPixel(page.pBitmap.get(), 20, 20, 0, 0);
  const int grey = 200;
  const QPoint centre{9, 9}, onArm{9, 2}, onRow{15, 9}, offCross{3, 3};
  EXPECT_EQ(qRed(zoomPixel(wnd, centre.x(), centre.y())), darkened(grey, 4));
  EXPECT_EQ(qRed(zoomPixel(wnd, onArm.x(), onArm.y())), darkened(grey, 1));
  EXPECT_EQ(qRed(zoomPixel(wnd, onRow.x(), onRow.y())), darkened(grey, 1));
  EXPECT_EQ(qRed(zoomPixel(wnd, offCross.x(), offCross.y())), grey);
}

TEST_F(Magnifier, AtTheDesktopsEdgeTheBlockOutsideThePictureStaysGrey) {
  wnd.showPixel(page.pBitmap.get(), 0, 0, 0, 0);
  // The block's top-left 9 x 9 lies outside the picture.
  const QPoint outside{2, 3}, inside{12, 14};
  EXPECT_EQ(zoomPixel(wnd, outside.x(), outside.y()), 0x808080u);
  EXPECT_EQ(zoomPixel(wnd, inside.x(), inside.y()), 0xC8C8C8u);
  EXPECT_EQ(qRed(zoomPixel(wnd, 2, 9)), darkened(128, 1)) << "the crosshair crosses the grey too";
}

TEST_F(Magnifier, TheWheelNarrowsToOnePixelAndWidensWithoutLimit) {
  EXPECT_TRUE(wnd.FormMouseWheel(120));
  EXPECT_EQ(wnd.zoomBitmap()->Width(), 19) << "nothing before the first pixel was shown";

  wnd.showPixel(page.pBitmap.get(), 10, 10, 0, 0);
  for (int i = 0; i < 9; ++i)
    wnd.FormMouseWheel(120);
  EXPECT_EQ(wnd.zoomBitmap()->Width(), 1);
  EXPECT_EQ(wnd.zoomBitmap()->Height(), 1);
  wnd.FormMouseWheel(120);
  EXPECT_EQ(wnd.zoomBitmap()->Width(), 1);
  // One pixel fills the box: the pixel under the mouse, under the crosshair.
  EXPECT_EQ(zoomPixel(wnd, 0, 0), qRgb(darkened(255, 4), darkened(128, 4), 0) & 0xFFFFFF);

  for (int expected : {3, 5}) {
    wnd.FormMouseWheel(-120);
    EXPECT_EQ(wnd.zoomBitmap()->Width(), expected);
  }
  EXPECT_EQ(wnd.lblXY->Caption(), QStringLiteral("X , Y:  10 , 10")) << "drawn again where it was";
}

TEST_F(Magnifier, TheWheelReadsThePagesBitmapAsItIsNowNotAsItWas) {
  wnd.showPixel(page.zoomBitmap(), 10, 10, 0, 0);
  // The page makes its working bitmap anew (after a crop, or undoing one)
  // and frees the old one.
  page.pBitmap = filled(40, 30, RGB(0, 0, 255));
  wnd.FormMouseWheel(120);
  EXPECT_EQ(wnd.lblSummary->Caption(), QStringLiteral("Sum:  0x0000FF"));
  EXPECT_EQ(zoomPixel(wnd, 0, 0), 0x0000FFu);
}

TEST_F(Magnifier, ItJumpsToTheSideAwayFromTheCursorOnlyOnceTheCursorComesNear) {
  wnd.setParent(&page.page, wnd.windowFlags());
  wnd.SetBounds(500, 400, wnd.Width(), wnd.Height());
  const int farLeft = 1000 - wnd.Width() - 20, farTop = 800 - wnd.Height() - 20;
  struct Case {
    QPoint cursor;
    bool force;
    QPoint expected;
  };
  const Case cases[] = {
      {{100, 100}, false, {500, 400}},    // outside its rows and columns: it stays
      {{600, 100}, false, {20, farTop}},  // in its columns; right half, upper half
      {{300, 700}, true, {farLeft, 20}},  // forced; left half, lower half
      {{100, 500}, false, {farLeft, 20}}, // outside its bands again: it stays
      {{800, 50}, false, {20, farTop}},   // in its columns
  };
  for (const Case& c : cases) {
    wnd.keepAwayFromCursor(c.cursor.x(), c.cursor.y(), c.force);
    EXPECT_EQ(QPoint(wnd.Left(), wnd.Top()), c.expected) << c.cursor.x() << "," << c.cursor.y();
  }
}

TEST_F(Magnifier, CtrlHidesItAndReleasingItShowsItOverThePickingPage) {
  ui().setCursor(QPoint(900, 700));
  wnd.showFor(10, 10, 0, 0);
  EXPECT_TRUE(wnd.isVisible());
  EXPECT_EQ(wnd.parentWidget(), &page.page);
  EXPECT_EQ(QPoint(wnd.Left(), wnd.Top()), QPoint(20, 20));
  EXPECT_EQ(wnd.lblSummary->Caption(), QStringLiteral("Sum:  0xFF8000"));

  ui().setKeyDown(VK_CONTROL);
  wnd.showFor(11, 10, 0, 0);
  EXPECT_FALSE(wnd.isVisible());
  ui().setKeyDown(VK_CONTROL, false);
  wnd.showFor(11, 10, 0, 0);
  EXPECT_TRUE(wnd.isVisible());
  EXPECT_EQ(wnd.lblXY->Caption(), QStringLiteral("X , Y:  11 , 10"));
}

TEST_F(Magnifier, ABlockThatFitsTheBoxStaysSharpALargerOneIsSmoothed) {
  // A checkerboard of black and white pixels.
  page.pBitmap = filled(400, 400, clWhite);
  for (int y = 0; y < 400; ++y)
    for (int x = (y & 1); x < 400; x += 2)
      page.pBitmap->Canvas()->SetPixels(x, y, clBlack);
  auto colours = [&] {
    const QImage shot = wnd.findChild<QWidget*>(QStringLiteral("pbScreen"))->grab().toImage();
    QSet<QRgb> seen;
    for (int y = 0; y < 50; y += 3) // above and left of the crosshair
      for (int x = 0; x < 50; ++x)
        seen.insert(shot.pixel(x, y) & 0xFFFFFF);
    return seen;
  };
  wnd.showPixel(page.pBitmap.get(), 200, 200, 0, 0);
  EXPECT_EQ(colours(), (QSet<QRgb>{0x000000u, 0xFFFFFFu}));
  saveShot(&wnd, QStringLiteral("magnifier"));

  for (int i = 0; i < 60; ++i) // 19 + 120 = 139: larger than the box
    wnd.FormMouseWheel(-120);
  EXPECT_GT(wnd.zoomBitmap()->Width(), 136);
  EXPECT_GT(colours().size(), 2) << "averaged";
}
