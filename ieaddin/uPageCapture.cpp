#include "ieaddin/uPageCapture.h"

#include "platform/ui/Seams.h"
#include "platform/win32/WindowMessages.h"

#include <QRect>
#include <QRegularExpression>
#include <QSize>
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
// Lays an element that runs down the page out as a view as tall as the page
// has it (on a page wider than the view, as wide as the page too): its box
// where that view has it, in the coordinates of the view as it is scrolled
// now, its margins taken out. Its box's edges are set through its offsets,
// with the extent between them left to the engine (or, for an element as
// tall as a part of the view, through the height it has in that view), so
// that its width, padding and border stay as the page lays them out.
struct Stretch {
  int top = 0;
  int bottom = 0;          // rows above the view's bottom, where `height` is empty
  QString height;          // or its height in a view as tall as the page
  bool sideways = false;   // its left and right edges are placed too:
  int left = 0, right = 0; // columns in from the view's left and right
};
QString declarationsOf(const Stretch& s) {
  QString css = QStringLiteral("top: %1px !important; ").arg(s.top);
  css += s.height.isEmpty() ? QStringLiteral("bottom: %1px !important; height: auto !important; ").arg(s.bottom)
                            : QStringLiteral("bottom: auto !important; height: %1 !important; ").arg(s.height);
  css += QStringLiteral("margin-top: 0 !important; margin-bottom: 0 !important; ");
  if (s.sideways)
    css += QStringLiteral("left: %1px !important; right: %2px !important; width: auto !important; "
                          "margin-left: 0 !important; margin-right: 0 !important; ")
               .arg(s.left)
               .arg(s.right);
  return css + QStringLiteral("transition: none !important;");
}
const QStringList kStretchProperties{QStringLiteral("top"),           QStringLiteral("bottom"),
                                     QStringLiteral("height"),        QStringLiteral("margin-top"),
                                     QStringLiteral("margin-bottom"), QStringLiteral("transition"),
                                     QStringLiteral("inset")};
const QStringList kStretchSidewaysProperties =
    kStretchProperties + QStringList{QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("width"),
                                     QStringLiteral("margin-left"), QStringLiteral("margin-right")};

// A part of the view's height in a height as the style sheets give it
// ("100vh", "100%", "calc(100vh - 60px)"): for an element fixed to the view
// a percentage is one of the view's height too.
const QRegularExpression
    kPartOfView(QStringLiteral("(?<![\\w.-])([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:e[+-]?\\d+)?)(vh|svh|lvh|dvh|%)"),
                QRegularExpression::CaseInsensitiveOption);
bool heightFromView(const QString& height) { return height.contains(kPartOfView); }
// `height` in a view `viewHeight` high: each part of the view in pixels.
QString heightInView(const QString& height, int viewHeight) {
  QString out;
  qsizetype at = 0;
  for (auto parts = kPartOfView.globalMatch(height); parts.hasNext();) {
    const QRegularExpressionMatch part = parts.next();
    out += height.mid(at, part.capturedStart() - at);
    out += QString::number(part.captured(1).toDouble() * viewHeight / 100.0, 'f', 3) + QStringLiteral("px");
    at = part.capturedEnd();
  }
  return out + height.mid(at);
}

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
// first row of tiles it shows in. In the other tiles it is hidden. One held
// at both the view's top and bottom (a side column), or held at its top and
// as tall as the view by a part of the view's height (100vh, 100%, less its
// top), runs down the whole page in such
// a view: it is laid out as tall as that for the capture, and moved for each
// row of tiles to where that view has it. On a page wider than the view it
// lies once across the page too, where a view as wide as the page has it
// (at the page's edge on the side it is held at): it is moved sideways for
// each column of tiles as well, not shown at each view's edge. The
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
  // `origin` is where the view the capture copies begins in the page's
  // window, `view` the size of the page's window; `stretch` says whether
  // the view is the page's own (not an element's inside it). `pageWidth`
  // is the page's width where it is wider than the view (else 0), and
  // `rightToLeft` whether it is written right to left.
  PinnedElements(IWebBrowser2* browser, QPoint origin, QSize view, bool stretch, int pageWidth, bool rightToLeft)
      : pBrowser(browser), origin(origin), nViewWidth(view.width()), nViewHeight(view.height()), bStretch(stretch),
        nPageWidth(pageWidth), bRightToLeft(rightToLeft) {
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
      const bool topGiven = !sticky && offset(style.get(), &IHTMLCurrentStyle::get_top) != QLatin1String("auto");
      const bool bottomGiven = !sticky && offset(style.get(), &IHTMLCurrentStyle::get_bottom) != QLatin1String("auto");
      p.bAtBottom = !topGiven && bottomGiven;
      p.nCopiedRow = bStarted ? kNeverCopied : kNotCopiedYet;
      if (bStretch && !bStarted && fixed && !p.bAtBottom) findStretch(p, style.get(), topGiven && bottomGiven);
      if (sticky) change(p, kUnstick, kUnstickProperties);
      vPinned.push_back(std::move(p));
    }
  }

  // Before a tile of row `row` is copied from `copied` (the view's
  // coordinates), in the view that ends the page or not, the view's top at
  // row `pageTop` of a page `pageHeight` high and its left edge at the
  // page's column `viewLeft`: shows the fixed elements to
  // be copied in this tile, where the page has them, and hides the others
  // that show there. The top of the highest element held at the view's
  // bottom that this tile copies, or INT_MAX.
  int prepareTile(const QRect& copied, bool lastView, int row, int pageTop, int pageHeight, int viewLeft) {
    int bottomTop = INT_MAX;
    vShown.clear();
    for (Pinned& p : vPinned) {
      if (p.bSticky) continue;
      QRect box;
      if (p.bStretched) {
        stretch(p, pageTop, pageHeight, viewLeft);
        if (boxOf(p, box)) vShown.push_back(box);
        continue;
      }
      if (!boxOf(p, box) || !box.intersects(copied)) continue;
      if (p.nCopiedRow == kNotCopiedYet && (!p.bAtBottom || lastView)) p.nCopiedRow = row;
      if (p.nCopiedRow == row) {
        if (p.bChanged) restore(p);
        if (p.bAtBottom) bottomTop = std::min(bottomTop, box.top());
        vShown.push_back(box);
        continue;
      }
      if (!p.bChanged) change(p, kHide, kHideProperties);
    }
    return bottomTop;
  }

  // Whether an element is laid out anew for each row of tiles, where the
  // page's content is.
  bool stretches() const {
    return std::any_of(vPinned.begin(), vPinned.end(), [](const Pinned& p) { return p.bStretched; });
  }

  // The boxes (the view's coordinates) of the fixed elements the last
  // prepared tile shows: they lie over the page, not in it.
  const std::vector<QRect>& shownBoxes() const { return vShown; }

private:
  static constexpr int kNotCopiedYet = -1;
  static constexpr int kNeverCopied = -2;
  struct Pinned {
    ol::com::ComPtr<IHTMLElement2> element;
    IUnknown* identity = nullptr; // held by `element`
    bool bSticky = false;
    bool bAtBottom = false;
    int nCopiedRow = kNotCopiedYet;
    // Running down the page: its box's distances from the view's top and
    // bottom at the start, the height the view gives it (empty where it is
    // held at the view's top and bottom), and, where it is placed sideways
    // too, its box's left and right edges in a view as wide as the page;
    // the declarations it was last laid out with.
    bool bStretched = false;
    int nTop = 0;
    int nBottom = 0;
    QString strViewHeight;
    bool bSideways = false;
    int nPageLeft = 0;
    int nPageRight = 0;
    QString strLaidOut;
    // While the capture's declarations are in its inline style: the style
    // it had, the style as the capture left it, and the properties set.
    bool bChanged = false;
    QString strOwn;
    QString strSet;
    QStringList properties;
  };

  // Whether a fixed element runs down the page in a view as tall as the
  // page (`heldAtBoth`: at the view's top and bottom; else where its height
  // is a part of the view's and it reaches the view's bottom: a header a
  // tenth of the view high stays a header), and where it lies there.
  void findStretch(Pinned& p, IHTMLCurrentStyle* style, bool heldAtBoth) {
    QString height;
    if (!heldAtBoth) {
      height = offset(style, &IHTMLCurrentStyle::get_height);
      if (!heightFromView(height)) return;
    }
    QRect box;
    if (!boxOf(p, box) || (!heldAtBoth && box.bottom() + 1 < nViewHeight)) return;
    p.bStretched = true;
    p.strViewHeight = height;
    p.nTop = box.top();
    p.nBottom = nViewHeight - 1 - box.bottom();
    if (nPageWidth <= nViewWidth) return;
    // Held at both sides it stretches across each view as across the
    // page; held at neither it lies where the page's flow begins.
    const bool leftGiven = offset(style, &IHTMLCurrentStyle::get_left) != QLatin1String("auto");
    const bool rightGiven = offset(style, &IHTMLCurrentStyle::get_right) != QLatin1String("auto");
    if (leftGiven && rightGiven) return;
    const int shift = rightGiven || (!leftGiven && bRightToLeft) ? nPageWidth - nViewWidth : 0;
    p.bSideways = true;
    p.nPageLeft = box.left() + shift;
    p.nPageRight = box.right() + 1 + shift;
  }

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
  // Lays a stretched element out for the view whose top is the page's row
  // `pageTop` and whose left edge its column `viewLeft`, on a page
  // `pageHeight` high.
  void stretch(Pinned& p, int pageTop, int pageHeight, int viewLeft) const {
    Stretch s;
    s.top = p.nTop - pageTop;
    if (p.strViewHeight.isEmpty())
      s.bottom = nViewHeight - s.top - std::max(0, pageHeight - p.nTop - p.nBottom);
    else
      s.height = heightInView(p.strViewHeight, pageHeight);
    s.sideways = p.bSideways;
    s.left = p.nPageLeft - viewLeft;
    s.right = nViewWidth - (p.nPageRight - viewLeft);
    const QString css = declarationsOf(s);
    if (p.bChanged && css == p.strLaidOut) return;
    change(p, css, p.bSideways ? kStretchSidewaysProperties : kStretchProperties);
    p.strLaidOut = css;
  }
  bool boxOf(Pinned& p, QRect& box) const {
    ol::com::ComPtr<IHTMLRect> rect;
    if (FAILED(p.element->getBoundingClientRect(rect.put())) || !rect) return false;
    LONG left = 0, top = 0, right = 0, bottom = 0;
    if (FAILED(rect->get_left(&left)) || FAILED(rect->get_top(&top)) || FAILED(rect->get_right(&right)) ||
        FAILED(rect->get_bottom(&bottom)))
      return false;
    if (right <= left || bottom <= top) return false;
    box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).translated(-origin);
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
  // Adds `declarations` to the element's inline style, in place of those
  // the capture added before.
  static void change(Pinned& p, const QString& declarations, const QStringList& properties) {
    ol::com::ComPtr<IHTMLStyle> style;
    QString now;
    if (!inlineStyle(p, style) || !cssText(style.get(), now)) return;
    const QString own =
        !p.bChanged ? now : (now == p.strSet ? p.strOwn : withOwnDeclarations(now, p.strOwn, p.properties));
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
  QPoint origin;
  int nViewWidth;
  int nViewHeight;
  bool bStretch;
  int nPageWidth;
  bool bRightToLeft;
  bool bStarted = false;
  std::vector<Pinned> vPinned;
  std::vector<QRect> vShown;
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
  // `scroller` scrolls the page's content; its client area begins at
  // `origin` of the page window's view, where the capture copies from.
  WholePage(PageCapture& capture, IHTMLElement2* scroller, QPoint origin, bool inner, HWND page, HDC dc, int width,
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
    PinnedElements pinned(capture.pBrowser, origin, QSize(nClientWidth, nClientHeight), !bInner,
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

namespace {

// The element's box in its document's view, or false.
bool boxOfElement(IHTMLElement2* e, QRect& box) {
  ol::com::ComPtr<IHTMLRect> rect;
  if (FAILED(e->getBoundingClientRect(rect.put())) || !rect) return false;
  LONG left = 0, top = 0, right = 0, bottom = 0;
  if (FAILED(rect->get_left(&left)) || FAILED(rect->get_top(&top)) || FAILED(rect->get_right(&right)) ||
      FAILED(rect->get_bottom(&bottom)) || right <= left || bottom <= top)
    return false;
  box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
  return true;
}

QString tagOf(IHTMLElement* element) {
  BSTR name = nullptr;
  if (FAILED(element->get_tagName(&name))) return {};
  const QString tag = ol::com::fromBstr(name).toUpper();
  SysFreeString(name);
  return tag;
}

// Whether the element's content is taller than it and it scrolls: a trial
// scroll, taken back.
bool scrollsItself(IHTMLElement2* e) {
  if (read(e, &IHTMLElement2::get_scrollHeight) <= read(e, &IHTMLElement2::get_clientHeight)) return false;
  const LONG kept = read(e, &IHTMLElement2::get_scrollTop);
  const LONG trial = kept > 0 ? kept - 1 : 1;
  e->put_scrollTop(trial);
  const bool moved = read(e, &IHTMLElement2::get_scrollTop) == trial;
  e->put_scrollTop(kept);
  return moved;
}

// A document's scrolling element: the one it names, else its root element.
ol::com::ComPtr<IHTMLElement2> scrollingElementOf(IDispatch* document) {
  ol::com::ComPtr<IHTMLDocument3> document3;
  if (FAILED(document->QueryInterface(IID_IHTMLDocument3, document3.putVoid())) || !document3) return {};
  ol::com::ComPtr<IHTMLElement> element;
  if (FAILED(document3->get_scrollingElement(element.put())) || !element) {
    element = {};
    if (FAILED(document3->get_documentElement(element.put())) || !element) return {};
  }
  ol::com::ComPtr<IHTMLElement2> element2;
  if (FAILED(element->QueryInterface(IID_IHTMLElement2, element2.putVoid()))) return {};
  return element2;
}

} // namespace

bool PageCapture::findInner(IDispatch* document, const QRect& view, int depth, Target& target) {
  ol::com::ComPtr<IHTMLDocument2> document2;
  if (FAILED(document->QueryInterface(IID_IHTMLDocument2, document2.putVoid())) || !document2) return false;
  const QPoint middle = view.center() - view.topLeft();
  ol::com::ComPtr<IHTMLElement> at;
  if (FAILED(document2->elementFromPoint(middle.x(), middle.y(), at.put())) || !at) return false;
  const QRect own(QPoint(0, 0), view.size());
  const long long most = static_cast<long long>(view.width()) * view.height() / 2;
  while (at) {
    const QString tag = tagOf(at.get());
    // The document's scrolling element was asked before; the body may
    // scroll where it is not that one (the root element clips, and the
    // body, as tall as the view, scrolls).
    if (tag == QLatin1String("HTML") || tag.isEmpty()) return false;
    const bool body = tag == QLatin1String("BODY");
    ol::com::ComPtr<IHTMLElement2> element;
    QRect box;
    if (SUCCEEDED(at->QueryInterface(IID_IHTMLElement2, element.putVoid())) && element &&
        boxOfElement(element.get(), box)) {
      const QRect shown = box.intersected(own);
      const bool covers = static_cast<long long>(shown.width()) * shown.height() >= most;
      const QPoint client = view.topLeft() + box.topLeft() +
                            QPoint(read(element.get(), &IHTMLElement2::get_clientLeft),
                                   read(element.get(), &IHTMLElement2::get_clientTop));
      if (covers && (tag == QLatin1String("IFRAME") || tag == QLatin1String("FRAME"))) {
        ol::com::ComPtr<IHTMLFrameElement3> frame;
        ol::com::ComPtr<IDispatch> inner;
        if (FAILED(at->QueryInterface(IID_IHTMLFrameElement3, frame.putVoid())) || !frame ||
            FAILED(frame->get_contentDocument(inner.put())) || !inner) {
          // A document of another site: the page may not scroll it.
          bVisibleAreaOnly = true;
          return false;
        }
        const ol::com::ComPtr<IHTMLElement2> scroller = scrollingElementOf(inner.get());
        if (!scroller) return false;
        if (read(scroller.get(), &IHTMLElement2::get_scrollHeight) >
            read(scroller.get(), &IHTMLElement2::get_clientHeight)) {
          target = {scroller, client, true};
          return true;
        }
        const QRect frameView(client, QSize(read(element.get(), &IHTMLElement2::get_clientWidth),
                                            read(element.get(), &IHTMLElement2::get_clientHeight)));
        return depth < 1 && !frameView.isEmpty() && findInner(inner.get(), frameView, depth + 1, target);
      }
      if (covers && scrollsItself(element.get())) {
        target = {element, client, true};
        return true;
      }
      // A body that holds more than the view shows and does not scroll
      // (it clips the rest): nothing here can be taken whole.
      if (body && covers &&
          read(element.get(), &IHTMLElement2::get_scrollHeight) > read(element.get(), &IHTMLElement2::get_clientHeight))
        bVisibleAreaOnly = true;
    }
    if (body) return false;
    ol::com::ComPtr<IHTMLElement> parent;
    if (FAILED(at->get_parentElement(parent.put()))) return false;
    at = parent;
  }
  return false;
}

PageCapture::Target PageCapture::findTarget() {
  bVisibleAreaOnly = false;
  Target target{findScrollElement(), QPoint(), false};
  IHTMLElement2* e = target.element.get();
  if (!e || read(e, &IHTMLElement2::get_scrollHeight) > read(e, &IHTMLElement2::get_clientHeight) ||
      read(e, &IHTMLElement2::get_scrollWidth) > read(e, &IHTMLElement2::get_clientWidth))
    return target;
  ol::com::ComPtr<IDispatch> document;
  if (!succeeded(pBrowser->get_Document(document.put())) || !document) return target;
  const QRect view(0, 0, read(e, &IHTMLElement2::get_clientWidth), read(e, &IHTMLElement2::get_clientHeight));
  Target inner;
  if (!view.isEmpty() && findInner(document.get(), view, 0, inner)) return inner;
  return target;
}

bool PageCapture::getPageSize(bool visibleOnly, int& width, int& height) {
  const Target target = visibleOnly ? Target{findScrollElement(), QPoint(), false} : findTarget();
  const ol::com::ComPtr<IHTMLElement2>& e = target.element;
  if (!e) return false;
  if (bVisibleAreaOnly) visibleOnly = true;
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
  const Target target = visibleOnly ? Target{findScrollElement(), QPoint(), false} : findTarget();
  const ol::com::ComPtr<IHTMLElement2>& e = target.element;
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
  if (clientHeight > kSeamRows && GetClientRect(page, &window) && window.Height() > 2 * kBorder + target.origin.y() &&
      window.Width() > 2 * kBorder + target.origin.x()) {
    clientHeight = std::min<LONG>(clientHeight, window.Height() - 2 * kBorder - target.origin.y());
    clientWidth = std::min<LONG>(clientWidth, window.Width() - 2 * kBorder - target.origin.x());
  }
  bool drawn = false;
  {
    WholePage whole(*this, e.get(), target.origin, target.inner, page, dc, width, height, clientWidth, clientHeight,
                    resize);
    drawn = whole.draw();
  }
  e->put_scrollTop(keptTop);
  e->put_scrollLeft(keptLeft);
  return drawn;
}
