// BitBlt, StretchBlt, AlphaBlend and TransparentBlt of the GDI stand-in: our
// own loops on the scan lines, so copies, XOR combinations, key-colour copies
// and constant-alpha blends give the same bytes every time.
#include "platform/win32/Gdi.h"

#include "platform/win32/GdiPixels.h"

#include <algorithm>

using namespace ol::gdi;

namespace {

bool drawable(HDC dc) { return dc && dc->surface && !dc->surface->isNull() && bytesPerPixel(*dc->surface); }

// Calls row(destPixel, sourcePixel, count) for every run of pixels of the
// destination rectangle `dst` that lies on the destination's drawable region
// and has a source pixel (the source pixel of dst's top-left corner is
// `origin` in `src`).
template <typename Row>
void forEachRun(HDC dest, const px::Surface& d, QRect dst, const QImage& src, QPoint origin, Row row) {
  const int sbpp = bytesPerPixel(src);
  if (!sbpp) return;
  const QRect sourceOnDest = src.rect().translated(dst.topLeft() - origin);
  const QRegion area = drawableRegion(dest) & (dst & sourceOnDest);
  for (const QRect& r : area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const uchar* s = src.constScanLine(y - dst.top() + origin.y()) + (r.left() - dst.left() + origin.x()) * sbpp;
      row(d.at(r.left(), y), s, r.width());
    }
  }
}

// The source image for a blit from `source` onto `dest`: the surface itself,
// or a copy of the needed part when both are the same image.
QImage sourceFor(HDC dest, HDC source, QRect part, QPoint& origin) {
  if (dest->surface != source->surface) return *source->surface;
  origin -= part.topLeft();
  return source->surface->copy(part);
}

// Nearest-pixel resampling of `part` of `src` to width x height, sampling
// each target pixel's centre. Keeps the source format.
QImage nearestScaled(const QImage& src, QRect part, int width, int height) {
  const int bpp = bytesPerPixel(src);
  QImage out(width, height, src.format());
  if (out.isNull() || !bpp) return QImage();
  out.fill(0);
  std::vector<int> columns(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x)
    columns[static_cast<size_t>(x)] =
        part.left() + static_cast<int>((2 * qint64(x) + 1) * part.width() / (2 * qint64(width)));
  for (int y = 0; y < height; ++y) {
    const int sy = part.top() + static_cast<int>((2 * qint64(y) + 1) * part.height() / (2 * qint64(height)));
    if (sy < 0 || sy >= src.height()) continue;
    const uchar* s = src.constScanLine(sy);
    uchar* d = out.scanLine(y);
    for (int x = 0; x < width; ++x, d += bpp) {
      const int sx = columns[static_cast<size_t>(x)];
      if (sx >= 0 && sx < src.width()) std::memcpy(d, s + sx * bpp, static_cast<size_t>(bpp));
    }
  }
  return out;
}

QImage smoothScaled(const QImage& src, QRect part, int width, int height) {
  const bool alpha = src.hasAlphaChannel();
  QImage cut;
  if (src.format() == QImage::Format_RGB32 && src.rect().contains(part)) {
    // Read in place: a page-sized source is not copied to be scaled down.
    cut = QImage(src.constScanLine(part.top()) + qsizetype(part.left()) * 4, part.width(), part.height(),
                 src.bytesPerLine(), src.format());
  } else {
    cut = src.copy(part).convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  }
  QImage scaled = cut.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return scaled.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

BOOL blitImage(HDC dest, QRect dst, const QImage& src, QPoint origin, DWORD rop) {
  px::Surface d(*dest->surface);
  const int dbpp = d.bpp, sbpp = bytesPerPixel(src);
  switch (rop) {
  case SRCCOPY:
    forEachRun(dest, d, dst, src, origin,
               [&](uchar* to, const uchar* from, int n) { px::copyRow(to, dbpp, from, sbpp, n); });
    return TRUE;
  case SRCINVERT:
    forEachRun(dest, d, dst, src, origin, [&](uchar* to, const uchar* from, int n) {
      for (int i = 0; i < n; ++i, to += dbpp, from += sbpp)
        to[0] ^= from[0], to[1] ^= from[1], to[2] ^= from[2];
    });
    return TRUE;
  case SRCAND:
    forEachRun(dest, d, dst, src, origin, [&](uchar* to, const uchar* from, int n) {
      for (int i = 0; i < n; ++i, to += dbpp, from += sbpp)
        to[0] &= from[0], to[1] &= from[1], to[2] &= from[2];
    });
    return TRUE;
  default:
    return FALSE;
  }
}

BOOL fillBlit(HDC dest, QRect dst, DWORD rop) {
  const COLORREF c = rop == WHITENESS ? 0xFFFFFF : 0;
  px::fillRegion(px::Surface(*dest->surface), drawableRegion(dest) & dst, BrushData{BS_SOLID, c, 0}, R2_COPYPEN, OPAQUE,
                 0);
  return TRUE;
}

} // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  rop &= ~CAPTUREBLT;
  if (!drawable(dest)) return dest ? TRUE : FALSE;
  const QRect dst = QRect(x, y, width, height).normalized();
  if (rop == WHITENESS || rop == BLACKNESS) return fillBlit(dest, dst, rop);
  if (!source || !source->surface) return FALSE;
  if (source->surface->isNull()) return TRUE;
  // A picture copied onto itself in place (a translucent fill drawn over
  // the canvas it reads its background from) stays as it is.
  if (rop == SRCCOPY && dest->surface == source->surface && width >= 0 && height >= 0 && x == sx && y == sy)
    return TRUE;
  QPoint origin(sx, sy);
  const QImage src = sourceFor(dest, source, QRect(sx, sy, dst.width(), dst.height()), origin);
  return blitImage(dest, dst, src, origin, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh, DWORD rop) {
  rop &= ~CAPTUREBLT;
  if (width == sw && height == sh && width >= 0 && height >= 0)
    return BitBlt(dest, x, y, width, height, source, sx, sy, rop);
  if (!drawable(dest)) return dest ? TRUE : FALSE;
  if (rop == WHITENESS || rop == BLACKNESS) return fillBlit(dest, QRect(x, y, width, height).normalized(), rop);
  if (!source || !source->surface) return FALSE;
  if (width == 0 || height == 0 || sw == 0 || sh == 0 || source->surface->isNull()) return TRUE;
  const bool mirrorX = (width < 0) != (sw < 0), mirrorY = (height < 0) != (sh < 0);
  const QRect dst = QRect(x, y, width, height).normalized();
  const QRect part = QRect(sx, sy, sw, sh).normalized();
  QImage scaled = dest->stretchMode == HALFTONE ? smoothScaled(*source->surface, part, dst.width(), dst.height())
                                                : nearestScaled(*source->surface, part, dst.width(), dst.height());
  if (scaled.isNull()) return FALSE;
  if (mirrorX || mirrorY) scaled = scaled.mirrored(mirrorX, mirrorY);
  return blitImage(dest, dst, scaled, QPoint(0, 0), rop);
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend) {
  if (!dest || !source || !source->surface || width < 0 || height < 0 || sw < 0 || sh < 0) return FALSE;
  const QImage& whole = *source->surface;
  if (sx < 0 || sy < 0 || qint64(sx) + sw > whole.width() || qint64(sy) + sh > whole.height()) return FALSE;
  if (blend.BlendOp != AC_SRC_OVER) return FALSE;
  const bool perPixel = blend.AlphaFormat & AC_SRC_ALPHA;
  if (perPixel && bytesPerPixel(whole) != 4) return FALSE;
  if (!drawable(dest) || width == 0 || height == 0 || sw == 0 || sh == 0) return TRUE;

  const QRect dst(x, y, width, height);
  QPoint origin(sx, sy);
  QImage src = (width == sw && height == sh) ? sourceFor(dest, source, QRect(sx, sy, sw, sh), origin)
                                             : nearestScaled(whole, QRect(sx, sy, sw, sh), width, height);
  if (src.isNull()) return FALSE;
  if (width != sw || height != sh) origin = QPoint(0, 0);
  const unsigned a = blend.SourceConstantAlpha;
  px::Surface d(*dest->surface);
  const int dbpp = d.bpp, sbpp = bytesPerPixel(src);
  if (!perPixel) {
    if (a == 0) return TRUE;
    forEachRun(dest, d, dst, src, origin, [&](uchar* to, const uchar* from, int n) {
      if (a == 255) return px::copyRow(to, dbpp, from, sbpp, n);
      if (dbpp == 4 && sbpp == 4) {
        auto* d32 = reinterpret_cast<uint32_t*>(to);
        const auto* s32 = reinterpret_cast<const uint32_t*>(from);
        for (int i = 0; i < n; ++i)
          d32[i] = px::blendPixel(s32[i], d32[i], a);
        return;
      }
      const unsigned na = 255 - a;
      for (int i = 0; i < n; ++i, to += dbpp, from += sbpp) {
        to[0] = static_cast<uchar>(px::div255(from[0] * a + to[0] * na));
        to[1] = static_cast<uchar>(px::div255(from[1] * a + to[1] * na));
        to[2] = static_cast<uchar>(px::div255(from[2] * a + to[2] * na));
        if (dbpp == 4) to[3] = static_cast<uchar>(px::div255((sbpp == 4 ? from[3] : 255u) * a + to[3] * na));
      }
    });
    return TRUE;
  }
  // Our ARGB32 bitmaps keep straight alpha; GDI's per-pixel blend takes
  // premultiplied pixels, so such a source is premultiplied on the way.
  const bool straight = src.format() == QImage::Format_ARGB32;
  forEachRun(dest, d, dst, src, origin, [&](uchar* to, const uchar* from, int n) {
    for (int i = 0; i < n; ++i, to += dbpp, from += 4) {
      const unsigned srcA = from[3];
      const unsigned sa = px::div255(srcA * a);
      const unsigned inv = 255 - sa;
      for (int c = 0; c < 3; ++c) {
        const unsigned s = straight ? px::div255(from[c] * srcA) : from[c];
        // Rounded once, as the constant blend rounds: an opaque pixel comes
        // out exactly as it would from the same picture without alpha.
        to[c] = static_cast<uchar>(std::min(255u, px::div255(s * a + to[c] * inv)));
      }
      if (dbpp == 4) to[3] = static_cast<uchar>(std::min(255u, sa + px::div255(to[3] * inv)));
    }
  });
  return TRUE;
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                    UINT transparent) {
  if (!dest || !source || !source->surface || width < 0 || height < 0 || sw < 0 || sh < 0) return FALSE;
  if (!drawable(dest) || width == 0 || height == 0 || sw == 0 || sh == 0 || source->surface->isNull()) return TRUE;
  const QRect dst(x, y, width, height);
  QPoint origin(sx, sy);
  const QImage src = (width == sw && height == sh)
                         ? sourceFor(dest, source, QRect(sx, sy, sw, sh), origin)
                         : nearestScaled(*source->surface, QRect(sx, sy, sw, sh), width, height);
  if (src.isNull()) return FALSE;
  if (width != sw || height != sh) origin = QPoint(0, 0);
  const px::Bgr key = px::bgrOf(transparent);
  px::Surface d(*dest->surface);
  const int dbpp = d.bpp, sbpp = bytesPerPixel(src);
  forEachRun(dest, d, dst, src, origin, [&](uchar* to, const uchar* from, int n) {
    for (int i = 0; i < n; ++i, to += dbpp, from += sbpp) {
      if (from[0] == key.b && from[1] == key.g && from[2] == key.r) continue;
      px::copyRow(to, dbpp, from, sbpp, 1);
    }
  });
  return TRUE;
}
