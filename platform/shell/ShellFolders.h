// The shell's special folders this system asks for: the per-user
// application data folder (26) is $XDG_DATA_HOME (default
// ~/.local/share), the pictures folder (39) the XDG pictures folder.
#pragma once
#include <QString>

constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_MYPICTURES = 39;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

// The folder without a trailing separator. With `create`, a missing folder
// is made. False for an unknown id or a folder that is missing and could
// not be made.
bool SHGetSpecialFolderPath(int folderId, QString& path, bool create);
