// The small dialog of the custom HTTP target's field list: the name and
// value of one POST field, for adding a row or editing the selected one.
// The upload dialog creates it for one showing and deletes it afterwards.
#pragma once
#include "platform/vcl/Forms.h"

class TButton;
class TEdit;
class TLabel;

class TPostFieldForm : public TForm {
  Q_OBJECT
public:
  explicit TPostFieldForm(QWidget* owner);

  TLabel* Label1 = nullptr;
  TEdit* edtFieldName = nullptr;
  TLabel* Label2 = nullptr;
  TEdit* edtFieldValue = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;

private:
  void FormShow(TObject* sender);
};
