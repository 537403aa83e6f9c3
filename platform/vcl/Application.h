// VCL's application object over QApplication. The core creates the
// QApplication when its host has none; either way the object routes every
// exception that reaches Qt's event dispatch to one handler, so no exception
// ever unwinds through Qt.
#pragma once
#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

class Exception;

// The QApplication the core creates: its notify() is the exception guard.
class TQApplication : public QApplication {
  Q_OBJECT
public:
  TQApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

class TApplication {
public:
  // Handler of an exception that reached the event loop or an export's edge.
  // `message` is the exception's text (Exception::Message, what(), or
  // "Unknown exception").
  using TExceptionEvent = std::function<void(const QString& message)>;

  TExceptionEvent OnException;
  QString Title;

  // Runs pending events once, as VCL's ProcessMessages does.
  void ProcessMessages();
  // Runs the event loop until Terminate.
  void Run();
  // Ends the loop of Run (and the standalone program's), and, as the
  // platform's quit message does, every modal loop that runs meanwhile and
  // every wait that watches for it (ol::vcl::TerminateWatch); a modal form
  // shown afterwards ends at once with mrCancel, and a message box is not
  // shown at all (it answers as if closed).
  void Terminate();
  bool Terminated() const { return terminated; }
  void ResetTerminated() { terminated = false; }

  // Routes the exception currently being handled (call inside a catch block)
  // to OnException, or to the default box when there is no handler.
  void HandleException();
  // Routes a message as if an exception with that text had reached the loop.
  void HandleExceptionMessage(const QString& message);
  // The default handler: the message in an error box.
  void ShowException(const QString& message);

  int MessageBox(const QString& text, const QString& caption, unsigned flags);

private:
  bool terminated = false;
};

extern TApplication* Application;

namespace ol::vcl {
// A wait that lets events run and ends when the application is told to
// terminate, as a modal loop does: while the object lives, Terminate calls
// `onTerminate` (which ends the wait); made after Terminate, it calls it at
// once. On the user-interface thread only.
class TerminateWatch {
public:
  explicit TerminateWatch(std::function<void()> onTerminate);
  ~TerminateWatch();
  TerminateWatch(const TerminateWatch&) = delete;
  TerminateWatch& operator=(const TerminateWatch&) = delete;

private:
  friend class ::TApplication;
  std::function<void()> onTerminate;
};

// Creates the QApplication when the process has none (with the process's own
// command line), and the TApplication object. Returns true when this call
// created the QApplication.
bool ensureApplication();
// The message of the exception being handled (inside a catch block).
QString currentExceptionMessage();
// Runs `body`; any exception goes to Application->HandleException and the
// result is `onError`. For the edges of exports and callbacks.
template <typename R, typename F> R guarded(F&& body, R onError) {
  try {
    return body();
  } catch (...) {
    Application->HandleException();
    return onError;
  }
}
} // namespace ol::vcl
