/*
 * Shows a magnified block of pixels around a point, with the colour of that pixel and the bounds
 * of an area as text. showFor places and shows the window, then showPixel copies the block into
 * pZoomBmp, draws the crosshair and fills the labels. The paint box calls back into pbScreenPaint,
 * which stretches that bitmap over the box. The wheel resizes the bitmap and runs showPixel again
 * with the area remembered in rcArea, so it has no effect until a first pixel has been shown.
 */
#include "editor/uZoomWnd.h"

#include "annotation/uGraphUtils.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/Gdi.h"
#include "platform/win32/VirtualKeys.h"

#include <QPainter>
#include <QWheelEvent>

namespace {

constexpr int kClientWidth = 268;
constexpr int kClientHeight = 233;
constexpr int kBoxSize = 136; // the paint box
// Odd, and changeZoom steps by 2, so the block keeps a true middle pixel: 19 has 9 on either side
// of it. In the 136-pixel box a source pixel starts out about 7 pixels wide.
constexpr int kInitialBlock = 19;
constexpr TColor kOutside = 0x808080; // RGB(128, 128, 128)
constexpr int kCrosshairAlpha = 100;

// Upper-case and padded with zeros to the given digits: 10 with 2 digits gives 0A.
QString hex(int value, int digits) { return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper(); }

// A label of one line (or, with `wrap`, as many as its width needs).
TLabel* label(QWidget* parent, const char* name, const QString& caption, int x, int y, int width, bool wrap = false) {
  auto* l = new TLabel(parent);
  l->SetName(QString::fromLatin1(name));
  l->SetAutoSize(false);
  l->SetWordWrap(wrap);
  l->SetCaption(caption);
  l->SetBounds(x, y, width, wrap ? l->heightForWidth(width) : l->fontMetrics().height() + 1);
  return l;
}

TLabel* heading(QWidget* parent, const char* name, const QString& caption, int x, int y, int width) {
  TLabel* h = label(parent, name, caption, x, y, width);
  QFont bold = h->font();
  bold.setBold(true);
  h->setFont(bold);
  h->setStyleSheet(QStringLiteral("color: #000080;"));
  // label() sized the row for the regular font; the bold one may need another height.
  h->SetBounds(x, y, width, QFontMetrics(bold).height() + 1);
  return h;
}

} // namespace

// The sunken box the block is stretched over.
class TZoomPaintBox final : public QWidget {
public:
  TZoomPaintBox(QWidget* parent, TZoomWnd* owner) : QWidget(parent), pOwner(owner) {
    setObjectName(QStringLiteral("pbScreen"));
  }

protected:
  void paintEvent(QPaintEvent*) override {
    // The block is stretched into an image first, because pbScreenPaint draws on a QImage; the
    // widget then gets the finished picture in one step.
    QImage target(width(), height(), QImage::Format_RGB32);
    target.fill(Qt::black);
    pOwner->pbScreenPaint(target);
    QPainter(this).drawImage(0, 0, target);
  }

private:
  TZoomWnd* pOwner;
};

TZoomWnd::TZoomWnd(QWidget* owner, TZoomSource* source) : TForm(owner), pSource(source) {
  setObjectName(QStringLiteral("ZoomWnd"));
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  // A tool window that never takes the focus from the page under the mouse.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(kClientWidth, kClientHeight);

  pnlMain = new TPanel(this);
  pnlMain->SetName(QStringLiteral("pnlMain"));
  pnlMain->SetBevelOuter(bvNone);
  pnlMain->setAutoFillBackground(true);
  QPalette pal = pnlMain->palette();
  pal.setColor(QPalette::Window, ol::vcl::toQColor(clInfoBk));
  pal.setColor(QPalette::WindowText, ol::vcl::toQColor(clInfoText));
  pnlMain->setPalette(pal);
  pnlMain->SetBounds(0, 0, kClientWidth, kClientHeight);

  // Tahoma 8 pt's size, in the desktop's face.
  QFont small = font();
  small.setPointSize(8);
  setFont(small);
  const int textWidth = kClientWidth - 12;
  lblHelp = label(pnlMain, "lblHelp", QStringLiteral("Use this window to perform more precise selection:"), 6, 4,
                  textWidth, true);
  lblHideHint = label(pnlMain, "lblHideHint", QStringLiteral("- hold CTRL to hide this window"), 6,
                      lblHelp->y() + lblHelp->height(), textWidth, true);
  lblWheelHint = label(pnlMain, "lblWheelHint", QStringLiteral("- a mouse wheel changes magnification factor"), 6,
                       lblHideHint->y() + lblHideHint->height(), textWidth, true);
  for (TLabel* l : {lblHideHint, lblWheelHint})
    l->setStyleSheet(QStringLiteral("color: #808080;"));

  auto* separator = new TBevel(pnlMain);
  separator->SetName(QStringLiteral("Bevel1"));
  separator->SetShape(bsTopLine);
  // The rows above wrap, so their heights depend on the font. Everything from here down is placed
  // relative to them rather than at fixed positions.
  const int lineY = lblWheelHint->y() + lblWheelHint->height() + 3;
  separator->SetBounds(4, lineY, kClientWidth - 8, 2);

  // The box sits at the right under the line; the readouts fill the column
  // beside it.
  pnlScreen = new TPanel(pnlMain);
  pnlScreen->SetName(QStringLiteral("pnlScreen"));
  pnlScreen->SetBevelOuter(bvLowered);
  pnlScreen->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pnlScreen->setLineWidth(2);
  // 140 is the 136-pixel paint box plus the 2-pixel frame on both sides, which is also why the box
  // sits at 2, 2 inside the panel.
  pnlScreen->SetBounds(kClientWidth - 140 - 4, lineY + 7, 140, 140);
  pbScreen = new TZoomPaintBox(pnlScreen, this);
  pbScreen->setGeometry(2, 2, kBoxSize, kBoxSize);

  // The panel starts at 268 - 140 - 4 = 124, so the column is 116 wide; from x = 6 it ends at 122,
  // just short of the panel.
  const int column = pnlScreen->x() - 8;
  int y = pnlScreen->y();
  // Moves y to the bottom of the label just made, plus a gap. The label is built with the old y
  // before this runs, so the calls must stay in top-to-bottom order.
  auto below = [&y](TLabel* l, int gap = 0) {
    y = l->y() + l->height() + gap;
    return l;
  };
  lblPixelInfo = below(heading(pnlMain, "lblPixelInfo", QStringLiteral("Pixel info"), 6, y, column), 2);
  lblRed = below(label(pnlMain, "lblRed", QString(), 6, y, column));
  lblGreen = below(label(pnlMain, "lblGreen", QString(), 6, y, column));
  lblBlue = below(label(pnlMain, "lblBlue", QString(), 6, y, column));
  lblSummary = below(label(pnlMain, "lblSummary", QString(), 6, y, column), 10);
  lblBounds = below(heading(pnlMain, "lblBounds", QStringLiteral("Bounds: "), 6, y, column), 2);
  lblXY = below(label(pnlMain, "lblXY", QString(), 6, y, column));
  lblWH = label(pnlMain, "lblWH", QString(), 6, y, column);

  pZoomBmp = std::make_unique<TBitmap>();
  pZoomBmp->SetSize(kInitialBlock, kInitialBlock);
}

TZoomWnd::~TZoomWnd() = default;

void TZoomWnd::showFor(int x, int y, int w, int h) {
  QPoint cursor;
  GetCursorPos(&cursor);
  keepAwayFromCursor(cursor.x(), cursor.y(), false);
  // The high bit means the key is down now. Leaving here keeps the window hidden, and the block
  // and readouts as they were, while CTRL is held.
  if (GetKeyState(VK_CONTROL) & 0x8000) {
    Hide();
    return;
  }
  const bool picking = pSource && pSource->isPickingCaptureArea();
  if (!isVisible()) {
    QWidget* parent = picking ? pSource->zoomPage() : nullptr;
    // Done while the window is hidden, since setParent hides a widget anyway. The flags are passed
    // again because setParent without them would turn the tool window into an embedded child.
    if (parentWidget() != parent) {
      // Over the page while it picks: its window keeps the magnifier above
      // the frozen screen.
      setParent(parent, windowFlags());
    }
    // The parent may just have changed, and with it the area to sit in, so the position is worked
    // out again even if the cursor is far away.
    keepAwayFromCursor(cursor.x(), cursor.y(), true);
    show();
    raise();
    if (!picking && _pMainEditor) {
      _pMainEditor->Show();
      _pMainEditor->raise();
    }
  }
  if (picking) raise();
  showPixel(pSource ? pSource->zoomBitmap() : nullptr, x, y, w, h);
}

void TZoomWnd::keepAwayFromCursor(int x, int y, bool force) {
  const TRect r(Left() - 10, Top() - 10, Left() + Width() + 10, Top() + Height() + 10);
  const bool outsideColumns = x <= r.Left || x >= r.Right;
  const bool outsideRows = y <= r.Top || y >= r.Bottom;
  // The window stays put just when the cursor is clear of it both across and down, with a 10-pixel
  // margin. At 20, 20 and 268 x 233 in size, a cursor at 500, 100 still counts as near, because
  // its row crosses the window.
  if (!force && outsideColumns && outsideRows) return;

  TRect area;
  if (QWidget* parent = parentWidget())
    area = Bounds(parent->x(), parent->y(), parent->width(), parent->height());
  else if (_pMainEditor)
    area = _pMainEditor->BoundsRect();
  else
    return;
  // Picks the corner opposite the cursor, 20 pixels in from the edges. In an area 1000 wide
  // starting at 0, a cursor at x = 600 puts the window at 20, and one at x = 300 puts it at 1000 -
  // 268 - 20 = 712.
  const int left = x > area.Width() / 2 ? area.Left + 20 : area.Left + area.Width() - Width() - 20;
  const int top = y > area.Height() / 2 ? area.Top + 20 : area.Top + area.Height() - Height() - 20;
  SetBounds(left, top, Width(), Height());
}

void TZoomWnd::showPixel(TBitmap* source, int x, int y, int w, int h) {
  bShown = true;
  // Kept so that a wheel turn can redraw the same place without a new mouse position.
  rcArea = TRect(x, y, x + w, y + h);
  // For a block of 19, bw / 2 is 9: the copy starts at x - 9, y - 9, and the examined pixel lands
  // at 9, 9, where the crosshair arms meet.
  const int bw = pZoomBmp->Width(), bh = pZoomBmp->Height();
  TCanvas* zoom = pZoomBmp->Canvas();
  zoom->Brush->SetColor(kOutside);
  zoom->FillRect(TRect(0, 0, bw, bh));
  // A plain copy clipped to the source: what lies outside it stays grey.
  if (source && source->Width() > 0 && source->Height() > 0)
    BitBlt(zoom->Handle(), 0, 0, bw, bh, source->Canvas()->Handle(), x - bw / 2, y - bh / 2, SRCCOPY);

  const int cx = bw / 2, cy = bh / 2;
  fillRectAlpha(zoom, kCrosshairAlpha, TRect(cx, 0, cx, cy), clBlack, false, clBlack);
  fillRectAlpha(zoom, kCrosshairAlpha, TRect(cx, cy, cx, bh - 1), clBlack, false, clBlack);
  fillRectAlpha(zoom, kCrosshairAlpha, TRect(0, cy, cx, cy), clBlack, false, clBlack);
  fillRectAlpha(zoom, kCrosshairAlpha, TRect(cx, cy, bw - 1, cy), clBlack, false, clBlack);
  // Paints at once through pbScreenPaint, so the block and its crosshair must be complete by now.
  pbScreen->repaint();

  // A pixel outside the picture reads as the system reads it there (an
  // invalid colour, all bits set).
  int red = 255, green = 255, blue = 255;
  if (source && x >= 0 && y >= 0 && x < source->Width() && y < source->Height()) {
    // Read from the source and not from the block, whose middle the crosshair may have darkened.
    const COLORREF c = static_cast<COLORREF>(source->Canvas()->Pixels(x, y));
    red = GetRValue(c);
    green = GetGValue(c);
    blue = GetBValue(c);
  }
  lblRed->SetCaption(QStringLiteral("Red:  %1, 0x%2").arg(red).arg(hex(red, 2)));
  lblGreen->SetCaption(QStringLiteral("Green:  %1, 0x%2").arg(green).arg(hex(green, 2)));
  lblBlue->SetCaption(QStringLiteral("Blue:  %1, 0x%2").arg(blue).arg(hex(blue, 2)));
  // Red goes in the high byte, so 255, 128, 0 reads FF8000; a COLORREF holds red in the low byte
  // instead.
  lblSummary->SetCaption(QStringLiteral("Sum:  0x") + hex(red * 65536 + green * 256 + blue, 6));
  lblXY->SetCaption(QStringLiteral("X , Y:  %1 , %2").arg(x).arg(y));
  lblWH->SetCaption(QStringLiteral("W x H:  %1 x %2").arg(w).arg(h));
  repaint();
}

void TZoomWnd::pbScreenPaint(QImage& target) {
  const int bw = pZoomBmp->Width(), bh = pZoomBmp->Height();
  // Sharp enlarged pixels while the block fits the box; smooth when it is
  // larger and shrinks.
  TCanvas canvas(&target);
  // With the 136-pixel box and odd block sizes, 135 is the last sharp one and 137 the first
  // smoothed.
  SetStretchBltMode(canvas.Handle(), bw <= target.width() && bh <= target.height() ? COLORONCOLOR : HALFTONE);
  StretchBlt(canvas.Handle(), 0, 0, target.width(), target.height(), pZoomBmp->Canvas()->Handle(), 0, 0, bw, bh,
             SRCCOPY);
}

void TZoomWnd::changeZoom(int delta) {
  int w = pZoomBmp->Width(), h = pZoomBmp->Height();
  // A smaller block fills the same box, so fewer pixels mean more magnification. From 19 the size
  // falls to 3 and then 1, where the test stops it before it reaches zero.
  if (delta >= 0) {
    if (w > 2) w -= 2;
    if (h > 2) h -= 2;
  } else {
    w += 2;
    h += 2;
  }
  // The caller has to run showPixel next, which fills the whole resized block again.
  pZoomBmp->SetSize(w, h);
}

bool TZoomWnd::FormMouseWheel(int wheelDelta) {
  if (!bShown) return true;
  changeZoom(wheelDelta);
  // The page's working bitmap as it is now: a bitmap shown earlier may have
  // been made anew since.
  showPixel(pSource ? pSource->zoomBitmap() : nullptr, rcArea.Left, rcArea.Top, rcArea.Width(), rcArea.Height());
  return true;
}

void TZoomWnd::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  // A purely sideways turn has no vertical delta. It must not reach changeZoom, which would take 0
  // as zooming in.
  if (delta == 0) return QWidget::wheelEvent(event);
  ol::vcl::runGuarded([&] { FormMouseWheel(delta); });
  event->accept();
}
