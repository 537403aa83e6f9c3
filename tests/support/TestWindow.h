// The window of another program in the x11 tests: support/window/main.cpp
// run as a program of its own, showing the known pattern where it is put and
// painting it again whenever a part is uncovered, while this process does
// whatever it does. Started with the object, ended with it.
#pragma once
#include "platform/x11/WindowSystem.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <optional>

namespace ol::test {

// The known pattern (support/KnownPattern.h) of that size.
QImage knownPattern(int width, int height);

class TestWindow {
public:
  // Shows the window with that title, its own area at `where` (a window
  // manager puts its frame round it); waits until it is on the screen.
  // Afterwards it paints a part uncovered `paintDelayMs` after it was
  // uncovered, as a program busy for a moment does. With a `background`
  // the server fills an uncovered part with that colour at once, before
  // the program paints it. On the display `environment` names.
  TestWindow(const QRect& where, const QString& title, int paintDelayMs = 0, std::optional<QRgb> background = {},
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  // Shown, with its pixels.
  bool shown() const { return hWindow != nullptr; }
  QString error() const { return strError; }
  HWND window() const { return hWindow; }
  // What it shows in its own area.
  QImage picture() const { return imgPicture; }

private:
  QProcess process;
  HWND hWindow = nullptr;
  QImage imgPicture;
  QString strError;
};

} // namespace ol::test
