// One mouse move while an annotation is dragged on a page with 200
// annotations: the drag-over event moves the annotation, the canvas is
// rendered again (after the first fast render, only where the annotation
// was and is) and the paint box repaints. The pacing wait is off (as it is
// during a drag). Target on a 1920x1080 desktop capture: at most 8 ms
// median on one core. Also measured on a 1920x20000 web page scrolled to
// its middle, and for the moves that need the whole render; and typing into
// a note on such a page; and a move of a pen stroke on a page taller than
// 16-bit coordinates reach.
#include "bench/support/PageSeams.h"
#include "bench/support/ScreenContent.h"
#include "bench/support/BenchRun.h"
#include "base/uFormOptions.h"
#include "editor/uAnnotation.h"
#include "annotation/uAnnotationCtrl.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ControlDrag.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTextCursor>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct Scene {
  Scene(const QImage& picture, int viewTop) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->AssignImage(picture);
    page = std::make_unique<TEditForm>(nullptr, &editor, nullptr, std::move(bitmap));
    page->resize(1920 + 96, 1080);
    page->startEditing(false, false);
    page->show(); // the paint box paints for real
    QCoreApplication::processEvents();
    page->scrollBox->VertScrollBar()->SetPosition(viewTop);
    // 200 annotations over the whole page, of every tool.
    using Tool = TToolButton* TMainEditor::*;
    const Tool tools[] = {&TMainEditor::btnTextShape, &TMainEditor::btnTextLine, &TMainEditor::btnText,
                          &TMainEditor::btnRectHightlight, &TMainEditor::btnLine};
    const int rows = 10, stepY = picture.height() / rows;
    for (int i = 0; i < 200; ++i) {
      editor.selectToolButton(editor.*tools[i % 5]);
      const int x = 60 + (i % 20) * 92, y = 40 + (i / 20) * stepY;
      page->createAnnotationFromTool(TRect(x, y, x + 60, y + 40), false);
    }
    editor.selectToolButton(editor.btnPointer);
    // The dragged one lies in the middle of the view.
    const int midY = viewTop + 500;
    dragged = page->createAnnotationFromTool(TRect(900, midY, 1000, midY + 60), true);
    TControl* canvas = page->pbScreen;
    ol::vcl::ControlDrag::instance().findTarget = [canvas](QPoint) { return canvas; };
    page->pbScreenMouseDown(page->pbScreen, mbLeft, ssLeft, 950, midY + 30);
    from = page->pbScreen->mapToGlobal(QPoint(950, midY + 30));
  }
  ~Scene() {
    ol::vcl::ControlDrag::instance().end(false);
    ol::vcl::ControlDrag::instance().findTarget = nullptr;
    page.reset();
  }
  // Installed first, gone last.
  ol::bench::PageSeams seams;
  TMainEditor editor;
  std::unique_ptr<TEditForm> page;
  TQKShape* dragged = nullptr;
  QPoint from;
};

void dragMoves(benchmark::State& state, const QImage& picture, int viewTop) {
  Scene scene(picture, viewTop);
  auto& drag = ol::vcl::ControlDrag::instance();
  int step = 0;
  for (auto _ : state) {
    // To and fro, so that every move changes the annotation.
    const int dx = 10 + (step++ % 2) * 10;
    drag.moveTo(scene.from + QPoint(dx, dx));
    benchmark::DoNotOptimize(scene.page->pCanvasBmp->Image().constBits());
  }
  state.counters["annotations"] = static_cast<double>(scene.page->vShapes.size());
}

// A drag move that needs the whole render (a line end with its guides, a
// region on the page): the canvas composed again in the fast form and the
// visible part of the paint box repainted.
void wholeRenders(benchmark::State& state, const QImage& picture, int viewTop) {
  Scene scene(picture, viewTop);
  ol::vcl::ControlDrag::instance().moveTo(scene.from + QPoint(10, 10));
  for (auto _ : state) {
    scene.page->redraw();
    benchmark::DoNotOptimize(scene.page->pCanvasBmp->Image().constBits());
  }
}

void BM_DragMoveDesktopCapture(benchmark::State& state) {
  dragMoves(state, ol::bench::makeDesktopImage(1920, 1080), 0);
}
BENCHMARK(BM_DragMoveDesktopCapture)->Unit(benchmark::kMillisecond)->MinTime(ol::bench::minTime(2.0));

void BM_DragMoveTallPageMiddle(benchmark::State& state) {
  dragMoves(state, ol::bench::makeWebPage(1920, 20000), 10000);
}
BENCHMARK(BM_DragMoveTallPageMiddle)->Unit(benchmark::kMillisecond)->MinTime(ol::bench::minTime(2.0));

void BM_WholeRenderDesktopCapture(benchmark::State& state) {
  wholeRenders(state, ol::bench::makeDesktopImage(1920, 1080), 0);
}
BENCHMARK(BM_WholeRenderDesktopCapture)->Unit(benchmark::kMillisecond)->MinTime(ol::bench::minTime(2.0));

void BM_WholeRenderTallPageMiddle(benchmark::State& state) {
  wholeRenders(state, ol::bench::makeWebPage(1920, 20000), 10000);
}
BENCHMARK(BM_WholeRenderTallPageMiddle)->Unit(benchmark::kMillisecond)->MinTime(ol::bench::minTime(2.0));

// One mouse move of a pen stroke on a 1920x35000 web page scrolled to row
// 24,000, with the 200 annotations of the scene: the point is added to the
// drawing and the canvas shows it. The hand should not wait for the pen.
void BM_InkStrokeTallPage(benchmark::State& state) {
  Scene scene(ol::bench::makeWebPage(1920, 35000), 24000);
  auto& drag = ol::vcl::ControlDrag::instance();
  drag.end(false);
  TEditForm& page = *scene.page;
  scene.editor.selectToolButton(scene.editor.btnTextPen);
  page.resetEditingState();
  const QPoint start(400, 24000 + 300);
  page.pbScreenMouseDown(page.pbScreen, mbLeft, ssLeft, start.x(), start.y());
  const QPoint from = page.pbScreen->mapToGlobal(start);
  int step = 0;
  for (auto _ : state) {
    // A zigzag to the right, every move a new point.
    ++step;
    drag.moveTo(from + QPoint(step % 800, (step / 20 % 2 ? step % 20 : 20 - step % 20) * 3));
    benchmark::DoNotOptimize(page.pCanvasBmp->Image().constBits());
  }
  state.counters["points"] = page.drwCurrent.vInks.empty() ? 0.0 : double(page.drwCurrent.vInks.back().vPoints.size());
  drag.end(false);
}
BENCHMARK(BM_InkStrokeTallPage)->Unit(benchmark::kMillisecond)->MinTime(ol::bench::minTime(2.0));

// Typing into the note of an annotation on a page of 200 annotations, with
// the note list shown: each key changes the note, the annotation's text
// (measured again), the property panel and the canvas (rendered again and
// repainted where the annotation was and is), and the list lays its notes
// out again when the note grows a line. A key should show within a few ms. One iteration is one key; every 1,000 keys the note starts empty
// again (untimed).
void BM_TypeIntoNote(benchmark::State& state) {
  Scene scene(ol::bench::makeDesktopImage(1920, 1080), 0);
  ol::vcl::ControlDrag::instance().end(false);
  TEditForm& page = *scene.page;
  page.pAnnotationsForm->show();
  TAnnotationCtrl* note = page.getAnnotationCtrl(scene.dragged);
  note->setFocus();
  auto restart = [&] {
    note->setNoteText(QString());
    QTextCursor end = note->textCursor();
    end.movePosition(QTextCursor::End);
    note->setTextCursor(end);
  };
  restart();
  int typed = 0;
  for (auto _ : state) {
    // A line break every 40 characters, so that the note grows.
    const bool lineBreak = typed % 40 == 39;
    QKeyEvent press(QEvent::KeyPress, lineBreak ? Qt::Key_Return : Qt::Key_A, Qt::NoModifier,
                    lineBreak ? QStringLiteral("\r") : QStringLiteral("a"));
    QCoreApplication::sendEvent(note, &press);
    if (++typed == 1000) {
      state.PauseTiming();
      restart();
      typed = 0;
      state.ResumeTiming();
    }
  }
  state.counters["annotations"] = static_cast<double>(page.vShapes.size());
}
BENCHMARK(BM_TypeIntoNote)->Unit(benchmark::kMillisecond)->Iterations(ol::bench::iterations(1000));

} // namespace
