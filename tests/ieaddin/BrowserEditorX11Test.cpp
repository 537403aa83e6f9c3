// The whole way of a browser capture in one process: a browser window on
// the engine loads the registered band, the band loads the real core beside
// it, and its button captures pages of coloured cells served from
// 127.0.0.1 into the editor. The page the editor then holds is checked cell
// for cell, as it would be saved; a page that grows as it is captured comes
// whole.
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
    // Opens the page, clicks the band's button and gives the picture the
    // editor's new page holds; the page is taken out of the editor again,
    // so that the next capture is its only page.
    const auto capture = [&](const QString& path, const QString& shot) {
      window.navigate(server.url(path), !window.currentPage());
      bool loaded = false;
      QObject::connect(window.currentPage(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
      if (!waitUntil([&] { return loaded; }, 120000)) return QImage();
      QWebEngineView* view = QWebEngineView::forPage(window.currentPage());
      if (!view || !waitUntilShown([&] { return view->grab().toImage(); }, 60000)) return QImage();
      if (!window.pressBandButton() ||
          !waitUntil([] { return _pMainEditor && _pMainEditor->getEditFormCount() == 1; }, 120000))
        return QImage();
      TEditForm* page = _pMainEditor->getEditForm(0);
      EXPECT_TRUE(_pMainEditor->isVisible());
      if (!shot.isEmpty()) saveShot(_pMainEditor, shot);
      std::unique_ptr<TBitmap> picture = page->renderToBitmap();
      const QImage image = picture ? picture->ToImage() : QImage();
      _pMainEditor->removeEditForm(page);
      return image;
    };
    for (const QSize size : {QSize(1280, 6000), QSize(1920, 20000)}) {
      SCOPED_TRACE(size.height());
      const QImage image = capture(QStringLiteral("/grid?w=%1&h=%2").arg(size.width()).arg(size.height()),
                                   size.height() == 6000 ? QStringLiteral("browser-editor") : QString());
      ASSERT_FALSE(image.isNull()) << "no page arrived in the editor";
      EXPECT_EQ(image.size(), size);
      int samples = 0;
      EXPECT_EQ(checkGridCells(image, samples), "");
      EXPECT_GE(samples, 100000);
    }

    // A page of 1,700 rows at the click that its images, loaded as they come
    // into view, make 6,800 rows high: the core's bitmap is asked for again
    // as the page grows, and the editor gets all of it.
    const QImage grown = capture(QStringLiteral("/fluid?h=1700&grow=20"), QString());
    ASSERT_FALSE(grown.isNull()) << "no page arrived in the editor";
    EXPECT_EQ(grown.height(), 6800);
    const QPoint inLastImage(50, 800 + 19 * (255 + 40) + 10);
    const QPoint inFooter(500, 6800 - 50);
    EXPECT_EQ(grown.pixel(inLastImage) | 0xFF000000, qRgb((19 * 41) & 255, 200, 40)) << "the last image";
    EXPECT_EQ(grown.pixel(inFooter) | 0xFF000000, qRgb(0x01, 0x01, 0xFE)) << "the footer";
  }
  CoFreeUnusedLibraries();
  ol::shell::overrideExecutablePath(QString());
}
