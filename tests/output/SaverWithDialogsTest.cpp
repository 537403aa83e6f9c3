// The dispatcher with its own save and JPEG dialogs, worked by the user's
// mouse and keys: file names made from page names, what a failed save
// leaves behind, joined pictures, and files of the type the user picked.
#include "base/uFormOptions.h"
#include "output/uJPEGSettings.h"
#include "output/uSaveWizardMini.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/ui/FileDialogs.h"
#include "tests/output/OutputFixture.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"

#include <QClipboard>
#include <QApplication>
#include <QTimer>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

class SaverWithDialogs : public OutputTest {
protected:
  void SetUp() override {
    OutputTest::SetUp();
    // The dispatcher's own dialogs, not the recording ones.
    ol::output::installSaverDialogs(nullptr);
  }

  // The next save dialog is shown and worked by `choose`, then the user
  // clicks Save.
  void onSaveDialog(std::function<void(TSaveWizardMini&)> choose = {}) {
    ui().onModal(QStringLiteral("TSaveWizardMini"), [choose](QWidget* w) {
      auto* d = static_cast<TSaveWizardMini*>(w);
      d->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
      if (choose) choose(*d);
      QTest::mouseClick(d->btnSave, Qt::LeftButton);
      d->hide();
      return d->ModalResult();
    });
  }
  // The next JPEG settings dialog: the user types the quality and clicks OK.
  void onJpegDialog(const QString& quality) {
    ui().onModal(QStringLiteral("TJPEGSettings"), [quality](QWidget* w) {
      auto* d = static_cast<TJPEGSettings*>(w);
      d->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
      replaceText(d->edtCompressionQ, quality);
      QTest::mouseClick(d->Button2, Qt::LeftButton);
      d->hide();
      return d->ModalResult();
    });
  }

  // The user's mouse on a check box or radio button (on its box).
  static void clickBox(QAbstractButton* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }
  // A check box clicked when it is not as wanted.
  static void setBox(QAbstractButton* box, bool on) {
    if (box->isChecked() != on) clickBox(box);
  }
  // Everything in the edit box replaced by typing `text` (an empty text
  // deletes it).
  static void replaceText(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
      QTest::keyClick(edit, Qt::Key_Backspace);
    else
      QTest::keyClicks(edit, text);
  }
  // The same text put in at once, from the clipboard.
  static void pasteText(QLineEdit* edit, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  }
  // The item chosen from a drop-down list by keys.
  static void chooseItem(TComboBox* box, int index) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
      QTest::keyClick(box, Qt::Key_Down);
  }
  // The dialog's advanced controls (zipping, joining) shown.
  static void advanced(TSaveWizardMini& d) {
    if (d.chkSimpleMode->Checked()) QTest::mouseClick(d.lblMode, Qt::LeftButton, {}, QPoint(5, 5));
  }
  // All files to `folder`.
  static void toFolder(TSaveWizardMini& d, const QString& folder) {
    clickBox(d.radSaveToFolder);
    replaceText(d.cmbFolderPath->lineEdit(), folder);
  }

  // The format of a file as its bytes say ("png", "jpeg", "gif", "bmp").
  static QByteArray formatOf(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.format();
  }

  QTemporaryDir target;
};

// Qt's file dialog, shown for real (the program's own where the desktop
// offers no file chooser of its own); the rest of the user interface as the
// test scripts it.
class RealFileDialogUi final : public ol::ui::UiSeam {
public:
  RealFileDialogUi() { ol::ui::installSeam(this); }
  ~RealFileDialogUi() override { ol::ui::installSeam(&ui()); }
  int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override {
    return ui().messageBox(owner, text, caption, flags);
  }
  int showModal(QWidget* form, const ol::ui::ModalLoop& realLoop) override { return ui().showModal(form, realLoop); }
  ol::ui::FileDialogResult fileDialog(const ol::ui::FileDialogRequest& request) override {
    return ol::ui::runQtFileDialog(request);
  }
  short keyState(int virtualKey) override { return ui().keyState(virtualKey); }
  QPoint cursorPos() override { return ui().cursorPos(); }
  QAction* popupMenu(QMenu* menu, const QPoint& at) override { return ui().popupMenu(menu, at); }
};

// The user at Qt's file dialog: each time it is up, the next of the names
// is typed into its name box and Enter pressed. A name the dialog refuses
// leaves it up for the next one.
class FileDialogTyping : public QObject {
public:
  explicit FileDialogTyping(QStringList names) : names(std::move(names)) {
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [this] { step(); });
    poll.start();
  }
  QStringList names;
  QStringList filters; // the filter the dialog had chosen, at each name typed
  QStringList questions; // the dialog's questions before replacing a file
  int typed = 0;

private:
  void step() {
    // The dialog's own question before it replaces a file: Yes.
    if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        question && question->isVisible() && qobject_cast<QFileDialog*>(question->parentWidget())) {
      questions << question->text();
      if (QAbstractButton* yes = question->button(QMessageBox::Yes)) QTest::mouseClick(yes, Qt::LeftButton);
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (bEntering || !dialog || names.isEmpty() || !dialog->isVisible()) return;
    auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!box) return;
    // A user types into the dialog once it has the keyboard: before that,
    // the name box does not follow the typing with the list's selection.
    box->setFocus();
    if (!box->hasFocus()) {
      dialog->activateWindow();
      return;
    }
    filters << dialog->selectedNameFilter();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, names.takeFirst());
    ++typed;
    saveShot(dialog, QStringLiteral("file-dialog-typed-%1").arg(++shots));
    // Pressed from a timer of its own: a question the dialog asks then runs
    // a loop of its own, in which this timer must go on to answer it.
    bEntering = true;
    QTimer::singleShot(0, box, [this, box] {
      QTest::keyClick(box, Qt::Key_Return);
      bEntering = false;
    });
  }
  QTimer poll;
  bool bEntering = false; // the name typed is being entered
  inline static int shots = 0;
};

} // namespace

TEST_F(SaverWithDialogs, PagesWhoseNamesMeetInOneFileNameAreSavedApart) {
  // "A/B" becomes "A_B" on disk; two long names are the same once cut to
  // 250 characters with their extension.
  const QString longStem(300, QLatin1Char('L'));
  const struct {
    QString name;
    QRgb colour;
  } pages[] = {{QStringLiteral("A/B"), 0xFF0000},
               {QStringLiteral("A_B"), 0x00FF00},
               {longStem + QStringLiteral("x"), 0x0000FF},
               {longStem + QStringLiteral("y"), 0xFFFF00}};
  for (const auto& p : pages)
    addPage(p.name, 40, 30, p.colour);
  select({0, 1, 2, 3});
  const QStringList expected{QStringLiteral("A_B.png"), QStringLiteral("A_B_1.png"),
                             QString(246, QLatin1Char('L')) + ".png", QString(244, QLatin1Char('L')) + "_1.png"};

  onSaveDialog([this](TSaveWizardMini& d) { toFolder(d, target.path()); });
  ASSERT_TRUE(run(omSave));
  EXPECT_TRUE(ui().messageBoxes().empty());
  for (int i = 0; i < 4; ++i) {
    const QImage saved = picture(target.filePath(expected[i]));
    ASSERT_FALSE(saved.isNull()) << expected[i].toStdString();
    EXPECT_EQ(saved.pixel(5, 5) | 0xFF000000, 0xFF000000 | pages[i].colour) << expected[i].toStdString();
  }

  // Zipped, the archive holds four entries under those names, each with its own page.
  const QString zip = target.filePath(QStringLiteral("pages.zip"));
  ui().answerFileDialog(zip);
  onSaveDialog([](TSaveWizardMini& d) {
    advanced(d);
    clickBox(d.chkPack);
  });
  ASSERT_TRUE(run(omSave));
  const ZipContents archive = readZip(zip);
  ASSERT_EQ(archive.names(), expected);
  for (int i = 0; i < 4; ++i) {
    const QImage entry = QImage::fromData(archive.entries[static_cast<size_t>(i)].data, "PNG");
    EXPECT_EQ(entry.pixel(5, 5) | 0xFF000000, 0xFF000000 | pages[i].colour) << expected[i].toStdString();
  }
  EXPECT_EQ(runProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), zip}).exitCode, 0);
}

TEST_F(SaverWithDialogs, AJoinedPictureWithoutANameOrWithGapsBeyondTheDialogsRangeIsSaved) {
  threePages();
  const struct {
    const char* inRange; // typed first, moving the trackbar to the end of its range
    const char* gap;     // then put in at once: the trackbar stays, the box keeps it
    int used;
  } cases[] = {{"0", "-100000", 0}, {"100", "2147483600", 100}, {"100", "2147483647", 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    onSaveDialog([&](TSaveWizardMini& d) {
      advanced(d);
      setBox(d.chkConcatImages, true);
      chooseItem(d.cmbConcatWay, 0);
      replaceText(d.edtConcatFilename, QString());
      replaceText(d.edtSpacerWidth, QString::fromLatin1(c.inRange));
      pasteText(d.edtSpacerWidth, QString::fromLatin1(c.gap));
      EXPECT_EQ(d.edtSpacerWidth->Text(), QString::fromLatin1(c.gap));
      toFolder(d, target.path());
      saveShot(&d, QStringLiteral("output-save-join-gap%1").arg(c.used));
    });
    ASSERT_TRUE(run(omSave));
    EXPECT_TRUE(ui().messageBoxes().empty());
    // Named as the dialog's own default, never the hidden ".png".
    ASSERT_EQ(filesIn(target.path()), QStringList{QStringLiteral("concatenated_images.png")});
    const QImage joined = picture(target.filePath(QStringLiteral("concatenated_images.png")));
    EXPECT_EQ(joined.size(), QSize(120 + 61 + 80 + 2 * c.used, 50));
    EXPECT_EQ(joined.pixel(120 + c.used + 30, 25) | 0xFF000000, 0xFF00FF00u) << "the green page after its gap";
    saveShot(joined, QStringLiteral("output-joined-gap%1").arg(c.used));
    ASSERT_TRUE(QFile::remove(target.filePath(QStringLiteral("concatenated_images.png"))));
    ui().reset();
  }
}

TEST_F(SaverWithDialogs, AFailedSaveRenamesNoPageAndRemembersNoFolder) {
  addPage(QStringLiteral("shot"), 40, 30, 0xFF0000);
  select({0});
  QTemporaryDir good;
  const QString goodFolder = good.path() + QLatin1Char('/');
  // A "folder" that cannot take a file: a plain file stands at its path.
  const QString blocked = target.filePath(QStringLiteral("blocked"));
  ASSERT_TRUE(writeFile(blocked, "not a folder"));
  auto fileDialogs = [] {
    std::vector<ol::ui::FileDialogRequest> out;
    for (const UiCall& c : ui().calls())
      if (c.kind == UiCall::FileDialog) out.push_back(c.request);
    return out;
  };

  // One by one (the dialog's default): a good save, then one that fails.
  onSaveDialog();
  ui().answerFileDialog(good.filePath(QStringLiteral("first.png")));
  ASSERT_TRUE(run(omSave));
  EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("first"));
  onSaveDialog();
  ui().answerFileDialog(blocked + QStringLiteral("/second.png"));
  ui().answerMessageBox(IDOK, QStringLiteral("Cannot create file"));
  EXPECT_FALSE(run(omSave));
  EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("first"));
  // The next save starts where the last good one went.
  ui().reset();
  onSaveDialog();
  ui().answerFileDialog(ol::ui::FileDialogResult{});
  EXPECT_FALSE(run(omSave));
  ASSERT_EQ(fileDialogs().size(), 1u);
  EXPECT_EQ(fileDialogs()[0].initialDir, goodFolder);

  // Save as: a good save, then one that fails.
  ui().reset();
  ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget*) { return mrNo; });
  ui().answerFileDialog(good.filePath(QStringLiteral("as.png")));
  ASSERT_TRUE(run(omSaveAs));
  EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("as"));
  ui().answerFileDialog(blocked + QStringLiteral("/failed.png"));
  ui().answerMessageBox(IDOK);
  EXPECT_FALSE(run(omSaveAs));
  EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("as"));
  EXPECT_FALSE(QFileInfo::exists(blocked + QStringLiteral("/failed.png")));
  EXPECT_EQ(storedValue(settingsRoot() + QStringLiteral("\\PublishSettings"), QStringLiteral("Saved-Path-0")),
            goodFolder);
  ui().reset();
  ui().answerFileDialog(ol::ui::FileDialogResult{});
  EXPECT_FALSE(run(omSaveAs));
  ASSERT_EQ(fileDialogs().size(), 1u);
  EXPECT_EQ(fileDialogs()[0].initialDir, goodFolder);
}

// The name typed into the file dialog is the file written. A picture
// type's extension typed with it picks the type: a JPEG filter kept from an
// earlier save no longer makes far.png a far.jpg, nor the GIF filter
// typed.png a typed.gif. A name Qt's dialog would read as a list of names
// is refused there with a message, the dialog staying up for another.
TEST_F(SaverWithDialogs, TheFileTypedIntoTheRealFileDialogIsTheFileWritten) {
  addPatternPage(QStringLiteral("shot"), 64, 48);
  select({0});
  RealFileDialogUi real;
  const QString jpegFilter = QStringLiteral("JPEG Image File (*.jpg)");
  const QString gifFilter = QStringLiteral("CompuServe GIF Image (*.gif)");
  auto added = [this](const QStringList& before) {
    QStringList now = filesIn(target.path());
    for (const QString& f : before)
      now.removeAll(f);
    return now;
  };
  auto saveOneByOne = [this](int type) {
    onSaveDialog([this, type](TSaveWizardMini& d) {
      chooseItem(d.cmbImageType, type);
      clickBox(d.radSaveIndividually);
      d.edtLastUsedFolder->SetText(target.path());
      toFolder(d, target.path()); // where save as starts
      clickBox(d.radSaveIndividually);
    });
    ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget*) { return mrNo; });
  };

  // A save as JPEG, one file by one, leaves the JPEG type chosen.
  QStringList before = filesIn(target.path());
  saveOneByOne(TSaver::itJPEG);
  {
    FileDialogTyping user({QStringLiteral("first.jpg")});
    ASSERT_TRUE(run(omSave));
    EXPECT_EQ(user.filters, QStringList{jpegFilter});
  }
  EXPECT_EQ(added(before), QStringList{QStringLiteral("first.jpg")});
  EXPECT_EQ(formatOf(target.filePath(QStringLiteral("first.jpg"))), QByteArray("jpeg"));

  // Save as: the dialog shows the JPEG filter; far.png is typed.
  ui().reset();
  ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget*) { return mrNo; });
  before = filesIn(target.path());
  {
    FileDialogTyping user({QStringLiteral("far.png")});
    ASSERT_TRUE(run(omSaveAs));
    EXPECT_EQ(user.filters, QStringList{jpegFilter});
  }
  EXPECT_EQ(added(before), QStringList{QStringLiteral("far.png")});
  EXPECT_EQ(formatOf(target.filePath(QStringLiteral("far.png"))), QByteArray("png"));
  EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("far"));
  EXPECT_TRUE(ui().calls().size() <= 1u) << "no word but the question after saving";

  // One by one with the GIF type: typed.png is a PNG.
  ui().reset();
  before = filesIn(target.path());
  saveOneByOne(TSaver::itGIF);
  {
    FileDialogTyping user({QStringLiteral("typed.png")});
    ASSERT_TRUE(run(omSave));
    EXPECT_EQ(user.filters, QStringList{gifFilter});
  }
  EXPECT_EQ(added(before), QStringList{QStringLiteral("typed.png")});
  EXPECT_EQ(formatOf(target.filePath(QStringLiteral("typed.png"))), QByteArray("png"));
  EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("typed"));

  // A name typed without an extension takes the filter's, and the dialog
  // asks before it replaces the file of that name.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ui().reset();
    before = filesIn(target.path());
    saveOneByOne(TSaver::itGIF);
    FileDialogTyping user({QStringLiteral("plain")});
    ASSERT_TRUE(run(omSave));
    EXPECT_EQ(added(before), round == 0 ? QStringList{QStringLiteral("plain.gif")} : QStringList{});
    EXPECT_EQ(formatOf(target.filePath(QStringLiteral("plain.gif"))), QByteArray("gif"));
    EXPECT_EQ(user.questions.size(), round);
    if (round == 1) {
      EXPECT_TRUE(user.questions.value(0).contains(QStringLiteral("plain.gif")));
    }
  }

  // Save as with a name in double quotes: refused, saying why; the name
  // typed next is taken.
  ui().reset();
  ui().answerMessageBox(IDOK, QStringLiteral("double quote"));
  ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget*) { return mrNo; });
  before = filesIn(target.path());
  const QString quoted = QStringLiteral("my \"quoted\" shot.png");
  {
    FileDialogTyping user({quoted, QStringLiteral("my shot.png")});
    ASSERT_TRUE(run(omSaveAs));
    EXPECT_EQ(user.typed, 2) << "the dialog stayed up for the second name";
  }
  const auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.contains(quoted)) << boxes[0].text.toStdString();
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Save Screenshot..."));
  saveMessageBoxShot(boxes[0].text, boxes[0].caption, boxes[0].flags, QStringLiteral("file-dialog-refused-name"));
  EXPECT_EQ(added(before), QStringList{QStringLiteral("my shot.png")});
  EXPECT_EQ(formatOf(target.filePath(QStringLiteral("my shot.png"))), QByteArray("png"));
  EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("my shot"));
  EXPECT_TRUE(ui().unusedAnswers().isEmpty()) << ui().unusedAnswers().join(QLatin1Char(';')).toStdString();
}

TEST_F(SaverWithDialogs, AFileTakesTheTypePickedForItInItsOwnDialog) {
  addPatternPage(QStringLiteral("shot"), 64, 48);
  select({0});
  const struct {
    int staged; // the type chosen in the save dialog
    int picked; // the file dialog's filter entry (1 PNG, 2 JPEG, 3 GIF, 4 BMP)
    const char* extension;
    const char* format;
    bool asksQuality; // the JPEG quality is asked when a file becomes a JPEG
  } cases[] = {{TSaver::itPNG, 2, ".jpg", "jpeg", true},   {TSaver::itPNG, 3, ".gif", "gif", false},
               {TSaver::itPNG, 4, ".bmp", "bmp", false},   {TSaver::itJPEG, 1, ".png", "png", false},
               {TSaver::itJPEG, 2, ".jpg", "jpeg", false}, {TSaver::itBMP, 2, ".jpg", "jpeg", true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension + std::to_string(n));
    const QString name = QStringLiteral("file%1").arg(n++);
    onSaveDialog([&](TSaveWizardMini& d) { chooseItem(d.cmbImageType, c.staged); });
    // Typed without an extension: the filter's entry says the type.
    ui().answerFileDialog(ol::ui::FileDialogResult{true, {target.filePath(name)}, c.picked});
    if (c.asksQuality) onJpegDialog(QStringLiteral("55"));
    ASSERT_TRUE(run(omSave));
    EXPECT_TRUE(ui().unusedAnswers().isEmpty()) << ui().unusedAnswers().join(QLatin1Char(';')).toStdString();
    const QString file = target.filePath(name + QString::fromLatin1(c.extension));
    EXPECT_EQ(formatOf(file), QByteArray(c.format));
    EXPECT_EQ(picture(file).size(), QSize(64, 48));
    EXPECT_EQ(_pMainEditor->getCaptureName(0), name);
    ui().reset();
  }
  EXPECT_EQ(filesIn(target.path()).size(), std::size(cases));
  EXPECT_EQ(storedValue(settingsRoot() + QStringLiteral("\\JPEGSettings"), QStringLiteral("edtCompressionQ")),
            QStringLiteral("55"));

  // A joined picture is made again in the picked type.
  addPage(QStringLiteral("second"), 30, 48, 0x00FF00);
  select({0, 1});
  onSaveDialog([](TSaveWizardMini& d) {
    advanced(d);
    setBox(d.chkConcatImages, true);
    chooseItem(d.cmbImageType, TSaver::itPNG);
  });
  ui().answerFileDialog(ol::ui::FileDialogResult{true, {target.filePath(QStringLiteral("joined"))}, 4});
  ASSERT_TRUE(run(omSave));
  EXPECT_EQ(formatOf(target.filePath(QStringLiteral("joined.bmp"))), QByteArray("bmp"));
  EXPECT_EQ(picture(target.filePath(QStringLiteral("joined.bmp"))).width(), 64 + 40 + 30);
}

TEST_F(SaverWithDialogs, OnlyAnOpenFolderBoxTheUserCanTickOpensTheFolder) {
  addPage(QStringLiteral("shot"), 40, 30, 0xFF0000);
  select({0});
  const struct {
    const char* name;
    bool pack; // zipping greys the box
    bool ticked;
    bool manual; // back in the simple layout, the files named one by one (the zip box hidden, still ticked)
  } cases[] = {{"ticked", false, true, false},
               {"not ticked", false, false, false},
               {"greyed by zipping", true, true, false},
               {"not greyed by the zip box the simple manual layout hides", true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().reset();
    launcher.requests.clear();
    const bool zips = c.pack && !c.manual;
    if (zips) ui().answerFileDialog(target.filePath(QStringLiteral("shots.zip")));
    if (c.manual) ui().answerFileDialog(target.filePath(QStringLiteral("shot.png")));
    onSaveDialog([&](TSaveWizardMini& d) {
      advanced(d);
      toFolder(d, target.path());
      setBox(d.chkOpenFolder, c.ticked);
      setBox(d.chkPack, c.pack);
      if (c.manual) {
        QTest::mouseClick(d.lblMode, Qt::LeftButton, {}, QPoint(5, 5));
        clickBox(d.radSaveIndividually);
        EXPECT_TRUE(d.chkSimpleMode->Checked());
      }
      EXPECT_EQ(d.chkOpenFolder->isEnabled(), !zips);
      EXPECT_EQ(d.chkOpenFolder->isChecked(), c.ticked);
      if (c.manual) saveShot(&d, QStringLiteral("output-save-manual-open-folder"));
    });
    ASSERT_TRUE(run(omSave));
    EXPECT_TRUE(ui().unusedAnswers().isEmpty()) << ui().unusedAnswers().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(filesIn(target.path()), QStringList{zips ? QStringLiteral("shots.zip") : QStringLiteral("shot.png")});
    const bool opened = c.ticked && !zips;
    EXPECT_EQ(launcher.requests.size(), opened ? 1u : 0u);
    if (!launcher.requests.empty()) {
      EXPECT_EQ(launcher.requests[0].program, QStringLiteral("dbus-send"));
      EXPECT_TRUE(launcher.requests[0].arguments.join(QLatin1Char(' ')).contains(QStringLiteral("shot.png")));
    }
    for (const QString& f : filesIn(target.path()))
      ASSERT_TRUE(QFile::remove(target.filePath(f)));
  }
}

TEST_F(SaverWithDialogs, AFolderNoFileManagerCouldOpenIsTold) {
  addPage(QStringLiteral("shot"), 40, 30, 0xFF0000);
  select({0});
  // The desktop as it is: no file manager on the bus, and xdg-open as the
  // desktop has it, or none; the real start. The helpers tell how they did
  // only by how they end, after the save has returned.
  ol::shell::installLauncher(nullptr);
  const struct {
    const char* name;
    const char* opener; // null: no xdg-open at all
    bool told;
  } cases[] = {{"no xdg-open", nullptr, true},
               {"nothing opens folders", "echo 'xdg-open: no method available' >&2\nexit 3\n", true},
               {"the file manager failed", "exit 4\n", true},
               {"a file manager opened it", "exit 0\n", false},
               {"a file manager stays", "exec /bin/sleep 10 >/dev/null 2>&1\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().reset();
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    ASSERT_TRUE(writeFile(bin.filePath(QStringLiteral("dbus-send")), "#!/bin/sh\nexit 1\n", true));
    const QString started = bin.filePath(QStringLiteral("started"));
    if (c.opener) {
      ASSERT_TRUE(writeFile(bin.filePath(QStringLiteral("xdg-open")),
                            "#!/bin/sh\n: > '" + QFile::encodeName(started) + "'\n" + c.opener, true));
    }
    ScopedEnv path("PATH", QFile::encodeName(bin.path()));
    if (c.told) ui().answerMessageBox(IDOK, QStringLiteral("Failed to open folder"));
    onSaveDialog([this](TSaveWizardMini& d) {
      toFolder(d, target.path());
      setBox(d.chkOpenFolder, true);
    });
    // The images were saved: the run succeeds either way.
    ASSERT_TRUE(run(omSave));
    EXPECT_TRUE(QFile::exists(target.filePath(QStringLiteral("shot.png"))));
    if (c.told) {
      EXPECT_TRUE(waitUntil([] { return ui().unusedAnswers().isEmpty(); }, 20000))
          << "the failure, told when the helper ended";
    } else {
      ASSERT_TRUE(waitUntil([&] { return QFile::exists(started); }, 20000)) << "xdg-open's start";
      EXPECT_FALSE(waitUntil([] { return !ui().messageBoxes().empty(); }, 1000)) << "no failure to tell";
    }
    const auto boxes = ui().messageBoxes();
    ASSERT_EQ(boxes.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_EQ(boxes[0].text, QStringLiteral("Failed to open folder \"%1\".\r\nPlease check that a file manager is "
                                              "installed.")
                                   .arg(QFileInfo(target.path()).absoluteFilePath()));
      EXPECT_EQ(boxes[0].caption, QStringLiteral("Error"));
      EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONERROR | MB_TOPMOST);
      if (!c.opener)
        saveMessageBoxShot(boxes[0].text, boxes[0].caption, boxes[0].flags,
                           QStringLiteral("output-open-folder-failed"));
    }
  }
}

TEST_F(SaverWithDialogs, TheArchiveDialogOpensInTheFolderTheImagesGoTo) {
  addPage(QStringLiteral("shot"), 40, 30, 0xFF0000);
  select({0});
  QTemporaryDir zips;
  const QString folder = QDir(target.path()).absolutePath();
  const struct {
    const char* name;
    QString folderBox;
    QString zipName;
    QString opensIn;
  } cases[] = {{"the folder as the folder browser gives it", folder, QStringLiteral("3"), folder},
               {"the folder with a closing slash", folder + QLatin1Char('/'), QStringLiteral("3"), folder},
               {"an archive named with its folder", folder, zips.filePath(QStringLiteral("old.zip")),
                QDir(zips.path()).absolutePath()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().reset();
    // The user cancels the archive dialog: nothing is saved.
    ui().answerFileDialog(ol::ui::FileDialogResult{});
    onSaveDialog([&](TSaveWizardMini& d) {
      advanced(d);
      toFolder(d, c.folderBox);
      setBox(d.chkPack, true);
      d.edtZIPName->SetText(c.zipName);
    });
    EXPECT_FALSE(run(omSave));
    std::vector<ol::ui::FileDialogRequest> asked;
    for (const UiCall& call : ui().calls())
      if (call.kind == UiCall::FileDialog) asked.push_back(call.request);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Add files to archive..."));
    EXPECT_EQ(QDir(asked[0].initialDir).absolutePath(), c.opensIn);
  }
}

TEST_F(SaverWithDialogs, ZipAndJoinTickedInTheAdvancedModeDoNotApplyInTheSimpleMode) {
  threePages();
  const QStringList pageFiles{QStringLiteral("blue.png"), QStringLiteral("green.png"), QStringLiteral("red.png")};
  const struct {
    TOutputMode mode;
    const char* section;
  } cases[] = {{omSave, "\\PublishSettings"}, {omEMail, "\\MailSettings"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    ui().reset();
    launcher.requests.clear();
    // No archive name is scripted: a dialog or prompt asking for one fails the test.
    onSaveDialog([&](TSaveWizardMini& d) {
      advanced(d);
      setBox(d.chkPack, true);
      setBox(d.chkConcatImages, true);
      if (c.mode == omSave) {
        toFolder(d, target.path());
        setBox(d.chkOpenFolder, false);
      }
      QTest::mouseClick(d.lblMode, Qt::LeftButton, {}, QPoint(5, 5));
      EXPECT_TRUE(d.chkSimpleMode->Checked());
      EXPECT_TRUE(d.chkPack->isHidden());
      EXPECT_TRUE(d.chkConcatImages->isHidden());
      // The hidden zip box greys nothing that the simple layout shows.
      if (c.mode == omSave) {
        EXPECT_TRUE(d.btnSelectFolder->isEnabled());
        EXPECT_TRUE(d.chkOpenFolder->isEnabled());
      }
    });
    ASSERT_TRUE(run(c.mode));
    EXPECT_TRUE(ui().unusedAnswers().isEmpty()) << ui().unusedAnswers().join(QLatin1Char(';')).toStdString();
    QStringList delivered;
    if (c.mode == omSave) {
      delivered = filesIn(target.path());
    } else {
      ASSERT_EQ(launcher.requests.size(), 1u);
      const QStringList& args = launcher.requests[0].arguments;
      for (int i = 0; i + 1 < args.size(); ++i)
        if (args[i] == QStringLiteral("--attach")) delivered << QFileInfo(args[i + 1]).fileName();
      delivered.sort();
    }
    // One plain picture per page: no archive, no joined picture.
    EXPECT_EQ(delivered, pageFiles);
    // The boxes keep what the user ticked for the advanced mode.
    const QString section = settingsRoot() + QString::fromLatin1(c.section);
    EXPECT_EQ(storedValue(section, QStringLiteral("chkSimpleMode")), QStringLiteral("1"));
    EXPECT_EQ(storedValue(section, QStringLiteral("chkPack")), QStringLiteral("1"));
    EXPECT_EQ(storedValue(section, QStringLiteral("chkConcatImages")), QStringLiteral("1"));
  }

  // Back in the advanced mode both boxes show ticked and apply again.
  ui().reset();
  for (const QString& f : pageFiles)
    ASSERT_TRUE(QFile::remove(target.filePath(f)));
  const QString zip = target.filePath(QStringLiteral("joined.zip"));
  ui().answerFileDialog(zip);
  onSaveDialog([](TSaveWizardMini& d) {
    advanced(d);
    EXPECT_TRUE(d.chkPack->isChecked());
    EXPECT_TRUE(d.chkConcatImages->isChecked());
    EXPECT_FALSE(d.chkOpenFolder->isEnabled());
    saveShot(&d, QStringLiteral("output-save-advanced-kept"));
  });
  ASSERT_TRUE(run(omSave));
  EXPECT_TRUE(ui().unusedAnswers().isEmpty()) << ui().unusedAnswers().join(QLatin1Char(';')).toStdString();
  EXPECT_EQ(readZip(zip).names(), QStringList{QStringLiteral("concatenated_images.png")});
}
