#include "ieaddin/uBandToolbar.h"

#include "ieaddin/uHelperWindow.h"
#include "ieaddin/uSettingsStore.h"
#include "ieaddin/uWindowObject.h"

const QString BandToolbar::kClassName = QStringLiteral("VKADDINTOOLBAR");

namespace {
// Where the add-in's own pages are.
const QString kMakerSite = QStringLiteral("https://www.ordelune.net");
// The window style the container gives the toolbar.
constexpr DWORD kToolbarStyle = 0x5401BB4D;

void registerToolbarClass(HINSTANCE instance, WNDPROC proc) {
  if (GetClassInfo(instance, BandToolbar::kClassName, nullptr)) return;
  WNDCLASS wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.lpszClassName = BandToolbar::kClassName;
  RegisterClass(&wc);
}
} // namespace

BandToolbar::BandToolbar(HWND parent, const RECT& rect, HINSTANCE instance) : hInstance(instance) {
  registerToolbarClass(instance, windowObjectProc<BandToolbar>);
  CreateWindowEx(0, kClassName, QString(), kToolbarStyle, rect.Left, rect.Top, rect.Width(), rect.Height(), parent,
                 nullptr, instance, this);
}

BandToolbar::~BandToolbar() {
  setBrowser(nullptr);
  if (hWnd && IsWindow(hWnd)) {
    SetWindowLongPtr(hWnd, GWLP_USERDATA, 0);
    DestroyWindow(hWnd);
  }
  if (hHelperBand) HelperWindow::unregisterBand(hHelperBand);
}

void BandToolbar::unregisterClass(HINSTANCE instance) { UnregisterClass(kClassName, instance); }

LRESULT BandToolbar::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CREATE:
    hHelperBand = hWnd;
    HelperWindow::registerBand(hInstance, hWnd);
    return 0;
  case WM_TIMER:
    if (wParam == kWelcomeTimer) showWelcomePage();
    return 0;
  case WM_BAND_SET_FLAGS:
    if (const auto* flags = reinterpret_cast<const HelperFlags*>(lParam)) {
      bResumeEnabled = flags->bResumeEnabled;
    }
    return 0;
  case WM_BAND_ENABLE:
    bButtonEnabled = lParam != 0;
    return 0;
  case WM_BAND_OPEN_URL: {
    const BSTR url = reinterpret_cast<BSTR>(lParam);
    openInNewTab(ol::com::fromBstr(url));
    SysFreeString(url);
    return 0;
  }
  case WM_BAND_SET_UPDATING:
    bUpdating = lParam != 0;
    return 0;
  default:
    return DefWindowProc(hWnd, message, wParam, lParam);
  }
}

void BandToolbar::setBrowser(IWebBrowser2* browser) {
  if (pBrowser) pBrowser->Release();
  pBrowser = browser;
  if (!pBrowser) return;
  pBrowser->AddRef();
  if (hWnd) SetTimer(hWnd, kWelcomeTimer, kWelcomeDelayMs, nullptr);
}

void BandToolbar::openInNewTab(const QString& url) {
  if (!pBrowser) return;
  VARIANT address, flags, target, postData, headers;
  address.vt = VT_BSTR;
  address.bstrVal = ol::com::toBstr(url);
  flags.vt = VT_I4;
  flags.lVal = navOpenInNewTab;
  target.vt = VT_BSTR;
  target.bstrVal = SysAllocString(u"_blank");
  pBrowser->Navigate2(&address, &flags, &target, &postData, &headers);
  VariantClear(&address);
  VariantClear(&target);
}

void BandToolbar::showWelcomePage() {
  KillTimer(hWnd, kWelcomeTimer);
  if (SettingsStore::readDword(SettingsStore::kIE, QStringLiteral("registerInProgress"), 0) != 0) return;
  const bool installed = SettingsStore::readDword(SettingsStore::kIE, QStringLiteral("firstRun"), 1) == 1;
  if (installed) SettingsStore::writeDword(SettingsStore::kIE, QStringLiteral("firstRun"), 0);
  const bool updated = SettingsStore::readDword(SettingsStore::kIE, QStringLiteral("isUpdated"), 1) == 1;
  if (updated) SettingsStore::writeDword(SettingsStore::kIE, QStringLiteral("isUpdated"), 0);
  if (!installed && !updated) return;
  QString version;
  if (!getAddinVersion(version)) return;
  const QString page = installed ? QStringLiteral("/vornikap/installed.php?browser=IE")
                                 : QStringLiteral("/vornikap/updated.php?browser=IE");
  openInNewTab(kMakerSite + page + QStringLiteral("&ver=") + version);
}
