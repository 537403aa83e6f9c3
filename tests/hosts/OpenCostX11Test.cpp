// What opening a file costs the program, started with it as a file manager
// starts it: the real program in a folder of its own, its peak resident
// size and the bytes it read taken from /proc, its windows from the X
// server. A picture whose one annotation lies far beyond it opens within
// what the survey before decoding counted; a project under an address-space
// limit (ulimit -v) that stops its pages says so once; a plain PNG is read
// once; "-TERMINATE" during a long decode ends the program at once.
#include "annotation/uAnnotationStruct.h"
#include "annotation/uPNGChunk.h"
#include "annotation/uPageCost.h"
#include "platform/storage/Storage.h"
#include "tests/hosts/InstalledProgram.h"
#include "tests/support/CraftedPictures.h"
#include "tests/support/CraftedPng.h"
#include "tests/support/PngChunks.h"
#include "tests/support/Shots.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

using namespace ol::test;
using ol::test::png::blankPng;
using ol::test::png::noisePng;
using ol::test::png::slowPng;

namespace {

constexpr int kWaitMs = InstalledProgram::kWaitMs;

// ---------------------------------------------------------------- crafted files

QByteArray zTXt(const char* keyword, const char* text) {
  return png::chunk("zTXt", QByteArray(keyword) + '\0' + '\0' + png::deflated(QByteArray(text)));
}

// An annotated file as the program marks its own: a black side x side page
// whose plain picture is the same, with one rectangle at `far`.
QByteArray farAnnotationPng(int side, const TRect& far) {
  TAnnotationStruct record;
  record.settings.bVisible = record.settings.shape.bVisible = true;
  record.settings.shape.rect = far;
  QByteArray crop;
  for (int32_t v : {0, 0, side, side})
    crop.append(reinterpret_cast<const char*>(&v), 4);
  return blankPng(side, side,
                  zTXt(kPNGVersionKeyword, kPNGVersionText) + zTXt(kPNGCreatorKeyword, kPNGCreatorText) +
                      zTXt(kPNGKarfelKeyword, "") + png::chunk("qKIn", char(ckCropInfo) + crop) +
                      png::chunk("qKIn", char(ckAnnotation) + record.toBytes()) +
                      png::chunk("qKPn", blankPng(side, side)));
}

// A project of `count` copies of one page.
bool writeProjectOf(const QString& path, const QByteArray& page, int count) {
  std::unique_ptr<IStorage> storage;
  if (FAILED(StgCreateDocfile(path, 0x1011, 0, storage))) return false;
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<IStream> stream;
    if (FAILED(storage->CreateStream(QString::number(i), 0x1011, 0, 0, stream))) return false;
    if (FAILED(stream->Write(page.constData(), ULONG(page.size()), nullptr))) return false;
  }
  return SUCCEEDED(storage->Commit(STGC_DEFAULT));
}

// ---------------------------------------------------------------- the started program

// A figure of /proc/<pid>/<file> ("VmHWM:" of status, "rchar:" of io); -1
// when it cannot be read.
long long procFigure(QProcess* p, const char* file, const char* field) {
  QFile f(QStringLiteral("/proc/%1/%2").arg(p->processId()).arg(QLatin1String(file)));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ')[0].toLongLong();
  return -1;
}

class OpenCostOnX11 : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(program.ws.available());
    ASSERT_TRUE(program.ok);
  }
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = files.filePath(name);
    EXPECT_TRUE(writeFile(path, bytes));
    return path;
  }
  // The boxes up now, by caption.
  QStringList boxesUp() {
    QStringList up;
    for (const QString& caption : program.visibleCaptions())
      if (caption == QLatin1String("Error") || caption == QLatin1String("Warning")) up << caption;
    return up;
  }
  // Waits until the window shows more than a few colours (its text drawn).
  bool painted(HWND window) {
    return waitUntil(
        [&] {
          const QRect r = windowArea(window);
          const QImage shot = program.ws.grabScreen(Bounds(r.x(), r.y(), r.width(), r.height()));
          QSet<QRgb> colours;
          for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3)
              colours.insert(shot.pixel(x, y));
          return colours.size() > 12;
        },
        kWaitMs);
  }
  void saveScreen(const QString& name) {
    const TSize screen = program.ws.screenSize();
    saveShot(program.ws.grabScreen(Bounds(0, 0, screen.cx, screen.cy)), name);
  }

  InstalledProgram program;
  QTemporaryDir files;
};

} // namespace

// Pictures whose one rectangle lies far beyond them, handed to the running
// program by further starts: on a picture of 10300 x 10300 at 16000 the
// page it would ask for could not be one bitmap, so the rectangle is left
// out (said in a box) and the page opens; on one of 3000 x 3000 at 5000 the
// page grows to hold it. The program grows by no more than the survey
// before decoding counted.
TEST_F(OpenCostOnX11, PicturesWhoseAnnotationLiesFarBeyondThemOpenWithinWhatTheSurveyCounted) {
  QProcess* p = program.start({});
  ASSERT_TRUE(p);
  ASSERT_TRUE(program.waitForWindow(QStringLiteral(" Ordelune")));
  ASSERT_TRUE(waitUntil([&] { return program.listening(); }, kWaitMs));
  const struct {
    const char* name;
    int side;
    TRect far;
    bool told; // a box says the rectangle was left out
  } cases[] = {
      {"far10300", 10300, TRect(16000, 16000, 16400, 16400), true},
      {"far3000", 3000, TRect(5000, 5000, 5400, 5400), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = farAnnotationPng(c.side, c.far);
    ASSERT_LT(bytes.size(), 64 * 1024);
    QBuffer device;
    device.setData(bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    const TPageCost cost = surveyPngCost(device);
    ASSERT_EQ(refusalOf(cost), prNone);
    const QString path = write(QString::fromLatin1(c.name) + QStringLiteral(".png"), bytes);

    // From here the program's peak counts from its size now.
    const long long beforeKb = procFigure(p, "status", "VmRSS:");
    QFile peak(QStringLiteral("/proc/%1/clear_refs").arg(p->processId()));
    ASSERT_TRUE(peak.open(QIODevice::WriteOnly) && peak.write("5") == 1);
    peak.close();
    QElapsedTimer clock;
    clock.start();
    QProcess* second = program.start({path});
    ASSERT_TRUE(second);
    if (c.told) {
      const HWND box = program.waitForWindow(QStringLiteral("Error"), 2 * kWaitMs);
      ASSERT_TRUE(box) << "no box; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
      RecordProperty(std::string(c.name) + "_first_box_ms", int(clock.elapsed()));
      EXPECT_TRUE(painted(box));
      saveScreen(QStringLiteral("open-cost-%1-box-x11").arg(QLatin1String(c.name)));
      ASSERT_TRUE(InstalledProgram::typeInto(box, QStringLiteral("Return")));
    }
    ASSERT_TRUE(program.waitForWindow(QString::fromLatin1(c.name), 2 * kWaitMs))
        << "the page did not open; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
    RecordProperty(std::string(c.name) + "_page_ms", int(clock.elapsed()));
    EXPECT_TRUE(waitUntil([&] { return boxesUp().isEmpty() && !program.visibleWindow(QStringLiteral("Please wait")); },
                          kWaitMs))
        << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
    saveScreen(QStringLiteral("open-cost-%1-page-x11").arg(QLatin1String(c.name)));
    const long long growthKb = procFigure(p, "status", "VmHWM:") - beforeKb;
    RecordProperty(std::string(c.name) + "_peak_growth_MB", int(growthKb >> 10));
    EXPECT_LE(growthKb << 10, cost.bytes())
        << "the program grew by " << (growthKb >> 10) << " MB; the survey counted " << (cost.bytes() >> 20) << " MB";
  }
}

// A project of 60 pages of 4096 x 4096 started under an address-space limit
// that runs out after a score of them: the pages stop there with one box,
// and no other comes once it is answered; the pages that did open show.
TEST_F(OpenCostOnX11, AProjectThatRunsOutOfAddressSpaceSaysSoOnce) {
  const QString project = files.filePath(QStringLiteral("many.qlp"));
  ASSERT_TRUE(writeProjectOf(project, blankPng(4096, 4096), 60));
  QElapsedTimer clock;
  clock.start();
  QProcess* p = program.startWithAddressSpace({project}, rlim_t(2560) << 20);
  ASSERT_TRUE(p);
  QStringList boxes;
  ASSERT_TRUE(waitUntil([&] { return !(boxes = boxesUp()).isEmpty() || p->state() != QProcess::Running; }, 3 * kWaitMs))
      << "no box; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  ASSERT_EQ(p->state(), QProcess::Running) << p->readAllStandardError().constData();
  RecordProperty("first_box_ms", int(clock.elapsed()));
  ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(", ")).toStdString();
  const HWND box = program.visibleWindow(boxes[0]);
  EXPECT_TRUE(painted(box));
  saveScreen(QStringLiteral("open-cost-address-space-box-x11"));
  EXPECT_FALSE(program.visibleWindow(QStringLiteral("Please wait")));
  ASSERT_TRUE(InstalledProgram::typeInto(box, QStringLiteral("Return")));
  // Long enough for the next page's box, had one come.
  QThread::msleep(4000);
  EXPECT_TRUE(boxesUp().isEmpty()) << "another box: "
                                   << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  EXPECT_FALSE(program.visibleWindow(QStringLiteral("Please wait")));
  EXPECT_EQ(p->state(), QProcess::Running);
  RecordProperty("peak_MB", int(procFigure(p, "status", "VmHWM:") >> 10));
}

// A project of 300 flat 4096 x 4096 pages, each of its own colour, opened
// by a start whose address space is held to 4 GB (as `ulimit -v 4194304`
// holds it), on a machine that has more free: the pages open while they
// fit beside what the program maps besides, the others are named in one
// box, and every page that opened shows its picture: the one that comes up,
// and two more chosen in the page list with the pointer.
TEST_F(OpenCostOnX11, AProjectUnderAnAddressSpaceLimitShowsEveryPageItOpened) {
  constexpr int kPages = 300;
  const auto colourOf = [](int page) { return qRgb(30 + page % 200, 180, 60 + page * 5 % 100); };
  const QString project = files.filePath(QStringLiteral("flat300.qlp"));
  {
    std::unique_ptr<IStorage> storage;
    ASSERT_TRUE(SUCCEEDED(StgCreateDocfile(project, 0x1011, 0, storage)));
    QByteArray names;
    for (int i = 0; i < kPages; ++i) {
      const QByteArray page = png::flatPng(4096, 4096, colourOf(i));
      std::unique_ptr<IStream> stream;
      ASSERT_TRUE(SUCCEEDED(storage->CreateStream(QString::number(i), 0x1011, 0, 0, stream)));
      ASSERT_TRUE(SUCCEEDED(stream->Write(page.constData(), ULONG(page.size()), nullptr)));
      names += "page " + QByteArray::number(i) + "\r\n";
    }
    std::unique_ptr<IStream> stream;
    ASSERT_TRUE(SUCCEEDED(storage->CreateStream(QStringLiteral("Editor Names.dat"), 0x1011, 0, 0, stream)));
    ASSERT_TRUE(SUCCEEDED(stream->Write(names.constData(), ULONG(names.size()), nullptr)));
    ASSERT_TRUE(SUCCEEDED(storage->Commit(STGC_DEFAULT)));
  }
  QElapsedTimer clock;
  clock.start();
  QProcess* p = program.startWithAddressSpace({project}, rlim_t(4096) << 20);
  ASSERT_TRUE(p);
  QStringList boxes;
  ASSERT_TRUE(waitUntil([&] { return !(boxes = boxesUp()).isEmpty() || p->state() != QProcess::Running; }, 4 * kWaitMs))
      << "no box; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  ASSERT_EQ(p->state(), QProcess::Running) << p->readAllStandardError().constData();
  RecordProperty("box_ms", int(clock.elapsed()));
  // The pages left out are named among the errors of the open.
  ASSERT_EQ(boxes, QStringList{QStringLiteral("Error")});
  const HWND box = program.visibleWindow(boxes[0]);
  EXPECT_TRUE(painted(box));
  saveScreen(QStringLiteral("open-cost-address-space-limit-box-x11"));
  ASSERT_TRUE(InstalledProgram::typeInto(box, QStringLiteral("Return")));
  // Long enough for another box, had one come.
  QThread::msleep(4000);
  EXPECT_TRUE(boxesUp().isEmpty()) << "another box: "
                                   << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();

  // The editor shows the last page that opened, by its name.
  const QRegularExpression pageName(QStringLiteral("^page (\\d+)$"));
  HWND editor = nullptr;
  int shown = -1;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const HWND w : program.ws.topLevelWindows())
          if (const QRegularExpressionMatch m = pageName.match(program.ws.windowText(w));
              m.hasMatch() && program.ws.isWindowVisible(w)) {
            editor = w;
            shown = m.captured(1).toInt();
          }
        return editor != nullptr;
      },
      kWaitMs))
      << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  RecordProperty("pages_opened", shown + 1);
  ASSERT_GE(shown, 2);
  ASSERT_LT(shown, kPages - 1) << "every page opened: the limit held nothing back";
  const QRect area = windowArea(editor);
  ASSERT_FALSE(area.isEmpty());
  const auto editorShot = [&] {
    return program.ws.grabScreen(Bounds(area.x(), area.y(), area.width(), area.height()));
  };
  // A point of the canvas, right of the page list, where a 4096 x 4096 page
  // fills the view.
  const QPoint onCanvas(area.width() * 3 / 5, area.height() / 2);
  const auto showsPage = [&](int page) {
    QRgb seen = 0;
    const bool same = waitUntil([&] { return (seen = editorShot().pixel(onCanvas)) == colourOf(page); }, kWaitMs);
    EXPECT_TRUE(same) << "page " << page << " shows #" << std::hex << (seen & 0xFFFFFF) << " where its picture is #"
                      << (colourOf(page) & 0xFFFFFF);
  };
  showsPage(shown);
  saveScreen(QStringLiteral("open-cost-address-space-limit-page-x11"));
  for (const int page : {shown - 1, shown - 2}) {
    SCOPED_TRACE(page);
    // Its picture in the list, once the list shows it.
    QPoint at;
    ASSERT_TRUE(waitUntil(
        [&] {
          const QImage shot = editorShot();
          QRect found;
          for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
              if (shot.pixel(x, y) == colourOf(page)) found |= QRect(x, y, 1, 1);
          at = found.center();
          return !found.isEmpty();
        },
        kWaitMs))
        << "no list picture of the page";
    ASSERT_TRUE(clickAt(area.topLeft() + at));
    ASSERT_TRUE(program.waitForWindow(QStringLiteral("page %1").arg(page)));
    showsPage(page);
  }
  saveScreen(QStringLiteral("open-cost-address-space-limit-chosen-page-x11"));
  EXPECT_TRUE(boxesUp().isEmpty()) << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  RecordProperty("peak_MB", int(procFigure(p, "status", "VmHWM:") >> 10));
}

// A plain PNG of noise (its file as large as its picture), and a tiny one
// to tell what a start reads besides: the large one is read once.
TEST_F(OpenCostOnX11, APlainPngIsReadOnceByAStart) {
  const QByteArray noise = noisePng(4000, 3000);
  ASSERT_GT(noise.size(), 30 << 20);
  QImage tiny(40, 30, QImage::Format_RGB32);
  tiny.fill(Qt::darkMagenta);
  ASSERT_TRUE(tiny.save(files.filePath(QStringLiteral("tiny.png"))));
  const QString large = write(QStringLiteral("noise.png"), noise);
  long long read[2] = {-1, -1};
  int n = 0;
  for (const QString& name : {QStringLiteral("tiny"), QStringLiteral("noise")}) {
    SCOPED_TRACE(name.toStdString());
    QElapsedTimer clock;
    clock.start();
    QProcess* p = program.start({files.filePath(name + QStringLiteral(".png"))});
    ASSERT_TRUE(p);
    ASSERT_TRUE(program.waitForWindow(name)) << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
    RecordProperty((name + QStringLiteral("_page_ms")).toStdString(), int(clock.elapsed()));
    read[n++] = procFigure(p, "io", "rchar:");
    ol::ipc::broadcast(kTerminateMessage, {}, 5000);
    ASSERT_TRUE(InstalledProgram::ended(p));
  }
  ASSERT_GT(read[0], 0);
  const long long extra = read[1] - read[0];
  RecordProperty("noise_png_read_MB", int(extra >> 20));
  EXPECT_GE(extra, noise.size() * 9 / 10);
  EXPECT_LT(extra, noise.size() * 3 / 2) << "the file of " << (noise.size() >> 20) << " MB was read " << (extra >> 20)
                                         << " MB worth";
}

// "-TERMINATE" while the program decodes a picture of each kind that takes
// it many seconds: meanwhile the loading window keeps answering (its
// animation goes on), and the program ends at once, not once the picture is
// whole. One still running when the bound has passed is ended there.
TEST_F(OpenCostOnX11, TerminateDuringALongDecodeEndsTheProgramAtOnce) {
  constexpr int kBoundMs = 3000;
  const QRgb colour = qRgb(0x33, 0x66, 0x99);
  const struct {
    const char* name;
    std::function<bool(const QString&)> write;
  } cases[] = {
      {"slow.png", [](const QString& path) { return writeFile(path, slowPng(16000)); }},
      {"slow.jpg", [](const QString& path) { return writeFile(path, pictures::slowJpeg(16000, 16000, 3, 13)); }},
      {"slow.gif", [&](const QString& path) { return writeFile(path, pictures::slowGif(16000, 16000, colour)); }},
      {"slow.bmp", [&](const QString& path) { return pictures::writeSparseBmp(path, 16000, colour); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = files.filePath(QString::fromLatin1(c.name));
    ASSERT_TRUE(c.write(path));
    QProcess* p = program.start({path});
    ASSERT_TRUE(p);
    const HWND loading = program.waitForWindow(QStringLiteral("Please wait"));
    ASSERT_TRUE(loading);
    const QRect area = windowArea(loading);
    const auto shown = [&] { return program.ws.grabScreen(Bounds(area.x(), area.y(), area.width(), area.height())); };
    const QImage before = shown();
    EXPECT_TRUE(waitUntil([&] { return shown() != before; }, 2000)) << "the loading window stood still";
    ASSERT_TRUE(program.visibleWindow(QStringLiteral("Please wait"))) << "the picture was decoded already";
    QElapsedTimer clock;
    clock.start();
    QProcess* terminate = program.start({QStringLiteral("-TERMINATE")});
    ASSERT_TRUE(terminate);
    const bool ended = InstalledProgram::ended(p, kBoundMs);
    const qint64 afterTerminate = clock.elapsed();
    if (!ended) {
      p->kill();
      p->waitForFinished(kWaitMs);
      ADD_FAILURE() << "the program still ran " << afterTerminate << " ms after the request";
      continue;
    }
    RecordProperty(std::string(c.name) + "_ended_after_terminate_ms", int(afterTerminate));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_TRUE(InstalledProgram::ended(terminate, kBoundMs));
    EXPECT_EQ(terminate->exitCode(), 0) << terminate->readAllStandardError().constData();
    EXPECT_FALSE(program.visibleWindow(QStringLiteral("slow")));
  }
}
