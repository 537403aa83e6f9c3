// What the editor's tests on a real X server share: the annotation chunks
// registered as the program registers them at start-up, the standalone
// settings with a live options form, and the editor window shown with one
// page of a plain colour.
#pragma once
#include "annotation/uPNGChunk.h"
#include "base/uFormOptions.h"
#include "base/uVornikapOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/Graphics.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace ol::test {

// A bitmap of w x h in one colour.
inline std::unique_ptr<TBitmap> plainBitmap(int w, int h, QRgb colour) {
  auto b = std::make_unique<TBitmap>();
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  b->AssignImage(image);
  return b;
}

class LiveEditorTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    RegisterChunk<TChunkqKIn>();
    RegisterChunk<TChunkqKPn>();
    selectSettingsFile(hmStandalone);
    options = std::make_unique<TVornikapOptions>(nullptr);
    setLiveOptionsForm(options.get());
  }
  void TearDown() override {
    closeEditor();
    setLiveOptionsForm(nullptr);
    options.reset();
  }
  void closeEditor() {
    if (editor) editor->hide();
    editor.reset();
  }

  // The editor window, at the screen's top left with the size given, with
  // one page of `picture` named `name`, current and shown; null when the
  // window does not show.
  TEditForm* shownPage(std::unique_ptr<TBitmap> picture, const QString& name, QSize window) {
    editor = std::make_unique<TMainEditor>();
    auto* page = new TEditForm(nullptr, editor.get(), nullptr, std::move(picture));
    page->startEditing(false, false);
    editor->addEditForm(page, name);
    editor->activateEditForm(page, false);
    editor->setupToolbar();
    editor->SetWindowState(wsNormal);
    editor->setGeometry(0, 0, window.width(), window.height());
    editor->show();
    return QTest::qWaitForWindowExposed(editor.get(), 10000) ? page : nullptr;
  }

  // Screen point of an image point of the page, which must be in view.
  static QPoint onScreen(TEditForm& page, TPoint p) {
    const TPoint o = page.getCanvasOffset();
    return page.pbScreen->mapToGlobal(QPoint(p.x + o.x, p.y + o.y));
  }

  std::unique_ptr<TVornikapOptions> options;
  std::unique_ptr<TMainEditor> editor;
};

} // namespace ol::test
