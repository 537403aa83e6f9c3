// Small page services: content size, the thumbnail and its change flag,
// the canvas copy, the fade over the frozen screen, the editor window's tool
// buttons, the magnifier, the two timers, the wheel, and the controls whose
// events the page intercepts.
#include "editor/uEditor.h"

#include "annotation/uGraphUtils.h"
#include "editor/uMainEditor.h"
#include "editor/uWindows.h"
#include "editor/uZoomWnd.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/win32/KeyMap.h"
#include "platform/win32/Regions.h"
#include "platform/win32/VirtualKeys.h"
#include "platform/x11/WindowSystem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRegion>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

namespace {
// The editor window's thumbnails.
constexpr int kThumbnailWidth = 140;
constexpr int kThumbnailHeight = 105;
// The fade over the frozen screen.
constexpr int kDimMax = 40;
constexpr int kDimStep = 2;
constexpr uint32_t kFadeLimitMs = 1000;
} // namespace

TSize TEditForm::getContentSize() {
  TRect c;
  getContentRect(c);
  return TSize(c.Width(), c.Height());
}

std::unique_ptr<TBitmap> TEditForm::makeThumbnail() {
  if (!pImageBmp || pImageBmp->Empty()) return nullptr;
  // A page with annotations (one opened from a file, whose list picture is
  // made before it was ever shown) is shown as it is saved: flattened with
  // them. The list picture made here takes in every change so far.
  if (!vShapes.empty() && !isTextEditorShown())
    if (const std::unique_ptr<TBitmap> flat = renderToBitmap())
      return createFittedBitmap(flat.get(), kThumbnailWidth, kThumbnailHeight);
  // The picture the page shows: a region or window capture is the frozen
  // screen cut by a crop. A shown page has it made; a parked one gets the
  // part of the captured picture that its crops keep.
  TRect r;
  getImageRect(r);
  // What lies outside the picture's region (the corners of an elliptic
  // capture) is white, as in every output of the page.
  QRegion outside(0, 0, r.Width(), r.Height());
  if (hImageRgn) outside -= ol::gdi::regionOf(hImageRgn).translated(-r.Left, -r.Top);
  const auto fitted = [&outside](TBitmap* picture) {
    if (outside.isEmpty()) return createFittedBitmap(picture, kThumbnailWidth, kThumbnailHeight);
    TBitmap whitened;
    whitened.AssignImage(picture->Image().convertToFormat(QImage::Format_RGB32));
    QPainter painter(&whitened.Image());
    painter.setClipRegion(outside);
    painter.fillRect(whitened.Image().rect(), Qt::white);
    painter.end();
    return createFittedBitmap(&whitened, kThumbnailWidth, kThumbnailHeight);
  };
  if (pDisplayBmp && !pDisplayBmp->Empty()) return fitted(pDisplayBmp.get());
  const QRect whole = pImageBmp->Image().rect();
  const QRect kept = QRect(ptImageOffset.x, ptImageOffset.y, r.Width(), r.Height()) & whole;
  if (kept.isEmpty() || kept == whole) return fitted(pImageBmp.get());
  TBitmap part;
  part.AssignImage(pImageBmp->Image().copy(kept));
  return fitted(&part);
}

bool TEditForm::shareCanvas(const TRect& r, QImage& pixels, QRect& at) const {
  if (!pCanvasBmp || pCanvasBmp->Image().isNull()) return false;
  pixels = pCanvasBmp->Image();
  const TPoint o = getCanvasOffset();
  at = QRect(r.Left + o.x, r.Top + o.y, r.Width(), r.Height());
  return true;
}

bool TEditForm::takeThumbnailChange() {
  // Nor while the pen's drawing is open: the strokes are drawn into the
  // canvas in place, and a job still reading it would make the next stroke
  // copy the whole canvas first (hundreds of megabytes on a tall page, long
  // enough for the stroke's first moves to come merged into one). The list
  // picture follows once the drawing is applied.
  if (!bThumbnailStale || isCanvasDragging() || isDrawing()) return false;
  bThumbnailStale = false;
  return true;
}

bool TEditForm::isCanvasDragging() const {
  return bCanvasDragging || (pbScreen && QWidget::mouseGrabber() == pbScreen);
}

void TEditForm::fadeFrozenScreen() {
  if (!pImageBmp || !pCanvasBmp) {
    nDimLevel = kDimMax;
    return;
  }
  const uint32_t start = GetTickCount();
  nDimLevel = 0;
  const TSize screen = ol::x11::windowSystem().screenSize();
  // Inclusive corners, as the translucent fill takes them.
  const TRect area(0, 0, std::min(pImageBmp->Width(), screen.cx) - 1, std::min(pImageBmp->Height(), screen.cy) - 1);
  while (nDimLevel < kDimMax) {
    // Unsigned difference: right across the tick count's wrap.
    if (GetTickCount() - start >= kFadeLimitMs) break;
    drawTranslucentRect(pCanvasBmp->Canvas(), pImageBmp->Canvas(), nDimLevel, area, clBlack, false, clBlack);
    pbScreen->Repaint();
    nDimLevel += kDimStep;
  }
  nDimLevel = kDimMax;
  renderCanvas(true, false);
}

void TEditForm::updateAnnotationTools() {
  if (!pMainEditor) return;
  if (pMainEditor->btnWndSelector) pMainEditor->btnWndSelector->SetEnabled(pWindows && pWindows->getRegionCount() > 0);
  for (TToolButton* b : {pMainEditor->btnTextShape, pMainEditor->btnTextPen, pMainEditor->btnTextLine,
                         pMainEditor->btnText, pMainEditor->btnImage})
    if (b) b->SetEnabled(true);
}

void TEditForm::showMagnifier(int x, int y, int w, int h) {
  if (!pZoomWnd) pZoomWnd = std::make_unique<TZoomWnd>(nullptr, this);
  pZoomWnd->showFor(x, y, w, h);
}

TBitmap* TEditForm::zoomBitmap() { return pCanvasBmp.get(); }

void TEditForm::tmrScrollingTimer(TObject*) {
  // A drag that is ending follows the mouse no more: its end may hold a
  // box (a drop refused), under which nothing of the drag comes back.
  if (!isCanvasDragging() || bEndingCanvasDrag) {
    tmrScrolling->SetEnabled(false);
    return;
  }
  // Where the drag last saw the mouse, not where it is now: moves and the
  // release may still wait to be handled (a stroke would run on to there).
  // Held still at an edge, the two are the same, and the canvas scrolls on.
  const QPoint p = pbScreen->mapFromGlobal(ptDragGlobal);
  bool accept = true;
  pbScreenDragOver(pbScreen, pbScreen, p.x(), p.y(), dsDragMove, accept);
}

void TEditForm::tmrCanvasCursorTimer(TObject* Sender) {
  if (Sender) {
    if (!bScreenCursorSet) return;
    // The application is active while one of its windows is.
    if (!QApplication::activeWindow() || !scrollBox->isVisible()) return;
    QPoint cursor;
    GetCursorPos(&cursor);
    if (QApplication::widgetAt(cursor) == pbScreen) return;
  }
  Screen->SetCursor(crDefault);
  bScreenCursorSet = false;
}

void TEditForm::scrollBoxMouseWheel(TObject*, TShiftState, int WheelDelta, TPoint, bool& Handled) {
  if (pZoomWnd && pZoomWnd->isVisible()) Handled = pZoomWnd->FormMouseWheel(WheelDelta);
}

// ---------------------------------------------------------------- intercepted controls

void TEditForm::installHooks() {
  if (bHooksInstalled) return;
  bHooksInstalled = true;
  // The opacity and line-width sliders report the press that starts a
  // slide and the wheel's notches (the steps an undo takes back); the
  // canvas's events pass through the page's procedure. (The scroll box and
  // the canvas paint their whole area and are never erased; see the
  // constructor.)
  if (spnShapeOpacity) spnShapeOpacity->installEventFilter(this);
  if (spnLineWidth) spnLineWidth->installEventFilter(this);
  pbScreen->installEventFilter(this);
  installInputHooks();
}

void TEditForm::removeHooks() {
  if (!bHooksInstalled) return;
  bHooksInstalled = false;
  if (spnShapeOpacity) spnShapeOpacity->removeEventFilter(this);
  if (spnLineWidth) spnLineWidth->removeEventFilter(this);
  pbScreen->removeEventFilter(this);
  removeInputHooks();
}

bool TEditForm::pbScreenWndProc(QEvent*) { return false; }

bool TEditForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pbScreen && pbScreenWndProc(event)) return true;
  if (watched && (watched == spnShapeOpacity || watched == spnLineWidth)) {
    auto* slider = static_cast<TTrackBar*>(watched);
    // The press that starts a slide, and each notch of the wheel that moves
    // the slider, is a step of its own.
    const bool press =
        event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    bool notch = false;
    if (event->type() == QEvent::Wheel && slider->isEnabled()) {
      const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
      notch = (delta > 0 && slider->Position() < slider->Max()) || (delta < 0 && slider->Position() > slider->Min());
    }
    if (press || notch) ol::vcl::runGuarded([this] { spnShapeOpacityMouseDown(); });
    // A key that moves the slider is a step of its own as well (the page
    // takes the arrows first, for moving the annotation; Page Up, Page Down,
    // Home and End reach the slider).
    if (event->type() == QEvent::KeyPress && slider->isEnabled() && pSelectedShape) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      const bool up = key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_PageUp || key == Qt::Key_End;
      const bool down = key == Qt::Key_Left || key == Qt::Key_Down || key == Qt::Key_PageDown || key == Qt::Key_Home;
      // Reversed controls: whether it moves is not worked out, a step is
      // recorded all the same.
      const bool reversed = slider->invertedControls() || slider->isRightToLeft();
      const bool moves = (up && (reversed || slider->Position() < slider->Max())) ||
                         (down && (reversed || slider->Position() > slider->Min()));
      if (moves) {
        WORD vk = static_cast<WORD>(ol::keys::vkOfEvent(static_cast<QKeyEvent*>(event)));
        const TShiftState shift = ol::vcl::shiftStateOf(static_cast<QKeyEvent*>(event));
        // The key handler takes the arrows; the page keys record the same
        // step, as a press does.
        ol::vcl::runGuarded([&] {
          if (vk == VK_PRIOR || vk == VK_NEXT || vk == VK_HOME || vk == VK_END)
            spnShapeOpacityMouseDown();
          else
            spnShapeOpacityKeyDown(slider, vk, shift);
        });
      }
    }
  }
  return TForm::eventFilter(watched, event);
}
