// The machine's memory as the capture checks it: the free physical memory
// (MemAvailable of /proc/meminfo), and whether a bitmap of a size can be
// made at all. Tests set both.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

struct MEMORYSTATUS {
  uint64_t dwTotalPhys = 0;
  uint64_t dwAvailPhys = 0;
};
void GlobalMemoryStatus(MEMORYSTATUS* status);

namespace ol::win32 {
// Makes GlobalMemoryStatus answer `kilobytes` free (nullopt: the real value).
void overrideAvailableMemory(std::optional<uint64_t> kilobytes);

// Whether a 32-bit bitmap of width x height pixels can be made: first as a
// bitmap of the display (`mainMemory` false), then in main memory. The real
// allocator tries the allocation and frees it at once.
using BitmapAllocator = std::function<bool(int width, int height, bool mainMemory)>;
bool canCreateBitmap(int width, int height, bool mainMemory);
// Installs a test's allocator; an empty one restores the real allocation.
void installBitmapAllocator(BitmapAllocator allocator);
} // namespace ol::win32
