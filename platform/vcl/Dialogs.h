// VCL's save-file and colour dialogs as components: their settings, Execute
// through the UI seam (a real Qt dialog in the program, the test's script
// otherwise), and the choice afterwards.
#pragma once
#include "platform/vcl/Types.h"

#include <QString>

class QWidget;

class TSaveDialog {
public:
  QString Title;
  QString Filter;      // VCL form: "Text|*.txt|All|*.*"
  int FilterIndex = 1; // 1-based
  QString DefaultExt;  // without the dot
  QString InitialDir;
  QString FileName;
  // ofOverwritePrompt: ask before an existing file is replaced.
  bool OverwritePrompt = false;

  // Shows the dialog; on OK FileName and FilterIndex hold the choice (with
  // DefaultExt added to a name that has no extension) and the result is true.
  bool Execute(QWidget* owner = nullptr);
};

// The colour dialog, fully opened, starting from Color.
class TColorDialog {
public:
  TColor Color = clBlack;
  // True when the user confirmed a colour (then in Color); false leaves
  // Color as it was.
  bool Execute(QWidget* owner = nullptr);
};
