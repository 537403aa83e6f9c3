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

// As newUnclearedBitmapImage, for a buffer of which only a part is ever
// written: a large one takes memory only where it is written.
QImage newPartlyWrittenBitmapImage(int width, int height, QImage::Format format);

// As TBitmap::SetSize, but the pixels are neither kept nor cleared: for
// callers that paint every pixel. The old pixels go before the new ones are
// made. Throws EOutOfResources when they cannot be.
void setSizeUncleared(TBitmap& bitmap, int width, int height);

// How long the large bitmaps' freed blocks stay after a release by default.
constexpr int kFreedBlocksKeptMs = 5000;

// Hands freed memory back to the system: the heap's free memory at once
// (what the heap gave smaller pictures and controls stays with the process
// until this), the large bitmaps' blocks kept for reuse `keptMs` later
// (each call starts the wait anew; 0: at once). A capture that follows
// within the wait reuses them instead of having fresh memory faulted in, the
// larger part of a capture's time.
void releaseFreedMemory(int keptMs = kFreedBlocksKeptMs);

// Test seam: when set, asked before the pixels of every new bitmap are
// allocated, with their size in bytes; answering false fails that
// allocation. Reset it with an empty function.
void setBitmapAllocationCheck(std::function<bool(qint64 bytes)> check);

} // namespace ol::vcl
