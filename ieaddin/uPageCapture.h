// The band's copy of the page its browser shows: the visible part, or the
// whole page scrolled through window by window, drawn into a device context
// the core gave. Measuring and scrolling go through the page's document
// object model; the pixels come from the browser's page window.
#pragma once
#include "platform/com/Com.h"
#include "platform/com/WebBrowser.h"
#include "platform/win32/Gdi.h"
#include "platform/win32/WindowMessages.h"

#include <functional>

class PageCapture {
public:
  // A device context of a new bitmap of the core's, `width` x `height`, in
  // place of the one drawn into so far (which it frees); null when there is
  // none.
  using BitmapSource = std::function<HDC(int width, int height)>;

  // Holds `browser` (a reference is taken) for the capture's length.
  explicit PageCapture(IWebBrowser2* browser);
  ~PageCapture();
  PageCapture(const PageCapture&) = delete;
  PageCapture& operator=(const PageCapture&) = delete;

  // The element whose scrolling is the page's (the body or the root
  // element: the one the document names, else found by trial), or null.
  ol::com::ComPtr<IHTMLElement2> findScrollElement();
  // The size to capture; false when no scrolling element is found.
  bool getPageSize(bool visibleOnly, int& width, int& height);
  // Copies the page into `dc`, a bitmap of `width` x `height`; false when
  // nothing was drawn. A page whose height changes while it is captured (its
  // script lays it out anew as it scrolls) gets a bitmap of the height it
  // then has from `resize`, when given, up to a bound.
  bool drawPage(HDC dc, bool visibleOnly, int width, int height, const BitmapSource& resize = {});

  // The browser's page window, found through the class chain below its
  // top-level window, or null.
  HWND findPageWindow();

  // The last call failed because the page waits for the user to answer one
  // of its script's dialogs.
  bool pageBusy() const { return bPageBusy; }
  // The last drawPage stopped because the page did not go where the capture
  // scrolled it: the rows still to come could not be taken.
  bool pageStuck() const { return bPageStuck; }

private:
  friend class WholePage;
  // Notes a failure of the page; true when the call succeeded.
  bool succeeded(HRESULT hr);
  // A page's script may fetch what comes into view only once it shows
  // (images it gives their source then, content it asks its server for):
  // waits until the browser has fetched and shown it, a bounded while, taken
  // from `budget` (the capture's time for such waits, in milliseconds).
  void waitForLoads(uint32_t& budget);

  IWebBrowser2* pBrowser;
  bool bPageBusy = false;
  bool bPageStuck = false;
};
