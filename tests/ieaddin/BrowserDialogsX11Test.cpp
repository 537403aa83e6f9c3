// The browser host's windows as a user meets them on a real X server (with
// or without a window manager): the dialogs a page's script opens paint at
// once and take the user's answer, typed and clicked through XTest; a
// capture asked for through the band's button while one is up says why it
// cannot run; and without a registered toolbar the host says what to run.
#include "hosts/browser/BrowserWindow.h"
#include "platform/com/Com.h"
#include "platform/win32/Registry.h"
#include "platform/x11/WindowSystemX11.h"
#include "tests/ieaddin/BrowserPages.h"
#include "tests/ieaddin/Steps.h"
#include "tests/support/PyServer.h"
#include "tests/support/RealInput.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ol::test;

namespace {

// The dialog a page's script has open, once it shows.
QDialog* scriptDialog() {
  // Looked up afresh on each call, so the tests can poll it both for a dialog to appear and for it
  // to be gone.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("scriptDialog") && w->isVisible()) return static_cast<QDialog*>(w);
  return nullptr;
}

// Gives null when the dialog has no such button; the alert test uses this to show that Cancel is
// missing.
QPushButton* dialogButton(QDialog* dialog, QDialogButtonBox::StandardButton which) {
  auto* box = dialog->findChild<QDialogButtonBox*>();
  return box ? box->button(which) : nullptr;
}

// Whether the screen shows the dialog as it draws itself: painted, not a
// black or empty box.
bool shownOnScreen(QDialog* dialog) {
  ol::x11::WindowSystemX11 ws;
  const QRect r(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
  const QImage screen = ws.grabScreen(Bounds(r.x(), r.y(), r.width(), r.height()));
  // Brought to RGB32 so that the comparison is about pixels and not about two image formats. The
  // images must match exactly, so the answer is false while the dialog is partly painted or
  // something covers it; callers poll it.
  const QImage own = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
  return !screen.isNull() && screen.size() == own.size() && screen == own;
}

// Gives each test its own page server, started with the fixture and checked in SetUp before a page
// is asked for.
class BrowserOnX11 : public ::testing::Test {
protected:
  void SetUp() override {
    BrowserWindow::prepareEngine();
    ASSERT_TRUE(server.started()) << server.errorText().toStdString();
  }
  void load(BrowserWindow& window, const QString& path) {
    window.resize(1100, 800);
    window.show();
    window.navigate(server.url(path), true);
    bool loaded = false;
    QObject::connect(window.currentPage(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    // Loading and showing are waited for separately: a page can finish loading before its window
    // is on the screen, and clicks and screen grabs need the window there.
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 120000)) << "the page did not load";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
  }
  // Runs `script` in the page without waiting for it (it may open a dialog).
  static void runInPage(BrowserWindow& window, const QString& script) {
    // The timer makes the script run after this call has been handled. An alert holds up the
    // script that opens it, so the rest of that script, such as setting the title, runs once the
    // dialog is answered.
    window.currentPage()->runJavaScript(QStringLiteral("setTimeout(function(){%1}, 0);").arg(script));
  }
  static bool titleIs(BrowserWindow& window, const QString& title) {
    return waitUntil([&] { return window.currentTitle() == title; }, 10000);
  }

  PyServer server{QStringLiteral("grid_page.py"), {}, 200};
};

} // namespace

// Each dialog is one run of steps: a step's condition is awaited, then its action is carried out.
// The scripts put the dialog's answer into the page's title, which shows that the answer reached
// the page and that its script went on.
TEST_F(BrowserOnX11, ScriptDialogsPaintAtOnceAndTakeTheUsersAnswer) {
  BrowserWindow window(false);
  load(window, QStringLiteral("/grid?w=800&h=600"));
  // Shared by the steps below and set anew by `opens`, so each run has to begin with that step;
  // otherwise the later ones would use the dialog of the run before.
  QDialog* dialog = nullptr;
  const auto opens = [&] { return (dialog = scriptDialog()) != nullptr; };
  // Painted on the screen within moments of showing, not a black box.
  const auto painted = [&] { return dialog && shownOnScreen(dialog); };
  const auto click = [&](QDialogButtonBox::StandardButton which) {
    // Returns an action and does not click yet. The button is looked up when the action runs,
    // because no dialog is open when the steps are put together.
    return [&dialog, which] {
      QPushButton* button = dialogButton(dialog, which);
      EXPECT_TRUE(button && clickOn(button));
    };
  };
  const auto screenShot = [](const QString& name) {
    ol::x11::WindowSystemX11 ws;
    saveScreenShot(ws, name);
  };
  const auto titled = [&](const char* title) {
    // The title alone is not enough: the dialog must be gone from the screen as well.
    return [&window, title] { return window.currentTitle() == QLatin1String(title) && !scriptDialog(); };
  };
  const int kStepMs = 5000;

  // alert: its text, OK only, gone with OK.
  runInPage(window, QStringLiteral("alert('Saved.\\nThe page goes on.'); document.title = 'after alert';"));
  Steps alert;
  alert.add("the alert opens", opens);
  alert.add("the alert is painted", painted, [&] {
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("message"))->text(),
              QStringLiteral("Saved.\nThe page goes on."));
    EXPECT_EQ(dialogButton(dialog, QDialogButtonBox::Cancel), nullptr) << "an alert has OK only";
    screenShot(QStringLiteral("browser-alert-x11"));
    // The final pair of parentheses carries the click out at once. It comes last because OK closes
    // the dialog that the checks and the screenshot need.
    click(QDialogButtonBox::Ok)();
  });
  alert.add("the page goes on after OK", titled("after alert"));
  EXPECT_EQ(alert.run(kStepMs), "");

  // confirm: Cancel answers false.
  runInPage(window, QStringLiteral("document.title = 'confirm ' + confirm('Leave?');"));
  Steps confirm;
  confirm.add("the confirm opens", opens);
  confirm.add("the confirm is painted", painted, click(QDialogButtonBox::Cancel));
  // The script joins the result to its text, so the false that confirm() returns gives the title
  // "confirm false".
  confirm.add("Cancel answers false", titled("confirm false"));
  EXPECT_EQ(confirm.run(kStepMs), "");

  // prompt: the typed text, taken with Return.
  runInPage(window, QStringLiteral("document.title = 'prompt ' + prompt('Your name?', 'nobody');"));
  Steps prompt;
  prompt.add("the prompt opens", opens);
  prompt.add("the prompt is painted", painted, [&] {
    auto* answer = dialog->findChild<QLineEdit*>(QStringLiteral("answer"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text(), QStringLiteral("nobody"));
    screenShot(QStringLiteral("browser-prompt-x11"));
    // The click gives the field the keyboard focus, and ctrl+a selects the default text so that
    // typing replaces it. Without the selection "nobody" could remain part of the answer, and the
    // title would not be "prompt Ada".
    EXPECT_TRUE(clickOn(answer));
    EXPECT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
    EXPECT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("Ada")}));
    EXPECT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
  });
  prompt.add("the typed answer reaches the page", titled("prompt Ada"));
  EXPECT_EQ(prompt.run(kStepMs), "");
}

// The same button is clicked twice: while the alert is up it must lead to a message and no
// capture, and after the answer to a capture and no further message.
TEST_F(BrowserOnX11, TheBandsButtonSaysWhyItCannotCaptureWhileTheAlertWaits) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_EQ(installAddinFor(dir, QStringLiteral("libfakeolx.so"), false), "");
  const QString captures = dir.filePath(QStringLiteral("captures"));
  QDir().mkpath(captures);
  // Kept to be put back at the end, since the environment is shared by the whole process.
  const QByteArray oldCaptures = qgetenv("OL_FAKE_CORE_CAPTURES");
  qputenv("OL_FAKE_CORE_CAPTURES", QFile::encodeName(captures));
  {
    // The window lives in a block of its own, so that it and its band are gone before COM is asked
    // to free unused libraries.
    BrowserWindow window(false);
    window.resize(1100, 800);
    window.show();
    window.loadRegisteredBands();
    ASSERT_EQ(window.bandWindows().size(), 1u);
    EXPECT_EQ(window.noToolbarNotice(), nullptr) << "a toolbar shows: no notice";
    load(window, QStringLiteral("/grid?w=800&h=1600"));
    QToolButton* button = nullptr;
    // The toolbar's own extension button is also a QToolButton and is left out by its name; hidden
    // buttons are passed over too.
    for (QToolButton* b : window.findChildren<QToolButton*>())
      if (b->objectName() != QLatin1String("qt_toolbar_ext_button") && b->isVisible()) button = b;
    ASSERT_TRUE(button) << "the band's button";

    // The user clicks the band's button while the alert waits: the band
    // tells why nothing comes. Answered, the next click captures the page.
    ui().answerMessageBox(IDOK, QStringLiteral("The page waits for an answer"));
    // The reply to the band's message box is arranged before the alert opens, so it is ready when
    // the click brings the box up.
    runInPage(window, QStringLiteral("alert('Wait for me');"));
    QDialog* dialog = nullptr;
    Steps steps;
    steps.add("the alert opens", [&] { return (dialog = scriptDialog()) != nullptr; });
    // The click waits until the alert is painted, so that it falls while the page is really held
    // up.
    steps.add("the alert is painted", [&] { return shownOnScreen(dialog); }, [&] { EXPECT_TRUE(clickOn(button)); });
    steps.add("the band answers the click", [] { return !ui().messageBoxes().empty(); }, [&] {
      const auto boxes = ui().messageBoxes();
      EXPECT_EQ(boxes[0].caption, QStringLiteral("Vornikap"));
      EXPECT_EQ(boxes[0].text,
                QStringLiteral("The page waits for an answer to its message.\nAnswer it, then capture the page again."));
      // No file may exist yet. This also makes sure that the capture-1.png awaited later comes
      // from the second click.
      EXPECT_FALSE(QFile::exists(QDir(captures).filePath(QStringLiteral("capture-1.png"))));
      EXPECT_EQ(scriptDialog(), dialog) << "the dialog still waits for its answer";
      EXPECT_TRUE(clickOn(dialogButton(dialog, QDialogButtonBox::Ok)));
    });
    steps.add("the alert goes with OK", [] { return scriptDialog() == nullptr; });
    ASSERT_EQ(steps.run(10000), "");
    ASSERT_TRUE(clickOn(button));
    const QString file = QDir(captures).filePath(QStringLiteral("capture-1.png"));
    // Waits for a readable image and not just for the file, which can exist before it has been
    // written completely.
    ASSERT_TRUE(waitUntil([&] { return !QImage(file).isNull(); }, 120000)) << "the capture did not arrive";
    int samples = 0;
    // The expected colour of a pixel is that of the grid cell it falls in, found by dividing x and
    // y by kGridCell. An empty result means that no sampled pixel differed.
    EXPECT_EQ(checkCells(QImage(file), samples, [](int x, int y) { return gridCellColour(x / kGridCell, y / kGridCell); },
                         800),
              "");
    // Still the one box from the first click, so the second click was not refused.
    EXPECT_EQ(ui().messageBoxes().size(), 1u);
  }
  CoFreeUnusedLibraries();
  qputenv("OL_FAKE_CORE_CAPTURES", oldCaptures);
}

TEST_F(BrowserOnX11, WithoutARegisteredToolbarTheWindowSaysWhatToRun) {
  QTemporaryDir registry;
  // An empty folder serves as the registry, so no band is registered there, whatever other tests
  // have installed. It has to be set before the window looks for bands.
  ol::win::setRegistryFolder(registry.path());
  BrowserWindow window(false);
  window.loadRegisteredBands();
  load(window, QStringLiteral("/grid?w=800&h=600"));
  QLabel* notice = window.noToolbarNotice();
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_TRUE(notice->text().contains(QStringLiteral("regsvr32 /s ")));
  // The notice must name the library's full path in this build, so that the command can be run as
  // it is shown.
  EXPECT_TRUE(notice->text().contains(binPath(QStringLiteral("libVkAddin.so")))) << notice->text().toStdString();
  // A label can count as visible and still have no room in the layout, hence the check of its
  // height.
  EXPECT_GT(notice->height(), 0);
  saveShot(window.screenshot(), QStringLiteral("browser-no-toolbar"));
  ol::win::setRegistryFolder(QString());
}
