#include "platform/win32/Memory.h"

#include <QFile>
#include <QImage>

namespace {
std::optional<uint64_t> gOverrideKb;
ol::win32::BitmapAllocator gAllocator;

// A field of /proc/meminfo in kilobytes, 0 when missing.
uint64_t meminfo(const char* field) {
  QFile file(QStringLiteral("/proc/meminfo"));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  // A file of /proc has no size: read it to its end.
  const QByteArray name = QByteArray(field) + ':';
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (!line.startsWith(name)) continue;
    bool ok = false;
    const uint64_t kb = line.mid(name.size()).trimmed().split(' ').value(0).toULongLong(&ok);
    return ok ? kb : 0;
  }
  return 0;
}

} // namespace

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (!status) return;
  status->dwTotalPhys = meminfo("MemTotal") * 1024;
  status->dwAvailPhys = (gOverrideKb ? *gOverrideKb : meminfo("MemAvailable")) * 1024;
}

namespace ol::win32 {

void overrideAvailableMemory(std::optional<uint64_t> kilobytes) { gOverrideKb = kilobytes; }

bool canCreateBitmap(int width, int height, bool mainMemory) {
  if (gAllocator) return gAllocator(width, height, mainMemory);
  // No pixels need no memory (a desktop the window system cannot see).
  if (width <= 0 || height <= 0) return true;
  // Qt keeps both kinds in main memory: one try tells for both.
  const QImage trial(width, height, QImage::Format_RGB32);
  return !trial.isNull();
}

void installBitmapAllocator(BitmapAllocator allocator) { gAllocator = std::move(allocator); }

} // namespace ol::win32
