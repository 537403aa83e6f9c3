// Pixel memory of new bitmaps.
//
// A bitmap of a megabyte or more gets pages of its own from the system
// rather than from the heap: freed, they go back to the system at once (a
// heap keeps what it once held, so a page made and deleted would leave its
// pictures resident), and they are asked for as huge pages, which the
// system fills in a fraction of the time it takes to fault in the same
// memory page by page. Smaller bitmaps come from the heap.
//
// The last few blocks freed are kept for the next bitmaps of their size
// (a capture frees and makes bitmaps of the screen's size over and over;
// faulting their pages in anew each time costs more than the work on
// them) and go back to the system a few seconds after pages are deleted.
#include "platform/vcl/BitmapMemory.h"

#include "platform/vcl/Graphics.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <malloc.h>
#include <mutex>
#include <sys/mman.h>
#include <vector>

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

void unmapOwnPages(OwnPages* pages) {
  munmap(pages->start, pages->length);
  delete pages;
}

// Freed blocks kept for reuse; bitmaps are freed on worker threads too.
constexpr size_t kKeptBlocks = 4;
constexpr size_t kKeptBytes = size_t(40) << 20;
struct FreedBlocks {
  std::mutex lock;
  std::vector<OwnPages*> blocks; // oldest first
  size_t bytes = 0;
};

FreedBlocks& freedBlocks() {
  static auto* freed = new FreedBlocks; // used until the last bitmap goes
  return *freed;
}

void releaseOwnPages(void* info) {
  auto* pages = static_cast<OwnPages*>(info);
  std::vector<OwnPages*> dropped;
  {
    FreedBlocks& freed = freedBlocks();
    const std::lock_guard guard(freed.lock);
    if (pages->length <= kKeptBytes) {
      freed.blocks.push_back(pages);
      freed.bytes += pages->length;
      pages = nullptr;
      while (freed.blocks.size() > kKeptBlocks || freed.bytes > kKeptBytes) {
        dropped.push_back(freed.blocks.front());
        freed.bytes -= freed.blocks.front()->length;
        freed.blocks.erase(freed.blocks.begin());
      }
    }
  }
  if (pages) unmapOwnPages(pages);
  for (OwnPages* block : dropped) unmapOwnPages(block);
}

// A kept block of exactly `length` bytes (pixels as the last bitmap left
// them), or null.
OwnPages* takeFreedBlock(size_t length) {
  FreedBlocks& freed = freedBlocks();
  const std::lock_guard guard(freed.lock);
  for (auto it = freed.blocks.rbegin(); it != freed.blocks.rend(); ++it) {
    if ((*it)->length != length) continue;
    OwnPages* block = *it;
    freed.blocks.erase(std::next(it).base());
    freed.bytes -= block->length;
    return block;
  }
  return nullptr;
}

void dropFreedBlocks() {
  std::vector<OwnPages*> dropped;
  {
    FreedBlocks& freed = freedBlocks();
    const std::lock_guard guard(freed.lock);
    dropped.swap(freed.blocks);
    freed.bytes = 0;
  }
  for (OwnPages* block : dropped) unmapOwnPages(block);
}

// `length` bytes of pages, or null: a kept block when one fits, else zero
// pages, all faulted in at once when `whole` (one call rather than a fault
// per page as they are first written: several times quicker) and else as
// they are written.
OwnPages* mapOwnPages(size_t length, bool whole) {
  length = (length + 4095) & ~size_t(4095);
  if (OwnPages* kept = takeFreedBlock(length)) return kept;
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
  // Where the system cannot, the pages come as they are written.
  if (whole) madvise(reinterpret_cast<void*>(start), length, MADV_POPULATE_WRITE);
  return new (std::nothrow) OwnPages{reinterpret_cast<void*>(start), length};
}

// `whole`: the caller writes every pixel.
QImage allocateBitmapImage(int width, int height, QImage::Format format, bool whole = true) {
  if (width <= 0 || height <= 0) return QImage();
  const int bpp = format == QImage::Format_BGR888 ? 3 : 4;
  // Rows of whole 32-bit words, as QImage lays them out.
  const qint64 rowBytes = (qint64(width) * bpp + 3) & ~qint64(3);
  const qint64 bytes = rowBytes * height;
  if (bytes > kMaxBitmapBytes) return QImage();
  if (const auto& check = allocationCheck(); check && !check(bytes)) return QImage();
  QImage image;
  if (bytes >= kOwnPagesFrom) {
    OwnPages* pages = mapOwnPages(size_t(bytes), whole);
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

QImage newPartlyWrittenBitmapImage(int width, int height, QImage::Format format) {
  return allocateBitmapImage(width, height, format, false);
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

void releaseFreedMemory(int keptMs) {
  malloc_trim(0);
  // The wait runs on the application's thread; without one, the blocks go now.
  QCoreApplication* app = QCoreApplication::instance();
  if (keptMs <= 0 || !app || QThread::currentThread() != app->thread()) {
    dropFreedBlocks();
    return;
  }
  static QPointer<QTimer> timer;
  if (!timer) {
    timer = new QTimer(app);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, [] { dropFreedBlocks(); });
  }
  timer->start(keptMs);
}

} // namespace ol::vcl
