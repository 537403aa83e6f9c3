// Realistic pictures for the encoder benchmarks, drawn on the spot: a desktop
// with windows, text in several fonts, icons, gradients, a photo and charts,
// and a long web page. Flat colour or random noise would flatter or punish a
// compressor; screen captures are neither. The drawing is seeded, so every run
// encodes the same pixels.
#pragma once
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>

namespace ol::bench {

// Small deterministic generator (xorshift), so pictures never depend on the C library.
class Rng {
public:
  // Zero is replaced by 1 because a xorshift state of 0 stays 0 for good; from a nonzero seed the
  // state never reaches 0.
  explicit Rng(uint32_t seed) : s(seed ? seed : 1) {}
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  // Both ends are included: range(0, 2) gives 0, 1 or 2. `hi` must not be below `lo`, since a span
  // of zero would divide by zero.
  int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }

private:
  uint32_t s;
};

// Built once, on first use. The number of words and their order are part of the pictures: callers
// pick by index, so adding a word changes the text drawn everywhere.
inline const QStringList& words() {
  static const QStringList w =
      QString::fromLatin1(
          "the quick brown fox jumps over lazy dog capture annotate page window editor toolbar save upload "
          "picture region select arrow text shape highlight blur crop resize export settings options file "
          "folder project open close print mail share link image format quality layer colour font size "
          "bold italic underline left right centre width height offset border shadow frame number badge "
          "network proxy server request reply status progress cancel apply default reset version update")
          .split(QLatin1Char(' '));
  return w;
}

// Takes exactly `count` numbers from the generator, one for each word, so a caller's later draws
// depend on the count alone. A count of 0 gives just the full stop.
inline QString sentence(Rng& rng, int count) {
  QString out;
  for (int i = 0; i < count; ++i) {
    if (i) out += QLatin1Char(' ');
    out += words()[rng.range(0, int(words().size()) - 1)];
  }
  if (!out.isEmpty()) out[0] = out[0].toUpper();
  return out + QLatin1Char('.');
}

// A photograph stand-in: smooth colour fields with sensor-like grain.
inline void drawPhoto(QImage& img, const QRect& r, uint32_t seed) {
  // The grain comes from a generator of its own, so a photo of whatever size costs the caller only
  // the one number it drew as the seed.
  Rng rng(seed);
  // Pixels are written straight into the scan lines as QRgb, so the area is cut to the image
  // first, and the image must have 32-bit pixels.
  const QRect area = r.intersected(img.rect());
  // One full wave (6.28 is about two pi) spans 0.7 of the width and 0.9 of the height. The waves
  // are measured from `r`, not from the cut area, so a photo partly off the image keeps its shape.
  const double fx = 6.28 / (r.width() * 0.7), fy = 6.28 / (r.height() * 0.9);
  const double p1 = rng.range(0, 100) / 17.0, p2 = rng.range(0, 100) / 13.0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) {
      const double u = (x - r.left()) * fx, v = (y - r.top()) * fy;
      const double sky = 0.5 + 0.5 * std::sin(u + p1) * std::cos(v * 0.7 + p2);
      const double hill = 0.5 + 0.5 * std::sin(u * 2.3 + v * 1.1 + p2);
      // From -8 to 8, and the same for all three channels, so the grain changes brightness and
      // hardly the hue.
      const int grain = int(rng.next() % 17) - 8;
      // `sky` and `hill` lie between 0 and 1, so with grain red spans 52 to 228, green 82 to 218
      // and blue 82 to 248. The clamp below matters only once these weights are changed.
      const int red = int(60 + 120 * sky + 40 * hill) + grain;
      const int green = int(90 + 90 * hill + 30 * sky) + grain;
      const int blue = int(140 + 100 * sky - 50 * hill) + grain;
      line[x] = qRgb(qBound(0, red, 255), qBound(0, green, 255), qBound(0, blue, 255));
    }
  }
}

// Takes three numbers whichever shape comes out: two hues, then the shape. The painter's pen,
// brush and hints are restored at the end, so callers can go on with their own text.
inline void drawIcon(QPainter& p, const QRect& r, Rng& rng) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, QColor::fromHsv(rng.range(0, 359), 160, 240));
  g.setColorAt(1, QColor::fromHsv(rng.range(0, 359), 200, 150));
  p.setBrush(g);
  p.setPen(QPen(QColor(40, 40, 40, 160), 1));
  switch (rng.range(0, 2)) {
  case 0:
    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 5, 5);
    break;
  case 1:
    p.drawEllipse(r.adjusted(2, 2, -2, -2));
    break;
  default: {
    QPainterPath path;
    path.moveTo(r.center().x(), r.top() + 2);
    path.lineTo(r.right() - 2, r.bottom() - 2);
    path.lineTo(r.left() + 2, r.bottom() - 2);
    path.closeSubpath();
    p.drawPath(path);
  }
  }
  p.restore();
}

inline void drawChart(QPainter& p, const QRect& r, Rng& rng) {
  p.save();
  p.fillRect(r, Qt::white);
  p.setPen(QColor(220, 220, 220));
  // Seven lines, drawn before antialiasing is switched on so that they stay crisp. Multiplying
  // before dividing spreads the rounding: a height of 100 puts them at 12, 25, 37 and so on.
  for (int i = 1; i < 8; ++i)
    p.drawLine(r.left(), r.top() + i * r.height() / 8, r.right(), r.top() + i * r.height() / 8);
  p.setRenderHint(QPainter::Antialiasing);
  for (int series = 0; series < 3; ++series) {
    QPainterPath path;
    double y = r.center().y();
    path.moveTo(r.left(), y);
    for (int x = r.left(); x < r.right(); x += 6) {
      // A random walk from the middle, at most 9 pixels a step, held 4 pixels inside the frame.
      // The limits are in order only when the chart is at least 9 pixels high.
      y = qBound(double(r.top() + 4), y + rng.range(-9, 9), double(r.bottom() - 4));
      path.lineTo(x, y);
    }
    p.setPen(QPen(QColor::fromHsv(series * 110, 220, 200), 2));
    p.drawPath(path);
  }
  p.restore();
}

// One application window: title bar, menu, a text or list body, maybe a photo.
// Paints with its own painters, so the caller must not hold one on `img`.
inline void drawWindow(QImage& img, const QRect& r, Rng& rng, int kind) {
  // The 62 above the body is the title bar (30), the menu (24) and a margin of 8; the 70 taken
  // from the height leaves the same margin below.
  const QRect body(r.left() + 8, r.top() + 62, r.width() - 16, r.height() - 70);
  {
    // This painter lives in a block of its own so that it has ended before drawPhoto writes to the
    // pixels directly.
    QPainter p(&img);
    p.fillRect(r.adjusted(6, 6, 6, 6), QColor(0, 0, 0, 60)); // shadow
    p.fillRect(r, QColor(246, 246, 246));
    QLinearGradient title(r.topLeft(), QPoint(r.left(), r.top() + 30));
    title.setColorAt(0, QColor(70, 110, 180));
    title.setColorAt(1, QColor(40, 80, 150));
    p.fillRect(QRect(r.left(), r.top(), r.width(), 30), title);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 10, QFont::Bold));
    p.drawText(QRect(r.left() + 34, r.top(), r.width() - 120, 30), Qt::AlignVCenter, sentence(rng, 4));
    drawIcon(p, QRect(r.left() + 6, r.top() + 5, 20, 20), rng);
    for (int i = 0; i < 3; ++i)
      p.fillRect(QRect(r.right() - 30 - i * 30, r.top() + 6, 22, 18), QColor(90, 130, 200));
    p.fillRect(QRect(r.left(), r.top() + 30, r.width(), 24), QColor(232, 232, 232));
    p.setPen(Qt::black);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    int mx = r.left() + 8;
    for (const char* m : {"File", "Edit", "View", "Tools", "Help"}) {
      p.drawText(mx, r.top() + 47, QString::fromLatin1(m));
      mx += 54;
    }
    // Sentences are neither wrapped nor measured, so the clip is what keeps long lines and the
    // last row inside the window.
    p.setClipRect(body);
    if (kind == 0) { // document
      p.setFont(QFont(QStringLiteral("Liberation Serif"), 12));
      for (int y = body.top() + 18; y < body.bottom(); y += 21)
        p.drawText(body.left() + 4, y, sentence(rng, 14));
    } else if (kind == 1) { // code editor
      p.fillRect(body, QColor(30, 32, 38));
      p.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
      int n = 1;
      for (int y = body.top() + 15; y < body.bottom(); y += 17, ++n) {
        p.setPen(QColor(110, 110, 120));
        p.drawText(body.left() + 4, y, QString::number(n).rightJustified(4));
        p.setPen(QColor::fromHsv(rng.range(0, 359), 90, 230));
        p.drawText(body.left() + 50 + 8 * rng.range(0, 6), y, sentence(rng, rng.range(2, 7)).toLower());
      }
    } else if (kind == 2) { // file list with icons
      p.setFont(QFont(QStringLiteral("Liberation Sans"), 10));
      int row = 0;
      for (int y = body.top(); y < body.bottom(); y += 24, ++row) {
        if (row % 2) p.fillRect(QRect(body.left(), y, body.width(), 24), QColor(236, 240, 248));
        drawIcon(p, QRect(body.left() + 4, y + 2, 20, 20), rng);
        p.setPen(Qt::black);
        p.drawText(body.left() + 32, y + 17, words()[rng.range(0, int(words().size()) - 1)] + QStringLiteral(".png"));
        p.drawText(body.left() + body.width() / 2, y + 17, QStringLiteral("%1 KB").arg(rng.range(1, 9999)));
      }
    }
  }
  if (kind == 3) { // photo viewer with a chart beside it
    // The photo takes two thirds and the chart the rest after a gap of 8: a body 600 wide gives a
    // photo of 400 and a chart of 192 starting at 408.
    drawPhoto(img, QRect(body.left(), body.top(), body.width() * 2 / 3, body.height()), rng.next());
    QPainter p(&img);
    p.setClipRect(body);
    drawChart(p, QRect(body.left() + body.width() * 2 / 3 + 8, body.top(), body.width() / 3 - 8, body.height()), rng);
  }
}

// A desktop: wallpaper, icons, overlapping windows and a task bar.
inline QImage makeDesktopImage(int width, int height) {
  QImage img(width, height, QImage::Format_RGB32);
  // The windows' text and charts take more or fewer numbers as their size changes, so another
  // image size gives a different desktop, not the same one scaled.
  Rng rng(20240601);
  QPainter p(&img);
  QLinearGradient wall(0, 0, width, height);
  wall.setColorAt(0, QColor(24, 60, 110));
  wall.setColorAt(0.6, QColor(70, 120, 160));
  wall.setColorAt(1, QColor(200, 150, 120));
  p.fillRect(img.rect(), wall);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 6; ++i) {
    QRadialGradient glow(rng.range(0, width), rng.range(0, height), rng.range(200, 700));
    glow.setColorAt(0, QColor(255, 255, 255, 50));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawRect(img.rect());
  }
  p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  for (int i = 0; i < 14; ++i) {
    drawIcon(p, QRect(30, 30 + i * 96, 48, 48), rng);
    p.setPen(Qt::white);
    p.drawText(QRect(10, 82 + i * 96, 90, 20), Qt::AlignCenter, words()[rng.range(0, int(words().size()) - 1)]);
  }
  // drawWindow opens its own painters on the image, so this one must end first.
  p.end();
  // At least one column: a width of 1920 gives 2 and 3840 gives 3. Two columns by two rows show
  // each of the four window kinds once.
  const int cols = width / 1300 + 1;
  int kind = 0;
  for (int row = 0; row < 2; ++row)
    for (int c = 0; c < cols; ++c) {
      // At 1920x1080 a column is 860 wide and its window 820, so the sideways shift of up to 40
      // can make neighbours overlap by as much as 40. The downward shift is too small for the
      // upper row to reach the windows below. The height must exceed 320 for the windows to have
      // any height at all.
      const QRect r(140 + c * (width - 200) / cols + rng.range(-40, 40),
                    60 + row * (height - 160) / 2 + rng.range(0, 60), (width - 200) / cols - 40,
                    (height - 160) / 2 - 80);
      drawWindow(img, r, rng, kind++ % 4);
    }
  // Beginning again resets the painter, so pen and font are set anew. The task bar comes last to
  // lie over the windows.
  p.begin(&img);
  QLinearGradient bar(0, height - 48, 0, height);
  bar.setColorAt(0, QColor(50, 50, 56));
  bar.setColorAt(1, QColor(20, 20, 24));
  p.fillRect(QRect(0, height - 48, width, 48), bar);
  for (int i = 0; i < 18; ++i)
    drawIcon(p, QRect(12 + i * 52, height - 42, 36, 36), rng);
  p.setPen(Qt::white);
  p.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
  // A fixed text, not the real time, which would change the pixels from run to run.
  p.drawText(QRect(width - 200, height - 48, 190, 48), Qt::AlignVCenter | Qt::AlignRight,
             QStringLiteral("14:32  Tue 4 June"));
  return img;
}

// A long web page: header, article text with headings, pictures, a code block,
// a table and a side bar, repeated down the page as real articles are.
inline QImage makeWebPage(int width, int height) {
  QImage img(width, height, QImage::Format_RGB32);
  img.fill(Qt::white);
  Rng rng(777);
  QPainter p(&img);
  p.fillRect(QRect(0, 0, width, 90), QColor(33, 37, 41));
  p.setPen(Qt::white);
  p.setFont(QFont(QStringLiteral("DejaVu Sans"), 22, QFont::Bold));
  p.drawText(40, 58, QStringLiteral("Daily Capture News"));
  // At a width of 1000 the article column is 700 and the side bar starts at 740, leaving it 220
  // wide with the right margin of 40.
  const int content = width * 7 / 10, side = content + 40;
  int y = 130;
  while (y < height - 100) {
    p.setPen(QColor(20, 20, 20));
    p.setFont(QFont(QStringLiteral("Liberation Serif"), 20, QFont::Bold));
    p.drawText(60, y, sentence(rng, 6));
    y += 40;
    p.setFont(QFont(QStringLiteral("Liberation Sans"), 11));
    // The room is checked only at the start of a paragraph, so the last one may run off the
    // bottom, where the painter cuts it.
    for (int para = 0; para < 3 && y < height - 40; ++para) {
      for (int line = 0; line < 6; ++line, y += 20)
        p.drawText(60, y, sentence(rng, 17));
      y += 14;
    }
    // A photo or code block that no longer fits falls through to the table, which needs less room;
    // when that does not fit either, the section ends with its text.
    const int pick = rng.range(0, 2);
    if (pick == 0 && y + 420 < height) {
      // The painter is closed around the direct pixel writes. Reopening loses its font and pen,
      // which the next heading sets again.
      p.end();
      drawPhoto(img, QRect(60, y, content - 100, 380), rng.next());
      p.begin(&img);
      y += 400;
    } else if (pick == 1 && y + 300 < height) {
      p.fillRect(QRect(60, y, content - 100, 280), QColor(246, 248, 250));
      p.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
      for (int l = 0; l < 15; ++l) {
        p.setPen(QColor::fromHsv(rng.range(0, 359), 160, 140));
        p.drawText(80 + 8 * rng.range(0, 4), y + 22 + l * 17, sentence(rng, rng.range(3, 8)).toLower());
      }
      y += 300;
    } else if (y + 260 < height) {
      p.setFont(QFont(QStringLiteral("Liberation Sans"), 10));
      for (int r = 0; r < 10; ++r) {
        p.fillRect(QRect(60, y + r * 24, content - 100, 24),
                   r == 0 ? QColor(220, 226, 235) : (r % 2 ? Qt::white : QColor(248, 248, 248)));
        p.setPen(QColor(40, 40, 40));
        for (int c = 0; c < 4; ++c)
          p.drawText(70 + c * (content - 100) / 4, y + r * 24 + 17, words()[rng.range(0, int(words().size()) - 1)]);
      }
      // Antialiasing is on for this one slanted-free rule of 1.5 pixels and off again after it, so
      // the rest of the page is drawn as before.
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(QColor(90, 150, 220), 1.5));
      p.drawLine(60, y + 250, content - 40, y + 250);
      p.setRenderHint(QPainter::Antialiasing, false);
      y += 270;
    }
    y += 30;
  }
  // Drawn after the article, whose lines are not clipped to their column, so the panels cover text
  // that reaches under them. The last panel may start 300 pixels from the bottom and be cut off.
  for (int sy = 130; sy < height - 300; sy += 700) {
    p.fillRect(QRect(side, sy, width - side - 40, 600), QColor(244, 246, 248));
    drawChart(p, QRect(side + 20, sy + 20, width - side - 80, 200), rng);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    p.setPen(QColor(30, 80, 160));
    for (int l = 0; l < 14; ++l) {
      drawIcon(p, QRect(side + 20, sy + 240 + l * 24, 18, 18), rng);
      p.drawText(side + 46, sy + 254 + l * 24, sentence(rng, 4));
    }
  }
  return img;
}

} // namespace ol::bench
