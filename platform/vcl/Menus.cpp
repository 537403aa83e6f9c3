#include "platform/vcl/Menus.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <algorithm>

TMenuItem::TMenuItem(QObject* owner) : QObject(owner) {}

TMenuItem::~TMenuItem() {
  if (pParent) pParent->Remove(this);
  for (TMenuItem* item : std::vector<TMenuItem*>(vItems))
    delete item;
}

void TMenuItem::SetChecked(bool on) {
  bChecked = on;
  if (on && bRadioItem && pParent)
    for (TMenuItem* sibling : pParent->vItems)
      if (sibling != this && sibling->bRadioItem && sibling->nGroupIndex == nGroupIndex) sibling->bChecked = false;
}

void TMenuItem::Add(TMenuItem* item) {
  if (!item || item == this) return;
  if (item->pParent) item->pParent->Remove(item);
  item->pParent = this;
  item->setParent(this);
  vItems.push_back(item);
}

void TMenuItem::Remove(TMenuItem* item) {
  const auto it = std::find(vItems.begin(), vItems.end(), item);
  if (it == vItems.end()) return;
  vItems.erase(it);
  item->pParent = nullptr;
}

void TMenuItem::Click() {
  if (!OnClick) return;
  OnClick(this);
}

void TMenuItem::fillMenu(QMenu* menu) {
  for (TMenuItem* item : vItems) {
    if (!item->bVisible) continue;
    if (item->strCaption == QStringLiteral("-")) {
      menu->addSeparator();
      continue;
    }
    QString text = item->strCaption;
    if (item->nShortCut) text += QLatin1Char('\t') + ShortCutToText(item->nShortCut);
    if (item->Count() > 0) {
      QMenu* sub = menu->addMenu(text);
      sub->setEnabled(item->bEnabled);
      item->fillMenu(sub);
      continue;
    }
    QAction* action = menu->addAction(text);
    action->setEnabled(item->bEnabled);
    action->setCheckable(item->bChecked || item->bRadioItem);
    action->setChecked(item->bChecked);
    QPointer<TMenuItem> target(item);
    QObject::connect(action, &QAction::triggered, item, [target] {
      if (target) ol::vcl::runGuarded([&] { target->Click(); });
    });
  }
}

TPopupMenu::TPopupMenu(QObject* owner) : QObject(owner), pItems(new TMenuItem(this)) {}

TPopupMenu::~TPopupMenu() { delete pShown.data(); }

void TPopupMenu::Popup(int x, int y) {
  if (OnPopup) OnPopup(this);
  delete pShown.data();
  auto* menu = new QMenu;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  pItems->fillMenu(menu);
  pShown = menu;
  menu->popup(QPoint(x, y));
}
