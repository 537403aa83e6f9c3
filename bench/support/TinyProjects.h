// Project files of many tiny pages (64x48), written by the program's own
// project save: up to 100 pages captured into the editor and saved, that
// project opened again until there are as many pages, and all saved. The
// files live in $OL_BENCH_PROJECTS, named by their page count, so that the
// child that writes one and the one that opens it agree on it.
#pragma once
#include "bench/support/BenchProgram.h"
#include "bench/support/ChildRun.h"
#include "output/uSaver.h"

#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace ol::bench {

inline QString tinyProjectPath(int pages) {
  return QString::fromLocal8Bit(qgetenv("OL_BENCH_PROJECTS")) + QStringLiteral("/tiny%1.qlp").arg(pages);
}

// A tiny page: a colour of its own with a dark band, as small captures of a
// control or an icon look.
inline QImage tinyPicture(int n) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor::fromHsv(n * 37 % 360, 60, 230));
  for (int y = 20; y < 28; ++y)
    for (int x = 4; x < 4 + n % 56; ++x)
      image.setPixel(x, y, qRgb(40, 40, 40));
  return image;
}

inline bool saveProject(const QString& path) {
  TSaver saver(_pMainEditor, omProject);
  saver.dlgSaveProjectAs.FileName = path;
  return saver.execute();
}

// Child: writes the project of `pages` tiny pages and reports its size in
// bytes to the parent.
inline void writeTinyProjectChild(benchmark::State& state, int pages) {
  BenchProgram program;
  if (!program.ok) return;
  for (auto _ : state) {
    const int captured = std::min(pages, 100);
    for (int n = 0; n < captured; ++n) {
      _pProgram->captureToEditor(QStringLiteral("tiny %1").arg(n), nullptr, bitmapOf(tinyPicture(n)), QString(),
                                 QString(), false);
      BenchProgram::settle();
    }
    const QString first = tinyProjectPath(pages) + QStringLiteral(".captured");
    if (!saveProject(first)) return;
    while (program.pages() < size_t(pages))
      if (!_pProgram->openFile(first, true)) return;
    if (program.pages() != size_t(pages) || !saveProject(tinyProjectPath(pages))) return;
    reportToParent({double(QFileInfo(tinyProjectPath(pages)).size())});
  }
}

} // namespace ol::bench
