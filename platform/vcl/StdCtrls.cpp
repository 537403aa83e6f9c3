/*
 * Gives Qt widgets the events and property rules of VCL controls. User actions arrive as Qt
 * signals or overridden event functions and go on through fireFromUser, while setters called by
 * the program either call fire themselves or stay silent. Where Qt would emit the same signal for
 * both, a setter raises bSetting or blocks signals around the Qt call, so that a change is not
 * reported twice or taken for the user's. Some controls also replace Qt's painting, sizing or hit
 * testing.
 */
#include "platform/vcl/StdCtrls.h"

#include "platform/ui/Seams.h"
#include "platform/vcl/Forms.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QMouseEvent>

#include <algorithm>

// ---------------------------------------------------------------- TEdit

TEdit::TEdit(QWidget* parent) : QLineEdit(parent), TCustomEdit(this) {
  resize(121, 21);
  // textEdited comes from the user only; SetText fires OnChange itself.
  connect(this, &QLineEdit::textEdited, this, [this] { fireFromUser(OnChange); });
}

void TEdit::SetText(const QString& value) {
  // An unchanged text fires nothing and keeps the cursor and undo history, which setText would
  // reset.
  if (value == text()) return;
  setText(value);
  fire(OnChange);
}

// ---------------------------------------------------------------- TMemo

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent), TCustomEdit(this) {
  resize(185, 89);
  // Unlike QLineEdit's textEdited, textChanged also comes for changes by the program, so bSetting
  // has to tell the two apart.
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!bSetting) fireFromUser(OnChange);
  });
}

QString TMemo::Text() const { return ol::vcl::toCrLf(toPlainText()); }

void TMemo::SetText(const QString& value) {
  // Converted first so that like is compared with like: "a\r\nb" equals a shown "a\nb" and fires
  // nothing.
  const QString plain = ol::vcl::fromCrLf(value);
  if (plain == toPlainText()) return;
  bSetting = true;
  setPlainText(plain);
  bSetting = false;
  fire(OnChange);
}

// ---------------------------------------------------------------- TButton

TButton::TButton(QWidget* parent) : QPushButton(parent), TControl(this) {
  resize(75, 25);
  // Qt makes push buttons in a dialog auto-default, which would let a merely focused button take
  // over Enter from the one chosen with SetDefault.
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this] {
    // Set before the event, so the OnClick handler finds the result in place and can still change
    // it.
    if (TForm* form = GetParentForm(this)) form->SetModalResult(nModalResult);
    fireFromUser(OnClick);
  });
}

void TButton::SetDefault(bool on) {
  bDefault = on;
  setDefault(on);
}

// Repeats the steps of the clicked handler without emitting the signal, which would run them a
// second time.
void TButton::Click() {
  if (TForm* form = GetParentForm(this)) form->SetModalResult(nModalResult);
  fire(OnClick);
}

// ---------------------------------------------------------------- TCheckBox

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent), TControl(this) {
  resize(97, 17);
  connect(this, &QCheckBox::toggled, this, [this] {
    if (!bSetting) fireFromUser(OnClick);
  });
}

void TCheckBox::SetChecked(bool on) {
  if (on == isChecked()) return;
  // setChecked emits toggled before it returns; the flag silences that, and the single event
  // follows below.
  bSetting = true;
  setChecked(on);
  bSetting = false;
  fire(OnClick);
}

void TCheckBox::SetWordWrap(bool on) {
  if (bWordWrap == on) return;
  bWordWrap = on;
  // The preferred height now depends on the width, or no longer does, so a layout must ask again.
  updateGeometry();
  update();
}

int TCheckBox::captionLeft() const {
  return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
         style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

namespace {
// Shared by measuring and painting, so that lines break at the same places in both. With
// TextShowMnemonic an "&" is an underline mark and takes no width.
constexpr int kWrapFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
}

// The caption wraps in what the indicator leaves: at width 100 with a caption start of 19, in 81
// pixels. If its lines measure 28 and the indicator 13, the answer is 28. The 1 << 20 is a height
// no caption reaches, and the width is kept at 1 or more for very narrow controls.
int TCheckBox::heightForWidth(int width) const {
  if (!bWordWrap) return QCheckBox::heightForWidth(width);
  const QRect text =
      fontMetrics().boundingRect(QRect(0, 0, std::max(1, width - captionLeft()), 1 << 20), kWrapFlags, this->text());
  return std::max(text.height(), style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this));
}

void TCheckBox::paintEvent(QPaintEvent* event) {
  if (!bWordWrap) return QCheckBox::paintEvent(event);
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  const QFontMetrics fm = fontMetrics();
  const int left = captionLeft();
  // Measured as in heightForWidth, so a control given that height shows every line.
  const QRect bounds = fm.boundingRect(QRect(0, 0, std::max(1, width() - left), 1 << 20), kWrapFlags, caption);
  // The caption's lines centred as one block, the box beside the first.
  const QRect textRect(left, std::max(0, (height() - bounds.height()) / 2), width() - left, bounds.height());
  const int boxWidth = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
  const int boxHeight = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
  // Centres the box on the first line, not on the block: in a height of 40 with a caption 30 high
  // the text starts at 5, and with a font height of 15 and a box of 13 the box starts at 6.
  option.rect = QRect(0, textRect.top() + (fm.height() - boxHeight) / 2, boxWidth, boxHeight);
  option.text.clear();
  painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, option);
  style()->drawItemText(&painter, textRect, kWrapFlags, palette(), isEnabled(), caption, QPalette::WindowText);
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = textRect.adjusted(-1, 0, 1, 0);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

bool TCheckBox::hitButton(const QPoint& pos) const {
  return bWordWrap ? rect().contains(pos) : QCheckBox::hitButton(pos);
}

// ---------------------------------------------------------------- TRadioButton

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent), TControl(this) {
  resize(113, 17);
  // Siblings unchecked by the exclusion get no event; a click on a button
  // already checked changes nothing and fires nothing.
  connect(this, &QRadioButton::toggled, this, [this](bool checked) {
    // The flag belongs to this button only; siblings that the exclusion unchecks are filtered out
    // by the test of checked.
    if (checked && !bSetting) fireFromUser(OnClick);
  });
}

void TRadioButton::SetChecked(bool on) {
  if (on == isChecked()) return;
  bSetting = true;
  if (on) {
    setChecked(true);
  } else {
    // Qt refuses to uncheck the checked button of an exclusive group.
    setAutoExclusive(false);
    setChecked(false);
    // Exclusion must come back on, or this button would stay checked beside a sibling chosen
    // later.
    setAutoExclusive(true);
  }
  bSetting = false;
  if (on) fire(OnClick);
}

// ---------------------------------------------------------------- TComboBox

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent), TControl(this) {
  resize(145, 21);
  // The list holds what the program put there; Enter in the edit part adds
  // nothing to it.
  setInsertPolicy(QComboBox::NoInsert);
  // A new QComboBox is not editable, so this call creates the edit part and connects it.
  SetStyle(csDropDown);
  // Qt emits activated for choices by the user only, even when the same item is chosen again.
  connect(this, qOverload<int>(&QComboBox::activated), this, [this] { fireFromUser(OnChange); });
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  nStyle = style;
  const bool editable = style == csDropDown || style == csSimple;
  // Going from csDropDown to csSimple keeps the edit part; connecting it again would fire OnChange
  // twice for each keystroke.
  if (editable == isEditable()) return;
  setEditable(editable);
  // Each switch to editable creates a new line edit, so it needs a new connection; the old one
  // went with its line edit.
  if (editable) connect(lineEdit(), &QLineEdit::textEdited, this, [this] { fireFromUser(OnChange); });
}

QStringList TComboBox::Items() const {
  QStringList out;
  for (int i = 0; i < count(); ++i)
    out << itemText(i);
  return out;
}

void TComboBox::SetItems(const QStringList& items) {
  // Saved first, because emptying the list and selecting nothing also empties the edit part.
  const QString keep = isEditable() ? currentText() : QString();
  QSignalBlocker block(this);
  clear();
  addItems(items);
  // Qt selects the first item added to an empty combo box; this undoes it. The text is restored
  // afterwards, as index -1 clears it.
  setCurrentIndex(-1);
  if (isEditable()) setEditText(keep);
}

void TComboBox::ClearItems() {
  QSignalBlocker block(this);
  clear();
}

// Answers the first match regardless of case, unlike TListBox::IndexOfItem, which compares
// exactly.
int TComboBox::IndexOfItem(const QString& item) const {
  for (int i = 0; i < count(); ++i)
    if (QString::compare(itemText(i), item, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void TComboBox::SetItemIndex(int index) {
  QSignalBlocker block(this);
  setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

void TComboBox::SetText(const QString& text) {
  QSignalBlocker block(this);
  if (isEditable()) {
    setEditText(text);
  } else {
    // A list-only combo box can show an item's text only.
    setCurrentIndex(findText(text, Qt::MatchFixedString));
  }
}

void TComboBox::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  // Focus coming back from the closing drop-down list is not an entry, as its opening was not an
  // exit.
  if (event->reason() != Qt::PopupFocusReason) fireFromUser(OnEnter);
}

void TComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // The drop-down list takes the focus while it is open: the box is not left.
  if (event->reason() != Qt::PopupFocusReason) fireFromUser(OnExit);
}

// ---------------------------------------------------------------- TLabel

TLabel::TLabel(QWidget* parent) : QLabel(parent), TControl(this) {
  setTextFormat(Qt::PlainText);
  resize(31, 13);
}

void TLabel::SetCaption(const QString& caption) {
  // Kept as given, so Caption() returns the original line breaks and not the converted ones shown.
  strCaption = caption;
  QString shown = caption;
  // The pair must be replaced before the single CR, or "a\r\nb" would become two line breaks.
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  setText(shown);
  fit();
}

void TLabel::SetAutoSize(bool on) {
  bAutoSize = on;
  fit();
}

void TLabel::SetWordWrap(bool on) {
  setWordWrap(on);
  fit();
}

// A wrapped label keeps its width and changes only its height; an unwrapped one takes the size of
// its text. Set the width of a wrapped label before its caption, since a later resize does not fit
// it again.
void TLabel::fit() {
  if (!bAutoSize) return;
  if (wordWrap())
    resize(width(), heightForWidth(width()));
  else
    resize(sizeHint());
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A press dragged off the label and released outside is no click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) fireFromUser(OnClick);
}

TLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top) {
  auto* l = makeControl<TLabel>(parent, name, left, top);
  l->SetCaption(caption);
  return l;
}

// ---------------------------------------------------------------- TGroupBox

TGroupBox::TGroupBox(QWidget* parent) : QGroupBox(parent), TControl(this) { resize(185, 105); }

std::pair<TButton*, TButton*> makeOkCancelButtons(QWidget* form, const QString& okName, int left, int top) {
  auto* ok = makeControl<TButton>(form, okName, left, top, 75, 25);
  ok->SetCaption(QStringLiteral("OK"));
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  // 81 is the button width of 75 plus a gap of 6: with left at 100, Cancel starts at 181.
  auto* cancel = makeControl<TButton>(form, QStringLiteral("btnCancel"), left + 81, top, 75, 25);
  cancel->SetCaption(QStringLiteral("Cancel"));
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  return {ok, cancel};
}

// ---------------------------------------------------------------- TListBox

TListBox::TListBox(QWidget* parent) : QListWidget(parent), TControl(this) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Lets Qt measure one row and use its height for all, so rows must not differ in height.
  setUniformItemSizes(true);
}

void TListBox::SetSorted(bool on) {
  if (bSorted == on) return;
  bSorted = on;
  // Adding the items again puts each in its place, but drops the selection. Turning sorting off
  // leaves the order as it is.
  if (on) SetItems(Items());
}

QStringList TListBox::Items() const {
  QStringList out;
  for (int i = 0; i < count(); ++i)
    out << item(i)->text();
  return out;
}

int TListBox::AddItem(const QString& text) {
  int at = count();
  if (bSorted) {
    // After the last item that does not sort behind it.
    at = 0;
    // Relies on the items being in order already. Adding "b" to "A", "B", "C" passes "A" and the
    // equal "B", stops at "C" and gives index 2, so equal texts keep the order of adding.
    while (at < count() && QString::compare(item(at)->text(), text, Qt::CaseInsensitive) <= 0)
      ++at;
  }
  insertItem(at, text);
  return at;
}

void TListBox::SetItems(const QStringList& items) {
  clear();
  for (const QString& text : items)
    AddItem(text);
}

void TListBox::DeleteItem(int index) {
  // takeItem hands the item over to the caller, who must delete it.
  if (index >= 0 && index < count()) delete takeItem(index);
}

int TListBox::IndexOfItem(const QString& text) const {
  for (int i = 0; i < count(); ++i)
    if (item(i)->text() == text) return i;
  return -1;
}

QString TListBox::ItemText(int index) const {
  return index >= 0 && index < count() ? item(index)->text() : QString();
}

int TListBox::ItemIndex() const {
  // Asks for the selection and not the current row, because Qt can have a current item that is not
  // selected.
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : row(selected.first());
}

void TListBox::SetItemIndex(int index) {
  const QSignalBlocker block(this);
  if (index < 0 || index >= count()) {
    clearSelection();
    // Clearing the selection alone would leave the current row where it was.
    setCurrentRow(-1);
    return;
  }
  setCurrentRow(index);
  // Makes sure of the selection when the row was already current but not selected.
  item(index)->setSelected(true);
}

int TListBox::ItemAtPos(QPoint p, bool existingOnly) const {
  if (QListWidgetItem* hit = itemAt(p)) return row(hit);
  return existingOnly ? -1 : count();
}

void TListBox::mousePressEvent(QMouseEvent* event) {
  // Only the left button selects; the right button's handler selects itself.
  if (event->button() == Qt::LeftButton) QListWidget::mousePressEvent(event);
  // Fired after Qt has handled a left press, so the handler sees the new ItemIndex.
  ol::vcl::fireMouse(OnMouseDown, this, event);
}

void TListBox::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  // Also fires when the item was selected before; a release on the empty area does not.
  if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint())) fireFromUser(OnClick);
}

void TListBox::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Keys without a character, such as the arrows, have an empty text and skip the handler.
  if (OnKeyPress && text.size() == 1) {
    QChar key = text.at(0);
    ol::vcl::runGuarded([&] { OnKeyPress(this, key); });
    // The handler gets the key by reference and swallows it by setting it to the null character;
    // the list then never sees it.
    if (key.isNull()) return;
  }
  const int before = ItemIndex(), rowBefore = currentRow();
  QListWidget::keyPressEvent(event);
  // The item a key moved to is the chosen one; a key that moved nothing (a
  // Ctrl held for the next) leaves the item the list's focus marks unchosen.
  if (currentRow() >= 0 && currentRow() != rowBefore && !currentItem()->isSelected())
    currentItem()->setSelected(true);
  // Down from item 1 to 2 fires; Down on the last item changes nothing and stays silent, as does a
  // key that leaves nothing selected.
  if (ItemIndex() != before && ItemIndex() >= 0) fireFromUser(OnClick);
}
