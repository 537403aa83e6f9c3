#include "tests/support/FileDrop.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace ol::test {

FileDropResult dropUrls(QWidget* window, QPoint at, const QList<QUrl>& urls, Qt::KeyboardModifiers keys,
                        Qt::DropActions offered) {
  FileDropResult result;
  QMimeData data;
  QStringList text;
  for (const QUrl& url : urls)
    text << url.toString();
  data.setUrls(urls);
  data.setText(text.join(QLatin1Char('\n')));
  // The control the window system's drag goes to.
  QWidget* target = window->childAt(at);
  if (!target) target = window;
  while (!target->acceptDrops() && !target->isWindow())
    target = target->parentWidget();
  result.target = target;
  const QPoint local = target->mapFrom(window, at);

  QDragEnterEvent enter(local, offered, &data, Qt::LeftButton, keys);
  QApplication::sendEvent(target, &enter);
  result.entered = enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction;
  if (!result.entered) return result;
  QDragMoveEvent move(local, offered, &data, Qt::LeftButton, keys);
  move.setDropAction(enter.dropAction());
  move.accept();
  QApplication::sendEvent(target, &move);
  if (!move.isAccepted()) return result;
  // The drop comes as the source proposes it; the window says what it did.
  QDropEvent drop(local, offered, &data, Qt::LeftButton, keys);
  QApplication::sendEvent(target, &drop);
  result.accepted = drop.isAccepted();
  result.action = result.accepted ? drop.dropAction() : Qt::IgnoreAction;
  return result;
}

FileDropResult dropFiles(QWidget* window, QPoint at, const QStringList& files, Qt::KeyboardModifiers keys,
                         Qt::DropActions offered) {
  QList<QUrl> urls;
  for (const QString& file : files)
    urls << QUrl::fromLocalFile(file);
  return dropUrls(window, at, urls, keys, offered);
}

} // namespace ol::test
