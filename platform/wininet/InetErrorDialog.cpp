// The library's error dialog: asking for a proxy's credentials.
#include "platform/wininet/InetTransfer.h"

#include "platform/ui/Seams.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <tuple>

namespace {

// Asks the user for proxy credentials after a request was answered with status 407, and tells the
// caller whether to try again. InternetErrorDlg checks the error and the request, then gets the
// modal form shown on the user-interface thread. On OK the entered pair is stored through
// setPreconfiguredProxyCredentials, and configureTransfer picks up the preconfigured pair for
// later non-FTP transfers in preconfigured mode whose connection names no proxy user or password.
class TInetPasswordDialog : public TForm {
public:
  explicit TInetPasswordDialog(QWidget* owner) : TForm(owner) {
    setObjectName(QStringLiteral("InetPasswordDialog"));
    SetCaption(QStringLiteral("Proxy authentication"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    resize(360, 132);
    auto* text = makeControl<TLabel>(this, QStringLiteral("lblText"), 12, 12);
    text->SetCaption(QStringLiteral("The proxy server needs a user name and password."));
    auto* userLabel = makeControl<TLabel>(this, QStringLiteral("lblUser"), 12, 43);
    userLabel->SetCaption(QStringLiteral("User name:"));
    edtUser = makeControl<TEdit>(this, QStringLiteral("edtUser"), 96, 40, 252, 21);
    auto* passwordLabel = makeControl<TLabel>(this, QStringLiteral("lblPassword"), 12, 71);
    passwordLabel->SetCaption(QStringLiteral("Password:"));
    edtPassword = makeControl<TEdit>(this, QStringLiteral("edtPassword"), 96, 68, 252, 21);
    edtPassword->SetPasswordChar(QLatin1Char('*'));
    std::tie(btnOK, btnCancel) = makeOkCancelButtons(this, QStringLiteral("btnOK"), 192, 99);
  }
  TEdit* edtUser;
  TEdit* edtPassword;
  TButton* btnOK;
  TButton* btnCancel;
};

// Any close other than OK leaves the stored credentials as they were.
DWORD askForProxyCredentials(QWidget* parent) {
  TInetPasswordDialog dialog(parent);
  if (dialog.ShowModal() != mrOk) return ERROR_CANCELLED;
  ol::inet::detail::setPreconfiguredProxyCredentials(dialog.edtUser->Text(), dialog.edtPassword->Text());
  return ERROR_INTERNET_FORCE_RETRY;
}

} // namespace

DWORD InternetErrorDlg(QWidget* parent, HINTERNET requestHandle, DWORD error, DWORD, void**) {
  using namespace ol::inet::detail;
  auto request = findAs<Request>(requestHandle, Kind::Request);
  // ERROR_SUCCESS here means that no dialog was shown: a 401 from the target server, for example,
  // ends here.
  if (error != ERROR_INTERNET_INCORRECT_PASSWORD || !request || request->nStatus != 407) return ERROR_SUCCESS;
  // Windows belong to the user-interface thread: a worker waits for it there.
  if (QThread::currentThread() == QCoreApplication::instance()->thread()) return askForProxyCredentials(parent);
  // Stays the answer if the call below cannot be made.
  DWORD result = ERROR_CANCELLED;
  // The blocking call keeps `result` alive while the lambda writes to it; on the user-interface
  // thread itself it would deadlock, hence the check above. The worker's `parent` is not used.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&result] { result = askForProxyCredentials(nullptr); },
      Qt::BlockingQueuedConnection);
  return result;
}
