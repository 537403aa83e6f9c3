// The notification area of the x11 tests: support/tray/main.cpp run as a
// program of its own on the display, as a desktop's panel runs beside the
// programs that dock their icons in it. Started with the object, ended with
// it.
#pragma once
#include <QProcess>
#include <QRect>
#include <QString>
#include <vector>

namespace ol::test {

class TestTray {
public:
  TestTray();
  ~TestTray();
  TestTray(const TestTray&) = delete;
  TestTray& operator=(const TestTray&) = delete;

  // The tray owns the display's tray selection.
  bool running() const { return !rcStrip.isNull(); }
  QString error() const { return strError; }
  // The tray's strip on the screen.
  QRect strip() const { return rcStrip; }
  // Waits until `count` icons have been docked (up to `timeoutMs`); the
  // places of those docked so far, in screen coordinates.
  std::vector<QRect> waitForIcons(size_t count, int timeoutMs);

private:
  void readLines();
  QProcess process;
  QRect rcStrip;
  std::vector<QRect> vIcons;
  QString strError;
};

} // namespace ol::test
