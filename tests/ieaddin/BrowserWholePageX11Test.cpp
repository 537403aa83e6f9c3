// Whole-page captures of served pages in the browser host, row of tiles by
// row of tiles, each checked pixel for pixel against the same page rendered
// by the same engine in a view as tall as the page: headers the page's
// script shrinks or cuts once the page has scrolled, a bar kept in view
// that the capture does not find, a page that grows as it is scrolled,
// images and content the page's script fetches and shows as they come into
// view, a right-to-left page wider than the window, and a list that grows
// at its top while it is captured. The band's button is clicked as the user
// clicks it.
#include "tests/ieaddin/WholePageFixture.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace ol::test;

// A sticky header that shrinks by 70 rows once the page has scrolled at all
// (or past 50 rows): the engine keeps the content in place as it shrinks,
// so the page is not where it was scrolled to.
TEST_F(BrowserWholePage, AStickyHeaderThatShrinksOnceScrolledLosesNoRows) {
  for (const int threshold : {0, 50}) {
    checkAgainstFullHeight(QStringLiteral("/fluid?h=5130&shrink=%1").arg(threshold), 5130,
                           QStringLiteral("wholepage-shrink-%1").arg(threshold));
    // The header's own style changed by its script meanwhile, and sticky
    // again afterwards.
    EXPECT_EQ(inPage(QStringLiteral("var h=document.getElementById('hdr');"
                                    "getComputedStyle(h).position+'|'+h.style.cssText"))
                  .toString(),
              QStringLiteral("sticky|"));
  }
}

// A sticky header that hides a part of itself (69 rows) once pinned: the
// page is that much shorter from the first seam on.
TEST_F(BrowserWholePage, APageThatLaysItselfOutAnewWhenItsHeaderPinsLosesNoRows) {
  checkAgainstFullHeight(QStringLiteral("/fluid?h=5000&hidepart=20"), 5000, QStringLiteral("wholepage-hidepart"));
}

// A bar fixed to the window's bottom inside a component's own tree, where
// the capture does not look for elements kept in view: it shows at the
// bottom of every view, each time in the same place while the page scrolls
// under it. It covers the rows under it at the seams, but no row of the page
// is lost or moved for it: every pixel of the capture is the full-height
// rendering's or the bar's.
TEST_F(BrowserWholePage, ABarKeptInViewThatTheCaptureDoesNotFindMovesNoRows) {
  const QString path = QStringLiteral("/fluid?h=5000&banner=1");
  ASSERT_TRUE(open(path)) << "the page did not load";
  const QImage capture = captureWholePage();
  ASSERT_FALSE(capture.isNull()) << "no capture arrived";
  capture.save(testOutputPath(QStringLiteral("wholepage-banner-capture.png")));
  ASSERT_EQ(capture.height(), 5000);
  const QImage reference = renderFullHeight(server.url(path), capture.size());
  ASSERT_FALSE(reference.isNull()) << "the reference did not render 5000 high";
  const QRgb bar = qRgb(0xE8, 0xE8, 0xE8), border = qRgb(0x30, 0x30, 0x30);
  int wrong = 0, barRows = 0;
  for (int y = 0; y < capture.height(); ++y) {
    const auto* got = reinterpret_cast<const QRgb*>(capture.constScanLine(y));
    const auto* want = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
    barRows += (got[capture.width() / 2] | 0xFF000000) == bar;
    for (int x = 0; x < capture.width(); ++x) {
      const QRgb g = got[x] | 0xFF000000;
      wrong += g != (want[x] | 0xFF000000) && g != bar && g != border;
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels neither the full-height rendering's nor the bar's";
  // The bar at the page's end, and where it covered the seams above.
  EXPECT_GT(barRows, 60);
}

// 20 images without a reserved height, loaded as they come into view, make
// a page of 1,700 rows at the click 6,800 rows high.
TEST_F(BrowserWholePage, APageThatGrowsWhileItIsCapturedIsTakenWhole) {
  checkAgainstFullHeight(QStringLiteral("/fluid?h=1700&grow=20"), 1700 + 20 * 255, QStringLiteral("wholepage-grow"));
}

TEST_F(BrowserWholePage, ImagesAndContentFetchedAsTheyComeIntoViewAreAllIn) {
  checkAgainstFullHeight(QStringLiteral("/fluid?h=6300&lazy=15&fetched=10"), 6300, QStringLiteral("wholepage-lazy"));
  // What a fetch brought, shown 80 ms after it came, below the first view.
  checkAgainstFullHeight(QStringLiteral("/fluid?h=4400&lazy=5&fetched=10&later=80"), 4400,
                         QStringLiteral("wholepage-fetched-later"));
}

// Images the page asked for as it loaded, still loading when the user
// clicks: nothing has scrolled yet.
TEST_F(BrowserWholePage, ImagesStillLoadingWhenTheUserClicksAreIn) {
  checkAgainstFullHeight(QStringLiteral("/fluid?h=2500&lazy=10&loader=listener&imagedelay=1500"), 2500,
                         QStringLiteral("wholepage-lazy-slow"));
}

// Images a scroll listener loads at once or once the scrolling stopped,
// and images that fade in once loaded.
TEST_F(BrowserWholePage, ImagesLoadedByScrollListenersOrFadingInAreAllInAndWhole) {
  for (const char* loader : {"debounce", "listener", "fade"})
    checkAgainstFullHeight(QStringLiteral("/fluid?h=7500&lazy=36&loader=%1").arg(QLatin1String(loader)), 7500,
                           QStringLiteral("wholepage-lazy-%1").arg(QLatin1String(loader)));
}

// Such a page scrolls sideways from its right edge, to negative positions.
TEST_F(BrowserWholePage, ARightToLeftPageWiderThanTheViewIsTakenWhole) {
  const QString path = QStringLiteral("/rtl?w=2500&h=2600");
  ASSERT_TRUE(open(path)) << "the page did not load";
  const int scrolledTo = inPage(QStringLiteral("document.scrollingElement.scrollLeft")).toInt();
  const QImage capture = captureWholePage();
  ASSERT_FALSE(capture.isNull()) << "no capture arrived";
  capture.save(testOutputPath(QStringLiteral("wholepage-rtl-capture.png")));
  ASSERT_EQ(capture.size(), QSize(2500, 2600));
  checkAgainstRendering(capture, path, capture.size(), QStringLiteral("wholepage-rtl"));
  EXPECT_EQ(inPage(QStringLiteral("document.scrollingElement.scrollLeft")).toInt(), scrolledTo)
      << "the page is back where it was sideways";
}

// A feed that inserts a row at its top every quarter second once its top
// has scrolled away: rows alike but for their text, so that the rows above
// a seam may show again a row lower. The page as it was at the click.
TEST_F(BrowserWholePage, AListThatGrowsAtItsTopWhileCapturedRepeatsNoRows) {
  checkAgainstFullHeight(QStringLiteral("/feed?rows=150"), 300 + 150 * 41 + 100, QStringLiteral("wholepage-feed"));
}
