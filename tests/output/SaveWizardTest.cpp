// The save dialog of an output run: its sections and layouts per mode, the
// Shift rule, storing on Save only, the recent folders, the number pairs,
// and the archive name asked for on Save.
#include "output/uSaveWizardMini.h"
#include "output/uSaver.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/DialogLayout.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// The tests build TSaveWizardMini directly for a mode, seed its settings with store() before
// construction, because the constructor loads them, and read the outcome back with stored(). Modal
// runs are answered by handlers queued in the scripted UI, which act on the dialog's controls and
// return its modal result. Dialogs are often kept in inner scopes so that they are destroyed
// before the stored values are checked.
class SaveWizard : public CoreTest {
protected:
  void TearDown() override {
    // One test leaves Shift held down, and the key state would otherwise reach the next test.
    ui().setKeyDown(VK_SHIFT, false);
    CoreTest::TearDown();
  }
  QString stored(const char* section, const QString& key) {
    return storedValue(settingsRoot() + QString::fromLatin1(section), key);
  }
  void store(const char* section, const QString& key, const QString& value) {
    TRegistryBased holder(settingsRoot() + QString::fromLatin1(section));
    holder.writeString(key, value);
  }
};

} // namespace

TEST(RecentFolders, TheListKeepsTenDistinctFoldersMostRecentFirst) {
  using ol::output::withRecentFolder;
  const QStringList abc{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")};
  // A folder already in the list moves to the front instead of appearing twice, and the others
  // keep their order.
  EXPECT_EQ(withRecentFolder(abc, QStringLiteral("/b")),
            (QStringList{QStringLiteral("/b"), QStringLiteral("/a"), QStringLiteral("/c")}));
  // Spaces around a name are kept as typed. Trimming matters just for deciding that a name is
  // blank, as the next case shows.
  EXPECT_EQ(withRecentFolder(abc, QStringLiteral(" /d ")),
            (QStringList{QStringLiteral(" /d "), QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}));
  EXPECT_EQ(withRecentFolder(abc, QStringLiteral("   ")), abc);
  EXPECT_EQ(withRecentFolder(abc, QString()), abc);
  // Exact text: another case is another folder.
  EXPECT_EQ(withRecentFolder(abc, QStringLiteral("/A")).size(), 4);
  QStringList ten;
  for (int i = 0; i < 10; ++i) ten << QStringLiteral("/f%1").arg(i);
  const QStringList eleven = withRecentFolder(ten, QStringLiteral("/new"));
  ASSERT_EQ(eleven.size(), 10);
  EXPECT_EQ(eleven.front(), QStringLiteral("/new"));
  // The ten entries run from /f0 to /f9. Adding /new in front pushes out /f9, so /f8 becomes the
  // last.
  EXPECT_EQ(eleven.back(), QStringLiteral("/f8"));
}

TEST_F(SaveWizard, EachModeHasItsSectionCaptionAndHeight) {
  // Equal heights in a row mean that switching the layout does not resize the dialog in that mode.
  const struct {
    TOutputMode mode;
    const char* caption;
    int simpleHeight, advancedHeight;
  } cases[] = {{omClipboard, "Copy to Clipboard", 250, 250},   {omEMail, "E-Mail Screenshots", 220, 425},
               {omSave, "Save Screenshots to Disk", 290, 507}, {omSaveAs, "Save Screenshots to Disk", 602, 602},
               {omExternalEditor, "Export to an external Editor", 602, 602}, {omPrint, "Save Captures...", 602, 602}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    TSaveWizardMini dialog(nullptr, c.mode);
    EXPECT_EQ(dialog.windowTitle(), QString::fromLatin1(c.caption));
    EXPECT_EQ(dialog.width(), 473);
    EXPECT_EQ(dialog.height(), c.simpleHeight);
    // The clipboard dialog has no advanced layout to switch to, and its chkPack stays hidden, so
    // it is checked separately below.
    if (c.mode != omClipboard) {
      dialog.lblModeClick(nullptr);
      EXPECT_EQ(dialog.height(), c.advancedHeight);
      // These dialogs are never shown, so isVisible() would be false for all their controls.
      // isHidden() reports the control's own state.
      EXPECT_FALSE(dialog.chkPack->isHidden());
      EXPECT_FALSE(dialog.grpConcatenate->isHidden());
    }
  }
  TSaveWizardMini clipboard(nullptr, omClipboard);
  EXPECT_EQ(clipboard.btnSave->Caption(), QStringLiteral("Copy"));
  // Copying to the clipboard starts with joining ticked. The way of joining can be chosen, but the
  // file name box is disabled.
  EXPECT_TRUE(clipboard.chkConcatImages->Checked());
  EXPECT_TRUE(clipboard.chkPack->isHidden());
  EXPECT_FALSE(clipboard.grpConcatenate->isHidden());
  EXPECT_FALSE(clipboard.lblWarning->isHidden());
  EXPECT_FALSE(clipboard.edtConcatFilename->Enabled());
  EXPECT_TRUE(clipboard.cmbConcatWay->Enabled());
}

TEST_F(SaveWizard, DefaultsAndThePicturesFolder) {
  TSaveWizardMini dialog(nullptr, omSave);
  EXPECT_TRUE(dialog.radSaveIndividually->Checked());
  EXPECT_TRUE(dialog.chkOpenFolder->Checked());
  EXPECT_TRUE(dialog.chkDisplayPointers->Checked());
  EXPECT_TRUE(dialog.chkSimpleMode->Checked());
  EXPECT_FALSE(dialog.chkPack->Checked());
  EXPECT_FALSE(dialog.chkConcatImages->Checked());
  EXPECT_FALSE(dialog.chkDontDisplay->Checked());
  EXPECT_EQ(dialog.edtZIPName->Text(), QStringLiteral("3"));
  EXPECT_EQ(dialog.edtConcatFilename->Text(), QStringLiteral("concatenated_images"));
  EXPECT_EQ(dialog.edtSpacerWidth->Text(), QStringLiteral("40"));
  EXPECT_EQ(dialog.edtCompressionQ->Text(), QStringLiteral("80"));
  EXPECT_EQ(dialog.cmbImageType->ItemCount(), 4);
  EXPECT_EQ(dialog.cmbImageType->Items().at(2), QStringLiteral("GIF     (8-bit quality, less file size)"));
  // Quality is disabled for the image type selected by default; the next test enables it by
  // choosing index 1. The folder box is disabled because saving individually is the default.
  EXPECT_FALSE(dialog.edtCompressionQ->Enabled());
  EXPECT_FALSE(dialog.cmbFolderPath->Enabled());
  // With no recent folder the user's pictures folder is proposed (made when missing).
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // cleanPath() on both sides keeps a trailing or doubled separator from failing the comparison.
  EXPECT_EQ(QDir::cleanPath(dialog.cmbFolderPath->Text()), QDir::cleanPath(pictures));
  EXPECT_TRUE(QDir(pictures).exists());
}

TEST_F(SaveWizard, ControlsAreEnabledByTypeJoiningZippingAndDestination) {
  TSaveWizardMini d(nullptr, omSave);
  d.cmbImageType->SetItemIndex(1);
  // After the type is set from code, the test updates the enabled states itself. The tick boxes
  // and the radio button further down take effect without this call.
  d.checkAccessibility();
  EXPECT_TRUE(d.tbCompressionQ->Enabled());
  EXPECT_TRUE(d.edtCompressionQ->Enabled());
  // Switches to the advanced layout, the one in which packing and joining apply.
  d.lblModeClick(nullptr);
  d.chkConcatImages->SetChecked(true);
  EXPECT_TRUE(d.edtConcatFilename->Enabled());
  EXPECT_TRUE(d.tbSpacerWidth->Enabled());
  d.radSaveToFolder->SetChecked(true);
  EXPECT_TRUE(d.cmbFolderPath->Enabled());
  EXPECT_TRUE(d.btnSelectFolder->Enabled());
  d.chkPack->SetChecked(true);
  // A packed run goes to an archive, so choosing and opening a destination folder are switched
  // off, even though saving to a folder is still selected.
  EXPECT_FALSE(d.btnSelectFolder->Enabled());
  EXPECT_FALSE(d.chkOpenFolder->Enabled());
  EXPECT_TRUE(d.packs());
  EXPECT_TRUE(d.joins());
  // The simple layout hides both boxes: they keep their ticks but apply no more.
  d.lblModeClick(nullptr);
  EXPECT_TRUE(d.chkPack->Checked());
  EXPECT_TRUE(d.chkConcatImages->Checked());
  // packs() and joins() combine the tick with the layout. Code that read the tick boxes alone
  // would pack or join in the simple layout too.
  EXPECT_FALSE(d.packs());
  EXPECT_FALSE(d.joins());
  // The folder controls follow packs() and not the raw tick, so they come back while chkPack is
  // still ticked.
  EXPECT_TRUE(d.btnSelectFolder->Enabled());
  EXPECT_TRUE(d.chkOpenFolder->Enabled());
  EXPECT_FALSE(d.edtConcatFilename->Enabled());
}

TEST_F(SaveWizard, SettingsAndRecentFoldersAreStoredOnSaveOnly) {
  store("\\PublishSettings", QStringLiteral("Saved-Path-0"), QStringLiteral("/p0"));
  store("\\PublishSettings", QStringLiteral("Saved-Path-1"), QStringLiteral("/p1"));
  // Index 2 is left out on purpose, so /p3 lies beyond the gap and must not be loaded.
  store("\\PublishSettings", QStringLiteral("Saved-Path-3"), QStringLiteral("/p3"));
  {
    TSaveWizardMini d(nullptr, omSave);
    // Loading stops at the first empty index.
    EXPECT_EQ(d.cmbFolderPath->Items(), (QStringList{QStringLiteral("/p0"), QStringLiteral("/p1")}));
    EXPECT_EQ(d.cmbFolderPath->Text(), QStringLiteral("/p0"));
    // The handler is queued before ShowModal() and found by the dialog's class name. It changes
    // two settings first, so that a store on Cancel would leave a trace.
    ui().onModal(QStringLiteral("TSaveWizardMini"), [](QWidget* w) {
      auto* d = static_cast<TSaveWizardMini*>(w);
      d->cmbFolderPath->SetText(QStringLiteral("/elsewhere"));
      d->chkOpenFolder->SetChecked(false);
      d->btnCancel->Click();
      return d->ModalResult();
    });
    EXPECT_EQ(d.ShowModal(), mrCancel);
  }
  // Read after the dialog's scope has ended, so a store made by its destructor would be caught as
  // well.
  EXPECT_EQ(stored("\\PublishSettings", QStringLiteral("chkOpenFolder")), QStringLiteral("<none>"));
  {
    TSaveWizardMini d(nullptr, omSave);
    ui().onModal(QStringLiteral("TSaveWizardMini"), [](QWidget* w) {
      auto* d = static_cast<TSaveWizardMini*>(w);
      d->radSaveToFolder->SetChecked(true);
      d->cmbFolderPath->SetText(QStringLiteral("/p1"));
      d->cmbImageType->SetItemIndex(1);
      d->edtCompressionQ->SetText(QStringLiteral("65"));
      d->chkOpenFolder->SetChecked(false);
      d->btnSave->Click();
      return d->ModalResult();
    });
    EXPECT_EQ(d.ShowModal(), mrOk);
  }
  // Choosing /p1 moves it ahead of /p0: the loaded list /p0, /p1 becomes /p1, /p0.
  EXPECT_EQ(stored("\\PublishSettings", QStringLiteral("Saved-Path-0")), QStringLiteral("/p1"));
  EXPECT_EQ(stored("\\PublishSettings", QStringLiteral("Saved-Path-1")), QStringLiteral("/p0"));
  EXPECT_EQ(stored("\\PublishSettings", QStringLiteral("radSaveToFolder")), QStringLiteral("1"));
  EXPECT_EQ(stored("\\PublishSettings", QStringLiteral("radSaveIndividually")), QStringLiteral("0"));
  EXPECT_EQ(stored("\\PublishSettings", QStringLiteral("cmbImageType")), QStringLiteral("1"));
  EXPECT_EQ(stored("\\PublishSettings", QStringLiteral("edtCompressionQ")), QStringLiteral("65"));
  EXPECT_EQ(stored("\\PublishSettings", QStringLiteral("chkOpenFolder")), QStringLiteral("0"));
  // A control the user did not touch is stored too, with its default text.
  EXPECT_EQ(stored("\\PublishSettings", QStringLiteral("edtZIPName")), QStringLiteral("3"));
  // The mail mode keeps a section of its own.
  EXPECT_EQ(stored("\\MailSettings", QStringLiteral("cmbImageType")), QStringLiteral("<none>"));

  // omSaveAs reads the section that omSave wrote, so a choice made in one mode shows up in the
  // other. The quality typed as 65 also comes back as the trackbar position.
  TSaveWizardMini again(nullptr, omSaveAs);
  EXPECT_TRUE(again.radSaveToFolder->Checked());
  EXPECT_EQ(again.cmbImageType->ItemIndex(), 1);
  EXPECT_EQ(again.tbCompressionQ->Position(), 65);
  EXPECT_EQ(again.cmbFolderPath->Text(), QStringLiteral("/p1"));
}

TEST_F(SaveWizard, ASkippedOrSaveAsClosedDialogStoresNothing) {
  store("\\PublishSettings", QStringLiteral("chkDontDisplay"), QStringLiteral("1"));
  {
    TSaveWizardMini d(nullptr, omSave);
    // With chkDontDisplay stored, ShowModal() reports mrOk at once without showing the dialog.
    // ModalResult() stays at mrNone, which tells a skipped dialog from one closed with Save.
    EXPECT_EQ(d.ShowModal(), mrOk);
    EXPECT_EQ(d.ModalResult(), mrNone);
    // Changed after the run, so a store at destruction would leave a value behind.
    d.chkOpenFolder->SetChecked(false);
  }
  EXPECT_TRUE(ui().calls().empty());
  EXPECT_EQ(stored("\\PublishSettings", QStringLiteral("chkOpenFolder")), QStringLiteral("<none>"));
  {
    // The save-as step stores the folder itself and leaves modal result 3.
    TSaveWizardMini d(nullptr, omSaveAs);
    d.cmbFolderPath->SetText(QStringLiteral("/chosen"));
    // Writes the list at once, so /chosen is kept whatever the modal result. The later change to
    // /not-stored must not reach the settings.
    d.saveRecentFolders();
    d.SetModalResult(mrAbort);
    d.cmbFolderPath->SetText(QStringLiteral("/not-stored"));
  }
  EXPECT_EQ(stored("\\PublishSettings", QStringLiteral("Saved-Path-0")), QStringLiteral("/chosen"));
  // The pictures folder proposed in an empty list is not itself a recent folder, so /chosen is the
  // sole entry checked for here.
  EXPECT_EQ(stored("\\PublishSettings", QStringLiteral("Saved-Path-1")), QStringLiteral("<none>"));

  // Holding Shift overrides the stored chkDontDisplay. The mrCancel below can come just from the
  // handler, since a skipped dialog returns mrOk; that proves the dialog was shown.
  ui().setKeyDown(VK_SHIFT, true);
  TSaveWizardMini shown(nullptr, omSave);
  ui().onModal(QStringLiteral("TSaveWizardMini"), [](QWidget*) { return mrCancel; });
  EXPECT_EQ(shown.ShowModal(), mrCancel);
}

TEST_F(SaveWizard, TheArchiveNameIsAskedOnSave) {
  // Two separate folders, so the dialog's initial folder reveals whether it came from the archive
  // name or from the destination.
  QTemporaryDir zips, dest;
  const QString zipFolder = zips.path() + QLatin1Char('/'), destFolder = dest.path() + QLatin1Char('/');
  {
    TSaveWizardMini d(nullptr, omSave);
    d.lblModeClick(nullptr);
    d.chkPack->SetChecked(true);
    // A full path is split for the file dialog: the folder with its trailing slash becomes the
    // initial folder, and old.zip the proposed name.
    d.edtZIPName->SetText(zipFolder + QStringLiteral("old.zip"));
    ui().answerFileDialog(zipFolder + QStringLiteral("new.zip"));
    d.btnSave->Click();
    EXPECT_EQ(d.ModalResult(), mrOk);
    EXPECT_EQ(d.edtZIPName->Text(), zipFolder + QStringLiteral("new.zip"));
    // The reference is used just until the next dialog. A further call may move the recorded list,
    // so the later check asks for back() again.
    const UiCall& call = ui().calls().back();
    EXPECT_EQ(call.request.title, QStringLiteral("Add files to archive..."));
    EXPECT_EQ(call.request.initialDir, zipFolder);
    EXPECT_EQ(call.request.fileName, QStringLiteral("old.zip"));
    EXPECT_EQ(call.request.defaultExt, QStringLiteral("zip"));
    EXPECT_TRUE(call.request.overwritePrompt);
    // A name without a folder opens in the destination folder; cancelling gives 2.
    d.edtZIPName->SetText(QStringLiteral("3"));
    d.cmbFolderPath->SetText(destFolder);
    // An empty result stands for a cancelled file dialog. The name typed before stays in the box.
    ui().answerFileDialog(ol::ui::FileDialogResult{});
    d.btnSave->Click();
    EXPECT_EQ(d.ModalResult(), mrCancel);
    EXPECT_EQ(ui().calls().back().request.initialDir, destFolder);
    EXPECT_EQ(d.edtZIPName->Text(), QStringLiteral("3"));
  }
  {
    // The mail mode asks for a plain name in an input box instead of a path in a file dialog.
    TSaveWizardMini d(nullptr, omEMail);
    d.lblModeClick(nullptr);
    d.chkPack->SetChecked(true);
    ui().onModal(QStringLiteral("TInputQueryForm"), [](QWidget* w) {
      EXPECT_EQ(w->windowTitle(), QStringLiteral("Enter archive name"));
      auto* edit = w->findChild<TEdit*>(QStringLiteral("edtValue"));
      EXPECT_EQ(edit->Text(), QStringLiteral("3"));
      edit->SetText(QStringLiteral("holiday"));
      return mrOk;
    });
    d.btnSave->Click();
    EXPECT_EQ(d.ModalResult(), mrOk);
    EXPECT_EQ(d.edtZIPName->Text(), QStringLiteral("holiday"));
    // Cancelling the second question keeps "holiday", the name accepted by the first.
    ui().onModal(QStringLiteral("TInputQueryForm"), [](QWidget*) { return mrCancel; });
    d.btnSave->Click();
    EXPECT_EQ(d.ModalResult(), mrCancel);
    EXPECT_EQ(d.edtZIPName->Text(), QStringLiteral("holiday"));
  }
}

TEST_F(SaveWizard, TypedNumbersMoveTheTrackbarsWithinTheirRange) {
  TSaveWizardMini d(nullptr, omSave);
  d.show();
  // Keyboard focus decides which control drives the other, and a widget has focus just while its
  // window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  // Index 1 enables the quality controls; a disabled trackbar could not take the focus needed
  // further down.
  d.cmbImageType->SetItemIndex(1);
  d.checkAccessibility();
  // Text that is no number gives 100, and values outside the range are pulled to its ends: "0" to
  // 1 and "300" to 100. The row with "055" starts at 55, so the position does not change and the
  // text stays as typed, with its leading zero.
  const struct {
    int before;
    const char* typed;
    int position;
    const char* shown;
  } cases[] = {{50, "abc", 100, "100"}, {50, "0", 1, "1"}, {50, "55", 55, "55"}, {55, "055", 55, "055"},
               {50, "300", 100, "100"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Sets the starting position before the text, because moving the trackbar also rewrites the
    // box.
    d.tbCompressionQ->SetPosition(c.before);
    d.edtCompressionQ->SetText(QString::fromLatin1(c.typed));
    EXPECT_EQ(d.tbCompressionQ->Position(), c.position);
    EXPECT_EQ(d.edtCompressionQ->Text(), QString::fromLatin1(c.shown));
  }
  // While the trackbar has the keyboard focus, the box does not move it.
  d.tbCompressionQ->setFocus();
  ASSERT_TRUE(d.tbCompressionQ->hasFocus());
  d.edtCompressionQ->SetText(QStringLiteral("20"));
  // 100 is the position left by the last row of the table, where "300" was limited; the 20 typed
  // now is ignored.
  EXPECT_EQ(d.tbCompressionQ->Position(), 100);
  // The trackbar writes its position into the box.
  d.tbSpacerWidth->SetPosition(12);
  EXPECT_EQ(d.edtSpacerWidth->Text(), QStringLiteral("12"));
}

// The dialog of each mode and layout as it shows: every control inside the
// dialog and over no other, the controls of the layout shown and the others
// not. The link to the advanced layout is clicked as the user clicks it.
// Saved for a person to look at.
TEST_F(SaveWizard, DialogPictures) {
  // Object names grouped by the part of the dialog that appears or disappears together. The cases
  // below add these groups up.
  const QStringList folder{QStringLiteral("radSaveIndividually"), QStringLiteral("radSaveToFolder"),
                           QStringLiteral("cmbFolderPath"), QStringLiteral("btnSelectFolder"),
                           QStringLiteral("chkOpenFolder")};
  const QStringList image{QStringLiteral("GroupBox1"), QStringLiteral("cmbImageType"), QStringLiteral("tbCompressionQ"),
                          QStringLiteral("edtCompressionQ")};
  const QStringList joining{QStringLiteral("grpConcatenate"), QStringLiteral("cmbConcatWay"),
                            QStringLiteral("tbSpacerWidth"), QStringLiteral("chkDisplayPointers")};
  const QStringList advanced{QStringLiteral("chkPack"), QStringLiteral("chkConcatImages"),
                             QStringLiteral("edtConcatFilename")};
  const QStringList closing{QStringLiteral("chkDontDisplay"), QStringLiteral("btnSave"), QStringLiteral("btnCancel")};
  const QStringList link{QStringLiteral("lblMode")};
  const QStringList warning{QStringLiteral("lblWarning")};
  // Each row puts all seven groups into either shown or hidden, so no listed control escapes the
  // check. A control added to a group is then tested in all five layouts.
  const struct {
    TOutputMode mode;
    bool advanced;
    const char* name;
    QStringList shown;
    QStringList hidden;
  } cases[] = {
      {omSave, false, "output-save-simple", folder + image + closing + link, joining + advanced + warning},
      {omSave, true, "output-save-advanced", folder + image + joining + advanced + closing + link, warning},
      {omEMail, false, "output-mail-simple", image + closing + link, folder + joining + advanced + warning},
      {omEMail, true, "output-mail-advanced", image + joining + advanced + closing + link, folder + warning},
      {omClipboard, false, "output-clipboard", warning + joining + closing, folder + image + advanced + link},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSaveWizardMini d(nullptr, c.mode);
    d.show();
    // The picture and the layout checks need a window that is really on screen, with its final
    // geometry.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // A real mouse click also proves that the link can be reached, which calling lblModeClick()
    // would not.
    if (c.advanced) QTest::mouseClick(d.lblMode, Qt::LeftButton);
    saveShot(&d, QString::fromLatin1(c.name));
    // The helpers return a description of what is wrong and an empty text when nothing is, so a
    // failure names the controls concerned.
    EXPECT_EQ(dialogLayoutProblems(&d), "");
    EXPECT_EQ(controlsNotAsShown(&d, c.shown, true), "") << "not shown";
    EXPECT_EQ(controlsNotAsShown(&d, c.hidden, false), "") << "shown";
  }
}
