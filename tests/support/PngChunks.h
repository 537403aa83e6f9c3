// A PNG file's chunks, read and written by the tests themselves (zlib for
// CRCs and deflate, no libpng): to check what our writer put into a file, and
// to assemble files our writer would never write.
#pragma once
#include <QByteArray>
#include <QStringList>
#include <vector>
#include <zlib.h>

namespace ol::test::png {

inline const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);

struct RawChunk {
  QByteArray type;
  QByteArray data;
  bool crcOk = false;
};

inline quint32 be32(const uchar* p) {
  return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

// The chunks of a file in order; stops at the first one that does not fit.
inline std::vector<RawChunk> walk(const QByteArray& file) {
  std::vector<RawChunk> out;
  if (!file.startsWith(kSignature)) return out;
  qsizetype p = 8;
  while (p + 12 <= file.size()) {
    const auto* u = reinterpret_cast<const uchar*>(file.constData() + p);
    const quint32 len = be32(u);
    if (p + 12 + qsizetype(len) > file.size()) break;
    RawChunk c;
    c.type = file.mid(p + 4, 4);
    c.data = file.mid(p + 8, len);
    c.crcOk = be32(u + 8 + len) == crc32(0, u + 4, len + 4);
    out.push_back(c);
    p += 12 + len;
  }
  return out;
}

// The chunk types in order, a run of IDAT counted once.
inline QStringList types(const std::vector<RawChunk>& chunks) {
  QStringList out;
  for (const auto& c : chunks) {
    const QString t = QString::fromLatin1(c.type);
    if (t == QLatin1String("IDAT") && !out.isEmpty() && out.last() == t) continue;
    out << t;
  }
  return out;
}

inline QByteArray beBytes(quint32 v) {
  QByteArray out;
  out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
  return out;
}

// One framed chunk: length, type, data, CRC.
inline QByteArray chunk(const QByteArray& type, const QByteArray& data) {
  const QByteArray body = type + data;
  return beBytes(quint32(data.size())) + body +
         beBytes(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

inline QByteArray ihdr(quint32 w, quint32 h, int depth = 8, int colorType = 2) {
  QByteArray d = beBytes(w) + beBytes(h);
  d.append(char(depth)).append(char(colorType)).append('\0').append('\0').append('\0');
  return chunk("IHDR", d);
}

inline QByteArray deflated(const QByteArray& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  QByteArray out(qsizetype(size), '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
           uLong(raw.size()));
  out.truncate(qsizetype(size));
  return out;
}

// A complete 8-bit RGB file of w x h pixels, every byte of row y being
// `shade + y`, with `middle` between its image data and IEND.
inline QByteArray rgbFile(quint32 w, quint32 h, const QByteArray& middle = {}, int shade = 0x40) {
  QByteArray rows;
  for (quint32 y = 0; y < h; ++y)
    rows += QByteArray(1, '\0') + QByteArray(qsizetype(w) * 3, char(shade + int(y)));
  return kSignature + ihdr(w, h) + chunk("IDAT", deflated(rows)) + middle + chunk("IEND", {});
}

} // namespace ol::test::png
