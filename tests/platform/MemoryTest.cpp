// The machine's memory as the capture path reads it: the figures of
// /proc/meminfo, which it reads for every page it makes.
#include "platform/win32/Memory.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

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
