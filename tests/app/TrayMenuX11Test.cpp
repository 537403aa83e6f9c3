// The tray menu and what it shows, on a real X server (with or without a
// window manager), the toolbar made in this process and the windows shown
// for real, worked with the real pointer (XTest through xdotool):
// "Display program Toolbar" changed in the options shows or hides the
// toolbar once OK is pressed, the tray menu's tick says what the option
// says, and the tray's item then takes the toolbar the other way; the
// region sub-menu's side bar shows no piece of the program's name.
#include "app/uMainToolbar.h"
#include "app/uProgram.h"
#include "app/uToolbarIcon.h"
#include "base/uVornikapOptions.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/Registry.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/FakeTray.h"
#include "tests/support/RealInput.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"

#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

class TrayMenuOnX11 : public QuietStandaloneTest {
protected:
  void SetUp() override {
    QuietStandaloneTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  }
  void TearDown() override {
    form.reset();
    QuietStandaloneTest::TearDown();
  }

  // The toolbar shows, expanded or collapsed into its logo.
  bool toolbarShows() const { return form && (form->isVisible() || (_pToolbarIcon && _pToolbarIcon->isVisible())); }
  // The tray menu's items as the user finds them when opening it (a
  // checked item ends in "(x)"); the menu, shown for real, saved as `shot`.
  QStringList trayMenu(const QString& shot) {
    ui().onPopupMenu([shot](QMenu* menu) {
      menu->popup(QPoint(200, 200));
      if (QTest::qWaitForWindowExposed(menu)) saveShot(settledScreen(menu->geometry()), shot);
      menu->hide();
      return nullptr;
    });
    if (!tray.activate(kTrayIconId, ol::ui::TrayEvent::ContextMenu)) return {};
    return ui().calls().back().items;
  }
  // The options, chosen in the tray menu and shown for real: the user
  // clicks "Display program Toolbar", then OK.
  void switchInTheOptions(bool expectedAfter) {
    bool clicked = false;
    ui().onModal(QStringLiteral("TVornikapOptions"), [&clicked, expectedAfter](QWidget* w) {
      auto* options = static_cast<TVornikapOptions*>(w);
      options->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(options));
      TCheckBox* box = options->chkShowToolbar;
      EXPECT_TRUE(box->isVisible());
      EXPECT_TRUE(clickOn(box, QPoint(7, box->height() / 2)));
      clicked = waitUntil([&] { return box->isChecked() == expectedAfter; }, 5000);
      saveShot(settledScreen(options->frameGeometry()), QStringLiteral("toolbar-option-switched"));
      EXPECT_TRUE(clickOn(options->btnOK));
      EXPECT_TRUE(waitUntil([&] { return options->ModalResult() == mrOk; }, 5000)) << "OK was not taken";
      options->hide();
      return options->ModalResult();
    });
    ui().choosePopupItem(QStringLiteral("Options..."));
    ASSERT_TRUE(tray.activate(kTrayIconId, ol::ui::TrayEvent::ContextMenu));
    ASSERT_TRUE(clicked) << "the click on the option was not taken";
  }

  // Starts with the option as given, switches it in the options, then with
  // the tray's item.
  void switchTheOptionAndBack(bool startsOn) {
    TRegistryBased(settingsRoot()).writeInteger(QStringLiteral("chkShowToolbar"), startsOn ? 1 : 0);
    form = std::make_unique<TMForm>();
    ASSERT_NE(_pProgram, nullptr);
    const QString tick = QStringLiteral("Display program Toolbar (x)");
    ASSERT_EQ(toolbarShows(), startsOn);
    ASSERT_EQ(trayMenu(QStringLiteral("toolbar-option-tray-before")).contains(tick), startsOn);

    switchInTheOptions(!startsOn);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(storedValue(settingsRoot(), QStringLiteral("chkShowToolbar")), QString::fromLatin1(startsOn ? "0" : "1"));
    EXPECT_TRUE(waitUntil([&] { return toolbarShows() == !startsOn; }, 5000))
        << (startsOn ? "the toolbar stays after OK" : "no toolbar after OK");
    if (!startsOn) {
      QWidget* shown = form->isVisible() ? static_cast<QWidget*>(form.get()) : _pToolbarIcon;
      EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
      saveShot(settledScreen(shown->frameGeometry()), QStringLiteral("toolbar-option-shown"));
    }
    EXPECT_EQ(trayMenu(QStringLiteral("toolbar-option-tray-after")).contains(tick), !startsOn)
        << "the tray's tick says otherwise than the option";

    // The tray's item goes from what the tick shows.
    ui().choosePopupItem(QStringLiteral("Display program Toolbar"));
    ASSERT_TRUE(tray.activate(kTrayIconId, ol::ui::TrayEvent::ContextMenu));
    EXPECT_TRUE(waitUntil([&] { return toolbarShows() == startsOn; }, 5000));
    EXPECT_EQ(_OptionsHolder->chkShowToolbar->Checked(), startsOn);
    EXPECT_EQ(trayMenu(QStringLiteral("toolbar-option-tray-back")).contains(tick), startsOn);
  }

  FakeTray tray;
  std::unique_ptr<TMForm> form;
};

} // namespace

TEST_F(TrayMenuOnX11, SwitchedOffInTheOptionsTheToolbarGoesAtOKAndTheTrayTickFollows) { switchTheOptionAndBack(true); }

TEST_F(TrayMenuOnX11, SwitchedOnInTheOptionsTheToolbarComesAtOKAndTheTrayTickFollows) { switchTheOptionAndBack(false); }

// The bar at the left of a menu: its pixels near white above the lens at
// its foot (the lens and its glint take the lowest 26 rows), where only the
// name is drawn in white.
int namePixels(const QImage& menu) {
  int n = 0;
  for (int y = 0; y < menu.height() - 26; ++y)
    for (int x = 0; x < 20; ++x) {
      const QColor c = menu.pixelColor(x, y);
      n += c.red() > 190 && c.green() > 190 && c.blue() > 190;
    }
  return n;
}

// The tray menu shows the name in its side bar; its region sub-menu, too
// short for all of it, shows the lens alone rather than the name's first
// letters.
TEST_F(TrayMenuOnX11, TheRegionSubMenuShowsTheLensNotAPieceOfTheName) {
  // No toolbar collapsing into its logo meanwhile (its windows would take
  // the menu's place in front).
  TRegistryBased(settingsRoot()).writeInteger(QStringLiteral("chkShowToolbar"), 0);
  form = std::make_unique<TMForm>();
  QImage main, region;
  ui().onPopupMenu([&](QMenu* menu) {
    menu->popup(QPoint(300, 200));
    if (!QTest::qWaitForWindowExposed(menu)) return static_cast<QAction*>(nullptr);
    main = settledScreen(menu->geometry());
    // The user opens the sub-menu: the pointer rests on its item.
    const QPoint item = menu->mapToGlobal(menu->actionGeometry(form->Capture1->action()).center());
    for (int dx : {-30, 0})
      EXPECT_TRUE(pointerTo(QPoint(item.x() + dx, item.y())));
    QMenu* sub = form->Capture1->subMenu();
    if (waitUntil([&] { return sub->isVisible(); }, 5000) && QTest::qWaitForWindowExposed(sub)) {
      // Painted: its items' white shows (a window manager maps it first).
      waitUntil(
          [&] {
            region = settledScreen(sub->geometry());
            return region.pixelColor(region.width() - 10, region.height() / 2).lightness() > 200;
          },
          5000);
      saveShot(settledScreen(menu->geometry() | sub->geometry()), QStringLiteral("tray-menu-region-x11"));
    }
    menu->hide();
    return static_cast<QAction*>(nullptr);
  });
  ASSERT_TRUE(tray.activate(kTrayIconId, ol::ui::TrayEvent::ContextMenu));
  ASSERT_FALSE(main.isNull()) << "the tray menu did not show";
  ASSERT_FALSE(region.isNull()) << "the region sub-menu did not open";
  saveShot(main, QStringLiteral("tray-menu-x11"));
  EXPECT_GT(namePixels(main), 30) << "the tray menu's bar shows the name";
  EXPECT_LT(region.height(), form->imgBar.height());
  EXPECT_EQ(namePixels(region), 0) << "a piece of the name in the sub-menu's bar";
  // Its lens at the foot, as the tray menu's.
  const QRect regionLens(0, region.height() - 22, 20, 18), mainLens(0, main.height() - 22, 20, 18);
  EXPECT_EQ(region.copy(regionLens), main.copy(mainLens)) << "the lens at the sub-menu's foot";
}
