// Canvas drags and mouse moves: the drag-over events of a drag that began on
// the canvas (auto-scroll, rubber bands, moving and resizing the selected
// annotation or the selection frame, pen strokes, the magnifier), the end of
// the drag (a click, a new annotation, a new frame, a region combined from
// pieces, a moved, resized or copied annotation with its undo step), and
// plain mouse moves (window hovering, the hints, the capture cross-hair).
#include "editor/uEditor.h"

#include "annotation/uGraphUtils.h"
#include "annotation/uLineObject.h"
#include "annotation/uNumberObject.h"
#include "annotation/uPalette.h"
#include "annotation/uShapeObject.h"
#include "annotation/uTextObject.h"
#include "base/uAssert.h"
#include "editor/uAnnotation.h"
#include "editor/uMainEditor.h"
#include "editor/uWindows.h"
#include "editor/uZoomWnd.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/win32/VirtualKeys.h"

#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

constexpr const char* kUnit = "uEditor";
// Auto-scroll: within this distance of an edge, by this much per event.
constexpr int kScrollMargin = 20;
constexpr int kScrollStep = 20;
// A click on the number badge this quick shows the note list.
constexpr uint32_t kQuickClickMs = 100;

// The canvas point of the last mouse move handled, shared by all pages.
TPoint ptLastMove(-10000, -10000);

bool shiftHeld() { return GetKeyState(VK_SHIFT) < 0; }
bool ctrlHeld() { return GetKeyState(VK_LCONTROL) < 0 || GetKeyState(VK_RCONTROL) < 0; }

// The opposite corner of a handle on the rectangle as stored.
TPoint anchorOf(const TRect& r, int handle) {
  switch (handle) {
  case 0:
    return TPoint(r.Right, r.Bottom);
  case 2:
    return TPoint(r.Left, r.Bottom);
  case 4:
    return TPoint(r.Left, r.Top);
  case 6:
    return TPoint(r.Right, r.Top);
  default:
    return TPoint(r.Left, r.Top);
  }
}

// The other point of a square from `from`: as wide as it is high.
TPoint squared(TPoint from, TPoint p) { return TPoint(p.x, from.y + (p.x - from.x)); }

void showHint(TPaintBox* box, int x, int y, const QString& hint) {
  box->SetHint(hint);
  if (hint.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(box->mapToGlobal(QPoint(x, y)), hint, box);
}

} // namespace

// ---------------------------------------------------------------- drag over

void TEditForm::pbScreenDragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  auto* sender = qobject_cast<QWidget*>(Sender);
  if (!sender) return;
  // The drag has gone from this control: its point lies elsewhere, and the
  // annotation stays where the last move over the canvas left it.
  if (State == dsDragLeave) return;
  // A selected annotation is followed over the canvas only.
  if (Sender != pbScreen && pSelectedShape) return;
  ptDragGlobal = sender->mapToGlobal(QPoint(X, Y));
  const QPoint local = pbScreen->mapFromGlobal(ptDragGlobal);
  TPoint P(local.x(), local.y());

  // Near an edge the canvas scrolls, and the point moves with it.
  auto scroll = [](TControlScrollBar* bar, int clientExtent, int& coordinate) {
    const int before = bar->Position();
    if (std::abs(before - coordinate) < kScrollMargin)
      bar->SetPosition(std::max(0, before - kScrollStep));
    else if (std::abs(clientExtent - (coordinate - before)) < kScrollMargin)
      bar->SetPosition(before + kScrollStep);
    coordinate += bar->Position() - before;
  };
  scroll(scrollBox->HorzScrollBar(), scrollBox->ClientWidth(), P.x);
  scroll(scrollBox->VertScrollBar(), scrollBox->ClientHeight(), P.y);

  setCopyDragFlag();
  updateCanvasCursor();
  const TPoint o = getCanvasOffset();
  TPoint Q(P.x - o.x, P.y - o.y);
  if (Source != pbScreen) {
    Accept = false;
    return;
  }

  TQKShape* O = pSelection ? pSelection.get() : pSelectedShape;
  if (!O || (!O->isMoving() && O->getActiveGrabId() == -1)) {
    if (isPenMode() && !drwCurrent.vInks.empty()) {
      // Only where the ink changed, and nothing for a point that adds nothing.
      if (addInkPoint(P)) redrawInk();
    } else {
      if (shiftHeld() && !hSelectedRgn && !pSelection) {
        const bool lineActive = pSelectedShape && pSelectedShape->getLineObject()->isActive();
        const bool free = (!pSelectedShape && isToolDown(&TMainEditor::btnTextLine)) || lineActive;
        snapToAxisOrDiagonal(P, !free, ptLastClick);
      }
      const TRect L(ptLastClick.x, ptLastClick.y, P.x, P.y);
      if (isToolDown(&TMainEditor::btnLine) || isToolDown(&TMainEditor::btnTextLine))
        setOverlay(TCanvasOverlay{okLine, L, psDot});
      else if (isToolDown(&TMainEditor::btnTextShape) || isToolDown(&TMainEditor::btnRectHightlight))
        setOverlay(TCanvasOverlay{okRect, L, psDot});
      else if (isToolDown(&TMainEditor::btnPointer))
        drawSelectionRubberBand(psDot, L);
      else
        setOverlay(TCanvasOverlay());
    }
  } else {
    TBasicObject* part = O->getLineObject()->getActiveGrabId() >= 0 ? static_cast<TBasicObject*>(O->getLineObject())
                                                                    : static_cast<TBasicObject*>(O->getShapeObject());
    const int h = part->getActiveGrabId();
    const bool handleInDrag = O->getShapeObject()->getActiveGrabId() >= 0 || O->getLineObject()->getActiveGrabId() >= 0;
    if (h >= 0 && h % 2 == 0 && handleInDrag && shiftHeld()) {
      const TPoint A = anchorOf(part->getRect(), h);
      const bool shapePart = part == O->getShapeObject();
      if (shapePart && O->getShapeObject()->getShapeType() == 4) {
        // A blended picture keeps the proportion it had when the resize began.
        const int dx = Q.x - A.x, dy = Q.y - A.y;
        const int s = (h == 2 || h == 6) ? -1 : 1;
        if (dAspect > 1.0)
          Q.y = A.y + static_cast<int>(std::trunc(s * dx / dAspect));
        else
          Q.x = A.x + static_cast<int>(std::trunc(s * dy * dAspect));
      } else {
        snapToAxisOrDiagonal(Q, shapePart, A);
      }
    }
    if (O->dragTo(Q.x, Q.y)) {
      redrawDragged(O);
      bClickInText = false;
    }
  }

  if ((pSelection && O == pSelection.get()) || (!O && !pSelection)) {
    const int h = pSelection ? pSelection->getShapeObject()->getActiveGrabId() : -1;
    if (h < 0) {
      showMagnifier(P.x, P.y, std::abs(ptLastClick.x - P.x) + 1, std::abs(ptLastClick.y - P.y) + 1);
    } else {
      const TPoint g = pSelection->getShapeObject()->getGrabPoint(h);
      const TRect r = pSelection->getShapeObject()->getRect();
      showMagnifier(g.x + o.x, g.y + o.y, std::abs(r.Right - r.Left) + 1, std::abs(r.Bottom - r.Top) + 1);
    }
  }
}

void TEditForm::drawSelectionRubberBand(TPenStyle style, TRect r) {
  const bool elliptic = pMainEditor && pMainEditor->nSelectionShape != 0;
  setOverlay(TCanvasOverlay{elliptic ? okEllipse : okRect, r, style});
}

// ---------------------------------------------------------------- end of the drag

void TEditForm::pbScreenEndDrag(TObject*, TObject* Target, int X, int Y) {
  // The rubber band goes with the drag.
  setOverlay(TCanvasOverlay());
  auto* target = qobject_cast<QWidget*>(Target);
  TPoint P(X, Y);
  if (target && target != pbScreen) {
    // A drop on another control counts where it lies over the canvas,
    // held to the canvas.
    const QPoint local = pbScreen->mapFromGlobal(target->mapToGlobal(QPoint(X, Y)));
    P = TPoint(std::clamp(local.x(), 0, pbScreen->width()), std::clamp(local.y(), 0, pbScreen->height()));
  } else if (!Target) {
    const QPoint local = pbScreen->mapFromGlobal(QPoint(X, Y));
    P = TPoint(local.x(), local.y());
  }
  const TPoint o = getCanvasOffset();
  const TPoint Q(P.x - o.x, P.y - o.y);
  if (pZoomWnd) pZoomWnd->Hide();

  if (pSelectedShape && pSelectedShape->getNumberObject()->isVisible() &&
      pSelectedShape->getNumberObject()->hitTest(Q.x, Q.y) && GetTickCount() - dwMouseDownTime < kQuickClickMs)
    mnuNumberSetClick(nullptr);
  if (isPenMode()) return;
  // A drag that ends with no drop (Escape, another button, or a place that
  // takes none) counts as a click: a move or resize begun over the canvas is
  // taken back, or the page would keep a change no step can undo.
  // The put-back and whatever the end of the drag does next show in one
  // render.
  std::optional<RedrawHold> oneRender;
  if (!Target && pSelectedShape && pShapeBeforeDrag) {
    oneRender.emplace(*this);
    pSelectedShape->endDrag();
    if (putBackPlaceOf(pSelectedShape, *pShapeBeforeDrag)) redraw();
  }
  if (pSelection)
    updatePropertyPanel(pSelection.get());
  else if (pSelectedShape)
    updatePropertyPanel(pSelectedShape);

  if (!Target) {
    if (pSelectedShape && pDraggedShape) {
      pSelectedShape->endDrag();
      deleteShape(&pDraggedShape, true, true);
      if (pSelectedShape->isInsideTextArea(Q.x, Q.y)) {
        if (isToolDown(&TMainEditor::btnText)) clickTool(&TMainEditor::btnPointer);
        beginTextEditing();
      } else {
        selectNextBelow(Q.x, Q.y);
      }
    } else if (!pSelection) {
      if (TQKShape* A = shapeAt(Q.x, Q.y)) {
        // A resize that ends here ends as well (the annotation would keep
        // resizing on later drags otherwise).
        if (pSelectedShape) pSelectedShape->endDrag();
        selectShape(A, true);
        updateCanvasCursor();
        pShapeBeforeDrag.reset();
        return;
      }
      redraw();
    } else {
      pSelection->endDrag();
    }
    if (bClickInText) {
      if (pSelectedShape) pSelectedShape->endDrag();
      pShapeBeforeDrag.reset();
      return;
    }
  }

  if (bClickInText && pSelectedShape) {
    // The drop was taken but nothing moved: the text is edited once the
    // timer runs out (a double click comes first).
    if (tmrEditingAnnotation->Enabled()) ol::reportAssertion("tmrEditingAnnotation->Enabled == false", __LINE__, kUnit);
    if (pDraggedShape) deleteShape(&pDraggedShape, true, false);
    tmrEditingAnnotation->SetEnabled(true);
    pSelectedShape->endDrag();
    putBackUnrecordedPlace();
    redraw();
    return;
  }

  if (P == ptLastClick || !Target) {
    if (!Target && isToolDown(&TMainEditor::btnText)) {
      const int left = ptLastClick.x - 20 - o.x + 3, top = ptLastClick.y - 20 - o.y + 4;
      const bool added = createAnnotationFromTool(TRect(left, top, left + 40, top + 40), true) != nullptr;
      if (added) {
        OL_ASSERT(pSelectedShape != NULL, kUnit);
        addUndoStep(uoShapeAdded, pSelectedShape);
      }
      clickTool(&TMainEditor::btnPointer);
      resetEditingState();
      if (added && pSelectedShape && pSelectedShape->getTextObject()->isVisible()) {
        pSelectedShape->setActiveObject(pSelectedShape->getTextObject());
        beginTextEditing();
      }
    } else {
      if (pSelectedShape) pSelectedShape->endDrag();
      if (pDraggedShape) deleteShape(&pDraggedShape, true, true);
      if (putBackUnrecordedPlace()) redraw();
    }
    pShapeBeforeDrag.reset();
    return;
  }

  const bool elliptic = pMainEditor && pMainEditor->nSelectionShape != 0;
  if (isToolDown(&TMainEditor::btnPointer) && !pSelectedShape) {
    if ((pSelection || hSelectedRgn) && (shiftAtMouseDown & (ssShift | ssAlt))) {
      // A piece added to the selected area (Shift) or cut from it (Alt).
      if (!hSelectedRgn) {
        hSelectedRgn = getSelectionRegion(pSelection.get()).release();
        discardSelection();
      }
      const TRect piece(ptLastClick.x - o.x, ptLastClick.y - o.y, P.x - o.x, P.y - o.y);
      ol::gdi::RegionHandle R(elliptic ? CreateEllipticRgn(piece.Left, piece.Top, piece.Right, piece.Bottom)
                                       : CreateRectRgn(piece.Left, piece.Top, piece.Right, piece.Bottom));
      CombineRgn(hSelectedRgn, hSelectedRgn, R, (shiftAtMouseDown & ssShift) ? RGN_OR : RGN_DIFF);
      updatePropertyPanel(nullptr);
    } else {
      clearSelectedRegion();
      if (pSelection) {
        pSelection->endDrag();
      } else {
        if (shiftHeld()) P = squared(ptLastClick, P);
        pSelection =
            createSelectionFrame(TRect(ptLastClick.x - o.x, ptLastClick.y - o.y, P.x - o.x, P.y - o.y), elliptic);
        selectShape(nullptr, true);
        updatePropertyPanel(pSelection.get());
      }
    }
    redraw();
    updateCanvasCursor();
    return;
  }

  if (TQKShape* pShape = pSelectedShape) {
    const bool mainMoving = pShape->getMainObject()->isMoving();
    pShape->endDrag();
    if (pDraggedShape) {
      if (ctrlHeld() && mainMoving) {
        // A copy-drop: the moved one stays as the copy, the annotation goes
        // back to where it was. Only its place and parts come back from the
        // hidden copy; it stays visible (the copy was hidden) and keeps its
        // name.
        TQKShape* pCopy = addShapeCopy(pShape);
        putBackPlaceOf(pShape, *pDraggedShape);
        deleteShape(&pDraggedShape, true, false);
        // A copy the page has no room for is not made (the user is told);
        // the annotation stays where it was.
        if (!pCopy || admitAnnotation(pCopy)) {
          selectShape(pCopy, true);
          addUndoStep(uoShapeAdded, pSelectedShape);
        }
      } else {
        OL_ASSERT(pShapeBeforeDrag != NULL, kUnit);
        addUndoStep(uoShapeSettings, pShape, 0, pShapeBeforeDrag.get());
        deleteShape(&pDraggedShape, true, true);
      }
      pDraggedShape = nullptr;
    } else {
      OL_ASSERT(pShapeBeforeDrag != NULL, kUnit);
      addUndoStep(uoShapeSettings, pShape, 0, pShapeBeforeDrag.get());
    }
    pShapeBeforeDrag.reset();
    updateCanvasCursor();
    redraw();
    return;
  }

  if (!isToolDown(&TMainEditor::btnPointer)) {
    if (shiftHeld()) {
      if (isToolDown(&TMainEditor::btnTextLine))
        snapToAxisOrDiagonal(P, false, ptLastClick);
      else
        P = squared(ptLastClick, P);
    }
    const TPoint S(ptLastClick.x - o.x, ptLastClick.y - o.y);
    const TRect r(S.x, S.y, P.x - o.x, P.y - o.y);
    TQKShape* A = shapeAt(S.x, S.y);
    TQKShape* pNew = nullptr;
    if (A && A->getTextObject()->isVisible() && A->getTextObject()->hitTest(S.x, S.y) &&
        isToolDown(&TMainEditor::btnTextLine)) {
      // A callout line drawn out of an existing text: the new one is the line.
      if ((pNew = createAnnotationFromTool(r, false))) {
        pNew->setTextVisible(false);
        selectShape(pNew, true);
      }
    } else {
      pNew = createAnnotationFromTool(r, true);
    }
    // One the page has no room for was not made (the user was told).
    if (!pNew) {
      updateCanvasCursor();
      redraw();
      return;
    }
    OL_ASSERT(pSelectedShape != NULL, kUnit);
    addUndoStep(uoShapeAdded, pSelectedShape);
    if (pSelectedShape->getTextObject()->isVisible()) {
      pSelectedShape->setActiveObject(pSelectedShape->getTextObject());
      beginTextEditing();
    }
    updateCanvasCursor();
    redraw();
  }
}

bool TEditForm::putBackUnrecordedPlace() {
  // A drop that records no step leaves the annotation as the press found
  // it. A drag that went back to the press's point, or only ever followed
  // the held mouse there, may still have traded the text's position around
  // the shape for another one that shares its point.
  std::unique_ptr<TQKShape> before = std::move(pShapeBeforeDrag);
  return pSelectedShape && before && pSelectedShape == pShapeBeforeDragOf && putBackPlaceOf(pSelectedShape, *before);
}

bool TEditForm::putBackPlaceOf(TQKShape* pShape, TQKShape& from) {
  TAnnotationSettings before, now;
  from.exportSettings(before);
  pShape->exportSettings(now);
  const TAnnotationSettings was = now;
  now.nNumberPosition = before.nNumberPosition;
  now.number = before.number;
  now.text = before.text;
  now.line = before.line;
  now.shape = before.shape;
  // Which part is active is the user's latest choice (a press on a handle
  // makes its part active), and the text is what the note shows (it can be
  // typed into during the drag): neither is part of the place.
  now.text.strText = was.text.strText;
  now.number.bActive = was.number.bActive;
  now.text.bActive = was.text.bActive;
  now.line.bActive = was.line.bActive;
  now.shape.bActive = was.shape.bActive;
  if (now == was) return false;
  pShape->importSettings(now);
  return true;
}

void TEditForm::tmrEditingAnnotationTimer(TObject*) {
  tmrEditingAnnotation->SetEnabled(false);
  beginTextEditing();
  edtAnnotationEdit->SetSelStart(0);
  edtAnnotationEdit->SetSelLength(static_cast<int>(edtAnnotationEdit->Text().length()));
}

// ---------------------------------------------------------------- mouse moves

void TEditForm::pbScreenMouseMove(TObject*, TShiftState, int X, int Y) {
  const TPoint o = getCanvasOffset();
  const TPoint Q(X - o.x, Y - o.y);
  const bool windowTool = isToolDown(&TMainEditor::btnWndSelector);
  if (bCaptureMode && !pSelection && !windowTool) {
    drawCaptureCrossHair(X, Y);
    return;
  }
  if (isPenMode()) {
    updateCanvasCursor();
    return;
  }
  if (TPoint(X, Y) == ptLastMove) return;
  ptLastMove = TPoint(X, Y);
  if (_PaletteForm && _PaletteForm->isVisible()) {
    updateCanvasCursor();
    return;
  }
  if (windowTool) {
    if (hImageRgn && PtInRegion(hImageRgn, Q.x, Q.y)) {
      // Where the window tree knows no window the hovered area stays.
      if (HRGN area = pWindows ? pWindows->hitTest(Q.x, Q.y) : nullptr) {
        CombineRgn(hHoverAreaRgn, hImageRgn, area, RGN_AND);
        hHoverRgn = ol::gdi::regionOf(hHoverAreaRgn).isEmpty() ? nullptr : hHoverAreaRgn.get();
      }
    } else {
      hHoverRgn = nullptr;
    }
    updateCanvasCursor();
    redraw();
    bThumbnailStale = false;
    return;
  }
  if (pSelection) {
    updateCanvasCursor();
    QString hint;
    if (pSelection->hitTest(Q.x, Q.y)) {
      const TRect r = pSelection->getShapeObject()->getRect();
      hint = QStringLiteral("%1 x %2").arg(std::abs(r.Right - r.Left) + 1).arg(std::abs(r.Bottom - r.Top) + 1);
    }
    showHint(pbScreen, X, Y, hint);
    return;
  }
  // Pointing at an annotation's frame, shape or line shows its text.
  QString hint;
  if (TQKShape* A = shapeAt(Q.x, Q.y)) {
    TNumberObject* number = A->getNumberObject();
    const bool onText = A->getTextObject()->isVisible() && A->getTextObject()->hitTest(Q.x, Q.y);
    const bool onNumber = number->isVisible() && number->hitTest(Q.x, Q.y);
    if (!onText && !onNumber) hint = A->getTextObject()->getText();
  }
  showHint(pbScreen, X, Y, hint);
  updateCanvasCursor();
}

void TEditForm::drawCaptureCrossHair(int X, int Y) {
  updateCanvasCursor();
  showMagnifier(X, Y, 0, 0);
  setOverlay(TCanvasOverlay{okCrossHair, TRect(X, Y, X, Y), psSolid});
}
