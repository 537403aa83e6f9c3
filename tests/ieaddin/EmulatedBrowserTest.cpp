// The emulated browser the add-in's tests stand on: its page scrolls as a
// quirks-mode or standards-mode page does, and its page window shows the
// visible part of the page inside a 2-pixel frame.
#include "tests/ieaddin/AddinFixture.h"

using namespace ol::test;
using ol::com::ComPtr;

namespace {
// Goes through the same COM interfaces a client of the browser would use: the document gives the
// body through IHTMLDocument2 and the root element through IHTMLDocument3, and the result is asked
// for IHTMLElement2, which carries the scroll and client sizes.
ComPtr<IHTMLElement2> element(EmulatedBrowser& browser, bool body) {
  ComPtr<IDispatch> document;
  browser.browser()->get_Document(document.put());
  ComPtr<IHTMLElement> e;
  if (body)
    document.as<IHTMLDocument2>()->get_body(e.put());
  else
    document.as<IHTMLDocument3>()->get_documentElement(e.put());
  return e.as<IHTMLElement2>();
}
} // namespace

TEST(EmulatedBrowser, TheScrollingElementDependsOnTheModeAndStopsAtThePagesEnd) {
  EmulatedBrowser browser;
  struct Case {
    EmulatedBrowser::Mode mode;
    bool bodyScrolls;
  };
  // In quirks mode the body scrolls the page, in standards mode the root element does. Both cases
  // run in one browser, so the second also shows that loading a page changes the mode.
  for (const Case& c : {Case{EmulatedBrowser::Mode::Quirks, true}, Case{EmulatedBrowser::Mode::Standards, false}}) {
    browser.loadPage({1000, 2000}, c.mode, QStringLiteral("http://p/"), QStringLiteral("P"), {800, 603});
    const auto scroller = element(browser, c.bodyScrolls);
    const auto other = element(browser, !c.bodyScrolls);
    LONG v = 0;
    scroller->get_scrollHeight(&v);
    EXPECT_EQ(v, 2000);
    scroller->get_clientHeight(&v);
    EXPECT_EQ(v, 603);
    // A position past the end is not an error: it stops where the last row is at the bottom of the
    // view, 2000 - 603 = 1397. A negative one stops at 0.
    scroller->put_scrollTop(5000);
    scroller->get_scrollTop(&v);
    EXPECT_EQ(v, 2000 - 603);
    scroller->put_scrollLeft(-4);
    scroller->get_scrollLeft(&v);
    EXPECT_EQ(v, 0);
    // The element that does not scroll accepts the call but stays at 0, which is how a trial
    // scroll tells the two apart.
    other->put_scrollTop(1);
    other->get_scrollTop(&v);
    EXPECT_EQ(v, 0);
  }
}

TEST(EmulatedBrowser, ThePageWindowShowsTheVisiblePartInsideItsFrame) {
  EmulatedBrowser browser;
  browser.loadPage({1000, 2000}, EmulatedBrowser::Mode::Standards, QString(), QString(), {300, 200});
  element(browser, false)->put_scrollTop(700);
  element(browser, false)->put_scrollLeft(500);
  // The page window is found from the browser's window by its class chain.
  SHANDLE_PTR top = 0;
  browser.browser()->get_HWND(&top);
  HWND w = reinterpret_cast<HWND>(top);
  // Each name is looked for among the children of the window found just before, so the order of
  // the list is the nesting order.
  for (const char* cls : {"Frame Tab", "TabWindowClass", "Shell DocObject View", "Internet Explorer_Server"})
    w = FindWindowEx(w, nullptr, QString::fromLatin1(cls), QString());
  ASSERT_EQ(w, browser.pageWindow());
  HDC dc = GetDC(w);
  ASSERT_TRUE(dc);
  const QImage& image = *dc->surface;
  // The view of 300 by 200 plus 2 pixels of frame on each side: 300 + 4 = 304 and 200 + 4 = 204.
  EXPECT_EQ(image.size(), QSize(304, 204));
  EXPECT_EQ(image.pixel(0, 0), EmulatedBrowser::kFrameColour);
  EXPECT_EQ(image.pixel(1, 100), EmulatedBrowser::kFrameColour);
  // A view pixel (x, y) lies at (2 + x, 2 + y) in the window. The last one, (299, 199), is
  // therefore at (301, 201) and shows the page at (500 + 299, 700 + 199) = (799, 899).
  const TPoint topLeftOfView{2, 2}, bottomRightOfView{301, 201};
  EXPECT_EQ(image.pixel(topLeftOfView.x, topLeftOfView.y), EmulatedBrowser::pagePixel(500, 700));
  EXPECT_EQ(image.pixel(bottomRightOfView.x, bottomRightOfView.y), EmulatedBrowser::pagePixel(799, 899));
  // `image` is a reference to the surface of this DC, so the DC is given back after the last pixel
  // is read.
  ReleaseDC(w, dc);
}
