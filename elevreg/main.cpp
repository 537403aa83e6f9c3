// Registers or unregisters the browser add-in through our regsvr32 host.
// The one argument is regsvr32's whole parameter text with "*" standing for
// each double quote, so that it travels as a single argument. The outcome is
// read from the registry by the caller; this program always exits with 0.
//
// regsvr32 is looked up beside this program first, then on the absolute
// entries of PATH, never in the caller's folder.
#include "platform/shell/Process.h"
#include "platform/win32/CodePage.h"

int main(int argc, char** argv) {
  if (argc < 2) return 0;
  QString parameters = ol::text::decodeAnsi(argv[1]);
  parameters.replace(QLatin1Char('*'), QLatin1Char('"'));

  ol::shell::ProcessRequest request;
  request.program = ol::shell::findProgram(QStringLiteral("regsvr32"), {ol::shell::executableFolder()});
  if (request.program.isEmpty()) return 0;
  request.arguments = ol::shell::splitWindowsCommandLine(parameters);
  request.hidden = true;
  request.wait = true;
  ol::shell::startProcess(request);
  return 0;
}
