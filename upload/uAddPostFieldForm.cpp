/*
 * Builds a small modal dialog with two edits, entirely in its constructor. The typed name and
 * value stay in the two public edits, where the code that showed the dialog can read them once OK
 * or Cancel has ended the modal loop.
 */
#include "upload/uAddPostFieldForm.h"

#include "base/uVornikapOptions.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/StdCtrls.h"

TPostFieldForm::TPostFieldForm(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("PostFieldForm"));
  SetCaption(QStringLiteral("Add POST field..."));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  resize(340, 178);

  Label1 = makeLabel(this, QStringLiteral("Label1"), QStringLiteral("Field name:"), 16, 16);
  edtFieldName = makeControl<TEdit>(this, QStringLiteral("edtFieldName"), 16, 34, 308, 21);
  Label2 = makeLabel(this, QStringLiteral("Label2"), QStringLiteral("Field value:"), 16, 70);
  edtFieldValue = makeControl<TEdit>(this, QStringLiteral("edtFieldValue"), 16, 88, 308, 21);

  Button1 = makeControl<TButton>(this, QStringLiteral("Button1"), 168, 138, 75, 25);
  Button1->SetCaption(QStringLiteral("OK"));
  Button1->SetDefault(true);
  // OK has no click handler of its own, so an empty name or value reaches the caller like any
  // other text.
  Button1->SetModalResult(mrOk);
  Button2 = makeControl<TButton>(this, QStringLiteral("Button2"), 249, 138, 75, 25);
  Button2->SetCaption(QStringLiteral("Cancel"));
  Button2->SetModalResult(mrCancel);
  // Escape clicks it: the modal result becomes 2.
  Button2->SetCancel(true);

  OnShow = [this](TObject* s) { FormShow(s); };
}

void TPostFieldForm::FormShow(TObject*) { setWindowIcon(smallDialogIcon()); }

