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
#include "platform/win32/Memory.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/FakeTray.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/FileDrop.h"
#include "tests/support/PngChunks.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace ol::test;

namespace {

// ---------------------------------------------------------------- crafted files

// A black picture as a 1-bit greyscale PNG: its rows deflate to almost
// nothing, whatever size it declares. Deflated row by row, so the test never
// holds the picture.
QByteArray blankPng(int width, int height, const QByteArray& chunksAfterImage = {}) {
  const QByteArray row(1 + (width + 7) / 8, '\0');
  z_stream z{};
  deflateInit(&z, 9);
  QByteArray idat;
  char out[65536];
  for (int y = 0; y <= height; ++y) {
    const bool last = y == height;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
    z.avail_in = last ? 0 : uInt(row.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(out, qsizetype(sizeof out - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return png::kSignature + png::ihdr(quint32(width), quint32(height), 1, 0) + png::chunk("IDAT", idat) +
         chunksAfterImage + png::chunk("IEND", {});
}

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

// ---------------------------------------------------------------- the process's memory

long statusKb(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ')[0].toLong();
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
    form.reset();
    QuietStandaloneTest::TearDown();
  }
  static int pageCount() { return _pMainEditor->getEditFormCount(); }

  struct Opened {
    int pages = 0;          // pages the open added
    QStringList boxes;      // the boxes it showed
    long peakGrowthMb = -1; // how far the process grew above its size before
  };
  // The file dropped on the shown editor, as a file manager drops it, and
  // opened to the end; the box that says `told` (if any) answered.
  Opened dropOpen(const QString& path, const QString& told) {
    ui().reset();
    if (!told.isEmpty()) ui().answerMessageBox(IDOK, told);
    const int before = pageCount();
    const long startKb = statusKb("VmRSS:");
    EXPECT_TRUE(resetPeak());
    const FileDropResult dropped = dropFiles(_pMainEditor, _pMainEditor->rect().center(), {path});
    EXPECT_TRUE(dropped.accepted);
    // The files of a drop are opened once the drop has been answered: each
    // file here makes a page or a box; done when the program is no longer
    // opening it.
    EXPECT_TRUE(waitUntil([before] { return pageCount() > before || !ui().messageBoxes().empty(); }, 300000));
    EXPECT_TRUE(waitUntil([] { return !_pProgram->isOpening(); }, 300000));
    QApplication::processEvents();
    Opened o;
    o.pages = pageCount() - before;
    for (const UiCall& call : ui().messageBoxes())
      o.boxes << call.text;
    o.peakGrowthMb = (statusKb("VmHWM:") - startKb) / 1024;
    RecordProperty(QFileInfo(path).fileName().toStdString() + "_peak_growth_MB", int(o.peakGrowthMb));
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
