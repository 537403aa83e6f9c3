// Device contexts, objects, state, fills and text of the GDI stand-in.
#include "platform/win32/Gdi.h"

#include "platform/win32/GdiPixels.h"
#include "platform/win32/Regions.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace ol::gdi {

namespace {
// The largest bitmap a DC creates: a 32-bit Windows process could not hold
// more, and a size taken from a file must never exhaust memory.
constexpr qint64 kMaxBitmapBytes = qint64(1) << 30;

// A null image stands for each refusal, be it a size of zero or less, too many bytes or a failed
// allocation, so callers test isNull() before use.
QImage newImage(int width, int height, QImage::Format format) {
  if (width <= 0 || height <= 0) return QImage();
  const int bpp = format == QImage::Format_BGR888 ? 3 : 4;
  // Widened before multiplying: 40000 x 40000 x 4 is 6.4 billion, which would overflow an int and
  // could slip under the limit.
  if (qint64(width) * height * bpp > kMaxBitmapBytes) return QImage();
  QImage image(width, height, format);
  if (image.isNull()) return image;
  // QImage leaves new pixels uninitialised; zero makes them black.
  image.fill(0);
  image.setDotsPerMeterX(3780); // 96 dpi, as the screen
  image.setDotsPerMeterY(3780);
  return image;
}

// The stock brushes live as long as the process and are shared by all contexts, so they are marked
// undeletable and DeleteObject refuses them. A number other than BLACK_BRUSH or NULL_BRUSH gets
// the white one.
BrushObject* stockBrush(int which) {
  static BrushObject white(BrushData{BS_SOLID, 0xFFFFFF, 0});
  static BrushObject black(BrushData{BS_SOLID, 0, 0});
  static BrushObject null(BrushData{BS_NULL, 0, 0});
  for (BrushObject* b : {&white, &black, &null})
    b->undeletable = true;
  return which == BLACK_BRUSH ? &black : which == NULL_BRUSH ? &null : &white;
}

PenObject* stockPen(int which) {
  static PenObject white(PenData{PS_SOLID, 1, 0xFFFFFF});
  static PenObject black(PenData{PS_SOLID, 1, 0});
  static PenObject null(PenData{PS_NULL, 1, 0});
  for (PenObject* p : {&white, &black, &null})
    p->undeletable = true;
  return which == WHITE_PEN ? &white : which == NULL_PEN ? &null : &black;
}

// Keeps the count that DeleteObject checks: an object selected in two contexts has two selections
// and can be deleted only after both have let go. Selecting the object already in the slot leaves
// its count as it was.
void select(GdiObject*& slot, GdiObject* object) {
  if (slot) --slot->selections;
  slot = object;
  if (slot) ++slot->selections;
}
} // namespace

// With stock objects in both slots, the first SelectObject of a pen or brush has a previous object
// to return, which the caller can put back later.
DeviceContext::DeviceContext() {
  select(selectedPen, stockPen(BLACK_PEN));
  select(selectedBrush, stockBrush(WHITE_BRUSH));
}

DeviceContext::~DeviceContext() {
  // Lets go of the bitmap so that it can be deleted or selected elsewhere. Members are destroyed
  // after this body, so the context's own default bitmap still exists here.
  if (bitmap && bitmap->selectedIn == this) bitmap->selectedIn = nullptr;
  select(selectedPen, nullptr);
  select(selectedBrush, nullptr);
}

// 0 marks a format the pixel code cannot handle; Surface, textOut and GetPixel refuse to work on
// it.
int bytesPerPixel(const QImage& image) {
  switch (image.format()) {
  case QImage::Format_RGB32:
  case QImage::Format_ARGB32:
  case QImage::Format_ARGB32_Premultiplied:
    return 4;
  case QImage::Format_BGR888:
    return 3;
  default:
    return 0;
  }
}

// A point is inner when the points `width` to its left and right and `height` above and below are
// in the region too. For a 10 x 10 square at 0,0 with width 2 and height 1, columns 2 to 7 and
// rows 1 to 8 are inner, and the rest is the frame.
QRegion frameRegion(const QRegion& region, int width, int height) {
  const QRegion inner = region.intersected(region.translated(width, 0))
                            .intersected(region.translated(-width, 0))
                            .intersected(region.translated(0, height))
                            .intersected(region.translated(0, -height));
  return region.subtracted(inner);
}

// The fills intersect their shape with this, which keeps them inside both the image and the clip.
// Without a surface it is empty, so nothing is drawn.
QRegion drawableRegion(HDC dc) {
  if (!dc || !dc->surface || dc->surface->isNull()) return QRegion();
  QRegion r(dc->surface->rect());
  if (dc->clip) r &= *dc->clip;
  return r;
}

namespace px {

Surface::Surface(QImage& image) {
  bpp = bytesPerPixel(image);
  if (!bpp || image.isNull()) {
    bpp = 0;
    return;
  }
  // bits() detaches an image that shares its pixels, so writes reach this image alone. The pointer
  // holds only while the image keeps that memory.
  bits = image.bits();
  stride = image.bytesPerLine();
  width = image.width();
  height = image.height();
}

void fillRegion(const Surface& s, const QRegion& region, const BrushData& brush, int rop, int bkMode,
                COLORREF bkColor) {
  if (!s.valid() || brush.style == BS_NULL) return;
  const Bgr fore = bgrOf(brush.color);
  const Bgr back = bgrOf(bkColor);
  const bool hatched = brush.style == BS_HATCHED;
  for (const QRect& r : region) {
    // QRect::right() is the last column inside, hence the "+ 1": left 2 and width 3 give right() 4
    // and x1 5.
    const int x0 = std::max(0, r.left()), x1 = std::min(s.width, r.right() + 1);
    const int y0 = std::max(0, r.top()), y1 = std::min(s.height, r.bottom() + 1);
    if (x0 >= x1 || y0 >= y1) continue;
    for (int y = y0; y < y1; ++y) {
      uchar* p = s.at(x0, y);
      // A plain copy to four-byte pixels needs nothing of what was there, so a row is filled in
      // one go; other cases mix pixel by pixel.
      if (!hatched && rop == R2_COPYPEN && s.bpp == 4) {
        std::fill_n(reinterpret_cast<uint32_t*>(p), x1 - x0, colorToPixel(brush.color));
        continue;
      }
      for (int x = x0; x < x1; ++x, p += s.bpp) {
        // The hatch is looked up by surface coordinates, not from the rectangle's corner, so the
        // rectangles of one region join without a seam. Its gaps take the background colour in
        // OPAQUE mode and stay untouched otherwise.
        if (!hatched)
          mix(p, s.bpp, fore, rop);
        else if (hatchBit(brush.hatch, x, y))
          mix(p, s.bpp, fore, rop);
        else if (bkMode == OPAQUE)
          mix(p, s.bpp, back, rop);
      }
    }
  }
}

} // namespace px

void textOut(HDC dc, int x, int y, const QString& text) {
  if (!dc || !dc->surface || dc->surface->isNull() || text.isEmpty() || !bytesPerPixel(*dc->surface)) return;
  QPainter painter(dc->surface);
  if (dc->clip) painter.setClipRegion(*dc->clip);
  painter.setFont(dc->font);
  // Measured for the surface, so the box and baseline follow the image's resolution, not the
  // screen's.
  const QFontMetrics metrics(dc->font, dc->surface);
  if (dc->bkMode == OPAQUE)
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()),
                     QColor::fromRgb(colorToPixel(dc->bkColor)));
  painter.setPen(QColor::fromRgb(colorToPixel(dc->textColor)));
  // y is the top of the line, while drawText expects the baseline, so the ascent is added.
  painter.drawText(QPoint(x, y + metrics.ascent()), text);
}

} // namespace ol::gdi

using namespace ol::gdi;

// The new context starts with a 1 x 1 bitmap that it owns. SelectObject returns that one when the
// first real bitmap goes in, and selecting it again frees the real one for deletion.
HDC CreateCompatibleDC(HDC) {
  auto* dc = new DeviceContext;
  dc->memoryDC = true;
  dc->defaultBitmap = std::make_unique<BitmapObject>();
  dc->defaultBitmap->undeletable = true;
  dc->defaultBitmap->image = newImage(1, 1, QImage::Format_RGB32);
  dc->bitmap = dc->defaultBitmap.get();
  dc->bitmap->selectedIn = dc;
  dc->surface = &dc->bitmap->image;
  return dc;
}

BOOL DeleteDC(HDC dc) {
  if (!dc || !dc->memoryDC) return FALSE;
  delete dc;
  return TRUE;
}

// A zero width or height still gives a bitmap, with a null image on which the fills and textOut
// draw nothing; nullptr means a negative size or a refusal by newImage.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width < 0 || height < 0) return nullptr;
  auto bitmap = std::make_unique<BitmapObject>();
  if (width > 0 && height > 0) {
    bitmap->image = newImage(width, height, QImage::Format_RGB32);
    if (bitmap->image.isNull()) return nullptr;
  }
  return bitmap.release();
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared first, so the caller has no stale pointer after any of the refusals below.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB) return nullptr;
  if (h.biBitCount != 24 && h.biBitCount != 32) return nullptr;
  // INT32_MIN has no positive counterpart in an int, so std::abs could not handle it.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return nullptr;
  auto bitmap = std::make_unique<BitmapObject>();
  bitmap->image =
      newImage(h.biWidth, std::abs(h.biHeight), h.biBitCount == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
  if (bitmap->image.isNull()) return nullptr;
  // Points straight into the bitmap's pixels: what the caller writes there is drawn content at
  // once, and the pointer dies with the bitmap.
  if (bits) *bits = bitmap->image.bits();
  return bitmap.release();
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!dc || !object) return nullptr;
  switch (object->kind) {
  case ObjectKind::Bitmap: {
    auto* bitmap = static_cast<BitmapObject*>(object);
    if (bitmap->selectedIn && bitmap->selectedIn != dc) return nullptr;
    BitmapObject* previous = dc->bitmap;
    // Must come before selectedIn is set below: when the bitmap is already selected here, previous
    // and bitmap are the same object, and the other order would leave it marked as free.
    if (previous) previous->selectedIn = nullptr;
    dc->bitmap = bitmap;
    bitmap->selectedIn = dc;
    dc->surface = &bitmap->image;
    return previous;
  }
  case ObjectKind::Pen: {
    GdiObject* previous = dc->selectedPen;
    // Drawing settings are copied into the context; the slot serves the selection count and the
    // return value.
    dc->pen = static_cast<PenObject*>(object)->data;
    select(dc->selectedPen, object);
    return previous;
  }
  case ObjectKind::Brush: {
    GdiObject* previous = dc->selectedBrush;
    dc->brush = static_cast<BrushObject*>(object)->data;
    select(dc->selectedBrush, object);
    return previous;
  }
  case ObjectKind::Region:
    SelectClipRgn(dc, static_cast<HRGN>(object));
    return nullptr;
  }
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
  // Pens and brushes are guarded by their count, bitmaps by selectedIn. A caller therefore selects
  // the previous object back before deleting its own.
  if (!object || object->undeletable || object->selections > 0) return FALSE;
  if (object->kind == ObjectKind::Bitmap && static_cast<BitmapObject*>(object)->selectedIn) return FALSE;
  delete object;
  return TRUE;
}

// The mask drops the high byte, so a system colour has to be resolved first: clBtnFace would
// become 0x00000F, almost black.
HBRUSH CreateSolidBrush(COLORREF color) { return new BrushObject(BrushData{BS_SOLID, color & 0xFFFFFF, 0}); }

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  return new BrushObject(BrushData{BS_HATCHED, color & 0xFFFFFF, hatch});
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return nullptr;
  // Dashes are for one-pixel pens; a wider dashed pen draws solid.
  if (width > 1 && style != PS_NULL) style = PS_SOLID;
  // A width of 0 or less becomes one pixel.
  return new PenObject(PenData{style, std::max(width, 1), color & 0xFFFFFF});
}

HGDIOBJ GetStockObject(int which) {
  switch (which) {
  case WHITE_BRUSH:
  case BLACK_BRUSH:
  case NULL_BRUSH:
    return stockBrush(which);
  case WHITE_PEN:
  case BLACK_PEN:
  case NULL_PEN:
    return stockPen(which);
  default:
    return nullptr;
  }
}

int GetDeviceCaps(HDC dc, int index) {
  switch (index) {
  case BITSPIXEL:
    return 32;
  case HORZRES:
    return dc && dc->surface ? dc->surface->width() : 0;
  case VERTRES:
    return dc && dc->surface ? dc->surface->height() : 0;
  case LOGPIXELSX:
  case LOGPIXELSY: {
    // Screens exist only under a QGuiApplication; a program with a plain QCoreApplication, or
    // none, gets 96.
    const QScreen* screen =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen) return 96;
    return qRound(index == LOGPIXELSX ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY());
  }
  default:
    return 0;
  }
}

// Returns the mode it replaces, for the caller to restore; 0 is no valid mode and reports a
// refusal.
int SetROP2(HDC dc, int mode) {
  if (!dc || mode < R2_BLACK || mode > R2_WHITE) return 0;
  return std::exchange(dc->rop2, mode);
}

int SetBkMode(HDC dc, int mode) {
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->bkMode, mode);
}

COLORREF SetBkColor(HDC dc, COLORREF color) { return dc ? std::exchange(dc->bkColor, color & 0xFFFFFF) : CLR_INVALID; }

COLORREF SetTextColor(HDC dc, COLORREF color) {
  return dc ? std::exchange(dc->textColor, color & 0xFFFFFF) : CLR_INVALID;
}

int SetStretchBltMode(HDC dc, int mode) {
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return std::exchange(dc->stretchMode, mode);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  if (!dc || !dc->surface) return CLR_INVALID;
  px::Surface s(*dc->surface);
  // A point outside the image or the clip is refused before s.at() forms an address from it.
  if (!s.valid() || !s.contains(x, y) || (dc->clip && !dc->clip->contains(QPoint(x, y)))) return CLR_INVALID;
  px::mix(s.at(x, y), s.bpp, px::bgrOf(color), R2_COPYPEN);
  return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  if (!dc || !dc->surface) return CLR_INVALID;
  const QImage& image = *dc->surface;
  const int bpp = bytesPerPixel(image);
  if (!bpp || x < 0 || y < 0 || x >= image.width() || y >= image.height()) return CLR_INVALID;
  if (dc->clip && !dc->clip->contains(QPoint(x, y))) return CLR_INVALID;
  // constScanLine through a const reference reads without detaching a shared image.
  const uchar* p = image.constScanLine(y) + x * bpp;
  return RGB(p[2], p[1], p[0]);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!dc || !rect || !brush || !dc->surface) return 0;
  // An empty rectangle counts as success with nothing to draw.
  if (rect->IsEmpty()) return 1;
  const QRegion area = drawableRegion(dc) & QRect(rect->Left, rect->Top, rect->Width(), rect->Height());
  px::fillRegion(px::Surface(*dc->surface), area, brush->data, R2_COPYPEN, dc->bkMode, dc->bkColor);
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!dc || !rect || !brush || !dc->surface) return 0;
  if (rect->IsEmpty()) return 1;
  const QRect outer(rect->Left, rect->Top, rect->Width(), rect->Height());
  // A 5 x 4 rectangle loses its 3 x 2 inside and keeps 14 pixels. At a width or height of 2 or
  // less the inside is empty, so the whole rectangle is filled.
  const QRegion frame = QRegion(outer).subtracted(QRegion(outer.adjusted(1, 1, -1, -1)));
  px::fillRegion(px::Surface(*dc->surface), drawableRegion(dc) & frame, brush->data, R2_COPYPEN, dc->bkMode,
                 dc->bkColor);
  return 1;
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
  if (!dc || !region || !brush || !dc->surface) return FALSE;
  px::fillRegion(px::Surface(*dc->surface), drawableRegion(dc) & region->region, brush->data, R2_COPYPEN, dc->bkMode,
                 dc->bkColor);
  return TRUE;
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height) {
  if (!dc || !region || !brush || !dc->surface) return FALSE;
  const QRegion frame = frameRegion(region->region, width, height);
  px::fillRegion(px::Surface(*dc->surface), drawableRegion(dc) & frame, brush->data, R2_COPYPEN, dc->bkMode,
                 dc->bkColor);
  return TRUE;
}

int SelectClipRgn(HDC dc, HRGN region) {
  if (!dc) return ERROR;
  if (!region) {
    dc->clip.reset();
    return SIMPLEREGION;
  }
  // The context keeps its own copy, so the caller may change or delete the region afterwards. An
  // empty region is still a clip and blocks all drawing, unlike nullptr, which removes the clip.
  dc->clip = region->region;
  return regionType(region->region);
}
