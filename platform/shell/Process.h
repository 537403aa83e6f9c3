// Starting other programs. Always with an argument vector, never through a
// shell. A test can install its own launcher to record what the system
// starts instead of starting it.
#pragma once
#include <QString>
#include <QStringList>

namespace ol::shell {

struct ProcessRequest {
  QString program;          // a path, or a bare name looked up on PATH
  QStringList arguments;
  QString workingDir;       // empty: the caller's
  bool hidden = false;      // no terminal input for the child (there is no window to hide)
  bool wait = false;        // wait without limit and report the exit code
  // Without wait: how long to watch the child for an early end, in
  // milliseconds (0: not at all). The windows keep painting meanwhile; what
  // the user types or clicks waits for the end of the watch.
  int watchMs = 0;
};

struct ProcessResult {
  bool started = false;
  // With wait, or when the child ended while it was watched: the exit code,
  // or 128 + the signal that ended the child.
  int exitCode = -1;
  int error = 0;            // errno of a failed start
  bool ended = false;       // the exit code above is the child's
};

// Whether a started program gave no sign of failure: it ended with code 0,
// or it was still running when its watch (or start) was over.
bool startedWell(const ProcessResult& result);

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
