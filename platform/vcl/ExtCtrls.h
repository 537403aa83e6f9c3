// VCL's panel, bevel, timer, image and colour box over Qt.
#pragma once
#include "platform/vcl/Controls.h"

#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QObject>
#include <QWidget>
#include <memory>

class QTimer;
class TCanvas;
namespace ol::vcl {
class TimerDriver;
}

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public QFrame, public TControl {
  Q_OBJECT
public:
  explicit TPanel(QWidget* parent = nullptr);
  QString Caption() const { return strCaption; }
  void SetCaption(const QString& caption);
  TBevelCut BevelOuter() const { return nBevelOuter; }
  void SetBevelOuter(TBevelCut cut);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString strCaption;
  TBevelCut nBevelOuter = bvRaised;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// A line or frame drawn in the shadow and highlight colours.
class TBevel : public QWidget, public TControl {
  Q_OBJECT
public:
  explicit TBevel(QWidget* parent = nullptr);
  TBevelShape Shape() const { return nShape; }
  void SetShape(TBevelShape shape);
  TBevelStyle Style() const { return nStyle; }
  void SetStyle(TBevelStyle style);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TBevelShape nShape = bsBox;
  TBevelStyle nStyle = bsLowered;
};

// Ticks every Interval milliseconds while Enabled, an interval is set and
// OnTimer is assigned (VCL's rule); enabling it or setting its interval
// starts the interval anew. A handler's exception goes to the application's
// handler.
class TTimer : public QObject {
  Q_OBJECT
public:
  explicit TTimer(QObject* owner = nullptr);
  ~TTimer() override;
  bool Enabled() const { return bEnabled; }
  void SetEnabled(bool on);
  int Interval() const { return nInterval; }
  void SetInterval(int ms);
  void SetOnTimer(TNotifyEvent handler);
  const TNotifyEvent& OnTimer() const { return onTimer; }
  intptr_t Tag = 0;
  // Whether it ticks (Enabled, an interval and a handler).
  bool Running() const { return bEnabled && nInterval > 0 && onTimer; }
  // One tick, as the clock gives it.
  void tick();

private:
  void update();
  QTimer* pTimer;
  ol::vcl::TimerDriver* pDriver; // the driver in force when it was made
  TNotifyEvent onTimer;
  bool bEnabled = true;
  int nInterval = 1000;
};

// Shows a picture given as a QImage (top-left, centred or stretched; pixels
// with alpha are blended over the parent).
class TImage : public QWidget, public TControl {
  Q_OBJECT
public:
  explicit TImage(QWidget* parent = nullptr);
  const QImage& Image() const { return image; }
  void SetImage(const QImage& picture);
  bool Center() const { return bCenter; }
  void SetCenter(bool on);
  bool Stretch() const { return bStretch; }
  void SetStretch(bool on);
  TNotifyEvent OnClick;
  TMouseEvent OnMouseDown;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QImage image;
  bool bCenter = false;
  bool bStretch = false;
};

// A list of colours, each with a swatch and a name. Selected is the colour
// of the chosen item; setting a colour that the list lacks adds it as the
// first item, "Custom". Setting Selected fires nothing; the user's choice
// fires OnChange.
class TColorBox : public QComboBox, public TControl {
  Q_OBJECT
public:
  explicit TColorBox(QWidget* parent = nullptr);
  TColor Selected() const;
  void SetSelected(TColor color);
  int ItemIndex() const { return currentIndex(); }
  TColor Colors(int index) const;
  int ColorCount() const { return count(); }
  TNotifyEvent OnChange;

private:
  void addColor(TColor color, const QString& name, int at = -1);
  TColor nDefault = clBlack;
};

// A control that shows what its OnPaint handler draws on its Canvas. The
// canvas draws into a buffer of the control's size; each paint runs OnPaint
// clipped to the area being painted and puts that area on the screen, so
// the background is never erased and nothing flickers. The canvas is usable
// outside OnPaint too (it draws into the buffer, shown at the next paint).
class TPaintBox : public QWidget, public TControl {
  Q_OBJECT
public:
  explicit TPaintBox(QWidget* parent = nullptr);
  ~TPaintBox() override;
  TCanvas* Canvas();
  // The buffer as last painted; none while the paint box is hidden.
  const QImage& Buffer() const { return buffer; }
  // Makes the buffer for the paint box's size now, as its next paint would;
  // false when its pixels cannot be had (the paint box then paints only its
  // background).
  bool MakeBuffer();

  TNotifyEvent OnPaint;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;

protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  bool fitBuffer();
  QImage buffer;
  std::unique_ptr<TCanvas> canvas;
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// A filled rectangle or ellipse (drag strips, swatches).
class TShape : public QWidget, public TControl {
  Q_OBJECT
public:
  explicit TShape(QWidget* parent = nullptr);
  TColor BrushColor() const { return nBrushColor; }
  void SetBrushColor(TColor color);
  TColor PenColor() const { return nPenColor; }
  void SetPenColor(TColor color);
  TShapeType Shape() const { return nShape; }
  void SetShape(TShapeType shape);
  TMouseEvent OnMouseDown;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  TColor nBrushColor = clWhite;
  TColor nPenColor = clBlack;
  TShapeType nShape = stRectangle;
};

namespace ol::vcl {
// What makes the timers tick: Qt's timers, unless a test installed a clock of
// its own that it advances by hand. Timers made before it was installed keep
// Qt's.
class TimerDriver {
public:
  virtual ~TimerDriver() = default;
  // The timer starts its interval anew now (running), or stops.
  virtual void timerChanged(TTimer* timer, bool running, int intervalMs) = 0;
  virtual void timerGone(TTimer* timer) = 0;
};
// Installs `driver` (not owned); null goes back to Qt's timers.
void installTimerDriver(TimerDriver* driver);
} // namespace ol::vcl
