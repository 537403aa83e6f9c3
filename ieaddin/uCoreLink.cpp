#include "ieaddin/uCoreLink.h"

#include "ieaddin/uAddinModule.h"
#include "ieaddin/uHelperWindow.h"
#include "ieaddin/uSettingsStore.h"
#include "platform/shell/Process.h"
#include "platform/ui/Seams.h"
#include "platform/win32/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cfenv>
#include <dlfcn.h>
#include <string>

namespace {

const QString kInstaller = QStringLiteral("vornikap-install.exe");

void* hCore = nullptr;
_TCoreInterface gInterface{};
CoreLink* pCurrent = nullptr;

// A host buffer of "downloadUpdate" as text: up to its first zero.
QString bufferText(const char16_t* buffer) {
  qsizetype n = 0;
  while (n < kHostPathChars && buffer[n])
    ++n;
  return QString::fromUtf16(buffer, n);
}

} // namespace

CoreLink::CoreLink(HelperWindow* helper) : pHelper(helper) { load(); }

CoreLink::~CoreLink() { unload(); }

bool CoreLink::load() {
  const QString corePath = corePathFor(addinModulePath());
  if (!bLoaded) bLoaded = loadLibrary(corePath);
  if (bLoaded) pCurrent = this;
  return bLoaded;
}

bool CoreLink::loadLibrary(const QString& path) {
  gInterface = _TCoreInterface{};
  gInterface.nVersion = CORE_INTERFACE_VERSION;

  // The core's start-up may change the floating-point environment; the
  // browser keeps its own.
  fenv_t saved;
  fegetenv(&saved);
  // Only the core beside the add-in: a bare name would be looked for along
  // the library path, where any library of that name could be found.
  void* handle =
      QDir::isAbsolutePath(path) ? dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  feclearexcept(FE_ALL_EXCEPT);
  fesetenv(&saved);

  if (!handle) {
    MessageBox(nullptr, QStringLiteral("Failed to load Olx.dll.\nPossibly reinstall should help."), path, MB_OK);
    return false;
  }
  using InitFunc = bool (*)(_TCoreInterface*, uint32_t);
  auto init = reinterpret_cast<InitFunc>(dlsym(handle, "_initLibrary"));
  if (!init || !init(&gInterface, sizeof(gInterface))) {
    MessageBox(nullptr, QStringLiteral("Error locating Functions in Olx.dll"), QStringLiteral("Library not loaded"),
               MB_OK);
    // Nothing of it is bound: it goes at once.
    dlclose(handle);
    gInterface = _TCoreInterface{};
    return false;
  }
  hCore = handle;
  THostCallback callback = hostCallback;
  gInterface.pfnSetHost(&callback);
  return true;
}

void CoreLink::unload() {
  if (!bLoaded) return;
  bLoaded = false;
  if (pCurrent == this) pCurrent = nullptr;
  if (gInterface.pfnShutdown) gInterface.pfnShutdown();
  gInterface = _TCoreInterface{};
  if (hCore) dlclose(hCore);
  hCore = nullptr;
}

bool CoreLink::execute(const char16_t* command, uintptr_t a1, uintptr_t a2, uintptr_t a3) {
  if (!bLoaded || !gInterface.pfnExecute) return false;
  return gInterface.pfnExecute(command, a1, a2, a3);
}

HDC CoreLink::getBitmapDC(int width, int height) {
  HDC result = nullptr;
  execute(u"getBitmapDC", reinterpret_cast<uintptr_t>(&result), static_cast<uintptr_t>(width),
          static_cast<uintptr_t>(height));
  return result;
}

void CoreLink::deliverCapture(bool visibleOnly, BSTR url, BSTR title, int action) {
  if (!bLoaded) return;
  QString version;
  if (!getAddinVersion(version)) version = QStringLiteral("unknown");
  const std::u16string wide = ol::text::toWide(version);
  execute(u"setAddonVersion", reinterpret_cast<uintptr_t>(wide.c_str()));
  if (bLoaded && gInterface.pfnDeliverCapture) gInterface.pfnDeliverCapture(visibleOnly ? 1 : 0, url, title, action);
}

bool CoreLink::captureBrowser(BSTR url, BSTR title, int action) {
  const std::u16string code = ol::text::toWide(QStringLiteral("%1:-").arg(action));
  return execute(u"captureBrowser", reinterpret_cast<uintptr_t>(code.c_str()), reinterpret_cast<uintptr_t>(url),
                 reinterpret_cast<uintptr_t>(title));
}

bool CoreLink::showCaptureOptions() { return execute(u"ieCaptureOptions"); }
bool CoreLink::openSettings() { return execute(u"openSettings"); }
bool CoreLink::resumeEditing() { return execute(u"resumeEditing"); }
void CoreLink::openFile() { execute(u"openFile"); }
void CoreLink::openFromClipboard() { execute(u"openFromClipboard"); }

bool CoreLink::isUpdateAvailable(bool silent, const QString& version) {
  if (!bLoaded) return false;
  const std::u16string wide = ol::text::toWide(version);
  return execute(u"isUpdateAvailable", reinterpret_cast<uintptr_t>(wide.c_str()),
                 reinterpret_cast<uintptr_t>(silent ? u"silent" : u"ask"));
}

bool CoreLink::installUpdate(bool silent) {
  QString version;
  if (!getAddinVersion(version)) return false;
  if (!isUpdateAvailable(silent, version)) return false;

  // Two zeroed buffers of 260 wide characters each, handed over by the
  // addresses of variables that hold them.
  char16_t folderBuffer[kHostPathChars] = {};
  char16_t versionBuffer[kHostPathChars] = {};
  char16_t* folderCell = folderBuffer;
  char16_t* versionCell = versionBuffer;
  if (!execute(u"downloadUpdate", reinterpret_cast<uintptr_t>(&folderCell), reinterpret_cast<uintptr_t>(&versionCell)))
    return false;

  const QString addinFolder = folderOfModule(addinModulePath());
  const QString packageFolder = bufferText(folderBuffer);
  const QString newVersion = bufferText(versionBuffer);
  // The core answers true only for a package whose signature it checked and
  // that it unpacked into a folder of its own. The installer is started from
  // that folder by its full path, never looked up by name.
  if (!QDir::isAbsolutePath(packageFolder)) return false;
  const QString installer = QDir(packageFolder).filePath(kInstaller);
  if (!QFileInfo(installer).isFile()) return false;

  ol::shell::ProcessRequest request;
  request.program = installer;
  request.arguments = {QStringLiteral("install"), addinFolder, newVersion};
  request.workingDir = packageFolder;
  request.hidden = true;
  request.wait = true;
  const ol::shell::ProcessResult result = ol::shell::startProcess(request);
  const bool ok = result.started && result.exitCode == 0;
  if (ok) SettingsStore::writeDword(SettingsStore::kIE, QStringLiteral("isUpdated"), 1);
  return ok;
}

void hostCallback(const char* command, const char16_t* argument) {
  if (!pCurrent || !pCurrent->pHelper || !command) return;
  try {
    pCurrent->pHelper->onCoreCallback(command, argument);
  } catch (...) {
    // Nothing may travel back into the core.
  }
}
