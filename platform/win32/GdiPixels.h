// Pixel helpers shared by the GDI stand-in's drawing and blitting code: raw
// access to a surface's scan lines and the mix modes applied to one pixel.
// Internal to platform/win32.
#pragma once
#include "platform/win32/Gdi.h"

#include <cstring>

namespace ol::gdi::px {

// A writable view of a surface's pixels (detaches the image once).
struct Surface {
  uchar* bits = nullptr;
  qsizetype stride = 0;
  int width = 0;
  int height = 0;
  int bpp = 0; // 3 or 4; 0 when the image cannot be drawn on

  Surface() = default;
  explicit Surface(QImage& image);
  bool valid() const { return bits && bpp; }
  uchar* at(int x, int y) const { return bits + y * stride + x * bpp; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

struct Bgr {
  uint8_t b, g, r;
};
constexpr Bgr bgrOf(COLORREF c) {
  return {static_cast<uint8_t>((c >> 16) & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
          static_cast<uint8_t>(c & 0xFF)};
}

// Applies a mix mode (R2_*) with colour c to one pixel. Copying writes 255
// into the fourth byte of a 32-bit pixel (the pixel becomes opaque); the XOR
// modes and R2_NOT change the colour bytes only, so drawing twice restores.
inline void mix(uchar* p, int bpp, Bgr c, int rop) {
  switch (rop) {
  case R2_XORPEN:
    p[0] ^= c.b, p[1] ^= c.g, p[2] ^= c.r;
    return;
  case R2_NOTXORPEN:
    p[0] ^= static_cast<uchar>(~c.b), p[1] ^= static_cast<uchar>(~c.g), p[2] ^= static_cast<uchar>(~c.r);
    return;
  case R2_NOT:
    p[0] = static_cast<uchar>(~p[0]), p[1] = static_cast<uchar>(~p[1]), p[2] = static_cast<uchar>(~p[2]);
    return;
  case R2_NOP:
    return;
  case R2_BLACK:
    c = {0, 0, 0};
    break;
  case R2_WHITE:
    c = {255, 255, 255};
    break;
  default:
    break;
  }
  p[0] = c.b, p[1] = c.g, p[2] = c.r;
  if (bpp == 4) p[3] = 0xFF;
}

// Hatch patterns repeat every 8 pixels from the device origin.
inline bool hatchBit(int hatch, int x, int y) {
  const bool h = (y & 7) == 0;
  const bool v = (x & 7) == 0;
  const bool f = ((x - y) & 7) == 0; // "\"
  const bool b = ((x + y) & 7) == 0; // "/"
  switch (hatch) {
  case HS_HORIZONTAL:
    return h;
  case HS_VERTICAL:
    return v;
  case HS_FDIAGONAL:
    return f;
  case HS_BDIAGONAL:
    return b;
  case HS_CROSS:
    return h || v;
  case HS_DIAGCROSS:
    return f || b;
  default:
    return false;
  }
}

// Fills the region (already inside the surface) with the brush under a mix
// mode; hatch gaps take the background colour when the mode is OPAQUE and
// are left alone otherwise.
void fillRegion(const Surface& s, const QRegion& region, const BrushData& brush, int rop, int bkMode, COLORREF bkColor);

// Copies one row of pixels between formats (3 or 4 bytes per pixel): a
// 24-bit source gives 32-bit pixels with 255 in the fourth byte.
inline void copyRow(uchar* d, int dbpp, const uchar* s, int sbpp, int n) {
  if (dbpp == sbpp) {
    std::memcpy(d, s, static_cast<size_t>(n) * dbpp);
  } else if (dbpp == 4) {
    for (int i = 0; i < n; ++i, d += 4, s += 3)
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 0xFF;
  } else {
    for (int i = 0; i < n; ++i, d += 3, s += 4)
      d[0] = s[0], d[1] = s[1], d[2] = s[2];
  }
}

// (v + 127) / 255 for 0 <= v <= 255 * 255 without a division: the quotient
// rounded to the nearest integer (255 is odd, so no value lies half way).
constexpr unsigned div255(unsigned v) { return (v + 128u + ((v + 128u) >> 8)) >> 8; }

} // namespace ol::gdi::px
