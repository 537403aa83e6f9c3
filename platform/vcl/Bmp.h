// Our own BMP reader and writer (TBitmap::LoadFromStream/SaveToStream).
// Every header field is checked against what the data can hold before
// anything is allocated; any fault throws EInvalidGraphic.
#pragma once
#include "platform/vcl/Streams.h"

#include <QImage>

namespace ol::bmp {

// Reads one BMP from the stream's current position. The result is
// Format_BGR888 for 24-bit files, Format_ARGB32 for 32-bit files whose
// bit fields name an alpha channel, Format_RGB32 otherwise (palette colours
// expanded; the fourth byte of 32-bit BI_RGB pixels is not alpha and reads as
// 255). A file of width or height 0 gives a null image.
QImage read(TStream& stream);

// Writes a BI_RGB BMP, bottom-up: 24 bits per pixel when `image` is
// Format_BGR888 or `bits` is 24, else 32 (the fourth byte as stored).
void write(TStream& stream, const QImage& image, int bits);

} // namespace ol::bmp
