// Export of one page's settings to a ".cfg" file and its import by a drop
// on the upload dialog.
#include "base/uPromptDialog.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/ComCtrls.h"
#include "tests/support/FileDrop.h"
#include "tests/support/TestUtil.h"
#include "tests/upload/UploadFixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace ol::test;

namespace {

// Takes settings out of the upload dialog into a ".cfg" file and back in, checking both the file's
// text and the fields. exportPage() scripts the file dialog and the information box before it
// starts the export, and section() turns the written file into a map. An import starts from a
// direct call or a simulated drop; for a single ".cfg" file it asks a yes/no question whose answer
// must be queued beforehand. Saved settings pass from one dialog to the next within a test, so
// some tests write them before making a dialog.
class UploadSettingsFile : public UploadTest {
protected:
  // Callers append a bare file name, so the root has to end with a separator.
  QString folder() const { return module.root(); }
  // The keys and values of the file's one section.
  std::map<QString, QString> section(const QString& file) const {
    std::map<QString, QString> out;
    const QStringList lines = QString::fromUtf8(readFile(file)).split(QLatin1Char('\n'));
    // value(0) gives an empty string for an empty file, so that case fails here instead of reading
    // past the list.
    EXPECT_EQ(lines.value(0).trimmed(), QStringLiteral("[\\Software\\Ordelune for Firefox\\Uploader]"));
    for (const QString& line : lines.mid(1)) {
      const qsizetype eq = line.indexOf(QLatin1Char('='));
      // Splits at the first "=", so a value may contain more of them: "edtFTPPort=2121" becomes
      // edtFTPPort and 2121. Lines without a key, such as the blank one at the end, are skipped.
      if (eq > 0) out[line.left(eq)] = line.mid(eq + 1).trimmed();
    }
    return out;
  }
  // Both answers are queued first because saveSettingsToFile() opens the file dialog and then the
  // information box before it returns. The box's text is added to `prompts`, which keeps the texts
  // of earlier exports in the same test.
  void exportPage(TUploadForm& form, const QString& file) {
    ui().answerFileDialog(file);
    ui().onModal(QStringLiteral("TPromptDialog"), [this](QWidget* w) {
      prompts << static_cast<TPromptDialog*>(w)->mmText->Caption();
      return mrOk;
    });
    form.saveSettingsToFile(nullptr);
  }
  QStringList prompts; // the texts of the information boxes shown
};

TEST_F(UploadSettingsFile, AnExportHoldsThePageOnViewAndNoPassword) {
  auto form = makeDialog();
  form->btnCustomFTP->Click();
  form->edtFTPServer->SetText(QStringLiteral("ftp://files.test"));
  form->edtFTPPort->SetText(QStringLiteral("2121"));
  form->edtFTPPath->SetText(QStringLiteral("/pics"));
  form->edtFTPUser->SetText(QStringLiteral("bob"));
  form->edtFTPPassword->SetText(QStringLiteral("ftp-secret"));
  // Belongs to another page; edtQpUser must be missing from the keys compared below.
  form->edtQpUser->SetText(QStringLiteral("not on this page"));
  const QString file = folder() + QStringLiteral("ftp.cfg");
  // The password stays out whether or not it is remembered.
  for (bool remember : {false, true}) {
    form->chkFTPRememberPassword->SetChecked(remember);
    exportPage(*form, file);
    const auto values = section(file);
    std::vector<QString> keys;
    for (const auto& [k, v] : values) keys.push_back(k);
    // The map yields its keys sorted, hence the alphabetical order here. The whole list is
    // compared, so a field added to the exported page fails this test until it is listed, and
    // edtFTPPassword must not appear.
    EXPECT_EQ(keys, (std::vector<QString>{QStringLiteral("chkFTPIncludeAuthInfo"), QStringLiteral("chkFTPPassive"),
                                          QStringLiteral("chkFTPRememberPassword"), QStringLiteral("edtFTPPath"),
                                          QStringLiteral("edtFTPPort"), QStringLiteral("edtFTPServer"),
                                          QStringLiteral("edtFTPTemplate"), QStringLiteral("edtFTPUser"),
                                          QStringLiteral("radFTPTemplate"), QStringLiteral("radFTPUseDefaultLink")}));
    EXPECT_EQ(values.at(QStringLiteral("edtFTPServer")), QStringLiteral("ftp://files.test"));
    EXPECT_EQ(values.at(QStringLiteral("edtFTPPort")), QStringLiteral("2121"));
    EXPECT_EQ(values.at(QStringLiteral("chkFTPRememberPassword")), remember ? QStringLiteral("1") : QStringLiteral("0"));
    // Searches the raw bytes, so the password would be found under another key too.
    EXPECT_FALSE(readFile(file).contains("ftp-secret"));
  }
}

TEST_F(UploadSettingsFile, AFlickrExportCarriesNeitherTokenNorAccount) {
  auto form = makeDialog();
  form->edtFlickrAuthToken->SetText(QStringLiteral("tok-123"));
  form->edtFlickrUser->SetText(QStringLiteral("flickr-person"));
  form->edtFlickrImageTitle->SetText(QStringLiteral("Title"));
  form->selectPage(form->btnFlickr); // as an older settings file could show it
  const QString file = folder() + QStringLiteral("flickr.cfg");
  exportPage(*form, file);
  const QByteArray text = readFile(file);
  // Shows that the Flickr page really was exported; without it the two absences below would prove
  // nothing.
  EXPECT_TRUE(text.contains("edtFlickrImageTitle=Title"));
  EXPECT_FALSE(text.contains("tok-123"));
  EXPECT_FALSE(text.contains("flickr-person"));
}

TEST_F(UploadSettingsFile, TheProposedNameFollowsTheLastExport) {
  QDir(folder()).mkpath(QStringLiteral("first"));
  QDir(folder()).mkpath(QStringLiteral("second"));
  {
    TRegistryBased values(settingsRoot() + QStringLiteral("\\UploadForm"));
    // Has to be stored before the dialog is made, which takes its first proposed folder from it.
    values.writeString(QStringLiteral("edtLastUsedPath"), folder() + QStringLiteral("first/"));
  }
  {
    auto form = makeDialog();
    form->btnCustomFTP->Click();
    exportPage(*form, folder() + QStringLiteral("second/mine.cfg"));
    exportPage(*form, folder() + QStringLiteral("second/again.cfg"));
    std::vector<QString> proposed;
    for (const UiCall& c : ui().calls())
      if (c.kind == UiCall::FileDialog) proposed.push_back(c.request.fileName);
    ASSERT_EQ(proposed.size(), 2u);
    // The first proposal joins the stored folder and a name for the page, "first/Upload to FTP".
    // Once a file was saved, the same dialog proposes that file in full.
    EXPECT_EQ(proposed[0], folder() + QStringLiteral("first/Upload to FTP"));
    EXPECT_EQ(proposed[1], folder() + QStringLiteral("second/mine.cfg"));
    const auto shown = std::find_if(ui().calls().begin(), ui().calls().end(),
                                    [](const UiCall& c) { return c.kind == UiCall::Modal; });
    ASSERT_NE(shown, ui().calls().end());
    EXPECT_EQ(shown->caption, QStringLiteral("Information"));
    EXPECT_EQ(prompts.value(0), QStringLiteral("The settings were saved to %1\r\n\r\nFor applying these settings, drop this "
                                       "file to the upload form.")
                            .arg(folder() + QStringLiteral("second/mine.cfg")));
  }
  // Clears the recorded calls so that front() below is the new dialog's file dialog.
  ui().reset();
  auto form = makeDialog();
  form->btnPicasa->Click();
  exportPage(*form, folder() + QStringLiteral("second/p.cfg"));
  const auto dialogs = ui().calls();
  // A new dialog remembers the folder of the last export, second/, but not the file name, and
  // names the file after its own page.
  EXPECT_EQ(dialogs.front().request.fileName, folder() + QStringLiteral("second/Upload to Picasa"));
  EXPECT_EQ(dialogs.front().request.filter, QStringLiteral("Configuration file|*.cfg"));
  EXPECT_EQ(dialogs.front().request.defaultExt, QStringLiteral("cfg"));
}

TEST_F(UploadSettingsFile, ADroppedFileFillsItsFieldsButKeepsThePageOnView) {
  // The mixed-case extension is deliberate: it must be accepted like ".cfg".
  const QString file = folder() + QStringLiteral("settings.Cfg");
  {
    auto source = makeDialog();
    source->btnCustomFTP->Click();
    source->edtFTPServer->SetText(QStringLiteral("ftp://shared.test"));
    source->edtFTPUser->SetText(QStringLiteral("team"));
    exportPage(*source, file);
  }
  ui().reset();
  {
    // The dialog left on the FTP page by the export is put back on Picasa.
    TRegistryBased values(settingsRoot() + QStringLiteral("\\UploadForm"));
    // Blanks what the first dialog left behind, so that the FTP values seen later can only come
    // from the file.
    values.writeString(QStringLiteral("edtFTPServer"), QString());
    values.writeString(QStringLiteral("edtFTPUser"), QString());
    values.writeString(QStringLiteral("edtLastUsedEngine"), QStringLiteral("2"));
  }
  auto form = makeDialog();
  ASSERT_EQ(form->nEngine, engPicasa);
  // Ignored without a question: two files, or another extension.
  form->importSettingsFile({file, file});
  form->importSettingsFile({folder() + QStringLiteral("settings.txt")});
  EXPECT_TRUE(ui().calls().empty());
  // "No" changes nothing.
  ui().answerMessageBox(IDNO, QStringLiteral("Would you like to apply these settings?"));
  form->importSettingsFile({file});
  EXPECT_EQ(form->edtFTPServer->Text(), QString());

  // A drop as the window system delivers it to the dialog, answered Yes
  // once the drop is over.
  ui().answerMessageBox(IDYES, QStringLiteral("Would you like to apply these settings?"));
  const FileDropResult dropped = dropFiles(form.get(), QPoint(100, 100), {file});
  EXPECT_TRUE(dropped.accepted);
  // The question comes after dropFiles() has returned, so this waits until the queued Yes has been
  // used up before the fields are read. On failure it prints the answers still waiting.
  EXPECT_TRUE(waitUntil([] { return ui().unusedAnswers().isEmpty(); }, 5000))
      << ui().unusedAnswers().join(QLatin1Char(';')).toStdString();
  EXPECT_EQ(form->edtFTPServer->Text(), QStringLiteral("ftp://shared.test"));
  EXPECT_EQ(form->edtFTPUser->Text(), QStringLiteral("team"));
  EXPECT_EQ(form->nEngine, engPicasa);
  EXPECT_EQ(form->pageOnView(), form->TabSheet3);
  const std::vector<UiCall> boxes = ui().messageBoxes();
  ASSERT_FALSE(boxes.empty());
  // The list still holds the question answered No, so the drop's own question is the last one.
  const UiCall& question = boxes.back();
  EXPECT_EQ(question.caption, QStringLiteral("Question"));
  EXPECT_EQ(question.flags, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(UploadSettingsFile, AFileDroppedOnAnyFieldIsACopyThatAsksAndApplies) {
  const QString file = folder() + QStringLiteral("team.cfg");
  writeFile(file, "[\\Software\\Ordelune for Firefox\\Uploader]\nedtFTPServer=ftp://team.test\n\n");
  auto form = makeDialog();
  form->show();
  // The drops below are aimed at points of the dialog, so it has to be on the screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const QString title = form->edtQpTitle->Text();
  const struct {
    const char* where;
    QWidget* control;
  } spots[] = {{"an edit box", form->edtQpTitle}, {"the dialog's frame", form.get()}};
  for (const auto& spot : spots) {
    SCOPED_TRACE(spot.where);
    // Emptied for each spot, or the second would pass on the value the first one imported.
    form->edtFTPServer->SetText(QString());
    ui().reset();
    ui().answerMessageBox(IDYES, QStringLiteral("Would you like to apply these settings?"));
    // The drop point is given in the dialog's coordinates, 5 pixels inside the control; for the
    // dialog itself that is simply (5, 5).
    const QPoint at = spot.control->mapTo(form.get(), QPoint(5, 5));
    // Shift: the file manager proposes to move the file.
    const FileDropResult dropped = dropFiles(form.get(), at, {file}, Qt::ShiftModifier);
    EXPECT_TRUE(dropped.accepted);
    EXPECT_EQ(dropped.action, Qt::CopyAction) << "a move would let the source delete the file";
    EXPECT_TRUE(waitUntil([&] { return form->edtFTPServer->Text() == QStringLiteral("ftp://team.test"); }, 5000));
    EXPECT_EQ(ui().messageBoxes().size(), 1u);
    EXPECT_EQ(form->edtQpTitle->Text(), title) << "the file's address is not typed into the field";
    EXPECT_TRUE(QFileInfo::exists(file));
  }
  // A drag that offers no copy is refused without a question.
  ui().reset();
  form->edtFTPServer->SetText(QString());
  EXPECT_FALSE(dropFiles(form.get(), QPoint(100, 100), {file}, {}, Qt::MoveAction).accepted);
  // An accepted drop asks its question later, from the event loop; running the pending events
  // gives a wrongly accepted one the chance to show itself.
  QCoreApplication::processEvents();
  EXPECT_TRUE(ui().calls().empty());
  EXPECT_EQ(form->edtFTPServer->Text(), QString());
}

TEST_F(UploadSettingsFile, AnOlderFileWithAPasswordImportsItIntoTheKeyring) {
  const QString file = folder() + QStringLiteral("old.cfg");
  // Written by hand, since an export leaves the password out.
  writeFile(file, "[\\Software\\Ordelune for Firefox\\Uploader]\n"
                  "edtFTPServer=ftp://old.test\nedtFTPPassword=old-secret\nchkFTPRememberPassword=1\n\n");
  auto form = makeDialog();
  ui().answerMessageBox(IDYES);
  form->importSettingsFile({file});
  EXPECT_EQ(form->edtFTPPassword->Text(), QStringLiteral("old-secret"));
  EXPECT_EQ(secretOf(*form, QStringLiteral("edtFTPPassword")), QStringLiteral("old-secret"));
  // Closes the dialog first, so that anything it saves on its way out is part of the text searched
  // next.
  form.reset();
  EXPECT_FALSE(settingsText().contains(QLatin1String("old-secret")));
}

} // namespace
