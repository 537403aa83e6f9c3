// The standalone program's hot key on a real X server: from "Print Screen"
// pressed through XTest to the editor with the frozen screen's page painted
// on the screen, and from the hot key to the page's PNG file on disk through
// the editor's Save. The program runs in this process as ordlune runs it
// (toolbar, tray window, hot keys, editor), already started and idle before
// each press, over a busy 1920x1080 screen of its own drawing; no sound.
// The key is pressed 400 ms after the editor closed, and, in
// BM_HotKeyAfterLongRestToPage, 6 s after, once the memory it freed has
// gone back to the system.
//
// Run under Xvfb at 1920x1080:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_hotkey_to_page
#include "app/uMainToolbar.h"
#include "app/uProgram.h"
#include "base/uFormOptions.h"
#include "bench/support/ModuleCopy.h"
#include "bench/support/ScreenContent.h"
#include "bench/support/XInput.h"
#include "bench/support/BenchRun.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/win32/Module.h"
#include "platform/x11/WindowSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>

namespace {

using ol::bench::x11::Clock;

// A desktop full of windows, text and pictures under the program: what the
// page then shows.
class Desktop final : public QWidget {
public:
  explicit Desktop(QImage picture)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), picture(std::move(picture)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(0, 0, this->picture.width(), this->picture.height());
  }

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture); }

private:
  QImage picture;
};

// The pointer and keyboard are the X server's; the questions are answered at
// once: the save dialog is confirmed, nothing else is taken.
class BenchUi final : public ol::ui::UiSeam {
public:
  int messageBox(QWidget*, const QString&, const QString&, unsigned) override { return IDNO; }
  // The save dialog is confirmed as it comes.
  int showModal(QWidget* form, const ol::ui::ModalLoop&) override {
    return form->inherits("TSaveWizardMini") ? mrOk : mrNo;
  }
  // Save asks for each file's name: the one it proposes, in the folder.
  ol::ui::FileDialogResult fileDialog(const ol::ui::FileDialogRequest& request) override {
    const QString name = QFileInfo(request.fileName).fileName();
    return {true, {strSaveFolder + QLatin1Char('/') + (name.isEmpty() ? QStringLiteral("capture.png") : name)}, 1};
  }
  short keyState(int virtualKey) override { return ol::ui::realSeam().keyState(virtualKey); }
  QPoint cursorPos() override { return ol::ui::realSeam().cursorPos(); }
  QString strSaveFolder;
};

void spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The program as ordlune starts it, in folders of its own, with the desktop
// behind it. Made once: it stays up between the presses, as a user's does.
struct Program {
  Program() {
    handle = ol::bench::useModuleIn(dir.path());
    if (!handle) return;
    selectSettingsFile(hmStandalone);
    {
      TRegistryBased root(settingsRoot());
      root.writeString(QStringLiteral("cmbShowWelcomeMessage"), QStringLiteral("1"));
      root.writeString(QStringLiteral("chkCheckForOlUpdates"), QStringLiteral("0"));
      root.writeString(QStringLiteral("chkPlayPhotoSound"), QStringLiteral("0"));
      // Saving leaves the folder closed.
      TRegistryBased publish(settingsRoot() + QStringLiteral("\\PublishSettings"));
      publish.writeString(QStringLiteral("chkOpenFolder"), QStringLiteral("0"));
    }
    ui.strSaveFolder = dir.filePath(QStringLiteral("saved"));
    QDir().mkpath(ui.strSaveFolder);
    ol::ui::installSeam(&ui);

    const TSize screen = ol::x11::windowSystem().screenSize();
    desktop = std::make_unique<Desktop>(ol::bench::makeDesktopImage(screen.cx, screen.cy));
    desktop->show();
    toolbar = std::make_unique<TMForm>();
    spin(1500);
    // A row across the middle of the screen, clear of the toolbar at the
    // top right: the editor covers it when it comes up.
    watch = std::make_unique<ol::bench::x11::RowWatch>(screen.cy / 2, 0, screen.cx * 3 / 4);
    ok = _pProgram && _pMainEditor && watch->ok();
  }
  // Back to the idle program: no page, no editor, the toolbar up, for
  // `idleMs`.
  void rest(int idleMs) {
    _pMainEditor->closeAllEditForms();
    _pProgram->closeEditor();
    spin(idleMs);
  }
  size_t pages() const { return _pMainEditor->vectEditForms.size(); }

  // The home and XDG folders main made.
  const QDir dir{QFile::decodeName(qgetenv("HOME"))};
  void* handle = nullptr;
  BenchUi ui;
  std::unique_ptr<Desktop> desktop;
  std::unique_ptr<TMForm> toolbar;
  std::unique_ptr<ol::bench::x11::RowWatch> watch;
  bool ok = false;
};

Program& program() {
  static Program* p = new Program; // left to the end of the process
  return *p;
}

// Whether the page's canvas on the screen shows the captured picture there
// (a patch near its top-left corner).
bool pageIsOnScreen(TEditForm* page) {
  if (!page || !page->pImageBmp) return false;
  const TPoint offset = page->getCanvasOffset();
  const QPoint corner = page->pbScreen->mapToGlobal(QPoint(offset.x, offset.y));
  const QImage shown = ol::x11::windowSystem().grabScreen(Bounds(corner.x(), corner.y(), 64, 64));
  const QImage captured = page->pImageBmp->Image().copy(0, 0, 64, 64).convertToFormat(QImage::Format_RGB32);
  return !shown.isNull() && shown == captured;
}

double seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A short rest between presses, and one long enough for the memory the
// editor freed to have gone back to the system (some seconds after it
// closes), so that the next capture has it faulted in anew.
constexpr int kShortRestMs = 400;
constexpr int kLongRestMs = 6000;

// The program at rest, then "Print Screen" pressed (the row watched from
// just before); false, with the benchmark told why, when either fails.
bool pressPrintScreen(benchmark::State& state, Program& p, Clock::time_point& pressed, int restMs = kShortRestMs) {
  if (!p.ok) {
    state.SkipWithError("the program did not start on the X server");
    return false;
  }
  p.rest(restMs);
  p.watch->arm();
  if (!ol::bench::x11::pressKey("Print", pressed)) {
    state.SkipWithError("no XTest");
    return false;
  }
  return true;
}

// From the key to the page on the screen, after a rest of `restMs`.
void hotKeyToPage(benchmark::State& state, int restMs) {
  Program& p = program();
  for (auto _ : state) {
    Clock::time_point pressed, painted;
    if (!pressPrintScreen(state, p, pressed, restMs)) return;
    QElapsedTimer limit;
    limit.start();
    while (!p.watch->changed(painted) && limit.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    p.watch->disarm();
    if (limit.elapsed() >= 10000 || p.pages() != 1 || !_pMainEditor->isVisible()) {
      state.SkipWithError("no page came up");
      return;
    }
    state.SetIterationTime(seconds(pressed, painted));
    if (!pageIsOnScreen(_pMainEditor->getCurrentEditForm())) {
      state.SkipWithError("what came up is not the page of the screen");
      return;
    }
  }
}
void BM_HotKeyToPageOnScreen(benchmark::State& state) { hotKeyToPage(state, kShortRestMs); }
BENCHMARK(BM_HotKeyToPageOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(ol::bench::repetitions(10));

// The same after the long rest.
void BM_HotKeyAfterLongRestToPage(benchmark::State& state) { hotKeyToPage(state, kLongRestMs); }
BENCHMARK(BM_HotKeyAfterLongRestToPage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(ol::bench::repetitions(10));

void BM_HotKeyToPngFileThroughSave(benchmark::State& state) {
  Program& p = program();
  for (auto _ : state) {
    QDir saved(p.ui.strSaveFolder);
    for (const QString& f : saved.entryList(QDir::Files))
      saved.remove(f);
    Clock::time_point pressed;
    if (!pressPrintScreen(state, p, pressed)) return;
    p.watch->disarm();
    QElapsedTimer limit;
    limit.start();
    while (p.pages() != 1 && limit.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // The user's click on Save, at once.
    _pMainEditor->btnPublish->Click();
    const Clock::time_point written = Clock::now();
    const QStringList files = saved.entryList({QStringLiteral("*.png")}, QDir::Files);
    if (files.size() != 1 || QFileInfo(saved.filePath(files.first())).size() == 0) {
      state.SkipWithError("no PNG file was saved");
      return;
    }
    state.SetIterationTime(seconds(pressed, written));
  }
}
BENCHMARK(BM_HotKeyToPngFileThroughSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(ol::bench::repetitions(5));

} // namespace

// On the X server, with folders of its own for the user's files.
bool olBenchOnX11() { return true; }
