#include "annotation/uFontPicker.h"

TFontPicker::TFontPicker(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("FontPicker"));
  SetBorderStyle(bsNone);
}

TFontPicker::~TFontPicker() = default;
