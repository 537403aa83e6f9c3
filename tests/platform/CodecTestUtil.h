// Pictures and streams shared by the codec tests.
#pragma once
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <cstdint>

#include "platform/vcl/Graphic.h"

namespace ol::test {

// A picture encoded by its own class into bytes.
inline QByteArray save(const TGraphic& g) {
  TMemoryStream m;
  g.SaveToStream(m);
  return m.data();
}

// Bytes decoded by a picture class.
inline void load(TGraphic& g, const QByteArray& bytes) {
  QBuffer b;
  b.setData(bytes);
  b.open(QIODevice::ReadOnly);
  g.LoadFromStream(b);
}

// ARGB32 with every fully transparent pixel made 0: what shows.
inline QImage visible(const QImage& image) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if (qAlpha(line[x]) == 0) line[x] = 0;
  }
  return out;
}

// Bytes decoded by Qt's own reader of that format: an independent check.
inline QImage qtDecode(const QByteArray& file, const char* format) {
  QBuffer b;
  b.setData(file);
  b.open(QIODevice::ReadOnly);
  return QImageReader(&b, format).read();
}

// A picture with what screen captures have: flat areas, hard edges, smooth
// gradients, anti-aliased strokes and noise; with `alpha`, every alpha value.
inline QImage samplePicture(int width, int height, bool alpha) {
  QImage img(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  uint32_t s = 12345;
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < width; ++x) {
      s = s * 1103515245u + 12345u;
      const int noise = int((s >> 16) & 0xFF);
      const int r = x * 255 / qMax(1, width - 1), g = y * 255 / qMax(1, height - 1);
      const int b = (x / 8 + y / 8) % 2 ? 200 : noise;
      const int a = alpha ? (x + y * width) % 256 : 255;
      line[x] = qRgba(r, g, b, a);
    }
  }
  if (!alpha) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkBlue, 1.5));
    p.drawLine(0, 0, width - 1, height - 1);
    p.fillRect(QRect(width / 4, height / 4, width / 3, height / 3), QColor(240, 240, 240));
  }
  return img;
}

// A photograph-like picture without noise: what lossy codecs are for.
inline QImage smoothPicture(int width, int height) {
  QImage img(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < width; ++x)
      line[x] =
          qRgb(x * 255 / qMax(1, width - 1), y * 255 / qMax(1, height - 1), (x + y) * 127 / qMax(1, width + height));
  }
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 200, 40));
  p.drawEllipse(QRectF(width * 0.1, height * 0.2, width * 0.4, height * 0.5));
  p.setBrush(QColor(30, 90, 160));
  p.drawEllipse(QRectF(width * 0.55, height * 0.1, width * 0.3, height * 0.7));
  return img;
}

// Exact comparison of two pictures' pixels, format included.
inline bool samePixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0) return false;
  return true;
}

// A read-only device that cannot seek or tell its size, like a pipe or the
// host's reading function.
class SequentialBuffer : public QIODevice {
public:
  explicit SequentialBuffer(const QByteArray& bytes) : bytes(bytes) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return bytes.size() - offset + QIODevice::bytesAvailable(); }

protected:
  qint64 readData(char* data, qint64 max) override {
    const qint64 n = qMin(max, bytes.size() - offset);
    memcpy(data, bytes.constData() + offset, size_t(n));
    offset += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray bytes;
  qint64 offset = 0;
};

} // namespace ol::test
