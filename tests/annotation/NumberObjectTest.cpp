// The number badge: placement at each position, the number written on it,
// the transparent key of its picture, and hiding over text being edited.
#include "tests/annotation/AnnotationFixture.h"

namespace ol::test {
namespace {

// Builds annotations whose main shape is (100, 100, 200, 160) and whose badge is visible, so the
// expected badge corners can be worked out by hand.
class NumberPart : public AnnotationTest {
protected:
  // The badge rectangle decides the place only for position 0. For the other positions tested its
  // corner is replaced by one computed from the main part.
  std::unique_ptr<TQKShape> withBadge(uint8_t position, TRect badge = TRect(300, 20, 332, 52)) {
    TAnnotationSettings s = defaultSettings(TRect(100, 100, 200, 160));
    s.number.bVisible = true;
    s.number.rect = badge;
    s.nNumberPosition = position;
    return make(s);
  }
};

TEST_F(NumberPart, PlacedAtEachPositionAroundTheMainPart) {
  struct Case {
    uint8_t position;
    TPoint corner;
  };
  // With a 32 pixel badge and a 10 pixel gap, position 1 lies outside the top left corner (100 -
  // 42 = 58), 2 inside it (100 + 10 = 110), 3 in the centre (150 - 16 = 134, 130 - 16 = 114) and 4
  // inside the bottom right (200 - 42 = 158, 160 - 42 = 118). Position 7 lands where 1 does, yet
  // is exported unchanged as 7.
  const Case cases[] = {
      {0, {300, 20}}, {1, {58, 58}}, {2, {110, 110}}, {3, {134, 114}}, {4, {158, 118}}, {7, {58, 58}},
  };
  for (const Case& c : cases) {
    auto a = withBadge(c.position);
    TNumberObject* n = a->getNumberObject();
    EXPECT_EQ(n->getRadius(), 16);
    EXPECT_EQ(n->getRect(), TRect(c.corner.x, c.corner.y, c.corner.x + 32, c.corner.y + 32)) << int(c.position);
    TAnnotationSettings out;
    a->exportSettings(out);
    EXPECT_EQ(out.nNumberPosition, c.position);
  }
}

TEST_F(NumberPart, FollowsTheMainPartWhenItChanges) {
  auto a = withBadge(4);
  a->setShapeVisible(false); // the line is main now
  // A line's rectangle may run backwards, so it is normalised before Right and Bottom are used.
  // The 42 is again the badge's 32 plus the gap of 10.
  TRect line = a->getLineObject()->getRect();
  normalizeRect(line);
  EXPECT_EQ(a->getNumberObject()->getRect().TopLeft(), TPoint(line.Right - 42, line.Bottom - 42));
}

TEST_F(NumberPart, ABadgeAloneStaysWhereItIs) {
  for (uint8_t position : {0, 1, 2, 3, 4, 7}) {
    TAnnotationSettings s = defaultSettings();
    s.shape.bVisible = s.text.bVisible = s.line.bVisible = false;
    s.number.bVisible = true;
    // An empty rectangle gives only the corner; the 32 pixel size has to come from the badge
    // picture. As the badge is its own main part here, applying a position offset would shift it
    // relative to itself.
    s.number.rect = TRect(300, 20, 300, 20);
    s.nNumberPosition = position;
    auto a = make(s);
    EXPECT_EQ(a->getMainObject(), a->getNumberObject());
    EXPECT_EQ(a->getNumberObject()->getRect(), TRect(300, 20, 332, 52)) << int(position);
  }
}

TEST_F(NumberPart, DraggingAnActiveBadgeMakesItFree) {
  auto a = withBadge(2);
  a->setActiveObject(a->getNumberObject());
  // Position 2 puts the badge at (110, 110, 142, 142), so the grip is inside it. Moving by (+30,
  // +5) gives the corner (140, 115), and the position drops to 0 so that the badge is not snapped
  // back to the shape.
  a->beginMove(120, 120);
  EXPECT_TRUE(a->dragTo(150, 125));
  a->endDrag();
  EXPECT_EQ(a->getNumberObject()->getPosition(), 0);
  EXPECT_EQ(a->getNumberObject()->getRect(), TRect(140, 115, 172, 147));
  EXPECT_EQ(a->getShapeObject()->getRect(), TRect(100, 100, 200, 160));
  // The badge has one cursor for everything: neither a point outside it nor a handle number
  // changes the result.
  EXPECT_EQ(a->getNumberObject()->getCursor(-1, 0, 0), crNumberBadge);
  EXPECT_EQ(a->getNumberObject()->getCursor(3, 150, 125), crNumberBadge);
}

TEST_F(NumberPart, PictureIsCopiedWithoutItsRed) {
  auto a = withBadge(0);
  auto canvas = solidBitmap(400, 200, 0x00FF00);
  a->drawNumber(canvas->Canvas(), canvas->Canvas(), 5);
  EXPECT_EQ(a->getBadgeNumber(), 5);
  EXPECT_EQ(rgbAt(*canvas, 300, 20), 0x00FF00u) << "corner: the key colour is left out";
  EXPECT_EQ(rgbAt(*canvas, 331, 51), 0x00FF00u);
  EXPECT_NE(rgbAt(*canvas, 305, 36), 0x00FF00u) << "the disc";
  EXPECT_EQ(rgbAt(*canvas, 299, 36), 0x00FF00u);
  // The badge picture itself: red around a disc that holds no pure red.
  const QImage& badge = page.badge->Image();
  EXPECT_EQ(badge.size(), QSize(32, 32));
  EXPECT_EQ(badge.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
  // Column 16 runs through the middle of the disc. A pure red pixel there would count as the key
  // colour and leave a hole in the drawn badge.
  for (int y = 4; y < 28; ++y)
    EXPECT_NE(badge.pixel(16, y) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(NumberPart, NumberIsWrittenInBlackCentredAndOneMovesLeft) {
  // A plain white badge so the text can be compared with a reference.
  page.badge = solidBitmap(32, 32, clWhite);
  for (int number : {1, 7, 10, 123}) {
    auto a = withBadge(0);
    auto canvas = solidBitmap(400, 200, 0x336699);
    canvas->Canvas()->Font->SetColor(clRed); // whatever the canvas had before
    a->drawNumber(canvas->Canvas(), canvas->Canvas(), number);

    const QString text = QString::number(number);
    // Draws the expected badge independently, with d as the shift to the left. Halves are rounded
    // down before subtracting: a text 7 pixels wide starts at 16 - 3 = 13, or at 12 when d is 1.
    const auto reference = [&](int d) {
      auto ref = solidBitmap(32, 32, clWhite);
      TCanvas* c = ref->Canvas();
      c->Font->SetName(QStringLiteral("Arial"));
      c->Font->SetSize(10);
      c->Font->SetStyle(fsBold);
      c->Font->SetColor(clBlack);
      c->Brush->SetStyle(bsClear);
      c->TextOut(16 - c->TextWidth(text) / 2 - d, 16 - c->TextHeight(text) / 2, text);
      return ref->Image();
    };
    // Both pictures are brought to the same format first, since QImage images of different formats
    // do not compare equal.
    const QImage drawn = canvas->Image().copy(300, 20, 32, 32).convertToFormat(QImage::Format_RGB32);
    const QImage expected = reference(number == 1 ? 1 : 0).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(drawn, expected) << number;
    // Shows that the one pixel shift is really visible, so the match above could not have passed
    // without it.
    if (number == 1) {
      EXPECT_NE(drawn, reference(0).convertToFormat(QImage::Format_RGB32));
    }
  }
}

TEST_F(NumberPart, HiddenWhileItCoversTheTextBeingEdited) {
  auto a = withBadge(0);
  TRect text = a->getTextObject()->getRect();
  TAnnotationSettings s;
  a->exportSettings(s);
  s.nNumberPosition = 0;
  // From -10 to +22 keeps the badge 32 pixels wide and high while its lower right part lies over
  // the text.
  s.number.rect = TRect(text.Left - 10, text.Top - 10, text.Left + 22, text.Top + 22); // overlapping
  a->importSettings(s);
  a->setSelected(true);
  struct Case {
    bool editing, selected, drawn;
  };
  // Only editing and selection together hide the badge; either one alone leaves it drawn.
  for (const Case& c : {Case{true, true, false}, Case{false, true, true}, Case{true, false, true}}) {
    page.bEditorShown = c.editing;
    a->setSelected(c.selected);
    auto canvas = solidBitmap(400, 300, 0x00FF00);
    a->drawNumber(canvas->Canvas(), canvas->Canvas(), 3);
    const TRect b = a->getNumberObject()->getRect();
    EXPECT_EQ(rgbAt(*canvas, b.Left + 16, b.Top + 4) != 0x00FF00u, c.drawn) << c.editing << c.selected;
  }
}

TEST_F(NumberPart, NothingWithoutAPageOrWhenHidden) {
  auto hidden = withBadge(2);
  hidden->setNumberVisible(false);
  auto canvas = solidBitmap(400, 200);
  // A deep copy, so later painting on the canvas cannot change the reference as well.
  const QImage blank = canvas->Image().copy();
  hidden->drawNumber(canvas->Canvas(), canvas->Canvas(), 1);
  EXPECT_EQ(canvas->Image(), blank);

  // Without a page there is no badge picture to take a size from, hence radius 0. The imported
  // settings do have the number visible, so the blank canvas is due to the missing page and not to
  // a hidden badge.
  TQKShape detached(nullptr);
  TAnnotationSettings s;
  withBadge(2)->exportSettings(s);
  detached.importSettings(s);
  EXPECT_EQ(detached.getNumberObject()->getRadius(), 0);
  detached.drawNumber(canvas->Canvas(), canvas->Canvas(), 1);
  EXPECT_EQ(canvas->Image(), blank);
}

} // namespace
} // namespace ol::test
