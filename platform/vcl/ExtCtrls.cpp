/*
 * Draws and drives a set of small VCL controls on top of plain Qt widgets. A typical setter stores
 * its value and asks for a repaint, and the paint handler reads the stored values later. Timers
 * run on Qt's clock or are handed to the installed driver, with tick as the one place that runs
 * their handler. The paint box differs from the rest: its handler draws through a canvas into an
 * image the box owns, and the canvas must be told whenever that image is replaced.
 */
#include "platform/vcl/ExtCtrls.h"

#include "platform/vcl/BitmapMemory.h"

#include "platform/vcl/Graphics.h"
#include "platform/win32/Regions.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QTimer>

// ---------------------------------------------------------------- TPanel

TPanel::TPanel(QWidget* parent) : QFrame(parent), TControl(this) {
  // A panel paints its own face: what lies under it never shows through.
  setAutoFillBackground(true);
  resize(185, 41);
  SetBevelOuter(bvRaised);
}

void TPanel::SetCaption(const QString& caption) {
  strCaption = caption;
  update();
}

void TPanel::SetBevelOuter(TBevelCut cut) {
  nBevelOuter = cut;
  switch (cut) {
  case bvLowered:
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    break;
  case bvRaised:
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    break;
  // bvNone and bvSpace both end here: no frame is drawn, and contentsRect then spans the whole
  // panel.
  default:
    setFrameStyle(QFrame::NoFrame);
    break;
  }
  setLineWidth(1);
}

void TPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (strCaption.isEmpty()) return;
  QPainter p(this);
  p.drawText(contentsRect(), Qt::AlignCenter, strCaption);
}

// ---------------------------------------------------------------- TBevel

TBevel::TBevel(QWidget* parent) : QWidget(parent), TControl(this) { resize(50, 50); }

void TBevel::SetShape(TBevelShape shape) {
  nShape = shape;
  update();
}

void TBevel::SetStyle(TBevelStyle style) {
  nStyle = style;
  update();
}

// A line is a pair, one pixel dark and one light, which gives the etched look; the style decides
// which comes first.
void TBevel::paintEvent(QPaintEvent*) {
  if (nShape == bsSpacer) return;
  QPainter p(this);
  const QColor shadow = palette().color(QPalette::Mid);
  const QColor light = palette().color(QPalette::Light);
  const QColor first = nStyle == bsLowered ? shadow : light;
  const QColor second = nStyle == bsLowered ? light : shadow;
  const int w = width(), h = height();
  auto hline = [&](int y) {
    p.setPen(first);
    p.drawLine(0, y, w - 1, y);
    p.setPen(second);
    p.drawLine(0, y + 1, w - 1, y + 1);
  };
  auto vline = [&](int x) {
    p.setPen(first);
    p.drawLine(x, 0, x, h - 1);
    p.setPen(second);
    p.drawLine(x + 1, 0, x + 1, h - 1);
  };
  switch (nShape) {
  case bsTopLine:
    hline(0);
    break;
  case bsBottomLine:
    // The pair takes rows h - 2 and h - 1: in a bevel 50 pixels high, 48 and 49, so the second
    // line is still inside.
    hline(h - 2);
    break;
  case bsLeftLine:
    vline(0);
    break;
  case bsRightLine:
    vline(w - 2);
    break;
  case bsBox:
  case bsFrame:
    p.setPen(first);
    // With a one-pixel pen drawRect covers one pixel more than the size given: at width 50 the
    // first outline spans columns 0 to 48 and the second 1 to 49.
    p.drawRect(0, 0, w - 2, h - 2);
    p.setPen(second);
    p.drawRect(1, 1, w - 2, h - 2);
    break;
  default:
    break;
  }
}

// ---------------------------------------------------------------- TTimer

namespace {
ol::vcl::TimerDriver* gTimerDriver = nullptr;
} // namespace

namespace ol::vcl {
// Timers that hold an earlier driver go over to Qt's clock at their next update, as their driver
// no longer matches.
void installTimerDriver(TimerDriver* driver) { gTimerDriver = driver; }
} // namespace ol::vcl

TTimer::TTimer(QObject* owner) : QObject(owner), pTimer(new QTimer(this)), pDriver(gTimerDriver) {
  connect(pTimer, &QTimer::timeout, this, [this] { tick(); });
  update();
}

TTimer::~TTimer() {
  // The driver is not owned and may be gone once another is installed, so it is called only while
  // it is still the current one.
  if (pDriver && pDriver == gTimerDriver) pDriver->timerGone(this);
}

void TTimer::tick() {
  if (onTimer) ol::vcl::runGuarded([this] { onTimer(this); });
}

void TTimer::SetEnabled(bool on) {
  bEnabled = on;
  update();
}

void TTimer::SetInterval(int ms) {
  // A negative interval becomes 0, which makes Running false and so stops the timer.
  nInterval = std::max(0, ms);
  update();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  onTimer = std::move(handler);
  update();
}

void TTimer::update() {
  if (pDriver && pDriver == gTimerDriver) {
    pDriver->timerChanged(this, Running(), nInterval);
    return;
  }
  // QTimer::start on a running timer begins the interval again: a change 900 ms into an interval
  // of 1000 puts the next tick a full interval away.
  if (Running()) pTimer->start(nInterval);
  else pTimer->stop();
}

// ---------------------------------------------------------------- TImage

TImage::TImage(QWidget* parent) : QWidget(parent), TControl(this) { resize(105, 105); }

void TImage::SetImage(const QImage& picture) {
  image = picture;
  update();
}

void TImage::SetCenter(bool on) {
  bCenter = on;
  update();
}

void TImage::SetStretch(bool on) {
  bStretch = on;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (image.isNull()) return;
  QPainter p(this);
  if (bStretch) {
    // Fills the control exactly, whatever the picture's proportions; bCenter has no say here.
    p.drawImage(rect(), image);
    return;
  }
  QPoint at(0, 0);
  // A picture larger than the control gets negative offsets and is cropped evenly: 205 pixels in a
  // width of 105 start at -50.
  if (bCenter) at = QPoint((width() - image.width()) / 2, (height() - image.height()) / 2);
  p.drawImage(at, image);
}

void TImage::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  ol::vcl::fireMouse(OnMouseDown, this, event);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // A click counts when the left button is let go over the control; dragging off it first cancels
  // the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) fireFromUser(OnClick);
}

// ---------------------------------------------------------------- TColorBox

namespace {
struct NamedColor {
  TColor color;
  const char* name;
};
// The standard and extended colours of the VCL colour box, in its order.
constexpr NamedColor kColors[] = {
    {clBlack, "Black"},        {clMaroon, "Maroon"},   {clGreen, "Green"},  {clOlive, "Olive"},
    {clNavy, "Navy"},          {clPurple, "Purple"},   {clTeal, "Teal"},    {clGray, "Gray"},
    {clSilver, "Silver"},      {clRed, "Red"},         {clLime, "Lime"},    {clYellow, "Yellow"},
    {clBlue, "Blue"},          {clFuchsia, "Fuchsia"}, {clAqua, "Aqua"},    {clWhite, "White"},
    {0xC0DCC0, "Money Green"}, {0xF0CAA6, "Sky Blue"}, {0xF0FBFF, "Cream"}, {0xA4A0A0, "Medium Gray"},
};

// The swatch colour of a VCL colour (system colours from the palette).
QColor swatchColor(TColor c) {
  // Negative values are system colours, told apart by their low byte; those without a case take
  // the window colour.
  if (c < 0) {
    const QPalette pal = QApplication::palette();
    switch (c & 0xFF) {
    case 5:
      return pal.color(QPalette::Base);
    case 8:
      return pal.color(QPalette::Text);
    case 13:
      return pal.color(QPalette::Highlight);
    case 14:
      return pal.color(QPalette::HighlightedText);
    case 15:
      return pal.color(QPalette::Button);
    case 18:
      return pal.color(QPalette::ButtonText);
    default:
      return pal.color(QPalette::Window);
    }
  }
  // A COLORREF holds red in its lowest byte: 0xF0CAA6 gives red A6, green CA and blue F0.
  const auto v = static_cast<COLORREF>(c);
  return QColor(GetRValue(v), GetGValue(v), GetBValue(v));
}
} // namespace

TColorBox::TColorBox(QWidget* parent) : QComboBox(parent), TControl(this) {
  resize(145, 22);
  for (const NamedColor& nc : kColors)
    addColor(nc.color, QString::fromLatin1(nc.name));
  setCurrentIndex(0);
  // Qt sends activated for the user's choices alone, unlike currentIndexChanged, so
  // setCurrentIndex in code never raises OnChange.
  connect(this, qOverload<int>(&QComboBox::activated), this, [this] { fireFromUser(OnChange); });
}

void TColorBox::addColor(TColor color, const QString& name, int at) {
  QPixmap swatch(16, 12);
  swatch.fill(swatchColor(color));
  {
    // The painter must end before the pixmap goes into an icon, hence the inner block.
    QPainter p(&swatch);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 15, 11);
  }
  if (at < 0)
    addItem(QIcon(swatch), name, QVariant::fromValue<int>(color));
  else
    insertItem(at, QIcon(swatch), name, QVariant::fromValue<int>(color));
}

// The colour is the item's user data, so it moves with its name when Custom is put in front. An
// index outside the list has no data and yields 0.
TColor TColorBox::Colors(int index) const { return itemData(index).toInt(); }

TColor TColorBox::Selected() const { return currentIndex() >= 0 ? Colors(currentIndex()) : nDefault; }

void TColorBox::SetSelected(TColor color) {
  QSignalBlocker block(this);
  for (int i = 0; i < count(); ++i) {
    if (Colors(i) == color) {
      setCurrentIndex(i);
      return;
    }
  }
  // Keeps a single Custom entry: setting 0x123456 and then 0x654321 leaves 21 items, the 20 of
  // kColors and the later colour.
  if (count() > 0 && itemText(0) == QLatin1String("Custom") && Colors(0) != color) removeItem(0);
  addColor(color, QStringLiteral("Custom"), 0);
  setCurrentIndex(0);
}

// ---------------------------------------------------------------- TPaintBox

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent), TControl(this) {
  // Tells Qt not to erase before painting, so paintEvent has to cover the whole region itself,
  // also when there is no buffer.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  resize(105, 105);
}

TPaintBox::~TPaintBox() = default;

bool TPaintBox::fitBuffer() {
  // At least 1 by 1, so a paint box of no size still has a surface and a null image below means
  // that the memory could not be had.
  const QSize want(std::max(1, width()), std::max(1, height()));
  if (buffer.size() == want) return true;
  // Left uninitialised: a paint touches only the rows it shows, so a paint
  // box as large as a tall page costs memory only for what was on screen.
  buffer = QImage();
  buffer = ol::vcl::newPartlyWrittenBitmapImage(want.width(), want.height(), QImage::Format_RGB32);
  if (buffer.isNull()) buffer = QImage(want, QImage::Format_RGB32);
  // The canvas was made on this image and has to learn of its new pixels and size. What was drawn
  // at the old size is not carried over.
  if (canvas) canvas->SetSurface(&buffer);
  return !buffer.isNull();
}

bool TPaintBox::MakeBuffer() { return fitBuffer(); }

void TPaintBox::hideEvent(QHideEvent* event) {
  // A paint box out of sight keeps no pixels: the next paint makes them.
  buffer = QImage();
  if (canvas) canvas->SetSurface(&buffer);
  QWidget::hideEvent(event);
}

// The canvas is made once and lives as long as the box, so the pointer stays the same; each call
// refits the buffer first.
TCanvas* TPaintBox::Canvas() {
  fitBuffer();
  if (!canvas) canvas = std::make_unique<TCanvas>(&buffer);
  return canvas.get();
}

void TPaintBox::paintEvent(QPaintEvent* event) {
  // Without pixels to draw on, OnPaint has nothing to draw into: the
  // background shows, never what a painter on no pixels leaves.
  if (!fitBuffer()) {
    QPainter p(this);
    for (const QRect& r : event->region())
      p.fillRect(r, palette().color(QPalette::Window));
    return;
  }
  // As on the system, OnPaint draws clipped to the area being painted, over
  // the parent's background.
  HDC dc = Canvas()->Handle();
  {
    // This painter has to finish before OnPaint draws into the same image through the canvas.
    QPainter fill(&buffer);
    for (const QRect& r : event->region())
      fill.fillRect(r, palette().color(QPalette::Window));
  }
  HRGN clip = ol::gdi::newRegion(event->region());
  // Selecting a clip region copies it, as in GDI, so the region can be deleted at once.
  SelectClipRgn(dc, clip);
  DeleteObject(clip);
  fireFromUser(OnPaint);
  // Reached after a throwing handler too, since fireFromUser keeps the exception; a clip left
  // behind would also limit drawing done outside OnPaint.
  SelectClipRgn(dc, nullptr);
  QPainter p(this);
  for (const QRect& r : event->region())
    p.drawImage(r.topLeft(), buffer, r);
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
  // Without a handler the base class ignores the press, which lets Qt offer it to the parent; with
  // one, the event stops here.
  if (!OnMouseDown) return QWidget::mousePressEvent(event);
  ol::vcl::fireMouse(OnMouseDown, this, event);
}

void TPaintBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!OnMouseDown) return QWidget::mouseDoubleClickEvent(event);
  // A double click arrives as a further OnMouseDown, marked as double in its shift state.
  ol::vcl::fireMouse(OnMouseDown, this, event, true);
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
  if (!OnMouseMove) return QWidget::mouseMoveEvent(event);
  ol::vcl::fireMouseMove(OnMouseMove, this, event);
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
  if (!OnMouseUp) return QWidget::mouseReleaseEvent(event);
  ol::vcl::fireMouse(OnMouseUp, this, event);
}

// ---------------------------------------------------------------- TShape

TShape::TShape(QWidget* parent) : QWidget(parent), TControl(this) { resize(65, 65); }

void TShape::SetBrushColor(TColor color) {
  nBrushColor = color;
  update();
}

void TShape::SetPenColor(TColor color) {
  nPenColor = color;
  update();
}

void TShape::SetShape(TShapeType shape) {
  nShape = shape;
  update();
}

void TShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(ol::vcl::toQColor(nPenColor));
  p.setBrush(ol::vcl::toQColor(nBrushColor));
  // The outline reaches one pixel past the size given, so a shape 65 wide passes 64 and keeps its
  // right and bottom edges in view.
  const QRect r = rect().adjusted(0, 0, -1, -1);
  if (nShape == stEllipse || nShape == stCircle)
    p.drawEllipse(r);
  else
    p.drawRect(r);
}

void TShape::mousePressEvent(QMouseEvent* event) {
  if (!OnMouseDown) return QWidget::mousePressEvent(event);
  ol::vcl::fireMouse(OnMouseDown, this, event);
}
