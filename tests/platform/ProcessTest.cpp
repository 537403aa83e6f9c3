/*
 * Runs the process code for real: it splits Windows-style parameter strings, starts children and
 * waits for them or hears of their end later through a callback, swaps the launcher, and looks
 * programs up in folders. The children are mostly /bin/sh scripts that leave files in a temporary
 * folder, which the tests read back to learn what the child was given. The launcher, PATH and the
 * current folder belong to the whole test process, so a test that changes one of them puts it back
 * before it ends.
 */
#include "platform/shell/Process.h"
#include "tests/support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <signal.h>

using namespace ol::shell;

TEST(Process, SplitsWindowsParameterStrings) {
  struct Case {
    const char* text;
    QStringList args;
  };
  // Blank text gives no argument at all, while a bare pair of quotes gives one empty argument. The
  // texts are C++ literals, so their backslashes are doubled: the row "a\\\\\\\"b" is a, three
  // backslashes, a quote and b. Three is 2*1+1, so one backslash and a literal quote remain.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"/s /u", {"/s", "/u"}},
      {"/s \"C:\\Path With Blanks\\vkaddin.dll\"", {"/s", "C:\\Path With Blanks\\vkaddin.dll"}},
      {"a\tb  c", {"a", "b", "c"}},
      {"\"\"", {""}},
      {"x \"\" y", {"x", "", "y"}},
      {"a\\\\b", {"a\\\\b"}},                // backslashes not before a quote are literal
      {"\"a\\\\\" b", {"a\\", "b"}},          // 2n backslashes + quote: n backslashes, quote toggles
      {"a\\\"b", {"a\"b"}},                   // 2n+1 backslashes + quote: literal quote
      {"a\\\\\\\"b", {"a\\\"b"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}}, // "" inside quotes
      {"ab\"c d\"ef g", {"abc def", "g"}},
      {"\"unterminated arg", {"unterminated arg"}},
      {"trailing\\", {"trailing\\"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitWindowsCommandLine(QString::fromUtf8(c.text)), c.args) << c.text;
}

TEST(Process, StartsWithAnArgumentVectorAndReportsTheExitCode) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("args"));
  ProcessRequest r;
  r.program = QStringLiteral("/bin/sh");
  // With sh -c the first argument after the script becomes $0 and the rest become "$@". So out
  // names the file to write, and the other two are printed, each followed by a bar.
  r.arguments = {QStringLiteral("-c"), QStringLiteral("printf '%s|' \"$@\" > \"$0\"; exit 7"), out,
                 QStringLiteral("two words"), QStringLiteral("$HOME;`id`")};
  r.wait = true;
  r.hidden = true;
  const ProcessResult res = startProcess(r);
  ASSERT_TRUE(res.started);
  EXPECT_EQ(res.exitCode, 7);
  // Arguments arrive unchanged: no shell ever sees them.
  EXPECT_EQ(ol::test::readFile(out), QByteArray("two words|$HOME;`id`|"));
}

TEST(Process, WorkingFolderAndFailedStarts) {
  QTemporaryDir dir;
  ProcessRequest r;
  r.program = QStringLiteral("/bin/sh");
  // The file name is relative, so it turns up in the temporary folder only if the child really ran
  // there.
  r.arguments = {QStringLiteral("-c"), QStringLiteral("pwd > here")};
  r.workingDir = dir.path();
  r.wait = true;
  ASSERT_TRUE(startProcess(r).started);
  EXPECT_EQ(ol::test::readFile(dir.filePath(QStringLiteral("here"))).trimmed(),
            QFile::encodeName(QDir(dir.path()).canonicalPath()));

  // A start that fails is told through started and a nonzero error, not by an exception, even when
  // the caller asked to wait. A request without a program fails likewise.
  ProcessRequest missing;
  missing.program = dir.filePath(QStringLiteral("no-such-program"));
  missing.wait = true;
  const ProcessResult res = startProcess(missing);
  EXPECT_FALSE(res.started);
  EXPECT_NE(res.error, 0);
  EXPECT_FALSE(startProcess(ProcessRequest{}).started);
}

TEST(Process, AnInstalledLauncherReceivesEveryStart) {
  // Claims that each start succeeded without starting anything, and keeps a copy of the request to
  // look at afterwards.
  struct Recorder : ProcessLauncher {
    std::vector<ProcessRequest> seen;
    ProcessResult start(const ProcessRequest& r) override {
      seen.push_back(r);
      return {true, 0, 0};
    }
  } recorder;
  installLauncher(&recorder);
  ProcessRequest r;
  r.program = QStringLiteral("/nonexistent/tool");
  r.arguments = {QStringLiteral("x")};
  EXPECT_TRUE(startProcess(r).started);
  // The recorder lives on this test's stack, so it is taken out before the ASSERT below, which
  // could leave the test early.
  installLauncher(nullptr);
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.seen[0].arguments, QStringList{QStringLiteral("x")});
  EXPECT_FALSE(startProcess(r).started); // the real launcher is back
}

TEST(Process, FindsProgramsInGivenFoldersThenOnlyAbsolutePathEntries) {
  // The same file name lies in all three folders, so the path that comes back tells which folder
  // was searched.
  QTemporaryDir first, onPath, cwdDir;
  ASSERT_TRUE(ol::test::writeFile(first.filePath(QStringLiteral("tool")), "#!/bin/sh\n", true));
  ASSERT_TRUE(ol::test::writeFile(onPath.filePath(QStringLiteral("tool")), "#!/bin/sh\n", true));
  ASSERT_TRUE(ol::test::writeFile(cwdDir.filePath(QStringLiteral("tool")), "#!/bin/sh\n", true));
  ASSERT_TRUE(ol::test::writeFile(onPath.filePath(QStringLiteral("notexec")), "data", false));

  // The ASSERTs that can end the test early all stand above this point. From here on there are
  // only EXPECTs, so the restoring lines at the end are reached.
  const QByteArray savedPath = qgetenv("PATH");
  const QString savedCwd = QDir::currentPath();
  QDir::setCurrent(cwdDir.path());
  // Three entries: a dot, an empty one, which by Unix custom also means the current folder, and
  // the absolute folder. The current folder holds a tool of its own, so following either of the
  // first two would give the wrong path.
  qputenv("PATH", ".::" + QFile::encodeName(onPath.path()));
  EXPECT_EQ(findProgram(QStringLiteral("tool"), {first.path()}), first.filePath(QStringLiteral("tool")));
  EXPECT_EQ(findProgram(QStringLiteral("tool")), onPath.filePath(QStringLiteral("tool")));
  EXPECT_EQ(findProgram(QStringLiteral("notexec")), QString());
  qputenv("PATH", ".");
  EXPECT_EQ(findProgram(QStringLiteral("tool")), QString()); // never the current folder
  qputenv("PATH", savedPath);
  QDir::setCurrent(savedCwd);
}

TEST(Process, KnowsItsOwnExecutable) {
  EXPECT_TRUE(executablePath().endsWith(QStringLiteral("/test_platform")));
  // The folder ends in a slash, so a file name can be appended to it directly.
  EXPECT_TRUE(executableFolder().endsWith(QLatin1Char('/')));
  EXPECT_TRUE(executablePath().startsWith(executableFolder()));
}

TEST(Process, AWatchedChildTellsHowItEndedWheneverThatIsAndHoldsNobodyMeanwhile) {
  QTemporaryDir dir;
  const QString pidFile = dir.filePath(QStringLiteral("pid"));
  const struct {
    const char* name;
    const char* script;
    // An end by signal is reported as a shell does it, 128 plus the signal number: SIGKILL (9)
    // gives 137 and SIGTERM (15) gives 143.
    int exitCode;
    bool killed; // stays until the test ends it
  } cases[] = {{"fails at once", "exit 3", 3, false},
               {"succeeds at once", "exit 0", 0, false},
               {"fails a second later", "/bin/sleep 1; exit 3", 3, false},
               {"is killed", "kill -9 $$", 128 + 9, false},
               {"stays until it is ended", "echo $$ > \"$0\"; exec /bin/sleep 60", 128 + 15, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(pidFile);
    ProcessRequest r;
    r.program = QStringLiteral("/bin/sh");
    // The pid file is the script's $0. The last script writes its pid there and then uses exec,
    // which keeps the pid, so the signal sent below reaches the sleep itself and not a shell
    // waiting for it.
    r.arguments = {QStringLiteral("-c"), QString::fromLatin1(c.script), pidFile};
    std::vector<ProcessResult> ends;
    r.onEnd = [&ends](const ProcessResult& end) { ends.push_back(end); };
    const ProcessResult res = startProcess(r);
    // The caller goes on at once, without the child's end.
    ASSERT_TRUE(res.started);
    EXPECT_FALSE(res.ended);
    EXPECT_TRUE(ends.empty()) << "told on the caller's own thread, from its event loop";
    if (c.killed) {
      // The shell creates the file before echo writes to it, so its mere existence does not yet
      // mean that a pid can be read.
      ASSERT_TRUE(ol::test::waitUntil([&] { return QFile::exists(pidFile) && QFile(pidFile).size() > 0; }, 10000))
          << "the child's pid";
      // The event loop runs on while the child stays, and nothing is told.
      int ticks = 0;
      QTimer tick;
      QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
      tick.start(20);
      EXPECT_FALSE(ol::test::waitUntil([&] { return !ends.empty(); }, 1000));
      // A 20 ms timer could fire about 50 times in this second. Asking for more than 10 leaves
      // room for a slow machine, yet still fails if the loop was blocked.
      EXPECT_GT(ticks, 10);
      ::kill(ol::test::readFile(pidFile).trimmed().toInt(), SIGTERM);
    }
    ASSERT_TRUE(ol::test::waitUntil([&] { return !ends.empty(); }, 20000)) << "the news of the child's end";
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].started);
    EXPECT_TRUE(ends[0].ended);
    EXPECT_EQ(ends[0].exitCode, c.exitCode);
    EXPECT_EQ(endedWell(ends[0]), c.exitCode == 0);
  }
  // A program that cannot start says so at once, and no news follows.
  ProcessRequest missing;
  missing.program = QStringLiteral("/nonexistent/xdg-tool");
  bool told = false;
  missing.onEnd = [&told](const ProcessResult&) { told = true; };
  EXPECT_FALSE(startProcess(missing).started);
  // Gives a wrongly queued callback its chance to run, without which the check below would prove
  // little.
  QCoreApplication::processEvents();
  EXPECT_FALSE(told);
}
