// The answers to the menus that come up, given as real input (see
// RunnerImpl.h), and the paths of a menu's items.
#include "tests/exerciser/RunnerImpl.h"
#include "tests/exerciser/WindowInput.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <functional>

namespace ol::exerciser {

QStringList menuPaths(QMenu* menu) {
  QStringList out;
  std::function<void(QMenu*, const QString&, int)> walk = [&](QMenu* m, const QString& prefix, int depth) {
    if (!m || depth > 3) return;
    for (QAction* a : m->actions()) {
      if (a->isSeparator() || !a->isVisible() || !a->isEnabled()) continue;
      const QString text = QString(a->text()).remove(QLatin1Char('&'));
      if (a->menu())
        walk(a->menu(), prefix + text + QLatin1Char('/'), depth + 1);
      else
        out << prefix + text;
    }
  };
  walk(menu, QString(), 0);
  return out;
}

MenuWatcher::MenuWatcher(AnswerSource& answers) : answers(answers) { qApp->installEventFilter(this); }

MenuWatcher::~MenuWatcher() { qApp->removeEventFilter(this); }

bool MenuWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show || !watched->inherits("QMenu")) return false;
  QPointer<QMenu> menu = static_cast<QMenu*>(watched);
  QTimer::singleShot(0, menu, [this, menu] {
    if (menu && menu->isVisible()) act(menu);
  });
  return false;
}

void MenuWatcher::act(QMenu* menu) {
  if (root && root->isVisible() && menu != root && path.isEmpty()) return; // a sub-menu nobody asked for
  if (path.isEmpty()) {
    const Answer answer = answers.next(Answer::Menu, menuPaths(menu));
    root = menu;
    byKeys = answer.value == 1;
    if (answer.text.isEmpty()) {
      sendKeyClick(menu, Qt::Key_Escape);
      return;
    }
    path = answer.text.split(QLatin1Char('/'));
  }
  const QString step = path.takeFirst();
  QAction* item = nullptr;
  for (QAction* a : menu->actions())
    if (!item && a->isVisible() && a->isEnabled() && !a->isSeparator() &&
        QString(a->text()).remove(QLatin1Char('&')) == step)
      item = a;
  if (!item) {
    // Not there (a replayed list on another menu): the menu is dismissed.
    path.clear();
    for (QPointer<QMenu> m = menu; m && m->isVisible();) {
      sendKeyClick(m, Qt::Key_Escape);
      m = m == root ? nullptr : root.data();
    }
    return;
  }
  if (!item->menu()) path.clear();
  if (byKeys) {
    for (int i = 0; i <= int(menu->actions().size()) && menu->activeAction() != item; ++i)
      sendKeyClick(menu, Qt::Key_Down);
    if (menu->activeAction() == item) {
      sendKeyClick(menu, item->menu() ? Qt::Key_Right : Qt::Key_Return);
      return;
    }
  }
  const QPoint at = menu->actionGeometry(item).center();
  sendMouse(menu, QEvent::MouseMove, Qt::NoButton, {}, at);
  // A click needs its button up: one held since before the menu came up
  // (a drag the menu cut into) is let go first, and the menu, which has
  // the mouse, gets the release.
  if (QTestPrivate::qtestMouseButtons & Qt::LeftButton)
    sendMouse(menu, QEvent::MouseButtonRelease, Qt::LeftButton, {}, at);
  sendClick(menu, at);
  // A sub-menu that the click did not open opens with the key; one that
  // does not open at all ends the menu.
  if (item->menu() && menu->isVisible() && !item->menu()->isVisible()) {
    if (menu->activeAction() == item) sendKeyClick(menu, Qt::Key_Right);
    if (!item->menu()->isVisible()) {
      path.clear();
      sendKeyClick(menu, Qt::Key_Escape);
      if (root && root != menu && root->isVisible()) sendKeyClick(root, Qt::Key_Escape);
    }
  }
}

} // namespace ol::exerciser
