#include "platform/vcl/Dialogs.h"

#include "platform/ui/Seams.h"
#include "platform/vcl/Graphics.h"

bool TColorDialog::Execute(QWidget* owner) {
  uint32_t rgb = ol::vcl::colorToQRgb(Color) & 0xFFFFFF;
  if (!ol::ui::seam().chooseColor(owner, rgb)) return false;
  Color = ol::vcl::qRgbToColor(rgb);
  return true;
}
