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

  // The colour the user starts from.
  void setColor(TColor color) { clrCurrent = color; }
  TColor getColor() const { return clrCurrent; }
  // Shows the palette with its top-left corner at the screen point (x, y),
  // remembering the caller id and the callback, which must be given.
  void popup(int x, int y, int callerId, TPaletteCallback callback);

  TPaletteCallback pCallbackProc;
  int nCallerId = 0;
  TColor clrCurrent = clWhite;
};

OLX_EXPORT TPaletteForm* _PaletteForm;
