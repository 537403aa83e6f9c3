// The text box: measured with the page's document, sized to its text,
// snapped to twelve positions around the shape, placed at a line's end, and
// painted boxed or as bare glyphs.
#include "tests/annotation/AnnotationFixture.h"

#include "platform/win32/VirtualKeys.h"
#include "tests/support/TestUtil.h"

#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace ol::test {
namespace {

// Runs the text part of a TQKShape through its calls and compares the boxes, snapping values and
// pixels it gives with figures worked out here. TextPart covers size and place: withText builds a
// shape with a note, and measured lays the same text out separately as the yardstick for the box.
// TextDrawing builds on it, paints the note from bareNote onto bitmaps and reads the pixels back.
// The drags keep one order: setActiveObject, beginMove, dragTo, then endDrag, with the snapping
// value checked on the way because it already changes during the drag.
class TextPart : public AnnotationTest {
protected:
  // The last drop case ends with Alt held. The key is let go after each test so that a later drag
  // does not find it down and refuse to snap.
  void TearDown() override { ui().setKeyDown(VK_MENU, false); }

  // The text measured independently: the widest line and the height of a
  // document laid out in the part's font.
  static TSize measured(const QString& text, int points = 11, bool bold = false) {
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetSize(points);
    font.SetStyle(bold ? fsBold : 0u);
    QTextDocument doc;
    // A QTextDocument has a margin of its own by default, which would be added to the height on
    // both sides; the box margins are added by the tests instead.
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font.toQFont());
    QTextOption option;
    option.setTabStopDistance(48);
    doc.setDefaultTextOption(option);
    doc.setPlainText(text);
    // Asking for the size makes the document lay itself out. It has to come before the loop below,
    // since blocks not yet laid out have no lines to count.
    const qreal h = doc.size().height();
    qreal w = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
      for (int i = 0; i < b.layout()->lineCount(); ++i)
        w = std::max(w, b.layout()->lineAt(i).naturalTextWidth());
    return TSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
  }

  // The default value 5 centres the box 40 below the shape. Pass 0 for a box that stays where its
  // rectangle puts it.
  std::unique_ptr<TQKShape> withText(const QString& text, uint8_t snapping = 5) {
    TAnnotationSettings s = defaultSettings();
    s.text.strText = text;
    s.text.nSnapping = snapping;
    return make(s);
  }
};

// The right and bottom edges belong to the box: a hit on (Right, Bottom) counts and one pixel
// further does not. The -1 handed to getCursor is the same "no handle" value that grabAt returns
// at the corners.
TEST_F(TextPart, TheBoxMovesButHasNoHandles) {
  auto a = withText(QStringLiteral("Note"));
  TTextObject* t = a->getTextObject();
  const TRect r = t->getRect();
  EXPECT_EQ(t->getGrabMask(), 0);
  EXPECT_EQ(t->grabAt(r.Left, r.Top), -1);
  EXPECT_EQ(t->grabAt(r.Right, r.Bottom), -1);
  EXPECT_TRUE(t->hitTest(r.Left, r.Top));
  EXPECT_TRUE(t->hitTest(r.Right, r.Bottom));
  EXPECT_FALSE(t->hitTest(r.Right + 1, r.Bottom));
  EXPECT_EQ(t->getCursor(-1, r.Left + 1, r.Top + 1), crHandPoint);
  t->setVisible(false);
  EXPECT_FALSE(t->hitTest(r.Left + 1, r.Top + 1));
}

// The width grows by 4 and is then rounded up to even: 10 gives 14, while 11 gives 15 and so 16.
// With 32 more for the margins the box stays even, so half its width is exact wherever it is
// centred.
TEST_F(TextPart, MeasuredWidthIsWidenedToAnEvenNumber) {
  const std::pair<int, int> cases[] = {{10, 14}, {11, 16}, {0, 4}, {1, 6}, {57, 62}};
  for (const auto& [in, out] : cases)
    EXPECT_EQ(TTextObject::widenTextWidth(in), out) << in;
}

TEST_F(TextPart, BoxIsTheMeasuredTextPlusItsMargins) {
  const QString texts[] = {QStringLiteral("Note"), QStringLiteral("Two\nlines, the second longer"),
                           QStringLiteral("Q&A"), QStringLiteral("A\tB"), QStringLiteral("Windows\r\nline end")};
  for (const QString& t : texts) {
    auto a = withText(t);
    QString plain = t;
    // A Windows line end has to count as one break. The yardstick gets a plain newline, so a box
    // that made an extra line or a visible character of the carriage return would differ from it.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const TSize m = measured(plain);
    const TRect r = a->getTextObject()->getRect();
    EXPECT_EQ(r.Width(), TTextObject::widenTextWidth(m.cx) + 32) << t.toStdString();
    EXPECT_EQ(r.Height(), m.cy + 12) << t.toStdString();
  }
  // "&" is a character and a tab reaches the next stop: both as typed.
  EXPECT_GT(withText(QStringLiteral("Q&A"))->getTextObject()->getTextWidth(),
            withText(QStringLiteral("QA"))->getTextObject()->getTextWidth());
  // The tab carries B to the stop at 48, far beyond where a single space would leave it. The 20
  // pixels ask for a clear gap without tying the test to exact glyph widths.
  EXPECT_GE(withText(QStringLiteral("A\tB"))->getTextObject()->getTextWidth(),
            withText(QStringLiteral("A B"))->getTextObject()->getTextWidth() + 20);
  // Two lines are twice as high as one.
  const int one = withText(QStringLiteral("x"))->getTextObject()->getTextHeight();
  EXPECT_EQ(withText(QStringLiteral("x\ny"))->getTextObject()->getTextHeight(), 2 * one);
}

// Even the narrowest text gives a box 4 + 32 = 36 wide, so adding the width to a left edge of
// INT_MAX - 5 would pass the largest int by 31. The right and bottom edges must not come out below
// the left and top ones, and drawing such a box must neither throw nor touch the canvas.
TEST_F(TextPart, ABoxAtTheEndOfTheCoordinatesDoesNotWrapRound) {
  TAnnotationSettings s = defaultSettings(TRect(INT_MAX - 20, INT_MAX - 20, INT_MAX - 10, INT_MAX - 10));
  s.line.bVisible = false;
  s.text.nSnapping = 0;
  s.text.rect = TRect(INT_MAX - 5, INT_MAX - 5, INT_MAX - 5, INT_MAX - 5);
  auto a = make(s);
  const TRect box = a->getTextObject()->getRect();
  EXPECT_EQ(box.Left, INT_MAX - 5);
  EXPECT_GE(box.Right, box.Left);
  EXPECT_GE(box.Bottom, box.Top);
  auto canvas = solidBitmap(100, 100);
  const QImage before = canvas->Image().copy();
  ASSERT_NO_THROW(a->draw(canvas->Canvas(), canvas->Canvas(), false, true));
  EXPECT_EQ(canvas->Image(), before);
}

// Text of no width would still be widened to 4, so a box merely existing proves little. The check
// that "l" has a width of its own makes the comparison tell the two apart.
TEST_F(TextPart, EmptyTextTakesTheBoxOfTheLetterL) {
  auto a = withText(QString());
  const TSize l = measured(QStringLiteral("l"));
  EXPECT_GT(l.cx, 0);
  EXPECT_EQ(a->getTextObject()->getTextWidth(), TTextObject::widenTextWidth(l.cx));
  EXPECT_EQ(a->getTextObject()->getRect().Width(), TTextObject::widenTextWidth(l.cx) + 32);
  EXPECT_EQ(a->getTextObject()->getRect().Height(), l.cy + 12);
}

TEST_F(TextPart, SettersLayTheBoxOutAgainWhenTheValueChanges) {
  auto a = withText(QStringLiteral("Note"));
  TTextObject* t = a->getTextObject();
  const int narrow = t->getRect().Width();
  t->setText(QStringLiteral("A much longer note"));
  EXPECT_GT(t->getRect().Width(), narrow);
  // The wider box needs a new left edge to stay centred, so a new text must bring a new position
  // as well as a new size.
  EXPECT_EQ(t->getRect().TopLeft(), t->getSnapPoint(5)) << "still centred below the shape";
  const TRect line = a->getLineObject()->getRect();
  // The line's second end is tied to the middle of the box's top edge and has to follow when the
  // text changes.
  EXPECT_EQ(line.BottomRight(), TPoint(t->getRect().Left + t->getRect().Width() / 2, t->getRect().Top));
  const int regular = t->getRect().Width();
  t->setBold(true);
  EXPECT_GT(t->getRect().Width(), regular);
  t->setFontSize(20);
  // Bold is still on from the step above, so the yardstick is measured in bold at 20 points too.
  EXPECT_EQ(t->getRect().Height(), measured(QStringLiteral("A much longer note"), 20, true).cy + 12);
  t->setSnapping(10);
  // Position 10 is right of the shape, level with its top: 200 + 40 = 240 and 100.
  EXPECT_EQ(t->getRect().TopLeft(), TPoint(240, 100));
}

TEST_F(TextPart, SnapsToTwelvePositionsFortyPixelsAroundTheShape) {
  const TRect S(100, 100, 200, 160);
  // Positions run from 1 to 12. The loop goes one step past each end, to 0 for a free box and to
  // 13 for a value out of range, which lands where 2 does.
  for (int n = 0; n <= 13; ++n) {
    auto a = withText(QStringLiteral("Note"), static_cast<uint8_t>(n));
    TTextObject* t = a->getTextObject();
    const int W = t->getTextWidth() + 32, H = t->getTextHeight() + 12;
    const int above = S.Top - H - 40, below = S.Bottom + 40, left = S.Left - W - 40, right = S.Right + 40;
    // A box wider than the shape sticks out equally on both sides: with W 130 the offset is (100 -
    // 130) / 2 = -15, so the left edge is at 85. An odd difference in height drops its half: with
    // H 29, 31 / 2 = 15 and the top is at 115.
    const int hc = S.Left + (S.Width() - W) / 2, vc = S.Top + (S.Height() - H) / 2;
    // Indexed by the snapping value: 1 to 3 above, 4 to 6 below, 7 to 9 on the left, 10 to 12 on
    // the right. Entry 0 only fills the place, as the free case leaves the loop before the table
    // is read.
    const TPoint expected[14] = {
        {0, 0},         {S.Left, above},      {hc, above},           {S.Right - W, above}, {S.Left, below},
        {hc, below},    {S.Right - W, below}, {left, S.Top},         {left, vc},           {left, S.Bottom - H},
        {right, S.Top}, {right, vc},          {right, S.Bottom - H}, {hc, above}};
    if (n == 0) {
      EXPECT_EQ(t->getRect().TopLeft(), S.TopLeft()) << "free: where it was put";
      EXPECT_EQ(t->getSnapPoint(0), TPoint(hc, above)) << "unknown values act as 2";
      continue;
    }
    EXPECT_EQ(t->getSnapPoint(n), expected[n]) << n;
    EXPECT_EQ(t->getRect(), TRect(expected[n].x, expected[n].y, expected[n].x + W, expected[n].y + H)) << n;
  }
}

// A hidden shape gives nothing to snap to. The box keeps its corner although its snapping value is
// 5, and getSnapPoint answers with that same corner even when asked for another position.
TEST_F(TextPart, WithTheShapeHiddenASnappedBoxStaysPut) {
  TAnnotationSettings s = defaultSettings();
  s.shape.bVisible = false;
  s.line.bVisible = false;
  s.text.rect = TRect(300, 250, 300, 250);
  s.text.nSnapping = 5;
  auto a = make(s);
  EXPECT_EQ(a->getTextObject()->getRect().TopLeft(), TPoint(300, 250));
  EXPECT_EQ(a->getTextObject()->getSnapPoint(9), TPoint(300, 250));
}

TEST_F(TextPart, DroppedNearAPositionItSnapsUnlessAltIsHeld) {
  struct Case {
    int dx, dy;
    bool alt;
    bool snaps;
  };
  // The reach is less than 10 on each axis by itself: 9 snaps and 10 does not, and (-9, 9) snaps
  // although its straight distance is nearly 13. With Alt held even an exact hit stays free.
  const Case cases[] = {
      {9, 0, false, true},    {-9, 9, false, true}, {10, 0, false, false},
      {0, -10, false, false}, {9, 0, true, false},  {0, 0, true, false},
  };
  for (const Case& c : cases) {
    // A wide shape keeps positions 4, 5 and 6 apart.
    TAnnotationSettings s = defaultSettings(TRect(100, 100, 400, 160));
    // For a box 70 wide, positions 4, 5 and 6 lie at x 100, 215 and 330 here. On a shape only 100
    // wide they would be at 100, 115 and 130, and a drop 9 to the right of 5 would be nearer to 6.
    auto a = make(s);
    TTextObject* t = a->getTextObject();
    a->setActiveObject(t);
    const TPoint p5 = t->getSnapPoint(5);
    ui().setKeyDown(VK_MENU, c.alt);
    a->beginMove(p5.x + 20, p5.y + 10);
    a->dragTo(p5.x + 20 + 35, p5.y + 10 + 35); // far from every position first
    EXPECT_EQ(t->getSnapping(), 0);
    // The pointer took hold 20 right of and 10 below the corner. Keeping that offset in the target
    // puts the corner exactly (dx, dy) from position 5.
    a->dragTo(p5.x + 20 + c.dx, p5.y + 10 + c.dy);
    a->endDrag();
    EXPECT_EQ(t->getSnapping(), c.snaps ? 5 : 0) << c.dx << "," << c.dy << " alt " << c.alt;
    EXPECT_EQ(t->getRect().TopLeft(), c.snaps ? p5 : TPoint(p5.x + c.dx, p5.y + c.dy));
  }
}

TEST_F(TextPart, TextRectangleDependsOnAlignment) {
  struct Case {
    uint8_t alignment;
    bool italic;
    int left, right; // offsets from the box's left edge
  };
  auto a = withText(QStringLiteral("Note"), 0);
  TTextObject* t = a->getTextObject();
  const int w = t->getTextWidth();
  // The offsets are built from the upright width w. Value 2 is centred, since (9 + w + 23) / 2 is
  // half of the box width w + 32. Value 1 ends short of the right edge, except in italics, where
  // it takes the same rectangle as value 2.
  const Case cases[] = {
      {0, false, 16, w + 31}, {0, true, 16, w + 31}, {2, false, 9, w + 23}, {1, true, 9, w + 23}, {1, false, 0, w + 15},
  };
  for (const Case& c : cases) {
    TAnnotationSettings s;
    a->exportSettings(s);
    s.text.nAlignment = c.alignment;
    s.text.bItalic = c.italic;
    // Only the corner of this empty rectangle matters, because the size comes from the text.
    s.text.rect = TRect(50, 300, 50, 300);
    a->importSettings(s);
    const TRect box = t->getRect();
    const TRect r = t->getTextRect();
    EXPECT_EQ(r.Left - box.Left, c.left) << int(c.alignment) << c.italic;
    // Italics can change the text width, so only the fixed part of the offset is kept and the
    // present width added. With w 40 and an italic width of 42, a right offset of 71 becomes 42 +
    // 31 = 73.
    EXPECT_EQ(r.Right - box.Left, c.italic ? t->getTextWidth() + (c.right - w) : c.right);
    EXPECT_EQ(r.Top, box.Top + 6);
    EXPECT_EQ(r.Height(), t->getTextHeight());
  }
}

TEST_F(TextPart, ShownAtTheEndOfALineItTouchesItWithTheFacingSide) {
  struct Case {
    TRect line; // first end (left, top) to second end (right, bottom)
    int side;   // 0 box below, 1 left of, 2 above, 3 right of the end
  };
  // A line running 10 across and 100 down still counts as coming from above, so the box hangs
  // below its end. One that runs 100 both ways counts as coming from the side.
  const Case cases[] = {
      {TRect(200, 100, 200, 200), 0},
      {TRect(200, 300, 200, 200), 2},
      {TRect(100, 200, 200, 200), 3},
      {TRect(300, 200, 200, 200), 1},
      // Diagonals: the first candidate whose side faces the first end.
      {TRect(100, 100, 200, 200), 3},
      {TRect(100, 300, 200, 200), 3},
      {TRect(300, 100, 200, 200), 1},
      {TRect(190, 100, 200, 200), 0},
  };
  for (const Case& c : cases) {
    TAnnotationSettings s = defaultSettings();
    s.shape.bVisible = false;
    s.text.bVisible = false;
    s.line.rect = c.line;
    auto a = make(s);
    TTextObject* t = a->getTextObject();
    const int hw = t->getRect().Width() / 2, hh = t->getRect().Height() / 2;
    // The value is set to something other than 0 first, so the 0 read after showing the box proves
    // that showing it set the box free.
    t->setSnapping(7);
    t->setVisible(true);
    EXPECT_EQ(t->getSnapping(), 0);
    const TPoint e = c.line.BottomRight();
    // The touching point is the middle of an edge. For a line coming from the left to (200, 200)
    // and a box 70 by 30, the corner is (200, 185). Heights go by whole halves, so above the end
    // an odd height of 31 counts as 30.
    const TPoint expected[4] = {{e.x - hw, e.y}, {e.x - 2 * hw, e.y - hh}, {e.x - hw, e.y - 2 * hh}, {e.x, e.y - hh}};
    EXPECT_EQ(t->getRect().TopLeft(), expected[c.side]) << c.line.Left << "," << c.line.Top;
  }
}

TEST_F(TextPart, GuidesShowTheSnappingPositionWhileTheBoxIsDragged) {
  auto a = withText(QStringLiteral("Note"), 5);
  TTextObject* t = a->getTextObject();
  desktop.screen = TSize(600, 500);
  auto canvas = solidBitmap(600, 500);
  auto background = solidBitmap(600, 500);
  a->draw(canvas->Canvas(), background->Canvas(), false, false);
  const QRgb guide = 0x006A9D;
  // This has to be read before the drag is drawn, because the same canvas is used again without
  // being cleared.
  EXPECT_NE(rgbAt(*canvas, 150, 5), guide) << "no guides at rest";
  a->setActiveObject(t);
  const TPoint p = t->getSnapPoint(5);
  a->beginMove(p.x + 5, p.y + 5);
  // The pointer has moved by 3, less than the reach of 10, so the box goes back to position 5. The
  // guides then run through x 150 and y 160 + 40 = 200.
  a->dragTo(p.x + 8, p.y + 5); // within reach of position 5: snapped again
  ASSERT_EQ(t->getSnapping(), 5);
  a->draw(canvas->Canvas(), background->Canvas(), false, false);
  EXPECT_EQ(rgbAt(*canvas, 150, 5), guide);   // vertical through the shape's middle
  EXPECT_EQ(rgbAt(*canvas, 150, 498), guide); // over the whole desktop height
  EXPECT_EQ(rgbAt(*canvas, 5, 200), guide);   // horizontal 40 below the shape
  EXPECT_EQ(rgbAt(*canvas, 598, 200), guide);
  a->endDrag();
}

TEST_F(TextPart, AFreeBoxShowsGuidesWhereItsEdgesOrCentreMeetTheShapes) {
  // Shape (100, 100, 200, 160): edges and middles at y 100, 130, 160 and
  // x 100, 150, 200.
  desktop.screen = TSize(600, 500);
  TAnnotationSettings s = defaultSettings();
  s.line.bVisible = false;
  auto a = make(s);
  TTextObject* t = a->getTextObject();
  const int W = t->getRect().Width(), H = t->getRect().Height();
  // The centred case sits 3 off the middle and must not come near the shape's sides as well. Its
  // edges have to stay more than 10 away from x 100 and 200, which holds for boxes up to 72 wide:
  // 153 - 36 = 117 and 153 + 36 = 189.
  ASSERT_GT(150 - W / 2 + 3, 110);
  ASSERT_LT(150 - W / 2 + 3 + W, 190);
  struct Case {
    TPoint corner;
    std::vector<int> horizontal, vertical;
  };
  // Each case brings one edge or middle within 3 to 7 pixels of a line of the shape and keeps the
  // other axis far off, so one guide at most is due. The last case is near nothing.
  const Case cases[] = {
      {{300, 163}, {160}, {}},             // top edge near the shape's bottom
      {{400, 100 - H + 6}, {100}, {}},     // bottom edge near the shape's top
      {{400, 130 - H / 2 + 4}, {130}, {}}, // middles level
      {{150 - W / 2 + 3, 350}, {}, {150}}, // centred under the shape
      {{204, 350}, {}, {200}},             // left edge near the shape's right
      {{100 - W - 7, 350}, {}, {100}},     // right edge near the shape's left
      {{400, 400}, {}, {}},
  };
  for (const Case& c : cases) {
    t->setSnapping(0);
    // One box serves every case, so it goes back to the same free place before each drag. The
    // pointer's travel is then simply the wanted corner minus (400, 400).
    t->setRect(TRect(400, 400, 400 + W, 400 + H));
    a->setActiveObject(t);
    a->beginMove(410, 410);
    a->dragTo(410 + c.corner.x - 400, 410 + c.corner.y - 400);
    ASSERT_EQ(t->getSnapping(), 0) << c.corner.x << "," << c.corner.y;
    ASSERT_EQ(t->getRect().TopLeft(), c.corner);
    auto canvas = solidBitmap(600, 500);
    a->draw(canvas->Canvas(), canvas->Canvas(), false, false);
    const QRgb guide = 0x006A9D;
    for (int y : {100, 130, 160}) {
      const bool expected = std::find(c.horizontal.begin(), c.horizontal.end(), y) != c.horizontal.end();
      // Both ends are read near the edges of the desktop, so a guide drawn only part of the way
      // does not pass for one.
      EXPECT_EQ(rgbAt(*canvas, 5, y) == guide && rgbAt(*canvas, 595, y) == guide, expected)
          << c.corner.x << "," << c.corner.y << " y " << y;
    }
    for (int x : {100, 150, 200}) {
      const bool expected = std::find(c.vertical.begin(), c.vertical.end(), x) != c.vertical.end();
      EXPECT_EQ(rgbAt(*canvas, x, 5) == guide && rgbAt(*canvas, x, 495) == guide, expected)
          << c.corner.x << "," << c.corner.y << " x " << x;
    }
    a->endDrag();
    // A fresh bitmap is needed because the guides of the drag are still painted on the first one.
    auto after = solidBitmap(600, 500);
    a->draw(after->Canvas(), after->Canvas(), false, false);
    EXPECT_NE(rgbAt(*after, 5, 160), guide) << "no guides once dropped";
    EXPECT_NE(rgbAt(*after, 150, 5), guide);
  }
}

class TextDrawing : public TextPart {
protected:
  // A note at the shape's right, its shape and line hidden.
  std::unique_ptr<TQKShape> bareNote(bool filled, TColor color) {
    TAnnotationSettings s = defaultSettings(TRect(20, 20, 60, 60));
    s.shape.bVisible = false;
    s.line.bVisible = false;
    s.text.rect = TRect(30, 40, 30, 40);
    // Free placement and the empty rectangle above keep the corner at (30, 40) whatever the text
    // measures.
    s.text.nSnapping = 0;
    s.text.bFilled = filled;
    s.text.color = color;
    s.text.strText = QStringLiteral("Hello, world");
    return make(s);
  }
};

TEST_F(TextDrawing, BoxedTextHasFillFrameTextAndOptionalShadow) {
  struct Case {
    bool fast, shadows;
    bool shadowDrawn;
  };
  // The shadow needs both the slow drawing and the wish for shadows; fast drawing leaves it out
  // even when it is asked for.
  for (const Case& c : {Case{false, true, true}, Case{true, true, false}, Case{false, false, false}}) {
    auto a = bareNote(true, clBlack);
    auto canvas = solidBitmap(300, 200);
    auto background = solidBitmap(300, 200);
    a->draw(canvas->Canvas(), background->Canvas(), c.fast, c.shadows);
    const TRect r = a->getTextObject()->getRect();
    EXPECT_EQ(rgbAt(*canvas, r.Left, r.Top), 0x808080u) << "frame";
    EXPECT_EQ(rgbAt(*canvas, r.Right, r.Bottom), 0x808080u) << "frame, both ends included";
    EXPECT_EQ(rgbAt(*canvas, r.Left + 3, r.Top + 3), 0xFFFFD1u) << "back colour";
    EXPECT_EQ(rgbAt(*canvas, r.Right + 1, r.Top + 10), c.shadowDrawn ? greyOverWhite(144) : 0xFFFFFFu);
    EXPECT_EQ(rgbAt(*canvas, r.Left + 10, r.Bottom + 3), c.shadowDrawn ? greyOverWhite(32) : 0xFFFFFFu);
    // The glyphs lie inside the text rectangle, and there are some.
    const TRect tr = a->getTextObject()->getTextRect();
    // The scan stays inside the frame, whose grey of 128 would not count as dark anyway. The final
    // count keeps a box without glyphs from passing.
    int dark = 0;
    for (int y = r.Top + 1; y < r.Bottom; ++y)
      for (int x = r.Left + 1; x < r.Right; ++x)
        if (qGray(canvas->Image().pixel(x, y)) < 128) {
          ++dark;
          ASSERT_TRUE(x >= tr.Left && x < tr.Right && y >= tr.Top && y < tr.Bottom) << x << "," << y;
        }
    EXPECT_GT(dark, 30);
  }
}

TEST_F(TextDrawing, UnfilledTextLeavesOnlyItsGlyphs) {
  auto a = bareNote(false, clBlack);
  // The same colour as the 0x996633 of the bitmaps: a TColor holds blue in its high byte and a
  // QRgb holds red there.
  const QRgb back = 0x336699;
  auto canvas = solidBitmap(300, 200, 0x996633);
  auto background = solidBitmap(300, 200, 0x996633);
  // Shadows are asked for here, yet any changed pixel outside the text rectangle fails below, so
  // an unfilled note must cast no box shadow.
  a->draw(canvas->Canvas(), background->Canvas(), false, true);
  const TRect tr = a->getTextObject()->getTextRect();
  int glyph = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      const QRgb c = rgbAt(*canvas, x, y);
      if (c == back) continue;
      ++glyph;
      ASSERT_TRUE(x >= tr.Left && x < tr.Right && y >= tr.Top && y < tr.Bottom) << x << "," << y;
      // The near-white key colour only marks what is to be left out and must not reach the
      // picture.
      ASSERT_NE(c, 0xFBFBFBu);
    }
  EXPECT_GT(glyph, 30);
}

TEST_F(TextDrawing, UnfilledTextEdgesMixWithThePictureUnderThemOnDarkAndLight) {
  // Every pixel is the picture, the text colour or a mix of the two: no
  // edge of another colour (the light fringe of glyphs smoothed against a
  // near-white key) on any picture.
  struct Case {
    const char* name;
    TColor picture;
    TColor text;
  };
  const Case cases[] = {{"dark", 0x202020, 0x2020E0}, {"light", 0xF0F0F0, 0x000000}, {"mid", 0x808000, 0x00FFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = bareNote(false, c.text);
    a->getTextObject()->setFontSize(20);
    auto canvas = solidBitmap(300, 200, c.picture);
    a->draw(canvas->Canvas(), canvas->Canvas(), false, true);
    canvas->Image().save(testOutputPath(QStringLiteral("text-unfilled-%1.png").arg(QLatin1String(c.name))));
    const QRgb p = ol::vcl::colorToQRgb(c.picture), t = ol::vcl::colorToQRgb(c.text);
    int mixed = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) {
        const QRgb v = canvas->Image().pixel(x, y);
        // The share of the text colour in each channel must be one share.
        double share = -1;
        bool ok = true;
        for (int shift : {0, 8, 16}) {
          const int pv = (p >> shift) & 0xFF, tv = (t >> shift) & 0xFF, vv = (v >> shift) & 0xFF;
          // One step of rounding is allowed beyond the two colours.
          if (vv < std::min(pv, tv) - 1 || vv > std::max(pv, tv) + 1) ok = false;
          // Where the colours differ little, a rounding step moves the share too far, and where
          // they are equal the division has no result. On the dark picture only red differs, so
          // red alone decides.
          if (std::abs(tv - pv) >= 64) {
            // On the light picture a value of 60 between 240 and 0 gives (60 - 240) / (0 - 240) =
            // 0.75. A fringe of another colour would give the channels different shares.
            const double s = double(vv - pv) / (tv - pv);
            if (share >= 0 && std::abs(s - share) > 0.1) ok = false;
            share = s;
          }
        }
        ASSERT_TRUE(ok) << x << "," << y << ": " << std::hex << (v & 0xFFFFFF);
        // Pure picture and pure text do not count. Without this tally, glyphs with hard edges
        // would pass the test.
        mixed += share > 0.05 && share < 0.95;
      }
    EXPECT_GT(mixed, 20) << "smoothed edges";
  }
}

TEST_F(TextDrawing, TextOneStepFromTheKeyColourShows) {
  // One channel lower, one channel higher, and all three higher: only an exact match with the key
  // may drop out, not a near one.
  for (TColor near : {TColor(0xFAFBFB), TColor(0xFBFBFC), TColor(0xFCFCFC)}) {
    auto a = bareNote(false, near);
    auto canvas = solidBitmap(300, 200, 0x000000);
    a->draw(canvas->Canvas(), canvas->Canvas(), false, true);
    int lit = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x)
        lit += qGray(canvas->Image().pixel(x, y)) > 200;
    EXPECT_GT(lit, 30) << std::hex << near;
  }
}

// The whole image is compared, so not even a smoothed edge of the glyphs may remain.
TEST_F(TextDrawing, TextInTheKeyColourVanishesWhenUnfilled) {
  auto a = bareNote(false, 0xFBFBFB);
  auto canvas = solidBitmap(300, 200, 0x202020);
  const QImage before = canvas->Image().copy();
  a->draw(canvas->Canvas(), canvas->Canvas(), false, true);
  EXPECT_EQ(canvas->Image(), before);
}

// The note is unfilled, yet its back colour shows while it is selected and the page has its editor
// up.
TEST_F(TextDrawing, InPlaceEditingPaintsTheBoxOfTheSelectedNote) {
  auto a = bareNote(false, clBlack);
  a->setSelected(true);
  page.bEditorShown = true;
  auto canvas = solidBitmap(300, 200, 0x336699);
  a->draw(canvas->Canvas(), canvas->Canvas(), true, false);
  const TRect r = a->getTextObject()->getRect();
  EXPECT_EQ(rgbAt(*canvas, r.Left + 3, r.Top + 3), 0xFFFFD1u);
}

// The note is filled, selected and active, so that each of these would have a reason to paint if
// the option did not come first.
TEST_F(TextDrawing, NothingAtAllWithAnnotationsSwitchedOff) {
  auto a = bareNote(true, clBlack);
  a->setSelected(true);
  a->setActiveObject(a->getTextObject());
  options.set("chkDisplayAnnotations", false);
  auto canvas = solidBitmap(300, 200);
  const QImage before = canvas->Image().copy();
  a->draw(canvas->Canvas(), canvas->Canvas(), false, true);
  EXPECT_EQ(canvas->Image(), before);
  // Without a page neither.
  options.set("chkDisplayAnnotations", true);
  TQKShape detached(nullptr);
  TAnnotationSettings s;
  a->exportSettings(s);
  detached.importSettings(s);
  detached.draw(canvas->Canvas(), canvas->Canvas(), false, true);
  EXPECT_EQ(canvas->Image(), before);
}

} // namespace
} // namespace ol::test
