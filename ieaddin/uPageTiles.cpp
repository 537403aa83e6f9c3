#include "ieaddin/uPageTiles.h"

#include "ieaddin/uHeldElements.h"
#include "ieaddin/uPageDom.h"

#include <QRect>
#include <QSize>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

using pagedom::read;
using pagetiles::kBorder;
using pagetiles::kSeamRows;

namespace {

// A window too small to step through is stepped in rows of this.
constexpr int kSmallStep = 10;
// What a capture waits in all, at most, for what its scrolling made the
// page fetch and show.
constexpr uint32_t kCaptureLoadWaitMs = 30000;
// Rows all alike show no shift: the rows a row of tiles is checked against
// reach up to the nearest edge, at most this part of the view.
constexpr int kCheckedViewPart = 4;
// The part of the checked pixels that may differ (a caret, an animation)
// with the page still counted as where the capture expects it.
constexpr double kCheckTolerance = 0.02;
// How often a row of tiles is taken again after the page moved under it.
constexpr int kRowAttempts = 4;
// A page that grows while it is captured is followed down to this height
// (one taller at the click keeps its height): an endless page ends here.
constexpr int kMaxGrownHeight = 32000;

int step(LONG client) {
  const int s = static_cast<int>(client) - 3;
  return s > 0 ? s : kSmallStep;
}

// A tile's extent from `at` along one axis: a step, or all of the rest of
// the page where it fits in the view. A page as wide as the view is then
// one column, not a second one a few pixels wide.
int tileExtent(int at, int total, LONG client, int step) {
  const int rest = total - at;
  return rest <= client ? rest : step;
}

// A 32-bit bitmap the capture reads: the view's picture, rows of the page
// already taken.
class Pixels {
public:
  Pixels(int width, int height) : nWidth(std::max(1, width)), nHeight(std::max(1, height)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = nWidth;
    info.bmiHeader.biHeight = -nHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    hDC = CreateCompatibleDC(nullptr);
    hBitmap = CreateDIBSection(hDC, &info, DIB_RGB_COLORS, &pBits, nullptr, 0);
    if (hDC && hBitmap) hOld = SelectObject(hDC, hBitmap);
  }
  ~Pixels() {
    if (hDC && hOld) SelectObject(hDC, hOld);
    if (hBitmap) DeleteObject(hBitmap);
    if (hDC) DeleteDC(hDC);
  }
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;

  bool valid() const { return hDC && hBitmap && pBits; }
  HDC dc() const { return hDC; }
  int width() const { return nWidth; }
  int height() const { return nHeight; }
  const uint32_t* row(int y) const { return static_cast<const uint32_t*>(pBits) + static_cast<size_t>(y) * nWidth; }

private:
  int nWidth, nHeight;
  HDC hDC = nullptr;
  HBITMAP hBitmap = nullptr;
  HGDIOBJ hOld = nullptr;
  void* pBits = nullptr;
};

// The colour bytes only: a copy may leave the fourth byte as it found it.
constexpr uint32_t kColour = 0x00FFFFFF;

// The pixels of a row the seam check compares: runs [first, second).
using Spans = std::vector<std::pair<int, int>>;

int spanned(const Spans& spans) {
  int n = 0;
  for (const auto& [from, to] : spans)
    n += to - from;
  return n;
}

// `spans` without [from, to).
void cut(Spans& spans, int from, int to) {
  if (from >= to) return;
  Spans out;
  for (const auto& [a, b] : spans) {
    if (to <= a || b <= from) {
      out.emplace_back(a, b);
      continue;
    }
    if (a < from) out.emplace_back(a, from);
    if (to < b) out.emplace_back(to, b);
  }
  spans = std::move(out);
}

// How many of the pixels in `spans` of `a` and `b` differ.
int differing(const uint32_t* a, const uint32_t* b, const Spans& spans) {
  int n = 0;
  for (const auto& [from, to] : spans)
    for (int i = from; i < to; ++i)
      n += ((a[i] ^ b[i]) & kColour) != 0;
  return n;
}

bool sameRow(const uint32_t* a, const uint32_t* b, const Spans& spans) {
  for (const auto& [from, to] : spans)
    for (int i = from; i < to; ++i)
      if ((a[i] ^ b[i]) & kColour) return false;
  return true;
}

uint64_t rowHash(const uint32_t* p, const Spans& spans) {
  uint64_t h = 1469598103934665603ull;
  for (const auto& [from, to] : spans)
    for (int i = from; i < to; ++i) {
      h ^= p[i] & kColour;
      h *= 1099511628211ull;
    }
  return h;
}

// One column of tiles: where it starts on the page and how wide it is.
struct Column {
  int x;
  int width;
};

} // namespace

// One whole-page capture, row of tiles by row of tiles.
//
// Each row of tiles is placed by what the view shows, not by the position
// the page was scrolled to: the view of a row shows again the last rows of
// the row above it (at least kSeamRows, up to an edge), and where the page
// laid itself out anew as it scrolled (a header that shrinks once the page
// has scrolled, the engine keeping the content in place meanwhile) those
// rows show elsewhere, and the row is placed by where they show.
// `nDelta` is where the capture's rows are on the page as it is laid out
// now: picture row y is page row y + nDelta.
//
// The page's height is measured again for each row: a page whose script
// adds what comes into view grows as it is scrolled, and the capture
// follows it (up to a bound), asking the core for a taller bitmap. The view
// that ends the page is a whole view, so that an element held at its bottom
// comes out whole.
class PageTiles {
public:
  // `scroller` scrolls the page's content; its client area begins at
  // `origin` of the page window's view, where the capture copies from.
  PageTiles(PageCapture& capture, IHTMLElement2* scroller, QPoint origin, bool inner, HWND page, HDC dc, int width,
            int height, LONG clientWidth, LONG clientHeight, const PageCapture::BitmapSource& resize)
      : capture(capture), e(scroller), origin(origin), bInner(inner), hPage(page), hDC(dc), nWidth(width),
        nBitmapHeight(height), nClientWidth(clientWidth), nClientHeight(clientHeight), resize(resize),
        nBound(std::max(height, kMaxGrownHeight)), bTiny(clientHeight <= kSeamRows),
        nViewRows(bTiny ? kSmallStep : static_cast<int>(clientHeight)),
        view(std::max<int>(clientWidth, kSmallStep), nViewRows) {}

  bool draw() {
    std::vector<Column> columns;
    const int stepX = step(nClientWidth);
    for (int x = 0, w = 0; x < nWidth; x += w) {
      w = tileExtent(x, nWidth, nClientWidth, stepX);
      columns.push_back({x, w});
    }
    if (columns.empty()) return true;
    if (!view.valid()) return false;
    if (columns.size() > 1) findLeftEdge();
    int pageHeight = std::max<int>(read(e, &IHTMLElement2::get_scrollHeight), nClientHeight);
    int pictureHeight = std::min(resize ? nBound : nBitmapHeight, pageHeight);
    int done = 0; // rows of the picture taken
    int row = 0;
    int attempts = 0;
    uint32_t loadBudget = kCaptureLoadWaitMs;
    HeldElements pinned(capture.pBrowser, e, origin, QSize(nClientWidth, nClientHeight), !bInner,
                        columns.size() > 1 ? nWidth : 0, nLeftEdge < 0);
    const int checkedRows = std::max(kSeamRows, static_cast<int>(nClientHeight) / kCheckedViewPart);
    while (done < pictureHeight) {
      // The columns alternate their order from row to row: each row starts
      // in the column the row above ended in, without a scroll.
      std::vector<Column> order = columns;
      if (row % 2) std::reverse(order.begin(), order.end());
      const Column first = order.front();
      // The rows above the seam that this row's view checks.
      Pixels checked(first.width, checkedRows);
      const int overlap = done > 0 && !bTiny ? rowsToCheck(done, first, checked) : 0;
      const bool checkable = overlap > 0 && bEdgeChecked;

      int want = done + nDelta - overlap;
      // The page's end as it is now: a page that grows above the view moves
      // its end down while it is captured.
      if (row > 0) pageHeight = std::max<int>(read(e, &IHTMLElement2::get_scrollHeight), nClientHeight);
      if (!bTiny && pageHeight - want <= nClientHeight)
        want = std::max(0, pageHeight - static_cast<int>(nClientHeight));
      // Each row starts in the column the row above ended in: no scroll
      // sideways, and the page is where it was sideways.
      const bool sideways = first.x != nLastX;
      if (!scrollTop(want) || (sideways && !scrollLeft(first.x))) return false;
      capture.waitForLoads(loadBudget);
      pinned.update();
      int top = read(e, &IHTMLElement2::get_scrollTop);
      int left = sideways || nLeft < 0 ? readLeft() : nLeft;
      nLastX = first.x;
      nLeft = left;
      pageHeight = std::max<int>(read(e, &IHTMLElement2::get_scrollHeight), nClientHeight);
      pictureHeight = std::min(resize ? nBound : nBitmapHeight, pageHeight - nDelta);
      if (pictureHeight <= done) break;
      const bool lastView = !bTiny && top + nClientHeight >= pageHeight;

      // Where the picture's row `done` shows in the view.
      int from = done + nDelta - top;
      int bottomTop = pinned.prepareTile(QRect(first.x - left, from, first.width, nViewRows - from), lastView, row,
                                         top - nDelta, pictureHeight, left);
      takeView();
      if (checkable && row != nUncheckedRow) {
        const int expected = done - overlap + nDelta - top;
        const Spans spans = comparedSpans(first.width, first.x - left, expected, overlap, pinned.shownBoxes());
        // Where the rows show exactly, the check goes by that: rows of a
        // list that differ in a few pixels (their text) would pass for
        // each other. Where they show exactly nowhere (a caret, an
        // animation), by the pixels that differ.
        const std::vector<int> exact = findAll(checked, overlap, first.x - left, top, spans, 3);
        const bool matched =
            !spans.empty() && (exact.empty() ? matchesAt(checked, overlap, expected, first.x - left, spans)
                                             : std::find(exact.begin(), exact.end(), expected) != exact.end());
        // Rows that show again elsewhere in the view may be rows of the
        // page that look alike (a list's rows) moved by the page: the row
        // is taken again with all the rows the check holds.
        if (matched && !bWiden && overlap < checked.height() && exact.size() > 1) {
          bWiden = true;
          continue;
        }
        if (!spans.empty() && !matched) {
          int foundTop = top;
          bool looked = false;
          const int found = findMoved(checked, overlap, first.x - left, foundTop, looked, loadBudget, spans);
          const int delta = foundTop + found - (done - overlap);
          const int movedFrom = done + delta - top;
          if (found >= 0 && delta != nDelta && foundTop == top && movedFrom >= from && movedFrom < nViewRows &&
              !pinned.stretches()) {
            // The page moved its content down (a list that grew above the
            // view) and this view shows the rows to take: they are taken
            // from it, before the page moves again. A view taken anew may
            // find the page moved once more.
            nDelta = delta;
            from = movedFrom;
            pictureHeight = std::min(resize ? nBound : nBitmapHeight, pageHeight - nDelta);
          } else {
            if (found >= 0 && delta != nDelta && ++attempts < kRowAttempts) {
              nDelta = delta;
              continue;
            }
            // The rows are nowhere to be seen (the page's own changes, an
            // animation): the row goes where the page was scrolled to,
            // taken again where the search scrolled the view away.
            if (looked) {
              nUncheckedRow = row;
              continue;
            }
          }
        }
      }
      if (from < 0 || from >= nViewRows) {
        // The view does not show the rows still to take: the page did not
        // go where it was scrolled. Such a tile is not copied from nowhere.
        if (++attempts < kRowAttempts) continue;
        capture.bPageStuck = true;
        return false;
      }
      attempts = 0;
      bWiden = false;
      const int copyFrom = lastView && bottomTop < from ? std::max(0, bottomTop) : from;
      const int pictureTop = top - nDelta + copyFrom;
      const int rows = std::min(nViewRows - copyFrom, pictureHeight - pictureTop);
      if (rows <= 0) break;
      if (pictureTop + rows > nBitmapHeight && !grow(pictureTop + rows, done)) return false;
      BitBlt(hDC, first.x, pictureTop, first.width, rows, view.dc(), first.x - left, copyFrom, SRCCOPY);
      std::vector<QRect> shown = pinned.shownBoxes();
      Column last = first;
      int lastViewX = first.x - left;
      for (size_t c = 1; c < order.size(); ++c) {
        const Column& column = order[c];
        if (!scrollLeft(column.x)) return false;
        capture.waitForLoads(loadBudget);
        left = readLeft();
        nLastX = column.x;
        nLeft = left;
        bottomTop = pinned.prepareTile(QRect(column.x - left, copyFrom, column.width, rows), lastView, row,
                                       top - nDelta, pictureHeight, left);
        copyFromPage(column.x, pictureTop, column.width, rows, column.x - left, copyFrom);
        shown = pinned.shownBoxes();
        last = column;
        lastViewX = column.x - left;
      }
      done = pictureTop + rows;
      nSeamTop = top;
      nSeamViewRow = copyFrom + rows;
      noteSeamCover(shown, last.width, lastViewX, nSeamViewRow - checkedRows, nSeamViewRow);
      ++row;
    }
    // The bitmap as tall as the page came out.
    if (resize && done > 0 && done != nBitmapHeight) return resizeBitmap(done, done);
    return true;
  }

private:
  bool scrollTop(int y) {
    // A page that a dialog of its script holds cannot scroll: what would
    // be copied is not the page.
    return capture.succeeded(e->put_scrollTop(y)) || !capture.bPageBusy;
  }
  // Sideways the capture counts from the page's left edge; a page written
  // right to left scrolls from its right edge, to negative positions.
  bool scrollLeft(int x) { return capture.succeeded(e->put_scrollLeft(x + nLeftEdge)) || !capture.bPageBusy; }
  int readLeft() { return read(e, &IHTMLElement2::get_scrollLeft) - nLeftEdge; }
  // Where the page's left edge is sideways: as far left as it scrolls.
  void findLeftEdge() {
    e->put_scrollLeft(-nWidth);
    nLeftEdge = std::min(0, static_cast<int>(read(e, &IHTMLElement2::get_scrollLeft)));
  }

  // A tile straight from the page window: `width` x `rows` from (`viewX`,
  // `viewY`) of the view to (`x`, `y`) of the picture.
  void copyFromPage(int x, int y, int width, int rows, int viewX, int viewY) {
    HDC source = GetDC(hPage);
    if (!source) return;
    BitBlt(hDC, x, y, width, rows, source, viewX + kBorder + origin.x(), viewY + kBorder + origin.y(), SRCCOPY);
    ReleaseDC(hPage, source);
  }

  // The view's picture now.
  void takeView() {
    HDC source = GetDC(hPage);
    if (!source) return;
    BitBlt(view.dc(), 0, 0, view.width(), view.height(), source, kBorder + origin.x(), kBorder + origin.y(), SRCCOPY);
    ReleaseDC(hPage, source);
  }

  // Notes which columns of the rows above the next seam lie under fixed
  // elements the last tile copied (`shown`, in the coordinates of its view,
  // whose column `viewX` the tile's column begins at): the next views hide
  // them or show them elsewhere, so the seam check leaves them out.
  void noteSeamCover(const std::vector<QRect>& shown, int width, int viewX, int seamTop, int seamBottom) {
    vSeamCover.clear();
    for (const QRect& box : shown)
      if (box.bottom() >= seamTop && box.top() < seamBottom)
        vSeamCover.emplace_back(std::max(0, box.left() - viewX), std::min(width, box.right() + 1 - viewX));
  }

  // The columns of a row of tiles `width` wide, from column `viewX` of the
  // view, that the seam check compares: those that no fixed element covers,
  // in the rows above the seam as they were taken or where this view shows
  // them (from row `at`, `overlap` rows).
  Spans comparedSpans(int width, int viewX, int at, int overlap, const std::vector<QRect>& shown) const {
    Spans spans{{0, width}};
    for (const auto& [from, to] : vSeamCover)
      cut(spans, from, to);
    for (const QRect& box : shown)
      if (box.bottom() >= at && box.top() < at + overlap)
        cut(spans, std::max(0, box.left() - viewX), std::min(width, box.right() + 1 - viewX));
    return spans;
  }

  // Reads the picture's rows above `done` in `column` into `checked` (its
  // last row the one above `done`) and says how many of them the next view
  // checks: the seam's rows, or more, up to the nearest edge (two rows that
  // differ), or all of them where the row is taken again for a wider
  // check. bEdgeChecked tells whether they hold one.
  int rowsToCheck(int done, const Column& column, Pixels& checked) {
    bEdgeChecked = false;
    if (!checked.valid()) return std::min(kSeamRows, done);
    const int available = std::min(checked.height(), done);
    const int skip = checked.height() - available;
    BitBlt(checked.dc(), 0, skip, column.width, available, hDC, column.x, done - available, SRCCOPY);
    Spans spans{{0, column.width}};
    for (const auto& [from, to] : vSeamCover)
      cut(spans, from, to);
    const int last = checked.height() - 1;
    for (int r = last; r > skip; --r) {
      if (sameRow(checked.row(r), checked.row(r - 1), spans)) continue;
      bEdgeChecked = true;
      return bWiden ? available : std::max(kSeamRows, last - r + 2);
    }
    return std::min(kSeamRows, available);
  }

  // Whether the last `overlap` rows of `checked` show at row `at` of the
  // view, from column `viewX` on, in the columns of `spans`.
  bool matchesAt(const Pixels& checked, int overlap, int at, int viewX, const Spans& spans) const {
    const int width = std::min(checked.width(), view.width() - viewX);
    if (at < 0 || at + overlap > nViewRows || viewX < 0 || width <= 0) return false;
    Spans within = spans;
    cut(within, width, INT_MAX);
    const int count = spanned(within);
    if (count <= 0) return false;
    const int first = checked.height() - overlap;
    long long wrong = 0;
    for (int r = 0; r < overlap; ++r)
      wrong += differing(checked.row(first + r), view.row(at + r) + viewX, within);
    return wrong <= static_cast<long long>(kCheckTolerance * overlap * count);
  }

  // The rows of the view where the last `overlap` rows of `checked` show
  // exactly, in the columns of `spans`, up to `most` of them. Where the
  // view's top is not that of the view they were taken from, the row they
  // showed in there does not count: rows that stayed in place while the
  // page scrolled are an element kept in view that the capture did not
  // find, not the page moved.
  std::vector<int> findAll(const Pixels& checked, int overlap, int viewX, int viewTop, const Spans& spans,
                           size_t most) const {
    std::vector<int> found;
    const int pinnedAt = viewTop != nSeamTop ? nSeamViewRow - overlap : INT_MIN;
    const int width = std::min(checked.width(), view.width() - viewX);
    if (viewX < 0 || width <= 0 || overlap > nViewRows) return found;
    Spans within = spans;
    cut(within, width, INT_MAX);
    if (within.empty()) return found;
    const int first = checked.height() - overlap;
    std::vector<uint64_t> want(overlap), have(nViewRows);
    for (int r = 0; r < overlap; ++r)
      want[r] = rowHash(checked.row(first + r), within);
    for (int r = 0; r < nViewRows; ++r)
      have[r] = rowHash(view.row(r) + viewX, within);
    for (int at = 0; at + overlap <= nViewRows && found.size() < most; ++at) {
      if (!std::equal(want.begin(), want.end(), have.begin() + at)) continue;
      bool same = true;
      for (int r = 0; r < overlap && same; ++r)
        same = sameRow(checked.row(first + r), view.row(at + r) + viewX, within);
      if (same && at != pinnedAt) found.push_back(at);
    }
    return found;
  }

  // The one row of the view where the checked rows show exactly, or -1
  // (nowhere, or in more than one place).
  int findIn(const Pixels& checked, int overlap, int viewX, int viewTop, const Spans& spans) const {
    const std::vector<int> found = findAll(checked, overlap, viewX, viewTop, spans, 2);
    return found.size() == 1 ? found.front() : -1;
  }

  // Looks for the checked rows where the page moved them: in the view as it
  // is, else half a view higher and lower (`looked` then). Their row in the
  // view and the view's top then (`top`), or -1.
  int findMoved(const Pixels& checked, int overlap, int viewX, int& top, bool& looked, uint32_t& loadBudget,
                const Spans& spans) {
    int found = findIn(checked, overlap, viewX, top, spans);
    if (found >= 0) return found;
    const int half = static_cast<int>(nClientHeight) / 2;
    for (const int look : {top - half, top + half}) {
      if (look < 0 || !scrollTop(look)) continue;
      looked = true;
      capture.waitForLoads(loadBudget);
      const int now = read(e, &IHTMLElement2::get_scrollTop);
      if (now == top) continue;
      takeView();
      found = findIn(checked, overlap, viewX, now, spans);
      if (found >= 0) {
        top = now;
        return found;
      }
    }
    return -1;
  }

  // Makes the bitmap at least `height` rows, keeping the `done` rows taken;
  // a little more, so that a page that keeps growing asks seldom.
  bool grow(int height, int done) {
    if (!resize || height > nBound) return false;
    return resizeBitmap(std::min(nBound, std::max(height, nBitmapHeight + nBitmapHeight / 4)), done);
  }

  // A bitmap of `height` rows from the core in place of the one drawn into,
  // with the first `keep` rows of it.
  bool resizeBitmap(int height, int keep) {
    if (!resize) return false;
    keep = std::min(keep, height);
    HDC kept = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = keep > 0 ? CreateCompatibleBitmap(kept, nWidth, keep) : nullptr;
    if (keep > 0 && !bitmap) {
      DeleteDC(kept);
      return false;
    }
    HGDIOBJ old = bitmap ? SelectObject(kept, bitmap) : nullptr;
    if (bitmap) BitBlt(kept, 0, 0, nWidth, keep, hDC, 0, 0, SRCCOPY);
    hDC = resize(nWidth, height);
    if (hDC) {
      nBitmapHeight = height;
      if (bitmap) BitBlt(hDC, 0, 0, nWidth, keep, kept, 0, 0, SRCCOPY);
    }
    if (old) SelectObject(kept, old);
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(kept);
    return hDC != nullptr;
  }

  PageCapture& capture;
  IHTMLElement2* e;
  QPoint origin;
  bool bInner;
  HWND hPage;
  HDC hDC;
  int nWidth;
  int nBitmapHeight;
  LONG nClientWidth;
  LONG nClientHeight;
  const PageCapture::BitmapSource& resize;
  int nBound;
  bool bTiny;
  int nViewRows;
  Pixels view;
  int nDelta = 0;
  int nLastX = -1;   // the column the page was last scrolled to
  int nLeft = -1;    // where the page went then, -1 before it was read
  int nLeftEdge = 0; // the scroll position of the page's left edge
  bool bEdgeChecked = false;
  bool bWiden = false;    // the row is taken again with all the checked rows
  int nUncheckedRow = -1; // a row taken again without the check
  // The view's top when the last row of tiles was taken, and the view's
  // row below the last one copied then.
  int nSeamTop = -1;
  int nSeamViewRow = -1;
  // The columns of the rows above the seam that fixed elements cover.
  Spans vSeamCover;
};

bool pagetiles::takeWholePage(PageCapture& capture, IHTMLElement2* scroller, QPoint origin, bool inner, HWND page,
                              HDC dc, int width, int height, LONG clientWidth, LONG clientHeight,
                              const PageCapture::BitmapSource& resize) {
  PageTiles tiles(capture, scroller, origin, inner, page, dc, width, height, clientWidth, clientHeight, resize);
  return tiles.draw();
}
