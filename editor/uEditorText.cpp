// In-place text editing, the text controls of the property panel, the mouse
// cursor over the canvas and the page's display options.
//
// The in-place editor is a rich edit laid over the selected annotation's
// text box; the page fills it with the box's font and colours and copies
// every change back into the annotation and its note at once, so the
// canvas, the note list and the history always agree with what is typed.
// A run of typing is one undo step (the history merges text steps of one
// annotation).
#include "editor/uEditor.h"

#include "annotation/uAnnotationCtrl.h"
#include "annotation/uNumberObject.h"
#include "annotation/uPalette.h"
#include "annotation/uShapeObject.h"
#include "annotation/uTextObject.h"
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "base/uProgramServices.h"
#include "editor/uAnnotation.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/MoveWithMouse.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/VirtualKeys.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QToolTip>
#include <algorithm>

namespace {

constexpr const char* kUnit = "uEditor";

// The largest point size a text takes from the font-size box: beyond it the
// layout of one glyph stalls, and Qt ignores sizes below 1.
constexpr int kMaxFontSize = 1638;
constexpr int kDefaultFontSize = 15;

// An option's state; an options form without it (a page on its own) has
// the form's default.
bool optionOn(const char* name, bool byDefault = false) {
  QWidget* control = TRegistryOptions::findControl(QLatin1String(name), liveOptionsForm());
  return control ? TRegistryOptions::getControlValue(control) != 0 : byDefault;
}

// A cursor the program object registers; without one (a page on its own)
// the number it would register.
TCursor programCursor(int16_t TRegisteredCursors::*member, TCursor registered) {
  return ol::registeredCursor(member, static_cast<int16_t>(registered));
}

TRect normalized(const TRect& r) {
  return TRect(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
               std::max(r.Top, r.Bottom));
}

TRect shifted(const TRect& r, int dx, int dy) { return TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy); }

QRect toQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

struct FlagGuard {
  bool& flag;
  const bool before;
  explicit FlagGuard(bool& f) : flag(f), before(f) { flag = true; }
  ~FlagGuard() { flag = before; }
};

// The editor's own events the page handles: a key press (Escape ends the
// editing) and the loss of the focus (its exit).
class TTextEditorHook final : public QObject {
public:
  TTextEditorHook(TEditForm* page, QObject* parent) : QObject(parent), pPage(page) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      QChar ch = key->key() == Qt::Key_Escape ? QChar(27) : (key->text().isEmpty() ? QChar() : key->text().at(0));
      if (ch.isNull()) return false;
      bool consumed = false;
      ol::vcl::runGuarded([&] {
        pPage->edtAnnotationEditKeyPress(watched, ch);
        consumed = ch.isNull();
      });
      return consumed;
    }
    if (event->type() == QEvent::FocusOut) {
      // Another window taking the activation is no exit from the control.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        ol::vcl::runGuarded([&] { pPage->edtAnnotationEditExit(watched); });
    }
    return false;
  }

private:
  TEditForm* pPage;
};

} // namespace

// ---------------------------------------------------------------- the in-place editor

void TEditForm::createTextEditor() {
  TRichEdit* E = edtAnnotationEdit;
  E->setFrameShape(QFrame::NoFrame);
  E->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  E->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  E->setTabChangesFocus(false);
  // The text keeps to the box's width; a longer line widens the box through
  // the size request.
  E->setLineWrapMode(QTextEdit::FixedPixelWidth);
  E->OnChange = [this](TObject* s) { edtAnnotationEditChange(s); };
  connect(E->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this](const QSizeF&) {
            ol::vcl::runGuarded([this] { edtAnnotationEditResizeRequest(edtAnnotationEdit, getTextEditorBounds()); });
          });
  E->installEventFilter(new TTextEditorHook(this, E));
}

TRect TEditForm::getTextEditorBounds() {
  if (!pSelectedShape) return TRect();
  TTextObject* T = pSelectedShape->getTextObject();
  TRect r = T->getTextRect();
  // Room for the caret left of the text, never left of the box.
  r.Left = std::max(r.Left - 8, normalized(T->getRect()).Left + 1);
  // Canvas coordinates: the scroll box's children scroll with the canvas,
  // so its scroll position is already in their place.
  const TPoint o = getCanvasOffset();
  r = shifted(r, o.x + pbScreen->x(), o.y + pbScreen->y());
  return r;
}

namespace {

// The editor shows the text part as the canvas paints it: font, alignment,
// text; the text colour when the box is filled, else black, over the box's
// background.
void loadTextEditor(TRichEdit* E, TTextObject* T) {
  TAnnotationSettings s;
  T->exportSettings(s);
  TFont font;
  font.SetName(s.text.strFontName);
  font.SetSize(s.text.nFontSize);
  font.SetStyle((s.text.bBold ? fsBold : 0u) | (s.text.bItalic ? fsItalic : 0u) |
                (s.text.bUnderlined ? fsUnderline : 0u));
  E->setFont(font.toQFont());
  const QColor text = ol::vcl::toQColor(s.text.bFilled ? s.text.color : clBlack);
  QPalette palette = E->palette();
  palette.setColor(QPalette::Base, ol::vcl::toQColor(s.text.backColor));
  palette.setColor(QPalette::Text, text);
  E->setPalette(palette);
  E->Clear();
  T->prepareDocument(E->document());
  QTextCursor all(E->document());
  all.select(QTextCursor::Document);
  QTextCharFormat format;
  format.setFont(font.toQFont());
  format.setForeground(text);
  all.mergeCharFormat(format);
  E->setTextCursor(all);
  E->setCurrentCharFormat(all.charFormat());
}

} // namespace

void TEditForm::placeTextEditor() {
  TRichEdit* E = edtAnnotationEdit;
  const TRect bounds = getTextEditorBounds();
  const TRect textRect = [&] {
    TRect r = pSelectedShape->getTextObject()->getTextRect();
    const TPoint o = getCanvasOffset();
    r = shifted(r, o.x + pbScreen->x(), o.y + pbScreen->y());
    return r;
  }();
  // Placing is no edit: its own notifications are not the user's.
  FlagGuard placing(bLoadingEditor);
  const QSignalBlocker quiet(E);
  // The caret's room is a margin: the text itself lies where it is painted.
  QTextFrameFormat frame = E->document()->rootFrame()->frameFormat();
  const qreal margin = std::max(0, textRect.Left - bounds.Left);
  if (frame.leftMargin() != margin) {
    frame.setLeftMargin(margin);
    E->document()->rootFrame()->setFrameFormat(frame);
  }
  E->setLineWrapColumnOrWidth(std::max(1, bounds.Width()));
  E->setGeometry(toQRect(bounds));
  E->horizontalScrollBar()->setValue(0);
  E->verticalScrollBar()->setValue(0);
}

void TEditForm::beginTextEditing() {
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  tmrEditingAnnotation->SetEnabled(false);
  TTextObject* T = pSelectedShape->getTextObject();
  if (!T->isVisible() || !isDisplayAnnotations() || pSelection) return;
  TAnnotationCtrl* pAC = getAnnotationCtrl(pSelectedShape);
  OL_ASSERT(pAC != NULL, kUnit);
  TRichEdit* E = edtAnnotationEdit;
  const int caret = E->SelStart();
  const bool wasHidden = E->isHidden();
  {
    FlagGuard loading(bLoadingEditor);
    const QSignalBlocker quiet(E);
    loadTextEditor(E, T);
    placeTextEditor();
    if (wasHidden) {
      QTextCursor start(E->document());
      E->setTextCursor(start);
      // As a click at the point where the user clicked: the caret lands
      // there.
      const QPoint click = QPoint(ptLastClick.x, ptLastClick.y) + pbScreen->pos() - E->pos();
      E->setTextCursor(E->cursorForPosition(click));
    } else {
      E->SetSelStart(caret);
    }
  }
  if (wasHidden) {
    updatePropertyPanel(pSelectedShape);
    // The keys go to the editor.
    bKeyPreview = false;
  }
  E->show();
  E->raise();
  E->setFocus(Qt::OtherFocusReason);
  redraw();
}

void TEditForm::endTextEditing() {
  if (!edtAnnotationEdit) return;
  // The editor's keyboard goes back to the page's canvas, where a click
  // puts it, also while a dialog is up: hidden with it, the editor would
  // hand it to the next control of the window, or, the window being
  // inactive, leave the window to give it to its first control, the page
  // list, where Delete deletes pages.
  if (edtAnnotationEdit->window()->focusWidget() == edtAnnotationEdit && scrollBox->isVisible())
    scrollBox->setFocus(Qt::OtherFocusReason);
  edtAnnotationEdit->hide();
  // No control of the page keeps the focus; the page's keys come back.
  if (QWidget* focus = QApplication::focusWidget(); focus && (focus == this || isAncestorOf(focus)))
    focus->clearFocus();
  bKeyPreview = true;
}

void TEditForm::edtAnnotationEditChange(TObject*) {
  if (bLoadingEditor || edtAnnotationEdit->isHidden()) return;
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  addUndoStep(uoShapeText, pSelectedShape, 0, pSelectedShape);
  const TRect before = paintedArea(pSelectedShape);
  const QString text = edtAnnotationEdit->Text();
  pSelectedShape->getTextObject()->setText(text);
  if (TAnnotationCtrl* pAC = getAnnotationCtrl(pSelectedShape)) {
    // The note's own change notification must not end this editing.
    FlagGuard syncing(bSyncingText);
    pAC->setNoteText(text);
  }
  // The box follows its text at once, whether or not the editor's own size
  // changed.
  if (edtAnnotationEdit->geometry() != toQRect(getTextEditorBounds())) placeTextEditor();
  redrawChanged(pSelectedShape, before);
}

void TEditForm::edtAnnotationEditResizeRequest(TObject* Sender, const TRect&) {
  if (bLoadingEditor || edtAnnotationEdit->isHidden() || !pSelectedShape) return;
  FlagGuard loading(bLoadingEditor);
  const TRect before = paintedArea(pSelectedShape);
  // What the editor holds is the annotation's text (a change just made has
  // been copied already; this is the same text again).
  const QString text = edtAnnotationEdit->Text();
  if (pSelectedShape->getTextObject()->getText() != text) {
    bLoadingEditor = false;
    edtAnnotationEditChange(Sender);
    bLoadingEditor = true;
  }
  placeTextEditor();
  redrawChanged(pSelectedShape, before);
  updatePropertyPanel(pSelectedShape);
}

void TEditForm::edtAnnotationEditKeyPress(TObject*, QChar& Key) {
  if (Key != QChar(27)) return;
  endTextEditing();
  redraw();
  Key = QChar();
}

void TEditForm::edtAnnotationEditExit(TObject*) {
  if (edtAnnotationEdit->isHidden()) return;
  if (pnlTextShape && pnlTextShape->isVisible()) {
    QPoint cursor;
    GetCursorPos(&cursor);
    const QRect panel(pnlTextShape->mapToGlobal(QPoint(0, 0)), pnlTextShape->size());
    // Edges included: the user is working the text controls.
    if (cursor.x() >= panel.left() && cursor.x() <= panel.left() + panel.width() && cursor.y() >= panel.top() &&
        cursor.y() <= panel.top() + panel.height())
      return;
  }
  endTextEditing();
}

// ---------------------------------------------------------------- text controls of the panel

void TEditForm::setupTextProps(TObject* Sender) {
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  if (isTextEditorShown()) endTextEditing();
  addUndoStep(uoShapeSettings, pSelectedShape, 0, pSelectedShape);
  TTextObject* T = pSelectedShape->getTextObject();
  // Each control sets its own part and no other: the rest of the panel may
  // still show the annotation selected before (a hidden text part leaves it
  // unfilled) or a size typed and not entered.
  if (Sender && Sender == tbtnTextFill) {
    T->setFilled(!T->isFilled());
    tbtnTextFill->SetDown(T->isFilled());
  } else if (Sender && Sender == tbtnIsBold) {
    T->setBold(!T->isBold());
    tbtnIsBold->SetDown(T->isBold());
  } else if (Sender && Sender == tbtnIsItalic) {
    T->setItalic(!T->isItalic());
    tbtnIsItalic->SetDown(T->isItalic());
  } else if (Sender && Sender == tbtnIsUnderlined) {
    T->setUnderlined(!T->isUnderlined());
    tbtnIsUnderlined->SetDown(T->isUnderlined());
  } else if (Sender && Sender == tbtnTextAlignLeft) {
    T->setAlignment(0);
  } else if (Sender && Sender == tbtnTextAlignCenter) {
    T->setAlignment(2);
  } else if (Sender && Sender == tbtnTextAlignRight) {
    T->setAlignment(1);
  } else if (Sender && Sender == cmbFontSize) {
    bool isNumber = false;
    int size = cmbFontSize->Text().trimmed().toInt(&isNumber);
    // A size outside what a font can take is held to the nearest one that
    // can (the user's number is not refused, only bounded).
    size = isNumber ? std::clamp(size, 1, kMaxFontSize) : kDefaultFontSize;
    T->setFontSize(size);
    const QSignalBlocker quiet(cmbFontSize);
    cmbFontSize->SetText(QString::number(T->getFontSize()));
  } else if (Sender && Sender == lblFontName) {
    T->setFontName(lblFontName->Caption());
  }
  updatePropertyPanel(pSelectedShape);
  redraw();
}

void TEditForm::cmbFontSizeKeyPress(TObject* Sender, QChar& Key) {
  if (Key == QChar(13)) setupTextProps(Sender);
}

void TEditForm::spnShapeOpacityChange(TObject*) {
  if (bUpdatingPanel) return;
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  const int opacity = spnShapeOpacity->Position();
  pSelectedShape->getShapeObject()->setOpacity(opacity);
  const QString hint = QString::asprintf("Shape opacity (%d)", opacity);
  spnShapeOpacity->SetHint(hint);
  QPoint cursor;
  GetCursorPos(&cursor);
  QToolTip::showText(cursor, hint, spnShapeOpacity);
  redraw();
}

void TEditForm::imgDragHandleMouseDown(TObject* Sender, TMouseButton, TShiftState, int, int) {
  auto* pControl = qobject_cast<QWidget*>(Sender);
  OL_ASSERT(pControl != NULL, kUnit);
  OL_ASSERT(pControl->parentWidget() != NULL, kUnit);
  if (!optionOn("chkFloatingToolbar") && pControl != Shape1) return;
  // The panel follows the mouse as a window does by its caption. The drag
  // strips are the panels' own first children; a panel's background is the
  // panel itself.
  QWidget* panel = pControl->parentWidget();
  if (pControl == pnlMain || pControl == pnlSelectionIcons || pControl == pnlPens || pControl == pnlCapturing)
    panel = pControl;
  QPoint cursor;
  GetCursorPos(&cursor);
  ol::vcl::moveWithMouse(panel, cursor);
}

// ---------------------------------------------------------------- the cursor over the canvas

TCursor TEditForm::getToolCursor() {
  if (isToolDown(&TMainEditor::btnTextShape)) return programCursor(&TRegisteredCursors::crShapes, 17);
  if (isToolDown(&TMainEditor::btnText)) return crIBeam;
  if (isToolDown(&TMainEditor::btnTextLine)) return programCursor(&TRegisteredCursors::crLines, 18);
  if (isToolDown(&TMainEditor::btnPointer)) return programCursor(&TRegisteredCursors::crCross, 19);
  return crDefault;
}

TEditForm::TCanvasCursorChoice TEditForm::chooseCanvasCursor() {
  TCanvasCursorChoice c;
  auto screen = [&c](TCursor cursor) {
    c.bChange = true;
    c.nScreen = cursor;
    return c;
  };
  auto both = [&c](TCursor cursor) {
    c.bChange = true;
    c.nScreen = cursor;
    c.nCanvas = cursor;
    return c;
  };
  if (_PaletteForm && _PaletteForm->isVisible()) return screen(programCursor(&TRegisteredCursors::crSelectColor, 8));
  if (isToolDown(&TMainEditor::btnWndSelector)) return screen(hHoverRgn ? crSizeAll : crDefault);

  QPoint cursor;
  GetCursorPos(&cursor);
  // Disabled controls count: widgetAt finds them too.
  if (QApplication::widgetAt(cursor) != pbScreen) return c;
  const QPoint local = pbScreen->mapFromGlobal(cursor);
  const TPoint o = getCanvasOffset();
  const int x = local.x() - o.x, y = local.y() - o.y;

  if (isPenMode()) {
    bool isNumber = false;
    const int width = cmbInkWidth ? cmbInkWidth->Text().trimmed().toInt(&isNumber) : 0;
    switch (isNumber ? width : 0) {
    case 3:
      return both(programCursor(&TRegisteredCursors::crBrush3, 11));
    case 5:
      return both(programCursor(&TRegisteredCursors::crBrush5, 12));
    case 9:
      return both(programCursor(&TRegisteredCursors::crBrush9, 13));
    case 13:
      return both(programCursor(&TRegisteredCursors::crBrush13, 14));
    case 19:
      return both(programCursor(&TRegisteredCursors::crBrush19, 15));
    case 25:
      return both(programCursor(&TRegisteredCursors::crBrush25, 16));
    default:
      return both(programCursor(&TRegisteredCursors::crBrush1, 10));
    }
  }

  TQKShape* O = pSelection ? pSelection.get() : pSelectedShape;
  if ((pSelection || hSelectedRgn) && isToolDown(&TMainEditor::btnPointer) && isAddingToSelection())
    return both(GetKeyState(VK_SHIFT) < 0 ? programCursor(&TRegisteredCursors::crCrossPlus, 21)
                                          : programCursor(&TRegisteredCursors::crCrossMinus, 20));
  if (hSelectedRgn && PtInRegion(hSelectedRgn, x, y)) return both(programCursor(&TRegisteredCursors::crCross, 19));
  if (!O) {
    c.nCanvas = programCursor(&TRegisteredCursors::crCross, 19);
    return screen(getToolCursor());
  }
  if (O->getActiveGrabId() >= 0) return both(O->getCursor(O->getActiveObject()->getActiveGrabId(), x, y));
  if (!O->hitTest(x, y)) {
    const int handle = O->grabAt(x, y);
    return screen(handle >= 0 ? O->getCursor(handle, x, y) : getToolCursor());
  }
  const bool ctrl = GetKeyState(VK_LCONTROL) < 0 || GetKeyState(VK_RCONTROL) < 0;
  const bool annotation = pSelectedShape && O == pSelectedShape;
  if (annotation && O->isMoving()) {
    const bool copying = ctrl && pSelectedShape->getMainObject()->isMoving();
    return both(copying ? programCursor(&TRegisteredCursors::crPlus, 5) : crHandPoint);
  }
  const int handle = O->grabAt(x, y);
  if (annotation && handle < 0) {
    if (GetKeyState(VK_CONTROL) < 0 && !isTextEditorShown()) return both(programCursor(&TRegisteredCursors::crPlus, 5));
    if (pSelectedShape->isInsideTextArea(x, y)) return both(crIBeam);
    TNumberObject* number = pSelectedShape->getNumberObject();
    if (number->isVisible() && number->hitTest(x, y)) return both(programCursor(&TRegisteredCursors::crNumber, 6));
    return both(crHandPoint);
  }
  return both(O->getCursor(handle, x, y));
}

void TEditForm::updateCanvasCursor() {
  bScreenCursorSet = true;
  const TCanvasCursorChoice c = chooseCanvasCursor();
  if (!c.bChange) return;
  Screen->SetCursor(c.nScreen);
  if (c.nCanvas) pbScreen->setCursor(Screen->Cursors(*c.nCanvas));
}

// ---------------------------------------------------------------- display options

bool TEditForm::isDisplayAnnotations() { return optionOn("chkDisplayAnnotations"); }
bool TEditForm::isDisplayCalloutLines() {
  return optionOn("chkDisplayCalloutLines") && optionOn("chkDisplayAnnotations");
}
bool TEditForm::isDisplayNumbers() { return optionOn("chkDisplayNumbers"); }
