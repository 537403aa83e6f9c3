// A window or panel that follows the mouse until its button goes up, as a
// window does when its caption is dragged (the system's move command): the
// control keeps its offset from the pointer, within its parent's client
// area when it has a parent.
#pragma once
#include <QPoint>

class QWidget;

namespace ol::vcl {

// Starts moving `control` with the mouse, which is at `global` now; a move
// already running ends first.
void moveWithMouse(QWidget* control, QPoint global);
// Whether a move runs.
bool isMovingWithMouse();
// The steps the mouse takes (public so that a test can drive a move
// without a window system): the pointer is at `global`; the button went up.
void moveWithMouseTo(QPoint global);
void endMoveWithMouse();

} // namespace ol::vcl
