// Mail and the external program: the two modes that hand the staged images
// to another program instead of keeping them. The mail goes out as one
// Simple MAPI message (the desktop's mail program opens its compose window);
// the external program starts once per image with an argument vector. The
// folder of saved files shown in the file manager is such a hand-over too.
// All return once the programs are started: the desktop's helpers tell a
// failure only by how they end, seconds later on a busy desktop, and the
// editor must not be held that long, so a failure is told when it comes,
// and the word of success waits for them.
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "base/uMiscUtils.h"
#include "output/uExternalEditorConfig.h"
#include "output/uSaver.h"
#include "platform/mapi/Mapi.h"
#include "platform/shell/FileManager.h"
#include "platform/shell/Process.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/SysUtils.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>

struct TSaver::THandOver {
  int nPending = 0;
  bool bFailed = false;
  QElapsedTimer since; // from the first start
  std::function<void(bool)> then;

  void expect() {
    if (!since.isValid()) since.start();
    ++nPending;
  }
  void answered(bool well) {
    --nPending;
    bFailed = bFailed || !well;
    settle(true);
  }
  void settle(bool late) {
    if (nPending > 0 || !then) return;
    const std::function<void(bool)> run = std::move(then);
    then = nullptr;
    if (!bFailed && !(since.isValid() && since.hasExpired(kHandOverAnswerMs))) run(late);
  }
};

namespace {

void folderError(QWidget* owner, int number, const QString& folder) {
  MessageBox(owner, QStringLiteral("[%1] Failed to get access to folder \"%2\"").arg(number).arg(folder),
             QStringLiteral("Error"), MB_ICONERROR | MB_TOPMOST);
}

QWidget* option(const char* name) {
  return TRegistryOptions::findControl(QString::fromLatin1(name), liveOptionsForm());
}

// The window a message that comes late belongs to: the editor while it shows.
QWidget* lateOwner(const QPointer<QWidget>& editor) { return editor && editor->isVisible() ? editor.data() : nullptr; }

void noMailProgram(QWidget* owner) {
  MessageBox(owner,
             QStringLiteral("No mail program could create the message.\r\n"
                            "Please check that a mail program is installed and set as the default one."),
             QStringLiteral("Error"), MB_ICONERROR | MB_TOPMOST);
}

} // namespace

std::shared_ptr<TSaver::THandOver> TSaver::handOver() {
  if (!pHandOver) pHandOver = std::make_shared<THandOver>();
  return pHandOver;
}

void TSaver::whenHandedOver(std::function<void(bool late)> then) {
  const std::shared_ptr<THandOver> answers = handOver();
  answers->then = std::move(then);
  answers->settle(false);
}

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
    noMailProgram(this);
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
  const std::shared_ptr<THandOver> answers = handOver();
  answers->expect();
  const MapiAnswer answered = [answers, editor = QPointer<QWidget>(parentWidget())](uint32_t result) {
    if (result != SUCCESS_SUCCESS) noMailProgram(lateOwner(editor));
    answers->answered(result == SUCCESS_SUCCESS);
  };
  if (MAPISendMail(0, reinterpret_cast<uintptr_t>(this), message, MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_DIALOG, 0,
                   answered) == SUCCESS_SUCCESS)
    return true;
  answers->answered(false);
  return false;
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
  const std::shared_ptr<THandOver> answers = handOver();
  for (const QString& file : files) {
    ol::shell::ProcessRequest request;
    request.program = config.getProgram();
    request.arguments = config.getParameters(file);
    // The desktop's opener (the default program) tells that nothing could
    // open the picture only by how it ends.
    request.onEnd = [answers, editor = QPointer<QWidget>(parentWidget()), program = request.program,
                     file](const ol::shell::ProcessResult& result) {
      const bool well = ol::shell::endedWell(result);
      if (!well)
        MessageBox(lateOwner(editor),
                   QStringLiteral("The external program \"%1\" ended with an error (code %2) while opening\r\n"
                                  "\"%3\".\r\nPlease check the program and its command-line parameters.")
                       .arg(program)
                       .arg(result.exitCode)
                       .arg(file),
                   QStringLiteral("Error"), MB_ICONERROR | MB_TOPMOST);
      answers->answered(well);
    };
    answers->expect();
    if (!ol::shell::startProcess(request).started) {
      answers->answered(false);
      MessageBox(this,
                 QStringLiteral("An error occured while starting external editor.\r\n"
                                "Please check whether specified path exists."),
                 QStringLiteral("Error"), MB_ICONINFORMATION | MB_TOPMOST);
    }
  }
  return true;
}

void TSaver::openFolderWithFile(const QString& file) {
  const QFileInfo info(file);
  const std::shared_ptr<THandOver> answers = handOver();
  answers->expect();
  const auto ended = [answers, folder = info.absolutePath()](bool shown) {
    if (!shown)
      MessageBox(
          nullptr,
          QStringLiteral("Failed to open folder \"%1\".\r\nPlease check that a file manager is installed.").arg(folder),
          QStringLiteral("Error"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    answers->answered(shown);
  };
  if (!ol::shell::showFileInFolder(info.absoluteFilePath(), ended)) ended(false);
}
