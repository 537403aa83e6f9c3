/*
 * Puts up the modal dialog that holds a Picasa upload until the user has answered Google's
 * challenge in the browser. The constructor lays out three texts and two buttons, and a button's
 * modal result ends the ShowModal loop; Escape gives the same result as Cancel. The upload
 * dialog's two methods at the end form the address of the unlock page and run the dialog, handing
 * its result to their caller.
 */
#include "upload/uGoogleNeedsCaptchaForm.h"

#include "base/uVornikapOptions.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/StdCtrls.h"
#include "upload/uNewUploader.h"
#include "upload/uServiceClients.h"

#include <QKeyEvent>

namespace {

// A label whose font is set before its caption sizes it.
TLabel* label(QWidget* parent, const QString& name, const QString& caption, int top, const QFont& font) {
  TLabel* l = makeLabel(parent, name, QString(), 16, top);
  l->setFont(font);
  l->SetCaption(caption);
  return l;
}

} // namespace

TGoogleNeedsCaptchaForm::TGoogleNeedsCaptchaForm(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("GoogleNeedsCaptchaForm"));
  SetCaption(QStringLiteral("Complete Challenge"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  setFixedSize(428, 237);

  QFont heading(QStringLiteral("Arial"));
  heading.setPixelSize(16);
  heading.setBold(true);
  // Where Tahoma is missing, a sans face of Arial's widths rather than the
  // wider default, so that the lines keep their breaks within the window.
  QFont body;
  body.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans")});
  body.setPixelSize(13);
  QFont note = body;
  note.setPixelSize(11);
  lblReturn =
      label(this, QStringLiteral("lblReturn"),
            QStringLiteral("Please return to this page after you have \r\nfinished the CAPTCHA challenge at Google"),
            16, heading);
  lblComplete = label(this, QStringLiteral("lblComplete"),
                      QStringLiteral("Once you've done, click the 'Complete Challenge' button \r\nbelow, check your "
                                     "login credentials and repeat the uploading."),
                      76, body);
  lblTrust = label(this, QStringLiteral("lblTrust"),
                   QStringLiteral("(Once you successfully responded to the challenge, the Google server trusts "
                                  "\r\nthe computer in use.)"),
                   136, note);
  lblTrust->setStyleSheet(QStringLiteral("color: #555555"));

  btnCompleteChallenge = makeControl<TButton>(this, QStringLiteral("btnCompleteChallenge"), 166, 196, 150, 27);
  btnCompleteChallenge->SetCaption(QStringLiteral("Complete Challenge"));
  // A button with a modal result closes the dialog by itself, so neither button needs a click
  // handler.
  btnCompleteChallenge->SetModalResult(mrOk);
  btnCompleteChallenge->SetDefault(true);
  btnCancel = makeControl<TButton>(this, QStringLiteral("btnCancel"), 326, 196, 86, 27);
  btnCancel->SetCaption(QStringLiteral("Cancel"));
  btnCancel->SetModalResult(mrCancel);
}

void TGoogleNeedsCaptchaForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // The key is accepted and not passed to the base class. Modifiers are not looked at, so
    // Shift+Escape cancels too, unlike in the upload and image dialogs.
    event->accept();
    SetModalResult(mrCancel);
    return;
  }
  TForm::keyPressEvent(event);
}

void TGoogleNeedsCaptchaForm::showEvent(QShowEvent* event) {
  setWindowIcon(smallDialogIcon());
  TForm::showEvent(event);
}

// ---------------------------------------------------------------- upload dialog

QString TUploadForm::googleUnlockPageUrl() const {
  return googleAccountHost() + QStringLiteral("/accounts/DisplayUnlockCaptcha");
}

int TUploadForm::runGoogleChallenge() {
  // The dialog lives on the stack with its controls as children, so a repeated challenge starts
  // with a fresh one and nothing of it is left after the return.
  TGoogleNeedsCaptchaForm form(this);
  return form.ShowModal();
}
