// Whole-page captures of served pages that scroll elsewhere than the page
// itself, or not at all: content that scrolls inside an element or a frame,
// a frame of another site, a body that scrolls or clips while the root
// element does not, what the page hides from the user off the window's edge
// and a page the user cannot scroll. Each is checked pixel for pixel against
// the same page rendered by the same engine in a view as tall as the page,
// or checked to be the visible area, said so. The band's button is clicked
// as the user clicks it.
#include "tests/ieaddin/WholePageFixture.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

class BrowserPageExtent : public BrowserWholePage {};

} // namespace

// The page itself is as tall as the window; what the user scrolls is an
// element or a frame that covers it: that is what is taken, as its own
// content shows at full height.
TEST_F(BrowserPageExtent, ContentThatScrollsInsideAnElementOrAFrameIsTakenWhole) {
  const QString plain = QStringLiteral("/inner?mode=plain&h=5120");
  checkAgainstFullHeight(QStringLiteral("/inner?mode=div&h=5120"), 5120, QStringLiteral("wholepage-inner-div"), plain);
  checkAgainstFullHeight(QStringLiteral("/inner?mode=frame&h=1&src=") +
                             QString::fromLatin1(QUrl::toPercentEncoding(plain)),
                         5120, QStringLiteral("wholepage-inner-frame"), plain);
  EXPECT_TRUE(ui().messageBoxes().empty()) << "nothing to tell: the whole content came";
}

// A frame of another site as tall as the window: its content cannot be
// scrolled from the page, so the band takes the visible area and says so.
TEST_F(BrowserPageExtent, AFrameOfAnotherSiteThatCoversTheViewGivesTheVisibleAreaAndSaysSo) {
  PyServer other{QStringLiteral("grid_page.py"), {QStringLiteral("--max-requests"), QStringLiteral("50")}, 300};
  ASSERT_TRUE(other.started()) << other.errorText().toStdString();
  const QString src = other.url(QStringLiteral("/inner?mode=plain&h=5120"));
  const UiCall box = checkVisibleAreaOnly(QStringLiteral("/inner?mode=frame&h=1&src=") +
                                          QString::fromLatin1(QUrl::toPercentEncoding(src)));
  saveMessageBoxShot(box.text, box.caption, box.flags, QStringLiteral("wholepage-visible-area-only"));
}

// The root element does not scroll; the body, as tall as the window, does.
TEST_F(BrowserPageExtent, APageWhoseBodyScrollsIsTakenWhole) {
  checkAgainstFullHeight(QStringLiteral("/bodyscroll?h=3200"), 3200, QStringLiteral("wholepage-bodyscroll"));
  EXPECT_TRUE(ui().messageBoxes().empty()) << "nothing to tell: the whole content came";
}

// A body as tall as the window that clips what lies below it: nothing
// scrolls there, so the band takes the visible area and says so.
TEST_F(BrowserPageExtent, APageWhoseBodyClipsItsContentGivesTheVisibleAreaAndSaysSo) {
  checkVisibleAreaOnly(QStringLiteral("/bodyscroll?h=3200&overflow=clip"));
}

// A menu just off the window's right edge, which the page hides: by the
// body's overflow (which the window takes over), by the root element's and
// the body's, or by a clip of the root element's or the body's. The page is
// as wide as the window.
TEST_F(BrowserPageExtent, WhatThePageHidesOffTheWindowsEdgeIsNotTaken) {
  for (const char* hide : {"body", "both", "rootclip", "bodyclip"}) {
    const QString path = QStringLiteral("/offcanvas?h=3000&hide=%1").arg(QLatin1String(hide));
    ASSERT_TRUE(open(path));
    checkAgainstFullSize(path, QSize(viewWidth(), 3000),
                         QStringLiteral("extent-offcanvas-%1").arg(QLatin1String(hide)));
  }
}

// A body that hides what it cannot show and keeps the user from scrolling
// the page (its overflow the window's), or, the root element hiding its
// own, from scrolling the body: the user sees the visible area only, and
// that is what is taken, said so.
TEST_F(BrowserPageExtent, APageTheUserCannotScrollGivesTheVisibleAreaAndSaysSo) {
  for (const char* path : {"/offcanvas?h=3000&hide=page", "/bodyscroll?h=3200&overflow=hidden"}) {
    checkVisibleAreaOnly(QLatin1String(path));
    ui().reset();
  }
}
