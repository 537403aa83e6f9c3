#include "platform/vcl/Application.h"

#include "platform/ui/Seams.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"

#include <QAbstractEventDispatcher>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <vector>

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

std::vector<ol::vcl::TerminateWatch*> gTerminateWatches;

// What the platform's quit message does on its way to the main loop: every
// modal loop it passes ends unanswered. Open menus close, modal forms end
// with mrCancel and dialogs (message boxes among them) are rejected.
void endModalLoops() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // Each close takes one menu of the open chain off; a menu that stays open
  // ends the walk.
  while (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    if (QApplication::activePopupWidget() == popup) break;
  }
  std::vector<QPointer<QWidget>> modal;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isModal()) modal.emplace_back(w);
  for (const QPointer<QWidget>& w : modal) {
    if (!w) continue;
    if (auto* form = dynamic_cast<TForm*>(w.data())) {
      if (form->Modal()) form->SetModalResult(mrCancel);
    } else if (auto* dialog = qobject_cast<QDialog*>(w.data())) {
      dialog->reject();
    }
  }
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
  // Each watch ends its wait; a watch that goes meanwhile is not called.
  const std::vector<ol::vcl::TerminateWatch*> watches = gTerminateWatches;
  for (ol::vcl::TerminateWatch* watch : watches)
    if (std::find(gTerminateWatches.begin(), gTerminateWatches.end(), watch) != gTerminateWatches.end() &&
        watch->onTerminate)
      watch->onTerminate();
  endModalLoops();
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

TerminateWatch::TerminateWatch(std::function<void()> call) : onTerminate(std::move(call)) {
  gTerminateWatches.push_back(this);
  if (Application->Terminated() && onTerminate) onTerminate();
}

TerminateWatch::~TerminateWatch() {
  gTerminateWatches.erase(std::remove(gTerminateWatches.begin(), gTerminateWatches.end(), this),
                          gTerminateWatches.end());
}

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
