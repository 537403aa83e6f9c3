// The custom targets of the upload dialog: a user's own FTP server and a
// user's own HTTP endpoint that takes a multipart form, with the field list
// of the HTTP page and its two small dialogs.
//
// Both drivers run synchronously on the user-interface thread inside the
// upload run, each with a transport client of its own for the one run.
#include "base/uFormOptions.h"
#include "net/uInternetStatusForm.h"
#include "net/uXMLTagList.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "upload/uAddPostFieldForm.h"
#include "upload/uNewUploader.h"
#include "upload/uXMLDescriptionForm.h"

namespace {

const QString kAgent = QStringLiteral("Mozilla/4.0 (compatible; )");
const QString kFtpService = QStringLiteral("Custom FTP upload");
const QString kHttpService = QStringLiteral("Custom HTTP upload");

// A client whose debug log follows the options' debug mode, going out
// through the proxy the user set up.
std::unique_ptr<W3Client> makeClient() {
  QWidget* debugMode = TRegistryOptions::findControl(QStringLiteral("chkDebugMode"), liveOptionsForm());
  auto client = std::make_unique<W3Client>(debugMode && TRegistryOptions::getControlValue(debugMode) != 0);
  client->setProxy(_ProxySettings ? _ProxySettings->getProxyInfo() : _TProxyOptions{});
  return client;
}

// An empty text is passed as absent, so the transport sends no login.
QString absentWhenEmpty(const QString& text) { return text.isEmpty() ? QString() : text; }

// A link read from a reply body ends at its text: the line breaks around it
// would otherwise travel into the browser and the links dialog.
QString withoutLineBreaks(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  auto isBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
  while (first < last && isBreak(text[first])) ++first;
  while (last > first && isBreak(text[last - 1])) --last;
  return text.mid(first, last - first);
}

// The server as a link names it: with the port the upload went to, unless
// that is FTP's own or the server's text names its port itself (the port
// field then goes past the authority and is not used).
QString serverOfLink(const QString& server, const QString& address) {
  if (splitUrl(server).bPortGiven) return server;
  const TUrlParts used = splitUrl(address);
  if (!used.bPortGiven || used.nPort == 0 || used.nPort == INTERNET_DEFAULT_FTP_PORT) return server;
  return server + QLatin1Char(':') + QString::number(used.nPort);
}

void showError(QWidget* owner, const QString& text) {
  MessageBox(owner, text, QStringLiteral("Error"), MB_OK | MB_ICONERROR);
}

} // namespace

// ---------------------------------------------------------------- preparing the fields

bool TUploadForm::checkTargetSettings() {
  switch (nEngine) {
  case engCustomFTP: {
    // The corrections go back into the controls: the user sees them and
    // they are stored with the dialog's settings.
    if (!edtFTPServer->Text().left(6).toUpper().startsWith(QLatin1String("FTP://")))
      edtFTPServer->SetText(QStringLiteral("ftp://") + edtFTPServer->Text());
    if (!edtFTPPath->Text().startsWith(QLatin1Char('/'))) edtFTPPath->SetText(QLatin1Char('/') + edtFTPPath->Text());
    if (edtFTPPath->Text().endsWith(QLatin1Char('/'))) edtFTPPath->SetText(edtFTPPath->Text().chopped(1));
    return true;
  }
  case engCustomHTTP:
    if (edtHTTPUploadValueName->Text().trimmed().isEmpty()) {
      showError(this, QStringLiteral("It's required to specify a field name used for sending the image content"));
      edtHTTPUploadValueName->setFocus();
      return false;
    }
    return true;
  default: return true;
  }
}

// ---------------------------------------------------------------- FTP

TUploadedFilesList TUploadForm::uploadToFTP() {
  TUploadedFilesList results;
  checkTargetSettings();
  const QString server = edtFTPServer->Text();
  const QString folder = edtFTPPath->Text();
  const QString user = edtFTPUser->Text();
  const QString password = edtFTPPassword->Text();

  const QString address = QStringLiteral("%1:%2").arg(server, edtFTPPort->Text());
  const QString linkServer = serverOfLink(server, address);

  std::unique_ptr<W3Client> client = makeClient();
  if (!client->connect(address, absentWhenEmpty(user), absentWhenEmpty(password), kAgent, chkFTPPassive->Checked())) {
    reportUploadError(-2, getLastW3Error(), kFtpService);
    return results;
  }

  // The streams of images not sent go with the list.
  TFilesInMemoryList files = prepareImageFiles();
  for (_TFileInMemoryDescriptor& file : files) {
    if (client->ftpPutStream(QStringLiteral("%1/%2").arg(folder, file.strFileName), *file.pStream, false) == 0) {
      if (client->nUnconfirmedBytes > 0 && lastW3Failure().nCode == ERROR_INTERNET_OPERATION_CANCELLED)
        // The user stopped the wait for the server's word on a file it had
        // whole: "nothing more was sent" would hide that it is there.
        MessageBox(this,
                   QStringLiteral("%1: the upload was cancelled while the server was confirming \"%2\".\r\n"
                                  "The whole file (%3 bytes) had reached the server, which may keep it.\r\n"
                                  "Nothing more was sent.")
                       .arg(kFtpService, file.strFileName, QString::number(client->nUnconfirmedBytes)),
                   QStringLiteral("Information"), MB_OK | MB_ICONINFORMATION);
      else
        reportUploadError(-1, getLastW3Error(), kFtpService);
      break;
    }
    const QString name = urlEncode(file.strFileName);
    QString link;
    if (radFTPTemplate->Checked()) {
      link = edtFTPTemplate->Text() + name;
    } else {
      const QString path = QStringLiteral("%1/%2").arg(folder, name);
      // The login goes into the link percent-encoded: an "@", ":" or "/" in
      // it would otherwise break the address.
      if (chkFTPIncludeAuthInfo->Checked() && !user.isEmpty() && !password.isEmpty())
        link = QStringLiteral("ftp://%1:%2@%3%4").arg(urlEncode(user), urlEncode(password), linkServer.mid(6), path);
      else
        link = linkServer + path;
    }
    if (!link.isEmpty()) {
      _TUploadedFileDescriptor record(link);
      record.nPageIndex = file.nPageIndex;
      results.push_back(record);
    }
    file.pStream.reset();
  }
  return results;
}

// ---------------------------------------------------------------- HTTP

TUploadedFilesList TUploadForm::uploadToHTTP() {
  TUploadedFilesList results;
  if (!checkTargetSettings()) return results;

  std::unique_ptr<W3Client> client = makeClient();
  if (!client->connect(edtHTTPURL->Text(), QString(), QString(), kAgent, true)) {
    reportUploadError(-2, getLastW3Error(), kHttpService);
    return results;
  }
  for (int i = 0; i < lvHTTPPostParams->ItemCount(); ++i) {
    const TListItem* row = lvHTTPPostParams->Item(i);
    client->addArgument(row->Caption(), row->SubItems().value(0));
  }
  TFilesInMemoryList files = prepareImageFiles();
  std::vector<int> pageOfFile;
  for (size_t i = 0; i < files.size(); ++i) {
    _TFileInMemoryDescriptor& file = files[i];
    pageOfFile.push_back(file.nPageIndex);
    client->addStreamArgument(QStringLiteral("%1[%2]").arg(edtHTTPUploadValueName->Text(), QString::number(i)),
                              std::move(file.pStream), file.strFileName, MimeTypeOf(file.strFileName));
  }
  if (!client->request(QString(), 2)) {
    reportUploadError(-1, getLastW3Error(), kHttpService);
    return results;
  }

  const int32_t status = client->queryStatusCode();
  // A body that did not come whole is no link, however it begins.
  QString body;
  if (!client->readResponseText(body)) {
    reportUploadError(-1, getLastW3Error(), kHttpService);
    return results;
  }
  // An error page is no link: a status outside 2xx fails the upload.
  if (status < 200 || status > 299) {
    reportUploadError(status, body, kHttpService);
    return results;
  }

  QString link;
  QString serverMessage;
  if (radHTTPRawResponse->Checked()) {
    link = withoutLineBreaks(body);
  } else if (radHTTPNoResponse->Checked()) {
    link = edtHTTPDirectTo->Text();
  } else {
    const TXMLTagList tags(body);
    const QString state = getTagValue(tags, QStringLiteral("status")).toUpper();
    if (state.isEmpty() || state == QLatin1String("OK")) {
      QStringList links;
      findTagValues(tags, links, edtHTTPXMLTag->Text());
      for (const QString& l : links) results.emplace_back(l);
    } else if (state == QLatin1String("ERROR")) {
      serverMessage = getTagValue(tags, QStringLiteral("message"));
    }
  }

  if (!serverMessage.isEmpty())
    showError(this,
              QStringLiteral("The server returned extended error:\r\n\r\n%1").arg(textForErrorBox(serverMessage)));
  else if (results.empty() && link.isEmpty() && !radHTTPNoResponse->Checked())
    showError(
        this,
        QStringLiteral("The URL cannot be obtained from the server's response:\r\n\r\n%1").arg(textForErrorBox(body)));
  if (!link.isEmpty()) results.emplace_back(link);
  // One request carried all images: the links pair with them in order.
  for (size_t i = 0; i < results.size() && i < pageOfFile.size(); ++i) results[i].nPageIndex = pageOfFile[i];
  return results;
}

// ---------------------------------------------------------------- field list and help

void TUploadForm::btnHTTPAddClick(TObject*) {
  auto form = std::make_unique<TPostFieldForm>(this);
  if (form->ShowModal() != mrOk) return;
  TListItem* row = lvHTTPPostParams->AddItem();
  row->SetCaption(form->edtFieldName->Text());
  row->SetSubItems({form->edtFieldValue->Text()});
  lvHTTPPostParams->SetItemIndex(row->Index());
}

void TUploadForm::btnHTTPEditClick(TObject*) {
  TListItem* row = lvHTTPPostParams->Selected();
  if (!row) return;
  auto form = std::make_unique<TPostFieldForm>(this);
  form->edtFieldName->SetText(row->Caption());
  form->edtFieldValue->SetText(row->SubItems().value(0));
  form->SetCaption(QStringLiteral("Edit POST field..."));
  if (form->ShowModal() != mrOk || form->edtFieldName->Text().trimmed().isEmpty()) return;
  row->SetCaption(form->edtFieldName->Text());
  row->SetSubItems({form->edtFieldValue->Text()});
}

void TUploadForm::btnHTTPDeleteClick(TObject* sender) {
  if (!lvHTTPPostParams->Selected()) return;
  for (QTreeWidgetItem* row : lvHTTPPostParams->selectedItems()) delete row;
  lvHTTPPostParams->SetItemIndex(lvHTTPPostParams->ItemCount() - 1);
  checkAccessibility(sender);
}

void TUploadForm::showXMLInfo(TObject*) {
  auto form = std::make_unique<TXMLFieldsInfo>(this);
  form->ShowModal();
}
