/*
 * Runs the built command-line programs as child processes and judges them by exit code, error
 * output and what they leave on disk. The regsvr32 cases steer a test library through environment
 * variables, and the calls it receives end up in a record file in a temporary folder. The last
 * case starts a program from a folder that holds nothing else.
 */
#include "app/uDLLMain.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {
QProcessEnvironment regEnv(const QString& record, bool fail = false) {
  auto e = QProcessEnvironment::systemEnvironment();
  e.insert(QStringLiteral("REGTEST_FILE"), record);
  if (fail) e.insert(QStringLiteral("REGTEST_FAIL"), QStringLiteral("1"));
  return e;
}
} // namespace

TEST(Regsvr32, RegistersAndUnregistersALibrary) {
  QTemporaryDir dir;
  const QString record = dir.filePath(QStringLiteral("calls"));
  const QString lib = binPath(QStringLiteral("libregtestlib.so"));
  RunResult r = runProgram(binPath(QStringLiteral("regsvr32")), {QStringLiteral("/s"), lib}, regEnv(record));
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  r = runProgram(binPath(QStringLiteral("regsvr32")), {QStringLiteral("/u"), QStringLiteral("/S"), lib}, regEnv(record));
  EXPECT_EQ(r.exitCode, 0);
  // Both runs got the same record path, so the one file shows the two calls in order.
  EXPECT_EQ(readFile(record), QByteArray("register\nunregister\n"));
}

TEST(Regsvr32, ReportsEachKindOfFailureInItsExitCode) {
  QTemporaryDir dir;
  const QString record = dir.filePath(QStringLiteral("calls"));
  const QString tool = binPath(QStringLiteral("regsvr32"));
  struct Case {
    QStringList args;
    bool failEntry;
    int exitCode;
  };
  // No library gives 1, a path with no file 3, a library without the registration entry 4, and an
  // entry told to fail through REGTEST_FAIL 5.
  const Case cases[] = {
      {{QStringLiteral("/s")}, false, 1},
      {{QStringLiteral("/s"), dir.filePath(QStringLiteral("missing.so"))}, false, 3},
      {{QStringLiteral("/s"), QStringLiteral("libc.so.6")}, false, 4},
      {{QStringLiteral("/s"), binPath(QStringLiteral("libregtestlib.so"))}, true, 5},
  };
  for (const auto& c : cases) {
    const RunResult r = runProgram(tool, c.args, regEnv(record, c.failEntry));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(QLatin1Char(' ')).toStdString();
  }
}

TEST(Ordlune, FailsClearlyWithoutTheCoreLibraryBesideIt) {
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("ordlune"));
  // Only the program goes into the new folder, and as a real copy: a symbolic link would lead back
  // to the build folder.
  ASSERT_TRUE(QFile::copy(binPath(QStringLiteral("ordlune")), copy));
  const RunResult r = runProgram(copy, {});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("libOlx.so")) << r.err.constData();
}
