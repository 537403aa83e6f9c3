// The pen, the eraser and the mouse pointer in a new capture.
//
// Strokes are painted segment by segment onto an ink layer of the canvas's
// size, filled with the drawing key colour (the eraser paints that colour),
// and the layer is laid over the canvas without it. The strokes keep 16-bit
// points, as the saved drawing does. Mouse positions arrive as 32-bit canvas
// coordinates: they are taken relative to the ink layer's origin, which
// stays (0, 0) unless the canvas is larger than 16-bit points reach; then the
// layer is placed around the part of the page in view, and moved (and
// painted again) when a point lies outside it. A drawing cannot reach
// further than 16-bit points span: where a point would take it further, the
// drawing so far becomes an annotation of its own and the stroke goes on in
// a new one, so that no ink is clipped and every drawing fits its record.
//
// A new point repaints only where its segments and the drawing's outline
// were and are: a whole render of a tall page for every mouse move would
// leave the pen far behind the hand.
#include "editor/uEditor.h"

#include "annotation/uGraphUtils.h"
#include "annotation/uShapeObject.h"
#include "annotation/uTextObject.h"
#include "annotation/uLineObject.h"
#include "base/uFormOptions.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/x11/WindowSystem.h"

#include <QRegion>
#include <algorithm>
#include <climits>
#include <limits>

namespace {

constexpr const char* kNoStyle = "Set style...";
// The bounds of a drawing without strokes: inverted across the whole 16-bit
// range, so that the first stroke's points set every side wherever they lie
// (bounds starting at (10000, 10000) kept that corner for strokes right of
// or below it).
const TRect kEmptyBounds(32767, 32767, -32768, -32768);
constexpr int kShortMax = std::numeric_limits<int16_t>::max();
// How far a drawing's points may lie apart: the drawing's bounds (its points
// widened by half the widest pen) must fit 16-bit points.
constexpr int kInkReach = kShortMax - 64;
constexpr int kDefaultPenWidth = 5;
constexpr uint8_t kEraserKind = 2;
constexpr uint8_t kDrawingShapeType = 3;

QWidget* optionControl(const char* name) {
  return TRegistryOptions::findControl(QLatin1String(name), liveOptionsForm());
}

// Where the layer starts on one axis: 0 while the canvas fits 16-bit points,
// else half the 16-bit range before the first point.
int layerOrigin(int point, int canvasSize) {
  if (canvasSize <= kShortMax) return 0;
  return std::clamp(point - kShortMax / 2, 0, canvasSize - kShortMax);
}

// A device bitmap filled with the drawing key colour.
std::unique_ptr<TBitmap> keyFilledBitmap(int width, int height) {
  auto layer = std::make_unique<TBitmap>();
  layer->SetSize(std::max(0, width), std::max(0, height));
  layer->Image().fill(QColor(0xFB, 0xFB, 0xFB));
  return layer;
}

// The layer over the target at (x, y), its key-coloured pixels left out,
// inside `within` (target coordinates) only.
void layInk(TBitmap& target, const TBitmap& layer, int x, int y, const QRect& within) {
  QImage& t = target.Image();
  const QImage& s = layer.Image();
  if (t.depth() != 32 || s.depth() != 32) return;
  const QRect area = within & QRect(0, 0, t.width(), t.height()) & QRect(x, y, s.width(), s.height());
  if (area.isEmpty()) return;
  const int x0 = area.left(), y0 = area.top();
  const int x1 = area.right() + 1, y1 = area.bottom() + 1;
  const uint32_t key = 0xFBFBFBu;
  for (int ty = y0; ty < y1; ++ty) {
    const auto* src = reinterpret_cast<const uint32_t*>(s.constScanLine(ty - y));
    auto* dst = reinterpret_cast<uint32_t*>(t.scanLine(ty));
    for (int tx = x0; tx < x1; ++tx) {
      const uint32_t p = src[tx - x];
      if ((p & 0xFFFFFFu) != key) dst[tx] = p | 0xFF000000u;
    }
  }
}

// A stroke's point relative to the layer origin, cut to 16 bits.
TShortPoint inkPoint(TPoint p, TPoint origin) {
  const auto cut = [](int v) { return static_cast<int16_t>(std::clamp(v, -kShortMax - 1, kShortMax)); };
  return TShortPoint{cut(p.x - origin.x), cut(p.y - origin.y)};
}

// The four one-pixel edges of the drawing's dotted outline (canvas
// coordinates), as drawInk draws them.
QRegion outlineEdges(const TRect& b) {
  if (b.IsEmpty()) return QRegion();
  QRegion edges;
  edges += QRect(b.Left, b.Top, b.Width(), 1);
  edges += QRect(b.Left, b.Bottom - 1, b.Width(), 1);
  edges += QRect(b.Left, b.Top, 1, b.Height());
  edges += QRect(b.Right - 1, b.Top, 1, b.Height());
  return edges;
}

// The pointer as a mask pair, the AND mask above the XOR image. A pointer
// given as an ARGB picture becomes a mask pair by its alpha: a half
// transparent edge counts as transparent below 128.
QImage maskPair(const ol::x11::CursorImage& cursor) {
  if (!cursor.mask.isNull()) {
    QImage pair = cursor.mask.convertToFormat(QImage::Format_RGB32);
    // A monochrome pointer's mask holds both halves already.
    if (cursor.color.isNull() || pair.width() != pair.height()) return pair;
    const QImage color = cursor.color.convertToFormat(QImage::Format_RGB32);
    QImage stacked(pair.width(), pair.height() * 2, QImage::Format_RGB32);
    stacked.fill(Qt::black);
    for (int y = 0; y < pair.height(); ++y)
      std::copy_n(reinterpret_cast<const uint32_t*>(pair.constScanLine(y)), pair.width(),
                  reinterpret_cast<uint32_t*>(stacked.scanLine(y)));
    for (int y = 0; y < std::min(color.height(), pair.height()); ++y)
      std::copy_n(reinterpret_cast<const uint32_t*>(color.constScanLine(y)), std::min(color.width(), pair.width()),
                  reinterpret_cast<uint32_t*>(stacked.scanLine(pair.height() + y)));
    return stacked;
  }
  const QImage argb = cursor.image.convertToFormat(QImage::Format_ARGB32);
  const int w = argb.width(), h = argb.height();
  QImage stacked(w, h * 2, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const uint32_t*>(argb.constScanLine(y));
    auto* andRow = reinterpret_cast<uint32_t*>(stacked.scanLine(y));
    auto* xorRow = reinterpret_cast<uint32_t*>(stacked.scanLine(h + y));
    for (int x = 0; x < w; ++x) {
      const bool opaque = qAlpha(src[x]) >= 128;
      andRow[x] = opaque ? 0xFF000000u : 0xFFFFFFFFu;
      xorRow[x] = opaque ? (src[x] | 0xFF000000u) : 0xFF000000u;
    }
  }
  return stacked;
}

} // namespace

void TEditForm::createPenPanel() {
  pnlPens->resize(230, 176);
  pnlPens->setAutoFillBackground(true);
  Shape1 = new TShape(pnlPens);
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->setGeometry(0, 0, 230, 12);
  Shape1->SetBrushColor(0xEBCE87); // sky blue
  Shape1->SetPenColor(0xEBCE87);
  Label1 = new TLabel(pnlPens);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->SetCaption(QStringLiteral("Perform drawing using mouse.\rWhen you're finished, press \"Apply\" \rbutton or "
                                    "right-click the screen \rto return to  annotation mode."));
  Label1->setGeometry(6, 16, 220, 64);
  imgInkColor = new TImage(pnlPens);
  imgInkColor->setObjectName(QStringLiteral("imgInkColor"));
  imgInkColor->SetHint(QStringLiteral("Ink Color"));
  imgInkColor->setGeometry(6, 84, 22, 22);
  // Chosen like any colour swatch of the page.
  imgInkColor->OnClick = [this](TObject* s) { imgShapeForegroundMouseDown(s, mbLeft, 0, 1, 1); };
  tbPens = new TToolBar(pnlPens);
  tbPens->setObjectName(QStringLiteral("tbPens"));
  tbPens->setGeometry(6, 112, 3 * 56, 22);
  tbPens->SetShowCaptions(true);
  tbPens->SetButtonWidth(56);
  // Captions stand in for the tool icons.
  auto button = [this](TToolButton*& b, const char* name, const char* caption, const char* hint,
                       TToolButtonStyle style) {
    b = new TToolButton(tbPens);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(QLatin1String(caption));
    b->SetHint(QLatin1String(hint));
    b->SetStyle(style);
  };
  button(tbtnNewDrawing, "tbtnNewDrawing", "Clear", "Clear drawing", tbsButton);
  button(tbtnPen, "tbtnPen", "Pen", "Pen tool", tbsCheck);
  button(tbtnEraser, "tbtnEraser", "Eraser", "Eraser tool", tbsCheck);
  tbtnPen->SetGrouped(true);
  tbtnEraser->SetGrouped(true);
  tbtnPen->SetDown(true);
  tbtnNewDrawing->OnClick = [this](TObject* s) { tbtnNewDrawingClick(s); };
  tbtnPen->OnClick = [this](TObject* s) { tbtnPenClick(s); };
  tbtnEraser->OnClick = [this](TObject* s) { tbtnEraserClick(s); };
  tbPens->Relayout();
  cmbInkWidth = new TComboBox(pnlPens);
  cmbInkWidth->setObjectName(QStringLiteral("cmbInkWidth"));
  cmbInkWidth->SetHint(QStringLiteral("Pen width"));
  cmbInkWidth->SetStyle(csDropDownList);
  cmbInkWidth->SetItems({QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("9"),
                         QStringLiteral("13"), QStringLiteral("19"), QStringLiteral("25")});
  cmbInkWidth->SetItemIndex(2);
  cmbInkWidth->setGeometry(34, 84, 70, 22);
  cmbInkWidth->OnChange = [this](TObject* s) { cmbInkWidthChange(s); };
  btnApply = new TButton(pnlPens);
  btnApply->setObjectName(QStringLiteral("btnApply"));
  btnApply->SetCaption(QStringLiteral("Apply"));
  btnApply->SetHint(QStringLiteral("Apply changes and back to annotation mode"));
  btnApply->SetDefault(true);
  btnApply->setGeometry(6, 142, 218, 26);
  btnApply->OnClick = [this](TObject* s) { endPenDrawing(s); };
}

bool TEditForm::isPenMode() { return isToolDown(&TMainEditor::btnTextPen); }

void TEditForm::startNewDrawing() {
  drwCurrent.rect = kEmptyBounds;
  drwCurrent.vInks.clear();
  pnlPens->move(0, 0);
  pnlPens->show();
  pnlPens->raise();
  pInkBmp.reset();
  // On a page larger than 16-bit points reach, the layer lies around the
  // part in view, where the strokes are drawn.
  ptInkOrigin = TPoint(0, 0);
  if (pCanvasBmp && scrollBox) {
    const int x = scrollBox->HorzScrollBar()->Position() + scrollBox->ClientWidth() / 2;
    const int y = scrollBox->VertScrollBar()->Position() + scrollBox->ClientHeight() / 2;
    ptInkOrigin = TPoint(layerOrigin(x, pCanvasBmp->Width()), layerOrigin(y, pCanvasBmp->Height()));
  }
  const int w = pCanvasBmp ? std::min(pCanvasBmp->Width() - ptInkOrigin.x, kShortMax) : 0;
  const int h = pCanvasBmp ? std::min(pCanvasBmp->Height() - ptInkOrigin.y, kShortMax) : 0;
  pInkBmp = keyFilledBitmap(w, h);
  if (!optPenMoves) optPenMoves.emplace();
  nInkPaintedStrokes = nInkPaintedPoints = 0;
  rcInkOutline = TRect();
  hideFloatingPanels();
  selectShape(nullptr, false);
  endTextEditing();
  tbtnPen->SetDown(true);
  tbtnPenClick(tbtnPen);
  // The editor window's toolbar waits until the drawing is applied: another
  // tool or command now would leave the pen's panel and ink behind.
  if (pMainEditor) pMainEditor->pnlTools->SetEnabled(false);
}

void TEditForm::beginInkStroke(TPoint P) {
  TInk ink;
  ink.nKind = tbtnPen->Down() ? 0 : kEraserKind;
  ink.color = ink.nKind == kEraserKind ? clDrawingKey : getSwatchColor(imgInkColor);
  bool ok = false;
  ink.nWidth = cmbInkWidth->Text().toInt(&ok);
  if (!ok) ink.nWidth = kDefaultPenWidth;
  if (!coverWithInkLayer(P)) {
    // Too far from the drawing so far for one drawing to hold both: that
    // one is applied, and the stroke begins a new one.
    applyInkDrawing();
    placeInkLayerAround(P);
  }
  ink.vPoints.push_back(inkPoint(P, ptInkOrigin));
  drwCurrent.vInks.push_back(std::move(ink));
}

void TEditForm::placeInkLayerAround(TPoint p) {
  drwCurrent.vInks.clear();
  drwCurrent.rect = kEmptyBounds;
  rcInkReach = TRect(p.x, p.y, p.x, p.y);
  if (!pCanvasBmp) return;
  ptInkOrigin = TPoint(layerOrigin(p.x, pCanvasBmp->Width()), layerOrigin(p.y, pCanvasBmp->Height()));
  pInkBmp = keyFilledBitmap(std::min(pCanvasBmp->Width() - ptInkOrigin.x, kShortMax),
                            std::min(pCanvasBmp->Height() - ptInkOrigin.y, kShortMax));
  nInkPaintedStrokes = nInkPaintedPoints = 0;
  bInkLayerRedone = true;
}

bool TEditForm::coverWithInkLayer(TPoint p) {
  // The points of the drawing so far and this one, in canvas coordinates.
  const TRect& r = rcInkReach;
  const bool first = drwCurrent.vInks.empty();
  const int left = first ? p.x : std::min(r.Left, p.x), top = first ? p.y : std::min(r.Top, p.y);
  const int right = first ? p.x : std::max(r.Right, p.x), bottom = first ? p.y : std::max(r.Bottom, p.y);
  if (right - left > kInkReach || bottom - top > kInkReach) return false;
  rcInkReach = TRect(left, top, right, bottom);
  if (!pInkBmp || !pCanvasBmp) return true;
  const TRect layer = Bounds(ptInkOrigin.x, ptInkOrigin.y, pInkBmp->Width(), pInkBmp->Height());
  if (p.x >= layer.Left && p.x < layer.Right && p.y >= layer.Top && p.y < layer.Bottom) return true;
  // The layer moves so that the drawing lies in its middle, and is painted
  // again from the strokes.
  auto place = [](int low, int high, int canvasSize) {
    const int size = std::min(canvasSize, kShortMax);
    return std::clamp(low - (size - (high - low)) / 2, 0, std::max(0, canvasSize - size));
  };
  const TPoint origin(place(left, right, pCanvasBmp->Width()), place(top, bottom, pCanvasBmp->Height()));
  const TPoint shift(origin.x - ptInkOrigin.x, origin.y - ptInkOrigin.y);
  offsetDrawing(shift, drwCurrent);
  TRect& bounds = drwCurrent.rect;
  if (bounds.Left <= bounds.Right)
    bounds = TRect(bounds.Left - shift.x, bounds.Top - shift.y, bounds.Right - shift.x, bounds.Bottom - shift.y);
  ptInkOrigin = origin;
  pInkBmp = keyFilledBitmap(std::min(pCanvasBmp->Width() - origin.x, kShortMax),
                            std::min(pCanvasBmp->Height() - origin.y, kShortMax));
  drawDrawing(pInkBmp->Canvas(), drwCurrent, true, 0, 0);
  nInkPaintedStrokes = drwCurrent.vInks.size();
  nInkPaintedPoints = drwCurrent.vInks.empty() ? 0 : drwCurrent.vInks.back().vPoints.size();
  bInkLayerRedone = true;
  return true;
}

bool TEditForm::addInkPoint(TPoint P) {
  if (drwCurrent.vInks.empty()) return false;
  if (!coverWithInkLayer(P)) {
    // The stroke goes further than one drawing reaches: the drawing so far
    // is applied, and the stroke goes on from its last point in a new one.
    TInk rest = drwCurrent.vInks.back();
    const TShortPoint last = rest.vPoints.back();
    const TPoint from(last.x + ptInkOrigin.x, last.y + ptInkOrigin.y);
    applyInkDrawing();
    placeInkLayerAround(P);
    coverWithInkLayer(from);
    rest.vPoints.assign(1, inkPoint(from, ptInkOrigin));
    drwCurrent.vInks.push_back(std::move(rest));
  }
  // The pointer held still (the scrolling timer asks for it every 50 ms):
  // the same point again would draw nothing new.
  std::vector<TShortPoint>& points = drwCurrent.vInks.back().vPoints;
  const TShortPoint q = inkPoint(P, ptInkOrigin);
  if (!points.empty() && points.back() == q) return false;
  points.push_back(q);
  return true;
}

TRect TEditForm::paintNewInk() {
  if (!pInkBmp) return drwCurrent.rect;
  TCanvas* canvas = pInkBmp->Canvas();
  const size_t strokes = drwCurrent.vInks.size();
  // A drawing emptied since is painted from its start.
  if (nInkPaintedStrokes > strokes) nInkPaintedStrokes = nInkPaintedPoints = 0;
  // What came since the last paint (several points may come in between two
  // paints, and a stroke may have begun): each stroke from where the paint
  // stopped; the newest segment of the newest stroke is drawDrawing's, which
  // grows the bounds with the newest stroke.
  TRect& bounds = drwCurrent.rect;
  for (size_t k = nInkPaintedStrokes > 0 ? nInkPaintedStrokes - 1 : 0; k < strokes; ++k) {
    const TInk& ink = drwCurrent.vInks[k];
    const std::vector<TShortPoint>& p = ink.vPoints;
    const size_t n = p.size();
    const size_t painted = k + 1 == nInkPaintedStrokes ? std::min(nInkPaintedPoints, n) : 0;
    const size_t end = k + 1 == strokes ? (n > 0 ? n - 1 : 0) : n;
    canvas->Pen->SetWidth(ink.nWidth);
    canvas->Pen->SetColor(ink.color);
    if (painted == 0 && end > 0) {
      canvas->MoveTo(p[0].x, p[0].y);
      canvas->LineTo(p[0].x, p[0].y);
    }
    for (size_t i = std::max<size_t>(painted, 1); i < end; ++i) {
      canvas->MoveTo(p[i - 1].x, p[i - 1].y);
      canvas->LineTo(p[i].x, p[i].y);
    }
    if (k + 1 < strokes && ink.nKind != kEraserKind) {
      const int half = static_cast<int>(std::trunc(ink.nWidth * 0.5 + 0.5));
      for (size_t i = painted; i < n; ++i)
        bounds = TRect(std::min(bounds.Left, p[i].x - half), std::min(bounds.Top, p[i].y - half),
                       std::max(bounds.Right, p[i].x + half), std::max(bounds.Bottom, p[i].y + half));
    }
  }
  const TRect b = drawDrawing(canvas, drwCurrent, false, 0, 0);
  nInkPaintedStrokes = strokes;
  nInkPaintedPoints = strokes > 0 ? drwCurrent.vInks.back().vPoints.size() : 0;
  return b;
}

void TEditForm::showInk(TBitmap* pTarget, const QRegion& area) {
  if (!pTarget || !pInkBmp) return;
  for (const QRect& r : area)
    layInk(*pTarget, *pInkBmp, ptInkOrigin.x, ptInkOrigin.y, r);
  rcInkOutline = inkOutline();
  if (rcInkOutline.IsEmpty()) return;
  const TRect& b = rcInkOutline;
  TCanvas* c = pTarget->Canvas();
  c->Pen->SetStyle(psDot);
  c->Pen->SetColor(0x808080);
  c->Pen->SetWidth(1);
  c->Pen->SetMode(pmCopy);
  c->MoveTo(b.Left, b.Top);
  c->LineTo(b.Right - 1, b.Top);
  c->LineTo(b.Right - 1, b.Bottom - 1);
  c->LineTo(b.Left, b.Bottom - 1);
  c->LineTo(b.Left, b.Top);
  c->Pen->SetStyle(psSolid);
}

TRect TEditForm::inkOutline() const {
  const TRect& d = drwCurrent.rect;
  const TRect b(d.Left - 1 + ptInkOrigin.x, d.Top - 1 + ptInkOrigin.y, d.Right + 1 + ptInkOrigin.x,
                d.Bottom + 1 + ptInkOrigin.y);
  return b.Width() > 2 && b.Height() > 2 ? b : TRect();
}

void TEditForm::redrawInk() {
  bThumbnailStale = true;
  if (!pInkBmp || !pCanvasBmp || drwCurrent.vInks.empty() || bInkLayerRedone || nRedrawHolds > 0) {
    redraw();
    return;
  }
  // Where the new segments lie (canvas coordinates), from the last point
  // painted on, widened by the pen.
  QRegion dirty = outlineEdges(rcInkOutline);
  const size_t strokes = drwCurrent.vInks.size();
  if (nInkPaintedStrokes > strokes) nInkPaintedStrokes = nInkPaintedPoints = 0;
  for (size_t k = nInkPaintedStrokes > 0 ? nInkPaintedStrokes - 1 : 0; k < strokes; ++k) {
    const TInk& ink = drwCurrent.vInks[k];
    const size_t painted = k + 1 == nInkPaintedStrokes ? nInkPaintedPoints : 0;
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (size_t i = painted > 0 ? painted - 1 : 0; i < ink.vPoints.size(); ++i) {
      left = std::min<int>(left, ink.vPoints[i].x);
      right = std::max<int>(right, ink.vPoints[i].x);
      top = std::min<int>(top, ink.vPoints[i].y);
      bottom = std::max<int>(bottom, ink.vPoints[i].y);
    }
    if (left > right) continue;
    const int reach = ink.nWidth / 2 + 2;
    dirty += QRect(QPoint(left - reach + ptInkOrigin.x, top - reach + ptInkOrigin.y),
                   QPoint(right + reach + ptInkOrigin.x, bottom + reach + ptInkOrigin.y));
  }
  paintNewInk();
  const TRect outline = inkOutline();
  // Nothing left of the drawing (the eraser took it all): the whole render
  // resets it.
  if (outline.IsEmpty()) {
    redraw();
    return;
  }
  dirty += outlineEdges(outline);
  if (!renderCanvasRegion(dirty, false)) redraw();
}

void TEditForm::drawInk(TBitmap* pTarget) {
  if (!pTarget || !pInkBmp) return;
  paintNewInk();
  bInkLayerRedone = false;
  showInk(pTarget, QRegion(0, 0, pTarget->Width(), pTarget->Height()));
  if (rcInkOutline.IsEmpty()) {
    // Nothing is left of the drawing.
    drwCurrent.rect = kEmptyBounds;
    drwCurrent.vInks.clear();
    nInkPaintedStrokes = nInkPaintedPoints = 0;
  }
}

TQKShape* TEditForm::applyInkDrawing() {
  // No render shows the layer meanwhile: the drawing's points change to
  // those of the annotation's own.
  std::unique_ptr<TBitmap> layer = std::move(pInkBmp);
  const TRect bounds = drwCurrent.rect;
  TQKShape* shape = nullptr;
  if (!drwCurrent.vInks.empty() && bounds.Width() > 0 && bounds.Height() > 0) {
    // Page coordinates, in 32 bits; the drawing's own points are relative
    // to its bounds, which fit 16-bit points (no drawing reaches further).
    const TPoint o = getCanvasOffset();
    const int w = std::min(bounds.Width(), kShortMax), h = std::min(bounds.Height(), kShortMax);
    const int left = bounds.Left + ptInkOrigin.x - o.x, top = bounds.Top + ptInkOrigin.y - o.y;
    shape = createAnnotationFromTool(TRect(left, top, left + w, top + h), false);
    if (shape) {
      offsetDrawing(TPoint(bounds.Left, bounds.Top), drwCurrent);
      drwCurrent.rect = TRect(0, 0, w, h);
      TShapeObject* part = shape->getShapeObject();
      part->setDrawing(drwCurrent);
      part->setShapeType(kDrawingShapeType);
      shape->getTextObject()->setVisible(false);
      shape->getLineObject()->setVisible(false);
      TAnnotationSettings s;
      shape->exportSettings(s);
      QWidget* styleOption = optionControl("scbDrawingStyle");
      const QString style = styleOption ? TRegistryOptions::getControlText(styleOption) : QString();
      if (!style.isEmpty() && style != QLatin1String(kNoStyle)) applyNamedStyle(style, s);
      shape->importSettings(s);
      shape->setName(style);
      // A drawing the page has no room for is not kept (the user is told,
      // and the shape is gone).
      if (admitAnnotation(shape)) {
        shape->setActiveObject(part);
        addUndoStep(uoShapeAdded, shape);
      }
    }
  }
  drwCurrent.vInks.clear();
  drwCurrent.rect = kEmptyBounds;
  nInkPaintedStrokes = nInkPaintedPoints = 0;
  pInkBmp = std::move(layer);
  return shape;
}

void TEditForm::endPenDrawing(TObject*) {
  giveKeysToCanvasFrom({pnlPens});
  pnlPens->hide();
  TQKShape* shape = applyInkDrawing();
  pInkBmp.reset();
  optPenMoves.reset();
  rcInkOutline = TRect();
  if (pMainEditor) pMainEditor->pnlTools->SetEnabled(true);
  if (shape) {
    selectShape(shape);
    if (shape->getTextObject()->isVisible()) {
      shape->setActiveObject(shape->getTextObject());
      beginTextEditing();
    }
    redraw();
  }
  clickTool(&TMainEditor::btnPointer);
  resetEditingState();
}

void TEditForm::endDrawing(bool bApply) {
  if (!isDrawing()) return;
  if (!bApply) drwCurrent.vInks.clear();
  endPenDrawing(this);
}

void TEditForm::tbtnNewDrawingClick(TObject*) {
  pInkBmp.reset();
  startNewDrawing();
  redraw();
}

void TEditForm::tbtnPenClick(TObject*) {
  cmbInkWidth->SetEnabled(true);
  updateCanvasCursor();
}

void TEditForm::tbtnEraserClick(TObject*) { updateCanvasCursor(); }

void TEditForm::cmbInkWidthChange(TObject*) {
  updateCanvasCursor();
  bool ok = false;
  int width = cmbInkWidth->Text().toInt(&ok);
  if (!ok) width = kDefaultPenWidth;
  if (auto* size = dynamic_cast<TUpDown*>(optionControl("spnPenSize"))) size->SetPosition(width);
}

void TEditForm::addMouseCursor() {
  auto& ws = ol::x11::windowSystem();
  const ol::x11::CursorImage cursor = ws.cursorImage();
  if (cursor.image.isNull() && cursor.mask.isNull()) return;
  ptCursorPos = ws.cursorPos();
  ptCursorHotSpot = cursor.hotSpot;
  TBitmap picture;
  picture.AssignImage(maskPair(cursor));
  addPictureAnnotation(&picture, ptCursorPos.x - ptCursorHotSpot.x, ptCursorPos.y - ptCursorHotSpot.y, true);
}
