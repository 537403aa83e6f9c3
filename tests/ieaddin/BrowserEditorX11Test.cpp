// The whole way of a browser capture in one process: a browser window on
// the engine loads the registered band, the band loads the real core beside
// it, and its button captures a page of coloured cells served from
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
#include <gtest/gtest.h>

#include <memory>

using namespace ol::test;

TEST(BrowserToEditor, TheBandsButtonPutsTheWholeServedPageIntoTheEditorCellForCell) {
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
    window.navigate(server.url(QStringLiteral("/grid?w=1280&h=6000")), true);
    bool loaded = false;
    QObject::connect(window.currentPage(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 120000)) << "the page did not load";

    ASSERT_TRUE(window.pressBandButton());
    ASSERT_TRUE(waitUntil([] { return _pMainEditor && _pMainEditor->getEditFormCount() == 1; }, 120000))
        << "no page arrived in the editor";
    TEditForm* page = _pMainEditor->getEditForm(0);
    ASSERT_TRUE(page);
    EXPECT_TRUE(_pMainEditor->isVisible());
    std::unique_ptr<TBitmap> picture = page->renderToBitmap();
    ASSERT_TRUE(picture);
    const QImage image = picture->ToImage();
    EXPECT_EQ(image.size(), QSize(1280, 6000));
    int samples = 0;
    EXPECT_EQ(checkGridCells(image, samples), "");
    EXPECT_GE(samples, 100000);
    saveShot(_pMainEditor, QStringLiteral("browser-editor"));
  }
  CoFreeUnusedLibraries();
  ol::shell::overrideExecutablePath(QString());
}
