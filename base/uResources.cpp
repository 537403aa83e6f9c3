/*
 * Draws the program's cursors and icons with QPainter when they are asked for by name, so no
 * picture files are read. Both cursor functions go through drawCursor, which yields the image and
 * its hot spot together; one hands out the image, the other wraps it in a QCursor. Icons are
 * looked up in a small table of badge and colour and drawn once for each size. An unknown name
 * gives a null image, no cursor or an empty icon, which callers have to expect. Names are compared
 * with regard to letter case.
 */
#include "base/uResources.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Side of the square cursor image in pixels. The coordinates in drawCursor are written for 32 and
// do not scale with it.
constexpr int kCursorSize = 32;

QImage blankCursor() {
  QImage img(kCursorSize, kCursorSize, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// A one-pixel black line with a white outline, so that it shows on any
// background.
void outlinedLines(QPainter& p, const std::vector<QLineF>& lines) {
  // All white strokes come before the first black one. Drawn line by line, the white edge of a
  // later line would cut through the black of an earlier one where they cross.
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap));
  for (const QLineF& l : lines)
    p.drawLine(l);
  p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap));
  for (const QLineF& l : lines)
    p.drawLine(l);
}

// Four arms around `c`, each running from `gap` to `arm` away from it. Centre 15, arm 11 and gap 2
// give horizontal pieces from 4 to 13 and from 17 to 26, which leaves the aimed-at spot open; a
// gap of 0 lets the arms meet.
std::vector<QLineF> crossLines(QPointF c, double arm, double gap) {
  return {QLineF(c.x() - arm, c.y(), c.x() - gap, c.y()), QLineF(c.x() + gap, c.y(), c.x() + arm, c.y()),
          QLineF(c.x(), c.y() - arm, c.x(), c.y() - gap), QLineF(c.x(), c.y() + gap, c.x(), c.y() + arm)};
}

// A small sign (+ or -) at the lower right of a cross-hair.
void sign(QPainter& p, bool plus) {
  std::vector<QLineF> lines{QLineF(21, 24, 27, 24)};
  if (plus) lines.push_back(QLineF(24, 21, 24, 27));
  outlinedLines(p, lines);
}

QImage drawCursor(const QString& name, QPoint& hot) {
  QImage img = blankCursor();
  QPainter p(&img);
  // The hot spot for shapes centred in the image; branches that draw their pointer elsewhere
  // replace it. It is set even when the name turns out to be unknown.
  hot = QPoint(15, 15);
  const QPointF c(15, 15);
  if (name == QLatin1String("PLUSCUR")) {
    outlinedLines(p, crossLines(c, 7, 0));
  } else if (name == QLatin1String("CROSSCUR") || name == QLatin1String("CROSSCUR_MINUS") ||
             name == QLatin1String("CROSSCUR_PLUS")) {
    outlinedLines(p, crossLines(c, 11, 2));
    if (name != QLatin1String("CROSSCUR")) sign(p, name == QLatin1String("CROSSCUR_PLUS"));
  } else if (name == QLatin1String("NUMCUR")) {
    // The cross moves to the upper left, and the hot spot with it, to make room for the numbered
    // disc at the lower right.
    outlinedLines(p, crossLines(QPointF(7, 7), 6, 0));
    hot = QPoint(7, 7);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0xFF, 0xD0, 0x40));
    p.drawEllipse(QRectF(13.5, 13.5, 14, 14));
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(13.5, 13.5, 14, 14), Qt::AlignCenter, QStringLiteral("1"));
  } else if (name == QLatin1String("CIRCLECUR")) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 3));
    p.drawEllipse(c, 9, 9);
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(c, 9, 9);
    outlinedLines(p, crossLines(c, 2, 0));
  } else if (name == QLatin1String("SELECTCOLORCUR")) {
    // A dropper whose tip is the hot spot.
    hot = QPoint(2, 29);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.moveTo(2, 29);
    body.lineTo(4, 23);
    body.lineTo(18, 9);
    body.lineTo(22, 13);
    body.lineTo(8, 27);
    body.closeSubpath();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(body);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(17, 3, 10, 7), 2, 2, Qt::AbsoluteSize);
    p.resetTransform();
  } else if (name.endsWith(QLatin1String("XBRUSHCUR"))) {
    // The pen's footprint: a circle as wide as the brush.
    const int d = name.left(name.size() - 9).toInt();
    // The suffix has nine characters, so "13XBRUSHCUR" leaves 13 as the diameter and 6.5 as the
    // radius. Circles up to 3 wide are drawn without smoothing.
    p.setRenderHint(QPainter::Antialiasing, d > 3);
    p.setBrush(Qt::NoBrush);
    // A one-pixel brush is too small for a ring, so an open cross marks the spot instead. A prefix
    // that is not a number reads as 0 and ends up here too.
    if (d <= 1) {
      outlinedLines(p, crossLines(c, 4, 2));
    } else {
      // A diameter of 25 gives a ring from 2.5 to 27.5, which still fits the 32-pixel image with
      // its white edge.
      const double r = d / 2.0;
      p.setPen(QPen(Qt::white, 3));
      p.drawEllipse(c, r, r);
      p.setPen(QPen(Qt::black, 1));
      p.drawEllipse(c, r, r);
    }
  } else if (name == QLatin1String("SHAPESCUR")) {
    outlinedLines(p, crossLines(QPointF(7, 7), 6, 0));
    hot = QPoint(7, 7);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0x80, 0xC0, 0xFF));
    p.drawRect(QRectF(15.5, 17.5, 12, 9));
  } else if (name == QLatin1String("LINESCUR")) {
    outlinedLines(p, crossLines(QPointF(7, 7), 6, 0));
    hot = QPoint(7, 7);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QLineF(15, 27, 27, 15));
    p.drawLine(QLineF(27, 15, 22, 16));
    p.drawLine(QLineF(27, 15, 26, 20));
  } else {
    // The null image is the sign for an unknown name that loadCursorResource tests.
    p.end();
    return {};
  }
  // The painter has to let go of the image before it is returned, as the painter itself is
  // destroyed only afterwards.
  p.end();
  return img;
}

// All measures are fractions of the size, so one drawing serves every icon size: the outline is 1
// pixel wide at 16 and 3 at 48.
QImage drawIcon(const QString& badge, const QColor& colour, int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  // A camera body with a lens, in the host's colour.
  p.setPen(QPen(colour.darker(160), s / 16));
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(s * 0.06, s * 0.25, s * 0.88, s * 0.62), s * 0.1, s * 0.1);
  p.drawRect(QRectF(s * 0.3, s * 0.14, s * 0.24, s * 0.13));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(s * 0.5, s * 0.56), s * 0.22, s * 0.22);
  p.setBrush(colour.darker(200));
  p.drawEllipse(QPointF(s * 0.5, s * 0.56), s * 0.11, s * 0.11);
  // The badge's letter is a quarter of the icon high, 8 pixels at size 32. At 16 it would be only
  // 4, so it is left out and the colour alone tells the icons apart.
  if (!badge.isEmpty() && size >= 32) {
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(size / 4);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(s * 0.55, s * 0.02, s * 0.43, s * 0.26), Qt::AlignCenter, badge);
  }
  p.end();
  return img;
}

} // namespace

// `hotSpot` may be null when only the picture is wanted.
QImage cursorResourceImage(const QString& name, QPoint* hotSpot) {
  QPoint hot;
  QImage img = drawCursor(name, hot);
  if (hotSpot) *hotSpot = hot;
  return img;
}

// Needs a running GUI application, since it creates a pixmap and a cursor.
std::optional<QCursor> loadCursorResource(const QString& name) {
  QPoint hot;
  const QImage img = drawCursor(name, hot);
  if (img.isNull()) return std::nullopt;
  return QCursor(QPixmap::fromImage(img), hot.x(), hot.y());
}

QIcon loadIconResource(const QString& name) {
  struct Look {
    const char* name;
    const char* badge;
    QColor colour;
  };
  // Built on the first call and kept; a new icon name needs only a row here.
  static const Look looks[] = {
      {"MAINICON", "", QColor(0x3A, 0x7B, 0xD5)},       {"MAINICON_IE", "e", QColor(0x1E, 0x90, 0xC8)},
      {"MAINICON_TB", "@", QColor(0x2F, 0x5F, 0xA8)},   {"MAINICON_Ol", "O", QColor(0xD0, 0x6A, 0x1E)},
      {"ICON_SMALL", "", QColor(0x3A, 0x7B, 0xD5)},     {"ICON_SMALL_IE", "e", QColor(0x1E, 0x90, 0xC8)},
      {"ICON_SMALL_Ol", "O", QColor(0xD0, 0x6A, 0x1E)},
  };
  for (const Look& look : looks) {
    if (name != QLatin1String(look.name)) continue;
    QIcon icon;
    // Small icons carry the 16-pixel picture alone, the others 16, 32 and 48. The break relies on
    // the sizes being listed in ascending order.
    const bool small = name.startsWith(QLatin1String("ICON_SMALL"));
    for (int size : {16, 32, 48}) {
      if (small && size > 16) break;
      icon.addPixmap(QPixmap::fromImage(drawIcon(QString::fromLatin1(look.badge), look.colour, size)));
    }
    return icon;
  }
  return {};
}
