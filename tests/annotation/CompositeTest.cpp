// The composite annotation: which part is main and active, how mouse
// operations are routed and the parts laid out again, bounds, the settings
// round trip and copies.
#include "tests/annotation/AnnotationFixture.h"

#include "platform/vcl/SysUtils.h"

namespace ol::test {
namespace {

class Composite : public AnnotationTest {};

TRect norm(TRect r) {
  normalizeRect(r);
  return r;
}

TPoint centre(const TRect& r) { return TPoint(r.Left + r.Width() / 2, r.Top + r.Height() / 2); }

TEST_F(Composite, WithEveryPartHiddenNothingIsThere) {
  TAnnotationSettings s = defaultSettings();
  s.shape.bVisible = s.text.bVisible = s.line.bVisible = s.number.bVisible = false;
  auto a = make(s);
  EXPECT_EQ(a->getBoundsRect(), TRect(10000, 10000, -10000, -10000));
  EXPECT_EQ(a->getMainObject(), a->getFrameObject());
  EXPECT_EQ(a->getActiveObject(), a->getFrameObject());
  for (int y = 0; y < 400; y += 7)
    for (int x = 0; x < 400; x += 7)
      ASSERT_FALSE(a->hitTest(x, y)) << x << "," << y;
  EXPECT_EQ(a->grabAt(100, 100), -1);
}

TEST_F(Composite, BoundsReachAsFarAsTheVisiblePartsWhereverTheyLie) {
  const struct {
    const char* where;
    TRect box;
  } cases[] = {{"far down a tall page", TRect(10, 15000, 300, 15100)},
               {"far right of a wide page", TRect(12000, 40, 12500, 90)},
               {"above and left of the picture", TRect(-500, -300, -100, -20)},
               {"near the origin", TRect(0, 0, 30, 20)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    TAnnotationSettings s = defaultSettings(c.box);
    s.text.bVisible = s.line.bVisible = s.number.bVisible = false;
    auto a = make(s);
    EXPECT_EQ(a->getBoundsRect(), c.box);
    EXPECT_EQ(a->getRect(), c.box);
  }
}

TEST_F(Composite, MainPartFallsBackFromShapeToLineTextAndBadge) {
  TAnnotationSettings s = defaultSettings();
  s.number.bVisible = true;
  auto a = make(s);
  EXPECT_EQ(a->getMainObject(), a->getShapeObject());
  a->getShapeObject()->setVisible(false);
  EXPECT_EQ(a->getMainObject(), a->getLineObject());
  a->getLineObject()->setVisible(false);
  EXPECT_EQ(a->getMainObject(), a->getTextObject());
  a->getTextObject()->setVisible(false);
  EXPECT_EQ(a->getMainObject(), a->getNumberObject());
  a->getNumberObject()->setVisible(false);
  EXPECT_EQ(a->getMainObject(), a->getFrameObject());
}

TEST_F(Composite, ActiveObjectIsTheFirstActivePartAndClicksActivateTheTopmost) {
  TAnnotationSettings s = defaultSettings();
  s.number.bVisible = true;
  s.nNumberPosition = 2; // inside the shape's top-left corner
  auto a = make(s);
  ASSERT_EQ(a->getNumberObject()->getRect(), TRect(110, 110, 142, 142));

  a->activatePartAt(120, 120); // badge over the shape
  EXPECT_EQ(a->getActiveObject(), a->getNumberObject());
  a->activatePartAt(190, 150);
  EXPECT_EQ(a->getActiveObject(), a->getShapeObject());
  const TRect line = a->getLineObject()->getRect();
  const TPoint onLine((line.Left + line.Right) / 2, (line.Top + line.Bottom) / 2 + 10);
  a->activatePartAt(onLine.x, onLine.y);
  EXPECT_EQ(a->getActiveObject(), a->getLineObject());
  const TPoint inText = centre(a->getTextObject()->getRect());
  a->activatePartAt(inText.x + 20, inText.y);
  EXPECT_EQ(a->getActiveObject(), a->getTextObject());
  a->activatePartAt(5, 5);
  EXPECT_EQ(a->getActiveObject(), a->getFrameObject());
  for (TBasicObject* part : a->getObjects())
    EXPECT_FALSE(part->isActive());

  // Active flags of hidden parts do not count.
  a->setActiveObject(a->getTextObject());
  a->getTextObject()->setVisible(false);
  EXPECT_EQ(a->getActiveObject(), a->getFrameObject());
}

TEST_F(Composite, DraggingTheActiveBodyMovesEveryPart) {
  TAnnotationSettings s = defaultSettings();
  s.number.bVisible = true;
  auto a = make(s);
  a->setActiveObject(a->getShapeObject());
  std::vector<TRect> before;
  for (TBasicObject* part : a->getObjects())
    before.push_back(part->getRect());
  a->beginMove(150, 130);
  EXPECT_TRUE(a->dragTo(170, 140));
  a->endDrag();
  for (size_t i = 0; i < before.size(); ++i) {
    const TRect& b = before[i];
    EXPECT_EQ(a->getObjects()[i]->getRect(), TRect(b.Left + 20, b.Top + 10, b.Right + 20, b.Bottom + 10)) << i;
    EXPECT_FALSE(a->getObjects()[i]->isMoving()) << i;
  }
  EXPECT_EQ(a->getTextObject()->getSnapping(), 5) << "the box travels with the annotation";
  EXPECT_FALSE(a->isMoving());
}

TEST_F(Composite, DraggingTheTextBoxMovesItAloneAndTheLineFollows) {
  TAnnotationSettings s = defaultSettings();
  s.number.bVisible = true;
  auto a = make(s);
  TTextObject* text = a->getTextObject();
  a->setActiveObject(text);
  const TRect shapeBefore = a->getShapeObject()->getRect();
  const TRect badgeBefore = a->getNumberObject()->getRect();
  const TRect textBefore = text->getRect();
  const TPoint grip = centre(textBefore);
  a->beginMove(grip.x, grip.y);
  EXPECT_TRUE(a->dragTo(grip.x + 130, grip.y + 30));
  a->endDrag();
  EXPECT_EQ(text->getSnapping(), 0);
  EXPECT_EQ(text->getRect(),
            TRect(textBefore.Left + 130, textBefore.Top + 30, textBefore.Right + 130, textBefore.Bottom + 30));
  EXPECT_EQ(a->getShapeObject()->getRect(), shapeBefore);
  EXPECT_EQ(a->getNumberObject()->getRect(), badgeBefore);
  // The line now runs from the shape's right side to the box's left side.
  const TRect line = a->getLineObject()->getRect();
  EXPECT_EQ(line.TopLeft(), TPoint(200, 130));
  EXPECT_EQ(line.BottomRight(), TPoint(text->getRect().Left, text->getRect().Top + text->getRect().Height() / 2));
}

TEST_F(Composite, ResizingTheMainPartLaysTheOthersOutAgain) {
  TAnnotationSettings s = defaultSettings();
  s.number.bVisible = true;
  s.nNumberPosition = 4;
  auto a = make(s);
  a->setActiveObject(a->getShapeObject());
  a->beginResize(200, 160, -1);
  EXPECT_EQ(a->getShapeObject()->getActiveGrabId(), 4);
  EXPECT_TRUE(a->dragTo(260, 220));
  a->endDrag();
  EXPECT_EQ(a->getShapeObject()->getRect(), TRect(100, 100, 260, 280 - 60));
  const TRect text = a->getTextObject()->getRect();
  EXPECT_EQ(text.TopLeft(), a->getTextObject()->getSnapPoint(5));
  EXPECT_EQ(text.Top, 220 + 40);
  EXPECT_EQ(a->getLineObject()->getRect(), TRect(180, 220, text.Left + text.Width() / 2, text.Top));
  EXPECT_EQ(a->getNumberObject()->getRect(), TRect(260 - 32 - 10, 220 - 32 - 10, 260 - 10, 220 - 10));
}

TEST_F(Composite, ResizeStartsOnThePartWhoseHandleIsHit) {
  TAnnotationSettings s = defaultSettings();
  auto a = make(s);
  a->setActiveObject(a->getTextObject());
  a->beginResize(100, 100, -1); // the shape's top-left handle
  EXPECT_EQ(a->getActiveObject(), a->getShapeObject());
  EXPECT_EQ(a->getShapeObject()->getActiveGrabId(), 0);
  EXPECT_EQ(a->getCursor(0, 100, 100), crSizeNWSE);
  a->endDrag();

  AssertionLog log;
  EXPECT_THROW(a->beginResize(150, 130, -1), Exception);
  EXPECT_EQ(log.expressions, QStringList{QStringLiteral("nActiveGrabId != -1")});
  EXPECT_EQ(log.units, QStringList{QStringLiteral("uShapes")});
}

TEST_F(Composite, DragWithoutAnActivePartIsAbandoned) {
  auto a = make(defaultSettings());
  a->setActiveObject(nullptr);
  a->getLineObject()->setVisible(false); // the shape is main and inactive
  AssertionLog log;
  EXPECT_THROW(a->dragTo(10, 10), Exception);
  EXPECT_EQ(log.expressions, QStringList{QStringLiteral("f != ARRAYSIZE(vObjects)")});
}

TEST_F(Composite, CursorIsAnsweredByTheFirstVisiblePartWithThatHandle) {
  auto a = make(defaultSettings());
  EXPECT_EQ(a->getCursor(-1, 150, 130), crHandPoint);
  EXPECT_EQ(a->getCursor(4, 200, 160), crSizeNWSE);
  // Off the shape but over the text box: the shape (no handle there either)
  // answers first.
  const TPoint inText = centre(a->getTextObject()->getRect());
  EXPECT_EQ(a->getCursor(-1, inText.x, inText.y), crDefault);
  a->getShapeObject()->setVisible(false);
  EXPECT_EQ(a->getCursor(-1, inText.x, inText.y), crHandPoint);
}

TEST_F(Composite, ResizeCursorStaysWithThePartInTheResize) {
  auto a = make(defaultSettings());
  a->setActiveObject(a->getShapeObject());
  a->beginResize(200, 160, 4);
  a->dragTo(240, 300);
  // The pointer is over no handle now; the shape in its resize answers.
  EXPECT_EQ(a->getCursor(4, 240, 300), crSizeNWSE);
  a->dragTo(60, 300); // past the left edge: mirrored horizontally
  EXPECT_EQ(a->getShapeObject()->getRect(), TRect(100, 100, 60, 300));
  EXPECT_EQ(a->getCursor(4, 60, 300), crSizeNESW);
  a->endDrag();
  EXPECT_EQ(a->getShapeObject()->getActiveGrabId(), -1);
}

TEST_F(Composite, PartsArePaintedShapeThenTextThenLine) {
  // The line's end dot sits on the top edge of the text box below the
  // shape: half of it lies inside the box and is painted over it.
  auto a = make(defaultSettings());
  const TRect text = a->getTextObject()->getRect();
  const TPoint b = a->getLineObject()->getRect().BottomRight();
  ASSERT_EQ(b, TPoint(text.Left + text.Width() / 2, text.Top));
  auto canvas = solidBitmap(400, 300);
  a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
  EXPECT_EQ(rgbAt(*canvas, b.x, b.y + 2), 0xFF0000u) << "line over text";
  EXPECT_EQ(rgbAt(*canvas, text.Left + 3, text.Top + 2), 0xFFFFD1u) << "the box itself";

  // A free text box over the shape covers it.
  TAnnotationSettings s = defaultSettings(TRect(100, 100, 200, 160));
  s.line.bVisible = false;
  s.text.nSnapping = 0;
  s.text.rect = TRect(150, 130, 150, 130);
  s.shape.nOpacity = 0;
  auto over = make(s);
  auto canvas2 = solidBitmap(400, 300);
  over->draw(canvas2->Canvas(), canvas2->Canvas(), false, false);
  EXPECT_EQ(rgbAt(*canvas2, 153, 133), 0xFFFFD1u) << "text over shape";
  const auto fill = [](unsigned v) { return static_cast<QRgb>(ol::gdi::blendChannel(v, 255, 254)); };
  EXPECT_EQ(rgbAt(*canvas2, 110, 110), (fill(0) << 16) | (fill(0x80) << 8) | fill(0)) << "the shape beside the box";
}

TEST_F(Composite, HiddenAnnotationPaintsNothing) {
  TAnnotationSettings s = defaultSettings();
  s.number.bVisible = true;
  s.bSelected = true;
  s.shape.bActive = true;
  auto a = make(s);
  a->setVisible(false);
  auto canvas = solidBitmap(400, 300);
  const QImage blank = canvas->Image().copy();
  a->draw(canvas->Canvas(), canvas->Canvas(), false, true);
  a->drawNumber(canvas->Canvas(), canvas->Canvas(), 4);
  a->drawGrabHandles(canvas->Canvas(), true);
  EXPECT_EQ(canvas->Image(), blank);
  EXPECT_EQ(a->getBadgeNumber(), 4);
}

TEST_F(Composite, SelectedAnnotationFramesEveryPartAndGivesTheActiveOneHandles) {
  // The white disc of a corner handle and the silver gaps of an inactive
  // part's dotted frame.
  const auto shapeHandle = [](TBitmap& c) { return rgbAt(c, 100, 98) == 0xFFFFFF && rgbAt(c, 98, 100) == 0xFFFFFF; };
  const auto silverGaps = [](TBitmap& c, const TRect& r) {
    int n = 0;
    for (int x = r.Left; x < r.Right; ++x)
      n += rgbAt(c, x, r.Top) == 0xC0C0C0;
    return n;
  };
  struct Case {
    bool selected;
    bool shapeActive;
    bool handles;   // on the shape
    bool textFrame; // the text box's dotted frame, inactive
  };
  for (const Case& c :
       {Case{false, true, false, false}, Case{true, true, true, true}, Case{true, false, false, false}}) {
    TAnnotationSettings s = defaultSettings();
    s.bSelected = c.selected;
    auto a = make(s);
    a->setActiveObject(c.shapeActive ? static_cast<TBasicObject*>(a->getShapeObject()) : a->getTextObject());
    auto canvas = solidBitmap(400, 300, 0x404040);
    a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
    EXPECT_EQ(shapeHandle(*canvas), c.handles) << c.selected << c.shapeActive;
    EXPECT_EQ(silverGaps(*canvas, a->getTextObject()->getRect()) > 5, c.textFrame) << c.selected << c.shapeActive;
    EXPECT_EQ(silverGaps(*canvas, TRect(100, 100, 200, 100)) > 5, c.selected && !c.shapeActive)
        << "the inactive shape's frame";
  }
}

// Every field of a record that the parts keep as given (not re-laid out).
TAnnotationSettings everyField() {
  TAnnotationSettings s = defaultSettings(TRect(40, 60, 240, 180));
  s.bVisible = true;
  s.bSelected = true;
  s.strName = QStringLiteral("Cold Glass");
  s.number = {true, false, true, 0x123456, TRect()};
  s.nNumberPosition = 3;
  s.text.bActive = false;
  s.text.bAutoPlace = true;
  s.text.color = 0x010203;
  s.text.bFilled = false;
  s.text.bBold = s.text.bItalic = s.text.bUnderlined = true;
  s.text.nFontSize = 14;
  s.text.nAlignment = 1;
  s.text.nSnapping = 11;
  s.text.strText = QStringLiteral("Two\nlines & a\ttab");
  s.text.strFontName = QStringLiteral("Liberation Serif");
  s.text.frameColor = 0x0A0B0C;
  s.text.backColor = 0xCCFFFF;
  s.line.bActive = true;
  s.line.bAutoPlace = true;
  s.line.color = 0x333333;
  s.line.nPenWidth = 4;
  s.line.leftEnd = 1;
  s.line.rightEnd = 2;
  s.line.frameColor = 0x808081;
  s.shape.bActive = false;
  s.shape.bAutoPlace = true;
  s.shape.color = 0xFF6600;
  s.shape.bFilled = false;
  s.shape.nShapeType = 3;
  s.shape.nOpacity = 65;
  s.shape.frameColor = 0x0000CC;
  s.shape.drawing.rect = TRect(0, 0, 200, 120);
  s.shape.drawing.vInks = {TInk{clBlue, 3, 0, {{1, 1}, {100, 60}, {190, 110}}}, TInk{0xFBFBFB, 9, 2, {{50, 50}}}};
  return s;
}

TEST_F(Composite, ExportAndImportKeepEveryField) {
  const TAnnotationSettings source = everyField();
  auto a = make(source);
  TAnnotationSettings out;
  a->exportSettings(out);
  // Geometry is laid out on import; everything else comes back as given.
  TAnnotationSettings expected = source;
  expected.text.rect = out.text.rect;
  expected.line.rect = out.line.rect;
  expected.number.rect = out.number.rect;
  EXPECT_EQ(out, expected);
  EXPECT_EQ(out.shape.rect, source.shape.rect);
  EXPECT_EQ(out.text.rect.TopLeft(), a->getTextObject()->getSnapPoint(11));
  // A second round changes nothing at all.
  auto b = make(out);
  TAnnotationSettings again;
  b->exportSettings(again);
  EXPECT_EQ(again, out);
}

TEST_F(Composite, CloneCopiesTheSettingsAndOwnsItsPicture) {
  auto a = make(everyField());
  TAnnotationSettings original;
  a->exportSettings(original);
  FakePage other;
  auto copy = a->clone(&other);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->getEditForm(), &other);
  TAnnotationSettings copied;
  copy->exportSettings(copied);
  EXPECT_EQ(copied, original);
  EXPECT_EQ(copy->getName(), QStringLiteral("Cold Glass"));
  EXPECT_EQ(a->clone()->getEditForm(), &page);

  for (uint8_t type : {4, 5}) {
    TAnnotationSettings s = defaultSettings();
    auto withPicture = make(s);
    auto picture = solidBitmap(6, 4, clRed);
    if (type == 4)
      withPicture->getShapeObject()->setPicture(picture.get());
    else
      withPicture->getShapeObject()->setFixedPicture(picture.get());
    auto c = withPicture->clone();
    ASSERT_TRUE(c->getShapeObject()->getPicture());
    EXPECT_EQ(c->getShapeObject()->getShapeType(), type);
    EXPECT_NE(c->getShapeObject()->getPicture(), withPicture->getShapeObject()->getPicture());
    EXPECT_EQ(c->getShapeObject()->getPicture()->Image(), withPicture->getShapeObject()->getPicture()->Image());
    withPicture->getShapeObject()->getPicture()->Canvas()->SetPixels(0, 0, clBlue);
    EXPECT_EQ(c->getShapeObject()->getPicture()->Canvas()->Pixels(0, 0), clRed);
  }
}

TEST_F(Composite, CloneOfAPictureAnnotationWithoutItsPictureHasNone) {
  // A file whose picture chunk is missing still says type 4 or 5.
  for (uint8_t type : {4, 5}) {
    TAnnotationSettings s = defaultSettings();
    s.shape.nShapeType = type;
    auto a = make(s);
    AssertionLog log;
    std::unique_ptr<TQKShape> copy;
    ASSERT_NO_THROW(copy = a->clone());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(log.expressions.isEmpty());
    EXPECT_EQ(copy->getShapeObject()->getShapeType(), type);
    EXPECT_EQ(copy->getShapeObject()->getPicture(), nullptr);
  }
}

TEST_F(Composite, DetachedAnnotationHasNoClone) {
  TQKShape detached(nullptr);
  detached.importSettings(defaultSettings());
  EXPECT_EQ(detached.clone(), nullptr);
  EXPECT_EQ(detached.clone(&page), nullptr);
}

TEST_F(Composite, ExtentCoversShadowsAndStartsAtTheOrigin) {
  TAnnotationSettings s = defaultSettings(TRect(-300, 20, -200, 80));
  s.line.bVisible = false;
  s.text.nSnapping = 7; // left of the shape
  auto a = make(s);
  const TRect text = a->getTextObject()->getRect();
  EXPECT_EQ(a->getExtentRect(), TRect(text.Left, 20, 0, 83)) << "right stays 0 left of the picture";

  TAnnotationSettings t = defaultSettings(TRect(50, 20, 150, 80));
  t.text.bVisible = false;
  t.line.bVisible = false;
  t.number.bVisible = true;
  t.nNumberPosition = 4;
  auto b = make(t);
  EXPECT_EQ(b->getExtentRect(), TRect(50, 20, 153, 83));
  t.nNumberPosition = 0;
  t.number.rect = TRect(140, 70, 172, 102);
  auto c = make(t);
  EXPECT_EQ(c->getExtentRect(), TRect(50, 20, 172, 102)) << "the badge casts no shadow";
}

TEST_F(Composite, TextAreaIsTheBoxLessItsMargins) {
  auto a = make(defaultSettings());
  const TRect r = a->getTextObject()->getRect();
  struct Case {
    TPoint p;
    bool inside;
  };
  const Case cases[] = {
      {TPoint(r.Left + 16, r.Top + 6), true},      {TPoint(r.Right - 16, r.Bottom - 6), true},
      {TPoint(r.Left + 15, r.Top + 6), false},     {TPoint(r.Left + 16, r.Top + 5), false},
      {TPoint(r.Right - 15, r.Bottom - 6), false}, {TPoint(r.Right - 16, r.Bottom - 5), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(a->isInsideTextArea(c.p.x, c.p.y), c.inside) << c.p.x << "," << c.p.y;
  a->getTextObject()->setVisible(false);
  EXPECT_FALSE(a->isInsideTextArea(r.Left + 20, r.Top + 8));
}

TEST_F(Composite, MoveToShiftsEveryPartByTheShapesEdge) {
  TAnnotationSettings s = defaultSettings();
  s.number.bVisible = true;
  auto a = make(s);
  a->getLineObject()->setVisible(false);
  std::vector<TRect> before;
  for (TBasicObject* part : a->getObjects())
    before.push_back(part->getRect());
  a->moveLeftTo(130);
  a->moveTopTo(90);
  for (size_t i = 0; i < before.size(); ++i) {
    const TRect& b = before[i];
    EXPECT_EQ(a->getObjects()[i]->getRect(), TRect(b.Left + 30, b.Top - 10, b.Right + 30, b.Bottom - 10)) << i;
  }
}

TEST_F(Composite, VisibilitySettersLayTheAnnotationOutAgain) {
  TAnnotationSettings s = defaultSettings();
  s.number.bVisible = true;
  s.nNumberPosition = 1;
  auto a = make(s);
  a->setShapeVisible(false);
  // The badge now sits at the line, the main part.
  const TRect line = norm(a->getLineObject()->getRect());
  EXPECT_EQ(a->getNumberObject()->getRect().TopLeft(), TPoint(line.Left - 42, line.Top - 42));
  a->setLineVisible(false);
  const TRect text = a->getTextObject()->getRect();
  EXPECT_EQ(a->getNumberObject()->getRect().TopLeft(), TPoint(text.Left - 42, text.Top - 42));
  a->setNumberVisible(false);
  EXPECT_FALSE(a->getNumberObject()->isVisible());
  a->setTextVisible(false);
  EXPECT_EQ(a->getMainObject(), a->getFrameObject());
}

} // namespace
} // namespace ol::test
