// VCL's menus: shortcut values and their text, menu items and popup menus
// over QMenu. A popup menu runs through the UI seam (a test's script picks
// the item); the chosen item's OnClick fires after the menu has closed, as
// VCL dispatches the menu's command afterwards. An owner-drawn menu measures
// and paints every item through the item's OnMeasureItem and OnDrawItem on
// a canvas over the whole menu.
#pragma once
#include "platform/vcl/Controls.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class TCanvas;
class TImageList;

// VCL's shortcut values: the virtual-key code in the low byte, 0x2000 Shift,
// 0x4000 Ctrl, 0x8000 Alt.
using TShortCut = uint16_t;

constexpr TShortCut scNone = 0;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

constexpr TShortCut ShortCut(int virtualKey, TShortCut modifiers) {
  return static_cast<TShortCut>((virtualKey & 0xFF) | (modifiers & (scShift | scCtrl | scAlt)));
}

// The menus' text of a shortcut: "Shift+", "Ctrl+" and "Alt+" in that order,
// then the key's name ("A", "F5", "Del", "PgUp"; Print Screen is "Sys Req",
// as the system names that key). Empty for scNone or a key without a name.
QString ShortCutToText(TShortCut shortCut);

using TMenuDrawItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected)>;
using TMenuMeasureItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)>;

// One item of a menu, with the items of its sub-menu. Checking a radio item
// unchecks the other radio items of its parent with the same GroupIndex.
// Items are owned by their parent item.
class TMenuItem : public QObject {
  Q_OBJECT
public:
  // `owner` is the Qt parent; Add() makes the item a child of its new parent.
  explicit TMenuItem(QObject* owner = nullptr);
  // Leaves its parent item.
  ~TMenuItem() override;

  QString Name() const { return objectName(); }
  void SetName(const QString& name) { setObjectName(name); }
  // "-" makes the item a separator.
  QString Caption() const { return strCaption; }
  void SetCaption(const QString& caption);
  // Setting it fires nothing.
  bool Checked() const { return bChecked; }
  void SetChecked(bool on);
  bool RadioItem() const { return bRadioItem; }
  void SetRadioItem(bool on) { bRadioItem = on; }
  int GroupIndex() const { return nGroupIndex; }
  void SetGroupIndex(int index) { nGroupIndex = index; }
  // Shown beside the caption.
  TShortCut ShortCut() const { return nShortCut; }
  void SetShortCut(TShortCut shortCut);
  bool Enabled() const { return bEnabled; }
  void SetEnabled(bool on);
  bool Visible() const { return bVisible; }
  void SetVisible(bool on);
  int ImageIndex() const { return nImageIndex; }
  void SetImageIndex(int index);
  intptr_t Tag = 0;

  // Sub-items.
  int Count() const { return static_cast<int>(vItems.size()); }
  TMenuItem* Items(int index) const { return vItems.at(static_cast<size_t>(index)); }
  // Appends `item` (owned from now on).
  void Add(TMenuItem* item);
  // Takes an item out without deleting it.
  void Remove(TMenuItem* item);
  TMenuItem* ParentItem() const { return pParentItem; }
  int MenuIndex() const;
  // The image list of the menu the item belongs to.
  TImageList* GetImageList() const;

  // As the user's choice: OnClick.
  void Click();
  TNotifyEvent OnClick;
  TMenuDrawItemEvent OnDrawItem;
  TMenuMeasureItemEvent OnMeasureItem;

  // The Qt side: the item's action, and the menu of its sub-items (made
  // with the first sub-item).
  QAction* action() const { return pAction; }
  QMenu* subMenu() const { return pSubMenu; }
  static TMenuItem* fromAction(const QAction* action);

private:
  friend class TPopupMenu;
  void updateAction();
  QMenu* ensureSubMenu();

  QString strCaption;
  bool bChecked = false;
  bool bRadioItem = false;
  int nGroupIndex = 0;
  TShortCut nShortCut = 0;
  bool bEnabled = true;
  bool bVisible = true;
  int nImageIndex = -1;
  std::vector<TMenuItem*> vItems;
  TMenuItem* pParentItem = nullptr;
  class TPopupMenu* pMenu = nullptr; // the popup menu of the root item
  QAction* pAction;
  QMenu* pSubMenu = nullptr;
};

class TPopupMenu : public QObject {
  Q_OBJECT
public:
  explicit TPopupMenu(QObject* owner = nullptr);
  ~TPopupMenu() override;

  // The root item; its sub-items are the menu's items.
  TMenuItem* Items() const { return pItems; }
  TImageList* Images = nullptr;
  // Items then measure and paint themselves (OnMeasureItem, OnDrawItem).
  bool OwnerDraw() const { return bOwnerDraw; }
  void SetOwnerDraw(bool on);
  bool AutoPopup = true;
  TNotifyEvent OnPopup;

  // OnPopup, then the menu at (x, y) through the UI seam; the chosen item's
  // OnClick fires once the menu has closed.
  void Popup(int x, int y);
  QPoint PopupPoint() const { return ptPopup; }
  QMenu* menu() const;

private:
  TMenuItem* pItems;
  bool bOwnerDraw = false;
  QPoint ptPopup;
};
