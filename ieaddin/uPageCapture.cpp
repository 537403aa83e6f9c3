#include "ieaddin/uPageCapture.h"

#include "platform/win32/WindowMessages.h"

namespace {

// The page window's border, which no copy takes.
constexpr int kBorder = 2;
// A window too small to step through is stepped in rows of this.
constexpr int kSmallStep = 10;

LONG read(IHTMLElement2* e, HRESULT (IHTMLElement2::*getter)(LONG*)) {
  LONG value = 0;
  if (FAILED((e->*getter)(&value))) return 0;
  return value;
}

void setScrollAttribute(IHTMLElement* element) {
  VARIANT yes;
  yes.vt = VT_BSTR;
  yes.bstrVal = SysAllocString(u"Yes");
  BSTR name = SysAllocString(u"scroll");
  element->setAttribute(name, yes, 0);
  SysFreeString(name);
  VariantClear(&yes);
}

// What a trial scroll of one element told.
struct Trial {
  LONG scrollTop = 0;
  LONG clientHeight = 0;
  LONG clientWidth = 0;
};

Trial tryScroll(IHTMLElement2* e) {
  e->put_scrollTop(1);
  return {read(e, &IHTMLElement2::get_scrollTop), read(e, &IHTMLElement2::get_clientHeight),
          read(e, &IHTMLElement2::get_clientWidth)};
}

int step(LONG client) {
  const int s = static_cast<int>(client) - 3;
  return s > 0 ? s : kSmallStep;
}

// One tile: the window's device context is fetched and released for each.
void copyTile(HWND page, HDC dest, int x, int y, int width, int height, int sourceX, int sourceY) {
  HDC source = GetDC(page);
  if (!source) return;
  BitBlt(dest, x, y, width, height, source, sourceX, sourceY, SRCCOPY);
  ReleaseDC(page, source);
}

} // namespace

PageCapture::PageCapture(IWebBrowser2* browser) : pBrowser(browser) {
  if (pBrowser) pBrowser->AddRef();
}

PageCapture::~PageCapture() {
  if (pBrowser) pBrowser->Release();
}

ol::com::ComPtr<IHTMLElement2> PageCapture::findScrollElement() {
  if (!pBrowser) return {};
  ol::com::ComPtr<IDispatch> document;
  if (FAILED(pBrowser->get_Document(document.put())) || !document) return {};
  ol::com::ComPtr<IHTMLDocument2> document2;
  ol::com::ComPtr<IHTMLDocument3> document3;
  if (FAILED(document->QueryInterface(IID_IHTMLDocument2, document2.putVoid())) || !document2) return {};
  if (FAILED(document->QueryInterface(IID_IHTMLDocument3, document3.putVoid())) || !document3) return {};
  ol::com::ComPtr<IHTMLElement> rootElement, bodyElement;
  if (FAILED(document3->get_documentElement(rootElement.put())) || !rootElement) return {};
  if (FAILED(document2->get_body(bodyElement.put())) || !bodyElement) return {};
  ol::com::ComPtr<IHTMLElement2> root, body;
  if (FAILED(rootElement->QueryInterface(IID_IHTMLElement2, root.putVoid())) || !root) return {};
  if (FAILED(bodyElement->QueryInterface(IID_IHTMLElement2, body.putVoid())) || !body) return {};

  // The attribute stays set: pages that hid their scroll bars keep them.
  setScrollAttribute(bodyElement.get());
  setScrollAttribute(rootElement.get());
  const LONG bodyTop = read(body.get(), &IHTMLElement2::get_scrollTop);
  const LONG rootTop = read(root.get(), &IHTMLElement2::get_scrollTop);
  const Trial b = tryScroll(body.get());
  const Trial r = tryScroll(root.get());
  const bool chooseBody =
      b.scrollTop == 1 ||
      (r.scrollTop != 1 && b.clientWidth + b.clientHeight > r.clientHeight + r.clientWidth);
  if (chooseBody) {
    body->put_scrollTop(bodyTop);
    return body;
  }
  root->put_scrollTop(rootTop);
  return root;
}

bool PageCapture::getPageSize(bool visibleOnly, int& width, int& height) {
  const ol::com::ComPtr<IHTMLElement2> e = findScrollElement();
  if (!e) return false;
  width = read(e.get(), &IHTMLElement2::get_scrollWidth);
  height = read(e.get(), &IHTMLElement2::get_scrollHeight);
  const int clientHeight = read(e.get(), &IHTMLElement2::get_clientHeight);
  const int clientWidth = read(e.get(), &IHTMLElement2::get_clientWidth);
  if (height < clientHeight || visibleOnly) height = clientHeight;
  if (width < clientWidth || visibleOnly) width = clientWidth;
  return true;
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

bool PageCapture::drawPage(HDC dc, bool visibleOnly, int width, int height) {
  if (!dc) return false;
  const ol::com::ComPtr<IHTMLElement2> e = findScrollElement();
  if (!e) return false;
  // Without the page window there is nothing of the page to copy: whatever
  // else could be copied is not the page.
  const HWND page = findPageWindow();
  if (!page) return false;
  const LONG clientHeight = read(e.get(), &IHTMLElement2::get_clientHeight);
  const LONG clientWidth = read(e.get(), &IHTMLElement2::get_clientWidth);
  const LONG keptTop = read(e.get(), &IHTMLElement2::get_scrollTop);
  const LONG keptLeft = read(e.get(), &IHTMLElement2::get_scrollLeft);

  if (visibleOnly) {
    copyTile(page, dc, 0, 0, width, height, kBorder, kBorder);
    return true;
  }
  const int stepY = step(clientHeight);
  const int stepX = step(clientWidth);
  for (int y = 0; y < height; y += stepY) {
    e->put_scrollTop(y);
    // The tile is placed by where the page really went: a page that stops
    // short of y (at its end, or a few pixels before it) shows the content
    // of y that much lower in the window.
    const int sourceY = y - static_cast<int>(read(e.get(), &IHTMLElement2::get_scrollTop)) + kBorder;
    if (width <= 0) continue;
    for (int x = 0; x < width; x += stepX) {
      e->put_scrollLeft(x);
      const int sourceX = x - static_cast<int>(read(e.get(), &IHTMLElement2::get_scrollLeft)) + kBorder;
      copyTile(page, dc, x, y, stepX, stepY, sourceX, sourceY);
    }
  }
  e->put_scrollTop(keptTop);
  e->put_scrollLeft(keptLeft);
  return true;
}
