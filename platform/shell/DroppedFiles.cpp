// One filter on the application sees the drag events of every control of
// the window before the control does: Qt hands a drag to the innermost
// control that takes drops, and edit boxes take anything with text in it.
#include "platform/shell/DroppedFiles.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace ol::shell {
namespace {

class DropFilter final : public QObject {
public:
  DropFilter(QWidget* window, std::function<void(const QStringList&)> onDrop)
      : QObject(window), pWindow(window), fnOnDrop(std::move(onDrop)) {
    qApp->installEventFilter(this);
  }
  ~DropFilter() override {
    if (qApp) qApp->removeEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !pWindow || !pWindow->acceptDrops()) return false;
    if (widget != pWindow && !pWindow->isAncestorOf(widget)) return false;
    auto* drag = static_cast<QDropEvent*>(event);
    const QStringList files = droppedFiles(drag->mimeData());
    // Text and other drags go on to the control as usual.
    if (files.isEmpty()) return false;
    if (!(drag->possibleActions() & Qt::CopyAction)) {
      drag->ignore();
      return true;
    }
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    if (type == QEvent::Drop) {
      QMetaObject::invokeMethod(
          pWindow.data(), [onDrop = fnOnDrop, files] { onDrop(files); }, Qt::QueuedConnection);
    }
    return true;
  }

private:
  QPointer<QWidget> pWindow;
  std::function<void(const QStringList&)> fnOnDrop;
};

} // namespace

QStringList droppedFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

void acceptDroppedFiles(QWidget* window, std::function<void(const QStringList& files)> onDrop) {
  // Owned by the window, and gone with it.
  new DropFilter(window, std::move(onDrop));
}

} // namespace ol::shell
