// The magnifier: a small borderless window that shows the pixels around the
// mouse position of a page enlarged, with a crosshair on the pixel, the
// pixel's colour, its position and the size of the rectangle being dragged
// out. It keeps away from the mouse, the wheel changes the magnification and
// holding Ctrl hides it.
//
// The window reads the page through a narrow source and asks it for the
// working bitmap every time it draws, never keeping the bitmap: the page
// makes that bitmap anew after a crop and after undoing one. The page owns
// the window and, to show it, calls showFor() from its showMagnifier.
#pragma once
#include "platform/vcl/Forms.h"

#include <memory>

class TBitmap;
class TLabel;
class TPanel;
class TZoomPaintBox;

// What the magnifier reads of its page.
class TZoomSource {
public:
  virtual ~TZoomSource() = default;
  // The page's working bitmap as it is now (the picture with its annotations
  // as shown); null when the page has none.
  virtual TBitmap* zoomBitmap() = 0;
  // Whether the page shows the frozen screen for picking its capture area.
  virtual bool isPickingCaptureArea() = 0;
  // The page itself: the magnifier's parent window while it picks.
  virtual QWidget* zoomPage() = 0;
};

class TZoomWnd : public TForm {
  Q_OBJECT
public:
  // `source` (not owned) lives as long as the window: the page is both.
  TZoomWnd(QWidget* owner = nullptr, TZoomSource* source = nullptr);
  ~TZoomWnd() override;

  // The page's side: moves the window away from the mouse, hides it while
  // Ctrl is held, otherwise shows it in front (over the page while it picks,
  // with the editor window brought up too otherwise) and draws the pixel
  // (x, y) of the page's working bitmap with the size w x h.
  void showFor(int x, int y, int w, int h);
  // Draws the window for the pixel (x, y) of `source` and the size w x h.
  void showPixel(TBitmap* source, int x, int y, int w, int h);
  // Moves the window to the side of its area away from the cursor (screen
  // coordinates) once the cursor comes near it, or at once when forced.
  void keepAwayFromCursor(int x, int y, bool force);
  // A delta of 0 or more narrows the view by 2 pixels each way (down to
  // 1 x 1), a negative one widens it by 2.
  void changeZoom(int delta);
  // The wheel over the window or forwarded by the page: a new magnification,
  // drawn at once; nothing before the first showPixel. True: handled.
  bool FormMouseWheel(int wheelDelta);

  // The block of source pixels shown enlarged: odd-sized, 19 x 19 at first.
  TBitmap* zoomBitmap() const { return pZoomBmp.get(); }
  // (x, y, x + w, y + h) of the last showPixel.
  TRect rcArea;

  TPanel* pnlMain;
  TLabel* lblHelp;
  TLabel* lblHideHint;
  TLabel* lblWheelHint;
  TLabel* lblPixelInfo;
  TLabel* lblRed;
  TLabel* lblGreen;
  TLabel* lblBlue;
  TLabel* lblSummary;
  TLabel* lblBounds;
  TLabel* lblXY;
  TLabel* lblWH;
  TPanel* pnlScreen;
  TZoomPaintBox* pbScreen;

protected:
  void wheelEvent(QWheelEvent* event) override;

private:
  friend class TZoomPaintBox;
  void pbScreenPaint(QImage& target);

  TZoomSource* pSource;
  std::unique_ptr<TBitmap> pZoomBmp;
  bool bShown = false; // showPixel has run
};
