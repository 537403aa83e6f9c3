// Simple vector drawings at 24 x 24: one dark outline colour and one accent
// colour per glyph, lit glyphs a lighter accent with a soft glow behind.
#include "editor/uMainEditorArt.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Paints the toolbar glyphs and the pane handle in code, with no image files. editorToolbarGlyph
// prepares a transparent image, looks up the accent for the index, adds a glow and a paler accent
// when active, and hands the painter to drawGlyph, which builds each shape with arrow, floppy and
// sheet. The painter's pen and brush are shared state: the helpers outline with the pen their
// caller set, and floppy and sheet leave a white brush behind. One index picks both accent and
// shape, so the colour table, the switch and kEditorGlyphCount must change together.
// paneHandlePicture stands apart from this path.
const QColor kInk(0x33, 0x3D, 0x4A);

QColor accentOf(int index) {
  static const QColor accents[] = {
      QColor(0x2E, 0x86, 0xDE), QColor(0x27, 0xAE, 0x60), QColor(0x8E, 0x44, 0xAD), QColor(0xE6, 0x7E, 0x22),
      QColor(0x16, 0xA0, 0x85), QColor(0x7F, 0x8C, 0x8D), QColor(0xF3, 0x9C, 0x12), QColor(0x27, 0xAE, 0x60),
      QColor(0x2E, 0x86, 0xDE), QColor(0x34, 0x98, 0xDB), QColor(0x34, 0x98, 0xDB), QColor(0x29, 0x80, 0xB9),
      QColor(0x2C, 0x3E, 0x50), QColor(0xE7, 0x4C, 0x3C), QColor(0xD3, 0x54, 0x00), QColor(0xC0, 0x39, 0x2B),
      QColor(0x2C, 0x3E, 0x50), QColor(0x27, 0xAE, 0x60), QColor(0xE7, 0x4C, 0x3C), QColor(0xC0, 0x39, 0x2B),
      QColor(0x7F, 0x8C, 0x8D), QColor(0x29, 0x80, 0xB9), QColor(0xE6, 0x7E, 0x22)};
  // The index must not be negative, since % keeps the sign; one past the end wraps, so 23 takes
  // the colour of 0.
  return accents[index % kEditorGlyphCount];
}

void arrow(QPainter& p, QPointF from, QPointF to) {
  p.drawLine(from, to);
  const QPointF d = to - from;
  // The floor of 1 keeps the division below defined when both points coincide.
  const double len = std::max(1.0, std::hypot(d.x(), d.y()));
  // u points along the shaft and n across it. From (12,21) to (12,10), u is (0,-1) and n is (1,0),
  // so the head's corners are (12,10), (15.5,15) and (8.5,15).
  const QPointF u(d.x() / len, d.y() / len), n(-u.y(), u.x());
  QPolygonF head;
  head << to << to - u * 5 + n * 3.5 << to - u * 5 - n * 3.5;
  // The head is filled in the pen's colour; save and restore give the caller its own brush back.
  p.save();
  p.setBrush(p.pen().color());
  p.drawPolygon(head);
  p.restore();
}

void floppy(QPainter& p, const QColor& a, QRectF r) {
  p.setBrush(a);
  p.drawRoundedRect(r, 2, 2);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(r.left() + r.width() * 0.22, r.top() + 1, r.width() * 0.56, r.height() * 0.35));
  // The -1 leaves a strip of the body below: in an 18 x 18 disk at (3,3) this panel ends at y 20,
  // the body at 21.
  p.drawRect(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.58, r.width() * 0.6, r.height() * 0.42 - 1));
}

void sheet(QPainter& p, QRectF r) {
  p.setBrush(Qt::white);
  p.drawRect(r);
  // The text lines stop short of the lower edge: a sheet from y 3 to 17 gets them at 7, 10 and 13.
  for (double y = r.top() + 4; y < r.bottom() - 2; y += 3)
    p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

void drawGlyph(QPainter& p, int index, const QColor& a) {
  QPen ink(kInk, 1.4);
  ink.setJoinStyle(Qt::RoundJoin);
  ink.setCapStyle(Qt::RoundCap);
  p.setPen(ink);
  switch (index) {
  case 0: { // upload: a cloud with an arrow up
    QPainterPath cloud;
    cloud.addEllipse(QRectF(3, 9, 10, 9));
    cloud.addEllipse(QRectF(8, 5, 11, 11));
    cloud.addEllipse(QRectF(13, 10, 9, 8));
    p.setBrush(a.lighter(150));
    p.drawPath(cloud.simplified());
    // The pen changes only once the cloud is outlined, as it colours both the shaft and the head
    // of the arrow.
    p.setPen(QPen(a.darker(130), 2.2));
    arrow(p, QPointF(12, 21), QPointF(12, 10));
    break;
  }
  case 1: // save
    floppy(p, a, QRectF(3, 3, 18, 18));
    break;
  case 2: // copy
    sheet(p, QRectF(3, 3, 12, 14));
    // Drawn second, the front sheet hides the corner of the lined one that it overlaps.
    p.setBrush(a.lighter(170));
    p.drawRect(QRectF(9, 8, 12, 14));
    break;
  case 3: // mail
    p.setBrush(a.lighter(160));
    p.drawRect(QRectF(2.5, 6, 19, 13));
    p.drawPolyline(QPolygonF{QPointF(2.5, 6), QPointF(12, 13.5), QPointF(21.5, 6)});
    break;
  case 4: // export: a box with an arrow leaving it
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 8, 13, 13));
    p.setPen(QPen(a, 2.2));
    arrow(p, QPointF(9, 15), QPointF(20, 4));
    break;
  case 5: // print
    sheet(p, QRectF(7, 2.5, 10, 8));
    p.setBrush(a.lighter(140));
    // The body covers the lower part of the sheet going in, and the sheet coming out is then laid
    // over the body.
    p.drawRoundedRect(QRectF(2.5, 9, 19, 9), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 15, 10, 6.5));
    break;
  case 6: // open: a folder
    p.setBrush(a);
    p.drawPolygon(QPolygonF{QPointF(2.5, 6), QPointF(9, 6), QPointF(11, 8), QPointF(21, 8), QPointF(21, 20),
                            QPointF(2.5, 20)});
    p.setBrush(a.lighter(140));
    p.drawPolygon(QPolygonF{QPointF(2.5, 20), QPointF(5.5, 11), QPointF(23, 11), QPointF(21, 20)});
    break;
  case 7: // save project: a stack of disks
    floppy(p, a.darker(120), QRectF(6, 2.5, 15, 15));
    floppy(p, a, QRectF(3, 6.5, 15, 15));
    break;
  case 8: // save project as: a disk and a pencil
    floppy(p, a, QRectF(2.5, 5, 15, 15));
    p.setPen(QPen(QColor(0xF1, 0xC4, 0x0F), 3.2));
    p.drawLine(QPointF(13, 18), QPointF(21, 8));
    p.setPen(ink);
    break;
  case 9:    // undo
  case 10: { // redo
    const bool undo = index == 9;
    QPainterPath path;
    p.setPen(QPen(a, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Redo is undo mirrored about x = 12, each x becoming 24 - x (6 and 18, 14 and 10, 24 and 0),
    // so a change to one side needs the same change to the other.
    path.moveTo(undo ? 6 : 18, 10);
    path.cubicTo(undo ? 14 : 10, 3, undo ? 24 : 0, 9, undo ? 16 : 8, 20);
    p.drawPath(path);
    p.setBrush(a);
    // A thin pen keeps the head near its given corners; the 2.6 of the curve would swell it.
    p.setPen(QPen(a, 1));
    p.drawPolygon(undo ? QPolygonF{QPointF(2, 7), QPointF(10, 5), QPointF(7, 13)}
                       : QPolygonF{QPointF(22, 7), QPointF(14, 5), QPointF(17, 13)});
    break;
  }
  case 11: { // select: a dashed rectangle with a pointer
    QPen dash(a, 1.6, Qt::DashLine);
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2.5, 2.5, 15, 13));
    // Back to the solid ink, or the pointer would be outlined in dashes.
    p.setPen(ink);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF{QPointF(11, 9), QPointF(11, 22), QPointF(14.5, 18.5), QPointF(17, 23),
                            QPointF(19, 22), QPointF(16.5, 17.5), QPointF(21, 17)});
    break;
  }
  case 12: // window
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 4, 19, 16));
    p.setBrush(a);
    p.drawRect(QRectF(2.5, 4, 19, 4));
    break;
  case 13: // shape with text
    p.setBrush(a.lighter(150));
    p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 3, 3);
    // The font size is in points, so unlike the shapes the letter's pixel size depends on the
    // image's resolution.
    p.setFont(QFont(QStringLiteral("Sans"), 8, QFont::Bold));
    p.drawText(QRectF(2.5, 5, 19, 14), Qt::AlignCenter, QStringLiteral("A"));
    break;
  case 14: { // freehand drawing
    QPainterPath path;
    path.moveTo(3, 18);
    path.cubicTo(7, 6, 11, 22, 14, 12);
    path.cubicTo(16, 6, 19, 10, 21, 5);
    p.setPen(QPen(a, 2.4, Qt::SolidLine, Qt::RoundCap));
    // drawPath also fills an open path, as if it were closed, so a brush left set, such as the
    // glow of an active glyph, would fill the curve's bends.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    break;
  }
  case 15: // pointer: a line with an arrow head and a label
    p.setBrush(a.lighter(160));
    p.drawRect(QRectF(2.5, 2.5, 10, 7));
    p.setPen(QPen(a, 2));
    arrow(p, QPointF(8, 10), QPointF(20, 21));
    break;
  case 16: // text
    p.setPen(QPen(a, 1));
    p.setFont(QFont(QStringLiteral("Serif"), 16, QFont::Bold));
    p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("T"));
    break;
  case 17: // image: a picture with hills and a sun
    p.setBrush(QColor(0xD6, 0xEA, 0xF8));
    p.drawRect(QRectF(2.5, 4, 19, 16));
    p.setBrush(a);
    p.drawPolygon(QPolygonF{QPointF(3, 19.5), QPointF(9, 11), QPointF(13, 16), QPointF(16, 13), QPointF(21, 19.5)});
    p.setBrush(QColor(0xF1, 0xC4, 0x0F));
    p.drawEllipse(QRectF(14, 6, 4, 4));
    break;
  case 18: // rectangle
    p.setPen(QPen(a, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(3.5, 5.5, 17, 13));
    break;
  case 19: // line
    p.setPen(QPen(a, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 20), QPointF(20, 4));
    break;
  case 20: { // options: a gear
    p.setBrush(a.lighter(130));
    QPolygonF gear;
    for (int i = 0; i < 16; ++i) {
      // Sixteen corners, 22.5 degrees apart, alternate between radius 9.5 and 7, which makes eight
      // teeth: corner 0 is at (21.5,12), corner 1 near (18.5,14.7).
      const double angle = i * M_PI / 8;
      const double r = (i % 2) ? 7.0 : 9.5;
      gear << QPointF(12 + r * std::cos(angle), 12 + r * std::sin(angle));
    }
    p.drawPolygon(gear);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 12), 3, 3);
    break;
  }
  case 21: // about
    p.setBrush(a);
    p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
    // Text takes the pen's colour, so the pen turns white only after the disc has its ink outline.
    p.setPen(QPen(Qt::white, 1));
    p.setFont(QFont(QStringLiteral("Serif"), 11, QFont::Bold));
    p.drawText(QRectF(2.5, 2.5, 19, 19), Qt::AlignCenter, QStringLiteral("i"));
    break;
  // Index 22 lands here, and so does any index without a case of its own; a new glyph needs its
  // case above.
  default: // the browser: a globe
    p.setBrush(a.lighter(150));
    p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(8, 2.5, 8, 19));
    p.drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
    break;
  }
}

} // namespace

QImage editorToolbarGlyph(int index, bool active) {
  QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it must be cleared before anything is blended onto it.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QColor a = accentOf(index);
  if (active) {
    QRadialGradient glow(QPointF(12, 12), 12);
    glow.setColorAt(0, QColor(0xFF, 0xF2, 0xB0, 200));
    // The glow reaches zero opacity at radius 12, the image's edge, so it shows no rim.
    glow.setColorAt(1, QColor(0xFF, 0xF2, 0xB0, 0));
    // Without this the glow would get an outline; drawGlyph sets its own pen afterwards.
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QRectF(0, 0, 24, 24));
    a = a.lighter(125);
  }
  drawGlyph(p, index, a);
  // Painting has to be finished before the image is converted and handed out.
  p.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

QImage paneHandlePicture(bool lit) {
  QImage image(7, 55, QImage::Format_ARGB32);
  image.fill(lit ? QColor(0xFF, 0xE0, 0x8A) : QColor(0xD4, 0xD0, 0xC8));
  QPainter p(&image);
  p.setPen(lit ? QColor(0xB0, 0x80, 0x10) : QColor(0x80, 0x80, 0x80));
  // An outline one pixel wide reaches one pixel beyond the given size, so 6 x 54 frames all of the
  // 7 x 55 image. No brush is set yet, so the background stays.
  p.drawRect(0, 0, 6, 54);
  // A small triangle: the pane folds to the left.
  p.setBrush(p.pen().color());
  // The tip is at y 27, the middle of rows 0 to 54.
  p.drawPolygon(QPolygon{QPoint(5, 23), QPoint(2, 27), QPoint(5, 31)});
  return image;
}
