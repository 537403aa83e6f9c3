// What the harnesses share: a headless application as the program has one
// (with widgets and a user interface that answers every question at once,
// for the harnesses that need them), the chunk classes registered as at
// start-up, a file of the process's own for readers that read files, and
// CRCs put right, so that mutated bytes reach the chunk readers instead of
// stopping at the PNG reader's CRC check.
#pragma once
#include "annotation/uPNGChunk.h"
#include "app/uDLLMain.h"
#include "base/uFormOptions.h"
#include "bench/support/PageSeams.h"
#include "platform/vcl/Application.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtGlobal>
#include <zlib.h>

namespace ol::fuzz {

// The application of the kind given, made once, and the chunk classes.
template <class Application> void startApplication() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static Application app(argc, argv);
  RegisterChunk<TChunkqKIn>();
  RegisterChunk<TChunkqKPn>();
}

inline void init() { startApplication<QGuiApplication>(); }

// The same with the program's widget application and a quiet user interface.
inline void initWidgets() {
  startApplication<TQApplication>();
  static ol::bench::QuietUi ui;
  static ol::bench::NoWaitClock clock;
  ol::ui::installSeam(&ui);
  ol::ui::installClock(&clock);
}

// The whole program as it runs standalone, with the widget application and
// the quiet user interface: its settings and the user's folders in a
// private folder of the process.
inline void initProgram() {
  initWidgets();
  static QTemporaryDir home;
  for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    const QString folder = home.filePath(QString::fromLatin1(var).toLower());
    QDir().mkpath(folder);
    qputenv(var, QFile::encodeName(folder));
  }
  qputenv("HOME", QFile::encodeName(home.path()));
  selectSettingsFile(hmStandalone);
  ensureProgram();
}

// A private folder of the process, gone when it ends.
inline QDir scratchFolder() {
  static QTemporaryDir folder;
  return QDir(folder.path());
}

// The bytes as the file `name` of the scratch folder; its path.
inline QString asFile(const uint8_t* data, size_t size, const QString& name) {
  const QString path = scratchFolder().filePath(name);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  return path;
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
