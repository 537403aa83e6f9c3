// The browser host ends with its last window, and the core's captures with
// it. The user captures a served page with the band's button, closes the
// editor (which only hides it) and then the browser, each as the window
// manager closes a window: the program asks while the browser is still
// there. "No" keeps the browser as it was, and the editor comes forward
// with the captures; "Yes" ends the process. A browser whose editor holds
// nothing closes without a question.
#include "platform/x11/WindowSystemX11.h"
#include "tests/ieaddin/BrowserPages.h"
#include "tests/support/PyServer.h"
#include "tests/support/RealInput.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WindowClose.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace ol::test;

namespace {

constexpr int kWaitMs = 120000;
constexpr int kFrontMs = 20000;

class Browser {
public:
  explicit Browser(const QString& url) {
    // The host draws on the display: its windows are the user's.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(binPath(QStringLiteral("ol-iexplore")),
                  {QStringLiteral("--report-loads"), QStringLiteral("--script"), url});
  }
  ~Browser() {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(5000);
  }
  void command(const QByteArray& line) {
    process.write(line + '\n');
    process.waitForBytesWritten(5000);
  }
  bool waitFor(const QByteArray& prefix, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
      while (process.canReadLine())
        if (process.readLine().trimmed().startsWith(prefix)) return true;
      if (process.state() == QProcess::NotRunning) return false;
      process.waitForReadyRead(200);
    }
    return false;
  }
  bool running() const { return process.state() == QProcess::Running; }
  bool ended(int timeoutMs) {
    return waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs) &&
           process.exitStatus() == QProcess::NormalExit;
  }

private:
  QProcess process;
};

class BrowserQuit : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ws.available());
    ASSERT_TRUE(dir.isValid());
    // The real core beside the add-in: its editor is the one the user sees.
    ASSERT_EQ(installAddinFor(dir, QStringLiteral("libOlx.so"), false), "");
    ASSERT_TRUE(server.started()) << server.errorText().toStdString();
  }

  // The visible top-level window whose caption matches, once it shows.
  HWND waitForWindow(const QRegularExpression& caption, int timeoutMs = kWaitMs) {
    HWND found = nullptr;
    waitUntil(
        [&] {
          found = nullptr;
          for (HWND w : ws.topLevelWindows())
            if (ws.isWindowVisible(w) && caption.match(ws.windowText(w)).hasMatch()) found = w;
          return found != nullptr;
        },
        timeoutMs);
    return found;
  }
  // Whether `upper` is stacked above `lower`, as the server has them.
  bool above(HWND upper, HWND lower) {
    const std::vector<HWND> all = ws.topLevelWindows(); // the highest first
    const auto u = std::find(all.begin(), all.end(), upper), l = std::find(all.begin(), all.end(), lower);
    return u != all.end() && l != all.end() && u < l;
  }
  // The shown top-level windows from the top down, by caption.
  QString stacking() {
    QStringList out;
    for (HWND w : ws.topLevelWindows())
      if (ws.isWindowVisible(w)) out << QStringLiteral("\"%1\"").arg(ws.windowText(w));
    return out.join(QStringLiteral(", "));
  }
  bool shows(HWND window) {
    const std::vector<HWND> all = ws.topLevelWindows();
    return std::find(all.begin(), all.end(), window) != all.end() && ws.isWindowVisible(window);
  }
  // Once the window is painted: more than a few colours in its picture, and
  // the same picture a moment later.
  void shotWhenPainted(HWND window, const QString& name) {
    TRect r;
    if (!ws.windowRect(window, r)) return;
    QImage picture, before;
    const bool painted = waitUntil(
        [&] {
          before = std::exchange(picture, ws.grabScreen(r));
          QSet<QRgb> colours;
          for (int y = 0; y < picture.height(); y += 3)
            for (int x = 0; x < picture.width(); x += 3)
              colours.insert(picture.pixel(x, y));
          if (colours.size() <= 8 || picture != before) {
            QThread::msleep(200);
            return false;
          }
          return true;
        },
        10000);
    EXPECT_TRUE(painted) << qPrintable(name) << ": the window never showed a steady picture";
    saveShot(picture, name);
  }
  // The prompt's buttons stand centred at its bottom, Yes then No, 75 wide
  // and 12 apart.
  bool answer(HWND question, bool yes) {
    const QSize size = windowArea(question).size();
    return !size.isEmpty() && clickInWindow(question, QPoint(size.width() / 2 + (yes ? -44 : 43), size.height() - 20));
  }

  ol::x11::WindowSystemX11 ws;
  QTemporaryDir dir;
  PyServer server{QStringLiteral("grid_page.py"), {}, 280};
  // On the face of the band's button (not its arrow), at the window's top left.
  const QPoint kBandButtonFace{20, 13};
  const QRegularExpression browserCaption{QStringLiteral("^Browser$")};
  const QRegularExpression questionCaption{QStringLiteral("^Confirmation$")};
  const QRegularExpression editorCaption{QStringLiteral("capture #001")};
};

} // namespace

TEST_F(BrowserQuit, ClosingTheBrowserAsksWhileItIsStillThereAndNoKeepsIt) {
  Browser browser(server.url(QStringLiteral("/grid?w=1280&h=3000")));
  ASSERT_TRUE(browser.waitFor("loaded 1", kWaitMs)) << "the host did not load the page";
  const HWND window = waitForWindow(browserCaption);
  ASSERT_TRUE(window);

  browser.command("click");
  ASSERT_TRUE(browser.waitFor("clicked", kWaitMs));
  // The editor comes up with the capture, named after it.
  HWND editor = waitForWindow(editorCaption);
  ASSERT_TRUE(editor) << "no editor came up with the capture";
  shotWhenPainted(editor, QStringLiteral("browser-quit-editor-x11"));

  // The editor's close only hides it; the browser goes on.
  ASSERT_TRUE(closeAsTheWindowManagerDoes(idOfHwnd(editor)));
  ASSERT_TRUE(waitUntil([&] { return !shows(editor); }, kWaitMs));
  EXPECT_TRUE(browser.running());

  // The user closes the browser: the question comes over it, still there.
  ASSERT_TRUE(closeThroughTheWindowManager(idOfHwnd(window)));
  HWND question = nullptr;
  waitUntil(
      [&] {
        question = waitForWindow(questionCaption, 0);
        return question || !browser.running();
      },
      kWaitMs);
  ASSERT_TRUE(question) << (browser.running() ? "no question came; shown: " + stacking().toStdString()
                                              : std::string("the browser ended with the captures"));
  EXPECT_TRUE(shows(window)) << "the browser went before the user answered";
  shotWhenPainted(question, QStringLiteral("browser-quit-question-x11"));
  saveScreenShot(ws, QStringLiteral("browser-quit-question-screen-x11"));
  ASSERT_TRUE(answer(question, false));

  // No: the browser stays, and the editor shows the captures that kept it.
  ASSERT_TRUE(waitUntil([&] { return !shows(question); }, kWaitMs)) << "the question stayed";
  editor = waitForWindow(editorCaption);
  EXPECT_TRUE(editor) << "the editor did not come forward";
  EXPECT_TRUE(shows(window)) << "the browser's window went";
  ASSERT_TRUE(browser.running());

  // It is the browser it was: its band's button, clicked with the real
  // pointer, captures the page again.
  ASSERT_TRUE(ws.setForegroundWindow(window));
  ASSERT_TRUE(waitUntil([&] { return above(window, editor); }, kFrontMs))
      << "the browser did not come over the editor: " << stacking().toStdString();
  ASSERT_TRUE(clickInWindow(window, kBandButtonFace));
  editor = waitForWindow(QRegularExpression(QStringLiteral("capture #002")));
  ASSERT_TRUE(editor) << "the band's button did nothing";
  EXPECT_TRUE(shows(window));

  // Closed again once the editor is put away, with "Yes" this time: the
  // browser ends, without a second question. The user puts the editor away
  // once it has come up in front of the browser.
  ASSERT_TRUE(waitUntil([&] { return above(editor, window); }, kFrontMs))
      << "the editor did not come over the browser: " << stacking().toStdString();
  ASSERT_TRUE(closeAsTheWindowManagerDoes(idOfHwnd(editor)));
  ASSERT_TRUE(waitUntil([&] { return !shows(editor); }, kWaitMs));
  ASSERT_TRUE(closeThroughTheWindowManager(idOfHwnd(window)));
  question = waitForWindow(questionCaption);
  ASSERT_TRUE(question);
  EXPECT_TRUE(shows(window));
  ASSERT_TRUE(answer(question, true));
  EXPECT_TRUE(browser.ended(kWaitMs));
}

// The browser's own quit (its script's "quit", as an automation caller's
// Quit) closes its windows as it ends: the question comes once, and "Yes"
// ends it.
TEST_F(BrowserQuit, TheBrowsersOwnQuitAsksOnce) {
  Browser browser(server.url(QStringLiteral("/grid?w=1280&h=3000")));
  ASSERT_TRUE(browser.waitFor("loaded 1", kWaitMs)) << "the host did not load the page";
  const HWND window = waitForWindow(browserCaption);
  ASSERT_TRUE(window);
  browser.command("click");
  ASSERT_TRUE(browser.waitFor("clicked", kWaitMs));
  const HWND editor = waitForWindow(editorCaption);
  ASSERT_TRUE(editor) << "no editor came up with the capture";
  ASSERT_TRUE(closeAsTheWindowManagerDoes(idOfHwnd(editor)));
  ASSERT_TRUE(waitUntil([&] { return !shows(editor); }, kWaitMs));

  browser.command("quit");
  const HWND question = waitForWindow(questionCaption);
  ASSERT_TRUE(question) << "the browser ended with the captures";
  EXPECT_TRUE(shows(window));
  ASSERT_TRUE(answer(question, true));
  EXPECT_TRUE(browser.ended(kWaitMs)) << "the browser did not end: " << stacking().toStdString();
}

TEST_F(BrowserQuit, ABrowserWhoseEditorHoldsNothingClosesAtOnce) {
  Browser browser(server.url(QStringLiteral("/grid?w=1280&h=3000")));
  ASSERT_TRUE(browser.waitFor("loaded 1", kWaitMs));
  const HWND window = waitForWindow(browserCaption);
  ASSERT_TRUE(window);
  ASSERT_TRUE(closeAsTheWindowManagerDoes(idOfHwnd(window)));
  EXPECT_TRUE(browser.ended(kWaitMs));
}
