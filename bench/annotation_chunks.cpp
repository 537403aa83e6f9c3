// The annotation half of saving and opening an annotated PNG: a 1920x1080
// capture with 200 annotations (boxed notes on rectangles and ellipses, ten
// freehand drawings, two pasted pictures of 200 x 150).
//
// EncodeTwoPictures encodes the flattened picture F and the difference D as
// two plain PNGs: the floor of any annotated save. SaveAnnotatedPNG writes
// the whole file (F, the texts, 200 records, D, the pictures); the gap
// between the two is what the annotations cost. OpenAnnotatedPNG reads the
// file, its chunks, and lays out all 200 annotations again.
#include "annotation/uPNGChunk.h"
#include "annotation/uShapeObject.h"
#include "annotation/uShapes.h"
#include "bench/support/BenchPage.h"
#include "bench/support/ScreenContent.h"

#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

using ol::bench::BenchPage;

// The fields vary with different periods of i (2, 3, 4 and 12), so neighbouring notes differ in
// fill, shape, pen width and snapping, yet the same i yields the same settings in each run.
TAnnotationSettings noteAt(int i) {
  // Twenty notes to a row: i = 25 lands at x = 40 + 5 * 92 = 500, y = 140. The last, i = 199,
  // starts at (1788, 940), so its line still ends inside 1920x1080.
  const int x = 40 + (i % 20) * 92, y = 40 + (i / 20) * 100;
  TAnnotationSettings s;
  s.bVisible = true;
  s.strName = QStringLiteral("Note %1").arg(i);
  s.shape.bVisible = true;
  s.shape.bFilled = i % 2 == 0;
  s.shape.nShapeType = uint8_t(i % 3 == 0 ? 1 : 0);
  s.shape.color = 0x00FFFF;
  s.shape.nOpacity = 60;
  s.shape.rect = TRect(x, y, x + 60, y + 40);
  s.text.bVisible = true;
  s.text.bFilled = true;
  s.text.strFontName = QStringLiteral("Arial");
  s.text.nFontSize = 11;
  s.text.nSnapping = uint8_t(1 + i % 12);
  s.text.strText = QStringLiteral("Note %1: see here").arg(i);
  s.text.backColor = 0xD1FFFF;
  s.line.bVisible = true;
  s.line.nPenWidth = 1 + i % 4;
  s.line.rightEnd = 2;
  s.line.color = 0x0000FF;
  s.line.rect = TRect(x + 60, y + 40, x + 90, y + 80);
  s.number.bVisible = i % 2 == 1;
  s.nNumberPosition = 1;
  // The last column (19, 39, ... 199) gives the ten drawings. Text and line are hidden again here,
  // while the number stays visible because these indices are odd.
  if (i % 20 == 19) {
    s.text.bVisible = s.line.bVisible = false;
    s.shape.nShapeType = 3;
    s.shape.drawing.rect = TRect(x, y, x + 80, y + 80);
    TInk ink;
    ink.color = 0xFF0000;
    ink.nWidth = 3;
    // A sawtooth that stays within the 80-pixel height of the drawing: k = 11 gives y = 77, k = 12
    // wraps to 4.
    for (int k = 0; k < 50; ++k)
      ink.vPoints.push_back({int16_t(k), int16_t((k * 7) % 80)});
    s.shape.drawing.vInks = {ink};
  }
  return s;
}

struct Scene {
  Scene() {
    RegisterChunk<TChunkqKIn>();
    RegisterChunk<TChunkqKPn>();
    plain = ol::bench::makeDesktopImage(1920, 1080);
    flattened = plain.copy();
    QPainter p(&flattened);
    // The flattened picture is imitated by a translucent box over the extent of each annotation,
    // not rendered by the page.
    for (int i = 0; i < 200; ++i) {
      shapes.push_back(std::make_unique<TQKShape>(&page));
      shapes.back()->importSettings(noteAt(i));
      const TRect r = shapes.back()->getExtentRect();
      p.fillRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), QColor(255, 255, 0, 100));
    }
    // The painter is still in scope below, where flattened is copied, so it has to finish here.
    p.end();
    for (int k : {0, 1}) {
      TBitmap picture;
      picture.AssignImage(plain.copy(400 * k, 300, 200, 150));
      // Shapes 50 and 51 are boxed notes, not drawings. Their pictures come after the painting, so
      // flattened does not show them.
      shapes[size_t(50 + k)]->getShapeObject()->setPicture(&picture);
    }
    difference = flattened.copy();
    for (int y = 0; y < difference.height(); ++y) {
      auto* d = reinterpret_cast<uint32_t*>(difference.scanLine(y));
      const auto* s = reinterpret_cast<const uint32_t*>(plain.constScanLine(y));
      // XOR makes the step reversible: flattened ^ difference gives plain again. Two opaque alphas
      // cancel to 0, hence the OR; an unchanged pixel becomes 0xFF000000. The casts need 32-bit
      // pixels.
      for (int x = 0; x < difference.width(); ++x)
        d[x] = (d[x] ^ s[x]) | 0xFF000000u;
    }
    for (auto& s : shapes)
      pointers.push_back(s.get());
  }

  // Starts from a fresh TPngImage on each call, so chunks from an earlier save do not pile up.
  QByteArray save() {
    TPngImage png;
    png.AssignImage(flattened);
    TBitmap d;
    d.AssignImage(difference);
    addAnnotationChunks(png, TRect(0, 0, 1920, 1080), pointers, d);
    TMemoryStream out;
    png.SaveToStream(out);
    return out.data();
  }

  // Declared before shapes and so destroyed after them, as the shapes are built on a pointer to
  // it.
  BenchPage page;
  QImage plain, flattened, difference;
  std::vector<std::unique_ptr<TQKShape>> shapes;
  std::vector<TQKShape*> pointers;
};

// Built on first use and shared by the benchmarks, which call it ahead of their timed loops.
Scene& scene() {
  static Scene s;
  return s;
}

qint64 encode(const QImage& image) {
  TPngImage png;
  png.AssignImage(image);
  TMemoryStream out;
  png.SaveToStream(out);
  return out.Size();
}

void BM_EncodeTwoPictures(benchmark::State& state) {
  Scene& s = scene();
  qint64 bytes = 0;
  for (auto _ : state)
    bytes = encode(s.flattened) + encode(s.difference);
  state.counters["file_bytes"] = double(bytes);
}
BENCHMARK(BM_EncodeTwoPictures)->Unit(benchmark::kMillisecond);

void BM_SaveAnnotatedPNG(benchmark::State& state) {
  Scene& s = scene();
  qint64 bytes = 0;
  for (auto _ : state)
    bytes = s.save().size();
  state.counters["file_bytes"] = double(bytes);
}
BENCHMARK(BM_SaveAnnotatedPNG)->Unit(benchmark::kMillisecond);

void BM_OpenAnnotatedPNG(benchmark::State& state) {
  Scene& s = scene();
  const QByteArray file = s.save();
  for (auto _ : state) {
    QBuffer in;
    in.setData(file);
    in.open(QIODevice::ReadOnly);
    TPngImage png;
    png.LoadFromStream(in);
    const TAnnotationContent content = readAnnotationChunks(png);
    for (const TLoadedAnnotation& loaded : content.vAnnotations) {
      // Each shape dies at the end of its pass, so the shared page does not have to hold 200 more
      // of them per iteration.
      TQKShape shape(&s.page);
      loaded.applyTo(shape);
    }
  }
}
BENCHMARK(BM_OpenAnnotatedPNG)->Unit(benchmark::kMillisecond);

} // namespace
