// The program-wide colour palette. So far the form the program object makes
// at start-up and frees at shut-down; its colours and callbacks come with
// the palette itself.
#pragma once
#include "core/uDLLMain.h"
#include "platform/vcl/Forms.h"

#include <functional>

// Delivers a picked colour to the one caller that opened the palette.
using TPaletteCallback = std::function<void(int nCallerId, TColor color)>;

class TPaletteForm : public TForm {
  Q_OBJECT
public:
  explicit TPaletteForm(QWidget* owner = nullptr);
  ~TPaletteForm() override;

  // A colour picked outside the palette (the page's canvas) for the waiting
  // caller, whose callback is then forgotten; one must wait.
  void notifyColor(TColor color);

  TPaletteCallback pCallbackProc;
  int nCallerId = 0;
};

OLX_EXPORT TPaletteForm* _PaletteForm;
