// A window manager that takes windows in and answers no request to make one
// active (support/wm/main.cpp), run as a program of its own on a display
// no other manager runs on, as a minimal manager, or one that has hung,
// runs beside the programs. What it was asked is read from it. Started with
// the object, ended with it.
#pragma once
#include "platform/x11/WindowSystem.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <vector>

namespace ol::test {

class UnansweringWindowManager {
public:
  // On the display `environment` names.
  explicit UnansweringWindowManager(const QProcessEnvironment& environment);
  ~UnansweringWindowManager();
  UnansweringWindowManager(const UnansweringWindowManager&) = delete;
  UnansweringWindowManager& operator=(const UnansweringWindowManager&) = delete;

  // It manages the display.
  bool running() const { return bReady; }
  QString error() const { return strError; }
  // How often, so far, it was asked to make the window active (and did
  // nothing).
  int activationsAsked(HWND window);

private:
  void readLines();
  QProcess process;
  bool bReady = false;
  std::vector<unsigned long> vIgnored;
  QString strError;
};

} // namespace ol::test
