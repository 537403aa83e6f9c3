// Flattening the page for output and its four encoders. So far the page
// renders and encodes nothing; they come with the page rendering.
#include "editor/uEditor.h"

#include "platform/win32/Regions.h"

std::unique_ptr<TBitmap> TEditForm::renderToBitmap(std::unique_ptr<TBitmap>*) { return nullptr; }
void TEditForm::savePNG(TMemoryStream*, std::optional<TSize>, bool) {}
void TEditForm::saveJPEG(TMemoryStream*, std::optional<TSize>, int) {}
void TEditForm::saveGIF(TMemoryStream*, std::optional<TSize>) {}
void TEditForm::saveBMP(TMemoryStream*) {}
void TEditForm::paintOutsideImage(TBitmap* pCanvas, int dx, int dy, bool bOutput) {
  if (!pCanvas || !hImageRgn) return;
  const TRect whole(0, 0, pCanvas->Width(), pCanvas->Height());
  ol::gdi::RegionHandle outside(CreateRectRgn(whole.Left, whole.Top, whole.Right, whole.Bottom));
  ol::gdi::RegionHandle image(CreateRectRgn(0, 0, 0, 0));
  CombineRgn(image, hImageRgn, nullptr, RGN_COPY);
  OffsetRgn(image, dx, dy);
  CombineRgn(outside, outside, image, RGN_DIFF);
  HDC dc = pCanvas->Canvas()->Handle();
  SelectClipRgn(dc, outside);
  // On the screen a dark diagonal hatch on white; in output plain white.
  HBRUSH brush = bOutput ? CreateSolidBrush(0xFFFFFF) : CreateHatchBrush(HS_DIAGCROSS, 0x0B0B0B);
  const int oldMode = SetBkMode(dc, OPAQUE);
  const COLORREF oldBk = SetBkColor(dc, 0xFFFFFF);
  FillRect(dc, &whole, brush);
  SetBkColor(dc, oldBk);
  SetBkMode(dc, oldMode);
  DeleteObject(brush);
  SelectClipRgn(dc, nullptr);
}
