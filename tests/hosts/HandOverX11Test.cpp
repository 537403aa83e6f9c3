// Files handed over by quick second starts, as a file manager opening
// several files starts the program once for each: the real program started
// again and again while its first start is on its way, busy, or showing a
// box. Every start's file becomes one page, in the order the starts began,
// and every start ends soon. The pages are read back as the user sees them:
// a click on a page in the editor's list, then Ctrl+Page Down from page to
// page, each named in the editor's caption.
#include "tests/hosts/InstalledProgram.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/support/PyServer.h"
#include "tests/support/RealInput.h"
#include "tests/support/Shots.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ol::test;

namespace {

constexpr int kWaitMs = InstalledProgram::kWaitMs;
// How long a start held still on its way stays so: longer than the program
// waits for a request to arrive whole (5 s) and than a start tries to reach
// a program that does not take its file (30 s).
constexpr int kHeldStillMs = 31000;
// Long before a start on its way holds later files up no more (30 s).
constexpr int kPromptlyMs = 15000;

// A picture that takes its time to decode: noise, 3840x2160.
bool writeLargePicture(const QString& path) {
  QImage image(3840, 2160, QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
  }
  return image.save(path, "PNG", 0);
}

// A start held still goes on when the test ends, however it ends.
struct GoesOn {
  QProcess* start;
  ~GoesOn() { InstalledProgram::resume(start); }
};

QColor pageColour(int n) { return QColor::fromHsv(n * 40 % 360, 200, 220); }

bool writeSmallPicture(const QString& path, int n) {
  QImage image(120, 80, QImage::Format_RGB32);
  image.fill(pageColour(n));
  return image.save(path);
}

// The middle of a run of pixels of this colour in `area` of the picture
// (a page's picture in the list); null when there is none.
QPoint whereColour(const QImage& picture, const QRect& area, const QColor& colour) {
  const auto near = [&](QRgb p) {
    return std::abs(qRed(p) - colour.red()) < 12 && std::abs(qGreen(p) - colour.green()) < 12 &&
           std::abs(qBlue(p) - colour.blue()) < 12;
  };
  for (int y = area.top(); y <= area.bottom() && y < picture.height(); y += 4)
    for (int x = area.left(); x <= area.right() - 20 && x < picture.width() - 20; x += 4)
      if (near(picture.pixel(x, y)) && near(picture.pixel(x + 20, y)) && y + 20 < picture.height() &&
          near(picture.pixel(x, y + 20)))
        return QPoint(x + 10, y + 10);
  return {};
}

class HandOverOnX11 : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(program.ws.available());
    ASSERT_TRUE(program.ok);
  }
  // The editor's caption now.
  QString caption() { return editor ? program.ws.windowText(editor) : QString(); }

  // Small pictures p0, p1, ... in the files' folder; their names.
  QStringList smallPictures(int count) {
    QStringList names;
    for (int n = 0; n < count; ++n) {
      names << QStringLiteral("p%1").arg(n);
      if (!writeSmallPicture(path(names.back()), n)) return {};
    }
    return names;
  }
  QString path(const QString& name) { return files.filePath(name + QStringLiteral(".png")); }

  // Waits until the editor shows the page `last` with no loading window
  // left; false when it does not within `timeoutMs`.
  bool editorShows(const QString& last, const QStringList& known, int timeoutMs = kWaitMs) {
    const QSet<QString> names(known.begin(), known.end());
    return waitUntil(
        [&] {
          for (HWND w : program.ws.topLevelWindows())
            if (program.ws.isWindowVisible(w) && names.contains(program.ws.windowText(w))) editor = w;
          return editor && caption() == last && !program.visibleWindow(QStringLiteral("Please wait"));
        },
        timeoutMs);
  }

  // The pages in the editor's order, read as the user reads them: a page
  // chosen in the list with the pointer (found by its colour among
  // `colours`), then the next one by the keys, on past the last to the
  // first, until the chosen one comes again. The editor shows `last`, the
  // page opened last: the list is given from the page after it.
  QStringList pagesInOrder(const QString& last, int colours) {
    const QRect at = windowArea(editor);
    const QImage shown = program.ws.grabScreen(Bounds(at.x(), at.y(), at.width(), at.height()));
    QPoint item;
    for (int n = colours - 1; n >= 0 && item.isNull(); --n)
      if (QStringLiteral("p%1").arg(n) != last)
        item = whereColour(shown, QRect(0, 0, at.width() / 3, at.height()), pageColour(n));
    if (item.isNull()) {
      ADD_FAILURE() << "no page's picture in sight in the list";
      return {};
    }
    if (!clickAt(at.topLeft() + item) || !waitUntil([&] { return caption() != last; }, kWaitMs)) {
      ADD_FAILURE() << "the click in the list at " << item.x() << "," << item.y() << " chose no other page";
      return {};
    }
    QStringList pages{caption()};
    for (int step = 0; step <= colours + 4; ++step) {
      const QString before = caption();
      if (!xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Next")}) ||
          !waitUntil([&] { return caption() != before; }, kWaitMs)) {
        ADD_FAILURE() << "Ctrl+Page Down left the editor on " << before.toStdString();
        return pages;
      }
      if (caption() == pages.front()) break;
      pages << caption();
    }
    const qsizetype at_last = pages.indexOf(last);
    if (at_last < 0) return pages;
    return pages.mid(at_last + 1) + pages.first(at_last + 1);
  }

  // The program's start-up box about the hot keys another client holds,
  // painted, with the program listening for later starts meanwhile; null
  // when it does not come, or comes with nobody listening (every later
  // start would wait for the box, then give up).
  HWND startUpBox() {
    const HWND box = program.waitForWindow(QStringLiteral("Ordelune"));
    if (!box) return nullptr;
    waitUntil([&] { return paintedColours(box) > 8; }, kWaitMs);
    if (!waitUntil([&] { return program.listening(); }, 5000)) {
      ADD_FAILURE() << "nobody listens for later starts while the start-up box is up";
      return nullptr;
    }
    return box;
  }
  int paintedColours(HWND window) {
    const QRect r = windowArea(window);
    const QImage shot = program.ws.grabScreen(Bounds(r.x(), r.y(), r.width(), r.height()));
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2)
      for (int x = 0; x < shot.width(); x += 2)
        colours.insert(shot.pixel(x, y));
    return int(colours.size());
  }
  void saveWindowShot(HWND window, const QString& name) {
    const QRect r = program.windowRect(window);
    saveShot(program.ws.grabScreen(Bounds(r.x(), r.y(), r.width(), r.height())), name);
  }

  InstalledProgram program;
  QTemporaryDir files;
  HWND editor = nullptr;
};

} // namespace

// A file manager starts the program once per file. The first start is slow
// to reach the lock (held still here, as on a busy machine) while the
// others begin before anybody listens; one of them gets the lock and
// becomes the program. The slow first start then hands its file over, and
// the rest follow while the program loads the first, large picture. The
// program opens every file in the order the starts began, its own included.
TEST_F(HandOverOnX11, QuickStartsWhileTheFirstIsBusyEachOpenTheirFileOnceInTheOrderStarted) {
  constexpr int kBeforeListening = 5, kStarts = 8;
  const QString large = files.filePath(QStringLiteral("large.png"));
  ASSERT_TRUE(writeLargePicture(large));
  const QStringList names = smallPictures(kStarts);
  ASSERT_EQ(names.size(), kStarts);

  // Until the lock comes free nobody listens: it stands for a program that
  // is starting.
  auto starting = ol::ipc::NamedLock::acquire(kStartedMutexName);
  ASSERT_TRUE(starting);
  QProcess* first = program.start({large});
  ASSERT_TRUE(first);
  ASSERT_TRUE(waitUntil([&] { return program.startsOnTheirWay() == 1; }, kWaitMs));
  ASSERT_TRUE(InstalledProgram::pause(first));
  std::vector<QProcess*> seconds;
  for (int n = 0; n < kBeforeListening; ++n) {
    QThread::msleep(300);
    QProcess* p = program.start({path(names[n])});
    ASSERT_TRUE(p) << "start of " << names[n].toStdString();
    seconds.push_back(p);
  }
  ASSERT_TRUE(waitUntil([&] { return program.startsOnTheirWay() == 1 + kBeforeListening; }, kWaitMs));
  starting.reset();

  // One of the later starts runs the program; the others have handed over.
  ASSERT_TRUE(waitUntil(
      [&] {
        return std::count_if(seconds.begin(), seconds.end(),
                             [](QProcess* p) { return p->state() == QProcess::NotRunning; }) == kBeforeListening - 1;
      },
      kWaitMs));
  ASSERT_TRUE(InstalledProgram::resume(first));
  ASSERT_TRUE(waitUntil([&] { return first->state() == QProcess::NotRunning; }, kWaitMs)) << "the first start hangs";
  EXPECT_EQ(first->exitCode(), 0) << first->readAllStandardError().constData();
  for (int n = kBeforeListening; n < kStarts; ++n) {
    QThread::msleep(300);
    QProcess* p = program.start({path(names[n])});
    ASSERT_TRUE(p) << "start of " << names[n].toStdString();
    seconds.push_back(p);
  }
  int running = 0;
  for (size_t i = 0; i < seconds.size(); ++i) {
    QProcess* p = seconds[i];
    if (i < size_t(kBeforeListening) && p->state() != QProcess::NotRunning) {
      ++running; // the program
      continue;
    }
    EXPECT_TRUE(InstalledProgram::ended(p)) << "the start with " << names[qsizetype(i)].toStdString() << " did not end";
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
  }
  EXPECT_EQ(running, 1);

  // The last file shown: every file before it was opened by then.
  ASSERT_TRUE(editorShows(names.back(), names + QStringList{QStringLiteral("large")}))
      << "the editor shows " << caption().toStdString()
      << "; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  const TSize screen = program.ws.screenSize();
  saveShot(program.ws.grabScreen(Bounds(0, 0, screen.cx, screen.cy)), QStringLiteral("hand-over-pages-x11"));
  EXPECT_EQ(pagesInOrder(names.back(), kStarts).join(QStringLiteral(", ")).toStdString(),
            (QStringList{QStringLiteral("large")} + names).join(QStringLiteral(", ")).toStdString());
}

// On a desktop that holds Print Screen itself, the first start tells so in
// a box before its window comes. Files opened meanwhile are taken at once
// (their starts end) and open, in the order started, once the box is
// answered.
TEST_F(HandOverOnX11, FilesOpenedWhileTheStartUpBoxIsUpOpenAfterItInTheOrderStarted) {
  ol::x11::WindowSystemX11 other;
  ASSERT_TRUE(other.registerHotKey(hwndFromId(0x100), 1, 0, VK_SNAPSHOT));
  constexpr int kStarts = 5;
  const QStringList names = smallPictures(kStarts);
  ASSERT_EQ(names.size(), kStarts);
  ASSERT_TRUE(program.start({path(names[0])}));
  const HWND box = startUpBox();
  ASSERT_TRUE(box) << "no start-up box; windows: "
                   << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  saveWindowShot(box, QStringLiteral("hand-over-start-up-box-x11"));

  for (int n = 1; n < kStarts; ++n) {
    QThread::msleep(200);
    QProcess* p = program.start({path(names[n])});
    ASSERT_TRUE(p);
    // Taken while the box is up: long before a start would give up waiting.
    EXPECT_TRUE(InstalledProgram::ended(p, 15000)) << "the start with " << names[n].toStdString() << " waits";
    EXPECT_EQ(p->readAllStandardError().constData(), std::string());
  }
  ASSERT_TRUE(program.visibleWindow(QStringLiteral("Ordelune"))) << "the box went by itself";
  ASSERT_TRUE(InstalledProgram::typeInto(box, QStringLiteral("Return")));
  ASSERT_TRUE(editorShows(names.back(), names))
      << "the editor shows " << caption().toStdString()
      << "; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  EXPECT_EQ(pagesInOrder(names.back(), kStarts).join(QStringLiteral(", ")).toStdString(),
            names.join(QStringLiteral(", ")).toStdString());
  other.unregisterHotKey(hwndFromId(0x100), 1);
}

// "-TERMINATE" while the start-up box is up, and files handed over
// meanwhile: the program ends without opening any of them.
TEST_F(HandOverOnX11, TerminateWhileTheStartUpBoxIsUpEndsTheProgramWithItsFilesUnopened) {
  ol::x11::WindowSystemX11 other;
  ASSERT_TRUE(other.registerHotKey(hwndFromId(0x100), 1, 0, VK_SNAPSHOT));
  const QStringList names = smallPictures(2);
  QProcess* first = program.start({path(names[0])});
  ASSERT_TRUE(first);
  ASSERT_TRUE(startUpBox());
  QProcess* second = program.start({path(names[1])});
  ASSERT_TRUE(second);
  EXPECT_TRUE(InstalledProgram::ended(second, 15000)) << "the second start waits";
  QProcess* terminate = program.start({QStringLiteral("-TERMINATE")});
  ASSERT_TRUE(terminate);
  EXPECT_TRUE(InstalledProgram::ended(terminate));
  EXPECT_TRUE(InstalledProgram::ended(first))
      << "the program runs on; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  EXPECT_EQ(first->exitCode(), 0);
  EXPECT_FALSE(program.visibleWindow(names[0]) || program.visibleWindow(names[1]));
  other.unregisterHotKey(hwndFromId(0x100), 1);
}

// A start whose file no running program takes (one holds the lock but never
// listens) says so in a box of its own, naming the file, and ends once it
// is answered.
TEST_F(HandOverOnX11, AStartThatCannotHandItsFileOverSaysSoInABoxNamingTheFile) {
  const QStringList names = smallPictures(1);
  auto deaf = ol::ipc::NamedLock::acquire(kStartedMutexName);
  ASSERT_TRUE(deaf);
  QProcess* p = program.start({path(names[0])});
  ASSERT_TRUE(p);
  const HWND box = program.waitForWindow(QStringLiteral("Ordelune"), 2 * kWaitMs);
  ASSERT_TRUE(box) << "no box; the start " << (p->state() == QProcess::NotRunning ? "ended: " : "runs: ")
                   << p->readAllStandardError().constData();
  waitUntil([&] { return paintedColours(box) > 8; }, kWaitMs);
  saveWindowShot(box, QStringLiteral("hand-over-not-taken-box-x11"));
  EXPECT_EQ(p->state(), QProcess::Running);
  // Having given up, it is no longer on its way: nobody waits for it while
  // its box waits for the user.
  EXPECT_EQ(program.startsOnTheirWay(), 0);
  ASSERT_TRUE(InstalledProgram::typeInto(box, QStringLiteral("Return")));
  EXPECT_TRUE(InstalledProgram::ended(p));
}

// The program is busy (held still) longer than a "-TERMINATE" start waits
// for its answer, while a file's start waits too: once it goes on, it takes
// the file and the request the start that gave up left behind, and ends.
TEST_F(HandOverOnX11, ATerminateLeftWhileTheProgramWasBusyEndsItOnceItGoesOn) {
  const QStringList names = smallPictures(1);
  QProcess* first = program.start({});
  ASSERT_TRUE(first);
  ASSERT_TRUE(program.waitForWindow(QStringLiteral(" Ordelune")));
  ASSERT_TRUE(waitUntil([&] { return program.listening(); }, kWaitMs));
  ASSERT_TRUE(InstalledProgram::pause(first));
  QProcess* file = program.start({path(names[0])});
  ASSERT_TRUE(file);
  QThread::msleep(1000);
  QProcess* terminate = program.start({QStringLiteral("-TERMINATE")});
  ASSERT_TRUE(terminate);
  // It waits ten seconds for an answer, then gives up.
  EXPECT_TRUE(InstalledProgram::ended(terminate));
  ASSERT_TRUE(InstalledProgram::resume(first));
  EXPECT_TRUE(InstalledProgram::ended(first)) << "the request was lost";
  EXPECT_TRUE(InstalledProgram::ended(file));
  EXPECT_EQ(file->exitCode(), 0) << file->readAllStandardError().constData();
}

// "ordlune shot.png" typed in a folder of pictures while the program runs
// (started elsewhere): the picture of that folder opens, as does one named
// through a sub-folder.
TEST_F(HandOverOnX11, ARelativeNameGivenToASecondStartIsFoundInThatStartsFolder) {
  QProcess* first = program.start({});
  ASSERT_TRUE(first);
  ASSERT_TRUE(program.waitForWindow(QStringLiteral(" Ordelune")));
  ASSERT_TRUE(QDir(files.path()).mkdir(QStringLiteral("sub")));
  ASSERT_TRUE(writeSmallPicture(files.filePath(QStringLiteral("shot.png")), 1));
  ASSERT_TRUE(writeSmallPicture(files.filePath(QStringLiteral("sub/deep.png")), 2));
  const struct {
    const char* given;
    const char* page;
  } cases[] = {{"shot.png", "shot"}, {"sub/deep.png", "deep"}};
  for (const auto& c : cases) {
    QProcess* p = program.start({QString::fromLatin1(c.given)}, files.path());
    ASSERT_TRUE(p);
    EXPECT_TRUE(InstalledProgram::ended(p));
    EXPECT_TRUE(program.waitForWindow(QString::fromLatin1(c.page)))
        << c.given << " did not open; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  }
}

// A start that stops on its way to the running program (held still, as a
// stopped process is) holds the files of later starts up for 30 s in all,
// not 30 s for each: three files opened by three starts right after each
// other are all open half a minute after the first of them. The stopped
// start's own file opens once it goes on.
TEST_F(HandOverOnX11, AStoppedStartHoldsLaterFilesUpThirtySecondsInAll) {
  const QStringList names = smallPictures(4);
  ASSERT_EQ(names.size(), 4);
  // Until the lock comes free nobody listens: the stopped start is on its
  // way with its file when the program begins.
  auto starting = ol::ipc::NamedLock::acquire(kStartedMutexName);
  ASSERT_TRUE(starting);
  QProcess* stopped = program.start({path(names[0])});
  ASSERT_TRUE(stopped);
  const GoesOn goesOn{stopped};
  ASSERT_TRUE(waitUntil([&] { return program.startsOnTheirWay() == 1; }, kWaitMs));
  ASSERT_TRUE(InstalledProgram::pause(stopped));
  QProcess* first = program.start({});
  ASSERT_TRUE(first);
  ASSERT_TRUE(waitUntil([&] { return program.startsOnTheirWay() == 2; }, kWaitMs));
  starting.reset();
  ASSERT_TRUE(program.waitForWindow(QStringLiteral(" Ordelune")));
  ASSERT_TRUE(waitUntil([&] { return program.listening(); }, kWaitMs));

  // The 30 s, and time for the starts and the opening under a busy machine.
  constexpr int kAllOpenMs = 45000;
  QElapsedTimer clock;
  clock.start();
  for (int n = 1; n < 4; ++n) {
    QProcess* p = program.start({path(names[n])});
    ASSERT_TRUE(p);
    EXPECT_TRUE(InstalledProgram::ended(p, 15000)) << "the start with " << names[n].toStdString() << " waits";
  }
  // The files open one after the other once the hold is over, each page
  // naming the editor in turn, too quickly to see every name go by: the
  // last one is waited for, only as long as is left of the bound (the test
  // ends once that has passed), and the pages are then read in the list as
  // the user reads them.
  ASSERT_TRUE(editorShows(names[3], names, std::max<int>(0, kAllOpenMs - clock.elapsed())))
      << names[3].toStdString() << " is not open " << clock.elapsed() << " ms after the first start; the editor shows "
      << caption().toStdString() << "; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  RecordProperty("all_open_after_ms", int(clock.elapsed()));
  EXPECT_EQ(pagesInOrder(names[3], 4).join(QStringLiteral(", ")).toStdString(),
            names.mid(1).join(QStringLiteral(", ")).toStdString());
  ASSERT_TRUE(InstalledProgram::resume(stopped));
  EXPECT_TRUE(InstalledProgram::ended(stopped));
  const bool opened = program.waitForWindow(names[0]);
  if (!opened) {
    const TSize screen = program.ws.screenSize();
    saveShot(program.ws.grabScreen(Bounds(0, 0, screen.cx, screen.cy)), QStringLiteral("hand-over-stopped-start"));
  }
  EXPECT_TRUE(opened) << "the stopped start's own file did not open; the start ended with " << stopped->exitCode()
                      << " and said \"" << stopped->readAllStandardError().constData()
                      << "\"; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
}

// "ordlune p0.png" stopped in its terminal right after it reached the
// running program, before it said what it came for, and left so for more
// than half a minute: the program gave up on the connection meanwhile. The
// start goes on, hands its file over again and ends without a box; the
// file opens once.
TEST_F(HandOverOnX11, AStartStoppedRightAfterItConnectedOpensItsFileWhenItGoesOn) {
  const QStringList names = smallPictures(2);
  ASSERT_EQ(names.size(), 2);
  QProcess* first = program.start({});
  ASSERT_TRUE(first);
  ASSERT_TRUE(program.waitForWindow(QStringLiteral(" Ordelune")));
  ASSERT_TRUE(waitUntil([&] { return program.listening(); }, kWaitMs));
  QProcess* stopped = program.startStoppingOnItsWay({path(names[0])}, QStringLiteral("connected"));
  ASSERT_TRUE(stopped);
  const GoesOn goesOn{stopped};
  ASSERT_TRUE(waitUntil([&] { return InstalledProgram::isStopped(stopped); }, kWaitMs))
      << "the start did not reach the program: " << stopped->readAllStandardError().constData();
  QElapsedTimer held;
  held.start();
  waitUntil([&] { return held.elapsed() >= kHeldStillMs; }, kHeldStillMs + kWaitMs);
  ASSERT_TRUE(InstalledProgram::isStopped(stopped));
  ASSERT_TRUE(InstalledProgram::resume(stopped));
  ASSERT_TRUE(program.waitForWindow(names[0]))
      << names[0].toStdString()
      << " did not open; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  EXPECT_TRUE(InstalledProgram::ended(stopped));
  EXPECT_EQ(stopped->exitCode(), 0);
  EXPECT_EQ(stopped->readAllStandardError().constData(), std::string());

  // The program takes files on, and holds the stopped start's once.
  QProcess* later = program.start({path(names[1])});
  ASSERT_TRUE(later);
  EXPECT_TRUE(InstalledProgram::ended(later));
  ASSERT_TRUE(editorShows(names[1], names)) << "the editor shows " << caption().toStdString();
  EXPECT_EQ(pagesInOrder(names[1], 2).join(QStringLiteral(", ")).toStdString(),
            names.join(QStringLiteral(", ")).toStdString());
}

// A start stopped right after the program took its file, before it ended
// its way, is on its way no more: the file of a later start opens at once,
// not once the program gave up waiting for the stopped one.
TEST_F(HandOverOnX11, AStartStoppedRightAfterItsFileWasTakenHoldsNoLaterFileUp) {
  const QStringList names = smallPictures(2);
  ASSERT_EQ(names.size(), 2);
  QProcess* first = program.start({});
  ASSERT_TRUE(first);
  ASSERT_TRUE(program.waitForWindow(QStringLiteral(" Ordelune")));
  ASSERT_TRUE(waitUntil([&] { return program.listening(); }, kWaitMs));
  QProcess* stopped = program.startStoppingOnItsWay({path(names[0])}, QStringLiteral("taken"));
  ASSERT_TRUE(stopped);
  const GoesOn goesOn{stopped};
  ASSERT_TRUE(waitUntil([&] { return InstalledProgram::isStopped(stopped); }, kWaitMs))
      << "the start did not hand its file over: " << stopped->readAllStandardError().constData();
  ASSERT_TRUE(program.waitForWindow(names[0])) << "the stopped start's file did not open";
  // Held still with its notice up, as a start on its way.
  ASSERT_EQ(program.startsOnTheirWay(), 1);

  QElapsedTimer clock;
  clock.start();
  QProcess* later = program.start({path(names[1])});
  ASSERT_TRUE(later);
  EXPECT_TRUE(InstalledProgram::ended(later, kPromptlyMs)) << "the later start waits";
  ASSERT_TRUE(program.waitForWindow(names[1], kPromptlyMs))
      << names[1].toStdString() << " did not open within " << clock.elapsed()
      << " ms; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  RecordProperty("later_file_open_after_ms", int(clock.elapsed()));

  ASSERT_TRUE(InstalledProgram::resume(stopped));
  EXPECT_TRUE(InstalledProgram::ended(stopped));
  EXPECT_EQ(stopped->exitCode(), 0);
  ASSERT_TRUE(editorShows(names[1], names)) << "the editor shows " << caption().toStdString();
  EXPECT_EQ(pagesInOrder(names[1], 2).join(QStringLiteral(", ")).toStdString(),
            names.join(QStringLiteral(", ")).toStdString());
}

// The program is busy (held still) and its queue of connections is full of
// other starts waiting in it: a start that comes now cannot even connect.
// It tries on as for a program that is starting, and its file opens once
// the program goes on.
TEST_F(HandOverOnX11, AStartThatFindsTheProgramsQueueFullTriesAgainAndItsFileOpens) {
  const QStringList names = smallPictures(1);
  ASSERT_EQ(names.size(), 1);
  QProcess* first = program.start({});
  ASSERT_TRUE(first);
  ASSERT_TRUE(program.waitForWindow(QStringLiteral(" Ordelune")));
  ASSERT_TRUE(waitUntil([&] { return program.listening(); }, kWaitMs));
  const QStringList bus = program.listeners();
  ASSERT_EQ(bus.size(), 1);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray encoded = QFile::encodeName(bus.front());
  ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));

  // The starts waiting in the queue, and the program held still; both go
  // when the test ends, however it ends.
  struct Busy {
    QProcess* program;
    std::vector<int> waiting;
    void release() {
      for (int fd : waiting)
        ::close(fd);
      waiting.clear();
      InstalledProgram::resume(program);
    }
    ~Busy() { release(); }
  } busy{first, {}};
  ASSERT_TRUE(InstalledProgram::pause(first));
  bool full = false;
  for (int i = 0; i < 1024 && !full; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      busy.waiting.push_back(fd);
      continue;
    }
    const int error = errno;
    ::close(fd);
    full = error == EAGAIN;
    ASSERT_TRUE(full) << "connect: " << std::strerror(error);
  }
  ASSERT_TRUE(full);

  QProcess* p = program.start({path(names[0])});
  ASSERT_TRUE(p);
  // On its way (or, gone already, not).
  ASSERT_TRUE(
      waitUntil([&] { return program.startsOnTheirWay() == 1 || p->state() == QProcess::NotRunning; }, kWaitMs));
  ASSERT_FALSE(InstalledProgram::ended(p, 2000))
      << "the start ended while the program's queue was full: " << p->readAllStandardError().constData();
  busy.release();
  ASSERT_TRUE(program.waitForWindow(names[0], kPromptlyMs))
      << names[0].toStdString()
      << " did not open; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  EXPECT_TRUE(InstalledProgram::ended(p));
  EXPECT_EQ(p->exitCode(), 0);
  EXPECT_EQ(p->readAllStandardError().constData(), std::string());
}

// A program that takes every connection but hangs up before the request is
// whole (played by a peer of the test that reads each request and hangs up
// without its receipt): the start sends its file again, try after try, and
// once it gives up its box says the file did not reach the program, not that
// the program does not answer.
TEST_F(HandOverOnX11, AStartWhoseFileNeverReachesTheProgramSaysSoInABox) {
  const QStringList names = smallPictures(1);
  ASSERT_EQ(names.size(), 1);
  auto running = ol::ipc::NamedLock::acquire(kStartedMutexName);
  ASSERT_TRUE(running);
  const QString bus = program.runtime.path() + QStringLiteral("/ordelune/bus");
  ASSERT_TRUE(QDir().mkpath(bus));
  ASSERT_TRUE(QFile::setPermissions(bus, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  QProcess peer;
  peer.start(QStringLiteral("/usr/bin/python3"),
             {PyServer::serversDir() + QStringLiteral("/bus_peer.py"), QStringLiteral("--time-limit"),
              QStringLiteral("120"), QStringLiteral("--max-requests"), QStringLiteral("100000"),
              QStringLiteral("listen"), bus + QStringLiteral("/1-peer.sock"), QStringLiteral("drop")});
  QByteArray said;
  ASSERT_TRUE(waitUntil(
      [&] {
        said += peer.readAllStandardOutput();
        return said.contains("READY");
      },
      kWaitMs));

  QProcess* p = program.start({path(names[0])});
  ASSERT_TRUE(p);
  const HWND box = program.waitForWindow(QStringLiteral("Ordelune"), 2 * kWaitMs);
  ASSERT_TRUE(box) << "no box; the start " << (p->state() == QProcess::NotRunning ? "ended: " : "runs: ")
                   << p->readAllStandardError().constData();
  waitUntil([&] { return paintedColours(box) > 8; }, kWaitMs);
  saveWindowShot(box, QStringLiteral("hand-over-not-received-box-x11"));
  said += peer.readAllStandardOutput();
  EXPECT_GT(said.count("DROPPED Ol2_APPLICATION_RESTORE"), 1) << "the file was not sent again";
  EXPECT_EQ(p->readAllStandardError().constData(),
            std::string("ordlune: the file did not reach the running instance\n"));
  EXPECT_EQ(program.startsOnTheirWay(), 0);
  ASSERT_TRUE(InstalledProgram::typeInto(box, QStringLiteral("Return")));
  EXPECT_TRUE(InstalledProgram::ended(p));
  peer.kill();
  peer.waitForFinished(3000);
}

// "-TERMINATE" from a start whose runtime folder cannot be made (where the
// system's files live, where a file stands in its place, where it may not
// write): it reaches no running instance, says so on its error output and
// ends with an error; the program runs on and still takes files.
TEST_F(HandOverOnX11, ATerminateThatCannotMakeItsRuntimeFolderSaysSoAndFails) {
  const QStringList names = smallPictures(1);
  QProcess* first = program.start({});
  ASSERT_TRUE(first);
  ASSERT_TRUE(program.waitForWindow(QStringLiteral(" Ordelune")));
  ASSERT_TRUE(waitUntil([&] { return program.listening(); }, kWaitMs));
  const QString file = files.filePath(QStringLiteral("a-file"));
  ASSERT_TRUE(writeFile(file, "not a folder"));
  const QString closed = files.filePath(QStringLiteral("closed"));
  ASSERT_TRUE(QDir().mkpath(closed));
  ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0500), 0);
  struct Case {
    const char* name;
    QString folder;
  };
  std::vector<Case> cases = {{"the system's /proc", QStringLiteral("/proc")}, {"a file", file}};
  // Its owner (and only root) may still write into a folder of mode 0500.
  if (::geteuid() != 0) cases.push_back({"a folder it may not write in", closed});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProcessEnvironment elsewhere = program.env;
    elsewhere.insert(QStringLiteral("XDG_RUNTIME_DIR"), c.folder);
    QProcess terminate;
    terminate.setProcessEnvironment(elsewhere);
    terminate.start(program.install.path() + QStringLiteral("/ordlune"), {QStringLiteral("-TERMINATE")});
    ASSERT_TRUE(terminate.waitForFinished(kWaitMs));
    EXPECT_EQ(terminate.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(terminate.exitCode(), 1);
    const QByteArray said = terminate.readAllStandardError();
    EXPECT_TRUE(said.contains("no running instance can be reached, none was told to end")) << said.constData();
    EXPECT_TRUE(said.contains(QFile::encodeName(c.folder))) << said.constData();
  }
  EXPECT_EQ(first->state(), QProcess::Running);
  QProcess* p = program.start({path(names[0])});
  ASSERT_TRUE(p);
  EXPECT_TRUE(InstalledProgram::ended(p));
  EXPECT_TRUE(program.waitForWindow(names[0])) << "the program took no file after";
}
