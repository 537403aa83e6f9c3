// The two dialogs of the Flickr authorisation: the explanation shown before
// it starts, and the completion dialog that waits on top of other windows
// while the user agrees in the browser, then fetches the token.
//
// The completion dialog takes the upload dialog over: the upload dialog has
// left its modal loop and stays hidden until the completion dialog closes
// and shows it modally again. Both are ownerless, so the program's
// shut-down closes them (the self-freeing windows), and a close after the
// editor window has gone leaves the editor alone.
#pragma once
#include "platform/vcl/Forms.h"

#include <QPointer>
#include <QString>

class TButton;
class TLabel;
class TTimer;
class TUploadForm;

class TFlickrPreAuthForm : public TForm {
  Q_OBJECT
public:
  explicit TFlickrPreAuthForm(QWidget* owner = nullptr);

  void lblConfigureProxyClick(TObject* sender);

  TLabel* Label1;
  TLabel* Label10;
  TLabel* Label2;
  TLabel* lblConfigureProxy;
  TButton* Button2; // "Start Authorization", modal result 1
  TButton* Button1; // "Cancel", modal result 2

protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class TFlickrCompleteAuthForm : public TForm {
  Q_OBJECT
public:
  explicit TFlickrCompleteAuthForm(QWidget* owner = nullptr);
  ~TFlickrCompleteAuthForm() override;

  void tmrDoWorkTimer(TObject* sender);
  void btnCompleteAuthClick(TObject* sender);
  void btnCancelAuthClick(TObject* sender);

  TLabel* Label1;
  TLabel* Label2;
  TLabel* Label3;
  TButton* btnCompleteAuth;
  TButton* btnCancelAuth;
  TTimer* tmrDoWork;

  QString strFrob;
  // The upload dialog that started the authorisation (not owned until this
  // dialog closes; set right after it was shown).
  QPointer<TUploadForm> pUploadForm;

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void FormShow(TObject* sender);
  // The upload dialog's error report, under "Flickr".
  void reportError(int32_t errorCode, const QString& errorText);

  bool bClosed = false;
  // A request is out: the transport lets events (a second click) run meanwhile.
  bool bWorking = false;
};
