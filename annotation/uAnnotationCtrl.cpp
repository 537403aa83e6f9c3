#include "annotation/uAnnotationCtrl.h"

#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr TColor kDefaultSelectionColor = 0xC0DCC0; // money green
constexpr int kDefaultFontSize = 12;
// 15 points at 96 dpi.
constexpr int kFurtherLinesIndent = 20;

// Shared by every note: whether a change is being handled.
bool changeBeingHandled = false;

QWidget* option(const char* name) { return TRegistryOptions::findControl(QLatin1String(name), liveOptionsForm()); }

TColor selectionColor() {
  QWidget* c = option("clrAnnotationCtlSelectionColor");
  return c ? static_cast<TColor>(TRegistryOptions::getControlValue(c)) : kDefaultSelectionColor;
}

int noteFontSize() {
  QWidget* c = option("spnAnnotationCtlFontSize");
  const int size = c ? TRegistryOptions::getControlValue(c) : 0;
  return size > 0 ? size : kDefaultFontSize;
}

QString firstLineFont() {
  QWidget* c = option("edtFontName");
  const QString name = c ? TRegistryOptions::getControlText(c) : QString();
  return name.isEmpty() ? QStringLiteral("Arial") : name;
}

QString furtherLinesFont() {
  QWidget* c = option("cmbAnnotationCtlFont");
  const QString name = c ? TRegistryOptions::getControlText(c) : QString();
  return name.isEmpty() ? firstLineFont() : name;
}

// The first line: bold in the first font; the further lines regular in the
// second.
QTextCharFormat noteCharFormat(bool firstLine, int size) {
  QTextCharFormat f;
  f.setFontFamilies({firstLine ? firstLineFont() : furtherLinesFont()});
  f.setFontPointSize(size);
  f.setFontWeight(firstLine ? QFont::Bold : QFont::Normal);
  return f;
}

} // namespace

TAnnotationCtrl::TAnnotationCtrl(QWidget* owner, int number, TAnnotationCtrlHost* form)
    : TRichEdit(owner), nId(number), pAnnotationsForm(form) {
  setVisible(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(false);
  // The program keeps the prefix; the editor's own history would undo it.
  setUndoRedoEnabled(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  document()->setDocumentMargin(2);
  setBackground(clWhite);
  nLastLength = 0;
  bFormatting = false;
  bSilent = false;
  OnChange = [this](TObject*) { onTextChanged(); };
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this](const QSizeF& size) { ol::vcl::runGuarded([&] { onSizeRequested(size); }); });

  pbDragHandle = new TPaintBox(owner);
  pbDragHandle->SetName(QStringLiteral("pbDragHandle"));
  pbDragHandle->Tag = kGripTag;
  pbDragHandle->setCursor(Qt::PointingHandCursor);
  pbDragHandle->setVisible(false);
  pbDragHandle->OnPaint = [this](TObject*) { paintGrip(); };
  pbDragHandle->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
    SetFocus();
    pbDragHandle->BeginDrag(false, 10);
  };
  pbDragHandle->OnDragOver = [this](TObject*, TObject* Source, int, int, TDragState, bool& Accept) {
    TControl* dragged = asControl(Source);
    if (!dragged || dragged->Tag != kGripTag) return;
    Accept = qobject_cast<TPaintBox*>(Source) != nullptr;
    if (Accept) paintDragHandle(true);
    if (pAnnotationsForm) pAnnotationsForm->clearDropHighlights(this);
  };
  pbDragHandle->OnDragDrop = [this](TObject*, TObject* Source, int, int) {
    TControl* dragged = asControl(Source);
    if (!dragged || dragged->Tag != kGripTag || !pAnnotationsForm) return;
    pAnnotationsForm->clearDropHighlights(nullptr);
    if (Source == pbDragHandle) return;
    TAnnotationCtrl* pCurCtrl = pAnnotationsForm->getSelectedEdit();
    // clang-format off
    OL_ASSERT(pCurCtrl!=NULL, "uAnnotationCtrl");
    // clang-format on
    pAnnotationsForm->moveEditBefore(this, pCurCtrl);
  };
  // A drag that ends anywhere leaves no grip lit.
  pbDragHandle->OnEndDrag = [this](TObject*, TObject*, int, int) {
    if (pAnnotationsForm) pAnnotationsForm->clearDropHighlights(nullptr);
  };
}

TAnnotationCtrl::~TAnnotationCtrl() {
  OnChange = nullptr;
  delete pbDragHandle;
}

QString TAnnotationCtrl::getPrefix() const { return QString::number(nId) + QStringLiteral(". "); }

void TAnnotationCtrl::setNumber(int n) {
  ++nUpdating;
  const QTextCursor before = textCursor();
  const int oldPrefix = getPrefixLength();
  const int anchor = before.anchor(), position = before.position();
  const bool wasSilent = bSilent;
  bSilent = true;
  const QString note = getNoteText();
  const int from = std::exchange(nId, n);
  if (pAnnotationsForm) pAnnotationsForm->onEditNumberChanged(from, n);
  setTextSilently(getPrefix() + note);
  applyFormatting();
  // The selection stays on the same characters of the note.
  const int shift = getPrefixLength() - oldPrefix;
  const int last = document()->characterCount() - 1;
  QTextCursor after(document());
  after.setPosition(std::clamp(anchor + (anchor >= oldPrefix ? shift : 0), 0, last));
  after.setPosition(std::clamp(position + (position >= oldPrefix ? shift : 0), 0, last), QTextCursor::KeepAnchor);
  setTextCursor(after);
  bSilent = wasSilent;
  --nUpdating;
}

void TAnnotationCtrl::setNoteText(const QString& text) { setTextSilently(getPrefix() + text); }

void TAnnotationCtrl::setTextSilently(const QString& text) {
  const bool wasSilent = bSilent;
  bSilent = true;
  const bool blocked = blockSignals(true);
  SetText(text);
  blockSignals(blocked);
  lastSeenText = Text();
  bSilent = wasSilent;
  applyFormatting();
  // Laid out now: the size request follows at once, not at the next paint.
  (void)document()->size();
}

QString TAnnotationCtrl::getNoteText() const { return Text().mid(getPrefixLength()); }

// ---------------------------------------------------------------- look

void TAnnotationCtrl::setBackground(TColor color) {
  nBackground = color;
  QPalette p = palette();
  p.setColor(QPalette::Base, ol::vcl::toQColor(color));
  setPalette(p);
  if (pbDragHandle) pbDragHandle->update();
}

void TAnnotationCtrl::updateAppearance() {
  setBackground(hasFocus() ? selectionColor() : clWhite);
  ++nUpdating;
  applyFormatting();
  --nUpdating;
}

void TAnnotationCtrl::applyFormatting() {
  if (bFormatting || !parentWidget() || !parentWidget()->parentWidget()) return;
  const bool wasSilent = bSilent;
  bSilent = true;
  bFormatting = true;
  const QTextCursor kept = textCursor();
  const bool blocked = blockSignals(true);
  const int size = noteFontSize();

  // The first line (its paragraph) and the rest, each with its indent and
  // its font.
  auto format = [size](QTextCursor range, bool firstLine) {
    QTextBlockFormat indent;
    indent.setTextIndent(firstLine ? 0 : kFurtherLinesIndent);
    range.mergeBlockFormat(indent);
    range.mergeCharFormat(noteCharFormat(firstLine, size));
  };
  QTextCursor first(document());
  first.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  format(first, true);
  QTextBlock second = document()->firstBlock().next();
  if (second.isValid()) {
    QTextCursor rest(document());
    rest.setPosition(second.position());
    rest.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    format(rest, false);
  }
  // What the user types next takes the format of where the caret is.
  setTextCursor(kept);
  QTextCharFormat typing = kept.charFormat();
  typing.merge(noteCharFormat(kept.block() == document()->firstBlock(), size));
  setCurrentCharFormat(typing);
  blockSignals(blocked);
  bFormatting = false;
  bSilent = wasSilent;
  if (nUpdating == 0) update();
}

void TAnnotationCtrl::setGripColor(TColor color) {
  nGripColor = color;
  if (pbDragHandle) pbDragHandle->update();
}

void TAnnotationCtrl::paintDragHandle(bool bHighlighted) {
  if (bGripHighlighted == bHighlighted) return;
  bGripHighlighted = bHighlighted;
  pbDragHandle->update();
}

void TAnnotationCtrl::paintGrip() {
  TCanvas* c = pbDragHandle->Canvas();
  c->Brush->SetStyle(bsSolid);
  c->Brush->SetColor(nBackground);
  c->FillRect(TRect(0, 0, pbDragHandle->width(), pbDragHandle->height()));
  c->Pen->SetStyle(psSolid);
  c->Pen->SetWidth(1);
  c->Pen->SetColor(clBlack);
  c->Brush->SetColor(bGripHighlighted ? TColor(0x00FFFF) : nGripColor);
  c->Polygon({TPoint(5, 10), TPoint(10, 5), TPoint(15, 10), TPoint(10, 15)});
}

void TAnnotationCtrl::setVisible(bool visible) {
  TRichEdit::setVisible(visible);
  if (pbDragHandle) pbDragHandle->setVisible(visible);
}

void TAnnotationCtrl::SetBounds(int, int top, int width, int height) {
  if (!parentWidget()) return;
  // Stacking the notes again moves most of them nowhere.
  if (geometry() == QRect(kGripWidth, top, std::max(0, width), std::max(0, height))) return;
  pbDragHandle->setGeometry(0, top, kGripWidth, height);
  setGeometry(kGripWidth, top, std::max(0, width), std::max(0, height));
  applyFormatting();
}

void TAnnotationCtrl::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ParentChange && pbDragHandle && pbDragHandle->parentWidget() != parentWidget()) {
    const bool shown = !pbDragHandle->isHidden();
    pbDragHandle->setParent(parentWidget());
    pbDragHandle->setVisible(shown);
  }
  TRichEdit::changeEvent(event);
}

void TAnnotationCtrl::paintEvent(QPaintEvent* event) {
  if (bFormatting) return;
  TRichEdit::paintEvent(event);
}

void TAnnotationCtrl::resizeEvent(QResizeEvent* event) {
  TRichEdit::resizeEvent(event);
  applyFormatting();
}

// ---------------------------------------------------------------- notifications

void TAnnotationCtrl::onTextChanged() {
  const QString text = Text();
  if (text == lastSeenText) return;
  lastSeenText = text;
  if (!parentWidget() || bSilent || changeBeingHandled) return;
  changeBeingHandled = true;
  struct Clear {
    ~Clear() { changeBeingHandled = false; }
  } clear;
  ++nUpdating;
  applyFormatting();
  --nUpdating;
  if (pAnnotationsForm) pAnnotationsForm->onEditChanged(this);
  const int length = static_cast<int>(text.length());
  if (getPrefixLength() >= nLastLength && length != nLastLength && pAnnotationsForm)
    pAnnotationsForm->onEditLengthChanged(this);
  nLastLength = length;
}

void TAnnotationCtrl::onSizeRequested(const QSizeF& size) {
  if (!parentWidget()) return;
  const int height = static_cast<int>(std::ceil(size.height()));
  if (height == this->height() && height == nLastHeight) return;
  resize(width(), height);
  if (pbDragHandle) pbDragHandle->resize(kGripWidth, height);
  if (height != nLastHeight) {
    nLastHeight = height;
    if (pAnnotationsForm) pAnnotationsForm->relayoutEdits();
  }
  // The text never scrolls inside the note: the note is as high as it.
  verticalScrollBar()->setValue(0);
}

namespace {
// Focus that goes to another window or a menu and comes back with it, not
// focus the user moved.
bool followsWindow(const QFocusEvent* event) {
  return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}
} // namespace

void TAnnotationCtrl::focusInEvent(QFocusEvent* event) {
  TRichEdit::focusInEvent(event);
  setBackground(selectionColor());
  // A note that gets back the focus it held when its window or a menu took
  // it away is not entered again: the page's selection may have moved since
  // (a click on the canvas, a menu opened for another annotation), and
  // taking it back would make a later command act on this note's annotation.
  // The user's next press or key in the note enters it.
  if (bLeftWithWindow && followsWindow(event)) {
    bEnterOwed = true;
  } else {
    bEnterOwed = false;
    enter();
  }
  bLeftWithWindow = false;
  QTextCursor c = textCursor();
  if (c.position() < getPrefixLength()) {
    c.setPosition(getPrefixLength());
    setTextCursor(c);
  }
}

void TAnnotationCtrl::focusOutEvent(QFocusEvent* event) {
  TRichEdit::focusOutEvent(event);
  setBackground(clWhite);
  bLeftWithWindow = followsWindow(event);
  if (!bLeftWithWindow) bEnterOwed = false;
}

void TAnnotationCtrl::enter() {
  if (pAnnotationsForm) ol::vcl::runGuarded([this] { pAnnotationsForm->onEditEntered(this); });
}

void TAnnotationCtrl::enterIfOwed() {
  if (!bEnterOwed) return;
  bEnterOwed = false;
  enter();
}

bool TAnnotationCtrl::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::MouseButtonPress || !pAnnotationsForm) return TRichEdit::viewportEvent(event);
  // The press as it happened, before the editor or the dialog hear of it.
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint screen = ol::vcl::screenPointOf(viewport(), mouse);
  const TMouseButton button = ol::vcl::mouseButtonOf(mouse);
  const TShiftState shift = ol::vcl::shiftStateOf(mouse);
  const bool result = TRichEdit::viewportEvent(event);
  // The press reaches the dialog after the editor has placed the caret.
  if (pAnnotationsForm) {
    enterIfOwed();
    // The menu the press opens may remove this note with its annotation: the
    // dialog then lets go of it (hidden, deleted once the press is over), and
    // the press, taken, goes no further.
    if (pAnnotationsForm)
      ol::vcl::runGuarded([&] { pAnnotationsForm->onEditMouseDown(this, button, shift, screen.x(), screen.y()); });
    if (!pAnnotationsForm) {
      event->accept();
      return true;
    }
  }
  return result;
}

// ---------------------------------------------------------------- keys and the protected prefix

int TAnnotationCtrl::selectionStart() const { return textCursor().selectionStart(); }

bool TAnnotationCtrl::refusesChangeAt(int position) const { return !bSilent && position < getPrefixLength(); }

int TAnnotationCtrl::caretLine() const {
  const QTextCursor c = textCursor();
  int line = 0;
  for (QTextBlock b = document()->firstBlock(); b.isValid() && b != c.block(); b = b.next())
    line += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
  const QTextLayout* layout = c.block().layout();
  if (layout && layout->lineCount() > 0) {
    const QTextLine l = layout->lineForTextPosition(c.positionInBlock());
    if (l.isValid()) line += l.lineNumber();
  }
  return line;
}

int TAnnotationCtrl::lineCount() const {
  int count = 0;
  for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next())
    count += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
  return count;
}

namespace {
// A key that writes, deletes or moves the caret in the note. A modifier
// alone (the Alt of an Alt+Tab a window manager takes, a Shift pressed and
// let go), a function key or a copy is none of these.
bool editsOrMoves(const QKeyEvent* event) {
  switch (event->key()) {
  case Qt::Key_Delete:
  case Qt::Key_Backspace:
  case Qt::Key_Tab:
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_Home:
  case Qt::Key_End:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
    return true;
  default:
    break;
  }
  for (QKeySequence::StandardKey k : {QKeySequence::Cut, QKeySequence::Paste, QKeySequence::SelectAll})
    if (event->matches(k)) return true;
  const QString text = event->text();
  const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  return !command && !text.isEmpty() && text.at(0).isPrint();
}
} // namespace

void TAnnotationCtrl::keyPressEvent(QKeyEvent* event) {
  const QPointer<TAnnotationCtrl> self(this);
  if (editsOrMoves(event)) enterIfOwed();
  if (!self) return;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (!shift) {
    switch (event->key()) {
    case Qt::Key_Down:
      if (ctrl || caretLine() >= lineCount() - 1) {
        if (pAnnotationsForm) ol::vcl::runGuarded([this] { pAnnotationsForm->focusNextEdit(this); });
        return;
      }
      break;
    case Qt::Key_Up:
      if (ctrl || caretLine() == 0) {
        if (pAnnotationsForm) ol::vcl::runGuarded([this] { pAnnotationsForm->focusPreviousEdit(this); });
        return;
      }
      break;
    case Qt::Key_Backspace:
      if (selectionStart() <= getPrefixLength()) return;
      break;
    case Qt::Key_Home: {
      QTextCursor c = textCursor();
      c.setPosition(getPrefixLength());
      setTextCursor(c);
      return;
    }
    default:
      break;
    }
  }
  // Whatever would change the text where the prefix is, is refused: typing,
  // deleting, cutting, pasting, a line break.
  const bool deleting = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace ||
                        event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste) ||
                        event->matches(QKeySequence::DeleteEndOfWord) ||
                        event->matches(QKeySequence::DeleteStartOfWord);
  const bool typing = !event->text().isEmpty() && !ctrl && event->key() != Qt::Key_Escape;
  if (deleting || typing) {
    const QTextCursor c = textCursor();
    const bool backwards = event->key() == Qt::Key_Backspace || event->matches(QKeySequence::DeleteStartOfWord);
    const int start = c.hasSelection() ? c.selectionStart() : backwards ? c.position() - 1 : c.position();
    if (refusesChangeAt(start)) {
      event->accept();
      return;
    }
  }
  TRichEdit::keyPressEvent(event);
}

void TAnnotationCtrl::inputMethodEvent(QInputMethodEvent* event) {
  if (refusesChangeAt(selectionStart())) {
    event->accept();
    return;
  }
  TRichEdit::inputMethodEvent(event);
}

bool TAnnotationCtrl::canInsertFromMimeData(const QMimeData* source) const {
  return source->hasText() && TRichEdit::canInsertFromMimeData(source);
}

void TAnnotationCtrl::insertFromMimeData(const QMimeData* source) {
  if (refusesChangeAt(selectionStart())) return;
  // Plain text only: the note's formatting is its own.
  if (source->hasText()) textCursor().insertText(source->text());
}

void TAnnotationCtrl::dropEvent(QDropEvent* event) {
  const QTextCursor at = cursorForPosition(event->position().toPoint());
  if (refusesChangeAt(at.position()) || refusesChangeAt(selectionStart())) {
    event->ignore();
    return;
  }
  TRichEdit::dropEvent(event);
}
