// A picture of known pixels for the x11 tests: every pixel differs from its
// neighbours in some channel, so a piece of another picture over it, or a
// shift by one pixel, shows. Shared by the tests and the window of another
// program they start (support/window/main.cpp), which has no Qt.
#pragma once
#include <cstdint>

namespace ol::test {

// The pixel at (x, y) as 0xRRGGBB.
inline uint32_t knownPatternPixel(int x, int y) {
  const uint32_t red = uint32_t(x * 7) & 0xFF, green = uint32_t(y * 5) & 0xFF;
  const uint32_t blue = ((x / 8 + y / 8) % 2) ? 230 : uint32_t(x + y) & 0x7F;
  return red << 16 | green << 8 | blue;
}

} // namespace ol::test
