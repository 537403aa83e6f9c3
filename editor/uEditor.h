// The editor page: one capture, its picture, annotations and history.
// For now the page is only a form the editor window can own; the page's
// picture, annotations and tools come with the editor.
#pragma once
#include "platform/vcl/Forms.h"

class TEditForm : public TForm {
  Q_OBJECT
public:
  explicit TEditForm(QWidget* owner = nullptr);
  ~TEditForm() override;

  // The page shows the frozen screen for picking its capture area.
  bool bCaptureMode = false;
  // Ends the operation in progress; a page that picks shows the capture
  // hint (windows while the window tool is down, else the area).
  // FIXME: smallest form until the page lands: only the hint.
  void resetEditingState();
  // The pen tool is the current tool.
  bool isPenMode() const;
};
