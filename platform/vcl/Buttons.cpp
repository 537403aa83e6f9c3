#include "platform/vcl/Buttons.h"

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent), TControl(this) {
  resize(23, 22);
  setAutoRaise(true);
  connect(this, &QToolButton::clicked, this, [this] {
    clickState();
    fireFromUser(OnClick);
  });
}

void TSpeedButton::SetGroupIndex(int index) {
  nGroupIndex = index;
  setCheckable(index != 0);
  setChecked(bDown);
}

void TSpeedButton::SetDown(bool on) {
  if (nGroupIndex == 0) on = false; // only grouped buttons stay down
  // As in VCL, the down button of a group comes up only when the group
  // allows all up (another button going down raises it all the same).
  if (bDown && !on && !bAllowAllUp) on = true;
  bDown = on;
  setChecked(on);
  if (!on || !parentWidget()) return;
  for (QObject* o : parentWidget()->children()) {
    auto* other = qobject_cast<TSpeedButton*>(o);
    if (other && other != this && other->nGroupIndex == nGroupIndex && other->bDown) {
      other->bDown = false;
      other->setChecked(false);
    }
  }
}

void TSpeedButton::clickState() {
  if (nGroupIndex == 0) return;
  // Qt toggled the check state already; the group rules decide.
  if (bDown)
    SetDown(!bAllowAllUp);
  else
    SetDown(true);
}

void TSpeedButton::Click() {
  clickState();
  fire(OnClick);
}
