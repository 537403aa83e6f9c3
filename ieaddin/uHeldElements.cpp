#include "ieaddin/uHeldElements.h"

#include "ieaddin/uPageDom.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>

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

// A value of the element's style as text (a string VARIANT), or empty.
QString styleValue(IHTMLCurrentStyle* style, HRESULT (IHTMLCurrentStyle::*getter)(VARIANT*)) {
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

HeldElements::HeldElements(IWebBrowser2* browser, QPoint origin, QSize view, bool stretch, int pageWidth,
                           bool rightToLeft)
    : pBrowser(browser), origin(origin), nViewWidth(view.width()), nViewHeight(view.height()), bStretch(stretch),
      nPageWidth(pageWidth), bRightToLeft(rightToLeft) {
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
    const bool topGiven = !sticky && styleValue(style.get(), &IHTMLCurrentStyle::get_top) != QLatin1String("auto");
    const bool bottomGiven =
        !sticky && styleValue(style.get(), &IHTMLCurrentStyle::get_bottom) != QLatin1String("auto");
    p.bAtBottom = !topGiven && bottomGiven;
    p.nCopiedRow = bStarted ? kNeverCopied : kNotCopiedYet;
    if (bStretch && !bStarted && fixed && !p.bAtBottom) findStretch(p, style.get(), topGiven && bottomGiven);
    if (sticky) change(p, kUnstick, kUnstickProperties);
    vHeld.push_back(std::move(p));
  }
}

int HeldElements::prepareTile(const QRect& copied, bool lastView, int row, int pageTop, int pageHeight, int viewLeft) {
  int bottomTop = INT_MAX;
  vShown.clear();
  for (Held& p : vHeld) {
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

bool HeldElements::stretches() const {
  return std::any_of(vHeld.begin(), vHeld.end(), [](const Held& p) { return p.bStretched; });
}

void HeldElements::findStretch(Held& p, IHTMLCurrentStyle* style, bool heldAtBoth) {
  QString height;
  if (!heldAtBoth) {
    height = styleValue(style, &IHTMLCurrentStyle::get_height);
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
  const bool leftGiven = styleValue(style, &IHTMLCurrentStyle::get_left) != QLatin1String("auto");
  const bool rightGiven = styleValue(style, &IHTMLCurrentStyle::get_right) != QLatin1String("auto");
  if (leftGiven && rightGiven) return;
  const int shift = rightGiven || (!leftGiven && bRightToLeft) ? nPageWidth - nViewWidth : 0;
  p.bSideways = true;
  p.nPageLeft = box.left() + shift;
  p.nPageRight = box.right() + 1 + shift;
}

bool HeldElements::known(IUnknown* identity) const {
  for (const Held& p : vHeld)
    if (p.identity == identity) return true;
  return false;
}

void HeldElements::stretch(Held& p, int pageTop, int pageHeight, int viewLeft) const {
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

bool HeldElements::boxOf(Held& p, QRect& box) const {
  if (!pagedom::boxOf(p.element.get(), box)) return false;
  box.translate(-origin);
  return true;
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
}

void HeldElements::restore(Held& p) {
  if (!p.bChanged) return;
  p.bChanged = false;
  ol::com::ComPtr<IHTMLStyle> style;
  QString now;
  if (!inlineStyle(p.element.get(), style) || !cssText(style.get(), now)) return;
  setCssText(style.get(), now == p.strSet ? p.strOwn : withOwnDeclarations(now, p.strOwn, p.properties));
}
