// The standalone program as the viewer of picture files and the handler of
// its project files: its file type in the classes root, and each
// extension pointed at it with the previous handler kept aside, so that
// unchecking the extension gives it back.
//
// The desktop sees the same: the program's desktop entry and the MIME type
// of project files are installed with the file type, and an associated
// extension makes the program the default application of the extension's
// MIME type in the user's mimeapps.list, whose previous default is kept in
// the registry and given back by the same rules as the registry's own.
#pragma once
#include "platform/win32/Registry.h"

#include <QString>

// "Ordelune.1x", its description and the name of the backup values.
QString viewerTypeId();

// The file type's description and open command (the running executable,
// a blank and "%1"); the desktop entry and the project MIME type, each
// written only when it changed.
void registerViewerType();
// Makes the extension (with its dot) open with the program; an extension
// already associated keeps the backup from before its first association.
void associateExtension(const QString& extension);
// Gives the extension back to the handler it had, unless another program
// has taken it over meanwhile.
void restoreExtension(const QString& extension);
// Writes a string value only when it differs from the stored one.
void writeRegistryStringIfChanged(HKEY root, const QString& key, const QString& value, const QString& valueName);

// ---- the desktop's names
// The program's desktop entry, "ordelune.desktop", in $XDG_DATA_HOME/applications.
QString desktopEntryId();
// The MIME type of project files, declared in $XDG_DATA_HOME/mime/packages.
QString projectMimeType();
// The MIME type the desktop knows an associable extension by; empty for
// any other extension.
QString mimeTypeOfExtension(const QString& extension);
