// What every VCL control has, over a Qt widget: the control's name (its
// objectName), Tag, Hint, its own Enabled and Visible flags, bounds in its
// parent's client coordinates, and VCL's events as std::function members.
//
// Each control class derives from its Qt widget first (so moc names it with
// its exact VCL class name) and from TControl second. Events raised by a user
// action arrive through Qt's event dispatch, so an exception from a handler
// goes to the application's handler there; events raised by a property set in
// code run the handler directly and let its exception reach the caller, as in
// VCL.
#pragma once
#include "platform/vcl/Types.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

using TObject = QObject;
using TNotifyEvent = std::function<void(TObject* Sender)>;

// The keys and buttons held during a key or mouse event, as VCL's set.
enum TShiftStateFlag : uint8_t {
  ssShift = 0x01,
  ssAlt = 0x02,
  ssCtrl = 0x04,
  ssLeft = 0x08,
  ssRight = 0x10,
  ssMiddle = 0x20,
  ssDouble = 0x40
};
using TShiftState = uint8_t; // a set of TShiftStateFlag
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

class QInputEvent;
namespace ol::vcl {
// The set of a Qt key or mouse event (double: the event is a double click).
TShiftState shiftStateOf(const QInputEvent* event, bool doubleClick = false);
// The button a Qt mouse event names (left for any other).
TMouseButton mouseButtonOf(const QInputEvent* event);
} // namespace ol::vcl

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// A drag of a control (see ControlDrag.h): a target is told where the drag
// is over it (client coordinates) and says whether it would take the drop;
// the target gets the drop; the source is told how the drag ended (the
// accepting target and its client point, or no target and a screen point).
using TDragOverEvent =
    std::function<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, int X, int Y)>;

class QMouseEvent;
namespace ol::vcl {
// Where on the screen a mouse event happened: its point in `receiver`, the
// widget it was sent to, taken to the screen. Read it when the event
// arrives, before handing the event on. The event's own screen point may be
// kept with the pointer's record, which a mouse event made meanwhile
// rewrites (one a control made up while the focus moved to the receiver,
// before the press reached it).
QPoint screenPointOf(const QWidget* receiver, const QMouseEvent* event);
// Runs a control's mouse handler for a Qt mouse event (inside Qt's event
// dispatch: an exception goes to the application's handler).
void fireMouse(const TMouseEvent& handler, TObject* sender, const QMouseEvent* event, bool doubleClick = false);
void fireMouseMove(const TMouseMoveEvent& handler, TObject* sender, const QMouseEvent* event);
// Text with CR LF line breaks (as VCL's edit controls give it) from Qt's
// plain text, and back (CR LF and lone CR become LF).
QString toCrLf(const QString& plain);
QString fromCrLf(const QString& text);
} // namespace ol::vcl

class TControl {
public:
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;
  virtual ~TControl();

  QWidget* AsWidget() const { return pWidget; }

  QString Name() const;
  void SetName(const QString& name);

  intptr_t Tag = 0;

  QString Hint() const;
  void SetHint(const QString& hint);

  // The control's own flags, not whether its parents let it show or work.
  bool Enabled() const;
  void SetEnabled(bool on);
  bool Visible() const;
  void SetVisible(bool on);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

  // Bounds in the parent's client coordinates (a form: on the screen, frame
  // included, as VCL's form bounds are).
  virtual int Left() const;
  virtual int Top() const;
  virtual int Width() const;
  virtual int Height() const;
  virtual void SetBounds(int left, int top, int width, int height);
  void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
  void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
  void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
  void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
  TRect BoundsRect() const { return Bounds(Left(), Top(), Width(), Height()); }

  // The area inside the control's frame and scroll bars.
  virtual int ClientWidth() const;
  virtual int ClientHeight() const;
  void SetClientWidth(int v);
  void SetClientHeight(int v);

  QWidget* Parent() const;
  void SetFocus();
  void Repaint();
  void Invalidate();

  // Starts a drag of this control: at once, or once the mouse has moved
  // `threshold` pixels (-1: the system's 5) from where its button went down.
  void BeginDrag(bool immediate, int threshold = -1);
  // Ends this control's drag: dropped where the mouse is, or (drop false)
  // with no target.
  void EndDrag(bool drop);
  // This control's drag runs (from BeginDrag to the end of OnEndDrag).
  bool Dragging() const;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;

protected:
  explicit TControl(QWidget* self);

  // For events raised by a user action (inside Qt's event dispatch).
  void fireFromUser(const TNotifyEvent& handler);
  // For events raised by code (a property set): the caller sees exceptions.
  void fire(const TNotifyEvent& handler);

private:
  QWidget* pWidget;
};

// A control of class T named `name` with the given bounds, as a form's
// design makes it; a negative width or height keeps the control's own.
template <class T>
T* makeControl(QWidget* parent, const QString& name, int left, int top, int width = -1, int height = -1) {
  auto* c = new T(parent);
  c->SetName(name);
  c->SetBounds(left, top, width < 0 ? c->Width() : width, height < 0 ? c->Height() : height);
  return c;
}

// The control behind a Qt object, or null when it is none.
TControl* asControl(QObject* object);

namespace ol::vcl {
// Runs a handler inside Qt's event dispatch: an exception goes to
// Application->HandleException and never unwinds through Qt.
void runGuarded(const std::function<void()>& body);
} // namespace ol::vcl
