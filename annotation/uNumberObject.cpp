/*
 * Makes the badge picture and places and draws an annotation's number badge. The stored
 * rectangle's top-left corner is the badge's place: updatePosition derives it from the main part
 * while nPosition is not 0 and that part is visible, and keeps it otherwise. The radius is taken
 * from the page's picture at first need and kept in nRadius, where 0 means not yet known.
 */
#include "annotation/uNumberObject.h"

#include "annotation/uGraphUtils.h"
#include "annotation/uTextObject.h"

#include <QPainter>
#include <QRadialGradient>

namespace {

TRect normalized(TRect r) {
  normalizeRect(r);
  return r;
}

bool overlaps(const TRect& a, const TRect& b) {
  // Expects normalised rectangles. Those that merely share an edge do not overlap, because the
  // comparisons are strict.
  return std::max(a.Left, b.Left) < std::min(a.Right, b.Right) && std::max(a.Top, b.Top) < std::min(a.Bottom, b.Bottom);
}

} // namespace

std::unique_ptr<TBitmap> createBadgePicture() {
  constexpr int kSize = 32;
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(kSize, kSize);
  QImage& image = bitmap->Image();
  // The same red that draw hands to TransparentBlt as the colour to leave out; the two have to
  // match exactly.
  image.fill(ol::vcl::colorToQRgb(clRed));
  QPainter painter(&image);
  // The rim is drawn without smoothing so that no pixel of the outline mixes
  // with the transparent red around it; the disc inside is smooth.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(168, 104, 0));
  painter.drawEllipse(QRectF(0, 0, kSize, kSize));
  painter.setRenderHint(QPainter::Antialiasing);
  QRadialGradient fill(QPointF(12, 10), 20);
  fill.setColorAt(0, QColor(255, 246, 170));
  fill.setColorAt(1, QColor(250, 196, 20));
  painter.setBrush(fill);
  // Inset by 2, so the smoothed edge of this disc blends with the rim beneath it and not with the
  // red.
  painter.drawEllipse(QRectF(2, 2, kSize - 4, kSize - 4));
  return bitmap;
}

TNumberObject::TNumberObject(TQKShape* owner) : TBasicObject(owner) {}
TNumberObject::~TNumberObject() = default;

void TNumberObject::reset() {
  TBasicObject::reset();
  strSettings.rect = TRect(0, 0, 0, 0);
  nPosition = 1;
  nRadius = 0;
}

void TNumberObject::exportSettings(TAnnotationSettings& out) {
  out.number = strSettings;
  out.nNumberPosition = nPosition;
}

void TNumberObject::importSettings(const TAnnotationSettings& in) {
  strSettings = in.number;
  nPosition = in.nNumberPosition;
  updatePosition();
}

TCursor TNumberObject::getCursor(int, int, int) const { return crNumberBadge; }

bool TNumberObject::dragTo(int x, int y) {
  if (isActive()) {
    // Cleared before the base class moves the badge, or the next updatePosition would put it back
    // at its fixed place.
    nPosition = 0;
    updatePosition();
  }
  return TBasicObject::dragTo(x, y);
}

int TNumberObject::getRadius() const {
  TAnnotationPage* page = getPage();
  TBitmap* picture = page ? page->getBadgePicture() : nullptr;
  return picture ? picture->Width() / 2 : 0;
}

TPoint TNumberObject::getBadgePoint(int p) const {
  // A badge that is itself the main part has nothing to be placed against.
  if (pOwner->getMainObject() == this) return strSettings.rect.TopLeft();
  const TRect M = pOwner->getMainRect();
  // The kept radius, so updatePosition fills it in before calling.
  const int r = nRadius;
  switch (p) {
  case 2:
    return {M.Left + 10, M.Top + 10};
  case 3:
    return {M.Left + (M.Right - M.Left) / 2 - r, M.Top + (M.Bottom - M.Top) / 2 - r};
  case 4:
    // With a main part of (100, 100, 300, 200) and r = 16 this is (258, 158): the badge, 32 wide,
    // ends 10 pixels inside both edges.
    return {M.Right - 2 * r - 10, M.Bottom - 2 * r - 10};
  default:
    return {M.Left - 2 * r - 10, M.Top - 2 * r - 10};
  }
}

void TNumberObject::updatePosition() {
  // Without a page there is no picture to take a size from, so the rectangle is left alone.
  if (!getPage()) return;
  if (nRadius == 0) nRadius = getRadius();
  TPoint p = strSettings.rect.TopLeft();
  if (nPosition != 0 && pOwner->getMainObject()->isVisible()) p = getBadgePoint(nPosition);
  setRect(TRect(p.x, p.y, p.x + 2 * nRadius, p.y + 2 * nRadius));
}

void TNumberObject::draw(TCanvas* canvas, TCanvas*, bool, bool) {
  TAnnotationPage* page = getPage();
  if (!page || !isVisible()) return;
  // The badge must not cover the text being edited.
  if (page->isTextEditorShown() && pOwner->isVisible() && pOwner->isSelected() &&
      overlaps(normalized(getRect()), normalized(pOwner->getTextObject()->getRect())))
    return;
  const int number = pOwner->getBadgeNumber();
  const QString text = QString::number(number);
  if (nRadius == 0) nRadius = getRadius();
  const int r = nRadius;
  const TRect& box = strSettings.rect;
  if (TBitmap* picture = page->getBadgePicture())
    TransparentBlt(canvas->Handle(), box.Left, box.Top, 2 * r, 2 * r, picture->Canvas()->Handle(), 0, 0, 2 * r, 2 * r,
                   clRed);
  canvas->Font->SetName(QStringLiteral("Arial"));
  canvas->Font->SetSize(10);
  canvas->Font->SetStyle(fsBold);
  canvas->Font->SetColor(clBlack);
  // Keeps the text from painting a background box over the disc; the brush is set back to solid
  // afterwards.
  canvas->Brush->SetStyle(bsClear);
  const int w = canvas->TextWidth(text), h = canvas->TextHeight(text);
  // The narrow digit one looks centred one pixel further left.
  const int d = number == 1 ? 1 : 0;
  // With r = 16 and a text 14 wide the text starts 9 pixels from the left edge of the badge.
  canvas->TextOut(box.Left + r - w / 2 - d, box.Top + r - h / 2, text);
  canvas->Brush->SetStyle(bsSolid);
  drawCommon(canvas);
}
