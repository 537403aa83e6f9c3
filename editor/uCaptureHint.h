// The hint shown when window or area picking starts on the frozen screen.
// So far it keeps its mode and answers at once; its window and the "Don't
// show this again" settings come with the hint itself.
#pragma once
#include "platform/vcl/Forms.h"

#include <cstdint>

class TCaptureHint : public TForm {
  Q_OBJECT
public:
  explicit TCaptureHint(QWidget* owner = nullptr);
  ~TCaptureHint() override;

  // 0 windows, 1 area.
  void setMode(uint8_t mode) { nMode = mode; }
  uint8_t mode() const { return nMode; }
  // Shows the hint modally (when not suppressed); always 1.
  int ShowModal();

private:
  uint8_t nMode = 0;
};
