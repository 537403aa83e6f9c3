// VCL's save-file dialog as a component: its settings, Execute through the
// UI seam (a real Qt dialog in the program, the test's script otherwise),
// and the chosen name and filter entry afterwards.
#pragma once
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
