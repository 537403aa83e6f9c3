// The standalone program's entry: one running instance per user, a second
// start handing its file to the first, and the toolbar window's message
// loop. The instances meet through the per-user lock, bus and shared memory
// of platform/win32/Ipc.
#include "app/uDLLMain.h"

#include "app/uMainToolbar.h"
#include "base/uMiscUtils.h"
#include "base/uFormOptions.h"
#include "platform/shell/Process.h"
#include "platform/vcl/Application.h"
#include "platform/win32/CodePage.h"
#include "platform/ui/Seams.h"
#include "platform/win32/Ipc.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <set>
#include <unistd.h>

namespace {

QStringList gArguments;

// The arguments after the program's name, as the kernel keeps them.
QStringList processArguments() {
  QFile f(QStringLiteral("/proc/self/cmdline"));
  QStringList out;
  if (!f.open(QIODevice::ReadOnly)) return out;
  QList<QByteArray> parts = f.readAll().split('\0');
  // The buffer ends with a zero: the last part is empty.
  if (!parts.isEmpty() && parts.back().isEmpty()) parts.removeLast();
  for (qsizetype i = 1; i < parts.size(); ++i)
    out << ol::text::decodeAnsi(parts[i]);
  return out;
}

void warn(const QString& text) { std::fprintf(stderr, "ordlune: %s\n", text.toLocal8Bit().constData()); }

// How long a second start waits for the running instance to take its file:
// the instance takes it in as soon as its event loop runs, also in the
// middle of opening another file, but it may be busy for seconds in one
// step of that.
constexpr int kHandOverReplyMs = 120000;
// How long a second start tries to reach an instance that holds the lock
// but does not listen yet (it is starting) or takes no connection (it is
// busy): a try every kRetryMs, kListenerWaitMs in all while the machine
// keeps up. Counted in tries, not by the clock: a start held still on its
// way (stopped in a terminal) has not tried meanwhile, and tries on when it
// goes on.
constexpr int kListenerWaitMs = 30000;
constexpr int kRetryMs = 50;
constexpr int kTriesMax = kListenerWaitMs / kRetryMs;

// What became of a message for the running instances.
enum class TDelivery {
  Taken,      // an instance took it (or may have: it did not answer in time)
  NoInstance, // nobody listens and the lock came free: this start holds it now
  NoAnswer,   // an instance holds the lock but never listened or took no connection, or the lock could not be tried
  NotReceived // an instance took the connection but dropped the message before it arrived whole, try after try
};

// Tells the user, in a box of its own, that the file of this start was
// not opened (and why, as far as the start knows): it had no other way to
// reach them.
void tellFileNotHandedOver(const QString& file, TDelivery what) {
  ol::vcl::ensureApplication();
  const QString text = what == TDelivery::NotReceived
                           ? QStringLiteral("The file did not reach Ordelune, so it was not opened\n%1\n"
                                            "Open the file again.")
                           : QStringLiteral("Ordelune is running but does not answer, so it did not open the file\n%1\n"
                                            "Open the file again once Ordelune answers.");
  MessageBox(nullptr, text.arg(nameForBox(file)), QStringLiteral("Ordelune"), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

// Sends the message to each running instance once it takes it. While an
// instance holds the lock but does not listen yet (it is starting), or its
// queue of connections is full (it is busy), or it dropped the message
// before the whole of it arrived (this start was held still meanwhile), the
// message is sent again: nothing of it was taken. One that was taken, or
// lies whole with a busy instance that may take it yet, is never sent
// twice. When nobody listens and the lock has come free, `lock` takes it.
TDelivery deliverToRunning(const QString& message, const QByteArray& payload, int replyMs,
                           std::unique_ptr<ol::ipc::NamedLock>& lock) {
  // The listeners done with: those that took it and those that cannot.
  std::set<QString> done;
  bool taken = false;
  for (int tries = 1;; ++tries) {
    bool untaken = false, dropped = false;
    for (const QString& listener : ol::ipc::listeners()) {
      if (done.count(listener)) continue;
      switch (ol::ipc::send(listener, message, payload, replyMs)) {
      case ol::ipc::SendStatus::Delivered:
      case ol::ipc::SendStatus::TimedOut:
        taken = true;
        done.insert(listener);
        break;
      case ol::ipc::SendStatus::QueueFull:
        untaken = true;
        break;
      case ol::ipc::SendStatus::NotTaken:
        untaken = dropped = true;
        break;
      case ol::ipc::SendStatus::NoListener:
      case ol::ipc::SendStatus::Failed:
        done.insert(listener);
        break;
      }
    }
    if (!untaken) {
      if (taken) return TDelivery::Taken;
      ol::ipc::NamedLock::Outcome outcome = ol::ipc::NamedLock::Failed;
      if ((lock = ol::ipc::NamedLock::acquire(kStartedMutexName, &outcome))) return TDelivery::NoInstance;
      if (outcome != ol::ipc::NamedLock::HeldElsewhere) return TDelivery::NoAnswer;
    }
    if (tries >= kTriesMax) return taken ? TDelivery::Taken : dropped ? TDelivery::NotReceived : TDelivery::NoAnswer;
    QThread::msleep(kRetryMs);
  }
}

// "-TERMINATE": the running instances end; the exit code of the start. One
// that cannot reach them says so: without its runtime folder it can reach
// no instance at all.
int terminateRunning() {
  QString why;
  if (ol::ipc::userFolder(&why).isEmpty()) {
    warn(QStringLiteral("%1; no running instance can be reached, none was told to end").arg(why));
    return 1;
  }
  // A start that finds the lock free ends with it: nothing runs.
  std::unique_ptr<ol::ipc::NamedLock> free;
  switch (deliverToRunning(kTerminateMessage, {}, ol::ipc::kBusReplyTimeoutMs, free)) {
  case TDelivery::Taken:
  case TDelivery::NoInstance:
    return 0;
  case TDelivery::NoAnswer:
    warn(QStringLiteral("the running instance did not answer; it was not told to end"));
    break;
  case TDelivery::NotReceived:
    warn(QStringLiteral("the request did not reach the running instance; it was not told to end"));
    break;
  }
  return 1;
}

// A second start: the file (if any) goes to the running instances, which
// then bring their editors forward. When nobody listens and the lock has
// come free, the lock is returned: this start is the first now. The start's
// notice goes as soon as its file is taken or it gives up (before its box,
// which may wait long for the user): the running program then waits for it
// no more.
std::unique_ptr<ol::ipc::NamedLock> handOver(const QStringList& arguments, std::unique_ptr<ol::ipc::Notice>& onItsWay) {
  const QString text = arguments.isEmpty() ? QString() : handOverText(arguments, QDir::currentPath());
  // Handing the foreground to the running instance needs no permission on
  // this desktop.
  std::unique_ptr<ol::ipc::NamedLock> lock;
  const TDelivery delivery =
      deliverToRunning(kRestoreMessage, handOverPayload(processStartTicks(), text), kHandOverReplyMs, lock);
  if (delivery == TDelivery::NoInstance) return lock;
  onItsWay.reset();
  if (delivery == TDelivery::Taken) return nullptr;
  warn(delivery == TDelivery::NotReceived ? QStringLiteral("the file did not reach the running instance")
                                          : QStringLiteral("no running instance took the file"));
  if (!text.isEmpty()) tellFileNotHandedOver(text, delivery);
  return nullptr;
}

} // namespace

QStringList standaloneArguments() { return gArguments; }

QString commandLineTail(const QStringList& arguments) { return arguments.join(QLatin1Char(' ')).left(kHandOverMax); }

QString handOverText(const QStringList& arguments, const QString& workingFolder) {
  // The running instance works in a folder of its own: a name relative to
  // this start's folder is made whole here.
  QString tail = stripQuotes(commandLineTail(arguments));
  if (!tail.isEmpty() && !QDir::isAbsolutePath(tail)) tail = QDir::cleanPath(QDir(workingFolder).absoluteFilePath(tail));
  return tail.left(kHandOverMax);
}

std::unique_ptr<ol::ipc::SharedMemory> mapSharedMemory(const QString& name, uint32_t size, bool create) {
  return create ? ol::ipc::SharedMemory::create(name, size) : ol::ipc::SharedMemory::open(name);
}

namespace {
// "OLH2", u64 start time, u32 process id, the text; little-endian.
constexpr char kHandOverMagic[] = "OLH2";
} // namespace

QByteArray handOverPayload(uint64_t started, const QString& text) {
  QByteArray out(kHandOverMagic, 4);
  for (int i = 0; i < 8; ++i)
    out.append(static_cast<char>((started >> (8 * i)) & 0xFF));
  const auto pid = static_cast<uint32_t>(::getpid());
  for (int i = 0; i < 4; ++i)
    out.append(static_cast<char>((pid >> (8 * i)) & 0xFF));
  return out + ol::text::encodeAnsi(text.left(kHandOverMax));
}

THandOver readHandOverPayload(const QByteArray& payload) {
  THandOver out;
  if (payload.size() < kHandOverTextAt || !payload.startsWith(kHandOverMagic)) return out;
  out.valid = true;
  for (int i = 7; i >= 0; --i)
    out.started = (out.started << 8) | static_cast<unsigned char>(payload[4 + i]);
  uint32_t pid = 0;
  for (int i = 3; i >= 0; --i)
    pid = (pid << 8) | static_cast<unsigned char>(payload[12 + i]);
  out.pid = pid;
  // The text ends at a zero byte, if there is one.
  const QByteArray text = payload.mid(kHandOverTextAt);
  const qsizetype zero = text.indexOf('\0');
  out.text = ol::text::decodeAnsi(zero < 0 ? text : text.left(zero)).left(kHandOverMax);
  return out;
}

uint64_t processStartTicks() {
  QFile f(QStringLiteral("/proc/self/stat"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray line = f.readAll();
  // The fields after the command's closing parenthesis; the start time is
  // the line's 22nd field.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  return fields.size() > 19 ? fields[19].toULongLong() : 0;
}

QString readHandOverText(const ol::ipc::SharedMemory& block) {
  const char* data = block.data();
  if (!data) return {};
  // The text ends at its zero byte or at the block's end, whichever comes first.
  const size_t length = strnlen(data, block.size());
  return ol::text::decodeAnsi(QByteArray(data, static_cast<qsizetype>(length))).left(kHandOverMax);
}

int runStandalone(const QStringList& arguments) {
  selectSettingsFile(hmStandalone);
  auto upper = [&](int i) { return i < arguments.size() ? arguments[i].toUpper() : QString(); };
  if (upper(0) == QLatin1String("-TERMINATE")) return terminateRunning();

  std::unique_ptr<ol::ipc::NamedLock> started;
  const bool multi = upper(0) == QLatin1String("-MULTI") || upper(1) == QLatin1String("-MULTI");
  // Until its file is with the running instance (or this start is it), the
  // instance waits with the files of later starts: every file opens in the
  // order the starts began, whichever reached the instance first.
  std::unique_ptr<ol::ipc::Notice> onItsWay;
  if (!multi) {
    onItsWay = ol::ipc::Notice::post(kStartingNoticeGroup, processStartTicks());
    // Taking the lock is the test: of two starts at once, one wins.
    ol::ipc::NamedLock::Outcome outcome = ol::ipc::NamedLock::Failed;
    started = ol::ipc::NamedLock::acquire(kStartedMutexName, &outcome);
    if (outcome == ol::ipc::NamedLock::HeldElsewhere) {
      started = handOver(arguments, onItsWay);
      if (!started) return 0;
    }
    if (!started) {
      QString why;
      ol::ipc::userFolder(&why);
      warn(QStringLiteral("%1; running without the single-instance check").arg(why));
    }
  }

  ol::vcl::ensureApplication();
  gArguments = arguments;
  Application->ResetTerminated();
  // The instance waits for its own file by itself.
  onItsWay.reset();
  std::unique_ptr<TMForm> form(new TMForm(nullptr));
  _MForm = form.get();
  while (!Application->Terminated()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  form.reset();
  _MForm = nullptr;
  gArguments.clear();
  return 0;
}

OLX_EXPORT int _runOlApplication() {
  try {
    return runStandalone(processArguments());
  } catch (...) {
    ol::vcl::ensureApplication();
    Application->HandleException();
    _MForm = nullptr;
  }
  return 0;
}
