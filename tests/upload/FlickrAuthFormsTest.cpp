// The Flickr authorisation dialogs: the explanation, the completion dialog's
// one-shot start, the token handed to the upload dialog, failures, cancel,
// a close after the editor window went, and the program's shut-down while
// the completion dialog waits.
#include "app/uMainEditorOutput.h"
#include "app/uProgram.h"
#include "editor/uMainEditor.h"
#include "net/uProxySettingsForm.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/Shots.h"
#include "tests/upload/FlickrFixture.h"
#include "upload/uFlickrAuthForms.h"
#include "upload/uFlickrSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// Walks the application's top-level windows, since the tests get no pointer from
// startFlickrAuthorization to the dialog it opens. Hidden ones are skipped, so a dialog that has
// closed but still awaits deletion does not count as open; with none visible the result is null.
TFlickrCompleteAuthForm* openCompletionDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<TFlickrCompleteAuthForm*>(w); f && !f->isHidden()) return f;
  return nullptr;
}

// Delivers the deletions posted with deleteLater, for all objects, as the null receiver means. The
// tests run no event loop of their own that would do it, so a check that a dialog has freed itself
// comes after this call.
void freeDeferred() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// What the upload dialog looked like when it was shown again.
struct TShownAgain {
  int nTimes = 0;
  bool bFreeOnClose = false;
  QString strToken;
  QString strUser;
};

class FlickrAuth : public FlickrTest {
protected:
  FlickrAuth() {
    installEditorOutputCommands(); // as the program does at start
    _pMainEditor = &editor;
    form = new TUploadForm(nullptr);
  }
  ~FlickrAuth() override {
    // The QPointer is null if the upload dialog has already freed itself, and deleting null does
    // nothing. A completion dialog that a test left open goes next, then whatever was posted for
    // deletion; the global is cleared last so that it does not outlive the test.
    delete form.data();
    delete openCompletionDialog();
    freeDeferred();
    _pMainEditor = nullptr;
  }

  // The user agrees in the explanation dialog; the completion dialog opens.
  TFlickrCompleteAuthForm* start() {
    // The answer must be in place before the call, because the explanation is shown modally inside
    // startFlickrAuthorization. Its mrOk is what lets the completion dialog open.
    ui().onModal(QStringLiteral("FlickrPreAuthForm"), [](QWidget*) { return mrOk; });
    form->startFlickrAuthorization();
    return openCompletionDialog();
  }
  // Records the upload dialog's next modal display.
  void expectShownAgain() {
    // To be set up before the click, close or timer step that ends the completion dialog, since
    // the upload dialog is shown again within that step. The values are copied here because the
    // dialog may be freed afterwards.
    ui().onModal(QStringLiteral("UploadForm"), [this](QWidget* w) {
      auto* f = static_cast<TUploadForm*>(w);
      ++again.nTimes;
      again.bFreeOnClose = f->bFreeOnClose;
      again.strToken = f->edtFlickrAuthToken->Text();
      again.strUser = f->edtFlickrUser->Text();
      return mrCancel;
    });
  }
  QString frobReply() { return QStringLiteral("<frob>frob-1</frob>"); }

  // The dialog's timer moves only through advance, so a test can stop shortly before the start at
  // 100 ms and then step onto it.
  FakeTimers timers;
  QPointer<TUploadForm> form;
  TShownAgain again;
};

// ---------------------------------------------------------------- explanation

TEST_F(FlickrAuth, DecliningTheExplanationStartsNothing) {
  ui().onModal(QStringLiteral("FlickrPreAuthForm"), [](QWidget* w) {
    auto* pre = static_cast<TFlickrPreAuthForm*>(w);
    EXPECT_EQ(pre->Caption(), QStringLiteral("Flickr Authorization"));
    EXPECT_EQ(pre->Button2->ModalResult(), mrOk);
    EXPECT_TRUE(pre->Button2->Default());
    // Escape goes straight to the dialog, and the handler returns whatever modal result that key
    // left, so the refusal runs through the dialog's own key handling.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(pre, &escape);
    return pre->ModalResult();
  });
  form->startFlickrAuthorization();
  EXPECT_EQ(openCompletionDialog(), nullptr);
  EXPECT_EQ(form->ModalResult(), 0);
  EXPECT_TRUE(editor.isEnabled());
}

TEST_F(FlickrAuth, TheProxyLinkOpensTheProxyDialog) {
  ASSERT_NE(_ProxySettings, nullptr);
  TFlickrPreAuthForm pre;
  ui().onModal(QStringLiteral("TProxySettings"), [](QWidget*) { return mrCancel; });
  // Calls the label's handler directly with the label as sender, as a click would; the explanation
  // itself need not be shown for this.
  pre.lblConfigureProxy->OnClick(pre.lblConfigureProxy);
  ASSERT_FALSE(ui().calls().empty());
  EXPECT_EQ(ui().calls().back().formClass, QStringLiteral("TProxySettings"));
}

// ---------------------------------------------------------------- completion

TEST_F(FlickrAuth, TheCompletionDialogWaitsOnTopAtTheBottomRightAndAsksForOneFrob) {
  startApi({rsp(frobReply())});
  TFlickrCompleteAuthForm* dialog = start();
  ASSERT_NE(dialog, nullptr);
  // A nonzero modal result ends the upload dialog's display, while bFreeOnClose stays false so
  // that closing does not free it: the completion dialog still holds it in pUploadForm.
  EXPECT_EQ(form->ModalResult(), 4);
  EXPECT_FALSE(form->bFreeOnClose);
  EXPECT_EQ(dialog->pUploadForm, form);
  EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // QRect::right() is the last column inside the rectangle, so the edge is one more: on a screen
  // 1920 wide starting at 0, right() is 1919 and Left plus Width must be 1920. The bottom works
  // the same way.
  EXPECT_EQ(dialog->Left() + dialog->Width(), screen.right() + 1);
  EXPECT_EQ(dialog->Top() + dialog->Height(), screen.bottom() + 1);
  EXPECT_FALSE(editor.isEnabled());

  // Nothing may be sent at 90 ms; the next 10 ms reach 100 and trigger the single frob request.
  timers.advance(90);
  EXPECT_TRUE(seen(1, 200).empty());
  timers.advance(10);
  ASSERT_EQ(seen(1).size(), 1u);
  EXPECT_EQ(dialog->strFrob, QStringLiteral("frob-1"));
  // A second client with the same key and secret gives the expected address, since the signature
  // depends on nothing but the secret and the parameters.
  TFlickrSupport flickr(kFlickrKey, kFlickrSecret, {});
  EXPECT_EQ(browser.opened, QStringList{flickr.getAuthURL(QStringLiteral("frob-1"))});
  // However long it stays open, it asks only once.
  timers.advance(60000);
  EXPECT_EQ(seen(2, 300).size(), 1u);
  EXPECT_EQ(browser.opened.size(), 1);
}

TEST_F(FlickrAuth, CompletingHandsTheTokenToTheUploadDialogShownAgainToFreeItself) {
  startApi({rsp(frobReply()), rsp(QStringLiteral("<auth><token>tok-9</token><user username=\"ann\"/></auth>"))});
  QPointer<TFlickrCompleteAuthForm> dialog = start();
  ASSERT_TRUE(dialog);
  timers.advance(100);
  // The message box and the second display both happen inside Click, so their answers are
  // registered first and the results can be checked right after it.
  ui().answerMessageBox(IDOK, QStringLiteral("successfully authorized"));
  expectShownAgain();
  dialog->btnCompleteAuth->Click();

  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_EQ(ui().messageBoxes()[0].text, QStringLiteral("You've successfully authorized Vornikap on Flickr."));
  EXPECT_EQ(ui().messageBoxes()[0].caption, QStringLiteral("Information"));
  EXPECT_EQ(ui().messageBoxes()[0].flags & MB_ICONMASK, MB_ICONINFORMATION);
  EXPECT_EQ(again.nTimes, 1);
  EXPECT_TRUE(again.bFreeOnClose);
  EXPECT_EQ(again.strToken, QStringLiteral("tok-9"));
  EXPECT_EQ(again.strUser, QStringLiteral("ann"));
  EXPECT_TRUE(editor.isEnabled());
  const auto requests = seen(2);
  ASSERT_EQ(requests.size(), 2u);
  // Parameters are sent sorted by name, which puts frob directly before method.
  EXPECT_TRUE(requests[1].strLine.contains(QStringLiteral("frob=frob-1&method=flickr.auth.getToken")));
  freeDeferred();
  EXPECT_TRUE(dialog.isNull());
  EXPECT_TRUE(form.isNull());
}

TEST_F(FlickrAuth, AFailedFrobClosesAtOnceReportsAndEnablesTheEditor) {
  startApi({rsp(QStringLiteral("<err code=\"100\" msg=\"Invalid API Key\"/>"), QStringLiteral("fail"))});
  QPointer<TFlickrCompleteAuthForm> dialog = start();
  ASSERT_TRUE(dialog);
  // No button is pressed here: the timer step alone sends the request, reports the error and
  // closes the dialog, so the answers have to be ready before it.
  ui().answerMessageBox(IDOK, QStringLiteral("Invalid API Key"));
  expectShownAgain();
  timers.advance(100);
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_EQ(ui().messageBoxes()[0].text,
            QStringLiteral("Flickr returned the following error info:\r\n\r\n[100] - Invalid API Key"));
  EXPECT_TRUE(editor.isEnabled());
  EXPECT_EQ(again.nTimes, 1);
  EXPECT_TRUE(again.strToken.isEmpty());
  EXPECT_TRUE(browser.opened.isEmpty());
  freeDeferred();
  EXPECT_TRUE(dialog.isNull());
}

TEST_F(FlickrAuth, AFailedExchangeReportsAndStoresNoToken) {
  startApi({rsp(frobReply()), rsp(QStringLiteral("<err code=\"108\" msg=\"Invalid frob\"/>"), QStringLiteral("fail"))});
  TFlickrCompleteAuthForm* dialog = start();
  ASSERT_NE(dialog, nullptr);
  timers.advance(100);
  ui().answerMessageBox(IDOK, QStringLiteral("Invalid frob"));
  expectShownAgain();
  dialog->btnCompleteAuth->Click();
  EXPECT_EQ(again.nTimes, 1);
  EXPECT_TRUE(again.strToken.isEmpty());
  EXPECT_TRUE(again.strUser.isEmpty());
  // The box's text is not compared in this test; that no answer is left over shows that the error
  // was reported.
  EXPECT_TRUE(ui().unusedAnswers().isEmpty());
}

TEST_F(FlickrAuth, CancellingKeepsTheOldTokenAndShowsTheUploadDialogAgain) {
  startApi({rsp(frobReply())});
  TFlickrCompleteAuthForm* dialog = start();
  ASSERT_NE(dialog, nullptr);
  // Put in after the start, so the value can reach the second display only if cancelling leaves
  // the field alone.
  form->edtFlickrAuthToken->SetText(QStringLiteral("old-token"));
  timers.advance(100);
  expectShownAgain();
  dialog->btnCancelAuth->Click();
  EXPECT_EQ(again.nTimes, 1);
  EXPECT_TRUE(again.bFreeOnClose);
  EXPECT_EQ(again.strToken, QStringLiteral("old-token"));
  EXPECT_TRUE(editor.isEnabled());
  // The frob request is the only one: cancelling does not exchange the frob for a token.
  EXPECT_EQ(seen(2, 300).size(), 1u);
}

TEST_F(FlickrAuth, TheEditorWindowLeavesTheUploadDialogToTheCompletionDialog) {
  // The fixture's own dialog goes first, because here the editor window has to create the upload
  // dialog itself.
  delete form.data();
  addPage(QStringLiteral("Capture 1"), 8, 8);
  QPointer<TUploadForm> handedOver;
  // Plays the user inside the editor's modal display: it presses the authorisation button and
  // returns the modal result which that left, so the display ends as it would on screen.
  ui().onModal(QStringLiteral("UploadForm"), [&handedOver](QWidget* w) {
    auto* upload = static_cast<TUploadForm*>(w);
    handedOver = upload;
    ui().onModal(QStringLiteral("FlickrPreAuthForm"), [](QWidget*) { return mrOk; });
    upload->btnFlickrAuthorization->Click();
    return upload->ModalResult();
  });
  editor.btnCopyClick(editor.btnUpload);
  // The editor's click has returned by now, and the upload dialog must still exist, since the
  // completion dialog needs it for the second display.
  ASSERT_TRUE(handedOver);
  TFlickrCompleteAuthForm* dialog = openCompletionDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->pUploadForm, handedOver);
  expectShownAgain();
  dialog->btnCancelAuth->Click();
  EXPECT_EQ(again.nTimes, 1);
  freeDeferred();
  EXPECT_TRUE(handedOver.isNull());
}

TEST_F(FlickrAuth, AClosedDialogLeavesAGoneEditorWindowAlone) {
  startApi({rsp(frobReply())});
  TFlickrCompleteAuthForm* dialog = start();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(editor.isEnabled());
  // Only the global is cleared; the editor object lives on, so the test can see that closing the
  // dialog did not enable it again.
  _pMainEditor = nullptr;
  expectShownAgain();
  dialog->close();
  EXPECT_EQ(again.nTimes, 1);
  freeDeferred();
  EXPECT_FALSE(editor.isEnabled());
}

TEST_F(FlickrAuth, BothDialogsAsShown) {
  TFlickrPreAuthForm pre;
  pre.show();
  // Any control whose content does not fit is named in the failure message.
  QStringList clipped = clippedControls(&pre);
  EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char(' ')).toStdString();
  saveShot(&pre, QStringLiteral("flickr-pre-auth"));
  TFlickrCompleteAuthForm* dialog = start();
  ASSERT_NE(dialog, nullptr);
  clipped = clippedControls(dialog);
  EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char(' ')).toStdString();
  saveShot(dialog, QStringLiteral("flickr-complete-auth"));
}

// ---------------------------------------------------------------- shut-down

class FlickrAuthAtShutdown : public CoreTest {};

// Built on CoreTest because the program's real editor window is needed, created by ensureProgram
// and torn down by shutdownCore, rather than the one FlickrAuth puts into the global.
TEST_F(FlickrAuthAtShutdown, TheProgramsShutDownClosesTheWaitingDialogAndTheUploadDialogItKeeps) {
  FakeTimers timers;
  ASSERT_TRUE(ensureProgram());
  QPointer<TUploadForm> upload = new TUploadForm(_pMainEditor);
  // Forgets the calls recorded during program start, so the loop at the end sees only what came
  // after this point.
  ui().reset();
  ui().onModal(QStringLiteral("FlickrPreAuthForm"), [](QWidget*) { return mrOk; });
  upload->startFlickrAuthorization();
  QPointer<TFlickrCompleteAuthForm> dialog = openCompletionDialog();
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(_pMainEditor->isEnabled());

  // Both pointers must be null as soon as this returns, without a call to freeDeferred: shut-down
  // may not leave the deletions to a later event loop.
  shutdownCore();
  EXPECT_TRUE(dialog.isNull());
  EXPECT_TRUE(upload.isNull());
  // Nothing was shown again on the way out.
  for (const UiCall& call : ui().calls())
    EXPECT_NE(call.formName, QStringLiteral("UploadForm"));
  ui().reset();
}

} // namespace
