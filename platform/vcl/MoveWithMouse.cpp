/*
 * Drags a widget by filtering the application's mouse events from begin() until a button release
 * or end(). Each position is computed from the pointer and widget positions saved at the start, so
 * clamped or skipped steps add up to no drift. The free functions drive the same single mover, so
 * they work without real mouse events.
 */
#include "platform/vcl/MoveWithMouse.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace ol::vcl {
namespace {

// One move at a time: the application's mouse events are the move's while
// it runs.
class MouseMover final : public QObject {
public:
  static MouseMover& instance() {
    static MouseMover* mover = new MouseMover; // lives as long as the application
    return *mover;
  }

  void begin(QWidget* control, QPoint global) {
    // Comes before the null check, so a null control still ends a running move.
    end();
    if (!control) return;
    pControl = control;
    ptStart = global;
    ptOrigin = control->pos();
    if (qApp) qApp->installEventFilter(this);
  }

  void moveTo(QPoint global) {
    if (!pControl) return;
    // Only the pointer's difference counts, so global and parent coordinates mix: origin 20,
    // pointer from 100 to 110, gives 30.
    QPoint p = ptOrigin + (global - ptStart);
    if (QWidget* parent = pControl->parentWidget()) {
      // Inside the parent, as far as the control fits.
      p.setX(std::clamp(p.x(), 0, std::max(0, parent->width() - pControl->width())));
      // The inner max keeps clamp's bounds in order: a control taller than its parent stays at 0.
      p.setY(std::clamp(p.y(), 0, std::max(0, parent->height() - pControl->height())));
    }
    pControl->move(p);
  }

  void end() {
    if (qApp) qApp->removeEventFilter(this);
    pControl = nullptr;
  }

  bool running() const { return !pControl.isNull(); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType()) return false;
    switch (event->type()) {
    case QEvent::MouseMove:
      moveTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      return true;
    case QEvent::MouseButtonRelease:
      moveTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      end();
      return true;
    default:
      return false;
    }
  }

private:
  // Turns null when the widget is destroyed, which makes moveTo() do nothing.
  QPointer<QWidget> pControl;
  QPoint ptStart;
  QPoint ptOrigin;
};

} // namespace

void moveWithMouse(QWidget* control, QPoint global) { MouseMover::instance().begin(control, global); }
bool isMovingWithMouse() { return MouseMover::instance().running(); }
void moveWithMouseTo(QPoint global) { MouseMover::instance().moveTo(global); }
void endMoveWithMouse() { MouseMover::instance().end(); }

} // namespace ol::vcl
