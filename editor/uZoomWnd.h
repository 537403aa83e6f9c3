// The magnifier: a small window showing the pixels around the mouse
// enlarged, with their colour, the position and the size being dragged out.
// So far it keeps what it was last asked to show; its window comes with the
// magnifier itself.
#pragma once
#include "platform/vcl/Forms.h"
#include "platform/vcl/Types.h"

class TBitmap;

class TZoomWnd : public TForm {
  Q_OBJECT
public:
  explicit TZoomWnd(QWidget* owner = nullptr);
  ~TZoomWnd() override;

  // Shows pixel (x, y) of the source and the size w x h.
  void showPixel(TBitmap* pSource, int x, int y, int w, int h);
  // Moves the window away from the cursor (screen coordinates); with
  // bForce, even when the cursor is not near it.
  void keepAwayFromCursor(int x, int y, bool bForce);
  // The wheel changes the magnification.
  void FormMouseWheel(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled);

  TBitmap* pSourceBmp = nullptr; // not owned
  TRect rcArea;
};
