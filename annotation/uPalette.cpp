#include "annotation/uPalette.h"

#include "core/uAssert.h"

extern "C" {
__attribute__((visibility("default"))) TPaletteForm* _PaletteForm = nullptr;
}

TPaletteForm::TPaletteForm(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("PaletteForm"));
  SetBorderStyle(bsToolWindow);
}

TPaletteForm::~TPaletteForm() = default;

void TPaletteForm::notifyColor(TColor color) {
  OL_ASSERT(pCallbackProc != NULL, "uPalette");
  TPaletteCallback callback = std::move(pCallbackProc);
  pCallbackProc = nullptr;
  callback(nCallerId, color);
}

void TPaletteForm::popup(int x, int y, int callerId, TPaletteCallback callback) {
  pCallbackProc = std::move(callback);
  OL_ASSERT(pCallbackProc != NULL, "uPalette");
  nCallerId = callerId;
  move(x, y);
  show();
}
