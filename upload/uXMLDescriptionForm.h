// Help on the custom HTTP target's XML reply: which elements besides the
// link the upload reads, with an example. Shown modally from the upload
// dialog and deleted afterwards.
#pragma once
#include "platform/vcl/Forms.h"

class TButton;
class TMemo;

class TXMLFieldsInfo : public TForm {
  Q_OBJECT
public:
  explicit TXMLFieldsInfo(QWidget* owner);

  TMemo* Memo1 = nullptr;
  TButton* Button1 = nullptr;

private:
  void FormShow(TObject* sender);
};
