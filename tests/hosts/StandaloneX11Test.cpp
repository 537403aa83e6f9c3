// The standalone program on a real X server, as scripts/run starts it: its
// toolbar comes up at the right of the screen and shows its buttons.
#include "app/uMainToolbar.h"
#include "platform/win32/Ipc.h"
#include "platform/x11/WindowSystemX11.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ol::test;

TEST(StandaloneOnX11, TheToolbarComesUpAtTheRightOfTheScreenWithItsButtons) {
  QTemporaryDir install, runtime;
  const QString dir = install.path() + QLatin1Char('/');
  ASSERT_TRUE(QFile::copy(binPath(QStringLiteral("ordlune")), dir + QStringLiteral("ordlune")));
  for (const char* lib : {"libOlx.so", "libOlPlatform.so"})
    ASSERT_TRUE(QFile::link(binPath(QString::fromLatin1(lib)), dir + QString::fromLatin1(lib)));
  ASSERT_TRUE(writeFile(dir + QStringLiteral("ol_settings.ini"),
                        "[\\Software\\Ordelune for Firefox]\r\ncmbShowWelcomeMessage=1\r\nchkCheckForOlUpdates=0\r\n"));
  const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

  QProcess program;
  program.start(dir + QStringLiteral("ordlune"), {});
  ASSERT_TRUE(program.waitForStarted(10000));

  ol::x11::WindowSystemX11 ws;
  ASSERT_TRUE(ws.available());
  HWND toolbar = nullptr;
  TRect rect;
  EXPECT_TRUE(waitUntil(
      [&] {
        for (HWND w : ws.topLevelWindows())
          if (ws.isWindowVisible(w) && ws.windowText(w) == QStringLiteral(" Ordelune") && ws.windowRect(w, rect))
            toolbar = w;
        return toolbar != nullptr;
      },
      30000))
      << program.readAllStandardError().constData();
  if (toolbar) {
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
  }
  ol::ipc::broadcast(kTerminateMessage);
  EXPECT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitCode(), 0);
  qputenv("XDG_RUNTIME_DIR", oldRuntime);
}
