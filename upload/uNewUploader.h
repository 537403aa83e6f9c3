// The upload dialog: receives the editor pages to upload and runs the chosen
// target's upload.
// FIXME: smallest form until the upload dialog lands: it keeps the pages
// and uploads nothing.
#pragma once
#include "platform/vcl/Forms.h"

#include <vector>

class TEditForm;

class TUploadForm : public TForm {
  Q_OBJECT
public:
  explicit TUploadForm(QWidget* owner);
  ~TUploadForm() override;
  // A page to upload, in the order given.
  void addEditForm(TEditForm* page);

private:
  std::vector<TEditForm*> vPages;
};
