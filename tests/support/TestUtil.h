// Small helpers shared by the tests: files and running programs.
#pragma once
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace ol::test {

QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false);
// Path of a built program or library in the build's bin folder.
QString binPath(const QString& name);

struct RunResult {
  bool finished = false;
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};
RunResult runProgram(const QString& program, const QStringList& args,
                     const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                     const QString& workingDir = {}, int timeoutMs = 30000);

} // namespace ol::test
