// Captures started while the user works in another program's window, on a
// real X server under openbox, with the program installed and started as a
// user starts it: the hot keys pressed and the tray menu worked with the
// real keyboard and pointer (XTest through xdotool). The editor that comes
// up with the page is in front and has the keyboard, not behind the window
// that had it; a window captured from the tray menu is taken from a screen
// the closed menu has left. The other program is a client of its own
// (support/window/main.cpp).
#include "tests/hosts/InstalledProgram.h"
#include "tests/support/RealInput.h"
#include "tests/support/Shots.h"
#include "tests/support/TestTray.h"
#include "tests/support/TestWindow.h"
#include "tests/support/WindowManager.h"

#include <QImage>
#include <QTest>
#include <algorithm>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

constexpr int kWaitMs = InstalledProgram::kWaitMs;

class CapturesOverOtherWindows : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(wm.running()) << wm.error().toStdString();
    ASSERT_TRUE(program.ws.available());
    ASSERT_TRUE(program.ok);
    ASSERT_TRUE(other.shown()) << other.error().toStdString();
    // Escape closes the editor without asking.
    ASSERT_TRUE(program.writeSettings("cmbConfirmExit=1\r\n"));
  }

  // The other program's window shown, and given the keyboard as the user
  // gives it: a click into it.
  void workInTheOtherWindow() {
    const HWND window = other.window();
    ASSERT_TRUE(clickInWindow(window, QPoint(kOtherArea.width() / 2, kOtherArea.height() / 2)));
    ASSERT_TRUE(waitUntil([&] { return program.ws.foregroundWindow() == window; }, kWaitMs))
        << "the other program's window did not get the keyboard";
  }
  // The editor with the capture's page, shown now besides the windows
  // named: the window the user knows by the page's caption. Another window
  // that comes and goes meanwhile (on a busy machine one may still be up)
  // is not taken for it. Null when none came.
  HWND newWindowBesides(const std::vector<HWND>& known) {
    HWND found = nullptr;
    waitUntil(
        [&] {
          for (HWND w : program.ws.topLevelWindows())
            if (program.ws.isWindowVisible(w) && std::find(known.begin(), known.end(), w) == known.end() &&
                program.ws.windowText(w).startsWith(QStringLiteral("Ordelune capture #")) && w != other.window()) {
              TRect r;
              if (program.ws.windowRect(w, r) && r.Width() > 300) found = w;
            }
          return found != nullptr;
        },
        kWaitMs);
    return found;
  }
  std::vector<HWND> visibleWindows() {
    std::vector<HWND> out;
    for (HWND w : program.ws.topLevelWindows())
      if (program.ws.isWindowVisible(w)) out.push_back(w);
    return out;
  }
  // Whether `upper` and `lower` are shown, `upper` above.
  bool above(HWND upper, HWND lower) {
    const std::vector<HWND> shown = visibleWindows();
    const auto u = std::find(shown.begin(), shown.end(), upper), l = std::find(shown.begin(), shown.end(), lower);
    return u != shown.end() && l != shown.end() && u < l;
  }
  // The shown windows' captions, the top one first.
  std::string stacking() {
    QStringList out;
    for (HWND w : visibleWindows())
      out << program.ws.windowText(w);
    return out.join(QStringLiteral(" | ")).toStdString();
  }

  // The window that has the X server's keyboard focus.
  static HWND inputFocus() {
    const RunResult r = runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    return r.finished && r.exitCode == 0 ? hwndFromId(r.out.trimmed().toULongLong()) : nullptr;
  }

  // Starts a capture with `start` while the user works in the other
  // program's window: the editor comes up with the page, in front of that
  // window and with the keyboard, and stays so; then the user closes it
  // with Escape. The screen with the editor goes to `shot`.
  void captureAndExpectTheEditorInFront(const std::function<bool()>& start, const QString& shot) {
    ASSERT_NO_FATAL_FAILURE(workInTheOtherWindow());
    const std::vector<HWND> before = visibleWindows();
    ASSERT_TRUE(start());
    const HWND shown = newWindowBesides(before);
    ASSERT_TRUE(shown) << "no editor came up";
    if (editor) {
      EXPECT_EQ(shown, editor);
    }
    editor = shown;
    // The window manager has its say a moment after the window shows, and
    // the program may change its mind a moment later.
    waitUntil([&] { return program.ws.foregroundWindow() == editor && above(editor, other.window()); }, 5000);
    QTest::qWait(1000);
    const TSize screen = program.ws.screenSize();
    saveShot(program.ws.grabScreen(Bounds(0, 0, screen.cx, screen.cy)), shot);
    EXPECT_EQ(program.ws.foregroundWindow(), editor)
        << "the window in front is " << program.ws.windowText(program.ws.foregroundWindow()).toStdString();
    EXPECT_EQ(inputFocus(), editor) << "the editor has not the keyboard";
    EXPECT_TRUE(above(editor, other.window())) << "the editor stands behind the other window: " << stacking();
    ASSERT_NO_FATAL_FAILURE(closeTheEditor());
  }
  // The user closes the editor with Escape in its page (the first may only
  // let go of what the page has chosen), after a click on the page's margin
  // below the picture.
  void closeTheEditor() {
    const QSize size = windowArea(editor).size();
    ASSERT_TRUE(clickInWindow(editor, QPoint(size.width() / 2, size.height() - 60)));
    ASSERT_TRUE(waitUntil(
        [&] {
          xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
          return waitUntil([&] { return !program.ws.isWindowVisible(editor); }, 500);
        },
        kWaitMs))
        << "the editor stayed";
  }
  void startTheProgram() {
    QProcess* p = program.start({});
    ASSERT_TRUE(p);
    ASSERT_TRUE(program.waitForWindow(QStringLiteral(" Ordelune"))) << p->readAllStandardError().constData();
  }

  const QRect kOtherArea{80, 120, 640, 480};
  WindowManager wm;
  InstalledProgram program;
  TestWindow other{kOtherArea, QStringLiteral("Another program")};
  HWND editor = nullptr;
};

} // namespace

// Shift+Print ("Take Screenshot of Top Window") and Print pressed while the
// user works in another program's window, again and again (the editor
// closed in between): each time the editor comes up in front of that window
// with the keyboard.
TEST_F(CapturesOverOtherWindows, TheEditorOfAHotKeysCaptureComesUpInFrontWithTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(startTheProgram());
  const QStringList keys = {QStringLiteral("shift+Print"), QStringLiteral("Print"),       QStringLiteral("shift+Print"),
                            QStringLiteral("Print"),       QStringLiteral("shift+Print"), QStringLiteral("Print")};
  for (int round = 0; round < keys.size(); ++round) {
    SCOPED_TRACE(QStringLiteral("round %1, %2").arg(round).arg(keys[round]).toStdString());
    ASSERT_NO_FATAL_FAILURE(captureAndExpectTheEditorInFront(
        [&] {
          return xdotool({QStringLiteral("key"), keys[round]});
        },
        QStringLiteral("hotkey-editor-in-front-%1").arg(round)));
  }
}

// "Capture whole Screen" chosen in the tray menu (opened with a right click
// on the tray icon) while the user works in another program's window: the
// editor comes up in front of it with the keyboard, each time.
TEST_F(CapturesOverOtherWindows, TheEditorOfATrayCaptureComesUpInFrontWithTheKeyboard) {
  TestTray tray;
  ASSERT_TRUE(tray.running()) << tray.error().toStdString();
  ASSERT_NO_FATAL_FAILURE(startTheProgram());
  const std::vector<QRect> icons = tray.waitForIcons(1, kWaitMs);
  ASSERT_EQ(icons.size(), 1u);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(captureAndExpectTheEditorInFront(
        [&] {
          const std::vector<HWND> before = visibleWindows();
          if (!clickAt(icons[0].center(), 3)) return false;
          // The menu is up: a window of the program's by the icon.
          const bool menu = waitUntil(
              [&] {
                for (HWND w : visibleWindows())
                  if (std::find(before.begin(), before.end(), w) == before.end() &&
                      program.windowRect(w).adjusted(-40, -40, 40, 40).contains(icons[0].center()))
                    return true;
                return false;
              },
              kWaitMs);
          // The item's key: "&Capture whole Screen".
          return menu && xdotool({QStringLiteral("key"), QStringLiteral("c")});
        },
        QStringLiteral("tray-editor-in-front-%1").arg(round)));
  }
}

namespace {

// Where on the screen `picture` shows whole, pixel for pixel; a null point
// when it does not.
std::optional<QPoint> whereShown(const QImage& screen, const QImage& picture) {
  const auto same = [&](int left, int top, int width, int height) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((screen.pixel(left + x, top + y) | 0xFF000000u) != (picture.pixel(x, y) | 0xFF000000u)) return false;
    return true;
  };
  for (int top = 0; top + picture.height() <= screen.height(); ++top)
    for (int left = 0; left + picture.width() <= screen.width(); ++left)
      if (same(left, top, 16, 16) && same(left, top, picture.width(), picture.height())) return QPoint(left, top);
  return std::nullopt;
}

// Pixels of the screen in `area` that differ from `picture` shown at `at`.
int differingPixels(const QImage& screen, const QRect& area, const QImage& picture, QPoint at) {
  int differing = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((screen.pixel(x, y) | 0xFF000000u) != (picture.pixel(x - at.x(), y - at.y()) | 0xFF000000u)) ++differing;
  return differing;
}

// The picking page's panel with its Capture and Cancel buttons: the first
// rows, from the top, of its plain grey in a long run, which the darkened
// screen does not show.
QRect capturePanel(const QImage& screen) {
  QRect panel;
  for (int y = 0; y < screen.height(); ++y) {
    QRect row;
    int run = 0;
    for (int x = 0; x < screen.width() && row.isNull(); ++x) {
      const QRgb p = screen.pixel(x, y);
      const bool grey = qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) >= 220 && qRed(p) <= 250;
      run = grey ? run + 1 : 0;
      if (run == 100) row = QRect(x - 99, y, 100, 1);
    }
    if (row.isNull() && !panel.isNull()) break;
    panel |= row;
  }
  return panel;
}

} // namespace

// "Capture Window" chosen in the tray menu, which opened over another
// program's window: the screen the user picks the window on is taken once
// the menu has gone from it and that window has painted its part again, so
// no piece of the menu stays there, nor in the page of the window picked.
// The window's program paints what is uncovered a little later; where the
// window has a background, the server fills the uncovered part with it at
// once, which is not yet what the window shows.
TEST_F(CapturesOverOtherWindows, TheTrayMenusCaptureWindowWorksOnAScreenWithoutTheMenu) {
  TestTray tray;
  ASSERT_TRUE(tray.running()) << tray.error().toStdString();
  // No hint over the picking page.
  ASSERT_TRUE(program.writeSettings("cmbConfirmExit=1\r\nchkShowWndCapturingHint=0\r\n"));
  ASSERT_NO_FATAL_FAILURE(startTheProgram());
  const std::vector<QRect> icons = tray.waitForIcons(1, kWaitMs);
  ASSERT_EQ(icons.size(), 1u);
  const TSize screen = program.ws.screenSize();
  const auto wholeScreen = [&] { return program.ws.grabScreen(Bounds(0, 0, screen.cx, screen.cy)); };

  const struct {
    const char* name;
    int paintDelayMs;
    std::optional<QRgb> background;
    int rounds;
  } cases[] = {
      {"a white window that paints its pixels over what is uncovered 300 ms later", 300, qRgb(255, 255, 255), 2},
      {"a window that paints what is uncovered a tenth of a second later", 100, std::nullopt, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int caseIndex = int(&c - cases);
    // A window under where the tray menu opens, by the icon at the screen's
    // bottom right.
    const QRect area(screen.cx - 720, screen.cy - 724, 700, 660);
    TestWindow under(area, QStringLiteral("Under the menu"), c.paintDelayMs, c.background);
    ASSERT_TRUE(under.shown()) << under.error().toStdString();
    // Where the window shows its pixels: the frame the window manager put
    // round it moved them.
    std::optional<QPoint> at;
    ASSERT_TRUE(waitUntil([&] { return (at = whereShown(wholeScreen(), under.picture())).has_value(); }, kWaitMs))
        << "the window does not show whole";
    const QRect inside(*at, area.size());

    for (int round = 0; round < c.rounds; ++round) {
      SCOPED_TRACE(round);
      const QString shot = QStringLiteral("%1-%2").arg(caseIndex).arg(round);
      ASSERT_TRUE(clickInWindow(under.window(), QPoint(area.width() / 2, area.height() / 2)));
      const std::vector<HWND> before = visibleWindows();
      ASSERT_TRUE(clickAt(icons[0].center(), 3));
      QRect menu;
      ASSERT_TRUE(waitUntil(
          [&] {
            for (HWND w : visibleWindows()) {
              const QRect r = program.windowRect(w);
              if (std::find(before.begin(), before.end(), w) == before.end() && r.height() > 150 &&
                  r.adjusted(-40, -40, 40, 40).contains(icons[0].center()))
                menu = r;
            }
            return !menu.isNull();
          },
          kWaitMs))
          << "no tray menu came up";
      // Where the menu lies over the window's own pixels (its frame drawn
      // by the window manager aside).
      const QRect covered = menu & inside;
      ASSERT_GT(covered.width() * covered.height(), 20000) << "the menu is not over the window";
      QTest::qWait(300);
      saveShot(program.ws.grabScreen(Bounds(menu.x(), menu.y(), menu.width(), menu.height())),
               QStringLiteral("tray-capture-window-menu-") + shot);

      // The item's key: "Capture &Window". The picking page comes up over
      // the whole screen, the screen frozen (and darkened) in it.
      const std::vector<HWND> withMenu = visibleWindows();
      ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("w")}));
      HWND picking = nullptr;
      ASSERT_TRUE(waitUntil(
          [&] {
            for (HWND w : visibleWindows())
              if (std::find(withMenu.begin(), withMenu.end(), w) == withMenu.end() &&
                  program.windowRect(w).contains(QRect(0, 0, screen.cx, screen.cy)))
                picking = w;
            return picking != nullptr;
          },
          kWaitMs))
          << "no picking page came up";
      QTest::qWait(500);
      saveShot(wholeScreen(), QStringLiteral("tray-capture-window-frozen-") + shot);

      // The user picks the window that was under the menu with a click in
      // it: on the picking page it shows bright, as the screen was frozen,
      // in a red frame.
      ASSERT_TRUE(clickAt(inside.center() - QPoint(100, 100)));
      QRect panel;
      QImage picked;
      ASSERT_TRUE(waitUntil(
          [&] {
            picked = wholeScreen();
            panel = capturePanel(picked);
            return !panel.isEmpty();
          },
          kWaitMs))
          << "no Capture button came up";
      // The page paints the window picked bright a moment after its panel
      // when the machine is busy; what it shows of the frozen screen then
      // stays as it is.
      int differing = -1;
      waitUntil(
          [&] {
            picked = wholeScreen();
            differing = differingPixels(picked, covered.adjusted(0, 0, -4, -4), under.picture(), inside.topLeft());
            return differing == 0;
          },
          5000);
      saveShot(picked, QStringLiteral("tray-capture-window-picked-") + shot);
      EXPECT_EQ(differing, 0)
          << "pieces of the menu, or of the window's background, on the screen the window was picked on";

      // Capture: the editor comes up with the page of the window, which
      // holds the window's pixels whole.
      ASSERT_TRUE(clickAt(QPoint(panel.left() + panel.width() / 4, panel.center().y())));
      ASSERT_TRUE(waitUntil([&] { return !program.ws.isWindowVisible(picking); }, kWaitMs))
          << "the picking page stayed";
      const HWND shown = newWindowBesides(withMenu);
      ASSERT_TRUE(shown) << "no editor came up";
      editor = shown;
      QImage withEditor;
      const bool found = waitUntil(
          [&] {
            withEditor = wholeScreen();
            return whereShown(withEditor, under.picture()).has_value();
          },
          10000);
      saveShot(withEditor, QStringLiteral("tray-capture-window-page-") + shot);
      EXPECT_TRUE(found) << "the page in the editor does not hold the window's pixels whole";
      ASSERT_NO_FATAL_FAILURE(closeTheEditor());
    }
  }
}
