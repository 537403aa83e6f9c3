#include "platform/vcl/Menus.h"

#include "platform/ui/Seams.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/win32/KeyMap.h"
#include "platform/win32/VirtualKeys.h"
#include "platform/x11/WindowSystem.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

// ---------------------------------------------------------------- shortcuts

QString ShortCutToText(TShortCut shortCut) {
  const int vk = shortCut & 0xFF;
  QString name;
  switch (vk) {
  case VK_BACK:
    name = QStringLiteral("BkSp");
    break;
  case VK_TAB:
    name = QStringLiteral("Tab");
    break;
  case VK_RETURN:
    name = QStringLiteral("Enter");
    break;
  case VK_ESCAPE:
    name = QStringLiteral("Esc");
    break;
  case VK_SPACE:
    name = QStringLiteral("Space");
    break;
  case VK_PRIOR:
    name = QStringLiteral("PgUp");
    break;
  case VK_NEXT:
    name = QStringLiteral("PgDn");
    break;
  case VK_END:
    name = QStringLiteral("End");
    break;
  case VK_HOME:
    name = QStringLiteral("Home");
    break;
  case VK_LEFT:
    name = QStringLiteral("Left");
    break;
  case VK_UP:
    name = QStringLiteral("Up");
    break;
  case VK_RIGHT:
    name = QStringLiteral("Right");
    break;
  case VK_DOWN:
    name = QStringLiteral("Down");
    break;
  case VK_INSERT:
    name = QStringLiteral("Ins");
    break;
  case VK_DELETE:
    name = QStringLiteral("Del");
    break;
  // The system names the key by its scan code, which is Sys Req's.
  case VK_SNAPSHOT:
    name = QStringLiteral("Sys Req");
    break;
  default:
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
      name = QString(QChar('0' + vk - VK_NUMPAD0));
    else if (vk >= VK_F1 && vk <= VK_F24)
      name = QStringLiteral("F%1").arg(vk - VK_F1 + 1);
    else if (vk != 0 && vk != VK_SHIFT && vk != VK_CONTROL && vk != VK_MENU)
      name = ol::keys::vkName(vk);
    break;
  }
  if (name.isEmpty() || name.startsWith(QLatin1Char('#'))) return {};
  QString out;
  if (shortCut & scShift) out += QStringLiteral("Shift+");
  if (shortCut & scCtrl) out += QStringLiteral("Ctrl+");
  if (shortCut & scAlt) out += QStringLiteral("Alt+");
  return out + name;
}

// ---------------------------------------------------------------- owner-drawn menus

namespace {

constexpr const char* kItemProperty = "olMenuItem";

// A menu whose items measure and paint themselves. Qt measures each item
// right after it filled the item's style option, so the action being
// measured is known to the style.
class TOwnerDrawMenu final : public QMenu {
public:
  explicit TOwnerDrawMenu(QWidget* parent = nullptr);
  const QAction* pMeasured = nullptr;

protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
    QMenu::initStyleOption(option, action);
    const_cast<TOwnerDrawMenu*>(this)->pMeasured = action;
  }
  void paintEvent(QPaintEvent* event) override;
};

// Room between a caption and its shortcut, and after the shortcut (where a
// sub-menu's arrow goes).
constexpr int kShortCutGap = 24;

// The default size of an owner-drawn item: its caption beside an image,
// and its shortcut.
QSize defaultItemSize(const TMenuItem* item, const QFontMetrics& fm) {
  if (item->Caption() == QLatin1String("-")) return {20, 5};
  const TImageList* images = item->GetImageList();
  QString text = item->Caption();
  text.remove(QLatin1Char('&'));
  const QString shortCut = ShortCutToText(item->ShortCut());
  const int imageWidth = images ? images->Width() + 8 : 0;
  const int imageHeight = images ? images->Height() + 4 : 0;
  const int shortCutWidth = shortCut.isEmpty() ? 0 : kShortCutGap + fm.horizontalAdvance(shortCut);
  return {fm.horizontalAdvance(text) + shortCutWidth + imageWidth + 24, std::max(fm.height() + 6, imageHeight)};
}

// The font the items of an owner-drawn menu are measured and drawn with.
void setMenuCanvasFont(TCanvas& canvas, const QMenu* menu) { canvas.Font->SetName(menu->font().family()); }

class TMenuStyle final : public QProxyStyle {
public:
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    const auto* menu = dynamic_cast<const TOwnerDrawMenu*>(widget);
    if (type != CT_MenuItem || !menu || !menu->pMeasured)
      return QProxyStyle::sizeFromContents(type, option, size, widget);
    TMenuItem* item = TMenuItem::fromAction(menu->pMeasured);
    if (!item) return QProxyStyle::sizeFromContents(type, option, size, widget);
    const QSize def = defaultItemSize(item, menu->fontMetrics());
    int w = def.width(), h = def.height();
    if (item->OnMeasureItem) {
      QImage scratch(1, 1, QImage::Format_RGB32);
      TCanvas canvas(&scratch);
      setMenuCanvasFont(canvas, menu);
      item->OnMeasureItem(item, &canvas, w, h);
    }
    return {std::max(w, 0), std::max(h, 0)};
  }
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // Items fill the menu up to its frame, as the system's owner-drawn items do.
    if (dynamic_cast<const TOwnerDrawMenu*>(widget) && (metric == PM_MenuHMargin || metric == PM_MenuVMargin)) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

TMenuStyle* menuStyle() {
  static QPointer<TMenuStyle> style;
  if (!style) {
    style = new TMenuStyle;
    style->setParent(QCoreApplication::instance());
  }
  return style;
}

TOwnerDrawMenu::TOwnerDrawMenu(QWidget* parent) : QMenu(parent) {
  setStyle(menuStyle());
  // The items draw on a canvas whose font is a canvas's default, 8 points:
  // the menu measures with the same.
  QFont f = font();
  f.setPixelSize(std::abs(TFont().Height()));
  setFont(f);
}

// An item without OnDrawItem: its image and caption, highlighted when selected.
void drawDefaultItem(TMenuItem* item, TCanvas* canvas, const TRect& r, bool selected) {
  canvas->Brush->SetColor(selected ? clHighlight : clMenu);
  canvas->FillRect(r);
  if (item->Caption() == QLatin1String("-")) {
    canvas->Pen->SetColor(clGrayText);
    const int y = r.Top + r.Height() / 2;
    canvas->MoveTo(r.Left + 4, y);
    canvas->LineTo(r.Right - 4, y);
    return;
  }
  int x = r.Left + 4;
  if (const TImageList* images = item->GetImageList()) {
    if (item->ImageIndex() >= 0)
      images->Draw(canvas, x, r.Top + (r.Height() - images->Height()) / 2, item->ImageIndex());
    x += images->Width() + 8;
  }
  QPainter p(canvas->Surface());
  p.setFont(canvas->Font->toQFont());
  p.setPen(QColor(ol::vcl::colorToQRgb(!item->Enabled() ? clGrayText : selected ? clHighlightText : clMenuText)));
  p.drawText(QRect(x, r.Top, r.Right - x, r.Height()), Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
             item->Caption());
  const QString shortCut = ShortCutToText(item->ShortCut());
  if (!shortCut.isEmpty())
    p.drawText(QRect(x, r.Top, r.Right - x - kShortCutGap, r.Height()),
               Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, shortCut);
}

void TOwnerDrawMenu::paintEvent(QPaintEvent*) {
  QImage surface(size(), QImage::Format_RGB32);
  surface.fill(ol::vcl::colorToQRgb(clMenu));
  {
    TCanvas canvas(&surface);
    setMenuCanvasFont(canvas, this);
    for (QAction* action : actions()) {
      if (!action->isVisible()) continue;
      const QRect g = actionGeometry(action);
      if (g.isEmpty()) continue;
      const TRect r = Bounds(g.x(), g.y(), g.width(), g.height());
      const bool selected = action == activeAction();
      TMenuItem* item = TMenuItem::fromAction(action);
      if (!item) continue;
      if (item->OnDrawItem)
        item->OnDrawItem(item, &canvas, r, selected);
      else
        drawDefaultItem(item, &canvas, r, selected);
      if (action->menu()) {
        // The system draws the arrow of a sub-menu after the item.
        QPainter p(&surface);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(ol::vcl::colorToQRgb(selected ? clHighlightText : clMenuText)));
        const int cx = g.right() - 8, cy = g.center().y();
        p.drawPolygon(QPolygon({QPoint(cx - 2, cy - 4), QPoint(cx + 2, cy), QPoint(cx - 2, cy + 4)}));
      }
    }
  }
  QPainter p(this);
  p.drawImage(0, 0, surface);
  p.setPen(QColor(ol::vcl::colorToQRgb(clBtnShadow)));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// An item may start a capture once its menu has closed: the window system
// follows the place of each window the menu shows in (made for the showing)
// until the windows under it have painted it again, so that the screen is
// taken without a piece of it.
class TMenuPlaceWatch final : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    // Where it is put: its window is made for the showing, and the server
    // may not have it there yet.
    auto* menu = static_cast<QWidget*>(watched);
    const qreal ratio = menu->devicePixelRatioF();
    const QRect g = menu->geometry();
    ol::x11::windowSystem().watchUncovering(
        hwndOf(menu),
        Bounds(qRound(g.x() * ratio), qRound(g.y() * ratio), qRound(g.width() * ratio), qRound(g.height() * ratio)));
    return false;
  }
};

QMenu* newMenu(bool ownerDraw) {
  QMenu* menu = ownerDraw ? new TOwnerDrawMenu : new QMenu;
  menu->installEventFilter(new TMenuPlaceWatch(menu));
  return menu;
}

} // namespace

// ---------------------------------------------------------------- TMenuItem

TMenuItem::TMenuItem(QObject* owner) : QObject(owner), pAction(new QAction(this)) {
  pAction->setProperty(kItemProperty, QVariant::fromValue(static_cast<QObject*>(this)));
}

TMenuItem::~TMenuItem() {
  if (pParentItem) pParentItem->Remove(this);
  for (TMenuItem* item : std::vector<TMenuItem*>(vItems))
    delete item;
  delete pSubMenu;
}

TMenuItem* TMenuItem::fromAction(const QAction* action) {
  if (!action) return nullptr;
  return qobject_cast<TMenuItem*>(action->property(kItemProperty).value<QObject*>());
}

void TMenuItem::SetCaption(const QString& caption) {
  strCaption = caption;
  updateAction();
}

void TMenuItem::SetChecked(bool on) {
  bChecked = on;
  updateAction();
  if (!on || !bRadioItem || !pParentItem) return;
  for (TMenuItem* sibling : pParentItem->vItems)
    if (sibling != this && sibling->bRadioItem && sibling->nGroupIndex == nGroupIndex && sibling->bChecked) {
      sibling->bChecked = false;
      sibling->updateAction();
    }
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
  nShortCut = shortCut;
  updateAction();
}

void TMenuItem::SetEnabled(bool on) {
  bEnabled = on;
  updateAction();
}

void TMenuItem::SetVisible(bool on) {
  bVisible = on;
  updateAction();
}

void TMenuItem::SetImageIndex(int index) {
  nImageIndex = index;
  updateAction();
}

void TMenuItem::updateAction() {
  const bool separator = strCaption == QLatin1String("-");
  pAction->setSeparator(separator);
  // A separator with a text is drawn with it, as a section's title.
  if (separator)
    pAction->setText(QString());
  else
    pAction->setText(nShortCut ? strCaption + QLatin1Char('\t') + ShortCutToText(nShortCut) : strCaption);
  pAction->setCheckable(bChecked || bRadioItem);
  pAction->setChecked(bChecked);
  pAction->setEnabled(bEnabled);
  pAction->setVisible(bVisible);
  const TImageList* images = GetImageList();
  if (images && nImageIndex >= 0 && nImageIndex < images->Count())
    pAction->setIcon(QIcon(QPixmap::fromImage(images->Image(nImageIndex))));
  else
    pAction->setIcon(QIcon());
}

int TMenuItem::MenuIndex() const {
  if (!pParentItem) return -1;
  const auto& siblings = pParentItem->vItems;
  const auto it = std::find(siblings.begin(), siblings.end(), this);
  return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

TImageList* TMenuItem::GetImageList() const {
  const TMenuItem* root = this;
  while (root->pParentItem)
    root = root->pParentItem;
  return root->pMenu ? root->pMenu->Images : nullptr;
}

QMenu* TMenuItem::ensureSubMenu() {
  if (!pSubMenu) {
    const TMenuItem* root = this;
    while (root->pParentItem)
      root = root->pParentItem;
    pSubMenu = newMenu(root->pMenu && root->pMenu->OwnerDraw());
    if (pParentItem) pAction->setMenu(pSubMenu);
  }
  return pSubMenu;
}

void TMenuItem::Add(TMenuItem* item) {
  if (!item || item == this) return;
  if (item->pParentItem) item->pParentItem->Remove(item);
  item->setParent(this);
  item->pParentItem = this;
  vItems.push_back(item);
  ensureSubMenu()->addAction(item->pAction);
  item->updateAction();
}

void TMenuItem::Remove(TMenuItem* item) {
  const auto it = std::find(vItems.begin(), vItems.end(), item);
  if (it == vItems.end()) return;
  vItems.erase(it);
  item->pParentItem = nullptr;
  if (pSubMenu) pSubMenu->removeAction(item->pAction);
}

void TMenuItem::Click() {
  if (OnClick) OnClick(this);
}

// ---------------------------------------------------------------- TPopupMenu

TPopupMenu::TPopupMenu(QObject* owner) : QObject(owner), pItems(new TMenuItem(this)) {
  pItems->pMenu = this;
  pItems->ensureSubMenu();
}

TPopupMenu::~TPopupMenu() = default;

QMenu* TPopupMenu::menu() const { return pItems->pSubMenu; }

void TPopupMenu::SetOwnerDraw(bool on) {
  if (on == bOwnerDraw) return;
  bOwnerDraw = on;
  // The menus are made again in the new kind, with the same actions.
  std::function<void(TMenuItem*)> remake = [&](TMenuItem* item) {
    if (!item->pSubMenu) return;
    delete item->pSubMenu;
    item->pSubMenu = nullptr;
    QMenu* m = item->ensureSubMenu();
    for (TMenuItem* child : item->vItems) {
      m->addAction(child->pAction);
      remake(child);
    }
  };
  remake(pItems);
}

void TPopupMenu::Popup(int x, int y) {
  ptPopup = QPoint(x, y);
  if (OnPopup) OnPopup(this);
  // The image list may have been filled after the items were made.
  std::function<void(TMenuItem*)> refresh = [&](TMenuItem* item) {
    for (TMenuItem* child : item->vItems) {
      child->updateAction();
      refresh(child);
    }
  };
  refresh(pItems);
  QAction* chosen = ol::ui::seam().popupMenu(menu(), ptPopup);
  TMenuItem* item = TMenuItem::fromAction(chosen);
  if (item && item->Enabled() && item->Visible() && item->Count() == 0) item->Click();
}
