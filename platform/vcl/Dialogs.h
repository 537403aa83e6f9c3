// VCL's colour dialog: Execute runs it through the UI seam, fully opened,
// starting from Color; confirmed, Color holds the choice.
#pragma once
#include "platform/vcl/Types.h"

class QWidget;

class TColorDialog {
public:
  TColor Color = clBlack;
  // True when the user confirmed a colour (then in Color); false leaves
  // Color as it was.
  bool Execute(QWidget* owner = nullptr);
};
