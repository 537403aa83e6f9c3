// The band's copy of the page: the visible part straight from the page
// window, the whole page through its tiles (uPageTiles); the page window
// found through the class chain below the browser's window, and the waits
// for what the page fetches as it scrolls.
#include "ieaddin/uPageCapture.h"

#include "ieaddin/uPageDom.h"
#include "ieaddin/uPageTiles.h"
#include "platform/ui/Seams.h"

#include <algorithm>
#include <cstdint>

using pagedom::read;
using pagetiles::kBorder;
using pagetiles::kSeamRows;

namespace {

// How long a tile waits at most for what its scroll made the page fetch
// and show (all tiles of a capture together wait as long as the tiles
// say); how often it asks meanwhile.
constexpr uint32_t kTileLoadWaitMs = 3000;
constexpr uint32_t kLoadPollMs = 10;

} // namespace

PageCapture::PageCapture(IWebBrowser2* browser) : pBrowser(browser) {
  if (pBrowser) pBrowser->AddRef();
}

PageCapture::~PageCapture() {
  if (pBrowser) pBrowser->Release();
}

bool PageCapture::succeeded(HRESULT hr) {
  bPageBusy = hr == RPC_E_SERVERCALL_RETRYLATER;
  return SUCCEEDED(hr);
}

HWND PageCapture::findPageWindow() {
  if (!pBrowser) return nullptr;
  SHANDLE_PTR handle = 0;
  if (FAILED(pBrowser->get_HWND(&handle)) || !handle) return nullptr;
  const HWND top = reinterpret_cast<HWND>(handle);
  HWND tab = FindWindowEx(top, nullptr, QStringLiteral("Frame Tab"), QString());
  if (!tab) tab = top;
  HWND tabWindow = FindWindowEx(tab, nullptr, QStringLiteral("TabWindowClass"), QString());
  if (!tabWindow) tabWindow = top;
  const HWND view = FindWindowEx(tabWindow, nullptr, QStringLiteral("Shell DocObject View"), QString());
  if (!view) return nullptr;
  return FindWindowEx(view, nullptr, QStringLiteral("Internet Explorer_Server"), QString());
}

void PageCapture::waitForLoads(uint32_t& budget) {
  const uint32_t start = GetTickCount();
  for (;;) {
    VARIANT_BOOL busy = VARIANT_FALSE;
    if (FAILED(pBrowser->get_Busy(&busy)) || !busy) break;
    const uint32_t spent = GetTickCount() - start;
    if (spent >= kTileLoadWaitMs || spent >= budget) break;
    Sleep(kLoadPollMs);
  }
  const uint32_t spent = GetTickCount() - start;
  budget -= std::min(spent, budget);
}

bool PageCapture::drawPage(HDC dc, bool visibleOnly, int width, int height, const BitmapSource& resize) {
  bPageStuck = false;
  if (!dc) return false;
  const Target target = visibleOnly ? Target{findScrollElement(), QPoint(), false} : findTarget();
  const ol::com::ComPtr<IHTMLElement2>& e = target.element;
  if (!e) return false;
  // Without the page window there is nothing of the page to copy: whatever
  // else could be copied is not the page.
  const HWND page = findPageWindow();
  if (!page) return false;
  LONG clientHeight = read(e.get(), &IHTMLElement2::get_clientHeight);
  LONG clientWidth = read(e.get(), &IHTMLElement2::get_clientWidth);
  const LONG keptTop = read(e.get(), &IHTMLElement2::get_scrollTop);
  const LONG keptLeft = read(e.get(), &IHTMLElement2::get_scrollLeft);

  if (visibleOnly) {
    HDC source = GetDC(page);
    if (!source) return false;
    BitBlt(dc, 0, 0, width, height, source, kBorder, kBorder, SRCCOPY);
    ReleaseDC(page, source);
    return true;
  }
  // A tile takes no more than the page window shows, whatever the element
  // says (a body that does not scroll is as tall as the page).
  RECT window;
  if (clientHeight > kSeamRows && GetClientRect(page, &window) && window.Height() > 2 * kBorder + target.origin.y() &&
      window.Width() > 2 * kBorder + target.origin.x()) {
    clientHeight = std::min<LONG>(clientHeight, window.Height() - 2 * kBorder - target.origin.y());
    clientWidth = std::min<LONG>(clientWidth, window.Width() - 2 * kBorder - target.origin.x());
  }
  const bool drawn = pagetiles::takeWholePage(*this, e.get(), target.origin, target.inner, page, dc, width, height,
                                              clientWidth, clientHeight, resize);
  e->put_scrollTop(keptTop);
  e->put_scrollLeft(keptLeft);
  return drawn;
}
