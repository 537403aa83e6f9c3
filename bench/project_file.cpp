// Saving and opening a project of 20 pages of 1920x1080 with 20 annotations
// each, against the time of encoding the same 20 annotated PNGs alone (what
// saving cannot do without). Target: saving at most 1.2 times the encoding.
// The program runs whole, its settings in a temporary folder.
#include "annotation/uShapes.h"
#include "app/uDLLMain.h"
#include "app/uProgram.h"
#include "base/uFormOptions.h"
#include "bench/support/ModuleCopy.h"
#include "bench/support/PageSeams.h"
#include "bench/support/ScreenContent.h"
#include "bench/support/BenchRun.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "output/uSaver.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Streams.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPages = 20;
constexpr int kAnnotations = 20;

using ol::bench::QuietUi;

struct Program {
  Program() {
    qputenv("HOME", QFile::encodeName(dir.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    ol::ui::installSeam(&ui);
    // The standalone program keeps its settings beside its module.
    ol::bench::useModuleIn(dir.path());
    selectSettingsFile(hmStandalone);
    ensureProgram();
    // The program object put its own assertion target in place.
    ol::bench::watchAssertions();
    const QImage desktop = ol::bench::makeDesktopImage(1920, 1080);
    for (int p = 0; p < kPages; ++p) {
      auto bitmap = std::make_unique<TBitmap>();
      bitmap->AssignImage(desktop);
      TEditForm* page = _pProgram->captureToEditor(QStringLiteral("capture %1").arg(p), nullptr, std::move(bitmap),
                                                   QString(), QString(), false);
      for (int a = 0; a < kAnnotations; ++a) {
        TAnnotationSettings s;
        page->setDefaultAnnotationSettings(s);
        const int x = 40 + (a % 5) * 360, y = 40 + (a / 5) * 250;
        s.shape.bVisible = true;
        s.shape.rect = TRect(x, y, x + 300, y + 180);
        s.text.bVisible = a % 2 == 0;
        s.text.rect = TRect(x + 20, y + 20, x + 280, y + 80);
        page->addShape(&s, std::make_unique<TQKShape>(page));
      }
    }
    project = dir.filePath(QStringLiteral("bench.qlp"));
  }
  QTemporaryDir dir;
  QuietUi ui;
  QString project;
};

// Made once and left to the end of the process (it outlives the benchmarks
// but not the application object, which the main owns).
Program& program() {
  static Program* p = new Program;
  return *p;
}

void EncodeTwentyAnnotatedPngs(benchmark::State& state) {
  program();
  qint64 bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (TEditForm* page : _pMainEditor->vectEditForms) {
      TMemoryStream png;
      page->savePNG(&png);
      bytes += png.Size();
    }
  }
  state.counters["png_bytes"] = double(bytes);
}

void SaveProjectOfTwentyPages(benchmark::State& state) {
  Program& p = program();
  for (auto _ : state) {
    TSaver saver(_pMainEditor, omProject);
    saver.dlgSaveProjectAs.FileName = p.project;
    if (!saver.execute()) state.SkipWithError("the project was not saved");
  }
  state.counters["file_bytes"] = double(QFileInfo(p.project).size());
}

void OpenProjectOfTwentyPages(benchmark::State& state) {
  Program& p = program();
  if (!QFileInfo::exists(p.project)) {
    TSaver saver(_pMainEditor, omProject);
    saver.dlgSaveProjectAs.FileName = p.project;
    saver.execute();
  }
  const size_t before = _pMainEditor->vectEditForms.size();
  for (auto _ : state) {
    if (!_pProgram->openProject(p.project, true)) state.SkipWithError("the project did not open");
    state.PauseTiming();
    while (_pMainEditor->vectEditForms.size() > before) {
      _pMainEditor->activateEditForm(_pMainEditor->vectEditForms.back(), false);
      _pMainEditor->deleteCurrentEditForm();
    }
    state.ResumeTiming();
  }
}

} // namespace

BENCHMARK(EncodeTwentyAnnotatedPngs)->Unit(benchmark::kMillisecond)->MinTime(ol::bench::minTime(2.0));
BENCHMARK(SaveProjectOfTwentyPages)->Unit(benchmark::kMillisecond)->MinTime(ol::bench::minTime(2.0));
BENCHMARK(OpenProjectOfTwentyPages)->Unit(benchmark::kMillisecond)->MinTime(ol::bench::minTime(2.0));
