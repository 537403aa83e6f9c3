#include "annotation/uShapes.h"

#include "annotation/uGraphUtils.h"
#include "annotation/uLineObject.h"
#include "annotation/uNumberObject.h"
#include "annotation/uShapeObject.h"
#include "annotation/uTextObject.h"
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "platform/ui/Seams.h"
#include "platform/win32/VirtualKeys.h"
#include "platform/x11/WindowSystem.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace {
constexpr const char* kUnit = "uShapes";

template <typename A> constexpr size_t ARRAYSIZE(const A& a) { return std::size(a); }

TRect normalized(TRect r) {
  normalizeRect(r);
  return r;
}
} // namespace

// ---------------------------------------------------------------- page and environment

TAnnotationPage::~TAnnotationPage() = default;

namespace ol::shapes {

bool isDisplayOptionOn(const QString& controlName) {
  return TRegistryOptions::getControlValue(TRegistryOptions::findControl(controlName, liveOptionsForm())) != 0;
}

bool isAltKeyDown() { return GetKeyState(VK_MENU) < 0; }

TSize getVirtualDesktopSize() { return ol::x11::windowSystem().screenSize(); }

} // namespace ol::shapes

// ---------------------------------------------------------------- TMoveableObject

TMoveableObject::TMoveableObject() = default;
TMoveableObject::~TMoveableObject() = default;

void TMoveableObject::setRect(const TRect&) {}
TRect TMoveableObject::getRect() const { return TRect(0, 0, 0, 0); }
int TMoveableObject::getGrabMask() const { return 0; }
int TMoveableObject::getGrabSize() const { return 8; }
TRect TMoveableObject::getBoundsRect() const { return getRect(); }

bool TMoveableObject::hitTest(int x, int y) const {
  const TRect r = normalized(getBoundsRect());
  return x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
}

TPoint TMoveableObject::getGrabBoxOrigin(int nGrabId, int S) const {
  const TRect b = getBoundsRect();
  const int l = b.Left, t = b.Top, r = b.Right, bo = b.Bottom;
  switch (nGrabId) {
  case 0:
    return {l - S / 2, t - S / 2};
  case 1:
    return {l + (r - l - S) / 2, t - S / 2};
  case 2:
    return {r - S / 2, t - S / 2};
  case 3:
    return {r - S / 2, t + (bo - t - S) / 2};
  case 4:
    return {r - S / 2, bo - S / 2};
  case 5:
    return {l + (r - l - S) / 2, bo - S / 2};
  case 6:
    return {l - S / 2, bo - S / 2};
  case 7:
    return {l - S / 2, t + (bo - t - S) / 2};
  default:
    return {0, 0};
  }
}

int TMoveableObject::grabAt(int x, int y) const {
  const int S = 2 * getGrabSize();
  const int mask = getGrabMask();
  for (int i = 0; i < 8; ++i) {
    if (!(mask & (1 << i))) continue;
    const TPoint o = getGrabBoxOrigin(i, S);
    if (x >= o.x && x <= o.x + S && y >= o.y && y <= o.y + S) return i;
  }
  return -1;
}

void TMoveableObject::beginMove(int x, int y) {
  bMoving = true;
  nActiveGrabId = -1;
  nStartX = x, nStartY = y;
  rcStart = getRect();
}

void TMoveableObject::beginResize(int x, int y, int nGrabId) {
  nStartX = x, nStartY = y;
  if (nGrabId == -1) nGrabId = grabAt(x, y);
  nActiveGrabId = nGrabId;
  // clang-format off
  OL_ASSERT(nActiveGrabId != -1, kUnit);
  // clang-format on
  rcStart = getRect();
}

void TMoveableObject::endDrag() {
  nActiveGrabId = -1;
  bMoving = false;
}

bool TMoveableObject::dragTo(int x, int y) {
  const int dx = x - nStartX, dy = y - nStartY;
  const TRect current = getRect();
  TRect r = current;
  const TRect& s = rcStart;
  switch (nActiveGrabId) {
  case 0:
    r.Left = s.Left + dx, r.Top = s.Top + dy;
    break;
  case 1:
    r.Top = s.Top + dy;
    break;
  case 2:
    r.Right = s.Right + dx, r.Top = s.Top + dy;
    break;
  case 3:
    r.Right = s.Right + dx;
    break;
  case 4:
    r.Right = s.Right + dx, r.Bottom = s.Bottom + dy;
    break;
  case 5:
    r.Bottom = s.Bottom + dy;
    break;
  case 6:
    r.Left = s.Left + dx, r.Bottom = s.Bottom + dy;
    break;
  case 7:
    r.Left = s.Left + dx;
    break;
  default:
    r = TRect(s.Left + dx, s.Top + dy, s.Right + dx, s.Bottom + dy);
    break;
  }
  if (r == current) return false;
  setRect(r);
  return true;
}

TCursor TMoveableObject::getCursor(int nGrabId, int x, int y) const {
  if (nGrabId < 0) return hitTest(x, y) ? crHandPoint : crDefault;
  // clang-format off
  OL_ASSERT(nGrabId>=0&&nGrabId<8, kUnit);
  // clang-format on
  static constexpr TCursor table[8] = {crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE,
                                       crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE};
  TCursor cursor = table[nGrabId];
  const TRect r = getRect();
  const bool mirrored = (r.Right - r.Left < 0) != (r.Bottom - r.Top < 0);
  if (mirrored) {
    if (nGrabId == 0 || nGrabId == 4) cursor = crSizeNESW;
    if (nGrabId == 2 || nGrabId == 6) cursor = crSizeNWSE;
  }
  return cursor;
}

TPoint TMoveableObject::getGrabPoint(int nGrabId) const {
  const TRect r = getRect();
  switch (nGrabId) {
  case 0:
    return {r.Left, r.Top};
  case 1:
    return {r.Left + (r.Right - r.Left) / 2, r.Top};
  case 2:
    return {r.Right, r.Top};
  case 3:
    return {r.Right, r.Top + (r.Bottom - r.Top) / 2};
  case 4:
    return {r.Right, r.Bottom};
  case 5:
    return {r.Left + (r.Right - r.Left) / 2, r.Bottom};
  case 6:
    return {r.Left, r.Bottom};
  case 7:
    return {r.Left, r.Top + (r.Bottom - r.Top) / 2};
  default:
    return {0, 0};
  }
}

// ---------------------------------------------------------------- TBasicObject

TBasicObject::TBasicObject(TQKShape* owner) : pOwner(owner) {}
TBasicObject::~TBasicObject() = default;

bool TBasicObject::hitTest(int x, int y) const { return isVisible() && TMoveableObject::hitTest(x, y); }

void TBasicObject::setActive(bool) {}
bool TBasicObject::isActive() const { return false; }
void TBasicObject::setColor(TColor) {}
TColor TBasicObject::getColor() const { return 0; }
void TBasicObject::setVisible(bool) {}
bool TBasicObject::isVisible() const { return false; }
void TBasicObject::setAutoPlace(bool) {}
bool TBasicObject::isAutoPlace() const { return false; }
void TBasicObject::snap() {}
void TBasicObject::drawGuides(TCanvas*) {}
void TBasicObject::exportSettings(TAnnotationSettings&) {}
void TBasicObject::importSettings(const TAnnotationSettings&) {}

void TBasicObject::reset() {
  strBasic.bVisible = false;
  strBasic.bActive = false;
  strBasic.bAutoPlace = true;
  strBasic.color = 0;
  strBasic.rect = TRect(0, 0, 0, 0);
}

TAnnotationPage* TBasicObject::getPage() const { return pOwner ? pOwner->getEditForm() : nullptr; }

void TBasicObject::drawSelectionFrame(TCanvas* canvas) {
  const TRect r = normalized(getBoundsRect());
  canvas->Pen->SetStyle(psDot);
  canvas->Pen->SetColor(0x808080);
  canvas->Pen->SetWidth(1);
  canvas->Brush->SetStyle(bsSolid);
  canvas->Brush->SetColor(isActive() ? clWhite : clSilver); // fills the gaps of the dotted pen
  canvas->MoveTo(r.Left, r.Top);
  canvas->LineTo(r.Right, r.Top);
  canvas->LineTo(r.Right, r.Bottom);
  canvas->LineTo(r.Left, r.Bottom);
  canvas->LineTo(r.Left, r.Top);
  canvas->Pen->SetStyle(psSolid);
}

void TBasicObject::drawGrabHandles(TCanvas* canvas, bool bActive) {
  const TRect b = getBoundsRect();
  drawSelectionFrame(canvas);
  if (!bActive) return;
  const int S = getGrabSize();
  canvas->Brush->SetStyle(bsSolid);
  if (std::abs(b.Bottom - b.Top) <= 20 || std::abs(b.Right - b.Left) <= 20) return;
  const int mask = getGrabMask();
  for (int i = 0; i < 8; ++i) {
    if (!(mask & (1 << i))) continue;
    const TPoint o = getGrabBoxOrigin(i, S);
    canvas->Pen->SetStyle(psSolid);
    canvas->Pen->SetWidth(1);
    canvas->Pen->SetColor(0x333333);
    canvas->Brush->SetColor(clWhite);
    canvas->Ellipse(o.x, o.y, o.x + S, o.y + S);
  }
}

void TBasicObject::drawCommon(TCanvas* canvas) {
  if (isVisible() && pOwner && pOwner->isVisible() && pOwner->isSelected()) drawGrabHandles(canvas, isActive());
}

void TBasicObject::draw(TCanvas* canvas, TCanvas*, bool, bool) { drawCommon(canvas); }

void TBasicObject::drawShadow(TCanvas* canvas, TCanvas* background) {
  const TRect r = normalized(getRect());
  for (int i = 3; i >= 1; --i) {
    const int alpha = 200 - 56 * i;
    const int right = clampedSum(r.Right, i), bottom = clampedSum(r.Bottom, i);
    drawTranslucentRect(canvas, background, alpha, TRect(right, clampedSum(r.Top, i), right, bottom), clBlack, false,
                        clBlack);
    drawTranslucentRect(canvas, background, alpha,
                        TRect(clampedSum(r.Left, i), bottom, clampedSum(r.Right, i - 1), bottom), clBlack, false,
                        clBlack);
  }
}

// ---------------------------------------------------------------- TQKShape

TQKShape::TQKShape(TAnnotationPage* editForm) : pEditForm(editForm) {
  strSettings.bVisible = true;
  strSettings.bSelected = false;
  pFrame = std::make_unique<TBasicObject>(this);
  pShape = std::make_unique<TShapeObject>(this);
  pText = std::make_unique<TTextObject>(this);
  pNumber = std::make_unique<TNumberObject>(this);
  pLine = std::make_unique<TLineObject>(this);
  vObjects = {pShape.get(), pText.get(), pLine.get(), pNumber.get()};
  pShape->reset();
  pText->reset();
  pLine->reset();
  pNumber->reset();
  pFrame->setActive(false);
  pFrame->setVisible(false);
}

TQKShape::~TQKShape() {
  pShape.reset();
  pText.reset();
  pNumber.reset();
  pLine.reset();
  pFrame.reset();
}

void TQKShape::setRect(const TRect&) {}
TRect TQKShape::getRect() const { return getBoundsRect(); }
int TQKShape::getGrabMask() const { return 0; }
int TQKShape::getGrabSize() const { return 8; }

bool TQKShape::hitTest(int x, int y) const {
  for (TBasicObject* part : vObjects)
    if (part->isVisible() && part->hitTest(x, y)) return true;
  return false;
}

TRect TQKShape::getBoundsRect() const {
  // The "nothing visible" marker is only the answer when no part shows:
  // as a start of the union it would stop the bounds at 10000.
  constexpr TRect kNoVisiblePart(10000, 10000, -10000, -10000);
  bool any = false;
  TRect b = kNoVisiblePart;
  for (TBasicObject* part : vObjects) {
    if (!part->isVisible()) continue;
    const TRect r = normalized(part->getRect());
    if (!std::exchange(any, true)) {
      b = r;
      continue;
    }
    b.Left = std::min(b.Left, r.Left);
    b.Top = std::min(b.Top, r.Top);
    b.Right = std::max(b.Right, r.Right);
    b.Bottom = std::max(b.Bottom, r.Bottom);
  }
  return b;
}

int TQKShape::grabAt(int x, int y) const {
  for (TBasicObject* part : vObjects) {
    if (!part->isVisible()) continue;
    const int id = part->grabAt(x, y);
    if (id != -1) return id;
  }
  return -1;
}

TCursor TQKShape::getCursor(int nGrabId, int x, int y) const {
  for (TBasicObject* part : vObjects) {
    if (!part->isVisible()) continue;
    if (part->grabAt(x, y) == nGrabId || part->getActiveGrabId() >= 0) return part->getCursor(nGrabId, x, y);
  }
  return crDefault;
}

TBasicObject* TQKShape::firstActivePart() const {
  for (TBasicObject* part : vObjects)
    if (part->isActive()) return part;
  return nullptr;
}

void TQKShape::beginMove(int x, int y) {
  TMoveableObject::beginMove(x, y);
  if (getMainObject()->isActive()) {
    for (TBasicObject* part : vObjects)
      part->beginMove(x, y);
  } else if (TBasicObject* part = firstActivePart()) {
    part->beginMove(x, y);
  }
}

bool TQKShape::dragTo(int x, int y) {
  TBasicObject* main = getMainObject();
  if (main->isActive() && main != pNumber.get()) {
    if (main->getActiveGrabId() >= 0) {
      const bool changed = main->dragTo(x, y);
      pText->updateLayout(true);
      pLine->updatePosition();
      pNumber->updatePosition();
      return changed;
    }
    bool changed = false;
    for (TBasicObject* part : vObjects)
      changed = part->dragTo(x, y) || changed;
    return changed;
  }
  size_t f = 0;
  while (f < vObjects.size() && !vObjects[f]->isActive())
    ++f;
  // clang-format off
  OL_ASSERT(f != ARRAYSIZE(vObjects), kUnit);
  // clang-format on
  const bool changed = vObjects[f]->dragTo(x, y);
  if (pText->isVisible() && pText->isActive()) {
    pLine->updatePosition();
    pNumber->updatePosition();
  }
  return changed;
}

void TQKShape::endDrag() {
  TMoveableObject::endDrag();
  TBasicObject* active = firstActivePart();
  if (!getMainObject()->isActive() && active) {
    active->endDrag();
    return;
  }
  for (TBasicObject* part : vObjects)
    part->endDrag();
}

void TQKShape::beginResize(int x, int y, int nGrabId) {
  TMoveableObject::beginResize(x, y, nGrabId);
  for (TBasicObject* part : vObjects) {
    if (!part->isVisible()) continue;
    const int id = part->grabAt(x, y);
    if (nGrabId == -1 ? id != -1 : id == nGrabId) {
      for (TBasicObject* other : vObjects)
        other->setActive(false);
      part->setActive(true);
      part->beginResize(x, y, nGrabId);
      return;
    }
  }
}

void TQKShape::draw(TCanvas* canvas, TCanvas* background, bool bFast, bool bShadows) {
  if (!strSettings.bVisible) return;
  pShape->draw(canvas, background, bFast, bShadows);
  pText->draw(canvas, background, bFast, bShadows);
  pLine->draw(canvas, background, bFast, bShadows);
}

void TQKShape::drawNumber(TCanvas* canvas, TCanvas* background, int n) {
  nBadgeNumber = n;
  if (strSettings.bVisible) pNumber->draw(canvas, background, false, false);
}

void TQKShape::drawGrabHandles(TCanvas* canvas, bool bActive) {
  if (!strSettings.bVisible) return;
  for (TBasicObject* part : vObjects)
    if (part->isVisible()) part->drawGrabHandles(canvas, bActive);
}

void TQKShape::exportSettings(TAnnotationSettings& out) {
  for (TBasicObject* part : vObjects)
    part->exportSettings(strSettings);
  out = strSettings;
}

void TQKShape::importSettings(const TAnnotationSettings& in) {
  strSettings = in;
  for (TBasicObject* part : vObjects)
    part->importSettings(strSettings);
}

std::unique_ptr<TQKShape> TQKShape::clone(TAnnotationPage* pNewEditForm) {
  if (!pEditForm) return nullptr;
  auto copy = std::make_unique<TQKShape>(pNewEditForm ? pNewEditForm : pEditForm);
  TAnnotationSettings settings;
  exportSettings(settings);
  copy->importSettings(settings);
  copy->setName(getName());
  // A picture annotation whose picture never arrived (a file without its
  // picture chunk) is copied without one.
  TBitmap* picture = pShape->getPicture();
  if (picture) {
    if (pShape->getShapeType() == 4) copy->pShape->setPicture(picture);
    if (pShape->getShapeType() == 5) copy->pShape->setFixedPicture(picture);
  }
  return copy;
}

TBasicObject* TQKShape::getMainObject() const {
  for (TBasicObject* part : {static_cast<TBasicObject*>(pShape.get()), static_cast<TBasicObject*>(pLine.get()),
                             static_cast<TBasicObject*>(pText.get()), static_cast<TBasicObject*>(pNumber.get())})
    if (part->isVisible()) return part;
  return pFrame.get();
}

TBasicObject* TQKShape::getActiveObject() const {
  for (TBasicObject* part : {static_cast<TBasicObject*>(pShape.get()), static_cast<TBasicObject*>(pLine.get()),
                             static_cast<TBasicObject*>(pText.get()), static_cast<TBasicObject*>(pNumber.get())})
    if (part->isActive()) return part;
  return pFrame.get();
}

void TQKShape::setActiveObject(TBasicObject* part) {
  for (TBasicObject* p : vObjects)
    p->setActive(p == part);
}

void TQKShape::activatePartAt(int x, int y) {
  for (TBasicObject* p : vObjects)
    p->setActive(false);
  for (TBasicObject* part : {static_cast<TBasicObject*>(pNumber.get()), static_cast<TBasicObject*>(pLine.get()),
                             static_cast<TBasicObject*>(pText.get()), static_cast<TBasicObject*>(pShape.get())}) {
    if (part->isVisible() && part->hitTest(x, y)) {
      part->setActive(true);
      return;
    }
  }
}

TRect TQKShape::getMainRect() const { return normalized(getMainObject()->getRect()); }

TRect TQKShape::getShapeRect() const {
  if (!pShape->isVisible()) return TRect(0, 0, 0, 0);
  return normalized(pShape->getRect());
}

TRect TQKShape::getExtentRect() const {
  TRect e(10000, 10000, 0, 0);
  for (TBasicObject* part : vObjects) {
    if (!part->isVisible()) continue;
    TRect r = normalized(part->getRect());
    if (part == pShape.get() || part == pText.get())
      r.Right = clampedSum(r.Right, 3), r.Bottom = clampedSum(r.Bottom, 3);
    e.Left = std::min(e.Left, r.Left);
    e.Top = std::min(e.Top, r.Top);
    e.Right = std::max(e.Right, r.Right);
    e.Bottom = std::max(e.Bottom, r.Bottom);
  }
  return e;
}

bool TQKShape::isInsideTextArea(int x, int y) const {
  if (!pText->hitTest(x, y)) return false;
  const TRect r = normalized(pText->getRect());
  return x >= r.Left + 16 && x <= r.Right - 16 && y >= r.Top + 6 && y <= r.Bottom - 6;
}

void TQKShape::setShapeVisible(bool b) {
  pShape->setVisible(b);
  pLine->updatePosition();
  pNumber->updatePosition();
  pText->updateLayout(true);
}

void TQKShape::setTextVisible(bool b) {
  pText->setVisible(b);
  pText->updateLayout(true);
  pLine->updatePosition();
  pNumber->updatePosition();
}

void TQKShape::setLineVisible(bool b) {
  pLine->setVisible(b);
  pLine->updatePosition();
  pNumber->updatePosition();
}

void TQKShape::setNumberVisible(bool b) {
  pNumber->setVisible(b);
  pNumber->updatePosition();
}

void TQKShape::shiftParts(int dx, int dy) {
  for (TBasicObject* part : vObjects) {
    const TRect r = part->getRect();
    part->setRect(TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy));
  }
}

void TQKShape::moveLeftTo(int x) { shiftParts(x - pShape->getRect().Left, 0); }
void TQKShape::moveTopTo(int y) { shiftParts(0, y - pShape->getRect().Top); }
