// The browser's objects as a toolbar band meets them, over Qt WebEngine:
// the automation object of a browser window, the document of its current
// tab and the two elements the band scrolls and measures, and the site a
// band is given. Every document call is a script run in the page, waited
// for; scrolling waits until the page has shown the new position.
#pragma once
#include "platform/com/DeskBand.h"
#include "platform/com/WebBrowser.h"

#include <QString>
#include <QVariant>

class QImage;
class QWebEnginePage;
class QWebEngineView;
class BrowserWindow;

namespace olhost {

// Runs `script` in the page's own script world (not the page's) and waits
// for its result, at most `timeoutMs`. A call made while another one waits
// fails (an invalid result): the wait processes events, and nothing may
// start a second conversation with the page meanwhile.
QVariant runScript(QWebEnginePage* page, const QString& script, int timeoutMs = 10000);
// Waits until the engine's compositor shows the page's scroll position: a
// frame with it has reached the browser's side.
bool waitForShownScroll(QWebEnginePage* page);
// Waits until the view's picture is no longer `before`, or has been drawn
// anew from the compositor's frames and stays the same.
bool waitForNewPicture(QWebEngineView* view, const QImage& before);
// Where the page's document changed since the last call (a new document
// has): waits until the engine has drawn it as it is now and the view has
// drawn since. A page that has loaded may show nothing of itself yet while
// the engine still rasters it.
bool waitForDrawnPage(QWebEngineView* view);

// `text` as a script string literal.
QString scriptString(const QString& text);

class HostBrowser final : public ol::com::ComObject<ol::com::NoMembersDispatch<IWebBrowser2>> {
public:
  explicit HostBrowser(BrowserWindow& window) : window(window) {}
  HRESULT get_Document(IDispatch** document) override;
  HRESULT get_LocationName(BSTR* name) override;
  HRESULT get_LocationURL(BSTR* url) override;
  HRESULT Quit() override;
  HRESULT get_HWND(SHANDLE_PTR* handle) override;
  HRESULT put_Visible(VARIANT_BOOL visible) override;
  HRESULT Navigate2(VARIANT* url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData,
                    VARIANT* headers) override;
  HRESULT ShowBrowserBar(VARIANT* clsid, VARIANT* show, VARIANT* size) override;
  // What the current page is still fetching (PageLoads).
  HRESULT get_Busy(VARIANT_BOOL* busy) override;

private:
  BrowserWindow& window;
};

// The site of one band: the band row's window and the browser's object.
class BandSite final : public ol::com::ComObject<IOleWindow, IInputObjectSite, IServiceProvider, IOleCommandTarget> {
public:
  BandSite(HWND row, IWebBrowser2* browser);
  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
  HRESULT QueryService(REFGUID service, REFIID iid, void** object) override;

private:
  ~BandSite() override;
  HWND hRow;
  IWebBrowser2* pBrowser; // held
};

} // namespace olhost
