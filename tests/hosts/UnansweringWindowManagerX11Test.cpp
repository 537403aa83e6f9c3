// The standalone program under a window manager that takes windows in but
// answers no request to make one active (a minimal manager, or one that has
// hung), on an X server of the test's own (no other manager may run beside
// that one), the program installed and started as a user starts it, the
// keyboard and the pointer driven through XTest (xdotool). While the
// program waits for the manager to bring its editor forward, which it never
// does, the editor paints and answers the user; the wait ends by itself,
// and the program then gives the editor the keyboard itself.
#include "tests/hosts/InstalledProgram.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/Shots.h"
#include "tests/support/TestWindow.h"
#include "tests/support/UnansweringWindowManager.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

constexpr int kWaitMs = InstalledProgram::kWaitMs;

// The screen of the display the tests run on, for the test's own to be
// as large.
QSize testsScreen() {
  const TSize screen = ol::x11::windowSystem().screenSize();
  return QSize(screen.cx, screen.cy);
}

class UnansweringWindowManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(display.running()) << display.error().toStdString();
    ASSERT_TRUE(wm.running()) << wm.error().toStdString();
    ASSERT_TRUE(program.ws.available());
    ASSERT_TRUE(program.ok);
    QProcess* p = program.start({});
    ASSERT_TRUE(p);
    ASSERT_TRUE(program.waitForWindow(QStringLiteral(" Ordelune"))) << p->readAllStandardError().constData();
    // Another program's window, which has the keyboard (given it before
    // the manager stopped answering).
    const TSize screen = program.ws.screenSize();
    other = std::make_unique<TestWindow>(QRect(40, 60, screen.cx / 2, screen.cy / 2), QStringLiteral("Another program"),
                                         0, std::nullopt, display.environment());
    ASSERT_TRUE(other->shown()) << other->error().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("windowfocus"), QString::number(idOfHwnd(other->window()))}));
    ASSERT_TRUE(waitUntil([&] { return program.ws.foregroundWindow() == other->window(); }, kWaitMs));
  }

  // xdotool on the test's display.
  bool xdotool(const QStringList& args) {
    const RunResult r = runProgram(QStringLiteral("xdotool"), args, display.environment());
    return r.finished && r.exitCode == 0;
  }
  bool clickAt(QPoint at, int button) {
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QString::number(button)});
  }
  std::vector<HWND> visibleWindows() {
    std::vector<HWND> out;
    for (HWND w : program.ws.topLevelWindows())
      if (program.ws.isWindowVisible(w)) out.push_back(w);
    return out;
  }
  // A window shown now that is not among `known`, at least `minWidth` wide,
  // whose place on the screen `where` accepts; null when none.
  HWND newWindow(const std::vector<HWND>& known, int minWidth, const std::function<bool(QRect)>& where) {
    for (HWND w : visibleWindows()) {
      const QRect r = program.windowRect(w);
      if (std::find(known.begin(), known.end(), w) == known.end() && r.width() >= minWidth && where(r)) return w;
    }
    return nullptr;
  }
  QImage wholeScreen() {
    const TSize screen = program.ws.screenSize();
    return program.ws.grabScreen(Bounds(0, 0, screen.cx, screen.cy));
  }

  PrivateDisplay display{testsScreen()};
  UnansweringWindowManager wm{display.environment()};
  InstalledProgram program{display.name()};
  std::unique_ptr<TestWindow> other;
};

// The share of the pixels of `area` that differ between two pictures of the
// screen, leaving out `besides`.
double changedShare(const QImage& before, const QImage& after, const QRect& area, const QRect& besides) {
  int changed = 0, counted = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      if (besides.contains(x, y) || !before.rect().contains(x, y)) continue;
      ++counted;
      changed += (before.pixel(x, y) | 0xFF000000u) != (after.pixel(x, y) | 0xFF000000u);
    }
  return counted ? double(changed) / counted : 0;
}

} // namespace

// Print, pressed while the user works in another program's window,
// captures the screen; the editor comes up with the page and the program
// asks the manager to bring it forward, in vain. The user
// right-clicks the page at once: its menu comes up, over the painted
// editor, while the program still waits for the manager (it has not yet
// given the editor the keyboard itself, which it does when it stops
// waiting). Escape closes the menu; the program stops waiting and gives the
// editor the keyboard.
TEST_F(UnansweringWindowManagerTest, TheEditorPaintsAndAnswersWhileTheManagerIsAskedInVain) {
  const QImage before = wholeScreen();
  const std::vector<HWND> shownBefore = visibleWindows();
  QElapsedTimer sincePrint;
  sincePrint.start();
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Print")}));

  HWND editor = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        editor = newWindow(shownBefore, 300, [](const QRect&) { return true; });
        return editor != nullptr;
      },
      kWaitMs))
      << "no editor came up";
  const QRect editorRect = program.windowRect(editor);
  // The page fills the middle of the editor.
  const QPoint onThePage = editorRect.center();
  const std::vector<HWND> withEditor = visibleWindows();
  ASSERT_TRUE(clickAt(onThePage, 3));
  // The menu comes up while the program waits; once it stops waiting it
  // gives the editor the keyboard, and a menu that came only then came too
  // late.
  HWND menu = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        menu = newWindow(withEditor, 50, [&](const QRect& r) { return r.adjusted(-5, -5, 5, 5).contains(onThePage); });
        return menu != nullptr || program.ws.foregroundWindow() == editor;
      },
      kWaitMs))
      << "the page's menu did not come up";
  const qint64 menuAfterMs = sincePrint.elapsed();
  ASSERT_TRUE(menu) << "the program stopped waiting for the manager (" << menuAfterMs
                    << " ms after Print) before it answered the click";
  const QRect menuRect = program.windowRect(menu);
  EXPECT_GE(wm.activationsAsked(editor), 1) << "the manager was not asked to bring the editor forward";

  // The editor and its menu painted.
  QImage shown;
  waitUntil(
      [&] {
        shown = wholeScreen();
        return changedShare(before, shown, editorRect, menuRect) > 0.3 &&
               changedShare(before, shown, menuRect, QRect()) > 0.5;
      },
      5000);
  saveShot(shown, QStringLiteral("unanswering-manager-editor-menu"));
  EXPECT_GT(changedShare(before, shown, editorRect, menuRect), 0.3) << "the editor is not painted";
  EXPECT_GT(changedShare(before, shown, menuRect, QRect()), 0.5) << "the menu is not painted";
  // Still waiting for the manager: the keyboard where it was.
  EXPECT_EQ(program.ws.foregroundWindow(), other->window())
      << "the program stopped waiting for the manager before it painted the editor and answered the click ("
      << menuAfterMs << " ms after Print)";

  // Escape goes to the menu, which holds the keyboard.
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
  ASSERT_TRUE(waitUntil([&] { return !program.ws.isWindowVisible(menu); }, kWaitMs)) << "the menu stayed";
  QElapsedTimer sinceMenu;
  sinceMenu.start();
  EXPECT_TRUE(waitUntil([&] { return program.ws.foregroundWindow() == editor; }, 10000))
      << "the editor did not get the keyboard";
  const qint64 keyboardAfterMs = sinceMenu.elapsed();
  saveShot(wholeScreen(), QStringLiteral("unanswering-manager-editor"));
  std::cout << "the menu " << menuAfterMs << " ms after Print; the keyboard " << keyboardAfterMs
            << " ms after the menu closed\n";
}
