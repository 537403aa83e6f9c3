// Small helpers for the drawing-utility tests: bitmaps of a colour or of
// noise, pixel reads and the assertion log.
#pragma once
#include "tests/support/AssertionLog.h"
#include "annotation/uGraphUtils.h"
#include "base/uAssert.h"

#include <QRandomGenerator>
#include <memory>
#include <string>

namespace ol::test {

inline std::unique_ptr<TBitmap> filledBitmap(int w, int h, TColor color, TPixelFormat format = pfDevice) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(format);
  bitmap->SetSize(w, h);
  bitmap->Canvas()->Brush->SetColor(color);
  bitmap->Canvas()->FillRect(TRect(0, 0, w, h));
  return bitmap;
}

inline std::unique_ptr<TBitmap> noiseBitmap(int w, int h, quint32 seed) {
  auto bitmap = filledBitmap(w, h, clBlack);
  QRandomGenerator rng(seed);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint32_t*>(bitmap->ScanLine(y));
    for (int x = 0; x < w; ++x)
      row[x] = 0xFF000000u | rng.bounded(0x1000000u);
  }
  return bitmap;
}

inline TColor px(TBitmap& b, int x, int y) { return b.Canvas()->Pixels(x, y); }

// The documented constant-alpha blend of two colours.
inline TColor blend(TColor s, TColor d, int a) {
  TColor out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= (((s >> shift & 0xFF) * a + (d >> shift & 0xFF) * (255 - a) + 127) / 255) << shift;
  return out;
}

} // namespace ol::test
