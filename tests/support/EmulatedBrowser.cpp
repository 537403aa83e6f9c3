/*
 * Answers the COM calls a browser add-in makes from a page held in memory, and builds the native
 * windows such an add-in looks through. The COM objects and the page window's painter work on one
 * shared State, so a change made through one is seen by the others. A test loads a page and opens
 * a band, which is handed the site; from the site it gets the automation object, then the document
 * and its elements. Scrolling an element moves the part of the page that the painter draws, and
 * calls such as navigation are recorded for the test to read back.
 */
#include "tests/support/EmulatedBrowser.h"

#include <QImage>
#include <QWidget>

#include <algorithm>

namespace ol::test {

// Shared by the browser and its COM objects through shared_ptr, so an object that a band still
// holds keeps valid data. The site and the browser object own the State while it holds a reference
// to each; that cycle ends only when ~EmulatedBrowser releases them.
struct EmulatedBrowser::State {
  EmulatedBrowser::Options options;
  EmulatedElement body;
  EmulatedElement root;
  Mode mode = Mode::Quirks;
  QString url;
  QString title;
  std::vector<Navigation> navigations;
  QStringList automationCalls;
  std::function<void(const Navigation&)> onNavigate;
  HRESULT showBarResult = S_OK;
  HWND frame = nullptr;
  HWND bandArea = nullptr;
  IUnknown* site = nullptr;        // held
  IWebBrowser2* browser = nullptr; // held

  // Has to agree with loadPage, which marks the body as scrolling in quirks mode and the root
  // element in standards mode.
  const EmulatedElement& scrolling() const { return mode == Mode::Quirks ? body : root; }
};

namespace {

using State = EmulatedBrowser::State;
using Mode = EmulatedBrowser::Mode;

// ---------------------------------------------------------------- page

class Element final
    : public com::ComObject<com::NoMembersDispatch<IHTMLElement>, com::NoMembersDispatch<IHTMLElement2>> {
public:
  // An element is a view of one State member, picked by the member pointer. Two Element objects
  // for the body therefore share scroll position and attributes, and both see the new page after
  // loadPage.
  Element(std::shared_ptr<State> s, EmulatedElement State::*which) : state(std::move(s)), which(which) {}
  HRESULT setAttribute(BSTR name, VARIANT value, LONG) override {
    // A value that is not a string is stored as an empty QString, so the attribute's presence is
    // still recorded.
    e().attributes[com::fromBstr(name)] = value.vt == VT_BSTR ? com::fromBstr(value.bstrVal) : QString();
    return S_OK;
  }
  HRESULT get_clientHeight(LONG* v) override { return get(v, e().clientHeight); }
  HRESULT get_clientWidth(LONG* v) override { return get(v, e().clientWidth); }
  HRESULT get_scrollHeight(LONG* v) override { return get(v, e().scrollHeight); }
  HRESULT get_scrollWidth(LONG* v) override { return get(v, e().scrollWidth); }
  HRESULT put_scrollTop(LONG v) override {
    EmulatedElement& s = e();
    // Setting the position of an element that does not scroll succeeds without effect. Code that
    // looks for the scrolling element by trial has to read the position back to notice.
    if (!s.scrolls) return S_OK;
    s.scrollTop = std::clamp<LONG>(v, 0, std::max<LONG>(0, s.scrollHeight - s.clientHeight));
    // Growth comes after the clamp, so the position stays at the old end. With a client height of
    // 600, a scroll height of 2000, growsAtEnd 500 and grownHeight 2200, setting 5000 gives
    // position 1400 and a height of 2200; the next call can reach 1600, and the height then stays
    // at 2200.
    if (s.growsAtEnd > 0 && s.scrollTop + s.clientHeight >= s.scrollHeight)
      s.scrollHeight =
          s.grownHeight > 0 ? std::min(s.grownHeight, s.scrollHeight + s.growsAtEnd) : s.scrollHeight + s.growsAtEnd;
    return S_OK;
  }
  HRESULT get_scrollTop(LONG* v) override { return get(v, e().scrollTop); }
  HRESULT put_scrollLeft(LONG v) override {
    if (e().scrolls) e().scrollLeft = std::clamp<LONG>(v, 0, std::max<LONG>(0, e().scrollWidth - e().clientWidth));
    return S_OK;
  }
  HRESULT get_scrollLeft(LONG* v) override { return get(v, e().scrollLeft); }
  // The emulated page has no elements the browser keeps in view: the body
  // and the root element are laid out as the page flows.
  HRESULT get_currentStyle(IHTMLCurrentStyle** out) override {
    if (!out) return E_POINTER;
    *out = new StaticStyle;
    return S_OK;
  }
  HRESULT getBoundingClientRect(IHTMLRect**) override { return E_NOTIMPL; }
  HRESULT get_clientLeft(LONG* v) override { return get(v, 0); }
  HRESULT get_clientTop(LONG* v) override { return get(v, 0); }
  HRESULT get_style(IHTMLStyle**) override { return E_NOTIMPL; }
  HRESULT get_parentElement(IHTMLElement**) override { return E_NOTIMPL; }
  HRESULT get_tagName(BSTR*) override { return E_NOTIMPL; }

private:
  class StaticStyle final : public com::ComObject<com::NoMembersDispatch<IHTMLCurrentStyle>> {
  public:
    HRESULT get_position(BSTR* out) override {
      if (!out) return E_POINTER;
      *out = com::toBstr(QStringLiteral("static"));
      return S_OK;
    }
    HRESULT get_top(VARIANT* out) override { return autoOffset(out); }
    HRESULT get_bottom(VARIANT* out) override { return autoOffset(out); }
    HRESULT get_left(VARIANT* out) override { return autoOffset(out); }
    HRESULT get_right(VARIANT* out) override { return autoOffset(out); }
    HRESULT get_height(VARIANT* out) override { return autoOffset(out); }
    HRESULT get_minHeight(VARIANT* out) override { return autoOffset(out); }
    HRESULT get_maxHeight(VARIANT* out) override { return autoOffset(out); }
    // The emulated page scrolls as a page whose overflow is left as it is.
    HRESULT get_overflowX(BSTR* out) override { return visible(out); }
    HRESULT get_overflowY(BSTR* out) override { return visible(out); }

  private:
    static HRESULT visible(BSTR* out) {
      if (!out) return E_POINTER;
      *out = com::toBstr(QStringLiteral("visible"));
      return S_OK;
    }
    static HRESULT autoOffset(VARIANT* out) {
      if (!out) return E_POINTER;
      out->vt = VT_BSTR;
      out->bstrVal = com::toBstr(QStringLiteral("auto"));
      return S_OK;
    }
  };
  // Looked up on each call rather than kept as a copy, so values a test changes through body() or
  // root() take effect at once.
  EmulatedElement& e() { return (*state).*which; }
  static HRESULT get(LONG* out, LONG value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  std::shared_ptr<State> state;
  EmulatedElement State::*which;
};

class Document final
    : public com::ComObject<com::NoMembersDispatch<IHTMLDocument2>, com::NoMembersDispatch<IHTMLDocument3>> {
public:
  explicit Document(std::shared_ptr<State> s) : state(std::move(s)) {}
  HRESULT get_body(IHTMLElement** out) override { return element(out, &State::body); }
  HRESULT get_documentElement(IHTMLElement** out) override { return element(out, &State::root); }
  HRESULT get_scrollingElement(IHTMLElement** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // S_FALSE is a success code, so a caller has to check the pointer as well as the result.
    if (!state->options.namesScrollingElement) return S_FALSE;
    return element(out, state->mode == Mode::Quirks ? &State::body : &State::root);
  }
  HRESULT get_all(IHTMLElementCollection** out) override {
    if (!out) return E_POINTER;
    *out = new Elements(state);
    return S_OK;
  }
  HRESULT elementFromPoint(LONG, LONG, IHTMLElement**) override { return E_NOTIMPL; }

private:
  // The root element, then the body.
  class Elements final : public com::ComObject<com::NoMembersDispatch<IHTMLElementCollection>> {
  public:
    explicit Elements(std::shared_ptr<State> s) : state(std::move(s)) {}
    HRESULT get_length(LONG* out) override {
      if (!out) return E_POINTER;
      *out = 2;
      return S_OK;
    }
    HRESULT item(VARIANT name, VARIANT, IDispatch** out) override {
      if (!out) return E_POINTER;
      *out = nullptr;
      // Only a VT_I4 index of 0 or 1 is accepted; names and other integer types are refused.
      if (name.vt != VT_I4 || name.lVal < 0 || name.lVal > 1) return E_INVALIDARG;
      *out = static_cast<com::NoMembersDispatch<IHTMLElement>*>(
          new Element(state, name.lVal == 0 ? &State::root : &State::body));
      return S_OK;
    }

  private:
    std::shared_ptr<State> state;
  };
  HRESULT element(IHTMLElement** out, EmulatedElement State::*which) {
    if (!out) return E_POINTER;
    *out = new Element(state, which);
    return S_OK;
  }
  std::shared_ptr<State> state;
};

// ---------------------------------------------------------------- automation object

class Browser final : public com::ComObject<com::NoMembersDispatch<IWebBrowser2>> {
public:
  explicit Browser(std::shared_ptr<State> s) : state(std::move(s)) {}
  HRESULT get_Document(IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!state->options.hasDocument) return S_FALSE;
    // Document inherits IDispatch through both of its bases, so the conversion has to go by way of
    // one of them to be unambiguous.
    auto* document = new Document(state);
    *out = static_cast<com::NoMembersDispatch<IHTMLDocument2>*>(document);
    return S_OK;
  }
  HRESULT get_LocationName(BSTR* out) override { return text(out, state->title); }
  HRESULT get_LocationURL(BSTR* out) override { return text(out, state->url); }
  HRESULT Quit() override {
    state->automationCalls << QStringLiteral("quit");
    return S_OK;
  }
  HRESULT get_HWND(SHANDLE_PTR* out) override {
    if (!out) return E_POINTER;
    *out = reinterpret_cast<SHANDLE_PTR>(state->frame);
    return S_OK;
  }
  HRESULT put_Visible(VARIANT_BOOL visible) override {
    // Any nonzero value, VARIANT_TRUE (-1) included, is recorded as 1.
    state->automationCalls << QStringLiteral("visible %1").arg(visible ? 1 : 0);
    return S_OK;
  }
  HRESULT Navigate2(VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT*, VARIANT*) override {
    EmulatedBrowser::Navigation n;
    if (url && url->vt == VT_BSTR) n.url = com::fromBstr(url->bstrVal);
    // Null flags leave the type at VT_EMPTY. Flags of another type than VT_I4 record that type
    // with the value 0, so a test can tell them from a real zero.
    if (flags) {
      n.flagsType = flags->vt;
      n.flags = flags->vt == VT_I4 ? flags->lVal : 0;
    }
    if (target && target->vt == VT_BSTR) n.target = com::fromBstr(target->bstrVal);
    state->navigations.push_back(n);
    // The record is stored first and the handler gets the local copy, so the handler sees this
    // navigation already listed in navigations().
    if (state->onNavigate) state->onNavigate(n);
    return S_OK;
  }
  HRESULT ShowBrowserBar(VARIANT* clsid, VARIANT* show, VARIANT* size) override {
    // An argument that is null or of the wrong type shows up as an empty string or as -99. The
    // boolean is recorded as its raw number, unlike in put_Visible.
    state->automationCalls << QStringLiteral("bar %1 %2 %3")
                                  .arg(clsid && clsid->vt == VT_BSTR ? com::fromBstr(clsid->bstrVal) : QString())
                                  .arg(show && show->vt == VT_BOOL ? show->boolVal : -99)
                                  .arg(size && size->vt == VT_I4 ? size->lVal : -99);
    // The call is recorded above even when the test has set a failing result.
    return state->showBarResult;
  }
  // The emulated page has everything it shows at once.
  HRESULT get_Busy(VARIANT_BOOL* out) override {
    if (!out) return E_POINTER;
    *out = VARIANT_FALSE;
    return S_OK;
  }

private:
  static HRESULT text(BSTR* out, const QString& value) {
    if (!out) return E_POINTER;
    *out = com::toBstr(value);
    return S_OK;
  }
  std::shared_ptr<State> state;
};

// ---------------------------------------------------------------- site

class Site final : public com::ComObject<IOleWindow, IInputObjectSite, IServiceProvider, IOleCommandTarget> {
public:
  explicit Site(std::shared_ptr<State> s) : state(std::move(s)) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object) *object = nullptr;
    // The class does implement IInputObjectSite, so the option has to hide it here, before the
    // base class answers. The output pointer is already null by then.
    if (!state->options.siteHasInputObjectSite && iid == IID_IInputObjectSite) return E_NOINTERFACE;
    return ComObject::QueryInterface(iid, object);
  }
  HRESULT GetWindow(HWND* window) override {
    if (!window) return E_INVALIDARG;
    // A handle that names no window, as a site whose window went would give.
    *window = state->options.siteHasWindow ? state->bandArea : reinterpret_cast<HWND>(uintptr_t(0x7FFF0000));
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
  HRESULT QueryService(REFGUID service, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Only the service is checked here; which interfaces can be had is up to the browser object,
    // whose QueryInterface also adds the caller's reference.
    if (!(service == SID_SWebBrowserApp) || !state->options.siteGivesBrowser) return E_NOINTERFACE;
    return state->browser->QueryInterface(iid, object);
  }

private:
  std::shared_ptr<State> state;
};

// ---------------------------------------------------------------- windows

LRESULT hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

void registerHostClass(const QString& name) {
  // Nothing here unregisters a class, so a second emulated browser in the same process finds its
  // classes already registered.
  if (GetClassInfo(nullptr, name, nullptr)) return;
  WNDCLASS wc;
  wc.lpfnWndProc = hostWindowProc;
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

HWND child(HWND parent, const QString& className, int x, int y, int width, int height) {
  registerHostClass(className);
  return CreateWindowEx(0, className, QString(), WS_CHILD | WS_VISIBLE, x, y, width, height, parent, nullptr, nullptr,
                        nullptr);
}

} // namespace

// Builds everything in order of need: the State, the windows from the frame inwards, then the site
// and the browser object, which read the State. The page is loaded last because loadPage resizes
// hPage.
EmulatedBrowser::EmulatedBrowser(Options options) : state(std::make_shared<State>()) {
  state->options = options;
  registerHostClass(QStringLiteral("IEFrame"));
  pFrameWidget = std::make_unique<QWidget>();
  pFrameWidget->resize(1000, 700);
  hFrame = CreateWindowEx(0, QStringLiteral("IEFrame"), QStringLiteral("Emulated browser"),
                          WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700, nullptr, nullptr, nullptr, nullptr);
  // The frame window uses this widget without owning it here: pFrameWidget is a member, so it is
  // destroyed after the destructor's body has destroyed the window.
  win::attachWidget(hFrame, pFrameWidget.get());
  state->frame = hFrame;
  hBandArea = child(hFrame, QStringLiteral("ReBarWindow32"), 0, 0, 1000, 26);
  state->bandArea = hBandArea;
  const HWND tab = child(hFrame, QStringLiteral("Frame Tab"), 0, 30, 1000, 670);
  const HWND tabWindow = child(tab, QStringLiteral("TabWindowClass"), 0, 0, 1000, 670);
  const HWND view = child(tabWindow, QStringLiteral("Shell DocObject View"), 0, 0, 1000, 670);
  hPage = child(view, QStringLiteral("Internet Explorer_Server"), 0, 0, 804, 604);
  // A weak pointer lets the State go although the window still has its painter; the painter then
  // returns a null image.
  std::weak_ptr<State> weak = state;
  win::setWindowPainter(hPage, [weak] {
    const auto s = weak.lock();
    if (!s) return QImage();
    const EmulatedElement& view = s->mode == Mode::Quirks ? s->body : s->root;
    const EmulatedElement& scroller = s->scrolling();
    // Two pixels of frame on each side: an 800 x 600 view gives an 804 x 604 image, the size
    // loadPage gives the window. Page pixels are written from (2, 2) on, shifted by the scroll
    // position.
    QImage image(view.clientWidth + 4, view.clientHeight + 4, QImage::Format_RGB32);
    image.fill(kFrameColour);
    for (int y = 0; y < view.clientHeight; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y + 2));
      for (int x = 0; x < view.clientWidth; ++x)
        line[x + 2] = pagePixel(x + scroller.scrollLeft, y + scroller.scrollTop);
    }
    return image;
  });
  // Site has several interfaces that each derive from IUnknown, so one has to be named for the
  // conversion.
  state->site = static_cast<IOleWindow*>(new Site(state));
  state->browser = new Browser(state);
  loadPage({800, 600}, Mode::Quirks, QStringLiteral("about:blank"), QString());
}

EmulatedBrowser::~EmulatedBrowser() {
  // The band goes first, while the site, the browser object and the windows it may still use
  // exist. The two releases then end the cycle between the State and its objects.
  closeBand();
  state->site->Release();
  state->browser->Release();
  DestroyWindow(hFrame);
}

// Replaces both elements whole, so scroll positions, attributes and growth settings start afresh;
// a test sets growsAtEnd after this call. References from body() and root() stay valid, and the
// recorded navigations and calls are kept.
void EmulatedBrowser::loadPage(QSize pageSize, Mode mode, const QString& url, const QString& title, QSize viewport) {
  state->mode = mode;
  state->url = url;
  state->title = title;
  const LONG vw = viewport.width(), vh = viewport.height();
  // A page smaller than the view still has a scroll size equal to the view, which leaves a scroll
  // range of 0.
  const LONG pw = std::max<LONG>(pageSize.width(), vw), ph = std::max<LONG>(pageSize.height(), vh);
  if (mode == Mode::Quirks) {
    state->body = EmulatedElement{vw, vh, pw, ph, 0, 0, true, {}};
    // In quirks mode the root element measures nothing, so code that reads its sizes there gets
    // zeros.
    state->root = EmulatedElement{0, 0, 0, 0, 0, 0, false, {}};
  } else {
    state->root = EmulatedElement{vw, vh, pw, ph, 0, 0, true, {}};
    // The body keeps the size asked for, even where that is smaller than the view.
    state->body =
        EmulatedElement{pageSize.width(), pageSize.height(), pageSize.width(), pageSize.height(), 0, 0, false, {}};
  }
  MoveWindow(hPage, 0, 0, vw + 4, vh + 4, TRUE);
}

EmulatedElement& EmulatedBrowser::body() { return state->body; }
EmulatedElement& EmulatedBrowser::root() { return state->root; }

QRgb EmulatedBrowser::pagePixel(int x, int y) {
  // Red and green hold the low 8 bits of x and y, blue the next 4 bits of each. (300, 520) gives
  // red 44, green 8 and blue 18, from 1 << 4 | 2. The colours repeat every 4096 pixels in either
  // direction.
  return qRgb(x & 0xFF, y & 0xFF, ((x >> 8) & 0x0F) << 4 | ((y >> 8) & 0x0F));
}

HRESULT EmulatedBrowser::openBand(REFCLSID clsid) {
  // At most one band is open at a time. After a failure below, a band that was created stays in
  // pBand until closeBand or the next openBand.
  closeBand();
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&pBand));
  if (FAILED(hr)) return hr;
  com::ComPtr<IObjectWithSite> withSite;
  hr = pBand->QueryInterface(IID_IObjectWithSite, withSite.putVoid());
  if (FAILED(hr)) return hr;
  hr = withSite->SetSite(state->site);
  if (FAILED(hr)) return hr;
  com::ComPtr<IDeskBand> deskBand;
  // A band without IDeskBand still counts as opened, and the results of the calls below do not
  // change what is returned.
  if (SUCCEEDED(pBand->QueryInterface(IID_IDeskBand, deskBand.putVoid()))) {
    DESKBANDINFO info;
    // The mask tells the band which fields are asked for, so it is set before the call.
    info.dwMask =
        DBIM_MINSIZE | DBIM_MAXSIZE | DBIM_INTEGRAL | DBIM_ACTUAL | DBIM_TITLE | DBIM_MODEFLAGS | DBIM_BKCOLOR;
    deskBand->GetBandInfo(0, 0, &info);
    deskBand->ShowDW(TRUE);
  }
  return S_OK;
}

// Does nothing without an open band, so it can be called twice, or by a navigation handler before
// the destructor calls it again.
void EmulatedBrowser::closeBand() {
  if (!pBand) return;
  com::ComPtr<IObjectWithSite> withSite;
  if (SUCCEEDED(pBand->QueryInterface(IID_IObjectWithSite, withSite.putVoid()))) withSite->SetSite(nullptr);
  // The extra interface reference is dropped first, so that the Release below gives up the last
  // reference held here.
  withSite.reset();
  IUnknown* band = pBand;
  // Cleared before the release, so that band() gives null to code that runs while the band is
  // being destroyed.
  pBand = nullptr;
  band->Release();
}

IUnknown* EmulatedBrowser::site() const { return state->site; }
IWebBrowser2* EmulatedBrowser::browser() const { return state->browser; }
const std::vector<EmulatedBrowser::Navigation>& EmulatedBrowser::navigations() const { return state->navigations; }
const QStringList& EmulatedBrowser::automationCalls() const { return state->automationCalls; }
void EmulatedBrowser::setOnNavigate(std::function<void(const Navigation&)> handler) {
  state->onNavigate = std::move(handler);
}
void EmulatedBrowser::setShowBrowserBarResult(HRESULT result) { state->showBarResult = result; }

} // namespace ol::test
