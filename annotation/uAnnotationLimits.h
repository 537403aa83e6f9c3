// Bounds for annotation values that come from outside the running program
// (style records, the annotation chunks of a PNG file). The editor never
// makes values outside them; a file may hold anything, and the drawing code
// must not be asked to walk or allocate for values far beyond any page.
#pragma once

namespace ol::limits {

// Rectangle coordinates: far beyond any page, far below int32 overflow in
// the sums the layout and drawing code make.
constexpr int kMaxCoordinate = 1 << 24;
// Pen widths of lines and strokes (the lists offer 1 to 25).
constexpr int kMinPenWidth = 1;
constexpr int kMaxPenWidth = 255;
// Font sizes in points.
constexpr int kMinFontSize = 1;
constexpr int kMaxFontSize = 1638;

constexpr bool isCoordinateAllowed(long long v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; }

} // namespace ol::limits
