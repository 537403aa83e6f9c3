// Starting other programs. Always with an argument vector, never through a
// shell. A test can install its own launcher to record what the system
// starts instead of starting it.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

namespace ol::shell {

struct ProcessResult;

struct ProcessRequest {
  QString program;          // a path, or a bare name looked up on PATH
  QStringList arguments;
  QString workingDir;       // empty: the caller's
  bool hidden = false;      // no terminal input for the child (there is no window to hide)
  bool wait = false;        // wait without limit and report the exit code
  // Without wait: run on the user-interface thread once the child has
  // ended, however late, with its result (ended set). The caller goes on at
  // once and its windows are never held meanwhile; a helper of the desktop
  // (xdg-open, xdg-email) tells its failure only by how it ends, which on a
  // busy desktop may take many seconds. Not run when the start failed, nor
  // once the application object is gone.
  std::function<void(const ProcessResult&)> onEnd;
};

struct ProcessResult {
  bool started = false;
  // With wait, and in onEnd: the exit code, or 128 + the signal that ended
  // the child.
  int exitCode = -1;
  int error = 0;            // errno of a failed start
  bool ended = false;       // the exit code above is the child's
};

// Whether an ended child ended well: exit code 0.
inline bool endedWell(const ProcessResult& result) { return result.ended && result.exitCode == 0; }

class ProcessLauncher {
public:
  virtual ~ProcessLauncher() = default;
  virtual ProcessResult start(const ProcessRequest& request) = 0;
};

// The launcher in force (the real one unless a test installed another).
ProcessLauncher& launcher();
void installLauncher(ProcessLauncher* replacement);

// Through the launcher in force.
ProcessResult startProcess(const ProcessRequest& request);
// Always the real start (posix_spawn); a child that is not waited for is
// reaped in the background.
ProcessResult spawnProcess(const ProcessRequest& request);

// Splits a Windows parameter string into arguments by the Windows
// command-line rules: blanks separate arguments outside double quotes; 2n
// backslashes before a quote give n backslashes and the quote toggles
// quoting; 2n+1 backslashes before a quote give n backslashes and a literal
// quote; backslashes elsewhere are literal; "" inside quotes is a literal quote.
QStringList splitWindowsCommandLine(const QString& parameters);

// Path of the running executable and its folder (with a trailing "/").
QString executablePath();
QString executableFolder();
// Makes executablePath() answer `path` (a test names the host program the
// core runs in); an empty path goes back to the real one.
void overrideExecutablePath(const QString& path);

// Finds `name` in the given folders first, then on PATH; empty when absent.
// Only regular executable files count.
QString findProgram(const QString& name, const QStringList& firstFolders = {});

} // namespace ol::shell
