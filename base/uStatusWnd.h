// The one "Please wait" window: a text, a progress bar and a small
// animation whose timer keeps the user interface responsive while a long
// operation holds the thread.
#pragma once
#include "base/uExport.h"
#include "platform/vcl/Forms.h"

#include <QImage>
#include <vector>

class TImage;
class TLabel;
class TPanel;
class TProgressBar;
class TTimer;

class TStatusForm : public TForm {
  Q_OBJECT
public:
  explicit TStatusForm(QWidget* owner = nullptr);

  // Draws the frame of the counter (frames run 0, 1, 2, 1, 0, ...) and
  // advances the counter.
  void drawFrame();

  TPanel* pnlMain;
  TImage* imgDancer;
  TLabel* lblStatusMsg;
  TProgressBar* pbProgress;
  TTimer* tmrDanceTimer;
  // The animation's frames, 16 x 16.
  std::vector<QImage> ilstDancersList;
  int nFrame = 0;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void onDanceTimer();
};

// The program's progress window, made and freed by the program object.
OLX_EXPORT TStatusForm* _pStatusForm;
