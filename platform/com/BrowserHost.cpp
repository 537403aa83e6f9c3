/*
 * Carries the browser's calls between processes as named messages with small text payloads. On the
 * calling side, BusBrowserApp and BusWebBrowser both go through call(), which folds the transport
 * status and the host's answer into one HRESULT. They differ in how they find their host:
 * createLocalServer starts one and waits in launchHost for its address, while
 * connectRunningBrowserHost searches the user's bus folder. On the host's side,
 * BrowserHostServer::handle decodes the same payloads and forwards them to the application object.
 * A change to a message name or payload must therefore be made on both the sending and the
 * handling side.
 */
#include "platform/com/BrowserHost.h"

#include "platform/com/WebBrowser.h"
#include "platform/shell/Process.h"
#include "platform/vcl/Application.h"
#include "platform/win32/Ipc.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>

namespace ol::com {
namespace {

const QString kReady = QStringLiteral("ol.browser.ready");
const QString kIdentify = QStringLiteral("ol.browser.identify");
const QString kPutVisible = QStringLiteral("ol.browser.putVisible");
const QString kShowBrowserBar = QStringLiteral("ol.browser.showBrowserBar");
const QString kQuit = QStringLiteral("ol.browser.quit");
const QString kEmbedding = QStringLiteral("-Embedding");

// A host answers each call at once; it may show a message meanwhile.
constexpr int kCallTimeoutMs = ol::ipc::kBusReplyTimeoutMs;
constexpr int kIdentifyTimeoutMs = 2000;

// Once delivered, the host's own answer is the result, cut to 32 bits. CO_E_SERVER_EXEC_FAILURE
// means nobody listens at the address, as when the host has ended; every other status, a timeout
// included, becomes E_FAIL.
HRESULT call(const QString& host, const QString& name, const QByteArray& payload) {
  int64_t result = 0;
  switch (ol::ipc::send(host, name, payload, kCallTimeoutMs, &result)) {
  case ol::ipc::SendStatus::Delivered:
    return static_cast<HRESULT>(result);
  case ol::ipc::SendStatus::NoListener:
    return CO_E_SERVER_EXEC_FAILURE;
  default:
    return E_FAIL;
  }
}

// Showing a bar with size 0 gives "{...}", "1" and "0" joined by line feeds. handle() splits at
// the line feeds and insists on three fields.
QByteArray barPayload(const QString& clsid, bool show, int size) {
  return clsid.toUtf8() + '\n' + QByteArray::number(show ? 1 : 0) + '\n' + QByteArray::number(size);
}

// The application object of one host, as the core uses it.
class BusBrowserApp final : public WebBrowserApp {
public:
  explicit BusBrowserApp(QString host) : strHost(std::move(host)) {}
  HRESULT putVisible(bool visible) override { return call(strHost, kPutVisible, visible ? "1" : "0"); }
  HRESULT showBrowserBar(const QString& clsid, bool show, int size) override {
    return call(strHost, kShowBrowserBar, barPayload(clsid, show, size));
  }
  HRESULT quit() override { return call(strHost, kQuit, {}); }

private:
  QString strHost;
};

// The same calls behind IWebBrowser2; everything else is not available.
class BusWebBrowser final : public ComObject<NoMembersDispatch<IWebBrowser2>> {
public:
  explicit BusWebBrowser(QString host) : strHost(std::move(host)) {}
  HRESULT get_Document(IDispatch** document) override { return notAvailable(document); }
  HRESULT get_LocationName(BSTR* name) override { return notAvailable(name); }
  HRESULT get_LocationURL(BSTR* url) override { return notAvailable(url); }
  HRESULT Quit() override { return call(strHost, kQuit, {}); }
  HRESULT get_HWND(SHANDLE_PTR* window) override {
    if (window) *window = 0;
    return E_NOTIMPL;
  }
  HRESULT put_Visible(VARIANT_BOOL visible) override { return call(strHost, kPutVisible, visible ? "1" : "0"); }
  HRESULT Navigate2(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  HRESULT ShowBrowserBar(VARIANT* clsid, VARIANT* show, VARIANT* size) override {
    // The class identifier is the one argument without a fallback.
    if (!clsid || clsid->vt != VT_BSTR) return E_INVALIDARG;
    // A missing argument or one of another type takes the fallback, so omitting both means show =
    // 1 and size = 0. VARIANT_TRUE is -1 and comes out as 1.
    auto number = [](const VARIANT* v, int fallback) {
      if (!v) return fallback;
      if (v->vt == VT_BOOL) return v->boolVal ? 1 : 0;
      if (v->vt == VT_I4) return static_cast<int>(v->lVal);
      return fallback;
    };
    return call(strHost, kShowBrowserBar, barPayload(fromBstr(clsid->bstrVal), number(show, 1) != 0, number(size, 0)));
  }
  HRESULT get_Busy(VARIANT_BOOL* busy) override {
    if (busy) *busy = VARIANT_FALSE;
    return E_NOTIMPL;
  }

private:
  // The out pointer is cleared even though the call fails, so a caller that frees or releases it
  // without looking at the result does not touch a stray value.
  template <typename T> static HRESULT notAvailable(T** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  QString strHost;
};

// Starts the host and waits for it to tell where it listens; empty when it
// could not be started or did not answer in time.
QString launchHost(const QString& program) {
  ol::vcl::ensureApplication();
  QString hostAddress;
  QEventLoop loop;
  // The handler refers to hostAddress and loop, so the listener is declared after them and is
  // destroyed before them.
  ol::ipc::BusListener listener([&](const QString& name, const QByteArray& payload) -> int64_t {
    // The first ready message settles the address; a later one cannot replace it.
    if (name != kReady || !hostAddress.isEmpty()) return 0;
    hostAddress = QString::fromUtf8(payload);
    loop.quit();
    return S_OK;
  });
  // The host learns where to answer from its command line, so starting it without a working
  // listener would be pointless.
  if (!listener.isListening()) return {};
  ol::shell::ProcessRequest request;
  request.program = program;
  request.arguments = {kEmbedding, listener.socketPath()};
  request.hidden = true;
  if (!ol::shell::startProcess(request).started) return {};
  // The loop is the timer's context object: if launchHost returns early, the pending timeout goes
  // with the loop instead of firing on a dead object.
  QTimer::singleShot(kLocalServerStartMs, &loop, &QEventLoop::quit);
  // quit() has no effect on a loop that is not yet running. Had the address already arrived,
  // entering the loop would sit out the whole 30 seconds.
  if (hostAddress.isEmpty()) loop.exec();
  return hostAddress;
}

} // namespace

HRESULT createLocalServer(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(clsid == CLSID_InternetExplorer)) return REGDB_E_CLASSNOTREG;
  // Checked before the launch, so that no process is started for an interface that could not be
  // handed out.
  if (!isInterfaceOf<IWebBrowser2>(iid)) return E_NOINTERFACE;
  const QString program = registeredServer(clsid, QStringLiteral("LocalServer32"));
  if (program.isEmpty()) return REGDB_E_CLASSNOTREG;
  const QString host = launchHost(program);
  if (host.isEmpty()) return CO_E_SERVER_EXEC_FAILURE;
  auto* browser = new BusWebBrowser(host);
  // The new object starts with one reference and a successful QueryInterface makes it two; the
  // Release below leaves the caller's one. If QueryInterface fails, that same Release deletes the
  // object.
  const HRESULT hr = browser->QueryInterface(iid, object);
  browser->Release();
  return hr;
}

// The candidates are tried in name order and the first that gives the magic answer wins. The
// result starts as "not registered" and changes only on a match.
std::unique_ptr<WebBrowserApp> connectRunningBrowserHost(HRESULT& result) {
  result = REGDB_E_CLASSNOTREG;
  const QString folder = ol::ipc::userFolder();
  if (folder.isEmpty()) return nullptr;
  const QDir bus(folder + QStringLiteral("/bus"));
  // Qt lists sockets as system files, so without QDir::System the listeners would not be found.
  for (const QString& entry : bus.entryList({QStringLiteral("*.sock")}, QDir::System | QDir::Files, QDir::Name)) {
    const QString address = bus.filePath(entry);
    int64_t answer = 0;
    // Delivery alone proves nothing, since a host launched for a caller also answers, with 0. A
    // silent candidate may use up its 2000 ms before the next is tried, so three of them can cost
    // about six seconds.
    if (ol::ipc::send(address, kIdentify, {}, kIdentifyTimeoutMs, &answer) == ol::ipc::SendStatus::Delivered &&
        answer == kBrowserHostMagic) {
      result = S_OK;
      return std::make_unique<BusBrowserApp>(address);
    }
  }
  return nullptr;
}

BrowserHostServer::BrowserHostServer(WebBrowserApp& a, const QStringList& arguments) : app(a) {
  // "-Embedding" with no argument after it leaves strCaller empty, and the host then counts as
  // started by the user. strCaller is set before the listener exists because handle() depends on
  // it.
  const qsizetype at = arguments.indexOf(kEmbedding);
  if (at >= 0 && at + 1 < arguments.size()) strCaller = arguments[at + 1];
  pListener = std::make_unique<ol::ipc::BusListener>(
      [this](const QString& name, const QByteArray& payload) { return handle(name, payload); });
  if (!startedForAutomation() || !pListener->isListening()) return;
  int64_t answer = 0;
  // The listener must already be up, as its address is the payload. This send ends the wait in the
  // caller's launchHost.
  bAnnounced = ol::ipc::send(strCaller, kReady, pListener->socketPath().toUtf8(), kCallTimeoutMs, &answer) ==
                   ol::ipc::SendStatus::Delivered &&
               answer == S_OK;
}

// Defined here because the header only forward-declares BusListener, and unique_ptr needs the
// complete type to delete it.
BrowserHostServer::~BrowserHostServer() = default;

bool BrowserHostServer::isListening() const { return pListener->isListening(); }
QString BrowserHostServer::socketPath() const { return pListener->socketPath(); }

int64_t BrowserHostServer::handle(const QString& name, const QByteArray& payload) {
  if (name == kIdentify) return startedForAutomation() ? 0 : kBrowserHostMagic;
  if (name == kPutVisible) {
    // The payload is checked in both modes, so a malformed one is refused even where the call
    // would have no effect on the application.
    if (payload != "0" && payload != "1") return E_INVALIDARG;
    return startedForAutomation() ? app.putVisible(payload == "1") : S_OK;
  }
  if (name == kShowBrowserBar) {
    const QList<QByteArray> fields = payload.split('\n');
    CLSID clsid;
    bool showOk = false, sizeOk = false;
    // The field count is tested first, which keeps the indexing below within bounds; a trailing
    // line feed makes a fourth field and is refused.
    if (fields.size() != 3 || !CLSIDFromString(QString::fromUtf8(fields[0]), &clsid)) return E_INVALIDARG;
    const int show = fields[1].toInt(&showOk);
    const int size = fields[2].toInt(&sizeOk);
    if (!showOk || !sizeOk) return E_INVALIDARG;
    // Forwarded in both modes, unlike putVisible and quit. Any non-zero show value counts as true.
    return app.showBrowserBar(QString::fromUtf8(fields[0]), show != 0, size);
  }
  if (name == kQuit) return startedForAutomation() ? app.quit() : S_OK;
  return 0;
}

} // namespace ol::com
