// VCL's one-line text prompt. It runs through the UI seam's modal call, so a
// test's script answers it: the prompt is a form of class "TInputQueryForm"
// whose edit box "edtValue" the script may fill.
#pragma once
#include "platform/vcl/Forms.h"

#include <QString>

class TEdit;
class TLabel;

class TInputQueryForm : public TForm {
  Q_OBJECT
public:
  TInputQueryForm(const QString& caption, const QString& prompt, const QString& value, QWidget* owner = nullptr);
  TLabel* lblPrompt;
  TEdit* edtValue;
};

// Shows the prompt with `value` pre-filled; true with the typed text in
// `value` after OK, false (value unchanged) after Cancel, Escape or the
// close box.
bool InputQuery(const QString& caption, const QString& prompt, QString& value);
