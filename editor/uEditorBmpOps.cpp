// The selection tool bar and the bitmap operations on the selection. So far:
// the area of a frame as a region, cropping a new page to the window in
// front, and the editing state's reset; the tool bar and its operations come
// with the bitmap operations themselves.
#include "editor/uEditor.h"

#include "annotation/uShapeObject.h"
#include "editor/uCaptureHint.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/x11/WindowSystem.h"

void TEditForm::createSelectionToolbar() {}

void TEditForm::onBmpOperation(TObject*) {}

ol::gdi::RegionHandle TEditForm::getSelectionRegion(TQKShape* pFrame) {
  ol::gdi::RegionHandle region;
  if (!pFrame) return region;
  const TRect r = pFrame->getShapeObject()->getRect();
  if (pFrame->getShapeObject()->getShapeType() == 1)
    region = CreateEllipticRgn(r.Left, r.Top, r.Right, r.Bottom);
  else
    region = CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
  return region;
}

void TEditForm::cropToForegroundWindow() {
  createWorkingBitmaps(false);
  rebuildImage();
  auto& ws = ol::x11::windowSystem();
  const HWND front = ws.foregroundWindow();
  TRect w;
  if (!front || !ws.windowRect(front, w)) return;
  QRegion shape;
  ol::gdi::RegionHandle area;
  // A window region is relative to the window.
  if (ws.windowRegion(front, shape))
    area = ol::gdi::newRegion(shape.translated(w.Left, w.Top));
  else
    area = CreateRectRgn(w.Left, w.Top, w.Right, w.Bottom);
  addBmpOperation(TBmpOperation(area.release(), boCrop, TColor(0)), false);
}

void TEditForm::resetEditingState() {
  hHoverRgn = nullptr;
  nDimLevel = -1;
  endTextEditing();
  if (hSelectedRgn) clearSelectedRegion();
  if (pSelection) discardSelection();
  if (isToolDown(&TMainEditor::btnWndSelector)) selectShape(nullptr, false);
  Screen->SetCursor(crDefault);
  if (!bCaptureMode) {
    redraw();
    return;
  }
  // Picking starts: the hint for windows or for an area.
  TCaptureHint hint;
  hint.setMode(isToolDown(&TMainEditor::btnWndSelector) ? 0 : 1);
  hint.ShowModal();
}
