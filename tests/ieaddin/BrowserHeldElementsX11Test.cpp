// Whole-page captures of served pages whose elements the browser keeps in
// view, or seems to, each checked pixel for pixel against the same page
// rendered by the same engine in a view as tall as the page: a footer fixed
// to the window's bottom, headers the page's script pins once the page has
// scrolled, a table with sticky parts, a side column fixed to the window's
// top and bottom (also on pages wider than the window, with a border or
// padding, or as tall as the window), columns fixed inside a wrapper that is
// their containing block, heights the window gives through a minimum, a
// maximum or a sticky element's height, headers, footers and buttons fixed
// on a page wider than the window, and a zoomed page. The band's button is
// clicked as the user clicks it.
#include "tests/ieaddin/WholePageFixture.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

class BrowserHeldElements : public BrowserWholePage {};

} // namespace

TEST_F(BrowserHeldElements, AFooterFixedToTheBottomIsAtThePagesEndOnly) {
  checkAgainstFullHeight(QStringLiteral("/fluid?h=5000&footer=1"), 5000, QStringLiteral("wholepage-footer"));
}

// The view that ends the page is a whole view: the footer is whole however
// few rows the last row of tiles takes.
TEST_F(BrowserHeldElements, AFooterFixedToTheBottomIsWholeWhenTheLastRowOfTilesIsShort) {
  ASSERT_TRUE(open(QStringLiteral("/fluid?h=3000&footer=1")));
  const int view = viewHeight();
  ASSERT_GT(view, 100);
  // Tiles advance by the view less the rows the next view shows again.
  const int tile = view - 3;
  for (const int height : {view + 5, 2 * tile + 20}) {
    checkAgainstFullHeight(QStringLiteral("/fluid?h=%1&footer=1").arg(height), height,
                           QStringLiteral("wholepage-footer-%1").arg(height - view));
  }
}

TEST_F(BrowserHeldElements, AHeaderPinnedOnceScrolledIsAtThePagesTopOnly) {
  checkAgainstFullHeight(QStringLiteral("/fluid?h=5000&scrollheader=1"), 5000,
                         QStringLiteral("wholepage-scrollheader"));
}

// The usual shrinking header eases every change: hiding it at the seams
// must not wait for its transition, the usual one of 0.3 s or one longer
// than any wait of the capture's.
TEST_F(BrowserHeldElements, AHeaderPinnedOnceScrolledWithATransitionIsAtThePagesTopOnly) {
  for (const int ms : {300, 5000}) {
    checkAgainstFullHeight(QStringLiteral("/fluid?h=5000&scrollheader=1&transition=%1").arg(ms), 5000,
                           QStringLiteral("wholepage-scrollheader-transition-%1").arg(ms));
    // The header shows again, with its own style.
    EXPECT_EQ(inPage(QStringLiteral("var h=document.getElementById('hdr');"
                                    "getComputedStyle(h).visibility+'|'+h.style.cssText"))
                  .toString(),
              QStringLiteral("visible|"));
  }
}

// A table wider than the view: its head and foot each one sticky element,
// the cells of its first column sticky at the left and cut by seams.
TEST_F(BrowserHeldElements, AStickyTableHeadFootAndFirstColumnAreWhereTheWholePageHasThem) {
  // 400 rows of grid above and below, the head, 60 rows of 40 and the foot.
  checkAgainstFullHeight(QStringLiteral("/table?rows=60&cols=16"), 400 + 62 * 40 + 400,
                         QStringLiteral("wholepage-table"));
  // All sticky again, with no style of the capture's left.
  EXPECT_EQ(
      inPage(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('thead,tfoot,tbody td:first-child'),"
                            "function(e){return getComputedStyle(e).position+e.style.cssText;})"
                            ".filter(function(s){return s!=='sticky';}).length"))
          .toInt(),
      0);
}

// A documentation page: a side column fixed to the window's top and bottom
// (as wide as such columns are, or a sliver), a sticky header that hides a
// part of itself once pinned and a table of contents. The rows above each
// seam cross the column, which lies where the page's flow puts it only in
// the view of the page's top.
TEST_F(BrowserHeldElements, ASideColumnFixedToTheWindowsTopAndBottomMovesNoRowsAtTheSeams) {
  for (const int side : {234, 12})
    checkAgainstFullHeight(QStringLiteral("/fluid?h=5000&hidepart=20&toc=1&side=%1").arg(side), 5000,
                           QStringLiteral("wholepage-sidecolumn-%1").arg(side));
}

// The column alone: a view as tall as the page shows it down the whole page,
// its list of links once at the top.
TEST_F(BrowserHeldElements, ASideColumnFixedToTheWindowsTopAndBottomRunsDownTheWholePage) {
  checkAgainstFullHeight(QStringLiteral("/fluid?h=5000&side=80"), 5000, QStringLiteral("wholepage-sidecolumn-only"));
  // The column is fixed again, with its own style.
  EXPECT_EQ(inPage(QStringLiteral("var s=document.getElementById('side');"
                                  "getComputedStyle(s).position+'|'+s.style.cssText+'|'+s.getBoundingClientRect().top"))
                .toString(),
            QStringLiteral("fixed||0"));
}

// A page wider than the window beside a column fixed to the window's top and
// bottom, on either side, written either way: a view as wide and as tall as
// the page shows the column once, at the page's edge on its side, and its
// entries once at the top.
TEST_F(BrowserHeldElements, AFixedSideColumnOnAPageWiderThanTheViewIsThereOnce) {
  const struct {
    const char* direction;
    const char* side;
  } pages[] = {{"rtl", "right"}, {"ltr", "left"}, {"ltr", "right"}};
  for (const auto& page : pages) {
    const QString name =
        QStringLiteral("wholepage-wide-column-%1-%2").arg(QLatin1String(page.direction), QLatin1String(page.side));
    const QString path = QStringLiteral("/column?w=2103&h=2000&dir=%1&at=%2")
                             .arg(QLatin1String(page.direction), QLatin1String(page.side));
    SCOPED_TRACE(path.toStdString());
    ASSERT_TRUE(open(path)) << "the page did not load";
    const QImage capture = captureWholePage();
    ASSERT_FALSE(capture.isNull()) << "no capture arrived";
    capture.save(testOutputPath(name + QStringLiteral("-capture.png")));
    ASSERT_EQ(capture.size(), QSize(2103, 2000));
    checkAgainstRendering(capture, path, capture.size(), name);
  }
}

// A column fixed to the window's top whose height is the window's (100vh, or
// 100% of it): a view as tall as the page has it as tall as the page.
TEST_F(BrowserHeldElements, ASideColumnAsTallAsTheViewRunsDownTheWholePage) {
  for (const char* span : {"vh", "percent"})
    checkAgainstFullHeight(QStringLiteral("/column?h=2400&span=%1").arg(QLatin1String(span)), 2400,
                           QStringLiteral("wholepage-column-%1").arg(QLatin1String(span)));
}

// A column fixed to the window's top and bottom with a border, or with
// padding at its sides, laid out as tall as the page: as wide as the browser
// shows it, its entries wrapped as there.
TEST_F(BrowserHeldElements, AColumnRunningDownThePageKeepsItsBorderAndPadding) {
  for (const char* column : {"at=left&border=3", "at=right&padv=10&padh=20"})
    checkAgainstFullHeight(
        QStringLiteral("/column?h=2400&") + QLatin1String(column), 2400,
        QStringLiteral("wholepage-column-%1").arg(QString::fromLatin1(column).replace('&', '-').remove('=')));
}

// Page frameworks wrap the page in an element with a transform, a
// will-change of transform or a filter: a column fixed to the window's top
// and bottom inside it runs down the wrapper and scrolls with the page. It
// is taken as the page lays it out, and the page is no taller for it (the
// time it takes is measured beside a plain page's in the browser capture
// benchmark).
TEST_F(BrowserHeldElements, AColumnFixedInsideAWrapperThatHoldsItScrollsWithThePage) {
  for (const char* wrap : {"transform", "willchange", "filter"}) {
    const QString path = QStringLiteral("/wrapped?h=7500&wrap=%1").arg(QLatin1String(wrap));
    ASSERT_TRUE(open(path));
    checkAgainstFullSize(path, QSize(viewWidth(), 7500), QStringLiteral("held-wrapped-%1").arg(QLatin1String(wrap)));
  }
}

// The same column in a wrapper that clips what it paints, that gives its
// content a perspective, or that filters what shows behind it: each makes
// the wrapper the column's containing block.
TEST_F(BrowserHeldElements, AColumnFixedInsideAWrapperWithAnotherPropertyThatHoldsItScrollsWithThePage) {
  for (const char* wrap : {"paint", "perspective", "backdrop"}) {
    const QString path = QStringLiteral("/wrapped?h=4000&wrap=%1").arg(QLatin1String(wrap));
    ASSERT_TRUE(open(path));
    checkAgainstFullSize(path, QSize(viewWidth(), 4000), QStringLiteral("held-wrapped-%1").arg(QLatin1String(wrap)));
  }
}

// A column fixed to the window's top whose height is at least the window's,
// a sidebar sticky at the window's top as tall as the window in a grid, and
// a navigation fixed to the window's top at most as tall as the window with
// more entries than it shows: a view as tall as the page has each as tall
// as the page, or as its entries, all of them shown.
TEST_F(BrowserHeldElements, AHeightTheWindowGivesIsThePagesWhateverPropertySetsIt) {
  for (const char* kind : {"minheight", "sticky", "maxheight"})
    checkAgainstFullHeight(QStringLiteral("/viewtied?h=5000&kind=%1").arg(QLatin1String(kind)), 5000,
                           QStringLiteral("held-viewtied-%1").arg(QLatin1String(kind)));
}

// The sidebar sticky under a header 60 rows high: as tall as a view as tall
// as the page, it would make its grid and the page taller. It is left as the
// page lays it out, as tall as the window, and the page keeps its height and
// its content where it lies.
TEST_F(BrowserHeldElements, AnElementThatWouldMakeThePageTallerIsLeftAsThePageLaysItOut) {
  const QString path = QStringLiteral("/viewtied?h=5000&kind=sticky&top=60");
  ASSERT_TRUE(open(path));
  const int view = viewHeight();
  ASSERT_GT(view, 100);
  checkAgainstFullHeight(path, 5000, QStringLiteral("held-viewtied-sticky-below-header"),
                         QStringLiteral("/viewtied?h=5000&kind=sticky&top=60&aside=%1").arg(view));
}

// A page 2,600 wide under a header and above a footer fixed to the window,
// held at its left and right or as wide as the window, each with text at
// its left and right, and a button fixed near the window's bottom right
// corner: a view as wide and as tall as the page shows each once, the
// header and the footer across the page.
TEST_F(BrowserHeldElements, HeadersFootersAndButtonsFixedOnAPageWiderThanTheViewAreThereOnce) {
  for (const char* hold : {"sides", "width"})
    checkAgainstFullSize(QStringLiteral("/wideheld?w=2600&h=3000&hold=%1").arg(QLatin1String(hold)), QSize(2600, 3000),
                         QStringLiteral("held-wide-%1").arg(QLatin1String(hold)));
}

// A body zoomed by a quarter beside a column fixed to the window's top and
// bottom, or as tall as the window: the column runs down to the page's foot
// as a view as tall as the page has it.
TEST_F(BrowserHeldElements, AColumnOnAZoomedPageRunsDownToThePagesFoot) {
  for (const char* span : {"bottom", "vh"}) {
    const QString path = QStringLiteral("/zoomed?h=3200&zoom=125&span=%1").arg(QLatin1String(span));
    ASSERT_TRUE(open(path));
    // 3,200 rows of the page's own, a quarter larger on the screen.
    checkAgainstFullSize(path, QSize(viewWidth(), 4000), QStringLiteral("held-zoomed-%1").arg(QLatin1String(span)));
  }
}
