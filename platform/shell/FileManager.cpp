#include "platform/shell/FileManager.h"

#include "platform/shell/Process.h"

#include <QFileInfo>
#include <QUrl>

namespace ol::shell {
namespace {

// Opens the folder with xdg-open; false when it could not start.
bool openFolder(const QString& file, const std::function<void(bool)>& ended) {
  ProcessRequest open;
  open.program = QStringLiteral("xdg-open");
  open.arguments = {QFileInfo(file).absolutePath()};
  open.hidden = true;
  open.onEnd = [ended](const ProcessResult& result) {
    if (ended) ended(endedWell(result));
  };
  return startProcess(open).started;
}

} // namespace

bool showFileInFolder(const QString& file, std::function<void(bool shown)> ended) {
  ProcessRequest select;
  select.program = QStringLiteral("dbus-send");
  select.arguments = {QStringLiteral("--session"),
                      QStringLiteral("--print-reply"),
                      QStringLiteral("--reply-timeout=5000"),
                      QStringLiteral("--dest=org.freedesktop.FileManager1"),
                      QStringLiteral("/org/freedesktop/FileManager1"),
                      QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                      QStringLiteral("array:string:") + QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded),
                      QStringLiteral("string:")};
  select.hidden = true;
  // The answer tells whether a file manager took the call; without one the
  // folder goes to xdg-open.
  select.onEnd = [file, ended](const ProcessResult& result) {
    if (endedWell(result)) {
      if (ended) ended(true);
      return;
    }
    if (!openFolder(file, ended) && ended) ended(false);
  };
  if (startProcess(select).started) return true;
  return openFolder(file, ended);
}

} // namespace ol::shell
