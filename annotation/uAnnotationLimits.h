// The ranges an annotation taken from outside (a named style in the settings
// file, an annotation chunk of a PNG file, the clipboard) is held to before
// it reaches the drawing code. They are far wider than anything the editor
// offers (pen widths 1..25, pages a few ten thousand pixels), so no real
// annotation is changed, while every sum the drawing code makes on them stays
// well inside 32 bits.
#pragma once
#include "platform/vcl/Types.h"

#include <algorithm>
#include <cstdint>

// Rectangle and point coordinates, image pixels: -2^24 .. 2^24.
constexpr int32_t kMaxAnnotationCoordinate = 1 << 24;
constexpr int32_t kMinAnnotationCoordinate = -kMaxAnnotationCoordinate;
// Pen widths of lines and strokes and widths of frames, pixels.
constexpr int32_t kMinAnnotationPenWidth = 1;
constexpr int32_t kMaxAnnotationPenWidth = 255;
// Font sizes of text parts, points (1638 pt is about 2^11 pixels at 96 dpi).
constexpr int32_t kMinAnnotationFontSize = 1;
constexpr int32_t kMaxAnnotationFontSize = 1638;

constexpr int32_t boundAnnotationCoordinate(int32_t v) {
  return std::clamp(v, kMinAnnotationCoordinate, kMaxAnnotationCoordinate);
}
constexpr int32_t boundAnnotationPenWidth(int32_t v) {
  return std::clamp(v, kMinAnnotationPenWidth, kMaxAnnotationPenWidth);
}
constexpr int32_t boundAnnotationFontSize(int32_t v) {
  return std::clamp(v, kMinAnnotationFontSize, kMaxAnnotationFontSize);
}
constexpr TRect boundAnnotationRect(const TRect& r) {
  return TRect(boundAnnotationCoordinate(r.Left), boundAnnotationCoordinate(r.Top), boundAnnotationCoordinate(r.Right),
               boundAnnotationCoordinate(r.Bottom));
}
