// The exerciser's mouse and key events as the window system gives them: to
// the top-level window under the point (or with the keyboard), through Qt's
// window layer, which finds the widget, keeps the implicit grab of a held
// button, opens the context menu after a right press and routes to a popup
// that is up. What the window layer does after the widget has handled its
// event is then exercised too (a press whose menu removed its own receiver).
//
// An event at a point its widget does not show (a list written before events
// were kept to what is on the screen), or a key for a widget that has not the
// keyboard of its window, goes to the widget itself, as such lists were
// replayed when they were written, so that they keep their meaning.
#pragma once
#include <QEvent>
#include <QPoint>

class QWidget;
class QWindow;

namespace ol::exerciser {

// One mouse event of the window system: a press, a move or a release at the
// widget's point (a double click: the second press of one). Keeps QTest's record of the held buttons. False when it
// went to the widget directly (see above).
bool sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint pos);
// The release of a held button over a window whose pressed widget is gone:
// the window system sends it where the grab is, at the point on the screen.
void releaseInWindow(QWidget* window, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint global);
// One key going down or up, with the modifiers held.
void sendKey(QWidget* widget, bool press, int key, Qt::KeyboardModifiers mods);
// A key pressed and let go.
void sendKeyClick(QWidget* widget, int key, Qt::KeyboardModifiers mods = {});
// A left click, press and release.
void sendClick(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {});
// The next release leaves the next press close enough in time to make a
// double click with the press before it (the first click of one).
void nextPressDoubles();

} // namespace ol::exerciser
