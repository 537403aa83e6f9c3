/*
 * Keeps a bitmap operation's area in one of two forms, a region or a rectangle; where a region is
 * held, it alone gives the bounds and takes the move.
 */
#include "editor/uBmpOperation.h"

TBmpOperation::TBmpOperation(HRGN region, int8_t type, TColor fill) : clrFill(fill), hRgn(region), nType(type) {}

TBmpOperation::TBmpOperation(const TRect& area, int8_t type, TColor fill) : rect(area), clrFill(fill), nType(type) {}

TBmpOperation::TBmpOperation(HRGN region, int8_t type, std::unique_ptr<TBitmap> patch)
    : hRgn(region), nType(type), pBmp(std::move(patch)) {}

TBmpOperation::TBmpOperation(const TRect& area, int8_t type, std::unique_ptr<TBitmap> patch)
    : rect(area), nType(type), pBmp(std::move(patch)) {}

TBmpOperation::~TBmpOperation() = default;

TRect TBmpOperation::bounds() const {
  if (!hRgn) return rect;
  RECT box;
  GetRgnBox(hRgn, &box);
  return box;
}

void TBmpOperation::offset(int dx, int dy) {
  if (hRgn) {
    OffsetRgn(hRgn, dx, dy);
    return;
  }
  // Both corners move alike, so the size stays: (10, 10, 30, 20) moved by (5, -2) becomes (15, 8,
  // 35, 18).
  rect = TRect(rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy);
}
