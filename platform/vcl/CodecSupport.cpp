/*
 * Bounds the size of decoded pictures, gives them memory, and converts between alpha-0 pixels and
 * a key colour. A decoder either takes a whole picture from allocateImage or calls start, row and
 * take on a GrowingImage, which hands its buffer to the finished QImage. Both ways ask sizeAllowed
 * first, which keeps the later size arithmetic in range.
 */
#include "platform/vcl/CodecSupport.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace ol::codec {

bool sizeAllowed(qint64 width, qint64 height) {
  // The sides are tested before the product: at 2^20 each it is at most 2^42 and cannot overflow.
  // 1920 x 130000 needs 998,400,000 bytes and passes.
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height * 4 <= kMaxPixelBytes;
}

QImage allocateImage(int width, int height, QImage::Format format) noexcept {
  if (!sizeAllowed(width, height)) return {};
  // An exception leaving a noexcept function would end the program, so lack of memory becomes a
  // null picture.
  try {
    QImage image(width, height, format);
    return image; // null when Qt could not get the memory
  } catch (const std::bad_alloc&) {
    return {};
  }
}

GrowingImage::~GrowingImage() { std::free(pRows); }

bool GrowingImage::start(int width, int height, QImage::Format format) noexcept {
  std::free(pRows);
  pRows = nullptr;
  nMade = 0;
  if (!sizeAllowed(width, height)) return false;
  nWidth = width;
  nHeight = height;
  nBytesPerLine = qsizetype(width) * 4;
  nFormat = format;
  return true;
}

// The pointer holds until a later call grows the buffer, since realloc may move it. New rows are
// not cleared; the decoder has to fill them.
uchar* GrowingImage::row(int y) noexcept {
  if (y < 0 || y >= nHeight) return nullptr;
  // A picture of 100 rows grows to 16, 32, 64 and then 100 rows.
  if (y >= nMade) {
    // Doubling keeps the number of moves small; large blocks are remapped,
    // not copied, when they move.
    const int rows = std::min(nHeight, std::max({y + 1, 2 * nMade, 16}));
    auto* grown = static_cast<uchar*>(std::realloc(pRows, size_t(rows) * size_t(nBytesPerLine)));
    // A failed realloc leaves the old block valid, and pRows still owns it.
    if (!grown) return nullptr;
    pRows = grown;
    nMade = rows;
  }
  return pRows + qsizetype(y) * nBytesPerLine;
}

QImage GrowingImage::take() noexcept {
  if (!pRows || nMade != nHeight) return {};
  QImage image(
      pRows, nWidth, nHeight, nBytesPerLine, nFormat, [](void* rows) { std::free(rows); }, pRows);
  // A null image has not taken the buffer, so pRows stays set for the destructor to free.
  // Otherwise the image's cleanup function frees it, and pRows must be cleared.
  if (image.isNull()) return {};
  pRows = nullptr;
  nMade = 0;
  return image;
}

qint64 bytesLeft(TStream& stream) {
  if (stream.isSequential()) return -1;
  // A position past the end gives 0, not a negative number that could pass for the -1 above.
  return qMax<qint64>(0, stream.size() - stream.pos());
}

QImage toStoredFormat(const QImage& image) {
  if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) return image;
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

namespace {
// 2^24 bits: one per colour, to find a colour no opaque pixel uses.
class ColourSet {
public:
  ColourSet() : bits(1u << 18, 0) {}
  void add(QRgb c) {
    const uint32_t v = c & 0xFFFFFF;
    // The upper 18 bits pick the word and the lower 6 the bit: colour 65 is bit 1 of word 1.
    bits[v >> 6] |= uint64_t(1) << (v & 63);
  }
  bool has(QRgb c) const {
    const uint32_t v = c & 0xFFFFFF;
    return (bits[v >> 6] >> (v & 63)) & 1;
  }
  // The first free colour from `start` on, searching upwards with wrap-around.
  QRgb firstFree(QRgb start) const {
    for (uint32_t i = 0; i < (1u << 24); ++i) {
      const QRgb c = (start + i) & 0xFFFFFF;
      if (!has(c)) return c;
    }
    return start & 0xFFFFFF; // every colour used: cannot happen below 2^24 pixels
  }

private:
  std::vector<uint64_t> bits;
};
} // namespace

TColor keyTransparentPixels(QImage& argb, TColor preferred) {
  Q_ASSERT(argb.format() == QImage::Format_ARGB32);
  ColourSet opaque;
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(line[x]) != 0) opaque.add(line[x]);
  }
  // The first pass must be complete before a key is chosen. firstFree masks off the top byte, so
  // writing the key below leaves alpha at 0.
  const QRgb key = opaque.firstFree(preferred == clNone ? 0 : rgbOf(preferred));
  for (int y = 0; y < argb.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(line[x]) == 0) line[x] = key; // alpha stays 0
  }
  return colorOf(key);
}

TColor uniformTransparentColor(const QImage& argb) {
  if (argb.format() != QImage::Format_ARGB32) return clNone;
  // A separate flag is needed because 0, black, is a valid key.
  bool found = false;
  QRgb key = 0;
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      const int a = qAlpha(line[x]);
      if (a == 255) continue;
      if (a != 0) return clNone;
      const QRgb c = line[x] & 0xFFFFFF;
      if (!found) {
        found = true;
        key = c;
      } else if (c != key)
        return clNone;
    }
  }
  return found ? colorOf(key) : clNone;
}

} // namespace ol::codec
