// The browser host's application object, reached over the per-user message
// bus: the only local server of this platform.
//
// A program that wants a browser of its own asks CoCreateInstance for the
// browser's application class as a local server. That starts the program
// registered under HKCR\CLSID\{class}\LocalServer32 (an absolute path) with
// the arguments "-Embedding" and the address of a listener of the caller;
// the host answers there with the address of its own listener, and the
// caller gets an IWebBrowser2 whose put_Visible, ShowBrowserBar and Quit
// travel to that host. Such an instance is the caller's: Quit ends it.
//
// A browser host the user started answers the identification message, so
// that the core can reach it (connectRunningBrowserHost). Put to a host the
// user runs, put_Visible and Quit end the caller's session only: they never
// hide or close the user's browser.
//
// Messages, each answered with an HRESULT:
//   "ol.browser.ready"          launched host to caller: its listener's address
//   "ol.browser.identify"       kBrowserHostMagic from a host the user runs, else 0
//   "ol.browser.putVisible"     "0" or "1"
//   "ol.browser.showBrowserBar" class identifier, show (0/1) and size, one a line
//   "ol.browser.quit"           nothing
#pragma once
#include "platform/com/BrowserAutomation.h"
#include "platform/com/Com.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace ol::ipc {
class BusListener;
}

namespace ol::com {

constexpr int64_t kBrowserHostMagic = 0x4F4C4252; // "OLBR"
// How long a caller waits for a host it started to answer.
constexpr int kLocalServerStartMs = 30000;

// CoCreateInstance's local-server path; only the browser's application class.
HRESULT createLocalServer(REFCLSID clsid, REFIID iid, void** object);

// The application object of a browser host the user runs, or null with
// REGDB_E_CLASSNOTREG when none answers.
std::unique_ptr<WebBrowserApp> connectRunningBrowserHost(HRESULT& result);

// The host's side: listens on the bus for its lifetime and hands the calls
// to `app`. `arguments` is the host's command line without the program; with
// "-Embedding <address>" the host was started for a caller, whom it tells
// its own address.
class BrowserHostServer {
public:
  BrowserHostServer(WebBrowserApp& app, const QStringList& arguments);
  ~BrowserHostServer();
  BrowserHostServer(const BrowserHostServer&) = delete;
  BrowserHostServer& operator=(const BrowserHostServer&) = delete;

  bool isListening() const;
  // Where it listens; empty when it does not.
  QString socketPath() const;
  bool startedForAutomation() const { return !strCaller.isEmpty(); }
  // Whether the caller that started it was told where it listens.
  bool announced() const { return bAnnounced; }

private:
  int64_t handle(const QString& name, const QByteArray& payload);
  WebBrowserApp& app;
  QString strCaller;
  bool bAnnounced = false;
  std::unique_ptr<ol::ipc::BusListener> pListener;
};

} // namespace ol::com
