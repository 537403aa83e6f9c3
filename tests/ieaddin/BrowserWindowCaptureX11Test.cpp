// "Capture Browser window and..." chosen from the band's drop-down menu
// with the real pointer, in a browser window on the engine with the real
// core: the editor gets the browser window as it shows once the menu has
// gone, cell for cell, without the menu and without the pointer that chose
// the command.
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "hosts/browser/BrowserWindow.h"
#include "platform/com/Com.h"
#include "platform/shell/Process.h"
#include "platform/x11/WindowSystemX11.h"
#include "tests/ieaddin/BandWindow.h"
#include "tests/ieaddin/BrowserPages.h"
#include "tests/ieaddin/Steps.h"
#include "tests/support/PyServer.h"
#include "tests/support/RealInput.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/GoneWindowManager.h"
#include "tests/support/SoundRecorder.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WindowManager.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <memory>

using namespace ol::test;

namespace {

// The shown menu with an item of this text, and the item.
QMenu* shownMenuWith(const QString& text, QAction** item) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* menu = qobject_cast<QMenu*>(w);
    if (!menu || !menu->isVisible()) continue;
    for (QAction* action : menu->actions())
      if (action->text() == text) {
        *item = action;
        return menu;
      }
  }
  return nullptr;
}

// The middle of a menu's item on the screen.
QPoint middleOf(QMenu* menu, QAction* item) { return menu->mapToGlobal(menu->actionGeometry(item).center()); }

// The browser window with a served page, its band's menu opened with the
// real pointer and "Capture Browser window and..." -> "Edit..." clicked: the
// editor's page is the window as it draws itself. The pictures are saved
// under `shots`.
void captureTheWindowThroughTheMenu(const QString& shots) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_EQ(installAddinFor(dir, QStringLiteral("libOlx.so"), true), "");
  ol::shell::overrideExecutablePath(QStringLiteral("/opt/iexplore/bin/iexplore"));
  SoundRecorder sounds;
  PyServer server(QStringLiteral("grid_page.py"), {}, 200);
  ASSERT_TRUE(server.started()) << server.errorText().toStdString();
  BrowserWindow::prepareEngine();
  {
    BrowserWindow window(false);
    QToolButton* button = nullptr;
    QRect arrow;
    ASSERT_TRUE(showGridPageWithBand(window, server, button, arrow));

    // The band's menu as it shows on the screen, where the band puts it.
    ui().onPopupMenu([](QMenu* menu) { return menu->exec(ui().calls().back().at); });
    // The arrow, then the sub-menu's item over the page, clicked there.
    ASSERT_TRUE(pointerTo(button->mapToGlobal(arrow.center())));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QMenu* menu = nullptr;
    QAction* item = nullptr;
    Steps steps;
    steps.add(
        "the menu opens",
        [&] { return (menu = shownMenuWith(QStringLiteral("Capture Browser window and..."), &item)); },
        [&] { EXPECT_TRUE(pointerTo(middleOf(menu, item))); });
    steps.add(
        "its sub-menu opens", [&] { return (menu = shownMenuWith(QStringLiteral("Edit..."), &item)); },
        [&] {
          EXPECT_TRUE(pointerTo(middleOf(menu, item)));
          EXPECT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        });
    steps.add("the capture reaches the editor", [] { return _pMainEditor && _pMainEditor->getEditFormCount() == 1; });
    ASSERT_EQ(steps.run(60000), "");

    TEditForm* page = _pMainEditor->getEditForm(0);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->vShapes.empty()) << "the pointer went in as an annotation";
    std::unique_ptr<TBitmap> picture = page->renderToBitmap();
    ASSERT_TRUE(picture);
    const QImage captured = picture->ToImage().convertToFormat(QImage::Format_RGB32);
    picture.reset();
    // The window as it draws itself, where it lies in the capture (inside
    // the window manager's frame, where there is one).
    const QImage own = window.screenshot().convertToFormat(QImage::Format_RGB32);
    const QRect frame = window.frameGeometry();
    const QPoint inFrame = window.geometry().topLeft() - frame.topLeft();
    EXPECT_EQ(captured.size(), frame.size());
    QImage shown = captured.copy(QRect(inFrame, own.size()));
    QImage marked = own;
    int wrong = 0;
    for (int y = 0; y < own.height(); ++y)
      for (int x = 0; x < own.width(); ++x)
        if (shown.pixel(x, y) != own.pixel(x, y)) {
          ++wrong;
          marked.setPixel(x, y, qRgb(255, 0, 0));
        }
    captured.save(testOutputPath(shots + QStringLiteral("-capture.png")));
    own.save(testOutputPath(shots + QStringLiteral("-own.png")));
    marked.save(testOutputPath(shots + QStringLiteral("-diff.png")));
    EXPECT_EQ(wrong, 0) << "pixels differ from the window's own picture";
    _pMainEditor->removeEditForm(page);
  }
  CoFreeUnusedLibraries();
  ol::shell::overrideExecutablePath(QString());
}

} // namespace

TEST(BrowserWindowCapture, TheMenusCommandCapturesTheWindowWithoutTheMenuAndThePointer) {
  captureTheWindowThroughTheMenu(QStringLiteral("browser-window"));
}

// A window manager ran on the display and has gone, leaving its last
// active window named on the root (the server keeps it while any client,
// a session bus's launcher among them, stays connected): the capture is
// still the browser's window, not the whole screen.
TEST(BrowserWindowCapture, TheMenusCommandCapturesTheWindowAfterAWindowManagerHasGone) {
  if (WindowManager::present()) GTEST_SKIP() << "a window manager runs: none can have gone";
  const GoneWindowManager left(GoneWindowManager::Active::Gone);
  ASSERT_TRUE(left.staged());
  captureTheWindowThroughTheMenu(QStringLiteral("browser-window-after-manager"));
}
