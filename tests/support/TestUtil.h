// Small helpers shared by the tests: files and running programs.
#pragma once
#include "Printers.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

namespace ol::test {

QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false);
// Path of a built program or library in the build's bin folder.
QString binPath(const QString& name);
// Path of a file the tests leave for a person to look at (pictures of forms
// and drawings), in the build's "test-output" folder, which is made here.
QString testOutputPath(const QString& name);

struct RunResult {
  bool finished = false;
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};
RunResult runProgram(const QString& program, const QStringList& args,
                     const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                     const QString& workingDir = {}, int timeoutMs = 30000);

// Runs the event loop (as the program's does, waiting for events between
// looks) until `condition` holds or `timeoutMs` have passed; whether it
// holds. A dialog the test's script did not foresee ends it at once (the
// first wait running when or after it came up), failing the test with the
// dialog's name; so does a box that a program the test started shows and
// the test did not find (ProgramBoxes), for as long as it is up. Use it
// with ASSERT_TRUE/EXPECT_TRUE: QtTest's QTRY_ and QVERIFY macros report to
// QtTest, so under GoogleTest their failures go unseen.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

} // namespace ol::test
