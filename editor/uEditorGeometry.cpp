// The edited picture and the canvas geometry. The captured picture is never
// changed: the edited picture is the part the crops keep with every other
// operation drawn over it again, so an undo only drops an operation and
// replays the rest. While nothing has changed the captured pixels, the
// edited picture shares them (no second copy of a tall page), and a rebuild
// writes into the buffer it has instead of allocating a new one.
#include "editor/uEditor.h"

#include "annotation/uShapeObject.h"
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "editor/uWindows.h"
#include "platform/vcl/BitmapMemory.h"
#include "platform/vcl/ExtCtrls.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kUnit = "uEditor";

TRect normalized(const TRect& r) {
  return TRect(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
               std::max(r.Top, r.Bottom));
}

// As the system's union of rectangles: an empty one adds nothing.
TRect unite(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return TRect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom));
}

bool optionOn(const char* name) {
  return TRegistryOptions::getControlValue(TRegistryOptions::findControl(QLatin1String(name), liveOptionsForm())) != 0;
}

} // namespace

// ---------------------------------------------------------------- operations

void TEditForm::addBmpOperation(TBmpOperation op, bool bRedo) {
  if (!bRedo) {
    int32_t nGroupId = 0;
    if (op.nType == boCrop) removeShapesOutside(op, nGroupId);
    addUndoStep(uoBmpOperationApplied, nullptr, nGroupId, nullptr);
  }
  vBmpOperations.push_back(std::move(op));
  const TBmpOperation& added = vBmpOperations.back();
  if (pDisplayBmp) applyBmpOperation(pDisplayBmp->Canvas(), added);
  if (added.nType == boCrop) {
    TRect prev;
    getImageRect(prev);
    clipImageRegion(added);
    adjustToImageRegion(prev);
  }
}

void TEditForm::removeShapesOutside(const TBmpOperation& op, int32_t& nGroupId) {
  nGroupId = _TUndoRedoStruct().nStepId;
  std::vector<TQKShape*> outside;
  getShapesOutside(op.bounds(), outside);
  // Recording the removal takes the annotation (and its note) off the page.
  for (TQKShape* pShape : outside)
    addUndoStep(uoShapeRemoved, pShape, nGroupId, nullptr);
}

void TEditForm::getShapesOutside(const TRect& r, std::vector<TQKShape*>& out) {
  out.clear();
  for (TQKShape* pShape : vDrawingOrder) {
    // An annotation's rectangle includes its right and bottom edges (a
    // horizontal line is 0 high); the crop keeps the pixels left of Right
    // and above Bottom. Sharing one point keeps the annotation.
    const TRect a = normalized(pShape->getRect());
    const bool touches = a.Left < r.Right && a.Right >= r.Left && a.Top < r.Bottom && a.Bottom >= r.Top;
    if (!touches) out.push_back(pShape);
  }
}

void TEditForm::clipImageRegion(const TBmpOperation& op) {
  if (!hImageRgn) return;
  if (op.hRgn) {
    CombineRgn(hImageRgn, hImageRgn, op.hRgn, RGN_AND);
    return;
  }
  ol::gdi::RegionHandle area(CreateRectRgn(op.rect.Left, op.rect.Top, op.rect.Right, op.rect.Bottom));
  CombineRgn(hImageRgn, hImageRgn, area, RGN_AND);
}

void TEditForm::adjustToImageRegion(const TRect& prev) {
  TRect now;
  getImageRect(now);
  const int dx = now.Left - prev.Left, dy = now.Top - prev.Top;
  if (dx != 0 || dy != 0) shiftContent(dx, dy);
  if (dx == 0 && dy == 0 && now.Width() == prev.Width() && now.Height() == prev.Height()) return;
  recreateWorkingBitmaps();
}

void TEditForm::shiftContent(int dx, int dy) {
  ptCursorPos = TPoint(ptCursorPos.x - dx, ptCursorPos.y - dy);
  ptImageOffset = TPoint(ptImageOffset.x + dx, ptImageOffset.y + dy);
  if (hImageRgn) OffsetRgn(hImageRgn, -dx, -dy);
  for (TBmpOperation& op : vBmpOperations)
    op.offset(-dx, -dy);
  for (TShapeDescriptor& d : vShapes) {
    d.pShape->moveLeftTo(d.pShape->getShapeObject()->getRect().Left - dx);
    d.pShape->moveTopTo(d.pShape->getShapeObject()->getRect().Top - dy);
  }
  if (pWindows) pWindows->offsetRegions(-dx, -dy);
}

void TEditForm::rebuildImage() {
  if (!pDisplayBmp || !pImageBmp) return;
  TRect r;
  getImageRect(r);
  const QImage& source = pImageBmp->Image();
  const bool anyEffect = std::any_of(vBmpOperations.begin(), vBmpOperations.end(),
                                     [](const TBmpOperation& op) { return op.nType != boCrop; });
  if (!anyEffect && ptImageOffset == TPoint(0, 0) && r.Width() == pImageBmp->Width() &&
      r.Height() == pImageBmp->Height()) {
    pDisplayBmp->Assign(pImageBmp.get());
    return;
  }
  // Shared pixels are let go rather than copied and then overwritten.
  if (!pDisplayBmp->Image().isNull() && !pDisplayBmp->Image().isDetached()) pDisplayBmp->Assign(nullptr);
  pDisplayBmp->SetPixelFormat(pf32bit);
  ol::vcl::setSizeUncleared(*pDisplayBmp, r.Width(), r.Height());
  QImage& target = pDisplayBmp->Image();
  if (!target.isNull() && !source.isNull()) {
    const int bpp = 4;
    for (int y = 0; y < target.height(); ++y) {
      uchar* row = target.scanLine(y);
      const int sy = ptImageOffset.y + y;
      std::memset(row, 0xFF, static_cast<size_t>(target.width()) * bpp);
      if (sy < 0 || sy >= source.height()) continue;
      const int sx0 = std::max(0, ptImageOffset.x), sx1 = std::min(source.width(), ptImageOffset.x + target.width());
      if (sx1 <= sx0) continue;
      std::memcpy(row + (sx0 - ptImageOffset.x) * bpp, source.constScanLine(sy) + sx0 * bpp,
                  static_cast<size_t>(sx1 - sx0) * bpp);
    }
  }
  for (const TBmpOperation& op : vBmpOperations)
    if (op.nType != boCrop) applyBmpOperation(pDisplayBmp->Canvas(), op);
}

void TEditForm::rebuildImageRegion() {
  const int w = pImageBmp ? pImageBmp->Width() : 0, h = pImageBmp ? pImageBmp->Height() : 0;
  hImageRgn = CreateRectRgn(-ptImageOffset.x, -ptImageOffset.y, w - ptImageOffset.x, h - ptImageOffset.y);
  for (const TBmpOperation& op : vBmpOperations)
    if (op.nType == boCrop) clipImageRegion(op);
  adjustToImageRegion(TRect(0, 0, 0, 0));
}

void TEditForm::applyBmpOperation(TCanvas* pCanvas, const TBmpOperation& op) {
  // clang-format off
  OL_ASSERT(pCanvas!=NULL, kUnit);
  // clang-format on
  HDC dc = pCanvas->Handle();
  const TRect box = op.bounds();
  switch (op.nType) {
  case boCrop:
    break;
  case boBlank: {
    ol::gdi::RegionHandle temp;
    HRGN area = op.hRgn;
    if (!area) area = temp = CreateRectRgn(op.rect.Left, op.rect.Top, op.rect.Right, op.rect.Bottom);
    SelectClipRgn(dc, area);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(op.clrFill));
    FillRect(dc, &box, brush);
    DeleteObject(brush);
    break;
  }
  case boBlur:
  case boBlackAndWhite:
  case boInvert:
  case boInterlace:
    if (!op.pBmp) ol::reportAssertion("strOperation.pBmp != NULL", __LINE__, kUnit);
    if (op.hRgn) SelectClipRgn(dc, op.hRgn);
    BitBlt(dc, box.Left, box.Top, op.pBmp->Width(), op.pBmp->Height(), op.pBmp->Canvas()->Handle(), 0, 0, SRCCOPY);
    break;
  case boGlow:
    if (!op.pBmp) ol::reportAssertion("strOperation.pBmp != NULL", __LINE__, kUnit);
    BitBlt(dc, op.rect.Left, op.rect.Top, op.rect.Width(), op.rect.Height(), op.pBmp->Canvas()->Handle(), 0, 0,
           SRCCOPY);
    break;
  default:
    break;
  }
  SelectClipRgn(dc, nullptr);
}

// ---------------------------------------------------------------- working bitmaps and canvas

void TEditForm::createWorkingBitmaps(bool bForOutput) {
  if (!pImageBmp) return;
  TRect r;
  getImageRect(r);
  if (!pDisplayBmp) {
    pDisplayBmp = std::make_unique<TBitmap>();
    if (ptImageOffset == TPoint(0, 0) && r.Width() == pImageBmp->Width() && r.Height() == pImageBmp->Height()) {
      // The captured pixels are the right ones until an operation draws.
      pDisplayBmp->Assign(pImageBmp.get());
    } else {
      // rebuildImage, which always follows, sets every pixel.
      pDisplayBmp->SetHandleType(bmDIB);
      ol::vcl::setSizeUncleared(*pDisplayBmp, r.Width(), r.Height());
    }
  }
  if (pCanvasBmp) return;
  TRect c;
  getContentRect(c);
  pCanvasBmp = std::make_unique<TBitmap>();
  pCanvasBmp->SetHandleType(bDIBImage || bForOutput ? bmDIB : bmDDB);
  // A page without its controls (rendered for output) has no view to fill.
  const int viewWidth = scrollBox ? scrollBox->ClientWidth() : 0,
            viewHeight = scrollBox ? scrollBox->ClientHeight() : 0;
  ol::vcl::setSizeUncleared(*pCanvasBmp, std::max({pDisplayBmp->Width(), viewWidth, c.Width() + 50}),
                            std::max({pDisplayBmp->Height(), viewHeight, c.Height() + 50}));
}

void TEditForm::recreateWorkingBitmaps() {
  // A page that is not shown builds them when it is shown again.
  if (!pDisplayBmp && !pCanvasBmp) return;
  pDisplayBmp.reset();
  pCanvasBmp.reset();
  createWorkingBitmaps(false);
  rebuildImage();
  scrollBoxResize(scrollBox);
}

TPoint TEditForm::getCanvasOffset() const {
  if (ptOutputOrigin) return *ptOutputOrigin;
  if (!pCanvasBmp || !pbScreen) return TPoint(0, 0);
  TRect r;
  getImageRect(r);
  int boxW = pbScreen->width(), boxH = pbScreen->height();
  // The part of the paint box grown for content past the picture does not
  // move the picture.
  if (pbScreen->size() == szLaidOutPaintBox) {
    boxW -= szPageOverhang.cx;
    boxH -= szPageOverhang.cy;
  }
  const int x = boxW > r.Width() ? (boxW - r.Width()) / 2 : 0;
  const int y = boxH > r.Height() ? (boxH - r.Height()) / 2 : 0;
  return TPoint(x, y);
}

TSize TEditForm::getPictureBox(bool& showHorz, bool& showVert) const {
  TRect r;
  getImageRect(r);
  const int w = r.Width(), h = r.Height();
  const int outerW = scrollBox->Width(), outerH = scrollBox->Height();
  const int barW = scrollBox->VertScrollBar()->Size(), barH = scrollBox->HorzScrollBar()->Size();
  showHorz = showVert = false;
  if (outerW >= w && outerH >= h) {
  } else if (outerW < w && outerH < h) {
    showHorz = showVert = true;
  } else if (outerW < w) {
    showHorz = true;
    showVert = outerH - barH < h;
  } else {
    showVert = true;
    showHorz = outerW - barW < w;
  }
  return TSize(std::max(w, outerW - (showVert ? barW : 0)), std::max(h, outerH - (showHorz ? barH : 0)));
}

void TEditForm::scrollBoxResize(TObject*) {
  if (!pImageBmp || !scrollBox) return;
  TRect r;
  getImageRect(r);
  const int w = r.Width(), h = r.Height();
  const int outerW = scrollBox->Width(), outerH = scrollBox->Height();
  TControlScrollBar* horz = scrollBox->HorzScrollBar();
  TControlScrollBar* vert = scrollBox->VertScrollBar();
  bool showHorz = false, showVert = false;
  getPictureBox(showHorz, showVert);
  // The page reaches as far right and down as its content: the paint box
  // grows for annotations past the picture, which stays where the box
  // centres it, and a bar comes for what the view cannot show (which takes
  // room from the view, so the other bar may follow). The bars are set once
  // decided, so that the view is laid out once.
  TRect c;
  getContentRect(c);
  int pageW = 0, pageH = 0;
  for (int pass = 0; pass < 3; ++pass) {
    const int clientW = std::max(0, outerW - (showVert ? vert->Size() : 0));
    const int clientH = std::max(0, outerH - (showHorz ? horz->Size() : 0));
    const int boxW = std::max(w, clientW), boxH = std::max(h, clientH);
    pageW = std::max(boxW, (boxW - w) / 2 + c.Right);
    pageH = std::max(boxH, (boxH - h) / 2 + c.Bottom);
    szPageOverhang = TSize(pageW - boxW, pageH - boxH);
    const bool needHorz = pageW > clientW, needVert = pageH > clientH;
    if ((showHorz || !needHorz) && (showVert || !needVert)) break;
    showHorz = showHorz || needHorz;
    showVert = showVert || needVert;
  }
  horz->SetVisible(showHorz);
  vert->SetVisible(showVert);
  pbScreen->resize(pageW, pageH);
  szLaidOutPaintBox = pbScreen->size();
  rcLaidOutContent = c;
  scrollBox->UpdateRange();
  if (!pCanvasBmp) return;
  const TPoint o = getCanvasOffset();
  const int height = std::max(pbScreen->height(), o.y + c.Height());
  const int width = std::max(pbScreen->width(), getCanvasOffset().x + c.Width());
  // A render paints every pixel of the canvas.
  ol::vcl::setSizeUncleared(*pCanvasBmp, width, height);
  updatePropertyPanel(pSelectedShape);
  renderCanvas(true, false);
}

bool TEditForm::pageSizeChanged() const {
  // A frozen screen keeps the desktop's size; a drag keeps the paint box
  // under the mouse until it ends.
  if (bCaptureMode || !pCanvasBmp || !pImageBmp || isCanvasDragging()) return false;
  TRect c;
  getContentRect(c);
  return c != rcLaidOutContent;
}

void TEditForm::getImageRect(TRect& r) const {
  r = TRect(0, 0, 0, 0);
  if (hImageRgn) GetRgnBox(hImageRgn, &r);
}

bool TEditForm::hasPicture() const {
  TRect r;
  getImageRect(r);
  return !r.IsEmpty();
}

void TEditForm::getContentRect(TRect& r) const {
  getImageRect(r);
  const bool shadows = optionOn("chkDisplayShadows");
  for (TQKShape* pShape : vDrawingOrder)
    if (const std::optional<TRect> b = contentBoundsOf(pShape, shadows)) r = unite(r, *b);
}

std::optional<TRect> TEditForm::contentBoundsOf(const TQKShape* pShape, bool bShadows) {
  const TRect bounds = bShadows ? pShape->getExtentRect() : pShape->getBoundsRect();
  // An annotation with no visible part reports an inside-out rectangle;
  // like every empty one, it adds nothing to the union.
  if (bounds.Right < bounds.Left || bounds.Bottom < bounds.Top) return std::nullopt;
  TRect b = bounds;
  b.Right += 1;
  b.Bottom += 1;
  return b;
}
