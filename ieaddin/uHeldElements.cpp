#include "ieaddin/uHeldElements.h"

#include "ieaddin/uPageDom.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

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
// A part of the view's height in a length as the style sheets give it
// ("100vh", "100%", "calc(100vh - 60px)"): its number and its unit.
const QRegularExpression
    kPartOfView(QStringLiteral("(?<![\\w.-])([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:e[+-]?\\d+)?)(vh|svh|lvh|dvh|%)"),
                QRegularExpression::CaseInsensitiveOption);
// Whether `length` holds a part of the view's height (a percentage counts
// where it is one of the view's).
bool partOfView(const QString& length, bool percentOfView) {
  for (auto parts = kPartOfView.globalMatch(length); parts.hasNext();)
    if (parts.next().captured(2) != QLatin1String("%") || percentOfView) return true;
  return false;
}
// `length` in a view as tall as the page: each part of the view in pixels,
// `perVh` of them for each unit of the view's height and `perPercent` for
// each percent (where that is of the view's height: not below zero).
QString inPageTerms(const QString& length, double perVh, double perPercent) {
  QString out;
  qsizetype at = 0;
  for (auto parts = kPartOfView.globalMatch(length); parts.hasNext();) {
    const QRegularExpressionMatch part = parts.next();
    const bool percent = part.captured(2) == QLatin1String("%");
    if (percent && perPercent < 0) continue;
    out += length.mid(at, part.capturedStart() - at);
    out += QString::number(part.captured(1).toDouble() * (percent ? perPercent : perVh), 'f', 3) + QStringLiteral("px");
    at = part.capturedEnd();
  }
  return out + length.mid(at);
}

using StyleGetter = HRESULT (IHTMLCurrentStyle::*)(VARIANT*);
// The properties that give an element's height, and how each is read.
const QStringList kHeightProperties{QStringLiteral("height"), QStringLiteral("min-height"),
                                    QStringLiteral("max-height")};
const StyleGetter kHeightGetters[] = {&IHTMLCurrentStyle::get_height, &IHTMLCurrentStyle::get_minHeight,
                                      &IHTMLCurrentStyle::get_maxHeight};

// Lays an element out as a view as tall as the page has it (on a page wider
// than the view, as wide as the page too): its box where that view has it,
// in the coordinates of the view as it is scrolled now, its margins taken
// out. Its box's top edge is set through its offset, its bottom edge too
// where its bottom offset holds it to the view's bottom; its heights are
// those that view gives it; its width, padding and border stay as the page
// lays them out.
const QStringList kStretchProperties{
    QStringLiteral("top"),           QStringLiteral("bottom"),     QStringLiteral("margin-top"),
    QStringLiteral("margin-bottom"), QStringLiteral("transition"), QStringLiteral("inset"),
    QStringLiteral("height"),        QStringLiteral("min-height"), QStringLiteral("max-height")};
// Places an element sideways as a view as wide as the page has it: its box's
// left and right edges through its offsets, the width between them the
// engine's.
const QStringList kSidewaysProperties{QStringLiteral("left"),         QStringLiteral("right"),
                                      QStringLiteral("width"),        QStringLiteral("margin-left"),
                                      QStringLiteral("margin-right"), QStringLiteral("transition"),
                                      QStringLiteral("inset")};
QString px(double v) { return QString::number(v, 'f', 3) + QStringLiteral("px"); }
// Lays an element fixed to the view out a hundred views tall, as its
// offsets and heights count: its height in its own pixels measures the
// view's height in them.
constexpr int kScaleViews = 100;
const QString kMeasureScale =
    QStringLiteral("top: 0 !important; bottom: auto !important; height: %1% !important; min-height: 0 !important; "
                   "max-height: none !important; margin-top: 0 !important; margin-bottom: 0 !important; "
                   "padding-top: 0 !important; padding-bottom: 0 !important; border-top-width: 0 !important; "
                   "border-bottom-width: 0 !important; transition: none !important;")
        .arg(kScaleViews * 100);
const QStringList kMeasureScaleProperties =
    kStretchProperties + QStringList{QStringLiteral("padding-top"), QStringLiteral("padding-bottom"),
                                     QStringLiteral("border-top-width"), QStringLiteral("border-bottom-width")};

// How far a trial scroll moves the page: enough that an element of a zoomed
// page moves in its own pixels too, too little for a page's script to pin
// or hide its header.
constexpr LONG kTrialScroll = 16;

// A value of the element's style as text (a string VARIANT), or empty.
QString styleValue(IHTMLCurrentStyle* style, StyleGetter getter) {
  VARIANT value;
  value.vt = VT_EMPTY;
  if (FAILED((style->*getter)(&value))) return {};
  const QString text = value.vt == VT_BSTR ? ol::com::fromBstr(value.bstrVal) : QString();
  VariantClear(&value);
  return text;
}

bool inlineStyle(IHTMLElement2* e, ol::com::ComPtr<IHTMLStyle>& style) {
  ol::com::ComPtr<IHTMLElement> element;
  return SUCCEEDED(e->QueryInterface(IID_IHTMLElement, element.putVoid())) && element &&
         SUCCEEDED(element->get_style(style.put())) && style;
}

bool cssText(IHTMLStyle* style, QString& text) {
  BSTR value = nullptr;
  if (FAILED(style->get_cssText(&value))) return false;
  text = ol::com::fromBstr(value);
  SysFreeString(value);
  return true;
}

bool setCssText(IHTMLStyle* style, const QString& text) {
  BSTR value = ol::com::toBstr(text);
  const HRESULT hr = style->put_cssText(value);
  SysFreeString(value);
  return SUCCEEDED(hr);
}

} // namespace

HeldElements::HeldElements(IWebBrowser2* browser, IHTMLElement2* scroller, QPoint origin, QSize view, bool stretch,
                           int pageWidth, bool rightToLeft)
    : pBrowser(browser), pScroller(scroller), origin(origin), nViewWidth(view.width()), nViewHeight(view.height()),
      bStretch(stretch), nPageWidth(pageWidth), bRightToLeft(rightToLeft) {
  update();
  bStarted = true;
}

HeldElements::~HeldElements() {
  for (Held& p : vHeld)
    restore(p);
}

void HeldElements::update() {
  ol::com::ComPtr<IDispatch> document;
  ol::com::ComPtr<IHTMLDocument2> document2;
  ol::com::ComPtr<IHTMLElementCollection> all;
  if (!pBrowser || FAILED(pBrowser->get_Document(document.put())) || !document ||
      FAILED(document->QueryInterface(IID_IHTMLDocument2, document2.putVoid())) || !document2 ||
      FAILED(document2->get_all(all.put())) || !all)
    return;
  LONG count = 0;
  if (FAILED(all->get_length(&count))) return;
  std::vector<Found> found;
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
    Held p;
    p.element = element;
    p.identity = identity.get();
    p.bSticky = sticky;
    if (sticky) {
      unstick(p, style.get());
      vHeld.push_back(std::move(p));
    } else if (bStarted) {
      p.bAtBottom = styleValue(style.get(), &IHTMLCurrentStyle::get_top) == QLatin1String("auto") &&
                    styleValue(style.get(), &IHTMLCurrentStyle::get_bottom) != QLatin1String("auto");
      p.nCopiedRow = kNeverCopied;
      vHeld.push_back(std::move(p));
    } else {
      Found f{std::move(p), style, QRect(), false};
      f.hasBox = boxOf(f.held, f.box);
      found.push_back(std::move(f));
    }
  }
  if (found.empty()) return;
  findHeld(found);
  for (Found& f : found) {
    if (!f.held.bMoves) place(f);
    vHeld.push_back(std::move(f.held));
  }
}

void HeldElements::findHeld(std::vector<Found>& found) {
  if (!std::any_of(found.begin(), found.end(), [](const Found& f) { return f.hasBox; }) || !scrollALittle()) return;
  for (Found& f : found) {
    QRect now;
    // One without a box shows nothing now: it is taken as held, as it may
    // show later.
    f.held.bMoves = f.hasBox && (!boxOf(f.held, now) || now != f.box);
  }
}

bool HeldElements::scrollALittle() {
  using pagedom::read;
  const LONG top = read(pScroller, &IHTMLElement2::get_scrollTop);
  const LONG most =
      read(pScroller, &IHTMLElement2::get_scrollHeight) - read(pScroller, &IHTMLElement2::get_clientHeight);
  if (most > 0) {
    // Down where there is room, else up.
    const LONG down = std::min(kTrialScroll, most - top), up = std::min(kTrialScroll, top);
    pScroller->put_scrollTop(down >= up ? top + down : top - up);
    if (read(pScroller, &IHTMLElement2::get_scrollTop) != top) return true;
  }
  // A page that scrolls sideways only; one written right to left scrolls
  // to negative positions.
  const LONG left = read(pScroller, &IHTMLElement2::get_scrollLeft);
  for (const LONG to : {left + kTrialScroll, left - kTrialScroll}) {
    pScroller->put_scrollLeft(to);
    if (read(pScroller, &IHTMLElement2::get_scrollLeft) != left) return true;
  }
  return false;
}

void HeldElements::place(Found& f) {
  Held& p = f.held;
  IHTMLCurrentStyle* style = f.style.get();
  const bool topGiven = styleValue(style, &IHTMLCurrentStyle::get_top) != QLatin1String("auto");
  const bool bottomGiven = styleValue(style, &IHTMLCurrentStyle::get_bottom) != QLatin1String("auto");
  p.bAtBottom = !topGiven && bottomGiven;
  if (!bStretch || !f.hasBox) return;
  // Its height is the view's where its bottom offset holds it to the view's
  // bottom, or where it reaches the view's bottom, whatever property made
  // it as tall: a header a tenth of the view high stays a header.
  p.bStretched = !p.bAtBottom && (bottomGiven || f.box.bottom() + 1 >= nViewHeight);
  p.bSideways = nPageWidth > nViewWidth;
  if (!p.bStretched && !p.bSideways) return;
  p.nScale = measureScale(p);
  const double left = f.box.left() * p.nScale, right = (f.box.right() + 1) * p.nScale;
  if (p.bStretched) {
    p.bBottomGiven = bottomGiven;
    p.nTop = f.box.top() * p.nScale;
    p.nBottom = nViewHeight - (f.box.bottom() + 1) * p.nScale;
    for (int i = 0; i < kHeightProperties.size(); ++i) {
      const QString value = styleValue(style, kHeightGetters[i]);
      if (partOfView(value, true)) p.vViewHeights << kHeightProperties[i] << value;
    }
  }
  if (!p.bSideways) return;
  // Where a view as wide as the page has it: at the page's edge on the side
  // it is held at (by its offset, else by the way the page is written), and
  // across the page where it spans the view or is held at both sides.
  const bool leftGiven = styleValue(style, &IHTMLCurrentStyle::get_left) != QLatin1String("auto");
  const bool rightGiven = styleValue(style, &IHTMLCurrentStyle::get_right) != QLatin1String("auto");
  const bool atRight = rightGiven ? !leftGiven : !leftGiven && bRightToLeft;
  const bool toLeftEdge = (leftGiven && rightGiven) || left <= 0;
  const bool toRightEdge = (leftGiven && rightGiven) || right >= nViewWidth;
  const int shift = nPageWidth - nViewWidth;
  p.nPageLeft = left + (atRight && !toLeftEdge ? shift : 0);
  p.nPageRight = right + (atRight || toRightEdge ? shift : 0);
}

void HeldElements::unstick(Held& p, IHTMLCurrentStyle* style) {
  QRect box;
  QString heights;
  // Its percentages are of its containing block, not of the view.
  if (bStretch && !bStarted && boxOf(p, box) && box.bottom() + 1 >= nViewHeight) {
    const double pageHeight = std::max<LONG>(pagedom::read(pScroller, &IHTMLElement2::get_scrollHeight), nViewHeight);
    for (int i = 0; i < kHeightProperties.size(); ++i) {
      const QString value = styleValue(style, kHeightGetters[i]);
      if (partOfView(value, false))
        heights += kHeightProperties[i] + QStringLiteral(": ") + inPageTerms(value, pageHeight / 100, -1) +
                   QStringLiteral(" !important; ");
    }
  }
  if (heights.isEmpty() ||
      !changeKeepingPage(p, kUnstick + QLatin1Char(' ') + heights, kUnstickProperties + kHeightProperties))
    apply(p, kUnstick, kUnstickProperties);
}

int HeldElements::prepareTile(const QRect& copied, bool lastView, int row, int pageTop, int pageHeight, int viewLeft) {
  int bottomTop = INT_MAX;
  vShown.clear();
  for (Held& p : vHeld) {
    if (p.bSticky || p.bMoves) continue;
    QRect box;
    if (p.bStretched && layOut(p, stretched(p, pageTop, pageHeight, viewLeft),
                               p.bSideways ? kStretchProperties + kSidewaysProperties : kStretchProperties)) {
      if (boxOf(p, box)) vShown.push_back(box);
      continue;
    }
    if (!boxOf(p, box)) continue;
    // Where a view as wide as the page has it, in this view.
    const QRect placed = !p.bSideways
                             ? box
                             : QRect(QPoint(static_cast<int>(std::floor(p.nPageLeft - viewLeft)), box.top()),
                                     QPoint(static_cast<int>(std::ceil(p.nPageRight - viewLeft)) - 1, box.bottom()));
    const bool belongs = placed.intersects(copied);
    if (belongs && p.nCopiedRow == kNotCopiedYet && (!p.bAtBottom || lastView)) p.nCopiedRow = row;
    if (belongs && p.nCopiedRow == row) {
      QRect shown = placed;
      if (!p.bSideways || !layOut(p, sideways(p, viewLeft), kSidewaysProperties)) {
        restore(p);
        shown = box;
      }
      if (p.bAtBottom) bottomTop = std::min(bottomTop, shown.top());
      vShown.push_back(shown);
      continue;
    }
    if (box.intersects(copied)) apply(p, kHide, kHideProperties);
  }
  return bottomTop;
}

bool HeldElements::stretches() const {
  return std::any_of(vHeld.begin(), vHeld.end(), [](const Held& p) { return p.bStretched; });
}

bool HeldElements::known(IUnknown* identity) const {
  for (const Held& p : vHeld)
    if (p.identity == identity) return true;
  return false;
}

QString HeldElements::stretched(const Held& p, int pageTop, int pageHeight, int viewLeft) const {
  const double k = p.nScale;
  const double top = p.nTop - pageTop;
  QString css = QStringLiteral("top: %1 !important; ").arg(px(top / k));
  css += p.bBottomGiven ? QStringLiteral("bottom: %1 !important; ")
                              .arg(px((nViewHeight - top - std::max(0.0, pageHeight - p.nTop - p.nBottom)) / k))
                        : QStringLiteral("bottom: auto !important; ");
  // A height in the view's height counts in the element's own pixels as
  // they are (the engine zooms it as it zooms pixels); a percentage is of
  // the view in the view's pixels.
  for (int i = 0; i + 1 < p.vViewHeights.size(); i += 2)
    css += p.vViewHeights[i] + QStringLiteral(": ") +
           inPageTerms(p.vViewHeights[i + 1], pageHeight / 100.0, pageHeight / 100.0 / k) +
           QStringLiteral(" !important; ");
  css += QStringLiteral("margin-top: 0 !important; margin-bottom: 0 !important; ");
  if (p.bSideways) css += sidewaysDeclarations(p, viewLeft);
  return css + QStringLiteral("transition: none !important;");
}

QString HeldElements::sideways(const Held& p, int viewLeft) const {
  return sidewaysDeclarations(p, viewLeft) + QStringLiteral("transition: none !important;");
}

QString HeldElements::sidewaysDeclarations(const Held& p, int viewLeft) const {
  return QStringLiteral("left: %1 !important; right: %2 !important; width: auto !important; "
                        "margin-left: 0 !important; margin-right: 0 !important; ")
      .arg(px((p.nPageLeft - viewLeft) / p.nScale), px((nViewWidth - (p.nPageRight - viewLeft)) / p.nScale));
}

bool HeldElements::boxOf(const Held& p, QRect& box) const {
  if (!pagedom::boxOf(p.element.get(), box)) return false;
  if (p.nScale != 1)
    box = QRect(
        QPoint(static_cast<int>(std::floor(box.left() * p.nScale)), static_cast<int>(std::floor(box.top() * p.nScale))),
        QPoint(static_cast<int>(std::ceil((box.right() + 1) * p.nScale)) - 1,
               static_cast<int>(std::ceil((box.bottom() + 1) * p.nScale)) - 1));
  box.translate(-origin);
  return true;
}

double HeldElements::measureScale(Held& p) {
  QRect box;
  change(p, kMeasureScale, kMeasureScaleProperties);
  const bool measured = pagedom::boxOf(p.element.get(), box) && box.height() > 0;
  restore(p);
  return measured ? static_cast<double>(kScaleViews) * nViewHeight / box.height() : 1;
}

HeldElements::PageLayout HeldElements::pageLayoutAbout(const Held& p) const {
  PageLayout layout;
  layout.width = pagedom::read(pScroller, &IHTMLElement2::get_scrollWidth);
  layout.height = pagedom::read(pScroller, &IHTMLElement2::get_scrollHeight);
  ol::com::ComPtr<IHTMLElement> element, parent;
  ol::com::ComPtr<IHTMLElement2> parent2;
  if (SUCCEEDED(p.element->QueryInterface(IID_IHTMLElement, element.putVoid())) && element &&
      SUCCEEDED(element->get_parentElement(parent.put())) && parent &&
      SUCCEEDED(parent->QueryInterface(IID_IHTMLElement2, parent2.putVoid())) && parent2)
    pagedom::boxOf(parent2.get(), layout.parent);
  return layout;
}

bool HeldElements::layOut(Held& p, const QString& declarations, const QStringList& properties) {
  if (p.bPageChecked) {
    apply(p, declarations, properties);
    return true;
  }
  p.bPageChecked = true;
  if (changeKeepingPage(p, declarations, properties)) return true;
  p.bStretched = false;
  p.bSideways = false;
  return false;
}

bool HeldElements::changeKeepingPage(Held& p, const QString& declarations, const QStringList& properties) {
  const PageLayout before = pageLayoutAbout(p);
  apply(p, declarations, properties);
  if (pageLayoutAbout(p) == before) return true;
  restore(p);
  return false;
}

void HeldElements::apply(Held& p, const QString& declarations, const QStringList& properties) {
  if (p.bChanged && p.strLaidOut == declarations) return;
  change(p, declarations, properties);
  p.strLaidOut = declarations;
}

void HeldElements::change(Held& p, const QString& declarations, const QStringList& properties) {
  ol::com::ComPtr<IHTMLStyle> style;
  QString now;
  if (!inlineStyle(p.element.get(), style) || !cssText(style.get(), now)) return;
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
  p.strLaidOut.clear();
}

void HeldElements::restore(Held& p) {
  p.strLaidOut.clear();
  if (!p.bChanged) return;
  p.bChanged = false;
  ol::com::ComPtr<IHTMLStyle> style;
  QString now;
  if (!inlineStyle(p.element.get(), style) || !cssText(style.get(), now)) return;
  setCssText(style.get(), now == p.strSet ? p.strOwn : withOwnDeclarations(now, p.strOwn, p.properties));
}
