// Files dropped on a window, taken as a window that accepts dropped files
// takes them: a drag of local files over the window or over any control in
// it is the window's (an edit box under the pointer does not swallow it as
// text). The drop is accepted as a copy, never as a move, so the program
// the files come from keeps them; and the window's handler runs once the
// drop has ended, so whatever it asks never keeps that program waiting.
#pragma once
#include <QStringList>
#include <functional>

class QMimeData;
class QWidget;

namespace ol::shell {

// The local files a drag carries, in order; other addresses are left out.
QStringList droppedFiles(const QMimeData* data);

// DragAcceptFiles with its WM_DROPFILES handler: for as long as `window`
// lives, while it accepts drops (QWidget::acceptDrops), drags of local
// files over it are taken as above and their files handed to `onDrop`. A
// drag that offers no copy is refused.
void acceptDroppedFiles(QWidget* window, std::function<void(const QStringList& files)> onDrop);

} // namespace ol::shell
