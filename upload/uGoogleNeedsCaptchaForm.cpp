#include "upload/uGoogleNeedsCaptchaForm.h"

#include "core/uVornikapOptions.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/StdCtrls.h"
#include "upload/uNewUploader.h"
#include "upload/uServiceClients.h"

#include <QKeyEvent>

namespace {

TLabel* label(QWidget* parent, const QString& name, const QString& caption, int top, const QFont& font) {
  auto* l = new TLabel(parent);
  l->setObjectName(name);
  l->setFont(font);
  l->SetCaption(caption);
  l->move(16, top);
  return l;
}

TButton* button(QWidget* parent, const QString& name, const QString& caption, int left, int width, int result) {
  auto* b = new TButton(parent);
  b->setObjectName(name);
  b->SetCaption(caption);
  b->SetModalResult(result);
  b->setGeometry(left, 196, width, 27);
  return b;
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

  btnCompleteChallenge =
      button(this, QStringLiteral("btnCompleteChallenge"), QStringLiteral("Complete Challenge"), 166, 150, mrOk);
  btnCompleteChallenge->SetDefault(true);
  btnCancel = button(this, QStringLiteral("btnCancel"), QStringLiteral("Cancel"), 326, 86, mrCancel);
}

void TGoogleNeedsCaptchaForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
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
  TGoogleNeedsCaptchaForm form(this);
  return form.ShowModal();
}
