#include "annotation/uShapeObject.h"

#include "annotation/uAnnotationLimits.h"
#include "annotation/uGraphUtils.h"
#include "annotation/uLineObject.h"
#include "annotation/uTextObject.h"
#include "base/uAssert.h"
#include "platform/win32/Regions.h"

#include <QImage>
#include <QRect>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

constexpr const char* kUnit = "uShapes";

TRect normalized(TRect r) {
  normalizeRect(r);
  return r;
}

// Drawing bounds that get no bitmap at all: empty, inverted or wider than
// a drawing can be.
bool drawingBoundsRefused(const TRect& b) {
  const long long width = static_cast<long long>(b.Right) - b.Left;
  const long long height = static_cast<long long>(b.Bottom) - b.Top;
  return width <= 0 || height <= 0 || width > TShapeObject::kMaxSide || height > TShapeObject::kMaxSide;
}

} // namespace

TShapeObject::TShapeObject(TQKShape* owner) : TBasicObject(owner) {}
TShapeObject::~TShapeObject() = default;

int TShapeObject::opacityToAlpha(int nOpacity) {
  // The factor is the double nearest 2.55 (slightly below it); the product is
  // taken in 80-bit precision, which makes multiples of 20 land just below a
  // whole number.
  // 100 - nOpacity is taken in long double too: an opacity from a file may be
  // any 32-bit value.
  const long double alpha = (100.0L - static_cast<long double>(nOpacity)) * static_cast<long double>(2.55);
  return static_cast<int>(std::clamp<long double>(std::trunc(alpha), 0, 255));
}

void TShapeObject::reset() {
  TBasicObject::reset();
  strSettings.rect = TRect(0, 0, 0, 0);
  strSettings.drawing = TDrawing();
  strSettings.color = clGreen;
  strSettings.bFilled = true;
  strSettings.nShapeType = 0;
  strSettings.nOpacity = 60;
  pDrawingBmp.reset();
  pPicture.reset();
  nGrabMask = 255;
  bNoFrame = false;
}

int TShapeObject::getGrabMask() const {
  return (strSettings.nShapeType == 3 || strSettings.nShapeType == 5) ? 0 : nGrabMask;
}

void TShapeObject::drawSelectionFrame(TCanvas* canvas) {
  if (!bNoFrame) TBasicObject::drawSelectionFrame(canvas);
}

void TShapeObject::exportSettings(TAnnotationSettings& out) { out.shape = strSettings; }

void TShapeObject::importSettings(const TAnnotationSettings& in) {
  strSettings = in.shape;
  rebuildDrawingBitmap();
}

void TShapeObject::setDrawing(const TDrawing& drawing) {
  strSettings.drawing = drawing;
  rebuildDrawingBitmap();
}

TSize TShapeObject::drawingShownSize(const __TShapeSettings& s) {
  const TRect& b = s.drawing.rect;
  const TRect& r = s.rect;
  const long long w = std::min(static_cast<long long>(b.Right) - b.Left, static_cast<long long>(r.Right) - r.Left);
  const long long h = std::min(static_cast<long long>(b.Bottom) - b.Top, static_cast<long long>(r.Bottom) - r.Top);
  return TSize(static_cast<int>(std::clamp<long long>(w, 0, kMaxSide)),
               static_cast<int>(std::clamp<long long>(h, 0, kMaxSide)));
}

TRect TShapeObject::drawingCover(const TDrawing& drawing, TSize shown) {
  // A pen reaches its width beyond its points at most (caps and joins
  // included); points are 16-bit, so every sum stays well inside 32 bits.
  TRect reach(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
  for (const TInk& ink : drawing.vInks) {
    if (ink.nKind == 2) continue;
    const int margin = std::clamp(ink.nWidth, 1, kMaxAnnotationPenWidth) + 1;
    for (const TShortPoint& p : ink.vPoints) {
      reach.Left = std::min(reach.Left, p.x - margin);
      reach.Top = std::min(reach.Top, p.y - margin);
      reach.Right = std::max(reach.Right, p.x + margin + 1);
      reach.Bottom = std::max(reach.Bottom, p.y + margin + 1);
    }
  }
  const TRect cover(std::max(reach.Left, 0), std::max(reach.Top, 0), std::min(reach.Right, shown.cx),
                    std::min(reach.Bottom, shown.cy));
  return cover.IsEmpty() ? TRect() : cover;
}

namespace {

// The length of the part of segment a-b inside r (Liang-Barsky clipping).
double clippedLength(double ax, double ay, double bx, double by, const TRect& r) {
  const double dx = bx - ax, dy = by - ay;
  double t0 = 0, t1 = 1;
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {ax - r.Left, r.Right - ax, ay - r.Top, r.Bottom - ay};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return -1; // parallel and outside
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return -1;
  }
  return (t1 - t0) * std::hypot(dx, dy);
}

} // namespace

qint64 TShapeObject::drawingWork(const __TShapeSettings& s) {
  const TDrawing& drawing = s.drawing;
  if (drawing.vInks.empty() || drawingBoundsRefused(drawing.rect)) return 0;
  const TRect cover = drawingCover(drawing, drawingShownSize(s));
  if (cover.IsEmpty()) return 0;
  // Every segment is handed to the painter, whatever it reaches.
  constexpr qint64 kSegmentCost = 64;
  qint64 work = static_cast<qint64>(cover.Width()) * cover.Height();
  for (const TInk& ink : drawing.vInks) {
    if (ink.vPoints.empty()) continue;
    const int width = std::clamp(ink.nWidth, 1, kMaxAnnotationPenWidth);
    const TRect band(cover.Left - width - 1, cover.Top - width - 1, cover.Right + width + 1, cover.Bottom + width + 1);
    TShortPoint from = ink.vPoints.front();
    for (const TShortPoint& to : ink.vPoints) {
      work += kSegmentCost;
      const double length = clippedLength(from.x, from.y, to.x, to.y, band);
      if (length >= 0) work += static_cast<qint64>((length + width) * width);
      from = to;
    }
  }
  return work;
}

void TShapeObject::rebuildDrawingBitmap() {
  pDrawingBmp.reset();
  rcDrawingCover = TRect();
  szDrawingShown = drawingShownSize(strSettings);
  const TDrawing& drawing = strSettings.drawing;
  // The bounds may come from a file: an empty, inverted or oversized drawing
  // gets no bitmap and draws nothing.
  if (drawing.vInks.empty() || drawingBoundsRefused(drawing.rect)) return;
  const TRect cover = drawingCover(drawing, szDrawingShown);
  if (cover.IsEmpty()) return;
  auto bitmap = std::make_unique<TBitmap>();
  try {
    bitmap->SetSize(cover.Width(), cover.Height());
  } catch (const EOutOfResources&) {
    return;
  }
  TCanvas* canvas = bitmap->Canvas();
  canvas->Brush->SetStyle(bsSolid);
  canvas->Brush->SetColor(clDrawingKey);
  canvas->FillRect(TRect(0, 0, bitmap->Width(), bitmap->Height()));
  // Painting may grow the bounds of a copy; the stored drawing stays as given.
  TDrawing strokes = drawing;
  drawDrawing(canvas, strokes, true, -cover.Left, -cover.Top);
  pDrawingBmp = std::move(bitmap);
  rcDrawingCover = cover;
}

bool TShapeObject::assignPicture(const TGraphic* pPicture, uint8_t type) {
  // clang-format off
  OL_ASSERT(pPicture != NULL, kUnit);
  // clang-format on
  this->pPicture.reset();
  strSettings.nShapeType = type;
  if (pPicture->Width() < 0 || pPicture->Height() < 0 || pPicture->Width() > kMaxSide || pPicture->Height() > kMaxSide)
    return false;
  auto copy = std::make_unique<TBitmap>();
  copy->Assign(pPicture);
  this->pPicture = std::move(copy);
  return true;
}

bool TShapeObject::setPicture(const TGraphic* picture) { return assignPicture(picture, 4); }
bool TShapeObject::setFixedPicture(const TGraphic* picture) { return assignPicture(picture, 5); }

void TShapeObject::setVisible(bool b) {
  strSettings.bVisible = b;
  if (b && isAutoPlace()) {
    TLineObject* line = pOwner->getLineObject();
    if (line->isVisible()) {
      const TPoint a = line->getRect().TopLeft();
      strSettings.rect = TRect(a.x - 20, a.y - 20, a.x + 20, a.y + 20);
    } else {
      const TRect t = pOwner->getTextObject()->getRect();
      const int cx = t.Left + (t.Right - t.Left) / 2;
      strSettings.rect = TRect(cx - 20, t.Top - 20, cx + 20, t.Top - 60);
    }
    setAutoPlace(false);
  }
  pOwner->getTextObject()->relayoutAll();
}

void TShapeObject::drawFixedPicture(TCanvas* canvas, const TRect& r) {
  // The picture holds a cursor's mask pair: the AND mask above the XOR image.
  // ANDing first clears the pointer's pixels and keeps the rest of the page,
  // so the pointer shows without a box around it.
  const int width = pPicture->Width(), half = pPicture->Height() / 2;
  if (width <= 0 || half <= 0) return;
  HDC source = pPicture->Canvas()->Handle();
  BitBlt(canvas->Handle(), r.Left, r.Top, width, half, source, 0, 0, SRCAND);
  BitBlt(canvas->Handle(), r.Left, r.Top, width, half, source, 0, half, SRCINVERT);
}

void TShapeObject::drawBlendedPicture(TCanvas* canvas, const TRect& r) {
  const int pw = pPicture->Width(), ph = pPicture->Height();
  const long long rw = static_cast<long long>(r.Right) - r.Left, rh = static_cast<long long>(r.Bottom) - r.Top;
  const QImage* surface = canvas->Surface();
  if (pw <= 0 || ph <= 0 || rw <= 0 || rh <= 0 || !surface) return;
  // Only the part of the stretched picture that lands on the canvas is made:
  // a rectangle from a file may be far larger than the page.
  const long long vl = std::max<long long>(r.Left, 0), vt = std::max<long long>(r.Top, 0);
  const long long vr = std::min<long long>(r.Right, surface->width()),
                  vb = std::min<long long>(r.Bottom, surface->height());
  if (vr <= vl || vb <= vt) return;
  const QImage& picture = pPicture->Image();
  const bool perPixel = picture.hasAlphaChannel();
  QImage source = picture.convertToFormat(perPixel ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  BLENDFUNCTION blend;
  blend.BlendOp = AC_SRC_OVER;
  blend.SourceConstantAlpha = static_cast<BYTE>(opacityToAlpha(strSettings.nOpacity));
  blend.AlphaFormat = perPixel ? AC_SRC_ALPHA : 0; // a picture without alpha is opaque
  const int vw = static_cast<int>(vr - vl), vh = static_cast<int>(vb - vt);
  // At its own size the picture is blended straight from where it is: a
  // page-sized picture is not copied pixel by pixel at every render.
  if (rw == pw && rh == ph) {
    TCanvas sourceCanvas(&source);
    AlphaBlend(canvas->Handle(), static_cast<int>(vl), static_cast<int>(vt), vw, vh, sourceCanvas.Handle(),
               static_cast<int>(vl - r.Left), static_cast<int>(vt - r.Top), vw, vh, blend);
    return;
  }
  QImage part(vw, vh, source.format());
  if (part.isNull()) return;
  // Nearest pixel, sampled at each target pixel's centre.
  std::vector<int> columns(static_cast<size_t>(part.width()));
  for (int x = 0; x < part.width(); ++x)
    columns[static_cast<size_t>(x)] = static_cast<int>((2 * (vl + x - r.Left) + 1) * pw / (2 * rw));
  for (int y = 0; y < part.height(); ++y) {
    const int sy = static_cast<int>((2 * (vt + y - r.Top) + 1) * ph / (2 * rh));
    const auto* from = reinterpret_cast<const uint32_t*>(source.constScanLine(sy));
    auto* to = reinterpret_cast<uint32_t*>(part.scanLine(y));
    for (int x = 0; x < part.width(); ++x)
      to[x] = from[columns[static_cast<size_t>(x)]];
  }
  TCanvas partCanvas(&part);
  AlphaBlend(canvas->Handle(), static_cast<int>(vl), static_cast<int>(vt), part.width(), part.height(),
             partCanvas.Handle(), 0, 0, part.width(), part.height(), blend);
}

// The outline of a filled rectangle or ellipse is painted in the frame
// colour over the blended fill, not blended with it: however transparent
// the fill (opacity 100 shows none of it), the annotation stays in sight.
// Its pixels are those the blended frame covered: the rectangle's edges, or
// the ellipse less the ellipse one pixel in from its top-left.
void TShapeObject::drawOutline(TCanvas* canvas, const TRect& r) {
  if (strSettings.nShapeType == 1) {
    HRGN ring = CreateEllipticRgn(r.Left, r.Top, r.Right, r.Bottom);
    TRect box;
    GetRgnBox(ring, &box);
    HRGN inner = CreateEllipticRgn(clampedSum(box.Left, 1), clampedSum(box.Top, 1), box.Right, box.Bottom);
    CombineRgn(ring, ring, inner, RGN_DIFF);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(strSettings.frameColor)));
    FillRgn(canvas->Handle(), ring, brush);
    DeleteObject(brush);
    DeleteObject(inner);
    DeleteObject(ring);
  } else {
    // Four edges of the inclusive rectangle, each only where it is on the
    // canvas (a copy at full strength).
    const TRect edges[] = {TRect(r.Left, r.Top, r.Right, r.Top), TRect(r.Left, r.Bottom, r.Right, r.Bottom),
                           TRect(r.Left, r.Top, r.Left, r.Bottom), TRect(r.Right, r.Top, r.Right, r.Bottom)};
    for (const TRect& edge : edges)
      fillRectAlpha(canvas, 255, edge, strSettings.frameColor, false, strSettings.frameColor);
  }
}

void TShapeObject::draw(TCanvas* canvas, TCanvas* background, bool bFast, bool bShadows) {
  if (!isVisible()) return;
  const TRect r = normalized(getRect());
  const bool shadow = bShadows && !bFast;
  const int alpha = opacityToAlpha(strSettings.nOpacity);
  switch (strSettings.nShapeType) {
  case 0:
    if (strSettings.bFilled) {
      if (shadow) drawShadow(canvas, background);
      drawTranslucentRect(canvas, background, alpha, r, strSettings.color, false, strSettings.frameColor);
      drawOutline(canvas, r);
    } else {
      canvas->Pen->SetStyle(psSolid);
      canvas->Pen->SetColor(strSettings.frameColor);
      canvas->Pen->SetWidth(bNoFrame ? 1 : 2);
      canvas->Brush->SetStyle(bsClear);
      canvas->MoveTo(r.Left, r.Top);
      canvas->LineTo(r.Right, r.Top);
      canvas->LineTo(r.Right, r.Bottom);
      canvas->LineTo(r.Left, r.Bottom);
      canvas->LineTo(r.Left, r.Top - 1);
      canvas->Pen->SetWidth(1);
      canvas->Brush->SetStyle(bsSolid);
    }
    break;
  case 1:
    if (strSettings.bFilled) {
      if (shadow) {
        HRGN outline = CreateEllipticRgn(r.Left, r.Top, r.Right, r.Bottom);
        for (int i = 3; i >= 1; --i) {
          HRGN crescent = CreateEllipticRgn(clampedSum(r.Left, i), clampedSum(r.Top, i), clampedSum(r.Right, i),
                                            clampedSum(r.Bottom, i));
          CombineRgn(crescent, crescent, outline, RGN_DIFF);
          tintRegion(canvas, background, 40 + (3 - i) * 40, crescent, clBlack, false, clBlack);
          DeleteObject(crescent);
        }
        DeleteObject(outline);
      }
      tintEllipse(canvas, background, alpha, r, strSettings.color, false, strSettings.color);
      drawOutline(canvas, r);
    } else {
      canvas->Pen->SetStyle(psSolid);
      canvas->Pen->SetColor(strSettings.frameColor);
      canvas->Pen->SetWidth(2);
      canvas->Brush->SetStyle(bsClear);
      canvas->Ellipse(r.Left + 1, r.Top + 1, r.Right - 2, r.Bottom - 2);
      canvas->Pen->SetWidth(1);
      canvas->Brush->SetStyle(bsSolid);
    }
    break;
  case 3:
    // A rectangle of another size shows another part of the drawing.
    if (drawingShownSize(strSettings) != szDrawingShown) rebuildDrawingBitmap();
    if (pDrawingBmp) {
      if (pDrawingBmp->Handle() == NULL) ol::reportAssertion("pDrawingBmp->Handle != NULL", __LINE__, kUnit);
      // Unscaled, at the bitmap's place in the drawing.
      const TRect& stored = strSettings.rect;
      TransparentBlt(canvas->Handle(), stored.Left + rcDrawingCover.Left, stored.Top + rcDrawingCover.Top,
                     pDrawingBmp->Width(), pDrawingBmp->Height(), pDrawingBmp->Canvas()->Handle(), 0, 0,
                     pDrawingBmp->Width(), pDrawingBmp->Height(), clDrawingKey);
    }
    break;
  case 4:
    if (pPicture) drawBlendedPicture(canvas, r);
    break;
  case 5:
    if (pPicture) drawFixedPicture(canvas, r);
    break;
  default:
    break; // 2: nothing
  }
  drawCommon(canvas);
}
