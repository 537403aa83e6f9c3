#include "platform/vcl/Application.h"

#include "platform/ui/Seams.h"
#include "platform/vcl/SysUtils.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QThread>

namespace {
TApplication gApplication;

// QApplication keeps references to argc and argv for its whole life.
int gArgc = 0;
std::vector<QByteArray> gArgStorage;
std::vector<char*> gArgv;

void loadProcessCommandLine() {
  QFile f(QStringLiteral("/proc/self/cmdline"));
  QByteArray all;
  if (f.open(QIODevice::ReadOnly)) all = f.readAll();
  gArgStorage.clear();
  for (const QByteArray& part : all.split('\0'))
    if (!part.isEmpty()) gArgStorage.push_back(part);
  if (gArgStorage.empty()) gArgStorage.push_back(QByteArrayLiteral("ordelune"));
  gArgv.clear();
  for (auto& a : gArgStorage)
    gArgv.push_back(a.data());
  gArgv.push_back(nullptr);
  gArgc = static_cast<int>(gArgStorage.size());
}
} // namespace

TApplication* Application = &gApplication;

TQApplication::TQApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    Application->HandleException();
    return false;
  }
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TApplication::Run() {
  terminated = false;
  while (!terminated) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void TApplication::Terminate() {
  terminated = true;
  // Wake a loop that waits for events so that it sees the flag.
  if (auto* d = QAbstractEventDispatcher::instance(QThread::currentThread())) d->wakeUp();
}

void TApplication::HandleException() { HandleExceptionMessage(ol::vcl::currentExceptionMessage()); }

void TApplication::HandleExceptionMessage(const QString& message) {
  // A handler that throws must not take the process down.
  try {
    if (OnException)
      OnException(message);
    else
      ShowException(message);
  } catch (...) {
  }
}

void TApplication::ShowException(const QString& message) {
  ol::ui::seam().messageBox(nullptr, message, Title.isEmpty() ? QStringLiteral("Error") : Title, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const QString& text, const QString& caption, unsigned flags) {
  return ol::ui::seam().messageBox(QApplication::activeWindow(), text, caption, flags);
}

namespace ol::vcl {

bool ensureApplication() {
  if (QCoreApplication::instance()) return false;
  loadProcessCommandLine();
  new TQApplication(gArgc, gArgv.data());
  QApplication::setQuitOnLastWindowClosed(false);
  return true;
}

QString currentExceptionMessage() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return QStringLiteral("Unknown exception");
  try {
    std::rethrow_exception(current);
  } catch (const Exception& e) {
    return e.Message;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown exception");
  }
}

} // namespace ol::vcl
