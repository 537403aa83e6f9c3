#include "ieaddin/uPageCapture.h"

#include "platform/ui/Seams.h"
#include "platform/win32/WindowMessages.h"

#include <QRect>
#include <algorithm>
#include <vector>

namespace {

// The page window's border, which no copy takes.
constexpr int kBorder = 2;
// A window too small to step through is stepped in rows of this.
constexpr int kSmallStep = 10;
// How long a tile waits at most for what its scroll made the page fetch,
// and all tiles of a capture together; how often it asks meanwhile.
constexpr uint32_t kTileLoadWaitMs = 3000;
constexpr uint32_t kCaptureLoadWaitMs = 15000;
constexpr uint32_t kLoadPollMs = 10;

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

// A tile's extent from `at` along one axis: a step, or all of the rest of
// the page where it fits in the view. The last row then holds the page's
// end whole, and a page as wide as the view is one column, not a second
// one a few pixels wide.
int tileExtent(int at, int total, LONG client, int step) {
  const int rest = total - at;
  return rest <= client ? rest : step;
}

// One tile: the window's device context is fetched and released for each.
void copyTile(HWND page, HDC dest, int x, int y, int width, int height, int sourceX, int sourceY) {
  HDC source = GetDC(page);
  if (!source) return;
  BitBlt(dest, x, y, width, height, source, sourceX, sourceY, SRCCOPY);
  ReleaseDC(page, source);
}

} // namespace

// The page's elements that the browser keeps in view while the page scrolls
// (fixed and sticky ones). Copied into every tile they would hide what
// scrolls under them at each seam, so each is copied in one tile only,
// where a rendering of the whole page at once puts it: one held at the
// view's bottom (its bottom offset given, its top not) in the last row of
// tiles, where the page ends; any other in the first tile it shows in. In
// the other tiles it is hidden (its visibility set). The page's script may
// pin elements as the page scrolls (a header kept in view once the page has
// scrolled a little), so the elements are looked up again before each tile;
// one pinned only after the capture began lay in the page's flow in the
// tiles before and is hidden wherever it shows from then on. Going, it gives
// each hidden element its own visibility back.
class PinnedElements {
public:
  explicit PinnedElements(IWebBrowser2* browser) : pBrowser(browser) {
    update();
    bStarted = true;
  }

  ~PinnedElements() {
    for (Pinned& p : vPinned)
      if (p.bHidden) setVisibility(p, p.strOwnVisibility);
  }
  PinnedElements(const PinnedElements&) = delete;
  PinnedElements& operator=(const PinnedElements&) = delete;

  // Looks for elements pinned since the last look.
  void update() {
    ol::com::ComPtr<IDispatch> document;
    ol::com::ComPtr<IHTMLDocument2> document2;
    ol::com::ComPtr<IHTMLElementCollection> all;
    if (!pBrowser || FAILED(pBrowser->get_Document(document.put())) || !document ||
        FAILED(document->QueryInterface(IID_IHTMLDocument2, document2.putVoid())) || !document2 ||
        FAILED(document2->get_all(all.put())) || !all)
      return;
    LONG count = 0;
    if (FAILED(all->get_length(&count))) return;
    for (LONG i = 0; i < count; ++i) {
      VARIANT index;
      index.vt = VT_I4;
      index.lVal = i;
      VARIANT unused;
      unused.vt = VT_EMPTY;
      ol::com::ComPtr<IDispatch> item;
      ol::com::ComPtr<IHTMLElement2> element;
      ol::com::ComPtr<IHTMLCurrentStyle> style;
      if (FAILED(all->item(index, unused, item.put())) || !item ||
          FAILED(item->QueryInterface(IID_IHTMLElement2, element.putVoid())) || !element ||
          FAILED(element->get_currentStyle(style.put())) || !style)
        continue;
      BSTR position = nullptr;
      if (FAILED(style->get_position(&position))) continue;
      const QString kind = ol::com::fromBstr(position);
      SysFreeString(position);
      if (kind != QLatin1String("fixed") && kind != QLatin1String("sticky")) continue;
      // The same element gives the same object each time.
      ol::com::ComPtr<IUnknown> identity;
      if (FAILED(element->QueryInterface(IID_IUnknown, identity.putVoid())) || !identity || known(identity.get()))
        continue;
      Pinned p;
      p.element = element;
      p.identity = identity.get();
      p.bAtBottom = offset(style.get(), &IHTMLCurrentStyle::get_top) == QLatin1String("auto") &&
                    offset(style.get(), &IHTMLCurrentStyle::get_bottom) != QLatin1String("auto");
      p.bCopied = bStarted;
      vPinned.push_back(std::move(p));
    }
  }

  // Before a tile is copied from `copied` (the page window's client
  // coordinates), in the last row of tiles or not: shows the elements to be
  // copied in this tile and hides the others that show there.
  void prepareTile(const QRect& copied, bool lastRow) {
    for (Pinned& p : vPinned) {
      if (!showsIn(p, copied)) continue;
      if (!p.bCopied && (!p.bAtBottom || lastRow)) {
        p.bCopied = true;
        if (p.bHidden) p.bHidden = !setVisibility(p, p.strOwnVisibility);
        continue;
      }
      if (p.bHidden) continue;
      ol::com::ComPtr<IHTMLStyle> style;
      if (!inlineStyle(p, style)) continue;
      BSTR own = nullptr;
      if (FAILED(style->get_visibility(&own))) continue;
      p.strOwnVisibility = ol::com::fromBstr(own);
      SysFreeString(own);
      p.bHidden = setVisibility(p, QStringLiteral("hidden"));
    }
  }

private:
  struct Pinned {
    ol::com::ComPtr<IHTMLElement2> element;
    IUnknown* identity = nullptr; // held by `element`
    QString strOwnVisibility;     // its own visibility, given back at the end
    bool bAtBottom = false;
    bool bCopied = false;
    bool bHidden = false;
  };

  bool known(IUnknown* identity) const {
    for (const Pinned& p : vPinned)
      if (p.identity == identity) return true;
    return false;
  }
  static QString offset(IHTMLCurrentStyle* style, HRESULT (IHTMLCurrentStyle::*getter)(VARIANT*)) {
    VARIANT value;
    value.vt = VT_EMPTY;
    if (FAILED((style->*getter)(&value))) return {};
    const QString text = value.vt == VT_BSTR ? ol::com::fromBstr(value.bstrVal) : QString();
    VariantClear(&value);
    return text;
  }
  static bool showsIn(Pinned& p, const QRect& area) {
    ol::com::ComPtr<IHTMLRect> rect;
    if (FAILED(p.element->getBoundingClientRect(rect.put())) || !rect) return false;
    LONG left = 0, top = 0, right = 0, bottom = 0;
    if (FAILED(rect->get_left(&left)) || FAILED(rect->get_top(&top)) || FAILED(rect->get_right(&right)) ||
        FAILED(rect->get_bottom(&bottom)))
      return false;
    return right > left && bottom > top && QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersects(area);
  }
  static bool inlineStyle(Pinned& p, ol::com::ComPtr<IHTMLStyle>& style) {
    ol::com::ComPtr<IHTMLElement> element;
    return SUCCEEDED(p.element->QueryInterface(IID_IHTMLElement, element.putVoid())) && element &&
           SUCCEEDED(element->get_style(style.put())) && style;
  }
  static bool setVisibility(Pinned& p, const QString& visibility) {
    ol::com::ComPtr<IHTMLStyle> style;
    if (!inlineStyle(p, style)) return false;
    BSTR value = ol::com::toBstr(visibility);
    const HRESULT hr = style->put_visibility(value);
    SysFreeString(value);
    return SUCCEEDED(hr);
  }

  IWebBrowser2* pBrowser;
  bool bStarted = false;
  std::vector<Pinned> vPinned;
};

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

ol::com::ComPtr<IHTMLElement2> PageCapture::findScrollElement() {
  if (!pBrowser) return {};
  ol::com::ComPtr<IDispatch> document;
  if (!succeeded(pBrowser->get_Document(document.put())) || !document) return {};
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
  bool drawn = true;
  uint32_t loadBudget = kCaptureLoadWaitMs;
  {
    PinnedElements pinned(pBrowser);
    int tileHeight = 0;
    for (int y = 0; drawn && y < height; y += tileHeight) {
      tileHeight = tileExtent(y, height, clientHeight, stepY);
      const bool lastRow = y + tileHeight >= height;
      // A page that a dialog of its script holds cannot scroll: what would
      // be copied is not the page.
      if (!succeeded(e->put_scrollTop(y)) && bPageBusy) {
        drawn = false;
        break;
      }
      // The tile is placed by where the page really went: a page that stops
      // short of y (at its end, or a few pixels before it) shows the content
      // of y that much lower in the window.
      const int sourceY = y - static_cast<int>(read(e.get(), &IHTMLElement2::get_scrollTop)) + kBorder;
      if (width <= 0) continue;
      int tileWidth = 0;
      for (int x = 0; x < width; x += tileWidth) {
        tileWidth = tileExtent(x, width, clientWidth, stepX);
        if (!succeeded(e->put_scrollLeft(x)) && bPageBusy) {
          drawn = false;
          break;
        }
        const int sourceX = x - static_cast<int>(read(e.get(), &IHTMLElement2::get_scrollLeft)) + kBorder;
        waitForLoads(loadBudget);
        pinned.update();
        pinned.prepareTile(QRect(sourceX - kBorder, sourceY - kBorder, tileWidth, tileHeight), lastRow);
        copyTile(page, dc, x, y, tileWidth, tileHeight, sourceX, sourceY);
      }
    }
  }
  e->put_scrollTop(keptTop);
  e->put_scrollLeft(keptLeft);
  return drawn;
}
