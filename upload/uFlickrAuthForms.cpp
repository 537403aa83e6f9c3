// The Flickr authorisation dialogs, and the upload dialog's start of the
// authorisation.
#include "upload/uFlickrAuthForms.h"

#include "base/uSelfFreeingWindows.h"
#include "base/uVornikapOptions.h"
#include "editor/uMainEditor.h"
#include "net/uProxySettingsForm.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "upload/uFlickrSupport.h"
#include "upload/uNewUploader.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QUrl>

namespace {

const QString kCaption = QStringLiteral("Flickr Authorization");
const QString kService = QStringLiteral("Flickr");

// A label in `family` at a pixel height, bold or not.
TLabel* fontLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top,
                  const QString& family, int pixels, bool bold) {
  // The label starts with no text and gets its caption after the font, so the caption is never
  // laid out in the default font.
  TLabel* l = makeLabel(parent, name, QString(), left, top);
  QFont f(family);
  f.setPixelSize(pixels);
  f.setBold(bold);
  l->setFont(f);
  l->SetCaption(caption);
  return l;
}

// The fonts standing in for the design's may be wider: the label wraps
// within the room the design gives it, keeping its own line breaks.
void wrapIn(TLabel* label, int width, int height) {
  label->SetWordWrap(true);
  // Automatic sizing goes off before the bounds are set; otherwise the label could shrink or grow
  // to its text again and lose the given room.
  label->SetAutoSize(false);
  label->SetBounds(label->Left(), label->Top(), width, height);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TButton* button(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width) {
  auto* b = makeControl<TButton>(parent, name, left, top, width, 25);
  b->SetCaption(caption);
  return b;
}

// A short-lived proxy dialog's record: its creation loads the stored settings.
_TProxyOptions storedProxy(QWidget* owner) {
  // The record is returned by value, so it outlives the dialog, which is destroyed when this
  // function returns.
  TProxySettings proxy(owner);
  return proxy.getProxyInfo();
}

// Key, secret and stored proxy are read again on each call, so the frob request and the later
// token request each use the settings of their own moment.
std::unique_ptr<TFlickrSupport> makeClient(QWidget* owner) {
  const TFlickrSettings s = flickrSettings();
  return std::make_unique<TFlickrSupport>(s.strApiKey, s.strSharedSecret, storedProxy(owner));
}

// Clears a flag when the scope ends, however it ends.
struct TFlagScope {
  explicit TFlagScope(bool& f) : flag(f) { flag = true; }
  ~TFlagScope() { flag = false; }
  bool& flag;
};

} // namespace

// ---------------------------------------------------------------- explanation

TFlickrPreAuthForm::TFlickrPreAuthForm(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("FlickrPreAuthForm"));
  SetCaption(kCaption);
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  setFixedSize(432, 259);

  Label1 = fontLabel(this, QStringLiteral("Label1"),
                     QStringLiteral("Vornikap requires your authorization before it can \r\nupload images on Flickr."),
                     16, 16, QStringLiteral("Arial"), 16, true);
  Label10 = fontLabel(this, QStringLiteral("Label10"),
                      QStringLiteral("Autorizing is a simple process which take place in your web browser. \r\n"
                                     "When you're finished, return to Vornikap to complete authorization \r\n"
                                     "and begin uploading images on Flickr."),
                      16, 62, QStringLiteral("Tahoma"), 13, false);
  // From top 62 a height of 84 ends at 146, just above Label2 at 152. A longer text needs both
  // numbers changed.
  wrapIn(Label10, 400, 84);
  Label10->setStyleSheet(QStringLiteral("color: black"));
  Label2 = makeLabel(
      this, QStringLiteral("Label2"),
      QStringLiteral("If you're using proxy, don't forget to configure it before the authorization starts."), 16, 152);
  wrapIn(Label2, 400, 32);
  Label2->setStyleSheet(QStringLiteral("color: #808080"));
  lblConfigureProxy = makeLabel(this, QStringLiteral("lblConfigureProxy"), QString(), 16, 188);
  QFont link = lblConfigureProxy->font();
  link.setUnderline(true);
  lblConfigureProxy->setFont(link);
  lblConfigureProxy->setStyleSheet(QStringLiteral("color: blue"));
  lblConfigureProxy->setCursor(Qt::PointingHandCursor);
  lblConfigureProxy->SetHint(QStringLiteral("Click to configure proxy settings"));
  lblConfigureProxy->SetCaption(QStringLiteral("Configure proxy"));
  lblConfigureProxy->OnClick = [this](TObject* s) { lblConfigureProxyClick(s); };

  Button2 = button(this, QStringLiteral("Button2"), QStringLiteral("Start Authorization"), 200, 220, 130);
  Button2->SetDefault(true);
  // startFlickrAuthorization goes on only with this result; any other one leaves the upload dialog
  // as it was.
  Button2->SetModalResult(mrOk);
  Button1 = button(this, QStringLiteral("Button1"), QStringLiteral("Cancel"), 340, 220, 80);
  Button1->SetModalResult(mrCancel);

  OnShow = [this](TObject*) { setWindowIcon(smallDialogIcon()); };
}

// Leaves this dialog open and its result untouched, so the user can change the proxy and then
// start. The stored settings are read later, when the completion dialog makes its client. Without
// the shared proxy dialog a click does nothing.
void TFlickrPreAuthForm::lblConfigureProxyClick(TObject*) {
  if (_ProxySettings) _ProxySettings->ShowModal();
}

// Button1 is not marked as the cancel button, so plain Escape is turned into mrCancel here. With a
// modifier held, the key goes to the base class.
void TFlickrPreAuthForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    SetModalResult(mrCancel);
    return;
  }
  TForm::keyPressEvent(event);
}

// ---------------------------------------------------------------- completion

TFlickrCompleteAuthForm::TFlickrCompleteAuthForm(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("FlickrCompleteAuthForm"));
  // The dialog is created with new and has no owner; an accepted close is what deletes it.
  setAttribute(Qt::WA_DeleteOnClose);
  SetCaption(kCaption);
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  setFixedSize(428, 237);

  // Keeps only the host name of the configured address, without scheme or path. An address written
  // without a scheme has no host for QUrl, and the label then falls back to the general wording.
  const QString site = QUrl(flickrSettings().strWebHost).host();
  Label1 = fontLabel(this, QStringLiteral("Label1"),
                     QStringLiteral("Please return to this window after you have finished \r\n"
                                    "the authorization process on %1.")
                         .arg(site.isEmpty() ? QStringLiteral("Flickr's web site") : site),
                     16, 16, QStringLiteral("Arial"), 16, true);
  Label2 = fontLabel(this, QStringLiteral("Label2"),
                     QStringLiteral("Once you've done, click the 'Complete Authorization' button \r\n"
                                    "below and you can begin uploading images to Flickr."),
                     16, 76, QStringLiteral("Tahoma"), 13, false);
  Label3 = makeLabel(this, QStringLiteral("Label3"),
                     QStringLiteral("(You can revoke this program's authorization at any time in your account \r\n"
                                    "page in Flickr.)"),
                     16, 124);
  wrapIn(Label3, 396, 60);
  btnCompleteAuth =
      button(this, QStringLiteral("btnCompleteAuth"), QStringLiteral("Complete Authorization"), 170, 198, 150);
  btnCompleteAuth->SetDefault(true);
  // The buttons act through click handlers and not through modal results, because this dialog is
  // opened with Show and has no modal loop to end.
  btnCompleteAuth->OnClick = [this](TObject* s) { btnCompleteAuthClick(s); };
  btnCancelAuth = button(this, QStringLiteral("btnCancelAuth"), QStringLiteral("Cancel"), 330, 198, 82);
  btnCancelAuth->OnClick = [this](TObject* s) { btnCancelAuthClick(s); };

  tmrDoWork = new TTimer(this);
  tmrDoWork->setObjectName(QStringLiteral("tmrDoWork"));
  // The frob is fetched from a timer and not from the constructor, which leaves 100 ms for the
  // dialog to be shown and given its pUploadForm. The first tick turns the timer off, so it works
  // as a single shot.
  tmrDoWork->SetInterval(100);
  tmrDoWork->SetOnTimer([this](TObject* s) { tmrDoWorkTimer(s); });

  OnShow = [this](TObject* s) { FormShow(s); };
  // Ownerless: the program's shut-down closes it if the user has not.
  trackSelfFreeingWindow(this);
}

TFlickrCompleteAuthForm::~TFlickrCompleteAuthForm() {
  // closeEvent alone sets bClosed. When it is set, the upload dialog has already been handed on
  // and the editor enabled, so doing either again here would delete a dialog that may be in use.
  if (bClosed) return;
  // Gone without its close (the program's shut-down): the upload dialog it
  // kept goes with it, and nothing is shown again.
  delete pUploadForm.data();
  if (_pMainEditor) _pMainEditor->setEnabled(true);
}

void TFlickrCompleteAuthForm::FormShow(TObject*) {
  // The bottom-right corner of the primary screen, frame included (known
  // once the window exists).
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // The whole screen counts, taskbar included. On a 1920 by 1080 screen at the origin, a window
    // of 434 by 266 goes to 1486, 814.
    const QRect r = screen->geometry();
    move(r.x() + r.width() - Width(), r.y() + r.height() - Height());
  }
  setWindowIcon(smallDialogIcon());
  // The dialog is not modal, so the editor is blocked by hand. Each way out must enable it again:
  // closeEvent does so, or the destructor when there was no close.
  if (_pMainEditor) _pMainEditor->setEnabled(false);
}

// Uses the upload dialog's own report while that dialog exists, otherwise a message box here with
// the same kind of text. The user may close this dialog during the report, so callers test their
// guarded pointer before touching it again.
void TFlickrCompleteAuthForm::reportError(int32_t errorCode, const QString& errorText) {
  if (pUploadForm)
    pUploadForm->reportUploadError(errorCode, errorText, kService);
  else
    MessageBox(this, uploadErrorMessage(errorCode, errorText, kService), QStringLiteral("Error"), MB_OK | MB_ICONERROR);
}

void TFlickrCompleteAuthForm::tmrDoWorkTimer(TObject*) {
  // Stopped before the request, since events run during it and another tick would come in while
  // the first is still working.
  tmrDoWork->SetEnabled(false);
  if (bClosed || bWorking) return;
  QPointer<TFlickrCompleteAuthForm> self(this);
  // Declared outside the inner block because its error fields are read after bWorking has been
  // cleared.
  std::unique_ptr<TFlickrSupport> client;
  QString frob;
  {
    TFlagScope working(bWorking);
    client = makeClient(this);
    frob = client->getFrob();
  }
  // The request lets events run: the user may have closed the dialog.
  if (!self || bClosed) return;
  // Kept for btnCompleteAuthClick: the token must be asked for with the same frob the user
  // approved in the browser.
  strFrob = frob;
  if (strFrob.isEmpty()) {
    reportError(client->nErrorCode, client->strErrorText);
    if (self) close();
    return;
  }
  // getAuthURL only builds and signs text, without a network request, so bWorking need not be set
  // here.
  ShellExecute(this, QStringLiteral("open"), client->getAuthURL(strFrob), QString(), QString(), SW_SHOWNORMAL);
}

void TFlickrCompleteAuthForm::btnCompleteAuthClick(TObject*) {
  // bWorking covers the frob request as well as the token request, so a click during either is
  // dropped, not queued.
  if (bClosed || bWorking) return;
  QPointer<TFlickrCompleteAuthForm> self(this);
  std::unique_ptr<TFlickrSupport> client;
  QString token, user;
  bool ok = false;
  {
    TFlagScope working(bWorking);
    client = makeClient(this);
    ok = client->getToken(strFrob, token, user);
  }
  if (!self || bClosed) return;
  if (ok) {
    // The upload dialog is still hidden; its edits are filled before the close below shows it
    // again, so it comes back with the new token and user name.
    if (pUploadForm) {
      pUploadForm->edtFlickrAuthToken->SetText(token);
      pUploadForm->edtFlickrUser->SetText(user);
    }
    MessageBox(this, QStringLiteral("You've successfully authorized Vornikap on Flickr."),
               QStringLiteral("Information"), MB_OK | MB_ICONINFORMATION);
  } else {
    reportError(client->nErrorCode, client->strErrorText);
  }
  // Success and failure both end the dialog. After a failure the user starts again from the upload
  // dialog, with a new frob.
  if (self) close();
}

// Cancelling takes the same path as finishing: closeEvent brings the upload dialog back, with its
// token and user edits untouched.
void TFlickrCompleteAuthForm::btnCancelAuthClick(TObject*) { close(); }

void TFlickrCompleteAuthForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    close();
    return;
  }
  TForm::keyPressEvent(event);
}

void TFlickrCompleteAuthForm::closeEvent(QCloseEvent* event) {
  event->accept();
  // A second close can arrive while the upload dialog's modal loop below is running. It stops
  // here, so the upload dialog is shown only once.
  if (bClosed) return;
  bClosed = true;
  tmrDoWork->SetEnabled(false);
  // From here the upload dialog, once shown, is the window the shut-down
  // must close; this one is freed when its close is done.
  untrackSelfFreeingWindow(this);
  hide();
  if (_pMainEditor) _pMainEditor->setEnabled(true);
  // Lets the hiding and the enabled editor take effect before the upload dialog's modal loop
  // starts.
  QCoreApplication::processEvents();
  // A guarded local copy, so that the test after the modal loop depends neither on a deleted
  // upload dialog nor on a member of this one.
  QPointer<TUploadForm> form = pUploadForm;
  if (!form) return;
  // Gives back what startFlickrAuthorization took away: from now on the upload dialog may free
  // itself when its window is closed.
  form->bFreeOnClose = true;
  trackSelfFreeingWindow(form);
  // This loop runs inside closeEvent, so the close of the completion dialog is not finished until
  // the upload dialog has ended.
  form->ShowModal();
  // A modal loop that ended by its result never closed the window, so it
  // frees itself here.
  if (form) form->deleteLater();
}

// ---------------------------------------------------------------- upload dialog

void TUploadForm::startFlickrAuthorization() {
  {
    // The block destroys the explanation before the completion dialog is created. Leaving by the
    // early return keeps the upload dialog in its modal loop, with nothing changed.
    TFlickrPreAuthForm explanation(nullptr);
    if (explanation.ShowModal() != mrOk) return;
  }
  auto* completion = new TFlickrCompleteAuthForm(nullptr);
  // Cleared before the modal loop is told to end, because the upload dialog must survive hidden
  // until the completion dialog shows it again.
  bFreeOnClose = false;
  SetModalResult(4);
  completion->Show();
  completion->pUploadForm = this;
}
