// Painting the canvas. Every change composes the whole canvas off screen
// into pCanvasBmp, layer by layer (picture, outside area, annotations, marks,
// ink), and the paint box only copies it. What the system drew straight onto
// the screen in XOR (rubber bands, the capture cross-hair) is an overlay
// here: the page keeps it and pbScreenPaint XORs it over the copied canvas,
// so the screen looks the same while the canvas itself never holds it.
//
// While the mouse drags an annotation or the frame, the renders after the
// first fast one compose the same layers clipped to where the object was
// and is, and repaint only there: the pixels are those of a whole render,
// at a fraction of its cost on a page full of annotations. Typing into an
// annotation's text renders the same way, where the annotation was and is.
#include "editor/uEditor.h"

#include "annotation/uAnnotationCtrl.h"
#include "annotation/uGraphUtils.h"
#include "annotation/uLineObject.h"
#include "annotation/uShapeObject.h"
#include "annotation/uTextObject.h"
#include "base/uFormOptions.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/BitmapMemory.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/x11/WindowSystem.h"

#include <QRegion>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace {

// Consecutive renders during one canvas drag, shared by all pages: from the
// third on the annotations are drawn in their fast form.
uint32_t nDragRenderCount = 0;
// The wait of a render outside a drag, per annotation of the page.
constexpr uint32_t kPacingPerShapeMs = 2;

bool optionOn(const char* name) {
  return TRegistryOptions::getControlValue(TRegistryOptions::findControl(QLatin1String(name), liveOptionsForm())) != 0;
}

// The canvas area an overlay covers, one pixel wider on every side.
QRegion overlayArea(const TEditForm::TCanvasOverlay& o) {
  const QRect box = QRect(QPoint(o.r.Left, o.r.Top), QPoint(o.r.Right, o.r.Bottom)).normalized().adjusted(-1, -1, 1, 1);
  switch (o.nKind) {
  case TEditForm::okLine:
  case TEditForm::okEllipse:
    return box;
  case TEditForm::okRect: {
    // Only the four edges change.
    QRegion edges;
    edges += QRect(box.left(), box.top(), box.width(), 3);
    edges += QRect(box.left(), box.bottom() - 2, box.width(), 3);
    edges += QRect(box.left(), box.top(), 3, box.height());
    edges += QRect(box.right() - 2, box.top(), 3, box.height());
    return edges;
  }
  case TEditForm::okCrossHair: {
    const TSize desktop = ol::x11::windowSystem().screenSize();
    QRegion lines;
    lines += QRect(0, o.r.Top - 1, std::max(desktop.cx, o.r.Left) + 2, 3);
    lines += QRect(o.r.Left - 1, 0, 3, std::max(desktop.cy, o.r.Top) + 2);
    return lines;
  }
  default:
    return QRegion();
  }
}

} // namespace

void TEditForm::pbScreenPaint(TObject*) {
  if (!pCanvasBmp || !pbScreen) return;
  if (pMainEditor) pMainEditor->pageWasPainted();
  if (bCaptureMode && nDimLevel == -1) {
    // The fade paints the screen itself, which a paint event must not do:
    // it runs right after this one.
    nDimLevel = 0;
    QTimer::singleShot(0, this, [this] { fadeFrozenScreen(); });
  }
  TCanvas* screen = pbScreen->Canvas();
  BitBlt(screen->Handle(), 0, 0, pCanvasBmp->Width(), pCanvasBmp->Height(), pCanvasBmp->Canvas()->Handle(), 0, 0,
         SRCCOPY);
  drawOverlay(screen, overlay);
}

void TEditForm::setOverlay(const TCanvasOverlay& o) {
  const QRegion dirty = overlayArea(overlay) | overlayArea(o);
  overlay = o;
  if (!dirty.isEmpty()) pbScreen->repaint(dirty);
}

void TEditForm::drawOverlay(TCanvas* pCanvas, const TCanvasOverlay& o) {
  if (!pCanvas || o.nKind == okNone) return;
  switch (o.nKind) {
  case okLine:
    drawXorLine(pCanvas, o.r);
    break;
  case okRect: {
    TRect r = o.r;
    drawXorRect(pCanvas, o.style, r);
    break;
  }
  case okEllipse:
    pCanvas->Pen->SetStyle(psDash);
    pCanvas->Pen->SetMode(pmXor);
    pCanvas->Pen->SetColor(clWhite);
    pCanvas->Pen->SetWidth(1);
    pCanvas->Brush->SetColor(clBlack);
    pCanvas->Brush->SetStyle(bsClear);
    pCanvas->Ellipse(o.r);
    pCanvas->Pen->SetStyle(psSolid);
    pCanvas->Pen->SetMode(pmCopy);
    pCanvas->Brush->SetStyle(bsSolid);
    break;
  case okCrossHair: {
    const TSize desktop = ol::x11::windowSystem().screenSize();
    pCanvas->Pen->SetStyle(psSolid);
    pCanvas->Pen->SetMode(pmXor);
    pCanvas->Pen->SetColor(clWhite);
    pCanvas->Pen->SetWidth(1);
    pCanvas->MoveTo(0, o.r.Top);
    pCanvas->LineTo(desktop.cx, o.r.Top);
    pCanvas->MoveTo(o.r.Left, 0);
    pCanvas->LineTo(o.r.Left, desktop.cy);
    pCanvas->Pen->SetMode(pmCopy);
    break;
  }
  default:
    break;
  }
}

void TEditForm::renderCanvas(bool bEditorMarks, bool bOpaqueShapes) {
  // Pacing: outside a drag of the canvas every render waits a little for
  // each annotation; during one the renders only count. A page without its
  // canvas yet renders nothing and has nothing to wait for. The renders of
  // the drag's end are paced as the drag's, but draw the page at rest, in
  // full: nothing renders it again afterwards.
  const bool bDragging = pbScreen && pbScreen->Dragging();
  const bool bInDrag = bDragging && !bEndingCanvasDrag;
  if (bDragging) {
    ++nDragRenderCount;
  } else {
    const uint32_t wait = kPacingPerShapeMs * static_cast<uint32_t>(vDrawingOrder.size());
    if (wait > 0 && pCanvasBmp && pDisplayBmp) Sleep(wait);
    nDragRenderCount = 0;
  }
  bDragAreaValid = false;
  if (!pCanvasBmp || !pDisplayBmp) return;
  ++nRenderCount;
  // A render wipes whatever was drawn over the canvas on the screen.
  overlay = TCanvasOverlay();
  // A thumbnail job may still be reading the last render: this one paints
  // every pixel anew, so into pixels of its own rather than a copy of those.
  if (!pCanvasBmp->Image().isNull() && !pCanvasBmp->Image().isDetached()) {
    // Made before the shared ones are let go (which frees nothing while the
    // job holds them): pixels that cannot be had (EOutOfResources) leave the
    // canvas with its last render, not with none.
    auto fresh = std::make_unique<TBitmap>();
    fresh->SetPixelFormat(pCanvasBmp->PixelFormat());
    ol::vcl::setSizeUncleared(*fresh, pCanvasBmp->Width(), pCanvasBmp->Height());
    pCanvasBmp = std::move(fresh);
  }
  const TPoint o = getCanvasOffset();
  HDC dc = pCanvasBmp->Canvas()->Handle();
  HDC image = pDisplayBmp->Canvas()->Handle();
  const int w = pDisplayBmp->Width(), h = pDisplayBmp->Height();
  if (bCaptureMode && !ptOutputOrigin) {
    BitBlt(dc, 0, 0, w, h, image, 0, 0, SRCCOPY);
    if (nDimLevel > 0 && w > 0 && h > 0)
      fillRectAlpha(pCanvasBmp->Canvas(), nDimLevel, TRect(0, 0, w - 1, h - 1), clBlack, false, clBlack);
  } else {
    BitBlt(dc, o.x, o.y, w, h, image, 0, 0, SRCCOPY);
  }
  const bool bOutput = ptOutputOrigin.has_value();
  // A stroke of the pen changes no annotation: they keep their whole form,
  // as the canvas at rest shows them.
  const bool bFast = !bOutput && !isPenMode() && ((bInDrag && nDragRenderCount > 1) || isTextEditorShown());
  paintOutsideImage(pCanvasBmp.get(), o.x, o.y, !bEditorMarks);
  // Output never shows the selection frame's veil or the ink of an
  // unfinished drawing (a hidden page keeps both).
  drawShapes(pCanvasBmp.get(), bOpaqueShapes, bOutput ? pSelection.get() : nullptr, bFast);
  drawSelectionMarks(pCanvasBmp.get());
  if (isPenMode() && !bOutput) drawInk(pCanvasBmp.get());
  // A drag may now render only where the object it moves goes: the canvas
  // shows that object inside rcDragArea.
  TQKShape* pDragged = pSelection ? pSelection.get() : pSelectedShape;
  bDragAreaValid = bFast && pDragged && bInDrag && !bCaptureMode;
  if (bDragAreaValid) {
    const TRect a = paintedArea(pDragged);
    rcDragArea = TRect(a.Left + o.x, a.Top + o.y, a.Right + o.x, a.Bottom + o.y);
  }
}

void TEditForm::drawShapes(TBitmap* pTarget, bool bOpaqueShapes, TQKShape* pExcluded, bool bFast) {
  if (!pTarget) return;
  const TPoint o = getCanvasOffset();
  TCanvas* canvas = pTarget->Canvas();
  TCanvas* picture = pDisplayBmp ? pDisplayBmp->Canvas() : canvas;
  const bool bShadows = optionOn("chkDisplayShadows");
  const bool bNumbers = optionOn("chkDisplayNumbers");
  const bool bEditing = isTextEditorShown();

  // Annotations are kept in image coordinates: each is moved by the origin
  // for its drawing and back afterwards.
  auto drawOne = [&](TQKShape* pShape, bool bShadow, bool bNumber, bool bFastOne) {
    const TRect at = pShape->getShapeObject()->getRect();
    TShapeObject* part = pShape->getShapeObject();
    const int opacity = part->getOpacity();
    // Put back also when a scratch bitmap cannot be made and drawing throws:
    // the annotation must not stay moved or opaque.
    const auto restore = qScopeGuard([&] {
      part->setOpacity(opacity);
      pShape->moveLeftTo(at.Left);
      pShape->moveTopTo(at.Top);
    });
    pShape->moveLeftTo(at.Left + o.x);
    pShape->moveTopTo(at.Top + o.y);
    if (bOpaqueShapes) part->setOpacity(0);
    pShape->draw(canvas, canvas, bFastOne, bShadow);
    part->setOpacity(opacity);
    if (bNumber && bNumbers) {
      if (const int number = noteNumber(pShape); number > 0) pShape->drawNumber(canvas, picture, number);
    }
  };

  // Drawing clipped to an area (a drag's incremental render) leaves out
  // what lies wholly outside it.
  const std::optional<QRegion> clip = canvas->Handle()->clip;
  auto outsideClip = [&](TQKShape* pShape) {
    if (!clip) return false;
    const TRect a = paintedArea(pShape);
    return !clip->intersects(QRect(a.Left + o.x, a.Top + o.y, a.Width(), a.Height()));
  };
  for (TQKShape* pShape : vDrawingOrder) {
    if (pShape == pExcluded) continue;
    if (bEditing && pShape == pSelectedShape) continue;
    if (outsideClip(pShape)) continue;
    drawOne(pShape, bShadows, true, bFast);
  }
  if (pSelection && pSelection.get() != pExcluded) drawOne(pSelection.get(), false, false, false);
  // The annotation being edited in place lies on top of all others.
  if (bEditing && pSelectedShape && pSelectedShape != pExcluded) drawOne(pSelectedShape, bShadows, true, bFast);
  if (pSelectedShape && pSelectedShape != pExcluded) {
    const TRect at = pSelectedShape->getShapeObject()->getRect();
    pSelectedShape->moveLeftTo(at.Left + o.x);
    pSelectedShape->moveTopTo(at.Top + o.y);
    pSelectedShape->drawGrabHandles(canvas, true);
    pSelectedShape->moveLeftTo(at.Left);
    pSelectedShape->moveTopTo(at.Top);
  }
}

void TEditForm::drawSelectionMarks(TBitmap* pTarget) {
  if (!pTarget) return;
  const TPoint o = getCanvasOffset();
  TCanvas* canvas = pTarget->Canvas();
  if (hSelectedRgn) {
    ol::gdi::RegionHandle moved(copyRegion(hSelectedRgn));
    OffsetRgn(moved, o.x, o.y);
    if (pCanvasBmp && !ol::gdi::regionOf(moved).isEmpty()) {
      // Over the darkened screen the chosen windows show bright; elsewhere
      // the area is outlined and lightened.
      if (bCaptureMode && isToolDown(&TMainEditor::btnWndSelector) && pDisplayBmp)
        blendRegion(canvas, pDisplayBmp->Canvas(), moved, true);
      else
        blendRegion(canvas, canvas, moved, false);
    }
  }
  if (hHoverRgn) {
    ol::gdi::RegionHandle moved(copyRegion(hHoverRgn));
    OffsetRgn(moved, o.x, o.y);
    HBRUSH red = CreateSolidBrush(0x0000FF);
    FrameRgn(canvas->Handle(), moved, red, 2, 2);
    DeleteObject(red);
  }
}

// ---------------------------------------------------------------- a drag's incremental render

TRect TEditForm::paintedArea(TQKShape* pShape) {
  if (!pShape || !pShape->isVisible()) return TRect(0, 0, 0, 0);
  bool any = false;
  TRect area;
  for (TBasicObject* part : pShape->getObjects()) {
    if (!part->isVisible()) continue;
    TRect r = part->getRect();
    normalizeRect(r);
    area = any ? TRect(std::min(area.Left, r.Left), std::min(area.Top, r.Top), std::max(area.Right, r.Right),
                       std::max(area.Bottom, r.Bottom))
               : r;
    any = true;
  }
  if (!any) return TRect(0, 0, 0, 0);
  // Handles, frames, shadows, free strokes, arrow heads and end dots reach
  // beyond the parts' rectangles.
  const int w = pShape->getLineObject()->isVisible() ? std::max(1, pShape->getLineObject()->getPenWidth()) : 1;
  const int margin = 32 + TLineObject::arrowHalfWidth(w) + TLineObject::dotRadius(w) + w;
  return TRect(area.Left - margin, area.Top - margin, area.Right + margin + 1, area.Bottom + margin + 1);
}

void TEditForm::redrawDragged(TQKShape* pObject) {
  const TPoint o = getCanvasOffset();
  TRect now = paintedArea(pObject);
  now = TRect(now.Left + o.x, now.Top + o.y, now.Right + o.x, now.Bottom + o.y);
  // Guides run across the whole desktop: those need the whole render, as
  // does the first render in the fast form.
  const TRect dirty(std::min(rcDragArea.Left, now.Left), std::min(rcDragArea.Top, now.Top),
                    std::max(rcDragArea.Right, now.Right), std::max(rcDragArea.Bottom, now.Bottom));
  const bool guides = pObject->getLineObject()->getActiveGrabId() >= 0 ||
                      (pObject->getTextObject()->isActive() && pObject->getTextObject()->isMoving());
  if (!bDragAreaValid || !pbScreen->Dragging() || guides || now.IsEmpty() || !renderCanvasArea(dirty, true)) {
    redraw();
    return;
  }
  ++nDragRenderCount;
  rcDragArea = now;
}

void TEditForm::redrawChanged(TQKShape* pShape, const TRect& before) {
  const TPoint o = getCanvasOffset();
  const TRect after = paintedArea(pShape);
  TRect area = before.IsEmpty() ? after : before;
  if (!after.IsEmpty())
    area = TRect(std::min(area.Left, after.Left), std::min(area.Top, after.Top), std::max(area.Right, after.Right),
                 std::max(area.Bottom, after.Bottom));
  const TRect dirty(area.Left + o.x, area.Top + o.y, area.Right + o.x, area.Bottom + o.y);
  // A key typed must show at once: a whole render draws every annotation
  // of the page (and waits for each), where only this one changed. The
  // part render is a render outside a drag, in the form a whole one would
  // take now.
  if (pbScreen->Dragging() || !renderCanvasArea(dirty, isTextEditorShown())) {
    redraw();
    return;
  }
  nDragRenderCount = 0;
  bDragAreaValid = false;
}

bool TEditForm::renderCanvasArea(const TRect& dirty, bool bFast) {
  if (dirty.IsEmpty()) return false;
  return renderCanvasRegion(QRegion(QRect(QPoint(dirty.Left, dirty.Top), QPoint(dirty.Right - 1, dirty.Bottom - 1))),
                            bFast);
}

bool TEditForm::renderCanvasRegion(const QRegion& dirty, bool bFast) {
  if (!pCanvasBmp || !pDisplayBmp || !pbScreen || dirty.isEmpty()) return false;
  // Region marks clip themselves and the hatch is drawn through a clip of
  // its own: those need the whole render.
  if (bCaptureMode || hSelectedRgn || hHoverRgn) return false;
  if (!hImageRgn) return false;
  // What lies past the canvas is never shown; the rest must be picture,
  // with no hatch of the outside area in it.
  const TPoint o = getCanvasOffset();
  const QRegion area = dirty & QRect(0, 0, pCanvasBmp->Width(), pCanvasBmp->Height());
  if (!area.subtracted(ol::gdi::regionOf(hImageRgn).translated(o.x, o.y)).isEmpty()) return false;
  overlay = TCanvasOverlay();
  if (area.isEmpty()) return true;
  ++nRenderCount;
  // The same layers as a whole render, clipped to the area: the pixels there
  // come out as a whole render would give them.
  HDC dc = pCanvasBmp->Canvas()->Handle();
  ol::gdi::RegionHandle clip(ol::gdi::newRegion(area));
  SelectClipRgn(dc, clip);
  BitBlt(dc, o.x, o.y, pDisplayBmp->Width(), pDisplayBmp->Height(), pDisplayBmp->Canvas()->Handle(), 0, 0, SRCCOPY);
  drawShapes(pCanvasBmp.get(), false, nullptr, bFast);
  // The ink lies over everything, its outline too.
  if (isPenMode()) showInk(pCanvasBmp.get(), area);
  SelectClipRgn(dc, nullptr);
  bThumbnailStale = true;
  pbScreen->repaint(area);
  return true;
}
