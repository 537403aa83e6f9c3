// GDI regions over QRegion. Region rectangles exclude their right and bottom
// edges, as in GDI; a region handle is owned by whoever created it and freed
// with DeleteObject.
#pragma once
#include "platform/win32/Gdi.h"

#include <cstddef>
#include <vector>

constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

constexpr DWORD RDH_RECTANGLES = 1;

struct RGNDATAHEADER {
  DWORD dwSize;   // sizeof(RGNDATAHEADER), 32
  DWORD iType;    // RDH_RECTANGLES
  DWORD nCount;   // number of rectangles
  DWORD nRgnSize; // bytes of rectangles
  RECT rcBound;
};
struct RGNDATA {
  RGNDATAHEADER rdh;
  char Buffer[1]; // nCount RECTs follow the header
};
static_assert(sizeof(RGNDATAHEADER) == 32);

// Coordinates may be given in any order; they are normalised.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// The ellipse inscribed in the rectangle.
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rect);
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);

// dest = a op b (RGN_COPY: a). dest may be a or b. Returns the region type.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
// The bounding box, (0, 0, 0, 0) for an empty region. Returns the region type.
int GetRgnBox(HRGN region, RECT* box);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
// With data null, the bytes needed. Otherwise fills data (header, then the
// rectangles in y-x banded order: by top, then by left, rectangles of one
// band sharing top and bottom) and returns the bytes written, or 0 when size
// is too small.
DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data);

namespace ol::gdi {
// Wraps a region in a new handle the caller owns.
HRGN newRegion(const QRegion& region);
const QRegion& regionOf(HRGN region);
int regionType(const QRegion& region);
// The rectangles in GDI's banded order.
std::vector<TRect> regionRects(const QRegion& region);

// A region handle its holder owns: the region is deleted when the holder
// is given another one, cleared or destroyed. It converts to HRGN for the
// region calls, so code reads as with a plain handle; only what the holder
// created (or was given to keep) may be assigned to it.
class RegionHandle {
public:
  RegionHandle() = default;
  explicit RegionHandle(HRGN region) : h(region) {}
  ~RegionHandle() { reset(); }
  RegionHandle(RegionHandle&& other) noexcept : h(other.release()) {}
  RegionHandle& operator=(RegionHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  RegionHandle(const RegionHandle&) = delete;
  RegionHandle& operator=(const RegionHandle&) = delete;
  // Takes `region` over (null clears).
  RegionHandle& operator=(HRGN region) {
    reset(region);
    return *this;
  }
  RegionHandle& operator=(std::nullptr_t) {
    reset();
    return *this;
  }

  operator HRGN() const { return h; }
  HRGN get() const { return h; }
  // Gives the region up without deleting it.
  HRGN release() {
    HRGN r = h;
    h = nullptr;
    return r;
  }
  void reset(HRGN region = nullptr);

private:
  HRGN h = nullptr;
};
} // namespace ol::gdi
