// The standalone program's toolbar window. So far only what the program
// object calls on it; the window, its tray icon and commands come with the
// standalone program.
#pragma once
#include "platform/vcl/Forms.h"

class TMForm : public TForm {
  Q_OBJECT
public:
  explicit TMForm(QWidget* owner = nullptr);
  ~TMForm() override;

  // Registers the four global hot keys again from the options.
  void registerHotKeys();
};
