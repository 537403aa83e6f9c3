/*
 * Builds a small dialog with a label above an edit box and buttons below, wide enough for its
 * caption and prompt. InputQuery runs it modally and copies the edit's text out only on mrOk.
 */
#include "platform/vcl/InputQuery.h"

#include "platform/ui/Seams.h"
#include "platform/vcl/StdCtrls.h"

#include <algorithm>

TInputQueryForm::TInputQueryForm(const QString& caption, const QString& prompt, const QString& value, QWidget* owner)
    : TForm(owner) {
  setObjectName(QStringLiteral("InputQueryForm"));
  SetCaption(caption);
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  lblPrompt = makeLabel(this, QStringLiteral("lblPrompt"), prompt, 8, 8);
  edtValue = makeControl<TEdit>(this, QStringLiteral("edtValue"), 8, 26, 240, 21);
  edtValue->SetText(value);
  edtValue->selectAll();
  // Wide enough for a long caption or prompt, as VCL's sizes itself.
  const int width = std::max({256, lblPrompt->Width() + 16, fontMetrics().horizontalAdvance(caption) + 80});
  // With a short caption and prompt the form is 256 wide and the box keeps its 240; a wider form
  // stretches it, leaving 8 pixels on each side.
  edtValue->SetWidth(width - 16);
  makeOkCancelButtons(this, QStringLiteral("btnOK"), width - 8 - 156, 58);
  resize(width, 91);
}

bool InputQuery(const QString& caption, const QString& prompt, QString& value) {
  TInputQueryForm form(caption, prompt, value);
  if (form.ShowModal() != mrOk) return false;
  value = form.edtValue->Text();
  return true;
}
