// GDI regions: combination, queries and GDI's banded rectangle order.
#include "platform/win32/Regions.h"

#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Hands the region back through DeleteObject, so a region made in a test is released on every way
// out of its scope.
struct RgnDeleter {
  void operator()(ol::gdi::RegionObject* r) const { DeleteObject(r); }
};
using Rgn = std::unique_ptr<ol::gdi::RegionObject, RgnDeleter>;

std::vector<TRect> rectsOf(HRGN region) {
  // Without a buffer the call returns the number of bytes needed, and the second call must report
  // that same size.
  const DWORD size = GetRegionData(region, 0, nullptr);
  std::vector<char> buffer(size);
  auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
  // The checks are EXPECTs because the ASSERT macros return without a value, which a function with
  // a result cannot do.
  EXPECT_EQ(GetRegionData(region, size, data), size);
  EXPECT_EQ(data->rdh.dwSize, 32u);
  EXPECT_EQ(data->rdh.iType, RDH_RECTANGLES);
  EXPECT_EQ(data->rdh.nRgnSize, data->rdh.nCount * sizeof(RECT));
  const auto* rects = reinterpret_cast<const TRect*>(data->Buffer);
  // The rectangles are copied out, as the buffer they lie in ends with this function.
  return std::vector<TRect>(rects, rects + data->rdh.nCount);
}

TEST(Regions, CombineInEveryMode) {
  struct Case {
    int mode;
    int type;
    TRect box;
    // From 100 pixels each and 25 shared: OR gives 100 + 100 - 25 = 175, XOR 175 - 25 = 150, DIFF
    // 100 - 25 = 75, and COPY takes all 100 of the first.
    int area;
  };
  // a = (0,0)-(10,10), b = (5,5)-(15,15): overlap 25 pixels.
  const Case cases[] = {
      {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, 25},   {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, 175},
      {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, 150}, {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, 75},
      {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, 100},
  };
  for (const Case& c : cases) {
    Rgn a(CreateRectRgn(0, 0, 10, 10)), b(CreateRectRgn(15, 15, 5, 5)); // b given reversed
    Rgn dest(CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(CombineRgn(dest.get(), a.get(), b.get(), c.mode), c.type) << c.mode;
    TRect box;
    GetRgnBox(dest.get(), &box);
    EXPECT_EQ(box, c.box) << c.mode;
    // Adding up the areas works because a region's rectangles do not overlap; an overlap would be
    // counted twice and show here.
    int area = 0;
    for (const TRect& r : rectsOf(dest.get()))
      area += r.Width() * r.Height();
    EXPECT_EQ(area, c.area) << c.mode;
  }
  Rgn a(CreateRectRgn(0, 0, 4, 4)), b(CreateRectRgn(0, 0, 4, 4));
  // The target is also the first source, so the sources must be read before the target is
  // overwritten.
  EXPECT_EQ(CombineRgn(a.get(), a.get(), b.get(), RGN_DIFF), NULLREGION);
  // Starts away from zero, so that the box of an empty region is seen to be written and not merely
  // left alone.
  TRect box(1, 1, 1, 1);
  EXPECT_EQ(GetRgnBox(a.get(), &box), NULLREGION);
  EXPECT_EQ(box, TRect());
  EXPECT_EQ(CombineRgn(a.get(), a.get(), nullptr, RGN_OR), ERROR);
}

TEST(Regions, RegionDataComesInYXBands) {
  Rgn region(CreateRectRgn(20, 0, 23, 3));
  Rgn second(CreateRectRgn(0, 0, 10, 10)), third(CreateRectRgn(5, 5, 15, 15));
  CombineRgn(region.get(), region.get(), second.get(), RGN_OR);
  CombineRgn(region.get(), region.get(), third.get(), RGN_OR);
  const std::vector<TRect> rects = rectsOf(region.get());
  // The edges at 0, 3, 5, 10 and 15 cut the union into bands. From 5 to 10 the spans 0 to 10 and 5
  // to 15 overlap and merge into 0 to 15; the small rectangle stays separate in the first band.
  const std::vector<TRect> expected = {
      {0, 0, 10, 3}, {20, 0, 23, 3}, {0, 3, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15},
  };
  EXPECT_EQ(rects, expected);
  // The rectangles of one band share top and bottom and are ordered by left.
  for (size_t i = 1; i < rects.size(); ++i) {
    const TRect &p = rects[i - 1], &q = rects[i];
    EXPECT_TRUE(p.Top < q.Top || (p.Top == q.Top && p.Bottom == q.Bottom && p.Right <= q.Left));
  }
  // 40 bytes hold the 32 of the header and half a rectangle, while five rectangles need 32 + 5 *
  // 16 = 112. The call must fail with 0.
  std::vector<char> small(40);
  EXPECT_EQ(GetRegionData(region.get(), 40, reinterpret_cast<RGNDATA*>(small.data())), 0u);
}

TEST(Regions, QueriesAndOffsets) {
  Rgn region(CreateRectRgn(10, 10, 20, 20));
  EXPECT_TRUE(PtInRegion(region.get(), 10, 10));
  EXPECT_FALSE(PtInRegion(region.get(), 20, 15)); // right edge excluded
  // The first shares just the edge at 20, which is outside the region; the last has the corners of
  // the second swapped.
  const TRect touching(20, 10, 30, 20), overlapping(19, 19, 40, 40), reversed(40, 40, 19, 19);
  EXPECT_FALSE(RectInRegion(region.get(), &touching));
  EXPECT_TRUE(RectInRegion(region.get(), &overlapping));
  EXPECT_TRUE(RectInRegion(region.get(), &reversed));
  EXPECT_EQ(OffsetRgn(region.get(), -10, 5), SIMPLEREGION);
  TRect box;
  GetRgnBox(region.get(), &box);
  EXPECT_EQ(box, TRect(0, 15, 10, 25));
}

TEST(Regions, RectanglesAcrossTheWholeIntRangeAreHeldToAMeasurableRange) {
  // Held to -2^30 .. 2^30 - 1, where a width still fits an int.
  constexpr int kLow = -(1 << 30), kHigh = (1 << 30) - 1;
  const struct {
    TRect corners;
    TRect box;
  } cases[] = {
      {{INT_MIN + 1, 0, INT_MAX, 10}, {kLow, 0, kHigh, 10}},
      {{INT_MAX, INT_MAX, INT_MIN, INT_MIN}, {kLow, kLow, kHigh, kHigh}},
      {{-5, -100, 5, 100}, {-5, -100, 5, 100}},
      {{-5, INT_MIN, 5, INT_MIN}, {}},
  };
  for (const auto& c : cases) {
    const Rgn region(CreateRectRgn(c.corners.Left, c.corners.Top, c.corners.Right, c.corners.Bottom));
    TRect box;
    EXPECT_EQ(GetRgnBox(region.get(), &box), c.box.IsEmpty() ? NULLREGION : SIMPLEREGION);
    EXPECT_EQ(box, c.box);
    EXPECT_EQ(PtInRegion(region.get(), 0, 5), c.box.IsEmpty() ? FALSE : TRUE);
    // The last pixel inside the excluded right and bottom edges. For the empty box this is (-1,
    // -1), which must be outside.
    EXPECT_EQ(PtInRegion(region.get(), c.box.Right - 1, c.box.Bottom - 1), c.box.IsEmpty() ? FALSE : TRUE);
  }
}

TEST(Regions, EllipseAndPolygonRegionsFillTheirShapes) {
  Rgn ellipse(CreateEllipticRgn(0, 0, 40, 20));
  TRect box;
  EXPECT_EQ(GetRgnBox(ellipse.get(), &box), COMPLEXREGION);
  EXPECT_GE(box.Left, 0);
  EXPECT_LE(box.Right, 40);
  EXPECT_TRUE(PtInRegion(ellipse.get(), 20, 10));
  // Inside the bounding box but off the curve: (19/20)^2 + (9/10)^2 is about 1.71, and a point of
  // the ellipse stays within 1.
  EXPECT_FALSE(PtInRegion(ellipse.get(), 1, 1));
  EXPECT_FALSE(PtInRegion(ellipse.get(), 38, 18));

  // The slanted side runs along x + y = 20, so (3, 3) with 6 is inside and (15, 15) with 30
  // outside.
  const POINT triangle[] = {{0, 0}, {20, 0}, {0, 20}};
  Rgn polygon(CreatePolygonRgn(triangle, 3, ALTERNATE));
  EXPECT_TRUE(PtInRegion(polygon.get(), 3, 3));
  EXPECT_FALSE(PtInRegion(polygon.get(), 15, 15));
  // Left equals right, so the ellipse has no width and the region is empty.
  Rgn empty(CreateEllipticRgn(5, 5, 5, 9));
  EXPECT_EQ(GetRgnBox(empty.get(), &box), NULLREGION);
}

} // namespace
