// The welcome of the standalone program: told once that the program now
// runs in the tray and which keys start an annotation. Whether it is still
// to come is the option "cmbShowWelcomeMessage" (0 show, 1 shown), which
// only OK, Enter or the Continue link set; Escape does nothing, and closing
// it any other way brings it again at the next start. Frameless: dragging
// its pictures, heading or message moves it.
#pragma once
#include "platform/vcl/Forms.h"

#include <vector>

class TButton;
class TImage;
class TLabel;
class TPanel;

class TWelcomeDlg : public TForm {
  Q_OBJECT
public:
  explicit TWelcomeDlg(QWidget* owner = nullptr);

  // Shows the dialog modally only while the option is 0 (text that is no
  // number counts as 0); OK stores "1" and sets the options form's combo box
  // to "Don't Display". Returns 1 in every case.
  int ShowModal();

  void lblContinueClick(TObject* sender);
  // Lets the window follow the mouse (no frame to drag it by).
  void moveWindow();

  TPanel* pnlMain;
  TImage* imgBanner;
  TImage* imgTray;
  TLabel* lblHeading;
  // Set by the caller; a fixed area in which the text wraps.
  TLabel* lblMessage;
  TLabel* lblContinue;
  // Lies under the panel, so that Enter closes the dialog like Continue.
  TButton* btnOK;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::vector<QWidget*> vDragHandles;
};
