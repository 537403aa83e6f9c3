// The annotated PNG file of a 1920x1080 desktop capture with 200 annotations
// of every tool: flattening and saving it (renderToBitmap + savePNG), against
// encoding the two full-size pictures the file holds (the flattened picture
// F and the difference picture D) alone; and opening the file into a new
// page. Target: saving at most 1.3 times the two encodings. The pacing wait
// of the canvas renders is off, as for a drag.
//
// SaveAgainstEncoding holds that target at both sizes in one run: a 1920x1080
// desktop and a 1920x20000 web page, each with 200 annotations, saved and
// encoded by turns. AnnotationCount holds creating 2000 annotations and
// opening a file that holds them to at most 11 times the 200 figures.
#include "annotation/uPNGChunk.h"
#include "base/uFormOptions.h"
#include "bench/support/PageSeams.h"
#include "bench/support/ScreenContent.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include "bench/support/Ratio.h"
#include "bench/support/BenchRun.h"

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
BENCHMARK(BM_FlattenAndSavePNG)->Unit(benchmark::kMillisecond)->MinTime(ol::bench::minTime(3.0));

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
BENCHMARK(BM_EncodeFlatAndDifferenceAlone)->Unit(benchmark::kMillisecond)->MinTime(ol::bench::minTime(3.0));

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
BENCHMARK(BM_OpenAnnotatedPNG)->Unit(benchmark::kMillisecond)->MinTime(ol::bench::minTime(3.0));

// ---------------------------------------------------------------- ratios

using ol::bench::Bound;
using ol::bench::holdRatio;
using ol::bench::median;
using ol::bench::msSince;
using ol::bench::SteadyClock;

using Tool = TToolButton* TMainEditor::*;
const Tool kTools[] = {&TMainEditor::btnTextShape, &TMainEditor::btnTextLine, &TMainEditor::btnText,
                       &TMainEditor::btnRectHightlight, &TMainEditor::btnLine};

// A page of the picture with `count` annotations of every tool, spread over it
// in rows.
struct Page {
  Page(TMainEditor& editor, const QImage& picture, int count, int rows) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->AssignImage(picture);
    page = std::make_unique<TEditForm>(nullptr, &editor, nullptr, std::move(bitmap));
    page->resize(1920 + 96, 1080);
    page->startEditing(false, false);
    page->FormShow(page.get());
    const int stepY = std::max(20, (picture.height() - 80) / rows);
    for (int i = 0; i < count; ++i)
      add(editor, i, 60 + (i % 20) * 92, 40 + (i / 20) * stepY);
    editor.selectToolButton(editor.btnPointer);
  }
  void add(TMainEditor& editor, int i, int x, int y) {
    editor.selectToolButton(editor.*kTools[i % 5]);
    page->createAnnotationFromTool(TRect(x, y, x + 60, y + 40), false);
  }
  std::unique_ptr<TEditForm> page;
};

// F and D of a page, as the annotated file holds them.
struct Pictures {
  explicit Pictures(TEditForm& page) {
    std::unique_ptr<TBitmap> plain;
    const auto flat = page.renderToBitmap(&plain);
    f = flat->Image().convertToFormat(QImage::Format_RGB32);
    d = plain->Image().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < d.height() && y < f.height(); ++y) {
      auto* out = reinterpret_cast<uint32_t*>(d.scanLine(y));
      const auto* in = reinterpret_cast<const uint32_t*>(f.constScanLine(y));
      for (int x = 0; x < d.width() && x < f.width(); ++x)
        out[x] = ((out[x] ^ in[x]) & 0xFFFFFFu) | 0xFF000000u;
    }
  }
  QImage f, d;
};

double timedSave(TEditForm& page) {
  const auto start = SteadyClock::now();
  TMemoryStream m;
  page.savePNG(&m);
  benchmark::DoNotOptimize(m.size());
  return msSince(start);
}

double timedEncode(const Pictures& p) {
  const auto start = SteadyClock::now();
  TMemoryStream m;
  for (const QImage* image : {&p.f, &p.d}) {
    TPngImage png;
    png.AssignImage(*image);
    png.SaveToStream(m);
  }
  benchmark::DoNotOptimize(m.size());
  return msSince(start);
}

void BM_SaveAgainstEncoding(benchmark::State& state) {
  RegisterChunk<TChunkqKIn>();
  RegisterChunk<TChunkqKPn>();
  ol::bench::PageSeams seams;
  TMainEditor editor;
  Page desktop(editor, ol::bench::makeDesktopImage(1920, 1080), 200, 10);
  Page tall(editor, ol::bench::makeWebPage(1920, 20000), 200, 10);
  const Pictures desktopPictures(*desktop.page), tallPictures(*tall.page);
  std::vector<double> saveHd, encodeHd, saveTall, encodeTall;
  for (auto _ : state) {
    for (int round = 0; round < ol::bench::count(5, 1); ++round) {
      saveHd.push_back(timedSave(*desktop.page));
      encodeHd.push_back(timedEncode(desktopPictures));
      saveTall.push_back(timedSave(*tall.page));
      encodeTall.push_back(timedEncode(tallPictures));
    }
    state.SetIterationTime(median(saveTall) / 1000.0);
  }
  state.counters["save_1080p_ms"] = median(saveHd);
  state.counters["encode_1080p_ms"] = median(encodeHd);
  state.counters["save_tall_ms"] = median(saveTall);
  state.counters["encode_tall_ms"] = median(encodeTall);
  std::printf("  1920x1080: save %.1f ms, its two pictures alone %.1f ms; 1920x20000: save %.1f ms, alone %.1f ms\n",
              median(saveHd), median(encodeHd), median(saveTall), median(encodeTall));
  holdRatio(state, "1920x1080 save against encoding its two pictures", median(saveHd) / median(encodeHd), Bound::AtMost,
            1.3, "hd_");
  holdRatio(state, "1920x20000 save against encoding its two pictures", median(saveTall) / median(encodeTall),
            Bound::AtMost, 1.3, "tall_");
}
BENCHMARK(BM_SaveAgainstEncoding)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Creating `count` annotations on a fresh 1920x1080 page, in rows down the
// picture; and opening the annotated file of such a page into a new page,
// shown.
struct CountTimes {
  double create = 0, open = 0;
};

CountTimes timedCount(TMainEditor& editor, const QImage& picture, int count) {
  CountTimes t;
  Page page(editor, picture, 0, 1);
  const int columns = 40, rowStep = 1000 / std::max(1, (count + columns - 1) / columns);
  auto start = SteadyClock::now();
  for (int i = 0; i < count; ++i)
    page.add(editor, i, 20 + (i % columns) * 47, 20 + (i / columns) * rowStep);
  t.create = msSince(start);
  editor.selectToolButton(editor.btnPointer);
  TMemoryStream m;
  page.page->savePNG(&m);
  const QByteArray file = m.data();
  start = SteadyClock::now();
  {
    QBuffer b;
    b.setData(file);
    b.open(QIODevice::ReadOnly);
    TPngImage png;
    png.LoadFromStream(b);
    TEditForm opened(nullptr, &editor, &png);
    opened.startEditing(false, false);
    opened.FormShow(&opened);
    if (opened.vShapes.size() != size_t(count)) std::printf("  the file opened with %zu annotations\n", opened.vShapes.size());
    t.open = msSince(start);
  }
  return t;
}

void BM_AnnotationCount(benchmark::State& state) {
  RegisterChunk<TChunkqKIn>();
  RegisterChunk<TChunkqKPn>();
  ol::bench::PageSeams seams;
  TMainEditor editor;
  const QImage picture = ol::bench::makeDesktopImage(1920, 1080);
  timedCount(editor, picture, 200);
  std::vector<double> create200, open200, create2000, open2000;
  for (auto _ : state) {
    for (int round = 0; round < ol::bench::count(3, 1); ++round) {
      CountTimes t = timedCount(editor, picture, 200);
      create200.push_back(t.create);
      open200.push_back(t.open);
      t = timedCount(editor, picture, 2000);
      create2000.push_back(t.create);
      open2000.push_back(t.open);
    }
    state.SetIterationTime(median(create2000) / 1000.0);
  }
  state.counters["create_200_ms"] = median(create200);
  state.counters["create_2000_ms"] = median(create2000);
  state.counters["open_200_ms"] = median(open200);
  state.counters["open_2000_ms"] = median(open2000);
  std::printf("  creating: 200 in %.1f ms, 2000 in %.1f ms; opening: 200 in %.1f ms, 2000 in %.1f ms\n",
              median(create200), median(create2000), median(open200), median(open2000));
  holdRatio(state, "creating 2000 against 200", median(create2000) / median(create200), Bound::AtMost, 11.0,
            "create_");
  holdRatio(state, "opening 2000 against 200", median(open2000) / median(open200), Bound::AtMost, 11.0, "open_");
}
BENCHMARK(BM_AnnotationCount)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
