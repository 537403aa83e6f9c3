// The open, save and folder dialogs: where they open, and the real ones
// behind the UI seam (the desktop's own file chooser where the desktop
// portal offers one, else Qt's dialog, which is the platform theme's native
// one where the theme has one).
//
// Where the program names no folder, a dialog opens where the user last
// picked a file of its kind, as the system's own dialogs remember it for
// each user: the memory lasts from one run to the next. A dialog's kind is
// the type of file it is for (its default extension, else that of the
// first pattern of the filter it shows first; "folder" for a folder
// dialog), so that saving and opening projects share their folder.
#pragma once
#include "platform/ui/Seams.h"

#include <functional>

class QFileDialog;

namespace ol::ui {

// A file or folder dialog as the program shows it, through the seam: the
// request given to the seam names the folder the dialog opens in
// (startFolderOf). The folder of what the user picks is remembered for the
// dialog's kind.
FileDialogResult showFileDialog(FileDialogRequest request);

// The folder a dialog opens in when the program names none and nothing of
// its kind was picked yet (the program's working folder); none set, or a
// folder that is not there, leaves the user's home folder.
void setFallbackDialogFolder(std::function<QString()> folder);

// The kind of file a dialog is for (see above), lower case.
QString dialogKind(const FileDialogRequest& request);

// Where a dialog starts: the folder of the request's file name when that
// has a path to a folder that exists, else the request's folder when it
// exists, else the folder last picked for the dialog's kind, else the
// fallback folder, else the home folder.
QString startFolderOf(const FileDialogRequest& request);

// Runs the dialog the request asks for, modally.
FileDialogResult runFileDialog(const FileDialogRequest& request);

// Qt's dialog made ready for the request: where it starts, its filters and
// mode; it never reads a file to show it (no sniffing of contents for icons
// or types, which blocks on a FIFO or a /proc file) and it is wide enough
// for every column.
void prepareQtFileDialog(QFileDialog& dialog, const FileDialogRequest& request);
// Qt's dialog for the request, run modally.
FileDialogResult runQtFileDialog(const FileDialogRequest& request);

} // namespace ol::ui
