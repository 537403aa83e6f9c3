// The whole way of a browser capture in one process: a browser window on
// the engine loads the registered band, the band loads the real core beside
// it, and its button captures pages of coloured cells served from
// 127.0.0.1 into the editor. The page the editor then holds is checked cell
// for cell, as it would be saved.
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "hosts/browser/BrowserWindow.h"
#include "platform/com/Com.h"
#include "platform/shell/Process.h"
#include "tests/ieaddin/BrowserPages.h"
#include "tests/support/PyServer.h"
#include "tests/support/Shots.h"
#include "tests/support/SoundRecorder.h"
#include "tests/support/TestUtil.h"

#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <memory>

using namespace ol::test;

TEST(BrowserToEditor, TheBandsButtonPutsWholeServedPagesIntoTheEditorCellForCell) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The core beside the add-in is this program's own: the editor the capture
  // lands in is the one the test reads.
  ASSERT_EQ(installAddinFor(dir, QStringLiteral("libOlx.so"), true), "");
  // The core runs in a browser by the program's name.
  ol::shell::overrideExecutablePath(QStringLiteral("/opt/iexplore/bin/iexplore"));
  SoundRecorder sounds;

  PyServer server(QStringLiteral("grid_page.py"), {}, 200);
  ASSERT_TRUE(server.started()) << server.errorText().toStdString();
  BrowserWindow::prepareEngine();
  {
    BrowserWindow window(false);
    window.resize(1100, 800);
    window.show();
    window.loadRegisteredBands();
    ASSERT_EQ(window.bandWindows().size(), 1u);
    for (const QSize size : {QSize(1280, 6000), QSize(1920, 20000)}) {
      SCOPED_TRACE(size.height());
      window.navigate(server.url(QStringLiteral("/grid?w=%1&h=%2").arg(size.width()).arg(size.height())),
                      !window.currentPage());
      bool loaded = false;
      QObject::connect(window.currentPage(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
      ASSERT_TRUE(waitUntil([&] { return loaded; }, 120000)) << "the page did not load";
      QWebEngineView* view = QWebEngineView::forPage(window.currentPage());
      ASSERT_TRUE(view && waitUntilShown([&] { return view->grab().toImage(); }, 60000)) << "the page did not show";

      ASSERT_TRUE(window.pressBandButton());
      ASSERT_TRUE(waitUntil([] { return _pMainEditor && _pMainEditor->getEditFormCount() == 1; }, 120000))
          << "no page arrived in the editor";
      TEditForm* page = _pMainEditor->getEditForm(0);
      ASSERT_TRUE(page);
      EXPECT_TRUE(_pMainEditor->isVisible());
      if (size.height() == 6000) saveShot(_pMainEditor, QStringLiteral("browser-editor"));
      std::unique_ptr<TBitmap> picture = page->renderToBitmap();
      ASSERT_TRUE(picture);
      const QImage image = picture->ToImage();
      picture.reset();
      EXPECT_EQ(image.size(), size);
      int samples = 0;
      EXPECT_EQ(checkGridCells(image, samples), "");
      EXPECT_GE(samples, 100000);
      // One page at a time: the next capture is the editor's only page.
      _pMainEditor->removeEditForm(page);
    }
  }
  CoFreeUnusedLibraries();
  ol::shell::overrideExecutablePath(QString());
}
