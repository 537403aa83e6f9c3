// An X server of the test's own (Xvfb), for a test that needs the whole
// display to itself: one whose window manager is the test's own, where
// another may already manage the display the tests run on. The programs the
// test starts on it get its environment. Started with the object, ended with
// it.
#pragma once
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

namespace ol::test {

class PrivateDisplay {
public:
  // A screen of that size, 24 bits deep.
  explicit PrivateDisplay(QSize screen);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // The server takes connections.
  bool running() const { return !strName.isEmpty(); }
  QString error() const { return strError; }
  // The display's name (":N").
  QByteArray name() const { return strName; }
  // The system's environment with DISPLAY naming this display.
  QProcessEnvironment environment() const;

private:
  QProcess process;
  QByteArray strName;
  QString strError;
};

} // namespace ol::test
