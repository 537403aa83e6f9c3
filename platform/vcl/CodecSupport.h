// What the PNG, JPEG and GIF classes share: the bounds every decoded file is
// held to, picture allocation within them, and the key colour of pictures whose
// transparency is one colour. Internal to the codecs; the system uses the
// classes, not this header.
#pragma once
#include "platform/vcl/Streams.h"
#include "platform/vcl/Types.h"

#include <QImage>
#include <QString>

namespace ol::codec {

// Largest picture any decoder accepts: each side and the 32-bit pixel store.
// A 1 GiB store holds a 1920 x 130000 page capture; beyond that a file is
// treated as hostile rather than as a picture.
constexpr int kMaxSide = 1 << 20;
constexpr qint64 kMaxPixelBytes = qint64(1) << 30;

// True when a width x height picture of 32-bit pixels is within the bounds.
bool sizeAllowed(qint64 width, qint64 height);

// A new 32-bit picture of that size, or a null QImage when the size is out of
// bounds or the memory cannot be had. Never throws.
QImage allocateImage(int width, int height, QImage::Format format) noexcept;

// The rows of a picture being decoded, in one buffer that grows as rows are
// asked for, so that a file declaring a large picture but holding little
// data costs only the rows it held. Rows are asked for top to bottom; take
// hands the finished picture on without a copy. Never throws.
class GrowingImage {
public:
  GrowingImage() = default;
  ~GrowingImage();
  GrowingImage(const GrowingImage&) = delete;
  GrowingImage& operator=(const GrowingImage&) = delete;

  // The picture's size and 32-bit format; false when out of bounds. Makes
  // no row yet.
  bool start(int width, int height, QImage::Format format) noexcept;
  // Row y, made (with those above it) when first asked for; null when the
  // memory cannot be had or y is outside the picture.
  uchar* row(int y) noexcept;
  // The picture once every row was asked for; a null QImage otherwise.
  QImage take() noexcept;

private:
  uchar* pRows = nullptr;
  qsizetype nBytesPerLine = 0;
  int nWidth = 0, nHeight = 0, nMade = 0;
  QImage::Format nFormat = QImage::Format_RGB32;
};

// Bytes left to read in the stream, or -1 when the stream cannot tell
// (a sequential device).
qint64 bytesLeft(TStream& stream);

// The picture as Format_RGB32, or Format_ARGB32 when it has an alpha channel;
// shares the pixels when it already is one of the two.
QImage toStoredFormat(const QImage& image);

// Makes one colour stand for the fully transparent pixels of an ARGB32
// picture, so that key-colour code (which compares colours, not alpha) finds
// exactly those pixels: every alpha-0 pixel gets that colour, and the colour
// is one no opaque pixel has. `preferred` (0x00BBGGRR) is used when it is
// free. Meant for pictures whose alpha is 0 or 255 everywhere. Returns the
// colour as a TColor (also when no pixel is transparent).
TColor keyTransparentPixels(QImage& argb, TColor preferred);

// The common colour of the fully transparent pixels when every pixel is
// either fully transparent or opaque and the transparent ones share one
// colour; clNone otherwise (or when no pixel is transparent).
TColor uniformTransparentColor(const QImage& argb);

inline TColor colorOf(QRgb rgb) { return static_cast<TColor>(RGB(qRed(rgb), qGreen(rgb), qBlue(rgb))); }
inline QRgb rgbOf(TColor c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

} // namespace ol::codec
