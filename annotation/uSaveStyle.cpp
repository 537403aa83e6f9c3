#include "annotation/uSaveStyle.h"

#include "annotation/uStylePicker.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/StdCtrls.h"

#include <QFont>

TSaveStyleForm::TSaveStyleForm(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("SaveStyleForm"));
  SetCaption(QStringLiteral("Save style"));
  SetBorderStyle(bsToolWindow);
  SetFormStyle(fsStayOnTop);
  SetPosition(poScreenCenter);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  setFixedSize(290, 107);
  // The desktop's face is wider than the design's: the text takes two lines.
  Label1 = makeControl<TLabel>(this, QStringLiteral("Label1"), 12, 6, 266, 28);
  Label1->SetAutoSize(false);
  Label1->SetWordWrap(true);
  Label1->SetCaption(QStringLiteral("Specify new style name or existing one (will be overwritten)"));
  cmbStyles = makeControl<TComboBox>(this, QStringLiteral("cmbStyles"), 12, 38, 266, 21);
  cmbStyles->SetStyle(csDropDown);
  Button1 = makeControl<TButton>(this, QStringLiteral("Button1"), 122, 72, 75, 25);
  Button1->SetCaption(QStringLiteral("OK"));
  Button1->SetDefault(true);
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  Button2 = makeControl<TButton>(this, QStringLiteral("Button2"), 203, 72, 75, 25);
  Button2->SetCaption(QStringLiteral("Cancel"));
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);
}

TSaveStyleForm::~TSaveStyleForm() = default;

void TSaveStyleForm::Button1Click(TObject*) {
  const QString name = cmbStyles->Text();
  // Only the exact reserved form is refused; the name is taken as typed.
  QString refusal;
  if (name == kNoStyleName)
    refusal = QStringLiteral("This style name is reserved and cannot be used for a new style.");
  else if (!isValidStyleName(name))
    refusal = invalidStyleNameMessage();
  if (refusal.isEmpty()) {
    SetModalResult(mrOk);
    return;
  }
  // The dialog stays up (hiding it would end its modal run) under the box.
  MessageBox(this, refusal, QStringLiteral("Error"), MB_ICONERROR | MB_TOPMOST);
  cmbStyles->SetText(QString());
  cmbStyles->setFocus();
}
