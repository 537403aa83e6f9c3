// JPEG, GIF and BMP files made for tests that open large pictures: each of
// one flat colour, written byte by byte so that a file of a picture that
// takes many seconds to decode is made in a moment (a JPEG or GIF of a few
// hundred kilobytes; a BMP whose pixels are a hole in a sparse file).
#pragma once
#include <QByteArray>
#include <QFile>
#include <QRgb>
#include <QString>
#include <algorithm>
#include <cstdint>

namespace ol::test::pictures {

inline QByteArray be16(int v) {
  QByteArray b;
  b.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
  return b;
}
inline QByteArray le16(int v) {
  QByteArray b;
  b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
  return b;
}
inline QByteArray le32(uint32_t v) {
  QByteArray b;
  for (int i = 0; i < 4; ++i)
    b.append(char((v >> (8 * i)) & 0xFF));
  return b;
}

// ---------------------------------------------------------------- JPEG

// A marker segment: the marker, its length (counting itself), its body.
inline QByteArray jpegSegment(uint8_t marker, const QByteArray& body) {
  return QByteArray(1, char(0xFF)) + char(marker) + be16(int(body.size()) + 2) + body;
}

// Entropy-coded bits, most significant first; a 0xFF byte is followed by a
// stuffed 0x00, the last byte padded with 1 bits (JPEG standard, F.1.2.3,
// B.1.1.5).
class JpegBits {
public:
  void put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      nAcc = (nAcc << 1) | ((value >> i) & 1u);
      if (++nBits < 8) continue;
      out.append(char(nAcc));
      if ((nAcc & 0xFF) == 0xFF) out.append('\0');
      nAcc = 0;
      nBits = 0;
    }
  }
  QByteArray finish() {
    while (nBits != 0)
      put(1, 1);
    return out;
  }

private:
  QByteArray out;
  uint32_t nAcc = 0;
  int nBits = 0;
};

// A progressive JPEG (SOF2) of width x height pixels of mid grey, with
// `components` components (1: greyscale; 3: colour, none subsampled), a
// quantisation table of ones, a first DC scan of all components with every
// difference 0, then for each component an AC scan at point transform
// `refinements` followed by that many refinement scans (JPEG standard,
// G.1.1), each of them a run of empty blocks coded as end-of-band runs. Its
// decoder keeps every coefficient of the picture and puts out every pixel:
// a 16000 x 16000 colour one takes seconds, from a file of 1.5 MB.
inline QByteArray slowJpeg(int width, int height, int components, int refinements) {
  QByteArray file("\xFF\xD8", 2);
  file += jpegSegment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
  QByteArray frame = QByteArray(1, '\x08') + be16(height) + be16(width) + char(components);
  for (int c = 0; c < components; ++c)
    frame += QByteArray(1, char(c + 1)) + char(0x11) + char(0);
  file += jpegSegment(0xC2, frame);
  // DC table 0: the one category 0, code "0". AC table 0: the end-of-band
  // runs EOB0 to EOB14, EOBr coded as r in four bits.
  file += jpegSegment(0xC4, QByteArray(1, '\x00') + char(1) + QByteArray(15, '\0') + char(0));
  QByteArray ac = QByteArray(1, '\x10') + QByteArray(3, '\0') + char(15) + QByteArray(12, '\0');
  for (int r = 0; r < 15; ++r)
    ac += char(r << 4);
  file += jpegSegment(0xC4, ac);

  const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8);
  QByteArray dcScan = QByteArray(1, char(components));
  for (int c = 0; c < components; ++c)
    dcScan += QByteArray(1, char(c + 1)) + char(0x00);
  dcScan += QByteArray(3, '\0'); // Ss 0, Se 0, Ah 0 Al 0
  file += jpegSegment(0xDA, dcScan);
  JpegBits dc;
  for (qint64 b = 0; b < blocks * components; ++b)
    dc.put(0, 1);
  file += dc.finish();

  const auto acScan = [&](int component, int ah, int al) {
    file += jpegSegment(0xDA, QByteArray(1, '\1') + char(component + 1) + char(0x00) + char(1) + char(63) +
                                  char((ah << 4) | al));
    JpegBits run;
    for (qint64 left = blocks; left > 0;) {
      // EOBr covers 2^r blocks and as many more as its r extra bits say.
      const qint64 take = std::min<qint64>(left, 32767);
      int r = 0;
      while ((qint64(2) << r) <= take)
        ++r;
      run.put(uint32_t(r), 4);
      run.put(uint32_t(take - (qint64(1) << r)), r);
      left -= take;
    }
    file += run.finish();
  };
  for (int c = 0; c < components; ++c) {
    acScan(c, 0, refinements);
    for (int al = refinements - 1; al >= 0; --al)
      acScan(c, al + 1, al);
  }
  return file + QByteArray("\xFF\xD9", 2);
}

// ---------------------------------------------------------------- GIF

// A GIF of width x height pixels of `colour`, its LZW codes as the usual
// encoder writes them for one colour (GIF89a specification, appendix F):
// each code one pixel longer than the last until the table is full, then a
// clear code. A 16000 x 16000 one is a file of 170 kB.
inline QByteArray slowGif(int width, int height, QRgb colour) {
  QByteArray file("GIF87a");
  // A global table of four colours, the first `colour`.
  file += le16(width) + le16(height) + QByteArray("\x81\0\0", 3);
  file += QByteArray(1, char(qRed(colour))) + char(qGreen(colour)) + char(qBlue(colour)) + QByteArray(9, '\0');
  file += QByteArray(1, char(0x2C)) + le16(0) + le16(0) + le16(width) + le16(height) + char(0);
  constexpr int kMinCodeSize = 2, kClear = 1 << kMinCodeSize, kEnd = kClear + 1, kLastCode = 4095;
  file += char(kMinCodeSize);

  QByteArray data;
  uint64_t pending = 0;
  int pendingBits = 0;
  int nextCode = kEnd + 1, codeBits = kMinCodeSize + 1;
  const auto put = [&](int code) {
    pending |= uint64_t(code) << pendingBits;
    pendingBits += codeBits;
    for (; pendingBits >= 8; pendingBits -= 8, pending >>= 8)
      data.append(char(pending & 0xFF));
    if (nextCode >= (1 << codeBits) && codeBits < 12) ++codeBits;
  };
  // A run of n pixels of index 0 is the pixel itself or the table's entry
  // for it, made in order of length from 2 on.
  const auto codeOf = [](qint64 n) { return n == 1 ? 0 : int(kEnd + 1 + (n - 2)); };
  put(kClear);
  const qint64 total = qint64(width) * height;
  qint64 longest = 1; // the longest run the table holds
  for (qint64 done = 0; done < total;) {
    if (total - done <= longest) {
      put(codeOf(total - done));
      break;
    }
    put(codeOf(longest));
    done += longest;
    if (nextCode >= kLastCode) {
      put(kClear);
      nextCode = kEnd + 1;
      codeBits = kMinCodeSize + 1;
      longest = 1;
    } else {
      ++nextCode;
      ++longest;
    }
  }
  put(kEnd);
  if (pendingBits > 0) data.append(char(pending & 0xFF));
  for (qsizetype i = 0; i < data.size(); i += 255) {
    const QByteArray block = data.mid(i, 255);
    file += char(block.size()) + block;
  }
  return file + QByteArray("\0\x3B", 2);
}

// ---------------------------------------------------------------- BMP

// The headers of an 8-bit BMP of width x height pixels whose palette's
// first colour is `colour`: its pixel rows, all index 0, are to follow.
inline QByteArray bmpHeaders(int width, int height, QRgb colour) {
  const uint32_t stride = (uint32_t(width) + 3) & ~3u;
  const uint32_t offset = 14 + 40 + 256 * 4;
  QByteArray file("BM");
  file += le32(offset + stride * uint32_t(height)) + le32(0) + le32(offset);
  file += le32(40) + le32(uint32_t(width)) + le32(uint32_t(height)) + le16(1) + le16(8) + le32(0) +
          le32(stride * uint32_t(height)) + le32(3780) + le32(3780) + le32(256) + le32(0);
  file += le32(uint32_t(colour) & 0xFFFFFF);
  for (int i = 1; i < 256; ++i)
    file += le32(uint32_t(i) * 0x010101);
  return file;
}

// Writes such a BMP of side x side pixels at `path`, its rows a hole of the
// file: a 16000 x 16000 one takes 256 MB of file and no disk.
inline bool writeSparseBmp(const QString& path, int side, QRgb colour) {
  QFile file(path);
  const QByteArray headers = bmpHeaders(side, side, colour);
  const qint64 rows = qint64((side + 3) & ~3) * side;
  return file.open(QIODevice::WriteOnly) && file.write(headers) == headers.size() && file.resize(headers.size() + rows);
}

} // namespace ol::test::pictures
