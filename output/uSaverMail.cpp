// Mail and the external program: the two modes that hand the staged images
// to another program instead of keeping them. The mail goes out as one
// Simple MAPI message (the desktop's mail program opens its compose window);
// the external program starts once per image with an argument vector.
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "base/uMiscUtils.h"
#include "output/uExternalEditorConfig.h"
#include "output/uSaver.h"
#include "platform/mapi/Mapi.h"
#include "platform/shell/Process.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/SysUtils.h"

namespace {

void folderError(QWidget* owner, int number, const QString& folder) {
  MessageBox(owner, QStringLiteral("[%1] Failed to get access to folder \"%2\"").arg(number).arg(folder),
             QStringLiteral("Error"), MB_ICONERROR | MB_TOPMOST);
}

QWidget* option(const char* name) {
  return TRegistryOptions::findControl(QString::fromLatin1(name), liveOptionsForm());
}

} // namespace

bool TSaver::mailImages() {
  const QString asked = getStagingFolder();
  const QString folder = createFolderPath(asked);
  if (folder.isEmpty()) {
    folderError(this, 1, asked);
    return false;
  }
  cleanupFolder(folder, 5);
  QStringList files;
  if (!createImages(folder, files) || files.isEmpty()) return false;
  // A message nobody took is no success, whatever became of the images.
  if (!sendMail(&files)) {
    MessageBox(this,
               QStringLiteral("No mail program could create the message.\r\n"
                              "Please check that a mail program is installed and set as the default one."),
               QStringLiteral("Error"), MB_ICONERROR | MB_TOPMOST);
    return false;
  }
  return true;
}

bool TSaver::sendMail(const QStringList* pFileList) {
  OL_ASSERT(pFileList!=NULL, "uSaver");
  MapiMessage message;
  message.lpszSubject = QByteArrayLiteral("Screenshots");
  MapiRecipDesc to;
  to.ulRecipClass = MAPI_TO;
  to.lpszName = QByteArrayLiteral(" ");
  message.recips.push_back(to);
  for (const QString& file : *pFileList) {
    MapiFileDesc attachment;
    attachment.nPosition = 0xFFFFFFFFu; // not placed in the body
    attachment.lpszPathName = file.toLocal8Bit();
    attachment.lpszFileName = ExtractFileName(file).toLocal8Bit();
    message.files.push_back(attachment);
  }
  return MAPISendMail(0, reinterpret_cast<uintptr_t>(this), message, MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_DIALOG,
                      0) == SUCCESS_SUCCESS;
}

bool TSaver::openInExternalEditor() {
  const QString asked = TRegistryOptions::getControlText(option("edtWorkingFolderPath"));
  const QString folder = createFolderPath(asked);
  if (folder.isEmpty()) {
    folderError(this, 4, asked);
    return false;
  }
  if (TRegistryOptions::getControlValue(option("chkFolderCleanup")))
    cleanupFolder(folder, TRegistryOptions::getControlValue(option("spnFolderCleanupMax")));
  TExternalEditorConfig config(this);
  if (config.ShowModal() != mrOk) return false;
  QStringList files;
  if (!createImages(folder, files) || files.isEmpty()) return false;
  for (const QString& file : files) {
    ol::shell::ProcessRequest request;
    request.program = config.getProgram();
    request.arguments = config.getParameters(file);
    if (!ol::shell::startProcess(request).started)
      MessageBox(this,
                 QStringLiteral("An error occured while starting external editor.\r\n"
                                "Please check whether specified path exists."),
                 QStringLiteral("Error"), MB_ICONINFORMATION | MB_TOPMOST);
  }
  return true;
}
