/*
 * Keeps a dialog's controls in step with two stores: the settings file for ordinary values and the
 * secret store for the password. Creation and every show load the file first, then ask for the
 * password, whose answer may come later through a callback. Closing or destroying the form writes
 * both stores back only when the modal result is OK. Clients read the controls directly through
 * getProxyInfo, so the controls are the shared state. Any change to the two check boxes or the
 * password also re-evaluates the keyring note.
 */
#include "net/uProxySettingsForm.h"

#include "base/uVornikapOptions.h"
#include "net/uKeyringNote.h"
#include "platform/secret/SecretStore.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/wininet/WinInet.h"

#include <QKeyEvent>
#include <tuple>
#include <QRegularExpressionValidator>

extern "C" {
__attribute__((visibility("default"))) TProxySettings* _ProxySettings = nullptr;
}

namespace {

// A key of the settings file that an older version filled with the password.
const QString kPasswordKey = QStringLiteral("edtProxyPassword");
// Default handed to readString so that a missing key can be told from one that holds an empty
// password.
const QString kAbsent = QStringLiteral("\x1b<absent>");

} // namespace

TProxySettings::TProxySettings(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("ProxySettings"));
  SetCaption(QStringLiteral("Setup proxy settings"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  resize(424, 236);

  Label9 = makeLabel(this, QStringLiteral("Label9"),
                     QStringLiteral("Please specify how Vornikap connects to the Internet"), 12, 12);
  QFont bold = Label9->font();
  bold.setBold(true);
  Label9->setFont(bold);
  Label9->setStyleSheet(QStringLiteral("color: #606060"));
  Label9->SetCaption(Label9->Caption()); // re-fit to the bold font

  chkUseProxyServer = makeControl<TCheckBox>(this, QStringLiteral("chkUseProxyServer"), 12, 40, 400, 17);
  chkUseProxyServer->SetCaption(QStringLiteral("This computer uses proxy server to connect to the Internet"));
  chkUseProxyServer->OnClick = [this](TObject* s) { checkAccessibility(s); };

  labAddr = makeLabel(this, QStringLiteral("labAddr"), QStringLiteral("Address:"), 32, 71);
  edtProxyAddr = makeControl<TEdit>(this, QStringLiteral("edtProxyAddr"), 100, 68, 200, 21);
  labPort = makeLabel(this, QStringLiteral("labPort"), QStringLiteral("Port:"), 314, 71);
  edtProxyPort = makeControl<TEdit>(this, QStringLiteral("edtProxyPort"), 348, 68, 64, 21);
  // Only digits can be typed; a text set by code is taken as it is.
  edtProxyPort->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtProxyPort));

  chkProxyNeedsAuth = makeControl<TCheckBox>(this, QStringLiteral("chkProxyNeedsAuth"), 32, 100, 380, 17);
  chkProxyNeedsAuth->SetCaption(QStringLiteral("The proxy server requires authorization"));
  chkProxyNeedsAuth->OnClick = [this](TObject* s) { checkAccessibility(s); };

  labUser = makeLabel(this, QStringLiteral("labUser"), QStringLiteral("Username:"), 52, 131);
  edtProxyUser = makeControl<TEdit>(this, QStringLiteral("edtProxyUser"), 130, 128, 180, 21);
  labPassword = makeLabel(this, QStringLiteral("labPassword"), QStringLiteral("Password:"), 52, 159);
  edtProxyPassword = makeControl<TEdit>(this, QStringLiteral("edtProxyPassword"), 130, 156, 180, 21);
  edtProxyPassword->SetPasswordChar(QLatin1Char('*'));
  for (TEdit* e : {edtProxyAddr, edtProxyPort, edtProxyUser, edtProxyPassword})
    e->SetHint(QStringLiteral("Default File name Format"));
  lblKeyringNote = makeKeyringNote(this, QStringLiteral("lblKeyringNote"), 130, 181, 282);
  // Whether the box is empty decides part of the note's condition, so every change re-evaluates
  // it.
  edtProxyPassword->OnChange = [this](TObject*) { updateKeyringNote(); };
  ol::secret::watch(this, [this] { updateKeyringNote(); });

  lblAutoDetect = makeLabel(this, QStringLiteral("lblAutoDetect"), QStringLiteral("Click to detect"), 12, 205);
  lblAutoDetect->SetHint(QStringLiteral("Click to detect settings automatically"));
  lblAutoDetect->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline"));
  lblAutoDetect->setCursor(Qt::PointingHandCursor);
  lblAutoDetect->OnClick = [this](TObject* s) { lblAutoDetectClick(s); };

  std::tie(btnOk, btnCancel) = makeOkCancelButtons(this, QStringLiteral("btnOk"), 256, 199);

  // Never visible: this box is a stored flag that travels with the other controls. It is checked
  // here, before FormCreate loads the file, and a box still checked after that load means a first
  // run.
  chkFirstTimeRun = makeControl<TCheckBox>(this, QStringLiteral("chkFirstTimeRun"), 12, 180, 100, 17);
  chkFirstTimeRun->SetCaption(QStringLiteral("Firsttimerun"));
  chkFirstTimeRun->setChecked(true);
  chkFirstTimeRun->SetVisible(false);
  chkFirstTimeRun->OnClick = [this](TObject* s) { checkAccessibility(s); };

  setTabOrder(chkUseProxyServer, edtProxyAddr);
  setTabOrder(edtProxyAddr, edtProxyPort);
  setTabOrder(edtProxyPort, chkProxyNeedsAuth);
  setTabOrder(chkProxyNeedsAuth, edtProxyUser);
  setTabOrder(edtProxyUser, edtProxyPassword);
  setTabOrder(edtProxyPassword, btnOk);
  setTabOrder(btnOk, btnCancel);

  OnShow = [this](TObject* s) { FormShow(s); };
  OnHide = [this](TObject* s) { FormClose(s); };
  // Comes last because loading fills the controls and checkAccessibility dereferences them, so
  // they must all exist by now.
  FormCreate();
}

TProxySettings::~TProxySettings() {
  // An exception that left a destructor would end the program, so a failure while storing goes to
  // the application's handler instead.
  try {
    FormDestroy();
  } catch (...) {
    Application->HandleException();
  }
}

void TProxySettings::FormCreate() {
  pRegistryOptions = std::make_unique<TRegistryOptions>(this, settingsRoot() + QStringLiteral("\\Uploader"));
  // The password box is never written to the file; saving deletes its key.
  pRegistryOptions->vNotSaved.push_back(edtProxyPassword);
  // The exclusion above has to be in place before any save, which is why loading and storing
  // follow it.
  pRegistryOptions->load();
  loadPassword();
  // On a first run the detected values are stored at once together with the cleared flag, so the
  // next creation finds the flag cleared and does not detect over the user's own settings.
  if (chkFirstTimeRun->Checked()) {
    lblAutoDetectClick(nullptr);
    chkFirstTimeRun->SetChecked(false);
    storeAll();
  }
  checkAccessibility(nullptr);
}

void TProxySettings::FormShow(TObject*) {
  // Reloading on each show replaces edits left in the controls by an earlier cancelled visit.
  pRegistryOptions->load();
  loadPassword();
  checkAccessibility(nullptr);
  setWindowIcon(smallDialogIcon());
}

void TProxySettings::FormClose(TObject*) {
  // After Cancel nothing is written, but the edits stay in the controls, and getProxyInfo returns
  // them until the next show reloads.
  if (ModalResult() == mrOk) storeAll();
}

void TProxySettings::FormDestroy() {
  // storeAll dereferences pRegistryOptions, hence the test and the reset only afterwards. When
  // FormClose has already stored, this writes the same controls again.
  if (pRegistryOptions && ModalResult() == mrOk) storeAll();
  pRegistryOptions.reset();
  // Cleared only when it points here, so destroying another instance leaves the shared pointer
  // alone.
  if (_ProxySettings == this) _ProxySettings = nullptr;
}

void TProxySettings::keyPressEvent(QKeyEvent* event) {
  // Plain Escape cancels. A modal form needs a result to end its loop, while a modeless one is
  // simply closed; Escape with a modifier goes to the base class.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    if (Modal())
      SetModalResult(mrCancel);
    else
      Close();
    return;
  }
  TForm::keyPressEvent(event);
}

QString TProxySettings::passwordKey() const {
  // The settings file's name and root are part of the key, so separate settings files keep
  // separate passwords. Changing this format would orphan passwords already stored.
  return getSettingsFileName() + QLatin1Char(':') + settingsRoot() + QStringLiteral("\\Uploader:") + kPasswordKey;
}

void TProxySettings::storeAll() {
  pRegistryOptions->save();
  // The password box is excluded from the save above, so this call is what keeps its text.
  ol::secret::store(passwordKey(), QStringLiteral("Ordelune proxy password"), edtProxyPassword->Text());
  updateKeyringNote();
}

void TProxySettings::loadPassword() {
  // An old password is handed to the secret store before the save removes it from the file. Both
  // callers have just loaded the controls, so that save writes back the values it read.
  const QString legacy = pRegistryOptions->readString(kPasswordKey, kAbsent);
  if (legacy != kAbsent) {
    ol::secret::store(passwordKey(), QStringLiteral("Ordelune proxy password"), legacy);
    pRegistryOptions->save(); // drops the key from the file
  }
  // The keyring may answer later (it may ask the user first); what the user
  // has typed by then stays.
  const QString before = edtProxyPassword->Text();
  // The text at the time of asking is compared with the text when the answer arrives. If the box
  // held "" and the user typed "abc" meanwhile, "abc" stays; if it is unchanged, the answer goes
  // in, and no stored password empties the box.
  ol::secret::lookup(passwordKey(), this, [this, before](const std::optional<QString>& found) {
    if (edtProxyPassword->Text() == before) edtProxyPassword->SetText(found.value_or(QString()));
    updateKeyringNote();
  });
}

// A password counts as remembered only while both boxes are checked and the field has text. The
// leading :: selects the free function; without it the name would resolve to this member.
void TProxySettings::updateKeyringNote() {
  ::updateKeyringNote(lblKeyringNote, passwordKey(),
                      chkUseProxyServer->Checked() && chkProxyNeedsAuth->Checked() && !edtProxyPassword->Text().isEmpty());
}

void TProxySettings::checkAccessibility(TObject*) {
  const bool use = chkUseProxyServer->Checked();
  // Authorization depends on the proxy box too: with the proxy off, the user fields are disabled
  // even if the authorization box stays checked.
  const bool auth = use && chkProxyNeedsAuth->Checked();
  for (TControl* c : std::initializer_list<TControl*>{edtProxyAddr, edtProxyPort, chkProxyNeedsAuth, labPort, labAddr})
    c->SetEnabled(use);
  for (TControl* c : std::initializer_list<TControl*>{edtProxyUser, edtProxyPassword, labPassword, labUser})
    c->SetEnabled(auth);
  updateKeyringNote();
}

void TProxySettings::lblAutoDetectClick(TObject*) {
  INTERNET_PER_CONN_OPTIONW options[5];
  options[0].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
  options[1].dwOption = INTERNET_PER_CONN_AUTODISCOVERY_FLAGS;
  options[2].dwOption = INTERNET_PER_CONN_FLAGS;
  options[3].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  options[4].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  INTERNET_PER_CONN_OPTION_LISTW list;
  list.dwOptionCount = 5;
  list.pOptions = options;
  DWORD size = sizeof(list);
  // A failed query leaves every control as it was.
  if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) return;
  chkUseProxyServer->SetChecked((options[2].dwValue & PROXY_TYPE_PROXY) != 0);
  const QString& server = options[4].pszValue;
  if (chkUseProxyServer->Checked() && !server.isEmpty()) {
    // Splits at the first colon: "proxy:8080" gives "proxy" and "8080", the port text being cut at
    // 20 characters. Without a colon both fields keep their contents.
    const int colon = static_cast<int>(server.indexOf(QLatin1Char(':')));
    if (colon >= 0) {
      edtProxyAddr->SetText(server.left(colon));
      edtProxyPort->SetText(server.mid(colon + 1, 20));
    }
  }
}

_TProxyOptions TProxySettings::getProxyInfo() const {
  _TProxyOptions options;
  options.bUseProxy = chkUseProxyServer->Checked();
  // The colon is added even when both fields are empty, giving ":", so bUseProxy and not an empty
  // address tells whether a proxy is wanted.
  options.strAddress = edtProxyAddr->Text() + QLatin1Char(':') + edtProxyPort->Text();
  options.bNeedsAuth = chkProxyNeedsAuth->Checked();
  options.strUser = edtProxyUser->Text();
  options.strPassword = edtProxyPassword->Text();
  return options;
}
