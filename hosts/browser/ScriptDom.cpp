#include "hosts/browser/ScriptDom.h"

#include "hosts/browser/BrowserWindow.h"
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

#include <cmath>
#include <memory>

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

// An element's inline style.
class ScriptStyle final : public ol::com::ComObject<ol::com::NoMembersDispatch<IHTMLStyle>> {
public:
  ScriptStyle(QWebEnginePage* page, QString expression, ListRef list)
      : page(page), strExpression(std::move(expression)), pList(std::move(list)) {}
  HRESULT get_visibility(BSTR* out) override {
    HRESULT hr;
    const QVariant v = evaluate(page, strExpression, QStringLiteral("return e.style.visibility;"), hr);
    return SUCCEEDED(hr) ? text(out, v.toString()) : hr;
  }
  // Returns once our view shows the change, where it shows at all.
  HRESULT put_visibility(BSTR value) override {
    QPointer<QWebEngineView> view = page ? QWebEngineView::forPage(page) : nullptr;
    const QImage before = view ? view->grab().toImage() : QImage();
    HRESULT hr;
    const QVariant seen = evaluate(page, strExpression,
                                   QStringLiteral("var was=getComputedStyle(e).visibility;e.style.visibility=%1;"
                                                  "var r=e.getBoundingClientRect();"
                                                  "return (getComputedStyle(e).visibility!==was&&r.width>0&&"
                                                  "r.height>0&&r.right>0&&r.bottom>0&&r.left<innerWidth&&"
                                                  "r.top<innerHeight)?1:0;")
                                       .arg(scriptString(ol::com::fromBstr(value))),
                                   hr);
    if (FAILED(hr)) return hr;
    if (seen.toInt() == 1 && view) waitForNewPicture(view, before);
    return S_OK;
  }

private:
  QPointer<QWebEnginePage> page;
  QString strExpression;
  ListRef pList; // the list the expression names, if any
};

// The style an element shows with; its position is read when the element
// is found (for a collection's elements, all at once).
class ScriptCurrentStyle final : public ol::com::ComObject<ol::com::NoMembersDispatch<IHTMLCurrentStyle>> {
public:
  explicit ScriptCurrentStyle(QString position) : strPosition(std::move(position)) {}
  HRESULT get_position(BSTR* out) override { return text(out, strPosition); }

private:
  QString strPosition;
};

// An element named by the script expression that finds it (in `list`, if
// given). `position`, when known, is its computed position (else it is read
// when asked for).
class ScriptElement final
    : public ol::com::ComObject<ol::com::NoMembersDispatch<IHTMLElement>, ol::com::NoMembersDispatch<IHTMLElement2>> {
public:
  ScriptElement(QWebEnginePage* page, QString expression, ListRef list = {}, QString position = {})
      : page(page), strExpression(std::move(expression)), pList(std::move(list)), strPosition(std::move(position)) {}

  HRESULT setAttribute(BSTR name, VARIANT value, LONG) override {
    const QString text = value.vt == VT_BSTR ? ol::com::fromBstr(value.bstrVal) : QString();
    HRESULT hr;
    run(QStringLiteral("e.setAttribute(%1, %2); return 1;").arg(scriptString(ol::com::fromBstr(name)), scriptString(text)),
        hr);
    return hr;
  }
  HRESULT get_style(IHTMLStyle** out) override {
    if (!out) return E_POINTER;
    *out = new ScriptStyle(page, strExpression, pList);
    return S_OK;
  }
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
    if (strPosition.isEmpty()) {
      HRESULT hr;
      const QVariant v = run(QStringLiteral("return getComputedStyle(e).position;"), hr);
      if (FAILED(hr)) return hr;
      strPosition = v.toString();
    }
    *out = new ScriptCurrentStyle(strPosition);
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
  QVariant run(const QString& body, HRESULT& hr) { return evaluate(page, strExpression, body, hr); }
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
  QString strExpression;
  ListRef pList;
  QString strPosition;
};

// The document's elements, as they were when asked for, with the computed
// position of each read at once (a call each would cost a round trip to the
// page each).
class ScriptCollection final : public ol::com::ComObject<ol::com::NoMembersDispatch<IHTMLElementCollection>> {
public:
  ScriptCollection(QWebEnginePage* page, ListRef list, QStringList positions)
      : page(page), pList(std::move(list)), vPositions(std::move(positions)) {}
  HRESULT get_length(LONG* out) override {
    if (!out) return E_POINTER;
    *out = static_cast<LONG>(vPositions.size());
    return S_OK;
  }
  HRESULT item(VARIANT name, VARIANT, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (name.vt != VT_I4 || name.lVal < 0 || name.lVal >= vPositions.size()) return E_INVALIDARG;
    auto* element = new ScriptElement(page, QStringLiteral("%1[%2]").arg(pList->name()).arg(name.lVal), pList,
                                      vPositions[name.lVal]);
    *out = static_cast<ol::com::NoMembersDispatch<IHTMLElement>*>(element);
    return S_OK;
  }

private:
  QPointer<QWebEnginePage> page;
  ListRef pList;
  QStringList vPositions;
};

class ScriptDocument final : public ol::com::ComObject<ol::com::NoMembersDispatch<IHTMLDocument2>,
                                                         ol::com::NoMembersDispatch<IHTMLDocument3>> {
public:
  explicit ScriptDocument(QWebEnginePage* page) : page(page) {}
  HRESULT get_body(IHTMLElement** out) override { return element(QStringLiteral("document.body"), out); }
  HRESULT get_documentElement(IHTMLElement** out) override {
    return element(QStringLiteral("document.documentElement"), out);
  }
  HRESULT get_all(IHTMLElementCollection** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    static int lists = 0;
    const QString list = QStringLiteral("olElements%1").arg(++lists);
    HRESULT hr;
    const QVariant positions =
        evaluate(page, QStringLiteral("document"),
                 QStringLiteral("var all=Array.prototype.slice.call(e.all);window.%1=all;"
                                "return all.map(function(x){return getComputedStyle(x).position;});")
                     .arg(list),
                 hr);
    if (FAILED(hr)) return hr;
    *out = new ScriptCollection(page, std::make_shared<const ScriptList>(page, QStringLiteral("window.") + list),
                                positions.toStringList());
    return S_OK;
  }

private:
  HRESULT element(const QString& expression, IHTMLElement** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT hr;
    const QVariant found = evaluate(page, QStringLiteral("document"), QStringLiteral("return !!(%1);").arg(expression), hr);
    if (FAILED(hr)) return hr;
    if (found.toBool() != true) return S_FALSE;
    *out = new ScriptElement(page, expression);
    return S_OK;
  }
  QPointer<QWebEnginePage> page;
};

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

bool waitForShownScroll(QWebEnginePage* page) {
  const QVariantList at = runScript(page, QStringLiteral("[window.scrollX,window.scrollY]")).toList();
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
