// The print dialog: lays one rendered capture out on a printer page.
// FIXME: smallest form until the print dialog lands: it shows nothing and
// answers Cancel.
#pragma once
#include "platform/vcl/Forms.h"

#include <memory>

class TBitmap;

class TPrintWindow : public TForm {
  Q_OBJECT
public:
  // Takes the rendered page; with multiSelection it only stores the settings.
  TPrintWindow(QWidget* owner, std::unique_ptr<TBitmap> page, bool multiSelection);
  ~TPrintWindow() override;

private:
  std::unique_ptr<TBitmap> pPage;
  bool bMultiSelection;
};
