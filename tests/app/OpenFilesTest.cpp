// Opening files as pages: project files (compound files) with their names,
// in numeric order, with damaged streams skipped without shifting names;
// foreign compound files never opened as pictures; PNG files recognised as
// the program's own only by both compressed text chunks; what a hidden page
// of a project costs; damaged projects and annotations that reach too far
// told as such; the capture-name template on a fixed clock; the host's
// reading stream.
#include "annotation/uPNGChunk.h"
#include "annotation/uShapes.h"
#include "app/uDLLMain.h"
#include "app/uProgram.h"
#include "base/uReaderStream.h"
#include "base/uStatusWnd.h"
#include "base/uVornikapOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "editor/uNameInput.h"
#include "platform/storage/Storage.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Streams.h"
#include "platform/win32/Memory.h"
#include "platform/win32/SysTime.h"
#include "tests/app/CoreFixture.h"
#include "tests/app/ProgramFiles.h"
#include "tests/support/FileDrop.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTemporaryDir>
#include <cstring>
#include <malloc.h>
#include <optional>
#include <zlib.h>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// A PNG of one colour; with `texts`, compressed text chunks (keyword, text).
QByteArray pngBytes(QRgb colour, int w = 8, int h = 6, const std::vector<std::pair<QString, QString>>& texts = {}) {
  TPngImage png;
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  png.AssignImage(image);
  for (const auto& [keyword, text] : texts)
    png.AddzTXt(keyword, text);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  png.SaveToStream(buffer);
  return buffer.data();
}

// The message box a recorded call shows, as the user sees it.
void saveBoxShot(const UiCall& call, const QString& name) {
  QMessageBox box((call.flags & MB_ICONMASK) == MB_ICONERROR ? QMessageBox::Critical : QMessageBox::Information,
                  call.caption, call.text, QMessageBox::Ok);
  box.show();
  QApplication::processEvents();
  saveShot(&box, name);
}

// A tiny page, as small captures of a control or an icon are, and what a
// hidden one may cost besides its picture and its list picture.
constexpr int kTinyWidth = 64;
constexpr int kTinyHeight = 48;
constexpr qint64 kFixedPartBound = 32 * 1024;

class OpenFiles : public CoreTest {
protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_TRUE(ensureProgram());
  }
  QString path(const QString& name) const { return dir.filePath(name); }
  int pages() const { return static_cast<int>(_pMainEditor->vectEditForms.size()); }
  QString name(int i) const { return _pMainEditor->getCaptureName(i); }
  QRgb colour(int i) const { return _pMainEditor->vectEditForms[static_cast<size_t>(i)]->pImageBmp->Image().pixel(0, 0); }

  QTemporaryDir dir;
};

class FixedClock final : public ol::sys::WallClock {
public:
  explicit FixedClock(QDateTime at) : at(std::move(at)) { ol::sys::installWallClock(this); }
  ~FixedClock() override { ol::sys::installWallClock(nullptr); }
  QDateTime now() override { return at; }
  QDateTime at;
};

} // namespace

TEST_F(OpenFiles, TwelvePagesComeBackInTheirOrderWithTheirNames) {
  std::vector<std::pair<QString, QByteArray>> streams;
  QByteArray names;
  for (int i = 0; i < 12; ++i) {
    streams.push_back({QString::number(i), pngBytes(0xFF000000 | static_cast<QRgb>(i * 10))});
    names += "page " + QByteArray::number(i) + "\r\n";
  }
  streams.push_back({QStringLiteral("Editor Names.dat"), names});
  ASSERT_TRUE(writeProject(path(QStringLiteral("twelve.qlp")), streams));

  ASSERT_TRUE(_pProgram->openFile(path(QStringLiteral("twelve.qlp")), true));
  ASSERT_EQ(pages(), 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(name(i), QStringLiteral("page %1").arg(i));
    EXPECT_EQ(colour(i), 0xFF000000 | static_cast<QRgb>(i * 10)) << i;
  }
  EXPECT_TRUE(ui().messageBoxes().empty());
}

TEST_F(OpenFiles, NamesPairWithTheirStreamsAcrossGapsAndDamagedStreams) {
  // Pages 0, 2 and 3 were stored (page 1 encoded to nothing); stream "2" is
  // damaged. Its name must not move onto page 3's picture.
  QByteArray damaged = pngBytes(0xFF00FF00);
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  ASSERT_TRUE(writeProject(path(QStringLiteral("gap.qlp")),
                           {{QStringLiteral("0"), pngBytes(0xFFFF0000)},
                            {QStringLiteral("2"), damaged},
                            {QStringLiteral("3"), pngBytes(0xFF0000FF)},
                            {QStringLiteral("Editor Names.dat"), "red\r\ngreen\r\nblue\r\n"}}));
  // One page there already: the project's pages come after it.
  ASSERT_TRUE(writeProject(path(QStringLiteral("one.qlp")), {{QStringLiteral("0"), pngBytes(0xFF808080)}}));
  ASSERT_TRUE(_pProgram->openFile(path(QStringLiteral("one.qlp")), true));
  ASSERT_EQ(pages(), 1);
  EXPECT_EQ(name(0), QStringLiteral("0"));

  ui().answerMessageBox(IDOK, QStringLiteral("Error loading PNG."));
  ASSERT_TRUE(_pProgram->openFile(path(QStringLiteral("gap.qlp")), false));
  ASSERT_EQ(pages(), 3);
  EXPECT_EQ(name(1), QStringLiteral("red"));
  EXPECT_EQ(colour(1), 0xFFFF0000u);
  EXPECT_EQ(name(2), QStringLiteral("blue"));
  EXPECT_EQ(colour(2), 0xFF0000FFu);
  const auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Error"));
  EXPECT_EQ(boxes[0].flags & (MB_ICONMASK | MB_TOPMOST), MB_ICONERROR | MB_TOPMOST);
  EXPECT_EQ(boxes[0].text, QStringLiteral("Error loading PNG.\nThese pages of %1 could not be opened and were skipped: "
                                          "\"green\".")
                               .arg(path(QStringLiteral("gap.qlp"))));
}

TEST_F(OpenFiles, AProjectWithoutAPageToOpenSaysSo) {
  QByteArray damaged = pngBytes(0xFF00FF00);
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  const struct {
    const char* name;
    std::vector<std::pair<QString, QByteArray>> streams;
    QString message; // %1: the file
  } cases[] = {
      {"no stream at all", {}, QStringLiteral("Error parsing : %1.\nThis file doesn`t contain Screenshots.")},
      {"names without pages",
       {{QStringLiteral("Editor Names.dat"), "one\r\ntwo\r\n"}},
       QStringLiteral("Error parsing : %1.\nThis file doesn`t contain Screenshots.")},
      {"only damaged pages",
       {{QStringLiteral("0"), damaged},
        {QStringLiteral("1"), "not a picture"},
        {QStringLiteral("2"), damaged},
        {QStringLiteral("Editor Names.dat"), "one\r\n\r\n"}},
       QStringLiteral("Error loading PNG.\nNo page of %1 could be opened: \"one\", \"1\", \"2\".")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().reset();
    const QString file = path(QString::fromLatin1(c.name) + QStringLiteral(".qlp"));
    ASSERT_TRUE(writeProject(file, c.streams));
    ui().answerMessageBox(IDOK);
    EXPECT_FALSE(_pProgram->openFile(file, false));
    EXPECT_EQ(pages(), 0);
    const auto boxes = ui().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message.arg(file));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Error"));
  }
}

TEST_F(OpenFiles, MemoryRunningLowStopsOpeningPagesWithOneMessage) {
  std::vector<std::pair<QString, QByteArray>> streams;
  for (int i = 0; i < 6; ++i)
    streams.push_back({QString::number(i), pngBytes(0xFF000000 | static_cast<QRgb>(i))});
  ASSERT_TRUE(writeProject(path(QStringLiteral("six.qlp")), streams));
  // Memory runs low once the second page has been made.
  int pagesMade = 0;
  ol::win32::installBitmapAllocator([&](int, int, bool) {
    if (++pagesMade == 2) ol::win32::overrideAvailableMemory(100);
    return true;
  });
  struct Restore {
    ~Restore() {
      ol::win32::installBitmapAllocator({});
      ol::win32::overrideAvailableMemory(std::nullopt);
    }
  } restore;
  ui().answerMessageBox(IDOK, QStringLiteral("System works at low memory."));
  EXPECT_TRUE(_pProgram->openFile(path(QStringLiteral("six.qlp")), true));
  EXPECT_EQ(pages(), 2);
  const auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("System works at low memory.\n4 of the 6 pages of %1 were not opened.")
                               .arg(path(QStringLiteral("six.qlp"))));
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Warning"));
}

TEST_F(OpenFiles, NamesFromAProjectAreHeldToWhatAPageKeeps) {
  const QByteArray huge(1 << 20, 'n');
  // A character outside the basic plane across the last place a name keeps
  // is left out whole.
  const QByteArray straddling = QByteArray(kMaxCaptureNameChars - 1, 's') + "\xF0\x9F\x98\x80" + "tail";
  ASSERT_TRUE(writeProject(path(QStringLiteral("long.qlp")), {{QStringLiteral("0"), pngBytes(0xFF111111)},
                                                              {QStringLiteral("1"), pngBytes(0xFF222222)},
                                                              {QStringLiteral("Editor Names.dat"),
                                                               "\xEF\xBB\xBF" + huge + "\r\n" + straddling + "\r\n"}}));
  ASSERT_TRUE(_pProgram->openFile(path(QStringLiteral("long.qlp")), true));
  ASSERT_EQ(pages(), 2);
  EXPECT_EQ(name(0), QString(kMaxCaptureNameChars, QLatin1Char('n')));
  EXPECT_EQ(name(1), QString(kMaxCaptureNameChars - 1, QLatin1Char('s')));
  _pMainEditor->activateEditForm(_pMainEditor->vectEditForms[0], false, false);
  EXPECT_EQ(_pMainEditor->windowTitle().size(), kMaxCaptureNameChars);
}

TEST_F(OpenFiles, FewerNamesLeaveTheStreamNamesAndNamesReadInEitherCodePage) {
  // "Café" in Windows-1252 (not valid UTF-8) and a last line without CR LF.
  ASSERT_TRUE(writeProject(path(QStringLiteral("p.qlp")),
                           {{QStringLiteral("Editor Names.dat"), QByteArray("Caf\xE9\r\nsecond")},
                            {QStringLiteral("0"), pngBytes(0xFF111111)},
                            {QStringLiteral("1"), pngBytes(0xFF222222)},
                            {QStringLiteral("7"), pngBytes(0xFF333333)}}));
  ASSERT_TRUE(_pProgram->openProject(path(QStringLiteral("p.qlp")), true));
  ASSERT_EQ(pages(), 3);
  EXPECT_EQ(name(0), QStringLiteral("Caf") + QChar(0xE9));
  EXPECT_EQ(name(1), QStringLiteral("second"));
  EXPECT_EQ(name(2), QStringLiteral("7"));
}

TEST_F(OpenFiles, AHiddenPageOfAProjectCostsItsPictureItsThumbnailAndAFewKilobytes) {
  // What a project of n tiny pages adds to the program: heap bytes in use
  // and widgets, once the pages are open and their list pictures made. The
  // difference between 10 and 60 pages is what 50 hidden pages cost.
  struct Cost {
    qint64 heapBytes = 0;
    qsizetype widgets = 0;
  };
  const auto heapInUse = [] {
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
  };
  const auto added = [&](int n) -> std::optional<Cost> {
    std::vector<std::pair<QString, QByteArray>> streams;
    for (int i = 0; i < n; ++i)
      streams.push_back({QString::number(i), annotatedPng(kTinyWidth, kTinyHeight, {})});
    const QString file = path(QStringLiteral("pages%1.qlp").arg(n));
    if (!writeProject(file, streams)) return std::nullopt;
    _pMainEditor->closeAllEditForms();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const Cost before{heapInUse(), QApplication::allWidgets().size()};
    if (!_pProgram->openFile(file, true) || pages() != n) return std::nullopt;
    // The list pictures are made once the opening is over.
    if (!waitUntil([] { return _pMainEditor->vDeferredThumbs.empty(); }, 30000)) return std::nullopt;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return Cost{heapInUse() - before.heapBytes, QApplication::allWidgets().size() - before.widgets};
  };
  // Once, so that what the first opening makes for good (caches, the
  // shown page's controls) is there before the counting.
  ASSERT_TRUE(added(10));
  const std::optional<Cost> ten = added(10), sixty = added(60);
  ASSERT_TRUE(ten && sixty);
  const qint64 picture = qint64(kTinyWidth) * kTinyHeight * 4;
  const qint64 thumbnail = qint64(_pMainEditor->ilstThumbnails->Width()) * _pMainEditor->ilstThumbnails->Height() * 4;
  const qint64 perPage = (sixty->heapBytes - ten->heapBytes) / 50;
  std::printf("a hidden %dx%d page: %.1f KB (picture %.1f KB, thumbnail %.1f KB, the rest %.1f KB)\n", kTinyWidth,
              kTinyHeight, perPage / 1024.0, picture / 1024.0, thumbnail / 1024.0,
              (perPage - picture - thumbnail) / 1024.0);
  EXPECT_LE(perPage, picture + thumbnail + kFixedPartBound);
  // A hidden page is a window of its own and no more; only the page shown
  // has its controls.
  EXPECT_LE(sixty->widgets - ten->widgets, 50 * 2) << "widgets for 50 more hidden pages";
  TEditForm* current = _pMainEditor->getCurrentEditForm();
  ASSERT_EQ(current, _pMainEditor->vectEditForms.back());
  EXPECT_TRUE(current->hasControls());
  for (TEditForm* page : _pMainEditor->vectEditForms)
    if (page != current) EXPECT_FALSE(page->hasControls());
}

// Opening a project adds its pages one after the other while the editor's
// list is up: the list is scrolled once, to the page shown in the end, and
// the pages' list pictures are made once the opening is over, each of its
// own page.
TEST_F(OpenFiles, AProjectsPagesJoinTheListWithOneScrollAndGetTheirPicturesOnceOpened) {
  constexpr int kPages = 60;
  const auto colourOf = [](int i) { return qRgb(40 + i * 3, 200 - i * 2, (i * 37) % 256); };
  std::vector<std::pair<QString, QByteArray>> streams;
  for (int i = 0; i < kPages; ++i)
    streams.push_back({QString::number(i), pngBytes(colourOf(i), kTinyWidth, kTinyHeight)});
  ASSERT_TRUE(writeProject(path(QStringLiteral("sixty.qlp")), streams));
  // The editor is up with a page of its own, its list at the top.
  ASSERT_TRUE(writeProject(path(QStringLiteral("one.qlp")), {{QStringLiteral("0"), pngBytes(0xFF808080)}}));
  ASSERT_TRUE(_pProgram->openFile(path(QStringLiteral("one.qlp")), true));
  _pMainEditor->Show();
  QApplication::processEvents();
  TIconListView* list = _pMainEditor->lvAnnotations;
  int scrolls = 0;
  const QMetaObject::Connection counting =
      QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, [&] { ++scrolls; });

  ASSERT_TRUE(_pProgram->openFile(path(QStringLiteral("sixty.qlp")), false));
  QObject::disconnect(counting);
  ASSERT_EQ(pages(), kPages + 1);
  EXPECT_LE(scrolls, 1) << "the list was scrolled to the pages one by one";
  // The editor comes up before the pages' list pictures are made.
  EXPECT_EQ(_pMainEditor->vDeferredThumbs.size(), size_t(kPages));
  // The last page is the one shown, alone selected, in sight in the list.
  EXPECT_EQ(_pMainEditor->getCurrentEditForm(), _pMainEditor->vectEditForms.back());
  EXPECT_EQ(list->SelCount(), 1);
  EXPECT_TRUE(list->ItemSelected(kPages));
  const QRect lastItem = list->visualItemRect(list->item(kPages));
  EXPECT_TRUE(list->viewport()->rect().intersects(lastItem)) << "the list does not show the page shown";
  // Each page's list picture: its own colour at the middle, once made.
  ASSERT_TRUE(waitUntil([] { return _pMainEditor->vDeferredThumbs.empty(); }, 30000))
      << "the list pictures were never made";
  const TImageList* thumbs = _pMainEditor->ilstThumbnails.get();
  ASSERT_EQ(thumbs->Count(), kPages + 1);
  const QPoint middle(thumbs->Width() / 2, thumbs->Height() / 2);
  for (int i = 0; i < kPages; ++i)
    EXPECT_EQ(thumbs->Image(list->ItemImageIndex(i + 1)).pixel(middle) & 0xFFFFFF, colourOf(i) & 0xFFFFFF) << i;
  saveShot(_pMainEditor, QStringLiteral("open-files-sixty-pages"));
}

TEST_F(OpenFiles, APictureWhoseAnnotationLiesFarBeyondItSaysItsAnnotationsAreTooLarge) {
  // A picture whose second annotation lies at (30000, 30000), opened with
  // the Open button.
  const QString far = path(QStringLiteral("far.png"));
  ASSERT_TRUE(writeFile(far, annotatedPng(64, 48, {TRect(10, 10, 40, 30), TRect(30000, 30000, 30040, 30030)})));
  ui().answerFileDialog(far);
  ui().answerMessageBox(IDOK, QStringLiteral("too large"));
  QTest::mouseClick(_pMainEditor->btnLoadProject, Qt::LeftButton);
  ASSERT_EQ(pages(), 1);
  EXPECT_EQ(_pMainEditor->getCurrentEditForm()->vShapes.size(), 1u);
  const std::vector<UiCall> boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Error"));
  EXPECT_EQ(boxes[0].text, QStringLiteral("Some annotations in the file are too large: they reach far beyond its "
                                          "picture. The page opens without them."));
  saveBoxShot(boxes[0], QStringLiteral("open-annotations-too-large"));
}

TEST_F(OpenFiles, PicturesTheFuzzerMadeOpenWithoutWhatReachesTooFar) {
  // Mutations of an annotated PNG of the program's own (CRCs put right)
  // that made a page of hundreds of thousands of pixels a side: opened as
  // the user opens a file, each is a page of its own 24 x 16 picture with
  // the annotations that stay near it, and says once what it left out
  // (shadows shown, as by default).
  const QString tooLarge = QStringLiteral(
      "Some annotations in the file are too large: they reach far beyond its picture. The page opens without them.");
  struct Case {
    const char* file;
    bool unreadable;        // some of the mutated records do not read, which is said too
    size_t annotationsLeft; // of the six or three the file holds
  } cases[] = {
      {"fuzzed-shape-far-left.png", true, 5},    // a shape 196,000 pixels wide
      {"fuzzed-shape-far-right.png", false, 2},  // a shape from 327,730 back to the picture
      {"fuzzed-text-largest-font.png", true, 5}, // a text at 1,638 points
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ui().reset();
    if (c.unreadable) ui().answerMessageBox(IDOK, QStringLiteral("could not be read"));
    ui().answerMessageBox(IDOK, tooLarge);
    const int before = pages();
    ASSERT_TRUE(
        _pProgram->openFile(QStringLiteral(OL_TEST_DATA_DIR "/app/data/") + QString::fromLatin1(c.file), false));
    ASSERT_EQ(pages(), before + 1);
    TEditForm* page = _pMainEditor->getCurrentEditForm();
    ASSERT_EQ(page, _pMainEditor->vectEditForms.back());
    EXPECT_EQ(page->pImageBmp->Width(), 24);
    EXPECT_EQ(page->pImageBmp->Height(), 16);
    EXPECT_EQ(page->vShapes.size(), c.annotationsLeft);
    QStringList texts;
    for (const UiCall& call : ui().messageBoxes())
      texts << call.text;
    EXPECT_EQ(texts.count(tooLarge), 1) << texts.join(QStringLiteral(" | ")).toStdString();
    // What is left spans about the file's own picture, and so does what
    // the page paints it on.
    TRect content;
    page->getContentRect(content);
    EXPECT_LE(content.Width(), 1100);
    EXPECT_LE(content.Height(), 1100);
    ASSERT_TRUE(page->pCanvasBmp);
    EXPECT_LE(qint64(page->pCanvasBmp->Width()) * page->pCanvasBmp->Height(), qint64(2000) * 2000);
    const std::unique_ptr<TBitmap> flat = page->renderToBitmap();
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->Width(), content.Width());
    EXPECT_EQ(flat->Height(), content.Height());
  }
}

TEST_F(OpenFiles, ADamagedProjectSaysTheProjectCouldNotBeRead) {
  // A project whose storage is damaged past its header, dropped on the
  // editor window.
  std::vector<std::pair<QString, QByteArray>> streams;
  for (int i = 0; i < 3; ++i)
    streams.push_back({QString::number(i), pngBytes(0xFF000000 | static_cast<QRgb>(i), 300, 200)});
  const QString damaged = path(QStringLiteral("damaged.qlp"));
  ASSERT_TRUE(writeProject(damaged, streams));
  QFile file(damaged);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  ASSERT_GT(bytes.size(), 1024);
  // The header's sector tables and the directory sector go, the signature stays.
  for (qsizetype i = 0x2C; i < bytes.size(); i += 7)
    bytes[i] = static_cast<char>(0xA5);
  file.seek(0);
  file.write(bytes);
  file.close();
  ASSERT_NE(StgIsStorageFile(damaged), S_OK);
  ui().answerMessageBox(IDOK, QStringLiteral("could not be read"));
  _pMainEditor->show();
  QApplication::processEvents();
  const FileDropResult dropped = dropFiles(_pMainEditor, _pMainEditor->rect().center(), {damaged});
  EXPECT_TRUE(dropped.accepted);
  // The files of a drop are opened once the drop has been answered.
  EXPECT_TRUE(waitUntil([] { return !ui().messageBoxes().empty(); }, 5000));
  QApplication::processEvents();
  EXPECT_EQ(pages(), 0);
  const std::vector<UiCall> boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u) << "no picture reader's message after the project's";
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Error"));
  EXPECT_EQ(boxes[0].flags & (MB_ICONMASK | MB_TOPMOST), MB_ICONERROR | MB_TOPMOST);
  EXPECT_EQ(boxes[0].text, QStringLiteral("The project %1 could not be read: the file is damaged.").arg(damaged));
  saveBoxShot(boxes[0], QStringLiteral("open-damaged-project"));
}

// Files that are not there, dropped on the editor: each is told as not
// found, whatever its kind, and nothing else is said of it.
TEST_F(OpenFiles, FilesThatAreNotThereAreToldAsNotFound) {
  const QStringList gone = {path(QStringLiteral("gone.png")), path(QStringLiteral("gone.jpg")),
                            path(QStringLiteral("gone.tif")), path(QStringLiteral("gone.qlp"))};
  for (qsizetype i = 0; i < gone.size(); ++i)
    ui().answerMessageBox(IDOK, QStringLiteral("was not found"));
  _pMainEditor->show();
  QApplication::processEvents();
  const FileDropResult dropped = dropFiles(_pMainEditor, _pMainEditor->rect().center(), gone);
  EXPECT_TRUE(dropped.accepted);
  EXPECT_TRUE(waitUntil([&] { return ui().messageBoxes().size() >= size_t(gone.size()); }, 5000));
  QApplication::processEvents();
  EXPECT_EQ(pages(), 0);
  const std::vector<UiCall> boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), size_t(gone.size()));
  for (qsizetype i = 0; i < gone.size(); ++i) {
    EXPECT_EQ(boxes[size_t(i)].caption, QStringLiteral("Error"));
    EXPECT_EQ(boxes[size_t(i)].flags & (MB_ICONMASK | MB_TOPMOST), MB_ICONERROR | MB_TOPMOST);
    EXPECT_EQ(boxes[size_t(i)].text, QStringLiteral("The file %1 was not found.").arg(gone[i]));
  }
  saveBoxShot(boxes[0], QStringLiteral("open-file-not-found"));
}

// Dropped on the editor, what is not a regular file is refused before it
// is opened, naming what it is: a named pipe (which a reader would wait on
// for a writer), a device, a folder.
TEST_F(OpenFiles, WhatIsNotARegularFileIsRefusedNamingWhatItIs) {
  NamedPipe pipe(path(QStringLiteral("pipe.png")));
  ASSERT_TRUE(pipe.made());
  const QString device = path(QStringLiteral("null.png"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), device));
  const QString folder = path(QStringLiteral("pictures.png"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const struct {
    QString path;
    const char* kind;
  } cases[] = {{pipe.path, "a named pipe"}, {device, "a device"}, {folder, "a folder"}};
  QStringList dropped;
  for (const auto& c : cases) {
    dropped << c.path;
    ui().answerMessageBox(IDOK, QStringLiteral("cannot be opened"));
  }
  _pMainEditor->show();
  QApplication::processEvents();
  QElapsedTimer took;
  took.start();
  EXPECT_TRUE(dropFiles(_pMainEditor, _pMainEditor->rect().center(), dropped).accepted);
  ASSERT_TRUE(waitUntil([&] { return ui().messageBoxes().size() >= std::size(cases); }, 5000));
  EXPECT_LT(took.elapsed(), 1000) << "an open waited";
  EXPECT_EQ(pages(), 0);
  const std::vector<UiCall> boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(boxes[i].caption, QStringLiteral("Error"));
    EXPECT_EQ(boxes[i].flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(boxes[i].text, QStringLiteral("The file %1 cannot be opened: it is %2, not a file of pictures or pages.")
                                 .arg(cases[i].path, QLatin1String(cases[i].kind)));
  }
  saveBoxShot(boxes[0], QStringLiteral("open-file-named-pipe"));
}

TEST_F(OpenFiles, ACompoundFileIsNeverOpenedAsAPicture) {
  // A document of another program: no stream is a PNG.
  const QString doc = path(QStringLiteral("letter.png"));
  ASSERT_TRUE(writeProject(doc, {{QStringLiteral("WordDocument"), QByteArray(5000, 'w')},
                                 {QStringLiteral("SummaryInformation"), QByteArray(300, 's')}}));
  ui().answerMessageBox(IDOK, QStringLiteral("Error loading PNG."));
  EXPECT_FALSE(_pProgram->openFile(doc, true));
  EXPECT_EQ(pages(), 0);
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_EQ(
      ui().messageBoxes()[0].text,
      QStringLiteral("Error loading PNG.\nNo page of %1 could be opened: \"WordDocument\", \"SummaryInformation\".")
          .arg(doc));

  // Files that cannot be opened as projects.
  ui().reset();
  ui().answerMessageBox(IDOK, QStringLiteral("Cannot open file"));
  EXPECT_FALSE(_pProgram->openProject(path(QStringLiteral("missing.qlp")), true));
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_EQ(ui().messageBoxes()[0].text,
            QStringLiteral("Cannot open file: %1 for reading.").arg(path(QStringLiteral("missing.qlp"))));
}

TEST_F(OpenFiles, ARefusedPictureTakesTheLoadingWindowAwayBeforeItsErrorBox) {
  ASSERT_NE(_pStatusForm, nullptr);
  const QByteArray png = pngBytes(qRgb(10, 20, 30));
  struct Case {
    QString name;
    QByteArray bytes;
    QString message;
  };
  // Each refusal names the file and the decoder's cause, as a PNG's does.
  const Case cases[] = {
      {QStringLiteral("cut.bmp"), QByteArray("BM\x10\x00", 4),
       QStringLiteral("Error loading Bitmap image %1:\nBitmap image is not valid")
           .arg(path(QStringLiteral("cut.bmp")))},
      {QStringLiteral("cut.jpg"), QByteArray("\xFF\xD8\xFF\xE0", 4),
       QStringLiteral("Error loading JPEG image %1:\nInvalid JPEG image: the file ends before the picture does.")
           .arg(path(QStringLiteral("cut.jpg")))},
      {QStringLiteral("picture.tif"), png, QStringLiteral("The image format is not supported")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    ui().reset();
    ASSERT_TRUE(writeFile(path(c.name), c.bytes));
    bool loadingWindowShown = true;
    ui().answerMessageBox(IDOK, c.message, [&] { loadingWindowShown = _pStatusForm->isVisible(); });
    EXPECT_FALSE(_pProgram->openFile(path(c.name), false));
    ASSERT_EQ(ui().messageBoxes().size(), 1u);
    EXPECT_EQ(ui().messageBoxes()[0].text, c.message);
    EXPECT_FALSE(loadingWindowShown);
    EXPECT_FALSE(_pStatusForm->isVisible());
    EXPECT_TRUE(_pMainEditor->isEnabled());
  }
}

TEST_F(OpenFiles, OnlyBothCompressedTextChunksMarkTheProgramsOwnPNG) {
  struct Case {
    const char* file;
    std::vector<std::pair<QString, QString>> texts;
    bool native;
  };
  const Case cases[] = {
      {"own.png", {{QStringLiteral("VERSION"), QStringLiteral("1.8")}, {QStringLiteral("CREATOR"), QStringLiteral("ORDELUNE")}}, true},
      {"order.png", {{QStringLiteral("CREATOR"), QStringLiteral("ORDELUNE")}, {QStringLiteral("KARFEL"), QString()}, {QStringLiteral("VERSION"), QStringLiteral("1.8")}}, true},
      {"old.png", {{QStringLiteral("VERSION"), QStringLiteral("1.7")}, {QStringLiteral("CREATOR"), QStringLiteral("ORDELUNE")}}, false},
      {"case.png", {{QStringLiteral("VERSION"), QStringLiteral("1.8")}, {QStringLiteral("CREATOR"), QStringLiteral("Ordelune")}}, false},
      {"half.png", {{QStringLiteral("CREATOR"), QStringLiteral("ORDELUNE")}}, false},
      {"plain.png", {}, false},
  };
  for (const Case& c : cases) {
    const QString file = path(QString::fromLatin1(c.file));
    ASSERT_TRUE(writeFile(file, pngBytes(0xFF445566, 8, 6, c.texts)));
    EXPECT_EQ(_pProgram->loadNativePNG(file) != nullptr, c.native) << c.file;
  }
  // Uncompressed text chunks with the same words do not count: a tEXt
  // chunk is spliced in by hand before IEND.
  QByteArray plain = pngBytes(0xFF445566);
  auto textChunk = [](const QByteArray& payload) {
    QByteArray chunk;
    const quint32 n = static_cast<quint32>(payload.size());
    chunk.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    const QByteArray body = "tEXt" + payload;
    chunk += body;
    const quint32 crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), body.size()));
    chunk.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    return chunk;
  };
  plain.insert(plain.size() - 12, textChunk(QByteArray("CREATOR\0ORDELUNE", 16)) + textChunk(QByteArray("VERSION\0" "1.8", 11)));
  ASSERT_TRUE(writeFile(path(QStringLiteral("text.png")), plain));
  EXPECT_EQ(_pProgram->loadNativePNG(path(QStringLiteral("text.png"))), nullptr);

  // Either way a page opens, named after the file: the plain file shows its
  // picture; the marked one lacks the plain picture an annotated file
  // carries, which its page reports.
  EXPECT_TRUE(_pProgram->openFile(path(QStringLiteral("text.png")), true));
  ui().answerMessageBox(IDOK, QStringLiteral("The file doesn't contain some data for Ordelune."));
  EXPECT_TRUE(_pProgram->openFile(path(QStringLiteral("own.png")), false));
  ASSERT_EQ(pages(), 2);
  EXPECT_EQ(name(0), QStringLiteral("text"));
  EXPECT_EQ(colour(0), 0xFF445566u);
  EXPECT_EQ(name(1), QStringLiteral("own"));
  EXPECT_EQ(ui().messageBoxes().size(), 1u);
}

TEST_F(OpenFiles, APictureOpenedFromAFileOffersTheWindowToolInTheStandaloneProgram) {
  QFile file(path(QStringLiteral("plain.png")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pngBytes(0xFF336699, 40, 30));
  file.close();
  for (const THostMode mode : {hmStandalone, hmFirefox}) {
    SCOPED_TRACE(static_cast<int>(mode));
    useHost(mode);
    _pMainEditor->closeAllEditForms();
    ASSERT_TRUE(_pProgram->openFile(path(QStringLiteral("plain.png")), true));
    ASSERT_EQ(pages(), 1);
    // The toolbar set-up enables it for the new page; a browser host has none.
    EXPECT_EQ(_pMainEditor->btnWndSelector->isHidden(), mode != hmStandalone);
    EXPECT_EQ(_pMainEditor->btnWndSelector->Enabled(), mode == hmStandalone);
  }
}

TEST_F(OpenFiles, TheTemplateReadsTheClock) {
  FixedClock clock(QDateTime(QDate(2021, 3, 5), QTime(7, 8, 9)));
  TVornikapOptions* options = _OptionsHolder;
  options->edtFilenameTemplate->SetText(QStringLiteral("%y-%m-%d %n"));
  options->spnNextNum->SetPosition(7);
  options->chkPadNumber->SetChecked(true);
  options->spnNumberPadding->SetPosition(3);
  EXPECT_EQ(_pProgram->expandFileNameTemplate(QString(), QString()), QStringLiteral("2021-03-05 007"));
  EXPECT_EQ(TRegistryOptions::getControlValue(options->spnNextNum), 8);
  options->edtFilenameTemplate->SetText(QStringLiteral("%H.%M.%S"));
  EXPECT_EQ(_pProgram->expandFileNameTemplate(QString(), QString()), QStringLiteral("07_08_09"));
  EXPECT_EQ(TRegistryOptions::getControlValue(options->spnNextNum), 8);
}

TEST_F(OpenFiles, APageOpenedFromAFileHasNothingToUndoOrRedo) {
  // An annotated picture of the program's own, saved from a page with a
  // history, and a plain one.
  TEditForm* made = _pProgram->captureToEditor(QStringLiteral("made"), nullptr, [] {
    auto b = std::make_unique<TBitmap>();
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(0xFF406080);
    b->AssignImage(image);
    return b;
  }(), QString(), QString(), false);
  ASSERT_NE(made, nullptr);
  TAnnotationSettings s;
  made->setDefaultAnnotationSettings(s);
  s.shape.bVisible = true;
  s.shape.rect = TRect(5, 5, 30, 20);
  made->addUndoStep(uoShapeAdded, made->addShape(&s));
  ASSERT_TRUE(_pMainEditor->tbtnUndo->Enabled());
  TMemoryStream own;
  made->savePNG(&own);
  QFile file(path(QStringLiteral("own.png")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(own.data());
  file.close();
  QFile plain(path(QStringLiteral("plain.png")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.write(pngBytes(0xFF00FF00));
  plain.close();

  struct Case {
    const char* file;
    bool throughTheOpenButton;
  };
  for (const Case c : {Case{"own.png", false}, Case{"plain.png", false}, Case{"own.png", true}}) {
    SCOPED_TRACE(c.file);
    // The page before had something to undo and to redo.
    TEditForm* before = _pMainEditor->getCurrentEditForm();
    ASSERT_NE(before, nullptr);
    before->addUndoStep(uoShapeAdded, before->addShape(&s));
    before->addUndoStep(uoShapeAdded, before->addShape(&s));
    before->undoRedo(true);
    ASSERT_TRUE(_pMainEditor->tbtnUndo->Enabled());
    ASSERT_TRUE(_pMainEditor->tbtnRedo->Enabled());
    if (c.throughTheOpenButton) {
      ui().answerFileDialog(path(QString::fromLatin1(c.file)));
      QTest::mouseClick(_pMainEditor->btnLoadProject, Qt::LeftButton);
    } else {
      ASSERT_TRUE(_pProgram->openFile(path(QString::fromLatin1(c.file)), true));
    }
    TEditForm* opened = _pMainEditor->getCurrentEditForm();
    ASSERT_NE(opened, before);
    EXPECT_TRUE(opened->stkUndo.empty());
    EXPECT_FALSE(_pMainEditor->tbtnUndo->Enabled());
    EXPECT_FALSE(_pMainEditor->tbtnRedo->Enabled());
  }
  EXPECT_EQ(_pMainEditor->getCurrentEditForm()->vShapes.size(), 1u) << "the annotation came back";
}

namespace {
// The host's reading function over a fixed buffer.
QByteArray gSource;
int gRead = 0;
int32_t readSource(void* buffer, int32_t count) {
  const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(gSource.size() - gRead));
  std::memcpy(buffer, gSource.constData() + gRead, static_cast<size_t>(n));
  gRead += n;
  return n;
}
} // namespace

TEST(ReaderStream, SeeksOnlySkipForwardFromTheCurrentPosition) {
  gSource = QByteArray("0123456789ABCD");
  gRead = 0;
  TReaderStream stream(&readSource);
  char four[4];
  EXPECT_EQ(stream.Read(four, 4), 4);
  EXPECT_EQ(QByteArray(four, 4), QByteArray("0123"));
  EXPECT_EQ(stream.Seek(int64_t(3), soCurrent), 7);
  EXPECT_EQ(stream.Read(four, 1), 1);
  EXPECT_EQ(four[0], '7');
  // From the beginning or the end nothing moves.
  EXPECT_EQ(stream.Seek(int64_t(0), soBeginning), 8);
  EXPECT_EQ(stream.Seek(int64_t(-2), soEnd), 8);
  // 10 further with only 6 left: 6 further.
  EXPECT_EQ(stream.Seek(int64_t(10), soCurrent), 14);
  EXPECT_EQ(stream.Read(four, 4), 0);
  EXPECT_EQ(stream.Write("x", 1), 0);
  EXPECT_EQ(stream.Size(), 14);

  // A PNG read through it, as a host hands one over.
  gSource = pngBytes(0xFF102030, 5, 4);
  gRead = 0;
  TReaderStream png(&readSource);
  TPngImage picture;
  picture.LoadFromStream(png);
  EXPECT_EQ(picture.Width(), 5);
  EXPECT_EQ(picture.ToImage().pixel(4, 3), 0xFF102030u);
}
