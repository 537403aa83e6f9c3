/*
 * Implements the region calls on heap objects that each wrap a QRegion; the creating functions
 * hand out a new object, and RegionHandle releases the one it holds through DeleteObject.
 * Rectangles in these calls exclude their right and bottom edges while QRect includes them, so one
 * is subtracted on the way in and added on the way out. Functions that change or measure a region
 * report its type through regionType.
 */
#include "platform/win32/Regions.h"

#include <QPolygon>
#include <algorithm>
#include <cstring>

namespace ol::gdi {

HRGN newRegion(const QRegion& region) { return new RegionObject(region); }

void RegionHandle::reset(HRGN region) {
  // Setting the handle it already holds must do nothing, or the region being kept would be
  // deleted.
  if (region == h) return;
  HRGN old = h;
  h = region;
  if (old) DeleteObject(old);
}

const QRegion& regionOf(HRGN region) {
  static const QRegion empty;
  // A null handle reads as an empty region, so the returned reference is valid either way.
  return region ? region->region : empty;
}

int regionType(const QRegion& region) {
  if (region.isEmpty()) return NULLREGION;
  return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

std::vector<TRect> regionRects(const QRegion& region) {
  std::vector<TRect> rects;
  rects.reserve(static_cast<size_t>(region.rectCount()));
  // A QRect from 0 to 9 becomes a TRect from 0 to 10.
  for (const QRect& r : region)
    rects.emplace_back(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  // QRegion keeps its rectangles banded already; the sort only guarantees it.
  std::stable_sort(rects.begin(), rects.end(),
                   [](const TRect& a, const TRect& b) { return a.Top != b.Top ? a.Top < b.Top : a.Left < b.Left; });
  return rects;
}

namespace {
// Qt measures a region's rectangles in int: coordinates are held to a range
// whose widest rectangle an int can still measure (far beyond any page).
constexpr int kMinRegionCoordinate = -(1 << 30), kMaxRegionCoordinate = (1 << 30) - 1;

// Accepts edges in either order: left 10 and right 2 become columns 2 to 9. Equal edges give an
// empty QRect. Clamping comes first, so right - 1 cannot overflow and the widest span is 2^31 - 1.
QRect normalised(int left, int top, int right, int bottom) {
  const auto held = [](int v) { return std::clamp(v, kMinRegionCoordinate, kMaxRegionCoordinate); };
  left = held(left), top = held(top), right = held(right), bottom = held(bottom);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}
} // namespace

} // namespace ol::gdi

using namespace ol::gdi;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return newRegion(QRegion(normalised(left, top, right, bottom)));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  return rect ? CreateRectRgn(rect->Left, rect->Top, rect->Right, rect->Bottom) : nullptr;
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  const QRect box = normalised(left, top, right, bottom);
  // A box without area still yields a valid handle, to an empty region.
  if (box.isEmpty()) return newRegion(QRegion());
  return newRegion(QRegion(box, QRegion::Ellipse));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
  return rect ? CreateEllipticRgn(rect->Left, rect->Top, rect->Right, rect->Bottom) : nullptr;
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (!points || count < 0) return nullptr;
  QPolygon polygon;
  polygon.reserve(count);
  for (int i = 0; i < count; ++i)
    polygon.append(QPoint(points[i].x, points[i].y));
  // Fewer than three points enclose nothing and give an empty region, whereas null points or a
  // negative count give a null handle.
  if (count < 3) return newRegion(QRegion());
  return newRegion(QRegion(polygon, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  // RGN_COPY uses only the first source, so b may be null for that mode alone.
  if (!dest || !a || (mode != RGN_COPY && !b)) return ERROR;
  // The result is built apart from dest, so dest may also be one of the sources, and an unknown
  // mode leaves it unchanged.
  QRegion result;
  switch (mode) {
  case RGN_AND:
    result = a->region.intersected(b->region);
    break;
  case RGN_OR:
    result = a->region.united(b->region);
    break;
  case RGN_XOR:
    result = a->region.xored(b->region);
    break;
  case RGN_DIFF:
    result = a->region.subtracted(b->region);
    break;
  case RGN_COPY:
    result = a->region;
    break;
  default:
    return ERROR;
  }
  dest->region = std::move(result);
  return regionType(dest->region);
}

int OffsetRgn(HRGN region, int dx, int dy) {
  if (!region) return ERROR;
  region->region.translate(dx, dy);
  return regionType(region->region);
}

int GetRgnBox(HRGN region, RECT* box) {
  if (!region || !box) return ERROR;
  const QRect r = region->region.boundingRect();
  *box = region->region.isEmpty() ? TRect() : TRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  return regionType(region->region);
}

BOOL PtInRegion(HRGN region, int x, int y) { return region && region->region.contains(QPoint(x, y)); }

BOOL RectInRegion(HRGN region, const RECT* rect) {
  if (!region || !rect) return FALSE;
  const QRect r = normalised(rect->Left, rect->Top, rect->Right, rect->Bottom);
  return !r.isEmpty() && region->region.intersects(r);
}

// Two null handles do not count as equal.
BOOL EqualRgn(HRGN a, HRGN b) { return a && b && a->region == b->region; }

// Meant for two calls: with null data it returns the bytes needed, then with a large enough buffer
// it fills in the header and the rectangles. A null region or a buffer that is too small returns 0
// and writes nothing.
DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data) {
  if (!region) return 0;
  const std::vector<TRect> rects = regionRects(region->region);
  const DWORD rectBytes = static_cast<DWORD>(rects.size() * sizeof(RECT));
  const DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER)) + rectBytes;
  if (!data) return needed;
  if (size < needed) return 0;
  RGNDATAHEADER header{};
  header.dwSize = sizeof(RGNDATAHEADER);
  header.iType = RDH_RECTANGLES;
  header.nCount = static_cast<DWORD>(rects.size());
  header.nRgnSize = rectBytes;
  const QRect box = region->region.boundingRect();
  header.rcBound = rects.empty() ? TRect() : TRect(box.left(), box.top(), box.right() + 1, box.bottom() + 1);
  std::memcpy(&data->rdh, &header, sizeof header);
  if (!rects.empty()) std::memcpy(data->Buffer, rects.data(), rectBytes);
  return needed;
}
