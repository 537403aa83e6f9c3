#include "annotation/uGraphUtils.h"

#include "base/uAssert.h"
#include "base/uProgramServices.h"
#include "base/uStatusWnd.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/GifImage.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/PngImage.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

TBitmap* pWorkBitmap = nullptr;

namespace {

constexpr const char* kUnit = "uGraphUtils";

BLENDFUNCTION constantAlpha(int alpha) {
  return BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(std::clamp(alpha, 0, 255)), 0};
}

void showLoadError(const QString& text) {
  // The program's "loading picture..." window stays on top: it goes before
  // the box, which it would otherwise cover.
  TProgramServices* program = ol::programServices();
  if (program && _pStatusForm && _pStatusForm->isVisible()) program->hideProgress();
  MessageBox(nullptr, text, QStringLiteral("Error"), MB_ICONERROR | MB_TOPMOST);
}

void showResizeError() {
  MessageBox(nullptr, QStringLiteral("Error creating resized image. Out of resources."), QStringLiteral("Error"),
             MB_ICONERROR | MB_TOPMOST);
}

bool isKey(const uchar* p) {
  return p[0] == (clDrawingKey >> 16 & 0xFF) && p[1] == (clDrawingKey >> 8 & 0xFF) && p[2] == (clDrawingKey & 0xFF);
}

// A device-format bitmap of the given size.
std::unique_ptr<TBitmap> deviceBitmap(int width, int height) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(width, height);
  return bitmap;
}

} // namespace

void createWorkBitmap() {
  freeWorkBitmap();
  pWorkBitmap = new TBitmap; // device format, empty until the first fill
}

void freeWorkBitmap() {
  delete pWorkBitmap;
  pWorkBitmap = nullptr;
}

namespace {
// The part of the inclusive rectangle r that lies on the canvas's picture,
// as an exclusive QRect; empty when none does (or there is no picture).
QRect visiblePart(TCanvas* canvas, const TRect& r) {
  const QImage* surface = canvas ? canvas->Surface() : nullptr;
  if (!surface || surface->isNull()) return {};
  const long long left = std::max<long long>(r.Left, 0), top = std::max<long long>(r.Top, 0);
  const long long right = std::min<long long>(r.Right, surface->width() - 1);
  const long long bottom = std::min<long long>(r.Bottom, surface->height() - 1);
  if (right < left || bottom < top) return {};
  return QRect(QPoint(int(left), int(top)), QPoint(int(right), int(bottom)));
}
} // namespace

void fillRectAlpha(TCanvas* dest, int alpha, TRect r, TColor fillColor, bool frame, TColor frameColor) {
  const QRect part = visiblePart(dest, r);
  if (part.isEmpty()) return;
  const int w = part.width(), h = part.height();
  if (!pWorkBitmap) createWorkBitmap();
  if (pWorkBitmap->Width() < w || pWorkBitmap->Height() < h) {
    pWorkBitmap->SetHeight(0);
    pWorkBitmap->SetWidth(w);
    pWorkBitmap->SetHeight(h);
  }
  TCanvas* work = pWorkBitmap->Canvas();
  work->Brush->SetColor(fillColor);
  work->FillRect(TRect(0, 0, w, h));
  if (frame) {
    // The frame of the whole rectangle, where its edges pass through the part.
    work->Brush->SetColor(frameColor);
    if (r.Left == part.left()) work->FillRect(TRect(0, 0, 1, h));
    if (r.Right == part.right()) work->FillRect(TRect(w - 1, 0, w, h));
    if (r.Top == part.top()) work->FillRect(TRect(0, 0, w, 1));
    if (r.Bottom == part.bottom()) work->FillRect(TRect(0, h - 1, w, h));
  }
  AlphaBlend(dest->Handle(), part.left(), part.top(), w, h, work->Handle(), 0, 0, w, h, constantAlpha(alpha));
}

void drawTranslucentRect(TCanvas* dest, TCanvas* source, int alpha, TRect r, TColor fillColor, bool frame,
                         TColor frameColor) {
  if (!dest || !source || (long long)r.Right - r.Left < 0 || (long long)r.Bottom - r.Top < 0) return;
  const QRect part = visiblePart(dest, r);
  if (part.isEmpty()) return;
  BitBlt(dest->Handle(), part.left(), part.top(), part.width(), part.height(), source->Handle(), part.left(),
         part.top(), SRCCOPY);
  fillRectAlpha(dest, alpha, r, fillColor, frame, frameColor);
}

void tintRegion(TCanvas* dest, TCanvas* source, int alpha, HRGN hRgn, TColor innerColor, bool elliptic,
                TColor outerColor) {
  // clang-format off
  OL_ASSERT(hRgn!=NULL, kUnit);
  // clang-format on
  TRect box;
  GetRgnBox(hRgn, &box);
  if (!dest || !source) return;
  // Only the part of the region's box on dest is worked on: the scratch
  // pictures are never larger than dest, however large the region.
  const QRect part = visiblePart(dest, TRect(box.Left, box.Top, box.Right - 1, box.Bottom - 1));
  if (part.isEmpty()) return;
  const int w = part.width(), h = part.height();
  const int dx = part.left() - box.Left, dy = part.top() - box.Top;

  TBitmap picture;
  picture.SetSize(w, h);
  BitBlt(picture.Canvas()->Handle(), 0, 0, w, h, source->Handle(), part.left(), part.top(), SRCCOPY);

  TBitmap overlay;
  overlay.SetSize(w, h);
  TCanvas* o = overlay.Canvas();
  if (elliptic) {
    o->Brush->SetColor(outerColor);
    o->FillRect(TRect(0, 0, w, h));
    // The ellipse (1, 1, W, H) of the whole box, seen from the part.
    HRGN ellipse =
        CreateEllipticRgn(clampedSum(1, -dx), clampedSum(1, -dy), clampedSum(box.Right - 0LL - box.Left, -dx),
                          clampedSum(box.Bottom - 0LL - box.Top, -dy));
    SelectClipRgn(o->Handle(), ellipse);
    o->Brush->SetColor(innerColor);
    o->FillRect(TRect(0, 0, w, h));
    SelectClipRgn(o->Handle(), nullptr);
    DeleteObject(ellipse);
  } else {
    o->Brush->SetColor(innerColor);
    o->FillRect(TRect(0, 0, w, h));
  }
  AlphaBlend(picture.Canvas()->Handle(), 0, 0, w, h, o->Handle(), 0, 0, w, h, constantAlpha(alpha));

  HDC target = dest->Handle();
  SelectClipRgn(target, hRgn);
  BitBlt(target, part.left(), part.top(), w, h, picture.Canvas()->Handle(), 0, 0, SRCCOPY);
  SelectClipRgn(target, nullptr);
}

void tintEllipse(TCanvas* dest, TCanvas* source, int alpha, TRect r, TColor innerColor, bool elliptic,
                 TColor outerColor) {
  HRGN region = CreateEllipticRgn(r.Left, r.Top, r.Right, r.Bottom);
  try {
    tintRegion(dest, source, alpha, region, innerColor, elliptic, outerColor);
  } catch (...) {
    DeleteObject(region);
    throw;
  }
  DeleteObject(region);
}

void blendRegion(TCanvas* dest, TCanvas* source, HRGN hRgn, bool plainCopy) {
  // clang-format off
  OL_ASSERT(hRgn!=0, kUnit);
  // clang-format on
  if (!dest || !source) return;
  TRect box;
  GetRgnBox(hRgn, &box);
  const int w = box.Right - box.Left, h = box.Bottom - box.Top;
  HDC target = dest->Handle();
  if (plainCopy) {
    SelectClipRgn(target, hRgn);
    BitBlt(target, box.Left, box.Top, w, h, source->Handle(), box.Left, box.Top, SRCCOPY);
    SelectClipRgn(target, nullptr);
    return;
  }
  if (w <= 0 || h <= 0) return;

  TBitmap copy;
  copy.SetSize(w, h);
  BitBlt(copy.Canvas()->Handle(), 0, 0, w, h, source->Handle(), box.Left, box.Top, SRCCOPY);
  dest->Pen->SetStyle(psDot);
  dest->Pen->SetColor(clBlack);
  dest->Pen->SetWidth(1);
  dest->Brush->SetStyle(bsSolid);
  dest->Brush->SetColor(clWhite); // the gaps of the dotted pen show white

  const DWORD size = GetRegionData(hRgn, 0, nullptr);
  if (size == 0) return;
  std::vector<std::byte> buffer(size);
  auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
  if (GetRegionData(hRgn, size, data) == 0) return;
  const auto* rects = reinterpret_cast<const TRect*>(data->Buffer);
  for (DWORD i = 0; i < data->rdh.nCount; ++i) {
    const TRect& r = rects[i];
    dest->MoveTo(r.Left - 1, r.Top - 1);
    dest->LineTo(r.Right, r.Top - 1);
    dest->LineTo(r.Right, r.Bottom);
    dest->LineTo(r.Left - 1, r.Bottom);
    dest->LineTo(r.Left - 1, r.Top - 1);
  }

  // Copying the picture back inside the region wipes the outline parts that
  // fall inside it, so only the outer border stays.
  target = dest->Handle();
  SelectClipRgn(target, hRgn);
  BitBlt(target, box.Left, box.Top, w, h, copy.Canvas()->Handle(), 0, 0, SRCCOPY);
  copy.Canvas()->Brush->SetColor(clWhite);
  copy.Canvas()->FillRect(TRect(0, 0, w, h));
  AlphaBlend(target, box.Left, box.Top, w, h, copy.Canvas()->Handle(), 0, 0, w, h, constantAlpha(140));
  SelectClipRgn(target, nullptr);
}

void drawXorRect(TCanvas* canvas, TPenStyle style, TRect& r) {
  canvas->Pen->SetStyle(style);
  canvas->Pen->SetMode(pmXor);
  canvas->Pen->SetColor(clBlack);
  canvas->Brush->SetColor(clWhite);
  normalizeRect(r);
  canvas->MoveTo(r.Left, r.Top);
  canvas->LineTo(r.Right, r.Top);
  canvas->LineTo(r.Right, r.Bottom);
  canvas->LineTo(r.Left, r.Bottom);
  canvas->LineTo(r.Left, r.Top);
  canvas->Pen->SetStyle(psSolid);
  canvas->Pen->SetMode(pmCopy);
}

void drawXorLine(TCanvas* canvas, TRect line) {
  canvas->Pen->SetMode(pmXor);
  canvas->Pen->SetStyle(psDot);
  canvas->Pen->SetColor(clBlack);
  canvas->Pen->SetWidth(1);
  canvas->MoveTo(line.Left, line.Top);
  canvas->LineTo(line.Right, line.Bottom);
  canvas->Pen->SetMode(pmCopy);
}

HRGN copyRegion(HRGN hRgn) {
  if (!hRgn) return nullptr;
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(copy, hRgn, nullptr, RGN_COPY);
  return copy;
}

bool isRectInRegion(TRect area, TRect probe) {
  HRGN region = CreateRectRgnIndirect(&area);
  const bool inside = RectInRegion(region, &probe);
  DeleteObject(region);
  return inside;
}

void normalizeRect(TRect& r) {
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
}

void snapToAxisOrDiagonal(TPoint& p, bool forceDiagonal, TPoint origin) {
  const int dx = p.x - origin.x, dy = p.y - origin.y;
  if (std::abs(dx) > std::abs(dy)) {
    const bool nearlyDiagonal = dy != 0 && std::abs(dx / dy) < 2;
    if (nearlyDiagonal || forceDiagonal)
      p.y = p.y > origin.y ? origin.y + std::abs(dx) : origin.y - std::abs(dx);
    else
      p.y = origin.y;
  } else {
    const bool nearlyDiagonal = dx != 0 && std::abs(dy / dx) < 2;
    if (nearlyDiagonal || forceDiagonal)
      p.x = p.x > origin.x ? origin.x + std::abs(dy) : origin.x - std::abs(dy);
    else
      p.x = origin.x;
  }
}

TPoint rotatePoint(TPoint p, float cosine, float sine) {
  // Extended precision, as the expressions were evaluated originally.
  const long double c = cosine, s = sine;
  return TPoint(static_cast<int>(std::trunc(p.x * c - p.y * s + 0.5L)),
                static_cast<int>(std::trunc(p.x * s + p.y * c + 0.5L)));
}

long double pointDistance(TPoint a, TPoint b) {
  // 64-bit squares: 32-bit ones overflow beyond about 46,000 pixels. A
  // difference needs 33 bits, so its square is unsigned and the sum (up to
  // 2^65) extended.
  const uint64_t dx = static_cast<uint64_t>(std::abs(int64_t(a.x) - b.x));
  const uint64_t dy = static_cast<uint64_t>(std::abs(int64_t(a.y) - b.y));
  return std::sqrt(static_cast<long double>(dx * dx) + static_cast<long double>(dy * dy));
}

TPoint nearestSideMidpoint(TPoint p, TRect r) {
  // Halves in 64 bits: the width of a rectangle may not fit an int.
  const int midX = static_cast<int>(r.Left + (int64_t(r.Right) - r.Left) / 2);
  const int midY = static_cast<int>(r.Top + (int64_t(r.Bottom) - r.Top) / 2);
  const TPoint candidates[4] = {{midX, r.Top}, {r.Right, midY}, {midX, r.Bottom}, {r.Left, midY}};
  const auto strictlyInside = [](TPoint q, const TRect& box) {
    return box.Left < q.x && q.x < box.Right && box.Top < q.y && q.y < box.Bottom;
  };
  // A candidate is skipped when the straight way to it would cross r.
  const auto crosses = [&](TPoint c) {
    TRect k(p.x, p.y, c.x, c.y);
    normalizeRect(k);
    for (TPoint corner :
         {TPoint(r.Left, r.Top), TPoint(r.Right, r.Top), TPoint(r.Right, r.Bottom), TPoint(r.Left, r.Bottom)})
      if (strictlyInside(corner, k)) return true;
    for (TPoint corner :
         {TPoint(k.Left, k.Top), TPoint(k.Right, k.Top), TPoint(k.Right, k.Bottom), TPoint(k.Left, k.Bottom)})
      if (strictlyInside(corner, r)) return true;
    return false;
  };
  constexpr float kNone = 1000000.0f;
  float best = kNone;
  int bestIndex = 0;
  for (int pass = 0; pass < 2 && best == kNone; ++pass) {
    for (int i = 0; i < 4; ++i) {
      if (pass == 0 && crosses(candidates[i])) continue;
      const float d = static_cast<float>(pointDistance(p, candidates[i]));
      if (d < best) best = d, bestIndex = i;
    }
  }
  return candidates[bestIndex];
}

namespace {
// Per channel of the three low bytes: trunc(a·f) + trunc(b·(1 − f)), each
// channel clamped to 0..255 so channels never spill into each other.
TColor mixColors(TColor a, TColor b, float f) {
  TColor out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    const int v = static_cast<int>(std::trunc(ca * f)) + static_cast<int>(std::trunc(cb * (1.0f - f)));
    out |= std::clamp(v, 0, 255) << shift;
  }
  return out;
}
} // namespace

void drawLineAntialiased(TCanvas* canvas, int x1, int y1, int x2, int y2, TColor color, bool plain) {
  if (plain) {
    canvas->Pen->SetColor(color);
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
    return;
  }
  color = ColorToRGB(color);
  // The pixels are read and written in place, as Pixels and SetPixels would
  // (on the picture and inside the clip only): a line has thousands.
  QImage* surface = canvas->Surface();
  const long long width = surface ? surface->width() : 0, height = surface ? surface->height() : 0;
  const int bpp = surface ? ol::gdi::bytesPerPixel(*surface) : 0;
  const std::optional<QRegion>& clip = canvas->Handle()->clip;
  const auto blend = [&](long long x, long long y, bool colorFirst, float f) {
    if (!bpp || x < 0 || y < 0 || x >= width || y >= height) return; // off the canvas
    if (clip && !clip->contains(QPoint(int(x), int(y)))) return;
    uchar* p = surface->scanLine(int(y)) + x * bpp;
    const TColor old = RGB(p[2], p[1], p[0]);
    const TColor mixed = colorFirst ? mixColors(color, old, f) : mixColors(old, color, f);
    p[0] = uchar(mixed >> 16), p[1] = uchar(mixed >> 8), p[2] = uchar(mixed);
  };
  // Only the columns (rows, when steep) that cross the canvas are walked: a
  // line from a file may run a billion pixels beyond it. Where the walk
  // starts inside the line, the position there is computed, not summed.
  canvas->SetPixels(x1, y1, color);
  const long long dx = (long long)x2 - x1, dy = (long long)y2 - y1;
  // Along the major axis from the step after the start up to the end (or
  // the canvas's edge, `limit`), the minor coordinate summed step by step;
  // plot(major, minor, colourFirst, share) maps back to x and y. floor, not
  // truncation: a coordinate between -1 and 0 belongs to row -1.
  const auto walk = [](long long s0, long long s1, long long e0, long long e1, long long limit, auto plot) {
    const long long run = e0 - s0, rise = e1 - s1;
    const float g = static_cast<float>(rise) / static_cast<float>(run);
    long long major = s0 + 1;
    float minor = s1 + g;
    if (major < 0) {
      major = 0;
      minor = static_cast<float>(s1 + double(rise) * double(major - s0) / double(run));
    }
    for (const long long end = std::min(e0, limit); major < end; ++major, minor += g) {
      const long long i = static_cast<long long>(std::floor(minor));
      const float f = minor - static_cast<float>(i);
      plot(major, i, false, f);
      plot(major, i + 1, true, f);
    }
  };
  if (std::llabs(dx) > std::llabs(dy)) {
    const bool back = dx < 0;
    walk(back ? x2 : x1, back ? y2 : y1, back ? x1 : x2, back ? y1 : y2, width,
         [&](long long x, long long y, bool first, float f) { blend(x, y, first, f); });
  } else if (dy != 0) {
    const bool back = dy < 0;
    walk(back ? y2 : y1, back ? x2 : x1, back ? y1 : y2, back ? x1 : x2, height,
         [&](long long y, long long x, bool first, float f) { blend(x, y, first, f); });
  }
  canvas->SetPixels(x1, y1, color);
  canvas->SetPixels(x2, y2, color);
}

namespace {
// The formatting rectangle in twips, in 64 bits: a coordinate of a file
// (up to 2^24) in twips does not fit an int.
struct TTwips {
  int64_t left, top, right, bottom;
};
TTwips twipsOf(TRect r, int ppi) {
  return {(int64_t(r.Left) + 1) * 1440 / ppi, int64_t(r.Top) * 1440 / ppi, (int64_t(r.Right) - 1) * 1440 / ppi,
          int64_t(r.Bottom) * 1440 / ppi};
}
int twipsToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }
} // namespace

TRect richTextFormatRect(TRect r, int pixelsPerInch) {
  const TTwips t = twipsOf(r, pixelsPerInch > 0 ? pixelsPerInch : 96);
  return TRect(twipsToInt(t.left), twipsToInt(t.top), twipsToInt(t.right), twipsToInt(t.bottom));
}

namespace {
// The canvas pixels the control formats into for r, through the twips of
// the formatting rectangle at ppi pixels per inch (each back in pixels is
// within one of r's own coordinates).
QRect richTextArea(TRect r, int ppi) {
  ppi = ppi > 0 ? ppi : 96;
  const TTwips t = twipsOf(r, ppi);
  const auto pixels = [ppi](int64_t twips) {
    return static_cast<int>(std::clamp<int64_t>(twips * ppi / 1440, int64_t(INT_MIN) + 1, INT_MAX));
  };
  return QRect(QPoint(pixels(t.left), pixels(t.top)), QPoint(pixels(t.right) - 1, pixels(t.bottom) - 1));
}

// Draws the document laid out to area's width at area, clipped to clip. The
// document keeps that width: putting the old one back would lay a long text
// out once more, and whoever measures or draws it next sets a width of its
// own.
void drawDocument(QTextDocument* edit, QPainter& painter, const QRect& area, const QRegion& clip) {
  const qreal margin = edit->documentMargin();
  edit->setDocumentMargin(0);
  edit->setTextWidth(area.width());
  painter.setClipRegion(clip & QRegion(area));
  painter.translate(area.topLeft());
  edit->drawContents(&painter, QRectF(0, 0, area.width(), area.height()));
  if (margin != 0) edit->setDocumentMargin(margin);
}
} // namespace

void paintRichText(QTextDocument* edit, TCanvas* canvas, TRect r) {
  if (!edit || !canvas || !canvas->Surface() || canvas->Surface()->isNull()) return;
  HDC dc = canvas->Handle();
  const QRect area = richTextArea(r, GetDeviceCaps(dc, LOGPIXELSY));
  if (area.width() <= 0 || area.height() <= 0) return;

  canvas->Lock();
  {
    QPainter painter(canvas->Surface());
    drawDocument(edit, painter, area, dc->clip ? *dc->clip : QRegion(area));
  }
  canvas->Unlock();
}

QImage renderRichTextPart(QTextDocument* edit, TRect r, QRect part) {
  if (!edit || part.isEmpty()) return {};
  QImage glyphs(part.size(), QImage::Format_ARGB32_Premultiplied);
  if (glyphs.isNull()) return {};
  glyphs.fill(Qt::transparent);
  const QRect area = richTextArea(r, GetDeviceCaps(nullptr, LOGPIXELSY));
  if (area.width() <= 0 || area.height() <= 0) return glyphs;
  QPainter painter(&glyphs);
  painter.translate(-part.topLeft());
  drawDocument(edit, painter, area, QRegion(part));
  return glyphs;
}

TRect drawDrawing(TCanvas* canvas, TDrawing& drawing, bool drawAll, int dx, int dy) {
  constexpr TPoint kStart(-10000, -10000);
  TPoint current = kStart, previous = kStart;
  int halfWidth = 0;
  int lastKind = 0;
  const size_t count = drawing.vInks.size();
  for (size_t k = 0; k < count; ++k) {
    const TInk& ink = drawing.vInks[k];
    const TPoint start = ink.vPoints.empty() ? TPoint(-1, -1) : TPoint(ink.vPoints[0].x, ink.vPoints[0].y);
    current = previous = start;
    lastKind = ink.nKind;
    halfWidth = static_cast<int>(std::trunc(ink.nWidth * 0.5 + 0.5));
    canvas->Pen->SetWidth(ink.nWidth);
    canvas->Pen->SetColor(ink.color);
    const bool grows = ink.nKind != 2 && k + 1 == count; // only the newest stroke enlarges the bounds
    for (const TShortPoint& sp : ink.vPoints) {
      const TPoint q(sp.x, sp.y);
      if (grows) {
        TRect& b = drawing.rect;
        b.Left = std::min(b.Left, q.x - halfWidth);
        b.Top = std::min(b.Top, q.y - halfWidth);
        b.Right = std::max(b.Right, q.x + halfWidth);
        b.Bottom = std::max(b.Bottom, q.y + halfWidth);
      }
      if (drawAll) {
        canvas->MoveTo(current.x + dx, current.y + dy);
        canvas->LineTo(q.x + dx, q.y + dy);
      }
      previous = current;
      current = q;
    }
  }
  if (!drawAll) {
    canvas->MoveTo(previous.x + dx, previous.y + dy);
    canvas->LineTo(current.x + dx, current.y + dy);
    if (current != kStart && previous != kStart && lastKind == 2)
      trimDrawingBounds(canvas, drawing.rect, halfWidth,
                        TShortPoint{static_cast<int16_t>(current.x), static_cast<int16_t>(current.y)},
                        TShortPoint{static_cast<int16_t>(previous.x), static_cast<int16_t>(previous.y)});
  }
  return drawing.rect;
}

void offsetDrawing(TPoint offset, TDrawing& drawing) {
  for (TInk& ink : drawing.vInks)
    for (TShortPoint& p : ink.vPoints) {
      p.x = static_cast<int16_t>(p.x - offset.x);
      p.y = static_cast<int16_t>(p.y - offset.y);
    }
}

namespace {

// Whether row y holds anything but the key colour between columns x0 and x1.
bool rowHasInk(const QImage& image, int bpp, int y, int x0, int x1) {
  if (y < 0 || y >= image.height()) return false;
  x0 = std::max(x0, 0), x1 = std::min(x1, image.width());
  const uchar* p = image.constScanLine(y) + x0 * bpp;
  for (int x = x0; x < x1; ++x, p += bpp)
    if (!isKey(p)) return true;
  return false;
}

// The outermost column of [c0, c1) holding ink between rows y0 and y1,
// scanning bands of `band` columns from the side inward (`fromRight` starts
// at c1). -1 when there is none. Columns and rows off the bitmap hold
// nothing, so only the part on it is scanned, and a band never needs to be
// wider than that part.
int outermostInkColumn(const QImage& image, int bpp, int c0, int c1, int y0, int y1, int64_t band, bool fromRight) {
  const int rows0 = std::max(y0, 0), rows1 = std::min(y1, image.height());
  const int cols0 = std::max(c0, 0), cols1 = std::min(c1, image.width());
  if (rows0 >= rows1 || cols0 >= cols1) return -1;
  band = std::clamp<int64_t>(band, 1, cols1 - cols0);
  std::vector<char> inked(static_cast<size_t>(band));
  for (int64_t depth = 0; depth < cols1 - cols0; depth += band) {
    const int b0 = static_cast<int>(fromRight ? std::max<int64_t>(cols0, cols1 - depth - band) : cols0 + depth);
    const int b1 = static_cast<int>(fromRight ? cols1 - depth : std::min<int64_t>(cols1, cols0 + depth + band));
    std::fill(inked.begin(), inked.end(), 0);
    for (int y = rows0; y < rows1; ++y) {
      const uchar* p = image.constScanLine(y) + b0 * bpp;
      for (int x = b0; x < b1; ++x, p += bpp)
        if (!isKey(p)) inked[static_cast<size_t>(x - b0)] = 1;
    }
    if (fromRight) {
      for (int x = b1 - 1; x >= b0; --x)
        if (inked[static_cast<size_t>(x - b0)]) return x;
    } else {
      for (int x = b0; x < b1; ++x)
        if (inked[static_cast<size_t>(x - b0)]) return x;
    }
  }
  return -1;
}

} // namespace

void trimDrawingBounds(TCanvas* canvas, TRect& bounds, int halfWidth, TShortPoint a, TShortPoint b) {
  const QImage* surface = canvas ? canvas->Surface() : nullptr;
  const int bpp = surface ? ol::gdi::bytesPerPixel(*surface) : 0;
  if (!bpp) {
    bounds = TRect(0, 0, 0, 0);
    return;
  }
  const QImage& image = *surface;
  halfWidth = std::max(halfWidth, 1); // a half width of 0 would never narrow the bands
  // 64 bits: a pen may be as wide as an int can say.
  const int64_t reach = halfWidth, band = 2 * reach;
  const TRect seg(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
  const auto nearRow = [&](int64_t side) { return seg.Top - reach <= side && side <= seg.Bottom + reach; };
  const auto nearColumn = [&](int64_t side) { return seg.Left - reach <= side && side <= seg.Right + reach; };

  // Only the rows and columns of the rectangle itself are examined, and of
  // them only those on the bitmap (the others hold nothing).
  if (nearRow(bounds.Top)) {
    int y = std::max(bounds.Top, 0);
    const int end = std::min(bounds.Bottom, image.height());
    while (y < end && !rowHasInk(image, bpp, y, bounds.Left, bounds.Right))
      ++y;
    bounds.Top = y < end ? y : bounds.Bottom;
  }
  if (nearColumn(bounds.Right)) {
    const int x = outermostInkColumn(image, bpp, bounds.Left, bounds.Right, bounds.Top, bounds.Bottom, band, true);
    bounds.Right = x >= 0 ? x + 1 : bounds.Left;
  }
  if (nearRow(bounds.Bottom)) {
    int y = std::min(bounds.Bottom, image.height()) - 1;
    const int end = std::max(bounds.Top, 0);
    while (y >= end && !rowHasInk(image, bpp, y, bounds.Left, bounds.Right))
      --y;
    bounds.Bottom = y >= end ? y + 1 : bounds.Top;
  }
  if (nearColumn(bounds.Left)) {
    const int x = outermostInkColumn(image, bpp, bounds.Left, bounds.Right, bounds.Top, bounds.Bottom, band, false);
    bounds.Left = x >= 0 ? x : bounds.Right;
  }
}

namespace {

// Grey level trunc(0.3·r + 0.59·g + 0.11·b) as the original evaluated it: the
// double constants in 80-bit extended arithmetic, which makes white 254. The
// double sum decides unless it lies within 1e-9 of a whole number, where the
// extended sum is worked out.
struct GreyTables {
  double r[256], g[256], b[256];
  long double lr[256], lg[256], lb[256];
  uchar greys[256];
  GreyTables() {
    for (int i = 0; i < 256; ++i) {
      lr[i] = static_cast<long double>(0.3) * i;
      lg[i] = static_cast<long double>(0.59) * i;
      lb[i] = static_cast<long double>(0.11) * i;
      r[i] = 0.3 * i, g[i] = 0.59 * i, b[i] = 0.11 * i;
    }
    for (int i = 0; i < 256; ++i)
      greys[i] = static_cast<uchar>(std::trunc((lr[i] + lg[i]) + lb[i]));
  }
  uchar grey(int cr, int cg, int cb) const {
    if (cr == cg && cg == cb) return greys[cr]; // grey levels sum to just below a whole number
    const double s = r[cr] + g[cg] + b[cb];
    const double whole = std::floor(s);
    if (s - whole > 1e-9 && whole + 1 - s > 1e-9) return static_cast<uchar>(whole);
    const long double e = (lr[cr] + lg[cg]) + lb[cb];
    return static_cast<uchar>(std::trunc(e));
  }
};

const GreyTables& greyTables() {
  static const GreyTables tables;
  return tables;
}

// 32- or 24-bit pixels of a bitmap, for the effects.
struct Pixels {
  QImage* image;
  int bpp;
  explicit Pixels(TBitmap* bitmap) : image(&bitmap->Image()), bpp(ol::gdi::bytesPerPixel(*image)) {}
};

} // namespace

void makeGrayscale(TBitmap* bitmap) {
  if (!bitmap || bitmap->Empty()) return;
  Pixels px(bitmap);
  if (!px.bpp) return;
  const GreyTables& t = greyTables();
  QImage& image = *px.image;
  for (int y = 0; y < image.height(); ++y) {
    uchar* p = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x, p += px.bpp) {
      const uchar g = t.grey(p[2], p[1], p[0]);
      p[0] = p[1] = p[2] = g;
      if (px.bpp == 4) p[3] = 0;
    }
  }
  // The fourth byte is no alpha any more.
  if (image.format() == QImage::Format_ARGB32) image.reinterpretAsFormat(QImage::Format_RGB32);
}

void invertColors(TBitmap* bitmap) {
  if (!bitmap || bitmap->Empty()) return;
  Pixels px(bitmap);
  if (!px.bpp) return;
  QImage& image = *px.image;
  for (int y = 0; y < image.height(); ++y) {
    uchar* p = image.scanLine(y);
    if (px.bpp == 4) {
      auto* q = reinterpret_cast<uint32_t*>(p);
      for (int x = 0; x < image.width(); ++x)
        q[x] = (~q[x] & 0x00FFFFFFu) | 0xFF000000u;
    } else {
      for (int i = 0; i < image.width() * 3; ++i)
        p[i] = static_cast<uchar>(255 - p[i]);
    }
  }
}

std::unique_ptr<TBitmap> drawRegionGlow(TBitmap* source, HRGN hRgn, TColor color, int width) {
  if (!source || !hRgn) return nullptr;
  HRGN outside = nullptr;
  try {
    TRect box;
    GetRgnBox(hRgn, &box);
    // "Outside" reaches width pixels past the glow bitmap on every side, so
    // its own outer edge never glows and a region anywhere on a tall page
    // glows alike.
    const int reach = 2 * std::max(width, 0) + 1;
    outside = CreateRectRgn(box.Left - reach, box.Top - reach, box.Right + reach, box.Bottom + reach);
    CombineRgn(outside, outside, hRgn, RGN_DIFF);
    OffsetRgn(outside, width - box.Left, width - box.Top);

    const int w = box.Right - box.Left + 2 * width, h = box.Bottom - box.Top + 2 * width;
    auto a = deviceBitmap(w, h);
    auto b = deviceBitmap(w, h);
    BitBlt(a->Canvas()->Handle(), 0, 0, w, h, source->Canvas()->Handle(), box.Left - width, box.Top - width, SRCCOPY);
    BitBlt(b->Canvas()->Handle(), 0, 0, w, h, a->Canvas()->Handle(), 0, 0, SRCCOPY);

    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(color)));
    HDC ha = a->Canvas()->Handle(), hb = b->Canvas()->Handle();
    // A and B differ only where A has been painted so far: B is blended only
    // there (elsewhere the blend of a pixel with itself gives it back).
    QRegion painted;
    for (int i = 0; i < width; ++i) {
      FrameRgn(ha, outside, brush, i, i);
      painted |= ol::gdi::frameRegion(ol::gdi::regionOf(outside), i, i);
      HRGN clip = ol::gdi::newRegion(painted);
      SelectClipRgn(hb, clip);
      DeleteObject(clip);
      const int alpha = static_cast<int>(std::trunc((width - i) * 1.5 + 2.0));
      AlphaBlend(hb, 0, 0, w, h, ha, 0, 0, w, h, constantAlpha(alpha));
    }
    SelectClipRgn(hb, nullptr);
    DeleteObject(brush);
    DeleteObject(outside);
    return b;
  } catch (...) {
    DeleteObject(outside);
    return nullptr;
  }
}

void interlaceBitmap(TBitmap* bitmap) {
  // The same as blending, at alpha 64, a bitmap of 0xC0C0C0 with black lines
  // on the even rows over the picture; worked out row by row.
  if (!bitmap || bitmap->Empty()) return;
  Pixels px(bitmap);
  if (!px.bpp) return;
  constexpr unsigned a = 64;
  QImage& image = *px.image;
  for (int y = 0; y < image.height(); ++y) {
    const unsigned c = (y % 2 == 0) ? 0 : 0xC0;
    uchar* p = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x, p += px.bpp) {
      for (int k = 0; k < 3; ++k)
        p[k] = ol::gdi::blendChannel(c, p[k], a);
      if (px.bpp == 4) p[3] = ol::gdi::blendChannel(255, p[3], a);
    }
  }
}

std::unique_ptr<TBitmap> createFittedBitmap(TBitmap* source, int width, int height) {
  try {
    auto bitmap = deviceBitmap(width, height);
    TCanvas* canvas = bitmap->Canvas();
    canvas->Brush->SetColor(clWhite);
    canvas->FillRect(TRect(0, 0, width, height));
    int64_t w = width, h = height;
    const int64_t sw = source ? source->Width() : 0, sh = source ? source->Height() : 0;
    if (sw > 0 && sh > 0) {
      if (sw > sh) {
        w = width, h = width * sh / sw;
        if (height < h) h = height, w = height * sw / sh;
      } else {
        h = height, w = height * sw / sh;
        if (width < w) w = width, h = width * sh / sw;
      }
      HDC dc = canvas->Handle();
      SetStretchBltMode(dc, HALFTONE);
      StretchBlt(dc, static_cast<int>((width - w) / 2), static_cast<int>((height - h) / 2), static_cast<int>(w),
                 static_cast<int>(h), source->Canvas()->Handle(), 0, 0, static_cast<int>(sw), static_cast<int>(sh),
                 SRCCOPY);
    }
    return bitmap;
  } catch (...) {
    showResizeError();
    return nullptr;
  }
}

std::unique_ptr<TBitmap> createResizedBitmap(TBitmap* source, int width, int height) {
  try {
    auto bitmap = deviceBitmap(width, height);
    if (source && !source->Empty()) {
      HDC dc = bitmap->Canvas()->Handle();
      SetStretchBltMode(dc, HALFTONE);
      StretchBlt(dc, 0, 0, width, height, source->Canvas()->Handle(), 0, 0, source->Width(), source->Height(), SRCCOPY);
    }
    return bitmap;
  } catch (...) {
    showResizeError();
    return nullptr;
  }
}

void resizeBitmap(TBitmap* bitmap, int width, int height) {
  if (!bitmap) return;
  try {
    auto copy = deviceBitmap(bitmap->Width(), bitmap->Height());
    copy->Canvas()->Draw(0, 0, bitmap);
    std::unique_ptr<TBitmap> resized = createResizedBitmap(copy.get(), width, height);
    if (resized) bitmap->Assign(resized.get());
  } catch (...) {
    // The bitmap stays as it was.
  }
}

void applyTransparentColor(TBitmap* bitmap, uint32_t key, uint32_t replacement) {
  if (!bitmap) return;
  bitmap->SetPixelFormat(pf32bit);
  if (bitmap->Empty()) return;
  QImage& image = bitmap->Image();
  // In an opaque 32-bit bitmap the fourth byte carries no alpha (GDI leaves
  // 0 there); it is compared as 0.
  const bool opaque = image.format() != QImage::Format_ARGB32;
  for (int y = 0; y < image.height(); ++y) {
    auto* p = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      p[x] = keyedPixel(p[x], opaque, key, replacement);
  }
  image.reinterpretAsFormat(QImage::Format_ARGB32);
}

void makeDisabledImageList(TImageList* source, TImageList* target) {
  if (!source || !target) return;
  target->Clear();
  target->SetSize(source->Width(), source->Height());
  const int count = source->Count(), w = source->Width(), h = source->Height();
  if (count <= 0 || w <= 0 || h <= 0) return;
  try {
    TBitmap strip;
    strip.SetPixelFormat(pf32bit);
    strip.SetSize(count * w, h);
    for (int i = 0; i < count; ++i)
      source->Draw(strip.Canvas(), i * w, 0, i);
    makeGrayscale(&strip);
    fillRectAlpha(strip.Canvas(), 70, TRect(0, 0, count * w - 1, h - 1), clWhite, false, clWhite);
    for (int i = 0; i < count; ++i) {
      TBitmap cell;
      cell.SetPixelFormat(pf24bit);
      cell.SetSize(w, h);
      BitBlt(cell.Canvas()->Handle(), 0, 0, w, h, strip.Canvas()->Handle(), i * w, 0, SRCCOPY);
      target->Add(&cell, nullptr);
    }
  } catch (...) {
    // A failure ends the list where it got to.
  }
}

std::unique_ptr<TBitmap> loadImageFile(const QString& fileName, uint32_t& transparentColour) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf32bit);
  transparentColour = 0xFF000000u;
  const QString ext = ExtractFileExt(fileName).toUpper();

  // Decodes with `graphic`; on failure names the file and the decoder's
  // cause in a box, as a refused picture is named wherever it is opened, and
  // gives false.
  auto decode = [&](TGraphic& graphic, const QString& kind, bool reportsTransparency) {
    try {
      graphic.LoadFromFile(fileName);
      bitmap->Assign(&graphic);
      bitmap->SetPixelFormat(pf32bit);
    } catch (...) {
      // A decode stopped because the program ends is no error to tell.
      if (!Application->Terminated())
        showLoadError(
            QStringLiteral("Error loading %1 image %2:\n%3").arg(kind, fileName, ol::vcl::currentExceptionMessage()));
      return false;
    }
    if (reportsTransparency && graphic.Transparent() && graphic.TransparentColor() != clNone)
      transparentColour = static_cast<uint32_t>(graphic.TransparentColor());
    return true;
  };

  bool loaded = false;
  if (ext == QLatin1String(".BMP")) {
    loaded = decode(*bitmap, QStringLiteral("Bitmap"), false);
  } else if (ext == QLatin1String(".JPG") || ext == QLatin1String(".JPEG")) {
    TJPEGImage jpeg;
    loaded = decode(jpeg, QStringLiteral("JPEG"), false);
  } else if (ext == QLatin1String(".GIF")) {
    TGIFImage gif;
    loaded = decode(gif, QStringLiteral("GIF"), true);
  } else if (ext == QLatin1String(".PNG")) {
    TPngImage png;
    loaded = decode(png, QStringLiteral("PNG"), true);
  } else {
    showLoadError(QStringLiteral("The image format is not supported"));
  }
  if (!loaded || bitmap->Width() <= 0 || bitmap->Height() <= 0) return nullptr;
  return bitmap;
}

std::unique_ptr<TBitmap> bitmapOfPicture(const TGraphic& picture) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf32bit);
  bitmap->Assign(&picture);
  bitmap->SetPixelFormat(pf32bit);
  return bitmap;
}

TSize fitSize(int w, int h, int maxW, int maxH) {
  if (w <= 0 || h <= 0) return TSize(0, 0);
  const long long W = w, H = h;
  long long nw, nh;
  if (w > h) {
    nw = maxW;
    nh = H * maxW / W;
    if (nh > maxH) {
      nh = maxH;
      nw = W * maxH / H;
    }
  } else {
    nh = maxH;
    nw = W * maxH / H;
    if (nw > maxW) {
      nw = maxW;
      nh = H * maxW / W;
    }
  }
  return TSize(static_cast<int>(nw), static_cast<int>(nh));
}
