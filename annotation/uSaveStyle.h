// The small modal dialog that asks for the name under which a style is
// saved: an editable list of the existing styles (an existing name is
// overwritten). The reserved "Set style..." and names the settings file
// cannot hold are refused while the dialog stays open.
#pragma once
#include "platform/vcl/Forms.h"

class TButton;
class TComboBox;
class TLabel;

class TSaveStyleForm : public TForm {
  Q_OBJECT
public:
  explicit TSaveStyleForm(QWidget* owner = nullptr);
  ~TSaveStyleForm() override;

  void Button1Click(TObject* Sender);

  TLabel* Label1 = nullptr;
  TComboBox* cmbStyles = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
};
