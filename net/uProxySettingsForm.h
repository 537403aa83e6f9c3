// The proxy settings dialog, whose controls are the live proxy
// configuration: every client takes its proxy record from them. The first
// time it is created it fills itself from the desktop's proxy settings.
// The controls are kept in the "\Uploader" section; the password is kept by
// the desktop's Secret Service, never in the settings file.
#pragma once
#include "base/uExport.h"
#include "base/uFormOptions.h"
#include "platform/vcl/Forms.h"

#include <QString>
#include <memory>

class TButton;
class TCheckBox;
class TEdit;
class TLabel;

// The proxy record every client receives.
struct _TProxyOptions {
  bool bUseProxy = false;
  QString strAddress; // address ":" port
  bool bNeedsAuth = false;
  QString strUser;
  QString strPassword;
};

class TProxySettings : public TForm {
  Q_OBJECT
public:
  // Builds the form and loads the stored values; detects the desktop's proxy
  // when it was never stored.
  explicit TProxySettings(QWidget* owner = nullptr);
  ~TProxySettings() override;

  // The record as the controls stand (edits not stored are included).
  _TProxyOptions getProxyInfo() const;

  void checkAccessibility(TObject* sender);
  void lblAutoDetectClick(TObject* sender);

  std::unique_ptr<TRegistryOptions> pRegistryOptions;

  TLabel* Label9;
  TCheckBox* chkUseProxyServer;
  TLabel* lblAutoDetect;
  TLabel* labAddr;
  TEdit* edtProxyAddr;
  TLabel* labPort;
  TEdit* edtProxyPort;
  TCheckBox* chkProxyNeedsAuth;
  TLabel* labUser;
  TEdit* edtProxyUser;
  TLabel* labPassword;
  TEdit* edtProxyPassword;
  // Beside the password when the keyring did not keep it.
  TLabel* lblKeyringNote;
  TButton* btnOk;
  TButton* btnCancel;
  TCheckBox* chkFirstTimeRun;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void FormCreate();
  void FormShow(TObject* sender);
  void FormClose(TObject* sender);
  void FormDestroy();
  // The controls into the settings file, the password into the Secret Service.
  void storeAll();
  // The password box from the Secret Service (moving a password an older
  // settings file still holds there first).
  void loadPassword();
  void updateKeyringNote();
  QString passwordKey() const;
};

// The shared instance, alive while an upload dialog is.
OLX_EXPORT TProxySettings* _ProxySettings;
