// Painting the canvas: the picture centred with the hatch around it (white
// in output form), the annotations in drawing order with the edited one and
// the grab handles on top, number badges, the marks of capture mode, the
// XOR overlays read back from the paint box, and the pacing of renders.
#include "tests/editor/InteractionFixture.h"

#include "annotation/uAnnotationCtrl.h"
#include "platform/vcl/BitmapMemory.h"
#include "tests/support/Shots.h"

namespace ol::test {
namespace {

constexpr QRgb kHatch = 0x0B0B0B;
constexpr QRgb kWhite = 0xFFFFFF;

class PaintTest : public InteractionTest {
protected:
  static QRgb pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }
  static QRgb canvasPixel(const TEditForm& page, int x, int y) { return pixel(page.pCanvasBmp->Image(), x, y); }
  // Opacity 0 blends at alpha 254 (the arithmetic of the opacity scale): a
  // shade of the background may show.
  static bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2;
  }
  // An opaque box of one colour (a TColor) over r.
  TQKShape* solidBox(TEditForm& page, TRect r, TColor colour) {
    TQKShape* a = addBox(page, r);
    a->getShapeObject()->setColor(colour);
    a->getShapeObject()->setOpacity(0);
    return a;
  }
};

TEST_F(PaintTest, ThePictureIsCentredWithTheOddPixelRightAndBelowAndHatchedAround) {
  auto page = shownPage(501, 301);
  const TPoint o = page->getCanvasOffset();
  const int boxW = page->pbScreen->width(), boxH = page->pbScreen->height();
  EXPECT_EQ(o.x, (boxW - 501) / 2);
  EXPECT_EQ(o.y, (boxH - 301) / 2);
  page->renderCanvas(true, false);
  const QImage picture = patternBitmap(501, 301)->Image();
  const TPoint inside[] = {{0, 0}, {500, 300}, {250, 150}};
  for (TPoint p : inside)
    EXPECT_EQ(canvasPixel(*page, p.x + o.x, p.y + o.y), pixel(picture, p.x, p.y));
  // Outside: the dark diagonal hatch on white, nothing else.
  int dark = 0, light = 0;
  for (int y = 0; y < o.y; ++y)
    for (int x = 0; x < boxW; ++x) {
      const QRgb c = canvasPixel(*page, x, y);
      ASSERT_TRUE(c == kHatch || c == kWhite) << x << "," << y;
      (c == kHatch ? dark : light) += 1;
    }
  EXPECT_GT(dark, 0);
  EXPECT_GT(light, dark);
  EXPECT_NE(canvasPixel(*page, o.x + 501, o.y + 10), pixel(picture, 500, 10)) << "right of the picture is outside";

  page->renderCanvas(false, false); // the output form
  for (TPoint p : {TPoint(0, 0), TPoint(o.x - 1, o.y + 5), TPoint(o.x + 501, o.y + 301)})
    EXPECT_EQ(canvasPixel(*page, p.x, p.y), kWhite);
}

// A render while a list picture's job still reads the canvas paints into
// pixels of its own; where those cannot be had, the render fails and the
// canvas keeps its last one, which is what the page paints: never a canvas
// of no pixels.
TEST_F(PaintTest, ACanvasWhosePixelsCannotBeRemadeWhileAJobReadsItKeepsItsLastRender) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  const TPoint o = page->getCanvasOffset();
  page->renderCanvas(true, false);
  const QImage reading = page->pCanvasBmp->Image(); // as a list picture's job holds it
  const QImage rendered = reading.copy();
  const qint64 canvasBytes = qint64(reading.bytesPerLine()) * reading.height();
  ol::vcl::setBitmapAllocationCheck([canvasBytes](qint64 bytes) { return bytes < canvasBytes; });
  EXPECT_THROW(page->renderCanvas(true, false), EOutOfResources);
  ol::vcl::setBitmapAllocationCheck({});
  ASSERT_TRUE(page->pCanvasBmp);
  ASSERT_FALSE(page->pCanvasBmp->Image().isNull());
  EXPECT_EQ(page->pCanvasBmp->Image(), rendered);
  page->pbScreen->repaint();
  const QImage picture = patternBitmap(640, 480)->Image();
  EXPECT_EQ(pixel(page->pbScreen->Buffer(), o.x + 320, o.y + 240), pixel(picture, 320, 240));
}

TEST_F(PaintTest, AnnotationsFollowTheDrawingOrderTheEditedOneAndTheHandlesComeLast) {
  auto page = shownPage();
  const TPoint o = page->getCanvasOffset();
  TQKShape* back = solidBox(*page, TRect(10, 10, 60, 60), 0x0000FF); // red
  solidBox(*page, TRect(40, 40, 90, 90), 0xFF0000);                  // blue
  const TPoint overlap(50 + o.x, 50 + o.y);
  page->renderCanvas(true, false);
  EXPECT_TRUE(near(canvasPixel(*page, overlap.x, overlap.y), 0x0000FF)) << "blue in front";
  page->bringToFront(back);
  page->renderCanvas(true, false);
  EXPECT_TRUE(near(canvasPixel(*page, overlap.x, overlap.y), 0xFF0000));
  page->sendToBack(back);

  // The one edited in place is drawn over all others.
  page->selectShape(back);
  page->edtAnnotationEdit->show();
  page->renderCanvas(true, false);
  EXPECT_TRUE(near(canvasPixel(*page, overlap.x, overlap.y), 0xFF0000));
  page->edtAnnotationEdit->hide();

  // Handles lie on top even where another annotation covers the corner.
  solidBox(*page, TRect(0, 0, 30, 30), 0x00FF00); // green over back's top-left handle
  page->renderCanvas(true, false);
  const TPoint corner(10 + o.x, 10 + o.y);
  EXPECT_FALSE(near(canvasPixel(*page, corner.x, corner.y), 0x00FF00));
  page->selectShape(nullptr);
  page->renderCanvas(true, false);
  EXPECT_TRUE(near(canvasPixel(*page, corner.x, corner.y), 0x00FF00));
}

TEST_F(PaintTest, BadgesOnlyWithTheOptionAndOnlyForAnnotationsWithANote) {
  auto page = shownPage();
  TQKShape* noted = solidBox(*page, TRect(100, 100, 160, 160), 0x0000FF);
  noted->setNumberVisible(true);
  TQKShape* unnoted = solidBox(*page, TRect(300, 100, 360, 160), 0x0000FF);
  unnoted->setNumberVisible(true);
  for (TShapeDescriptor& d : page->vShapes)
    if (d.pShape.get() == unnoted) d.pCtrl = nullptr;
  page->selectShape(nullptr);
  auto render = [&](bool numbers) {
    setOption("chkDisplayNumbers", numbers);
    page->renderCanvas(true, false);
    return page->pCanvasBmp->Image().copy();
  };
  const QImage off = render(false), on = render(true);
  const TPoint o = page->getCanvasOffset();
  auto differs = [&](TQKShape* a) {
    TRect r = a->getNumberObject()->getRect();
    for (int y = r.Top; y <= r.Bottom; ++y)
      for (int x = r.Left; x <= r.Right; ++x)
        if (off.pixel(x + o.x, y + o.y) != on.pixel(x + o.x, y + o.y)) return true;
    return false;
  };
  EXPECT_TRUE(differs(noted));
  EXPECT_FALSE(differs(unnoted));
}

TEST_F(PaintTest, InCaptureModeTheHoveredWindowIsFramedRedAndChosenOnesShowBright) {
  // Over the frozen screen the picture fills the canvas.
  auto probe = shownPage();
  const int w = probe->pbScreen->width(), h = probe->pbScreen->height();
  probe.reset();
  auto page = shownPage(w, h);
  ASSERT_EQ(page->getCanvasOffset(), TPoint(0, 0));
  page->bCaptureMode = true;
  page->nDimLevel = 40;
  useTool(&TMainEditor::btnWndSelector);
  ol::gdi::RegionHandle hover(CreateRectRgn(100, 100, 200, 150));
  page->hHoverRgn = hover;
  page->hSelectedRgn = CreateRectRgn(300, 300, 400, 400);
  page->renderCanvas(true, false);
  const QImage picture = patternBitmap(w, h)->Image();
  EXPECT_EQ(canvasPixel(*page, 100, 120), 0xFF0000u) << "the frame's left edge";
  EXPECT_EQ(canvasPixel(*page, 101, 120), 0xFF0000u) << "two pixels wide";
  EXPECT_NE(canvasPixel(*page, 102, 120), 0xFF0000u);
  EXPECT_EQ(canvasPixel(*page, 350, 350), pixel(picture, 350, 350)) << "chosen: undimmed";
  EXPECT_NE(canvasPixel(*page, 250, 250), pixel(picture, 250, 250)) << "elsewhere: dimmed";

  // With the pointer tool the chosen area is outlined and lightened instead.
  useTool(&TMainEditor::btnPointer);
  page->hHoverRgn = nullptr;
  page->renderCanvas(true, false);
  EXPECT_NE(canvasPixel(*page, 350, 350), pixel(picture, 350, 350));
  EXPECT_EQ(canvasPixel(*page, 360, 299), 0x000000u) << "the dotted outline above the area";
  page->bCaptureMode = false;
}

TEST_F(PaintTest, RubberBandsAndTheCrossHairAreXoredOverTheCopiedCanvasOnly) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  page->redraw();
  const QImage canvas = page->pCanvasBmp->Image().copy();
  auto screen = [&] { return page->pbScreen->Buffer(); };
  struct Case {
    const char* name;
    TEditForm::TCanvasOverlay overlay;
    QPoint on;  // a stretch of the band
    QPoint off; // a point away from it
  };
  const Case cases[] = {
      {"dotted rectangle", {TEditForm::okRect, TRect(100, 100, 300, 200), psDot}, QPoint(150, 100), QPoint(200, 150)},
      {"dotted line", {TEditForm::okLine, TRect(100, 300, 300, 300), psDot}, QPoint(150, 300), QPoint(150, 310)},
      {"dashed ellipse", {TEditForm::okEllipse, TRect(400, 100, 500, 200), psDash}, QPoint(450, 100), QPoint(450, 150)},
      {"cross-hair", {TEditForm::okCrossHair, TRect(333, 444, 333, 444), psSolid}, QPoint(10, 444), QPoint(10, 440)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page->setOverlay(c.overlay);
    const QImage shown = screen();
    // Along the band every pixel is the canvas's or its inverse; some are
    // inverted (the gaps of a dotted pen, or all of a solid white one).
    int inverted = 0;
    for (int dx = -20; dx <= 20; ++dx) {
      const QPoint p = c.on + QPoint(c.overlay.nKind == TEditForm::okEllipse ? dx / 4 : dx, 0);
      const QRgb under = pixel(canvas, p.x(), p.y()), now = pixel(shown, p.x(), p.y());
      ASSERT_TRUE(now == under || now == (under ^ 0xFFFFFF)) << p.x() << "," << p.y();
      inverted += now != under;
    }
    EXPECT_GT(inverted, 0);
    EXPECT_EQ(pixel(shown, c.off.x(), c.off.y()), pixel(canvas, c.off.x(), c.off.y()));
    EXPECT_EQ(page->pCanvasBmp->Image(), canvas) << "the canvas itself never holds the band";
  }
  page->setOverlay(TEditForm::TCanvasOverlay());
  for (const Case& c : cases)
    EXPECT_EQ(pixel(screen(), c.on.x(), c.on.y()), pixel(canvas, c.on.x(), c.on.y()));
}

TEST_F(PaintTest, RendersWaitForTheAnnotationsExceptDuringACanvasDrag) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  addBox(*page, TRect(10, 10, 20, 20));
  addBox(*page, TRect(30, 10, 40, 20));
  addBox(*page, TRect(50, 10, 60, 20));
  clock.vSleeps.clear();
  page->renderCanvas(true, false);
  EXPECT_EQ(clock.vSleeps, std::vector<uint32_t>({6}));
  clock.vSleeps.clear();
  press(*page, TPoint(300, 300));
  moveTo(*page, TPoint(320, 320));
  moveTo(*page, TPoint(340, 340));
  page->renderCanvas(true, false);
  EXPECT_TRUE(clock.vSleeps.empty()) << "no waiting while the mouse drags";
  release(*page, TPoint(340, 340));
}

TEST_F(PaintTest, AColourPickSeesAnnotationsOpaqueAndNoHatch) {
  auto page = shownPage();
  TQKShape* a = addBox(*page, TRect(10, 10, 60, 60));
  a->getShapeObject()->setColor(0x0000FF);
  a->getShapeObject()->setOpacity(60);
  const TPoint o = page->getCanvasOffset();
  page->renderCanvas(true, false);
  EXPECT_FALSE(near(canvasPixel(*page, 30 + o.x, 30 + o.y), 0xFF0000)) << "translucent on the screen";
  page->renderCanvas(false, true);
  EXPECT_TRUE(near(canvasPixel(*page, 30 + o.x, 30 + o.y), 0xFF0000));
  EXPECT_EQ(canvasPixel(*page, 0, 0), kWhite);
  EXPECT_EQ(a->getShapeObject()->getOpacity(), 60) << "given back after the drawing";
}

TEST_F(PaintTest, ADragRendersOnlyWhereTheObjectGoesAndGetsTheSamePixelsAsAWholeRender) {
  for (const char* name : {"chkDisplayAnnotations", "chkDisplayCalloutLines", "chkDisplayNumbers", "chkDisplayShadows"})
    setOption(name, true);
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  // Annotations of every tool around and over the one dragged, some above
  // it in the drawing order.
  using Tool = TToolButton* TMainEditor::*;
  const Tool tools[] = {&TMainEditor::btnTextShape, &TMainEditor::btnTextLine, &TMainEditor::btnText,
                        &TMainEditor::btnRectHightlight, &TMainEditor::btnLine};
  TQKShape* dragged = nullptr;
  for (int i = 0; i < 30; ++i) {
    useTool(tools[i % 5]);
    const int x = 120 + (i % 6) * 60, y = 120 + (i / 6) * 50;
    TQKShape* a = page->createAnnotationFromTool(TRect(x, y, x + 70, y + 45), false);
    if (i == 15) dragged = a; // a shape with its text and callout line
  }
  useTool(&TMainEditor::btnPointer);
  page->selectShape(dragged);
  const TRect start = dragged->getShapeObject()->getRect();
  const TPoint grip(start.Left + 5, start.Bottom - 5);
  press(*page, grip);
  const QPoint marker(2, 2); // far from the drag: only a whole render repaints it
  int incremental = 0;
  for (int step = 1; step <= 6; ++step) {
    SCOPED_TRACE(step);
    markCanvas(*page, marker);
    moveTo(*page, TPoint(grip.x + 9 * step, grip.y + 7 * step));
    incremental += keptMarkerAndMatchesAWholeRender(*page, marker);
    if (HasFailure()) break;
  }
  EXPECT_GE(incremental, 4) << "after the first fast render, drags render only where they go";
  release(*page, TPoint(grip.x + 42, grip.y + 42));
}

TEST_F(PaintTest, TheSelectionFrameVeilsItsAreaWithWhiteAndShowsItsHandles) {
  auto page = shownPage();
  const TPoint o = page->getCanvasOffset();
  page->pSelection = page->createSelectionFrame(TRect(100, 100, 300, 200), false);
  page->renderCanvas(true, false);
  const QImage picture = patternBitmap(640, 480)->Image();
  const QRgb under = pixel(picture, 200, 150), veiled = canvasPixel(*page, 200 + o.x, 150 + o.y);
  // White at 45 % opacity over the picture (alpha 140 of 255).
  for (int shift : {0, 8, 16}) {
    const int u = (under >> shift) & 0xFF, v = (veiled >> shift) & 0xFF;
    EXPECT_NEAR(v, u + (255 - u) * 140 / 255, 2);
  }
  EXPECT_EQ(canvasPixel(*page, 50 + o.x, 50 + o.y), pixel(picture, 50, 50)) << "outside the frame";
  // A handle at each corner: its white inside and dark edge.
  const QRgb corner = canvasPixel(*page, 300 + o.x, 200 + o.y);
  EXPECT_TRUE(corner == kWhite || corner == 0x333333u) << std::hex << corner;
}

TEST_F(PaintTest, APageOnItsOwnShowsTheFaceOfItsToolColumn) {
  auto page = shownPage(300, 200);
  const QImage shot = page->grab().toImage();
  saveShot(shot, QStringLiteral("page-on-its-own"));
  // The column holds no panel while nothing is selected; below the panels
  // it holds when something is, it is bare too.
  ASSERT_FALSE(page->pnlTools->isHidden());
  ASSERT_EQ(page->pnlTools->width(), 96);
  const QRect column = page->pnlTools->geometry();
  const QColor face = page->palette().color(QPalette::Window);
  for (const QPoint p : {column.center(), QPoint(column.left() + 2, column.bottom() - 2), column.topRight()}) {
    ASSERT_EQ(page->pnlTools->childAt(page->pnlTools->mapFrom(page.get(), p)), nullptr);
    EXPECT_EQ(QColor(shot.pixel(p)), face) << p.x() << "," << p.y();
  }
}

} // namespace
} // namespace ol::test
