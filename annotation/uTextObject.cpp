/*
 * Lays out and draws the text box of an annotation. A changed font, text, alignment or snapping
 * goes through relayoutAll: the text is measured, the box is placed and sized, and then the line
 * and number parts follow. Placement rests on nTextWidth and nTextHeight, so measuring has to come
 * before getSnapPoint or updateLayout. Dragging frees the box from its snap point and may catch it
 * at another of the twelve around the shape. Measuring and drawing share the page's painting
 * document, so each prepares it afresh.
 */
#include "annotation/uTextObject.h"

#include "annotation/uGraphUtils.h"
#include "annotation/uLineObject.h"
#include "annotation/uNumberObject.h"
#include "annotation/uShapeObject.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>
#include <cstdlib>

namespace {

constexpr TColor clGuide = 0x9D6A00;
// The rich-text control's default tab stop: half an inch at 96 dpi.
constexpr qreal kTabStop = 48;

// Works on a copy, so the caller's rectangle keeps its own orientation.
TRect normalized(TRect r) {
  normalizeRect(r);
  return r;
}

// Width of the widest line and height of the whole text, in whole pixels.
TSize measureDocument(QTextDocument* doc) {
  doc->setDocumentMargin(0);
  // Without a width limit no line wraps, so a line ends only where the text has a break.
  doc->setTextWidth(-1);
  const qreal height = doc->size().height(); // lays the document out
  qreal width = 0;
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    if (!layout) continue;
    for (int i = 0; i < layout->lineCount(); ++i)
      width = std::max(width, layout->lineAt(i).naturalTextWidth());
  }
  // Rounded up so that a fraction is not cut off: a width of 40.2 becomes 41.
  return TSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

} // namespace

TTextObject::TTextObject(TQKShape* owner) : TBasicObject(owner) {}
TTextObject::~TTextObject() = default;

// Snapping 4 puts the box below the shape at its left edge. The measured sizes are 0 from here
// until the next measureText.
void TTextObject::reset() {
  TBasicObject::reset();
  strSettings.rect = TRect(0, 0, 0, 0);
  strSettings.bFilled = true;
  strSettings.bBold = strSettings.bItalic = strSettings.bUnderlined = false;
  strSettings.nFontSize = 11;
  strSettings.nAlignment = 0;
  strSettings.nSnapping = 4;
  strSettings.strText.clear();
  strSettings.strFontName = QStringLiteral("Arial");
  nTextWidth = nTextHeight = 0;
}

void TTextObject::setVisible(bool b) {
  strSettings.bVisible = b;
  // With a line showing, the text is moved to the line's end each time it is made visible. Hiding
  // it moves nothing.
  if (b && pOwner->getLineObject()->isVisible()) placeAtLineEnd();
}

void TTextObject::exportSettings(TAnnotationSettings& out) { out.text = strSettings; }

// Takes the whole block at once, so the text is measured a single time rather than once per
// setter. The measuring comes first because the box size is computed from it.
void TTextObject::importSettings(const TAnnotationSettings& in) {
  strSettings = in.text;
  measureText();
  updateLayout(true);
}

void TTextObject::setBold(bool b) {
  // An unchanged value returns early here and in the setters below, which spares the costly
  // measuring and leaves the box where it is.
  if (strSettings.bBold == b) return;
  strSettings.bBold = b;
  relayoutAll();
}

void TTextObject::setItalic(bool b) {
  if (strSettings.bItalic == b) return;
  strSettings.bItalic = b;
  relayoutAll();
}

void TTextObject::setUnderlined(bool b) {
  if (strSettings.bUnderlined == b) return;
  strSettings.bUnderlined = b;
  relayoutAll();
}

void TTextObject::setFontSize(int n) {
  if (strSettings.nFontSize == n) return;
  strSettings.nFontSize = n;
  relayoutAll();
}

void TTextObject::setFontName(const QString& name) {
  if (strSettings.strFontName == name) return;
  strSettings.strFontName = name;
  relayoutAll();
}

void TTextObject::setText(const QString& text) {
  if (strSettings.strText == text) return;
  strSettings.strText = text;
  relayoutAll();
}

void TTextObject::setAlignment(uint8_t n) {
  if (strSettings.nAlignment == n) return;
  strSettings.nAlignment = n;
  relayoutAll();
}

void TTextObject::setSnapping(uint8_t n) {
  if (strSettings.nSnapping == n) return;
  strSettings.nSnapping = n;
  // Because the layout is forced, the box jumps to the new snap point at once. With 0 it keeps its
  // present corner.
  relayoutAll();
}

void TTextObject::prepareDocument(QTextDocument* doc) const {
  // The document is shared through the page, so whatever its last user left has to go first.
  doc->clear();
  TFont font;
  font.SetName(strSettings.strFontName);
  font.SetSize(strSettings.nFontSize);
  font.SetStyle((strSettings.bBold ? fsBold : 0u) | (strSettings.bItalic ? fsItalic : 0u) |
                (strSettings.bUnderlined ? fsUnderline : 0u));
  doc->setDefaultFont(font.toQFont());
  doc->setDocumentMargin(0);
  QTextOption option = doc->defaultTextOption();
  switch (strSettings.nAlignment) {
  case 1:
    option.setAlignment(Qt::AlignRight);
    break;
  case 2:
    option.setAlignment(Qt::AlignHCenter);
    break;
  // Alignment 0 and any unknown value end up on the left.
  default:
    option.setAlignment(Qt::AlignLeft);
    break;
  }
  option.setTabStopDistance(kTabStop);
  doc->setDefaultTextOption(option);
  // Texts written on Windows end their paragraphs with CR.
  QString text = strSettings.strText;
  // The pair has to be replaced before the single CR. The other way round, "a\r\nb" would become
  // "a\n\nb" and gain an empty paragraph.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // One edit: the text is laid out once, with its colour.
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  doc->setPlainText(text);
  // Selected after the text is in, so that the colour covers all of it.
  cursor.select(QTextCursor::Document);
  QTextCharFormat format;
  format.setForeground(ol::vcl::toQColor(strSettings.color));
  cursor.mergeCharFormat(format);
  cursor.endEditBlock();
}

// Without a page or a painting document nothing is measured and the previous sizes stay in force.
void TTextObject::measureText() {
  TAnnotationPage* page = getPage();
  QTextDocument* doc = page ? page->getPaintingDocument() : nullptr;
  if (!doc) return;
  prepareDocument(doc);
  const TSize text = measureDocument(doc);
  // A single letter in the same font gives the smallest useful box. This overwrites the text in
  // the shared document, which is why draw prepares it again.
  doc->setPlainText(QStringLiteral("l"));
  const TSize l = measureDocument(doc);
  rcCharBox = TRect(0, 0, l.cx, l.cy);

  int w = text.cx;
  // An empty text would otherwise have no width; it gets that of the letter, so the box remains
  // wide enough to see.
  if (w == 0) w = rcCharBox.Width();
  nTextWidth = widenTextWidth(w);
  int h = text.cy;
  if (h == 0) h = rcCharBox.Height();
  nTextHeight = h;
}

// Gives the top left corner of the box for a snap point: 1 to 3 above the shape, 4 to 6 below, 7
// to 9 left and 10 to 12 right, with a gap of 40. For a shape from (100,200) to (300,260) and a
// measured text of 68 by 28, the box is 100 by 40; point 2 is (150,120) and point 11 is (340,210).
TPoint TTextObject::getSnapPoint(int n) const {
  const TRect S = pOwner->getShapeRect();
  const TRect& box = strSettings.rect;
  // A shape without any extent offers nothing to snap to, so the box keeps its own corner.
  if (S.Right == S.Left && S.Bottom == S.Top) return box.TopLeft();
  // In 64 bits, held to 32 at the end: a shape at the end of the coordinates
  // puts its text off the page rather than wrapping round.
  const long long W = nTextWidth + 32LL, H = nTextHeight + 12LL;
  const long long above = S.Top - H - 40, below = S.Bottom + 40LL;
  const long long left = S.Left - W - 40, right = S.Right + 40LL;
  const long long hCentre = S.Left + (S.Right - (long long)S.Left - W) / 2;
  const long long vCentre = S.Top + (S.Bottom - (long long)S.Top - H) / 2;
  const auto point = [](long long x, long long y) { return TPoint(clampedSum(x, 0), clampedSum(y, 0)); };
  switch (n) {
  case 1:
    return point(S.Left, above);
  case 3:
    return point(S.Right - W, above);
  case 4:
    return point(S.Left, below);
  case 5:
    return point(hCentre, below);
  case 6:
    return point(S.Right - W, below);
  case 7:
    return point(left, S.Top);
  case 8:
    return point(left, vCentre);
  case 9:
    return point(left, S.Bottom - H);
  case 10:
    return point(right, S.Top);
  case 11:
    return point(right, vCentre);
  case 12:
    return point(right, S.Bottom - H);
  default:
    return point(hCentre, above); // 2
  }
}

void TTextObject::updateLayout(bool force) {
  TPoint p = strSettings.rect.TopLeft();
  // An inactive annotation that is not forced keeps its stored corner; only its size follows the
  // measured text.
  if ((isActive() || force) && strSettings.nSnapping != 0) p = getSnapPoint(strSettings.nSnapping);
  setRect(TRect(p.x, p.y, clampedSum(p.x, nTextWidth + 32LL), clampedSum(p.y, nTextHeight + 12LL)));
}

void TTextObject::relayoutAll() {
  measureText();
  updateLayout(true);
  // The line and the number come last, when the box already has its new rectangle.
  if (TLineObject* line = pOwner->getLineObject()) line->updatePosition();
  if (TNumberObject* number = pOwner->getNumberObject()) number->updatePosition();
}

// Finds the area for the glyphs inside the box. With a text width of 68 the box is 100 wide:
// left-aligned text runs from 16 to 99, and centred text from 9 to 91, which shares the box's
// middle at 50.
TRect TTextObject::getTextRect() const {
  TPoint p = strSettings.rect.TopLeft();
  // During a drag the stored corner counts, as the box follows the mouse and not its snap point.
  if (!isMoving() && strSettings.nSnapping != 0) p = getSnapPoint(strSettings.nSnapping);
  long long shift = 0, widen = 0;
  if (strSettings.nAlignment == 0) {
    shift = 16;
  } else if (strSettings.nAlignment == 2 || (strSettings.nAlignment == 1 && strSettings.bItalic)) {
    shift = 8;
    widen = 1;
  }
  // The extra pixel in widen moves only the left edge, so it narrows the area instead of shifting
  // it.
  return TRect(clampedSum(p.x, shift + widen), clampedSum(p.y, 6), clampedSum(p.x, nTextWidth + 15LL + shift),
               clampedSum(p.y, 6LL + nTextHeight));
}

bool TTextObject::dragTo(int x, int y) {
  const bool changed = TBasicObject::dragTo(x, y);
  TShapeObject* shape = pOwner->getShapeObject();
  // When the shape itself is being moved the text is merely carried along, so its snapping must
  // survive.
  if (shape->isVisible() && shape->isMoving()) return changed;
  // Snapping is dropped first, so that the box stays where the mouse put it; snap then sets it
  // again if a point is close. Holding Alt skips that and leaves the box free.
  setSnapping(0);
  if (!ol::shapes::isAltKeyDown()) snap();
  return changed;
}

void TTextObject::snap() {
  if (!pOwner->getShapeObject()->isVisible()) return;
  // The first point that fits wins, not the nearest. Both distances have to be under 10, so 9
  // catches and 10 does not.
  for (int n = 1; n <= 12; ++n) {
    const TPoint p = getSnapPoint(n);
    if (std::abs(p.x - strSettings.rect.Left) < 10 && std::abs(p.y - strSettings.rect.Top) < 10) {
      setSnapping(static_cast<uint8_t>(n));
      updateLayout(false);
      return;
    }
  }
}

// Puts the box against the line's end so that it does not lie over the line. Candidate i touches
// the end with the middle of its side i, and is taken when that side is the one nearest to the
// line's start. For a line from (0,0) to (200,0) and a box of 100 by 40, the first three
// candidates have their left side nearest, so the fourth is taken with its corner at (200,-20).
void TTextObject::placeAtLineEnd() {
  const TRect L = pOwner->getLineObject()->getRect();
  const TRect& box = strSettings.rect;
  const int hw = (box.Right - box.Left) / 2, hh = (box.Bottom - box.Top) / 2;
  const TPoint candidates[4] = {
      {L.Right - hw, L.Bottom},          // below the end
      {L.Right - 2 * hw, L.Bottom - hh}, // left of it
      {L.Right - hw, L.Bottom - 2 * hh}, // above it
      {L.Right, L.Bottom - hh},          // right of it
  };
  const TPoint a(L.Left, L.Top);
  TPoint corner(0, 0);
  for (int i = 0; i < 4; ++i) {
    const TPoint c = candidates[i];
    // The order top, right, bottom, left has to match the order of the candidates, because facing
    // is compared with i.
    const TPoint sides[4] = {{c.x + hw, c.y}, {c.x + 2 * hw, c.y + hh}, {c.x + hw, c.y + 2 * hh}, {c.x, c.y + hh}};
    int facing = 0;
    long long best = -1;
    for (int k = 0; k < 4; ++k) {
      const auto d = static_cast<long long>(std::trunc(pointDistance(sides[k], a)));
      // Distances are compared in whole pixels, and a tie goes to the side listed first.
      if (best < 0 || d < best) best = d, facing = k;
    }
    if (facing == i) {
      corner = c;
      break;
    }
  }
  // Set directly, since setSnapping would lay everything out before the new corner is stored.
  strSettings.nSnapping = 0;
  setRect(TRect(corner.x, corner.y, corner.x + 2 * hw, corner.y + 2 * hh));
  // With snapping 0 this keeps the corner and restores the exact size: a width of 101 was halved
  // to 50 and came back as 100.
  updateLayout(true);
}

void TTextObject::drawGuides(TCanvas* canvas) {
  if (!isActive() || !isMoving()) return;
  const TSize desktop = ol::shapes::getVirtualDesktopSize();
  const TRect S = pOwner->getShapeRect();
  const TRect& B = strSettings.rect;
  canvas->Pen->SetStyle(psSolid);
  canvas->Pen->SetWidth(1);
  canvas->Pen->SetColor(clGuide);
  const auto vertical = [&](int x) {
    canvas->MoveTo(x, 0);
    canvas->LineTo(x, desktop.cy);
  };
  const auto horizontal = [&](int y) {
    canvas->MoveTo(0, y);
    canvas->LineTo(desktop.cx, y);
  };
  const int hMid = S.Left + (S.Right - S.Left) / 2, vMid = S.Top + (S.Bottom - S.Top) / 2;
  switch (strSettings.nSnapping) {
  case 0: {
    // The box is free here, so guides appear for each edge or middle of the shape that it nearly
    // lines up with, using the same tolerance of 10 as snap.
    const auto near = [](int a, int b) { return std::abs(a - b) < 10; };
    if (near(B.Top, S.Bottom) || near(B.Bottom, S.Bottom)) horizontal(S.Bottom);
    if (near(B.Bottom, S.Top) || near(B.Top, S.Top)) horizontal(S.Top);
    if (near(B.Top + (B.Bottom - B.Top) / 2, vMid)) horizontal(vMid);
    if (near(B.Left, S.Right) || near(B.Right, S.Right)) vertical(S.Right);
    if (near(B.Right, S.Left) || near(B.Left, S.Left)) vertical(S.Left);
    if (near(B.Left + (B.Right - B.Left) / 2, hMid)) vertical(hMid);
    break;
  }
  // From here on the guides show the two lines that the snap point holds the box to. For point 1
  // these are the shape's left edge and the height of the box's lower edge, 40 above the shape.
  case 1:
    vertical(S.Left), horizontal(S.Top - 40);
    break;
  case 2:
    vertical(hMid), horizontal(S.Top - 40);
    break;
  case 3:
    vertical(S.Right), horizontal(S.Top - 40);
    break;
  case 4:
    vertical(S.Left), horizontal(S.Bottom + 40);
    break;
  case 5:
    vertical(hMid), horizontal(S.Bottom + 40);
    break;
  case 6:
    vertical(S.Right), horizontal(S.Bottom + 40);
    break;
  case 7:
    vertical(S.Left - 40), horizontal(S.Top);
    break;
  case 8:
    vertical(S.Left - 40), horizontal(vMid);
    break;
  case 9:
    vertical(S.Left - 40), horizontal(S.Bottom);
    break;
  case 10:
    vertical(S.Right + 40), horizontal(S.Top);
    break;
  case 11:
    vertical(S.Right + 40), horizontal(vMid);
    break;
  case 12:
    vertical(S.Right + 40), horizontal(S.Bottom);
    break;
  default:
    break;
  }
}

void TTextObject::draw(TCanvas* canvas, TCanvas* background, bool bFast, bool bShadows) {
  TAnnotationPage* page = getPage();
  if (!page || !isVisible() || !ol::shapes::isDisplayOptionOn(QStringLiteral("chkDisplayAnnotations"))) return;
  if (pOwner->getShapeObject()->isVisible()) drawGuides(canvas);

  const TRect r = normalized(getRect());
  // An unfilled box is also painted while the text editor is shown for this selected annotation.
  const bool boxPainted =
      strSettings.bFilled || (page->isTextEditorShown() && pOwner->isVisible() && pOwner->isSelected());
  if (boxPainted) {
    // The shadow goes first, so that the fill covers the part of it under the box.
    if (bShadows && !bFast) drawShadow(canvas, background);
    canvas->Brush->SetStyle(bsSolid);
    canvas->Brush->SetColor(strSettings.backColor);
    canvas->FillRect(r);
    canvas->Pen->SetStyle(psSolid);
    canvas->Pen->SetWidth(1);
    canvas->Pen->SetColor(strSettings.frameColor);
    canvas->MoveTo(r.Left, r.Top);
    canvas->LineTo(r.Right, r.Top);
    canvas->LineTo(r.Right, r.Bottom);
    canvas->LineTo(r.Left, r.Bottom);
    canvas->LineTo(r.Left, r.Top);
  }

  // An empty text paints nothing: its document is not laid out.
  QTextDocument* doc = strSettings.strText.isEmpty() ? nullptr : page->getPaintingDocument();
  if (doc) {
    prepareDocument(doc);
    const TRect tr = getTextRect();
    if (boxPainted) {
      paintRichText(doc, canvas, tr);
    } else if (ColorToRGB(strSettings.color) != clDrawingKey) {
      // The glyphs are rendered with their own alpha onto a transparent
      // picture of the part of the text that is on the canvas, and blended
      // over it: smoothed edges mix with the picture under them. Only text
      // in exactly the key colour, which unfilled text never shows, is left
      // out.
      const QImage* surface = canvas->Surface();
      // Stays empty when there is no surface or the text lies wholly outside it. Text from -30 to
      // 50 on a wider surface leaves a part that starts at 0 and is 50 wide.
      QRect part;
      if (surface) {
        const long long left = std::max(tr.Left, 0), top = std::max(tr.Top, 0);
        const long long right = std::min(tr.Right, surface->width()), bottom = std::min(tr.Bottom, surface->height());
        if (right > left && bottom > top) part = QRect(int(left), int(top), int(right - left), int(bottom - top));
      }
      QImage glyphs = renderRichTextPart(doc, tr, part);
      if (!glyphs.isNull()) {
        TCanvas glyphCanvas(&glyphs);
        // The source starts at 0,0 because the picture holds just this part. The constant alpha of
        // 255 leaves the blending entirely to the alpha of each pixel.
        AlphaBlend(canvas->Handle(), part.left(), part.top(), part.width(), part.height(), glyphCanvas.Handle(), 0, 0,
                   part.width(), part.height(), BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
      }
    }
  }
  // Runs for an empty text as well, and last, so that what it draws lies over the box and the
  // glyphs.
  drawCommon(canvas);
}
