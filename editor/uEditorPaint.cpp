// Painting the canvas: everything is composed off screen into pCanvasBmp
// and the paint box only copies it. So far the composition draws the edited
// picture (darkened over the frozen screen); the outside area, the
// annotations and the marks come with the canvas painting itself.
#include "editor/uEditor.h"

#include "annotation/uGraphUtils.h"
#include "platform/vcl/ExtCtrls.h"

#include <QTimer>

void TEditForm::pbScreenPaint(TObject*) {
  if (!pCanvasBmp) return;
  if (bCaptureMode && nDimLevel == -1) {
    // The fade paints the screen itself, which a paint event must not do:
    // it runs right after this one.
    nDimLevel = 0;
    QTimer::singleShot(0, this, [this] { fadeFrozenScreen(); });
  }
  BitBlt(pbScreen->Canvas()->Handle(), 0, 0, pCanvasBmp->Width(), pCanvasBmp->Height(), pCanvasBmp->Canvas()->Handle(),
         0, 0, SRCCOPY);
}

void TEditForm::renderCanvas(bool, bool) {
  if (!pCanvasBmp || !pDisplayBmp) return;
  HDC dc = pCanvasBmp->Canvas()->Handle();
  HDC image = pDisplayBmp->Canvas()->Handle();
  const int w = pDisplayBmp->Width(), h = pDisplayBmp->Height();
  if (bCaptureMode) {
    BitBlt(dc, 0, 0, w, h, image, 0, 0, SRCCOPY);
    if (nDimLevel > 0 && w > 0 && h > 0)
      fillRectAlpha(pCanvasBmp->Canvas(), nDimLevel, TRect(0, 0, w - 1, h - 1), clBlack, false, clBlack);
    return;
  }
  const TPoint o = getCanvasOffset();
  BitBlt(dc, o.x, o.y, w, h, image, 0, 0, SRCCOPY);
}

void TEditForm::drawShapes(TBitmap*, bool, TQKShape*, bool) {}

void TEditForm::drawSelectionMarks(TBitmap*) {}
