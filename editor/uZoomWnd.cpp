#include "editor/uZoomWnd.h"

TZoomWnd::TZoomWnd(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("ZoomWnd"));
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  resize(268, 233);
}

TZoomWnd::~TZoomWnd() = default;

void TZoomWnd::showPixel(TBitmap* pSource, int x, int y, int w, int h) {
  pSourceBmp = pSource;
  rcArea = TRect(x, y, x + w, y + h);
}

void TZoomWnd::keepAwayFromCursor(int, int, bool) {}

void TZoomWnd::FormMouseWheel(TObject*, TShiftState, int, TPoint, bool& Handled) { Handled = pSourceBmp != nullptr; }
