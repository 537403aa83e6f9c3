// Files (or other addresses) dragged from another program and dropped on a
// window, delivered as the window system hands them to Qt: the drag enters
// the innermost control under the point that takes drops (or the window
// itself), moves there and drops. Like a file manager, the source offers
// copying and moving and carries the files both as addresses and as text;
// holding Shift makes it propose a move, as a file manager's own drags on
// one disk do.
#pragma once
#include <QList>
#include <QPoint>
#include <QStringList>
#include <Qt>

class QUrl;
class QWidget;

namespace ol::test {

struct FileDropResult {
  bool entered = false;                     // the drag was taken when it entered
  bool accepted = false;                    // the drop was taken
  Qt::DropAction action = Qt::IgnoreAction; // what the source is told was done
  QWidget* target = nullptr;                // the control the drag entered
};

FileDropResult dropUrls(QWidget* window, QPoint at, const QList<QUrl>& urls, Qt::KeyboardModifiers keys = {},
                        Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction);
// The same with local files.
FileDropResult dropFiles(QWidget* window, QPoint at, const QStringList& files, Qt::KeyboardModifiers keys = {},
                         Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction);

} // namespace ol::test
