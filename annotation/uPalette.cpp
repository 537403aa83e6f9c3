/*
 * Builds the colour picture pixel by pixel from a table, then answers clicks by reading pixels
 * back from it, so the picture serves as both the display and the hit map. An unmarked copy is
 * kept for lookups, and each change of the current colour makes a fresh marked copy for painting.
 * A pick reaches the caller through the stored callback, either from a cell, from the colour
 * dialog or from notifyColor. Losing the activation starts a timer that drops the callback, and
 * popup cancels that timer.
 */
#include "annotation/uPalette.h"

#include "base/uAssert.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <vector>

extern "C" {
// Starts null, and the constructor does not set it: whoever creates the form must assign it.
__attribute__((visibility("default"))) TPaletteForm* _PaletteForm = nullptr;
}

namespace {

constexpr const char* kUnit = "uPalette";

// One row of cells: its first cell's left edge and top, its colours (RGB).
struct CellRow {
  int x, y;
  std::vector<QRgb> colours;
};

// Rows are 12 pixels apart but cells are 15 high, so neighbouring rows share three lines. Their
// left edges differ by 7, half a cell, and the tapering ends interlock: on the shared lines widths
// 11 and 3, 7 and 7, 3 and 11 each add up to 14, leaving no gap or overlap. Moving a row breaks
// this and may also move its cells off findCell's sample points.
const std::vector<CellRow>& cellRows() {
  static const std::vector<CellRow> rows = {
      {43, 1, {0x003366, 0x336699, 0x3366CC, 0x003399, 0x000099, 0x0000CC, 0x000066}},
      {36, 13, {0x006666, 0x006699, 0x0099CC, 0x0066CC, 0x0033CC, 0x0000FF, 0x3333FF, 0x333399}},
      {29, 25, {0x008080, 0x009999, 0x33CCCC, 0x00CCFF, 0x0099FF, 0x0066FF, 0x3366FF, 0x3333CC, 0x666699}},
      {22, 37, {0x339966, 0x00CC99, 0x00FFCC, 0x00FFFF, 0x33CCFF, 0x3399FF, 0x6699FF, 0x6666FF, 0x6600FF, 0x6600CC}},
      {15,
       49,
       {0x339933, 0x00CC66, 0x00FF99, 0x66FFCC, 0x66FFFF, 0x66CCFF, 0x99CCFF, 0x9999FF, 0x9966FF, 0x9933FF, 0x9900FF}},
      {8,
       61,
       {0x006600, 0x00CC00, 0x00FF00, 0x66FF99, 0x99FFCC, 0xCCFFFF, 0xCCECFF, 0xCCCCFF, 0xCC99FF, 0xCC66FF, 0xCC00FF,
        0x9900CC}},
      {1,
       73,
       {0x003300, 0x008000, 0x33CC33, 0x66FF66, 0x99FF99, 0xCCFFCC, 0xFEFEFE, 0xFFCCFF, 0xFF99FF, 0xFF66FF, 0xFF00FF,
        0xCC00CC, 0x660066}},
      {8,
       85,
       {0x336600, 0x009900, 0x66FF33, 0x99FF66, 0xCCFF99, 0xFFFFCC, 0xFFCCCC, 0xFF99CC, 0xFF66CC, 0xFF33CC, 0xCC0099,
        0x800080}},
      {15,
       97,
       {0x333300, 0x669900, 0x99FF33, 0xCCFF66, 0xFFFF99, 0xFFCC99, 0xFF9999, 0xFF6699, 0xFF3399, 0xCC3399, 0x990099}},
      {22, 109, {0x666633, 0x99CC00, 0xCCFF33, 0xFFFF66, 0xFFCC66, 0xFF9966, 0xFF7C80, 0xFF0066, 0xD60093, 0x993366}},
      {29, 121, {0x808000, 0xCCCC00, 0xFFFF00, 0xFFCC00, 0xFF9933, 0xFF6600, 0xFF5050, 0xCC0066, 0x660033}},
      {36, 133, {0x996633, 0xCC9900, 0xFF9900, 0xCC6600, 0xFF3300, 0xFF0000, 0xCC0000, 0x990033}},
      {43, 145, {0x663300, 0x996600, 0xCC3300, 0x993300, 0x990000, 0x800000, 0xA50021}},
      {36, 173, {0xF8F8F8, 0xDDDDDD, 0xB2B2B2, 0x808080, 0x5F5F5F, 0x333333, 0x1C1C1C, 0x080808}},
      {43, 185, {0xEAEAEA, 0xC0C0C0, 0x969696, 0x777777, 0x4D4D4D, 0x292929, 0x111111}},
  };
  return rows;
}

// A hexagon's rows, top to bottom. Widths 3, 7 and 11 cannot be centred
// exactly in an even width: the odd pixel goes to the right (the row starts
// at (width - w) / 2).
void drawHexagon(QImage& image, int left, int top, const std::vector<int>& widths, int width, QRgb colour) {
  for (size_t i = 0; i < widths.size(); ++i) {
    const int y = top + static_cast<int>(i);
    const int x0 = left + (width - widths[i]) / 2;
    for (int x = x0; x < x0 + widths[i]; ++x)
      if (image.rect().contains(x, y)) image.setPixel(x, y, 0xFF000000 | colour);
  }
}

const std::vector<int>& smallHexagon() {
  static const std::vector<int> rows = {3, 7, 11, 14, 14, 14, 14, 14, 14, 14, 14, 14, 11, 7, 3};
  return rows;
}

// The large hexagons beside the grey rows: the small one at twice its size,
// 28 wide and 31 high.
const std::vector<int>& largeHexagon() {
  static const std::vector<int> rows = [] {
    std::vector<int> out;
    for (int w : smallHexagon()) {
      out.push_back(2 * w);
      out.push_back(2 * w);
    }
    // Doubling 15 rows gives 30; one more full-width row in the middle makes 31 and keeps the
    // shape symmetrical.
    out.insert(out.begin() + 15, 28);
    return out;
  }();
  return rows;
}

// Fills the 4-connected area of the colour at `from` with `fill`.
void floodFill(QImage& image, QPoint from, QRgb fill) {
  if (!image.rect().contains(from)) return;
  const QRgb target = image.pixel(from);
  // Without this return, filled pixels would still match the target and the loop would never end.
  if (target == (0xFF000000 | fill)) return;
  std::vector<QPoint> stack{from};
  while (!stack.empty()) {
    const QPoint p = stack.back();
    stack.pop_back();
    // A point can be stacked by several neighbours; the test on popping discards those outside the
    // image or already filled.
    if (!image.rect().contains(p) || image.pixel(p) != target) continue;
    image.setPixel(p, 0xFF000000 | fill);
    stack.push_back(QPoint(p.x() - 1, p.y()));
    stack.push_back(QPoint(p.x() + 1, p.y()));
    stack.push_back(QPoint(p.x(), p.y() - 1));
    stack.push_back(QPoint(p.x(), p.y() + 1));
  }
}

// TColor keeps red in the low byte and QRgb keeps blue there, so colours must pass through these
// two when they cross between the form and the picture.
QRgb pixelOf(TColor color) { return ol::vcl::colorToQRgb(color); }
TColor colorOfPixel(QRgb rgb) { return ol::vcl::qRgbToColor(rgb); }

} // namespace

QImage TPaletteForm::makePalettePicture() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  // A near-black that no cell uses, so that the surround stays distinct from the black hexagon.
  // With pure black, the constructor's flood fill would run into that hexagon and erase it.
  image.fill(QColor(0x01, 0x01, 0x01));
  for (const CellRow& row : cellRows())
    for (size_t c = 0; c < row.colours.size(); ++c)
      drawHexagon(image, row.x + kCellWidth * static_cast<int>(c), row.y, smallHexagon(), kCellWidth, row.colours[c]);
  drawHexagon(image, 1, 169, largeHexagon(), 28, 0xFFFFFF);
  drawHexagon(image, 154, 169, largeHexagon(), 28, 0x000000);
  return image;
}

TPaletteForm::TPaletteForm(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("PaletteForm"));
  SetCaption(QStringLiteral("Select a Color"));
  SetBorderStyle(bsToolWindow);
  SetFormStyle(fsStayOnTop);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  // The picture is 184 wide: the client area is as wide, so the large black
  // hexagon's right tip shows.
  setFixedSize(kWidth, 243);

  pbPalette = makeControl<TPaintBox>(this, QStringLiteral("pbPalette"), 0, 0, kWidth, kHeight);
  pbPalette->OnPaint = [this](TObject* s) { pbPalettePaint(s); };
  pbPalette->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    imgPaletteMouseDown(s, b, sh, x, y);
  };
  Panel2 = makeControl<TPanel>(this, QStringLiteral("Panel2"), 0, 203, 185, 78);
  Panel2->SetBevelOuter(bvNone);
  btnMore = makeControl<TButton>(Panel2, QStringLiteral("btnMore"), 40, 10, 105, 25);
  btnMore->SetCaption(QStringLiteral("&More Colors..."));
  btnMore->OnClick = [this](TObject* s) { btnMoreClick(s); };
  btnMore->setFocusPolicy(Qt::NoFocus);
  // The panel starts at y 203, which is also the picture's last line; raising the picture keeps
  // that line visible.
  pbPalette->raise();

  tmrForget = new TTimer(this);
  tmrForget->SetEnabled(false);
  tmrForget->SetInterval(kForgetDelayMs);
  tmrForget->SetOnTimer([this](TObject* s) { tmrForgetTimer(s); });

  // FormCreate: the picture's surround becomes the background colour.
  pCallbackProc = nullptr;
  clrBackground = 0xEEEEEE;
  imgPalette = makePalettePicture();
  imgMarkMask = QImage(imgPalette.size(), QImage::Format_Grayscale8);
  // Must precede setColor, which copies this picture for display. The corner is surround because
  // the first row of cells starts at y 1.
  floodFill(imgPalette, QPoint(0, 0), pixelOf(clrBackground));
  setColor(0xFFFFFF);
}

TPaletteForm::~TPaletteForm() = default;

// Changes only the form's own state and picture; no callback is called.
void TPaletteForm::setColor(TColor color) {
  clrCurrent = color;
  drawMarker();
  pbPalette->Invalidate();
}

void TPaletteForm::drawMarker() {
  imgPaletteBmp = imgPalette.copy();
  // The surround would match at the first sample point, (5, 4), and be outlined as if it were a
  // cell.
  if (clrCurrent == clrBackground) return;
  const QPoint cell = findCell(clrCurrent);
  if (cell.x() < 0) return;
  // Two passes give a grey ring with a white one just inside it, since the second pass sees the
  // grey as a foreign colour. The mask is reset between them because the first leaves the cell
  // marked as visited. On the white hexagon only the grey ring shows, on the 0x808080 cell only
  // the white one.
  imgMarkMask.fill(255);
  markCell(cell, 0x808080);
  imgMarkMask.fill(255);
  markCell(cell, 0xFFFFFF);
}

QPoint TPaletteForm::findCell(TColor color) const {
  const QRgb wanted = 0xFF000000 | pixelOf(color);
  for (int r = 0; r < imgPalette.height() / kRowStep; ++r)
    for (int c = 0; c < imgPalette.width() / kCellWidth; ++c) {
      // Falls on a full-width line of the cells, in rows of either offset: in the top row x 47
      // lies 4 pixels into the cell at 43, in the next x 47 lies 11 pixels into the cell at 36.
      // The point is never on a cell's edge, so marking can start from it.
      const QPoint p(kCellWidth * c + 5, kRowStep * r + 4);
      if (imgPalette.pixel(p) == wanted) return p;
    }
  return QPoint(-1, -1);
}

// Walks the current colour's area from p: each point with a neighbour of
// any other colour (the mark colour aside) takes the mark. An explicit
// stack stands in for recursion; the marked points do not depend on the
// order of the walk.
void TPaletteForm::markCell(QPoint start, QRgb mark) {
  const QRgb current = 0xFF000000 | pixelOf(clrCurrent);
  mark |= 0xFF000000;
  const QRect bounds = imgPaletteBmp.rect();
  auto colourAt = [&](QPoint q) -> QRgb { return bounds.contains(q) ? imgPaletteBmp.pixel(q) : 0; };
  std::vector<QPoint> stack{start};
  imgMarkMask.setPixel(start, 0);
  while (!stack.empty()) {
    const QPoint p = stack.back();
    stack.pop_back();
    const QPoint around[4] = {{p.x() - 1, p.y()}, {p.x() + 1, p.y()}, {p.x(), p.y() - 1}, {p.x(), p.y() + 1}};
    QRgb seen[4];
    bool edge = false;
    for (int i = 0; i < 4; ++i) {
      seen[i] = colourAt(around[i]);
      // Pixels already marked in this pass do not count as foreign; otherwise each would turn its
      // inner neighbour into an edge and the mark would spread across the cell.
      if (!bounds.contains(around[i]) || (seen[i] != current && seen[i] != mark)) edge = true;
    }
    if (edge) imgPaletteBmp.setPixel(p, mark);
    for (int i = 3; i >= 0; --i) {
      const QPoint& q = around[i];
      if (bounds.contains(q) && seen[i] == current && qGray(imgMarkMask.pixel(q)) != 0) {
        // Marked when stacked, not when popped, so no point is stacked twice.
        imgMarkMask.setPixel(q, 0);
        stack.push_back(q);
      }
    }
  }
}

void TPaletteForm::popup(int x, int y, int callerId, TPaletteCallback callback) {
  bPopping = true;
  // A forget still pending from an earlier loss of activation would otherwise drop the new
  // callback.
  tmrForget->SetEnabled(false);
  pCallbackProc = std::move(callback);
  OL_ASSERT(pCallbackProc != NULL, kUnit);
  nCallerId = callerId;
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  const auto fit = [&] {
    if (screen.isEmpty()) return;
    if (x + Width() > screen.width()) x = screen.width() - Width();
    if (y + Height() > screen.height()) y = screen.height() - Height();
  };
  fit();
  move(x, y);
  Show();
  // The window frame is known only once shown: fit again with it.
  fit();
  move(x, y);
  raise();
  activateWindow();
}

void TPaletteForm::notifyColor(TColor color) {
  OL_ASSERT(pCallbackProc != NULL, kUnit);
  // Taken out before the call, so a callback that pops the palette up again keeps the new callback
  // it registers.
  TPaletteCallback callback = std::move(pCallbackProc);
  pCallbackProc = nullptr;
  callback(nCallerId, color);
}

// Visibility matters because picking a cell hides the palette but leaves the callback stored.
bool TPaletteForm::isPickPending() const { return isVisible() && static_cast<bool>(pCallbackProc); }

void TPaletteForm::pbPalettePaint(TObject*) {
  if (QImage* surface = pbPalette->Canvas()->Surface()) {
    QPainter p(surface);
    // Drawn unscaled at the origin, so mouse positions in the control are picture pixels, as
    // imgPaletteMouseDown assumes.
    p.drawImage(0, 0, imgPaletteBmp);
  }
}

void TPaletteForm::imgPaletteMouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
  if (Button != mbLeft || !imgPalette.rect().contains(X, Y)) return;
  // From the picture without the mark: a click on the outline picks the cell.
  const TColor color = colorOfPixel(imgPalette.pixel(X, Y));
  if (color == clrBackground) return;
  // Set before the callback runs, so that currentColor already gives the new colour there.
  clrCurrent = color;
  if (pCallbackProc) pCallbackProc(nCallerId, color);
  Hide();
  drawMarker();
  pbPalette->Invalidate();
}

void TPaletteForm::btnMoreClick(TObject*) {
  TColorDialog dialog;
  dialog.Color = clrCurrent;
  if (!dialog.Execute(this)) return;
  // A colour that no cell has is kept as the current one, but the picture then shows no outline.
  setColor(dialog.Color);
  if (pCallbackProc) pCallbackProc(nCallerId, dialog.Color);
  Hide();
}

void TPaletteForm::FormDeactivate(TObject*) {
  // Cleared before events are processed, so that finding it true afterwards means popup ran in
  // between and the palette must stay.
  bPopping = false;
  // A click that took the activation away is delivered now, while the
  // callback still waits for it; what a click in turn pops up stays.
  QCoreApplication::processEvents();
  if (bPopping) return;
  // Off and on again restarts the full delay if it was already running.
  tmrForget->SetEnabled(false);
  tmrForget->SetEnabled(true);
}

void TPaletteForm::tmrForgetTimer(TObject*) {
  // Makes the timer fire once per loss of activation.
  tmrForget->SetEnabled(false);
  if (bPopping) return;
  pCallbackProc = nullptr;
  Hide();
}

bool TPaletteForm::event(QEvent* e) {
  if (e->type() == QEvent::WindowDeactivate) ol::vcl::runGuarded([this] { FormDeactivate(this); });
  return TForm::event(e);
}

// Escape closes without calling the callback, so the caller gets no colour.
void TPaletteForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    Close();
    return;
  }
  TForm::keyPressEvent(e);
}
