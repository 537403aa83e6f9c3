/*
 * Puts a toolbar in a browser window through the desk band interfaces. QuorvBandFactory creates
 * the band, and the host then calls SetSite, which makes a BandContainer under the site's window.
 * That container builds the toolbar while its own window is being created, so SetSite can hand the
 * browser to the toolbar right after. Bands and factories each hold a module lock for as long as
 * they live.
 */
#include "ieaddin/uQuorvBand.h"

#include "ieaddin/uAddinModule.h"
#include "ieaddin/uVkAddin.h"
#include "ieaddin/uWindowObject.h"

// ---------------------------------------------------------------- container

namespace {
// Its address names the container's generated window class.
const char kContainerClassTag = 0;
} // namespace

// Formats the tag's address as eight hex digits, so an address of 0x1234ABCD gives "ATL:1234ABCD".
// The cast keeps the low 32 bits. The result is the same on every call while the module stays
// loaded, which lets registration, window creation and unregistering agree on the name.
QString BandContainer::className() {
  return QString::asprintf("ATL:%8.8X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(&kContainerClassTag)));
}

// Windows refuses to unregister a class that still has windows, so every container must be gone
// before this is called.
void BandContainer::unregisterClass(HINSTANCE instance) { UnregisterClass(className(), instance); }

BandContainer::BandContainer(HWND parent, const RECT& rect, HINSTANCE instance) : hInstance(instance) {
  // The first container registers the class and later ones find it already there.
  if (!GetClassInfo(instance, className(), nullptr)) {
    WNDCLASS wc;
    wc.lpfnWndProc = windowObjectProc<BandContainer>;
    wc.hInstance = instance;
    wc.lpszClassName = className();
    RegisterClass(&wc);
  }
  // WM_CREATE arrives before this call returns, so pToolbar is set by the time the constructor
  // ends. WS_VISIBLE is not given: the window stays hidden until ShowDW shows it.
  CreateWindowEx(0, className(), QString(), WS_CHILD, rect.Left, rect.Top, rect.Width(), rect.Height(), parent, nullptr,
                 instance, this);
}

BandContainer::~BandContainer() {
  if (hWnd && IsWindow(hWnd)) {
    // DestroyWindow sends its messages synchronously, while this object is already being
    // destructed, so the window's user data is cleared first.
    SetWindowLongPtr(hWnd, GWLP_USERDATA, 0);
    DestroyWindow(hWnd);
  }
  pToolbar.reset();
}

LRESULT BandContainer::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    RECT client;
    GetClientRect(hWnd, &client);
    pToolbar = std::make_unique<BandToolbar>(hWnd, client, hInstance);
    return 0;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

// ---------------------------------------------------------------- band

QuorvBand::QuorvBand() { lockModule(); }

QuorvBand::~QuorvBand() {
  // The toolbar lets go of the browser while it still exists; resetting the container destroys it.
  // The module lock is released last, after everything that runs the module's code.
  if (auto* t = toolbar()) t->setBrowser(nullptr);
  pContainer.reset();
  pSite.reset();
  unlockModule();
}

HRESULT QuorvBand::GetWindow(HWND* window) {
  if (!window) return E_INVALIDARG;
  *window = pContainer ? pContainer->hWnd : nullptr;
  return S_OK;
}

HRESULT QuorvBand::ContextSensitiveHelp(BOOL enterMode) {
  bContextHelp = enterMode != FALSE;
  return S_OK;
}

HRESULT QuorvBand::ShowDW(BOOL show) {
  // The wanted state is recorded even when there is no container window to apply it to.
  bShow = show != FALSE;
  if (pContainer && pContainer->hWnd) ShowWindow(pContainer->hWnd, bShow ? SW_SHOW : SW_HIDE);
  return S_OK;
}

// Only hides the window; the container and its toolbar live on until the band is sited again or
// destroyed.
HRESULT QuorvBand::CloseDW(DWORD) {
  ShowDW(FALSE);
  return S_OK;
}

HRESULT QuorvBand::ResizeBorderDW(const RECT*, IUnknown*, BOOL) { return E_NOTIMPL; }

// Fills in just the fields whose mask bits the host has set. The band asks for at least 100 x 26,
// and a maximum height of -1 means no limit.
HRESULT QuorvBand::GetBandInfo(DWORD bandId, DWORD viewMode, DESKBANDINFO* info) {
  dwBandId = bandId;
  dwViewMode = viewMode;
  if (!info) return S_OK;
  if (info->dwMask & DBIM_MINSIZE) info->ptMinSize = {100, 26};
  if (info->dwMask & DBIM_MAXSIZE) info->ptMaxSize = {0, -1};
  if (info->dwMask & DBIM_INTEGRAL) info->ptIntegral = {0, 0};
  if (info->dwMask & DBIM_ACTUAL) info->ptActual = {100, 26};
  if (info->dwMask & DBIM_TITLE) info->wszTitle[0] = 0;
  // The band keeps the browser's background.
  info->dwMask &= ~DBIM_BKCOLOR;
  return S_OK;
}

// Leaves the old site before taking the new one. A null site drops the browser and the site but
// keeps the container. A new site must supply a live parent window and IInputObjectSite, or the
// call fails.
HRESULT QuorvBand::SetSite(IUnknown* site) {
  if (pSite) {
    if (auto* t = toolbar()) t->setBrowser(nullptr);
    pSite.reset();
  }
  if (!site) return S_OK;

  hParent = nullptr;
  ol::com::ComPtr<IOleWindow> window;
  if (SUCCEEDED(site->QueryInterface(IID_IOleWindow, window.putVoid()))) window->GetWindow(&hParent);
  if (!hParent || !IsWindow(hParent)) return E_FAIL;
  // A band that is sited again gets a new container rather than a second
  // toolbar beside the first.
  pContainer.reset();
  RECT client;
  GetClientRect(hParent, &client);
  auto container = std::make_unique<BandContainer>(hParent, client, addinInstance());
  if (!container->hWnd) return E_FAIL;
  pContainer = std::move(container);

  if (FAILED(site->QueryInterface(IID_IInputObjectSite, pSite.putVoid()))) return E_FAIL;

  // The browser is reached through the site's command target and its service provider. If any step
  // fails, the band is still sited, with a toolbar that has no browser.
  ol::com::ComPtr<IOleCommandTarget> commands;
  ol::com::ComPtr<IServiceProvider> services;
  ol::com::ComPtr<IWebBrowser2> browser;
  if (SUCCEEDED(site->QueryInterface(IID_IOleCommandTarget, commands.putVoid())) &&
      SUCCEEDED(commands->QueryInterface(IID_IServiceProvider, services.putVoid())))
    services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, browser.putVoid());
  if (browser && toolbar()) toolbar()->setBrowser(browser.get());
  return S_OK;
}

HRESULT QuorvBand::GetSite(REFIID iid, void** site) {
  if (!site) return E_POINTER;
  *site = nullptr;
  if (!pSite) return E_FAIL;
  return pSite->QueryInterface(iid, site);
}

HRESULT QuorvBand::UIActivateIO(BOOL, MSG*) { return S_FALSE; }

HRESULT QuorvBand::HasFocusIO() {
  return pContainer && pContainer->hWnd && GetFocus() == pContainer->hWnd ? S_OK : S_FALSE;
}

HRESULT QuorvBand::TranslateAcceleratorIO(MSG*) { return S_FALSE; }

// ---------------------------------------------------------------- factory

QuorvBandFactory::QuorvBandFactory() { lockModule(); }
QuorvBandFactory::~QuorvBandFactory() { unlockModule(); }

HRESULT QuorvBandFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* band = new QuorvBand;
  const HRESULT hr = band->QueryInterface(iid, object);
  // Gives up the reference held since creation. After a successful query the caller's reference
  // keeps the band alive; after a failed one this destroys it.
  band->Release();
  return hr;
}

HRESULT QuorvBandFactory::LockServer(BOOL lock) {
  if (lock)
    lockModule();
  else
    unlockModule();
  return S_OK;
}
