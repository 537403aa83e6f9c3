// The machine's memory as the capture path reads it: the figures of
// /proc/meminfo, which it reads for every page it makes; and what the
// process may still take by its own limits, held to them for real.
#include "platform/win32/Memory.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

namespace {

// A field of /proc/meminfo in kilobytes as a reader of its text sees it.
uint64_t procField(const QString& text, const char* name) {
  const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB$").arg(QLatin1String(name)),
                                QRegularExpression::MultilineOption);
  return line.match(text).captured(1).toULongLong();
}

} // namespace

TEST(Memory, TheFiguresAreThoseOfProcMeminfoAndAnOverrideReplacesTheFreeOne) {
  QFile file(QStringLiteral("/proc/meminfo"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromLatin1(file.readAll());
  const uint64_t totalKb = procField(text, "MemTotal");
  const uint64_t availableKb = procField(text, "MemAvailable");
  ASSERT_GT(totalKb, 0u);
  ASSERT_GT(availableKb, 0u);

  MEMORYSTATUS status;
  GlobalMemoryStatus(&status);
  EXPECT_EQ(status.dwTotalPhys, totalKb * 1024);
  // The free memory moves with the machine's other work: within a tenth.
  EXPECT_NEAR(double(status.dwAvailPhys), double(availableKb) * 1024, double(availableKb) * 1024 / 10);
  EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);

  ol::win32::overrideAvailableMemory(19999);
  GlobalMemoryStatus(&status);
  EXPECT_EQ(status.dwAvailPhys, uint64_t(19999) * 1024);
  EXPECT_EQ(status.dwTotalPhys, totalKb * 1024);
  ol::win32::overrideAvailableMemory(std::nullopt);
  GlobalMemoryStatus(&status);
  EXPECT_NEAR(double(status.dwAvailPhys), double(availableKb) * 1024, double(availableKb) * 1024 / 10);
}

// ---------------------------------------------------------------- what the process may still take

namespace {

// A figure of /proc/self/status in bytes ("VmSize", "VmData").
uint64_t statusBytes(const char* name) {
  QFile file(QStringLiteral("/proc/self/status"));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return procField(QString::fromLatin1(file.readAll()), name) * 1024;
}

// The process's soft limit of a resource set for a scope, and put back.
class SoftLimit {
public:
  SoftLimit(int resource, rlim_t value) : nResource(resource) {
    ::getrlimit(nResource, &kept);
    rlimit held = kept;
    held.rlim_cur = std::min(value, kept.rlim_max);
    bSet = ::setrlimit(nResource, &held) == 0;
  }
  ~SoftLimit() { ::setrlimit(nResource, &kept); }
  SoftLimit(const SoftLimit&) = delete;
  SoftLimit& operator=(const SoftLimit&) = delete;
  bool set() const { return bSet; }

private:
  int nResource;
  rlimit kept{};
  bool bSet = false;
};

constexpr uint64_t kMb = uint64_t(1) << 20;

} // namespace

// Held to 512 MB more than it maps now, by either limit, the process may take
// about 512 MB; 128 MB more mapped (writable and private, as a bitmap's
// pixels are) leave about 384 MB.
TEST(Memory, WhatTheProcessMayTakeIsHeldToItsAddressSpaceAndDataLimits) {
  const struct {
    const char* name;
    int resource;
    const char* held; // the figure of /proc/self/status the limit holds
  } cases[] = {{"address space", RLIMIT_AS, "VmSize"}, {"data", RLIMIT_DATA, "VmData"}};
  const std::optional<uint64_t> unheld = ol::win32::processMemoryLeft();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SoftLimit limit(c.resource, rlim_t(statusBytes(c.held) + 512 * kMb));
    ASSERT_TRUE(limit.set());
    const std::optional<uint64_t> left = ol::win32::processMemoryLeft();
    ASSERT_TRUE(left.has_value());
    EXPECT_NEAR(double(*left), double(std::min<uint64_t>(512 * kMb, unheld.value_or(UINT64_MAX))), 16.0 * kMb);
    void* block = ::mmap(nullptr, 128 * kMb, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    const std::optional<uint64_t> after = ol::win32::processMemoryLeft();
    ::munmap(block, 128 * kMb);
    ASSERT_TRUE(after.has_value());
    EXPECT_NEAR(double(*after), double(*left) - 128.0 * kMb, 16.0 * kMb);
  }
  EXPECT_EQ(ol::win32::processMemoryLeft(), unheld) << "the limits put back hold nothing";
}

// A cgroup's memory.max less its memory.current, and those of the cgroups
// above it up to the top of the hierarchy the process sees: the least of
// them holds.
TEST(Memory, ACgroupAndThoseAboveItHoldTheProcessToWhatTheirLimitsLeave) {
  rlimit as{}, data{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &as), 0);
  ASSERT_EQ(::getrlimit(RLIMIT_DATA, &data), 0);
  if (as.rlim_cur != RLIM_INFINITY || data.rlim_cur != RLIM_INFINITY)
    GTEST_SKIP() << "the tests run under a limit of their own";
  struct File {
    const char* path;
    const char* text;
  };
  const struct {
    const char* name;
    std::vector<File> files;
    std::optional<uint64_t> left;
  } cases[] = {
      {"no limit anywhere",
       {{"slice/memory.max", "max\n"}, {"slice/app/memory.max", "max\n"}, {"slice/app/memory.current", "9000\n"}},
       std::nullopt},
      {"its own",
       {{"slice/memory.max", "max\n"},
        {"slice/app/memory.max", "1000000000\n"},
        {"slice/app/memory.current", "400000000\n"}},
       600000000},
      {"the one above it, tighter",
       {{"slice/memory.max", "700000000\n"},
        {"slice/memory.current", "600000000\n"},
        {"slice/app/memory.max", "1000000000\n"},
        {"slice/app/memory.current", "400000000\n"}},
       100000000},
      {"one used past its limit", {{"slice/app/memory.max", "1000\n"}, {"slice/app/memory.current", "5000\n"}}, 0},
      // A container's cgroup is the top of the hierarchy it sees.
      {"the top's own",
       {{"memory.max", "5000000\n"}, {"memory.current", "1000000\n"}, {"slice/app/memory.max", "max\n"}},
       4000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir top;
    ASSERT_TRUE(QDir(top.path()).mkpath(QStringLiteral("slice/app")));
    for (const File& f : c.files) {
      QFile file(top.filePath(QLatin1String(f.path)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(f.text);
    }
    const std::string root = QFile::encodeName(top.path()).toStdString();
    ol::win32::overrideCgroupFolders(ol::win32::CgroupFolders{root + "/slice/app", root});
    EXPECT_EQ(ol::win32::processMemoryLeft(), c.left);
    ol::win32::overrideCgroupFolders(std::nullopt);
  }
}

// Where the process's cgroup is, as /proc/self/cgroup and /proc/self/mountinfo
// tell it.
TEST(Memory, TheProcessesCgroupIsFoundUnderTheMountOfItsHierarchy) {
  const std::string v2 = "29 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
                         "rw,nsdelegate,memory_recursiveprot\n";
  const std::string hybrid = "30 23 0:27 / /sys/fs/cgroup/unified rw,nosuid - cgroup2 cgroup2 rw\n"
                             "31 23 0:28 / /sys/fs/cgroup/memory rw,nosuid - cgroup cgroup rw,memory\n";
  const std::string namespaced = "40 30 0:26 /user.slice/app /sys/fs/cgroup ro,nosuid - cgroup2 cgroup2 rw\n";
  const struct {
    const char* name;
    std::string cgroups, mounts;
    ol::win32::CgroupFolders found;
  } cases[] = {
      {"version 2 alone", "0::/user.slice/app.scope\n", v2, {"/sys/fs/cgroup/user.slice/app.scope", "/sys/fs/cgroup"}},
      {"both versions",
       "4:memory:/user.slice\n0::/user.slice/app.scope\n",
       hybrid,
       {"/sys/fs/cgroup/unified/user.slice/app.scope", "/sys/fs/cgroup/unified"}},
      {"a mount of a part of the hierarchy",
       "0::/user.slice/app/job\n",
       namespaced,
       {"/sys/fs/cgroup/job", "/sys/fs/cgroup"}},
      {"version 1 alone", "4:memory:/user.slice\n", "31 23 0:28 / /sys/fs/cgroup/memory rw - cgroup cgroup rw\n", {}},
      {"no mount of version 2", "0::/user.slice\n", "31 23 0:28 / /sys/fs/cgroup/memory rw - cgroup cgroup rw\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ol::win32::CgroupFolders found = ol::win32::cgroupFoldersOf(c.cgroups, c.mounts);
    EXPECT_EQ(found.folder, c.found.folder);
    EXPECT_EQ(found.top, c.found.top);
  }
}
