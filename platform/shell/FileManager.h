// Showing a file in the desktop's file manager, with the file selected
// where the file manager offers that: the freedesktop.org FileManager1
// interface over D-Bus (through dbus-send), else the folder opened with
// xdg-open. Both go through the process seam with argument vectors.
#pragma once
#include <QString>

namespace ol::shell {

// `file` is an absolute path. False when neither way worked: no file
// manager took the call, and xdg-open could not start or ended with an
// error (it is watched for a few seconds, the windows painting meanwhile).
bool showFileInFolder(const QString& file);

} // namespace ol::shell
