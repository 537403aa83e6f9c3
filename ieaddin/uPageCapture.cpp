#include "ieaddin/uPageCapture.h"

#include "platform/ui/Seams.h"
#include "platform/win32/WindowMessages.h"

#include <QRect>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace {

// The page window's border, which no copy takes.
constexpr int kBorder = 2;
// A window too small to step through is stepped in rows of this.
constexpr int kSmallStep = 10;
// How long a tile waits at most for what its scroll made the page fetch
// and show, and all tiles of a capture together; how often it asks
// meanwhile.
constexpr uint32_t kTileLoadWaitMs = 3000;
constexpr uint32_t kCaptureLoadWaitMs = 30000;
constexpr uint32_t kLoadPollMs = 10;
// The rows at a view's bottom that the next view down shows again: what
// each row of tiles is checked against.
constexpr int kSeamRows = 3;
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

LONG read(IHTMLElement2* e, HRESULT (IHTMLElement2::*getter)(LONG*)) {
  LONG value = 0;
  if (FAILED((e->*getter)(&value))) return 0;
  return value;
}

void setScrollAttribute(IHTMLElement* element) {
  VARIANT yes;
  yes.vt = VT_BSTR;
  yes.bstrVal = SysAllocString(u"Yes");
  BSTR name = SysAllocString(u"scroll");
  element->setAttribute(name, yes, 0);
  SysFreeString(name);
  VariantClear(&yes);
}

// What a trial scroll of one element told.
struct Trial {
  LONG scrollTop = 0;
  LONG clientHeight = 0;
  LONG clientWidth = 0;
};

Trial tryScroll(IHTMLElement2* e) {
  e->put_scrollTop(1);
  return {read(e, &IHTMLElement2::get_scrollTop), read(e, &IHTMLElement2::get_clientHeight),
          read(e, &IHTMLElement2::get_clientWidth)};
}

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

// How many of `count` pixels from `a` and `b` differ.
int differing(const uint32_t* a, const uint32_t* b, int count) {
  int n = 0;
  for (int i = 0; i < count; ++i)
    n += ((a[i] ^ b[i]) & kColour) != 0;
  return n;
}

bool sameRow(const uint32_t* a, const uint32_t* b, int count) {
  for (int i = 0; i < count; ++i)
    if ((a[i] ^ b[i]) & kColour) return false;
  return true;
}

uint64_t rowHash(const uint32_t* p, int count) {
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < count; ++i) {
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

// ---------------------------------------------------------------- inline styles

// A declaration's property: the text before its colon, in lower case.
QString propertyOf(const QString& declaration) {
  return declaration.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
}

// The declarations of an inline style's text, split at the semicolons that
// are neither quoted nor inside parentheses (a data address may hold one).
QStringList declarationsOf(const QString& css) {
  QStringList out;
  QString current;
  QChar quote;
  int depth = 0;
  for (const QChar c : css) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      quote = c;
    } else if (c == QLatin1Char('(')) {
      ++depth;
    } else if (c == QLatin1Char(')')) {
      depth = std::max(0, depth - 1);
    } else if (c == QLatin1Char(';') && depth == 0) {
      if (!current.trimmed().isEmpty()) out << current.trimmed();
      current.clear();
      continue;
    }
    current += c;
  }
  if (!current.trimmed().isEmpty()) out << current.trimmed();
  return out;
}

// Whether the declaration sets one of `properties` or a part of one (the
// page may give "transition-duration" of a "transition").
bool setsAny(const QString& declaration, const QStringList& properties) {
  const QString property = propertyOf(declaration);
  for (const QString& p : properties)
    if (property == p || property.startsWith(p + QLatin1Char('-'))) return true;
  return false;
}

// `current` with the declarations of `properties` replaced by those `own`
// had: what an element's inline style is once the capture's declarations
// are taken out again, keeping what the page's script changed meanwhile.
QString withOwnDeclarations(const QString& current, const QString& own, const QStringList& properties) {
  QStringList kept;
  for (const QString& d : declarationsOf(current))
    if (!setsAny(d, properties)) kept << d;
  for (const QString& d : declarationsOf(own))
    if (setsAny(d, properties)) kept << d;
  return kept.isEmpty() ? QString() : kept.join(QStringLiteral("; ")) + QLatin1Char(';');
}

// Hides an element so that no transition of the page's delays it.
const QString kHide = QStringLiteral("visibility: hidden !important; transition: none !important;");
const QStringList kHideProperties{QStringLiteral("visibility"), QStringLiteral("transition")};
// Lays a sticky element out where the page's flow puts it, as a view as
// tall as the page shows it, still positioned (its stacking and the
// elements placed against it stay). The page keeps the four offsets as
// "inset".
const QString kUnstick = QStringLiteral("position: relative !important; top: auto !important; right: auto !important; "
                                        "bottom: auto !important; left: auto !important;");
const QStringList kUnstickProperties{QStringLiteral("position"), QStringLiteral("top"),  QStringLiteral("right"),
                                     QStringLiteral("bottom"),   QStringLiteral("left"), QStringLiteral("inset")};

} // namespace

// The page's elements that the browser keeps in view while the page scrolls.
//
// A sticky one is laid out where the page's flow puts it for the length of
// the capture: there a view as tall as the page shows it, so it comes out
// once and whole, however the tiles cut it, in every column of tiles.
//
// A fixed one, copied into every tile, would hide what scrolls under it at
// each seam, so it is copied in one row of tiles only, where a view as tall
// as the page puts it: one held at the view's bottom (its bottom offset
// given, its top not) in the view that ends the page; any other in the
// first row of tiles it shows in. In the other tiles it is hidden. The
// page's script may pin elements as the page scrolls (a header kept in view
// once the page has scrolled a little), so the elements are looked up again
// for each row of tiles; one pinned only after the capture began lay in the
// page's flow in the tiles before and is hidden wherever it shows from then
// on.
//
// Going, it gives each element the inline style it had, with what the
// page's script changed meanwhile.
class PinnedElements {
public:
  explicit PinnedElements(IWebBrowser2* browser) : pBrowser(browser) {
    update();
    bStarted = true;
  }

  ~PinnedElements() {
    for (Pinned& p : vPinned)
      restore(p);
  }
  PinnedElements(const PinnedElements&) = delete;
  PinnedElements& operator=(const PinnedElements&) = delete;

  // Looks for elements pinned since the last look; lays the sticky ones
  // out in the page's flow.
  void update() {
    ol::com::ComPtr<IDispatch> document;
    ol::com::ComPtr<IHTMLDocument2> document2;
    ol::com::ComPtr<IHTMLElementCollection> all;
    if (!pBrowser || FAILED(pBrowser->get_Document(document.put())) || !document ||
        FAILED(document->QueryInterface(IID_IHTMLDocument2, document2.putVoid())) || !document2 ||
        FAILED(document2->get_all(all.put())) || !all)
      return;
    LONG count = 0;
    if (FAILED(all->get_length(&count))) return;
    for (LONG i = 0; i < count; ++i) {
      VARIANT index;
      index.vt = VT_I4;
      index.lVal = i;
      VARIANT unused;
      unused.vt = VT_EMPTY;
      ol::com::ComPtr<IDispatch> item;
      ol::com::ComPtr<IHTMLElement2> element;
      ol::com::ComPtr<IHTMLCurrentStyle> style;
      if (FAILED(all->item(index, unused, item.put())) || !item ||
          FAILED(item->QueryInterface(IID_IHTMLElement2, element.putVoid())) || !element ||
          FAILED(element->get_currentStyle(style.put())) || !style)
        continue;
      BSTR position = nullptr;
      if (FAILED(style->get_position(&position))) continue;
      const QStringView kind = position ? QStringView(position) : QStringView();
      const bool sticky = kind == u"sticky";
      const bool fixed = kind == u"fixed";
      SysFreeString(position);
      if (!sticky && !fixed) continue;
      // The same element gives the same object each time.
      ol::com::ComPtr<IUnknown> identity;
      if (FAILED(element->QueryInterface(IID_IUnknown, identity.putVoid())) || !identity || known(identity.get()))
        continue;
      Pinned p;
      p.element = element;
      p.identity = identity.get();
      p.bSticky = sticky;
      p.bAtBottom = !sticky && offset(style.get(), &IHTMLCurrentStyle::get_top) == QLatin1String("auto") &&
                    offset(style.get(), &IHTMLCurrentStyle::get_bottom) != QLatin1String("auto");
      p.nCopiedRow = bStarted ? kNeverCopied : kNotCopiedYet;
      if (sticky) change(p, kUnstick, kUnstickProperties);
      vPinned.push_back(std::move(p));
    }
  }

  // Before a tile of row `row` is copied from `copied` (the view's
  // coordinates), in the view that ends the page or not: shows the fixed
  // elements to be copied in this tile and hides the others that show
  // there. The top of the highest element held at the view's bottom that
  // this tile copies, or INT_MAX.
  int prepareTile(const QRect& copied, bool lastView, int row) {
    int bottomTop = INT_MAX;
    for (Pinned& p : vPinned) {
      if (p.bSticky) continue;
      QRect box;
      if (!boxOf(p, box) || !box.intersects(copied)) continue;
      if (p.nCopiedRow == kNotCopiedYet && (!p.bAtBottom || lastView)) p.nCopiedRow = row;
      if (p.nCopiedRow == row) {
        if (p.bChanged) restore(p);
        if (p.bAtBottom) bottomTop = std::min(bottomTop, box.top());
        continue;
      }
      if (!p.bChanged) change(p, kHide, kHideProperties);
    }
    return bottomTop;
  }

private:
  static constexpr int kNotCopiedYet = -1;
  static constexpr int kNeverCopied = -2;
  struct Pinned {
    ol::com::ComPtr<IHTMLElement2> element;
    IUnknown* identity = nullptr; // held by `element`
    bool bSticky = false;
    bool bAtBottom = false;
    int nCopiedRow = kNotCopiedYet;
    // While the capture's declarations are in its inline style: the style
    // it had, the style as the capture left it, and the properties set.
    bool bChanged = false;
    QString strOwn;
    QString strSet;
    QStringList properties;
  };

  bool known(IUnknown* identity) const {
    for (const Pinned& p : vPinned)
      if (p.identity == identity) return true;
    return false;
  }
  static QString offset(IHTMLCurrentStyle* style, HRESULT (IHTMLCurrentStyle::*getter)(VARIANT*)) {
    VARIANT value;
    value.vt = VT_EMPTY;
    if (FAILED((style->*getter)(&value))) return {};
    const QString text = value.vt == VT_BSTR ? ol::com::fromBstr(value.bstrVal) : QString();
    VariantClear(&value);
    return text;
  }
  static bool boxOf(Pinned& p, QRect& box) {
    ol::com::ComPtr<IHTMLRect> rect;
    if (FAILED(p.element->getBoundingClientRect(rect.put())) || !rect) return false;
    LONG left = 0, top = 0, right = 0, bottom = 0;
    if (FAILED(rect->get_left(&left)) || FAILED(rect->get_top(&top)) || FAILED(rect->get_right(&right)) ||
        FAILED(rect->get_bottom(&bottom)))
      return false;
    if (right <= left || bottom <= top) return false;
    box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    return true;
  }
  static bool inlineStyle(Pinned& p, ol::com::ComPtr<IHTMLStyle>& style) {
    ol::com::ComPtr<IHTMLElement> element;
    return SUCCEEDED(p.element->QueryInterface(IID_IHTMLElement, element.putVoid())) && element &&
           SUCCEEDED(element->get_style(style.put())) && style;
  }
  static bool cssText(IHTMLStyle* style, QString& text) {
    BSTR value = nullptr;
    if (FAILED(style->get_cssText(&value))) return false;
    text = ol::com::fromBstr(value);
    SysFreeString(value);
    return true;
  }
  static bool setCssText(IHTMLStyle* style, const QString& text) {
    BSTR value = ol::com::toBstr(text);
    const HRESULT hr = style->put_cssText(value);
    SysFreeString(value);
    return SUCCEEDED(hr);
  }
  // Adds `declarations` to the element's inline style.
  static void change(Pinned& p, const QString& declarations, const QStringList& properties) {
    ol::com::ComPtr<IHTMLStyle> style;
    QString own;
    if (p.bChanged || !inlineStyle(p, style) || !cssText(style.get(), own)) return;
    const QString trimmed = own.trimmed();
    const QString separator = trimmed.isEmpty() || trimmed.endsWith(QLatin1Char(';')) ? QString() : QStringLiteral(";");
    if (!setCssText(style.get(), trimmed + separator + QLatin1Char(' ') + declarations)) return;
    // As the page keeps it, to know afterwards whether its script changed it.
    QString set;
    if (!cssText(style.get(), set)) set.clear();
    p.bChanged = true;
    p.strOwn = own;
    p.strSet = set;
    p.properties = properties;
  }
  static void restore(Pinned& p) {
    if (!p.bChanged) return;
    p.bChanged = false;
    ol::com::ComPtr<IHTMLStyle> style;
    QString now;
    if (!inlineStyle(p, style) || !cssText(style.get(), now)) return;
    setCssText(style.get(), now == p.strSet ? p.strOwn : withOwnDeclarations(now, p.strOwn, p.properties));
  }

  IWebBrowser2* pBrowser;
  bool bStarted = false;
  std::vector<Pinned> vPinned;
};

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
class WholePage {
public:
  WholePage(PageCapture& capture, IHTMLElement2* scroller, HWND page, HDC dc, int width, int height, LONG clientWidth,
            LONG clientHeight, const PageCapture::BitmapSource& resize)
      : capture(capture), e(scroller), hPage(page), hDC(dc), nWidth(width), nBitmapHeight(height),
        nClientWidth(clientWidth), nClientHeight(clientHeight), resize(resize),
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
    int pageHeight = std::max<int>(read(e, &IHTMLElement2::get_scrollHeight), nClientHeight);
    int pictureHeight = std::min(resize ? nBound : nBitmapHeight, pageHeight);
    int done = 0; // rows of the picture taken
    int row = 0;
    int attempts = 0;
    uint32_t loadBudget = kCaptureLoadWaitMs;
    PinnedElements pinned(capture.pBrowser);
    while (done < pictureHeight) {
      // The columns alternate their order from row to row: each row starts
      // in the column the row above ended in, without a scroll.
      std::vector<Column> order = columns;
      if (row % 2) std::reverse(order.begin(), order.end());
      const Column first = order.front();
      // The rows above the seam that this row's view checks.
      Pixels checked(first.width, std::max(kSeamRows, static_cast<int>(nClientHeight) / kCheckedViewPart));
      const int overlap = done > 0 && !bTiny ? rowsToCheck(done, first, checked) : 0;
      const bool checkable = overlap > 0 && bEdgeChecked;

      int want = done + nDelta - overlap;
      if (!bTiny && pageHeight - want <= nClientHeight)
        want = std::max(0, pageHeight - static_cast<int>(nClientHeight));
      // Each row starts in the column the row above ended in: no scroll
      // sideways, and the page is where it was sideways.
      const bool sideways = first.x != nLastX;
      if (!scrollTop(want) || (sideways && !scrollLeft(first.x))) return false;
      capture.waitForLoads(loadBudget);
      pinned.update();
      int top = read(e, &IHTMLElement2::get_scrollTop);
      int left = sideways || nLeft < 0 ? read(e, &IHTMLElement2::get_scrollLeft) : nLeft;
      nLastX = first.x;
      nLeft = left;
      pageHeight = std::max<int>(read(e, &IHTMLElement2::get_scrollHeight), nClientHeight);
      pictureHeight = std::min(resize ? nBound : nBitmapHeight, pageHeight - nDelta);
      if (pictureHeight <= done) break;
      const bool lastView = !bTiny && top + nClientHeight >= pageHeight;

      // Where the picture's row `done` shows in the view.
      int from = done + nDelta - top;
      int bottomTop = pinned.prepareTile(QRect(first.x - left, from, first.width, nViewRows - from), lastView, row);
      takeView();
      if (checkable && row != nUncheckedRow) {
        const int expected = done - overlap + nDelta - top;
        if (!matchesAt(checked, overlap, expected, first.x - left)) {
          int foundTop = top;
          bool looked = false;
          const int found = findMoved(checked, overlap, first.x - left, foundTop, looked, loadBudget);
          const int delta = foundTop + found - (done - overlap);
          if (found >= 0 && delta != nDelta && ++attempts < kRowAttempts) {
            nDelta = delta;
            continue;
          }
          // The rows are nowhere to be seen (the page's own changes, an
          // animation): the row goes where the page was scrolled to, taken
          // again where the search scrolled the view away.
          if (looked) {
            nUncheckedRow = row;
            continue;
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
      const int copyFrom = lastView && bottomTop < from ? std::max(0, bottomTop) : from;
      const int pictureTop = top - nDelta + copyFrom;
      const int rows = std::min(nViewRows - copyFrom, pictureHeight - pictureTop);
      if (rows <= 0) break;
      if (pictureTop + rows > nBitmapHeight && !grow(pictureTop + rows, done)) return false;
      BitBlt(hDC, first.x, pictureTop, first.width, rows, view.dc(), first.x - left, copyFrom, SRCCOPY);
      for (size_t c = 1; c < order.size(); ++c) {
        const Column& column = order[c];
        if (!scrollLeft(column.x)) return false;
        capture.waitForLoads(loadBudget);
        left = read(e, &IHTMLElement2::get_scrollLeft);
        nLastX = column.x;
        nLeft = left;
        bottomTop = pinned.prepareTile(QRect(column.x - left, copyFrom, column.width, rows), lastView, row);
        copyFromPage(column.x, pictureTop, column.width, rows, column.x - left, copyFrom);
      }
      done = pictureTop + rows;
      nSeamTop = top;
      nSeamViewRow = copyFrom + rows;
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
  bool scrollLeft(int x) { return capture.succeeded(e->put_scrollLeft(x)) || !capture.bPageBusy; }

  // A tile straight from the page window: `width` x `rows` from (`viewX`,
  // `viewY`) of the view to (`x`, `y`) of the picture.
  void copyFromPage(int x, int y, int width, int rows, int viewX, int viewY) {
    HDC source = GetDC(hPage);
    if (!source) return;
    BitBlt(hDC, x, y, width, rows, source, viewX + kBorder, viewY + kBorder, SRCCOPY);
    ReleaseDC(hPage, source);
  }

  // The view's picture now.
  void takeView() {
    HDC source = GetDC(hPage);
    if (!source) return;
    BitBlt(view.dc(), 0, 0, view.width(), view.height(), source, kBorder, kBorder, SRCCOPY);
    ReleaseDC(hPage, source);
  }

  // Reads the picture's rows above `done` in `column` into `checked` (its
  // last row the one above `done`) and says how many of them the next view
  // checks: the seam's rows, or more, up to the nearest edge (two rows that
  // differ). bEdgeChecked tells whether they hold one.
  int rowsToCheck(int done, const Column& column, Pixels& checked) {
    bEdgeChecked = false;
    if (!checked.valid()) return std::min(kSeamRows, done);
    const int available = std::min(checked.height(), done);
    const int skip = checked.height() - available;
    BitBlt(checked.dc(), 0, skip, column.width, available, hDC, column.x, done - available, SRCCOPY);
    const int last = checked.height() - 1;
    for (int r = last; r > skip; --r) {
      if (sameRow(checked.row(r), checked.row(r - 1), column.width)) continue;
      bEdgeChecked = true;
      return std::max(kSeamRows, last - r + 2);
    }
    return std::min(kSeamRows, available);
  }

  // Whether the last `overlap` rows of `checked` show at row `at` of the
  // view, from column `viewX` on.
  bool matchesAt(const Pixels& checked, int overlap, int at, int viewX) const {
    const int width = std::min(checked.width(), view.width() - viewX);
    if (at < 0 || at + overlap > nViewRows || viewX < 0 || width <= 0) return false;
    const int first = checked.height() - overlap;
    long long wrong = 0;
    for (int r = 0; r < overlap; ++r)
      wrong += differing(checked.row(first + r), view.row(at + r) + viewX, width);
    return wrong <= static_cast<long long>(kCheckTolerance * overlap * width);
  }

  // The one row of the view where the last `overlap` rows of `checked` show
  // exactly, or -1 (nowhere, or in more than one place). Where the view's
  // top is not that of the view they were taken from, the row they showed
  // in there does not count: rows that stayed in place while the page
  // scrolled are an element kept in view that the capture did not find,
  // not the page moved.
  int findIn(const Pixels& checked, int overlap, int viewX, int viewTop) const {
    const int pinnedAt = viewTop != nSeamTop ? nSeamViewRow - overlap : INT_MIN;
    const int width = std::min(checked.width(), view.width() - viewX);
    if (viewX < 0 || width <= 0 || overlap > nViewRows) return -1;
    const int first = checked.height() - overlap;
    std::vector<uint64_t> want(overlap), have(nViewRows);
    for (int r = 0; r < overlap; ++r)
      want[r] = rowHash(checked.row(first + r), width);
    for (int r = 0; r < nViewRows; ++r)
      have[r] = rowHash(view.row(r) + viewX, width);
    int found = -1;
    for (int at = 0; at + overlap <= nViewRows; ++at) {
      if (!std::equal(want.begin(), want.end(), have.begin() + at)) continue;
      bool same = true;
      for (int r = 0; r < overlap && same; ++r)
        same = sameRow(checked.row(first + r), view.row(at + r) + viewX, width);
      if (!same || at == pinnedAt) continue;
      if (found >= 0) return -1;
      found = at;
    }
    return found;
  }

  // Looks for the checked rows where the page moved them: in the view as it
  // is, else half a view higher and lower (`looked` then). Their row in the
  // view and the view's top then (`top`), or -1.
  int findMoved(const Pixels& checked, int overlap, int viewX, int& top, bool& looked, uint32_t& loadBudget) {
    int found = findIn(checked, overlap, viewX, top);
    if (found >= 0) return found;
    const int half = static_cast<int>(nClientHeight) / 2;
    for (const int look : {top - half, top + half}) {
      if (look < 0 || !scrollTop(look)) continue;
      looked = true;
      capture.waitForLoads(loadBudget);
      const int now = read(e, &IHTMLElement2::get_scrollTop);
      if (now == top) continue;
      takeView();
      found = findIn(checked, overlap, viewX, now);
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
  int nLastX = -1; // the column the page was last scrolled to
  int nLeft = -1;  // where the page went then, -1 before it was read
  bool bEdgeChecked = false;
  int nUncheckedRow = -1; // a row taken again without the check
  // The view's top when the last row of tiles was taken, and the view's
  // row below the last one copied then.
  int nSeamTop = -1;
  int nSeamViewRow = -1;
};

PageCapture::PageCapture(IWebBrowser2* browser) : pBrowser(browser) {
  if (pBrowser) pBrowser->AddRef();
}

PageCapture::~PageCapture() {
  if (pBrowser) pBrowser->Release();
}

bool PageCapture::succeeded(HRESULT hr) {
  bPageBusy = hr == RPC_E_SERVERCALL_RETRYLATER;
  return SUCCEEDED(hr);
}

ol::com::ComPtr<IHTMLElement2> PageCapture::findScrollElement() {
  if (!pBrowser) return {};
  ol::com::ComPtr<IDispatch> document;
  if (!succeeded(pBrowser->get_Document(document.put())) || !document) return {};
  ol::com::ComPtr<IHTMLDocument2> document2;
  ol::com::ComPtr<IHTMLDocument3> document3;
  if (FAILED(document->QueryInterface(IID_IHTMLDocument2, document2.putVoid())) || !document2) return {};
  if (FAILED(document->QueryInterface(IID_IHTMLDocument3, document3.putVoid())) || !document3) return {};
  ol::com::ComPtr<IHTMLElement> rootElement, bodyElement;
  if (FAILED(document3->get_documentElement(rootElement.put())) || !rootElement) return {};
  if (FAILED(document2->get_body(bodyElement.put())) || !bodyElement) return {};
  ol::com::ComPtr<IHTMLElement2> root, body;
  if (FAILED(rootElement->QueryInterface(IID_IHTMLElement2, root.putVoid())) || !root) return {};
  if (FAILED(bodyElement->QueryInterface(IID_IHTMLElement2, body.putVoid())) || !body) return {};

  // The attribute stays set: pages that hid their scroll bars keep them.
  setScrollAttribute(bodyElement.get());
  setScrollAttribute(rootElement.get());
  // The element the document names needs no trial: a trial scroll runs the
  // page's scroll handlers, and a page that lays itself out anew once
  // scrolled (a header that shrinks) may take the trial back.
  ol::com::ComPtr<IHTMLElement> namedElement;
  ol::com::ComPtr<IHTMLElement2> named;
  if (SUCCEEDED(document3->get_scrollingElement(namedElement.put())) && namedElement &&
      SUCCEEDED(namedElement->QueryInterface(IID_IHTMLElement2, named.putVoid())) && named)
    return named;

  const LONG bodyTop = read(body.get(), &IHTMLElement2::get_scrollTop);
  const LONG rootTop = read(root.get(), &IHTMLElement2::get_scrollTop);
  const Trial b = tryScroll(body.get());
  const Trial r = tryScroll(root.get());
  const bool chooseBody =
      b.scrollTop == 1 ||
      (r.scrollTop != 1 && b.clientWidth + b.clientHeight > r.clientHeight + r.clientWidth);
  if (chooseBody) {
    body->put_scrollTop(bodyTop);
    return body;
  }
  root->put_scrollTop(rootTop);
  return root;
}

bool PageCapture::getPageSize(bool visibleOnly, int& width, int& height) {
  const ol::com::ComPtr<IHTMLElement2> e = findScrollElement();
  if (!e) return false;
  width = read(e.get(), &IHTMLElement2::get_scrollWidth);
  height = read(e.get(), &IHTMLElement2::get_scrollHeight);
  const int clientHeight = read(e.get(), &IHTMLElement2::get_clientHeight);
  const int clientWidth = read(e.get(), &IHTMLElement2::get_clientWidth);
  if (height < clientHeight || visibleOnly) height = clientHeight;
  if (width < clientWidth || visibleOnly) width = clientWidth;
  return true;
}

HWND PageCapture::findPageWindow() {
  if (!pBrowser) return nullptr;
  SHANDLE_PTR handle = 0;
  if (FAILED(pBrowser->get_HWND(&handle)) || !handle) return nullptr;
  const HWND top = reinterpret_cast<HWND>(handle);
  HWND tab = FindWindowEx(top, nullptr, QStringLiteral("Frame Tab"), QString());
  if (!tab) tab = top;
  HWND tabWindow = FindWindowEx(tab, nullptr, QStringLiteral("TabWindowClass"), QString());
  if (!tabWindow) tabWindow = top;
  const HWND view = FindWindowEx(tabWindow, nullptr, QStringLiteral("Shell DocObject View"), QString());
  if (!view) return nullptr;
  return FindWindowEx(view, nullptr, QStringLiteral("Internet Explorer_Server"), QString());
}

void PageCapture::waitForLoads(uint32_t& budget) {
  const uint32_t start = GetTickCount();
  for (;;) {
    VARIANT_BOOL busy = VARIANT_FALSE;
    if (FAILED(pBrowser->get_Busy(&busy)) || !busy) break;
    const uint32_t spent = GetTickCount() - start;
    if (spent >= kTileLoadWaitMs || spent >= budget) break;
    Sleep(kLoadPollMs);
  }
  const uint32_t spent = GetTickCount() - start;
  budget -= std::min(spent, budget);
}

bool PageCapture::drawPage(HDC dc, bool visibleOnly, int width, int height, const BitmapSource& resize) {
  bPageStuck = false;
  if (!dc) return false;
  const ol::com::ComPtr<IHTMLElement2> e = findScrollElement();
  if (!e) return false;
  // Without the page window there is nothing of the page to copy: whatever
  // else could be copied is not the page.
  const HWND page = findPageWindow();
  if (!page) return false;
  LONG clientHeight = read(e.get(), &IHTMLElement2::get_clientHeight);
  LONG clientWidth = read(e.get(), &IHTMLElement2::get_clientWidth);
  const LONG keptTop = read(e.get(), &IHTMLElement2::get_scrollTop);
  const LONG keptLeft = read(e.get(), &IHTMLElement2::get_scrollLeft);

  if (visibleOnly) {
    HDC source = GetDC(page);
    if (!source) return false;
    BitBlt(dc, 0, 0, width, height, source, kBorder, kBorder, SRCCOPY);
    ReleaseDC(page, source);
    return true;
  }
  // A tile takes no more than the page window shows, whatever the element
  // says (a body that does not scroll is as tall as the page).
  RECT window;
  if (clientHeight > kSeamRows && GetClientRect(page, &window) && window.Height() > 2 * kBorder &&
      window.Width() > 2 * kBorder) {
    clientHeight = std::min<LONG>(clientHeight, window.Height() - 2 * kBorder);
    clientWidth = std::min<LONG>(clientWidth, window.Width() - 2 * kBorder);
  }
  bool drawn = false;
  {
    WholePage whole(*this, e.get(), page, dc, width, height, clientWidth, clientHeight, resize);
    drawn = whole.draw();
  }
  e->put_scrollTop(keptTop);
  e->put_scrollLeft(keptLeft);
  return drawn;
}
