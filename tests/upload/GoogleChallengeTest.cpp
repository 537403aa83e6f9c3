// The Google account's unlock challenge: the dialog that waits for the user
// and the Picasa driver that opens the unlock page, shows it, and logs in
// again when the user says the challenge is done.
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/Shots.h"
#include "tests/upload/UploadFixture.h"
#include "upload/uGoogleNeedsCaptchaForm.h"
#include "upload/uPreviewLinksForm.h"

#include <QApplication>
#include <QTest>

using namespace ol::test;

namespace {

class GoogleChallenge : public UploadTest {
protected:
  // Runs before the base fixture is torn down, so preview windows left open by an upload do not
  // outlive the test's own objects.
  ~GoogleChallenge() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* links = qobject_cast<TPreviewLinksForm*>(w)) delete links;
  }
};

TEST_F(GoogleChallenge, TheDialogShowsItsTextsWholeAndSaysDoneOrCancelled) {
  TGoogleNeedsCaptchaForm form(nullptr);
  form.show();
  EXPECT_EQ(form.size(), QSize(428, 237));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Complete Challenge"));
  EXPECT_TRUE(clippedControls(&form).isEmpty()) << clippedControls(&form).join(QLatin1Char(' ')).toStdString();
  // No text runs into the next one or into the buttons.
  const QWidget* order[] = {form.lblReturn, form.lblComplete, form.lblTrust, form.btnCompleteChallenge};
  // Four controls make three neighbouring pairs; the printed index is that of the upper one.
  for (int i = 0; i + 1 < 4; ++i)
    EXPECT_LE(order[i]->geometry().bottom(), order[i + 1]->geometry().top()) << i;
  EXPECT_EQ(form.lblComplete->Caption(),
            QStringLiteral("Once you've done, click the 'Complete Challenge' button \r\nbelow, check your login "
                           "credentials and repeat the uploading."));
  saveShot(&form, QStringLiteral("google-challenge"));
  form.hide();

  // Both keys are sent to the Complete Challenge button: Return there confirms, while Escape
  // cancels although the Cancel button does not have the key event.
  struct Case {
    std::function<void(TGoogleNeedsCaptchaForm&)> act;
    int result;
  } cases[] = {
      {[](TGoogleNeedsCaptchaForm& f) { f.btnCompleteChallenge->Click(); }, mrOk},
      {[](TGoogleNeedsCaptchaForm& f) { f.btnCancel->Click(); }, mrCancel},
      {[](TGoogleNeedsCaptchaForm& f) { QTest::keyClick(f.btnCompleteChallenge, Qt::Key_Escape); }, mrCancel},
      {[](TGoogleNeedsCaptchaForm& f) { QTest::keyClick(f.btnCompleteChallenge, Qt::Key_Return); }, mrOk},
  };
  for (const Case& c : cases) {
    // A new dialog for each case, so no ModalResult is carried over from the one before.
    TGoogleNeedsCaptchaForm dialog(nullptr);
    // The handler acts while ShowModal is running, and what it returns becomes ShowModal's result.
    // Returning the dialog's own ModalResult therefore checks what the click or key really set.
    ui().onModal(QStringLiteral("TGoogleNeedsCaptchaForm"), [&](QWidget*) {
      c.act(dialog);
      return dialog.ModalResult();
    });
    EXPECT_EQ(dialog.ShowModal(), c.result);
  }
}

TEST_F(GoogleChallenge, TheDriverOpensTheUnlockPageAndLogsInAgainOnlyWhenTheUserIsDone) {
  // The host is stored with a trailing slash; the address expected below has just one slash at the
  // join.
  TRegistryBased(settingsRoot() + QStringLiteral("\\Uploader"))
      .writeString(QStringLiteral("GoogleAccountHost"), QStringLiteral("https://accounts.test/"));
  addPage(QStringLiteral("A"), 20, 20);
  // Both answers run in one test, so the recorded calls, opened pages and uploads are cleared
  // first; otherwise the second pass would count those of the first.
  for (const int answer : {mrOk, mrCancel}) {
    ui().reset();
    browser.opened.clear();
    clients.uploads.clear();
    int made = 0;
    clients.setup = [&](TRecordingClient& client) {
      // The first client of a pass meets the challenge and a second one logs in. With mrOk that
      // makes two clients and one upload, with mrCancel one client and no upload.
      client.nLoginResult = ++made == 1 ? glrChallenge : glrLoggedIn;
      client.strLoginText = made == 1 ? QStringLiteral("A CAPTCHA is required.") : QStringLiteral("T");
    };
    QStringList openedBeforeDialog;
    ui().onModal(QStringLiteral("TGoogleNeedsCaptchaForm"), [&](QWidget*) {
      // Copied while the dialog is up: looking at the list after the upload would not prove that
      // the page was opened before the user was asked.
      openedBeforeDialog = browser.opened;
      return answer;
    });
    auto form = makeDialog();
    form->engineButton(engPicasa)->Click();
    form->btnUploadClick(form->btnUpload);

    EXPECT_EQ(openedBeforeDialog, QStringList{QStringLiteral("https://accounts.test/accounts/DisplayUnlockCaptcha")});
    EXPECT_EQ(made, answer == mrOk ? 2 : 1);
    EXPECT_EQ(clients.uploads.size(), answer == mrOk ? 1u : 0u);
    EXPECT_TRUE(ui().messageBoxes().empty());
  }
}

} // namespace
