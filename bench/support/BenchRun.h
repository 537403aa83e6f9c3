// How a benchmark program runs: in full, or (OL_BENCH_QUICK set, as the
// tests run every benchmark) in its quickest form, one iteration of each on
// the smallest inputs, which measures nothing but shows that it can; and
// what makes it fail: a failed assertion anywhere in it, or a benchmark that
// reports an error.
#pragma once
#include "base/uAssert.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <cstdio>

namespace ol::bench {

inline bool quickRun() {
  static const bool quick = qEnvironmentVariableIsSet("OL_BENCH_QUICK");
  return quick;
}

// A benchmark's own figure, or the quick run's.
inline double minTime(double seconds) { return quickRun() ? 1e-6 : seconds; }
inline int64_t iterations(int64_t n) { return quickRun() ? 1 : n; }
inline int repetitions(int n) { return quickRun() ? 1 : n; }
inline int count(int full, int quick) { return quickRun() ? quick : full; }

// The user's folders (home, data, settings, cache, runtime) made private,
// below `root`: nothing a benchmark writes reaches the user's own.
inline void privateUserFolders(const QString& root) {
  for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString folder = QDir(root).filePath(QString::fromLatin1(var).toLower());
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(var, QFile::encodeName(folder));
  }
  qputenv("HOME", QFile::encodeName(root));
}

inline std::atomic<int>& failedAssertions() {
  static std::atomic<int> n{0};
  return n;
}

// Every failed assertion is printed and counted (it still raises "skip").
// The program object installs its own target when it starts: whatever runs
// it installs this one again after it.
inline void watchAssertions() {
  ol::setAssertionTarget([](const char* expression, int line, const char* unit) {
    std::fprintf(stderr, "assertion %s (%s:%d)\n", expression, unit, line);
    ++failedAssertions();
  });
}

} // namespace ol::bench
