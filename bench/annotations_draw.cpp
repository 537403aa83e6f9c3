// Drawing 200 annotations (boxed and bare notes, filled and outlined
// rectangles and ellipses, callout arrows, badges) onto a 1920x1080 capture:
// the annotation half of flattening a page, without the page's own work.
// Target: under 100 ms on one core with shadows.
#include "annotation/uLineObject.h"
#include "annotation/uNumberObject.h"
#include "annotation/uShapeObject.h"
#include "annotation/uShapes.h"
#include "annotation/uTextObject.h"
#include "base/uFormOptions.h"
#include "bench/support/BenchPage.h"
#include "bench/support/PageSeams.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <QPainter>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

using ol::bench::BenchPage;

// Benchmarks the drawing and the re-importing of 200 annotations laid out in a grid over a page of
// text. Both benchmarks build a scene before their timed loop, so neither the background painting
// nor the creation of the annotations is measured. One restores a target bitmap from the capture
// and draws the annotations and their numbers onto it; the other exports the settings once and
// then imports them repeatedly into the same objects.
struct Scene {
  Scene() {
    capture.SetSize(1920, 1080);
    QPainter p(&capture.Image());
    p.fillRect(0, 0, 1920, 1080, QColor(236, 240, 244));
    for (int y = 20; y < 1080; y += 18)
      p.drawText(10, y, QStringLiteral("The quick brown fox jumps over the lazy dog, again and again and again."));
    for (int i = 0; i < 200; ++i) {
      // Twenty columns by ten rows: i = 199 gives x = 1788 and y = 940, so its line ends at 1878,
      // 1020, still inside the capture.
      const int x = 40 + (i % 20) * 92, y = 40 + (i / 20) * 100;
      TAnnotationSettings s;
      s.bVisible = true;
      s.shape = {};
      // The differing moduli mix the parts: i = 19 has neither shape nor text, only its line and
      // number.
      s.shape.bVisible = i % 5 != 4;
      s.shape.bFilled = i % 2 == 0;
      s.shape.nShapeType = static_cast<uint8_t>(i % 3 == 0 ? 1 : 0);
      s.shape.color = 0x00FFFF;
      s.shape.nOpacity = 60;
      s.shape.rect = TRect(x, y, x + 60, y + 40);
      s.text.bVisible = i % 4 != 3;
      s.text.bFilled = i % 3 != 2;
      s.text.strFontName = QStringLiteral("Arial");
      s.text.nFontSize = 11;
      s.text.nSnapping = static_cast<uint8_t>(1 + i % 12);
      s.text.strText = QStringLiteral("Note %1").arg(i);
      s.text.backColor = 0xD1FFFF;
      s.text.frameColor = 0x808080;
      s.line.bVisible = true;
      s.line.nPenWidth = 1 + i % 4;
      s.line.leftEnd = 2;
      s.line.rightEnd = 1;
      s.line.color = 0x0000FF;
      s.line.frameColor = 0x00009B;
      s.line.rect = TRect(x + 60, y + 40, x + 90, y + 80);
      s.number.bVisible = i % 2 == 1;
      s.nNumberPosition = 1;
      auto a = std::make_unique<TQKShape>(&page);
      a->importSettings(s);
      shapes.push_back(std::move(a));
    }
  }
  ol::bench::PageOptions options;
  BenchPage page;
  TBitmap capture;
  // Declared after page, so the annotations are destroyed before the page whose address they were
  // given.
  std::vector<std::unique_ptr<TQKShape>> shapes;
};

void BM_Draw200Annotations(benchmark::State& state) {
  Scene scene;
  TBitmap target;
  target.SetSize(1920, 1080);
  const bool shadows = state.range(0) != 0;
  for (auto _ : state) {
    // Without this copy each iteration would draw over the last one's annotations; its cost is
    // part of the measured time.
    BitBlt(target.Canvas()->Handle(), 0, 0, 1920, 1080, scene.capture.Canvas()->Handle(), 0, 0, SRCCOPY);
    int n = 1;
    for (auto& a : scene.shapes) {
      a->draw(target.Canvas(), scene.capture.Canvas(), false, shadows);
      // n advances for hidden numbers too, so annotation i is passed i + 1 in every iteration.
      a->drawNumber(target.Canvas(), scene.capture.Canvas(), n++);
    }
    benchmark::DoNotOptimize(target.Image().constBits());
  }
}
BENCHMARK(BM_Draw200Annotations)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Laying out 200 annotations from their settings (what loading a file and
// undo do): text measuring, snapping, line attachment, badges.
void BM_Import200Annotations(benchmark::State& state) {
  Scene scene;
  std::vector<TAnnotationSettings> records(scene.shapes.size());
  for (size_t i = 0; i < records.size(); ++i)
    scene.shapes[i]->exportSettings(records[i]);
  for (auto _ : state)
    for (size_t i = 0; i < records.size(); ++i)
      scene.shapes[i]->importSettings(records[i]);
}
BENCHMARK(BM_Import200Annotations)->Unit(benchmark::kMillisecond);

} // namespace
