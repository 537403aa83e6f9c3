// The program-wide colour palette. So far the form the program object makes
// at start-up and frees at shut-down; its colours and callbacks come with
// the palette itself.
#pragma once
#include "core/uDLLMain.h"
#include "platform/vcl/Forms.h"

class TPaletteForm : public TForm {
  Q_OBJECT
public:
  explicit TPaletteForm(QWidget* owner = nullptr);
  ~TPaletteForm() override;
};

OLX_EXPORT TPaletteForm* _PaletteForm;
