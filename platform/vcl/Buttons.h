// VCL's speed button: a flat tool button that can stay down. Buttons of one
// parent with the same non-zero GroupIndex exclude each other; with
// AllowAllUp a click on the down button of a group raises it.
#pragma once
#include "platform/vcl/Controls.h"

#include <QToolButton>

class TSpeedButton : public QToolButton, public TControl {
  Q_OBJECT
public:
  explicit TSpeedButton(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void SetCaption(const QString& caption) { setText(caption); }
  bool Down() const { return bDown; }
  // Sets the state without a click event; the down button of a group stays
  // down unless AllowAllUp.
  void SetDown(bool on);
  int GroupIndex() const { return nGroupIndex; }
  void SetGroupIndex(int index);
  bool AllowAllUp() const { return bAllowAllUp; }
  void SetAllowAllUp(bool on) { bAllowAllUp = on; }
  bool Flat() const { return autoRaise(); }
  void SetFlat(bool on) { setAutoRaise(on); }
  // As the user's click.
  void Click();
  TNotifyEvent OnClick;

private:
  void clickState();
  bool bDown = false;
  int nGroupIndex = 0;
  bool bAllowAllUp = false;
};
