// The pen, the eraser and the mouse pointer in a new capture.
//
// Strokes are painted segment by segment onto an ink layer of the canvas's
// size, filled with the drawing key colour (the eraser paints that colour),
// and the layer is laid over the canvas without it. The strokes keep 16-bit
// points, as the saved drawing does. Mouse positions arrive as 32-bit canvas
// coordinates: they are taken relative to the ink layer's origin, which
// stays (0, 0) unless the canvas is larger than 16-bit points reach; then the
// layer is placed around the first stroke, so strokes far down a tall page
// land where they were drawn, and moved (and painted again) when a later
// point lies outside it. A drawing wider or higher than 16-bit points span
// is clipped.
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

#include <algorithm>
#include <limits>

namespace {

constexpr const char* kNoStyle = "Set style...";
// The bounds of a drawing without strokes: inverted across the whole 16-bit
// range, so that the first stroke's points set every side wherever they lie
// (bounds starting at (10000, 10000) kept that corner for strokes right of
// or below it).
const TRect kEmptyBounds(32767, 32767, -32768, -32768);
constexpr int kShortMax = std::numeric_limits<int16_t>::max();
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

// The layer over the target at (x, y), its key-coloured pixels left out.
void layInk(TBitmap& target, const TBitmap& layer, int x, int y) {
  QImage& t = target.Image();
  const QImage& s = layer.Image();
  if (t.depth() != 32 || s.depth() != 32) return;
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(t.width(), x + s.width()), y1 = std::min(t.height(), y + s.height());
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
  ptInkOrigin = TPoint(0, 0);
  pInkBmp.reset();
  const int w = pCanvasBmp ? std::min(pCanvasBmp->Width(), kShortMax) : 0;
  const int h = pCanvasBmp ? std::min(pCanvasBmp->Height(), kShortMax) : 0;
  pInkBmp = keyFilledBitmap(w, h);
  hideFloatingPanels();
  selectShape(nullptr, false);
  endTextEditing();
  tbtnPen->SetDown(true);
  tbtnPenClick(tbtnPen);
  // The editor window's toolbar waits until the drawing is applied: another
  // tool or command now would leave the pen's panel and ink behind.
  if (pMainEditor) pMainEditor->pnlTools->SetEnabled(false);
}

void TEditForm::beginInkStroke() {
  TInk ink;
  ink.nKind = tbtnPen->Down() ? 0 : kEraserKind;
  ink.color = ink.nKind == kEraserKind ? clDrawingKey : getSwatchColor(imgInkColor);
  bool ok = false;
  ink.nWidth = cmbInkWidth->Text().toInt(&ok);
  if (!ok) ink.nWidth = kDefaultPenWidth;
  QPoint screen;
  GetCursorPos(&screen);
  const QPoint p = pbScreen->mapFromGlobal(screen);
  if (drwCurrent.vInks.empty() && pCanvasBmp) {
    // The first stroke places the layer (see the head of the file).
    const TPoint origin(layerOrigin(p.x(), pCanvasBmp->Width()), layerOrigin(p.y(), pCanvasBmp->Height()));
    if (origin != ptInkOrigin || !pInkBmp) {
      ptInkOrigin = origin;
      pInkBmp = keyFilledBitmap(std::min(pCanvasBmp->Width() - origin.x, kShortMax),
                                std::min(pCanvasBmp->Height() - origin.y, kShortMax));
    }
  }
  coverWithInkLayer(TPoint(p.x(), p.y()));
  ink.vPoints.push_back(inkPoint(TPoint(p.x(), p.y()), ptInkOrigin));
  drwCurrent.vInks.push_back(std::move(ink));
}

void TEditForm::coverWithInkLayer(TPoint p) {
  if (!pInkBmp || !pCanvasBmp) return;
  const TRect layer = Bounds(ptInkOrigin.x, ptInkOrigin.y, pInkBmp->Width(), pInkBmp->Height());
  if (p.x >= layer.Left && p.x < layer.Right && p.y >= layer.Top && p.y < layer.Bottom) return;
  // The strokes so far and the point, in canvas coordinates.
  int left = p.x, top = p.y, right = p.x, bottom = p.y;
  for (const TInk& ink : drwCurrent.vInks)
    for (const TShortPoint& q : ink.vPoints) {
      left = std::min(left, q.x + ptInkOrigin.x);
      right = std::max(right, q.x + ptInkOrigin.x);
      top = std::min(top, q.y + ptInkOrigin.y);
      bottom = std::max(bottom, q.y + ptInkOrigin.y);
    }
  // More than 16-bit points span: the drawing is clipped, as it is saved.
  if (right - left > kShortMax || bottom - top > kShortMax) return;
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
}

bool TEditForm::addInkPoint(TPoint P) {
  if (drwCurrent.vInks.empty()) return false;
  coverWithInkLayer(P);
  // The pointer held still (the scrolling timer asks for it every 50 ms):
  // the same point again would draw nothing new.
  std::vector<TShortPoint>& points = drwCurrent.vInks.back().vPoints;
  const TShortPoint q = inkPoint(P, ptInkOrigin);
  if (!points.empty() && points.back() == q) return false;
  points.push_back(q);
  return true;
}

void TEditForm::drawInk(TBitmap* pTarget) {
  if (!pTarget || !pInkBmp) return;
  TRect b = drawDrawing(pInkBmp->Canvas(), drwCurrent, false, 0, 0);
  layInk(*pTarget, *pInkBmp, ptInkOrigin.x, ptInkOrigin.y);
  b = TRect(b.Left - 1 + ptInkOrigin.x, b.Top - 1 + ptInkOrigin.y, b.Right + 1 + ptInkOrigin.x,
            b.Bottom + 1 + ptInkOrigin.y);
  if (b.Width() > 2 && b.Height() > 2) {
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
  } else {
    // Nothing is left of the drawing.
    drwCurrent.rect = kEmptyBounds;
    drwCurrent.vInks.clear();
  }
}

void TEditForm::endPenDrawing(TObject*) {
  giveKeysToCanvasFrom({pnlPens});
  pnlPens->hide();
  pInkBmp.reset();
  if (pMainEditor) pMainEditor->pnlTools->SetEnabled(true);
  const TRect bounds = drwCurrent.rect;
  if (!drwCurrent.vInks.empty() && bounds.Width() > 0 && bounds.Height() > 0) {
    // Page coordinates, in 32 bits; a drawing wider than 16-bit points reach
    // is clipped.
    const TPoint o = getCanvasOffset();
    const int w = std::min(bounds.Width(), kShortMax), h = std::min(bounds.Height(), kShortMax);
    const int left = bounds.Left + ptInkOrigin.x - o.x, top = bounds.Top + ptInkOrigin.y - o.y;
    if (TQKShape* shape = createAnnotationFromTool(TRect(left, top, left + w, top + h), false)) {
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
      // A drawing the page has no room for is not kept (the user is told).
      if (admitAnnotation(shape)) {
        shape->setActiveObject(part);
        selectShape(shape);
        if (shape->getTextObject()->isVisible()) {
          shape->setActiveObject(shape->getTextObject());
          beginTextEditing();
        }
        addUndoStep(uoShapeAdded, shape);
        redraw();
      }
    }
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
