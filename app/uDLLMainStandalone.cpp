// The standalone program's entry: one running instance per user, a second
// start handing its file to the first, and the toolbar window's message
// loop. The instances meet through the per-user lock, bus and shared memory
// of platform/win32/Ipc.
#include "app/uDLLMain.h"

#include "app/uMainToolbar.h"
#include "base/uFormOptions.h"
#include "platform/shell/Process.h"
#include "platform/vcl/Application.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Ipc.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <cstring>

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

// A second start: the file (if any) goes to the running instances, which
// then bring their editors forward.
void handOver(const QStringList& arguments) {
  std::unique_ptr<ol::ipc::SharedMemory> block;
  if (!arguments.isEmpty()) {
    const QByteArray text = ol::text::encodeAnsi(handOverText(arguments, ol::shell::executableFolder()));
    block = mapSharedMemory(kSharedMemName, static_cast<uint32_t>(text.size() + 1), true);
    if (block) std::memcpy(block->data(), text.constData(), static_cast<size_t>(text.size()));
  }
  // Handing the foreground to the running instance needs no permission on
  // this desktop.
  ol::ipc::broadcast(kRestoreMessage);
  // Every instance has read the block by now: the broadcast waited for them.
}

} // namespace

QStringList standaloneArguments() { return gArguments; }

QString commandLineTail(const QStringList& arguments) { return arguments.join(QLatin1Char(' ')).left(kHandOverMax); }

QString handOverText(const QStringList& arguments, const QString& programFolder) {
  QString tail = commandLineTail(arguments);
  if (!tail.contains(QLatin1Char('/')) && !tail.contains(QLatin1Char('\\'))) tail.prepend(programFolder);
  return tail.left(kHandOverMax);
}

std::unique_ptr<ol::ipc::SharedMemory> mapSharedMemory(const QString& name, uint32_t size, bool create) {
  return create ? ol::ipc::SharedMemory::create(name, size) : ol::ipc::SharedMemory::open(name);
}

QString readHandOverText(const ol::ipc::SharedMemory& block) {
  const char* data = block.data();
  if (!data) return {};
  // The text ends at its zero byte or at the block's end, whichever comes first.
  const size_t length = strnlen(data, block.size());
  return ol::text::decodeAnsi(QByteArray(data, static_cast<qsizetype>(length))).left(kHandOverMax);
}

void runStandalone(const QStringList& arguments) {
  selectSettingsFile(hmStandalone);
  auto upper = [&](int i) { return i < arguments.size() ? arguments[i].toUpper() : QString(); };
  if (upper(0) == QLatin1String("-TERMINATE")) {
    ol::ipc::broadcast(kTerminateMessage);
    return;
  }

  std::unique_ptr<ol::ipc::NamedLock> started;
  const bool multi = upper(0) == QLatin1String("-MULTI") || upper(1) == QLatin1String("-MULTI");
  if (!multi) {
    // Taking the lock is the test: of two starts at once, one wins.
    ol::ipc::NamedLock::Outcome outcome = ol::ipc::NamedLock::Failed;
    started = ol::ipc::NamedLock::acquire(kStartedMutexName, &outcome);
    if (outcome == ol::ipc::NamedLock::HeldElsewhere) {
      handOver(arguments);
      return;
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
  std::unique_ptr<TMForm> form(new TMForm(nullptr));
  _MForm = form.get();
  while (!Application->Terminated()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  form.reset();
  _MForm = nullptr;
  gArguments.clear();
}

OLX_EXPORT void _runOlApplication() {
  try {
    runStandalone(processArguments());
  } catch (...) {
    ol::vcl::ensureApplication();
    Application->HandleException();
    _MForm = nullptr;
  }
}
