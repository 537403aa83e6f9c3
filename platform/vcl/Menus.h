// VCL's shortcut values: the virtual-key code in the low byte, 0x2000 Shift,
// 0x4000 Ctrl, 0x8000 Alt.
#pragma once
#include "platform/vcl/Controls.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

#include <QMenu>

using TShortCut = uint16_t;

constexpr TShortCut scNone = 0;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

constexpr TShortCut ShortCut(int virtualKey, TShortCut modifiers) {
  return static_cast<TShortCut>((virtualKey & 0xFF) | (modifiers & (scShift | scCtrl | scAlt)));
}

// "Ctrl + Shift + Print Screen"; empty for scNone.
QString ShortCutToText(TShortCut shortCut);

// One item of a menu, with the items of its sub-menu. A caption of "-" makes
// a separator. Checking a radio item unchecks the other radio items of its
// parent with the same GroupIndex. Items are owned by their parent item.
class TMenuItem : public QObject {
  Q_OBJECT
public:
  explicit TMenuItem(QObject* owner = nullptr);
  ~TMenuItem() override;

  QString Name() const { return objectName(); }
  void SetName(const QString& name) { setObjectName(name); }
  QString Caption() const { return strCaption; }
  void SetCaption(const QString& caption) { strCaption = caption; }
  bool Checked() const { return bChecked; }
  void SetChecked(bool on);
  bool RadioItem() const { return bRadioItem; }
  void SetRadioItem(bool on) { bRadioItem = on; }
  int GroupIndex() const { return nGroupIndex; }
  void SetGroupIndex(int index) { nGroupIndex = index; }
  bool Enabled() const { return bEnabled; }
  void SetEnabled(bool on) { bEnabled = on; }
  bool Visible() const { return bVisible; }
  void SetVisible(bool on) { bVisible = on; }
  TShortCut ShortCut() const { return nShortCut; }
  void SetShortCut(TShortCut shortCut) { nShortCut = shortCut; }
  intptr_t Tag = 0;

  int Count() const { return static_cast<int>(vItems.size()); }
  TMenuItem* Items(int index) const { return vItems.at(static_cast<size_t>(index)); }
  // Appends an item (owned from now on).
  void Add(TMenuItem* item);
  // Takes an item out without deleting it.
  void Remove(TMenuItem* item);
  TMenuItem* ParentItem() const { return pParent; }

  // As the user's choice of the item: OnClick.
  void Click();
  TNotifyEvent OnClick;

  // Fills a Qt menu with the visible sub-items.
  void fillMenu(QMenu* menu);

private:
  QString strCaption;
  bool bChecked = false;
  bool bRadioItem = false;
  int nGroupIndex = 0;
  bool bEnabled = true;
  bool bVisible = true;
  TShortCut nShortCut = 0;
  std::vector<TMenuItem*> vItems;
  TMenuItem* pParent = nullptr;
};

// A pop-up menu: its items, shown at a screen point on request.
class TPopupMenu : public QObject {
  Q_OBJECT
public:
  explicit TPopupMenu(QObject* owner = nullptr);
  ~TPopupMenu() override;
  TMenuItem* Items() const { return pItems; }
  // OnPopup, then the menu at (x, y) on the screen; returns at once.
  void Popup(int x, int y);
  // The menu on the screen, while it is open.
  QMenu* Shown() const { return pShown; }
  TNotifyEvent OnPopup;

private:
  TMenuItem* pItems;
  QPointer<QMenu> pShown;
};
