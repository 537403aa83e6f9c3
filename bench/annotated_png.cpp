// The annotated PNG file of a 1920x1080 desktop capture with 200 annotations
// of every tool: flattening and saving it (renderToBitmap + savePNG), against
// encoding the two full-size pictures the file holds (the flattened picture
// F and the difference picture D) alone; and opening the file into a new
// page. Target: saving at most 1.3 times the two encodings. The pacing wait
// of the canvas renders is off, as for a drag.
#include "annotation/uPNGChunk.h"
#include "bench/support/PageSeams.h"
#include "bench/support/ScreenContent.h"
#include "core/uFormOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <QBuffer>
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct Scene {
  Scene() {
    RegisterChunk<TChunkqKIn>();
    RegisterChunk<TChunkqKPn>();
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->AssignImage(ol::bench::makeDesktopImage(1920, 1080));
    page = std::make_unique<TEditForm>(nullptr, &editor, nullptr, std::move(bitmap));
    page->resize(1920 + 96, 1080);
    page->startEditing(false, false);
    page->FormShow(page.get());
    using Tool = TToolButton* TMainEditor::*;
    const Tool tools[] = {&TMainEditor::btnTextShape, &TMainEditor::btnTextLine, &TMainEditor::btnText,
                          &TMainEditor::btnRectHightlight, &TMainEditor::btnLine};
    for (int i = 0; i < 200; ++i) {
      editor.selectToolButton(editor.*tools[i % 5]);
      const int x = 60 + (i % 20) * 92, y = 40 + (i / 20) * 100;
      page->createAnnotationFromTool(TRect(x, y, x + 60, y + 40), false);
    }
    editor.selectToolButton(editor.btnPointer);
  }
  ~Scene() { page.reset(); }
  // Installed first, gone last.
  ol::bench::PageSeams seams;
  TMainEditor editor;
  std::unique_ptr<TEditForm> page;
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_FlattenAndSavePNG(benchmark::State& state) {
  Scene& s = scene();
  qint64 bytes = 0;
  for (auto _ : state) {
    TMemoryStream m;
    s.page->savePNG(&m);
    bytes = m.size();
  }
  state.counters["file_kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_FlattenAndSavePNG)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// F and D encoded as the file holds them, nothing else.
void BM_EncodeFlatAndDifferenceAlone(benchmark::State& state) {
  Scene& s = scene();
  std::unique_ptr<TBitmap> plain;
  const auto flat = s.page->renderToBitmap(&plain);
  // D = P XOR F at the picture's offset, as the file has it (R is at (0, 0)).
  QImage d = plain->Image().convertToFormat(QImage::Format_RGB32);
  const QImage f = flat->Image().convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < d.height(); ++y)
    for (int x = 0; x < d.width(); ++x)
      d.setPixel(x, y, ((d.pixel(x, y) ^ f.pixel(x, y)) & 0xFFFFFFu) | 0xFF000000u);
  for (auto _ : state) {
    TMemoryStream m;
    TPngImage fp;
    fp.AssignImage(f);
    fp.SaveToStream(m);
    TPngImage dp;
    dp.AssignImage(d);
    dp.SaveToStream(m);
    benchmark::DoNotOptimize(m.size());
  }
}
BENCHMARK(BM_EncodeFlatAndDifferenceAlone)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_OpenAnnotatedPNG(benchmark::State& state) {
  Scene& s = scene();
  TMemoryStream m;
  s.page->savePNG(&m);
  const QByteArray file = m.data();
  size_t shapes = 0;
  for (auto _ : state) {
    QBuffer b;
    b.setData(file);
    b.open(QIODevice::ReadOnly);
    TPngImage png;
    png.LoadFromStream(b);
    TEditForm opened(nullptr, &s.editor, &png);
    opened.startEditing(false, false);
    shapes = opened.vShapes.size();
  }
  state.counters["annotations"] = double(shapes);
}
BENCHMARK(BM_OpenAnnotatedPNG)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
