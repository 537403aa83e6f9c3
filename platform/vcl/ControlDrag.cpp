#include "platform/vcl/ControlDrag.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>

namespace ol::vcl {

namespace {
// The guards alive, and whether moves were merged before the first.
int gEveryMoveGuards = 0;
bool gMergedBefore = true;
} // namespace

TEveryMouseMove::TEveryMouseMove() {
  if (gEveryMoveGuards++ > 0) return;
  gMergedBefore = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
  QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
}

TEveryMouseMove::~TEveryMouseMove() {
  if (--gEveryMoveGuards > 0) return;
  QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, gMergedBefore);
}

ControlDrag& ControlDrag::instance() {
  static ControlDrag* drag = new ControlDrag; // lives as long as the application
  return *drag;
}

ControlDrag::ControlDrag() {
  // Installed once, before the controls' own filters: a form that handles
  // Escape itself (its key preview) sees the key first.
  if (qApp) qApp->installEventFilter(this);
}

void ControlDrag::begin(TControl* source, bool immediate, int threshold) {
  if (!source) return;
  if (pSourceControl && pSourceControl != source) end(false);
  pSourceControl = source;
  pSourceWidget = source->AsWidget();
  pTargetControl = nullptr;
  pTargetWidget = nullptr;
  bAccepted = false;
  bActive = false;
  nThreshold = threshold < 0 ? kDefaultThreshold : threshold;
  // The drag is measured from where the button went down.
  ptStart = ptLast = ptPress;
  if (immediate) {
    bActive = true;
    moveTo(ptLast);
  }
}

void ControlDrag::moveTo(QPoint global) {
  if (!pSourceControl) return;
  ptLast = global;
  if (!bActive) {
    if (std::abs(global.x() - ptStart.x()) < nThreshold && std::abs(global.y() - ptStart.y()) < nThreshold) return;
    bActive = true;
  }
  TControl* target = targetAt(global);
  if (target != pTargetControl || (target && pTargetWidget.isNull())) {
    if (pTargetControl && pTargetWidget) dragOver(pTargetControl, global, dsDragLeave);
    pTargetControl = target;
    pTargetWidget = target ? target->AsWidget() : nullptr;
    bAccepted = target && dragOver(target, global, dsDragEnter);
  } else if (target) {
    bAccepted = dragOver(target, global, dsDragMove);
  }
  // The drag-over handler may have ended the drag.
}

void ControlDrag::release(QPoint global) {
  if (!pSourceControl) return;
  moveTo(global);
  finish(true);
}

void ControlDrag::end(bool drop) {
  if (!pSourceControl) return;
  finish(drop);
}

void ControlDrag::finish(bool drop) {
  if (bFinishing) return;
  bFinishing = true;
  TControl* source = pSourceControl;
  QPointer<QWidget> sourceWidget = pSourceWidget;
  TControl* target = (drop && bActive && bAccepted && pTargetWidget) ? pTargetControl : nullptr;
  QPointer<QWidget> targetWidget = target ? pTargetWidget : nullptr;
  const QPoint global = ptLast;
  pTargetControl = nullptr;
  pTargetWidget = nullptr;
  bAccepted = false;
  bActive = false;
  struct Done {
    ControlDrag* drag;
    ~Done() {
      // The source counts as dragging until its end-drag handler has run.
      drag->pSourceControl = nullptr;
      drag->pSourceWidget = nullptr;
      drag->bFinishing = false;
    }
  } done{this};
  if (target && targetWidget) {
    const QPoint local = targetWidget->mapFromGlobal(global);
    if (target->OnDragDrop && sourceWidget)
      runGuarded([&] { target->OnDragDrop(targetWidget, sourceWidget, local.x(), local.y()); });
    if (sourceWidget && source->OnEndDrag && targetWidget)
      runGuarded([&] { source->OnEndDrag(sourceWidget, targetWidget, local.x(), local.y()); });
  } else if (sourceWidget && source->OnEndDrag) {
    runGuarded([&] { source->OnEndDrag(sourceWidget, nullptr, global.x(), global.y()); });
  }
}

TControl* ControlDrag::targetAt(QPoint global) const {
  if (findTarget) return findTarget(global);
  for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget())
    if (TControl* c = asControl(w)) return c;
  return nullptr;
}

bool ControlDrag::dragOver(TControl* target, QPoint global, TDragState state) {
  QWidget* widget = target->AsWidget();
  // A control without a handler takes no drop.
  if (!target->OnDragOver || !pSourceWidget) return false;
  bool accept = true;
  const QPoint local = widget->mapFromGlobal(global);
  QPointer<QWidget> source = pSourceWidget;
  runGuarded([&] { target->OnDragOver(widget, source, local.x(), local.y(), state, accept); });
  return accept;
}

bool ControlDrag::eventFilter(QObject* watched, QEvent* event) {
  // Once the drag ends, its end handler may hold a box (a drop refused):
  // the mouse and the keys are then the box's, not the drag's.
  const bool running = pSourceControl && !bFinishing;
  switch (event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
    if (!watched->isWidgetType()) return false;
    // Another button going down while a drag runs ends the drag with no
    // drop, as Escape does; the press is the drag's.
    if (running) {
      end(false);
      return true;
    }
    ptPress = ptLast = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    return false;
  case QEvent::MouseMove:
    if (!running || !watched->isWidgetType()) return false;
    moveTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    return true;
  case QEvent::MouseButtonRelease:
    if (!running || !watched->isWidgetType()) return false;
    release(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    return true;
  case QEvent::KeyPress:
    if (running && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      end(false);
      return true;
    }
    return false;
  default:
    return false;
  }
}

} // namespace ol::vcl

void TControl::BeginDrag(bool immediate, int threshold) {
  ol::vcl::ControlDrag::instance().begin(this, immediate, threshold);
}

void TControl::EndDrag(bool drop) {
  auto& drag = ol::vcl::ControlDrag::instance();
  if (drag.isDragging(this)) drag.end(drop);
}

bool TControl::Dragging() const { return ol::vcl::ControlDrag::instance().isDragging(this); }
