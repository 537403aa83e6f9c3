#include "platform/vcl/Bmp.h"

#include "platform/vcl/DecodingProgress.h"
#include "platform/vcl/Graphic.h"

#include <QByteArray>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace ol::bmp {

namespace {

constexpr uint16_t kMagic = 0x4D42; // "BM"
constexpr uint32_t kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6;
constexpr int kMaxSide = 1 << 20;
constexpr qint64 kMaxPixelBytes = qint64(1) << 30;

[[noreturn]] void invalid() { throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid")); }

// The program was told to end meanwhile: the rest is not decoded.
void goOnDecoding() {
  if (!decodingProgress()) throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid: the opening was stopped"));
}

void readExact(TStream& stream, void* to, qint64 size) {
  if (size > 0 && stream.read(static_cast<char*>(to), size) != size) invalid();
}

void skip(TStream& stream, qint64 size) {
  char buffer[4096];
  while (size > 0) {
    const qint64 n = std::min<qint64>(size, sizeof buffer);
    readExact(stream, buffer, n);
    size -= n;
  }
}

uint16_t le16(const uchar* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uchar* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void put16(QByteArray& out, uint16_t v) {
  out.append(static_cast<char>(v & 0xFF));
  out.append(static_cast<char>(v >> 8));
}
void put32(QByteArray& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// One colour channel described by a bit mask.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  bool set(uint32_t m) {
    mask = m;
    if (!m) return true;
    shift = std::countr_zero(m);
    const uint32_t bits = m >> shift;
    if ((bits & (bits + 1)) != 0) return false; // not contiguous
    max = bits;
    return true;
  }
  uchar get(uint32_t v) const {
    if (!mask) return 0;
    const uint32_t x = (v & mask) >> shift;
    return static_cast<uchar>(max == 255 ? x : (x * 255 + max / 2) / max);
  }
};

} // namespace

QImage read(TStream& stream) {
  const qint64 start = stream.pos();
  const qint64 available = stream.isSequential() ? -1 : stream.size() - start;

  uchar file[14];
  readExact(stream, file, sizeof file);
  if (le16(file) != kMagic) invalid();
  const uint32_t offBits = le32(file + 10);

  uchar sizeBytes[4];
  readExact(stream, sizeBytes, 4);
  const uint32_t headerSize = le32(sizeBytes);
  if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
      headerSize != 124)
    invalid();
  std::array<uchar, 124> h{};
  readExact(stream, h.data() + 4, headerSize - 4);

  int64_t width, height;
  uint16_t planes, bitCount;
  uint32_t compression = kBiRgb, colorsUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  const bool core = headerSize == 12;
  if (core) {
    width = le16(&h[4]);
    height = le16(&h[6]);
    planes = le16(&h[8]);
    bitCount = le16(&h[10]);
  } else {
    width = static_cast<int32_t>(le32(&h[4]));
    height = static_cast<int32_t>(le32(&h[8]));
    planes = le16(&h[12]);
    bitCount = le16(&h[14]);
    compression = le32(&h[16]);
    colorsUsed = le32(&h[32]);
    if (headerSize >= 52)
      for (int i = 0; i < (headerSize >= 56 ? 4 : 3); ++i)
        masks[i] = le32(&h[40 + 4 * i]);
  }
  const bool topDown = height < 0;
  height = std::abs(height);
  if (planes != 1 || width < 0 || width > kMaxSide || height > kMaxSide) invalid();
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) invalid();
  if (core && bitCount == 32) invalid();

  qint64 headerEnd = 14 + headerSize;
  const bool bitfields = compression == kBiBitfields || compression == kBiAlphaBitfields;
  if (compression != kBiRgb && !(bitfields && bitCount == 32)) invalid();
  if (bitfields && headerSize == 40) {
    const int count = compression == kBiAlphaBitfields ? 4 : 3;
    uchar m[16];
    readExact(stream, m, 4 * count);
    for (int i = 0; i < count; ++i)
      masks[i] = le32(m + 4 * i);
    headerEnd += 4 * count;
  }

  // Palette.
  std::vector<QRgb> palette;
  if (bitCount <= 8) {
    const uint32_t entries = colorsUsed ? colorsUsed : (1u << bitCount);
    if (entries > 256) invalid();
    const int entrySize = core ? 3 : 4;
    std::vector<uchar> raw(static_cast<size_t>(entries) * entrySize);
    readExact(stream, raw.data(), static_cast<qint64>(raw.size()));
    headerEnd += static_cast<qint64>(raw.size());
    for (uint32_t i = 0; i < entries; ++i) {
      const uchar* e = raw.data() + i * entrySize;
      palette.push_back(qRgb(e[2], e[1], e[0]));
    }
  }
  if (offBits < headerEnd) invalid();

  const qint64 stride = ((width * bitCount + 31) / 32) * 4;
  const qint64 dataSize = stride * height;
  const int outBpp = bitCount == 24 ? 3 : 4;
  if (width * height * outBpp > kMaxPixelBytes) invalid();
  if (available >= 0 && qint64(offBits) + dataSize > available) invalid();

  Channel r, g, b, a;
  bool plainMasks = true;
  if (bitCount == 32 && bitfields) {
    if (!r.set(masks[0]) || !g.set(masks[1]) || !b.set(masks[2]) || !a.set(masks[3])) invalid();
    if (!masks[0] || !masks[1] || !masks[2]) invalid();
    if ((masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2]) ||
        ((masks[0] | masks[1] | masks[2]) & masks[3]))
      invalid();
    plainMasks = masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
  }

  skip(stream, offBits - headerEnd);
  if (width == 0 || height == 0) return QImage();

  const bool alpha = bitCount == 32 && bitfields && masks[3] != 0;
  QImage image(static_cast<int>(width), static_cast<int>(height),
               bitCount == 24 ? QImage::Format_BGR888 : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32));
  if (image.isNull()) invalid();
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);

  std::vector<uchar> row(static_cast<size_t>(stride));
  bool anyAlpha = false;
  for (int64_t i = 0; i < height; ++i) {
    goOnDecoding();
    readExact(stream, row.data(), stride);
    const int y = static_cast<int>(topDown ? i : height - 1 - i);
    uchar* out = image.scanLine(y);
    auto* out32 = reinterpret_cast<QRgb*>(out);
    const int w = static_cast<int>(width);
    switch (bitCount) {
    case 24:
      std::memcpy(out, row.data(), static_cast<size_t>(w) * 3);
      break;
    case 32:
      if (!bitfields || plainMasks) {
        std::memcpy(out, row.data(), static_cast<size_t>(w) * 4);
        if (!alpha) {
          for (int x = 0; x < w; ++x)
            out32[x] |= 0xFF000000u;
        } else {
          for (int x = 0; x < w; ++x) {
            const uint32_t v = le32(row.data() + 4 * x);
            const uchar av = a.get(v);
            anyAlpha = anyAlpha || av != 0;
            out32[x] = (out32[x] & 0xFFFFFF) | (static_cast<uint32_t>(av) << 24);
          }
        }
      } else {
        for (int x = 0; x < w; ++x) {
          const uint32_t v = le32(row.data() + 4 * x);
          const uchar av = alpha ? a.get(v) : 255;
          anyAlpha = anyAlpha || av != 0;
          out32[x] = qRgba(r.get(v), g.get(v), b.get(v), av);
        }
      }
      break;
    default: {
      const int perByte = 8 / bitCount;
      const int mask = (1 << bitCount) - 1;
      for (int x = 0; x < w; ++x) {
        const int byte = row[static_cast<size_t>(x / perByte)];
        const int shift = 8 - bitCount * (x % perByte + 1);
        const size_t index = static_cast<size_t>((byte >> shift) & mask);
        // An index past the palette reads as black.
        out32[x] = index < palette.size() ? palette[index] : 0xFF000000u;
      }
    }
    }
  }
  // An alpha channel that is zero everywhere is unused: the picture is opaque.
  if (alpha && !anyAlpha) {
    for (int y = 0; y < image.height(); ++y) {
      goOnDecoding();
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x)
        line[x] |= 0xFF000000u;
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
  }
  return image;
}

void write(TStream& stream, const QImage& source, int bits) {
  QImage image = source;
  if (!image.isNull() && image.format() != QImage::Format_BGR888 && image.format() != QImage::Format_RGB32 &&
      image.format() != QImage::Format_ARGB32)
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const int bpp = image.format() == QImage::Format_BGR888 || bits == 24 ? 24 : 32;
  const int w = image.isNull() ? 0 : image.width(), h = image.isNull() ? 0 : image.height();
  const qint64 stride = ((qint64(w) * bpp + 31) / 32) * 4;
  const qint64 dataSize = stride * h;
  if (54 + dataSize > 0xFFFFFFFFll) throw EInvalidGraphic(QStringLiteral("Bitmap image is too large"));

  QByteArray header;
  header.reserve(54);
  put16(header, kMagic);
  put32(header, static_cast<uint32_t>(54 + dataSize));
  put32(header, 0);
  put32(header, 54);
  put32(header, 40);
  put32(header, static_cast<uint32_t>(w));
  put32(header, static_cast<uint32_t>(h));
  put16(header, 1);
  put16(header, static_cast<uint16_t>(bpp));
  put32(header, kBiRgb);
  put32(header, static_cast<uint32_t>(dataSize));
  put32(header, 3780); // 96 dpi
  put32(header, 3780);
  put32(header, 0);
  put32(header, 0);
  WriteBuffer(stream, header.constData(), header.size());

  // Rows bottom-up, written in blocks of about 1 MiB.
  const int srcBpp = image.format() == QImage::Format_BGR888 ? 3 : 4;
  const qint64 rowsPerBlock = std::max<qint64>(1, (qint64(1) << 20) / std::max<qint64>(stride, 1));
  QByteArray block;
  for (int y = h - 1; y >= 0;) {
    block.fill(0, static_cast<qsizetype>(std::min<qint64>(rowsPerBlock, y + 1) * stride));
    uchar* out = reinterpret_cast<uchar*>(block.data());
    for (qint64 i = 0; i < rowsPerBlock && y >= 0; ++i, --y, out += stride) {
      const uchar* in = image.constScanLine(y);
      if (srcBpp * 8 == bpp) {
        std::memcpy(out, in, static_cast<size_t>(w) * srcBpp);
      } else if (bpp == 24) {
        for (int x = 0; x < w; ++x)
          out[3 * x] = in[4 * x], out[3 * x + 1] = in[4 * x + 1], out[3 * x + 2] = in[4 * x + 2];
      } else {
        for (int x = 0; x < w; ++x)
          out[4 * x] = in[3 * x], out[4 * x + 1] = in[3 * x + 1], out[4 * x + 2] = in[3 * x + 2], out[4 * x + 3] = 0xFF;
      }
    }
    WriteBuffer(stream, block.constData(), block.size());
  }
}

} // namespace ol::bmp
