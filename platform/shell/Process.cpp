#include "platform/shell/Process.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ol::shell {
namespace {

class RealLauncher final : public ProcessLauncher {
public:
  ProcessResult start(const ProcessRequest& r) override { return spawnProcess(r); }
};

RealLauncher gReal;
ProcessLauncher* gInstalled = nullptr;

int waitForChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Where the threads that reap watched children post their news: an object
// of the user-interface thread that lives as long as the application
// object. The lock keeps a reaping thread from posting to it while it goes.
std::mutex gNewsLock;
class TEndNews;
TEndNews* gNews = nullptr;

class TEndNews final : public QObject {
public:
  explicit TEndNews(QObject* app) : QObject(app) {}
  ~TEndNews() override {
    const std::lock_guard<std::mutex> lock(gNewsLock);
    gNews = nullptr;
  }
};

// The object the news goes to; null when there is no application object
// or the caller is not on its thread.
QObject* endNews() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return nullptr;
  const std::lock_guard<std::mutex> lock(gNewsLock);
  if (!gNews) gNews = new TEndNews(app);
  return gNews;
}

// Reaps the child whenever it ends and hands its result to `onEnd` on the
// user-interface thread.
void watchChild(pid_t pid, std::function<void(const ProcessResult&)> onEnd) {
  std::thread([pid, onEnd = std::move(onEnd)]() mutable {
    ProcessResult result;
    result.started = true;
    result.exitCode = waitForChild(pid);
    result.ended = true;
    const std::lock_guard<std::mutex> lock(gNewsLock);
    if (!gNews) return;
    QMetaObject::invokeMethod(
        gNews, [onEnd = std::move(onEnd), result] { onEnd(result); }, Qt::QueuedConnection);
  }).detach();
}

} // namespace

ProcessLauncher& launcher() { return gInstalled ? *gInstalled : gReal; }
void installLauncher(ProcessLauncher* replacement) { gInstalled = replacement; }
ProcessResult startProcess(const ProcessRequest& request) { return launcher().start(request); }

ProcessResult spawnProcess(const ProcessRequest& r) {
  ProcessResult result;
  if (r.program.isEmpty()) {
    result.error = ENOENT;
    return result;
  }
  std::vector<QByteArray> storage;
  storage.push_back(QFile::encodeName(r.program));
  for (const QString& a : r.arguments) storage.push_back(a.toUtf8());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (r.hidden) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const QByteArray dir = QFile::encodeName(r.workingDir);
  if (!r.workingDir.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, dir.constData());

  pid_t pid = 0;
  // A name without a slash is looked up on PATH; a path is taken as it is.
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.error = rc;
    return result;
  }
  result.started = true;
  if (r.wait) {
    result.exitCode = waitForChild(pid);
    result.ended = true;
  } else if (r.onEnd && endNews()) {
    watchChild(pid, r.onEnd);
  } else {
    std::thread([pid] { waitForChild(pid); }).detach();
  }
  return result;
}

QStringList splitWindowsCommandLine(const QString& s) {
  QStringList args;
  QString current;
  bool inArg = false;   // an argument has started (possibly empty, from "")
  bool inQuotes = false;
  const qsizetype n = s.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = s[i];
    if (c == QLatin1Char('\\')) {
      qsizetype slashes = 0;
      while (i < n && s[i] == QLatin1Char('\\')) { ++slashes; ++i; }
      if (i < n && s[i] == QLatin1Char('"')) {
        current += QString(slashes / 2, QLatin1Char('\\'));
        if (slashes % 2 == 1) {
          current += QLatin1Char('"');
          ++i;
        }
        // An even count leaves the quote to the quote rule below.
      } else {
        current += QString(slashes, QLatin1Char('\\'));
      }
      inArg = true;
      continue;
    }
    if (c == QLatin1Char('"')) {
      inArg = true;
      if (inQuotes && i + 1 < n && s[i + 1] == QLatin1Char('"')) {
        current += QLatin1Char('"');
        i += 2;
        continue;
      }
      inQuotes = !inQuotes;
      ++i;
      continue;
    }
    if ((c == QLatin1Char(' ') || c == QLatin1Char('\t')) && !inQuotes) {
      if (inArg) {
        args << current;
        current.clear();
        inArg = false;
      }
      ++i;
      continue;
    }
    current += c;
    inArg = true;
    ++i;
  }
  if (inArg) args << current;
  return args;
}

namespace {
QString gExecutableOverride;
}

void overrideExecutablePath(const QString& path) { gExecutableOverride = path; }

QString executablePath() {
  if (!gExecutableOverride.isEmpty()) return gExecutableOverride;
  char buf[4096];
  const ssize_t len = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (len <= 0) return {};
  return QFile::decodeName(QByteArray(buf, len));
}

QString executableFolder() {
  const QString path = executablePath();
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash >= 0 ? path.left(slash + 1) : QString();
}

QString findProgram(const QString& name, const QStringList& firstFolders) {
  auto usable = [](const QString& path) {
    const QFileInfo fi(path);
    return fi.isFile() && fi.isExecutable();
  };
  for (const QString& folder : firstFolders) {
    QString candidate = folder;
    if (!candidate.endsWith(QLatin1Char('/'))) candidate += QLatin1Char('/');
    candidate += name;
    if (usable(candidate)) return candidate;
  }
  const QByteArray path = qgetenv("PATH");
  for (const QByteArray& dir : path.split(':')) {
    // Empty and relative entries name the current folder: a copy planted
    // there must never be picked.
    if (!dir.startsWith('/')) continue;
    const QString candidate = QFile::decodeName(dir) + QLatin1Char('/') + name;
    if (usable(candidate)) return candidate;
  }
  return {};
}

} // namespace ol::shell
