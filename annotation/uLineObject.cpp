/*
 * Holds the two ends of an annotation's line in one rectangle, A as its first corner and B as its
 * last, and draws line, heads, dots and guides from it. Dragging, showing and importing change
 * that rectangle and then end in updatePosition, which pulls an end onto the shape or the text box
 * while that part is visible. An end whose part is hidden stays where the user put it and is
 * offered as a handle by getGrabMask. Since the order of the corners carries the direction, code
 * that needs sorted edges works on a normalized copy.
 */
#include "annotation/uLineObject.h"

#include "annotation/uAnnotationLimits.h"
#include "annotation/uGraphUtils.h"
#include "annotation/uShapeObject.h"
#include "annotation/uTextObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr TColor clGuide = 0x9D6A00;

TRect normalized(TRect r) {
  normalizeRect(r);
  return r;
}

TPoint offsetBy(TPoint p, TPoint origin) { return TPoint(p.x + origin.x, p.y + origin.y); }

} // namespace

TLineObject::TLineObject(TQKShape* owner) : TBasicObject(owner) {}
TLineObject::~TLineObject() = default;

namespace {
// A size in pixels of a decoration, held to the 32-bit range.
int decorationSize(double size) { return static_cast<int>(std::clamp(std::trunc(size), -2147483648.0, 2147483647.0)); }
} // namespace

// For w = 8 the head is (1 + 1) * 16 = 32 long and 12 to each side; for w = 1 the sizes are 18 and
// 6, the latter cut from 6.75.
int TLineObject::arrowLength(int w) { return decorationSize((w * 0.125 + 1.0) * 16); }
int TLineObject::arrowHalfWidth(int w) { return decorationSize((w * 0.125 + 1.0) * 6); }
int TLineObject::dotRadius(int w) { return decorationSize((w / 12.0 + 1.0) * 5); }

void TLineObject::reset() {
  TBasicObject::reset();
  strSettings.rect = TRect(0, 0, 0, 0);
  strSettings.nPenWidth = 1;
  strSettings.leftEnd = 0;
  strSettings.rightEnd = 0;
  strSettings.color = clRed;
}

void TLineObject::exportSettings(TAnnotationSettings& out) { out.line = strSettings; }

void TLineObject::importSettings(const TAnnotationSettings& in) {
  strSettings = in.line;
  // The stored ends give way to the parts as they stand at this moment: an end whose part is
  // visible is attached anew.
  updatePosition();
}

int TLineObject::getGrabMask() const {
  // Bit n stands for handle n, so 1 is handle 0 and 16 is handle 4. With both parts hidden the
  // mask is 17, with both shown it is 0 and the line has no handle.
  int mask = 0;
  if (!pOwner->getShapeObject()->isVisible()) mask |= 1;
  if (!pOwner->getTextObject()->isVisible()) mask |= 16;
  return mask;
}

bool TLineObject::hitTest(int x, int y) const {
  const TPoint a = strSettings.rect.TopLeft(), b = strSettings.rect.BottomRight(), p(x, y);
  const float ap = static_cast<float>(pointDistance(a, p));
  const float pb = static_cast<float>(pointDistance(p, b));
  const float ab = static_cast<float>(pointDistance(a, b));
  // The tolerance grows with the length and is widest at the middle: by plain geometry a line of
  // 100 pixels is hit up to about 5 pixels beside its centre. A line of no length is hit only at
  // its own point. The pen width plays no part.
  return ap + pb - ab < 0.5f;
}

bool TLineObject::canMoveAlone() const { return !(isActive() && pOwner->getShapeObject()->isVisible()); }

void TLineObject::beginMove(int x, int y) {
  // A negative grab id means that no handle is held and the line as a whole would move. A held
  // handle always passes, because it belongs to a free end.
  if (nActiveGrabId < 0 && !canMoveAlone()) return;
  TBasicObject::beginMove(x, y);
}

void TLineObject::endDrag() {
  // The same test as in beginMove, so that a move refused there is not ended here.
  if (nActiveGrabId < 0 && !canMoveAlone()) return;
  TBasicObject::endDrag();
}

bool TLineObject::dragTo(int x, int y) {
  bool changed = false;
  if (nActiveGrabId >= 0 || canMoveAlone()) {
    changed = TBasicObject::dragTo(x, y);
    if (!pOwner->getShapeObject()->isVisible()) {
      // A shape shown later places itself at the line's first end.
      pOwner->getShapeObject()->setAutoPlace(true);
      pOwner->getTextObject()->setSnapping(0);
    }
    // Snapping comes before updatePosition, so an attached end has the last word over a snapped
    // one.
    if (!ol::shapes::isAltKeyDown()) snap();
  }
  // Runs even if the line itself refused to move, so its ends follow a shape or text box that has
  // changed place. The result still reports just what the base class's drag returned.
  updatePosition();
  return changed;
}

void TLineObject::snap() {
  TPoint a = strSettings.rect.TopLeft(), b = strSettings.rect.BottomRight();
  // Only the held end is shifted, the other one is the reference. Holding A at (103, 50) with B at
  // (100, 200) moves A to (100, 50): 3 is under 10 and makes the line vertical, while 150 leaves y
  // alone.
  if (nActiveGrabId == 0) {
    if (std::abs(b.x - a.x) < 10) a.x = b.x;
    if (std::abs(b.y - a.y) < 10) a.y = b.y;
  } else if (nActiveGrabId == 4) {
    if (std::abs(b.x - a.x) < 10) b.x = a.x;
    if (std::abs(b.y - a.y) < 10) b.y = a.y;
  }
  setRect(TRect(a, b));
}

void TLineObject::updatePosition() {
  // A hidden line keeps its old ends; setVisible calls this again once the line is shown.
  if (!isVisible()) return;
  TShapeObject* shape = pOwner->getShapeObject();
  TTextObject* text = pOwner->getTextObject();
  if (!shape || !text) return; // still being built
  TPoint a = strSettings.rect.TopLeft(), b = strSettings.rect.BottomRight();
  for (int pass = 0; pass < 2; ++pass) {
    if (shape->isVisible()) {
      const TRect t = text->getRect();
      // A faces the centre of the text box and not B, since B is itself derived from A below. With
      // the text box hidden B is free, and A faces it directly.
      const TPoint target =
          text->isVisible() ? TPoint(t.Left + (t.Right - t.Left) / 2, t.Top + (t.Bottom - t.Top) / 2) : b;
      a = nearestSideMidpoint(target, normalized(shape->getRect()));
    }
    // Uses the A just found, so this has to follow the shape's step.
    if (text->isVisible()) b = nearestSideMidpoint(a, normalized(text->getRect()));
    if (!(shape->isVisible() && text->isVisible())) break;
  }
  setRect(TRect(a, b));
}

void TLineObject::setVisible(bool b) {
  // Must come before updatePosition, which returns at once for a hidden line.
  strSettings.bVisible = b;
  // A one-time placement: the flag is cleared below even if both parts or neither are visible and
  // the rectangle stays as it was.
  if (isAutoPlace() && b) {
    TShapeObject* shape = pOwner->getShapeObject();
    TTextObject* text = pOwner->getTextObject();
    if (text->isVisible() && !shape->isVisible()) {
      const TRect t = text->getRect();
      const int cx = t.Left + (t.Right - t.Left) / 2;
      // A box of (100, 200, 180, 240) gives a line from (140, 160) down to (140, 200). A stays
      // free above the box, while updatePosition settles B on one of its sides.
      setRect(TRect(cx, t.Top - 40, cx, t.Top));
    } else if (!text->isVisible() && shape->isVisible()) {
      const TRect s = pOwner->getShapeRect();
      const int cx = s.Left + (s.Right - s.Left) / 2;
      // Here B is the end that stays, half the shape's height above its top; updatePosition moves
      // A onto the shape. For a shape of (100, 200, 180, 260) B is (140, 170).
      setRect(TRect(cx, s.Top - 40, cx, s.Top - (s.Bottom - s.Top) / 2));
    }
    setAutoPlace(false);
  }
  updatePosition();
}

void TLineObject::drawGuides(TCanvas* canvas) {
  if (nActiveGrabId < 0) return;
  const TRect r = normalized(strSettings.rect);
  const TSize desktop = ol::shapes::getVirtualDesktopSize();
  canvas->Pen->SetStyle(psSolid);
  canvas->Pen->SetWidth(1);
  canvas->Pen->SetColor(clGuide);
  // The same limit of 10 as in snap. With Alt held the line is not snapped, yet the guide still
  // shows that it is nearly vertical, at its smaller x.
  if (std::abs(r.Right - r.Left) < 10) {
    canvas->MoveTo(r.Left, 0);
    canvas->LineTo(r.Left, desktop.cy);
  }
  if (std::abs(r.Bottom - r.Top) < 10) {
    canvas->MoveTo(0, r.Top);
    canvas->LineTo(desktop.cx, r.Top);
  }
}

void TLineObject::drawSelectionFrame(TCanvas* canvas) {
  if (pOwner->getMainObject() == this) TBasicObject::drawSelectionFrame(canvas);
}

void TLineObject::drawGrabHandles(TCanvas* canvas, bool bActive) {
  TBasicObject::drawGrabHandles(canvas, bActive);
  canvas->Pen->SetStyle(psDot);
  canvas->Pen->SetColor(0x808080);
  canvas->Pen->SetWidth(1);
  canvas->Brush->SetStyle(bsSolid);
  // As usual in VCL drawing, the gaps of a dotted pen take the colour of a solid brush.
  canvas->Brush->SetColor(isActive() ? clWhite : clSilver);
  canvas->MoveTo(strSettings.rect.Left, strSettings.rect.Top);
  canvas->LineTo(strSettings.rect.Right, strSettings.rect.Bottom);
  canvas->Pen->SetStyle(psSolid);
}

void TLineObject::draw(TCanvas* canvas, TCanvas*, bool bFast, bool) {
  if (!getPage() || !isVisible() || !ol::shapes::isDisplayOptionOn(QStringLiteral("chkDisplayCalloutLines")) ||
      !ol::shapes::isDisplayOptionOn(QStringLiteral("chkDisplayAnnotations")))
    return;
  drawGuides(canvas);

  const TPoint a = strSettings.rect.TopLeft(), b = strSettings.rect.BottomRight();
  // A width from a file is drawn no wider than any annotation may be.
  const int w = boundAnnotationPenWidth(strSettings.nPenWidth);
  const double len = static_cast<double>(pointDistance(a, b));
  const TColor decoration =
      (pOwner->isVisible() && pOwner->isSelected() && isActive() && pOwner->getMainObject() != this)
          ? clWhite
          : strSettings.frameColor;

  // A line of no length has no direction: no body and no heads, only dots.
  if (len > 0) {
    // The line's direction as cosine and sine. Bodies and heads are laid out along the x axis from
    // (0, 0), turned by this pair and then shifted to A.
    const float ux = static_cast<float>((b.x - a.x) / len), uy = static_cast<float>((b.y - a.y) / len);
    const int L = arrowLength(w);
    canvas->Pen->SetStyle(psSolid);
    if (w <= 1) {
      canvas->Pen->SetWidth(1);
      drawLineAntialiased(canvas, a.x, a.y, b.x, b.y, strSettings.color, bFast);
    } else {
      // The arrow head, not the thick pen, forms the tip.
      const TPoint start = strSettings.leftEnd == 2 ? offsetBy(rotatePoint(TPoint(L, 0), ux, uy), a) : a;
      // For a length of 200 and w = 8 the head takes 32, so the body stops 168 from A.
      const TPoint end = strSettings.rightEnd == 2
                             ? offsetBy(rotatePoint(TPoint(static_cast<int>(std::trunc(len - L)), 0), ux, uy), a)
                             : b;
      // The frame goes first and 2 wider, so that the line drawn over it leaves about one pixel of
      // frame colour on each side.
      canvas->Pen->SetWidth(w + 2);
      canvas->Pen->SetColor(strSettings.frameColor);
      canvas->MoveTo(start.x, start.y);
      canvas->LineTo(end.x, end.y);
      canvas->Pen->SetWidth(w);
      canvas->Pen->SetColor(strSettings.color);
      canvas->MoveTo(start.x, start.y);
      canvas->LineTo(end.x, end.y);
    }

    if (strSettings.leftEnd == 2 || strSettings.rightEnd == 2) {
      const int H = arrowHalfWidth(w);
      // Adding a half before truncating rounds the tip to the nearest pixel: a length of 99.7 puts
      // it at 100 and, with L = 32, the base at 68.
      const double len2 = len + 0.5;
      const int tip = static_cast<int>(std::trunc(len2)), base = static_cast<int>(std::trunc(len2 - L));
      const auto head = [&](TPoint p0, TPoint p1, TPoint p2) {
        const TPoint c[3] = {offsetBy(rotatePoint(p0, ux, uy), a), offsetBy(rotatePoint(p1, ux, uy), a),
                             offsetBy(rotatePoint(p2, ux, uy), a)};
        canvas->Pen->SetStyle(psSolid);
        canvas->Pen->SetWidth(0);
        canvas->Pen->SetColor(decoration);
        canvas->Brush->SetStyle(bsSolid);
        canvas->Brush->SetColor(strSettings.color);
        canvas->Polygon({c[0], c[1], c[2]});
        // The polygon supplies the fill; its edges are drawn again here, smoothed.
        drawLineAntialiased(canvas, c[0].x, c[0].y, c[1].x, c[1].y, decoration, bFast);
        drawLineAntialiased(canvas, c[1].x, c[1].y, c[2].x, c[2].y, decoration, bFast);
        drawLineAntialiased(canvas, c[2].x, c[2].y, c[0].x, c[0].y, decoration, bFast);
      };
      // Both heads are triangles with the tip on the line's end and the base L back along the
      // line, so the left one opens towards B and the right one towards A.
      if (strSettings.leftEnd == 2) head(TPoint(0, 0), TPoint(L, -H), TPoint(L, H));
      if (strSettings.rightEnd == 2) head(TPoint(tip, 0), TPoint(base, -H), TPoint(base, H));
    }
  }

  if (strSettings.leftEnd == 1 || strSettings.rightEnd == 1) {
    const int r = dotRadius(w);
    canvas->Brush->SetStyle(bsSolid);
    canvas->Brush->SetColor(strSettings.color);
    canvas->Pen->SetStyle(psSolid);
    canvas->Pen->SetWidth(1); // a thin outline whatever the line's width
    canvas->Pen->SetColor(decoration);
    if (strSettings.leftEnd == 1) canvas->Ellipse(a.x - r, a.y - r, a.x + r, a.y + r);
    if (strSettings.rightEnd == 1) canvas->Ellipse(b.x - r, b.y - r, b.x + r, b.y + r);
  }
  drawCommon(canvas);
}
