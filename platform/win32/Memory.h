// The machine's memory as the capture checks it: the free physical memory
// (MemAvailable of /proc/meminfo), and whether a bitmap of a size can be
// made at all. Tests set both. Besides, what the process itself may still
// take by its own limits, whatever the machine has free.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

// What this process may still take by its own limits, in bytes, the least
// of: its address-space limit (RLIMIT_AS) less the address space it maps
// now, its data limit (RLIMIT_DATA) less its private writable mappings, and
// for its cgroup (version 2) and each one above it that sets one,
// memory.max less memory.current. Nullopt when none is set.
std::optional<uint64_t> processMemoryLeft();

// A cgroup's folder and the mount point of its hierarchy, the top above
// which no limit is read; empty when there is none.
struct CgroupFolders {
  std::string folder;
  std::string top;
};
// The process's cgroup of the version-2 hierarchy, from the texts of
// /proc/self/cgroup (its "0::<path>" line) and /proc/self/mountinfo (the
// "cgroup2" mount, whose root the path starts from).
CgroupFolders cgroupFoldersOf(const std::string& cgroups, const std::string& mountInfo);
// Test seam: the process's cgroup is read from these folders in place of
// its own; nullopt puts the process's own back.
void overrideCgroupFolders(std::optional<CgroupFolders> folders);
} // namespace ol::win32
