// One bitmap operation of an editor page: the area it acts on (a rectangle,
// or a region when it has one), what it does, and for the effects the
// finished pixels of the area's bounding box (the patch). A page keeps its
// operations in order and rebuilds its edited picture by drawing them again
// over the captured picture, so the patch holds only the changed rectangle,
// never a copy of the page.
//
// An operation owns its region and its patch: it moves, it is never copied.
#pragma once
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Types.h"
#include "platform/win32/Regions.h"

#include <cstdint>
#include <memory>

// Operation types, as the page's history stores them.
enum TBmpOperationType : int8_t {
  boCrop = 0,          // the area is what is kept; draws nothing
  boBlank = 1,         // the area filled with clrFill
  boBlur = 2,          // the patch clipped to the area
  boBlackAndWhite = 3, // the patch clipped to the area
  boInvert = 4,        // the patch clipped to the area
  boGlow = 5,          // the patch over rect, not clipped
  boInterlace = 6      // the patch clipped to the area
};

struct TBmpOperation {
  TRect rect;                    // the area in page coordinates; empty when hRgn is set
  TColor clrFill = 0;            // Blank's colour
  ol::gdi::RegionHandle hRgn;    // the area as a region, or none
  int8_t nType = boCrop;         // TBmpOperationType
  std::unique_ptr<TBitmap> pBmp; // the patch; none for Crop and Blank

  TBmpOperation() = default;
  // The region becomes the operation's.
  TBmpOperation(HRGN region, int8_t type, TColor fill);
  TBmpOperation(const TRect& area, int8_t type, TColor fill);
  TBmpOperation(HRGN region, int8_t type, std::unique_ptr<TBitmap> patch);
  TBmpOperation(const TRect& area, int8_t type, std::unique_ptr<TBitmap> patch);
  TBmpOperation(TBmpOperation&&) noexcept = default;
  TBmpOperation& operator=(TBmpOperation&&) noexcept = default;
  TBmpOperation(const TBmpOperation&) = delete;
  TBmpOperation& operator=(const TBmpOperation&) = delete;
  ~TBmpOperation();

  // The area's bounding box: the region's box, or the rectangle.
  TRect bounds() const;
  // Moves the area (the region when there is one, else the rectangle).
  void offset(int dx, int dy);
};
