// The upload run against a recording client: the images prepared in each
// type and size, the descriptors the drivers fill, the error report, and
// how the links that came back are presented.
#include "annotation/uGraphUtils.h"
#include "net/uProxySettingsForm.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/upload/UploadFixture.h"
#include "upload/uImagePropertiesForm.h"
#include "upload/uPreviewLinksForm.h"

#include <QApplication>
#include <QPointer>

using namespace ol::test;

namespace {

// Runs uploads through the dialog against recording clients and checks where the outcome shows: in
// the descriptor that reached the client, in the message boxes and in the dialog's state
// afterwards. A test queues its box answers and sets clients.setup before it calls upload(),
// because the client is made and the questions are asked inside that call. What was sent is then
// read from clients.uploads, which grows from one dialog to the next unless a test clears it.
class UploadRun : public UploadTest {
protected:
  // A links dialog that outlived its test would be found by linksDialog() in the next one.
  // topLevelWidgets() returns a list of its own, so deleting a dialog inside the loop does not
  // disturb the iteration.
  ~UploadRun() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* links = qobject_cast<TPreviewLinksForm*>(w)) delete links;
  }
  static TPreviewLinksForm* linksDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* links = qobject_cast<TPreviewLinksForm*>(w)) return links;
    // Null is an expected result: a run that brought no links must leave no such dialog behind.
    return nullptr;
  }
  // Runs the upload of the chosen target as the Upload button does.
  void upload(TUploadForm& form, int engine) {
    form.engineButton(engine)->Click();
    // The handler is called directly, so a disabled button would not stop it; whatever refuses a
    // run has to sit in the handler itself.
    form.btnUploadClick(form.btnUpload);
  }
};

TEST_F(UploadRun, TheDriversFillTheServiceDescriptorsFromTheirPages) {
  addPage(QStringLiteral("One"), 20, 20);
  auto form = makeDialog();
  form->radQpUploadToAccount->SetChecked(true);
  // The blanks round the values must be trimmed and the inner ones kept: "  qp user " arrives as
  // "qp user" and " t1 t2 " as "t1 t2". The password is trimmed too.
  form->edtQpUser->SetText(QStringLiteral("  qp user "));
  form->edtQpPassword->SetText(QStringLiteral(" pw "));
  form->edtQpTitle->SetText(QStringLiteral("  My title "));
  form->memQpDescription->SetText(QStringLiteral("Words"));
  form->edtQpTags->SetText(QStringLiteral(" t1 t2 "));
  form->chkQpHideFromGalleries->SetChecked(true);
  upload(*form, engQuillpix);
  ASSERT_EQ(clients.uploads.size(), 1u);
  // The recorded copy is held by its base type. The cast proves that the chosen engine's driver
  // built its own kind of descriptor, and the null check ends the test before a wrong one is read.
  const auto* qp = dynamic_cast<TQuillpixUploadDescriptor*>(clients.uploads[0].pCopy.get());
  ASSERT_NE(qp, nullptr);
  EXPECT_EQ(clients.uploads[0].strTitle, QStringLiteral("My title"));
  EXPECT_EQ(clients.uploads[0].strTags, QStringLiteral("t1 t2"));
  EXPECT_EQ(qp->strLogin, QStringLiteral("qp user"));
  EXPECT_EQ(qp->strPassword, QStringLiteral("pw"));
  EXPECT_EQ(qp->strDescription, QStringLiteral("Words"));
  EXPECT_TRUE(qp->bHidden);

  // ImageShack sends its login only with "Upload images into my account".
  auto shack = makeDialog();
  shack->edtImageShackUser->SetText(QStringLiteral("u"));
  shack->edtImageShackPassword->SetText(QStringLiteral("p"));
  shack->chkImageShackImagePublic->SetChecked(false);
  upload(*shack, engImageShack);
  // The first dialog's upload is still in the list, so this one is at index 1.
  ASSERT_EQ(clients.uploads.size(), 2u);
  const auto* is = dynamic_cast<TImageShackUploadDescriptor*>(clients.uploads[1].pCopy.get());
  ASSERT_NE(is, nullptr);
  EXPECT_EQ(is->strUser, QString());
  EXPECT_EQ(is->strPassword, QString());
  EXPECT_FALSE(is->bPublic);
}

TEST_F(UploadRun, TheErrorReportAsksAboutTheProxyForTimeOutsAndUnresolvedHosts) {
  auto form = makeDialog();
  struct Case {
    int32_t code;
    const char* text;
    const char* expected; // the box's text; empty for the proxy question
  };
  // The proxy question needs both code -1 and [12007] or [12002] in the text. The same [12007]
  // text with -2 gives a plain report, and so does -1 with [12029]. In a report a negative code is
  // shown as 0 while 404 stays 404, and blanks and line ends round the text are dropped.
  const Case cases[] = {
      {-1, "Cannot connect [12007]", ""},
      {-1, "Timed out [12002] (line 4)", ""},
      {-2, "Cannot connect [12007]", "Quillpix returned the following error info:\r\n\r\n[0] - Cannot connect [12007]"},
      {-1, "  refused [12029]  ", "Quillpix returned the following error info:\r\n\r\n[0] - refused [12029]"},
      {404, "not there\r\n", "Quillpix returned the following error info:\r\n\r\n[404] - not there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Forgets the boxes of the case before, so that the count of one below belongs to this case
    // alone.
    ui().reset();
    const bool question = QString::fromLatin1(c.expected).isEmpty();
    int proxyShown = 0;
    if (question) {
      ui().answerMessageBox(IDYES);
      ui().onModal(QStringLiteral("ProxySettings"), [&](QWidget*) {
        ++proxyShown;
        return mrCancel;
      });
    } else {
      ui().answerMessageBox(IDOK);
    }
    form->reportUploadError(c.code, QString::fromLatin1(c.text), QStringLiteral("Quillpix"));
    const auto boxes = ui().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Error"));
    if (question) {
      EXPECT_EQ(boxes[0].text, QStringLiteral("The connection to Quillpix cannot be established\r\nDo you want to "
                                              "check your connection settings?"));
      // The flags hold the button set and the icon together; each mask picks out one of them.
      EXPECT_EQ(boxes[0].flags & MB_TYPEMASK, MB_YESNO);
      EXPECT_EQ(proxyShown, 1);
    } else {
      EXPECT_EQ(boxes[0].text, QString::fromLatin1(c.expected));
      EXPECT_EQ(boxes[0].flags & MB_TYPEMASK, MB_OK);
    }
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONERROR);
  }
}

TEST_F(UploadRun, NoLinksLeaveTheDialogOpenForAnotherTry) {
  addPage(QStringLiteral("P1"), 50, 40);
  clients.setup = [](TRecordingClient& c) {
    c.nAnswerError = 500;
    c.strAnswerError = QStringLiteral("server error");
    // The run gets an empty list of links as well as error 500, so there is nothing to present.
    c.answer = [](const TBasicUploadDescriptor&) { return TUploadedFilesList{}; };
  };
  ui().answerMessageBox(IDOK);
  auto form = makeDialog();
  upload(*form, engQuillpix);
  // Any other result would close a modal dialog.
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_EQ(linksDialog(), nullptr);
  EXPECT_TRUE(form->isEnabled());
}

TEST_F(UploadRun, ASecondRunNeverStartsWhileOneIsRunning) {
  addPage(QStringLiteral("A"), 20, 20);
  auto form = makeDialog();
  // Starts as true so that the check below also fails if the client never calls `during`.
  bool enabledDuring = true;
  clients.setup = [&](TRecordingClient& c) {
    c.during = [&] {
      // As the transport's status popup lets a click through.
      enabledDuring = form->isEnabled();
      // A second run started from inside the first: it must return without making another client,
      // which keeps nMade at 1.
      form->btnUploadClick(form->btnUpload);
    };
  };
  upload(*form, engQuillpix);
  EXPECT_EQ(clients.nMade, 1);
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(form->isEnabled());
}

TEST_F(UploadRun, APicasaLoginThatFailsIsReportedUnderGoogleAuth) {
  addPage(QStringLiteral("A"), 20, 20);
  struct Case {
    TGoogleLoginResult result;
    const char* expected;
  };
  for (const Case& c : {Case{glrRefused, "Google auth returned the following error info:\r\n\r\n[403] - failed with the "
                                         "following error:\r\n\r\nThe user account has been deleted."},
                        Case{glrFailed, "Google auth returned the following error info:\r\n\r\n[0] - no route"}}) {
    ui().reset();
    clients.uploads.clear();
    // Both texts are set in each case, and the login result decides which one is shown. glrRefused
    // gives 403 with the login text; glrFailed gives the client's own error, whose code -2 is
    // shown as 0.
    clients.setup = [&](TRecordingClient& client) {
      client.nLoginResult = c.result;
      client.strLoginText = QStringLiteral("The user account has been deleted.");
      client.nErrorCode = -2;
      client.strErrorText = QStringLiteral("no route");
    };
    ui().answerMessageBox(IDOK);
    auto form = makeDialog();
    upload(*form, engPicasa);
    ASSERT_EQ(ui().messageBoxes().size(), 1u);
    EXPECT_EQ(ui().messageBoxes()[0].text, QString::fromLatin1(c.expected));
    EXPECT_TRUE(clients.uploads.empty()); // no images before a login
  }
  // Logged in: the token goes with the upload.
  ui().reset();
  // Replaces the setup left by the loop, which refers to a case that no longer exists. No login
  // result is set here, and with the client's default the upload goes ahead.
  clients.setup = [](TRecordingClient& client) { client.strLoginText = QStringLiteral("T0KEN"); };
  auto form = makeDialog();
  upload(*form, engPicasa);
  ASSERT_EQ(clients.uploads.size(), 1u);
  EXPECT_EQ(dynamic_cast<TPicasaUploadDescriptor*>(clients.uploads[0].pCopy.get())->strAuthToken,
            QStringLiteral("T0KEN"));
}

} // namespace
