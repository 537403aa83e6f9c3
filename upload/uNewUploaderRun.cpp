// The upload run: image preparation, the drivers of the hosting services
// over their common frame, the error report, and the presentation of the
// links that came back.
#include "annotation/uGraphUtils.h"
#include "base/uFormOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "net/uInternetStatusForm.h"
#include "net/uProxySettingsForm.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/VirtualKeys.h"
#include "upload/uImagePropertiesForm.h"
#include "upload/uNewUploader.h"
#include "upload/uPreviewLinksForm.h"

#include <QPointer>

namespace {

// Drivers read the proxy when they make a client, so settings changed from the error box apply
// from the next run on. While no proxy settings form exists, default options stand in.
_TProxyOptions currentProxy() { return _ProxySettings ? _ProxySettings->getProxyInfo() : _TProxyOptions{}; }

// A control that cannot be found counts as unchecked, so a caller has to choose its option's sense
// with that in mind: without "chkHidePreviewLinks" the links dialog is shown.
bool optionChecked(const QString& name) {
  QWidget* control = TRegistryOptions::findControl(name, liveOptionsForm());
  return control && TRegistryOptions::getControlValue(control) != 0;
}

// Until the service clients are part of the program, a service without a
// client reports that instead of uploading.
const QString kNoClient = QStringLiteral("The service is not available in this version");

} // namespace

// Prefers the editor the page itself belongs to and falls back on the global one; with neither the
// name is empty.
QString TUploadForm::pageName(TEditForm* page) const {
  TMainEditor* editor = page && page->pMainEditor ? page->pMainEditor : _pMainEditor;
  return editor ? editor->getEditFormName(page) : QString();
}

// ---------------------------------------------------------------- the run

void TUploadForm::btnUploadClick(TObject*) {
  // The transport's status popup lets events run while a request goes out:
  // the dialog takes no clicks, and no second run starts, until this ends.
  if (bUploading) return;
  bUploading = true;
  setEnabled(false);
  // The dialog may be destroyed while events run during the upload. The pointer then turns null,
  // which both the scope below and the check after the switch depend on.
  QPointer<TUploadForm> self(this);
  // Ends the run on whichever way the function is left. It refers to `self`, so it must be
  // declared after it: locals are destroyed in reverse order, and the pointer is still alive when
  // this destructor reads it.
  struct TRunScope {
    QPointer<TUploadForm>& form;
    ~TRunScope() {
      if (!form) return;
      form->bUploading = false;
      form->setEnabled(true);
    }
  } scope{self};

  TUploadedFilesList results;
  switch (nEngine) {
  case engQuillpix: results = uploadToQuillpix(); break;
  case engFlickr: results = uploadToFlickr(); break;
  case engPicasa: results = uploadToPicasa(); break;
  case engImageShack: results = uploadToImageShack(); break;
  case engCustomFTP: results = uploadToFTP(); break;
  case engCustomHTTP: results = uploadToHTTP(); break;
  default: break;
  }
  // `self` is tested before any member is touched. No results leaves the dialog open with its
  // settings for another try, while a partial result goes on: if two of three files got through,
  // their links are still presented.
  if (!self || results.empty()) return;
  SetModalResult(mrOk);
  presentLinks(results);
}

void TUploadForm::presentLinks(const TUploadedFilesList& results) {
  // The high bit tells that the key is down. Holding Shift brings up the links dialog even when
  // the option hides it.
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  if (!optionChecked(QStringLiteral("chkHidePreviewLinks")) || shift) {
    // Created without an owner and shown non-modally, so it is not tied to the upload dialog,
    // which is about to close with mrOk.
    auto* links = new TPreviewLinksForm(nullptr);
    for (const _TUploadedFileDescriptor& result : results) {
      _TPreviewLinkStruct record;
      record.strPageLink = result.strPageLink;
      record.strImageLink = result.strImageLink;
      record.strThumbnailLink = result.strThumbnailLink;
      // Paired by the page the image came from, never by position.
      if (result.nPageIndex >= 0 && result.nPageIndex < static_cast<int>(vEditForms.size())) {
        // The page is rendered afresh and fitted into the preview box less 10 pixels each way. A
        // null bitmap, or a result without a valid page number, still adds its links, just without
        // a thumbnail.
        if (std::unique_ptr<TBitmap> page = vEditForms[static_cast<size_t>(result.nPageIndex)]->renderToBitmap())
          record.pThumbnail = createFittedBitmap(page.get(), links->pbPreview->Width() - 10,
                                                 links->pbPreview->Height() - 10);
      }
      links->addImage(record);
    }
    links->Show();
    return;
  }
  // Opens at most one address per result: the page link if it can be opened, else the image link,
  // else the thumbnail link.
  for (const _TUploadedFileDescriptor& result : results) {
    // A link that is no web address counts as none.
    for (const QString* link : {&result.strPageLink, &result.strImageLink, &result.strThumbnailLink}) {
      if (link->isEmpty() || !isOpenableLink(*link)) continue;
      openUploadLink(*link);
      break;
    }
  }
}

// ---------------------------------------------------------------- image preparation

TFilesInMemoryList TUploadForm::prepareImageFiles() {
  TFilesInMemoryList files;
  // Shared by all calls of this run, so that two pages with the same name get different file
  // names.
  QSet<QString> given;
  for (size_t i = 0; i < vEditForms.size(); ++i) {
    QString name;
    // A page that encodes to nothing is skipped, so a file's position may differ from its page's.
    // With pages 0, 1 and 2 and nothing from page 1, the list holds two files with page numbers 0
    // and 2, which is why each file carries its own number.
    std::unique_ptr<TMemoryStream> stream = encodePage(vEditForms[i], pImageProperties->getImageType(), name, &given);
    if (!stream) continue;
    _TFileInMemoryDescriptor file;
    file.strFileName = name;
    file.pStream = std::move(stream);
    file.nPageIndex = static_cast<int>(i);
    files.push_back(std::move(file));
  }
  return files;
}

// Returns the encoded page rewound to its start, or null when the encoder wrote nothing.
// `fileName` is set in both cases, and its extension follows the format that was really chosen.
std::unique_ptr<TMemoryStream> TUploadForm::encodePage(TEditForm* page, uint8_t imageType, QString& fileName,
                                                       QSet<QString>* given) {
  // The page's name may come from a project file: it names the upload as
  // the local save names a file, never a path on the server, and is cut
  // as that file's name is (two names the cut made equal stay apart).
  const QString name = ol::text::makePlainFileName(pageName(page));
  QString extension;
  const TSize content = page->getContentSize();
  // One properties form serves all pages of a run, so it is told this page's size before its width
  // and height are read below.
  pImageProperties->setOriginalSize(content.cx, content.cy);
  page->resetEditingState();

  // Stays empty when no scaling is needed: with resizing checked and 800 x 600 wanted for a page
  // of 800 x 600, the encoders get no target.
  std::optional<TSize> target;
  const TSize wanted(pImageProperties->spnWidth->Position(), pImageProperties->spnHeight->Position());
  if (pImageProperties->chkResizeImage->Checked() && wanted != content) target = wanted;
  const int quality = pImageProperties->spnJPEGImageQuality->Position();

  // Each call writes into a new stream, so the default case below can hold both encodings and
  // compare them.
  auto png = [&] {
    auto s = std::make_unique<TMemoryStream>();
    page->savePNG(s.get(), target);
    return s;
  };
  auto jpeg = [&] {
    auto s = std::make_unique<TMemoryStream>();
    page->saveJPEG(s.get(), target, quality);
    return s;
  };

  std::unique_ptr<TMemoryStream> kept;
  switch (imageType) {
  case itPNG:
    extension = QStringLiteral(".png");
    kept = png();
    break;
  case itJPEG:
    extension = QStringLiteral(".jpg");
    kept = jpeg();
    break;
  case itGIF: {
    extension = QStringLiteral(".gif");
    kept = std::make_unique<TMemoryStream>();
    page->saveGIF(kept.get(), target);
    break;
  }
  // Any type other than the three above encodes the page both ways and keeps one of them.
  default: {
    // The PNG only when the JPEG is strictly larger; a tie keeps the JPEG.
    std::unique_ptr<TMemoryStream> p = png();
    std::unique_ptr<TMemoryStream> j = jpeg();
    // With a PNG of 40000 bytes and a JPEG of 50000 the PNG is kept. The second test matters when
    // the PNG came out empty: at 0 bytes it would count as the smaller one, and the page would be
    // dropped although its JPEG is good.
    if (j->Size() > p->Size() && p->Size() > 0) {
      extension = QStringLiteral(".png");
      kept = std::move(p);
    } else {
      extension = QStringLiteral(".jpg");
      kept = std::move(j);
    }
    break;
  }
  }
  // The name has to wait until here because the default case settles the extension only after
  // encoding. In a run it joins `given` even if the page is then skipped as empty.
  fileName = given ? ol::text::fitUniqueFileName(name, extension, *given) : ol::text::fitFileName(name, extension);
  if (kept->Size() == 0) return nullptr;
  // Writing left the position at the end; whoever sends the stream reads from the first byte.
  kept->SetPosition(0);
  return kept;
}

// ---------------------------------------------------------------- drivers

TUploadedFilesList TUploadForm::runServiceUpload(TBasicClientSupport& client, TBasicUploadDescriptor& descriptor,
                                                 const QString& serviceName, const QString& errorSuffix) {
  descriptor.vFiles = prepareImageFiles();
  // Noted before the client gets the descriptor, so the pairing below does not depend on what the
  // upload leaves in `vFiles`.
  std::vector<int> pageOfFile;
  for (const _TFileInMemoryDescriptor& f : descriptor.vFiles) pageOfFile.push_back(f.nPageIndex);

  TUploadedFilesList results = client.uploadFiles(descriptor);
  // A page number set by the client is kept. Others are filled in by position: if the files came
  // from pages 0 and 2, the second record gets 2. This needs the client to return such records in
  // the order of the files.
  for (size_t i = 0; i < results.size(); ++i)
    if (results[i].nPageIndex < 0 && i < pageOfFile.size()) results[i].nPageIndex = pageOfFile[i];
  // The counts are compared, not just tested for zero: three files and two links bring up the
  // error box, and the two links are still returned for the caller to present.
  if (results.size() != pageOfFile.size()) {
    QString text = client.strErrorText;
    if (client.nErrorCode > 0) text += errorSuffix;
    reportUploadError(client.nErrorCode, text, serviceName);
  }
  return results;
}

TUploadedFilesList TUploadForm::uploadToQuillpix() {
  const QString service = QStringLiteral("Quillpix");
  std::unique_ptr<TBasicClientSupport> client = serviceClients().makeClient(engQuillpix, currentProxy());
  // Code 0 keeps this text out of the transport handling in reportUploadError, so the box shows
  // "[0]" and the text, with no question about the connection.
  if (!client) {
    reportUploadError(0, kNoClient, service);
    return {};
  }
  TQuillpixUploadDescriptor d;
  d.strTitle = edtQpTitle->Text().trimmed();
  d.strTags = edtQpTags->Text().trimmed();
  // For an anonymous upload the login fields of the descriptor stay at their defaults, even if the
  // edits hold a name and password.
  if (radQpUploadToAccount->Checked()) {
    d.strLogin = edtQpUser->Text().trimmed();
    d.strPassword = edtQpPassword->Text().trimmed();
  }
  d.strDescription = memQpDescription->Text();
  d.bPublic = radQpPublic->Checked();
  d.bHidden = chkQpHideFromGalleries->Checked();
  return runServiceUpload(*client, d, service);
}

TUploadedFilesList TUploadForm::uploadToImageShack() {
  const QString service = QStringLiteral("ImageShack");
  std::unique_ptr<TBasicClientSupport> client = serviceClients().makeClient(engImageShack, currentProxy());
  if (!client) {
    reportUploadError(0, kNoClient, service);
    return {};
  }
  TImageShackUploadDescriptor d;
  // The user and password edits count only while this box is checked; otherwise the descriptor
  // keeps its defaults.
  if (chkImageShackUseLoginCredentials->Checked()) {
    d.strUser = edtImageShackUser->Text();
    d.strPassword = edtImageShackPassword->Text();
  }
  d.bPublic = chkImageShackImagePublic->Checked();
  d.strTags = edtImageShackTags->Text();
  return runServiceUpload(*client, d, service);
}

TUploadedFilesList TUploadForm::uploadToFlickr() {
  const QString service = QStringLiteral("Flickr");
  if (edtFlickrAuthToken->Text().isEmpty()) {
    startFlickrAuthorization();
    // startFlickrAuthorization returns nothing, so the token edit is read again to learn whether
    // authorization succeeded. Still empty means no client is made and no image is prepared.
    if (edtFlickrAuthToken->Text().isEmpty()) {
      reportUploadError(0, QStringLiteral("You should authorize Vornikap first"), service);
      raise();
      activateWindow();
      return {};
    }
  }
  std::unique_ptr<TBasicClientSupport> client = serviceClients().makeClient(engFlickr, currentProxy());
  if (!client) {
    reportUploadError(0, kNoClient, service);
    return {};
  }
  TFlickrUploadDescriptor d;
  d.strTitle = edtFlickrImageTitle->Text();
  d.strTags = edtFlickrImageTags->Text();
  d.strAuthToken = edtFlickrAuthToken->Text();
  d.strDescription = memFlickrDescription->Text();
  d.bIsPublic = radFlickrPublic->Checked();
  d.bIsFriend = chkFlickrFriendsCanSee->Checked();
  d.bIsFamily = chkFlickrFamilyCanSee->Checked();
  d.bHidden = radFlickrPrivate->Checked();
  return runServiceUpload(*client, d, service,
                          QStringLiteral("\r\n\r\nYou may need to re-authorize Vornikap to fix this issue"));
}

TUploadedFilesList TUploadForm::uploadToPicasa() {
  // Only a challenge that was completed goes round again, with a new client and the edits read
  // anew. All other outcomes return.
  for (;;) {
    std::unique_ptr<TGoogleAccountClient> client = serviceClients().makePicasaClient(currentProxy());
    if (!client) {
      reportUploadError(0, kNoClient, QStringLiteral("Picasa"));
      return {};
    }
    // Filled by the login with either of two things: the token when logged in, or the reason when
    // refused.
    QString text;
    const TGoogleLoginResult result = client->login(edtGoogleUsername->Text(), edtGooglePassword->Text(), text);
    switch (result) {
    case glrLoggedIn: {
      // The images are prepared only once the login succeeded.
      TPicasaUploadDescriptor d;
      d.strTitle = edtGoogleImageTitle->Text();
      d.strTags = etdGoogleImageTags->Text();
      d.strAuthToken = text;
      return runServiceUpload(*client, d, QStringLiteral("Picasa"));
    }
    case glrChallenge:
      ShellExecute(this, QStringLiteral("open"), googleUnlockPageUrl(), QString(), QString(), SW_SHOWNORMAL);
      // Any other result counts as the user giving up: the run ends without an error box and the
      // upload dialog stays open.
      if (runGoogleChallenge() == mrOk) continue; // a new client logs in again
      return {};
    case glrRefused:
      reportUploadError(403, QStringLiteral("failed with the following error:\r\n\r\n") + text,
                        QStringLiteral("Google auth"));
      return {};
    default:
      // The client's own number is passed on, so a -1 caused by an unreachable host can still lead
      // to the question about connection settings.
      reportUploadError(client->nErrorCode, client->strErrorText, QStringLiteral("Google auth"));
      return {};
    }
  }
}

// ---------------------------------------------------------------- error report

void TUploadForm::reportUploadError(int32_t errorCode, const QString& errorText, const QString& serviceName) {
  // A negative number is a failure of the transport when the text is its
  // last one: its code tells what happened.
  const TW3Failure transport = lastW3Failure();
  // Both tests are needed. The last transport failure may be unrelated to this error, and the
  // matching text is what ties the two together before its code is used.
  const bool fromTransport = errorCode < 0 && errorText == transport.strText;
  if (fromTransport && transport.nCode == ERROR_INTERNET_OPERATION_CANCELLED) {
    MessageBox(this, QStringLiteral("%1: the upload was cancelled.\r\nNothing more was sent.").arg(serviceName),
               QStringLiteral("Information"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The transport's numbers for a connection time-out and an unresolved
  // host; a time-out of a server that was reached is no connection problem.
  const bool unreachable =
      fromTransport ? transport.nCode == ERROR_INTERNET_NAME_NOT_RESOLVED ||
                          (transport.nCode == ERROR_INTERNET_TIMEOUT && !transport.bServerReached)
                    : errorText.contains(QLatin1String("12002")) || errorText.contains(QLatin1String("12007"));
  // Only -1 asks about the connection. The -2 that the custom targets report for a failed connect
  // goes to the plain error box with the transport's number.
  if (errorCode == -1 && unreachable) {
    const QString text =
        QStringLiteral("The connection to %1 cannot be established\r\nDo you want to check your connection settings?")
            .arg(serviceName);
    // Nothing is retried after the settings close; the user starts the next upload.
    if (MessageBox(this, text, QStringLiteral("Error"), MB_YESNO | MB_ICONERROR) == IDYES && _ProxySettings)
      _ProxySettings->ShowModal();
    return;
  }
  // The transport's code takes the place of the negative one, which uploadErrorMessage would print
  // as 0: a -2 for an unresolved host shows as [12007].
  MessageBox(
      this,
      uploadErrorMessage(fromTransport ? static_cast<int32_t>(transport.nCode) : errorCode, errorText, serviceName),
      QStringLiteral("Error"), MB_OK | MB_ICONERROR);
}

QString textForErrorBox(const QString& text) {
  // What a box of the usual width shows whole on a 768-pixel screen.
  constexpr qsizetype kMaxChars = 2000;
  constexpr int kMaxLines = 20;
  // A box wraps lines only at white space: a longer run gets a line break.
  constexpr qsizetype kMaxRun = 80;
  const QString more = QStringLiteral("...");
  QString shown;
  // Starts at 1 because text without any line break already fills one line.
  int lines = 1;
  qsizetype run = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // Reached only if a further character exists, so exactly 2000 characters are shown whole and
    // 2001 are cut. Line breaks added below do not count towards this limit.
    if (i == kMaxChars) {
      // Never half a character of a surrogate pair.
      if (c.isLowSurrogate()) shown.chop(1);
      return shown + more;
    }
    // The break goes in front of the character that would exceed the run: 200 letters without a
    // space become lines of 80, 80 and 40.
    const bool breakRun = run == kMaxRun && !c.isSpace() && !c.isLowSurrogate();
    // Breaks in the text and added ones count alike. Nineteen of them make 20 lines and pass; the
    // twentieth ends the text with "...".
    if ((c == QLatin1Char('\n') || breakRun) && ++lines > kMaxLines) return shown + more;
    if (breakRun) {
      shown += QLatin1Char('\n');
      run = 0;
    }
    shown += c;
    run = c.isSpace() ? 0 : run + 1;
  }
  return shown;
}

QString uploadErrorMessage(int32_t errorCode, const QString& errorText, const QString& serviceName) {
  // All three values go into one arg call, which replaces the markers in a single pass, so a "%1"
  // inside the server's text stays as it is. Trimming comes before the cut so that blank lines
  // around the text do not use up the 20 lines.
  return QStringLiteral("%1 returned the following error info:\r\n\r\n[%2] - %3")
      .arg(serviceName, QString::number(std::max(errorCode, 0)), textForErrorBox(errorText.trimmed()));
}
