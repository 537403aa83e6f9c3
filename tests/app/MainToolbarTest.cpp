// The standalone toolbar: making and destroying it with the program, its
// layout, collapsing into the logo and expanding on the test clock, its
// placement, the tray icon and menu through the tray and UI seams, the
// global hot keys through the fake window system, the captures it starts,
// and the other instances' messages.
#include "annotation/uStylePicker.h"
#include "app/uMainToolbar.h"
#include "app/uProgram.h"
#include "app/uToolbarIcon.h"
#include "base/uMiscUtils.h"
#include "base/uPromptDialog.h"
#include "base/uVornikapOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Tray.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ControlDrag.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/Ipc.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/ControlDrags.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/FakeTray.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace ol::test;

namespace {

const HWND kWorkWindow = hwndFromId(0x4400001);

class Toolbar : public QuietStandaloneTest {
protected:
  void SetUp() override {
    QuietStandaloneTest::SetUp();
    ws.screen = {1600, 1000};
    FakeWindowSystem::Window work;
    work.handle = kWorkWindow;
    work.rect = Bounds(100, 100, 500, 400);
    ws.windows.push_back(work);
  }
  void TearDown() override {
    form.reset();
    QuietStandaloneTest::TearDown();
  }
  TMForm* make() {
    form = std::make_unique<TMForm>();
    return form.get();
  }
  size_t pages() const { return _pMainEditor ? _pMainEditor->vectEditForms.size() : 0; }
  // Puts the cursor outside the toolbar and lets the hide timer run out.
  void leaveToolbar() {
    ui().setCursor(QPoint(5, 900));
    clock.advance(400);
  }

  FakeWindowSystem ws;
  FakeTray tray;
  FakeTimers clock;
  std::unique_ptr<TMForm> form;
};

struct Placement {
  QPoint topLeft;
  int width;
};

} // namespace

// ---------------------------------------------------------------- making and destroying

TEST_F(Toolbar, MakingItStartsTheProgramWithTrayIconHotKeysAndTheToolbarAtTheRightOfTheScreen) {
  TMForm* f = make();
  ASSERT_NE(_pProgram, nullptr);
  EXPECT_EQ(_pProgram->pMainToolbar, f);
  ASSERT_EQ(tray.icons.count(kTrayIconId), 1u);
  EXPECT_EQ(tray.icons[kTrayIconId].tip, QStringLiteral("Ordelune"));
  EXPECT_FALSE(tray.icons[kTrayIconId].icon.isNull());

  // The four default keys, on the tray window.
  std::vector<std::tuple<int, unsigned, unsigned>> keys;
  for (const auto& k : ws.hotKeys) {
    EXPECT_EQ(k.window, hwndOf(f->pTrayForm.get()));
    keys.emplace_back(k.id, k.modifiers, k.virtualKey);
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::tuple<int, unsigned, unsigned>>{{hotCreateOlId, 0u, VK_SNAPSHOT},
                                                                    {hotContinueEditingId, MOD_CONTROL, 'D'},
                                                                    {hotCaptureTopWindowId, MOD_SHIFT, VK_SNAPSHOT},
                                                                    {hotSilentCaptureId, MOD_CONTROL, VK_SNAPSHOT}}));
  EXPECT_EQ(f->nToolbarState, 2);
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->bToolbarDisplayed);
  EXPECT_TRUE(f->mnuDisplayToolbar->Checked());
  // Placed before it was shown: the width without a frame.
  EXPECT_EQ(f->Left(), 1600 - f->width() - 20);
  EXPECT_EQ(f->Top(), 50);
  EXPECT_EQ(f->Caption(), QStringLiteral(" Ordelune"));
  EXPECT_TRUE(clock.running(f->tmrHideToolbar));
  EXPECT_FALSE(clock.running(f->tmrUpdateCheck));
  EXPECT_TRUE(ui().calls().empty()) << "the welcome was seen before";
}

TEST_F(Toolbar, TheProgramIsOutOfReachWhileItShutsDownAndEverythingElseGoesWithTheWindow) {
  TMForm* f = make();
  HWND trayWindow = hwndOf(f->pTrayForm.get());
  // While the program shuts down (its editor goes first), a timer of the
  // toolbar ticks: it must find no program to act on.
  TProgram* seenDuringShutdown = reinterpret_cast<TProgram*>(1);
  QObject::connect(_pMainEditor, &QObject::destroyed, [&] {
    seenDuringShutdown = _pProgram;
    f->mnuOptions->SetEnabled(true);
    f->tmrDelay->tick();
    f->mnuAnnotateClick(nullptr);
  });
  f->move(700, 200);
  form.reset();
  EXPECT_EQ(seenDuringShutdown, nullptr);
  EXPECT_EQ(_pProgram, nullptr);
  EXPECT_EQ(_pToolbarIcon, nullptr);
  EXPECT_TRUE(tray.icons.empty());
  EXPECT_TRUE(
      std::none_of(ws.hotKeys.begin(), ws.hotKeys.end(), [&](const auto& k) { return k.window == trayWindow; }));
  EXPECT_EQ(storedValue(settingsRoot() + QStringLiteral("\\Wndws\\TMForm"), QStringLiteral("Top")),
            QStringLiteral("200"));
}

TEST_F(Toolbar, AStoredPlacementIsTakenWithinTheDesktop) {
  // The placement store keeps a stored position on the desktop, so a top
  // above the screen comes down to its edge.
  const std::pair<int, int> cases[] = {{-25, 0}, {300, 300}};
  for (const auto& [stored, expected] : cases) {
    TRegistryBased placement(settingsRoot() + QStringLiteral("\\Wndws\\TMForm"));
    placement.writeInteger(QStringLiteral("Left"), 600);
    placement.writeInteger(QStringLiteral("Top"), stored);
    TMForm* f = make();
    EXPECT_EQ(QPoint(f->Left(), f->Top()), QPoint(600, expected)) << stored;
    form.reset();
    shutdownCore();
  }
}

// ---------------------------------------------------------------- layout

TEST_F(Toolbar, TheButtonsStackUpWithTheArrowBesideTheRegionButtonAndShowEditorOnlyWithPages) {
  TMForm* f = make();
  auto at = [](TControl* c) { return QPoint(c->Left(), c->Top()); };
  EXPECT_FALSE(f->tbtnShowEditor->Visible());
  EXPECT_EQ(f->tbtnShowEditor->Top(), 1);
  EXPECT_EQ(at(f->tbtnFull), QPoint(0, 0));
  EXPECT_EQ(at(f->tbtnWindow), QPoint(0, 39));
  EXPECT_EQ(at(f->tbtnShape), QPoint(0, 78));
  EXPECT_EQ(at(f->tbtnShapeDropDown), QPoint(f->tbtnShape->Width(), 78));
  EXPECT_EQ(f->tbtnShape->Width() + f->tbtnShapeDropDown->Width(), f->tbtnFull->Width());
  EXPECT_EQ(at(f->Bevel1), QPoint(0, 120));
  EXPECT_EQ(at(f->tbtnPreferences), QPoint(0, 126));
  EXPECT_EQ(at(f->tbtnExit), QPoint(0, 165));
  EXPECT_EQ(at(f->pnlSplitter), QPoint(178, 204));
  EXPECT_EQ(f->height(), 210);
  saveShot(f, QStringLiteral("toolbar"));

  _pMainEditor->addEditForm(new TEditForm(nullptr, _pMainEditor), QStringLiteral("one"));
  f->layoutToolbar();
  EXPECT_EQ(at(f->tbtnShowEditor), QPoint(0, 0));
  EXPECT_EQ(at(f->tbtnFull), QPoint(0, 39));
  EXPECT_EQ(at(f->tbtnExit), QPoint(0, 204));
  EXPECT_EQ(f->height(), 249);
  saveShot(f, QStringLiteral("toolbar-with-pages"));
}

// ---------------------------------------------------------------- collapsing and expanding

TEST_F(Toolbar, LeavingItCollapsesItIntoTheLogoAt400MsAndTheLogoExpandsItAgain) {
  TMForm* f = make();
  ui().setCursor(QPoint(f->Left() + 20, f->Top() + 20));
  clock.advance(1200);
  EXPECT_EQ(f->nToolbarState, 2) << "the mouse is over it";

  ui().setCursor(QPoint(5, 900));
  clock.advance(399);
  EXPECT_EQ(f->nToolbarState, 2);
  clock.advance(1);
  EXPECT_EQ(f->nToolbarState, 1);
  EXPECT_FALSE(f->isVisible());
  ASSERT_TRUE(_pToolbarIcon->isVisible());
  EXPECT_EQ(QPoint(_pToolbarIcon->Left(), _pToolbarIcon->Top()), QPoint(f->Left() + f->Width() - 24, f->Top()));
  EXPECT_EQ(_pToolbarIcon->width(), 24);
  EXPECT_NEAR(_pToolbarIcon->windowOpacity(), 150 / 255.0, 0.01);
  EXPECT_FALSE(clock.running(f->tmrHideToolbar));
  saveShot(_pToolbarIcon, QStringLiteral("toolbar-logo"));

  ws.foreground = kWorkWindow;
  f->imgLogoMouseMove(_pToolbarIcon);
  EXPECT_EQ(f->nToolbarState, 2);
  EXPECT_TRUE(f->isVisible());
  EXPECT_FALSE(_pToolbarIcon->isVisible());
  EXPECT_EQ(f->Left() + f->Width(), _pToolbarIcon->Left() + _pToolbarIcon->Width());
  EXPECT_EQ(f->hLastForeground, kWorkWindow);
  EXPECT_TRUE(clock.running(f->tmrHideToolbar));

  // A mouse move over a button keeps it open another 400 ms.
  clock.advance(300);
  f->tbtnFullMouseMove();
  clock.advance(300);
  EXPECT_EQ(f->nToolbarState, 2);
  clock.advance(100);
  EXPECT_EQ(f->nToolbarState, 1);

  // While a modal window of the toolbar is open the logo stays a logo.
  f->mnuOptions->SetEnabled(false);
  f->imgLogoMouseMove(_pToolbarIcon);
  EXPECT_EQ(f->nToolbarState, 1);
}

TEST_F(Toolbar, TheLogoNeverLeavesThePrimaryScreenSideways) {
  ws.primary = Bounds(0, 0, 1280, 1000);
  TMForm* f = make();
  const Placement cases[] = {{{-400, 300}, 0}, {{1260, 300}, 1280 - 24}, {{2000, 300}, 1280 - 24}};
  for (const Placement& c : cases) {
    f->setToolbarState(2, false);
    f->move(c.topLeft);
    f->setToolbarState(1, true);
    EXPECT_EQ(_pToolbarIcon->Left(), c.width) << c.topLeft.x();
    EXPECT_GE(_pToolbarIcon->Left(), 0);
    EXPECT_LE(_pToolbarIcon->Left() + 24, 1280);
  }
  // Below the desktop the toolbar comes up to the primary screen's bottom.
  f->setToolbarState(2, false);
  f->move(300, 990);
  f->setToolbarState(1, true);
  EXPECT_EQ(f->Top(), 1000 - 24);
  EXPECT_EQ(_pToolbarIcon->Top(), 1000 - 24);
}

TEST_F(Toolbar, ItsCloseButtonSwitchesTheToolbarOffAndTheProgramGoesOn) {
  TMForm* f = make();
  f->close();
  EXPECT_FALSE(f->bToolbarDisplayed);
  EXPECT_FALSE(f->isVisible());
  EXPECT_FALSE(_pToolbarIcon->isVisible());
  EXPECT_FALSE(f->mnuDisplayToolbar->Checked());
  EXPECT_FALSE(_OptionsHolder->chkShowToolbar->Checked());
  EXPECT_FALSE(Application->Terminated());
  EXPECT_EQ(storedValue(settingsRoot(), QStringLiteral("chkShowToolbar")), QStringLiteral("0"));

  f->mnuDisplayToolbarClick(nullptr);
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(_OptionsHolder->chkShowToolbar->Checked());
}

// ---------------------------------------------------------------- hot keys

// A key another program holds does nothing here: the user is told once, by
// the tray icon, which key it is and where to choose another, the options
// show it beside the key, and the other keys work.
TEST_F(Toolbar, AKeyAnotherProgramHoldsIsToldOnceByTheTrayAndShownInTheOptions) {
  ws.heldElsewhere.insert({0u, unsigned(VK_SNAPSHOT)});
  make();
  EXPECT_EQ(ws.hotKeys.size(), 3u);
  EXPECT_TRUE(std::none_of(ws.hotKeys.begin(), ws.hotKeys.end(), [](const auto& k) { return k.id == hotCreateOlId; }));
  ASSERT_EQ(tray.messages.size(), 1u);
  EXPECT_EQ(tray.messages[0].id, kTrayIconId);
  EXPECT_EQ(tray.messages[0].title, QStringLiteral("Ordelune"));
  EXPECT_EQ(tray.messages[0].text,
            QStringLiteral("This hot key does nothing:\n\"Print Screen\" (Take Screenshot) is taken by another program.\n"
                           "Choose other keys in Options, on the page General > Hotkeys."));
  EXPECT_TRUE(ui().messageBoxes().empty());
  EXPECT_EQ(_OptionsHolder->hotKeyNote(_OptionsHolder->hotCreateOl), QStringLiteral("Taken by another program"));
  for (THotKey* other : {_OptionsHolder->hotContinueEditing, _OptionsHolder->hotCaptureTopWindow,
                         _OptionsHolder->hotSilentCapture})
    EXPECT_EQ(_OptionsHolder->hotKeyNote(other), QString()) << other->objectName().toStdString();
  EXPECT_FALSE(ws.press(0, VK_SNAPSHOT));
  EXPECT_TRUE(ws.press(MOD_CONTROL, VK_SNAPSHOT));
  EXPECT_EQ(pages(), 1u);

  // Applied again (any option changed), it is not told again.
  _pProgram->applySettings();
  EXPECT_EQ(tray.messages.size(), 1u);
  EXPECT_EQ(_OptionsHolder->hotKeyNote(_OptionsHolder->hotCreateOl), QStringLiteral("Taken by another program"));

  // The user types another key into the input: it works, and the note goes.
  QTest::keyClick(_OptionsHolder->hotCreateOl, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(_OptionsHolder->hotCreateOl->HotKey(), ShortCut('P', scCtrl | scShift));
  EXPECT_EQ(_OptionsHolder->hotKeyNote(_OptionsHolder->hotCreateOl), QString());
  EXPECT_TRUE(ws.press(MOD_CONTROL | MOD_SHIFT, 'P'));
  EXPECT_EQ(pages(), 2u);
  EXPECT_EQ(tray.messages.size(), 1u);
}

// Without a tray the same is said in a box at start; every key refused is
// named, and one that the keyboard lacks is told apart from one that is
// taken.
TEST_F(Toolbar, WithoutATrayTheRefusedKeysAreToldInABoxAtStart) {
  tray.bDesktopHasTray = false;
  ws.heldElsewhere.insert({0u, unsigned(VK_SNAPSHOT)});
  ws.heldElsewhere.insert({MOD_CONTROL, unsigned('D')});
  ui().answerMessageBox(IDOK, QStringLiteral("These hot keys do nothing"));
  make();
  EXPECT_TRUE(tray.messages.empty());
  const auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Ordelune"));
  EXPECT_EQ(boxes[0].text,
            QStringLiteral("These hot keys do nothing:\n\"Print Screen\" (Take Screenshot) is taken by another program.\n"
                           "\"Ctrl+D\" (Restore Editor) is taken by another program.\n"
                           "Choose other keys in Options, on the page General > Hotkeys."));
  EXPECT_TRUE(boxes[0].flags & MB_ICONWARNING);
  EXPECT_EQ(_OptionsHolder->hotKeyNote(_OptionsHolder->hotContinueEditing), QStringLiteral("Taken by another program"));
}

TEST_F(Toolbar, AKeyChangedInTheOptionsReplacesTheOldOne) {
  make();
  _OptionsHolder->hotCreateOl->SetHotKey(ShortCut(VK_F1 + 8, scCtrl | scAlt));
  _pProgram->applySettings();
  EXPECT_FALSE(ws.press(0, VK_SNAPSHOT)) << "the old key is free again";
  EXPECT_TRUE(ws.press(MOD_CONTROL | MOD_ALT, VK_F1 + 8));
  EXPECT_EQ(ws.hotKeys.size(), 4u);
}

TEST_F(Toolbar, EachHotKeyStartsItsCapture) {
  TMForm* f = make();
  ws.foreground = kWorkWindow;
  f->hLastForeground = kWorkWindow;

  ASSERT_TRUE(ws.press(0, VK_SNAPSHOT));
  EXPECT_EQ(pages(), 1u);
  EXPECT_TRUE(_pMainEditor->isVisible()) << "a capture comes up in the editor";
  EXPECT_EQ(ws.activations.front(), kWorkWindow) << "the window worked with is in front for the capture";
  EXPECT_TRUE(_pToolbarIcon->isVisible()) << "the toolbar is back, collapsed";
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(sounds.played.size(), 1u);

  // The silent capture adds a page and leaves the editor where it is.
  _pMainEditor->Hide();
  ASSERT_TRUE(ws.press(MOD_CONTROL, VK_SNAPSHOT));
  EXPECT_EQ(pages(), 2u);
  EXPECT_FALSE(_pMainEditor->isVisible());
  EXPECT_FALSE(_pProgram->bSilentCapture);

  // The top window's capture runs with its flag set, cleared afterwards.
  bool topWhileCapturing = false;
  QTimer::singleShot(0, [&] { topWhileCapturing = _pProgram->bCaptureTopWindow; });
  ASSERT_TRUE(ws.press(MOD_SHIFT, VK_SNAPSHOT));
  EXPECT_TRUE(topWhileCapturing);
  EXPECT_FALSE(_pProgram->bCaptureTopWindow);
  EXPECT_EQ(pages(), 3u);

  // Continue brings the editor forward.
  _pMainEditor->Hide();
  ASSERT_TRUE(ws.press(MOD_CONTROL, 'D'));
  EXPECT_TRUE(_pMainEditor->isVisible());
  EXPECT_EQ(pages(), 3u);
}

// The page of the next screen capture is built while the program idles;
// what it shows still follows the options and styles of the capture's time.
TEST_F(Toolbar, TheNextScreenCapturesPageIsBuiltAheadAndReadsTheOptionsOfItsTime) {
  make();
  ws.foreground = kWorkWindow;
  EXPECT_FALSE(_pProgram->hasSparePage());
  clock.advance(1000);
  ASSERT_TRUE(_pProgram->hasSparePage());

  // A pen colour chosen afterwards: the page built with the old one goes.
  _OptionsHolder->clrPenColor->SetSelected(static_cast<TColor>(RGB(0x20, 0x40, 0xC0)));
  _OptionsHolder->onSettingsChanged(nullptr);
  EXPECT_FALSE(_pProgram->hasSparePage());
  clock.advance(1000);
  ASSERT_TRUE(_pProgram->hasSparePage());
  // A style saved afterwards.
  {
    TShapeStyle style{QString()};
    style.save(QStringLiteral("Saved later"));
  }
  // A picture handed over gets a page made on the spot, after the waiting one.
  auto picture = std::make_unique<TBitmap>();
  picture->SetSize(30, 20);
  TEditForm* handed = _pProgram->captureToEditor(QString(), nullptr, std::move(picture), QString(), QString(), false);
  ASSERT_NE(handed, nullptr);
  ASSERT_TRUE(_pProgram->hasSparePage()) << "only a screen capture takes it";

  _pMainEditor->Hide();
  ASSERT_TRUE(ws.press(0, VK_SNAPSHOT));
  ASSERT_EQ(pages(), 2u);
  TEditForm* captured = _pMainEditor->vectEditForms[1];
  EXPECT_LT(captured->nSerial, handed->nSerial) << "the page built ahead";
  EXPECT_FALSE(_pProgram->hasSparePage());
  EXPECT_EQ(captured->imgInkColor->Image().pixel(captured->imgInkColor->width() / 2, captured->imgInkColor->height() / 2),
            qRgb(0x20, 0x40, 0xC0));
  EXPECT_GE(captured->pStylePicker->lstStyles->IndexOfItem(QStringLiteral("Saved later")), 0);
  EXPECT_EQ(captured->pImageBmp->Width(), 1600) << "the screen of the capture";

  // The next one is built a while after the capture, or soon after the
  // editor closes.
  clock.advance(1499);
  EXPECT_FALSE(_pProgram->hasSparePage());
  clock.advance(1);
  EXPECT_TRUE(_pProgram->hasSparePage());
}

TEST_F(Toolbar, HotKeysWaitWhileTheEditorIsBusyOrInFrontAndOnlyRaiseAnOpenModalWindow) {
  TMForm* f = make();
  _pMainEditor->bBusy = true;
  ws.press(0, VK_SNAPSHOT);
  EXPECT_EQ(pages(), 0u);
  _pMainEditor->bBusy = false;

  _pMainEditor->Show();
  ws.foreground = hwndOf(_pMainEditor);
  ws.press(0, VK_SNAPSHOT);
  EXPECT_EQ(pages(), 0u) << "the editor is in front";
  _pMainEditor->Hide();
  ws.foreground = kWorkWindow;

  {
    const TModalScope modal(f->mnuOptions);
    ws.press(0, VK_SNAPSHOT);
    EXPECT_EQ(pages(), 0u);
  }
  ws.press(0, VK_SNAPSHOT);
  EXPECT_EQ(pages(), 1u);
}

TEST_F(Toolbar, WithTheToolbarSwitchedOffAHotKeyStillCapturesAndNeitherWindowComesBack) {
  TMForm* f = make();
  f->mnuDisplayToolbarClick(nullptr);
  ASSERT_FALSE(f->bToolbarDisplayed);
  ASSERT_TRUE(ws.press(0, VK_SNAPSHOT));
  EXPECT_EQ(pages(), 1u);
  EXPECT_FALSE(f->isVisible());
  EXPECT_FALSE(_pToolbarIcon->isVisible());
}

// ---------------------------------------------------------------- tray

TEST_F(Toolbar, TheTrayMenuEnablesItsItemsForThePageCountTheTimerAndThePen) {
  TMForm* f = make();
  ui().setCursor(QPoint(1500, 980));
  ui().onPopupMenu([](QMenu*) { return nullptr; });
  tray.activate(kTrayIconId, ol::ui::TrayEvent::ContextMenu);
  ASSERT_EQ(ui().calls().back().kind, UiCall::PopupMenu);
  EXPECT_EQ(ui().calls().back().at, QPoint(1500, 980));
  EXPECT_EQ(ui().calls().back().items,
            (QStringList{QStringLiteral("Show Editor... (off)"), QStringLiteral("Capture whole Screen"),
                         QStringLiteral("Capture Window"), QStringLiteral("Capture Region"),
                         QStringLiteral("Take Screenshot in 5 Seconds"), QStringLiteral("br (off)"),
                         QStringLiteral("Load file..."), QStringLiteral("br (off)"),
                         QStringLiteral("Display program Toolbar (x)"), QStringLiteral("Options..."),
                         QStringLiteral("br (off)"), QStringLiteral("Check for update"), QStringLiteral("About..."),
                         QStringLiteral("Exit")}));

  auto* page = new TEditForm(nullptr, _pMainEditor);
  _pMainEditor->addEditForm(page, QStringLiteral("one"));
  _pMainEditor->activateEditForm(page, false);
  f->pmMainMenuPopup(nullptr);
  EXPECT_TRUE(f->mnuContinue->Enabled());
  EXPECT_TRUE(f->mnuDelayedAnnotate->Enabled());

  f->mnuDelayedAnnotateClick(nullptr);
  f->pmMainMenuPopup(nullptr);
  EXPECT_FALSE(f->mnuContinue->Enabled()) << "a capture is due";
  EXPECT_FALSE(f->mnuDelayedAnnotate->Enabled());
  EXPECT_FALSE(f->mnuLoadFile->Enabled());
  f->tmrDelay->SetEnabled(false);

  _pMainEditor->btnTextPen->SetDown(true);
  f->pmMainMenuPopup(nullptr);
  EXPECT_FALSE(f->mnuLoadFile->Enabled()) << "the page is drawing with the pen";
  EXPECT_TRUE(f->mnuContinue->Enabled());

  // While a modal window of the toolbar is open the menu does not come.
  const size_t before = ui().calls().size();
  {
    const TModalScope modal(f->mnuOptions);
    tray.activate(kTrayIconId, ol::ui::TrayEvent::ContextMenu);
  }
  EXPECT_EQ(ui().calls().size(), before);
}

TEST_F(Toolbar, TheTrayMenuIsDrawnByItsItemsAtLeast210PixelsWideWithTheBarAtTheLeft) {
  TMForm* f = make();
  f->pmMainMenuPopup(nullptr);
  QMenu* menu = f->pmMainMenu->menu();
  menu->adjustSize();
  const QRect item = menu->actionGeometry(f->mnuExit->action());
  EXPECT_GE(item.width(), 210);
  const QImage shot = menu->grab().toImage();
  saveShot(shot, QStringLiteral("tray-menu"));
  // The bar's bottom lies at the menu's bottom; text starts right of the icons.
  const QColor barBottom = shot.pixelColor(10, shot.height() - 4);
  EXPECT_EQ(barBottom, QColor(f->imgBar.pixel(10, f->imgBar.height() - 3)));
  EXPECT_EQ(shot.pixelColor(10, 3), QColor(f->imgBar.pixel(10, 0))) << "the first row stretched above";
  // Every caption fits between the icons and the menu's right edge, also
  // one longer than the menu's width (as a long label or a wide font
  // makes it), and a sub-menu's caption leaves room for its arrow.
  const QFontMetrics metrics(menu->font());
  auto expectCaptionsFit = [&] {
    for (int k = 0; k < f->pmMainMenu->Items()->Count(); ++k) {
      TMenuItem* i = f->pmMainMenu->Items()->Items(k);
      if (!i->Visible() || i->Caption() == QLatin1String("br")) continue;
      const int arrow = i->Count() > 0 ? 16 : 0;
      EXPECT_LE(45 + metrics.horizontalAdvance(QString(i->Caption()).remove(QLatin1Char('&'))) + 12 + arrow,
                menu->actionGeometry(i->action()).width())
          << i->Caption().toStdString();
    }
  };
  expectCaptionsFit();
  f->Capture1->SetCaption(QStringLiteral("Capture a &Region of the Screen you choose"));
  f->mnuDelayedAnnotate->SetCaption(QStringLiteral("Take a Screenshot in &5 Seconds and show it"));
  menu->adjustSize();
  EXPECT_GT(menu->actionGeometry(f->mnuExit->action()).width(), 210);
  expectCaptionsFit();
  saveShot(menu->grab().toImage(), QStringLiteral("tray-menu-long-captions"));

  // A selected item, and the region sub-menu.
  menu->show();
  menu->setActiveAction(f->mnuCaptureWindow->action());
  saveShot(menu, QStringLiteral("tray-menu-selected"));
  QMenu* region = f->Capture1->subMenu();
  region->adjustSize();
  saveShot(region, QStringLiteral("tray-menu-region"));
  menu->hide();
}

TEST_F(Toolbar, EachTrayMenuItemRunsItsCommand) {
  TMForm* f = make();
  auto choose = [&](const QString& item) {
    ui().choosePopupItem(item);
    tray.activate(kTrayIconId, ol::ui::TrayEvent::ContextMenu);
  };

  choose(QStringLiteral("Capture whole Screen"));
  EXPECT_EQ(pages(), 1u);

  _pMainEditor->Hide();
  choose(QStringLiteral("Show Editor..."));
  EXPECT_TRUE(_pMainEditor->isVisible());

  choose(QStringLiteral("Take Screenshot in 5 Seconds"));
  EXPECT_TRUE(clock.running(f->tmrDelay));
  f->tmrDelay->SetEnabled(false);

  bool optionsDisabledMeanwhile = false;
  ui().onModal(QStringLiteral("TVornikapOptions"), [&](QWidget*) {
    optionsDisabledMeanwhile = !f->mnuOptions->Enabled();
    return mrOk;
  });
  choose(QStringLiteral("Options..."));
  EXPECT_TRUE(optionsDisabledMeanwhile);
  EXPECT_TRUE(f->mnuOptions->Enabled());
  EXPECT_EQ(f->nToolbarState, 1) << "the toolbar collapses for the options";

  ui().onModal(QStringLiteral("TAboutForm"), [&](QWidget*) {
    EXPECT_FALSE(f->mnuOptions->Enabled());
    return mrOk;
  });
  choose(QStringLiteral("About..."));

  // The fixture's update server refuses the connection: that is told.
  ui().answerMessageBox(IDOK, QStringLiteral("could not check for updates"));
  choose(QStringLiteral("Check for update"));
  EXPECT_TRUE(_pProgram->bManualUpdateCheck);
  EXPECT_TRUE(waitUntil([] { return ui().unusedAnswers().isEmpty(); }, 30000));

  choose(QStringLiteral("Display program Toolbar"));
  EXPECT_FALSE(f->mnuDisplayToolbar->Checked());
  EXPECT_FALSE(f->bToolbarDisplayed);

  // The screen's capture is still in the editor: the user agrees to lose it.
  ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget*) { return mrYes; });
  Application->ResetTerminated();
  choose(QStringLiteral("Exit"));
  EXPECT_TRUE(Application->Terminated());
  Application->ResetTerminated();
}

// Exit, from the tray menu or the toolbar's button, ends the program with
// the pages the editor holds: it asks first, unless the answer was
// remembered; with no pages it ends at once. Refused, it brings the editor
// forward. The other instances' terminate request never asks.
TEST_F(Toolbar, ExitAsksFirstWhileTheEditorHoldsPagesUnlessTheAnswerWasRemembered) {
  TMForm* f = make();
  const struct {
    const char* how;
    int pages;
    const char* remembered;
    std::optional<int> answer; // none: no question
    bool ends;
  } cases[] = {
      {"tray", 0, "0", std::nullopt, true}, {"button", 0, "0", std::nullopt, true},  {"tray", 1, "0", mrNo, false},
      {"button", 2, "0", mrNo, false},      {"tray", 1, "0", mrYes, true},           {"button", 2, "0", mrYes, true},
      {"tray", 1, "1", std::nullopt, true}, {"button", 1, "2", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.how) + ", pages " + std::to_string(c.pages) + ", remembered " + c.remembered);
    ui().reset();
    while (pages() > 0)
      _pMainEditor->removeEditForm(_pMainEditor->getEditForm(0));
    for (int i = 0; i < c.pages; ++i) {
      auto* page = new TEditForm(nullptr, _pMainEditor);
      _pMainEditor->addEditForm(page, QStringLiteral("page %1").arg(i + 1));
    }
    TRegistryBased(settingsRoot())
        .writeString(QStringLiteral("cmbExitWithCaptures"), QString::fromLatin1(c.remembered));
    // The user closed the editor: its pages wait hidden.
    _pMainEditor->Hide();
    int asked = 0;
    if (c.answer)
      ui().onModal(QStringLiteral("TPromptDialog"), [&, answer = *c.answer](QWidget* w) {
        ++asked;
        auto* dialog = static_cast<TPromptDialog*>(w);
        EXPECT_EQ(dialog->Caption(), QStringLiteral("Confirmation"));
        const QString held = c.pages == 1 ? QStringLiteral("The editor holds 1 capture, which will be lost.")
                                          : QStringLiteral("The editor holds 2 captures, which will be lost.");
        EXPECT_EQ(dialog->mmText->Caption(), QStringLiteral("Are you sure you want to exit Ordelune?\n") + held);
        EXPECT_TRUE(dialog->btn1->Visible() && dialog->btn2->Visible() && !dialog->btn3->Visible());
        EXPECT_EQ(dialog->cbDontShowAgain->Caption(), QStringLiteral("Remember my choice"));
        EXPECT_FALSE(f->mnuOptions->Enabled()) << "a modal window of the toolbar is up";
        return answer;
      });
    Application->ResetTerminated();
    if (QLatin1String(c.how) == QLatin1String("tray")) {
      ui().choosePopupItem(QStringLiteral("Exit"));
      tray.activate(kTrayIconId, ol::ui::TrayEvent::ContextMenu);
    } else {
      f->showToolbar(true);
      QTest::mouseClick(f->tbtnExit, Qt::LeftButton);
    }
    EXPECT_EQ(asked, c.answer ? 1 : 0);
    EXPECT_EQ(Application->Terminated(), c.ends);
    // Refused, also without a question: the editor comes forward with the
    // pages that keep the program.
    if (!c.ends) EXPECT_TRUE(_pMainEditor->isVisible()) << "the refusal left the editor away";
    EXPECT_TRUE(f->mnuOptions->Enabled());
    EXPECT_EQ(pages(), size_t(c.pages)) << "the pages stay until the program ends";
  }

  // Another start's -TERMINATE does not ask.
  Application->ResetTerminated();
  TRegistryBased(settingsRoot()).writeString(QStringLiteral("cmbExitWithCaptures"), QStringLiteral("0"));
  ui().reset();
  ol::ipc::broadcast(kTerminateMessage);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(ui().calls().empty());
  Application->ResetTerminated();
}

TEST_F(Toolbar, TheRegionArrowOffersTheShapesWhileTheToolbarStaysOpen) {
  TMForm* f = make();
  ui().setCursor(QPoint(1500, 180));
  ui().onPopupMenu([&](QMenu* m) {
    EXPECT_FALSE(clock.running(f->tmrHideToolbar)) << "the toolbar stays while the menu is up";
    for (QAction* a : m->actions())
      if (a->text() == QStringLiteral("Ellipse")) return a;
    return static_cast<QAction*>(nullptr);
  });
  ui().onModal(QStringLiteral("TEditForm"), [](QWidget*) { return mrOk; });
  f->tbtnShapeDropDown->Click();
  ASSERT_EQ(ui().calls().front().kind, UiCall::PopupMenu);
  EXPECT_EQ(ui().calls().front().items, (QStringList{QStringLiteral("Rectangle (x)"), QStringLiteral("Ellipse")}));
  EXPECT_EQ(ui().calls().front().at, QPoint(1500, 180));
  EXPECT_TRUE(f->mnuEllipse->Checked());
  EXPECT_EQ(_pMainEditor->nSelectionShape, 1);
  EXPECT_EQ(pages(), 1u);
}

TEST_F(Toolbar, TheRegionButtonAndItsArrowHighlightTogether) {
  TMForm* f = make();
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(f->tbtnShape, &enter);
  EXPECT_TRUE(f->tbtnShapeDropDown->testAttribute(Qt::WA_UnderMouse));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(f->tbtnShape, &leave);
  EXPECT_FALSE(f->tbtnShapeDropDown->testAttribute(Qt::WA_UnderMouse));
  QApplication::sendEvent(f->tbtnShapeDropDown, &enter);
  EXPECT_TRUE(f->tbtnShape->testAttribute(Qt::WA_UnderMouse));
  QApplication::sendEvent(f->tbtnFull, &enter);
  EXPECT_FALSE(f->tbtnShape->testAttribute(Qt::WA_UnderMouse));
}

TEST_F(Toolbar, DoubleClickingTheTrayIconBringsTheEditorForward) {
  make();
  auto* page = new TEditForm(nullptr, _pMainEditor);
  _pMainEditor->addEditForm(page, QStringLiteral("one"));
  _pMainEditor->activateEditForm(page, false);
  tray.activate(kTrayIconId, ol::ui::TrayEvent::Activate);
  EXPECT_TRUE(_pMainEditor->isVisible());
}

TEST_F(Toolbar, CaptureEllipseChecksEllipseInBothMenusAndTheRegionButtonRepeatsIt) {
  TMForm* f = make();
  int hintMode = -1;
  TRegistryBased(settingsRoot()).writeInteger(QStringLiteral("chkShowRegionCapturingHint"), 1);
  ui().choosePopupItem(QStringLiteral("Capture Region/Capture Ellipse"));
  ui().onModal(QStringLiteral("TCaptureHint"), [&](QWidget* w) {
    hintMode = w->windowTitle() == QStringLiteral("Capture selected area") ? 1 : 0;
    return mrCancel;
  });
  ui().onModal(QStringLiteral("TEditForm"), [&](QWidget* w) {
    auto* page = static_cast<TEditForm*>(w);
    EXPECT_TRUE(page->bCaptureMode);
    EXPECT_FALSE(f->mnuOptions->Enabled());
    EXPECT_EQ(page->geometry(), QRect(0, 0, 1600, 1000));
    return mrOk;
  });
  f->mnuRectangle1->SetChecked(true); // chosen the time before
  tray.activate(kTrayIconId, ol::ui::TrayEvent::ContextMenu);
  EXPECT_EQ(hintMode, 1);
  EXPECT_TRUE(f->mnuEllipse1->Checked());
  EXPECT_FALSE(f->mnuRectangle1->Checked()) << "the tray's region items are one choice";
  EXPECT_TRUE(f->mnuEllipse->Checked());
  EXPECT_FALSE(f->mnuRectangle->Checked());
  EXPECT_TRUE(_pMainEditor->mnuEllipse->Checked());
  EXPECT_FALSE(_pMainEditor->mnuRectangle->Checked());
  EXPECT_EQ(_pMainEditor->nSelectionShape, 1);
  EXPECT_EQ(pages(), 1u);
  EXPECT_FALSE(_pMainEditor->vectEditForms[0]->bCaptureMode);
  EXPECT_TRUE(_pMainEditor->isVisible());
  EXPECT_TRUE(f->mnuOptions->Enabled());

  // A shape picked in the editor window is the one the toolbar's next
  // region capture starts with.
  _pMainEditor->mnuPolygon->Click();
  EXPECT_EQ(_pMainEditor->nSelectionShape, 2);
  EXPECT_EQ(f->nRegionShape, 2);
  _pMainEditor->mnuEllipse->Click();
  EXPECT_EQ(f->nRegionShape, 1);

  _pMainEditor->mnuEllipse->SetChecked(false);
  ui().onModal(QStringLiteral("TCaptureHint"), [](QWidget*) { return mrCancel; });
  ui().onModal(QStringLiteral("TEditForm"), [](QWidget*) { return mrCancel; });
  f->tbtnShape->Click();
  EXPECT_TRUE(_pMainEditor->mnuEllipse->Checked()) << "the region button repeats the last shape";
  EXPECT_EQ(f->nRegionShape, 1);
}

TEST_F(Toolbar, CancellingAPickingPageFreesItAndLeavesTheEditorAlone) {
  TMForm* f = make();
  TRegistryBased(settingsRoot()).writeInteger(QStringLiteral("chkShowWndCapturingHint"), 1);
  QPointer<QWidget> picked;
  ui().onModal(QStringLiteral("TCaptureHint"), [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Capture selected windows"));
    return mrCancel;
  });
  ui().onModal(QStringLiteral("TEditForm"), [&](QWidget* w) {
    picked = w;
    EXPECT_TRUE(_pMainEditor->btnWndSelector->Down());
    return mrCancel;
  });
  f->tbtnWindow->Click();
  EXPECT_TRUE(picked.isNull()) << "freed";
  EXPECT_EQ(pages(), 0u);
  EXPECT_FALSE(_pMainEditor->isVisible());
  EXPECT_TRUE(_pToolbarIcon->isVisible());
  EXPECT_TRUE(f->mnuOptions->Enabled());
}

// The picture a fresh capture shows in the page list once the editor is up:
// what the user picked, not the whole frozen screen.
TEST_F(Toolbar, AFreshRegionOrWindowCapturesListPictureIsWhatWasPicked) {
  TMForm* f = make();
  // The frozen screen: blue, the work window red with a yellow band.
  QImage screen(1600, 1000, QImage::Format_RGB32);
  screen.fill(qRgb(30, 60, 200));
  {
    QPainter p(&screen);
    p.fillRect(QRect(100, 100, 500, 400), qRgb(220, 40, 40));
    p.fillRect(QRect(100, 300, 500, 50), qRgb(240, 220, 40));
  }
  ws.screenImage = screen;
  // The list picture of a picture: fitted, centred on white (Qt's own
  // scaling: the comparison allows for the difference).
  auto fitted = [](const QImage& picture) {
    QImage out(140, 105, QImage::Format_RGB32);
    out.fill(Qt::white);
    const QImage scaled = picture.scaled(140, 105, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter(&out).drawImage((140 - scaled.width()) / 2, (105 - scaled.height()) / 2, scaled);
    return out;
  };
  // The mean difference of the two pictures inside the list's frame, per
  // colour channel.
  auto meanDifference = [](const QImage& a, const QImage& b) {
    int64_t sum = 0, n = 0;
    for (int y = 2; y < 103; ++y)
      for (int x = 2; x < 138; ++x, n += 3) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
      }
    return double(sum) / double(n);
  };
  struct Case {
    const char* name;
    TSpeedButton* button;
    std::function<void(TEditForm&)> pick;
    QRect picked;
  };
  auto at = [](TEditForm& page, QPoint p) {
    ui().setCursor(page.pbScreen->mapToGlobal(p));
    return p;
  };
  const Case cases[] = {
      // First: the test's windows do not stack, and the editor, up after the
      // first capture, would take the mouse moves that find the window.
      {"the work window clicked", f->tbtnWindow,
       [&](TEditForm& page) {
         QTest::mouseMove(page.pbScreen, at(page, QPoint(200, 200)));
         QTest::mouseMove(page.pbScreen, at(page, QPoint(201, 201)));
         QTest::mouseClick(page.pbScreen, Qt::LeftButton, {}, at(page, QPoint(201, 201)));
       },
       QRect(100, 100, 500, 400)},
      {"a region dragged", f->tbtnShape,
       [&](TEditForm& page) {
         QTest::mousePress(page.pbScreen, Qt::LeftButton, {}, at(page, QPoint(300, 200)));
         QTest::mouseMove(page.pbScreen, at(page, QPoint(450, 320)));
         QTest::mouseMove(page.pbScreen, at(page, QPoint(600, 450)));
         QTest::mouseRelease(page.pbScreen, Qt::LeftButton, {}, at(page, QPoint(600, 450)));
       },
       QRect(300, 200, 301, 251)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui().onModal(QStringLiteral("TEditForm"), [&](QWidget* w) {
      auto* page = static_cast<TEditForm*>(w);
      page->show();
      if (!QTest::qWaitForWindowExposed(page)) return int(mrCancel);
      // Drags find their control on the frozen screen's page.
      dragsFindControlsIn(page);
      c.pick(*page);
      ol::vcl::ControlDrag::instance().findTarget = nullptr;
      QTest::mouseClick(page->tbtnCapture, Qt::LeftButton);
      page->hide();
      return page->ModalResult();
    });
    const size_t before = pages();
    QTest::mouseClick(c.button, Qt::LeftButton);
    ASSERT_EQ(pages(), before + 1);
    TMainEditor& e = *_pMainEditor;
    TEditForm* page = e.vectEditForms.back();
    TRect image;
    page->getImageRect(image);
    ASSERT_EQ(QSize(image.Width(), image.Height()), c.picked.size());
    ASSERT_TRUE(waitUntil([&] { return !e.isThumbnailDeferred(page); }, 5000));
    const QImage shown = e.ilstThumbnails->Image(e.indexOfEditForm(page)).convertToFormat(QImage::Format_RGB32);
    saveShot(shown, QStringLiteral("fresh-capture-list-picture-") + QString::number(&c - cases));
    EXPECT_LT(meanDifference(shown, fitted(screen.copy(c.picked))), 12.0) << "the picked area";
    EXPECT_GT(meanDifference(shown, fitted(screen)), 40.0) << "not the whole screen";
  }
  saveShot(_pMainEditor, QStringLiteral("fresh-capture-list"));
}

TEST_F(Toolbar, TheDelayedCaptureComesFiveSecondsLater) {
  TMForm* f = make();
  f->mnuDelayedAnnotateClick(nullptr);
  clock.advance(4999);
  EXPECT_EQ(pages(), 0u);
  clock.advance(1);
  EXPECT_EQ(pages(), 1u);
  EXPECT_FALSE(clock.running(f->tmrDelay));
}

// ---------------------------------------------------------------- other instances

TEST_F(Toolbar, ASecondStartsFileIsOpenedAndTheEditorComesForward) {
  make();
  const QString picture = module.root() + QStringLiteral("shot one.png");
  QImage pixels(40, 30, QImage::Format_RGB32);
  pixels.fill(Qt::darkCyan);
  ASSERT_TRUE(pixels.save(picture));
  EXPECT_EQ(ol::ipc::broadcast(kRestoreMessage, handOverPayload(1, picture)).delivered, 1);
  ASSERT_TRUE(waitUntil([&] { return pages() == 1u; }, 10000)) << "the file was not opened";
  EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("shot one"));
  EXPECT_TRUE(_pMainEditor->isVisible());
}

TEST_F(Toolbar, AnEmptyOrUnopenableHandOverLeavesTheEditorAndNoBlockBringsItForward) {
  make();
  auto* page = new TEditForm(nullptr, _pMainEditor);
  _pMainEditor->addEditForm(page, QStringLiteral("one"));
  _pMainEditor->activateEditForm(page, false);
  // The missing picture is reported by the opener. Blocks as an older
  // start leaves them: an empty one, then one of a file that is not there;
  // the files are opened in turn, so once the box came both were handled.
  ui().answerMessageBox(IDOK, QStringLiteral("was not found"));
  for (const QByteArray& text : {QByteArray(), QByteArray("/no/such/file.png")}) {
    auto block = ol::ipc::SharedMemory::create(kSharedMemName, text.size() + 1);
    std::memcpy(block->data(), text.constData(), text.size());
    EXPECT_EQ(ol::ipc::broadcast(kRestoreMessage).delivered, 1);
  }
  ASSERT_TRUE(waitUntil([&] { return ui().unusedAnswers().isEmpty(); }, 10000)) << "no box about the missing file";
  QApplication::processEvents();
  EXPECT_FALSE(_pMainEditor->isVisible());
  // A start without a file, of either kind, brings the editor forward.
  for (const QByteArray& payload : {QByteArray(), handOverPayload(2, QString())}) {
    _pMainEditor->Hide();
    ol::ipc::broadcast(kRestoreMessage, payload);
    EXPECT_TRUE(waitUntil([&] { return _pMainEditor->isVisible(); }, 10000)) << payload.toHex().constData();
  }
}

TEST_F(Toolbar, TheTerminateMessageEndsTheProgramsLoop) {
  make();
  Application->ResetTerminated();
  ol::ipc::broadcast(kTerminateMessage);
  EXPECT_TRUE(Application->Terminated());
  Application->ResetTerminated();
}

// ---------------------------------------------------------------- welcome

TEST_F(Toolbar, TheWelcomeNamesTheTwoKeysWithPrintScreenForSysReq) {
  TRegistryBased(settingsRoot()).writeString(QStringLiteral("cmbShowWelcomeMessage"), QStringLiteral("0"));
  QString shown;
  ui().onModal(QStringLiteral("TWelcomeDlg"), [&](QWidget* w) {
    shown = w->findChild<TLabel*>(QStringLiteral("lblMessage"))->Caption();
    return mrOk;
  });
  TMForm* f = make();
  EXPECT_EQ(shown, QStringLiteral("Ordelune is now running in your system tray.\nPlease press \"Print Screen\" to "
                                  "annotate a new screen.\nPress \"Ctrl+D\" to continue the annotation of previous "
                                  "screen.\nPress Escape to deactivate the annotation mode."));
  _OptionsHolder->hotCreateOl->SetHotKey(ShortCut(VK_SNAPSHOT, scShift | scCtrl));
  EXPECT_TRUE(f->welcomeText().contains(QStringLiteral("\"Shift+Ctrl+Sys Req\""))) << "only the bare key is renamed";
}
