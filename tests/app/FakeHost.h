// A host of the core library as the browser add-in is one: it loads the
// library with dlopen, binds _initLibrary by name, keeps the interface block
// in static storage, hands over its callback through a short-lived local
// variable, sends commands, draws into the bitmap the core gives it and
// delivers the capture. Every callback the core makes is recorded.
#pragma once
#include "app/uDLLMain.h"
#include "platform/win32/Gdi.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace ol::test {

class FakeHost {
public:
  struct Call {
    QString command;
    QString argument;
  };

  // Loads the core library from the build's folder.
  FakeHost();
  // Frees the library (the core stays loaded while the test program uses it).
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  bool loaded() const { return initLibrary != nullptr; }

  // _initLibrary with the block: word 0 set to `version`, the rest zeros.
  bool init(uintptr_t version = 3, uint32_t size = sizeof(_TCoreInterface));
  // setHost with the address of a local variable holding the callback.
  void setHost();
  void setHostNull();

  bool command(const QString& name, uintptr_t a1 = 0, uintptr_t a2 = 0, uintptr_t a3 = 0);
  // A command whose arguments are wide strings (null for a null QString).
  bool command(const QString& name, const QString& a1, const QString& a2 = QString(), const QString& a3 = QString());
  // "getBitmapDC": the drawing surface the core gives.
  HDC getBitmapDC(int width, int height);
  void deliver(const QString& url, const QString& title, int action, int flag = 0);
  void shutdown();

  // The block as the core left it.
  static _TCoreInterface block;
  static std::vector<Call> calls;
  // Called for each callback after it was recorded ("scrollTo" scrolls the
  // fake message window).
  static std::function<void(const Call&)> onCall;
  static QStringList callsOf(const QString& command);

private:
  using InitFunc = bool (*)(_TCoreInterface*, uint32_t);
  static void callback(const char* command, const char16_t* argument);
  void* handle = nullptr;
  InitFunc initLibrary = nullptr;
};

} // namespace ol::test
