// Pixel memory of new bitmaps: an allocation left uncleared for callers that
// set every pixel themselves, and a test seam that makes allocations fail
// as running out of memory would.
#pragma once
#include <QImage>
#include <functional>

namespace ol::vcl {

// As newBitmapImage (Graphics.h), but the pixels are left for the caller to set.
QImage newUnclearedBitmapImage(int width, int height, QImage::Format format);

// Test seam: when set, asked before the pixels of every new bitmap are
// allocated, with their size in bytes; answering false fails that
// allocation. Reset it with an empty function.
void setBitmapAllocationCheck(std::function<bool(qint64 bytes)> check);

} // namespace ol::vcl
