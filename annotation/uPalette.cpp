#include "annotation/uPalette.h"

extern "C" {
__attribute__((visibility("default"))) TPaletteForm* _PaletteForm = nullptr;
}

TPaletteForm::TPaletteForm(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("PaletteForm"));
  SetBorderStyle(bsToolWindow);
}

TPaletteForm::~TPaletteForm() = default;
