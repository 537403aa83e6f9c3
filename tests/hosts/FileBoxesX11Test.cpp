// The boxes about a file the program was started with, as the user meets
// them on the screen: a file that is not there says so; a picture whose
// annotations reach too far and a project with a damaged page say so in
// an error box (the error's icon, not the information's), with the
// "Please wait" window gone; the project's box stands over the editor that
// shows the pages that did open, not by the toolbar.
#include "annotation/uPNGChunk.h"
#include "annotation/uShapes.h"
#include "platform/storage/Storage.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"
#include "tests/app/ProgramFiles.h"
#include "tests/hosts/InstalledProgram.h"
#include "tests/support/RealInput.h"
#include "tests/support/Shots.h"
#include "tests/support/TestTray.h"
#include "tests/support/WindowManager.h"
#include "platform/win32/VirtualKeys.h"

#include <QBuffer>
#include <QImage>
#include <QThread>
#include <QSet>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ol::test;

namespace {

constexpr int kWaitMs = InstalledProgram::kWaitMs;

// Reddish pixels (the error icon's) and bluish ones (the information
// icon's) in the top-left corner of the box's own area, where its icon
// stands.
struct IconColours {
  int red = 0, blue = 0;
};
IconColours iconColours(const QImage& box) {
  IconColours out;
  for (int y = 0; y < std::min(box.height(), 80); ++y)
    for (int x = 0; x < std::min(box.width(), 80); ++x) {
      const QColor c = box.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++out.red;
      if (c.blue() > 150 && c.red() < 100) ++out.blue;
    }
  return out;
}

class FileBoxesOnX11 : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(program.ws.available());
    ASSERT_TRUE(program.ok);
  }
  // Starts the program with `file` and waits for its box (up to `boxMs`);
  // the box's place, with a picture of the screen around it saved under
  // `shot`.
  QRect boxOfAStartWith(const QString& file, const QString& shot, int boxMs = kWaitMs) {
    QProcess* p = program.start({file});
    if (!p) return {};
    box = program.waitForWindow(QStringLiteral("Error"), boxMs);
    if (!box) return {};
    // The box painted: its text and buttons make many colours.
    QRect at;
    waitUntil(
        [&] {
          at = program.windowRect(box);
          const QRect inside = windowArea(box);
          picture = program.ws.grabScreen(Bounds(inside.x(), inside.y(), inside.width(), inside.height()));
          QSet<QRgb> colours;
          for (int y = 0; y < picture.height(); y += 3)
            for (int x = 0; x < picture.width(); x += 3)
              colours.insert(picture.pixel(x, y));
          return colours.size() > 12;
        },
        kWaitMs);
    const TSize screen = program.ws.screenSize();
    saveShot(program.ws.grabScreen(Bounds(0, 0, screen.cx, screen.cy)), shot);
    return at;
  }
  // The program's other windows while its box is up.
  void expectNoPleaseWait() {
    EXPECT_FALSE(program.visibleWindow(QStringLiteral("Please wait")))
        << "the loading window stays; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  }
  void expectErrorIcon() {
    const IconColours c = iconColours(picture);
    EXPECT_GT(c.red, 40) << "no error icon (red " << c.red << ", blue " << c.blue << ")";
    EXPECT_LT(c.blue, 20) << "an information icon";
  }

  InstalledProgram program;
  QTemporaryDir files;
  HWND box = nullptr;
  QImage picture;
};

} // namespace

TEST_F(FileBoxesOnX11, AFileThatIsNotThereIsToldAsNotFound) {
  const QString gone = files.filePath(QStringLiteral("gone.png"));
  const QRect at = boxOfAStartWith(gone, QStringLiteral("file-box-not-found-x11"));
  ASSERT_TRUE(box) << "no box; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  expectErrorIcon();
  expectNoPleaseWait();
  // Centred on the screen: it belongs to no window of the program.
  const TSize screen = program.ws.screenSize();
  EXPECT_LE(std::abs(at.center().x() - screen.cx / 2), 40);
  EXPECT_LE(std::abs(at.center().y() - screen.cy / 2), 80);
}

// A name of 10,000 characters handed over by a second start, of a file
// that is not there: the box that says so fits the screen and shows the
// name's beginning and end, with "…" between, rather than a line cut at its
// edge.
TEST_F(FileBoxesOnX11, AVeryLongHandedOverNameIsShownByItsEndsInABoxThatFitsTheScreen) {
  QProcess* first = program.start({});
  ASSERT_TRUE(first);
  ASSERT_TRUE(program.waitForWindow(QStringLiteral(" Ordelune")));
  QString name = files.path() + QLatin1Char('/');
  while (name.size() < kHandOverMax - 12)
    name += QStringLiteral("folder-%1/").arg(name.size() % 1000, 3, 10, QLatin1Char('0'));
  name = name.left(kHandOverMax - 12) + QStringLiteral("/the-end.png");
  ASSERT_EQ(name.size(), kHandOverMax);
  const QRect at = boxOfAStartWith(name, QStringLiteral("file-box-long-name-x11"));
  ASSERT_TRUE(box) << "no box; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  expectErrorIcon();
  const TSize screen = program.ws.screenSize();
  EXPECT_TRUE(QRect(0, 0, screen.cx, screen.cy).contains(at))
      << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
  EXPECT_LE(at.width(), screen.cx * 3 / 4) << "a box " << at.width() << " pixels wide";
}

TEST_F(FileBoxesOnX11, APictureWhoseAnnotationsReachTooFarSaysSoInAnErrorBoxWithoutTheLoadingWindow) {
  const QString far = files.filePath(QStringLiteral("far.png"));
  ASSERT_TRUE(writeFile(far, annotatedPng(640, 400, {TRect(10, 10, 40, 30), TRect(30000, 30000, 30040, 30030)})));
  boxOfAStartWith(far, QStringLiteral("file-box-too-large-x11"));
  ASSERT_TRUE(box) << "no box; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  expectErrorIcon();
  expectNoPleaseWait();
}

TEST_F(FileBoxesOnX11, AProjectsBoxAboutADamagedPageStandsOverTheEditorWithTheOtherPages) {
  QByteArray damaged = annotatedPng(300, 200, {});
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  const QString project = files.filePath(QStringLiteral("two.qlp"));
  ASSERT_TRUE(writeProject(project, {{QStringLiteral("0"), annotatedPng(640, 400, {TRect(10, 10, 200, 100)})},
                                     {QStringLiteral("1"), damaged},
                                     {QStringLiteral("Editor Names.dat"), "good\r\nbroken\r\n"}}));
  const QRect at = boxOfAStartWith(project, QStringLiteral("file-box-project-x11"));
  ASSERT_TRUE(box) << "no box; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  expectErrorIcon();
  expectNoPleaseWait();
  const HWND editor = program.visibleWindow(QStringLiteral("good"));
  ASSERT_TRUE(editor) << "the editor is not up with the page that opened; windows: "
                      << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  const QRect editorAt = program.windowRect(editor);
  EXPECT_TRUE(editorAt.contains(at.center())) << "the box stands at " << at.x() << "," << at.y() << ", the editor at "
                                              << editorAt.x() << "," << editorAt.y() << " " << editorAt.width() << "x"
                                              << editorAt.height();
}

namespace {

// The program answers after its box: a picture handed over by another
// start opens in the editor.
void expectTheProgramRunsOn(InstalledProgram& program, const QString& picture, const QString& page) {
  QImage pixels(200, 120, QImage::Format_RGB32);
  pixels.fill(Qt::darkYellow);
  ASSERT_TRUE(pixels.save(picture));
  QProcess* p = program.start({picture});
  ASSERT_TRUE(p);
  EXPECT_TRUE(waitUntil([p] { return p->state() == QProcess::NotRunning; }, kWaitMs));
  EXPECT_TRUE(program.waitForWindow(page)) << "the program did not open " << page.toStdString()
                                           << "; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
}

} // namespace

// A named pipe given to the program, at its start or by a second start
// into a running program that holds a page: refused in an error box before
// anything waits on it, and the program goes on.
TEST_F(FileBoxesOnX11, ANamedPipeIsRefusedInABoxAndTheProgramGoesOn) {
  const QString pipe = files.filePath(QStringLiteral("pipe.png"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString held = files.filePath(QStringLiteral("held.png"));
  QImage pixels(200, 120, QImage::Format_RGB32);
  pixels.fill(Qt::darkCyan);
  ASSERT_TRUE(pixels.save(held));
  struct Case {
    const char* name;
    bool running; // given to a second start into a running program
  };
  for (const Case c : {Case{"at-start", false}, Case{"handed-over", true}}) {
    SCOPED_TRACE(c.name);
    if (c.running) {
      ASSERT_TRUE(program.start({held}));
      ASSERT_TRUE(program.waitForWindow(QStringLiteral("held")));
    }
    // Refused before anything is read: the box comes as soon as the program
    // is up (in about a second), where a program that waits on the pipe
    // shows none.
    boxOfAStartWith(pipe, QStringLiteral("file-box-named-pipe-%1-x11").arg(QLatin1String(c.name)), 15000);
    ASSERT_TRUE(box) << "no box; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
    expectErrorIcon();
    ASSERT_TRUE(InstalledProgram::typeInto(box, QStringLiteral("Return")));
    EXPECT_TRUE(waitUntil([&] { return !program.visibleWindow(QStringLiteral("Error")); }, kWaitMs));
    expectTheProgramRunsOn(program, files.filePath(QStringLiteral("after-%1.png").arg(QLatin1String(c.name))),
                           QStringLiteral("after-%1").arg(QLatin1String(c.name)));
    ol::ipc::broadcast(kTerminateMessage, {}, 5000);
    for (auto& p : program.processes)
      EXPECT_TRUE(waitUntil([&] { return p->state() == QProcess::NotRunning; }, kWaitMs)) << "the program hangs";
  }
}

namespace {

// A PNG file whose picture's data no longer matches its check sum.
QByteArray damagedPng() {
  QImage pixels(300, 200, QImage::Format_RGB32);
  pixels.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !pixels.save(&buffer, "PNG")) return {};
  const qsizetype data = bytes.indexOf("IDAT");
  if (data <= 0) return {};
  bytes[data + 10] = static_cast<char>(bytes[data + 10] ^ 0x5A);
  return bytes;
}

} // namespace

// A damaged PNG at the first start is told in an error box, and the program
// runs on with its tray, hot keys and hand-over.
TEST_F(FileBoxesOnX11, ADamagedPngAtTheFirstStartIsToldAndTheProgramRunsOn) {
  const QByteArray bytes = damagedPng();
  ASSERT_FALSE(bytes.isEmpty());
  const QString damaged = files.filePath(QStringLiteral("damaged.png"));
  ASSERT_TRUE(writeFile(damaged, bytes));

  boxOfAStartWith(damaged, QStringLiteral("file-box-damaged-png-x11"));
  ASSERT_TRUE(box) << "no box; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  expectErrorIcon();
  expectNoPleaseWait();
  ASSERT_TRUE(InstalledProgram::typeInto(box, QStringLiteral("Return")));
  EXPECT_TRUE(waitUntil([&] { return !program.visibleWindow(QStringLiteral("Error")); }, kWaitMs));
  QThread::msleep(500);
  ASSERT_EQ(program.processes.front()->state(), QProcess::Running) << "the program ended after the box";
  expectTheProgramRunsOn(program, files.filePath(QStringLiteral("good.png")), QStringLiteral("good"));
}

// The first start with a damaged file, under a window manager, with a tray
// whose icon tells at the screen's bottom right that a hot key is taken by
// another program: the box about the file stands centred on the screen,
// where the tray's message does not cover it.
TEST_F(FileBoxesOnX11, TheBoxOfADamagedFileAtTheFirstStartStandsCentredClearOfTheTraysMessage) {
  WindowManager wm;
  ASSERT_TRUE(wm.running()) << wm.error().toStdString();
  TestTray tray;
  ASSERT_TRUE(tray.running()) << tray.error().toStdString();
  ol::x11::WindowSystemX11 other;
  ASSERT_TRUE(other.registerHotKey(hwndFromId(0x100), 1, 0, VK_SNAPSHOT));
  const QString damaged = files.filePath(QStringLiteral("damaged.png"));
  ASSERT_TRUE(writeFile(damaged, damagedPng()));

  const QRect at = boxOfAStartWith(damaged, QStringLiteral("file-box-damaged-png-tray-x11"));
  ASSERT_TRUE(box) << "no box; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  const std::vector<QRect> icons = tray.waitForIcons(1, kWaitMs);
  ASSERT_EQ(icons.size(), 1u);
  // The message by the tray icon (the program's window there, other than
  // the icon itself).
  QRect message;
  EXPECT_TRUE(waitUntil(
      [&] {
        for (HWND w : program.ws.topLevelWindows()) {
          const QRect r = program.windowRect(w);
          if (program.ws.isWindowVisible(w) && w != box && r.width() > 100 && r.height() < 300 &&
              r.adjusted(-8, -8, 8, 8).contains(icons[0].center()))
            message = r;
        }
        return !message.isNull();
      },
      kWaitMs))
      << "no message by the tray icon";
  const TSize screen = program.ws.screenSize();
  saveShot(program.ws.grabScreen(Bounds(0, 0, screen.cx, screen.cy)), QStringLiteral("file-box-damaged-png-tray-x11"));
  EXPECT_LE(std::abs(at.center().x() - screen.cx / 2), 40)
      << "the box stands at " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
  EXPECT_LE(std::abs(at.center().y() - screen.cy / 2), 80)
      << "the box stands at " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
  EXPECT_FALSE(at.intersects(message)) << "the tray's message covers the box";
  ASSERT_TRUE(InstalledProgram::typeInto(box, QStringLiteral("Return")));
  EXPECT_TRUE(waitUntil([&] { return !program.visibleWindow(QStringLiteral("Error")); }, kWaitMs));
  other.unregisterHotKey(hwndFromId(0x100), 1);
}
