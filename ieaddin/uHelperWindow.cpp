/*
 * Keeps one helper object with its own window per module and lets browser bands share one CoreLink
 * through it. Bands enter and leave with registerBand and unregisterBand; later requests arrive as
 * window messages in onMessage, which creates the core link on first need and disables the bands
 * while a command runs. What the core reports comes back through onCoreCallback and goes out to
 * the bands as messages. When the last band leaves and a core link exists, a posted WM_QUIT leads
 * to end(), which unloads the core, destroys the window and deletes the object.
 */
#include "ieaddin/uHelperWindow.h"

#include "ieaddin/uSettingsStore.h"
#include "ieaddin/uWindowObject.h"
#include "platform/ui/Seams.h"
#include "platform/win32/LastError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

const QString HelperWindow::kClassName = QStringLiteral("Vornikap Helper window class");

namespace {

// Covers the gHelper pointer only, not the object's members. It isn't recursive, so no message may
// be sent while it is held: a handler that calls current() or end() would lock it again.
std::mutex gGuard;
HelperWindow* gHelper = nullptr;
// An update check is under way (timed or asked for).
bool bCheckingForUpdate = false;
// This module registered the helper's class before.
bool bClassRegistered = false;

// Holds bCheckingForUpdate for a scope, so each way out clears it. It doesn't nest: an inner one
// would clear the flag too early, so test the flag before making one.
struct CheckingForUpdate {
  CheckingForUpdate() { bCheckingForUpdate = true; }
  ~CheckingForUpdate() { bCheckingForUpdate = false; }
};

HWND bandOf(WPARAM wParam) { return reinterpret_cast<HWND>(wParam); }

} // namespace

// ---------------------------------------------------------------- lifecycle

void HelperWindow::registerBand(HINSTANCE instance, HWND band) {
  HelperWindow* helper = nullptr;
  bool made = false;
  {
    std::lock_guard lock(gGuard);
    if (!gHelper) {
      gHelper = new HelperWindow(instance, band);
      made = true;
    }
    helper = gHelper;
  }
  // The first band is already in the list from the constructor and needs only its flags; a later
  // one is added by the window's own thread through the message.
  if (made)
    helper->sendFlags(band);
  else if (helper->hWnd)
    SendMessage(helper->hWnd, WM_HELPER_REGISTER_BAND, reinterpret_cast<WPARAM>(band), 0);
}

// The message is sent, not posted: when this returns the band is out of the list, and the caller
// may destroy its window.
void HelperWindow::unregisterBand(HWND band) {
  HelperWindow* helper = current();
  if (helper && helper->hWnd) SendMessage(helper->hWnd, WM_HELPER_UNREGISTER_BAND, reinterpret_cast<WPARAM>(band), 0);
}

HelperWindow* HelperWindow::current() {
  std::lock_guard lock(gGuard);
  return gHelper;
}

void HelperWindow::teardown(HINSTANCE instance) {
  HelperWindow* helper = current();
  if (helper) helper->end();
  // Comes after end(), because Windows refuses to unregister a class that still has windows.
  UnregisterClass(kClassName, instance);
}

HelperWindow::HelperWindow(HINSTANCE instance, HWND firstBand)
    : hInstance(instance), vBands{firstBand}, pLastBand(firstBand) {
  if (!createWindow()) return;
  if (isUpdateCheckOn() && SettingsStore::readDword(SettingsStore::kIE, QStringLiteral("registerInProgress"), 0) == 0)
    SetTimer(hWnd, kUpdateTimer, kFirstUpdateCheckMs, nullptr);
}

HelperWindow::~HelperWindow() = default;

bool HelperWindow::createWindow() {
  if (!GetClassInfo(hInstance, kClassName, nullptr)) {
    WNDCLASS wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = windowObjectProc<HelperWindow>;
    wc.hInstance = hInstance;
    wc.lpszClassName = kClassName;
    if (!RegisterClass(&wc)) {
      MessageBox(nullptr,
                 QStringLiteral("Cannot register window class: error code %1, registered previously=%2")
                     .arg(GetLastError())
                     .arg(bClassRegistered ? QStringLiteral("yes") : QStringLiteral("no")),
                 QStringLiteral("Error"), MB_OK | MB_ICONERROR);
      return false;
    }
    bClassRegistered = true;
  }
  hWnd = CreateWindowEx(0, kClassName, QString(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, nullptr, nullptr, hInstance, this);
  if (!hWnd) {
    MessageBox(nullptr, QStringLiteral("Couldn't create a new window"), QStringLiteral("Error"), MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

// Ends in `delete this`, so a caller must not touch the object afterwards; onMessage just returns
// 0.
void HelperWindow::end() {
  // The core goes first, while the helper's window still exists to receive
  // what the core says on its way out.
  if (pCoreLink) {
    pCoreLink->unload();
    pCoreLink.reset();
  }
  {
    std::lock_guard lock(gGuard);
    if (gHelper == this) gHelper = nullptr;
  }
  if (hWnd) {
    const HWND window = hWnd;
    hWnd = nullptr;
    SetWindowLongPtr(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
  delete this;
}

// ---------------------------------------------------------------- messages

LRESULT HelperWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_HELPER_GET_BITMAP_DC: {
    // The answer goes back through the request's pDC, so the sender has to keep the request alive
    // until the message returns.
    ensureCoreLink();
    auto* request = reinterpret_cast<BitmapRequest*>(lParam);
    if (request && request->pDC)
      *request->pDC = pCoreLink->getBitmapDC(static_cast<int>(request->nWidth), static_cast<int>(request->nHeight));
    return 0;
  }
  case WM_HELPER_CAPTURE_DONE:
    deliver(wParam, reinterpret_cast<CaptureRecord*>(lParam));
    return 0;
  case WM_HELPER_OPEN_FILE:
    runCommand(wParam, true, [](CoreLink& core) { core.openFile(); });
    return 0;
  case WM_HELPER_OPEN_CLIPBOARD:
    runCommand(wParam, true, [](CoreLink& core) { core.openFromClipboard(); });
    return 0;
  case WM_HELPER_RESUME_EDITING:
    runCommand(wParam, true, [](CoreLink& core) { core.resumeEditing(); });
    return 0;
  case WM_HELPER_OPEN_SETTINGS:
    runCommand(wParam, true, [](CoreLink& core) { core.openSettings(); });
    return 0;
  case WM_HELPER_REGISTER_BAND:
    addBand(bandOf(wParam));
    return 0;
  case WM_HELPER_UNREGISTER_BAND:
    removeBand(bandOf(wParam));
    return 0;
  case WM_HELPER_CAPTURE_OPTIONS:
    runCommand(wParam, false, [](CoreLink& core) { core.showCaptureOptions(); });
    // The setting is read again once the options call returns. SetTimer with the same id replaces
    // the running timer, so none is added.
    if (isUpdateCheckOn())
      SetTimer(hWnd, kUpdateTimer, kUpdateCheckMs, nullptr);
    else
      KillTimer(hWnd, kUpdateTimer);
    return 0;
  case WM_HELPER_CHECK_UPDATE:
    checkForUpdateManually();
    return 0;
  case WM_TIMER:
    if (wParam == kUpdateTimer) onUpdateTimer();
    return 0;
  case WM_QUIT:
    // Posted when the last band went; it arrives once no call into the core
    // is under way. A band that came meanwhile keeps the helper.
    if (bEnding) end();
    return 0;
  default:
    return DefWindowProc(hWnd, message, wParam, lParam);
  }
}

void HelperWindow::addBand(HWND band) {
  bEnding = false;
  if (std::find(vBands.begin(), vBands.end(), band) == vBands.end()) vBands.push_back(band);
  sendFlags(band);
  ++nBands;
  pLastBand = band;
}

void HelperWindow::removeBand(HWND band) {
  const auto it = std::find(vBands.begin(), vBands.end(), band);
  // An unknown band returns before the count changes, so removing a band twice counts once.
  if (it == vBands.end()) return;
  vBands.erase(it);
  if (--nBands > 0) return;
  // Without a core there is nothing to shut down: the helper stays for the
  // next band.
  if (!pCoreLink) return;
  bEnding = true;
  PostMessage(hWnd, WM_QUIT, 0, 0);
}

void HelperWindow::ensureCoreLink() {
  if (!pCoreLink) pCoreLink = std::make_unique<CoreLink>(this);
}

// Bands stay disabled for the length of the call. `becomesLast` decides whether a later openURL
// from the core goes to this band; the capture options leave the previous choice as it was.
template <typename F> void HelperWindow::runCommand(WPARAM band, bool becomesLast, F call) {
  if (becomesLast) pLastBand = bandOf(band);
  ensureCoreLink();
  enableBands(false);
  call(*pCoreLink);
  enableBands(true);
}

// Takes ownership of the record and its two strings: Owned frees them on each way out, after the
// last read of `action`. A null record still marks the band as last and creates the core link.
void HelperWindow::deliver(WPARAM band, CaptureRecord* record) {
  struct Owned {
    CaptureRecord* p;
    ~Owned() {
      if (!p) return;
      SysFreeString(p->URL);
      SysFreeString(p->title);
      delete p;
    }
  } owned{record};
  pLastBand = bandOf(band);
  ensureCoreLink();
  if (!record) return;
  enableBands(false);
  if (record->kind == ckVisible || record->kind == ckEntirePage)
    pCoreLink->deliverCapture(record->kind == ckVisible, record->URL, record->title, record->action);
  else
    pCoreLink->captureBrowser(record->URL, record->title, record->action);
  enableBands(true);
  // Brings the editor with the new capture to the front.
  if (record->action == 0) pCoreLink->resumeEditing();
}

void HelperWindow::sendFlags(HWND band) {
  // Passes the address of the helper's own flags, which the band must read before the message
  // returns.
  SendMessage(band, WM_BAND_SET_FLAGS, reinterpret_cast<WPARAM>(hWnd), reinterpret_cast<LPARAM>(&strFlags));
}

void HelperWindow::sendFlagsToAll() {
  const std::vector<HWND> bands = vBands;
  for (HWND band : bands)
    sendFlags(band);
}

void HelperWindow::enableBands(bool enable) {
  // Iterates over a copy: while SendMessage waits for another thread, this one can handle a band's
  // registering or leaving, which changes vBands and would invalidate its iterators.
  const std::vector<HWND> bands = vBands;
  for (HWND band : bands)
    SendMessage(band, WM_BAND_ENABLE, 0, enable ? 1 : 0);
}

void HelperWindow::setBandsUpdating(bool updating) {
  const std::vector<HWND> bands = vBands;
  for (HWND band : bands)
    SendMessage(band, WM_BAND_SET_UPDATING, 0, updating ? 1 : 0);
}

void HelperWindow::onCoreCallback(const char* command, const char16_t* argument) {
  if (std::strcmp(command, "openURL") == 0) {
    HWND target = nullptr;
    // The last band may have left meanwhile, so it is used only if still listed; otherwise the
    // newest in the list stands in.
    if (std::find(vBands.begin(), vBands.end(), pLastBand) != vBands.end())
      target = pLastBand;
    else if (!vBands.empty())
      target = vBands.back();
    if (!target) return;
    BSTR url = SysAllocString(argument ? argument : u"");
    // Once posted, the string belongs to the receiving band; it is freed here only if posting
    // fails.
    if (!PostMessage(target, WM_BAND_OPEN_URL, reinterpret_cast<WPARAM>(hWnd), reinterpret_cast<LPARAM>(url)))
      SysFreeString(url);
    return;
  }
  if (std::strcmp(command, "enableResumeMenu") == 0) {
    // Exactly "enable" turns the flag on; a null or different argument turns it off.
    strFlags.bResumeEnabled = argument && std::u16string_view(argument) == u"enable";
    sendFlagsToAll();
  }
}

// ---------------------------------------------------------------- update checks

bool HelperWindow::isUpdateCheckOn() {
  return SettingsStore::readString(SettingsStore::kIE, QStringLiteral("chkPerformUpdateCheck"), 100,
                                   QStringLiteral("1")) == QLatin1String("1");
}

void HelperWindow::onUpdateTimer() {
  const DWORD last = SettingsStore::readDword(SettingsStore::kIE, QStringLiteral("lastUpdateCheck"), 0);
  const DWORD now = currentTime();
  // The difference is taken in 64 bits: with last 1000 and now 400 it is 600, where DWORD
  // subtraction would wrap to 4294966696. Being absolute, it also starts a check when the clock
  // was set far back.
  if (!bCheckingForUpdate && std::llabs(int64_t(now) - int64_t(last)) > kUpdateCheckPeriod) {
    CheckingForUpdate checking;
    setBandsUpdating(true);
    ensureCoreLink();
    pCoreLink->installUpdate(true);
    setBandsUpdating(false);
    // Stores the time the check began, whatever installUpdate returned; the manual check stores
    // its time only on success.
    SettingsStore::writeDword(SettingsStore::kIE, QStringLiteral("lastUpdateCheck"), now);
  }
  // Replaces the first, differently timed interval with the regular one.
  if (isUpdateCheckOn()) SetTimer(hWnd, kUpdateTimer, kUpdateCheckMs, nullptr);
}

void HelperWindow::checkForUpdateManually() {
  if (bCheckingForUpdate) return;
  CheckingForUpdate checking;
  ensureCoreLink();
  enableBands(false);
  const bool installed = pCoreLink->installUpdate(false);
  enableBands(true);
  if (installed) SettingsStore::writeDword(SettingsStore::kIE, QStringLiteral("lastUpdateCheck"), currentTime());
}
