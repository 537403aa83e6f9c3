// What the chunk tests share: the chunk classes registered as at start-up,
// PNG objects to and from bytes, and pictures with known pixels.
#pragma once
#include "annotation/uPNGChunk.h"
#include "tests/support/PngChunks.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>

namespace ol::test {

inline void registerAnnotationChunks() {
  RegisterChunk<TChunkqKIn>();
  RegisterChunk<TChunkqKPn>();
}

inline QByteArray pngBytes(const TPngImage& png) {
  TMemoryStream m;
  png.SaveToStream(m);
  return m.data();
}

// Throws EInvalidGraphic as the picture class does.
inline std::unique_ptr<TPngImage> pngFrom(const QByteArray& bytes) {
  QBuffer b;
  b.setData(bytes);
  b.open(QIODevice::ReadOnly);
  auto png = std::make_unique<TPngImage>();
  png->LoadFromStream(b);
  return png;
}

// Every pixel different: colours from a fixed pseudo-random sequence.
inline QImage noiseImage(int w, int h, QImage::Format format = QImage::Format_RGB32, uint32_t seed = 1) {
  QImage img(w, h, format);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      line[x] = format == QImage::Format_RGB32 ? (seed | 0xFF000000u) : seed;
    }
  }
  return img;
}

inline std::unique_ptr<TBitmap> bitmapOf(const QImage& image) {
  auto b = std::make_unique<TBitmap>();
  b->AssignImage(image);
  return b;
}

// The RGB values of a picture, the fourth byte left out.
inline QImage rgbOnly(const QImage& image) {
  QImage out = image.copy();
  out.reinterpretAsFormat(QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<uint32_t*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      line[x] |= 0xFF000000u;
  }
  return out;
}

// An embedded PNG as TChunkqKPn stores it.
inline QByteArray embeddedPng(const QImage& image) {
  TPngImage png;
  png.AssignImage(image);
  return pngBytes(png);
}

} // namespace ol::test
