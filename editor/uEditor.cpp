#include "editor/uEditor.h"

#include "editor/uCaptureHint.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/Buttons.h"

TEditForm::TEditForm(QWidget* owner) : TForm(owner) { setObjectName(QStringLiteral("EditForm")); }

TEditForm::~TEditForm() = default;

void TEditForm::resetEditingState() {
  if (!bCaptureMode) return;
  TCaptureHint hint;
  const bool windows = _pMainEditor && _pMainEditor->btnWndSelector && _pMainEditor->btnWndSelector->Down();
  hint.setMode(windows ? 0 : 1);
  hint.ShowModal();
}

bool TEditForm::isPenMode() const {
  return _pMainEditor && _pMainEditor->btnTextPen && _pMainEditor->btnTextPen->Down();
}
