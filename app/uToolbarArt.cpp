#include "app/uToolbarArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// The standalone program's colour (its main icon's) and the ink of the icons.
const QColor kBrand(0xD0, 0x6A, 0x1E);
const QColor kInk(0x2F, 0x4A, 0x6E);
const QColor kPaper(0xFA, 0xFB, 0xFD);
const QColor kAccent(0x2E, 0x8B, 0xE6);

QImage blank(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// A painter on a 16 x 16 icon with half-pixel lines landing on pixels.
struct Icon {
  QImage img = blank(16, 16);
  QPainter p{&img};
  explicit Icon(bool active) : active(active) {
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(0.5, 0.5);
  }
  // On the selection's highlight the ink is drawn lighter.
  QColor ink() const { return active ? QColor(Qt::white) : kInk; }
  QColor accent() const { return active ? QColor(0xFF, 0xD2, 0x7A) : kAccent; }
  QColor paper() const { return active ? QColor(0xFF, 0xFF, 0xFF, 70) : kPaper; }
  void pen(const QColor& c, qreal w = 1, Qt::PenStyle s = Qt::SolidLine) {
    p.setPen(QPen(c, w, s, Qt::SquareCap, Qt::MiterJoin));
  }
  bool active;
};

void windowFrame(Icon& i, const QRectF& r) {
  i.pen(i.ink());
  i.p.setBrush(i.paper());
  i.p.drawRect(r);
  i.p.fillRect(QRectF(r.x(), r.y(), r.width(), 3), i.ink());
}

QImage drawIcon(int index, bool active) {
  Icon i(active);
  QPainter& p = i.p;
  switch (index) {
  case 0: // rectangle region
    i.pen(i.ink(), 1, Qt::DashLine);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1, 3, 13, 9));
    break;
  case 1: // elliptic region
    i.pen(i.ink(), 1, Qt::DashLine);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1, 2, 13, 11));
    break;
  case 2: // the editor: a page with a pen
    windowFrame(i, QRectF(0, 1, 12, 12));
    i.pen(i.accent(), 2.2);
    p.drawLine(QPointF(6, 13), QPointF(13, 5));
    i.pen(i.ink(), 1);
    p.drawLine(QPointF(5, 14), QPointF(6, 13));
    break;
  case 3: // whole screen: a monitor
    i.pen(i.ink());
    p.setBrush(i.accent());
    p.drawRect(QRectF(0, 1, 14, 9));
    p.drawLine(QPointF(7, 10), QPointF(7, 13));
    p.drawLine(QPointF(4, 13), QPointF(10, 13));
    break;
  case 4: // a window, picked
    windowFrame(i, QRectF(1, 2, 12, 10));
    i.pen(i.accent(), 1.5);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0, 1, 14, 12));
    break;
  case 5: { // open a file: a folder
    QPainterPath folder;
    folder.moveTo(0, 3);
    folder.lineTo(5, 3);
    folder.lineTo(6, 5);
    folder.lineTo(13, 5);
    folder.lineTo(13, 13);
    folder.lineTo(0, 13);
    folder.closeSubpath();
    i.pen(i.ink());
    p.setBrush(active ? QColor(0xFF, 0xE0, 0x90) : QColor(0xF2, 0xC1, 0x4E));
    p.drawPath(folder);
    break;
  }
  case 8: // a region with the cross-hair at its corner
    i.pen(i.ink(), 1, Qt::DashLine);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0, 0, 10, 8));
    i.pen(i.accent(), 1.5);
    p.drawLine(QPointF(10, 5), QPointF(10, 14));
    p.drawLine(QPointF(6, 9), QPointF(14, 9));
    break;
  case 10: // in five seconds: a stopwatch
    i.pen(i.ink());
    p.setBrush(i.paper());
    p.drawEllipse(QRectF(1, 2, 12, 12));
    p.drawLine(QPointF(7, 0), QPointF(7, 2));
    i.pen(i.accent(), 1.5);
    p.drawLine(QPointF(7, 8), QPointF(7, 4));
    p.drawLine(QPointF(7, 8), QPointF(10, 8));
    break;
  case 13: { // save: a disk
    i.pen(i.ink());
    p.setBrush(i.accent());
    p.drawRect(QRectF(0, 0, 14, 14));
    p.fillRect(QRectF(3, 1, 8, 5), i.paper());
    p.fillRect(QRectF(3, 9, 8, 5), active ? QColor(Qt::white) : kInk.darker(130));
    break;
  }
  case 14: // clipboard
    i.pen(i.ink());
    p.setBrush(active ? QColor(0xE8, 0xC9, 0x9A) : QColor(0xC8, 0x9B, 0x5E));
    p.drawRect(QRectF(1, 1, 12, 14));
    p.setBrush(i.paper());
    p.drawRect(QRectF(3, 3, 8, 10));
    p.setBrush(i.ink());
    p.drawRect(QRectF(4, 0, 6, 2));
    break;
  case 15: // e-mail: an envelope
    i.pen(i.ink());
    p.setBrush(i.paper());
    p.drawRect(QRectF(0, 3, 14, 9));
    p.drawLine(QPointF(0, 3), QPointF(7, 8));
    p.drawLine(QPointF(14, 3), QPointF(7, 8));
    break;
  case 16: { // another program: a window with an arrow leaving it
    windowFrame(i, QRectF(0, 3, 10, 10));
    i.pen(i.accent(), 1.6);
    p.drawLine(QPointF(6, 8), QPointF(13, 1));
    QPainterPath head;
    head.moveTo(14, 0);
    head.lineTo(9, 1);
    head.lineTo(13, 5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(i.accent());
    p.drawPath(head);
    break;
  }
  case 18: { // help
    i.pen(i.ink());
    p.setBrush(i.accent());
    p.drawEllipse(QRectF(0, 0, 14, 14));
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
    break;
  }
  case 19: { // a check mark, drawn on any background: dark with a light edge
    QPainterPath tick;
    tick.moveTo(2, 8);
    tick.lineTo(6, 12);
    tick.lineTo(13, 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 200), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    break;
  }
  default:
    break;
  }
  p.end();
  return i.img;
}

} // namespace

QImage popupIcon(int index, bool active) {
  if (index < 0 || index >= kPopupIconCount) return blank(16, 16);
  return drawIcon(index, active);
}

QImage toolbarLogo() {
  QImage img = blank(24, 24);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // A lens: a ring of the program's colour around a dark glass with a glint.
  QRadialGradient ring(12, 12, 12);
  ring.setColorAt(0.0, kBrand.lighter(130));
  ring.setColorAt(1.0, kBrand.darker(140));
  p.setPen(QPen(kBrand.darker(170), 1));
  p.setBrush(ring);
  p.drawEllipse(QRectF(0.5, 0.5, 23, 23));
  p.setBrush(QColor(0x1E, 0x2A, 0x38));
  p.setPen(QPen(Qt::white, 1));
  p.drawEllipse(QRectF(6, 6, 12, 12));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(QRectF(8.5, 8, 4, 3));
  return img;
}

QImage menuBarPicture(bool withName) {
  QImage img(20, 130, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient shade(0, 0, 0, 130);
  shade.setColorAt(0.0, kBrand.darker(160));
  shade.setColorAt(1.0, kBrand);
  p.fillRect(img.rect(), shade);
  // The first row is the colour of the stretch above: keep it plain.
  p.fillRect(QRect(0, 0, 20, 1), kBrand.darker(160));
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // A small lens at the foot, the name above it.
  p.setPen(QPen(Qt::white, 1.2));
  p.setBrush(kBrand.darker(220));
  p.drawEllipse(QPointF(10, 119), 6, 6);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 190));
  p.drawEllipse(QPointF(8.5, 117.5), 1.8, 1.4);
  if (!withName) return img;
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(12);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.translate(15, 106);
  p.rotate(-90);
  p.drawText(QPointF(0, 0), QStringLiteral("Ordelune"));
  return img;
}

QImage optionsGlyph() {
  Icon i(false);
  QPainter& p = i.p;
  // A gear: teeth around a ring.
  p.translate(7, 7);
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  for (int k = 0; k < 8; ++k) {
    p.drawRect(QRectF(-1.5, -7.5, 3, 4));
    p.rotate(45);
  }
  p.drawEllipse(QPointF(0, 0), 5, 5);
  p.setBrush(kPaper);
  p.drawEllipse(QPointF(0, 0), 2, 2);
  p.end();
  return i.img;
}

QImage exitGlyph() {
  Icon i(false);
  QPainter& p = i.p;
  i.pen(kInk);
  p.setBrush(kPaper);
  p.drawRect(QRectF(1, 0, 8, 14));
  p.setPen(QPen(QColor(0xC0, 0x39, 0x2B), 1.8, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(6, 7), QPointF(14, 7));
  p.drawLine(QPointF(11, 4), QPointF(14, 7));
  p.drawLine(QPointF(11, 10), QPointF(14, 7));
  p.end();
  return i.img;
}

QImage dropDownGlyph() {
  QImage img = blank(7, 4);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(7, 0), QPointF(3.5, 4)}));
  return img;
}
