#include "platform/win32/Memory.h"

#include <QImage>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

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

// The whole text of a small file of /proc or of a cgroup, read with plain
// system calls (such a file has no size: it is read to its end); empty when
// it cannot be read.
std::string readFileText(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(fd);
  return text;
}

MemInfo readMemInfo() {
  MemInfo info;
  const std::string text = readFileText("/proc/meminfo");
  info.totalKb = fieldKb(text.c_str(), "MemTotal");
  info.availableKb = fieldKb(text.c_str(), "MemAvailable");
  return info;
}

uint64_t leftUnder(uint64_t limit, uint64_t used) { return limit > used ? limit - used : 0; }

// The number a cgroup's file holds; nullopt for "max" (no limit) and for a
// file that is not there or holds no number.
std::optional<uint64_t> cgroupNumber(const std::string& path) {
  const std::string text = readFileText(path);
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (end == text.c_str()) return std::nullopt;
  return value;
}

std::optional<ol::win32::CgroupFolders> gCgroupOverride;

// The least that memory.max less memory.current leaves, over the cgroup
// and those above it (each one's limit holds for all below it).
std::optional<uint64_t> cgroupMemoryLeft() {
  // Read once: a process stays in its cgroup.
  static const ol::win32::CgroupFolders own =
      ol::win32::cgroupFoldersOf(readFileText("/proc/self/cgroup"), readFileText("/proc/self/mountinfo"));
  const ol::win32::CgroupFolders& cgroup = gCgroupOverride ? *gCgroupOverride : own;
  if (cgroup.folder.empty()) return std::nullopt;
  std::optional<uint64_t> least;
  std::string folder = cgroup.folder;
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  for (;;) {
    if (const std::optional<uint64_t> max = cgroupNumber(folder + "/memory.max")) {
      const uint64_t left = leftUnder(*max, cgroupNumber(folder + "/memory.current").value_or(0));
      least = least ? std::min(*least, left) : left;
    }
    const size_t slash = folder.rfind('/');
    if (folder.size() <= cgroup.top.size() || slash == std::string::npos || slash < cgroup.top.size()) break;
    folder.resize(slash);
  }
  return least;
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

std::optional<uint64_t> processMemoryLeft() {
  std::optional<uint64_t> least;
  const auto take = [&least](uint64_t left) { least = least ? std::min(*least, left) : left; };
  rlimit addressSpace{}, data{};
  const bool addressSpaceLimited = ::getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY;
  const bool dataLimited = ::getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY;
  if (addressSpaceLimited || dataLimited) {
    // What the limits are held against: all the process maps (VmSize), and
    // its private writable mappings (VmData).
    const std::string status = readFileText("/proc/self/status");
    if (addressSpaceLimited) take(leftUnder(addressSpace.rlim_cur, fieldKb(status.c_str(), "VmSize") * 1024));
    if (dataLimited) take(leftUnder(data.rlim_cur, fieldKb(status.c_str(), "VmData") * 1024));
  }
  if (const std::optional<uint64_t> cgroup = cgroupMemoryLeft()) take(*cgroup);
  return least;
}

CgroupFolders cgroupFoldersOf(const std::string& cgroups, const std::string& mountInfo) {
  std::string path;
  for (size_t at = 0; at < cgroups.size();) {
    const size_t end = std::min(cgroups.find('\n', at), cgroups.size());
    if (cgroups.compare(at, 3, "0::") == 0) path = cgroups.substr(at + 3, end - at - 3);
    at = end + 1;
  }
  if (path.empty()) return {};
  // <id> <parent> <major:minor> <root> <mount point> <options...> - <type> <source> <options>
  for (size_t at = 0; at < mountInfo.size();) {
    const size_t end = std::min(mountInfo.find('\n', at), mountInfo.size());
    const std::string line = mountInfo.substr(at, end - at);
    at = end + 1;
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) continue;
    std::vector<std::string> fields;
    for (size_t from = 0; from < dash;) {
      const size_t space = std::min(line.find(' ', from), dash);
      fields.push_back(line.substr(from, space - from));
      from = space + 1;
    }
    if (fields.size() < 5) continue;
    const std::string& root = fields[3];
    const std::string& top = fields[4];
    if (root == "/") return {top + path, top};
    if (path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/'))
      return {top + path.substr(root.size()), top};
  }
  return {};
}

void overrideCgroupFolders(std::optional<CgroupFolders> folders) { gCgroupOverride = std::move(folders); }

} // namespace ol::win32
