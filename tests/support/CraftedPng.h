// PNG files made for tests that open what users are sent: pictures that
// declare far more than their files hold, that take long to decode, or that
// do not compress. Their rows are deflated one after the other, so a test
// never holds the picture.
#pragma once
#include "tests/support/PngChunks.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <functional>
#include <vector>
#include <zlib.h>

namespace ol::test::png {

// The rows (each with its filter byte) deflated as one zlib stream.
inline QByteArray deflatedRows(const std::function<QByteArray(int)>& row, int rows, int level = 9) {
  z_stream z{};
  deflateInit(&z, level);
  QByteArray out;
  char buffer[1 << 16];
  int rc = Z_OK;
  for (int y = 0; y <= rows; ++y) {
    const bool last = y == rows;
    const QByteArray bytes = last ? QByteArray() : row(y);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    } while (last ? rc == Z_OK : z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

// A black picture as a 1-bit greyscale PNG: its rows deflate to almost
// nothing, whatever size it declares; these chunks follow its data.
inline QByteArray blankPng(int width, int height, const QByteArray& chunksAfterImage = {}) {
  const QByteArray row(1 + (width + 7) / 8, '\0');
  return kSignature + ihdr(quint32(width), quint32(height), 1, 0) +
         chunk("IDAT", deflatedRows([&row](int) { return row; }, height)) + chunksAfterImage + chunk("IEND", {});
}

// A picture of one colour as a 1-bit palette PNG: small whatever its size,
// and unlike black, which a page that failed to show would show.
inline QByteArray flatPng(int width, int height, QRgb colour) {
  const QByteArray row(1 + (width + 7) / 8, '\0');
  const char palette[3] = {char(qRed(colour)), char(qGreen(colour)), char(qBlue(colour))};
  return kSignature + ihdr(quint32(width), quint32(height), 1, 3) + chunk("PLTE", QByteArray(palette, 3)) +
         chunk("IDAT", deflatedRows([&row](int) { return row; }, height)) + chunk("IEND", {});
}

// A picture that is slow to decode for its size: 16 bits a channel with
// alpha, interlaced, every row Paeth-filtered; its rows are zeros, so its
// file is small.
inline QByteArray slowPng(int side) {
  // Adam7 (PNG specification, 8.2): each pass's first column and row and its steps.
  const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::vector<int> widths;
  for (const auto& pass : passes) {
    const int columns = (side - pass[0] + pass[2] - 1) / pass[2], rows = (side - pass[1] + pass[3] - 1) / pass[3];
    widths.insert(widths.end(), size_t(rows), columns);
  }
  const QByteArray idat = deflatedRows(
      [&widths](int y) { return QByteArray(1, '\4') + QByteArray(qsizetype(widths[size_t(y)]) * 8, '\0'); },
      int(widths.size()), 1);
  const QByteArray header = beBytes(quint32(side)) + beBytes(quint32(side)) + QByteArray("\x10\x06\x00\x00\x01", 5);
  return kSignature + chunk("IHDR", header) + chunk("IDAT", idat) + chunk("IEND", {});
}

// Noise: a PNG that does not compress, its file as large as its picture.
inline QByteArray noisePng(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  quint32 seed = 12345;
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      line[x] = 0xFF000000u | (seed >> 8);
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG", 1);
  return bytes;
}

} // namespace ol::test::png
