// The hint that explains window picking (mode 0) or area picking (mode 1)
// when a page starts picking on the frozen screen. It stays above that
// screen, and each mode can be switched off for good with its "Don't show
// this again" box, which is kept in the settings.
#pragma once
#include "platform/vcl/Forms.h"

#include <cstdint>

class TButton;
class TCheckBox;
class TImage;
class TLabel;

class TCaptureHint : public TForm {
  Q_OBJECT
public:
  // A top-level window whatever `owner` is: it must stack above the frozen
  // screen, not with a window of its own program.
  explicit TCaptureHint(QWidget* owner = nullptr);

  // 0 windows, 1 area: the picture, caption and text of that mode; any other
  // value is only stored.
  void setMode(uint8_t mode);
  uint8_t mode() const { return nMode; }
  // Shows the hint when its mode's setting asks for it and stores the box's
  // answer when the hint is closed with OK. Always 1.
  int ShowModal();

  TImage* imgCapturingWindows;
  TImage* imgCapturingArea;
  TImage* Image1;
  TImage* Image2;
  TLabel* lblCapturing;
  TCheckBox* chkDontShowAgain;
  TButton* Button1;

private:
  void FormShow();
  uint8_t nMode = 0;
};
