#include "platform/secret/SecretStore.h"

#include "platform/secret/SecretStoreNative.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ol::secret {
namespace {

// The running program's copy of every secret stored or found this run, and
// whether the Secret Service keeps it too.
enum class Keeping { Asking, Keyring, ThisRunOnly };
struct Remembered {
  QString secret;
  Keeping keeping = Keeping::Asking;
};

QMutex gLock;
std::map<QString, Remembered>& memory() {
  static std::map<QString, Remembered> secrets;
  return secrets;
}
bool gKeyringRefuses = false;

// The one thread that talks to the Secret Service, with its queue of
// requests. Going, it waits a little for the requests still queued (a
// password the user just asked to keep), then cancels what is left.
class KeyringThread {
public:
  KeyringThread() : thread([this] { run(); }) {}
  ~KeyringThread() { stop(); }
  void stop() {
    {
      std::unique_lock lock(mutex);
      if (bStopping) return;
      idle.wait_for(lock, std::chrono::seconds(3), [this] { return jobs.empty() && !bBusy; });
      bStopping = true;
    }
    native::cancelAll();
    wake.notify_all();
    if (thread.joinable()) thread.join();
  }
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
    }
    wake.notify_one();
  }
  bool waitIdle(int timeoutMs) {
    std::unique_lock lock(mutex);
    return idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return jobs.empty() && !bBusy; });
  }

private:
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return bStopping || !jobs.empty(); });
        if (bStopping) return;
        job = std::move(jobs.front());
        jobs.pop_front();
        bBusy = true;
      }
      job();
      {
        std::lock_guard lock(mutex);
        bBusy = false;
      }
      idle.notify_all();
    }
  }

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<std::function<void()>> jobs;
  bool bBusy = false;
  bool bStopping = false;
  std::thread thread;
};

std::vector<std::pair<QPointer<QObject>, std::function<void()>>>& watchers() {
  // The receivers are only asked on the user-interface thread whether they
  // still live.
  static std::vector<std::pair<QPointer<QObject>, std::function<void()>>> list;
  return list;
}

KeyringThread& keyring() {
  // The thread's requests use these to the end: made first, they go last.
  memory();
  watchers();
  static KeyringThread instance;
  // Its answers go to the application object, so it stops while that still
  // stands rather than among the statics after it has gone.
  static const bool stopsWithTheApplication = [] {
    if (!QCoreApplication::instance()) return false;
    qAddPostRoutine([] { keyring().stop(); });
    return true;
  }();
  (void)stopsWithTheApplication;
  return instance;
}

// Runs `call` on the user-interface thread (where the receivers live),
// unless the receiver has gone by then: whether it has is asked there.
void answer(const QPointer<QObject>& receiver, std::function<void()> call) {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app,
        [receiver, call = std::move(call)] {
          if (receiver) call();
        },
        Qt::QueuedConnection);
}

// Keeps the Secret Service's answer and tells the watchers.
void noteAnswer(native::Result result) {
  QMutexLocker lock(&gLock);
  gKeyringRefuses = result == native::Result::Unavailable;
  for (const auto& [receiver, changed] : watchers())
    answer(receiver, changed);
}

} // namespace

void store(const QString& key, const QString& label, const QString& secret) {
  if (secret.isEmpty()) {
    remove(key);
    return;
  }
  {
    QMutexLocker lock(&gLock);
    memory()[key] = {secret, Keeping::Asking};
  }
  keyring().post([key, label, secret] {
    const native::Result result = native::store(key.toStdString(), label.toStdString(), secret.toStdString());
    {
      QMutexLocker lock(&gLock);
      // A later store or remove of the key has its own say.
      const auto it = memory().find(key);
      if (it != memory().end() && it->second.secret == secret)
        it->second.keeping = result == native::Result::Ok ? Keeping::Keyring : Keeping::ThisRunOnly;
    }
    noteAnswer(result);
  });
}

void lookup(const QString& key, QObject* receiver, std::function<void(const std::optional<QString>&)> done) {
  std::optional<QString> known;
  {
    QMutexLocker lock(&gLock);
    const auto it = memory().find(key);
    if (it != memory().end()) known = it->second.secret;
  }
  if (known) {
    if (done) done(known);
    return;
  }
  const QPointer<QObject> to(receiver);
  keyring().post([key, to, done] {
    std::string secret;
    const native::Result result = native::lookup(key.toStdString(), secret);
    std::optional<QString> found;
    if (result == native::Result::Ok) {
      found = QString::fromStdString(secret);
      QMutexLocker lock(&gLock);
      // What this run stored meanwhile is newer.
      memory().try_emplace(key, Remembered{*found, Keeping::Keyring});
    }
    if (done) answer(to, [done, found] { done(found); });
    noteAnswer(result == native::Result::NotFound ? native::Result::Ok : result);
  });
}

void remove(const QString& key) {
  {
    QMutexLocker lock(&gLock);
    memory().erase(key);
  }
  keyring().post([key] { noteAnswer(native::clear(key.toStdString())); });
}

bool keptForThisRunOnly(const QString& key) {
  QMutexLocker lock(&gLock);
  const auto it = memory().find(key);
  return it != memory().end() && it->second.keeping == Keeping::ThisRunOnly;
}

bool keyringRefuses() {
  QMutexLocker lock(&gLock);
  return gKeyringRefuses;
}

void watch(QObject* receiver, std::function<void()> changed) {
  QMutexLocker lock(&gLock);
  // Called on the user-interface thread, where the receivers go: the list
  // sheds those gone here.
  std::erase_if(watchers(), [](const auto& w) { return w.first.isNull(); });
  watchers().emplace_back(receiver, std::move(changed));
}

bool waitForKeyring(int timeoutMs) { return keyring().waitIdle(timeoutMs); }

} // namespace ol::secret
