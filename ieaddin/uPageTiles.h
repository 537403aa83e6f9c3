// A whole page taken into a bitmap row of tiles by row of tiles: each row
// scrolled to, placed by what its view shows again of the row above it,
// copied from the page window column by column, with the elements the
// browser keeps in view laid out for each tile as a view as large as the
// page has them.
#pragma once
#include "ieaddin/uPageCapture.h"

namespace pagetiles {

// The page window's border, which no copy takes.
constexpr int kBorder = 2;
// The rows at a view's bottom that the next view down shows again: what
// each row of tiles is checked against.
constexpr int kSeamRows = 3;

// Takes the page that `scroller` scrolls into `dc`, a bitmap of `width` x
// `height` (asking `resize` for a taller one where the page grows, when
// given); the scroller's client area, `clientWidth` x `clientHeight`,
// begins at `origin` of the page window `page`'s view, and `inner` says it
// is an element's inside the page, not the page's own. False where nothing
// could be taken.
bool takeWholePage(PageCapture& capture, IHTMLElement2* scroller, QPoint origin, bool inner, HWND page, HDC dc,
                   int width, int height, LONG clientWidth, LONG clientHeight, const PageCapture::BitmapSource& resize);

} // namespace pagetiles
