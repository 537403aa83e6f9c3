// The desktop's notification area (the tray): icons the program adds under
// an id with a picture and a tip, which tell it when they are activated
// (double-clicked, or clicked where the desktop's tray knows no double
// click) or asked for their menu. The program uses the desktop's tray; where
// there is none (the offscreen and Xvfb displays of the tests among them) no
// icon shows. Tests install a fake that records the icons and activates them.
#pragma once
#include <QIcon>
#include <QString>
#include <functional>

namespace ol::ui {

enum class TrayEvent { Activate, ContextMenu };
using TrayHandler = std::function<void(TrayEvent event)>;

class TraySeam {
public:
  virtual ~TraySeam() = default;
  // Shows the icon (replacing one with the same id); false when the desktop
  // has no notification area.
  virtual bool addIcon(int id, const QIcon& icon, const QString& tip, TrayHandler handler) = 0;
  virtual void removeIcon(int id) = 0;
  // Shows a message by the icon, as the desktop shows notifications; false
  // when there is no such icon.
  virtual bool showMessage(int id, const QString& title, const QString& text) = 0;
};

// The tray in force: the desktop's unless a test installed another.
TraySeam& tray();
// Installs `replacement` (not owned); null goes back to the desktop's.
void installTray(TraySeam* replacement);

} // namespace ol::ui
