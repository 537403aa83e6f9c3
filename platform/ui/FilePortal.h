// The desktop's own file chooser, asked through the desktop portal
// (org.freedesktop.portal.FileChooser on the session bus) where the desktop
// offers one.
#pragma once
#include "platform/ui/Seams.h"

#include <QDBusConnection>
#include <optional>

namespace ol::ui {

class TFilePortal {
public:
  explicit TFilePortal(const QDBusConnection& bus);

  // Whether the bus has a file chooser portal (asked once).
  bool available();
  // The portal's version of the file chooser; 0 when there is none.
  unsigned version();
  // The user's answer through the portal's dialog; nothing when the portal
  // cannot be asked for this request (then another dialog must be shown).
  // The program's windows take no input while the portal's dialog is up.
  std::optional<FileDialogResult> run(const FileDialogRequest& request);

private:
  QDBusConnection bus;
  std::optional<unsigned> nVersion;
  unsigned nRequests = 0;
};

// The portal on the session bus.
TFilePortal& desktopFilePortal();

} // namespace ol::ui
