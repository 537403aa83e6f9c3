// The captures the toolbar starts: the whole screen (now, silently, of the
// top window, in five seconds) and windows or a region picked on a page
// over the frozen screen. The toolbar gets out of the way first and comes
// back afterwards.
#include "app/uMainToolbar.h"
#include "app/uProgram.h"
#include "base/uMiscUtils.h"
#include "base/uVornikapOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

#include <QApplication>
#include <memory>

namespace {

// The flag of the program object set for the length of one capture.
class TCaptureFlag {
public:
  // The pointer to member lets one guard class serve different capture flags. _pProgram is tested
  // at both ends, because messages handled during a capture may shut the program down.
  explicit TCaptureFlag(bool TProgram::*flag) : flag(flag) {
    if (_pProgram) _pProgram->*flag = true;
  }
  ~TCaptureFlag() {
    if (_pProgram) _pProgram->*flag = false;
  }
  TCaptureFlag(const TCaptureFlag&) = delete;
  TCaptureFlag& operator=(const TCaptureFlag&) = delete;

private:
  bool TProgram::*flag;
};

} // namespace

void TMForm::tbtnFullClick(TObject* sender) { mnuAnnotateClick(sender); }

// The full-screen button, the tray item, the hot keys and the delay timer all end up here. A null
// sender counts as neither of the two tray items, so the last foreground window is brought forward
// before the picture.
void TMForm::mnuAnnotateClick(TObject* sender) {
  if (!_pProgram) return;
  // The capture shows what the user was working with.
  if (sender != mnuTakeSilentScreenshot && sender != mnuDelayedAnnotate && hLastForeground)
    SetForegroundWindow(hLastForeground);
  hideToolbar();
  tmrHideToolbarTimer(nullptr);
  if (_OptionsHolder && _OptionsHolder->chkPlayPhotoSound->Checked()) playPhotoSound();
  // The hidden windows leave the screen.
  for (int i = 0; i < 1000; ++i)
    Application->ProcessMessages();
  // Tested again, since the message rounds above can run other handlers, a shutdown included. The
  // page returned is not used here, unlike in tbtnWindowClick.
  if (_pProgram) _pProgram->captureToEditor(QString(), nullptr, nullptr, QString(), QString(), false);
  showToolbar(false);
}

void TMForm::mnuAnnotateTopWindowClick(TObject*) {
  const TCaptureFlag topWindow(&TProgram::bCaptureTopWindow);
  mnuAnnotateClick(nullptr);
}

void TMForm::mnuTakeSilentScreenshotClick(TObject*) {
  const TCaptureFlag silent(&TProgram::bSilentCapture);
  mnuAnnotateClick(nullptr);
}

void TMForm::mnuDelayedAnnotateClick(TObject*) { tmrDelay->SetEnabled(true); }

void TMForm::tmrDelayTimer(TObject*) {
  // Switched off first, so one request gives one capture. If a modal window is open at that moment
  // the capture is dropped and not tried again.
  tmrDelay->SetEnabled(false);
  if (mnuOptions->Enabled()) mnuAnnotateClick(nullptr);
}

void TMForm::tbtnWindowClick(TObject* sender) {
  if (!_pProgram || !_pMainEditor) return;
  if (hLastForeground && sender != mnuCaptureWindow && sender != mnuRectangle1) SetForegroundWindow(hLastForeground);
  hideToolbar();
  tmrHideToolbarTimer(nullptr);

  TEditForm* page = _pProgram->captureToEditor(QString(), nullptr, nullptr, QString(), QString(), true);
  if (!page) {
    showToolbar(false);
    return;
  }
  // Owns the page while the user picks: after a cancel it is deleted when this function ends,
  // after a choice it is released to the program.
  std::unique_ptr<TEditForm> picking(page);
  bool kept = false;
  {
    // Lives as long as this block, so Options is enabled again before the toolbar comes back.
    const TModalScope modal(mnuOptions);
    picking->bCaptureMode = true;
    const bool windows = sender == tbtnWindow || sender == mnuCaptureWindow;
    _pMainEditor->btnPointerClick(windows ? _pMainEditor->btnWndSelector : _pMainEditor->btnPointer);
    picking->resetEditingState();
    SetForegroundWindow(hwndOf(picking.get()));
    // Top-most over the whole desktop, modal.
    if (picking->runCaptureMode(windows) != mrCancel && _pProgram && _pMainEditor) {
      picking->leaveCaptureMode();
      _pProgram->addCaptureToEditor(picking.release(), QString(), false);
      kept = true;
    }
  }
  showToolbar(false);
  if (kept) bringEditorToFront();
}

// A null sender comes from the region button and means the shape ticked at present. With Ellipse
// ticked, the search finds mnuEllipse, nRegionShape becomes 1 and picking starts. The search has
// to run before the ticks are cleared below.
void TMForm::mnuPolygonClick(TObject* sender) {
  if (!sender) {
    for (int i = 0; i < pmShapes->Items()->Count() && !sender; ++i)
      if (pmShapes->Items()->Items(i)->Checked()) sender = pmShapes->Items()->Items(i);
  }
  TPopupMenu* editorShapes = _pMainEditor ? _pMainEditor->pmShapes : nullptr;
  for (int i = 0; i < pmShapes->Items()->Count(); ++i) {
    pmShapes->Items()->Items(i)->SetChecked(false);
    if (editorShapes && i < editorShapes->Items()->Count()) editorShapes->Items()->Items(i)->SetChecked(false);
  }
  // The tray's two region items are one choice too.
  mnuRectangle1->SetChecked(false);
  mnuEllipse1->SetChecked(false);

  // The shape number is also the position in the editor's menu, so that menu must keep the order
  // rectangle, ellipse, polygon.
  auto check = [&](uint8_t shape, TMenuItem* mine) {
    nRegionShape = shape;
    mine->SetChecked(true);
    if (editorShapes && shape < editorShapes->Items()->Count()) editorShapes->Items()->Items(shape)->SetChecked(true);
  };
  if (sender == mnuRectangle || sender == mnuRectangle1)
    check(0, mnuRectangle);
  else if (sender == mnuEllipse || sender == mnuEllipse1)
    check(1, mnuEllipse);
  else if (sender == mnuPolygon)
    check(2, mnuPolygon);
  if (auto* item = qobject_cast<TMenuItem*>(sender)) item->SetChecked(true);

  if (_pMainEditor) _pMainEditor->nSelectionShape = nRegionShape;
  // mnuRectangle1 stands for a region of whatever shape: it makes tbtnWindowClick pick a region
  // and leave the foreground window alone. The shape itself travels in nSelectionShape, set just
  // before.
  tbtnWindowClick(mnuRectangle1);
}

void TMForm::tbtnShapeClick(TObject*) { mnuPolygonClick(nullptr); }

void TMForm::tbtnShapeDropDownClick(TObject*) {
  QPoint cursor;
  GetCursorPos(&cursor);
  // Qt styles draw a button as hovered while this attribute is set; clearing it keeps the button
  // from looking hot under the open menu.
  tbtnShape->setAttribute(Qt::WA_UnderMouse, false);
  tbtnShape->update();
  pShapesPopup->Popup(cursor.x(), cursor.y());
}
