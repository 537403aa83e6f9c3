/*
 * Gives Qt widgets the behaviour of VCL's common controls, turning Qt's signals and key events
 * into the On... handlers. TUpDown shares its position with the edit box beside it, whose text is
 * read back before a step. In TPageControl the page vector is the master and the tab bar is
 * rebuilt from it; sheets enter and leave that vector in their own constructor and destructor.
 * Lists and trees cast Qt's items to their own item types, so their items must be created through
 * AddItem and AddNode.
 */
#include "platform/vcl/ComCtrls.h"

#include "platform/vcl/StdCtrls.h"
#include "platform/win32/KeyMap.h"
#include "platform/win32/VirtualKeys.h"

#include <QKeyEvent>
#include <QToolButton>

// ---------------------------------------------------------------- TUpDown

namespace {
constexpr int kUpDownWidth = 17;
}

TUpDown::TUpDown(QWidget* parent) : QWidget(parent), TControl(this) {
  resize(kUpDownWidth, 21);
  pUp = new QToolButton(this);
  pDown = new QToolButton(this);
  pUp->setArrowType(Qt::UpArrow);
  pDown->setArrowType(Qt::DownArrow);
  // With auto-repeat a held arrow keeps emitting clicked, so each repeat runs Click and its
  // handler again.
  pUp->setAutoRepeat(true);
  pDown->setAutoRepeat(true);
  // Without this a click on an arrow would take the keyboard focus from the edit box.
  pUp->setFocusPolicy(Qt::NoFocus);
  pDown->setFocusPolicy(Qt::NoFocus);
  connect(pUp, &QToolButton::clicked, this, [this] { ol::vcl::runGuarded([this] { Click(btNext); }); });
  connect(pDown, &QToolButton::clicked, this, [this] { ol::vcl::runGuarded([this] { Click(btPrev); }); });
  // The resize above came before the arrows existed, so they are placed here.
  layoutArrows();
}

void TUpDown::layoutArrows() {
  // With an odd height the lower arrow gets the extra pixel: 21 splits into 10 and 11.
  const int h = height() / 2;
  pUp->setGeometry(0, 0, width(), h);
  pDown->setGeometry(0, h, width(), height() - h);
}

void TUpDown::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutArrows();
}

void TUpDown::SetAssociate(TEdit* edit) {
  pAssociate = edit;
  if (!edit) return;
  // Geometry is relative to the parent, so the two are fitted together only when they share one.
  // The control takes its width from the box's right end: a box at x 10, 100 wide, with a 17-pixel
  // control becomes 83 wide, and the control goes to x 93. Calling this again for the same box
  // narrows it again.
  if (edit->parentWidget() == parentWidget()) {
    const QRect g = edit->geometry();
    edit->setGeometry(g.x(), g.y(), std::max(0, g.width() - width()), g.height());
    setGeometry(g.x() + g.width() - width(), g.y(), width(), g.height());
  }
  showPosition();
}

TEdit* TUpDown::Associate() const { return pAssociate.data(); }

QString TUpDown::format(int v) const {
  if (!bThousands) return QString::number(v);
  // Widened before negating, because the lowest int has no positive counterpart. The sign is kept
  // out of the digits so that -123 does not become "-,123". Commas go in from the right, which
  // leaves the positions still to come unshifted: 1234567 becomes 1234,567 and then 1,234,567.
  QString digits = QString::number(v < 0 ? -static_cast<long long>(v) : v);
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
    digits.insert(i, QLatin1Char(','));
  return v < 0 ? QLatin1Char('-') + digits : digits;
}

// std::clamp needs its upper bound not below the lower one; while nMin is above nMax the result is
// nMin.
int TUpDown::clamp(int v) const { return std::clamp(v, nMin, std::max(nMin, nMax)); }

int TUpDown::Position() const {
  // Like the system control, take the box's text when it is a number in range.
  if (pAssociate) {
    // A typed number is adopted here, so this getter can change nPosition. "1,200" reads as 1200;
    // text that is no number or lies outside the range leaves the last position standing.
    QString t = pAssociate->Text().trimmed();
    t.remove(QLatin1Char(','));
    bool ok = false;
    const int v = t.toInt(&ok);
    if (ok && v >= nMin && v <= nMax) nPosition = v;
  }
  return nPosition;
}

void TUpDown::SetPosition(int position) {
  // Limited to 16 bits first, then to the range: 40000 becomes 32767 and then at most nMax. The
  // cast therefore cannot change the value.
  nPosition = clamp(static_cast<int16_t>(std::clamp(position, -32768, 32767)));
  showPosition();
}

void TUpDown::SetMin(int v) {
  nMin = static_cast<int16_t>(std::clamp(v, -32768, 32767));
  // The box is not rewritten here. If it still shows a number outside the new range, Position
  // ignores that text and returns the clamped value.
  nPosition = clamp(nPosition);
}

void TUpDown::SetMax(int v) {
  nMax = static_cast<int16_t>(std::clamp(v, -32768, 32767));
  nPosition = clamp(nPosition);
}

void TUpDown::SetThousands(bool on) {
  bThousands = on;
  showPosition();
}

void TUpDown::showPosition() {
  if (pAssociate) pAssociate->SetText(format(nPosition));
}

void TUpDown::step(TUDBtnType button) {
  // Starts from Position(), so a number just typed into the box counts.
  const int current = Position();
  int next = button == btNext ? current + nIncrement : current - nIncrement;
  // Wrapping goes to the opposite end and drops the overshoot. With a range of 0 to 100 and an
  // increment of 5, going up from 98 gives 0 with wrapping and 100 without.
  if (next > nMax) next = bWrap ? nMin : nMax;
  if (next < nMin) next = bWrap ? nMax : nMin;
  if (next != current) {
    nPosition = next;
    showPosition();
  }
}

void TUpDown::Click(TUDBtnType button) {
  // The step comes first so that the handler sees the new position. The handler also runs when the
  // position was already at its end and did not move.
  step(button);
  if (OnClick) OnClick(this, button);
}

// ---------------------------------------------------------------- Shortcuts

namespace {
// What the hot-key control shows: "Ctrl + Shift + A", as the system's
// control spells a combination (the menus' text is ShortCutToText).
QString hotKeyText(TShortCut shortCut) {
  if (shortCut == scNone) return {};
  QString out;
  if (shortCut & scCtrl) out += QStringLiteral("Ctrl + ");
  if (shortCut & scShift) out += QStringLiteral("Shift + ");
  if (shortCut & scAlt) out += QStringLiteral("Alt + ");
  // The low byte holds the virtual-key code; the modifier flags lie above it.
  return out + ol::keys::vkName(shortCut & 0xFF);
}
} // namespace

// ---------------------------------------------------------------- THotKey

THotKey::THotKey(QWidget* parent) : QLineEdit(parent), TControl(this) {
  resize(121, 19);
  setReadOnly(true);
  setContextMenuPolicy(Qt::NoContextMenu);
  setText(QStringLiteral("None"));
}

// Does not fire OnChange; keyPressEvent does that itself after a change by the user.
void THotKey::SetHotKey(TShortCut value) {
  nHotKey = value;
  setText(value ? hotKeyText(value) : QStringLiteral("None"));
}

// The flags in nInvalidKeys stand for exact combinations, so refusing Shift alone does not refuse
// Ctrl + Shift. A refused combination is replaced by nModifiers, not added to it: with hcNone
// refused and nModifiers set to Ctrl and Alt, a plain A becomes Ctrl + Alt + A.
TShortCut THotKey::Apply(int vk, TShortCut modifiers) const {
  modifiers &= (scShift | scCtrl | scAlt);
  unsigned combination = 0;
  switch (modifiers) {
  case 0:
    combination = hcNone;
    break;
  case scShift:
    combination = hcShift;
    break;
  case scCtrl:
    combination = hcCtrl;
    break;
  case scAlt:
    combination = hcAlt;
    break;
  case scShift | scCtrl:
    combination = hcShiftCtrl;
    break;
  case scShift | scAlt:
    combination = hcShiftAlt;
    break;
  case scCtrl | scAlt:
    combination = hcCtrlAlt;
    break;
  // After the mask above, all three modifiers together is the one case left.
  default:
    combination = hcShiftCtrlAlt;
    break;
  }
  if (nInvalidKeys & combination) modifiers = nModifiers;
  return ShortCut(vk, modifiers);
}

void THotKey::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers qm = event->modifiers();
  TShortCut modifiers = 0;
  if (qm & Qt::ShiftModifier) modifiers |= scShift;
  if (qm & Qt::ControlModifier) modifiers |= scCtrl;
  if (qm & Qt::AltModifier) modifiers |= scAlt;
  const int key = event->key();
  if (modifiers == 0 && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
    QLineEdit::keyPressEvent(event); // focus moves on
    return;
  }
  // Accepted even when the key is then ignored, so that it does not travel on to the parent
  // widget.
  event->accept();
  if (key == Qt::Key_Print || key == Qt::Key_SysReq) return;
  // These two clear the hot key when pressed alone; with a modifier they go on to Apply and can be
  // recorded.
  if (modifiers == 0 && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
    if (nHotKey != 0) {
      SetHotKey(0);
      fireFromUser(OnChange);
    }
    return;
  }
  // Qt gives a digit the same key code on the keypad and in the top row, so the keypad flag is
  // passed along.
  const int vk = ol::keys::vkFromQtKey(key, qm & Qt::KeypadModifier);
  if (vk == 0) return; // a modifier alone, or a key without a virtual-key code
  const TShortCut value = Apply(vk, modifiers);
  // A held key repeats with the same value, so OnChange fires once.
  if (value == nHotKey) return;
  SetHotKey(value);
  fireFromUser(OnChange);
}

// ---------------------------------------------------------------- TListView

void TListItem::AddSubItem(const QString& text) {
  vSubItems << text;
  sync();
}

// Going from three sub-items to one blanks columns 2 and 3; sync writes just the sub-items present
// and would leave the old text there.
void TListItem::SetSubItems(const QStringList& items) {
  // The cells of sub-items that go are emptied.
  for (qsizetype i = items.size(); i < vSubItems.size(); ++i)
    setText(static_cast<int>(i) + 1, QString());
  vSubItems = items;
  sync();
}

void TListItem::sync() {
  // Column 0 is the item's own caption, so sub-item 0 goes to column 1.
  for (int i = 0; i < vSubItems.size(); ++i)
    setText(i + 1, vSubItems[i]);
}

int TListItem::Index() const {
  QTreeWidget* view = treeWidget();
  // Looked up on each call, so it stays right after other items come or go; -1 when the item is in
  // no view.
  return view ? view->indexOfTopLevelItem(const_cast<TListItem*>(this)) : -1;
}

TListView::TListView(QWidget* parent) : QTreeWidget(parent), TControl(this) {
  resize(250, 150);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setColumnCount(1);
  setHeaderLabels({QString()});
}

void TListView::AddColumn(const QString& caption, int width) {
  vColumns << caption;
  // The first call takes over the unnamed column made by the constructor. The column must exist
  // before its width is set below.
  setColumnCount(static_cast<int>(vColumns.size()));
  setHeaderLabels(vColumns);
  setColumnWidth(static_cast<int>(vColumns.size()) - 1, width);
}

// An index out of range gives null.
TListItem* TListView::Item(int index) const { return static_cast<TListItem*>(topLevelItem(index)); }

TListItem* TListView::AddItem() {
  auto* item = new TListItem;
  // The view owns the item from here on.
  addTopLevelItem(item);
  return item;
}

int TListView::ItemIndex() const {
  // Goes by the selection, not by Qt's current item, which can exist without being selected.
  const auto selected = selectedItems();
  return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first());
}

void TListView::SetItemIndex(int index) {
  // An index out of range, such as -1, leaves nothing selected.
  clearSelection();
  if (QTreeWidgetItem* item = topLevelItem(index)) {
    item->setSelected(true);
    setCurrentItem(item);
  }
}

TListItem* TListView::Selected() const {
  const auto selected = selectedItems();
  return selected.isEmpty() ? nullptr : static_cast<TListItem*>(selected.first());
}

// ---------------------------------------------------------------- TProgressBar

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent), TControl(this) {
  resize(150, 16);
  setRange(0, 100);
  setValue(0);
  setTextVisible(false);
}

// QProgressBar ignores a value outside its range, so it is clamped to move the bar to the nearer
// end.
void TProgressBar::SetPosition(int v) { setValue(std::clamp(v, minimum(), std::max(minimum(), maximum()))); }

// ---------------------------------------------------------------- TTreeView

void TTreeNode::Delete() {
  // The node is unlinked first and then freed with its children; pointers to it or to its
  // descendants are invalid afterwards.
  if (QTreeWidgetItem* p = parent())
    p->removeChild(this);
  else if (QTreeWidget* view = treeWidget())
    view->takeTopLevelItem(view->indexOfTopLevelItem(this));
  delete this;
}

TTreeView::TTreeView(QWidget* parent) : QTreeWidget(parent), TControl(this) {
  resize(121, 97);
  setColumnCount(1);
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QTreeWidget::itemClicked, this, [this] { fireFromUser(OnClick); });
  // Qt emits this for changes made by code too, such as SetSelected.
  connect(this, &QTreeWidget::currentItemChanged, this, [this] { fireFromUser(OnChange); });
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { collapsing(item); });
}

void TTreeView::collapsing(QTreeWidgetItem* item) {
  if (bRestoring || !OnCollapsing) return;
  // A handler that leaves this alone permits the collapse. One that refuses must keep the node
  // alive, since it is expanded again below.
  bool allow = true;
  auto* node = static_cast<TTreeNode*>(item);
  ol::vcl::runGuarded([&] { OnCollapsing(this, node, allow); });
  if (allow) return;
  // Qt tells after the fact: a refused collapse is undone at once.
  bRestoring = true;
  item->setExpanded(true);
  bRestoring = false;
}

TTreeNode* TTreeView::AddNode(TTreeNode* parent, const QString& text, int imageIndex) {
  auto* node = new TTreeNode;
  // Filled in before it joins the view, so no item-changed signal goes out for it.
  node->SetText(text);
  node->SetImageIndex(imageIndex);
  if (parent)
    parent->addChild(node);
  else
    addTopLevelItem(node);
  return node;
}

namespace {
// Depth first, a node before its children, which is the order of a fully expanded tree.
void collectNodes(QTreeWidgetItem* item, std::vector<TTreeNode*>& out) {
  out.push_back(static_cast<TTreeNode*>(item));
  for (int i = 0; i < item->childCount(); ++i)
    collectNodes(item->child(i), out);
}
} // namespace

// The result is a snapshot: deleting a node leaves its pointer and those of its descendants
// dangling in it.
std::vector<TTreeNode*> TTreeView::Items() const {
  std::vector<TTreeNode*> out;
  for (int i = 0; i < topLevelItemCount(); ++i)
    collectNodes(topLevelItem(i), out);
  return out;
}

TTreeNode* TTreeView::FindNode(const QString& text) const {
  // The first exact match in tree order wins; case counts.
  for (TTreeNode* node : Items())
    if (node->Text() == text) return node;
  return nullptr;
}

TTreeNode* TTreeView::Selected() const { return static_cast<TTreeNode*>(currentItem()); }

void TTreeView::SetSelected(TTreeNode* node) {
  setCurrentItem(node);
  if (node) node->setSelected(true);
}

void TTreeView::SetReadOnly(bool on) {
  bReadOnly = on;
  setEditTriggers(on ? QAbstractItemView::NoEditTriggers : QAbstractItemView::EditKeyPressed);
}

// ---------------------------------------------------------------- TPageControl

TPageControl::TPageControl(QWidget* parent) : QWidget(parent), TControl(this) {
  resize(289, 193);
  pTabs = new QTabBar(this);
  pTabs->setObjectName(QStringLiteral("tabs"));
  pTabs->setDrawBase(false);
  pTabs->setExpanding(false);
  connect(pTabs, &QTabBar::currentChanged, this, [this](int index) {
    // syncTabs changes the bar's current tab, for instance when the first tab is added, and Qt
    // reports that like a click. Without this test it would re-enter SetActivePageIndex and fire
    // OnChange.
    if (bSyncing) return;
    SetActivePageIndex(index);
    fireFromUser(OnChange);
  });
  layoutPages();
}

// With the back pointer cleared, a sheet's destructor skips removePage, which would otherwise use
// vPages after its destruction.
TPageControl::~TPageControl() {
  // The pages go with the widget's children, after this object's members.
  for (TTabSheet* page : vPages)
    page->pPageControl = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
  return index >= 0 && index < PageCount() ? vPages[static_cast<size_t>(index)] : nullptr;
}

void TPageControl::SetActivePageIndex(int index) {
  // An index out of range becomes -1, which hides all pages. OnChange is not fired from here.
  nActive = index >= 0 && index < PageCount() ? index : -1;
  for (int i = 0; i < PageCount(); ++i)
    vPages[static_cast<size_t>(i)]->setVisible(i == nActive);
  syncTabs();
}

void TPageControl::addPage(TTabSheet* page) {
  vPages.push_back(page);
  // The first page becomes the active one. A later page is hidden explicitly, because Qt would
  // otherwise show it together with its parent.
  syncTabs();
  if (nActive < 0)
    SetActivePageIndex(0);
  else
    page->setVisible(false);
  layoutPages();
}

void TPageControl::removePage(TTabSheet* page) {
  const auto it = std::find(vPages.begin(), vPages.end(), page);
  if (it == vPages.end()) return;
  const int index = static_cast<int>(it - vPages.begin());
  // Erased before SetActivePageIndex runs, so the sheet being destroyed is no longer touched.
  vPages.erase(it);
  // Keeps the same page active where possible: with page 2 of 0 to 2 active, removing page 0 makes
  // it page 1. If the active page itself goes, the next one takes its place, or the new last one;
  // removing the sole page gives -1.
  if (nActive >= PageCount())
    nActive = PageCount() - 1;
  else if (index < nActive)
    --nActive;
  SetActivePageIndex(nActive);
}

void TPageControl::syncTabs() {
  bSyncing = true;
  // Tabs carry nothing but their text, so it is enough to match the count at the end and then
  // rewrite the captions.
  while (pTabs->count() > PageCount())
    pTabs->removeTab(pTabs->count() - 1);
  while (pTabs->count() < PageCount())
    pTabs->addTab(QString());
  for (int i = 0; i < PageCount(); ++i)
    pTabs->setTabText(i, vPages[static_cast<size_t>(i)]->Caption());
  pTabs->setCurrentIndex(nActive);
  bSyncing = false;
}

void TPageControl::layoutPages() {
  // Pages sit 4 pixels in from the sides, hence width less 8. The lower bound of 0 covers a
  // control smaller than its margins.
  pTabs->setGeometry(0, 0, width(), TabHeight);
  for (TTabSheet* page : vPages)
    page->setGeometry(4, TabHeight + 4, std::max(0, width() - 8), std::max(0, height() - TabHeight - 8));
}

void TPageControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPages();
}

TTabSheet::TTabSheet(TPageControl* pageControl) : QWidget(pageControl), TControl(this), pPageControl(pageControl) {
  // Runs when strCaption is already constructed, because addPage reads the caption; the tab stays
  // blank until SetCaption.
  if (pPageControl) pPageControl->addPage(this);
}

TTabSheet::~TTabSheet() {
  // Covers a sheet deleted before its page control.
  if (pPageControl) pPageControl->removePage(this);
}

void TTabSheet::SetCaption(const QString& caption) {
  strCaption = caption;
  if (pPageControl) pPageControl->syncTabs();
}

int TTabSheet::PageIndex() const {
  if (!pPageControl) return -1;
  const auto& pages = pPageControl->vPages;
  // The position in the vector is also the tab's index, as syncTabs keeps the two in step.
  const auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}
