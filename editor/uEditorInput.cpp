// What a key or a mouse button does on the page. The page sees its keys
// first (key preview), whichever of its controls has the focus; a mouse
// button on the canvas either acts at once (colour pick, menu, window
// picking, clearing a region) or leaves the page in a drag state that the
// drag handlers (uEditorDrag.cpp) carry on and finish.
#include "editor/uEditor.h"

#include "annotation/uGraphUtils.h"
#include "annotation/uPalette.h"
#include "annotation/uShapeObject.h"
#include "annotation/uTextObject.h"
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "base/uProgramServices.h"
#include "base/uPromptDialog.h"
#include "editor/uAnnotation.h"
#include "editor/uMainEditor.h"
#include "editor/uWindows.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ControlDrag.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/KeyMap.h"
#include "platform/win32/VirtualKeys.h"

#include <QApplication>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kUnit = "uEditor";
// A click this soon after a colour was picked from the canvas is ignored.
constexpr int kColourPickQuietMs = 100;
// Keyboard moves: a gap shorter than this continues the same move.
constexpr uint32_t kMoveRepeatGapMs = 100;
constexpr int kMaxMoveStep = 70;
// Drags of the canvas start after this many pixels (the text tool's click
// must stay a click).
constexpr int kDragThreshold = 5;
constexpr int kFineDragThreshold = 1;

// Shared by all pages, as the system's module-wide values are.
struct TColourPick {
  bool bKnown = false;
  uint32_t nTime = 0;
} lastColourPick;

struct TKeyMove {
  bool bKnown = false;
  WORD nKey = 0;
  uint32_t nTime = 0;
  uint32_t nAccumulated = 0;
  // The history step the last moves were recorded under (ids are unique
  // among all pages).
  int32_t nStepId = 0;
} keyMove;

bool optionOn(const char* name) {
  return TRegistryOptions::getControlValue(TRegistryOptions::findControl(QLatin1String(name), liveOptionsForm())) != 0;
}

bool isArrow(WORD key) { return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN; }

// The virtual key of a Qt key event, the modifier keys included.
WORD virtualKeyOf(const QKeyEvent* event) { return static_cast<WORD>(ol::keys::vkOfEvent(event)); }

void clickIf(TToolButton* button, bool needEnabled) {
  if (button && (!needEnabled || button->Enabled())) button->Click();
}

// A control the user types text into: its keys are its own (a Ctrl+A there
// selects its text, a Ctrl+Z takes back the typing, a digit is a digit),
// not the page's shortcuts.
bool isTextField(const QWidget* widget) {
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
      qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget))
    return true;
  const auto* box = qobject_cast<const QComboBox*>(widget);
  return box && box->isEditable();
}

// What the pages' previews hand keys on as (see ol::vcl::passKeyOn): one
// for every page, as a key belongs to one page only.
const char kPagePreview = 0;

// The key last typed into a field of a page's panel, known again while it
// goes up the field's parents (one for every page, as a key belongs to one
// page only).
struct {
  const QEvent* pEvent = nullptr;
  quint64 nTimestamp = 0;
  int nKey = 0;
  QPointer<QWidget> pField;
} fieldKey;

// Forwards the key events of the page's controls to the page.
class TKeyPreview final : public QObject {
public:
  explicit TKeyPreview(TEditForm* page) : QObject(page), pPage(page) { setObjectName(QStringLiteral("keyPreview")); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override { return pPage->previewKeyEvent(watched, event); }

private:
  TEditForm* pPage;
};

} // namespace

// ---------------------------------------------------------------- key preview and the canvas's drag events

void TEditForm::installInputHooks() {
  // The drag's own filter (which ends a drag on Escape) comes before the
  // preview, so that the page's Escape rules see the key first.
  ol::vcl::ControlDrag::instance();
  auto dragOver = [this](TObject* s, TObject* src, int x, int y, TDragState st, bool& accept) {
    pbScreenDragOver(s, src, x, y, st, accept);
  };
  pbScreen->OnDragOver = dragOver;
  scrollBox->OnDragOver = dragOver;
  pbScreen->OnEndDrag = [this](TObject* s, TObject* target, int x, int y) {
    struct Clear {
      bool& flag;
      ~Clear() { flag = false; }
    } clear{bCanvasDragging}, ending{bEndingCanvasDrag};
    bEndingCanvasDrag = true;
    pbScreenEndDrag(s, target, x, y);
  };
  if (!findChild<TKeyPreview*>(QStringLiteral("keyPreview"), Qt::FindDirectChildrenOnly) && qApp)
    qApp->installEventFilter(new TKeyPreview(this));
}

void TEditForm::removeInputHooks() {
  if (pbScreen && pbScreen->Dragging()) pbScreen->EndDrag(false);
  if (pbScreen) {
    pbScreen->OnDragOver = nullptr;
    pbScreen->OnEndDrag = nullptr;
  }
  if (scrollBox) scrollBox->OnDragOver = nullptr;
  delete findChild<TKeyPreview*>(QStringLiteral("keyPreview"), Qt::FindDirectChildrenOnly);
}

bool TEditForm::previewKeyEvent(QObject* watched, QEvent* event) {
  // The event's type first: the filter sees every event of the process,
  // also those of objects from libraries built without type information
  // (the web engine's items), which a member call must not reach.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  if (!watched->isWidgetType()) return false;
  if (ol::vcl::isPassingKeyOn(&kPagePreview)) return false;
  auto* widget = static_cast<QWidget*>(watched);
  const bool ours = widget == this || isAncestorOf(widget) || widget == scrollBox || scrollBox->isAncestorOf(widget) ||
                    widget == pnlTools || pnlTools->isAncestorOf(widget);
  if (!ours) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (!bKeyPreview) {
    // The text editing runs: the keys are the controls' own. A text
    // control of the panel keeps the editing running while it has the
    // keyboard, and ignores Escape; there Escape ends the editing, as it
    // does in the editor, or nothing would.
    if (event->type() != QEvent::KeyPress || key->key() != Qt::Key_Escape || !isTextEditorShown() ||
        widget == edtAnnotationEdit || edtAnnotationEdit->isAncestorOf(widget))
      return false;
    ol::vcl::runGuarded([this] {
      endTextEditing();
      redraw();
    });
    return true;
  }
  // Keys typed into a field of the panels stay there (the focus holder is
  // the canvas's stand-in, not a field of the user's): one the field leaves
  // (Return after a size typed) ends with it, and does not go on up to the
  // page or to the window, whose default button (the drawing's Apply) would
  // take it. Escape alone goes on: it leaves the page's modes from anywhere.
  if (widget != Edit1 && isTextField(widget)) {
    fieldKey = {key, key->timestamp(), key->key(), widget};
    return false;
  }
  if (fieldKey.pEvent == key && fieldKey.nTimestamp == key->timestamp() && fieldKey.nKey == key->key() &&
      fieldKey.nKey != Qt::Key_Escape && fieldKey.pField && widget->isAncestorOf(fieldKey.pField)) {
    key->accept();
    return true;
  }
  fieldKey = {};
  WORD vk = virtualKeyOf(key);
  const TShiftState shift = ol::vcl::shiftStateOf(key);
  bool consumed = false;
  ol::vcl::runGuarded([&] {
    if (event->type() == QEvent::KeyRelease) {
      // The system repeats presses only.
      if (key->isAutoRepeat()) return;
      FormKeyUp(this, vk, shift);
      consumed = vk == 0 && virtualKeyOf(key) != 0;
      return;
    }
    FormKeyDown(this, vk, shift);
    consumed = vk == 0 && virtualKeyOf(key) != 0;
    QChar ch = key->key() == Qt::Key_Escape ? QChar(27) : (key->text().isEmpty() ? QChar() : key->text().at(0));
    if (!ch.isNull()) {
      FormKeyPress(this, ch);
      consumed = consumed || ch.isNull();
    }
  });
  if (consumed) return true;
  // The control gets the key now, and its parents after it, without the
  // preview seeing it again on the way up.
  ol::vcl::passKeyOn(&kPagePreview, watched, key);
  return true;
}

// ---------------------------------------------------------------- keys

void TEditForm::FormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  if (bCaptureMode || isTextEditorShown()) return;
  if (pbScreen->Dragging()) {
    // Until the drop, a key may only change what the drop does (Ctrl
    // copies), and Escape ends the drag; every command waits, or it would
    // work on the lists while the hidden copy taken for a move stands in
    // them.
    setCopyDragFlag();
    updateCanvasCursor();
    if (Key != VK_ESCAPE && Key != VK_SHIFT && Key != VK_CONTROL && Key != VK_MENU) Key = 0;
    return;
  }
  updateCanvasCursor();
  tmrEditingAnnotation->SetEnabled(false);
  const bool ctrl = Shift & ssCtrl;

  if (pnlSelectionIcons && !pnlSelectionIcons->isHidden()) {
    // The selection tool bar's shortcuts, and nothing else.
    if (Key == VK_DELETE && !ctrl) clickIf(tbtnDelete, false);
    if (ctrl) {
      switch (Key) {
      case 'A':
        clickIf(tbtnAnnotate, true);
        break;
      case 'B':
        clickIf(tbtnBlur, true);
        break;
      case 'C':
        clickIf(tbtnCopyShape1, false);
        break;
      case 'F':
        clickIf(tbtnBlank, true);
        break;
      case 'G':
        clickIf(tbtnBW, true);
        break;
      case 'I':
        clickIf(tbtnInvertSelection, false);
        break;
      case 'L':
        clickIf(tbtnGlow, true);
        break;
      case 'N':
        clickIf(tbtnInvertColors, true);
        break;
      case 'R':
        clickIf(tbtnCrop, false);
        break;
      case 'T':
        clickIf(tbtnInterlace, true);
        break;
      default:
        break;
      }
    }
    Key = 0;
    return;
  }

  const bool fontSizeFocused = cmbFontSize && cmbFontSize->hasFocus();
  if (pSelectedShape && !fontSizeFocused && !isTextEditorShown()) {
    setCopyDragFlag();
    updateCanvasCursor();
    if (Key == VK_DELETE && (Shift & ssShift)) {
      const size_t nBefore = stkUndo.size();
      addUndoStep(uoShapeSettings, pSelectedShape, 0, pSelectedShape);
      hideActivePart();
      // The annotation gone with its last part joins the part's step: one
      // undo brings it back with the part shown.
      if (stkUndo.size() == nBefore + 2 && stkUndo.back().nOperation == uoShapeRemoved)
        stkUndo.back().nStepId = stkUndo[nBefore].nStepId;
    } else if (Key == VK_DELETE) {
      // The removal step takes the annotation off the page and keeps it.
      addUndoStep(uoShapeRemoved, pSelectedShape);
      selectLastShape();
    } else if (Key >= '1' && Key <= '4' && !(Shift & (ssShift | ssCtrl | ssAlt))) {
      // Plain digits only: Alt+1 to Alt+4 choose the editor window's tools.
      TCheckBox* boxes[] = {chkShowShape, chkShowText, chkShowLine, chkShowNumber};
      TCheckBox* box = boxes[Key - '1'];
      if (box && box->Enabled()) box->SetChecked(!box->Checked());
    }
  }
  if (Key == VK_DELETE) {
    Key = 0;
    return;
  }

  if (ctrl) {
    switch (Key) {
    case 'A':
      selectWholeImage();
      break;
    case 'C':
      if (pSelectedShape) mnuCutShapeClick(mnuCopyShape);
      break;
    case 'X':
      if (pSelectedShape) mnuCutShapeClick(mnuCutShape);
      break;
    case 'V':
      mnuPasteShapeClick(nullptr);
      break;
    case 'Z':
      undoRedo(true);
      break;
    case 'Y':
      undoRedo(false);
      break;
    default:
      break;
    }
  }
  if (Key == VK_BACK && (Shift & ssAlt) && !vShapes.empty()) mnuNumberSetClick(nullptr);
  if (Key == VK_INSERT) mnuAddAnnotationClick(nullptr);

  if (!isArrow(Key)) return;
  const WORD arrow = Key;
  Key = 0;
  if (!ctrl) {
    if (vShapes.empty()) return;
    TQKShape* pShape = nullptr;
    if (!pSelectedShape) {
      pShape = vShapes.front().pShape.get();
    } else {
      const auto itr = std::find_if(vShapes.begin(), vShapes.end(),
                                    [this](const TShapeDescriptor& d) { return d.pShape.get() == pSelectedShape; });
      if (itr == vShapes.end()) ol::reportAssertion("itr!=vShapes.end()", __LINE__, kUnit);
      const size_t n = vShapes.size(), at = static_cast<size_t>(itr - vShapes.begin());
      const bool forward = arrow == VK_DOWN || arrow == VK_RIGHT;
      pShape = vShapes[forward ? (at + 1) % n : (at + n - 1) % n].pShape.get();
    }
    if (!pShape) ol::reportAssertion("pShape!=NULL", __LINE__, kUnit);
    selectShape(pShape);
    return;
  }
  if (!pSelectedShape) return;
  if (Shift & ssAlt) {
    if (arrow == VK_UP) {
      bringToFront(pSelectedShape);
      redraw();
    } else if (arrow == VK_DOWN) {
      sendToBack(pSelectedShape);
      redraw();
    }
    return;
  }
  moveSelectedShapeByKey(arrow);
}

void TEditForm::moveSelectedShapeByKey(WORD Key) {
  if (!pSelectedShape) return;
  const uint32_t now = GetTickCount();
  if (!keyMove.bKnown) {
    keyMove.bKnown = true;
    keyMove.nKey = Key;
    keyMove.nTime = now;
  }
  // Unsigned: right across the tick count's wrap.
  const uint32_t gap = now - keyMove.nTime;
  if (gap < kMoveRepeatGapMs && Key == keyMove.nKey)
    keyMove.nAccumulated += gap;
  else
    keyMove.nAccumulated = 0;
  keyMove.nTime = now;
  keyMove.nKey = Key;
  // One pixel per 200 ms of held key.
  int step = static_cast<int>(static_cast<double>(keyMove.nAccumulated) * 5 * 0.001);
  step = std::clamp(step, 1, kMaxMoveStep);

  const TRect r = pSelectedShape->getShapeObject()->getRect();
  int x = r.Left, y = r.Top;
  switch (Key) {
  case VK_LEFT:
    x -= step;
    break;
  case VK_RIGHT:
    x += step;
    break;
  case VK_UP:
    y -= step;
    break;
  case VK_DOWN:
    y += step;
    break;
  default:
    break;
  }
  // The page ends where its picture and the other annotations end, or the
  // box the picture is centred in, whichever is further (not at the
  // desktop's edge, which a tall page passes; and not where this annotation
  // itself ends, which would move on with it, as would the paint box, which
  // grows for it and gets bars for it). Only the axis that moves is held
  // back, and there is no limit to the left or top.
  TRect content;
  getImageRect(content);
  for (TQKShape* pOther : vDrawingOrder) {
    if (pOther == pSelectedShape || pOther == pDraggedShape) continue;
    TRect b = pOther->getBoundsRect();
    // Nothing of it visible: its inside-out marker rectangle adds nothing.
    if (b.Right < b.Left || b.Bottom < b.Top) continue;
    content = TRect(std::min(content.Left, b.Left), std::min(content.Top, b.Top), std::max(content.Right, b.Right),
                    std::max(content.Bottom, b.Bottom));
  }
  TRect picture;
  getImageRect(picture);
  bool horzBar = false, vertBar = false;
  const TSize box = getPictureBox(horzBar, vertBar);
  const int boxRight = box.cx - (box.cx - picture.Width()) / 2, boxBottom = box.cy - (box.cy - picture.Height()) / 2;
  const int pageRight = std::max(content.Right, pCanvasBmp ? boxRight : content.Right);
  const int pageBottom = std::max(content.Bottom, pCanvasBmp ? boxBottom : content.Bottom);
  const int w = std::abs(r.Right - r.Left), h = std::abs(r.Bottom - r.Top);
  if ((Key == VK_LEFT || Key == VK_RIGHT) && x > pageRight - w) x = pageRight - w;
  if ((Key == VK_UP || Key == VK_DOWN) && y > pageBottom - h) y = pageBottom - h;
  // A run of moves of one annotation is one step, as a run of typing is: it
  // is recorded before the run's first move, and a later move adds to it as
  // long as that step is the newest one.
  const bool continuing = keyMove.nStepId != 0 && !stkUndo.empty() && stkRedo.empty() &&
                          stkUndo.back().nStepId == keyMove.nStepId && stkUndo.back().nOperation == uoShapeSettings &&
                          stkUndo.back().pShapeToUse == pSelectedShape;
  if ((x != r.Left || y != r.Top) && !continuing) {
    addUndoStep(uoShapeSettings, pSelectedShape, 0, pSelectedShape);
    keyMove.nStepId = stkUndo.back().nStepId;
  }
  pSelectedShape->moveLeftTo(x);
  pSelectedShape->moveTopTo(y);
  updatePropertyPanel(pSelection ? pSelection.get() : pSelectedShape);
  redraw();
}

void TEditForm::FormKeyUp(TObject*, WORD&, TShiftState) {
  setCopyDragFlag();
  updateCanvasCursor();
}

void TEditForm::FormKeyPress(TObject*, QChar& Key) {
  if (Key != QChar(27)) return;
  if (bCaptureMode) {
    if (pbScreen->Dragging()) pbScreen->EndDrag(false);
    if (pSelection) discardSelection();
    SetModalResult(mrCancel);
    return;
  }
  if (pbScreen->Dragging()) {
    pbScreen->EndDrag(false);
    return;
  }
  // A drag of another control (a page of the list, a note's handle) that
  // the page's keys see first: Escape ends it with no drop, and does no
  // more (not a deselection, nor closing the editor under the drag).
  if (TControl* source = ol::vcl::ControlDrag::instance().source()) {
    source->EndDrag(false);
    Key = QChar();
    return;
  }
  if (isPenMode()) {
    drwCurrent.vInks.clear();
    endPenDrawing(this);
  } else if (pSelection) {
    discardSelection();
    redraw();
  } else if (pSelectedShape) {
    // The first Escape steps back from a part to the whole annotation, the
    // second lets go of it.
    TBasicObject* main = pSelectedShape->getMainObject();
    if (pSelectedShape->getActiveObject() != main) {
      pSelectedShape->setActiveObject(main);
      updatePropertyPanel(pSelectedShape);
      redraw();
    } else {
      selectShape(nullptr);
    }
  } else {
    const int answer =
        showPromptDialog(QStringLiteral("Confirmation"), QStringLiteral("Are you sure you want to close editor?"),
                         MB_YESNO | MB_ICONQUESTION, QStringLiteral("cmbConfirmExit"));
    if (TProgramServices* program = ol::programServices(); answer == IDYES && program) program->closeEditor();
  }
  Key = QChar();
}

// ---------------------------------------------------------------- mouse down

void TEditForm::pbScreenMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
  // A press that reaches the canvas while its drag runs (the drag itself
  // ends on another button first) starts nothing: a menu or a new drag now
  // would act while the hidden copy stands in the lists.
  if (pbScreen->Dragging()) return;
  if (pMainEditor) pMainEditor->bListFocused = false;
  shiftAtMouseDown = Shift;
  const TPoint o = getCanvasOffset();
  const TPoint P(X - o.x, Y - o.y);
  const uint32_t now = GetTickCount();
  if (lastColourPick.bKnown && std::abs(static_cast<int32_t>(now - lastColourPick.nTime)) < kColourPickQuietMs) return;

  // Whichever the window system delivered first, this click or the
  // palette's loss of activation, the palette still waits for it.
  if (_PaletteForm && _PaletteForm->isPickPending()) {
    // The colour as the user sees it, without the hatch and with opaque
    // annotations.
    renderCanvas(false, true);
    const TColor color = pCanvasBmp ? pCanvasBmp->Canvas()->Pixels(X, Y) : clBlack;
    _PaletteForm->notifyColor(color);
    renderCanvas(true, false);
    lastColourPick.bKnown = true;
    lastColourPick.nTime = GetTickCount();
    _PaletteForm->Hide();
    updateCanvasCursor();
    return;
  }

  endTextEditing();
  pDraggedShape = nullptr;
  tmrEditingAnnotation->SetEnabled(false);

  auto startDrag = [this, X, Y](int threshold) {
    bCanvasDragging = true;
    ptDragGlobal = pbScreen->mapToGlobal(QPoint(X, Y));
    pbScreen->BeginDrag(false, threshold);
    tmrScrolling->SetEnabled(true);
  };

  if (Button == mbRight) {
    if (isToolDown(&TMainEditor::btnWndSelector)) return;
    if (isPenMode()) {
      endPenDrawing(this);
      return;
    }
    // Selecting or deselecting may move the picture in the window (the
    // panel changes, a scroll bar comes or goes): the menu, and the point a
    // paste from it takes, stay on the picture's point under the press.
    const auto popupAtPress = [this, P] {
      const TPoint now = getCanvasOffset();
      popupShapeMenu(P.x + now.x, P.y + now.y);
    };
    if (TQKShape* pShape = shapeAt(P.x, P.y)) {
      selectShape(pShape);
      popupAtPress();
      return;
    }
    if (pSelection && !pSelection->hitTest(P.x, P.y))
      discardSelection();
    else if (pSelectedShape)
      selectShape(nullptr);
    if (!bCaptureMode) popupAtPress();
    updateCanvasCursor();
    return;
  }

  ptLastClick = TPoint(X, Y);
  ptPastePoint = P;
  // What a drag before this one left of the annotation is no part of it.
  pShapeBeforeDrag.reset();
  pShapeBeforeDragOf = nullptr;
  if (isToolDown(&TMainEditor::btnWndSelector)) {
    toggleHoverWindow(Button == mbMiddle, P);
    updatePropertyPanel(nullptr);
    bThumbnailStale = false;
    return;
  }
  const bool adding = isAddingToSelection();
  if (hSelectedRgn && !adding) {
    // A click that clears a region starts nothing else.
    clearSelectedRegion();
    redraw();
    return;
  }
  if ((hSelectedRgn || pSelection) && adding) {
    startDrag(kDragThreshold);
    return;
  }
  if (pSelection && (pSelection->grabAt(P.x, P.y) != -1 || pSelection->hitTest(P.x, P.y))) {
    if (pSelection->grabAt(P.x, P.y) != -1)
      pSelection->beginResize(P.x, P.y, -1);
    else
      pSelection->beginMove(P.x, P.y);
    if (optionOn("chkFloatingToolbar") || bCaptureMode) hideFloatingPanels();
    selectShape(nullptr);
    redraw();
    startDrag(kFineDragThreshold);
    return;
  }
  if (isPenMode()) {
    // Where the button went down, not where the mouse is by the time the
    // press is handled.
    beginInkStroke(TPoint(X, Y));
    startDrag(kFineDragThreshold);
    redrawInk();
    return;
  }

  if (pSelection) discardSelection();
  if (TQKShape* pShape = pSelectedShape) {
    if (pShape->grabAt(P.x, P.y) != -1) {
      // The state before the resize, for the undo step of the drop.
      pShapeBeforeDrag = pShape->clone();
      pShapeBeforeDragOf = pShape;
      pShape->beginResize(P.x, P.y, -1);
      TRect a = pShape->getActiveObject()->getRect();
      normalizeRect(a);
      dAspect = a.Height() == 0 ? 1.0 : static_cast<double>(a.Width()) / a.Height();
    } else if (pShape->hitTest(P.x, P.y)) {
      dwMouseDownTime = now;
      bClickInText = pShape->isInsideTextArea(P.x, P.y);
      pShape->activatePartAt(P.x, P.y);
      // A copy stays at the old place, hidden: a drop with Ctrl held puts
      // the annotation back from it and keeps the moved one as the copy.
      std::unique_ptr<TQKShape> hidden = pShape->clone();
      hidden->setSelected(false);
      hidden->setVisible(false);
      pDraggedShape = hidden.get();
      vShapes.push_back(TShapeDescriptor{std::move(hidden), getAnnotationCtrl(pShape), 0, QString()});
      vDrawingOrder.push_back(pDraggedShape);
      pShapeBeforeDrag = pShape->clone();
      pShapeBeforeDragOf = pShape;
      pShape->beginMove(P.x, P.y);
    } else {
      selectShape(nullptr);
      bClickInText = false;
    }
  }
  if (!pSelectedShape || optionOn("chkFloatingToolbar")) hideFloatingPanels();
  startDrag(isToolDown(&TMainEditor::btnText) ? kFineDragThreshold : kDragThreshold);
  redraw();
  updateCanvasCursor();
}

void TEditForm::toggleHoverWindow(bool bMiddle, TPoint P) {
  if (hHoverRgn && !bMiddle) {
    if (!hSelectedRgn) hSelectedRgn = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(hSelectedRgn, hSelectedRgn, hHoverRgn, PtInRegion(hSelectedRgn, P.x, P.y) ? RGN_DIFF : RGN_OR);
  }
  redraw();
}

void TEditForm::selectWholeImage() {
  clickTool(&TMainEditor::btnPointer);
  selectShape(nullptr);
  TRect r;
  getImageRect(r);
  pSelection = createSelectionFrame(r, false);
  updatePropertyPanel(pSelection.get());
  redraw();
  updateCanvasCursor();
}
