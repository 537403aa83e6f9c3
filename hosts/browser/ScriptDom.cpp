#include "hosts/browser/ScriptDom.h"

#include "hosts/browser/BrowserWindow.h"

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

// An element named by the script expression that finds it.
class ScriptElement final
    : public ol::com::ComObject<ol::com::NoMembersDispatch<IHTMLElement>, ol::com::NoMembersDispatch<IHTMLElement2>> {
public:
  ScriptElement(QWebEnginePage* page, QString expression) : page(page), strExpression(std::move(expression)) {}

  HRESULT setAttribute(BSTR name, VARIANT value, LONG) override {
    const QString text = value.vt == VT_BSTR ? ol::com::fromBstr(value.bstrVal) : QString();
    return run(QStringLiteral("e.setAttribute(%1, %2); return 1;")
                   .arg(scriptString(ol::com::fromBstr(name)), scriptString(text)))
                   .isValid()
               ? S_OK
               : E_FAIL;
  }
  HRESULT get_clientHeight(LONG* v) override { return number(QStringLiteral("e.clientHeight"), v); }
  HRESULT get_clientWidth(LONG* v) override { return number(QStringLiteral("e.clientWidth"), v); }
  HRESULT get_scrollHeight(LONG* v) override { return number(QStringLiteral("e.scrollHeight"), v); }
  HRESULT get_scrollWidth(LONG* v) override { return number(QStringLiteral("e.scrollWidth"), v); }
  HRESULT get_scrollTop(LONG* v) override { return number(QStringLiteral("e.scrollTop"), v); }
  HRESULT get_scrollLeft(LONG* v) override { return number(QStringLiteral("e.scrollLeft"), v); }
  HRESULT put_scrollTop(LONG v) override { return scroll(QStringLiteral("top"), v); }
  HRESULT put_scrollLeft(LONG v) override { return scroll(QStringLiteral("left"), v); }

private:
  QVariant run(const QString& body) {
    if (!page) return {};
    return runScript(page, QStringLiteral("(function(){var e=%1;if(!e)return null;%2})()").arg(strExpression, body));
  }
  HRESULT number(const QString& property, LONG* out) {
    if (!out) return E_POINTER;
    *out = 0;
    const QVariant v = run(QStringLiteral("return Math.round(%1);").arg(property));
    if (!v.isValid() || v.isNull()) return E_FAIL;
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
    const QVariant moved = run(QStringLiteral("var t=e.scrollTop,l=e.scrollLeft;"
                                              "e.scrollTo({%1:%2,behavior:'instant'});"
                                              "return (e.scrollTop!==t||e.scrollLeft!==l)?1:0;")
                                   .arg(edge)
                                   .arg(v));
    if (!moved.isValid() || moved.isNull()) return E_FAIL;
    // A scroll that moved nothing needs no new frame.
    if (moved.toInt() != 1) return S_OK;
    waitForShownScroll(page);
    if (view) waitForNewPicture(view, before);
    return S_OK;
  }
  QPointer<QWebEnginePage> page;
  QString strExpression;
};

class ScriptDocument final : public ol::com::ComObject<ol::com::NoMembersDispatch<IHTMLDocument2>,
                                                         ol::com::NoMembersDispatch<IHTMLDocument3>> {
public:
  explicit ScriptDocument(QWebEnginePage* page) : page(page) {}
  HRESULT get_body(IHTMLElement** out) override { return element(QStringLiteral("document.body"), out); }
  HRESULT get_documentElement(IHTMLElement** out) override {
    return element(QStringLiteral("document.documentElement"), out);
  }

private:
  HRESULT element(const QString& expression, IHTMLElement** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!page) return E_FAIL;
    if (runScript(page, QStringLiteral("!!(%1)").arg(expression)).toBool() != true) return S_FALSE;
    *out = new ScriptElement(page, expression);
    return S_OK;
  }
  QPointer<QWebEnginePage> page;
};

HRESULT text(BSTR* out, const QString& value) {
  if (!out) return E_POINTER;
  *out = ol::com::toBstr(value);
  return S_OK;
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
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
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
