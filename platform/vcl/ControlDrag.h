// The drag of a control, as VCL's controls have it and Qt has not: a control
// starts a drag from its mouse-down handler (BeginDrag), at once or once the
// mouse has moved a threshold; while it runs, every mouse move goes to the
// control under the mouse that has an OnDragOver handler, which says whether
// it would take the drop; the button going up drops on the last control that
// said yes (its OnDragDrop), and the source's OnEndDrag learns the target and
// the point in its client coordinates, or no target and the screen point.
// Escape, another mouse button going down, or EndDrag(false), ends it with
// no target.
//
// One drag runs at a time, on the user-interface thread. While it runs, the
// mouse moves and the button release are the drag's: controls see no mouse
// events of their own. Once it ends they are no longer the drag's, also
// while its end handler runs (a box it shows takes its own clicks). An application event filter follows the mouse; the
// steps it takes (moveTo, release, end) are public so that a test can drive
// a drag without a window system.
#pragma once
#include "platform/vcl/Controls.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>

class QWidget;

namespace ol::vcl {

// While one lives, every mouse move the window system reports reaches the
// program. Otherwise moves that come while the program is busy are merged
// into the last one, which is all that following the mouse needs; what
// keeps the mouse's path (the pen's strokes) would lose its corners so.
// Moves already waiting in the window system's queue come one by one too:
// the setting is looked at for each event taken from it.
class TEveryMouseMove {
public:
  TEveryMouseMove();
  ~TEveryMouseMove();
  TEveryMouseMove(const TEveryMouseMove&) = delete;
  TEveryMouseMove& operator=(const TEveryMouseMove&) = delete;
};

class ControlDrag final : public QObject {
  Q_OBJECT
public:
  // The system's threshold in pixels.
  static constexpr int kDefaultThreshold = 5;

  static ControlDrag& instance();

  // Starts a drag of `source`; a running drag of another control ends first
  // with no target.
  void begin(TControl* source, bool immediate, int threshold);
  // Ends the drag where the mouse last was: dropped there (when a target
  // took it) or with no target.
  void end(bool drop);
  // The control whose drag runs, or null.
  TControl* source() const { return pSourceControl; }
  // Past the threshold (drag-over events are sent).
  bool isActive() const { return bActive; }
  bool isDragging(const TControl* control) const { return control && control == pSourceControl; }

  // The mouse is at `global` (screen coordinates).
  void moveTo(QPoint global);
  // The button went up at `global`.
  void release(QPoint global);
  // Where the mouse is, as the drag knows it (the last move or press).
  QPoint lastPoint() const { return ptLast; }
  // Finds the control a drag at `global` goes to; by default the control
  // under the point (the nearest control up from the widget there).
  std::function<TControl*(QPoint global)> findTarget;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  ControlDrag();
  TControl* targetAt(QPoint global) const;
  // Tells the target the drag state; false when it refuses the drop.
  bool dragOver(TControl* target, QPoint global, TDragState state);
  void finish(bool drop);

  TControl* pSourceControl = nullptr;
  QPointer<QWidget> pSourceWidget;
  TControl* pTargetControl = nullptr;
  QPointer<QWidget> pTargetWidget;
  bool bAccepted = false;
  bool bActive = false;
  bool bFinishing = false;
  int nThreshold = kDefaultThreshold;
  QPoint ptStart;
  QPoint ptLast;
  QPoint ptPress; // where a mouse button last went down
};

} // namespace ol::vcl
