// A browser window as a toolbar band meets it, for tests: the band's site
// (its window, input-object site, command target and the service that gives
// the automation object), the automation object (IWebBrowser2, whose
// Navigate2, put_Visible, ShowBrowserBar and Quit are recorded), a page with
// a document whose body and root element scroll as a quirks-mode or a
// standards-mode page does, and the window tree the add-in searches: the
// frame, the band area and the chain "Frame Tab" > "TabWindowClass" >
// "Shell DocObject View" > "Internet Explorer_Server", whose device context
// shows the visible part of a generated page inside a 2-pixel frame.
//
// The page's pixel at (x, y) encodes its coordinates (pagePixel), so a copy
// of any part of the page can be checked pixel by pixel.
#pragma once
#include "platform/com/DeskBand.h"
#include "platform/com/WebBrowser.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QWidget;

namespace ol::test {

// What the add-in reads and sets on an element.
struct EmulatedElement {
  LONG clientWidth = 0;
  LONG clientHeight = 0;
  LONG scrollWidth = 0;
  LONG scrollHeight = 0;
  LONG scrollTop = 0;
  LONG scrollLeft = 0;
  // Whether setting scrollTop/scrollLeft moves it (within its scroll range).
  bool scrolls = false;
  // A page whose script adds content when it is scrolled to its end: it
  // grows by this much each time, up to `grownHeight` (0: for ever).
  LONG growsAtEnd = 0;
  LONG grownHeight = 0;
  std::map<QString, QString> attributes;
};

class EmulatedBrowser {
public:
  struct Options {
    bool siteHasWindow = true;
    bool siteHasInputObjectSite = true;
    bool siteGivesBrowser = true;
    bool hasDocument = true;
    // Whether the document names the element it scrolls (the body in
    // quirks mode, the root element in standards mode), or leaves it to be
    // found by trial.
    bool namesScrollingElement = true;
  };
  enum class Mode { Quirks, Standards };

  struct Navigation {
    QString url;
    VARTYPE flagsType = VT_EMPTY;
    int32_t flags = 0;
    QString target;
  };

  explicit EmulatedBrowser(Options options);
  EmulatedBrowser() : EmulatedBrowser(Options{}) {}
  // Closes the band and destroys the windows.
  ~EmulatedBrowser();
  EmulatedBrowser(const EmulatedBrowser&) = delete;
  EmulatedBrowser& operator=(const EmulatedBrowser&) = delete;

  // A page of `pageSize` in a view of `viewport` (the page window's client
  // area without its frame). Quirks: the body scrolls; standards: the root
  // element scrolls and the body is as large as the page.
  void loadPage(QSize pageSize, Mode mode, const QString& url, const QString& title, QSize viewport = {800, 600});
  EmulatedElement& body();
  EmulatedElement& root();
  // The colour of the page's pixel at (x, y).
  static QRgb pagePixel(int x, int y);
  static constexpr QRgb kFrameColour = 0xFF808080;

  // Creates the band through our COM (the registry), sites it, asks its band
  // information and shows it; the result of SetSite (or of the creation).
  HRESULT openBand(REFCLSID clsid);
  // SetSite(NULL) and the final release.
  void closeBand();
  IUnknown* band() const { return pBand; }
  template <typename T> T* bandAs() const {
    T* p = nullptr;
    if (pBand && SUCCEEDED(pBand->QueryInterface(T::kIid, reinterpret_cast<void**>(&p)))) p->Release();
    return p;
  }

  HWND frameWindow() const { return hFrame; }
  HWND bandArea() const { return hBandArea; }
  HWND pageWindow() const { return hPage; }
  // The site's and the browser's objects (references held by the browser).
  IUnknown* site() const;
  IWebBrowser2* browser() const;

  const std::vector<Navigation>& navigations() const;
  // put_Visible, ShowBrowserBar and Quit, as "visible 0", "bar {..} 1 1",
  // "quit".
  const QStringList& automationCalls() const;
  // Called after each Navigate2 was recorded (a test may close the band).
  void setOnNavigate(std::function<void(const Navigation&)> handler);
  // The result ShowBrowserBar gives (S_OK by default).
  void setShowBrowserBarResult(HRESULT result);

  struct State;

private:
  std::shared_ptr<State> state;
  std::unique_ptr<QWidget> pFrameWidget;
  HWND hFrame = nullptr;
  HWND hBandArea = nullptr;
  HWND hPage = nullptr;
  IUnknown* pBand = nullptr;
};

} // namespace ol::test
