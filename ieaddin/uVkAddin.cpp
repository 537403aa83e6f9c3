#include "ieaddin/uVkAddin.h"

#include "ieaddin/uAddinModule.h"
#include "ieaddin/uBandToolbar.h"
#include "ieaddin/uHelperWindow.h"
#include "ieaddin/uQuorvBand.h"
#include "ieaddin/uSettingsStore.h"
#include "platform/com/WebBrowser.h"
#include "platform/shell/Process.h"
#include "platform/ui/Seams.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Registry.h"

#include <QCoreApplication>
#include <atomic>

const QString kQuorvBandClsid = QStringLiteral("{3B7F21C4-5E90-4a6d-8C13-F04A92D6B7E5}");
const QString kQuorvBandTypeLib = QStringLiteral("{5F08D3B9-C27A-4E61-9D48-A3E75B1C06F2}");

namespace {

const QString kToolbarKey = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Toolbar");

std::atomic<long> gLocks{0};

// Loading and unloading the library.
struct Module {
  Module() { setAddinInstance(ol::win::moduleOfAddress(&gLocks)); }
  ~Module() {
    // At the process's end the application, and with it every window, may
    // be gone already; the core is then left to the process's end.
    if (!QCoreApplication::instance()) return;
    HelperWindow::teardown(addinInstance());
    BandToolbar::unregisterClass(addinInstance());
    BandContainer::unregisterClass(addinInstance());
  }
} gModule;

template <typename F> HRESULT guardedResult(F body) {
  try {
    return body();
  } catch (...) {
    return E_FAIL;
  }
}

void showToolbarFailure() {
  MessageBox(nullptr,
             QStringLiteral("Failed to make Vornikap toolbar visible.\nPlease restart Explorer and use View->Toolbars "
                            "menu to display it manually."),
             QStringLiteral("Information"), MB_OK | MB_TOPMOST | MB_ICONINFORMATION);
}

} // namespace

const ol::com::RegistryScript& quorvBandScript() {
  using ol::com::KeyRemoval;
  const QString clsidKey = QStringLiteral("CLSID\\") + kQuorvBandClsid;
  static const ol::com::RegistryScript script{
      {HKEY_CLASSES_ROOT,
       QStringLiteral("Vornikap.QuorvBand.1"),
       KeyRemoval::Normal,
       {{{}, QStringLiteral("QuorvBand")}}},
      {HKEY_CLASSES_ROOT, QStringLiteral("Vornikap.QuorvBand.1\\CLSID"), KeyRemoval::Normal, {{{}, kQuorvBandClsid}}},
      {HKEY_CLASSES_ROOT,
       QStringLiteral("Vornikap.QuorvBand"),
       KeyRemoval::Normal,
       {{{}, QStringLiteral("QuorvBand")}}},
      {HKEY_CLASSES_ROOT, QStringLiteral("Vornikap.QuorvBand\\CLSID"), KeyRemoval::Normal, {{{}, kQuorvBandClsid}}},
      {HKEY_CLASSES_ROOT,
       QStringLiteral("Vornikap.QuorvBand\\CurVer"),
       KeyRemoval::Normal,
       {{{}, QStringLiteral("Vornikap.QuorvBand.1")}}},
      {HKEY_CLASSES_ROOT, QStringLiteral("CLSID"), KeyRemoval::NoRemove, {}},
      {HKEY_CLASSES_ROOT, clsidKey, KeyRemoval::ForceRemove, {{{}, QStringLiteral("Vornikap")}}},
      {HKEY_CLASSES_ROOT,
       clsidKey + QStringLiteral("\\ProgID"),
       KeyRemoval::Normal,
       {{{}, QStringLiteral("Vornikap.QuorvBand.1")}}},
      {HKEY_CLASSES_ROOT,
       clsidKey + QStringLiteral("\\VersionIndependentProgID"),
       KeyRemoval::Normal,
       {{{}, QStringLiteral("Vornikap.QuorvBand")}}},
      {HKEY_CLASSES_ROOT,
       clsidKey + QStringLiteral("\\InprocServer32"),
       KeyRemoval::Normal,
       {{{}, QStringLiteral("%MODULE%")}, {QStringLiteral("ThreadingModel"), QStringLiteral("Apartment")}}},
      {HKEY_CLASSES_ROOT, clsidKey + QStringLiteral("\\TypeLib"), KeyRemoval::Normal, {{{}, kQuorvBandTypeLib}}},
      {HKEY_LOCAL_MACHINE, QStringLiteral("Software"), KeyRemoval::NoRemove, {}},
      {HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Microsoft"), KeyRemoval::NoRemove, {}},
      {HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Microsoft\\Internet Explorer"), KeyRemoval::NoRemove, {}},
      {HKEY_LOCAL_MACHINE, kToolbarKey, KeyRemoval::NoRemove, {{kQuorvBandClsid, QStringLiteral("Vornikap addin")}}},
  };
  return script;
}

void lockModule() { ++gLocks; }
void unlockModule() { --gLocks; }

HRESULT DllCanUnloadNow() { return gLocks.load() == 0 ? S_OK : S_FALSE; }

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return guardedResult([&] {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(clsid == CLSID_QuorvBand)) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new QuorvBandFactory;
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
  });
}

// The type library is not kept in the registry here: nothing on this
// platform reads it, so registering it writes no key.
HRESULT DllRegisterServer() {
  return guardedResult([] {
    const QString module = addinModulePath();
    if (module.isEmpty()) return E_FAIL;
    return ol::com::registerScript(quorvBandScript(), {{QStringLiteral("%MODULE%"), module}});
  });
}

HRESULT DllUnregisterServer() {
  return guardedResult([] {
    // The script keeps the toolbar list and its values: the band's entry is
    // taken out by hand first.
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(kToolbarKey, true)) reg.DeleteValue(kQuorvBandClsid);
    return ol::com::unregisterScript(quorvBandScript());
  });
}

void runAndWait(const char* file, const char* argument) {
  try {
    if (!file) return;
    ol::shell::ProcessRequest request;
    request.program = ol::text::decodeAnsi(file);
    request.arguments = ol::shell::splitWindowsCommandLine(
        QStringLiteral("\"%1\"").arg(argument ? ol::text::decodeAnsi(argument) : QString()));
    request.hidden = true;
    request.wait = true;
    ol::shell::startProcess(request);
  } catch (...) {
  }
}

void showIEToolbar() {
  try {
    SettingsStore::writeDword(SettingsStore::kIE, QStringLiteral("registerInProgress"), 1);
    SettingsStore::writeDword(SettingsStore::kIE, QStringLiteral("firstRun"), 1);
    ol::com::ComPtr<IWebBrowser2> browser;
    if (FAILED(CoCreateInstance(CLSID_InternetExplorer, nullptr, CLSCTX_LOCAL_SERVER, IID_IWebBrowser2,
                                browser.putVoid()))) {
      showToolbarFailure();
    } else {
      browser->put_Visible(VARIANT_FALSE);
      VARIANT clsid, show, size;
      clsid.vt = VT_BSTR;
      clsid.bstrVal = ol::com::toBstr(StringFromGUID2(CLSID_QuorvBand));
      show.vt = VT_BOOL;
      show.boolVal = 1;
      size.vt = VT_I4;
      size.lVal = 1;
      const HRESULT hr = browser->ShowBrowserBar(&clsid, &show, &size);
      VariantClear(&clsid);
      browser->Quit();
      browser.reset();
      if (FAILED(hr)) showToolbarFailure();
    }
  } catch (...) {
  }
  SettingsStore::writeDword(SettingsStore::kIE, QStringLiteral("registerInProgress"), 0);
  SettingsStore::writeDword(QString(), QStringLiteral("chkFirstPromotionIEIntegration"), 0);
}
