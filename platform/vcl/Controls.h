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
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

using TObject = QObject;
using TNotifyEvent = std::function<void(TObject* Sender)>;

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

  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int v);
  void SetClientHeight(int v);

  QWidget* Parent() const;
  void SetFocus();
  void Repaint();
  void Invalidate();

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
