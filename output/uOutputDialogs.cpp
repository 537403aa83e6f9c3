#include "output/uOutputDialogs.h"

#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/VirtualKeys.h"

#include <QKeyEvent>

#include <algorithm>

namespace ol::output {

bool skipsDialog(const TCheckBox* chkDontDisplay) {
  return chkDontDisplay->Checked() && (GetKeyState(VK_SHIFT) & 0x8000) == 0;
}

int readWholeNumber(const QString& text) { return StrToIntDef(text, 100); }

void linkTrackBar(TTrackBar* trackBar, TEdit* edit) {
  trackBar->OnChange = [trackBar, edit](TObject*) { edit->SetText(QString::number(trackBar->Position())); };
  edit->OnChange = [trackBar, edit](TObject*) {
    if (trackBar->hasFocus()) return;
    trackBar->SetPosition(std::clamp(readWholeNumber(edit->Text()), trackBar->Min(), trackBar->Max()));
  };
}

void setUpTrackBar(TTrackBar* trackBar, TEdit* edit, int min, int max, int position, bool ticksBothSides) {
  trackBar->SetMin(min);
  trackBar->SetMax(max);
  trackBar->setPageStep(1);
  trackBar->setTickInterval(10);
  trackBar->setTickPosition(ticksBothSides ? QSlider::TicksBothSides : QSlider::TicksBelow);
  trackBar->SetPosition(position);
  edit->SetText(QString::number(position));
  linkTrackBar(trackBar, edit);
}

bool cancelOnEscape(TForm* form, QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) return false;
  event->accept();
  form->SetModalResult(mrCancel);
  return true;
}

} // namespace ol::output
