// What the harnesses share: a headless application as the program has one,
// the chunk classes registered as at start-up, and CRCs put right, so that
// mutated bytes reach the chunk readers instead of stopping at the PNG
// reader's CRC check.
#pragma once
#include "annotation/uPNGChunk.h"

#include <QGuiApplication>
#include <QtGlobal>
#include <zlib.h>

namespace ol::fuzz {

inline void init() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  RegisterChunk<TChunkqKIn>();
  RegisterChunk<TChunkqKPn>();
}

inline quint32 be32(const char* p) {
  const auto* u = reinterpret_cast<const uchar*>(p);
  return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | u[3];
}

// The file with every chunk's CRC computed anew, also inside embedded PNGs
// (one level). Framing is left as it is: a chunk that does not fit ends the walk.
inline QByteArray withFixedCrcs(QByteArray file, int depth = 0) {
  static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
  if (!file.startsWith(signature)) return file;
  qsizetype p = 8;
  while (p + 12 <= file.size()) {
    const quint32 len = be32(file.constData() + p);
    if (len > quint32(file.size() - p - 12)) break;
    if (depth == 0 && file.mid(p + 4, 4) == "qKPn") {
      const QByteArray inner = withFixedCrcs(file.mid(p + 8, len), 1);
      file.replace(p + 8, len, inner);
    }
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(file.constData() + p + 4), len + 4));
    for (int i = 0; i < 4; ++i)
      file[p + 8 + len + i] = char(crc >> (24 - 8 * i));
    p += 12 + len;
  }
  return file;
}

} // namespace ol::fuzz
