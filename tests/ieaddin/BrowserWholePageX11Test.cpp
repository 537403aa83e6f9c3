// Whole-page captures of served pages in the browser host, each checked
// pixel for pixel against the same page rendered by the same engine in a
// view as tall as the page: a footer fixed to the window's bottom, headers
// the page's script pins, shrinks or cuts once the page has scrolled, a page
// that grows as it is scrolled, a table with sticky parts, a bar kept in
// view that the capture does not find, images and content the page's script
// fetches and shows as they come into view, a side column fixed to the
// window's top and bottom (also on pages wider than the window, with a
// border or padding, or as tall as the window), a right-to-left page wider
// than the window, content that scrolls inside an element, a frame or the
// body while the page does not, and a list that grows at its top while it is
// captured. The band's button is clicked as the user clicks it.
#include "hosts/browser/BrowserWindow.h"
#include "platform/com/Com.h"
#include "tests/ieaddin/BrowserPages.h"
#include "tests/support/PyServer.h"
#include "tests/support/RealInput.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <memory>

using namespace ol::test;

namespace {

bool loadAndWait(QWebEnginePage* page, const QUrl& url) {
  bool loaded = false;
  const auto connection = QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
  page->load(url);
  const bool done = waitUntil([&] { return loaded; }, 120000);
  QObject::disconnect(connection);
  return done;
}

QVariant evaluate(QWebEnginePage* page, const QString& script) {
  bool done = false;
  QVariant value;
  page->runJavaScript(script, [&](const QVariant& v) {
    value = v;
    done = true;
  });
  if (!waitUntil([&] { return done; }, 10000))
    ADD_FAILURE() << "no answer from the page to: " << script.left(80).toStdString();
  return value;
}

// The page rendered in a view as tall as the page (`size`), so that nothing
// scrolls: once its images are all in and shown, and it has drawn a few
// frames since, the picture that three takes agree on. Null when the page
// is not `size` high in such a view (it would scroll after all), or never
// settles.
QImage renderFullHeight(const QUrl& url, QSize size) {
  QWebEngineProfile profile;
  QWebEngineView view;
  view.setPage(new QWebEnginePage(&profile, &view));
  view.setWindowFlag(Qt::X11BypassWindowManagerHint);
  view.resize(size);
  view.show();
  if (!loadAndWait(view.page(), url)) return {};
  const QString imagesIn = QStringLiteral(
      "Array.prototype.every.call(document.images,function(i){return i.complete&&(!i.dataset.src||i.src);})&&"
      "Array.prototype.every.call(document.querySelectorAll('.box'),function(b){return !!b.style.background;})&&"
      "document.getAnimations().every(function(a){return a.playState!=='running';})");
  if (!waitUntil([&] { return evaluate(view.page(), imagesIn).toBool(); }, 60000)) return {};
  evaluate(view.page(),
           QStringLiteral("window.framesDrawn=0;"
                          "requestAnimationFrame(function f(){if(++framesDrawn<3)requestAnimationFrame(f);});"));
  if (!waitUntil([&] { return evaluate(view.page(), QStringLiteral("framesDrawn")).toInt() >= 3; }, 30000)) return {};
  if (evaluate(view.page(), QStringLiteral("document.documentElement.scrollHeight")).toInt() != size.height())
    return {};
  if (!waitUntilShown([&] { return view.grab().toImage(); }, 30000)) return {};
  QImage picture;
  int same = 0;
  for (int i = 0; i < 100 && same < 2; ++i) {
    QTest::qWait(100);
    QImage again = view.grab().toImage();
    same = again == picture ? same + 1 : 0;
    picture = std::move(again);
  }
  // A page still changing has no one picture to compare with.
  if (same < 2) return {};
  return picture.size() == size ? picture.convertToFormat(QImage::Format_RGB32) : QImage();
}

// How many pixels differ, with a picture of where: the differing pixels red
// over a faded copy of the expected picture.
int differences(const QImage& got, const QImage& want, QImage& marked) {
  marked = want.convertToFormat(QImage::Format_RGB32);
  {
    QPainter p(&marked);
    p.fillRect(marked.rect(), QColor(255, 255, 255, 190));
  }
  if (got.size() != want.size()) return -1;
  int count = 0;
  for (int y = 0; y < got.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(got.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(want.constScanLine(y));
    auto* m = reinterpret_cast<QRgb*>(marked.scanLine(y));
    for (int x = 0; x < got.width(); ++x)
      if ((a[x] | 0xFF000000) != (b[x] | 0xFF000000)) {
        ++count;
        m[x] = 0xFFFF0000;
      }
  }
  return count;
}

class BrowserWholePage : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(installAddinFor(dir, QStringLiteral("libfakeolx.so"), false), "");
    QDir().mkpath(captures);
    oldCaptures = qgetenv("OL_FAKE_CORE_CAPTURES");
    qputenv("OL_FAKE_CORE_CAPTURES", QFile::encodeName(captures));
    BrowserWindow::prepareEngine();
    ASSERT_TRUE(server.started()) << server.errorText().toStdString();
    window = std::make_unique<BrowserWindow>(false);
    window->resize(1100, 800);
    window->show();
    window->loadRegisteredBands();
    ASSERT_EQ(window->bandWindows().size(), 1u);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 10000));
  }
  void TearDown() override {
    window.reset();
    CoFreeUnusedLibraries();
    qputenv("OL_FAKE_CORE_CAPTURES", oldCaptures);
  }

  // Opens the page in the browser window's tab and waits until the window
  // shows it, as the user sees it before clicking; false when it did not
  // load.
  bool open(const QString& path) {
    window->navigate(server.url(path), !window->currentPage());
    QWebEnginePage* page = window->currentPage();
    bool loaded = false;
    const auto connection = QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    const bool done = waitUntil([&] { return loaded; }, 120000);
    QObject::disconnect(connection);
    if (!done) return false;
    evaluate(page,
             QStringLiteral("window.framesShown=0;"
                            "requestAnimationFrame(function f(){if(++framesShown<3)requestAnimationFrame(f);});"));
    if (!waitUntil([&] { return evaluate(page, QStringLiteral("framesShown")).toInt() >= 3; }, 30000)) return false;
    QWebEngineView* view = QWebEngineView::forPage(page);
    return view && waitUntilShown([&] { return view->grab().toImage(); }, 30000);
  }

  // The height of the page's view in the browser window.
  int viewHeight() {
    return evaluate(window->currentPage(), QStringLiteral("document.documentElement.clientHeight")).toInt();
  }

  // Clicks the band's button as the user clicks it and returns the capture
  // the core got.
  QImage captureWholePage() {
    QToolButton* button = nullptr;
    for (QToolButton* b : window->findChildren<QToolButton*>())
      if (b->objectName() == QLatin1String("btnVornikap")) button = b;
    if (!button) return {};
    // The core numbers its captures over the whole run.
    const int before = QDir(captures).entryList({QStringLiteral("capture-*.png")}, QDir::Files).size();
    const QString file = QDir(captures).filePath(QStringLiteral("capture-%1.png").arg(before + 1));
    // A real click of the pointer on the button, through the X server.
    if (!ol::test::clickOn(button, QPoint(button->width() / 3, button->height() / 2))) return {};
    QImage picture;
    waitUntil(
        [&] {
          if (QFile::exists(file)) picture = QImage(file);
          return !picture.isNull();
        },
        180000);
    return picture.convertToFormat(QImage::Format_RGB32);
  }

  // Opens the page, captures it and compares the capture with the
  // full-height rendering, `height` high, of the page at `reference` (where
  // given, else the page's own); the pictures are saved under `name`.
  void checkAgainstFullHeight(const QString& path, int height, const QString& name,
                              const QString& reference = QString()) {
    SCOPED_TRACE(path.toStdString());
    ASSERT_TRUE(open(path)) << "the page did not load";
    const QImage capture = captureWholePage();
    ASSERT_FALSE(capture.isNull()) << "no capture arrived";
    capture.save(testOutputPath(name + QStringLiteral("-capture.png")));
    EXPECT_EQ(capture.height(), height);
    checkAgainstRendering(capture, reference.isEmpty() ? path : reference, QSize(capture.width(), height), name);
  }

  // Compares `capture` with the full-height rendering of the page at `path`
  // in a view of `size`.
  void checkAgainstRendering(const QImage& capture, const QString& path, QSize size, const QString& name) {
    const int height = size.height();
    const QImage reference = renderFullHeight(server.url(path), size);
    ASSERT_FALSE(reference.isNull()) << "the reference did not render " << height << " high";
    reference.save(testOutputPath(name + QStringLiteral("-reference.png")));
    QImage marked;
    const int wrong = differences(capture, reference, marked);
    marked.save(testOutputPath(name + QStringLiteral("-diff.png")));
    EXPECT_EQ(wrong, 0) << "pixels differ from the full-height rendering (" << capture.width() << "x"
                        << capture.height() << ")";
  }

  // Opens the page, captures it and checks that the band took the visible
  // area and said so, once; the box it showed.
  ol::test::UiCall checkVisibleAreaOnly(const QString& path) {
    SCOPED_TRACE(path.toStdString());
    if (!open(path)) {
      ADD_FAILURE() << "the page did not load";
      return {};
    }
    ui().answerMessageBox(IDOK, QStringLiteral("Only the visible area"));
    const QImage capture = captureWholePage();
    EXPECT_FALSE(capture.isNull()) << "no capture arrived";
    EXPECT_EQ(capture.height(), viewHeight());
    const auto boxes = ui().messageBoxes();
    if (boxes.size() != 1u) {
      ADD_FAILURE() << boxes.size() << " boxes shown, not 1";
      return {};
    }
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Vornikap"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Only the visible area of the page was taken: what the page shows scrolls "
                                            "inside a frame or a part of it that cannot be taken whole."));
    return boxes[0];
  }

  // The result of a script in the page the browser window shows.
  QVariant inPage(const QString& script) { return evaluate(window->currentPage(), script); }

  QTemporaryDir dir;
  const QString captures = dir.filePath(QStringLiteral("captures"));
  QByteArray oldCaptures;
  PyServer server{QStringLiteral("grid_page.py"), {QStringLiteral("--max-requests"), QStringLiteral("2000")}, 600};
  std::unique_ptr<BrowserWindow> window;
};

} // namespace

TEST_F(BrowserWholePage, AFooterFixedToTheBottomIsAtThePagesEndOnly) {
  checkAgainstFullHeight(QStringLiteral("/fluid?h=5000&footer=1"), 5000, QStringLiteral("wholepage-footer"));
}

// The view that ends the page is a whole view: the footer is whole however
// few rows the last row of tiles takes.
TEST_F(BrowserWholePage, AFooterFixedToTheBottomIsWholeWhenTheLastRowOfTilesIsShort) {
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

TEST_F(BrowserWholePage, AHeaderPinnedOnceScrolledIsAtThePagesTopOnly) {
  checkAgainstFullHeight(QStringLiteral("/fluid?h=5000&scrollheader=1"), 5000,
                         QStringLiteral("wholepage-scrollheader"));
}

// The usual shrinking header eases every change: hiding it at the seams
// must not wait for its transition, the usual one of 0.3 s or one longer
// than any wait of the capture's.
TEST_F(BrowserWholePage, AHeaderPinnedOnceScrolledWithATransitionIsAtThePagesTopOnly) {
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

// A table wider than the view: its head and foot each one sticky element,
// the cells of its first column sticky at the left and cut by seams.
TEST_F(BrowserWholePage, AStickyTableHeadFootAndFirstColumnAreWhereTheWholePageHasThem) {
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

// A documentation page: a side column fixed to the window's top and bottom
// (as wide as such columns are, or a sliver), a sticky header that hides a
// part of itself once pinned and a table of contents. The rows above each
// seam cross the column, which lies where the page's flow puts it only in
// the view of the page's top.
TEST_F(BrowserWholePage, ASideColumnFixedToTheWindowsTopAndBottomMovesNoRowsAtTheSeams) {
  for (const int side : {234, 12})
    checkAgainstFullHeight(QStringLiteral("/fluid?h=5000&hidepart=20&toc=1&side=%1").arg(side), 5000,
                           QStringLiteral("wholepage-sidecolumn-%1").arg(side));
}

// The column alone: a view as tall as the page shows it down the whole page,
// its list of links once at the top.
TEST_F(BrowserWholePage, ASideColumnFixedToTheWindowsTopAndBottomRunsDownTheWholePage) {
  checkAgainstFullHeight(QStringLiteral("/fluid?h=5000&side=80"), 5000, QStringLiteral("wholepage-sidecolumn-only"));
  // The column is fixed again, with its own style.
  EXPECT_EQ(inPage(QStringLiteral("var s=document.getElementById('side');"
                                  "getComputedStyle(s).position+'|'+s.style.cssText+'|'+s.getBoundingClientRect().top"))
                .toString(),
            QStringLiteral("fixed||0"));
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

// The page itself is as tall as the window; what the user scrolls is an
// element or a frame that covers it: that is what is taken, as its own
// content shows at full height.
TEST_F(BrowserWholePage, ContentThatScrollsInsideAnElementOrAFrameIsTakenWhole) {
  const QString plain = QStringLiteral("/inner?mode=plain&h=5120");
  checkAgainstFullHeight(QStringLiteral("/inner?mode=div&h=5120"), 5120, QStringLiteral("wholepage-inner-div"), plain);
  checkAgainstFullHeight(QStringLiteral("/inner?mode=frame&h=1&src=") +
                             QString::fromLatin1(QUrl::toPercentEncoding(plain)),
                         5120, QStringLiteral("wholepage-inner-frame"), plain);
  EXPECT_TRUE(ui().messageBoxes().empty()) << "nothing to tell: the whole content came";
}

// A frame of another site as tall as the window: its content cannot be
// scrolled from the page, so the band takes the visible area and says so.
TEST_F(BrowserWholePage, AFrameOfAnotherSiteThatCoversTheViewGivesTheVisibleAreaAndSaysSo) {
  PyServer other{QStringLiteral("grid_page.py"), {QStringLiteral("--max-requests"), QStringLiteral("50")}, 300};
  ASSERT_TRUE(other.started()) << other.errorText().toStdString();
  const QString src = other.url(QStringLiteral("/inner?mode=plain&h=5120"));
  const UiCall box = checkVisibleAreaOnly(QStringLiteral("/inner?mode=frame&h=1&src=") +
                                          QString::fromLatin1(QUrl::toPercentEncoding(src)));
  saveMessageBoxShot(box.text, box.caption, box.flags, QStringLiteral("wholepage-visible-area-only"));
}

// A feed that inserts a row at its top every quarter second once its top
// has scrolled away: rows alike but for their text, so that the rows above
// a seam may show again a row lower. The page as it was at the click.
TEST_F(BrowserWholePage, AListThatGrowsAtItsTopWhileCapturedRepeatsNoRows) {
  checkAgainstFullHeight(QStringLiteral("/feed?rows=150"), 300 + 150 * 41 + 100, QStringLiteral("wholepage-feed"));
}

// A page wider than the window beside a column fixed to the window's top and
// bottom, on either side, written either way: a view as wide and as tall as
// the page shows the column once, at the page's edge on its side, and its
// entries once at the top.
TEST_F(BrowserWholePage, AFixedSideColumnOnAPageWiderThanTheViewIsThereOnce) {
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
TEST_F(BrowserWholePage, ASideColumnAsTallAsTheViewRunsDownTheWholePage) {
  for (const char* span : {"vh", "percent"})
    checkAgainstFullHeight(QStringLiteral("/column?h=2400&span=%1").arg(QLatin1String(span)), 2400,
                           QStringLiteral("wholepage-column-%1").arg(QLatin1String(span)));
}

// A column fixed to the window's top and bottom with a border, or with
// padding at its sides, laid out as tall as the page: as wide as the browser
// shows it, its entries wrapped as there.
TEST_F(BrowserWholePage, AColumnRunningDownThePageKeepsItsBorderAndPadding) {
  for (const char* column : {"at=left&border=3", "at=right&padv=10&padh=20"})
    checkAgainstFullHeight(
        QStringLiteral("/column?h=2400&") + QLatin1String(column), 2400,
        QStringLiteral("wholepage-column-%1").arg(QString::fromLatin1(column).replace('&', '-').remove('=')));
}

// The root element does not scroll; the body, as tall as the window, does.
TEST_F(BrowserWholePage, APageWhoseBodyScrollsIsTakenWhole) {
  checkAgainstFullHeight(QStringLiteral("/bodyscroll?h=3200"), 3200, QStringLiteral("wholepage-bodyscroll"));
  EXPECT_TRUE(ui().messageBoxes().empty()) << "nothing to tell: the whole content came";
}

// A body as tall as the window that clips what lies below it: nothing
// scrolls there, so the band takes the visible area and says so.
TEST_F(BrowserWholePage, APageWhoseBodyClipsItsContentGivesTheVisibleAreaAndSaysSo) {
  checkVisibleAreaOnly(QStringLiteral("/bodyscroll?h=3200&overflow=clip"));
}
