// The records of a freehand drawing: strokes of 16-bit points with a colour,
// a pen width and a kind (0 pen, 2 eraser). The annotation model stores them;
// the drawing utilities paint, move and trim them.
#pragma once
#include "platform/vcl/Types.h"

#include <cstdint>
#include <vector>

struct TShortPoint {
  int16_t x = 0;
  int16_t y = 0;
  friend constexpr bool operator==(const TShortPoint&, const TShortPoint&) = default;
};

// One pen stroke. An eraser stroke (nKind 2) is painted in the key colour
// 0xFBFBFB, which the drawing treats as transparent.
struct TInk {
  TColor color = clBlack;
  int32_t nWidth = 1;
  uint8_t nKind = 0;
  std::vector<TShortPoint> vPoints;
  friend bool operator==(const TInk&, const TInk&) = default;
};

using TInksList = std::vector<TInk>;

// The strokes of a freehand shape and their bounds.
struct TDrawing {
  TRect rect;
  TInksList vInks;
  friend bool operator==(const TDrawing&, const TDrawing&) = default;
};
