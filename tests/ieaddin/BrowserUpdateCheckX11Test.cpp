// "Check for update..." chosen from the band's drop-down menu with the real
// pointer, in a browser window on the engine with the real core, while the
// update server on 127.0.0.1 is down: the user is told, in the real message
// box, that the check could not be made, and the band works again after OK.
#include "base/uFormOptions.h"
#include "hosts/browser/BrowserWindow.h"
#include "platform/com/Com.h"
#include "platform/shell/Process.h"
#include "platform/x11/WindowSystemX11.h"
#include "tests/ieaddin/BandWindow.h"
#include "tests/ieaddin/BrowserPages.h"
#include "tests/ieaddin/Steps.h"
#include "tests/support/MixedSeam.h"
#include "tests/support/PyServer.h"
#include "tests/support/RealInput.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStyleOptionToolButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// A setting of the core's for the test's length; the file (the core's,
// shared by the tests) is left as it was.
class ScopedSetting {
public:
  ScopedSetting(const QString& section, const QString& key, const QString& value)
      : strSection(settingsRoot() + section), strKey(key) {
    TRegistryBased store(strSection);
    bHad = store.pIniFile->ValueExists(strSection, strKey);
    strOld = store.readString(strKey, QString());
    store.writeString(strKey, value);
  }
  ~ScopedSetting() {
    TRegistryBased store(strSection);
    if (bHad)
      store.writeString(strKey, strOld);
    else
      store.pIniFile->DeleteKey(strSection, strKey);
  }

private:
  QString strSection;
  QString strKey;
  QString strOld;
  bool bHad = false;
};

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

QMessageBox* shownBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// Whether the screen shows the window as it draws itself.
bool shownOnScreen(QWidget* window) {
  const QRect r(window->mapToGlobal(QPoint(0, 0)), window->size());
  const QImage screen = ol::x11::WindowSystemX11().grabScreen(Bounds(r.x(), r.y(), r.width(), r.height()));
  const QImage own = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  return !screen.isNull() && screen.size() == own.size() && screen == own;
}

// A port on 127.0.0.1 where nothing listens: the update server is down.
quint16 closedPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

} // namespace

TEST(BrowserUpdateCheck, CheckForUpdateFromTheBandsMenuSaysWhenTheServerCannotBeReached) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_EQ(installAddinFor(dir, QStringLiteral("libOlx.so"), true), "");
  ol::shell::overrideExecutablePath(QStringLiteral("/opt/iexplore/bin/iexplore"));
  const quint16 port = closedPort();
  ASSERT_NE(port, 0);
  // The core's settings of a browser host name the update server.
  selectSettingsFile(hmIE);
  ScopedSetting updateServer(QStringLiteral("\\Updates"), QStringLiteral("strMakerSite"),
                             QStringLiteral("https://127.0.0.1:%1").arg(port));
  PyServer server(QStringLiteral("grid_page.py"), {}, 200);
  ASSERT_TRUE(server.started()) << server.errorText().toStdString();
  BrowserWindow::prepareEngine();
  // The message boxes and the band's menu show for real, as the user meets
  // them; the rest as the test scripts it.
  MixedSeam real(MixedSeam::MessageBoxes | MixedSeam::PopupMenus);
  real.foreseeBox(QStringLiteral("could not check for updates"));
  {
    BrowserWindow window(false);
    QToolButton* button = nullptr;
    QRect arrow;
    ASSERT_TRUE(showGridPageWithBand(window, server, button, arrow));

    // The arrow, then the menu's item, clicked with the real pointer; then
    // the box's OK.
    ASSERT_TRUE(pointerTo(button->mapToGlobal(arrow.center())));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QMenu* menu = nullptr;
    QAction* item = nullptr;
    QMessageBox* box = nullptr;
    Steps steps;
    steps.add(
        "the menu opens", [&] { return (menu = shownMenuWith(QStringLiteral("Check for update..."), &item)); },
        [&] {
          EXPECT_TRUE(pointerTo(menu->mapToGlobal(menu->actionGeometry(item).center())));
          EXPECT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        });
    steps.add(
        "the box says the check could not be made", [&] { return (box = shownBox()) && shownOnScreen(box); },
        [&] {
          EXPECT_EQ(box->windowTitle(), QStringLiteral("Update check failed"));
          EXPECT_EQ(box->text(),
                    QStringLiteral("Vornikap could not check for updates:\nthe update server could not be "
                                   "reached or gave no answer.\nPlease check your Internet connection and try "
                                   "again later."));
          EXPECT_EQ(box->icon(), QMessageBox::Warning);
          EXPECT_FALSE(button->isEnabled()) << "the band waits for the check";
          ol::x11::WindowSystemX11 ws;
          saveScreenShot(ws, QStringLiteral("browser-update-check-failed-x11"));
          QAbstractButton* ok = box->button(QMessageBox::Ok);
          ASSERT_TRUE(ok);
          EXPECT_TRUE(clickOn(ok));
        });
    steps.add("the box goes with OK and the band works again", [&] { return !shownBox() && button->isEnabled(); });
    ASSERT_EQ(steps.run(60000), "");
  }
  CoFreeUnusedLibraries();
  ol::shell::overrideExecutablePath(QString());
}
