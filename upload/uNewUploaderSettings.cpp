// Export of the page on view to a ".cfg" settings file, and the import of
// such a file dropped on the dialog.
#include "base/uPromptDialog.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "upload/uNewUploader.h"

#include <QFileInfo>

namespace {
// Dropped names are taken up to this length, as the system's drop query
// gives them.
constexpr int kMaxDroppedName = 260;
} // namespace

void TUploadForm::saveSettingsToFile(TObject*) {
  TTabSheet* page = pageOnView();
  if (!page) return;
  if (strExportFileName.isEmpty())
    strExportFileName = edtLastUsedPath->Text() + QStringLiteral("Upload to ") + page->Caption();

  ol::ui::FileDialogRequest request;
  request.kind = ol::ui::FileDialogRequest::Save;
  request.owner = this;
  request.title = QStringLiteral("Save settings to file");
  request.fileName = strExportFileName;
  request.filter = QStringLiteral("Configuration file|*.cfg");
  request.defaultExt = QStringLiteral("cfg");
  request.overwritePrompt = true;
  const ol::ui::FileDialogResult answer = ol::ui::showFileDialog(request);
  if (!answer.accepted || answer.files.isEmpty()) return;
  const QString file = answer.files.first();
  strExportFileName = file;
  edtLastUsedPath->SetText(QFileInfo(file).absolutePath() + QLatin1Char('/'));

  {
    TRegistryOptions store(page, settingsRoot() + QStringLiteral("\\Uploader"), file);
    store.vNotSaved = excludeUnrememberedPasswords();
    // A settings file is made to be handed on: no password, token or
    // account name goes into it, whatever the remember boxes say.
    for (QWidget* w : std::initializer_list<QWidget*>{edtQpPassword, edtGooglePassword, edtImageShackPassword,
                                                      edtFTPPassword, edtFlickrAuthToken, edtFlickrUser})
      store.vNotSaved.push_back(w);
    store.save();
  }
  showPromptDialog(QStringLiteral("Information"),
                   QStringLiteral("The settings were saved to %1\r\n\r\nFor applying these settings, drop this file to "
                                  "the upload form.")
                       .arg(file),
                   MB_OK | MB_ICONINFORMATION, QStringLiteral("chkUploaderMessageStored"), poScreenCenter);
}

void TUploadForm::importSettingsFile(const QStringList& files) {
  raise();
  activateWindow();
  if (files.size() != 1) return;
  const QString name = files.first().left(kMaxDroppedName);
  if (QStringLiteral(".") + QFileInfo(name).suffix().toUpper() != QLatin1String(".CFG")) return;
  if (MessageBox(this, QStringLiteral("Would you like to apply these settings?"), QStringLiteral("Question"),
                 MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  {
    TRegistryOptions store(this, settingsRoot() + QStringLiteral("\\Uploader"), name);
    store.load();
  }
  // The selected target and the page on view stay as they are, and so does
  // the target the dialog remembers.
  edtLastUsedEngine->SetText(QString::number(nEngine));
  // A password an older file held goes to the keyring by the usual rule.
  rememberSecrets();
  checkAccessibility(nullptr);
}
