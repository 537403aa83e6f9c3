// Showing a file in the desktop's file manager, with the file selected
// where the file manager offers that: the freedesktop.org FileManager1
// interface over D-Bus (through dbus-send), else the folder opened with
// xdg-open. Both go through the process seam with argument vectors.
#pragma once
#include <QString>
#include <functional>

namespace ol::shell {

// `file` is an absolute path. Returns at once, false when neither way could
// be started (then `ended` never runs). The helpers tell how they did only
// when they end, which on a busy desktop may take many seconds: `ended`
// runs once, later, on the user-interface thread, with whether one of them
// showed the folder.
bool showFileInFolder(const QString& file, std::function<void(bool shown)> ended);

} // namespace ol::shell
