/*
 * Runs the save and colour dialogs through the UI seam, copying the members into the call and
 * writing the choice back only after a confirmation, so a cancelled dialog changes nothing.
 */
#include "platform/vcl/Dialogs.h"

#include "platform/ui/FileDialogs.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Graphics.h"

#include <QFileInfo>

bool TSaveDialog::Execute(QWidget* owner) {
  ol::ui::FileDialogRequest request;
  request.kind = ol::ui::FileDialogRequest::Save;
  request.owner = owner;
  request.title = Title;
  request.initialDir = InitialDir;
  request.fileName = FileName;
  request.filter = Filter;
  request.filterIndex = FilterIndex;
  request.defaultExt = DefaultExt;
  request.overwritePrompt = OverwritePrompt;
  const ol::ui::FileDialogResult result = ol::ui::showFileDialog(request);
  if (!result.accepted || result.files.isEmpty()) return false;
  QString chosen = result.files.first();
  // With DefaultExt txt, notes becomes notes.txt, while notes.v2 already has a suffix and stays as
  // it is.
  if (!DefaultExt.isEmpty() && QFileInfo(chosen).suffix().isEmpty()) chosen += QLatin1Char('.') + DefaultExt;
  FileName = chosen;
  FilterIndex = result.filterIndex;
  return true;
}

bool TColorDialog::Execute(QWidget* owner) {
  uint32_t rgb = ol::vcl::colorToQRgb(Color) & 0xFFFFFF;
  if (!ol::ui::seam().chooseColor(owner, rgb)) return false;
  Color = ol::vcl::qRgbToColor(rgb);
  return true;
}
