// A window manager for the x11 tests whose subject is one (window frames,
// keys it holds): openbox with the tests' settings (support/openbox/rc.xml),
// started on the display when no manager runs there and stopped when the
// object goes. scripts/test also runs every x11 test once more under openbox
// (support/openbox/with-openbox.sh); then the manager found is that one.
#pragma once
#include <QProcess>
#include <QString>

namespace ol::test {

class WindowManager {
public:
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // A manager runs: ours, or one that ran before.
  bool running() const { return bRunning; }
  // Why there is none, for the test's failure message.
  QString error() const { return strError; }

  // Whether a window manager announces itself on the display now.
  static bool present();

private:
  QProcess process;
  bool bRunning = false;
  QString strError;
};

} // namespace ol::test
