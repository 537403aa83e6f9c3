#include "tests/support/TestUtil.h"

#include "tests/support/ProgramBoxes.h"
#include "tests/support/ScriptedUi.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

namespace ol::test {

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes, bool executable) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) return false;
  f.close();
  if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser | QFile::ReadOwner);
  return true;
}

QString binPath(const QString& name) { return QStringLiteral(OL_BIN_DIR) + QLatin1Char('/') + name; }

QString testOutputPath(const QString& name) {
  const QString folder = QStringLiteral(OL_BIN_DIR) + QStringLiteral("/../test-output");
  QDir().mkpath(folder);
  return QDir(folder).absoluteFilePath(name);
}

RunResult runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                     const QString& workingDir, int timeoutMs) {
  RunResult r;
  QProcess p;
  p.setProcessEnvironment(env);
  if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
  p.start(program, args);
  if (!p.waitForStarted(10000)) return r;
  r.finished = p.waitForFinished(timeoutMs);
  if (!r.finished) {
    p.kill();
    p.waitForFinished(3000);
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

namespace {
// Whether a call the script had no answer for came up after the first
// `from` of them; the first wait to see one fails the running test naming
// it. Nothing the test waits for comes after such a call: the program went
// on with a cancelling answer it was not meant to get.
bool unansweredCallSince(qsizetype from) {
  ScriptedUi* script = installedScript();
  if (!script || script->unanswered().size() <= from) return false;
  if (script->unanswered().size() > script->waitsEndedFor) {
    const QStringList calls = script->unanswered().mid(script->waitsEndedFor);
    script->waitsEndedFor = script->unanswered().size();
    ADD_FAILURE() << "the wait ended: the script had no answer for " << calls.join(QStringLiteral("; ")).toStdString();
  }
  return true;
}
} // namespace

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
  // One that came up before this wait ends it unless an earlier wait
  // already ended for it; one that comes up during it (a wait the
  // condition runs included) ends it.
  const ScriptedUi* script = installedScript();
  const qsizetype from = script ? script->waitsEndedFor : 0;
  if (condition()) return true;
  if (unansweredCallSince(from) || programBoxEndsWait()) return false;
  const QDeadlineTimer deadline(timeoutMs);
  bool met = false;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (condition()) met = true;
    if (met || deadline.hasExpired() || unansweredCallSince(from) || programBoxEndsWait()) loop.quit();
  });
  poll.start();
  loop.exec();
  return met;
}

} // namespace ol::test
