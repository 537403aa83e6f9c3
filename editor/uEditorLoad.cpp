// How a page gets its picture from a given bitmap or a PNG file. So far a
// PNG is taken as a plain picture; annotated files come with the file
// format's reader.
#include "editor/uEditor.h"

#include "core/uAssert.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PngImage.h"

#include <algorithm>

namespace {
constexpr const char* kUnit = "uEditor";
}

void TEditForm::applyPageSize() {
  const int w = pImageBmp ? pImageBmp->Width() : 0, h = pImageBmp ? pImageBmp->Height() : 0;
  pbScreen->resize(std::max(w, scrollBox->ClientWidth()), std::max(h, scrollBox->ClientHeight()));
  hImageRgn = CreateRectRgn(0, 0, w, h);
}

bool TEditForm::useSourceBitmap() {
  if (!pSourceBitmap) ol::reportAssertion("pSourceBitmap != NULL", __LINE__, kUnit);
  pImageBmp = std::move(pSourceBitmap);
  pImageBmp->SetPixelFormat(pfDevice);
  pImageBmp->SetHandleType(bmDIB);
  applyPageSize();
  return true;
}

bool TEditForm::loadPNG() {
  if (!pPNGImport) ol::reportAssertion("pPNGObject!=NULL", __LINE__, kUnit);
  pImageBmp->SetSize(pPNGImport->Width(), pPNGImport->Height());
  pImageBmp->Canvas()->Brush->SetColor(clBlack);
  pImageBmp->Canvas()->FillRect(TRect(0, 0, pImageBmp->Width(), pImageBmp->Height()));
  pImageBmp->Canvas()->Draw(0, 0, pPNGImport);
  applyPageSize();
  return true;
}

TQKShape* TEditForm::createShapeFromStruct(const TAnnotationStruct&) { return nullptr; }
