// The output dispatcher end to end on real pages: the mode switch, the
// clipboard, files in the staging folder and their copies, joined images,
// zip archives, save as, printing, and every failure that must not pass
// for success.
#include "base/uFormOptions.h"
#include "app/uProgram.h"
#include "base/uPromptDialog.h"
#include "base/uVornikapOptions.h"
#include "output/uSaver.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/GifImage.h"
#include "platform/vcl/PngImage.h"
#include "tests/output/OutputFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QImageReader>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

class Saver : public OutputTest {
protected:
  QTemporaryDir target;
};

} // namespace

TEST_F(Saver, EveryModeButTheProjectMakesItsSaveDialogAndAnUnknownModeDoesNothing) {
  for (TOutputMode mode : {omClipboard, omEMail, omSave, omExternalEditor, omProject, omSaveAs, omPrint}) {
    TSaver saver(_pMainEditor, mode);
    EXPECT_EQ(saver.pSaveWizard != nullptr, mode != omProject) << int(mode);
  }
  EXPECT_EQ(dialogs.wizardsMade, (std::vector<TOutputMode>{omClipboard, omEMail, omSave, omExternalEditor, omSaveAs, omPrint}));
  addPage(QStringLiteral("a"), 10, 10, 0x123456);
  select({0});
  TSaver unknown(_pMainEditor, 7);
  EXPECT_FALSE(unknown.execute());
  EXPECT_EQ(dialogs.wizardsShown, 0);
  EXPECT_TRUE(ui().calls().empty());
  EXPECT_FALSE(QDir(publishFolder()).exists());
}

TEST_F(Saver, OnePageGoesToTheClipboardWithoutDialogOrFile) {
  addPatternPage(QStringLiteral("shot"), 64, 48);
  select({0});
  QString prompt;
  ui().onModal(QStringLiteral("TPromptDialog"), [&prompt](QWidget* w) {
    prompt = static_cast<TForm*>(w)->Caption();
    return mrOk;
  });
  ASSERT_TRUE(run(omClipboard));
  EXPECT_EQ(dialogs.wizardsShown, 0);
  TBitmap copied;
  ASSERT_TRUE(Clipboard()->GetBitmap(copied));
  const QImage expected = _pMainEditor->vectEditForms[0]->renderToBitmap()->ToImage();
  EXPECT_EQ(copied.ToImage().convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
  EXPECT_TRUE(filesIn(publishFolder()).isEmpty());
  EXPECT_EQ(prompt, QStringLiteral("Copied successfully"));

  // Remembered as not to be shown: no prompt, still a success.
  TRegistryBased(settingsRoot()).writeString(QStringLiteral("cmbCopiedSuccessfullyMessage"), QStringLiteral("1"));
  ui().reset();
  EXPECT_TRUE(run(omClipboard));
  EXPECT_TRUE(ui().calls().empty());
}

TEST_F(Saver, SeveralPagesJoinDownwardsOnTheClipboardWithArrowsInTheGaps) {
  threePages();
  dialogs.setUp = [](FakeSaveWizard& w) {
    w.cmbConcatWay->SetItemIndex(1);
    w.edtSpacerWidth->SetText(QStringLiteral("40"));
    w.chkDisplayPointers->SetChecked(true);
  };
  ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget*) { return mrOk; });
  ASSERT_TRUE(run(omClipboard));
  EXPECT_EQ(dialogs.wizardsShown, 1);
  TBitmap copied;
  ASSERT_TRUE(Clipboard()->GetBitmap(copied));
  const QImage joined = copied.ToImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(joined.size(), QSize(120, 50 + 40 + 30 + 40 + 20));
  EXPECT_EQ(joined.pixel(0, 0), 0xFFFF0000u);
  const QPoint green{(120 - 61) / 2, 90};
  EXPECT_EQ(joined.pixel(green), 0xFF00FF00u);
  const QPoint blue{(120 - 80) / 2, 160};
  EXPECT_EQ(joined.pixel(blue.x() + 79, blue.y() + 19), 0xFF0000FFu);
  // The down arrows, centred in each gap at ((W - 16) / 2, H0 + (40 - 30) / 2),
  // black on the white of the gap.
  TSaver probe(_pMainEditor, omSave);
  for (int h0 : {50, 120}) {
    const QPoint at{(120 - 16) / 2, h0 + 5};
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 16; ++x)
        ASSERT_EQ(joined.pixel(at.x() + x, at.y() + y), probe.imgNextVert.pixel(x, y)) << h0 << " " << x << "," << y;
  }
  EXPECT_EQ(joined.pixel(green.x() - 1, green.y()), 0xFFFFFFFFu);
  joined.save(testOutputPath(QStringLiteral("output-joined-clipboard.png")));
}

TEST_F(Saver, PagesOneByOneAsJpegAreNamedAfterTheirCapturesAndCopied) {
  threePages();
  dialogs.setUp = [this](FakeSaveWizard& w) {
    w.cmbImageType->SetItemIndex(TSaver::itJPEG);
    w.edtCompressionQ->SetText(QStringLiteral("not a number"));
    w.cmbFolderPath->SetText(target.path());
  };
  ASSERT_TRUE(run(omSave));
  EXPECT_EQ(filesIn(publishFolder()),
            (QStringList{QStringLiteral("blue.jpg"), QStringLiteral("green.jpg"), QStringLiteral("red.jpg")}));
  EXPECT_EQ(filesIn(target.path()), filesIn(publishFolder()));
  const QImage red = picture(target.filePath(QStringLiteral("red.jpg")));
  EXPECT_EQ(red.size(), QSize(120, 50));
  EXPECT_GT(qRed(red.pixel(60, 25)), 240);
  EXPECT_TRUE(ui().messageBoxes().empty());
}

TEST_F(Saver, AJoinedPictureTakesTheJoinedNameAndEachFormatItsExtension) {
  threePages();
  for (int type : {TSaver::itPNG, TSaver::itJPEG, TSaver::itGIF, TSaver::itBMP}) {
    dialogs.setUp = [this, type](FakeSaveWizard& w) {
      w.cmbImageType->SetItemIndex(type);
      w.chkConcatImages->SetChecked(true);
      w.cmbConcatWay->SetItemIndex(0);
      w.edtSpacerWidth->SetText(QStringLiteral("x"));
      w.edtConcatFilename->SetText(QStringLiteral("C:\\old\\place\\joined"));
      w.cmbFolderPath->SetText(target.path());
    };
    ASSERT_TRUE(run(omSave)) << type;
    const QString ext = QStringList{".png", ".jpg", ".gif", ".bmp"}[type];
    const QImage joined = picture(target.filePath(QStringLiteral("joined") + ext));
    // Across, a gap of 100 (the text is no number), centred in the union's height.
    ASSERT_EQ(joined.size(), QSize(120 + 100 + 61 + 100 + 80, 50)) << type;
    if (type != TSaver::itJPEG) {
      EXPECT_EQ(joined.pixel(220, (50 - 30) / 2) | 0xFF000000, 0xFF00FF00u) << type;
      EXPECT_EQ(joined.pixel(150, 25) | 0xFF000000, 0xFFFFFFFFu) << type;
    }
  }
  // With one page selected, joining gives way to one file named after it.
  select({1});
  ASSERT_TRUE(run(omSave));
  EXPECT_TRUE(QFileInfo::exists(target.filePath(QStringLiteral("green.bmp"))));
}

TEST_F(Saver, ZippingDeliversOneFreshArchiveOnlyWhenSomethingWentIn) {
  threePages();
  const QString zip = target.filePath(QStringLiteral("shots.zip"));
  dialogs.setUp = [&](FakeSaveWizard& w) {
    w.chkPack->SetChecked(true);
    w.edtZIPName->SetText(zip);
  };
  // An archive of an earlier run lies in the staging folder.
  QDir().mkpath(publishFolder());
  {
    TSaver old(_pMainEditor, omSave);
    ASSERT_TRUE(writeFile(publishFolder() + QStringLiteral("old.png"), "old"));
    ASSERT_TRUE(old.addToArchive(publishFolder() + QStringLiteral("shots.zip"), publishFolder() + QStringLiteral("old.png"), true, QStringLiteral("old.png")));
  }
  ASSERT_TRUE(run(omSave));
  EXPECT_EQ(readZip(zip).names(),
            (QStringList{QStringLiteral("red.png"), QStringLiteral("green.png"), QStringLiteral("blue.png")}));
  EXPECT_EQ(runProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), zip}).exitCode, 0);

  // When no file can be written into the staging folder, there is no archive
  // to deliver and the run fails.
  QFile::remove(zip);
  {
    FileSizeLimit full(16);
    for (int i = 0; i < 3; ++i)
      ui().answerMessageBox(IDOK, QStringLiteral("for writing"));
    EXPECT_FALSE(run(omSave));
  }
  EXPECT_FALSE(QFileInfo::exists(zip));
}

TEST_F(Saver, ACopyThatFailsIsReportedAndTheRunFails) {
  threePages();
  dialogs.setUp = [this](FakeSaveWizard& w) { w.cmbFolderPath->SetText(target.path()); };
  // A folder stands where the second file should go.
  ASSERT_TRUE(QDir(target.path()).mkdir(QStringLiteral("green.png")));
  ui().answerMessageBox(IDOK, QStringLiteral("Cannot create file"));
  EXPECT_FALSE(run(omSave));
  EXPECT_TRUE(QFileInfo(target.filePath(QStringLiteral("red.png"))).isFile());
  EXPECT_TRUE(QFileInfo(target.filePath(QStringLiteral("blue.png"))).isFile());
  const auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("Cannot create file: %1 for writing").arg(target.filePath(QStringLiteral("green.png"))));
}

TEST_F(Saver, SaveAsNamesTheFileAndThePageAndNeverClaimsAFailedCopy) {
  addPage(QStringLiteral("first"), 30, 20, 0x102030);
  addPage(QStringLiteral("second"), 30, 20, 0x405060);
  select({0});
  // The file named is the one written: a picture type's extension typed
  // with the name picks the type, whatever entry of the filter is chosen;
  // a name without one gets the filter's.
  struct Case {
    QString typed;
    int filter;
    QString file;
    QByteArray format;
  };
  const Case cases[] = {
      {QStringLiteral("shot.PNG"), 1, QStringLiteral("shot.PNG"), "png"},
      {QStringLiteral("shot.gif"), 3, QStringLiteral("shot.gif"), "gif"},
      {QStringLiteral("shot.png"), 2, QStringLiteral("shot.png"), "png"},
      {QStringLiteral("shot.jpeg"), 3, QStringLiteral("shot.jpeg"), "jpeg"},
      {QStringLiteral("shot"), 4, QStringLiteral("shot.bmp"), "bmp"},
      {QStringLiteral("shot"), 2, QStringLiteral("shot.jpg"), "jpeg"},
  };
  dialogs.jpegQuality = 55;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString() + " " + std::to_string(c.filter));
    ui().reset();
    ui().answerFileDialog(ol::ui::FileDialogResult{true, {target.filePath(c.typed)}, c.filter});
    ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget*) { return mrNo; });
    ASSERT_TRUE(run(omSaveAs));
    QImageReader written(target.filePath(c.file));
    written.setDecideFormatFromContent(true);
    EXPECT_EQ(written.format(), c.format) << c.file.toStdString();
    EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("shot"));
  }
  EXPECT_EQ(filesIn(target.path()).size(), std::size(cases));
  EXPECT_EQ(dialogs.recentFoldersSaved, int(std::size(cases)));

  // A target that cannot be written: the user is told, and it is no success.
  ASSERT_TRUE(QDir(target.path()).mkdir(QStringLiteral("taken.png")));
  ui().reset();
  ui().answerFileDialog(ol::ui::FileDialogResult{true, {target.filePath(QStringLiteral("taken.png"))}, 1});
  ui().answerMessageBox(IDOK, QStringLiteral("Cannot create file"));
  EXPECT_FALSE(run(omSaveAs));
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_EQ(ui().messageBoxes()[0].caption, QStringLiteral("Error"));
}

TEST_F(Saver, NamingFilesOneByOneStopsWhereTheUserCancels) {
  threePages();
  dialogs.setUp = [this](FakeSaveWizard& w) {
    w.radSaveIndividually->SetChecked(true);
    w.chkOpenFolder->SetChecked(true);
    w.cmbFolderPath->SetText(target.path());
    w.edtLastUsedFolder->SetText(target.path());
  };
  // Cancelled at the first file: nothing is written, renamed or opened, and it is no success.
  ui().answerFileDialog(ol::ui::FileDialogResult{false, {}, 1});
  EXPECT_FALSE(run(omSave));
  EXPECT_TRUE(filesIn(target.path()).isEmpty());
  EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("red"));
  EXPECT_TRUE(launcher.requests.empty());

  // Cancelled at the second: the first file stays saved and its folder is shown.
  ui().reset();
  ui().answerFileDialog(ol::ui::FileDialogResult{true, {target.filePath(QStringLiteral("chosen.png"))}, 1});
  ui().answerFileDialog(ol::ui::FileDialogResult{false, {}, 1});
  launcher.exitCode = 0;
  EXPECT_TRUE(run(omSave));
  EXPECT_EQ(filesIn(target.path()), QStringList{QStringLiteral("chosen.png")});
  EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("chosen"));
  EXPECT_EQ(_pMainEditor->getCaptureName(1), QStringLiteral("green"));
  // The folder is shown with the file selected, through the file manager's D-Bus interface.
  ASSERT_EQ(launcher.requests.size(), 1u);
  EXPECT_EQ(launcher.requests[0].program, QStringLiteral("dbus-send"));
  EXPECT_TRUE(launcher.requests[0].arguments.contains(
      QStringLiteral("array:string:") + QUrl::fromLocalFile(target.filePath(QStringLiteral("chosen.png"))).toString()));
  // Without a file manager there, the folder opens.
  // (Here it fails too, and says so.)
  launcher.requests.clear();
  launcher.exitCode = 1;
  ui().answerMessageBox(IDOK, QStringLiteral("Failed to open folder"));
  TSaver saver(_pMainEditor, omSave);
  saver.openFolderWithFile(target.filePath(QStringLiteral("chosen.png")));
  ASSERT_TRUE(waitUntil([this] { return launcher.requests.size() == 2; }, 5000)) << "xdg-open after dbus-send";
  EXPECT_EQ(launcher.requests[1].program, QStringLiteral("xdg-open"));
  EXPECT_EQ(launcher.requests[1].arguments, QStringList{QFileInfo(target.path()).absoluteFilePath()});
  EXPECT_TRUE(waitUntil([] { return ui().unusedAnswers().isEmpty(); }, 5000)) << "the box about the folder";
}

TEST_F(Saver, CrafteNamesNeverLeaveTheirFolders) {
  addPage(QStringLiteral("x"), 10, 10, 0x111111);
  _pMainEditor->setCaptureName(0, QStringLiteral("../../escaped"));
  select({0});
  dialogs.setUp = [this](FakeSaveWizard& w) { w.cmbFolderPath->SetText(target.path()); };
  ASSERT_TRUE(run(omSave));
  EXPECT_EQ(filesIn(target.path()), QStringList{QStringLiteral(".._.._escaped.png")});
  EXPECT_FALSE(QFileInfo::exists(QDir(publishFolder()).absoluteFilePath(QStringLiteral("../../escaped.png"))));
}

TEST_F(Saver, PrintingPutsEverySelectedPageOnItsOwnSheetOfOneJob) {
  threePages();
  EXPECT_TRUE(run(omPrint));
  EXPECT_EQ(dialogs.printLog,
            (QStringList{QStringLiteral("title:Ordelune document"), QStringLiteral("begin"), QStringLiteral("page 120x50"),
                         QStringLiteral("newpage"), QStringLiteral("page 61x30"), QStringLiteral("newpage"),
                         QStringLiteral("page 80x20"), QStringLiteral("end")}));
  EXPECT_EQ(dialogs.wizardsShown, 0);
  // In a browser host the job is Vornikap's.
  shutdownCore();
  useHost(hmFirefox);
  ASSERT_TRUE(ensureProgram());
  addPage(QStringLiteral("a"), 10, 10, 0x111111);
  select({0});
  dialogs.printLog.clear();
  EXPECT_TRUE(run(omPrint));
  EXPECT_EQ(dialogs.printLog.value(0), QStringLiteral("title:Vornikap document"));
}
