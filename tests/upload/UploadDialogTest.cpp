// The upload dialog: the images it was given, the target a stored value
// selects, the enabled states, the fields mirrored between pages, and the
// settings and secrets it keeps between sessions.
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "tests/support/Shots.h"
#include "tests/upload/UploadFixture.h"

#include <QKeyEvent>
#include <QTest>

using namespace ol::test;

namespace {

using UploadDialog = UploadTest;

// The wording follows the count: one page gives the singular, three give the plural. The hint
// lists the pages in the order they were added.
TEST_F(UploadDialog, TheImagesInfoCountsThePagesAndListsTheirNamesInOrder) {
  addPage(QStringLiteral("Alpha"), 40, 30);
  auto one = makeDialog();
  one->show();
  EXPECT_EQ(one->lblImagesInfo->Caption(), QStringLiteral("(1 image selected)"));
  // makeDialog hands over the pages the editor window holds at that moment, so the one-page dialog
  // goes first and a new one is made once Beta and Gamma exist.
  one.reset();

  addPage(QStringLiteral("Beta"), 40, 30);
  addPage(QStringLiteral("Gamma"), 40, 30);
  auto form = makeDialog();
  form->show();
  EXPECT_EQ(form->lblImagesInfo->Caption(), QStringLiteral("(3 images selected)"));
  EXPECT_EQ(form->lblImagesInfo->Hint(), QStringLiteral("The following images will be uploaded:\r\n\r\n \u2022 Alpha"
                                                        "\r\n \u2022 Beta\r\n \u2022 Gamma"));
  // Kept 20 pixels from the holder's right edge.
  EXPECT_EQ(form->lblImagesInfo->Left() + form->lblImagesInfo->Width(), form->pnlHolder->Width() - 20);
}

// Text that is no number, a number past the last target, a negative one and the hidden target all
// end at target 0, so a damaged setting still opens a usable page.
TEST_F(UploadDialog, AStoredTargetSelectsItsPageAndANameOfNoVisibleTargetSelectsQuillpix) {
  struct Case {
    const char* stored;
    int engine;
  };
  // "1" names Flickr, whose button is hidden: the page on view and the
  // target that gets the images must not disagree.
  for (const Case& c : {Case{"4", engCustomFTP}, Case{"5", engCustomHTTP}, Case{"2", engPicasa}, Case{"junk", 0},
                        Case{"9", 0}, Case{"1", 0}, Case{"-1", 0}}) {
    // The dialog of the pass before stored its own target when it was destroyed, so each pass
    // writes its value afresh, and before makeDialog, which already selects the target.
    SCOPED_TRACE(c.stored);
    {
      TRegistryBased values(settingsRoot() + QStringLiteral("\\UploadForm"));
      values.writeString(QStringLiteral("edtLastUsedEngine"), QString::fromLatin1(c.stored));
    }
    auto form = makeDialog();
    EXPECT_EQ(form->nEngine, c.engine);
    EXPECT_EQ(form->pageOnView(), form->enginePage(c.engine));
    // Bold type marks the selected target, and exactly one of the six buttons may carry it: for
    // "4" that is the button at index 4, for "junk" the one at index 0.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(form->engineButton(i)->font().bold(), i == c.engine) << i;
    // The edit that is stored for the next session is corrected too: after "junk" or "9" it reads
    // "0", so the bad value does not come back.
    EXPECT_EQ(form->edtLastUsedEngine->Text(), QString::number(c.engine));
  }
}

// Each step changes one choice and checks the controls that depend on it, without showing the
// dialog: the states must follow the change itself, not a repaint.
TEST_F(UploadDialog, EnabledStatesFollowTheAccountAndLinkChoices) {
  auto form = makeDialog();
  form->btnQuillpix->Click();
  form->radQpUploadAnonymously->SetChecked(true);
  EXPECT_FALSE(form->edtQpUser->Enabled());
  EXPECT_FALSE(form->edtQpPassword->Enabled());
  // An anonymous upload leaves no choice of privacy: public is selected and private cannot be
  // picked until the account is chosen again.
  EXPECT_TRUE(form->radQpPublic->Checked());
  EXPECT_FALSE(form->radQpPrivate->Enabled());
  form->radQpUploadToAccount->SetChecked(true);
  EXPECT_TRUE(form->edtQpUser->Enabled());
  EXPECT_TRUE(form->radQpPrivate->Enabled());

  form->btnImageShack->Click();
  EXPECT_FALSE(form->edtImageShackUser->Enabled());
  form->chkImageShackUseLoginCredentials->SetChecked(true);
  EXPECT_TRUE(form->edtImageShackUser->Enabled());
  EXPECT_TRUE(form->chkImageShackRememberPassword->Enabled());

  form->btnCustomFTP->Click();
  form->radFTPTemplate->SetChecked(true);
  EXPECT_TRUE(form->edtFTPTemplate->Enabled());
  EXPECT_FALSE(form->chkFTPIncludeAuthInfo->Enabled());
  // The result label already shows a sample address, though this test has typed neither a server
  // nor a template.
  EXPECT_EQ(form->lblFTPTemplateResult->Caption(), QStringLiteral("http://yoursite url/file_to_upload.jpg"));

  // The XML tag edit belongs to the XML response alone. Choosing that response enables it and
  // turns off the edit of the competing choice.
  form->btnCustomHTTP->Click();
  EXPECT_FALSE(form->edtHTTPXMLTag->Enabled());
  EXPECT_FALSE(form->btnHTTPEdit->Enabled());
  form->radHTTPXMLResponse->SetChecked(true);
  EXPECT_TRUE(form->edtHTTPXMLTag->Enabled());
  EXPECT_FALSE(form->edtHTTPDirectTo->Enabled());
}

// The Picasa page separates tags with commas, the other three with spaces, so a change on one side
// is converted for the other.
TEST_F(UploadDialog, TagsAreMirroredWithTheirSeparatorsConverted) {
  auto form = makeDialog();
  form->etdGoogleImageTags->SetText(QStringLiteral("a, b,c"));
  // Each comma becomes one space and the spaces already there stay, so ", " turns into two spaces:
  // "a, b,c" arrives as "a  b c".
  for (TEdit* e : {form->edtFlickrImageTags, form->edtImageShackTags, form->edtQpTags})
    EXPECT_EQ(e->Text(), QStringLiteral("a  b c")) << e->objectName().toStdString();
  EXPECT_EQ(form->etdGoogleImageTags->Text(), QStringLiteral("a, b,c"));

  // In the other direction the outer spaces are dropped: " x y " becomes "x,y" for Picasa and "x
  // y" for the two other space-separated edits.
  form->edtFlickrImageTags->SetText(QStringLiteral(" x y "));
  EXPECT_EQ(form->etdGoogleImageTags->Text(), QStringLiteral("x,y"));
  EXPECT_EQ(form->edtImageShackTags->Text(), QStringLiteral("x y"));
  EXPECT_EQ(form->edtQpTags->Text(), QStringLiteral("x y"));
  // The edit being typed in must keep its text as it is. If the trimmed copy came back to it, a
  // space typed after a tag would vanish before the next tag could follow.
  EXPECT_EQ(form->edtFlickrImageTags->Text(), QStringLiteral(" x y "));
}

TEST_F(UploadDialog, TitleAndDescriptionAreMirroredAndComeToRest) {
  auto form = makeDialog();
  form->edtGoogleImageTitle->SetText(QStringLiteral("Sunset"));
  EXPECT_EQ(form->edtQpTitle->Text(), QStringLiteral("Sunset"));
  EXPECT_EQ(form->edtFlickrImageTitle->Text(), QStringLiteral("Sunset"));
  // A memo raises its change on every set: the copies must stop after one pass.
  form->memQpDescription->SetText(QStringLiteral("line 1\r\nline 2"));
  EXPECT_EQ(form->memFlickrDescription->Text(), QStringLiteral("line 1\r\nline 2"));
}

TEST_F(UploadDialog, SettingsOfEveryTargetComeBackInTheNextDialog) {
  {
    // The dialog stores its settings when it is destroyed, so this block has to end before the
    // file is read or the next dialog is made.
    auto form = makeDialog();
    form->btnPicasa->Click();
    form->radQpUploadToAccount->SetChecked(true);
    form->edtQpUser->SetText(QStringLiteral("qpuser"));
    form->edtQpPassword->SetText(QStringLiteral("qp-secret"));
    form->edtGoogleUsername->SetText(QStringLiteral("me@example.com"));
    form->edtGooglePassword->SetText(QStringLiteral("g-secret"));
    form->chkImageShackUseLoginCredentials->SetChecked(true);
    form->edtImageShackTags->SetText(QStringLiteral("cats"));
    form->edtFTPServer->SetText(QStringLiteral("ftp://files.test"));
    form->chkFTPPassive->SetChecked(false);
    form->edtFlickrAuthToken->SetText(QStringLiteral("flickr-token"));
    form->edtFlickrUser->SetText(QStringLiteral("flickr-user"));
    // The value holds "=" and ";", which a stored list could mistake for its own separators. It
    // must come back as one row with one unbroken value.
    TListItem* row = form->lvHTTPPostParams->AddItem();
    row->SetCaption(QStringLiteral("key"));
    row->SetSubItems({QStringLiteral("v=1;2")});
  }
  const QString file = settingsText();
  // Secrets stay out of the file; the keyring keeps them.
  for (const char* secret : {"qp-secret", "g-secret", "flickr-token"}) EXPECT_FALSE(file.contains(QLatin1String(secret)));
  // Only the click on a target's button changes the target: filling in the fields of the others
  // afterwards leaves Picasa, number 2, as the last used.
  EXPECT_EQ(stored(QStringLiteral("\\UploadForm"), QStringLiteral("edtLastUsedEngine")), QStringLiteral("2"));
  EXPECT_EQ(stored(QStringLiteral("\\UploadForm"), QStringLiteral("edtQpUser")), QStringLiteral("qpuser"));
  EXPECT_EQ(stored(QStringLiteral("\\UploadForm"), QStringLiteral("etdGoogleImageTags")), QStringLiteral("<absent>"));

  auto form = makeDialog();
  EXPECT_EQ(form->nEngine, engPicasa);
  EXPECT_TRUE(form->radQpUploadToAccount->Checked());
  EXPECT_EQ(form->edtQpUser->Text(), QStringLiteral("qpuser"));
  EXPECT_EQ(form->edtQpPassword->Text(), QStringLiteral("qp-secret"));
  EXPECT_EQ(form->edtGooglePassword->Text(), QStringLiteral("g-secret"));
  EXPECT_TRUE(form->chkImageShackUseLoginCredentials->Checked());
  EXPECT_EQ(form->edtImageShackTags->Text(), QStringLiteral("cats"));
  // The Picasa tags are not stored; they come back from the other tag edits.
  EXPECT_EQ(form->etdGoogleImageTags->Text(), QStringLiteral("cats"));
  EXPECT_EQ(form->edtFTPServer->Text(), QStringLiteral("ftp://files.test"));
  EXPECT_FALSE(form->chkFTPPassive->Checked());
  EXPECT_EQ(form->edtFlickrAuthToken->Text(), QStringLiteral("flickr-token"));
  ASSERT_EQ(form->lvHTTPPostParams->ItemCount(), 1);
  EXPECT_EQ(form->lvHTTPPostParams->Item(0)->SubItems(), QStringList{QStringLiteral("v=1;2")});
}

// Three sessions in a row: the first stores the password, the second finds it and clears the box,
// the third must find the user name alone.
TEST_F(UploadDialog, ClearingRememberPasswordForgetsThePasswordButKeepsTheUser) {
  {
    auto form = makeDialog();
    form->edtGoogleUsername->SetText(QStringLiteral("me@example.com"));
    form->edtGooglePassword->SetText(QStringLiteral("g-secret"));
  }
  {
    auto form = makeDialog();
    EXPECT_EQ(secretOf(*form, QStringLiteral("edtGooglePassword")), QStringLiteral("g-secret"));
    // The box is cleared without touching the password edit, so the secret has to be removed on
    // account of the box and not because the edit was empty.
    form->chkGoogleRememberPassword->SetChecked(false);
  }
  auto form = makeDialog();
  EXPECT_EQ(secretOf(*form, QStringLiteral("edtGooglePassword")), QStringLiteral("<none>"));
  EXPECT_EQ(form->edtGooglePassword->Text(), QString());
  EXPECT_EQ(form->edtGoogleUsername->Text(), QStringLiteral("me@example.com"));
}

TEST_F(UploadDialog, APasswordAnOlderSettingsFileHeldMovesToTheKeyring) {
  {
    // Puts the secrets in the settings file as plain text under the names of their edits, before
    // any dialog has run.
    TRegistryBased values(settingsRoot() + QStringLiteral("\\UploadForm"));
    values.writeString(QStringLiteral("edtFTPPassword"), QStringLiteral("old-ftp-secret"));
    values.writeString(QStringLiteral("edtFlickrAuthToken"), QStringLiteral("old-token"));
  }
  auto form = makeDialog();
  EXPECT_EQ(form->edtFTPPassword->Text(), QStringLiteral("old-ftp-secret"));
  // The dialog is still open here, so the move must happen while it is being made. If it waited
  // for the dialog's end, these checks and the ones on the file would fail.
  EXPECT_EQ(secretOf(*form, QStringLiteral("edtFTPPassword")), QStringLiteral("old-ftp-secret"));
  EXPECT_EQ(secretOf(*form, QStringLiteral("edtFlickrAuthToken")), QStringLiteral("old-token"));
  const QString file = settingsText();
  EXPECT_FALSE(file.contains(QLatin1String("old-ftp-secret")));
  EXPECT_FALSE(file.contains(QLatin1String("old-token")));
}

TEST_F(UploadDialog, EscapeEndsWithResultTwoAndTheSettingsAreStoredAllTheSame) {
  auto form = makeDialog();
  form->btnCustomFTP->Click();
  form->edtFTPUser->SetText(QStringLiteral("someone"));
  // The handler plays the user inside ShowModal: it presses Escape and passes on the result which
  // that key left in the form.
  ui().onModal(QStringLiteral("UploadForm"), [](QWidget* w) {
    QTest::keyClick(w, Qt::Key_Escape);
    return static_cast<TForm*>(w)->ModalResult();
  });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  // The settings are written by the destructor, so the dialog must be gone before the file is
  // checked. Cancelling discards neither the edited user nor the chosen target.
  form.reset();
  EXPECT_EQ(stored(QStringLiteral("\\UploadForm"), QStringLiteral("edtFTPUser")), QStringLiteral("someone"));
  EXPECT_EQ(stored(QStringLiteral("\\UploadForm"), QStringLiteral("edtLastUsedEngine")), QStringLiteral("4"));
}

TEST_F(UploadDialog, EveryPageRendersWithoutClippedOrOverlappingControls) {
  addPage(QStringLiteral("Alpha"), 40, 30);
  addPage(QStringLiteral("Beta"), 40, 30);
  auto form = makeDialog();
  form->show();
  EXPECT_EQ(clippedControls(form->CategoryPanelGroup1), QStringList());
  // Over the whole form only controls with "btn" in their names count. The contents of the pages
  // are checked one page at a time below.
  EXPECT_EQ(clippedControls(form.get()).filter(QStringLiteral("btn")), QStringList());
  // Index 1 is left out because the button of that target is hidden, so its page cannot be reached
  // by a click.
  for (int i : {0, 2, 3, 4, 5}) {
    form->engineButton(i)->Click();
    // Lets pending layout and paint events run, so that the picture and the measurements show the
    // page just selected.
    QApplication::processEvents();
    saveShot(form.get(), QStringLiteral("upload-form-%1").arg(form->enginePage(i)->Caption()));
    EXPECT_EQ(clippedControls(form->enginePage(i)), QStringList()) << i;
  }
}

} // namespace
