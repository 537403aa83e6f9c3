// The shape part: opacity to alpha, rectangles and ellipses with and without
// shadows, freehand drawings with eraser holes, blended and fixed pictures,
// handles per type, and the checks on sizes that may come from a file.
#include "tests/annotation/AnnotationFixture.h"

#include "platform/vcl/SysUtils.h"
#include "tests/support/TestUtil.h"

#include <climits>
#include <limits>

namespace ol::test {
namespace {

// Fixture for the shape tests: it builds an annotation whose text and line are hidden, so the
// pixels a test reads come from the shape. The annotation starts unselected; a test that needs
// handles or the dotted frame selects it itself.
class ShapePart : public AnnotationTest {
protected:
  // A shape alone, not selected.
  std::unique_ptr<TQKShape> shapeOnly(TRect r, uint8_t type, bool filled = true) {
    // The text and the line are switched off in the settings before the annotation is built, not
    // afterwards, so they are hidden from its first draw on.
    TAnnotationSettings s = defaultSettings(r);
    s.text.bVisible = false;
    s.line.bVisible = false;
    s.shape.nShapeType = type;
    s.shape.bFilled = filled;
    return make(s);
  }
};

// The expected colour of c laid over a white page. Each channel goes through the blendChannel of
// the drawing code with 255 as the destination, so its rounding is shared rather than repeated
// here. The result has no alpha byte and can be compared directly with rgbAt.
QRgb blendOverWhite(QRgb c, int alpha) {
  const auto ch = [&](int v) { return static_cast<QRgb>(ol::gdi::blendChannel(static_cast<unsigned>(v), 255, alpha)); };
  return (ch(qRed(c)) << 16) | (ch(qGreen(c)) << 8) | ch(qBlue(c));
}

// Checks the table from 0 to 100 against an integer formula, then repeats the special values as
// literals, so that an error in the formula cannot hide one in the conversion.
TEST(ShapeOpacity, AlphaIsTheExtendedPrecisionProduct) {
  for (int n = 0; n <= 100; ++n) {
    int expected = (100 - n) * 255 / 100;
    // 255 * k / 100 is whole just when k is a multiple of 20, and there the conversion yields one
    // less. Opacity 60 leaves k = 40 and a product of 102, so the alpha is 101. At n = 100 the
    // product is 0 and stays 0.
    if ((100 - n) % 20 == 0 && n != 100) expected -= 1; // products just below a whole number
    EXPECT_EQ(TShapeObject::opacityToAlpha(n), expected) << n;
  }
  EXPECT_EQ(TShapeObject::opacityToAlpha(0), 254);
  EXPECT_EQ(TShapeObject::opacityToAlpha(20), 203);
  EXPECT_EQ(TShapeObject::opacityToAlpha(40), 152);
  EXPECT_EQ(TShapeObject::opacityToAlpha(60), 101);
  EXPECT_EQ(TShapeObject::opacityToAlpha(80), 50);
  EXPECT_EQ(TShapeObject::opacityToAlpha(100), 0);
  // Values outside 0..100 (from a file) stay a valid alpha.
  EXPECT_EQ(TShapeObject::opacityToAlpha(-28), 255);
  // 100 - 127 is negative, and the product is held at 0. In the same way -28 gives 128 * 255 / 100
  // = 326, which is held at 255.
  EXPECT_EQ(TShapeObject::opacityToAlpha(127), 0);
  // The extremes of a 32-bit value: nothing wraps round.
  EXPECT_EQ(TShapeObject::opacityToAlpha(std::numeric_limits<int>::min()), 255);
  // 100 - n is 2147483649 here, two more than an int can hold, so the subtraction has to be wider
  // than 32 bits or come after a range check.
  EXPECT_EQ(TShapeObject::opacityToAlpha(std::numeric_limits<int>::min() + 99), 255);
  // The difference still fits an int at this end, but multiplying it by 255 does not.
  EXPECT_EQ(TShapeObject::opacityToAlpha(std::numeric_limits<int>::max()), 0);
}

// A shape built from the page alone, without settings, is read back through exportSettings, so
// this fixes both the constructor's defaults and their way into the settings.
TEST_F(ShapePart, NewShapeHasItsDefaults) {
  TQKShape a(&page);
  TAnnotationSettings s;
  a.exportSettings(s);
  EXPECT_EQ(s.shape.color, 0x008000);
  EXPECT_TRUE(s.shape.bFilled);
  EXPECT_EQ(s.shape.nShapeType, 0);
  EXPECT_EQ(s.shape.nOpacity, 60);
  EXPECT_EQ(a.getShapeObject()->getGrabMask(), 255);
  EXPECT_EQ(s.line.nPenWidth, 1);
  EXPECT_EQ(s.line.color, clRed);
  EXPECT_EQ(s.text.nFontSize, 11);
  EXPECT_EQ(s.text.nSnapping, 4);
  EXPECT_EQ(s.text.strFontName, QStringLiteral("Arial"));
  EXPECT_EQ(s.nNumberPosition, 1);
  EXPECT_TRUE(s.bVisible);
  EXPECT_FALSE(s.bSelected);
}

// Types 3 and 5 have no handles. For the others grabAt returns the handle's index, 0 at the top
// left and 4 at the bottom right, and -1 where there is none.
TEST_F(ShapePart, HandlesPerType) {
  for (uint8_t type = 0; type <= 5; ++type) {
    auto a = shapeOnly(TRect(100, 100, 200, 160), type);
    const bool resizable = type != 3 && type != 5;
    EXPECT_EQ(a->getShapeObject()->getGrabMask(), resizable ? 255 : 0) << int(type);
    EXPECT_EQ(a->grabAt(200, 160), resizable ? 4 : -1) << int(type);
    // A resize cursor over a handle; only the hand over a shape without them.
    EXPECT_EQ(a->getCursor(a->grabAt(200, 160), 200, 160), resizable ? crSizeNWSE : crHandPoint) << int(type);
    // 85 is binary 01010101, which keeps the even handles. The top left one, number 0, still
    // answers and the middle of the top edge no longer does. Types 3 and 5 gain no handle from a
    // mask that is set on them.
    a->getShapeObject()->setGrabMask(85);
    EXPECT_EQ(a->grabAt(150, 100), -1);
    EXPECT_EQ(a->grabAt(100, 100), resizable ? 0 : -1);
  }
}

TEST_F(ShapePart, TypeNoneDrawsOnlyItsFrameAndHandles) {
  auto a = shapeOnly(TRect(20, 20, 80, 60), 2);
  auto canvas = solidBitmap(120, 100, 0x404040);
  // A deep copy, so that drawing into the canvas cannot change the picture it is compared with.
  const QImage blank = canvas->Image().copy();
  a->draw(canvas->Canvas(), canvas->Canvas(), false, true);
  EXPECT_EQ(canvas->Image(), blank);
  a->setSelected(true);
  a->setActiveObject(a->getShapeObject());
  a->draw(canvas->Canvas(), canvas->Canvas(), false, true);
  EXPECT_EQ(rgbAt(*canvas, 20, 18), 0xFFFFFFu) << "inside the corner handle";
  EXPECT_EQ(rgbAt(*canvas, 16, 20), 0x333333u) << "its outline";
  // The frame is dotted, so the test counts grey pixels along the top edge and asks for more than
  // ten instead of relying on where the dots fall.
  int frame = 0;
  for (int x = 30; x < 70; ++x)
    frame += rgbAt(*canvas, x, 20) == 0x808080;
  EXPECT_GT(frame, 10) << "the dotted frame";
  EXPECT_EQ(rgbAt(*canvas, 50, 40), 0x404040u) << "nothing inside";
  EXPECT_EQ(a->getShapeObject()->getGrabMask(), 255);
}

// The shadow needs both a slow draw and shadows switched on; the three cases take away neither,
// the first and the second condition. The fill and the outline must be the same in all of them.
TEST_F(ShapePart, FilledRectangleWithAndWithoutShadow) {
  struct Case {
    bool fast, shadows, shadowDrawn;
  };
  for (const Case& c : {Case{false, true, true}, Case{true, true, false}, Case{false, false, false}}) {
    auto a = shapeOnly(TRect(80, 60, 20, 20), 0); // inverted, drawn normalised
    auto canvas = solidBitmap(120, 100);
    auto background = solidBitmap(120, 100);
    a->draw(canvas->Canvas(), background->Canvas(), c.fast, c.shadows);
    // 101 is the alpha for opacity 60.
    EXPECT_EQ(rgbAt(*canvas, 50, 40), blendOverWhite(0x008000, 101));
    EXPECT_EQ(rgbAt(*canvas, 20, 20), 0x000000u) << "the outline, over the fill";
    EXPECT_EQ(rgbAt(*canvas, 80, 60), 0x000000u) << "right and bottom edges included";
    EXPECT_EQ(rgbAt(*canvas, 21, 21), blendOverWhite(0x008000, 101)) << "the outline is one pixel";
    // The shadow fades outwards: strength 144 one pixel past the right edge at 80, and 32 three
    // pixels below the bottom edge at 60.
    EXPECT_EQ(rgbAt(*canvas, 81, 40), c.shadowDrawn ? greyOverWhite(144) : 0xFFFFFFu);
    EXPECT_EQ(rgbAt(*canvas, 50, 63), c.shadowDrawn ? greyOverWhite(32) : 0xFFFFFFu);
  }
}

TEST_F(ShapePart, AFullyTransparentFilledShapeStillShowsItsOutline) {
  // Opacity 100: nothing of the fill, the whole outline; the rectangle's
  // and the ellipse's alike.
  for (uint8_t type : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(type));
    TAnnotationSettings s = defaultSettings(TRect(20, 20, 81, 61));
    s.text.bVisible = s.line.bVisible = false;
    s.shape.nShapeType = type;
    s.shape.nOpacity = 100;
    // A TColor keeps red in its low byte, so this is red and rgbAt reports it as 0xFF0000.
    s.shape.frameColor = 0x0000FF;
    auto clear = make(s);
    auto canvas = solidBitmap(120, 100);
    clear->draw(canvas->Canvas(), canvas->Canvas(), false, false);
    EXPECT_EQ(rgbAt(*canvas, 50, 40), 0xFFFFFFu) << "no fill";
    // The ellipse's outline begins one pixel further in than the rectangle's at mid-height, at 21
    // instead of 20, while both touch row 20 at the top.
    const TPoint leftEdge(type == 0 ? 20 : 21, 40), topEdge(50, 20);
    EXPECT_EQ(rgbAt(*canvas, leftEdge.x, leftEdge.y), 0xFF0000u);
    EXPECT_EQ(rgbAt(*canvas, topEdge.x, topEdge.y), 0xFF0000u);
    EXPECT_EQ(rgbAt(*canvas, leftEdge.x + 2, leftEdge.y), 0xFFFFFFu) << "one pixel wide";
    // Beside it the same shape at opacities 60 and 0, on a dark picture, for
    // a person to look at.
    auto sheet = solidBitmap(360, 100, 0x303030);
    // The passes use opacities 100, 50 and 0 and move the shape 120 pixels right each time. The
    // third ends at x = 341, inside the 360 wide sheet. Nothing is asserted about this picture.
    for (int i = 0; i < 3; ++i) {
      s.shape.nOpacity = 100 - 50 * i;
      s.shape.rect = TRect(20 + 120 * i, 20, 101 + 120 * i, 81);
      make(s)->draw(sheet->Canvas(), sheet->Canvas(), false, true);
    }
    sheet->Image().save(testOutputPath(QStringLiteral("shape-outline-%1.png").arg(type)));
  }
}

TEST_F(ShapePart, AFilledShapeAtTheEndOfTheCoordinatesDrawsNothingAndNothingWraps) {
  for (uint8_t type : {uint8_t(0), uint8_t(1)}) {
    // The bottom edge lies one below the largest int, so adding an outline or shadow margin to it
    // without a check would overflow.
    auto a = shapeOnly(TRect(100, INT_MAX - 40, 200, INT_MAX - 1), type);
    auto canvas = solidBitmap(300, 200);
    const QImage before = canvas->Image().copy();
    ASSERT_NO_THROW(a->draw(canvas->Canvas(), canvas->Canvas(), false, true)) << int(type);
    EXPECT_EQ(canvas->Image(), before) << int(type);
    // The extent reaches further down than the rectangle and is held at INT_MAX. A sum that
    // wrapped would turn negative and put Bottom above Top.
    const TRect e = a->getExtentRect();
    EXPECT_GE(e.Bottom, e.Top) << "the extent does not wrap round";
    EXPECT_EQ(e.Bottom, INT_MAX);
  }
}

TEST_F(ShapePart, AHugeFilledShapeWorksOnlyOnWhatLandsOnThePage) {
  // 20000 x 20000 around a 200 x 150 page: what shows is the page tinted
  // throughout, and the scratch pictures are no larger than the page.
  for (uint8_t type : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(type));
    auto a = shapeOnly(TRect(-10000, -10000, 10000, 10000), type);
    auto canvas = solidBitmap(200, 150);
    ASSERT_NO_THROW(a->draw(canvas->Canvas(), canvas->Canvas(), false, true));
    for (const TPoint p : {TPoint(0, 0), TPoint(199, 149), TPoint(100, 75)})
      EXPECT_EQ(rgbAt(*canvas, p.x, p.y), blendOverWhite(0x008000, 101)) << p.x << "," << p.y;
    // pWorkBitmap is the scratch picture left behind by the draw. It may be null if the shape
    // needed none, which counts as size 0.
    EXPECT_LE(pWorkBitmap ? pWorkBitmap->Width() : 0, 200);
    EXPECT_LE(pWorkBitmap ? pWorkBitmap->Height() : 0, 150);
  }
  // A full-height rectangle on a tall page keeps no page-sized scratch
  // picture beyond the rectangle itself.
  auto tall = shapeOnly(TRect(10, -5, 30, 4005), 0);
  // This local page hides the fixture's member of the same name for the rest of the test. The
  // shape runs past it at both ends, from -5 to 4005, and row 3999 is its last.
  auto page = solidBitmap(60, 4000);
  tall->draw(page->Canvas(), page->Canvas(), false, false);
  EXPECT_EQ(rgbAt(*page, 20, 3999), blendOverWhite(0x008000, 101));
  // Columns 10 to 30 with both edges included make 21, although the page is 60 wide. A scratch
  // picture left wider by the shapes above would fail here as well.
  EXPECT_LE(pWorkBitmap->Width(), 21);
  EXPECT_LE(pWorkBitmap->Height(), 4000);
}

// Runs through the four combinations of bNoFrame and selection. bNoFrame thins the outline from
// two pixels to one and also suppresses the dotted frame of a selected shape.
TEST_F(ShapePart, UnfilledRectangleOutlineAndThePrintPreviewsThinOne) {
  for (bool noFrame : {false, true})
    for (bool selected : {false, true}) {
      auto a = shapeOnly(TRect(20, 20, 80, 60), 0, false);
      TAnnotationSettings s;
      a->exportSettings(s);
      s.shape.frameColor = clRed;
      a->importSettings(s);
      a->getShapeObject()->bNoFrame = noFrame;
      a->setSelected(selected);
      auto canvas = solidBitmap(120, 100);
      a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
      // Column 50 between rows 10 and 29 crosses the top edge alone, so the number of red pixels
      // is the outline's thickness. It is checked just for unselected shapes, as the selection
      // frame is drawn along the same edge.
      int red = 0;
      for (int y = 10; y < 30; ++y)
        red += rgbAt(*canvas, 50, y) == 0xFF0000;
      int grey = 0;
      for (int x = 22; x < 78; ++x)
        grey += rgbAt(*canvas, x, 20) == 0x808080;
      if (!selected) {
        EXPECT_EQ(red, noFrame ? 1 : 2) << "outline width";
      }
      EXPECT_EQ(grey > 10, selected && !noFrame) << "dotted selection frame";
      EXPECT_EQ(rgbAt(*canvas, 50, 40), 0xFFFFFFu);
    }
}

TEST_F(ShapePart, FilledEllipseWithItsSoftShadow) {
  // The second pass, without shadows, must leave the same pixels white. That shows the greys of
  // the first pass belong to the shadow and not to a softened edge of the ellipse.
  for (bool shadows : {true, false}) {
    auto a = shapeOnly(TRect(20, 20, 81, 61), 1);
    auto canvas = solidBitmap(120, 100);
    auto background = solidBitmap(120, 100);
    a->draw(canvas->Canvas(), background->Canvas(), false, shadows);
    EXPECT_EQ(rgbAt(*canvas, 50, 40), blendOverWhite(0x008000, 101));
    EXPECT_EQ(rgbAt(*canvas, 20, 20), 0xFFFFFFu) << "outside the ellipse";
    EXPECT_EQ(rgbAt(*canvas, 21, 40), 0x000000u) << "the outline at its leftmost point, over the fill";
    EXPECT_EQ(rgbAt(*canvas, 22, 40), blendOverWhite(0x008000, 101));
    // Right of the ellipse's widest point: crescents 1, 2 and 3 pixels out,
    // each tinted over the background, the nearest last.
    EXPECT_EQ(rgbAt(*canvas, 81, 40), shadows ? greyOverWhite(120) : 0xFFFFFFu);
    EXPECT_EQ(rgbAt(*canvas, 82, 40), shadows ? greyOverWhite(80) : 0xFFFFFFu);
    EXPECT_EQ(rgbAt(*canvas, 83, 40), shadows ? greyOverWhite(40) : 0xFFFFFFu);
    // The shadow ends after three pixels.
    EXPECT_EQ(rgbAt(*canvas, 84, 40), 0xFFFFFFu);
  }
}

TEST_F(ShapePart, UnfilledEllipseIsATwoPixelRing) {
  auto a = shapeOnly(TRect(20, 20, 81, 61), 1, false);
  auto canvas = solidBitmap(120, 100);
  a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
  // Row 40 passes through the middle and meets the ring twice. Pure black alone is counted, so a
  // softened edge pixel would lower the number.
  int dark = 0;
  for (int x = 15; x < 90; ++x)
    dark += rgbAt(*canvas, x, 40) == 0;
  EXPECT_EQ(dark, 4); // two pixels on each side
  EXPECT_EQ(rgbAt(*canvas, 50, 40), 0xFFFFFFu);
}

// A red pen stroke, 5 wide, across row 15, then a stroke 9 wide down column 50 that cuts a hole
// into it. The order matters, since the second has to land on the first. The points stay the same
// whatever bounds are passed, so a test can pair them with impossible ones.
TDrawing strokes(TRect bounds) {
  TDrawing d;
  d.rect = bounds;
  d.vInks.push_back(TInk{clRed, 5, 0, {{0, 15}, {99, 15}}});
  d.vInks.push_back(TInk{0xFBFBFB, 9, 2, {{50, 0}, {50, 29}}});
  return d;
}

TEST_F(ShapePart, FreehandStrokesAreCopiedWithoutTheKeyAndErasedPartsAreHoles) {
  auto a = shapeOnly(TRect(10, 10, 110, 40), 3);
  a->getShapeObject()->setDrawing(strokes(TRect(0, 0, 100, 30)));
  ASSERT_TRUE(a->getShapeObject()->getDrawingBitmap());
  EXPECT_EQ(a->getShapeObject()->getDrawingBitmap()->Width(), 100);
  auto canvas = solidBitmap(140, 80, 0xFF0000); // blue
  a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
  // The annotation starts at (10, 10), so canvas (30, 25) is drawing point (20, 15), on the pen
  // stroke. Canvas (60, 25) is (50, 15), where the second stroke crosses it, and (30, 15) is (20,
  // 5), above the pen.
  EXPECT_EQ(rgbAt(*canvas, 30, 25), 0xFF0000u) << "pen";
  EXPECT_EQ(rgbAt(*canvas, 90, 25), 0xFF0000u) << "pen";
  EXPECT_EQ(rgbAt(*canvas, 60, 25), 0x0000FFu) << "erased: a hole";
  EXPECT_EQ(rgbAt(*canvas, 30, 15), 0x0000FFu) << "background of the drawing";
  EXPECT_EQ(a->getShapeObject()->getDrawing().rect, TRect(0, 0, 100, 30)) << "painting changes no bounds";
}

TEST_F(ShapePart, FreehandCopyStaysWithinItsBitmap) {
  // A stored rectangle larger than the drawing copies only the drawing.
  auto a = shapeOnly(TRect(10, 10, 300, 300), 3);
  a->getShapeObject()->setDrawing(strokes(TRect(0, 0, 100, 30)));
  auto canvas = solidBitmap(320, 320, 0xFF0000);
  a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 320; ++x)
      if (x >= 110 || y >= 40) {
        // The 100 x 30 drawing placed at (10, 10) ends before column 110 and row 40. Everything
        // beyond must keep the page colour, although the annotation's rectangle reaches to 300.
        ASSERT_EQ(rgbAt(*canvas, x, y), 0x0000FFu) << x << "," << y;
      }
}

TEST_F(ShapePart, DrawingBoundsFromAFileAreChecked) {
  struct Case {
    TRect bounds;
    bool bitmap;
  };
  // Empty or inverted bounds give no bitmap, and a side may be 65535 long but not 65536. The
  // bounds from -2147483647 to 2147483647 are 4294967294 wide, which a 32-bit subtraction would
  // turn into -2.
  const Case cases[] = {
      {TRect(0, 0, 100, 30), true},
      {TRect(0, 0, 0, 30), false},
      {TRect(0, 0, 100, -5), false},
      {TRect(50, 0, 10, 30), false},
      {TRect(0, 0, 65535, 30), true},
      {TRect(0, 0, 65536, 1), false},
      {TRect(-2147483647, 0, 2147483647, 4), false},
      {TRect(0, 0, 40000, 40000), true}, // only the part shown gets a bitmap
  };
  for (const Case& c : cases) {
    auto a = shapeOnly(TRect(10, 10, 110, 40), 3);
    TAnnotationSettings s;
    a->exportSettings(s);
    s.shape.drawing = strokes(c.bounds);
    ASSERT_NO_THROW(a->importSettings(s));
    EXPECT_EQ(a->getShapeObject()->getDrawingBitmap() != nullptr, c.bitmap) << c.bounds.Left << " " << c.bounds.Right;
    auto canvas = solidBitmap(50, 50);
    // Bounds that were refused leave the annotation without a bitmap, and drawing it must cope
    // with that.
    ASSERT_NO_THROW(a->draw(canvas->Canvas(), canvas->Canvas(), false, false));
  }
}

TEST_F(ShapePart, NoStrokesNoDrawing) {
  auto a = shapeOnly(TRect(10, 10, 110, 40), 3);
  a->getShapeObject()->setDrawing(strokes(TRect(0, 0, 100, 30)));
  TAnnotationSettings s;
  a->exportSettings(s);
  // The bounds stay valid and just the strokes go. Importing has to drop the bitmap made for the
  // earlier strokes, or they would still be painted.
  s.shape.drawing.vInks.clear();
  a->importSettings(s);
  EXPECT_EQ(a->getShapeObject()->getDrawingBitmap(), nullptr);
  auto canvas = solidBitmap(140, 80);
  const QImage blank = canvas->Image().copy();
  a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
  EXPECT_EQ(canvas->Image(), blank);
}

// What a freehand drawing shows at rect when its whole shown part is one
// bitmap: the strokes painted over the key colour and copied without it.
QImage drawingAsAWhole(TRect rect, const TDrawing& drawing, TSize shown, TSize canvasSize) {
  auto canvas = solidBitmap(canvasSize.cx, canvasSize.cy);
  // A shown part without area has nothing to copy, so the untouched white canvas is the expected
  // picture.
  if (shown.cx <= 0 || shown.cy <= 0) return canvas->Image().copy();
  auto whole = solidBitmap(shown.cx, shown.cy, clDrawingKey);
  // The drawing is painted from a copy, so nothing drawDrawing does to its argument reaches the
  // caller's.
  TDrawing strokes = drawing;
  drawDrawing(whole->Canvas(), strokes, true, 0, 0);
  TransparentBlt(canvas->Canvas()->Handle(), rect.Left, rect.Top, shown.cx, shown.cy, whole->Canvas()->Handle(), 0, 0,
                 shown.cx, shown.cy, clDrawingKey);
  return canvas->Image().copy();
}

TEST_F(ShapePart, AFreehandBitmapHoldsOnlyWhatItsStrokesReachOfTheShownPart) {
  // Strokes declared over a huge area (as a file may declare them) paint
  // what they always did, from a bitmap no larger than the strokes reach
  // inside the part of the drawing the annotation shows.
  const TInk pen{clRed, 5, 0, {{30, 40}, {90, 45}, {60, 110}}};
  const TInk eraser{clDrawingKey, 9, 2, {{0, 0}, {16000, 16000}}};
  struct Case {
    const char* name;
    TRect rect; // where the annotation is, and so how much of it shows
    std::vector<TInk> inks;
    TRect cover; // the bitmap's place in the drawing
  };
  // The pen's points span 30 to 90 and 40 to 110. The cover adds 6 pixels on every side, and its
  // right and bottom are exclusive: 30 - 6 = 24 and 90 + 6 + 1 = 97. In the third case the shown
  // part, 70 x 60, cuts it. In the fourth just 10 x 10 shows, which ends before 24, so the cover
  // is empty.
  const Case cases[] = {
      {"strokes near the corner", TRect(20, 10, 420, 310), {pen}, TRect(24, 34, 97, 117)},
      {"an eraser across it all adds nothing", TRect(20, 10, 420, 310), {pen, eraser}, TRect(24, 34, 97, 117)},
      {"the part shown cuts the strokes", TRect(20, 10, 90, 70), {pen}, TRect(24, 34, 70, 60)},
      {"strokes outside the part shown", TRect(20, 10, 30, 30), {pen}, TRect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDrawing huge;
    huge.rect = TRect(0, 0, 16384, 16383);
    huge.vInks = c.inks;
    auto a = shapeOnly(c.rect, 3);
    a->getShapeObject()->setDrawing(huge);
    const TBitmap* bitmap = a->getShapeObject()->getDrawingBitmap();
    EXPECT_EQ(a->getShapeObject()->getDrawingCover(), c.cover);
    if (c.cover.IsEmpty()) {
      EXPECT_EQ(bitmap, nullptr);
    } else {
      ASSERT_NE(bitmap, nullptr);
      EXPECT_EQ(TSize(bitmap->Width(), bitmap->Height()), TSize(c.cover.Width(), c.cover.Height()));
    }
    auto canvas = solidBitmap(440, 330);
    a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
    // The small bitmap must give the same pixels as one covering the whole shown part, so a cover
    // that is too tight or placed wrongly shows up here.
    EXPECT_EQ(canvas->Image(), drawingAsAWhole(c.rect, huge, TSize(c.rect.Width(), c.rect.Height()), TSize(440, 330)));
  }
}

TEST_F(ShapePart, AFreehandRectangleOfAnotherSizeShowsItsPartOfTheDrawing) {
  TDrawing d;
  d.rect = TRect(0, 0, 100, 100);
  d.vInks.push_back(TInk{clRed, 3, 0, {{10, 10}, {90, 90}}});
  // A smaller rectangle cuts the drawing and does not scale it: of 100 x 100 just the top left 40
  // x 40 shows.
  auto a = shapeOnly(TRect(0, 0, 40, 40), 3);
  a->getShapeObject()->setDrawing(d);
  auto canvas = solidBitmap(120, 120);
  a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
  const TPoint onTheLineFar{80, 80};
  EXPECT_EQ(rgbAt(*canvas, onTheLineFar.x, onTheLineFar.y), 0xFFFFFFu) << "not shown yet";
  // The bitmap holds no more than the shown part, so a larger rectangle needs it made anew.
  // Without that the point (80, 80) on the diagonal would stay white.
  a->getShapeObject()->setRect(TRect(0, 0, 100, 100));
  a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
  EXPECT_EQ(rgbAt(*canvas, onTheLineFar.x, onTheLineFar.y), 0xFF0000u) << "shown once the rectangle has room";
}

TEST_F(ShapePart, DrawingWorkCountsTheBitmapAndThePenOnIt) {
  TAnnotationSettings s = defaultSettings(TRect(0, 0, 1000, 1000));
  s.shape.drawing.rect = TRect(0, 0, 1000, 1000);
  s.shape.drawing.vInks = {TInk{clRed, 1, 0, {{0, 0}, {999, 0}}}};
  const qint64 thin = TShapeObject::drawingWork(s.shape);
  // The bitmap: the stroke's reach, 1000 wide and 4 high, and two segments.
  EXPECT_GE(thin, 1000 * 4);
  // The ceiling is 4000 + 128 + 2000 = 6128: the bitmap, 64 for each of two segments, and twice
  // the thousand pixels of a pen one wide.
  EXPECT_LT(thin, 1000 * 4 + 2 * 64 + 2 * 1000);
  s.shape.drawing.vInks[0].nWidth = 200;
  EXPECT_GT(TShapeObject::drawingWork(s.shape), qint64(1000) * 200 + thin) << "a wide pen paints more";
  // Going back and forth a thousand times over the part shown.
  TInk many{clRed, 25, 0, {}};
  // Even points lie at x = 0 and odd ones at 999, which makes 999 legs of about 1000 pixels, each
  // 25 wide. That is at least 24975000 pixels painted on a drawing of 1000 x 1000, so the work
  // must count painting over the same place again.
  for (int i = 0; i < 1000; ++i)
    many.vPoints.push_back({static_cast<int16_t>(i % 2 ? 999 : 0), static_cast<int16_t>(i)});
  s.shape.drawing.vInks = {many};
  EXPECT_GT(TShapeObject::drawingWork(s.shape), qint64(999) * 1000 * 25);
  // Nothing shown, nothing to do.
  s.shape.rect = TRect(0, 0, 0, 0);
  EXPECT_EQ(TShapeObject::drawingWork(s.shape), 0);
}

TEST_F(ShapePart, BlendedPictureIsStretchedAndBlendedByOpacity) {
  TBitmap picture;
  picture.SetSize(2, 2);
  picture.Canvas()->SetPixels(0, 0, clRed);
  picture.Canvas()->SetPixels(1, 0, clBlue);
  picture.Canvas()->SetPixels(0, 1, clLime);
  picture.Canvas()->SetPixels(1, 1, clBlack);
  TAnnotationSettings s = defaultSettings(TRect(10, 10, 50, 50));
  s.text.bVisible = s.line.bVisible = false;
  s.shape.nOpacity = 0;
  auto a = make(s);
  ASSERT_TRUE(a->getShapeObject()->setPicture(&picture));
  // Setting a picture also changes the shape's type to 4.
  EXPECT_EQ(a->getShapeObject()->getShapeType(), 4);
  auto canvas = solidBitmap(60, 60);
  a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
  // The 2 x 2 picture fills 40 x 40, so each of its pixels covers a 20 x 20 quarter and the four
  // probes hit one quarter each. Opacity 0 means alpha 254, so a trace of the page remains.
  EXPECT_EQ(rgbAt(*canvas, 15, 15), blendOverWhite(0xFF0000, 254));
  EXPECT_EQ(rgbAt(*canvas, 45, 15), blendOverWhite(0x0000FF, 254));
  EXPECT_EQ(rgbAt(*canvas, 15, 45), blendOverWhite(0x00FF00, 254));
  EXPECT_EQ(rgbAt(*canvas, 45, 45), blendOverWhite(0x000000, 254));
  EXPECT_EQ(rgbAt(*canvas, 50, 30), 0xFFFFFFu);
  EXPECT_EQ(a->getShapeObject()->getGrabMask(), 255);

  // A picture's own alpha counts as well.
  TBitmap translucent;
  translucent.AssignImage([] {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 255, 0));
    image.setPixel(1, 0, qRgba(0, 0, 255, 255));
    return image;
  }());
  // Opacity 50 gives alpha 127. The opaque right pixel is mixed by that alone, while the left one,
  // with alpha 0, leaves the page as it is.
  s.shape.nOpacity = 50;
  auto b = make(s);
  b->getShapeObject()->setPicture(&translucent);
  auto canvas2 = solidBitmap(60, 60);
  b->draw(canvas2->Canvas(), canvas2->Canvas(), false, false);
  EXPECT_EQ(rgbAt(*canvas2, 15, 30), 0xFFFFFFu) << "transparent pixel";
  EXPECT_EQ(rgbAt(*canvas2, 45, 30), blendOverWhite(0x0000FF, TShapeObject::opacityToAlpha(50)));
}

// At its own size the picture is blended pixel for pixel, from the part that
// lands on the canvas when it lies partly off it.
TEST_F(ShapePart, BlendedPictureAtItsOwnSizeShowsEachPixelWhereItLands) {
  QImage image(3, 2, QImage::Format_ARGB32);
  const QRgb pixels[2][3] = {{qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 255), qRgba(0, 255, 0, 0)},
                             {qRgba(0, 0, 0, 255), qRgba(0, 255, 0, 255), qRgba(255, 255, 0, 255)}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      image.setPixel(x, y, pixels[y][x]);
  for (const bool alpha : {true, false}) {
    SCOPED_TRACE(alpha ? "with alpha" : "opaque");
    TBitmap picture;
    // Converting to RGB32 drops the alpha and keeps the colours, so the green pixel at (2, 0),
    // invisible in the first pass, must show in the second.
    picture.AssignImage(alpha ? image : image.convertToFormat(QImage::Format_RGB32));
    // The first place is wholly on the canvas. The second loses the picture's left column; the
    // third loses its top row and, since 58 + 2 = 60, its right column.
    for (const TPoint at : {TPoint(5, 7), TPoint(-1, 7), TPoint(58, -1)}) {
      SCOPED_TRACE(testing::Message() << "at " << at.x << "," << at.y);
      TAnnotationSettings s = defaultSettings(TRect(at.x, at.y, at.x + 3, at.y + 2));
      s.text.bVisible = s.line.bVisible = false;
      s.shape.nOpacity = 0;
      auto a = make(s);
      ASSERT_TRUE(a->getShapeObject()->setPicture(&picture));
      auto canvas = solidBitmap(60, 60);
      a->getShapeObject()->draw(canvas->Canvas(), canvas->Canvas(), false, false);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
          const int cx = at.x + x, cy = at.y + y;
          if (cx < 0 || cy < 0 || cx >= 60 || cy >= 60) continue;
          const QRgb p = pixels[y][x];
          const uint32_t expected =
              alpha && qAlpha(p) == 0 ? 0xFFFFFFu : blendOverWhite(p & 0xFFFFFFu, 254);
          EXPECT_EQ(rgbAt(*canvas, cx, cy), expected) << "pixel " << x << "," << y;
        }
      if (at.x + 3 < 60 && at.y >= 0) EXPECT_EQ(rgbAt(*canvas, at.x + 3, at.y), 0xFFFFFFu) << "nothing right of it";
    }
  }
}

TEST_F(ShapePart, BlendedPictureInAHugeRectangleMakesOnlyWhatShows) {
  TBitmap picture;
  picture.SetSize(2, 2);
  picture.Canvas()->Brush->SetColor(clBlue);
  picture.Canvas()->FillRect(TRect(0, 0, 2, 2));
  picture.Canvas()->SetPixels(1, 1, clRed);
  // Each side is 4000000000 long, more than a signed 32-bit value holds. Coordinate 0 is the
  // middle, so the canvas lies wholly in the lower right quarter, which comes from picture pixel
  // (1, 1), the red one.
  TAnnotationSettings s = defaultSettings(TRect(-2000000000, -2000000000, 2000000000, 2000000000));
  s.text.bVisible = s.line.bVisible = false;
  s.shape.nOpacity = 0;
  auto a = make(s);
  a->getShapeObject()->setPicture(&picture);
  auto canvas = solidBitmap(100, 100);
  ASSERT_NO_THROW(a->getShapeObject()->draw(canvas->Canvas(), canvas->Canvas(), false, false));
  EXPECT_EQ(rgbAt(*canvas, 0, 0), blendOverWhite(0xFF0000, 254)) << "the lower-right quarter covers the canvas";
  EXPECT_EQ(rgbAt(*canvas, 99, 99), blendOverWhite(0xFF0000, 254));
}

TEST_F(ShapePart, FixedPointerPictureShowsWithoutABox) {
  // A 3 x 2 pointer: mask above (white = keep the page, black = pointer),
  // image below (black = nothing, colour = pointer, white over a white mask
  // inverts the page).
  TBitmap cursor;
  // Two rows of mask above two rows of image, so the height is twice that of the pointer.
  cursor.SetSize(3, 4);
  const TColor mask[3] = {clWhite, clBlack, clWhite};
  const TColor image[3] = {clBlack, clYellow, clWhite};
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 2; ++y) {
      cursor.Canvas()->SetPixels(x, y, mask[x]);
      cursor.Canvas()->SetPixels(x, y + 2, image[x]);
    }
  auto a = shapeOnly(TRect(10, 10, 13, 12), 5);
  a->getShapeObject()->setFixedPicture(&cursor);
  EXPECT_EQ(a->getShapeObject()->getShapeType(), 5);
  EXPECT_EQ(a->getShapeObject()->getGrabMask(), 0);
  // The same colour as the canvas is filled with, written as rgbAt returns it, with red in the
  // high byte.
  const QRgb page = 0x3366CC;
  auto canvas = solidBitmap(30, 30, 0xCC6633);
  a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
  EXPECT_EQ(rgbAt(*canvas, 10, 10), page) << "transparent: the page stays";
  EXPECT_EQ(rgbAt(*canvas, 11, 11), 0xFFFF00u) << "the pointer's colour";
  // A white mask keeps the page and a white image flips each bit of it: 0x3366CC becomes 0xCC9933.
  EXPECT_EQ(rgbAt(*canvas, 12, 10), page ^ 0xFFFFFF) << "inverted";
  EXPECT_EQ(rgbAt(*canvas, 10, 12), page) << "only the upper half's height";
  EXPECT_EQ(rgbAt(*canvas, 13, 10), page);
}

TEST_F(ShapePart, PicturesAreCheckedAndOwned) {
  auto a = shapeOnly(TRect(10, 10, 50, 50), 0);
  AssertionLog log;
  EXPECT_THROW(a->getShapeObject()->setPicture(nullptr), Exception);
  EXPECT_EQ(log.expressions, QStringList{QStringLiteral("pPicture != NULL")});

  TBitmap wide;
  // One pixel wider than the 65535 limit. The call returns false and keeps no picture, but the
  // type still becomes 5, so drawing must cope with a fixed picture that is absent.
  wide.SetSize(65536, 1);
  EXPECT_FALSE(a->getShapeObject()->setFixedPicture(&wide));
  EXPECT_EQ(a->getShapeObject()->getPicture(), nullptr);
  EXPECT_EQ(a->getShapeObject()->getShapeType(), 5);
  auto canvas = solidBitmap(60, 60);
  ASSERT_NO_THROW(a->draw(canvas->Canvas(), canvas->Canvas(), false, false));

  TBitmap small;
  small.SetSize(3, 3);
  EXPECT_TRUE(a->getShapeObject()->setPicture(&small));
  // Painting on the caller's bitmap afterwards must not reach the shape, which holds its own copy.
  // The caller may therefore change or destroy the bitmap once setPicture has returned.
  small.Canvas()->SetPixels(0, 0, clRed);
  EXPECT_EQ(a->getShapeObject()->getPicture()->Canvas()->Pixels(0, 0), clWhite);
  // The picture is not part of the settings.
  TAnnotationSettings s;
  a->exportSettings(s);
  a->importSettings(s);
  EXPECT_NE(a->getShapeObject()->getPicture(), nullptr);
}

TEST_F(ShapePart, ShownAfterTheLineWasDraggedItPlacesItself) {
  // Line visible: a 40 x 40 square on the line's first end.
  TAnnotationSettings s = defaultSettings(TRect(100, 100, 200, 160));
  s.shape.bVisible = false;
  s.text.bVisible = false;
  s.line.rect = TRect(300, 300, 400, 350);
  auto a = make(s);
  a->setActiveObject(a->getLineObject());
  // The line is grabbed in its middle and moved 10 left, which puts its first end at (290, 300).
  // The square centred there is (270, 280, 310, 320), and the end then moves to the middle of the
  // square's right side, (310, 300), towards the other end.
  a->beginMove(350, 325);
  a->dragTo(340, 325);
  a->endDrag();
  ASSERT_TRUE(a->getShapeObject()->isAutoPlace());
  a->setShapeVisible(true);
  EXPECT_EQ(a->getShapeObject()->getRect(), TRect(270, 280, 310, 320));
  EXPECT_FALSE(a->getShapeObject()->isAutoPlace());
  EXPECT_EQ(a->getLineObject()->getRect().TopLeft(), TPoint(310, 300)) << "re-attached to the facing side";

  // Line hidden: a square above the text box, stored upside down.
  TAnnotationSettings t = defaultSettings(TRect(100, 100, 200, 160));
  t.shape.bVisible = false;
  t.line.bVisible = false;
  t.shape.bAutoPlace = true;
  t.text.nSnapping = 0;
  // The text box is given no size of its own, so its real rectangle is read back below and the
  // expected centre is worked out from that.
  t.text.rect = TRect(100, 200, 100, 200);
  auto b = make(t);
  const TRect text = b->getTextObject()->getRect();
  const int cx = text.Left + text.Width() / 2;
  b->setShapeVisible(true);
  // The square ends 20 above the 200 given to the text and is 40 high. It is stored with Top 180
  // and Bottom 140, while getShapeRect returns the same square with the two in order.
  EXPECT_EQ(b->getShapeObject()->getRect(), TRect(cx - 20, 180, cx + 20, 140));
  EXPECT_EQ(b->getShapeRect(), TRect(cx - 20, 140, cx + 20, 180));
}

} // namespace
} // namespace ol::test
