// VCL's common controls over Qt widgets: the up-down control with its
// associated edit box, the hot-key input, the report-style list view, the
// progress bar, the tree view and the page control with its tab sheets.
#pragma once
#include "platform/vcl/Controls.h"
#include "platform/vcl/Menus.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QSlider>
#include <QTextEdit>
#include <QToolButton>
#include <QStringList>
#include <QTabBar>
#include <QTreeWidget>
#include <QWidget>
#include <optional>
#include <vector>

class TEdit;
class TImageList;

enum TUDBtnType { btNext, btPrev };
using TUDClickEvent = std::function<void(TObject* Sender, TUDBtnType Button)>;

// The position is a signed 16-bit value within Min..Max. With an associated
// edit box the box shows the position (with thousands separators unless
// Thousands is off; setting it fires the box's OnChange), and reading the
// position first takes a valid in-range number typed into the box.
class TUpDown : public QWidget, public TControl {
  Q_OBJECT
public:
  explicit TUpDown(QWidget* parent = nullptr);

  // Places the up-down at the box's right edge and narrows the box.
  void SetAssociate(TEdit* edit);
  TEdit* Associate() const;

  int Position() const;
  void SetPosition(int position);
  int Min() const { return nMin; }
  int Max() const { return nMax; }
  void SetMin(int v);
  void SetMax(int v);
  int Increment() const { return nIncrement; }
  void SetIncrement(int v) { nIncrement = v; }
  bool Thousands() const { return bThousands; }
  void SetThousands(bool on);
  bool Wrap() const { return bWrap; }
  void SetWrap(bool on) { bWrap = on; }

  // As the user's click on an arrow.
  void Click(TUDBtnType button);
  TUDClickEvent OnClick;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void layoutArrows();
  void step(TUDBtnType button);
  void showPosition();
  QString format(int v) const;
  int clamp(int v) const;

  QToolButton* pUp;
  QToolButton* pDown;
  QPointer<TEdit> pAssociate;
  mutable int nPosition = 0;
  int nMin = 0;
  int nMax = 100;
  int nIncrement = 1;
  bool bThousands = true;
  bool bWrap = false;
};

// Key combinations a hot-key input refuses (it substitutes its Modifiers).
enum THKInvalidKey : unsigned {
  hcNone = 1,
  hcShift = 2,
  hcCtrl = 4,
  hcAlt = 8,
  hcShiftCtrl = 16,
  hcShiftAlt = 32,
  hcCtrlAlt = 64,
  hcShiftCtrlAlt = 128
};

// The value is a VCL shortcut. The user presses a key with modifiers;
// Backspace or Delete alone clears it. Setting HotKey fires nothing. As the
// system control, the input never takes Print Screen: that key's press
// belongs to the desktop, and only its release reaches the window.
class THotKey : public QLineEdit, public TControl {
  Q_OBJECT
public:
  explicit THotKey(QWidget* parent = nullptr);

  TShortCut HotKey() const { return nHotKey; }
  void SetHotKey(TShortCut value);
  // A set of THKInvalidKey flags.
  unsigned InvalidKeys() const { return nInvalidKeys; }
  void SetInvalidKeys(unsigned flags) { nInvalidKeys = flags; }
  // The modifiers (scShift, scCtrl, scAlt) put in place of refused ones.
  TShortCut Modifiers() const { return nModifiers; }
  void SetModifiers(TShortCut modifiers) { nModifiers = modifiers & (scShift | scCtrl | scAlt); }

  // The combination the input makes of a key with modifiers (the rules
  // applied), as a key press would give it.
  TShortCut Apply(int virtualKey, TShortCut modifiers) const;

  TNotifyEvent OnChange;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  TShortCut nHotKey = 0;
  unsigned nInvalidKeys = hcNone | hcShift;
  TShortCut nModifiers = scAlt;
};

// One row of a list view: the caption and its sub-items, which may be more
// than the view has columns (those are kept but not shown).
class TListItem : public QTreeWidgetItem {
public:
  TListItem() = default;
  QString Caption() const { return text(0); }
  void SetCaption(const QString& caption) { setText(0, caption); }
  const QStringList& SubItems() const { return vSubItems; }
  void AddSubItem(const QString& text);
  void SetSubItems(const QStringList& items);
  int Index() const;

private:
  void sync();
  QStringList vSubItems;
};

class TListView : public QTreeWidget, public TControl {
  Q_OBJECT
public:
  explicit TListView(QWidget* parent = nullptr);

  void AddColumn(const QString& caption, int width);
  int ColumnCount() const { return static_cast<int>(vColumns.size()); }

  int ItemCount() const { return topLevelItemCount(); }
  TListItem* Item(int index) const;
  TListItem* AddItem();
  void ClearItems() { clear(); }

  int ItemIndex() const;
  void SetItemIndex(int index);
  TListItem* Selected() const;

private:
  QStringList vColumns;
};

// VCL's list view in its icon style (large images above the captions), as
// the editor's capture list uses it: items with a caption and an image index
// into LargeImages, multiple selection, a focused item apart from the
// selection, and automatic dragging through the control drag. Every change of
// an item's selection, by the user or in code, fires OnSelectItem, as VCL's
// does; the item-index setter selects an item without touching the others or
// the focused item. Caption editing never happens in place: OnEditing is
// asked and the edit is always refused. An automatic drag begins once the
// pressed mouse has moved the system's threshold; before that the mouse is
// the list's, so a click reaches it whole.
class TIconListView : public QListWidget, public TControl {
  Q_OBJECT
public:
  explicit TIconListView(QWidget* parent = nullptr);

  // Not owned; the items' pictures by their image index.
  TImageList* LargeImages() const { return pLargeImages; }
  void SetLargeImages(TImageList* images);
  // Shows the images again after the image list changed.
  void RefreshImages();

  int ItemCount() const { return count(); }
  // Appends an item; its index.
  int AddItem(const QString& caption);
  void DeleteItem(int index);
  void ClearItems();
  QString ItemCaption(int index) const;
  void SetItemCaption(int index, const QString& caption);
  int ItemImageIndex(int index) const;
  void SetItemImageIndex(int index, int imageIndex);
  bool ItemSelected(int index) const;
  void SetItemSelected(int index, bool on);
  // Moves an item (caption, image index) from one position to another.
  void MoveItem(int from, int to);

  int SelCount() const;
  // The first selected item, -1 when none.
  int FirstSelected() const;
  void SelectAll();
  void ClearSelection();
  // The focused item, -1 when none; setting it selects nothing.
  int ItemFocused() const;
  void SetItemFocused(int index);
  // The item-index setter: selects the item, leaving the others as they are
  // and the focused item where it is.
  void SetItemIndex(int index);
  void MakeVisible(int index);
  // The item at (x, y) in the control's client coordinates, -1 when none.
  int GetItemAt(int x, int y) const;
  // Whether (x, y) lies on the caption of the item under it.
  bool IsOnCaption(int x, int y) const;
  // Starts caption editing of the item: OnEditing is asked, nothing edits.
  void EditCaption(int index);
  // The list holds the mouse: a button went down in it and is not up yet.
  bool HasMouseCapture() const { return bMouseDown; }

  std::function<void(TObject* Sender, int Item, bool Selected)> OnSelectItem;
  std::function<void(TObject* Sender, int Item, bool& AllowEdit)> OnEditing;
  TMouseEvent OnMouseDown;
  std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)> OnKeyDown;
  std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)> OnKeyUp;
  std::function<void(TObject* Sender, QChar& Key)> OnKeyPress;

protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

private:
  void showImage(QListWidgetItem* item);
  void forgetIcons();
  TImageList* pLargeImages = nullptr;
  bool bMouseDown = false;
  // Where the left button went down on an item (screen), while a drag of
  // it may still begin.
  std::optional<QPoint> ptDragFrom;
};

class TProgressBar : public QProgressBar, public TControl {
  Q_OBJECT
public:
  explicit TProgressBar(QWidget* parent = nullptr);
  int Min() const { return minimum(); }
  int Max() const { return maximum(); }
  void SetMin(int v) { setMinimum(v); }
  void SetMax(int v) { setMaximum(v); }
  int Position() const { return value(); }
  void SetPosition(int v);
  int Step() const { return nStep; }
  void SetStep(int v) { nStep = v; }
  void StepIt() { StepBy(nStep); }
  void StepBy(int delta) { SetPosition(Position() + delta); }

private:
  int nStep = 10;
};

// One node of a tree view: its text, image index and child nodes.
class TTreeNode : public QTreeWidgetItem {
public:
  TTreeNode() = default;
  QString Text() const { return text(0); }
  void SetText(const QString& value) { setText(0, value); }
  int ImageIndex() const { return nImageIndex; }
  void SetImageIndex(int index) { nImageIndex = index; }
  TTreeNode* Parent() const { return static_cast<TTreeNode*>(parent()); }
  int Count() const { return childCount(); }
  TTreeNode* Item(int index) const { return static_cast<TTreeNode*>(child(index)); }
  bool Expanded() const { return isExpanded(); }
  // As the user's expand or collapse (the view's OnCollapsing may refuse).
  void Expand() { setExpanded(true); }
  void Collapse() { setExpanded(false); }
  // Removes the node with its children from the tree and frees it.
  void Delete();

private:
  int nImageIndex = -1;
};

using TTVCollapsingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;

class TTreeView : public QTreeWidget, public TControl {
  Q_OBJECT
public:
  explicit TTreeView(QWidget* parent = nullptr);

  // Appends a node under `parent` (null: at the top level).
  TTreeNode* AddNode(TTreeNode* parent, const QString& text, int imageIndex = -1);
  // All nodes, each before its children, as VCL's Items lists them.
  std::vector<TTreeNode*> Items() const;
  TTreeNode* FindNode(const QString& text) const;
  void FullExpand() { expandAll(); }

  TTreeNode* Selected() const;
  void SetSelected(TTreeNode* node);
  bool ReadOnly() const { return bReadOnly; }
  void SetReadOnly(bool on);

  // A mouse click on a node.
  TNotifyEvent OnClick;
  // The selected node changed.
  TNotifyEvent OnChange;
  TTVCollapsingEvent OnCollapsing;

private:
  void collapsing(QTreeWidgetItem* item);
  bool bReadOnly = false;
  bool bRestoring = false;
};

class TTabSheet;

// Pages of which one shows at a time, chosen with the tab row at the top
// (22 pixels high, as the system control's).
class TPageControl : public QWidget, public TControl {
  Q_OBJECT
public:
  explicit TPageControl(QWidget* parent = nullptr);
  ~TPageControl() override;

  static constexpr int TabHeight = 22;

  int PageCount() const { return static_cast<int>(vPages.size()); }
  TTabSheet* Pages(int index) const;
  int ActivePageIndex() const { return nActive; }
  // An index outside the pages shows none.
  void SetActivePageIndex(int index);
  TTabSheet* ActivePage() const { return Pages(nActive); }

  TNotifyEvent OnChange;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  friend class TTabSheet;
  void addPage(TTabSheet* page);
  void removePage(TTabSheet* page);
  void layoutPages();
  void syncTabs();

  QTabBar* pTabs;
  std::vector<TTabSheet*> vPages;
  int nActive = -1;
  bool bSyncing = false;
};

// One page of a page control; the controls on it are its children.
class TTabSheet : public QWidget, public TControl {
  Q_OBJECT
public:
  explicit TTabSheet(TPageControl* pageControl);
  ~TTabSheet() override;

  QString Caption() const { return strCaption; }
  void SetCaption(const QString& caption);
  int PageIndex() const;
  TPageControl* PageControl() const { return pPageControl; }

private:
  friend class TPageControl;
  TPageControl* pPageControl;
  QString strCaption;
};

class TToolButton;

// Tool buttons, each ButtonWidth x ButtonHeight (a separator 8 wide),
// placed left to right in the order they were made; hidden buttons take no
// room. A Wrapable bar starts a new row where a button would pass its right
// edge; one that is not puts the buttons that do not fit behind an overflow
// button at its right edge, whose menu runs them.
class TToolBar : public QWidget, public TControl {
  Q_OBJECT
public:
  explicit TToolBar(QWidget* parent = nullptr);
  ~TToolBar() override;

  int ButtonWidth() const { return nButtonWidth; }
  int ButtonHeight() const { return nButtonHeight; }
  void SetButtonWidth(int w);
  void SetButtonHeight(int h);
  bool ShowCaptions() const { return bShowCaptions; }
  void SetShowCaptions(bool on);
  // Not owned; icons of the buttons by their ImageIndex.
  TImageList* Images() const { return pImages; }
  void SetImages(TImageList* images);
  // Not owned; the pictures under the mouse and of disabled buttons.
  TImageList* HotImages() const { return pHotImages; }
  void SetHotImages(TImageList* images);
  TImageList* DisabledImages() const { return pDisabledImages; }
  void SetDisabledImages(TImageList* images);

  bool Wrapable() const { return bWrapable; }
  void SetWrapable(bool on);

  int ButtonCount() const { return static_cast<int>(vButtons.size()); }
  TToolButton* Buttons(int index) const { return vButtons.at(static_cast<size_t>(index)); }
  void Relayout();
  // The button that opens the buttons that do not fit (not Wrapable only);
  // hidden while every button fits.
  QToolButton* OverflowButton() const { return pOverflow; }
  // The shown buttons that sit behind the overflow button.
  std::vector<TToolButton*> OverflowedButtons() const;

protected:
  bool event(QEvent* event) override;

private:
  friend class TToolButton;
  void addButton(TToolButton* button);
  void removeButton(TToolButton* button);
  int itemWidth(const TToolButton* b) const;
  void layoutRows();
  void layoutOverflow();
  void popupOverflow();
  std::vector<TToolButton*> vButtons;
  std::vector<TToolButton*> vOverflowed;
  QToolButton* pOverflow = nullptr;
  TImageList* pImages = nullptr;
  TImageList* pHotImages = nullptr;
  TImageList* pDisabledImages = nullptr;
  int nButtonWidth = 23;
  int nButtonHeight = 22;
  bool bShowCaptions = false;
  bool bWrapable = true;
};

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

// A button of a tool bar. A check-style button stays down when clicked;
// neighbouring check buttons that are Grouped form a group in which one is
// down at most (clicking the down one raises it only with AllowAllUp).
class TToolButton : public QToolButton, public TControl {
  Q_OBJECT
public:
  explicit TToolButton(TToolBar* toolBar);
  ~TToolButton() override;

  QString Caption() const { return strCaption; }
  void SetCaption(const QString& caption);
  TToolButtonStyle Style() const { return nStyle; }
  void SetStyle(TToolButtonStyle style);
  bool Grouped() const { return bGrouped; }
  void SetGrouped(bool on) { bGrouped = on; }
  bool AllowAllUp() const { return bAllowAllUp; }
  void SetAllowAllUp(bool on) { bAllowAllUp = on; }
  bool Down() const { return bDown; }
  // Sets the state without a click; setting a grouped button down raises
  // the rest of its group. (Only a click keeps a group's button down.)
  void SetDown(bool on);
  int ImageIndex() const { return nImageIndex; }
  void SetImageIndex(int index);
  // As the user's click: the state changes by the rules above, then OnClick.
  void Click();
  // A drop-down button's menu (not owned), opened from its arrow.
  TPopupMenu* DropdownMenu() const { return pDropdownMenu; }
  void SetDropdownMenu(TPopupMenu* menu);

  TNotifyEvent OnClick;
  TMouseEvent OnMouseDown;

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  friend class TToolBar;
  // The grouped check buttons next to this one (itself included).
  std::vector<TToolButton*> group() const;
  void showState();
  TToolBar* pToolBar;
  QString strCaption;
  TToolButtonStyle nStyle = tbsButton;
  bool bGrouped = false;
  bool bAllowAllUp = false;
  bool bDown = false;
  int nImageIndex = -1;
  TPopupMenu* pDropdownMenu = nullptr;
};

// A slider with a position between Min and Max. Any change of the position,
// by the user or in code, fires OnChange.
class TTrackBar : public QSlider, public TControl {
  Q_OBJECT
public:
  explicit TTrackBar(QWidget* parent = nullptr);
  int Min() const { return minimum(); }
  int Max() const { return maximum(); }
  void SetMin(int v) { setMinimum(v); }
  void SetMax(int v) { setMaximum(v); }
  int Position() const { return value(); }
  void SetPosition(int v) { setValue(v); }
  // Ends a press on the slider (a drag of its handle, or the paging of a
  // press on its groove) as the button's release would.
  void endSlide();
  TNotifyEvent OnChange;

protected:
  void hideEvent(QHideEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// VCL's rich edit over QTextEdit: the text as plain text with CR LF line
// breaks, and the change event.
class TRichEdit : public QTextEdit, public TControl {
  Q_OBJECT
public:
  explicit TRichEdit(QWidget* parent = nullptr);
  QString Text() const;
  void SetText(const QString& text);
  void Clear() { clear(); }
  int SelStart() const;
  void SetSelStart(int position);
  int SelLength() const;
  void SetSelLength(int length);
  TNotifyEvent OnChange;
};
