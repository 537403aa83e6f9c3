#include "output/uImageJoiner.h"

#include "platform/vcl/Graphics.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <limits>

TImageJoiner::TImageJoiner(bool vertical, int across, int gap, const QImage* arrowPicture)
    : bVertical(vertical), nGap(gap) {
  (vertical ? nWidth : nHeight) = std::max(0, across);
  if (arrowPicture && !arrowPicture->isNull()) {
    arrow = arrowPicture->convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < arrow.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(arrow.scanLine(y));
      for (int x = 0; x < arrow.width(); ++x)
        if ((row[x] & 0xFFFFFF) == 0xFFFFFF) row[x] = 0;
    }
  }
}

bool TImageJoiner::reserve(int width, int height) {
  if (width <= buffer.width() && height <= buffer.height()) return true;
  // Room to grow along the direction of joining only.
  const int w = bVertical ? width : std::max(width, buffer.width() + buffer.width() / 2);
  const int h = bVertical ? std::max(height, buffer.height() + buffer.height() / 2) : height;
  QImage grown = ol::vcl::newBitmapImage(w, h, QImage::Format_RGB32);
  if (grown.isNull() && (w != width || h != height))
    grown = ol::vcl::newBitmapImage(width, height, QImage::Format_RGB32);
  if (grown.isNull()) return false;
  grown.fill(0xFFFFFFFF);
  if (!buffer.isNull()) {
    QPainter p(&grown);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, buffer);
  }
  buffer = std::move(grown);
  return true;
}

bool TImageJoiner::add(const QImage& picture) {
  // Sizes and places are summed in 64 bits: a picture that would pass the
  // largest int is refused, never wrapped round.
  const int64_t w = picture.width();
  const int64_t h = picture.height();
  int64_t width = nWidth;
  int64_t height = nHeight;
  int64_t x = 0, y = 0, ax = 0, ay = 0;
  // Integer divisions truncate toward zero, as the layout is defined.
  if (bVertical) {
    const int64_t h0 = nHeight;
    height = h0 + h + (h0 != 0 ? nGap : 0);
    x = (width - w) / 2;
    y = height - h;
    ax = (width - arrow.width()) / 2;
    ay = h0 + (nGap - arrow.height()) / 2;
  } else {
    const int64_t w0 = nWidth;
    width = w0 + w + (w0 != 0 ? nGap : 0);
    x = width - w;
    y = (height - h) / 2;
    ax = w0 + (nGap - arrow.width()) / 2;
    ay = (height - arrow.height()) / 2;
  }
  constexpr int64_t kLargest = std::numeric_limits<int>::max();
  if (width < 0 || height < 0 || width > kLargest || height > kLargest) return false;
  if (!reserve(std::max(static_cast<int>(width), 1), std::max(static_cast<int>(height), 1))) return false;
  nWidth = static_cast<int>(width);
  nHeight = static_cast<int>(height);
  QPainter p(&buffer);
  p.setClipRect(0, 0, nWidth, nHeight);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(static_cast<int>(x), static_cast<int>(y),
              picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32));
  // The arrow lies over the gap, and over the pictures' edges where the gap
  // is narrower than the arrow.
  if (nPlaced > 0 && !arrow.isNull()) {
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(static_cast<int>(ax), static_cast<int>(ay), arrow);
  }
  ++nPlaced;
  return true;
}

QImage TImageJoiner::result() const {
  if (nWidth <= 0 || nHeight <= 0) return QImage();
  if (buffer.width() == nWidth && buffer.height() == nHeight) return buffer;
  return buffer.copy(0, 0, nWidth, nHeight);
}
