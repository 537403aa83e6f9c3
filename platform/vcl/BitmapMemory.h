// Pixel memory of new bitmaps: an allocation left uncleared for callers that
// set every pixel themselves, memory handed back to the system once pages
// go, and a test seam that makes allocations fail as running out of memory
// would.
#pragma once
#include <QImage>
#include <functional>

class TBitmap;

namespace ol::vcl {

// As newBitmapImage (Graphics.h), but the pixels are left for the caller to set.
QImage newUnclearedBitmapImage(int width, int height, QImage::Format format);

// As TBitmap::SetSize, but the pixels are neither kept nor cleared: for
// callers that paint every pixel. The old pixels go before the new ones are
// made. Throws EOutOfResources when they cannot be.
void setSizeUncleared(TBitmap& bitmap, int width, int height);

// Hands freed memory back to the system: the large bitmaps' blocks kept for
// reuse and the heap's free memory (what the heap gave smaller pictures and
// controls stays with the process until this).
void releaseFreedMemory();

// Test seam: when set, asked before the pixels of every new bitmap are
// allocated, with their size in bytes; answering false fails that
// allocation. Reset it with an empty function.
void setBitmapAllocationCheck(std::function<bool(qint64 bytes)> check);

} // namespace ol::vcl
