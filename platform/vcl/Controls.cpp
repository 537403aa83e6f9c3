/*
 * Gives controls that are also Qt widgets VCL's properties and events, by reading and writing the
 * widget itself, so no second copy of its state can drift from Qt's. Below the properties stand
 * helpers that turn Qt mouse events into VCL's buttons, shift sets and points. Handlers called
 * from Qt's side go through runGuarded, which ends an exception before it can unwind through Qt's
 * event code.
 */
#include "platform/vcl/Controls.h"

#include "platform/vcl/Application.h"

#include <QInputEvent>
#include <QMouseEvent>
#include <QWidget>

// The widget is borrowed, not owned, and must not be null: the accessors use it unchecked.
TControl::TControl(QWidget* self) : pWidget(self) {}

TControl::~TControl() = default;

QString TControl::Name() const { return pWidget->objectName(); }
void TControl::SetName(const QString& name) { pWidget->setObjectName(name); }

QString TControl::Hint() const { return pWidget->toolTip(); }
void TControl::SetHint(const QString& hint) { pWidget->setToolTip(hint); }

// Qt's isEnabled() also reflects disabled parents; WA_ForceDisabled is the
// widget's own setting, which is what VCL's Enabled means.
bool TControl::Enabled() const { return !pWidget->testAttribute(Qt::WA_ForceDisabled); }
void TControl::SetEnabled(bool on) { pWidget->setEnabled(on); }

// A hidden parent does not count: isHidden() tells the widget's own state, where isVisible() would
// be false on a hidden form.
bool TControl::Visible() const { return !pWidget->isHidden(); }
void TControl::SetVisible(bool on) { pWidget->setVisible(on); }

int TControl::Left() const { return pWidget->x(); }
int TControl::Top() const { return pWidget->y(); }
int TControl::Width() const { return pWidget->width(); }
int TControl::Height() const { return pWidget->height(); }

void TControl::SetBounds(int left, int top, int width, int height) {
  // A negative size becomes 0, so a width of -5 gives an empty control; the position may be
  // negative.
  pWidget->setGeometry(left, top, std::max(0, width), std::max(0, height));
}

int TControl::ClientWidth() const { return pWidget->width(); }
int TControl::ClientHeight() const { return pWidget->height(); }
void TControl::SetClientWidth(int v) { pWidget->resize(std::max(0, v), pWidget->height()); }
void TControl::SetClientHeight(int v) { pWidget->resize(pWidget->width(), std::max(0, v)); }

QWidget* TControl::Parent() const { return pWidget->parentWidget(); }
void TControl::SetFocus() { pWidget->setFocus(Qt::OtherFocusReason); }
void TControl::Repaint() { pWidget->repaint(); }
void TControl::Invalidate() { pWidget->update(); }

void TControl::fireFromUser(const TNotifyEvent& handler) {
  if (!handler) return;
  QWidget* self = pWidget;
  ol::vcl::runGuarded([&] { handler(self); });
}

// Unguarded, unlike fireFromUser: an exception reaches the caller, so code calling a button's
// Click() can catch it.
void TControl::fire(const TNotifyEvent& handler) {
  if (handler) handler(pWidget);
}

// A cross-cast between unrelated bases; null for a plain widget, which lets the drag's search
// climb on to the parent.
TControl* asControl(QObject* object) { return dynamic_cast<TControl*>(object); }

namespace ol::vcl {
TShiftState shiftStateOf(const QInputEvent* event, bool doubleClick) {
  TShiftState s = 0;
  if (!event) return s;
  const Qt::KeyboardModifiers m = event->modifiers();
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::AltModifier) s |= ssAlt;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (const auto* mouse = dynamic_cast<const QMouseEvent*>(event)) {
    // A press counts its own button, as VCL's set does.
    Qt::MouseButtons b = mouse->buttons();
    // On a release, Qt's buttons() no longer holds the button let go, so Shift with a left release
    // gives ssShift alone.
    if (mouse->type() == QEvent::MouseButtonPress || mouse->type() == QEvent::MouseButtonDblClick) b |= mouse->button();
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
  }
  if (doubleClick) s |= ssDouble;
  return s;
}

TMouseButton mouseButtonOf(const QInputEvent* event) {
  const auto* mouse = dynamic_cast<const QMouseEvent*>(event);
  // Null, key and move events also report mbLeft.
  if (!mouse) return mbLeft;
  if (mouse->button() == Qt::RightButton) return mbRight;
  if (mouse->button() == Qt::MiddleButton) return mbMiddle;
  return mbLeft;
}

QPoint screenPointOf(const QWidget* receiver, const QMouseEvent* event) {
  return receiver->mapToGlobal(event->position()).toPoint();
}

void fireMouse(const TMouseEvent& handler, TObject* sender, const QMouseEvent* event, bool doubleClick) {
  if (!handler) return;
  const QPoint p = event->position().toPoint();
  runGuarded([&] { handler(sender, mouseButtonOf(event), shiftStateOf(event, doubleClick), p.x(), p.y()); });
}

void fireMouseMove(const TMouseMoveEvent& handler, TObject* sender, const QMouseEvent* event) {
  if (!handler) return;
  const QPoint p = event->position().toPoint();
  runGuarded([&] { handler(sender, shiftStateOf(event), p.x(), p.y()); });
}

// Expects bare line feeds: "\r\n" passed in would become "\r\r\n".
QString toCrLf(const QString& plain) {
  QString text = plain;
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return text;
}

QString fromCrLf(const QString& text) {
  QString plain = text;
  // Pairs go first; otherwise "\r\n" would end as two line breaks.
  plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return plain;
}

void runGuarded(const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    // Called inside the catch, while the exception is still current; afterwards the caller goes on
    // as if the body had returned.
    Application->HandleException();
  }
}
} // namespace ol::vcl
