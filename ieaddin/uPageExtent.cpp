// The page capture's scroller and the page's extent: which element scrolls
// the page (the one the document names, else found by trial), or, where the
// document itself does not scroll, the element or the frame's document that
// scrolls its content; and how much of the page there is to take.
//
// The page's extent on each axis is what the user can scroll to. A script
// may scroll an element that hides or clips its overflow, and the capture
// scrolls through script, but what such an element hides (a menu kept off
// the view's edge, a page held still while a dialog shows) the user never
// sees: on an axis the user cannot scroll, the extent is the view's.
#include "ieaddin/uPageCapture.h"
#include "ieaddin/uPageDom.h"

#include <QRect>

using pagedom::read;

namespace {

// The axes on which the user can scroll an element.
struct Axes {
  bool x = true;
  bool y = true;
};

// What an overflow lets the user do: scroll where it is "auto" or "scroll"
// (on the view, "visible" is "auto" too; there "clip" is "hidden").
bool userScrolls(const QString& overflow, bool view) {
  return overflow == QLatin1String("auto") || overflow == QLatin1String("scroll") ||
         (view && overflow == QLatin1String("visible"));
}

// The element's overflow on each axis; empty where it cannot be read.
bool overflowOf(IHTMLElement* element, QString& x, QString& y) {
  ol::com::ComPtr<IHTMLElement2> e;
  ol::com::ComPtr<IHTMLCurrentStyle> style;
  if (FAILED(element->QueryInterface(IID_IHTMLElement2, e.putVoid())) || !e ||
      FAILED(e->get_currentStyle(style.put())) || !style)
    return false;
  BSTR overflowX = nullptr, overflowY = nullptr;
  const bool known = SUCCEEDED(style->get_overflowX(&overflowX)) && SUCCEEDED(style->get_overflowY(&overflowY));
  x = ol::com::fromBstr(overflowX);
  y = ol::com::fromBstr(overflowY);
  SysFreeString(overflowX);
  SysFreeString(overflowY);
  return known;
}

// The axes on which the user scrolls an element inside the page; both
// where its style cannot be read.
Axes axesOf(IHTMLElement* element) {
  QString x, y;
  if (!overflowOf(element, x, y)) return {};
  return {userScrolls(x, false), userScrolls(y, false)};
}

// The axes on which the user scrolls the document's view: the root
// element's overflow is the view's, or the body's where the root element's
// is visible on both axes (the body's passes to the view then).
Axes viewAxesOf(IDispatch* document) {
  ol::com::ComPtr<IHTMLDocument2> document2;
  ol::com::ComPtr<IHTMLDocument3> document3;
  ol::com::ComPtr<IHTMLElement> root, body;
  if (FAILED(document->QueryInterface(IID_IHTMLDocument3, document3.putVoid())) || !document3 ||
      FAILED(document3->get_documentElement(root.put())) || !root)
    return {};
  QString x, y;
  if (!overflowOf(root.get(), x, y)) return {};
  const QLatin1String visible("visible");
  if (x == visible && y == visible && SUCCEEDED(document->QueryInterface(IID_IHTMLDocument2, document2.putVoid())) &&
      document2 && SUCCEEDED(document2->get_body(body.put())) && body && !overflowOf(body.get(), x, y))
    return {};
  return {userScrolls(x, true), userScrolls(y, true)};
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

// Whether the element's content is taller than it and it scrolls: a trial
// scroll, taken back.
bool scrollsItself(IHTMLElement2* e) {
  if (read(e, &IHTMLElement2::get_scrollHeight) <= read(e, &IHTMLElement2::get_clientHeight)) return false;
  const LONG kept = read(e, &IHTMLElement2::get_scrollTop);
  const LONG trial = kept > 0 ? kept - 1 : 1;
  e->put_scrollTop(trial);
  const bool moved = read(e, &IHTMLElement2::get_scrollTop) == trial;
  e->put_scrollTop(kept);
  return moved;
}

// A document's scrolling element: the one it names, else its root element.
ol::com::ComPtr<IHTMLElement2> scrollingElementOf(IDispatch* document) {
  ol::com::ComPtr<IHTMLDocument3> document3;
  if (FAILED(document->QueryInterface(IID_IHTMLDocument3, document3.putVoid())) || !document3) return {};
  ol::com::ComPtr<IHTMLElement> element;
  if (FAILED(document3->get_scrollingElement(element.put())) || !element) {
    element = {};
    if (FAILED(document3->get_documentElement(element.put())) || !element) return {};
  }
  ol::com::ComPtr<IHTMLElement2> element2;
  if (FAILED(element->QueryInterface(IID_IHTMLElement2, element2.putVoid()))) return {};
  return element2;
}

} // namespace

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
  // The element the document names needs no trial: a trial scroll runs the
  // page's scroll handlers, and a page that lays itself out anew once
  // scrolled (a header that shrinks) may take the trial back.
  ol::com::ComPtr<IHTMLElement> namedElement;
  ol::com::ComPtr<IHTMLElement2> named;
  if (SUCCEEDED(document3->get_scrollingElement(namedElement.put())) && namedElement &&
      SUCCEEDED(namedElement->QueryInterface(IID_IHTMLElement2, named.putVoid())) && named)
    return named;

  const LONG bodyTop = read(body.get(), &IHTMLElement2::get_scrollTop);
  const LONG rootTop = read(root.get(), &IHTMLElement2::get_scrollTop);
  const Trial b = tryScroll(body.get());
  const Trial r = tryScroll(root.get());
  const bool chooseBody =
      b.scrollTop == 1 || (r.scrollTop != 1 && b.clientWidth + b.clientHeight > r.clientHeight + r.clientWidth);
  if (chooseBody) {
    body->put_scrollTop(bodyTop);
    return body;
  }
  root->put_scrollTop(rootTop);
  return root;
}

bool PageCapture::findInner(IDispatch* document, const QRect& view, int depth, Target& target) {
  ol::com::ComPtr<IHTMLDocument2> document2;
  if (FAILED(document->QueryInterface(IID_IHTMLDocument2, document2.putVoid())) || !document2) return false;
  const QPoint middle = view.center() - view.topLeft();
  ol::com::ComPtr<IHTMLElement> at;
  if (FAILED(document2->elementFromPoint(middle.x(), middle.y(), at.put())) || !at) return false;
  const QRect own(QPoint(0, 0), view.size());
  const long long most = static_cast<long long>(view.width()) * view.height() / 2;
  while (at) {
    const QString tag = pagedom::tagOf(at.get());
    // The document's scrolling element was asked before; the body may
    // scroll where it is not that one (the root element clips, and the
    // body, as tall as the view, scrolls).
    if (tag == QLatin1String("HTML") || tag.isEmpty()) return false;
    const bool body = tag == QLatin1String("BODY");
    ol::com::ComPtr<IHTMLElement2> element;
    QRect box;
    if (SUCCEEDED(at->QueryInterface(IID_IHTMLElement2, element.putVoid())) && element &&
        pagedom::boxOf(element.get(), box)) {
      const QRect shown = box.intersected(own);
      const bool covers = static_cast<long long>(shown.width()) * shown.height() >= most;
      const QPoint client = view.topLeft() + box.topLeft() +
                            QPoint(read(element.get(), &IHTMLElement2::get_clientLeft),
                                   read(element.get(), &IHTMLElement2::get_clientTop));
      if (covers && (tag == QLatin1String("IFRAME") || tag == QLatin1String("FRAME"))) {
        ol::com::ComPtr<IHTMLFrameElement3> frame;
        ol::com::ComPtr<IDispatch> inner;
        if (FAILED(at->QueryInterface(IID_IHTMLFrameElement3, frame.putVoid())) || !frame ||
            FAILED(frame->get_contentDocument(inner.put())) || !inner) {
          // A document of another site: the page may not scroll it.
          bVisibleAreaOnly = true;
          return false;
        }
        const ol::com::ComPtr<IHTMLElement2> scroller = scrollingElementOf(inner.get());
        if (!scroller) return false;
        const Axes axes = viewAxesOf(inner.get());
        if (axes.y && read(scroller.get(), &IHTMLElement2::get_scrollHeight) >
                          read(scroller.get(), &IHTMLElement2::get_clientHeight)) {
          target = {scroller, client, true, axes.x, axes.y};
          return true;
        }
        const QRect frameView(client, QSize(read(element.get(), &IHTMLElement2::get_clientWidth),
                                            read(element.get(), &IHTMLElement2::get_clientHeight)));
        return depth < 1 && !frameView.isEmpty() && findInner(inner.get(), frameView, depth + 1, target);
      }
      const Axes axes = covers ? axesOf(at.get()) : Axes{};
      if (covers && axes.y && scrollsItself(element.get())) {
        target = {element, client, true, axes.x, axes.y};
        return true;
      }
      // A body that holds more than the view shows and that the user does
      // not scroll (it clips or hides the rest): nothing here can be taken
      // whole.
      if (body && covers &&
          read(element.get(), &IHTMLElement2::get_scrollHeight) > read(element.get(), &IHTMLElement2::get_clientHeight))
        bVisibleAreaOnly = true;
    }
    if (body) return false;
    ol::com::ComPtr<IHTMLElement> parent;
    if (FAILED(at->get_parentElement(parent.put()))) return false;
    at = parent;
  }
  return false;
}

PageCapture::Target PageCapture::findTarget() {
  bVisibleAreaOnly = false;
  Target target{findScrollElement(), QPoint(), false};
  IHTMLElement2* e = target.element.get();
  if (!e) return target;
  ol::com::ComPtr<IDispatch> document;
  if (!succeeded(pBrowser->get_Document(document.put())) || !document) return target;
  const Axes axes = viewAxesOf(document.get());
  target.scrollsX = axes.x;
  target.scrollsY = axes.y;
  const bool taller = read(e, &IHTMLElement2::get_scrollHeight) > read(e, &IHTMLElement2::get_clientHeight);
  if (axes.y && taller) return target;
  if (axes.x && read(e, &IHTMLElement2::get_scrollWidth) > read(e, &IHTMLElement2::get_clientWidth)) return target;
  const QRect view(0, 0, read(e, &IHTMLElement2::get_clientWidth), read(e, &IHTMLElement2::get_clientHeight));
  Target inner;
  if (!view.isEmpty() && findInner(document.get(), view, 0, inner)) return inner;
  // The view holds more than it shows, and the user cannot scroll to it.
  if (taller && !axes.y) bVisibleAreaOnly = true;
  return target;
}

bool PageCapture::getPageSize(bool visibleOnly, int& width, int& height) {
  const Target target = visibleOnly ? Target{findScrollElement(), QPoint(), false} : findTarget();
  const ol::com::ComPtr<IHTMLElement2>& e = target.element;
  if (!e) return false;
  if (bVisibleAreaOnly) visibleOnly = true;
  width = read(e.get(), &IHTMLElement2::get_scrollWidth);
  height = read(e.get(), &IHTMLElement2::get_scrollHeight);
  const int clientHeight = read(e.get(), &IHTMLElement2::get_clientHeight);
  const int clientWidth = read(e.get(), &IHTMLElement2::get_clientWidth);
  if (height < clientHeight || visibleOnly || !target.scrollsY) height = clientHeight;
  if (width < clientWidth || visibleOnly || !target.scrollsX) width = clientWidth;
  return true;
}
