#include "platform/win32/Memory.h"

#include <QImage>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
std::optional<uint64_t> gOverrideKb;
ol::win32::BitmapAllocator gAllocator;

// The fields of /proc/meminfo in kilobytes, 0 when missing. Read with plain
// system calls: the capture path asks for every page it makes, a thousand
// times when a project opens.
struct MemInfo {
  uint64_t totalKb = 0;
  uint64_t availableKb = 0;
};

// The number of the line "<name>: <number> kB".
uint64_t fieldKb(const char* text, const char* name) {
  const size_t length = std::strlen(name);
  for (const char* line = text; *line;) {
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      char* end = nullptr;
      const unsigned long long kb = std::strtoull(line + length + 1, &end, 10);
      return end != line + length + 1 ? kb : 0;
    }
    const char* next = std::strchr(line, '\n');
    if (!next) break;
    line = next + 1;
  }
  return 0;
}

MemInfo readMemInfo() {
  MemInfo info;
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return info;
  // The file is a page or two; a file of /proc has no size, so read to its end.
  char text[16384];
  size_t used = 0;
  while (used < sizeof(text) - 1) {
    const ssize_t n = ::read(fd, text + used, sizeof(text) - 1 - used);
    if (n > 0) {
      used += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(fd);
  text[used] = '\0';
  info.totalKb = fieldKb(text, "MemTotal");
  info.availableKb = fieldKb(text, "MemAvailable");
  return info;
}

} // namespace

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (!status) return;
  const MemInfo info = readMemInfo();
  status->dwTotalPhys = info.totalKb * 1024;
  status->dwAvailPhys = (gOverrideKb ? *gOverrideKb : info.availableKb) * 1024;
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
