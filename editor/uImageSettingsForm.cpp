/*
 * Lets the user decide whether one colour of a picture counts as transparent, and which one, with
 * a preview over a chequered pattern. setImage supplies the bitmap, sizes the preview to it and
 * draws it for the first time. After that a click on the preview, the colour dialog and the check
 * box all end in renderPreview, which stores the colour and draws again. The choice lives in the
 * controls themselves, the box's tick and the swatch's brush, and is read back through
 * isTransparent and swatchColor. The caller's bitmap is used directly: its transparency settings
 * change with each drawing, and it must stay alive as long as the form may draw.
 */
#include "editor/uImageSettingsForm.h"

#include "base/uProgramServices.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cstdint>

namespace {
// Squares of 8 pixels: (0, 0) is white, (8, 0) grey and (8, 8) white again, so the tile repeats
// without a seam.
QImage checkerTile() {
  QImage tile(16, 16, QImage::Format_RGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      tile.setPixel(x, y, ((x / 8) + (y / 8)) % 2 ? qRgb(0xCC, 0xCC, 0xCC) : qRgb(0xFF, 0xFF, 0xFF));
  return tile;
}
} // namespace

TImageSettingsForm::TImageSettingsForm(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("ImageSettingsForm"));
  SetCaption(QStringLiteral("Specify Image settings"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  setFixedSize(368, 387);

  Bevel1 = makeControl<TBevel>(this, QStringLiteral("Bevel1"), 32, 15, kPreviewSize + 3, kPreviewSize + 3);
  imgPreview = makeControl<TImage>(this, QStringLiteral("imgPreview"), 33, 16, kPreviewSize, kPreviewSize);
  // The picture is kept at the bitmap's own size and the control at the fitted size, so the
  // control has to scale it.
  imgPreview->SetStretch(true);
  imgPreview->setCursor(Screen->Cursors(ol::registeredCursor(&TRegisteredCursors::crSelectColor, 8)));
  imgPreview->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    imgPreviewMouseDown(s, b, sh, x, y);
  };
  // Two lines: the desktop's face is wider than the design's.
  chkTransparentImage = makeControl<TCheckBox>(this, QStringLiteral("chkTransparentImage"), 16, 312, 270, 32);
  chkTransparentImage->SetWordWrap(true);
  chkTransparentImage->SetCaption(QStringLiteral("Transparent Color, specify it or click the image above"));
  chkTransparentImage->OnClick = [this](TObject* s) { chkTransparentImageClick(s); };
  clrTransparentColor = makeControl<TShape>(this, QStringLiteral("clrTransparentColor"), 293, 308, 59, 25);
  clrTransparentColor->setCursor(Qt::PointingHandCursor);
  clrTransparentColor->SetHint(QStringLiteral("Show Palette..."));
  clrTransparentColor->setToolTip(QStringLiteral("Show Palette..."));
  clrTransparentColor->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    clrTransparentColorMouseDown(s, b, sh, x, y);
  };
  Panel1 = makeControl<TPanel>(this, QStringLiteral("Panel1"), 0, 387 - 41, 368, 41);
  Panel1->SetBevelOuter(bvNone);
  auto [ok, cancel] = makeOkCancelButtons(Panel1, QStringLiteral("btnOk"), 368 - 2 * 75 - 6 - 12, 8);
  btnOk = ok;
  btnCancel = cancel;
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  // FormCreate: the pattern belongs to the form.
  imgTransBitmap = checkerTile();
  imgPattern = imgTransBitmap;
}

TImageSettingsForm::~TImageSettingsForm() = default;

// Keeps the proportions and lets the longer side fill the box: 600 by 200 gets the full width and
// a third of the height. Without a picture the whole box is returned. The division rounds down, so
// the short side of a very thin picture can become 0.
QSize TImageSettingsForm::fitPreview(int w, int h) {
  const int64_t W = kPreviewSize, H = kPreviewSize;
  int64_t fw = W, fh = H;
  if (w > 0 && h > 0) {
    if (w <= h) {
      fh = H;
      fw = int64_t(w) * H / h;
      if (fw > W) {
        fw = W;
        fh = int64_t(h) * W / w;
      }
    } else {
      fw = W;
      fh = int64_t(h) * W / w;
      if (fh > H) {
        fh = H;
        fw = int64_t(w) * H / h;
      }
    }
  }
  return QSize(static_cast<int>(fw), static_cast<int>(fh));
}

// Gives the pattern's size in bitmap pixels such that it appears about 16 pixels wide after
// stretching. At half size the scale is 0.5 and the pattern becomes 32.
QSize TImageSettingsForm::patternSize(int w, int h, QSize fitted) {
  if (w <= 0 || h <= 0) return QSize(16, 16);
  // The scale is taken from the side that fills the box, since the other one was rounded and may
  // even be 0, which would make the division below fail.
  const float scale = fitted.width() != kPreviewSize ? float(fitted.height()) / float(h)
                                                     : float(fitted.width()) / float(w);
  // A picture enlarged more than 16 times would give an empty pattern, and
  // the preview would show nothing where the picture is transparent.
  const int pw = std::max(1, static_cast<int>(16.0f / scale));
  const int ph = std::max(1, static_cast<int>(16.0f / scale));
  return QSize(pw, ph);
}

void TImageSettingsForm::setImage(TBitmap* bitmap, bool hasColor, TColor color) {
  pImage = bitmap;
  // Without a colour the swatch keeps the one it had.
  if (hasColor) clrTransparentColor->SetBrushColor(color);
  chkTransparentImage->SetChecked(hasColor);
  updateEnabled();
  const int w = bitmap ? bitmap->Width() : 0, h = bitmap ? bitmap->Height() : 0;
  const QSize fitted = fitPreview(w, h);
  imgPattern = imgTransBitmap.scaled(patternSize(w, h, fitted));
  // Centred across the form, and vertically in the space above the check box.
  const int left = (width() - fitted.width()) / 2;
  const int top = (chkTransparentImage->Top() - fitted.height()) / 2;
  imgPreview->SetBounds(left, top, fitted.width(), fitted.height());
  Bevel1->SetBounds(left - 1, top - 1, fitted.width() + 3, fitted.height() + 3);
  // At the bitmap's own size, so that a click can be traced to a single pixel. Without a bitmap it
  // is 1 by 1 and shows only the pattern.
  imgPreviewPicture = QImage(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
  renderPreview(chkTransparentImage->Checked(), clrTransparentColor->BrushColor());
}

void TImageSettingsForm::updateEnabled() {
  const bool on = chkTransparentImage->Checked();
  clrTransparentColor->SetEnabled(on);
  imgPreview->SetEnabled(on);
}

void TImageSettingsForm::renderPreview(bool transparent, TColor color) {
  clrTransparentColor->SetBrushColor(color);
  if (imgPreviewPicture.isNull()) return; // no picture yet
  {
    // The pattern covers the whole picture each time, or the last drawing would show through where
    // pixels are now transparent. The block ends this painter before the canvas opens the same
    // image, as QImage takes one painter at a time.
    QPainter p(&imgPreviewPicture);
    p.setBrushOrigin(0, 0);
    p.fillRect(imgPreviewPicture.rect(), QBrush(imgPattern));
  }
  if (pImage) {
    pImage->SetTransparent(transparent);
    // With tmFixed the colour set below is the transparent one, rather than one taken from the
    // bitmap.
    pImage->SetTransparentMode(tmFixed);
    pImage->SetTransparentColor(color);
  }
  if (pImage) {
    TCanvas canvas(&imgPreviewPicture);
    canvas.Draw(0, 0, pImage);
  }
  imgPreview->SetImage(imgPreviewPicture);
}

bool TImageSettingsForm::isTransparent() const { return chkTransparentImage->Checked(); }

TColor TImageSettingsForm::swatchColor() const { return clrTransparentColor->BrushColor(); }

void TImageSettingsForm::imgPreviewMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
  // The preview takes clicks only while the box is ticked.
  if (!chkTransparentImage->Checked() || imgPreview->Width() <= 0 || imgPreview->Height() <= 0) return;
  // Converts from the stretched control to the picture: with 600 pixels shown across 300, a click
  // at 100 reads column 200. The 64-bit product cannot overflow.
  const int x = static_cast<int>(int64_t(imgPreviewPicture.width()) * X / imgPreview->Width());
  const int y = static_cast<int>(int64_t(imgPreviewPicture.height()) * Y / imgPreview->Height());
  if (!imgPreviewPicture.rect().contains(x, y)) return;
  renderPreview(true, ol::vcl::qRgbToColor(imgPreviewPicture.pixel(x, y)));
}

void TImageSettingsForm::clrTransparentColorMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  if (!chkTransparentImage->Checked()) return;
  cdExtended.Color = swatchColor();
  // A cancelled dialog leaves colour and preview alone.
  if (cdExtended.Execute(this)) renderPreview(chkTransparentImage->Checked(), cdExtended.Color);
}

void TImageSettingsForm::chkTransparentImageClick(TObject*) {
  updateEnabled();
  // The swatch's colour is passed through unchanged, so unticking the box and ticking it again
  // brings back the same choice.
  renderPreview(chkTransparentImage->Checked(), swatchColor());
}
