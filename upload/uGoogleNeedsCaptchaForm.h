// The dialog the Picasa upload shows while the user passes the Google
// account's unlock challenge in the browser: modal result 1 (mrOk) when the
// user has done it and the login is to be tried again, 2 (mrCancel) when
// the upload ends.
#pragma once
#include "platform/vcl/Forms.h"

class TButton;
class TLabel;

class TGoogleNeedsCaptchaForm : public TForm {
  Q_OBJECT
public:
  // `owner` is the upload dialog.
  explicit TGoogleNeedsCaptchaForm(QWidget* owner);

  TLabel* lblReturn;
  TLabel* lblComplete;
  TLabel* lblTrust;
  TButton* btnCompleteChallenge;
  TButton* btnCancel;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
};
