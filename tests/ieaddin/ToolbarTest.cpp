// The band's button and its menu: what the menu shows, what each command
// does, the default action and its check mark, the updating state, the
// padding rule, and "Uninstall".
#include "ieaddin/uBandToolbar.h"
#include "ieaddin/uHelperWindow.h"
#include "platform/win32/CommCtrl.h"
#include "tests/ieaddin/AddinFixture.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QToolButton>
#include <QWidget>
#include <csignal>
#include <sys/resource.h>

using namespace ol::test;

namespace {

// Drives the band's window with the messages a browser and the helper would send it, and checks
// the menu, the journal, the registry and the browser's navigations. The Toolbar fixture opens one
// emulated browser with a loaded page and clears the journal, so a test sees only what it caused.
// dropDown() opens the menu through a scripted callback and can choose an item by its path;
// command() sends a command id directly. Both pump messages before they return, so results can be
// read at once. The default command is kept in the registry and outlives the browser.
const QString kPageUrl = QStringLiteral("http://127.0.0.1/page.html");
const QString kPageTitle = QStringLiteral("A page");

// The menu with its sub-menus' items as "Sub/Item", each marked as the
// scripted seam marks them.
QStringList flatten(QMenu* menu, const QString& prefix = {}) {
  QStringList out;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      out << prefix + QStringLiteral("-");
      continue;
    }
    if (a->menu()) {
      // A sub-menu gets no line of its own; its text becomes the prefix of its items, as in
      // "Capture visible Area and.../Save...".
      out << flatten(a->menu(), prefix + a->text() + QLatin1Char('/'));
      continue;
    }
    QString text = prefix + a->text();
    // An item both greyed and checked would read "(off) (x)", in that order; checked() relies on "
    // (x)" coming last.
    if (!a->isEnabled()) text += QStringLiteral(" (off)");
    if (a->isChecked()) text += QStringLiteral(" (x)");
    out << text;
  }
  return out;
}

// Follows one path segment per menu level and returns null when a segment matches nothing. The
// texts must be equal to the letter, dots included, and the first match wins.
QAction* findItem(QMenu* menu, const QString& path) {
  const QString head = path.section(QLatin1Char('/'), 0, 0);
  for (QAction* a : menu->actions()) {
    if (a->text() != head) continue;
    if (a->menu()) return findItem(a->menu(), path.section(QLatin1Char('/'), 1));
    return a;
  }
  return nullptr;
}

class Toolbar : public AddinFixture {
protected:
  void SetUp() override {
    AddinFixture::SetUp();
    ASSERT_FALSE(install().isEmpty());
    browser = openBrowser(QStringLiteral("A"));
    // The page is taller than the 800 by 600 visible area, so the size in a "getBitmapDC" line
    // tells an entire-page capture (800 1500) from a visible one (800 600).
    browser->loadPage({800, 1500}, EmulatedBrowser::Mode::Quirks, kPageUrl, kPageTitle);
    toolbar = toolbarOf(*browser);
    ASSERT_NE(toolbar, nullptr);
    // What opening the browser set going is finished first, so that its journal lines are cleared
    // too.
    pump();
    clearJournal();
  }
  void TearDown() override {
    // The browser and its band close while what the base fixture set up still stands.
    browser.reset();
    AddinFixture::TearDown();
  }

  // Opens the drop-down; the menu as it showed, and `choose` (a path) is
  // chosen when not empty. The chosen command then runs.
  QStringList dropDown(const QString& choose = {}) {
    QStringList shown;
    // The callback refers to this call's locals, so the menu has to open before dropDown returns.
    // Returning null closes the menu without a choice.
    ui().onPopupMenu([&](QMenu* menu) -> QAction* {
      shown = flatten(menu);
      if (choose.isEmpty()) return nullptr;
      QAction* item = findItem(menu, choose);
      EXPECT_NE(item, nullptr) << choose.toStdString();
      return item;
    });
    NMTOOLBAR notice;
    notice.hdr = {toolbar, kBandButtonId, TBN_DROPDOWN};
    notice.iItem = kBandButtonId;
    notice.rcButton = RECT(0, 0, 80, 24);
    EXPECT_EQ(SendMessage(toolbar, WM_NOTIFY, kBandButtonId, reinterpret_cast<LPARAM>(&notice)), TBDDRET_DEFAULT);
    pump();
    pump();
    return shown;
  }
  // The high word of WM_COMMAND carries the notification code, which is 0 for a menu or a button
  // click. With id 32785 and high 1 the parameter is 32785 + 65536 = 98321.
  void command(UINT id, WPARAM high = 0) {
    SendMessage(toolbar, WM_COMMAND, id | (high << 16), 0);
    pump();
    pump();
  }
  // The capture-related lines of the journal.
  QStringList captures() const { return journal({"cmd getBitmapDC", "deliver", "cmd captureBrowser"}); }
  // Opens the menu without choosing, so looking at the check marks runs no command.
  QStringList checked() {
    QStringList out;
    for (const QString& item : dropDown())
      if (item.endsWith(QLatin1String(" (x)"))) out << item;
    return out;
  }

  std::unique_ptr<EmulatedBrowser> browser;
  // The handle belongs to the current browser and must be fetched again when that is replaced.
  HWND toolbar = nullptr;
};

} // namespace

TEST_F(Toolbar, TheMenuShowsEveryCommandWithResumeGreyedAndTheEntirePageEditChecked) {
  const QStringList items = dropDown();
  QStringList expected{QStringLiteral("Resume editing... (off)"), QStringLiteral("Open File..."),
                       QStringLiteral("Open from Clipboard...")};
  for (const char* sub : {"Capture visible Area and...", "Capture entire Page and...", "Capture Browser window and..."})
    for (const char* item : {"Edit...", "Upload...", "Print...", "Save...", "Copy to Clipboard...", "E-Mail...",
                             "Open in External Editor..."})
      expected << QString::fromLatin1(sub) + QLatin1Char('/') + QString::fromLatin1(item);
  // Three single items come first and each sub-menu adds seven, so the visible-area items take 3
  // to 9 and index 10 is "Edit..." under the entire page.
  expected[10] += QStringLiteral(" (x)");
  expected << QStringLiteral("-") << QStringLiteral("Editor preferences...")
           << QStringLiteral("Capture and Update options...") << QStringLiteral("-") << QStringLiteral("View Demo")
           << QStringLiteral("Support") << QStringLiteral("Check for update...")
           << QStringLiteral("Vornikap on the Net...") << QStringLiteral("Boost PC Performance...")
           << QStringLiteral("Uninstall Vornikap");
  EXPECT_EQ(items, expected);
  // Centred on the button's left edge, below it.
  ASSERT_FALSE(ui().calls().empty());
  const QPoint at = ui().calls().back().at;
  EXPECT_LT(at.x(), ol::win::windowWidget(toolbar)->mapToGlobal(QPoint(0, 0)).x());

  // The core enables "Resume editing..." once a capture is in the editor.
  HelperFlags flags;
  // The message carries a pointer to this local. That works because SendMessage returns only after
  // the band has handled it.
  flags.bResumeEnabled = true;
  SendMessage(toolbar, WM_BAND_SET_FLAGS, 0, reinterpret_cast<LPARAM>(&flags));
  EXPECT_EQ(dropDown().value(0), QStringLiteral("Resume editing..."));
  flags.bResumeEnabled = false;
  SendMessage(toolbar, WM_BAND_SET_FLAGS, 0, reinterpret_cast<LPARAM>(&flags));
  EXPECT_EQ(dropDown().value(0), QStringLiteral("Resume editing... (off)"));
  // A flags message without flags changes nothing.
  SendMessage(toolbar, WM_BAND_SET_FLAGS, 0, 0);
  EXPECT_EQ(dropDown(), expected);
}

// Nothing was chosen before, so the button falls back to entire page and edit. Running that
// fallback also stores it as the default, 32785.
TEST_F(Toolbar, AFreshUsersButtonCapturesTheEntirePageForEditing) {
  command(kBandButtonId);
  EXPECT_EQ(captures(), (QStringList{QStringLiteral("cmd getBitmapDC 800 1500"),
                                     QStringLiteral("deliver 0 %1 %2 0").arg(kPageUrl, kPageTitle)}));
  EXPECT_EQ(addinValue(QStringLiteral("\\IE"), QStringLiteral("defAction")), QStringLiteral("32785"));
}

TEST_F(Toolbar, EachCommandCapturesPostsToTheHelperOrOpensItsPage) {
  struct Case {
    UINT id;
    QStringList journal; // capture and core lines
    QString navigation;  // the page opened in a new tab
    bool storesDefault;
  };
  // In a "deliver" line the first number is 1 for the visible area and 0 for the entire page. The
  // text ends in a space because each row adds the number of the action, such as 1 for "Save...".
  const QString deliverVisible = QStringLiteral("deliver 1 %1 %2 ").arg(kPageUrl, kPageTitle);
  const QString deliverPage = QStringLiteral("deliver 0 %1 %2 ").arg(kPageUrl, kPageTitle);
  // %2 is the only marker in the text, so a single arg() fills it: arg(7) gives "cmd
  // captureBrowser 7:- " followed by the address and the title.
  const QString browserCapture = QStringLiteral("cmd captureBrowser %2:- ") + kPageUrl + QLatin1Char(' ') + kPageTitle;
  const QString visibleDC = QStringLiteral("cmd getBitmapDC 800 600");
  const QString pageDC = QStringLiteral("cmd getBitmapDC 800 1500");
  // Captures store their id as the new default; the other commands leave it alone. A row for 32785
  // could not show this, since that is the value put back before each row.
  const Case cases[] = {
      {32778, {visibleDC, deliverVisible + "0", "cmd resumeEditing"}, {}, true},
      {32780, {visibleDC, deliverVisible + "5"}, {}, true},
      {32804, {visibleDC, deliverVisible + "7"}, {}, true},
      {32781, {visibleDC, deliverVisible + "1"}, {}, true},
      {32784, {visibleDC, deliverVisible + "4"}, {}, true},
      {32786, {pageDC, deliverPage + "5"}, {}, true},
      {32803, {pageDC, deliverPage + "7"}, {}, true},
      {32788, {pageDC, deliverPage + "2"}, {}, true},
      {32790, {pageDC, deliverPage + "4"}, {}, true},
      {32805, {browserCapture.arg(0), "cmd resumeEditing"}, {}, true},
      {32811, {browserCapture.arg(7)}, {}, true},
      {32809, {browserCapture.arg(3)}, {}, true},
      {32768, {"cmd resumeEditing"}, {}, false},
      {32772, {"cmd openSettings"}, {}, false},
      {32793, {"cmd openFile"}, {}, false},
      {32794, {"cmd openFromClipboard"}, {}, false},
      {32795, {"cmd ieCaptureOptions"}, {}, false},
      {32797, {"cmd isUpdateAvailable 2.5 ask"}, {}, false},
      {32774, {}, QStringLiteral("https://www.ordelune.net/vornikap/demo.php"), false},
      {32775, {}, QStringLiteral("https://www.ordelune.net/sup/frm12.htm"), false},
      {32777, {}, QStringLiteral("https://www.ordelune.net/vornikap/"), false},
      {32812, {}, QStringLiteral("https://www.ordelune.net/registry-checker-lnk2.php"), false},
  };
  for (const Case& c : cases) {
    // Without this, the id stored by one row would still be there in the next, and a command that
    // must not store could not be told apart.
    setAddinDword(QStringLiteral("\\IE"), QStringLiteral("defAction"), 32785);
    clearJournal();
    // The browser keeps its navigations over all rows, so each row is measured against the count
    // before it.
    const size_t navigations = browser->navigations().size();
    command(c.id);
    // The rows list their lines in order: an edit command delivers or captures first and resumes
    // editing after that.
    EXPECT_EQ(journal({"cmd getBitmapDC", "deliver", "cmd captureBrowser", "cmd resumeEditing", "cmd openSettings",
                       "cmd openFile", "cmd openFromClipboard", "cmd ieCaptureOptions", "cmd isUpdateAvailable"}),
              c.journal)
        << c.id;
    if (c.navigation.isEmpty()) {
      EXPECT_EQ(browser->navigations().size(), navigations) << c.id;
    } else {
      ASSERT_EQ(browser->navigations().size(), navigations + 1) << c.id;
      const auto& n = browser->navigations().back();
      EXPECT_EQ(n.url, c.navigation);
      // The type of the variant is checked as well as its value: the flags must arrive as a 32-bit
      // integer.
      EXPECT_EQ(n.flagsType, VT_I4);
      EXPECT_EQ(n.flags, navOpenInNewTab);
      EXPECT_EQ(n.target, QStringLiteral("_blank"));
    }
    EXPECT_EQ(addinValue(QStringLiteral("\\IE"), QStringLiteral("defAction")),
              QString::number(c.storesDefault ? c.id : 32785))
        << c.id;
  }
  // Not from a menu or the button (a notification code in the high word).
  clearJournal();
  // The id alone would start the default capture; only the code in the high word keeps it from
  // running.
  command(32785, 1);
  EXPECT_TRUE(captures().isEmpty());
}

TEST_F(Toolbar, AChosenCaptureBecomesTheButtonsCommandAndSurvivesARestart) {
  dropDown(QStringLiteral("Capture visible Area and.../Save..."));
  EXPECT_EQ(captures(), (QStringList{QStringLiteral("cmd getBitmapDC 800 600"),
                                     QStringLiteral("deliver 1 %1 %2 1").arg(kPageUrl, kPageTitle)}));
  // The list must hold just this one item, so the mark has also left "Edit..." under the entire
  // page.
  EXPECT_EQ(checked(), QStringList{QStringLiteral("Capture visible Area and.../Save... (x)")});
  clearJournal();
  command(kBandButtonId);
  EXPECT_EQ(captures(), (QStringList{QStringLiteral("cmd getBitmapDC 800 600"),
                                     QStringLiteral("deliver 1 %1 %2 1").arg(kPageUrl, kPageTitle)}));

  // Assigning alone would open B while A is still there. Closing A first means B's band has to get
  // the default from what was stored.
  browser.reset();
  browser = openBrowser(QStringLiteral("B"));
  toolbar = toolbarOf(*browser);
  EXPECT_EQ(checked(), QStringList{QStringLiteral("Capture visible Area and.../Save... (x)")});
}

TEST_F(Toolbar, WhileAnUpdateCheckRunsTheMenuWaitsAndCommandsAreIgnored) {
  SendMessage(toolbar, WM_BAND_SET_UPDATING, 0, 1);
  // A single greyed line takes the place of the whole menu, so nothing can be chosen from it.
  EXPECT_EQ(dropDown(), QStringList{QStringLiteral("Vornikap is currently looking for update, please wait... (off)")});
  // One capture and one command for the core are tried, and neither may leave a line.
  command(kBandButtonId);
  command(32768);
  EXPECT_TRUE(journal({"cmd", "deliver"}).isEmpty());
  SendMessage(toolbar, WM_BAND_SET_UPDATING, 0, 0);
  command(kBandButtonId);
  // One capture makes two lines, "getBitmapDC" and "deliver". More would mean that the commands
  // sent during the check had been kept and run later.
  EXPECT_EQ(captures().size(), 2);
}

TEST_F(Toolbar, TheHelperGreysAndEnablesTheButton) {
  auto* button = ol::win::windowWidget(toolbar)->findChild<QToolButton*>(QStringLiteral("btnVornikap"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("Vornikap"));
  // In this mode the face and the arrow are separate, so a click on the face runs a command
  // instead of opening the menu.
  EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
  SendMessage(toolbar, WM_BAND_ENABLE, 0, 0);
  EXPECT_FALSE(button->isEnabled());
  SendMessage(toolbar, WM_BAND_ENABLE, 0, 1);
  EXPECT_TRUE(button->isEnabled());
  // Clicking the face runs the default command.
  button->click();
  pump();
  pump();
  EXPECT_EQ(captures().size(), 2);
}

TEST(ToolbarPadding, AButtonIsPaddedToFillTheBandOnlyWhenThePadIsBetween3And99) {
  struct Case {
    int height, pad;
  };
  // The pad is 26 minus the height, used only from 3 to 99. Height 23 gives 3 and -73 gives 99,
  // while 24 would need 2 and -74 would need 100, so both get 0.
  for (const Case c : {Case{24, 0}, Case{23, 3}, Case{20, 6}, Case{26, 0}, Case{30, 0}, Case{-73, 99}, Case{-74, 0}})
    EXPECT_EQ(bandButtonPadding(c.height), c.pad) << c.height;
}

TEST_F(Toolbar, TheButtonFillsTheBandsHeight) {
  auto* button = ol::win::windowWidget(toolbar)->findChild<QToolButton*>(QStringLiteral("btnVornikap"));
  ASSERT_NE(button, nullptr);
  const int natural = button->sizeHint().height();
  // A minimum height of 0 means no padding was set, and the button then shows at its natural
  // height.
  const int shown = button->minimumHeight() > 0 ? button->minimumHeight() : natural;
  // Not always 26: a button of natural height 24 or 25 lacks less than the smallest pad and stays
  // as it is, while one of 23 is brought to 26.
  EXPECT_GE(shown, 24);
  EXPECT_LE(shown, 26);
  EXPECT_EQ(shown, natural + bandButtonPadding(natural));
}

TEST_F(Toolbar, UninstallRemovesTheClassAndSaysSoOnlyWhenItWorked) {
  const QString classKey = QStringLiteral("CLSID\\{3B7F21C4-5E90-4a6d-8C13-F04A92D6B7E5}");
  // Opens the registry anew on each call, so it reports the state at that moment.
  auto classRegistered = [&] {
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    return reg.KeyExists(classKey);
  };
  ASSERT_TRUE(classRegistered());

  // The registry cannot be written: no file may grow beyond a few bytes.
  ui().answerMessageBox(1);
  {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // A write beyond the limit raises SIGXFSZ, which ends the process by default. When the signal
    // is ignored the write fails with an error instead, and the add-in has to deal with it.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    // Only the soft limit is lowered. The hard limit stays, because an ordinary process could not
    // raise it again afterwards.
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);
    // Sent directly and not through command(), whose pumping would let other work run under the
    // limit.
    SendMessage(toolbar, WM_COMMAND, 32813, 0);
    // The limit is lifted before the signal handler is put back, so at no moment could a write end
    // the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
  }
  auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Vornikap"));
  EXPECT_TRUE(boxes[0].text.contains(QLatin1String("could not be uninstalled"))) << boxes[0].text.toStdString();
  // A failed uninstall must leave the class usable, which is also what the second attempt needs.
  EXPECT_TRUE(classRegistered());

  // Forgets the first box, so that the count of one below is for the second attempt alone.
  ui().reset();
  ui().answerMessageBox(1);
  command(32813);
  boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("Thank you for trying Vornikap. Please restart your browser."));
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Vornikap uninstalled"));
  EXPECT_EQ(boxes[0].flags, unsigned(MB_OK | MB_TOPMOST | MB_ICONINFORMATION));
  EXPECT_FALSE(classRegistered());
  // The browser's toolbar list keeps its entry, which names no class now.
  EXPECT_TRUE(registryTree(HKEY_LOCAL_MACHINE)
                  .contains(QStringLiteral("Software\\Microsoft\\Internet Explorer\\Toolbar|{3B7F21C4-5E90-4a6d-8C13-"
                                           "F04A92D6B7E5}=Vornikap addin")));
}

TEST_F(Toolbar, PicturesOfTheBandAndItsMenuForAPersonToLookAt) {
  QWidget* band = ol::win::windowWidget(browser->bandArea());
  ASSERT_NE(band, nullptr);
  const QImage picture = band->grab().toImage();
  // Saved before the check, so the picture is there to look at when the check fails.
  picture.save(testOutputPath(QStringLiteral("band-toolbar.png")));
  // The button's caption is drawn: dark pixels on the band's background.
  int dark = 0;
  // Counts pixels with a grey value below 80 of 255 in the leftmost 120 columns; each comparison
  // adds 0 or 1.
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < std::min(picture.width(), 120); ++x)
      dark += qGray(picture.pixel(x, y)) < 80;
  EXPECT_GT(dark, 20);

  // The menus are drawn to files from inside the callback, while they exist. Returning null then
  // closes the menu without running a command.
  ui().onPopupMenu([](QMenu* menu) -> QAction* {
    menu->grab().save(testOutputPath(QStringLiteral("band-menu.png")));
    QMenu* sub = nullptr;
    for (QAction* a : menu->actions())
      if (a->menu() && a->text() == QLatin1String("Capture entire Page and...")) sub = a->menu();
    if (sub) sub->grab().save(testOutputPath(QStringLiteral("band-menu-entire-page.png")));
    return nullptr;
  });
  NMTOOLBAR notice;
  notice.hdr = {toolbar, kBandButtonId, TBN_DROPDOWN};
  notice.rcButton = RECT(0, 0, 80, 24);
  SendMessage(toolbar, WM_NOTIFY, kBandButtonId, reinterpret_cast<LPARAM>(&notice));
}
