// Lines and shapes of the GDI stand-in.
//
// One-pixel lines are stepped by our own Bresenham loop: GDI leaves out the
// end point, the dash pattern runs on from one LineTo to the next, and with
// the XOR modes every pixel is touched exactly once, so drawing twice
// restores the picture. Wider pens, ellipses and polygons are rasterised by
// QPainter (no antialiasing) into a coverage mask that says per pixel "brush",
// "pen" or "pen gap"; our loop then applies the colours with the mix mode, so
// even an XOR ellipse touches each pixel once.
#include "platform/win32/Gdi.h"

#include "platform/win32/GdiPixels.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

using namespace ol::gdi;

namespace {

// Dash patterns of one-pixel pens, in pixels: on, off, on, off, ...
struct Dashes {
  std::array<int, 6> runs{};
  int count = 0;
  int period = 0;
};

Dashes dashesOf(int style) {
  Dashes d;
  switch (style) {
  case PS_DASH:
    d.runs = {18, 6}, d.count = 2;
    break;
  case PS_DOT:
    d.runs = {3, 3}, d.count = 2;
    break;
  case PS_DASHDOT:
    d.runs = {9, 6, 3, 6}, d.count = 4;
    break;
  case PS_DASHDOTDOT:
    d.runs = {9, 3, 3, 3, 3, 3}, d.count = 6;
    break;
  default:
    return d;
  }
  for (int i = 0; i < d.count; ++i)
    d.period += d.runs[i];
  return d;
}

bool dashOn(const Dashes& d, int step) {
  if (!d.count) return true;
  int pos = step % d.period;
  for (int i = 0; i < d.count; ++i) {
    if (pos < d.runs[i]) return (i % 2) == 0;
    pos -= d.runs[i];
  }
  return true;
}

bool isCosmetic(const PenData& pen) { return pen.width <= 1; }

// Every dash pattern's period divides this: the pattern position can be
// kept modulo it.
constexpr int kDashCycle = 24;

// One-pixel line from (x0, y0) to (x1, y1), end point excluded. Only the
// steps whose major coordinate lies on the surface are walked; the error
// term and the dash position at the first of them are worked out directly,
// so a line from far off the surface draws the same pixels in no more steps
// than the surface is wide or high.
void cosmeticLine(HDC dc, int x0, int y0, int x1, int y1) {
  const PenData& pen = dc->pen;
  const int64_t dx = std::abs(int64_t(x1) - x0), dy = std::abs(int64_t(y1) - y0);
  const bool xMajor = dx >= dy;
  const int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  const int startStep = dc->styleStep;
  dc->styleStep = static_cast<int>((startStep + major) % kDashCycle);
  if (pen.style == PS_NULL) return;
  px::Surface s(*dc->surface);
  if (!s.valid()) return;
  const Dashes dashes = dashesOf(pen.style);
  const px::Bgr fore = px::bgrOf(pen.color);
  const px::Bgr back = px::bgrOf(dc->bkColor);
  const bool opaqueGaps = dc->bkMode == OPAQUE;
  const QRegion* clip = dc->clip ? &*dc->clip : nullptr;

  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // Steps i in [first, last) put the major coordinate on the surface.
  const int64_t m0 = xMajor ? x0 : y0, extent = xMajor ? s.width : s.height;
  const int sm = xMajor ? sx : sy;
  const int64_t first = std::max<int64_t>(0, sm > 0 ? -m0 : m0 - extent + 1);
  const int64_t last = std::min<int64_t>(major, sm > 0 ? extent - m0 : m0 + 1);
  if (first >= last) return;
  // After i steps the error term has lost i·minor and gained major at each
  // of the k moves of the minor coordinate, staying in [0, major).
  const int64_t err0 = major / 2;
  const __int128 lost = static_cast<__int128>(first) * minor - err0;
  const int64_t moves = lost > 0 ? static_cast<int64_t>((lost + major - 1) / major) : 0;
  int64_t err = static_cast<int64_t>(static_cast<__int128>(moves) * major - lost);
  int64_t x = x0, y = y0;
  if (xMajor)
    x += sx * first, y += sy * moves;
  else
    y += sy * first, x += sx * moves;
  for (int64_t i = first; i < last; ++i) {
    const bool on = dashOn(dashes, static_cast<int>((startStep + i) % kDashCycle));
    if ((on || opaqueGaps) && s.contains(int(x), int(y)) && (!clip || clip->contains(QPoint(int(x), int(y)))))
      px::mix(s.at(int(x), int(y)), s.bpp, on ? fore : back, dc->rop2);
    if (xMajor) {
      x += sx;
      err -= minor;
      if (err < 0) y += sy, err += major;
    } else {
      y += sy;
      err -= minor;
      if (err < 0) x += sx, err += major;
    }
  }
}

enum Coverage : uchar { kNone = 0, kBrush = 1, kGap = 2, kPen = 3 };

// Rasterises a figure into a coverage mask over `bounds` and applies it.
// `draw` paints the figure with whatever pen and brush the painter holds.
void drawFigure(HDC dc, QRect bounds, bool fill, bool stroke, const std::function<void(QPainter&)>& draw) {
  const PenData& pen = dc->pen;
  stroke = stroke && pen.style != PS_NULL;
  fill = fill && dc->brush.style != BS_NULL;
  if (!fill && !stroke) return;
  const QRegion drawable = drawableRegion(dc);
  bounds = bounds.adjusted(-pen.width - 2, -pen.width - 2, pen.width + 2, pen.width + 2) & drawable.boundingRect();
  if (bounds.isEmpty()) return;

  QImage mask(bounds.size(), QImage::Format_Grayscale8);
  if (mask.isNull()) return;
  mask.fill(0);
  {
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(-bounds.topLeft());
    const auto code = [](Coverage c) { return QColor(c, c, c); };
    if (fill) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(code(kBrush));
      draw(painter);
    }
    if (stroke) {
      painter.setBrush(Qt::NoBrush);
      const bool cosmetic = isCosmetic(pen);
      QPen qpen(code(kPen), cosmetic ? 0 : pen.width, Qt::SolidLine, cosmetic ? Qt::FlatCap : Qt::RoundCap,
                Qt::RoundJoin);
      const Dashes dashes = cosmetic ? dashesOf(pen.style) : Dashes{};
      if (dashes.count) {
        if (dc->bkMode == OPAQUE) {
          QPen gap = qpen;
          gap.setColor(code(kGap));
          painter.setPen(gap);
          draw(painter);
        }
        QList<qreal> pattern;
        for (int i = 0; i < dashes.count; ++i)
          pattern.append(dashes.runs[i]);
        qpen.setDashPattern(pattern);
      }
      painter.setPen(qpen);
      draw(painter);
    }
  }

  px::Surface s(*dc->surface);
  if (!s.valid()) return;
  const BrushData& brush = dc->brush;
  const px::Bgr penColor = px::bgrOf(pen.color), brushColor = px::bgrOf(brush.color), back = px::bgrOf(dc->bkColor);
  const bool hatched = brush.style == BS_HATCHED, opaque = dc->bkMode == OPAQUE;
  for (const QRect& r : drawable& bounds) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const uchar* m = mask.constScanLine(y - bounds.top()) + (r.left() - bounds.left());
      uchar* p = s.at(r.left(), y);
      for (int x = r.left(); x <= r.right(); ++x, ++m, p += s.bpp) {
        switch (*m) {
        case kPen:
          px::mix(p, s.bpp, penColor, dc->rop2);
          break;
        case kGap:
          px::mix(p, s.bpp, back, dc->rop2);
          break;
        case kBrush:
          if (!hatched || px::hatchBit(brush.hatch, x, y))
            px::mix(p, s.bpp, brushColor, dc->rop2);
          else if (opaque)
            px::mix(p, s.bpp, back, dc->rop2);
          break;
        default:
          break;
        }
      }
    }
  }
}

QRect normalisedBox(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return QRect(left, top, right - left, bottom - top);
}

bool canDraw(HDC dc) { return dc && dc->surface && !dc->surface->isNull() && bytesPerPixel(*dc->surface); }

QPolygon toPolygon(const POINT* points, int count) {
  QPolygon polygon;
  polygon.reserve(count);
  for (int i = 0; i < count; ++i)
    polygon.append(QPoint(points[i].x, points[i].y));
  return polygon;
}

} // namespace

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  if (!dc) return FALSE;
  if (previous) *previous = dc->penPos;
  dc->penPos = TPoint(x, y);
  dc->styleStep = 0;
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  if (!dc) return FALSE;
  const TPoint from = dc->penPos;
  dc->penPos = TPoint(x, y);
  if (!canDraw(dc) || (from.x == x && from.y == y)) return TRUE;
  if (isCosmetic(dc->pen)) {
    cosmeticLine(dc, from.x, from.y, x, y);
  } else {
    const QPoint a(from.x, from.y), b(x, y);
    drawFigure(dc, QRect(a, b).normalized(), false, true, [&](QPainter& p) { p.drawLine(a, b); });
  }
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (!dc || !points || count < 2) return FALSE;
  if (!canDraw(dc)) return TRUE;
  if (isCosmetic(dc->pen)) {
    const TPoint keep = dc->penPos;
    MoveToEx(dc, points[0].x, points[0].y, nullptr);
    for (int i = 1; i < count; ++i)
      LineTo(dc, points[i].x, points[i].y);
    dc->penPos = keep;
  } else {
    const QPolygon line = toPolygon(points, count);
    drawFigure(dc, line.boundingRect(), false, true, [&](QPainter& p) { p.drawPolyline(line); });
  }
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  if (!dc) return FALSE;
  if (!canDraw(dc)) return TRUE;
  const QRect box = normalisedBox(left, top, right, bottom);
  if (box.width() < 1 || box.height() < 1) return TRUE;
  const PenData& pen = dc->pen;
  px::Surface s(*dc->surface);
  const QRegion drawable = drawableRegion(dc);
  // The brush fills inside the outline; without a pen the figure is one
  // pixel smaller on the right and at the bottom, as in GDI.
  const QRect interior =
      pen.style == PS_NULL ? box.adjusted(0, 0, -1, -1) : (isCosmetic(pen) ? box.adjusted(1, 1, -1, -1) : box);
  if (dc->brush.style != BS_NULL && !interior.isEmpty())
    px::fillRegion(s, drawable & interior, dc->brush, dc->rop2, dc->bkMode, dc->bkColor);
  if (pen.style == PS_NULL) return TRUE;
  if (!isCosmetic(pen)) {
    const QRect outline = box.adjusted(0, 0, -1, -1);
    drawFigure(dc, box, false, true, [&](QPainter& p) { p.drawRect(outline); });
  } else if (pen.style == PS_SOLID || pen.style == PS_INSIDEFRAME) {
    // Solid outline as a region, so a one-pixel-thin rectangle is still
    // touched once per pixel.
    const QRegion outline = QRegion(box).subtracted(QRegion(box.adjusted(1, 1, -1, -1)));
    px::fillRegion(s, drawable & outline, BrushData{BS_SOLID, pen.color, 0}, dc->rop2, dc->bkMode, dc->bkColor);
  } else {
    const TPoint keep = dc->penPos;
    const int r = box.right(), b = box.bottom(), l = box.left(), t = box.top();
    MoveToEx(dc, l, t, nullptr);
    LineTo(dc, r, t);
    LineTo(dc, r, b);
    LineTo(dc, l, b);
    LineTo(dc, l, t);
    dc->penPos = keep;
  }
  return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  if (!dc) return FALSE;
  if (!canDraw(dc)) return TRUE;
  const QRect box = normalisedBox(left, top, right, bottom);
  if (box.width() < 1 || box.height() < 1) return TRUE;
  // QPainter's QRect(x, y, w, h) covers x..x+w: the outline touches the
  // box's first and last columns and rows, as GDI's does.
  const QRect shape = box.adjusted(0, 0, -1, -1);
  drawFigure(dc, box, true, true, [&](QPainter& p) { p.drawEllipse(shape); });
  return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  if (!dc || !points || count < 2) return FALSE;
  if (!canDraw(dc)) return TRUE;
  const QPolygon polygon = toPolygon(points, count);
  drawFigure(dc, polygon.boundingRect(), true, true, [&](QPainter& p) { p.drawPolygon(polygon, Qt::OddEvenFill); });
  return TRUE;
}
