// The real open, save and folder dialogs behind the UI seam: the desktop's
// own file chooser where the desktop portal offers one, else Qt's dialog
// (which is the platform theme's native one where the theme has one).
#pragma once
#include "platform/ui/Seams.h"

class QFileDialog;

namespace ol::ui {

// Runs the dialog the request asks for, modally.
FileDialogResult runFileDialog(const FileDialogRequest& request);

// Where a dialog starts: the request's folder when it names one that
// exists, else the folder the program was started in.
QString startFolderOf(const FileDialogRequest& request);

// The working folder of the process as it was when the program started
// (before any code changed it).
QString programStartFolder();

// Qt's dialog made ready for the request: where it starts, its filters and
// mode; it never reads a file to show it (no sniffing of contents for icons
// or types, which blocks on a FIFO or a /proc file) and it is wide enough
// for every column.
void prepareQtFileDialog(QFileDialog& dialog, const FileDialogRequest& request);
// Qt's dialog for the request, run modally.
FileDialogResult runQtFileDialog(const FileDialogRequest& request);

} // namespace ol::ui
