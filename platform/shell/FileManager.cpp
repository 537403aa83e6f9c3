#include "platform/shell/FileManager.h"

#include "platform/shell/Process.h"

#include <QFileInfo>
#include <QUrl>

namespace ol::shell {
namespace {
// xdg-open ends at once when nothing on the desktop opens folders; a file
// manager it runs itself may stay. What it has not said by then is no failure.
constexpr int kOpenerWatchMs = 3000;
} // namespace

bool showFileInFolder(const QString& file) {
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
  // The answer tells whether a file manager took the call.
  select.wait = true;
  const ProcessResult shown = startProcess(select);
  if (shown.started && shown.exitCode == 0) return true;

  ProcessRequest open;
  open.program = QStringLiteral("xdg-open");
  open.arguments = {QFileInfo(file).absolutePath()};
  open.hidden = true;
  open.watchMs = kOpenerWatchMs;
  return startedWell(startProcess(open));
}

} // namespace ol::shell
