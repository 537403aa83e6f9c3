// The whole program inside a benchmark, as a browser host runs it: the core's
// module a copy of a stand-in library in a folder of the benchmark's own (so
// its settings file lies there), the user's folders private, no update check,
// every question answered at once. Captures come in as a host hands them
// over (TProgram::acceptCapture with a bitmap), and the editor window is a
// real one on the offscreen platform.
#pragma once
#include "app/uDLLMain.h"
#include "app/uProgram.h"
#include "base/uFormOptions.h"
#include "bench/support/BenchRun.h"
#include "bench/support/ModuleCopy.h"
#include "bench/support/PageSeams.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "editor/uThumbnails.h"
#include "platform/shell/Process.h"
#include "platform/vcl/Graphics.h"
#include "platform/win32/Module.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace ol::bench {

class BenchProgram {
public:
  BenchProgram() {
    privateUserFolders(dir.path());
    handle = useModuleIn(dir.path());
    if (!handle) return;
    ol::shell::overrideExecutablePath(QStringLiteral("/usr/lib/firefox/firefox"));
    selectSettingsFile(hmFirefox);
    {
      TRegistryBased updates(settingsRoot() + QStringLiteral("\\Updates"));
      updates.writeString(QStringLiteral("strMakerSite"), QStringLiteral("https://127.0.0.1:9"));
      TRegistryBased root(settingsRoot());
      root.writeString(QStringLiteral("chkPerformUpdateCheck"), QStringLiteral("0"));
    }
    ol::ui::installSeam(&ui);
    ok = ensureProgram() && _pMainEditor;
    // The program object put its own assertion target in place.
    watchAssertions();
  }
  ~BenchProgram() {
    if (ok) shutdownCore();
    ol::ui::installSeam(nullptr);
    ol::shell::overrideExecutablePath(QString());
  }

  // A capture handed over by the host and shown in the editor (action 0).
  static void capture(std::unique_ptr<TBitmap> bitmap) {
    _pProgram->acceptCapture(QStringLiteral("https://example.org/a/long/page"), QStringLiteral("A long page"), nullptr,
                             std::move(bitmap), 0, 0, 0);
  }
  // Every pending event handled: the editor and its page are painted.
  static void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  // Waits for every thumbnail job and lets the editor's timer collect them.
  static void collectThumbnails() {
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 60000) {
      bool running = false;
      for (const auto& job : _pMainEditor->vThumbCreators)
        running = running || !job->finished();
      _pMainEditor->tmrUpdateThumbnailsTimer(nullptr);
      if (!running && _pMainEditor->vThumbCreators.empty()) return;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }
  // Back to the idle program: no page, the editor closed.
  static void rest() {
    collectThumbnails();
    _pMainEditor->closeAllEditForms();
    _pProgram->closeEditor();
    settle();
  }
  size_t pages() const { return _pMainEditor->vectEditForms.size(); }

  QTemporaryDir dir;
  void* handle = nullptr;
  QuietUi ui;
  bool ok = false;
};

// A bitmap as a host hands it over, made of the picture's pixels.
inline std::unique_ptr<TBitmap> bitmapOf(const QImage& picture) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->AssignImage(picture.copy());
  return bitmap;
}

} // namespace ol::bench
