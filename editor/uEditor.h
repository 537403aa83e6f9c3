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
};
