// The JPEG quality asked for when a capture is saved file by file as JPEG.
// Kept in "\JPEGSettings" and stored only when closed with OK; skipped
// (answering OK with the stored quality) unless Shift is held once its
// "only when Shift is pressed" box is checked.
#pragma once
#include "base/uFormOptions.h"
#include "platform/vcl/Forms.h"

#include <memory>

class TButton;
class TCheckBox;
class TEdit;
class TLabel;
class TTrackBar;

class TJPEGSettings : public TForm {
  Q_OBJECT
public:
  explicit TJPEGSettings(QWidget* owner = nullptr);
  // Stores the controls when the dialog was closed with OK.
  ~TJPEGSettings() override;

  // The Shift rule, then the form's own modal run: 1 OK; 2 Cancel, Escape or
  // the close box. A skipped dialog answers 1 and keeps the modal result 0.
  int ShowModal();

  std::unique_ptr<TRegistryOptions> pRegistryOptions;

  TLabel* lblCompressionQ;
  TTrackBar* tbCompressionQ;
  TEdit* edtCompressionQ;
  TCheckBox* chkDontDisplay;
  TButton* Button2; // OK
  TButton* Button1; // Cancel

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void FormCreate();
  void FormDestroy();
};
