// The band's copy of the page its browser shows: the visible part, or the
// whole page scrolled through window by window, drawn into a device context
// the core gave. Measuring and scrolling go through the page's document
// object model; the pixels come from the browser's page window.
#pragma once
#include "platform/com/Com.h"
#include "platform/com/WebBrowser.h"
#include "platform/win32/Gdi.h"
#include "platform/win32/WindowMessages.h"

#include <QPoint>
#include <QRect>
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
  // What a whole-page capture scrolls: the page's scrolling element, or,
  // where the document itself does not scroll, the element that scrolls the
  // page's content (one that covers most of the view) or the document of a
  // frame that does, its client area beginning at `origin` of the view; and
  // the axes on which the user can scroll it.
  struct Target {
    ol::com::ComPtr<IHTMLElement2> element;
    QPoint origin;
    bool inner = false;
    bool scrollsX = true;
    bool scrollsY = true;
  };
  Target findTarget();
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
  // The last getPageSize found the page's content scrolling inside a part
  // of it that cannot be taken whole (a frame of another site): the size is
  // the visible area's, and that is what is taken.
  bool visibleAreaOnly() const { return bVisibleAreaOnly; }

private:
  friend class PageTiles;
  // Notes a failure of the page; true when the call succeeded.
  bool succeeded(HRESULT hr);
  // A page's script may fetch what comes into view only once it shows
  // (images it gives their source then, content it asks its server for):
  // waits until the browser has fetched and shown it, a bounded while, taken
  // from `budget` (the capture's time for such waits, in milliseconds).
  void waitForLoads(uint32_t& budget);
  // Looks in `document`, whose view is `view` (the page window's view's
  // coordinates), for what scrolls the content under the view's middle.
  bool findInner(IDispatch* document, const QRect& view, int depth, Target& target);

  IWebBrowser2* pBrowser;
  bool bPageBusy = false;
  bool bPageStuck = false;
  bool bVisibleAreaOnly = false;
};
