// Pixel memory of new bitmaps.
//
// A bitmap of a megabyte or more gets pages of its own from the system
// rather than from the heap: freed, they go back to the system at once (a
// heap keeps what it once held, so a page made and deleted would leave its
// pictures resident), and they are asked for as huge pages, which the
// system fills in a fraction of the time it takes to fault in the same
// memory page by page. Smaller bitmaps come from the heap.
#include "platform/vcl/BitmapMemory.h"

#include "platform/vcl/Graphics.h"

#include <malloc.h>
#include <sys/mman.h>

namespace ol::vcl {
namespace {

constexpr qint64 kMaxBitmapBytes = qint64(1) << 30;
constexpr qint64 kOwnPagesFrom = qint64(1) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

std::function<bool(qint64)>& allocationCheck() {
  static std::function<bool(qint64)> check;
  return check;
}

// Pages of the system's own, on huge-page boundaries where the block holds
// whole huge pages; its length travels with it for the release.
struct OwnPages {
  void* start;
  size_t length;
};

void releaseOwnPages(void* info) {
  auto* pages = static_cast<OwnPages*>(info);
  munmap(pages->start, pages->length);
  delete pages;
}

// `length` bytes of zero pages, or null.
OwnPages* mapOwnPages(size_t length) {
  length = (length + 4095) & ~size_t(4095);
  // A little more, so that the block can start on a huge-page boundary;
  // what lies before and after it goes back.
  const size_t span = length + kHugePage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto base = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t start = (base + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  if (start > base) munmap(raw, start - base);
  const uintptr_t end = start + length;
  if (base + span > end) munmap(reinterpret_cast<void*>(end), base + span - end);
  madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
  return new (std::nothrow) OwnPages{reinterpret_cast<void*>(start), length};
}

QImage allocateBitmapImage(int width, int height, QImage::Format format) {
  if (width <= 0 || height <= 0) return QImage();
  const int bpp = format == QImage::Format_BGR888 ? 3 : 4;
  // Rows of whole 32-bit words, as QImage lays them out.
  const qint64 rowBytes = (qint64(width) * bpp + 3) & ~qint64(3);
  const qint64 bytes = rowBytes * height;
  if (bytes > kMaxBitmapBytes) return QImage();
  if (const auto& check = allocationCheck(); check && !check(bytes)) return QImage();
  QImage image;
  if (bytes >= kOwnPagesFrom) {
    OwnPages* pages = mapOwnPages(size_t(bytes));
    if (!pages) return QImage();
    image = QImage(static_cast<uchar*>(pages->start), width, height, rowBytes, format, releaseOwnPages, pages);
    if (image.isNull()) {
      releaseOwnPages(pages);
      return image;
    }
  } else {
    image = QImage(width, height, format);
    if (image.isNull()) return image;
  }
  image.setDotsPerMeterX(3780); // 96 dpi
  image.setDotsPerMeterY(3780);
  return image;
}

} // namespace

void setBitmapAllocationCheck(std::function<bool(qint64 bytes)> check) { allocationCheck() = std::move(check); }

QImage newUnclearedBitmapImage(int width, int height, QImage::Format format) {
  return allocateBitmapImage(width, height, format);
}

QImage newBitmapImage(int width, int height, QImage::Format format) {
  QImage image = allocateBitmapImage(width, height, format);
  if (!image.isNull()) image.fill(0xFFFFFFFFu);
  return image;
}

void setSizeUncleared(TBitmap& bitmap, int width, int height) {
  if (bitmap.Width() == width && bitmap.Height() == height) return;
  const TPixelFormat format = bitmap.PixelFormat();
  bitmap.Assign(nullptr);
  if (width <= 0 || height <= 0) {
    bitmap.SetSize(width, height);
    return;
  }
  const QImage pixels = allocateBitmapImage(width, height, format == pf24bit ? QImage::Format_BGR888 : QImage::Format_RGB32);
  if (pixels.isNull()) throw EOutOfResources(QStringLiteral("Out of system resources"));
  bitmap.AssignImage(pixels);
  // The same pixels as a device bitmap, when it was one.
  bitmap.SetPixelFormat(format);
}

void releaseFreedMemory() { malloc_trim(0); }

} // namespace ol::vcl
