// Capturing the page of an emulated browser through the band: which element
// scrolls, the size captured, the tiles placed, the scroll position put
// back, and the cases that deliver nothing. The emulated page's pixels
// encode their coordinates, so each captured picture is checked pixel by
// pixel against the page.
#include "ieaddin/uBandToolbar.h"
#include "tests/ieaddin/AddinFixture.h"
#include "tests/support/ScriptedUi.h"

#include <QDir>
#include <QImage>

using namespace ol::test;
using Mode = EmulatedBrowser::Mode;

namespace {

constexpr UINT kEntirePageEdit = 32785;
constexpr UINT kVisibleAreaEdit = 32778;

class PageCapture : public AddinFixture {
protected:
  void SetUp() override {
    AddinFixture::SetUp();
    ASSERT_TRUE(captures.isValid());
    qputenv("OL_FAKE_CORE_CAPTURES", QFile::encodeName(captures.path()));
    ASSERT_FALSE(install().isEmpty());
    browser = openBrowser(QStringLiteral("A"));
    pump();
  }
  void TearDown() override {
    browser.reset();
    qunsetenv("OL_FAKE_CORE_CAPTURES");
    qunsetenv("OL_FAKE_CORE_NO_DC");
    AddinFixture::TearDown();
  }
  // Runs the command and returns the picture the core received (null when
  // none arrived).
  QImage capture(UINT command) {
    clearJournal();
    SendMessage(toolbarOf(*browser), WM_COMMAND, command, 0);
    pump();
    pump();
    const QStringList files = QDir(captures.path()).entryList({QStringLiteral("capture-*.png")}, QDir::Files);
    if (files.isEmpty()) return {};
    const QString path = QDir(captures.path()).filePath(files.last());
    QImage picture(path);
    QFile::remove(path);
    return picture.convertToFormat(QImage::Format_RGB32);
  }

  QTemporaryDir captures;
  std::unique_ptr<EmulatedBrowser> browser;
};

// Where the picture differs from the page scrolled by (dx, dy): the first
// such pixel and how many, or "" when it matches everywhere.
std::string mismatches(const QImage& picture, int dx = 0, int dy = 0) {
  int count = 0;
  QString first;
  for (int y = 0; y < picture.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      if ((line[x] | 0xFF000000) == EmulatedBrowser::pagePixel(x + dx, y + dy)) continue;
      if (count++ == 0) first = QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(line[x], 8, 16);
    }
  }
  return count ? QStringLiteral("%1 pixels differ, first %2").arg(count).arg(first).toStdString() : std::string();
}

} // namespace

TEST_F(PageCapture, EntirePagesAreCopiedTileByTileIntoThePageAsItIs) {
  struct Case {
    const char* name;
    QSize page;
    Mode mode;
    QSize viewport;
    QSize captured;
  };
  const Case cases[] = {
      // Rows at 0, 600, 1200 and 1800, the last taken from 405 rows down.
      {"quirks, 2000 high in a 603-pixel client", {800, 2000}, Mode::Quirks, {800, 603}, {800, 2000}},
      // The browser stops 2 pixels short of the row at 600.
      {"a row the browser cannot fully reach", {800, 1201}, Mode::Quirks, {800, 603}, {800, 1201}},
      {"standards, both ways, last row and column", {1500, 2400}, Mode::Standards, {800, 600}, {1500, 2400}},
      {"a page smaller than its view", {500, 300}, Mode::Standards, {800, 600}, {800, 600}},
      {"one tile exactly", {797, 597}, Mode::Quirks, {800, 600}, {800, 600}},
  };
  for (const Case& c : cases) {
    browser->loadPage(c.page, c.mode, QStringLiteral("http://127.0.0.1/p"), QStringLiteral("P"), c.viewport);
    const QImage picture = capture(kEntirePageEdit);
    ASSERT_FALSE(picture.isNull()) << c.name;
    EXPECT_EQ(picture.size(), c.captured) << c.name;
    EXPECT_EQ(mismatches(picture), "") << c.name;
    EXPECT_EQ(journal({"deliver"}), QStringList{QStringLiteral("deliver 0 http://127.0.0.1/p P 0")}) << c.name;
  }
}

TEST_F(PageCapture, TheScrollPositionIsPutBackAndTheScrollAttributeStaysSet) {
  browser->loadPage({1200, 3000}, Mode::Standards, QStringLiteral("http://x/"), QStringLiteral("X"));
  browser->root().scrollTop = 333;
  browser->root().scrollLeft = 77;
  const QImage picture = capture(kEntirePageEdit);
  EXPECT_EQ(mismatches(picture), "");
  EXPECT_EQ(browser->root().scrollTop, 333);
  EXPECT_EQ(browser->root().scrollLeft, 77);
  EXPECT_EQ(browser->root().attributes[QStringLiteral("scroll")], QStringLiteral("Yes"));
  EXPECT_EQ(browser->body().attributes[QStringLiteral("scroll")], QStringLiteral("Yes"));
}

TEST_F(PageCapture, TheVisibleAreaIsTheClientAsScrolledNow) {
  browser->loadPage({800, 2000}, Mode::Quirks, QStringLiteral("http://x/"), QStringLiteral("X"));
  browser->body().scrollTop = 500;
  const QImage picture = capture(kVisibleAreaEdit);
  EXPECT_EQ(picture.size(), QSize(800, 600));
  EXPECT_EQ(mismatches(picture, 0, 500), "");
  EXPECT_EQ(browser->body().scrollTop, 500);
  EXPECT_EQ(journal({"deliver"}), QStringList{QStringLiteral("deliver 1 http://x/ X 0")});
}

TEST_F(PageCapture, TheScrollingElementIsFoundByTrialThenByClientSize) {
  struct Case {
    const char* name;
    Mode mode; // which element the page window shows scrolled
    EmulatedElement body, root;
    QString size; // of the bitmap asked for
    // Neither element scrolls through the page: the user is told, and no
    // picture of rows never shown is delivered.
    bool stuck;
  };
  const Case cases[] = {
      {"the body scrolls",
       Mode::Quirks,
       {800, 600, 800, 2000, 0, 0, true, {}},
       {800, 600, 800, 900, 0, 0, true, {}},
       "800 2000",
       false},
      {"only the root scrolls",
       Mode::Standards,
       {800, 600, 800, 2000, 0, 0, false, {}},
       {800, 600, 810, 900, 0, 0, true, {}},
       "810 900",
       false},
      {"neither, the body larger",
       Mode::Quirks,
       {800, 600, 800, 900, 0, 0, false, {}},
       {700, 500, 700, 1000, 0, 0, false, {}},
       "800 900",
       true},
      {"neither, a tie",
       Mode::Quirks,
       {800, 600, 800, 900, 0, 0, false, {}},
       {600, 800, 700, 1000, 0, 0, false, {}},
       "700 1000",
       true},
  };
  // A document that does not name the element it scrolls.
  EmulatedBrowser::Options unnamed;
  unnamed.namesScrollingElement = false;
  browser.reset();
  browser = openBrowser(QStringLiteral("B"), unnamed);
  pump();
  for (const Case& c : cases) {
    browser->loadPage({800, 600}, c.mode, QStringLiteral("http://x/"), QStringLiteral("X"));
    browser->body() = c.body;
    browser->root() = c.root;
    if (c.stuck) ui().answerMessageBox(IDOK, QStringLiteral("did not scroll as the capture asked"));
    clearJournal();
    SendMessage(toolbarOf(*browser), WM_COMMAND, kEntirePageEdit, 0);
    pump();
    pump();
    const QStringList asked = journal({"cmd getBitmapDC"});
    ASSERT_FALSE(asked.isEmpty()) << c.name;
    EXPECT_EQ(asked.first(), QStringLiteral("cmd getBitmapDC ") + c.size) << c.name;
    EXPECT_EQ(journal({"deliver"}).size(), c.stuck ? 0 : 1) << c.name;
    EXPECT_EQ(ui().unusedAnswers(), QStringList()) << c.name;
  }
}

// A page whose script adds content as it is scrolled to its end is taken as
// far as it grows, an endless one down to a bound; the core's bitmap is
// asked for again as it grows, and the picture is the page, row for row.
TEST_F(PageCapture, APageThatGrowsAtItsEndIsFollowedDownToABound) {
  struct Case {
    const char* name;
    LONG grownHeight; // 0: endless
    int captured;
  };
  const Case cases[] = {{"grows to 4,500 rows", 4500, 4500}, {"endless", 0, 32000}};
  for (const Case& c : cases) {
    browser->loadPage({800, 3000}, Mode::Standards, QStringLiteral("http://x/"), QStringLiteral("X"));
    browser->root().growsAtEnd = 1000;
    browser->root().grownHeight = c.grownHeight;
    const QImage picture = capture(kEntirePageEdit);
    ASSERT_FALSE(picture.isNull()) << c.name;
    EXPECT_EQ(picture.size(), QSize(800, c.captured)) << c.name;
    EXPECT_EQ(mismatches(picture), "") << c.name;
    const QStringList asked = journal({"cmd getBitmapDC"});
    ASSERT_GE(asked.size(), 2) << c.name;
    EXPECT_EQ(asked.first(), QStringLiteral("cmd getBitmapDC 800 3000")) << c.name;
    EXPECT_EQ(asked.last(), QStringLiteral("cmd getBitmapDC 800 %1").arg(c.captured)) << c.name;
  }
}

// A trial scroll runs the page's scroll handlers (a header that shrinks once
// scrolled): the element the document names is taken as it is, and the
// other one is not scrolled.
TEST_F(PageCapture, TheElementTheDocumentNamesIsTakenWithoutATrialScroll) {
  browser->loadPage({800, 2000}, Mode::Standards, QStringLiteral("http://x/"), QStringLiteral("X"));
  browser->body().scrolls = true;
  browser->body().scrollHeight = 2400;
  const QImage picture = capture(kEntirePageEdit);
  EXPECT_EQ(picture.size(), QSize(800, 2000));
  EXPECT_EQ(mismatches(picture), "");
  EXPECT_EQ(browser->body().scrollTop, 0) << "the body was scrolled for a trial";
}

TEST_F(PageCapture, AClientOfThreePixelsOrLessIsSteppedInRowsOfTen) {
  browser->loadPage({40, 50}, Mode::Quirks, QStringLiteral("http://x/"), QStringLiteral("X"), {40, 3});
  const QImage picture = capture(kEntirePageEdit);
  ASSERT_EQ(picture.size(), QSize(40, 50));
  // Each 10-row band holds the 3 visible rows, then the frame below them,
  // then nothing the window had.
  for (int y = 0; y < 50; ++y) {
    const QRgb got = picture.pixel(5, y) | 0xFF000000;
    const int inBand = y % 10;
    if (inBand < 3)
      EXPECT_EQ(got, EmulatedBrowser::pagePixel(5, y)) << y;
    else if (inBand < 5)
      EXPECT_EQ(got, EmulatedBrowser::kFrameColour) << y;
    else
      EXPECT_NE(got, EmulatedBrowser::pagePixel(5, y)) << y;
  }
}

TEST_F(PageCapture, NothingIsDeliveredWithoutPageWindowBitmapOrDocument) {
  browser->loadPage({800, 2000}, Mode::Quirks, QStringLiteral("http://x/"), QStringLiteral("X"));
  qputenv("OL_FAKE_CORE_NO_DC", "1");
  EXPECT_TRUE(capture(kEntirePageEdit).isNull());
  EXPECT_EQ(journal({"cmd getBitmapDC", "deliver"}), QStringList{QStringLiteral("cmd getBitmapDC 800 2000")});
  qunsetenv("OL_FAKE_CORE_NO_DC");

  // Without the page window nothing of the page can be copied: no picture
  // of whatever else is on the screen goes to the editor.
  DestroyWindow(browser->pageWindow());
  EXPECT_TRUE(capture(kEntirePageEdit).isNull());
  EXPECT_TRUE(capture(kVisibleAreaEdit).isNull());
  EXPECT_TRUE(journal({"deliver"}).isEmpty());

  EmulatedBrowser::Options noDocument;
  noDocument.hasDocument = false;
  browser.reset();
  browser = openBrowser(QStringLiteral("B"), noDocument);
  EXPECT_TRUE(capture(kEntirePageEdit).isNull());
  EXPECT_TRUE(journal({"cmd getBitmapDC", "deliver"}).isEmpty());
}
