// Loads a server library and calls its registration entry point:
// DllRegisterServer, or DllUnregisterServer with "/u". "/s" keeps it silent;
// otherwise the outcome is shown in a message box. Exit code 0 on success.
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/WinTypes.h"

#include <QFile>

#include <dlfcn.h>

namespace {
// The process exit codes: main passes each outcome through report, which returns the code it was
// given, so a calling script can tell a module that did not load (3) from one whose registration
// failed (5).
enum ExitCode { Ok = 0, BadArguments = 1, LoadFailed = 3, NoEntryPoint = 4, RegistrationFailed = 5 };

// Only a run that is not silent creates the application object, which the message box needs; with
// "/s" the code is returned without it.
int report(bool silent, int code, const QString& text) {
  if (!silent) {
    ol::vcl::ensureApplication();
    MessageBox(nullptr, text, QStringLiteral("regsvr32"),
               MB_OK | (code == Ok ? MB_ICONINFORMATION : MB_ICONERROR));
  }
  return code;
}
} // namespace

int main(int argc, char** argv) {
  bool silent = false;
  bool unregister = false;
  QString module;
  for (int i = 1; i < argc; ++i) {
    const QString arg = ol::text::decodeAnsi(argv[i]);
    // A switch is exactly two characters long, so "/u" is one while "/opt/libX.so" is taken as the
    // module. Other two-character switches are skipped, and only the first module name counts.
    if ((arg.startsWith(QLatin1Char('/')) || arg.startsWith(QLatin1Char('-'))) && arg.size() == 2) {
      const QChar sw = arg[1].toLower();
      if (sw == QLatin1Char('s')) silent = true;
      else if (sw == QLatin1Char('u')) unregister = true;
      continue;
    }
    if (module.isEmpty()) module = arg;
  }
  if (module.isEmpty())
    return report(silent, BadArguments, QStringLiteral("No module name given.\nUsage: regsvr32 [/u] [/s] module"));

  // RTLD_NOW resolves all the library's functions here, so a missing one is reported with
  // dlerror's text instead of ending the process during registration.
  void* handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    return report(silent, LoadFailed,
                  QStringLiteral("The module \"%1\" failed to load.\n%2").arg(module, QString::fromLocal8Bit(dlerror())));

  const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  using Entry = HRESULT (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(handle, entryName));
  if (!entry)
    return report(silent, NoEntryPoint,
                  QStringLiteral("The module \"%1\" was loaded but the entry point %2 was not found.")
                      .arg(module, QLatin1String(entryName)));

  const HRESULT hr = entry();
  // A failing HRESULT is negative; the cast to uint32_t makes it print as eight hex digits, E_FAIL
  // as 80004005.
  if (FAILED(hr))
    return report(silent, RegistrationFailed,
                  QStringLiteral("The module \"%1\" was loaded but the call to %2 failed with error code 0x%3.")
                      .arg(module, QLatin1String(entryName))
                      .arg(static_cast<uint32_t>(hr), 8, 16, QLatin1Char('0')));
  return report(silent, Ok, QStringLiteral("%1 in %2 succeeded.").arg(QLatin1String(entryName), module));
}
