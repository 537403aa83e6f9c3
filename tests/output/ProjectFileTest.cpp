// The project file on real pages: the streams and names exactly as stored,
// read back by an outside reader; pages, names and annotations back after
// reopening; a failed save never reported as done; crafted projects.
#include "annotation/uShapes.h"
#include "app/uProgram.h"
#include "base/uVornikapOptions.h"
#include "output/uSaver.h"
#include "platform/storage/Storage.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/output/OutputFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// Tests here save through TSaver in omProject mode into the temporary folder and then judge the
// file in two independent ways. Python's olefile reads the raw streams, so a mistake shared by the
// program's own writer and reader still shows. Or the core is shut down, started again and made to
// open the file, so nothing left in memory can pass for loaded data. The outside check needs
// /usr/bin/python3 with olefile installed.
class ProjectFile : public OutputTest {
protected:
  // A page with `boxes` rectangle annotations.
  TEditForm* annotatedPage(const QString& name, QRgb colour, int boxes) {
    TEditForm* page = addPage(name, 200, 120, colour);
    for (int i = 0; i < boxes; ++i) {
      TAnnotationSettings s;
      page->setDefaultAnnotationSettings(s);
      s.shape.bVisible = true;
      // Box i spans x from 10 + 20i to 25 + 20i, so neighbours keep a gap of 5: three boxes cover
      // 10-25, 30-45 and 50-65, well inside the 200 by 120 page.
      s.shape.rect = TRect(10 + 20 * i, 10, 25 + 20 * i, 40);
      s.text.bVisible = false;
      s.line.bVisible = false;
      s.number.bVisible = false;
      page->addShape(&s, std::make_unique<TQKShape>(page));
    }
    return page;
  }
  bool saveProjectAs(const QString& path) {
    // With FileName filled in beforehand, execute() saves without asking for a path. The result is
    // the saver's own verdict, which the failure tests rely on.
    TSaver saver(_pMainEditor, omProject);
    saver.dlgSaveProjectAs.FileName = path;
    return saver.execute();
  }
  // Streams as Python's olefile lists them: "name size" lines, sorted.
  QStringList outsideListing(const QString& path) {
    // The number printed after a name is olefile's entry type, 2 for a stream and 1 for a storage,
    // so an unexpected nested storage would appear in the listing as well.
    const RunResult py = runProgram(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import olefile,sys\no=olefile.OleFileIO(sys.argv[1])\n"
                        "for e in o.listdir(streams=True,storages=True): print('/'.join(e), o.get_type(e))\n"),
         path});
    QStringList lines = QString::fromUtf8(py.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sorting makes the comparison independent of the directory order in the file. Digits sort
    // before letters, so page streams precede "Editor Names.dat".
    lines.sort();
    return lines;
  }
  // The script writes to sys.stdout.buffer, which passes bytes through undecoded. The CRLF and PNG
  // signature checks depend on that.
  QByteArray outsideStream(const QString& path, const QString& stream) {
    return runProgram(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import olefile,sys\nsys.stdout.buffer.write(olefile.OleFileIO(sys.argv[1])"
                                      ".openstream(sys.argv[2]).read())\n"),
                       path, stream})
        .out;
  }
  // Belongs to the fixture and not to the core, so saved files survive shutdownCore() and are
  // removed with the test.
  QTemporaryDir dir;
};

} // namespace

TEST_F(ProjectFile, ThreePagesRoundTripWithNamesAndAnnotations) {
  annotatedPage(QStringLiteral("a"), 0xFF0000, 2);
  annotatedPage(QStringLiteral("b"), 0x00FF00, 0);
  annotatedPage(QStringLiteral("c"), 0x0000FF, 3);
  const QString path = dir.filePath(QStringLiteral("three.qlp"));
  ui().answerFileDialog(path);
  {
    // The inner scope ends the saver, which was given _pMainEditor, before shutdownCore() takes
    // the editor down.
    TSaver saver(_pMainEditor, omProject);
    ASSERT_TRUE(saver.execute());
    // The path picked in the dialog is written back into FileName.
    EXPECT_EQ(saver.dlgSaveProjectAs.FileName, path);
  }
  EXPECT_EQ(dialogs.wizardsMade.size(), 0u);

  EXPECT_EQ(outsideListing(path), (QStringList{QStringLiteral("0 2"), QStringLiteral("1 2"), QStringLiteral("2 2"),
                                               QStringLiteral("Editor Names.dat 2")}));
  // Names stand in page order, and the last one ends with CRLF too.
  EXPECT_EQ(outsideStream(path, QStringLiteral("Editor Names.dat")), QByteArray("a\r\nb\r\nc\r\n"));
  EXPECT_TRUE(outsideStream(path, QStringLiteral("0")).startsWith("\x89PNG"));

  // Into an empty editor.
  shutdownCore();
  ASSERT_TRUE(ensureProgram());
  ASSERT_TRUE(_pProgram->openFile(path, true));
  ASSERT_EQ(_pMainEditor->vectEditForms.size(), 3u);
  // The page without boxes sits between two that have some, so annotations attached to the wrong
  // page would be noticed.
  const int boxes[] = {2, 0, 3};
  // Pages were made from colours without alpha; QImage::pixel() returns them opaque, so 0xFF0000
  // comes back as 0xFFFF0000.
  const QRgb colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(_pMainEditor->getCaptureName(i), QString(QLatin1Char('a' + i)));
    TEditForm* page = _pMainEditor->vectEditForms[static_cast<size_t>(i)];
    EXPECT_EQ(static_cast<int>(page->vShapes.size()), boxes[i]) << i;
    // The point (150, 100) lies clear of the boxes, which end at x = 65 and y = 40, so it shows
    // the page background.
    EXPECT_EQ(page->pImageBmp->Image().pixel(150, 100), colours[i]) << i;
  }
}

TEST_F(ProjectFile, APresetNameSavesWithoutDialogAndReplacesTheOldFile) {
  for (int i = 0; i < 5; ++i)
    annotatedPage(QStringLiteral("p%1").arg(i), 0x101010 * static_cast<QRgb>(i + 1), 1);
  const QString path = dir.filePath(QStringLiteral("p.qlp"));
  ASSERT_TRUE(saveProjectAs(path));
  const qint64 bigger = QFileInfo(path).size();
  shutdownCore();
  ASSERT_TRUE(ensureProgram());
  annotatedPage(QStringLiteral("only"), 0x123456, 0);
  ASSERT_TRUE(saveProjectAs(path));
  EXPECT_TRUE(ui().calls().empty());
  // Going from five pages to one must shrink the file. Together with the listing below, this shows
  // that streams 1 to 4 did not linger.
  EXPECT_LT(QFileInfo(path).size(), bigger);
  EXPECT_EQ(outsideListing(path), (QStringList{QStringLiteral("0 2"), QStringLiteral("Editor Names.dat 2")}));
  EXPECT_EQ(outsideStream(path, QStringLiteral("Editor Names.dat")), QByteArray("only\r\n"));
}

TEST_F(ProjectFile, AFullDiskIsReportedAndTheOldProjectStays) {
  annotatedPage(QStringLiteral("old"), 0x222222, 0);
  const QString path = dir.filePath(QStringLiteral("p.qlp"));
  ASSERT_TRUE(saveProjectAs(path));
  const QByteArray before = readFile(path);
  // Patterned pages compress far worse than plain colours, so the new project outgrows the limit
  // set below.
  for (int i = 0; i < 3; ++i)
    addPatternPage(QStringLiteral("big %1").arg(i), 400, 300);
  ui().answerMessageBox(IDOK, QStringLiteral("Cannot create file"));
  {
    // The limit leaves 4096 bytes beyond the old project's size. It is lifted at the end of the
    // scope, before the file is read again.
    FileSizeLimit full(before.size() + 4096);
    EXPECT_FALSE(saveProjectAs(path));
  }
  const auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("Cannot create file: %1 for writing.").arg(path));
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Error"));
  EXPECT_EQ(readFile(path), before);
  // A file that cannot be created at all.
  ui().reset();
  ui().answerMessageBox(IDOK, QStringLiteral("Cannot create file"));
  // The folder "none" does not exist, so creation itself fails here instead of a later write.
  EXPECT_FALSE(saveProjectAs(dir.filePath(QStringLiteral("none/p.qlp"))));
  EXPECT_EQ(ui().messageBoxes().size(), 1u);
}

TEST_F(ProjectFile, LineBreaksInNamesNeverShiftTheNamesOfLaterPages) {
  annotatedPage(QStringLiteral("one"), 0x111111, 0);
  annotatedPage(QStringLiteral("two"), 0x222222, 0);
  // The page is named as the rename box would name it, and the project
  // gives back that name.
  _pMainEditor->setCaptureName(0, QStringLiteral("first\r\nline"));
  // Both the CR and the LF become an underscore. Stored raw, the name would fill two lines and the
  // second page would be called "line".
  ASSERT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("first__line"));
  const QString path = dir.filePath(QStringLiteral("p.qlp"));
  ASSERT_TRUE(saveProjectAs(path));
  shutdownCore();
  ASSERT_TRUE(ensureProgram());
  ASSERT_TRUE(_pProgram->openFile(path, true));
  EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("first__line"));
  EXPECT_EQ(_pMainEditor->getCaptureName(1), QStringLiteral("two"));
}

TEST_F(ProjectFile, ACraftedProjectCannotMakeASaveWriteOutsideItsFolder) {
  // Names that climb out of any folder, and a damaged stream among the pages.
  QByteArray names = "../../../escaped\r\n..\\..\\also\r\nfine\r\n";
  std::unique_ptr<IStorage> storage;
  const QString path = dir.filePath(QStringLiteral("crafted.qlp"));
  ASSERT_EQ(StgCreateDocfile(path, 0x1011, 0, storage), S_OK);
  // An ASSERT inside the lambda leaves just the lambda. The stream is released on return, before
  // the storage is committed.
  auto put = [&](const QString& name, const QByteArray& bytes) {
    std::unique_ptr<IStream> stream;
    ASSERT_EQ(storage->CreateStream(name, 0x1011, 0, 0, stream), S_OK);
    ASSERT_EQ(stream->Write(bytes.constData(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
  };
  annotatedPage(QStringLiteral("src"), 0x334455, 0);
  TMemoryStream png;
  _pMainEditor->vectEditForms[0]->savePNG(&png);
  put(QStringLiteral("0"), png.data());
  // The signature is valid but no chunk follows, so the data looks like PNG and fails in decoding.
  put(QStringLiteral("1"), QByteArray("\x89PNG\r\n\x1a\n broken"));
  put(QStringLiteral("2"), png.data());
  put(QStringLiteral("Editor Names.dat"), names);
  ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  storage.reset();
  shutdownCore();
  ASSERT_TRUE(ensureProgram());

  ui().answerMessageBox(IDOK, QStringLiteral("Error loading PNG."));
  ASSERT_TRUE(_pProgram->openFile(path, true));
  // The damaged page is dropped together with its name, so the third stored name, "fine", moves to
  // index 1.
  ASSERT_EQ(_pMainEditor->vectEditForms.size(), 2u);
  // Cleaned as the rename box cleans a name.
  EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral(".._.._.._escaped"));
  EXPECT_EQ(_pMainEditor->getCaptureName(1), QStringLiteral("fine"));

  QTemporaryDir target;
  dialogs.setUp = [&](FakeSaveWizard& w) { w.cmbFolderPath->SetText(target.path()); };
  select({0, 1});
  ASSERT_TRUE(run(omSave));
  // QDir::Hidden is needed because the first name begins with a dot and would otherwise be left
  // out of the list.
  EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{QStringLiteral(".._.._.._escaped.png"), QStringLiteral("fine.png")}));
  QDir up(publishFolder());
  up.cdUp();
  EXPECT_FALSE(QFileInfo::exists(up.absoluteFilePath(QStringLiteral("escaped.png"))));
  EXPECT_FALSE(QFileInfo::exists(QDir(target.path()).absoluteFilePath(QStringLiteral("../../../escaped.png"))));
}

TEST_F(ProjectFile, WithoutEmbeddedAnnotationsPagesReopenFlat) {
  annotatedPage(QStringLiteral("flat"), 0x445566, 2);
  // Switched off before saving, since the choice decides what goes into the project. The page
  // still opens, but with no shapes to edit.
  _OptionsHolder->chkEmbedNativeInfo->SetChecked(false);
  const QString path = dir.filePath(QStringLiteral("flat.qlp"));
  ASSERT_TRUE(saveProjectAs(path));
  shutdownCore();
  ASSERT_TRUE(ensureProgram());
  ASSERT_TRUE(_pProgram->openFile(path, true));
  ASSERT_EQ(_pMainEditor->vectEditForms.size(), 1u);
  EXPECT_TRUE(_pMainEditor->vectEditForms[0]->vShapes.empty());
}
