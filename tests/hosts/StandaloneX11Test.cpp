// The standalone program on a real X server, as scripts/run starts it: its
// toolbar comes up at the right of the screen and shows its buttons; a
// second start with -TERMINATE ends it also while its welcome is up; Exit
// chosen in its tray menu with the pointer asks first while the editor holds
// pages; and the tray's message about a hot key another program holds points
// at the tray icon.
#include "app/uMainToolbar.h"
#include "platform/win32/Ipc.h"
#include "platform/win32/VirtualKeys.h"
#include "platform/x11/WindowSystemX11.h"
#include "tests/support/ProgramBoxes.h"
#include "tests/support/RealInput.h"
#include "tests/support/Shots.h"
#include "tests/support/TestTray.h"
#include "tests/support/TestUtil.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ol::test;

namespace {

constexpr int kWaitMs = 30000;

QRect qRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// The program installed in a folder of its own (its settings file lies
// beside the core library) and run with a private runtime folder, so that
// it meets no other instance. A box it shows that the test did not find
// (waitForWindow) ends the running wait, failing the test.
class StandaloneOnX11 : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ws.available());
    const QString dir = install.path() + QLatin1Char('/');
    ASSERT_TRUE(QFile::copy(binPath(QStringLiteral("ordlune")), dir + QStringLiteral("ordlune")));
    for (const char* lib : {"libOlx.so", "libOlPlatform.so"})
      ASSERT_TRUE(QFile::link(binPath(QString::fromLatin1(lib)), dir + QString::fromLatin1(lib)));
    oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  }
  void TearDown() override {
    for (QProcess* p : {&program, &second}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->kill();
      p->waitForFinished(5000);
    }
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
  }

  // The settings file's lines under the settings root.
  void writeSettings(const QByteArray& lines) {
    ASSERT_TRUE(writeFile(settingsFile(), "[\\Software\\Ordelune for Firefox]\r\n" + lines));
  }
  QString settingsFile() const { return install.path() + QStringLiteral("/ol_settings.ini"); }
  void start(const QStringList& arguments) {
    program.start(install.path() + QStringLiteral("/ordlune"), arguments);
    ASSERT_TRUE(program.waitForStarted(10000));
    boxes.watch(&program);
  }
  bool ended(QProcess& p, int timeoutMs = kWaitMs) {
    return waitUntil([&p] { return p.state() == QProcess::NotRunning; }, timeoutMs) &&
           p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }

  // The visible top-level window with this caption, once it shows.
  HWND waitForWindow(const QString& caption, int timeoutMs = kWaitMs) {
    HWND found = nullptr;
    waitUntil(
        [&] {
          found = nullptr;
          for (HWND w : ws.topLevelWindows())
            if (ws.isWindowVisible(w) && ws.windowText(w) == caption) found = w;
          boxes.foresee(idOfHwnd(found));
          return found != nullptr;
        },
        timeoutMs);
    return found;
  }
  bool shows(const QString& caption) {
    for (HWND w : ws.topLevelWindows())
      if (ws.isWindowVisible(w) && ws.windowText(w) == caption) return true;
    return false;
  }
  QRect windowRect(HWND window) {
    TRect r;
    return window && ws.windowRect(window, r) ? qRect(r) : QRect();
  }

  // Opens the tray menu with a right click on the icon; its place on the
  // screen.
  QRect openTrayMenu(const QRect& icon) {
    const std::vector<HWND> before = visibleWindows();
    if (!clickAt(icon.center(), 3)) return {};
    QRect menu;
    waitUntil(
        [&] {
          for (HWND w : visibleWindows()) {
            const QRect r = windowRect(w);
            if (std::find(before.begin(), before.end(), w) == before.end() && r.height() > 150 &&
                r.adjusted(-40, -40, 40, 40).contains(icon.center()))
              menu = r;
          }
          return !menu.isNull();
        },
        kWaitMs);
    return menu;
  }
  // Chooses the tray menu's last item, Exit, with a click of the pointer.
  void chooseExitInTheTrayMenu(const QRect& icon) {
    const QRect menu = openTrayMenu(icon);
    ASSERT_FALSE(menu.isNull()) << "no tray menu came up";
    saveShot(ws.grabScreen(Bounds(menu.x(), menu.y(), menu.width(), menu.height())),
             QStringLiteral("standalone-tray-menu-x11"));
    ASSERT_TRUE(clickAt(QPoint(menu.x() + 60, menu.bottom() - 10)));
  }
  std::vector<HWND> visibleWindows() {
    std::vector<HWND> out;
    for (HWND w : ws.topLevelWindows())
      if (ws.isWindowVisible(w)) out.push_back(w);
    return out;
  }

  ol::x11::WindowSystemX11 ws;
  ProgramBoxes boxes;
  QTemporaryDir install, runtime;
  QByteArray oldRuntime;
  QProcess program, second;
};

} // namespace

TEST_F(StandaloneOnX11, TheToolbarComesUpAtTheRightOfTheScreenWithItsButtons) {
  writeSettings("cmbShowWelcomeMessage=1\r\nchkCheckForOlUpdates=0\r\n");
  start({});
  const HWND toolbar = waitForWindow(QStringLiteral(" Ordelune"));
  ASSERT_TRUE(toolbar) << program.readAllStandardError().constData();
  TRect rect;
  ASSERT_TRUE(ws.windowRect(toolbar, rect));
  const TSize screen = ws.screenSize();
  // The toolbar is 184 wide and placed 20 pixels from the screen's right
  // edge; a window manager's frame (placed where the window was put) adds
  // to its rectangle at the right and the bottom.
  EXPECT_EQ(rect.Left, screen.cx - 20 - 184);
  EXPECT_EQ(rect.Top, 50);
  EXPECT_GE(rect.Width(), 184);
  EXPECT_LE(rect.Width(), 184 + 16);
  // Painted: the buttons' glyphs and captions make many colours.
  QImage shot;
  EXPECT_TRUE(waitUntil(
      [&] {
        shot = ws.grabScreen(rect);
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 2)
          for (int x = 0; x < shot.width(); x += 2)
            colours.insert(shot.pixel(x, y));
        return colours.size() > 20;
      },
      10000));
  saveShot(shot, QStringLiteral("toolbar-x11"));
  ol::ipc::broadcast(kTerminateMessage);
  EXPECT_TRUE(ended(program, 10000));
}

// At the first start the welcome is up, in a modal loop of its own: a start
// with -TERMINATE ends that loop too, and the program.
TEST_F(StandaloneOnX11, TerminateEndsTheProgramWhileItsWelcomeIsUp) {
  writeSettings("chkCheckForOlUpdates=0\r\n");
  start({});
  const HWND welcome = waitForWindow(QStringLiteral("Welcome to Ordelune!"));
  ASSERT_TRUE(welcome) << program.readAllStandardError().constData();
  const QRect at = windowRect(welcome);
  saveShot(ws.grabScreen(Bounds(at.x(), at.y(), at.width(), at.height())), QStringLiteral("standalone-welcome-x11"));

  second.start(install.path() + QStringLiteral("/ordlune"), {QStringLiteral("-TERMINATE")});
  ASSERT_TRUE(second.waitForStarted(10000));
  boxes.watch(&second);
  EXPECT_TRUE(ended(second));
  EXPECT_TRUE(ended(program)) << "the welcome kept the program running";
}

// The editor's close button only hides it, so users leave pages there;
// Exit from the tray menu would drop them, and asks first. "No" keeps the
// program; "Yes" with "Remember my choice" ends it and is remembered.
TEST_F(StandaloneOnX11, ExitFromTheTrayMenuAsksFirstWhileTheEditorHoldsPages) {
  TestTray tray;
  ASSERT_TRUE(tray.running()) << tray.error().toStdString();
  writeSettings("cmbShowWelcomeMessage=1\r\nchkCheckForOlUpdates=0\r\n");
  const QString picture = install.path() + QStringLiteral("/shot.png");
  QImage pixels(320, 200, QImage::Format_RGB32);
  pixels.fill(Qt::darkCyan);
  ASSERT_TRUE(pixels.save(picture));
  start({picture});
  const std::vector<QRect> icons = tray.waitForIcons(1, kWaitMs);
  ASSERT_EQ(icons.size(), 1u) << program.readAllStandardError().constData();
  // The picture is open: the editor shows it under its name.
  ASSERT_TRUE(waitForWindow(QStringLiteral("shot")));

  chooseExitInTheTrayMenu(icons[0]);
  HWND question = waitForWindow(QStringLiteral("Confirmation"));
  ASSERT_TRUE(question) << "no question before the pages went";
  const QRect box = windowRect(question);
  saveShot(ws.grabScreen(Bounds(box.x(), box.y(), box.width(), box.height())),
           QStringLiteral("standalone-exit-question-x11"));
  QSize size = windowArea(question).size();
  ASSERT_FALSE(size.isEmpty());
  // The buttons stand centred at the bottom, Yes then No, 75 wide, 12 apart.
  ASSERT_TRUE(clickInWindow(question, QPoint(size.width() / 2 + 43, size.height() - 20)));
  EXPECT_TRUE(waitUntil([&] { return !shows(QStringLiteral("Confirmation")); }, kWaitMs));
  EXPECT_EQ(program.state(), QProcess::Running) << "No ended the program";

  chooseExitInTheTrayMenu(icons[0]);
  question = waitForWindow(QStringLiteral("Confirmation"));
  ASSERT_TRUE(question);
  size = windowArea(question).size();
  // "Remember my choice" at the left above the buttons, then Yes.
  ASSERT_TRUE(clickInWindow(question, QPoint(20, size.height() - 62)));
  ASSERT_TRUE(clickInWindow(question, QPoint(size.width() / 2 - 44, size.height() - 20)));
  EXPECT_TRUE(ended(program)) << "Yes did not end the program";
  EXPECT_TRUE(readFile(settingsFile()).contains("cmbExitWithCaptures=1\r\n"));
}

// With "Don't Exit" remembered for exiting while the editor holds pages,
// Exit chosen in the tray menu asks nothing and keeps the program: the
// editor, closed meanwhile, comes forward with the pages, so the user sees
// why.
TEST_F(StandaloneOnX11, ExitWithDontExitRememberedBringsTheEditorForward) {
  TestTray tray;
  ASSERT_TRUE(tray.running()) << tray.error().toStdString();
  writeSettings("cmbShowWelcomeMessage=1\r\nchkCheckForOlUpdates=0\r\ncmbExitWithCaptures=2\r\ncmbConfirmExit=1\r\n");
  const QString picture = install.path() + QStringLiteral("/held.png");
  QImage pixels(320, 200, QImage::Format_RGB32);
  pixels.fill(Qt::darkMagenta);
  ASSERT_TRUE(pixels.save(picture));
  start({picture});
  const std::vector<QRect> icons = tray.waitForIcons(1, kWaitMs);
  ASSERT_EQ(icons.size(), 1u) << program.readAllStandardError().constData();
  const HWND editor = waitForWindow(QStringLiteral("held"));
  ASSERT_TRUE(editor);
  // The user clicks in the page and closes the editor with Escape (closing
  // it is not asked either).
  const QSize size = windowArea(editor).size();
  ASSERT_FALSE(size.isEmpty());
  xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(idOfHwnd(editor))});
  ASSERT_TRUE(clickInWindow(editor, QPoint(size.width() / 2 - 150, size.height() / 2)));
  EXPECT_TRUE(waitUntil(
      [&] {
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        return waitUntil([&] { return !shows(QStringLiteral("held")); }, 500);
      },
      kWaitMs))
      << "the editor did not close";
  ASSERT_FALSE(shows(QStringLiteral("held")));

  chooseExitInTheTrayMenu(icons[0]);
  const HWND back = waitForWindow(QStringLiteral("held"));
  EXPECT_TRUE(back) << "Exit refused without a word: the editor stayed away";
  EXPECT_FALSE(shows(QStringLiteral("Confirmation"))) << "the remembered answer was asked again";
  EXPECT_EQ(program.state(), QProcess::Running) << "the program ended with its pages";
  if (back) {
    const QRect at = windowRect(back);
    saveShot(ws.grabScreen(Bounds(at.x(), at.y(), at.width(), at.height())),
             QStringLiteral("standalone-exit-refused-editor-x11"));
    EXPECT_EQ(ws.foregroundWindow(), back) << "the editor is not in front";
  }
}

// A hot key another program holds is told by the tray icon at start-up,
// before the tray has taken the icon in: the message waits for the icon's
// place and points there, not at the screen's top-left corner.
TEST_F(StandaloneOnX11, TheMessageOfAKeyAnotherProgramHoldsPointsAtTheTrayIcon) {
  TestTray tray;
  ASSERT_TRUE(tray.running()) << tray.error().toStdString();
  ol::x11::WindowSystemX11 other;
  ASSERT_TRUE(other.registerHotKey(hwndFromId(0x100), 1, 0, VK_SNAPSHOT));
  writeSettings("cmbShowWelcomeMessage=1\r\nchkCheckForOlUpdates=0\r\n");
  const std::vector<HWND> before = visibleWindows();
  start({});
  const std::vector<QRect> icons = tray.waitForIcons(1, kWaitMs);
  ASSERT_EQ(icons.size(), 1u) << program.readAllStandardError().constData();
  const HWND toolbar = waitForWindow(QStringLiteral(" Ordelune"));
  ASSERT_TRUE(toolbar);

  // The message: the program's other new window (the collapsed toolbar's
  // logo is smaller, the editor stays hidden).
  QRect balloon;
  EXPECT_TRUE(waitUntil(
      [&] {
        for (HWND w : visibleWindows()) {
          const QRect r = windowRect(w);
          if (w != toolbar && std::find(before.begin(), before.end(), w) == before.end() && r.width() > 100 &&
              r.height() < 300)
            balloon = r;
        }
        return !balloon.isNull();
      },
      kWaitMs))
      << "no message by the tray icon";
  const QRect screen(QPoint(0, 0), QSize(ws.screenSize().cx, ws.screenSize().cy));
  const QRect corner = screen.adjusted(screen.width() - 700, screen.height() - 300, 0, 0);
  saveShot(ws.grabScreen(Bounds(corner.x(), corner.y(), corner.width(), corner.height())),
           QStringLiteral("standalone-hotkey-message-x11"));
  // Its pointer touches the icon: the message lies beside the icon's middle.
  const QPoint middle = icons[0].center();
  EXPECT_TRUE(balloon.adjusted(-8, -8, 8, 8).contains(middle))
      << "the message is at " << balloon.x() << "," << balloon.y() << " " << balloon.width() << "x" << balloon.height()
      << ", the icon's middle at " << middle.x() << "," << middle.y();
  other.unregisterHotKey(hwndFromId(0x100), 1);
}

// "Check for update" chosen in the tray menu while the update server
// refuses every connection: the user is told that the check failed.
TEST_F(StandaloneOnX11, AnUpdateCheckThatCannotReachTheServerSaysSo) {
  TestTray tray;
  ASSERT_TRUE(tray.running()) << tray.error().toStdString();
  // A port of the loopback address that nobody listens on any more.
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(socket);
  const QByteArray port = QByteArray::number(ntohs(address.sin_port));
  writeSettings("cmbShowWelcomeMessage=1\r\nchkCheckForOlUpdates=0\r\n\r\n"
                "[\\Software\\Ordelune for Firefox\\Updates]\r\nstrMakerSite=http://127.0.0.1:" +
                port + "\r\n");
  start({});
  const std::vector<QRect> icons = tray.waitForIcons(1, kWaitMs);
  ASSERT_EQ(icons.size(), 1u) << program.readAllStandardError().constData();

  ASSERT_FALSE(openTrayMenu(icons[0]).isNull()) << "no tray menu came up";
  // The item's key: "Check &for update".
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("f")}));
  const HWND box = waitForWindow(QStringLiteral("Update check failed"));
  ASSERT_TRUE(box) << "the failed check was not told";
  const QRect at = windowRect(box);
  saveShot(ws.grabScreen(Bounds(at.x(), at.y(), at.width(), at.height())),
           QStringLiteral("standalone-update-check-failed-x11"));
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
  EXPECT_TRUE(waitUntil([&] { return !shows(QStringLiteral("Update check failed")); }, kWaitMs));
  EXPECT_EQ(program.state(), QProcess::Running);
}
