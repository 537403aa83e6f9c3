#include "tests/exerciser/WindowInput.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace ol::exerciser {
namespace {

// The held button's press went to its widget directly: its moves and its
// release follow it there (the window layer never saw the press, so it
// holds no grab for it).
bool gHeldDirect = false;
// The next release keeps the next press within the double-click time.
bool gDoubling = false;
// The window the held button was pressed in, where the window layer keeps
// the mouse until the last button is up.
QPointer<QWidget> gPressWindow;

// What the window layer gives the event at the point to: the widget under
// it in its window (the implicit grab of a held button and a popup that is
// up aside).
bool windowFinds(QWidget* widget, QPoint pos) {
  QWidget* top = widget->window();
  if (!top->windowHandle()) return false;
  if (QApplication::activePopupWidget()) return true;
  QWidget* under = top->childAt(top->mapFromGlobal(widget->mapToGlobal(pos)));
  if (!under && top->rect().contains(top->mapFromGlobal(widget->mapToGlobal(pos)))) under = top;
  return under && (under == widget || widget->isAncestorOf(under));
}

// Where the window layer sends a key of the widget's window.
QObject* keyReceiver(QWidget* widget) {
  if (QWidget* grabber = QWidget::keyboardGrabber()) return grabber;
  if (QWidget* popup = QApplication::activePopupWidget())
    return popup->focusWidget() ? popup->focusWidget() : popup;
  QWindow* handle = widget->window()->windowHandle();
  return handle ? handle->focusObject() : nullptr;
}

// The point is the window's as its widget has it: the offscreen platform
// keeps a geometry of its own for the window that need not agree.
void windowMouse(QWidget* top, QPoint global, QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  QWindow* handle = top->windowHandle();
  Qt::MouseButtons& held = QTestPrivate::qtestMouseButtons;
  if (type == QEvent::MouseButtonPress) held |= button;
  if (type == QEvent::MouseButtonRelease) held &= ~Qt::MouseButtons(button);
  // Times as QTest keeps them: a release moves the clock past the double
  // click's time, unless the next press is to make one.
  QTest::lastMouseTimestamp += 1;
  const QPoint local = top->mapFromGlobal(global);
  qt_handleMouseEvent(handle, QPointF(local), QPointF(global), held,
                      type == QEvent::MouseMove ? Qt::NoButton : button, type, mods, QTest::lastMouseTimestamp);
  if (type == QEvent::MouseButtonRelease) {
    if (!gDoubling) QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
    gDoubling = false;
  }
}

} // namespace

bool sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint pos) {
  const bool pressing =
      (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && !QTestPrivate::qtestMouseButtons;
  // While a button is held the window layer gives everything to the window
  // of the press; a list that sends an event to another window meanwhile
  // (written when events went to their widgets) keeps its meaning.
  bool direct;
  if (pressing) {
    direct = !windowFinds(widget, pos);
    gHeldDirect = direct;
    gPressWindow = widget->window();
  } else if (QTestPrivate::qtestMouseButtons) {
    direct = gHeldDirect || widget->window() != gPressWindow;
  } else {
    direct = !windowFinds(widget, pos);
  }
  if (direct) {
    switch (type) {
    case QEvent::MouseButtonPress: QTest::mousePress(widget, button, mods, pos); break;
    case QEvent::MouseButtonDblClick: QTest::mouseDClick(widget, button, mods, pos); break;
    case QEvent::MouseButtonRelease: QTest::mouseRelease(widget, button, mods, pos); break;
    default: QTest::mouseMove(widget, pos); break;
    }
    if (!QTestPrivate::qtestMouseButtons) gHeldDirect = false;
    return false;
  }
  // The second press of a double click is a press: the window layer makes
  // the double click of it.
  windowMouse(widget->window(), widget->mapToGlobal(pos),
              type == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : type, button, mods);
  if (!QTestPrivate::qtestMouseButtons) gHeldDirect = false;
  return true;
}

void releaseInWindow(QWidget* window, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint global) {
  if (window && window->windowHandle() && !gHeldDirect)
    windowMouse(window, global, QEvent::MouseButtonRelease, button, mods);
  else
    QTestPrivate::qtestMouseButtons &= ~Qt::MouseButtons(button);
  if (!QTestPrivate::qtestMouseButtons) gHeldDirect = false;
}

void nextPressDoubles() { gDoubling = true; }

void sendKey(QWidget* widget, bool press, int key, Qt::KeyboardModifiers mods) {
  QWindow* handle = widget->window()->windowHandle();
  QObject* receiver = keyReceiver(widget);
  const bool viaWindow = handle && receiver &&
                         (receiver == widget || (widget->isWindow() && receiver->isWidgetType() &&
                                                 widget->isAncestorOf(static_cast<QWidget*>(receiver))));
  if (!viaWindow) {
    if (press)
      QTest::keyPress(widget, Qt::Key(key), mods);
    else
      QTest::keyRelease(widget, Qt::Key(key), mods);
    return;
  }
  const char ascii = QTest::keyToAscii(Qt::Key(key));
  const QString text = ascii ? QString(QChar::fromLatin1(ascii)) : QString();
  // As a keyboard gives them: the modifiers go down before the key and come
  // up after it, each an event of its own.
  struct Modifier {
    Qt::KeyboardModifier flag;
    Qt::Key key;
  };
  static const Modifier order[] = {{Qt::ShiftModifier, Qt::Key_Shift},
                                   {Qt::ControlModifier, Qt::Key_Control},
                                   {Qt::AltModifier, Qt::Key_Alt},
                                   {Qt::MetaModifier, Qt::Key_Meta}};
  const QPointer<QWindow> alive(handle);
  if (press) {
    Qt::KeyboardModifiers down;
    for (const Modifier& m : order)
      if (mods & m.flag && alive) {
        qt_handleKeyEvent(handle, QEvent::KeyPress, m.key, down);
        down |= m.flag;
      }
    if (alive) qt_handleKeyEvent(handle, QEvent::KeyPress, key, mods, text);
    return;
  }
  if (alive) qt_handleKeyEvent(handle, QEvent::KeyRelease, key, mods, text);
  Qt::KeyboardModifiers down = mods;
  for (int i = 3; i >= 0; --i)
    if (mods & order[i].flag && alive) {
      qt_handleKeyEvent(handle, QEvent::KeyRelease, order[i].key, down);
      down &= ~Qt::KeyboardModifiers(order[i].flag);
    }
}

void sendKeyClick(QWidget* widget, int key, Qt::KeyboardModifiers mods) {
  const QPointer<QWidget> alive(widget);
  sendKey(widget, true, key, mods);
  if (alive) sendKey(widget, false, key, mods);
}

void sendClick(QWidget* widget, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  const QPointer<QWidget> alive(widget);
  const QPoint global = widget->mapToGlobal(pos);
  QWidget* window = widget->window();
  const QPointer<QWidget> top(window);
  sendMouse(widget, QEvent::MouseButtonPress, button, mods, pos);
  if (alive)
    sendMouse(widget, QEvent::MouseButtonRelease, button, mods, pos);
  else
    releaseInWindow(top, button, mods, global);
}

} // namespace ol::exerciser
