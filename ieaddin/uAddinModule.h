// The add-in's own module file: where it lies, the version its name carries,
// and the core library beside it.
//
// Only the file name counts, never a folder name: libVkAddin-2.5.so in
// /opt/My-Apps has version 2.5 and its core is /opt/My-Apps/libOlx-2.5.so.
#pragma once
#include "platform/win32/Module.h"

#include <QString>

// The add-in's module handle, set when the library is loaded.
HINSTANCE addinInstance();
void setAddinInstance(HINSTANCE instance);
// The add-in's full path; empty when it cannot be found out.
QString addinModulePath();

// The folder of a module path: everything before its last '/'.
QString folderOfModule(const QString& modulePath);
// The text between the last '-' and the last '.' of the file name; a null
// QString when the name lacks either or the '.' comes first.
QString versionFromModuleName(const QString& modulePath);
// The core's path beside the add-in: its folder, "libOlx", and the file
// name's part from its last '-' (".so" when it has none).
QString corePathFor(const QString& modulePath);
