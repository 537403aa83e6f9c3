// The dialog in which the user decides whether a picture about to become a
// picture annotation gets a transparent colour, and which. The picture is
// shown on a checker pattern so the effect of the colour shows; the colour
// is picked from the picture or from the colour dialog.
//
// Colours here are TColor (0x00BBGGRR), as the swatch and the colour
// dialog hold them; the caller turns the result into pixel order itself.
#pragma once
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QImage>
#include <QSize>

class TBevel;
class TBitmap;
class TButton;
class TCheckBox;
class TImage;
class TPanel;
class TShape;

class TImageSettingsForm : public TForm {
  Q_OBJECT
public:
  explicit TImageSettingsForm(QWidget* owner = nullptr);
  ~TImageSettingsForm() override;

  // The preview's design size.
  static constexpr int kPreviewSize = 260;
  // A w x h picture fitted into the preview, aspect kept (64-bit products).
  static QSize fitPreview(int w, int h);
  // The checker pattern's size for a picture shown at `fitted`: the tile's
  // 16 pixels divided by the preview's scale, at least 1.
  static QSize patternSize(int w, int h, QSize fitted);

  // Prepares the dialog for a picture (the caller's, not owned; it must
  // have pixels): the box ticked when it has a colour, the swatch that
  // colour.
  void setImage(TBitmap* bitmap, bool hasColor, TColor color);
  void updateEnabled();
  // Paints the preview: the pattern, then the picture with or without its
  // transparent colour.
  void renderPreview(bool transparent, TColor color);

  // The result: whether the box is ticked, and the swatch colour.
  bool isTransparent() const;
  TColor swatchColor() const;
  // The preview picture (full picture size, shown stretched).
  const QImage& previewPicture() const { return imgPreviewPicture; }
  const QImage& pattern() const { return imgPattern; }

  void imgPreviewMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void clrTransparentColorMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void chkTransparentImageClick(TObject* Sender);

  TImage* imgPreview = nullptr;
  TBevel* Bevel1 = nullptr;
  TCheckBox* chkTransparentImage = nullptr;
  TShape* clrTransparentColor = nullptr;
  TPanel* Panel1 = nullptr;
  TButton* btnOk = nullptr;
  TButton* btnCancel = nullptr;
  TColorDialog cdExtended;

  TBitmap* pImage = nullptr; // the caller's

private:
  QImage imgTransBitmap;    // the 16 x 16 checker tile
  QImage imgPattern;        // the tile at preview scale
  QImage imgPreviewPicture; // what the preview shows
};
