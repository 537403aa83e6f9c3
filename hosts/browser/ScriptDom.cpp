#include "hosts/browser/ScriptDom.h"

#include "hosts/browser/BrowserWindow.h"
#include "hosts/browser/PageLoads.h"
#include "hosts/browser/ScriptDialogs.h"

#include <QEventLoop>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

namespace olhost {

namespace {

bool bScriptRunning = false;

// Waits, handling everything but the user's input meanwhile.
void pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// How often the view's picture has been drawn anew so far (from the first
// call for it on): the view draws each frame the engine's compositor
// gives it. -1 when the view has no picture yet.
int drawnFrames(QWebEngineView* view) {
  auto* quick = view ? view->findChild<QQuickWidget*>() : nullptr;
  if (!quick || !quick->quickWindow()) return -1;
  const QString name = QStringLiteral("olFrameCounter");
  QObject* counter = quick->findChild<QObject*>(name, Qt::FindDirectChildrenOnly);
  if (!counter) {
    counter = new QObject(quick);
    counter->setObjectName(name);
    counter->setProperty("frames", 0);
    QObject::connect(quick->quickWindow(), &QQuickWindow::afterRendering, counter,
                     [counter] { counter->setProperty("frames", counter->property("frames").toInt() + 1); });
  }
  return counter->property("frames").toInt();
}

// A failed script call: the page waits for its dialog's answer, or failed.
HRESULT scriptFailure(QWebEnginePage* page) {
  return pageWaitsForDialog(page) ? RPC_E_SERVERCALL_RETRYLATER : E_FAIL;
}

// A script expression's value, run in the page; the result as a script
// call's is, or null with `hr` set.
QVariant evaluate(QWebEnginePage* page, const QString& expression, const QString& body, HRESULT& hr) {
  hr = S_OK;
  if (!page || pageWaitsForDialog(page)) {
    hr = scriptFailure(page);
    return {};
  }
  const QVariant v =
      runScript(page, QStringLiteral("(function(){var e=%1;if(!e)return null;%2})()").arg(expression, body));
  if (!v.isValid() || v.isNull()) hr = scriptFailure(page);
  return v;
}

// `text` as a system string in `out`.
HRESULT text(BSTR* out, const QString& value) {
  if (!out) return E_POINTER;
  *out = ol::com::toBstr(value);
  return S_OK;
}

// An element's box, as it was when asked for.
class ScriptRect final : public ol::com::ComObject<ol::com::NoMembersDispatch<IHTMLRect>> {
public:
  explicit ScriptRect(const QVariantList& edges) {
    for (int i = 0; i < 4 && i < edges.size(); ++i)
      nEdges[i] = static_cast<LONG>(edges[i].toLongLong());
  }
  HRESULT get_left(LONG* v) override { return edge(0, v); }
  HRESULT get_top(LONG* v) override { return edge(1, v); }
  HRESULT get_right(LONG* v) override { return edge(2, v); }
  HRESULT get_bottom(LONG* v) override { return edge(3, v); }

private:
  HRESULT edge(int i, LONG* v) {
    if (!v) return E_POINTER;
    *v = nEdges[i];
    return S_OK;
  }
  LONG nEdges[4] = {};
};

// A list of elements kept in the host's own script world (the page's
// scripts cannot see it) while anything names an element by it: the
// collection and the elements and styles taken from it hold it.
class ScriptList {
public:
  ScriptList(QWebEnginePage* page, QString name) : page(page), strName(std::move(name)) {}
  ~ScriptList() {
    // Nothing waits for it: the list just goes.
    if (page) page->runJavaScript(QStringLiteral("delete %1;").arg(strName), QWebEngineScript::ApplicationWorld);
  }
  ScriptList(const ScriptList&) = delete;
  ScriptList& operator=(const ScriptList&) = delete;
  const QString& name() const { return strName; }

private:
  QPointer<QWebEnginePage> page;
  QString strName;
};
using ListRef = std::shared_ptr<const ScriptList>;

// How a script finds an element: an expression, or an index in a list. The
// expression of a list's element is made when first needed: a look at the
// document hands out every element, and most are only asked how they are
// positioned, which the look read at once.
class ElementName {
public:
  ElementName(QString expression) : strExpression(std::move(expression)) {}
  ElementName(ListRef list, LONG index) : pList(std::move(list)), nIndex(index) {}
  // An element found from one of a list (its parent, its frame's document):
  // the list is kept while it is named.
  ElementName(QString expression, ListRef list) : strExpression(std::move(expression)), pList(std::move(list)) {}
  // The element found from this one by `path` (".parentElement").
  ElementName relative(const QString& path) const {
    return ElementName(QLatin1Char('(') + expression() + QLatin1Char(')') + path, pList);
  }
  const QString& expression() const {
    if (strExpression.isEmpty() && pList)
      strExpression = pList->name() + QLatin1Char('[') + QString::number(nIndex) + QLatin1Char(']');
    return strExpression;
  }

private:
  mutable QString strExpression;
  ListRef pList; // the list the element is in, if any
  LONG nIndex = -1;
};

// An element's inline style.
class ScriptStyle final : public ol::com::ComObject<ol::com::NoMembersDispatch<IHTMLStyle>> {
public:
  ScriptStyle(QWebEnginePage* page, ElementName name) : page(page), name(std::move(name)) {}
  HRESULT get_cssText(BSTR* out) override {
    HRESULT hr;
    const QVariant v = evaluate(page, name.expression(), QStringLiteral("return e.style.cssText;"), hr);
    return SUCCEEDED(hr) ? text(out, v.toString()) : hr;
  }
  // Returns once our view shows the change, where the element shows or
  // showed in it and the change moved, hid or showed it.
  HRESULT put_cssText(BSTR value) override {
    QPointer<QWebEngineView> view = page ? QWebEngineView::forPage(page) : nullptr;
    const QImage before = view ? view->grab().toImage() : QImage();
    HRESULT hr;
    const QVariant seen =
        evaluate(page, name.expression(),
                 QStringLiteral("function look(){var s=getComputedStyle(e),r=e.getBoundingClientRect();"
                                "return {shows:r.width>0&&r.height>0&&r.right>0&&r.bottom>0&&r.left<innerWidth&&"
                                "r.top<innerHeight,is:[r.left,r.top,r.right,r.bottom,s.visibility,s.display,"
                                "s.opacity].join()};}"
                                "var was=look();e.style.cssText=%1;var now=look();"
                                "return ((was.shows||now.shows)&&was.is!==now.is)?1:0;")
                     .arg(scriptString(ol::com::fromBstr(value))),
                 hr);
    if (FAILED(hr)) return hr;
    if (seen.toInt() == 1 && view) waitForNewPicture(view, before);
    return S_OK;
  }

private:
  QPointer<QWebEnginePage> page;
  ElementName name;
};

// What of an element's style the band reads: its computed position, its
// offsets as the style sheets give them ("auto" where none is given, as the
// computed value keeps it) and its computed overflow on each axis. Empty
// where not read yet.
struct ElementStyle {
  QString strPosition;
  QString strTop;
  QString strBottom;
  QString strLeft;
  QString strRight;
  QString strOverflowX;
  QString strOverflowY;
};

// The script that reads an element `e`'s style, as [position, top, bottom,
// left, right, overflow-x, overflow-y].
const QString kReadStyle = QStringLiteral("[getComputedStyle(e).position,String(e.computedStyleMap().get('top')),"
                                          "String(e.computedStyleMap().get('bottom')),"
                                          "String(e.computedStyleMap().get('left')),"
                                          "String(e.computedStyleMap().get('right')),"
                                          "getComputedStyle(e).overflowX,getComputedStyle(e).overflowY]");
constexpr int kStyleParts = 7;

ElementStyle styleOf(const QVariantList& v) {
  return {v[0].toString(), v[1].toString(), v[2].toString(), v[3].toString(),
          v[4].toString(), v[5].toString(), v[6].toString()};
}

// A script function of an element and a property: the value the style
// sheets and the element's own style give the property, as written (the
// computed value has a height in view units as pixels), or "auto". The
// declaration that wins: important ones first, then the element's own
// style, then the most specific selector of the list that matches, then
// the last one. The rules of media that do not apply, of conditions not
// supported and of sheets the page may not read do not count.
const QString kCascadedValue = QStringLiteral(R"JS(function(e,prop){
var best=null,order=0,word=/[\w\-\\\u00a0-\uffff]/;
function cmp(x,y){for(var k=0;k<x.length;k++)if(x[k]!==y[k])return x[k]-y[k];return 0;}
function split(list){var out=[],d=0,s=0,q=null;for(var i=0;i<list.length;i++){var c=list[i];
if(q){if(c==='\\')i++;else if(c===q)q=null;}else if(c==='"'||c==="'")q=c;else if(c==='('||c==='[')d++;
else if(c===')'||c===']')d--;else if(c===','&&!d){out.push(list.slice(s,i));s=i+1;}}out.push(list.slice(s));return out;}
function spec(sel){var a=0,b=0,c=0,i=0,n=sel.length;
function ident(){var s=i;while(i<n&&word.test(sel[i])){if(sel[i]==='\\')i++;i++;}return sel.slice(s,i);}
function close(open,shut){var d=1,q=null;while(i<n&&d){var ch=sel[i++];if(q){if(ch==='\\')i++;else if(ch===q)q=null;}
else if(ch==='"'||ch==="'")q=ch;else if(ch===open)d++;else if(ch===shut)d--;}}
while(i<n){var ch=sel[i];
if(ch==='#'){i++;ident();a++;}else if(ch==='.'){i++;ident();b++;}else if(ch==='['){i++;close('[',']');b++;}
else if(ch===':'){i++;var el=sel[i]===':';if(el)i++;var name=ident().toLowerCase();
if(sel[i]==='('){var from=++i;close('(',')');var arg=sel.slice(from,i-1);
if(el)c++;else if(/^(is|not|has|matches|-webkit-any)$/.test(name)){var m=most(arg);a+=m[0];b+=m[1];c+=m[2];}
else if(name!=='where')b++;}
else if(el||/^(before|after|first-line|first-letter)$/.test(name))c++;else b++;}
else if(word.test(ch)){ident();c++;}else i++;}
return [a,b,c];}
function most(list){var m=[0,0,0];split(list).forEach(function(s){var x=spec(s);if(cmp(x,m)>0)m=x;});return m;}
function matched(list){var m=null;split(list).forEach(function(s){try{if(!e.matches(s))return;}catch(x){return;}
var x=spec(s);if(!m||cmp(x,m)>0)m=x;});return m;}
function consider(style,key){var v=style.getPropertyValue(prop);if(!v)return;
key=[style.getPropertyPriority(prop)==='important'?1:0].concat(key);if(!best||cmp(key,best.key)>0)best={key:key,value:v.trim()};}
function applies(m){return !m||!m.mediaText||matchMedia(m.mediaText).matches;}
function walk(rules){for(var i=0;i<rules.length;i++){var r=rules[i];
if(r.selectorText!==undefined&&r.style){++order;var s=matched(r.selectorText);if(s)consider(r.style,[0].concat(s,[order]));}
else if(r.styleSheet){try{if(applies(r.media))walk(r.styleSheet.cssRules);}catch(x){}}
else if(r.cssRules&&(r.media?applies(r.media):r.conditionText===undefined||CSS.supports(r.conditionText)))walk(r.cssRules);}}
for(var k=0;k<document.styleSheets.length;k++){var sheet=document.styleSheets[k];
if(sheet.disabled||!applies(sheet.media))continue;try{walk(sheet.cssRules);}catch(x){}}
consider(e.style,[1,0,0,0,++order]);
return best?best.value:'auto';})JS");

// The style an element shows with, as read when the element was found (for
// a collection's elements, all at once); what was not read then is read
// when asked for.
class ScriptCurrentStyle final : public ol::com::ComObject<ol::com::NoMembersDispatch<IHTMLCurrentStyle>> {
public:
  ScriptCurrentStyle(QWebEnginePage* page, ElementName name, ElementStyle style)
      : page(page), name(std::move(name)), style(std::move(style)) {}
  HRESULT get_position(BSTR* out) override { return text(out, style.strPosition); }
  HRESULT get_top(VARIANT* out) override { return offset(out, &ElementStyle::strTop); }
  HRESULT get_bottom(VARIANT* out) override { return offset(out, &ElementStyle::strBottom); }
  HRESULT get_left(VARIANT* out) override { return offset(out, &ElementStyle::strLeft); }
  HRESULT get_right(VARIANT* out) override { return offset(out, &ElementStyle::strRight); }
  // Asked for the few elements kept in view only: read when asked.
  HRESULT get_height(VARIANT* out) override { return cascaded(out, QStringLiteral("height")); }
  HRESULT get_minHeight(VARIANT* out) override { return cascaded(out, QStringLiteral("min-height")); }
  HRESULT get_maxHeight(VARIANT* out) override { return cascaded(out, QStringLiteral("max-height")); }
  HRESULT get_overflowX(BSTR* out) override { return overflow(out, &ElementStyle::strOverflowX); }
  HRESULT get_overflowY(BSTR* out) override { return overflow(out, &ElementStyle::strOverflowY); }

private:
  HRESULT cascaded(VARIANT* out, const QString& property) {
    if (!out) return E_POINTER;
    out->vt = VT_EMPTY;
    HRESULT hr;
    const QVariant v = evaluate(page, name.expression(),
                                QStringLiteral("return (%1)(e,%2);").arg(kCascadedValue, scriptString(property)), hr);
    if (FAILED(hr)) return hr;
    out->vt = VT_BSTR;
    out->bstrVal = ol::com::toBstr(v.toString());
    return S_OK;
  }
  // The part of the style, read with all of it where it was not yet.
  HRESULT part(QString ElementStyle::*which) {
    if (!(style.*which).isEmpty()) return S_OK;
    HRESULT hr;
    const QVariantList v = evaluate(page, name.expression(), QStringLiteral("return %1;").arg(kReadStyle), hr).toList();
    if (FAILED(hr)) return hr;
    if (v.size() != kStyleParts) return E_FAIL;
    style = styleOf(v);
    return S_OK;
  }
  HRESULT offset(VARIANT* out, QString ElementStyle::*which) {
    if (!out) return E_POINTER;
    out->vt = VT_EMPTY;
    if (const HRESULT hr = part(which); FAILED(hr)) return hr;
    out->vt = VT_BSTR;
    out->bstrVal = ol::com::toBstr(style.*which);
    return S_OK;
  }
  HRESULT overflow(BSTR* out, QString ElementStyle::*which) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (const HRESULT hr = part(which); FAILED(hr)) return hr;
    return text(out, style.*which);
  }
  QPointer<QWebEnginePage> page;
  ElementName name;
  ElementStyle style;
};

class ScriptElement;
// A document that `name` finds, as the page's document is given.
IDispatch* newDocument(QWebEnginePage* page, ElementName name);

// The elements a collection gave, by the number the page's document gave
// each (numbers are never reused, over all documents): an element given
// again is the same object, as one element's objects are in a browser.
std::unordered_map<qint64, ScriptElement*>& elementsByNumber() {
  static std::unordered_map<qint64, ScriptElement*> elements;
  return elements;
}

// An element, as a script finds it. `style`, where known, is its style as
// read when it was found. `number`, when not 0, is its number in the
// document (elementsByNumber).
class ScriptElement final
    : public ol::com::ComObject<ol::com::NoMembersDispatch<IHTMLElement>, ol::com::NoMembersDispatch<IHTMLElement2>,
                                ol::com::NoMembersDispatch<IHTMLFrameElement3>> {
public:
  ScriptElement(QWebEnginePage* page, ElementName name, ElementStyle style = {}, qint64 number = 0)
      : page(page), name(std::move(name)), style(std::move(style)), nNumber(number) {
    if (nNumber) elementsByNumber()[nNumber] = this;
  }
  // A later look at the document read the element's style anew.
  void setStyle(ElementStyle now) { style = std::move(now); }

  HRESULT setAttribute(BSTR name, VARIANT value, LONG) override {
    const QString text = value.vt == VT_BSTR ? ol::com::fromBstr(value.bstrVal) : QString();
    HRESULT hr;
    run(QStringLiteral("e.setAttribute(%1, %2); return 1;").arg(scriptString(ol::com::fromBstr(name)), scriptString(text)),
        hr);
    return hr;
  }
  HRESULT get_style(IHTMLStyle** out) override {
    if (!out) return E_POINTER;
    *out = new ScriptStyle(page, name);
    return S_OK;
  }
  HRESULT get_parentElement(IHTMLElement** out) override { return related(QStringLiteral(".parentElement"), out); }
  HRESULT get_tagName(BSTR* out) override {
    HRESULT hr;
    const QVariant v = run(QStringLiteral("return e.tagName;"), hr);
    return SUCCEEDED(hr) ? text(out, v.toString()) : hr;
  }
  HRESULT get_contentDocument(IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT hr;
    const QVariant v = run(QStringLiteral("return !!e.contentDocument;"), hr);
    if (FAILED(hr)) return hr;
    if (!v.toBool()) return S_FALSE;
    *out = newDocument(page, name.relative(QStringLiteral(".contentDocument")));
    return S_OK;
  }
  HRESULT get_clientLeft(LONG* v) override { return number(QStringLiteral("e.clientLeft"), v); }
  HRESULT get_clientTop(LONG* v) override { return number(QStringLiteral("e.clientTop"), v); }
  HRESULT get_clientHeight(LONG* v) override { return number(QStringLiteral("e.clientHeight"), v); }
  HRESULT get_clientWidth(LONG* v) override { return number(QStringLiteral("e.clientWidth"), v); }
  HRESULT get_scrollHeight(LONG* v) override { return number(QStringLiteral("e.scrollHeight"), v); }
  HRESULT get_scrollWidth(LONG* v) override { return number(QStringLiteral("e.scrollWidth"), v); }
  HRESULT get_scrollTop(LONG* v) override { return number(QStringLiteral("e.scrollTop"), v); }
  HRESULT get_scrollLeft(LONG* v) override { return number(QStringLiteral("e.scrollLeft"), v); }
  HRESULT put_scrollTop(LONG v) override { return scroll(QStringLiteral("top"), v); }
  HRESULT put_scrollLeft(LONG v) override { return scroll(QStringLiteral("left"), v); }
  HRESULT get_currentStyle(IHTMLCurrentStyle** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (style.strPosition.isEmpty()) {
      HRESULT hr;
      const QVariantList v = run(QStringLiteral("return %1;").arg(kReadStyle), hr).toList();
      if (FAILED(hr)) return hr;
      if (v.size() != kStyleParts) return E_FAIL;
      style = styleOf(v);
    }
    *out = new ScriptCurrentStyle(page, name, style);
    return S_OK;
  }
  HRESULT getBoundingClientRect(IHTMLRect** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT hr;
    const QVariant v = run(QStringLiteral("var r=e.getBoundingClientRect();"
                                          "return [Math.floor(r.left),Math.floor(r.top),Math.ceil(r.right),"
                                          "Math.ceil(r.bottom)];"),
                           hr);
    if (FAILED(hr)) return hr;
    *out = new ScriptRect(v.toList());
    return S_OK;
  }

private:
  ~ScriptElement() override {
    if (nNumber) elementsByNumber().erase(nNumber);
  }
  QVariant run(const QString& body, HRESULT& hr) { return evaluate(page, name.expression(), body, hr); }
  HRESULT related(const QString& path, IHTMLElement** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT hr;
    const QVariant v = run(QStringLiteral("return !!e%1;").arg(path), hr);
    if (FAILED(hr)) return hr;
    if (!v.toBool()) return S_FALSE;
    *out = new ScriptElement(page, name.relative(path));
    return S_OK;
  }
  HRESULT number(const QString& property, LONG* out) {
    if (!out) return E_POINTER;
    *out = 0;
    HRESULT hr;
    const QVariant v = run(QStringLiteral("return Math.round(%1);").arg(property), hr);
    if (FAILED(hr)) return hr;
    *out = static_cast<LONG>(v.toLongLong());
    return S_OK;
  }
  // Instantly, so that a page's smooth scrolling cannot lag behind; the
  // call returns once our view shows the new position. Under load the
  // engine's compositor runs frames behind the page's script, and our view
  // a frame or more behind the compositor: a tile taken after a fixed
  // number of frames or milliseconds can show the position before.
  HRESULT scroll(const QString& edge, LONG v) {
    QPointer<QWebEngineView> view = page ? QWebEngineView::forPage(page) : nullptr;
    const QImage before = view ? view->grab().toImage() : QImage();
    HRESULT hr;
    const QVariant moved = run(QStringLiteral("var t=e.scrollTop,l=e.scrollLeft;"
                                              "e.scrollTo({%1:%2,behavior:'instant'});"
                                              "return (e.scrollTop!==t||e.scrollLeft!==l)?1:0;")
                                   .arg(edge)
                                   .arg(v),
                               hr);
    if (FAILED(hr)) return hr;
    // A scroll that moved nothing needs no new frame.
    if (moved.toInt() != 1) return S_OK;
    waitForShownScroll(page);
    if (view) waitForNewPicture(view, before);
    return S_OK;
  }
  QPointer<QWebEnginePage> page;
  ElementName name;
  ElementStyle style;
  qint64 nNumber;
};

// The document's elements, as they were when asked for, with their numbers
// and the style of the positioned ones read at once (a call each would cost
// a round trip to the page each); the others are positioned statically.
class ScriptCollection final : public ol::com::ComObject<ol::com::NoMembersDispatch<IHTMLElementCollection>> {
public:
  // A run of elements numbered one after the other: the index of its first
  // element and that one's number.
  struct Run {
    LONG first;
    qint64 number;
  };
  ScriptCollection(QWebEnginePage* page, ListRef list, LONG length, std::vector<Run> runs,
                   std::unordered_map<LONG, ElementStyle> positioned)
      : page(page), pList(std::move(list)), nLength(length), vRuns(std::move(runs)),
        mPositioned(std::move(positioned)) {}
  HRESULT get_length(LONG* out) override {
    if (!out) return E_POINTER;
    *out = nLength;
    return S_OK;
  }
  HRESULT item(VARIANT name, VARIANT, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (name.vt != VT_I4 || name.lVal < 0 || name.lVal >= nLength) return E_INVALIDARG;
    const LONG index = name.lVal;
    const auto positioned = mPositioned.find(index);
    ElementStyle style;
    if (positioned != mPositioned.end())
      style = positioned->second;
    else
      style.strPosition = QStringLiteral("static");
    const qint64 number = numberOf(index);
    ScriptElement* element = nullptr;
    const auto known = number ? elementsByNumber().find(number) : elementsByNumber().end();
    if (known != elementsByNumber().end()) {
      element = known->second;
      element->AddRef();
      element->setStyle(std::move(style));
    } else {
      element = new ScriptElement(page, ElementName(pList, index), std::move(style), number);
    }
    *out = static_cast<ol::com::NoMembersDispatch<IHTMLElement>*>(element);
    return S_OK;
  }

private:
  qint64 numberOf(LONG index) const {
    const auto after =
        std::upper_bound(vRuns.begin(), vRuns.end(), index, [](LONG i, const Run& run) { return i < run.first; });
    if (after == vRuns.begin()) return 0;
    const Run& run = *(after - 1);
    return run.number + (index - run.first);
  }
  QPointer<QWebEnginePage> page;
  ListRef pList;
  LONG nLength;
  std::vector<Run> vRuns;
  std::unordered_map<LONG, ElementStyle> mPositioned;
};

class ScriptDocument final : public ol::com::ComObject<ol::com::NoMembersDispatch<IHTMLDocument2>,
                                                         ol::com::NoMembersDispatch<IHTMLDocument3>> {
public:
  // The page's document, or one that `name` finds (a frame's).
  explicit ScriptDocument(QWebEnginePage* page, ElementName name = ElementName(QStringLiteral("document")))
      : page(page), name(std::move(name)) {}
  HRESULT get_body(IHTMLElement** out) override { return element(QStringLiteral(".body"), out); }
  HRESULT get_documentElement(IHTMLElement** out) override { return element(QStringLiteral(".documentElement"), out); }
  HRESULT get_scrollingElement(IHTMLElement** out) override {
    return element(QStringLiteral(".scrollingElement"), out);
  }
  // The element is kept in a list of the host's own script world: hit
  // again, the point may show another one once the page has scrolled.
  HRESULT elementFromPoint(LONG x, LONG y, IHTMLElement** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    static qint64 picked = 0;
    const QString list = QStringLiteral("window.olPicked%1").arg(++picked);
    HRESULT hr;
    const QVariant found =
        evaluate(page, name.expression(),
                 QStringLiteral("var p=e.elementFromPoint(%1,%2);%3=[p];return !!p;").arg(x).arg(y).arg(list), hr);
    if (FAILED(hr)) return hr;
    const ListRef held = std::make_shared<const ScriptList>(page, list);
    if (!found.toBool()) return S_FALSE;
    *out = new ScriptElement(page, ElementName(held, 0));
    return S_OK;
  }
  HRESULT get_all(IHTMLElementCollection** out) override {
    // Room for the numbers of one document's elements over its life; with
    // exact numbers in script up to 2^53, for 2^27 looks at documents.
    constexpr int kNumbersPerDocumentBits = 26;
    if (!out) return E_POINTER;
    *out = nullptr;
    // The look keeps what it found in the page's window: its own
    // document's only.
    if (name.expression() != QLatin1String("document")) return E_NOTIMPL;
    static qint64 lists = 0;
    const QString list = QStringLiteral("olElements%1").arg(++lists);
    // A document numbers its elements from the first look on, after a base
    // that this look gives: no two documents share a number. Reading every
    // element's style is slow on large pages, so what a look found is kept
    // until the document changes (its tree, an attribute, a text) or the
    // window's size does. FIXME: a position changed only through the style
    // sheets' object model shows after the document's next change.
    HRESULT hr;
    const QVariantList found =
        evaluate(page, QStringLiteral("document"),
                 QStringLiteral("var c=window.olAll;if(!c||c.stale){"
                                "var all=Array.prototype.slice.call(e.all);"
                                "if(!window.olNumbers){window.olNumbers=new WeakMap();window.olNextNumber=%2;"
                                "var stale=function(){if(window.olAll)window.olAll.stale=true;};"
                                "new MutationObserver(stale).observe(document,"
                                "{attributes:true,childList:true,characterData:true,subtree:true});"
                                "addEventListener('resize',stale);}"
                                "var runs=[],positioned=[];"
                                "for(var i=0;i<all.length;i++){var x=all[i],n=olNumbers.get(x);"
                                "if(n===undefined){n=++olNextNumber;olNumbers.set(x,n);}"
                                "var r=runs[runs.length-1];if(!r||r[1]+(i-r[0])!==n)runs.push([i,n]);"
                                "var s=getComputedStyle(x),p=s.position;"
                                "if(p!=='static'){var m=x.computedStyleMap();"
                                "positioned.push([i,p,String(m.get('top')),String(m.get('bottom')),"
                                "String(m.get('left')),String(m.get('right')),s.overflowX,s.overflowY]);}}"
                                "c=window.olAll={all:all,runs:runs,positioned:positioned,stale:false};}"
                                "window.%1=c.all;return [c.all.length,c.runs,c.positioned];")
                     .arg(list)
                     .arg(lists << kNumbersPerDocumentBits),
                 hr)
            .toList();
    if (FAILED(hr)) return hr;
    if (found.size() != 3) return E_FAIL;
    std::vector<ScriptCollection::Run> runs;
    for (const QVariant& run : found[1].toList()) {
      const QVariantList r = run.toList();
      if (r.size() == 2) runs.push_back({static_cast<LONG>(r[0].toLongLong()), r[1].toLongLong()});
    }
    std::unordered_map<LONG, ElementStyle> positioned;
    for (const QVariant& entry : found[2].toList()) {
      const QVariantList e = entry.toList();
      if (e.size() == kStyleParts + 1) positioned[static_cast<LONG>(e[0].toLongLong())] = styleOf(e.mid(1));
    }
    *out = new ScriptCollection(page, std::make_shared<const ScriptList>(page, QStringLiteral("window.") + list),
                                static_cast<LONG>(found[0].toLongLong()), std::move(runs), std::move(positioned));
    return S_OK;
  }

private:
  HRESULT element(const QString& path, IHTMLElement** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT hr;
    const QVariant found = evaluate(page, name.expression(), QStringLiteral("return !!(e%1);").arg(path), hr);
    if (FAILED(hr)) return hr;
    if (found.toBool() != true) return S_FALSE;
    *out = new ScriptElement(page, name.relative(path));
    return S_OK;
  }
  QPointer<QWebEnginePage> page;
  ElementName name;
};

IDispatch* newDocument(QWebEnginePage* page, ElementName name) {
  return static_cast<ol::com::NoMembersDispatch<IHTMLDocument2>*>(new ScriptDocument(page, std::move(name)));
}

} // namespace

QString scriptString(const QString& text) {
  const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  // ["..."] without the brackets.
  return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QVariant runScript(QWebEnginePage* page, const QString& script, int timeoutMs) {
  if (!page || bScriptRunning) return {};
  struct Running {
    Running() { bScriptRunning = true; }
    ~Running() { bScriptRunning = false; }
  } running;
  // The answer may come after the wait gave up: it then lands here.
  struct Answer {
    bool done = false;
    QVariant value;
    QPointer<QEventLoop> loop;
  };
  auto answer = std::make_shared<Answer>();
  QEventLoop loop;
  answer->loop = &loop;
  page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [answer](const QVariant& v) {
    answer->done = true;
    answer->value = v;
    if (answer->loop) answer->loop->quit();
  });
  // The time a dialog of the page's waits for the user does not count: the
  // page's script is held meanwhile.
  QPointer<QWebEnginePage> alive(page);
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
    if (alive && pageWaitsForDialog(alive))
      timeout.start(timeoutMs);
    else
      loop.quit();
  });
  timeout.start(timeoutMs);
  if (!answer->done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  answer->loop = nullptr;
  return answer->done ? answer->value : QVariant();
}

bool waitForNewPicture(QWebEngineView* view, const QImage& before) {
  QPointer<QWebEngineView> alive(view);
  const int drawn = drawnFrames(view);
  QElapsedTimer clock;
  clock.start();
  qint64 drawnSameAt = -1;
  while (clock.elapsed() < 2000) {
    pause(8);
    if (!alive) return false;
    if (view->grab().toImage() != before) return true;
    // Drawn anew and still the same: the page looks the same scrolled. A
    // draw begun before the compositor had the new frame may come first, so
    // a second draw, or a while without one, decides.
    const int now = drawnFrames(view);
    if (now - drawn >= 2) return true;
    if (now > drawn && drawnSameAt < 0) drawnSameAt = clock.elapsed();
    if (drawnSameAt >= 0 && clock.elapsed() - drawnSameAt > 300) return true;
  }
  return false;
}

bool waitForDrawnPage(QWebEngineView* view) {
  // The third animation frame begins only once the engine's compositor has
  // rastered and activated the first one's, the state asked about.
  constexpr int kFrames = 3;
  constexpr int kFramesWaitMs = 3000;
  // A frame that changed nothing is not drawn again: the wait for the view
  // to draw ends after this.
  constexpr int kDrawWaitMs = 300;
  // The view may draw once more from what it had before the page's frame
  // reached it (a view just shown draws itself empty first): its draws end
  // once none has come for this long, and within this at most.
  constexpr int kDrawQuietMs = 60;
  constexpr int kDrawsWaitMs = 1000;
  QPointer<QWebEngineView> alive(view);
  QWebEnginePage* page = view ? view->page() : nullptr;
  if (!page) return false;
  const QVariant started = runScript(
      page, QStringLiteral("(function(){var s=window.olLoads;if(!s||!s.changed)return 0;s.changed=false;s.shown=0;"
                           "(function next(){requestAnimationFrame(function(){if(++s.shown<%1)next();});})();"
                           "return 1;})()")
                .arg(kFrames));
  if (started.toInt() != 1) return started.isValid();
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    if (!alive) return false;
    if (runScript(page, QStringLiteral("window.olLoads.shown")).toInt() >= kFrames) break;
    if (clock.elapsed() >= kFramesWaitMs) {
      // Asked again next time.
      runScript(page, QStringLiteral("window.olLoads.changed=true"));
      return false;
    }
    pause(4);
  }
  int drawn = drawnFrames(view);
  qint64 drawnAt = -1;
  clock.restart();
  while (clock.elapsed() < kDrawsWaitMs) {
    pause(4);
    if (!alive) return false;
    const int now = drawnFrames(view);
    if (now != drawn) {
      drawn = now;
      drawnAt = clock.elapsed();
    }
    if (drawnAt < 0 ? clock.elapsed() >= kDrawWaitMs : clock.elapsed() - drawnAt >= kDrawQuietMs) break;
  }
  return true;
}

bool waitForShownScroll(QWebEnginePage* page) {
  // The compositor counts sideways from the page's left edge; a page
  // written right to left (the window takes the body's direction, else the
  // root element's) scrolls from its right edge, to negative positions.
  const QVariantList at = runScript(page, QStringLiteral("(function(){var s=document.scrollingElement,d=document.body||"
                                                         "document.documentElement,x=window.scrollX;"
                                                         "if(s&&(x<0||getComputedStyle(d).direction==='rtl'))"
                                                         "x+=Math.max(0,s.scrollWidth-s.clientWidth);"
                                                         "return [x,window.scrollY];})()"))
                              .toList();
  if (at.size() != 2) return false;
  const QPointF want(at[0].toDouble(), at[1].toDouble());
  QPointer<QWebEnginePage> alive(page);
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 2000) {
    if (!alive) return false;
    const QPointF shown = page->scrollPosition();
    if (std::abs(shown.x() - want.x()) < 0.5 && std::abs(shown.y() - want.y()) < 0.5) return true;
    pause(4);
  }
  return false;
}

// ---------------------------------------------------------------- automation object

HRESULT HostBrowser::get_Document(IDispatch** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  QWebEnginePage* page = window.currentPage();
  if (!page) return S_FALSE;
  if (pageWaitsForDialog(page)) return RPC_E_SERVERCALL_RETRYLATER;
  *document = static_cast<ol::com::NoMembersDispatch<IHTMLDocument2>*>(new ScriptDocument(page));
  return S_OK;
}

HRESULT HostBrowser::get_LocationName(BSTR* name) { return text(name, window.currentTitle()); }
HRESULT HostBrowser::get_LocationURL(BSTR* url) { return text(url, window.currentUrl()); }

HRESULT HostBrowser::Quit() {
  window.quit();
  return S_OK;
}

HRESULT HostBrowser::get_HWND(SHANDLE_PTR* handle) {
  if (!handle) return E_POINTER;
  *handle = reinterpret_cast<SHANDLE_PTR>(window.frameWindow());
  return S_OK;
}

HRESULT HostBrowser::put_Visible(VARIANT_BOOL visible) {
  window.setVisible(visible != 0);
  return S_OK;
}

HRESULT HostBrowser::Navigate2(VARIANT* url, VARIANT* flags, VARIANT*, VARIANT*, VARIANT*) {
  if (!url || url->vt != VT_BSTR) return E_INVALIDARG;
  const bool newTab = flags && flags->vt == VT_I4 && (flags->lVal & navOpenInNewTab);
  window.navigate(ol::com::fromBstr(url->bstrVal), newTab);
  return S_OK;
}

HRESULT HostBrowser::ShowBrowserBar(VARIANT* clsid, VARIANT* show, VARIANT*) {
  if (!clsid || clsid->vt != VT_BSTR) return E_INVALIDARG;
  const bool on = !show || (show->vt == VT_BOOL ? show->boolVal != 0 : show->vt != VT_I4 || show->lVal != 0);
  return window.showBand(ol::com::fromBstr(clsid->bstrVal), on);
}

HRESULT HostBrowser::get_Busy(VARIANT_BOOL* busy) {
  if (!busy) return E_POINTER;
  PageLoads* loads = pageLoads(window.currentPage());
  *busy = loads && loads->busy() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---------------------------------------------------------------- site

BandSite::BandSite(HWND row, IWebBrowser2* browser) : hRow(row), pBrowser(browser) { pBrowser->AddRef(); }
BandSite::~BandSite() { pBrowser->Release(); }

HRESULT BandSite::GetWindow(HWND* window) {
  if (!window) return E_INVALIDARG;
  *window = hRow;
  return S_OK;
}

HRESULT BandSite::QueryService(REFGUID service, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(service == SID_SWebBrowserApp)) return E_NOINTERFACE;
  return pBrowser->QueryInterface(iid, object);
}

} // namespace olhost
