// The program-wide colour palette: a honeycomb of colour cells drawn at run
// time from the colour table, the current colour's cell outlined, a "More
// Colors" button for any other colour. The caller that pops it up gets the
// picked colour through its callback.
//
// While the palette is up, a click on a page's canvas picks the canvas
// colour instead (the page asks isPickPending and calls notifyColor). The
// window system does not promise whether the palette hears of losing the
// activation before or after that click, so losing it only forgets the
// callback and hides the palette a moment later (kForgetDelayMs): a click
// that took the activation away still finds the palette waiting for it.
#pragma once
#include "base/uExport.h"
#include "platform/vcl/Forms.h"

#include <QImage>
#include <QPoint>
#include <functional>

class TButton;
class TPaintBox;
class TPanel;
class TTimer;

// Delivers a picked colour (0x00BBGGRR) to the one caller that opened the
// palette.
using TPaletteCallback = std::function<void(int nCallerId, TColor color)>;

class TPaletteForm : public TForm {
  Q_OBJECT
public:
  explicit TPaletteForm(QWidget* owner = nullptr);
  ~TPaletteForm() override;

  // The picture's size and the grid findCell samples.
  static constexpr int kWidth = 184;
  static constexpr int kHeight = 204;
  static constexpr int kCellWidth = 14;
  static constexpr int kRowStep = 12;
  // How long after losing the activation the palette keeps waiting.
  static constexpr int kForgetDelayMs = 200;

  // The palette picture without any mark: the cells on the background.
  static QImage makePalettePicture();

  // The colour the user starts from; its cell gets the outline.
  void setColor(TColor color);
  TColor currentColor() const { return clrCurrent; }
  TColor getColor() const { return clrCurrent; }
  // Shows the palette with its top-left corner at the screen point, kept on
  // the screen, and remembers the callback (which must be given).
  void popup(int x, int y, int callerId, TPaletteCallback callback);
  // A colour picked outside the palette (the page's canvas) for the waiting
  // caller, whose callback is then forgotten; one must wait.
  void notifyColor(TColor color);
  // A click outside the palette picks a colour for a waiting caller now.
  bool isPickPending() const;

  // The cell whose sample point has the colour: its sample point, or
  // (-1, -1).
  QPoint findCell(TColor color) const;
  // The picture as shown: with the current colour's outline.
  const QImage& shownPicture() const { return imgPaletteBmp; }

  // Handlers.
  void pbPalettePaint(TObject* Sender);
  void imgPaletteMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void btnMoreClick(TObject* Sender);
  void FormDeactivate(TObject* Sender);

  bool bPopping = false;
  TColor clrCurrent = 0xFFFFFF;
  TColor clrBackground = 0xEEEEEE;
  TPaletteCallback pCallbackProc;
  int nCallerId = 0;

  TPaintBox* pbPalette = nullptr;
  TPanel* Panel2 = nullptr;
  TButton* btnMore = nullptr;

protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

private:
  void drawMarker();
  void markCell(QPoint p, QRgb mark);
  void tmrForgetTimer(TObject* Sender);

  QImage imgPalette;    // the picture, its surround filled with the background
  QImage imgPaletteBmp; // working copy with the mark
  QImage imgMarkMask;   // visited mask of a marking pass (0: visited)
  TTimer* tmrForget = nullptr;
};

OLX_EXPORT TPaletteForm* _PaletteForm;
