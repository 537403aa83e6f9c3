// What opening a file costs the running program, measured on the process
// itself: files of a few hundred bytes to a hundred kilobytes whose pictures
// compress to almost nothing but declare gigabytes, dropped on the shown
// editor as a file manager drops them, are refused (or opened without what
// a page cannot take) before the memory is spent, with a box that names the
// cause; a page that would take more than the machine can give is refused
// too. The peak resident size of this process over each open is read from
// /proc (reset before the open), so a bitmap built before the refusal shows.
#include "annotation/uAnnotationLimits.h"
#include "annotation/uAnnotationStruct.h"
#include "annotation/uPNGChunk.h"
#include "annotation/uPageCost.h"
#include "app/uMainToolbar.h"
#include "app/uProgram.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/storage/Storage.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/BitmapMemory.h"
#include "platform/win32/Memory.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/EndsWithin.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/FakeTray.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/FileDrop.h"
#include "tests/support/CraftedPictures.h"
#include "tests/support/CraftedPng.h"
#include "tests/support/PngChunks.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

using namespace ol::test;
using ol::test::png::blankPng;
using ol::test::png::flatPng;
using ol::test::png::noisePng;
using ol::test::png::slowPng;

namespace {

// The colour of the crafted slow GIF and BMP.
constexpr QRgb kSlowColour = 0xFF336699;

// ---------------------------------------------------------------- crafted files

QByteArray zTXt(const char* keyword, const char* text) {
  return png::chunk("zTXt", QByteArray(keyword) + '\0' + '\0' + png::deflated(QByteArray(text)));
}
QByteArray qKIn(uint8_t kind, const QByteArray& payload) { return png::chunk("qKIn", char(kind) + payload); }
QByteArray qKPn(const QByteArray& embedded) { return png::chunk("qKPn", embedded); }

QByteArray cropRecord(int w, int h) {
  QByteArray out;
  for (int32_t v : {0, 0, w, h})
    out.append(reinterpret_cast<const char*>(&v), 4);
  return out;
}

// One annotation record of a shape alone.
QByteArray shapeRecord(uint8_t type, const TRect& rect, std::vector<TInk> inks = {}) {
  TAnnotationStruct record;
  TAnnotationSettings& s = record.settings;
  s.bVisible = s.shape.bVisible = true;
  s.shape.nShapeType = type;
  s.shape.rect = rect;
  if (!inks.empty()) {
    s.shape.drawing.rect = rect;
    s.shape.drawing.vInks = std::move(inks);
  }
  return qKIn(ckAnnotation, record.toBytes());
}

// A pen stroke zigzagging across a w x h box.
TInk zigzag(int w, int h) {
  TInk ink{clRed, 5, 0, {}};
  for (int i = 0; i < 8; ++i)
    ink.vPoints.push_back({int16_t(i % 2 ? w - 10 : 10), int16_t(10 + i * (h - 20) / 7)});
  return ink;
}

// An annotated file as the program marks its own: a black w x h page whose
// plain picture is the same, then the given annotation records and the
// pictures of the picture annotations among them.
QByteArray annotatedPng(int w, int h, const QByteArray& records, const QByteArray& pictures) {
  return blankPng(w, h,
                  zTXt(kPNGVersionKeyword, kPNGVersionText) + zTXt(kPNGCreatorKeyword, kPNGCreatorText) +
                      zTXt(kPNGKarfelKeyword, "") + qKIn(ckCropInfo, cropRecord(w, h)) + records +
                      qKPn(blankPng(w, h)) + pictures);
}

// A project of these pages (named "page 0", "page 1", ... in its names list).
bool writeProjectOf(const QString& path, const std::vector<QByteArray>& pages) {
  std::unique_ptr<IStorage> storage;
  if (FAILED(StgCreateDocfile(path, 0x1011, 0, storage))) return false;
  QByteArray names;
  std::vector<std::pair<QString, QByteArray>> streams;
  for (size_t i = 0; i < pages.size(); ++i) {
    streams.push_back({QString::number(i), pages[i]});
    names += "page " + QByteArray::number(qulonglong(i)) + "\r\n";
  }
  streams.push_back({QStringLiteral("Editor Names.dat"), names});
  for (const auto& [name, bytes] : streams) {
    std::unique_ptr<IStream> stream;
    if (FAILED(storage->CreateStream(name, 0x1011, 0, 0, stream))) return false;
    if (FAILED(stream->Write(bytes.constData(), ULONG(bytes.size()), nullptr))) return false;
  }
  return SUCCEEDED(storage->Commit(STGC_DEFAULT));
}

// ---------------------------------------------------------------- the process's memory

long statusKb(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ')[0].toLong();
  return -1;
}
// Bytes this process has read from files so far.
long long bytesRead() {
  QFile io(QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : io.readAll().split('\n'))
    if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
  return -1;
}
// From here the peak counts from the current size.
bool resetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

class OpenCost : public QuietStandaloneTest {
protected:
  void SetUp() override {
    QuietStandaloneTest::SetUp();
    ws.screen = {1600, 1000};
    form = std::make_unique<TMForm>();
    ASSERT_NE(_pMainEditor, nullptr);
    TMainEditor& e = *_pMainEditor;
    e.SetWindowState(wsNormal);
    e.setGeometry(0, 0, 1200, 900);
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
  }
  void TearDown() override {
    ol::win32::overrideAvailableMemory(std::nullopt);
    ol::win32::installBitmapAllocator({});
    ol::vcl::setBitmapAllocationCheck({});
    Application->ResetTerminated();
    form.reset();
    QuietStandaloneTest::TearDown();
  }
  static int pageCount() { return _pMainEditor->getEditFormCount(); }

  struct Opened {
    int pages = 0;          // pages the open added
    QStringList boxes;      // the boxes it showed
    long peakGrowthMb = -1; // how far the process grew above its size before
    long long readMb = -1;  // what it read from files
    qint64 firstMs = -1;    // from the drop to the first box or page
    qint64 doneMs = -1;     // from the drop to the end of the open
  };
  // The file dropped on the shown editor, as a file manager drops it, and
  // opened to the end; the box that says `told` (if any) answered, and the
  // dialogs `script` foresees. One that makes no page and no box is done
  // once it was seen opening.
  Opened dropOpen(const QString& path, const QString& told, bool makesPageOrBox = true,
                  const std::function<void()>& script = {}) {
    ui().reset();
    if (!told.isEmpty()) ui().answerMessageBox(IDOK, told);
    if (script) script();
    const int before = pageCount();
    const long startKb = statusKb("VmRSS:");
    const long long readBefore = bytesRead();
    EXPECT_TRUE(resetPeak());
    QElapsedTimer clock;
    clock.start();
    const FileDropResult dropped = dropFiles(_pMainEditor, _pMainEditor->rect().center(), {path});
    EXPECT_TRUE(dropped.accepted);
    Opened o;
    // The files of a drop are opened once the drop has been answered: each
    // file here makes a page or a box; done when the program is no longer
    // opening it.
    bool seenOpening = false;
    EXPECT_TRUE(waitUntil(
        [&] {
          if (pageCount() > before || !ui().messageBoxes().empty()) o.firstMs = clock.elapsed();
          seenOpening = seenOpening || _pProgram->isOpening();
          return o.firstMs >= 0 || (!makesPageOrBox && seenOpening && !_pProgram->isOpening());
        },
        300000));
    EXPECT_TRUE(waitUntil([] { return !_pProgram->isOpening(); }, 300000));
    o.doneMs = clock.elapsed();
    QApplication::processEvents();
    o.pages = pageCount() - before;
    for (const UiCall& call : ui().messageBoxes())
      o.boxes << call.text;
    o.peakGrowthMb = (statusKb("VmHWM:") - startKb) / 1024;
    o.readMb = (bytesRead() - readBefore) >> 20;
    const std::string file = QFileInfo(path).fileName().toStdString();
    RecordProperty(file + "_peak_growth_MB", int(o.peakGrowthMb));
    RecordProperty(file + "_first_box_or_page_ms", int(o.firstMs));
    return o;
  }
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(writeFile(path, bytes));
    return path;
  }

  FakeWindowSystem ws;
  FakeTray tray;
  FakeTimers clock;
  std::unique_ptr<TMForm> form;
  QTemporaryDir dir;
};

} // namespace

TEST_F(OpenCost, TinyFilesThatDeclareGigabytesAreRefusedOrTrimmedBeforeTheMemoryIsSpent) {
  struct Case {
    const char* name;
    QByteArray bytes;
    int pages;        // pages it opens as
    const char* told; // what its box says (a part of it)
    long mostMb;      // the most the open may grow the process by
  };
  const int big = 16384;
  const QByteArray picture16k = blankPng(big, big);
  const QByteArray picture4k = blankPng(4096, 4096);
  QByteArray sixteenPictures, sixteenRecords;
  for (int i = 0; i < 16; ++i) {
    sixteenRecords += shapeRecord(4, TRect(0, 0, 4096, 4096));
    sixteenPictures += qKPn(picture4k);
  }
  const Case cases[] = {
      {"a 16384 x 16384 page, its difference, a 16384 x 16384 picture annotation and a 16000 x 16000 drawing",
       annotatedPng(big, big,
                    shapeRecord(4, TRect(0, 0, big, big)) +
                        shapeRecord(3, TRect(0, 0, 16000, 16000), {zigzag(16000, 16000)}),
                    qKPn(picture16k)),
       0, "its picture of 16384 x 16384 pixels is larger than a page can hold", 100},
      {"a 64 x 48 page with one freehand drawing whose cover is 16000 x 16000",
       annotatedPng(64, 48, shapeRecord(3, TRect(0, 0, 16000, 16000), {zigzag(16000, 16000)}), {}), 1,
       "are too large: they reach far beyond its picture", 100},
      {"a 4096 x 4096 page with 16 picture annotations of 4096 x 4096",
       annotatedPng(4096, 4096, sixteenRecords, sixteenPictures), 1,
       "The pictures in the file are larger than a page takes", 900},
      {"a plain 16384 x 16384 PNG", picture16k, 0, "its picture of 16384 x 16384 pixels is larger than a page can hold",
       100},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = write(QStringLiteral("crafted%1.png").arg(n++), c.bytes);
    EXPECT_LT(c.bytes.size(), 200 * 1024) << "a small file";
    const Opened o = dropOpen(path, QLatin1String(c.told));
    EXPECT_EQ(o.pages, c.pages);
    ASSERT_EQ(o.boxes.size(), 1) << "the user is told once";
    EXPECT_TRUE(o.boxes[0].contains(QLatin1String(c.told))) << o.boxes[0].toStdString();
    if (n == 1)
      saveMessageBoxShot(o.boxes[0], QStringLiteral("Error"), MB_OK | MB_ICONERROR,
                         QStringLiteral("open-cost-picture-too-large"));
    EXPECT_GE(o.peakGrowthMb, 0);
    EXPECT_LE(o.peakGrowthMb, c.mostMb) << "the process grew by " << o.peakGrowthMb << " MB";
    while (pageCount() > 0)
      _pMainEditor->deleteEditForm(0);
  }
}

TEST_F(OpenCost, APageThatTakesMoreThanTheMachineHasFreeIsRefusedAsAFileAndInAProject) {
  // 2000 x 2000 takes four bitmaps of its size with the canvas's margin:
  // about 65 MB; the machine has 40 MB free.
  const QString file = write(QStringLiteral("page.png"), blankPng(2000, 2000));
  const QString project = dir.filePath(QStringLiteral("pages.qlp"));
  {
    std::unique_ptr<IStorage> storage;
    ASSERT_TRUE(SUCCEEDED(StgCreateDocfile(project, 0x1011, 0, storage)));
    const std::pair<QString, QByteArray> streams[] = {{QStringLiteral("0"), blankPng(2000, 2000)},
                                                      {QStringLiteral("1"), blankPng(40, 30)},
                                                      {QStringLiteral("Editor Names.dat"), "large\r\nsmall\r\n"}};
    for (const auto& [name, bytes] : streams) {
      std::unique_ptr<IStream> stream;
      ASSERT_TRUE(SUCCEEDED(storage->CreateStream(name, 0x1011, 0, 0, stream)));
      ASSERT_TRUE(SUCCEEDED(stream->Write(bytes.constData(), ULONG(bytes.size()), nullptr)));
    }
    ASSERT_TRUE(SUCCEEDED(storage->Commit(STGC_DEFAULT)));
  }
  ol::win32::overrideAvailableMemory(40 * 1024);
  const TPageCost cost = costOfPicture(2000, 2000);
  ASSERT_GT(cost.bytes(), pageMemoryBudget());
  const struct {
    QString path;
    int pages;
    QString told;
  } cases[] = {
      {file, 0,
       QStringLiteral("The file %1 was not opened: its page would take 65 MB of memory (its picture of 2000 x 2000 "
                      "pixels takes 65 MB), more than this computer can give one page now (40 MB).")
           .arg(file)},
      {project, 1,
       QStringLiteral(
           "The page \"large\" of the project %1 was not opened: its page would take 65 MB of memory (its "
           "picture of 2000 x 2000 pixels takes 65 MB), more than this computer can give one page now (40 MB).")
           .arg(project)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const Opened o = dropOpen(c.path, c.told);
    EXPECT_EQ(o.pages, c.pages);
    EXPECT_EQ(o.boxes, QStringList{c.told});
    if (c.pages == 0)
      saveMessageBoxShot(c.told, QStringLiteral("Error"), MB_OK | MB_ICONERROR, QStringLiteral("open-cost-memory"));
  }
  ASSERT_EQ(pageCount(), 1);
  EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("small"));
}

// A page held to the address space this process may still map: its limit
// (RLIMIT_AS, as `ulimit -v` sets it) is 200 MB more than the process maps;
// a 4000 x 4000 picture would take about 251 MB. It is refused before it is
// decoded, the box giving what the process could give it, not what the
// machine has free.
TEST_F(OpenCost, APageIsHeldToTheAddressSpaceTheProcessMayStillMap) {
  const QString file = write(QStringLiteral("large.png"), blankPng(4000, 4000));
  const TPageCost cost = costOfPicture(4000, 4000);
  ASSERT_GT(cost.bytes(), int64_t(200) << 20);
  const QString told =
      QStringLiteral("The file %1 was not opened: its page would take %2 MB of memory (its picture of "
                     "4000 x 4000 pixels takes %2 MB), more than this computer can give one page now (")
          .arg(file, megabytesText(cost.bytes()));
  rlimit kept{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &kept), 0);
  rlimit held = kept;
  held.rlim_cur = rlim_t(statusKb("VmSize:")) * 1024 + (rlim_t(200) << 20);
  ASSERT_LT(held.rlim_cur, kept.rlim_cur);
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &held), 0);
  const Opened o = dropOpen(file, told);
  ::setrlimit(RLIMIT_AS, &kept);
  EXPECT_EQ(o.pages, 0);
  ASSERT_EQ(o.boxes.size(), 1) << o.boxes.join(QStringLiteral(" | ")).toStdString();
  ASSERT_TRUE(o.boxes[0].startsWith(told)) << o.boxes[0].toStdString();
  // What is left of the 200 MB once the open itself has mapped what it maps.
  bool number = false;
  const int given = o.boxes[0].mid(told.size()).section(QLatin1Char(' '), 0, 0).toInt(&number);
  EXPECT_TRUE(number) << o.boxes[0].toStdString();
  EXPECT_LE(given, 200);
}

// ---------------------------------------------------------------- a project as a whole

// A project of 24 pages of 4096 x 4096, each alone far within what a page may
// cost, on a machine that has 1000 MB free: the pages open while what the
// pages before them keep and what the next one takes fit, the rest is named
// once, and the process never takes more than it was given.
TEST_F(OpenCost, AProjectIsHeldAsAWholeToWhatTheMachineGivesIt) {
  constexpr int kPages = 24;
  const QString project = dir.filePath(QStringLiteral("flat.qlp"));
  ASSERT_TRUE(writeProjectOf(project, std::vector<QByteArray>(kPages, blankPng(4096, 4096))));
  EXPECT_LT(QFileInfo(project).size(), 200 * 1024) << "a small file";
  ol::win32::overrideAvailableMemory(1000 * 1024);
  const Opened o = dropOpen(project, QStringLiteral("these pages were not opened"));
  ASSERT_GT(o.pages, 0);
  ASSERT_LT(o.pages, kPages);
  ASSERT_EQ(o.boxes.size(), 1) << o.boxes.join(QStringLiteral(" | ")).toStdString();
  // The pages after the last one that opened, by their names.
  QStringList left;
  for (int i = o.pages; i < std::min(kPages, o.pages + 10); ++i)
    left << QStringLiteral("\"page %1\"").arg(i);
  QString names = left.join(QStringLiteral(", "));
  if (kPages - o.pages > 10) names += QStringLiteral(" and %1 more").arg(kPages - o.pages - 10);
  EXPECT_TRUE(o.boxes[0].startsWith(QStringLiteral("The project %1 would take ").arg(project)))
      << o.boxes[0].toStdString();
  EXPECT_TRUE(o.boxes[0].contains(QStringLiteral("more than this computer can give it now (")));
  EXPECT_TRUE(o.boxes[0].endsWith(QStringLiteral("these pages were not opened: %1.").arg(names)))
      << o.boxes[0].toStdString();
  saveMessageBoxShot(o.boxes[0], QStringLiteral("Error"), MB_OK | MB_ICONERROR,
                     QStringLiteral("open-cost-project-left-out"));
  EXPECT_LE(o.peakGrowthMb, 1000) << "the process grew by " << o.peakGrowthMb << " MB";
  EXPECT_EQ(_pMainEditor->getCaptureName(o.pages - 1), QStringLiteral("page %1").arg(o.pages - 1));
}

// A project stops where the capture pipeline cannot make a page (its trial
// bitmaps fail from the fourth page on, as under an address-space limit):
// the open ends there with one box that says why and how many pages were not
// opened, and no warning about main memory comes for a page that is not made.
TEST_F(OpenCost, APageThePipelineCannotMakeEndsAProjectWithOneBox) {
  constexpr int kPages = 12;
  const QString project = dir.filePath(QStringLiteral("twelve.qlp"));
  ASSERT_TRUE(writeProjectOf(project, std::vector<QByteArray>(kPages, blankPng(1800, 1200))));
  int trials = 0;
  ol::win32::installBitmapAllocator([&trials](int, int, bool) { return ++trials <= 3; });
  const Opened o = dropOpen(project, QStringLiteral("Insufficient video memory"));
  EXPECT_EQ(o.pages, 3);
  ASSERT_EQ(o.boxes.size(), 1) << o.boxes.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(o.boxes[0], QStringLiteral("Insufficient video memory.\nYou need at least %1 MB of RAM.\n9 of the 12 pages "
                                       "of %2 were not opened.")
                            .arg(int64_t(12) * 1800 * 1200 / 1048576 * 3 / 2)
                            .arg(project));
  EXPECT_TRUE(ui().unanswered().isEmpty())
      << "no other dialog: " << ui().unanswered().join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(trials, 5) << "no page was tried after the one that failed";

  // Where main memory does hold the pages, the warning about it comes once
  // for all of them.
  while (pageCount() > 0)
    _pMainEditor->deleteEditForm(0);
  ol::win32::installBitmapAllocator([](int, int, bool mainMemory) { return mainMemory; });
  int prompts = 0;
  const Opened inMainMemory = dropOpen(project, QString(), true, [&prompts] {
    ui().onModal(QStringLiteral("PromptDialog"), [&prompts](QWidget*) {
      ++prompts;
      return mrOk;
    });
  });
  EXPECT_EQ(inMainMemory.pages, kPages);
  EXPECT_TRUE(inMainMemory.boxes.isEmpty()) << inMainMemory.boxes.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(prompts, 1) << "the warning about main memory, once";
}

// The page that comes up last cannot have its canvas (every bitmap of the
// canvas's size fails while the editor holds all six pages, and the machine
// has little left): it is taken out again and named with the pages left out
// in the one box, and the page before it comes up with its picture; no page
// is shown without one.
TEST_F(OpenCost, APageThatCannotComeUpIsNamedWithThePagesLeftOutAndThePageBeforeItShows) {
  constexpr int kPages = 6;
  const auto colourOf = [](int page) { return qRgb(40 + 30 * page, 160, 90); };
  std::vector<QByteArray> pages;
  for (int i = 0; i < kPages; ++i)
    pages.push_back(flatPng(1800, 1200, colourOf(i)));
  const QString project = dir.filePath(QStringLiteral("six.qlp"));
  ASSERT_TRUE(writeProjectOf(project, pages));
  constexpr uint64_t kLeftKb = 20 * 1024;
  const int64_t canvasBytes = int64_t(1850) * 1250 * 4;
  int refused = 0;
  ol::vcl::setBitmapAllocationCheck([&](qint64 bytes) {
    if (pageCount() < kPages || bytes < canvasBytes) return true;
    ++refused;
    ol::win32::overrideAvailableMemory(kLeftKb);
    return false;
  });
  const Opened o = dropOpen(project, QStringLiteral("these pages were not opened"));
  ol::vcl::setBitmapAllocationCheck({});
  EXPECT_GT(refused, 0);
  EXPECT_EQ(o.pages, kPages - 1);
  const TPageCost cost = costOfPicture(1800, 1200);
  const int64_t wanted = kPages * cost.keptBytes() + cost.bytes() - cost.keptBytes();
  const int64_t given = kPages * cost.keptBytes() + int64_t(kLeftKb) * 1024;
  ASSERT_EQ(o.boxes.size(), 1) << o.boxes.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(o.boxes[0], QStringLiteral("The project %1 would take %2 MB of memory, more than this computer can give it "
                                       "now (%3 MB): these pages were not opened: \"page 5\".")
                            .arg(project, megabytesText(wanted), megabytesText(given)));
  TEditForm* shown = _pMainEditor->getCurrentEditForm();
  ASSERT_TRUE(shown);
  EXPECT_EQ(_pMainEditor->indexOfEditForm(shown), kPages - 2);
  EXPECT_EQ(_pMainEditor->windowTitle(), QStringLiteral("page 4"));
  // What the page's canvas holds and what its paint box paints.
  ASSERT_TRUE(shown->pCanvasBmp);
  ASSERT_FALSE(shown->pCanvasBmp->Image().isNull());
  const TPoint o2 = shown->getCanvasOffset();
  const QPoint inPicture(o2.x + 900, o2.y + 600);
  EXPECT_EQ(shown->pCanvasBmp->Image().pixel(inPicture), colourOf(4));
  shown->pbScreen->repaint();
  ASSERT_FALSE(shown->pbScreen->Buffer().isNull());
  EXPECT_EQ(shown->pbScreen->Buffer().pixel(inPicture), colourOf(4));
  saveShot(_pMainEditor, QStringLiteral("open-cost-page-that-cannot-come-up"));
}

// ---------------------------------------------------------------- what the survey counts

// Annotated files whose one annotation lies far beyond the picture: past
// what one canvas may hold for a picture of 10300 x 10300 (the annotation
// is left out and the page opens), within the reach for one of 3000 x 3000
// (the page grows). Either way the process grows by no more than the survey
// before decoding counted.
TEST_F(OpenCost, AnnotationsFarBeyondThePictureCostNoMoreThanTheSurveyCounted) {
  const struct {
    const char* name;
    int side;
    TRect far;
    QStringList told;
  } cases[] = {
      {"far10300.png",
       10300,
       TRect(16000, 16000, 16400, 16400),
       {QStringLiteral("Some annotations in the file are too large: they reach far beyond its picture. The page opens "
                       "without them.")}},
      {"far3000.png", 3000, TRect(5000, 5000, 5400, 5400), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = annotatedPng(c.side, c.side, shapeRecord(0, c.far), {});
    EXPECT_LT(bytes.size(), 64 * 1024) << "a small file";
    const QString path = write(QString::fromLatin1(c.name), bytes);
    QBuffer device;
    device.setData(bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    const TPageCost cost = surveyPngCost(device);
    ASSERT_EQ(refusalOf(cost), prNone);
    const Opened o = dropOpen(path, c.told.isEmpty() ? QString() : c.told[0]);
    EXPECT_EQ(o.pages, 1);
    EXPECT_EQ(o.boxes, c.told);
    EXPECT_LE(o.peakGrowthMb, cost.bytes() >> 20) << "the survey counted " << (cost.bytes() >> 20) << " MB";
    while (pageCount() > 0)
      _pMainEditor->deleteEditForm(0);
  }
}

// ---------------------------------------------------------------- one decode

// A PNG someone else made (noise, its file as large as its picture) is read
// once on its way to its page: the chunks that would mark it as the
// program's own are looked for before its pixels.
TEST_F(OpenCost, APlainPngIsReadOnceOnItsWayToItsPage) {
  const QByteArray bytes = noisePng(3000, 3000);
  ASSERT_GT(bytes.size(), 20 << 20);
  const QString path = write(QStringLiteral("noise.png"), bytes);
  const Opened o = dropOpen(path, QString());
  EXPECT_EQ(o.pages, 1);
  EXPECT_TRUE(o.boxes.isEmpty()) << o.boxes.join(QStringLiteral(" | ")).toStdString();
  const long long fileMb = bytes.size() >> 20;
  EXPECT_GE(o.readMb, fileMb);
  EXPECT_LT(o.readMb, fileMb * 3 / 2) << "the file of " << fileMb << " MB was read " << o.readMb << " MB worth";
}

// ---------------------------------------------------------------- a failed open

// A page whose canvas cannot be had once it joins the shown editor (every
// bitmap of its picture's size fails from then on): the open says so once,
// and no page of it and nothing of its memory stays behind; the editor
// shows the page it showed before.
TEST_F(OpenCost, APageThatCannotBeShownLeavesNothingBehind) {
  const QString first = write(QStringLiteral("first.png"), blankPng(300, 200));
  ASSERT_EQ(dropOpen(first, QString()).pages, 1);
  const long beforeKb = statusKb("VmRSS:");
  const QString path = write(QStringLiteral("unshown.png"), blankPng(3000, 2500));
  const int pages = pageCount();
  ol::vcl::setBitmapAllocationCheck(
      [pages](qint64 bytes) { return !(pageCount() > pages && bytes >= int64_t(3000) * 2500 * 4); });
  const Opened o = dropOpen(path, QStringLiteral("Out of system resources"));
  ol::vcl::setBitmapAllocationCheck({});
  EXPECT_EQ(o.pages, 0);
  ASSERT_EQ(o.boxes.size(), 1) << o.boxes.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(o.boxes[0], QStringLiteral("Error loading PNG image %1:\nOut of system resources").arg(path));
  EXPECT_TRUE(_pMainEditor->isVisible());
  EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("first"));
  EXPECT_EQ(_pMainEditor->windowTitle(), QStringLiteral("first"));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ol::vcl::releaseFreedMemory(0);
  EXPECT_LT(statusKb("VmRSS:") - beforeKb, 20 * 1024) << "the page's pictures went with it";
}

// ---------------------------------------------------------------- told to end

// The program is told to end (as "-TERMINATE" tells it) a second into the
// decode of a picture of each kind that takes many seconds to decode: the
// program answers meanwhile (the request comes when it is due), and the open
// ends at once, with no box and no page. Both are timed from the drop, so a
// decode that answers nothing until it is done shows as such.
TEST_F(OpenCost, TheProgramToldToEndStopsALongDecodeAtOnce) {
  const struct {
    const char* name;
    std::function<bool(const QString&)> write;
  } cases[] = {
      {"slow.png", [](const QString& path) { return writeFile(path, slowPng(16000)); }},
      {"slow.jpg", [](const QString& path) { return writeFile(path, pictures::slowJpeg(16000, 16000, 3, 13)); }},
      {"slow.gif", [](const QString& path) { return writeFile(path, pictures::slowGif(16000, 16000, kSlowColour)); }},
      {"slow.bmp", [](const QString& path) { return pictures::writeSparseBmp(path, 16000, kSlowColour); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    ASSERT_TRUE(c.write(path));
    Application->ResetTerminated();
    constexpr qint64 kToldAtMs = 1000;
    QElapsedTimer sinceDrop;
    qint64 toldAt = -1;
    bool opening = false;
    QTimer::singleShot(kToldAtMs, [&] {
      toldAt = sinceDrop.elapsed();
      opening = _pProgram->isOpening();
      Application->Terminate();
    });
    // Past the bound the open would go on to the whole decode, which takes
    // a minute and more: the test ends there.
    constexpr int kEndedAfterToldMs = 3000;
    sinceDrop.start();
    const Opened o = [&] {
      const EndsWithin bound(kToldAtMs + kEndedAfterToldMs + 1000, "the open of " + std::string(c.name));
      return dropOpen(path, QString(), false);
    }();
    const qint64 afterTold = sinceDrop.elapsed() - kToldAtMs;
    ASSERT_GE(toldAt, 0) << "the program was never told to end";
    ASSERT_TRUE(opening) << "the open was over before the program was told to end";
    RecordProperty(std::string(c.name) + "_open_after_told_to_end_ms", int(afterTold));
    EXPECT_LT(toldAt - kToldAtMs, 500) << "the program answered nothing for " << toldAt << " ms of the decode";
    EXPECT_LT(afterTold, kEndedAfterToldMs)
        << "the open went on for " << afterTold << " ms after the program was told to end";
    EXPECT_EQ(o.pages, 0);
    EXPECT_TRUE(o.boxes.isEmpty()) << o.boxes.join(QStringLiteral(" | ")).toStdString();
  }
}

// ---------------------------------------------------------------- what a refusal says

// Damaged pictures of every kind dropped on the editor: each refusal names
// the file and its decoder's cause, as a PNG's always did.
TEST_F(OpenCost, EveryDecodersRefusalNamesTheFileAndItsCause) {
  const struct {
    const char* name;
    QByteArray bytes;
    const char* kind;
    const char* said; // after "Error loading <kind> image <path>:\n"
  } cases[] = {
      {"cut.jpg", QByteArray("\xFF\xD8\xFF\xE0", 4), "JPEG",
       "Invalid JPEG image: the file ends before the picture does."},
      {"bad.gif", QByteArray("GIF89a garbage"), "GIF", nullptr},
      {"cut.bmp", QByteArray("BM\x10\x00", 4), "Bitmap", "Bitmap image is not valid"},
      {"cut.png", blankPng(64, 48).left(60), "PNG", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = write(QString::fromLatin1(c.name), c.bytes);
    const QString head = QStringLiteral("Error loading %1 image %2:\n").arg(QLatin1String(c.kind), path);
    const Opened o = dropOpen(path, head);
    EXPECT_EQ(o.pages, 0);
    ASSERT_EQ(o.boxes.size(), 1);
    EXPECT_TRUE(o.boxes[0].startsWith(head)) << o.boxes[0].toStdString();
    if (c.said)
      EXPECT_EQ(o.boxes[0].mid(head.size()), QLatin1String(c.said));
    else
      EXPECT_GT(o.boxes[0].size(), head.size() + 5) << "a cause follows";
  }
}
