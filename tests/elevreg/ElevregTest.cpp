// elevreg runs against a recording regsvr32: a script that writes each
// argument it receives, NUL-separated, to the file named by RECORD_FILE.
#include "tests/support/TestUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {
// Each test copies elevreg into a temporary folder of its own, runs it there with one command
// string, and reads what the started regsvr32 left in the record file. The sandbox's environment
// carries that file's path to the script, so a missing record means that nothing ran. The doubled
// backslash leaves the NUL for the shell's printf to make.
const QByteArray kRecorder = "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$RECORD_FILE\"\n";

struct Sandbox {
  QTemporaryDir dir;
  QString elevreg;
  QString record;
  explicit Sandbox(bool withRecorder = true) {
    elevreg = dir.filePath(QStringLiteral("elevreg"));
    // The copy lets a test choose what lies beside the program: a regsvr32 in this folder is found
    // although PATH doesn't name it.
    QFile::copy(binPath(QStringLiteral("elevreg")), elevreg);
    if (withRecorder) writeFile(dir.filePath(QStringLiteral("regsvr32")), kRecorder, true);
    record = dir.filePath(QStringLiteral("record"));
  }
  QProcessEnvironment env() const {
    auto e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("RECORD_FILE"), record);
    return e;
  }
  QList<QByteArray> recorded() const {
    QByteArray b = readFile(record);
    // The script ends every argument with a NUL, so splitting "/s", NUL, "x.so", NUL as it stands
    // would give a third, empty entry.
    if (b.endsWith('\0')) b.chop(1);
    return b.split('\0');
  }
};
} // namespace

TEST(Elevreg, WithoutArgumentExitsAtOnceAndStartsNothing) {
  Sandbox s;
  const RunResult r = runProgram(s.elevreg, {}, s.env());
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(QFile::exists(s.record));
}

TEST(Elevreg, AsterisksBecomeQuotesSoAPathWithBlanksStaysOneArgument) {
  Sandbox s;
  const RunResult r = runProgram(s.elevreg, {QStringLiteral("/s */opt/Path With Blanks/libVkAddin.so*")}, s.env());
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  // The blank after /s still separates, while those between the asterisks don't: two arguments,
  // not four.
  EXPECT_EQ(s.recorded(), (QList<QByteArray>{"/s", "/opt/Path With Blanks/libVkAddin.so"}));
}

TEST(Elevreg, TextWithoutAsterisksPassesUnchangedAndFurtherArgumentsAreIgnored) {
  Sandbox s;
  const RunResult r = runProgram(s.elevreg, {QStringLiteral("/u /opt/addin/libVkAddin.so"), QStringLiteral("extra")},
                                 s.env());
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(s.recorded(), (QList<QByteArray>{"/u", "/opt/addin/libVkAddin.so"}));
}

TEST(Elevreg, WaitsForRegistrationAndExitsWithZeroWhateverItsOutcome) {
  Sandbox s(false);
  // The registration takes a moment and fails; elevreg still waits and exits 0.
  writeFile(s.dir.filePath(QStringLiteral("regsvr32")),
            "#!/bin/sh\nsleep 0.3\nprintf done > \"$RECORD_FILE\"\nexit 5\n", true);
  const RunResult r = runProgram(s.elevreg, {QStringLiteral("/s x.so")}, s.env());
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(readFile(s.record), QByteArray("done")); // written before elevreg returned
}

TEST(Elevreg, NeverPicksAProgramPlantedInTheCallersFolder) {
  // With no regsvr32 beside elevreg, the search has to go on to PATH.
  Sandbox s(false);
  QTemporaryDir callers, honest;
  writeFile(callers.filePath(QStringLiteral("regsvr32")),
            "#!/bin/sh\nprintf planted > \"$RECORD_FILE\"\n", true);
  writeFile(honest.filePath(QStringLiteral("regsvr32")), "#!/bin/sh\nprintf honest > \"$RECORD_FILE\"\n", true);
  auto env = s.env();
  // Both "." and the empty entry between the colons mean the current folder, and both come before
  // the honest one, so a plain PATH search would start the planted script.
  env.insert(QStringLiteral("PATH"), QStringLiteral(".::%1:/usr/bin:/bin").arg(honest.path()));
  const RunResult r = runProgram(s.elevreg, {QStringLiteral("/s x.so")}, env, callers.path());
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(readFile(s.record), QByteArray("honest"));

  // Without any regsvr32 nothing starts and the exit code is still 0.
  env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
  // The first run's record would otherwise make the last check fail.
  QFile::remove(s.record);
  const RunResult none = runProgram(s.elevreg, {QStringLiteral("/s x.so")}, env, callers.path());
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_FALSE(QFile::exists(s.record));
}
