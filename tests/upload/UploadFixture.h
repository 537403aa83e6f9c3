// What the upload tests share: pages in an editor window (as the page tests
// make them) with the options the upload reads, a recording factory of
// service clients, a recording browser, and the upload dialog.
#pragma once
#include "base/uFormOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/secret/SecretStore.h"
#include "platform/shell/ShellApi.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/editor/PageFixture.h"
#include "tests/support/ScriptedUi.h"
#include "upload/uBasicClientSupport.h"
#include "upload/uNewUploader.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace ol::test {

// What a recording client saw of one upload.
struct TRecordedUpload {
  int8_t nEngine = -1;
  QString strTitle;
  QString strTags;
  QStringList vNames;
  std::vector<QByteArray> vBytes;
  std::vector<int> vPages;
  std::unique_ptr<TBasicUploadDescriptor> pCopy; // the fields of the service's descriptor
};

// A client that records the descriptor it gets and answers as scripted.
class TRecordingClient : public TGoogleAccountClient {
public:
  TRecordingClient(int8_t engine, std::vector<TRecordedUpload>& log)
      : TGoogleAccountClient(_TProxyOptions{}), nEngine(engine), log(log) {}

  TUploadedFilesList uploadFiles(TBasicUploadDescriptor& d) override;
  TGoogleLoginResult login(const QString&, const QString&, QString& text) override {
    ++nLogins;
    text = strLoginText;
    return nLoginResult;
  }

  int8_t nEngine;
  std::vector<TRecordedUpload>& log;
  // The answer: the results (by default one page link per file), the error.
  std::function<TUploadedFilesList(const TBasicUploadDescriptor&)> answer;
  int32_t nAnswerError = 0;
  QString strAnswerError;
  TGoogleLoginResult nLoginResult = glrLoggedIn;
  QString strLoginText = QStringLiteral("token");
  int nLogins = 0;
  std::function<void()> during; // runs inside the upload
};

class TRecordingClients final : public TServiceClients {
public:
  std::unique_ptr<TBasicClientSupport> makeClient(int8_t nEngine, const _TProxyOptions&) override;
  std::unique_ptr<TGoogleAccountClient> makePicasaClient(const _TProxyOptions&) override;
  // Set up each client as it is made.
  std::function<void(TRecordingClient&)> setup;
  std::vector<TRecordedUpload> uploads;
  int nMade = 0;
};

class RecordingBrowser final : public shell::UrlOpener {
public:
  bool openUrl(const QUrl& url) override {
    opened << url.toString();
    return true;
  }
  QStringList opened;
};

class UploadTest : public PageTest {
protected:
  UploadTest();
  ~UploadTest() override;

  // A page of a w x h picture in the editor window under `name`; noisy
  // pictures encode smaller as JPEG, flat ones as PNG.
  TEditForm* addPage(const QString& name, int w, int h, bool noisy = true);
  // A new upload dialog with all pages of the editor window.
  std::unique_ptr<TUploadForm> makeDialog();
  QString settingsText() const;
  // The value of a key in a section (below the settings root) of the file.
  QString stored(const QString& section, const QString& key) const;
  QString secretOf(TUploadForm& form, const QString& editName) const;

  TCheckBox* chkHidePreviewLinks;
  TCheckBox* chkDebugMode;
  TRecordingClients clients;
  RecordingBrowser browser;
};

// The visible controls below `root` that stick out of their parent, and
// the check boxes, radio buttons and labels whose caption does not fit.
QStringList clippedControls(QWidget* root);

// Decoded picture of encoded bytes (null when they are not a picture).
QImage decodePicture(const QByteArray& bytes, QByteArray* format = nullptr);

// One prepared image of a client's upload: `bytes` announced as `name`,
// made from dialog page `page`.
_TFileInMemoryDescriptor memoryFile(const QString& name, const QByteArray& bytes, int page = -1);

} // namespace ol::test
