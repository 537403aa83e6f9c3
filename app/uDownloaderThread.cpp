/*
 * Runs each download on a detached thread and passes its text to the user-interface thread as a
 * queued call. A worker is registered in gRunning before its thread exists, downloads through an
 * updater on its own stack, then queues the result. One mutex guards the set, the stop flag and
 * changes to the updater pointer, so stopAll sees them in step.
 */
#include "app/uDownloaderThread.h"

#include "app/uMessageHandler.h"
#include "app/uProgram.h"
#include "app/uUpdater.h"
#include "base/uMiscUtils.h"
#include "platform/vcl/Messages.h"

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace {

std::mutex gLock;
std::condition_variable gEnded;
std::set<TDownloaderThread*> gRunning;
bool gStopped = false;

// The downloaded text until the window takes it; freed if it never does.
struct TextHolder {
  explicit TextHolder(char* b) : buffer(b) {}
  ~TextHolder() { std::free(buffer); }
  // Leaves null behind, so the destructor frees nothing once the text is taken.
  char* take() { return std::exchange(buffer, nullptr); }
  char* buffer;
};

} // namespace

TDownloaderThread::TDownloaderThread() = default;
TDownloaderThread::~TDownloaderThread() = default;

void TDownloaderThread::start(const QString& url, TMessageHandlerForm* target, int32_t messageId, bool skipProbe) {
  strURL = url;
  hTargetWindow = target;
  nMessageId = messageId;
  bSkipProbe = skipProbe;
  strSite = makerSite();
  {
    std::lock_guard lock(gLock);
    gStopped = false;
    gRunning.insert(this);
  }
  std::thread([this] {
    Execute();
    std::lock_guard lock(gLock);
    gRunning.erase(this);
    // The entry goes first, so stopAll cannot find a deleted worker; the lock and condition are
    // globals and outlive it.
    delete this;
    gEnded.notify_all();
  }).detach();
}

void TDownloaderThread::Execute() {
  if (bTerminated || strURL.isEmpty() || hTargetWindow.isNull() || nMessageId < 1) return;
  TUpdater updater(false, strSite);
  {
    // Published under the lock, so that stopAll never cancels an updater
    // that is going away.
    std::lock_guard lock(gLock);
    pUpdater = &updater;
  }
  uint32_t count = 0;
  char* buffer = nullptr;
  // A stopAll that ran before the pointer was published had no updater to cancel; testing
  // bTerminated here catches that case.
  const bool ok = !bTerminated && updater.download(nullptr, strURL, bSkipProbe, false, count, buffer);
  {
    std::lock_guard lock(gLock);
    pUpdater = nullptr;
  }
  if (ok) {
    deliver(nMessageId, buffer);
    return;
  }
  std::free(buffer);
  if (nFailureMessageId > 0) deliver(nFailureMessageId, nullptr);
}

void TDownloaderThread::deliver(int32_t id, char* buffer) {
  auto text = std::make_shared<TextHolder>(buffer);
  // Held until the call is queued: stopAll either comes first and its flags drop the text, or
  // waits for the queuing.
  std::lock_guard lock(gLock);
  QCoreApplication* application = QCoreApplication::instance();
  if (bTerminated || gStopped || !application) return;
  // The window lives on the user-interface thread: the text goes there and
  // the window, if it is still there, frees it after handling it.
  const QPointer<TMessageHandlerForm> target = hTargetWindow;
  QMetaObject::invokeMethod(
      application,
      [target, text, id] {
        if (target) target->perform(static_cast<UINT>(id), reinterpret_cast<WPARAM>(text->take()), 0);
      },
      Qt::QueuedConnection);
}

void TDownloaderThread::stopAll(int waitMs) {
  std::unique_lock lock(gLock);
  gStopped = true;
  for (TDownloaderThread* worker : gRunning) {
    worker->bTerminated = true;
    if (TUpdater* updater = worker->pUpdater.load()) updater->cancel();
  }
  // Waiting releases gLock, which the workers need to remove themselves.
  gEnded.wait_for(lock, std::chrono::milliseconds(waitMs), [] { return gRunning.empty(); });
}

int TDownloaderThread::running() {
  std::lock_guard lock(gLock);
  return static_cast<int>(gRunning.size());
}
