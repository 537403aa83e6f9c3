/*
 * Builds the picking hint with pictures painted in code, and shows it only while the settings ask
 * for it. The constructor lays everything out at fixed places with both mode pictures hidden, so
 * setMode must come before ShowModal: it brings up one picture and also decides which setting
 * ShowModal reads and writes. Each showing picks the window icon anew from the running program's
 * path.
 */
#include "editor/uCaptureHint.h"

#include "base/uFormOptions.h"
#include "base/uResources.h"
#include "platform/shell/Process.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <QPainter>
#include <QPainterPath>
#include <memory>

namespace {

const QString kWindowsCaption = QStringLiteral("Capture selected windows");
const QString kWindowsText =
    QStringLiteral("Highlight the windows you want to capture by clicking them and press \"Capture\" button.");
const QString kAreaCaption = QStringLiteral("Capture selected area");
const QString kAreaText = QStringLiteral("Highlight the area you want to capture and press \"Capture\" button.\n"
                                         "Use Shift and Alt keys to create a complex selection.");

// ---- the pictures, drawn here

const QColor kDesk(0x5B, 0x7F, 0xA6);
const QColor kPick(0x2E, 0x8B, 0xE6);

QImage canvas(int w, int h, bool transparent = false) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it must be filled before anything is painted on
  // it.
  img.fill(transparent ? QColor(Qt::transparent) : QColor(Qt::white));
  return img;
}

// A small window of a desktop: frame, title bar, a few lines of content.
void drawWindow(QPainter& p, const QRectF& r, const QColor& title) {
  p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
  p.setBrush(QColor(0xF4, 0xF4, 0xF4));
  p.drawRect(r);
  p.fillRect(QRectF(r.x() + 1, r.y() + 1, r.width() - 1, 11), title);
  p.setPen(QPen(QColor(0xB8, 0xB8, 0xB8), 2));
  // The lines end unevenly, like text: each is cut by 0, 10 or 20 pixels according to its height.
  // For a window whose top is at 14.5, the first lines lie at 34.5, 42.5 and 50.5 and are cut by
  // 10, 0 and 20.
  for (qreal y = r.y() + 20; y < r.bottom() - 6; y += 8)
    p.drawLine(QPointF(r.x() + 8, y), QPointF(r.right() - 8 - (int(y) % 3) * 10, y));
}

// Each point is an offset from the tip, so the arrow points exactly at the position given.
void drawArrowCursor(QPainter& p, QPointF tip) {
  QPainterPath arrow;
  arrow.moveTo(tip);
  arrow.lineTo(tip + QPointF(0, 16));
  arrow.lineTo(tip + QPointF(4, 12));
  arrow.lineTo(tip + QPointF(7, 19));
  arrow.lineTo(tip + QPointF(10, 18));
  arrow.lineTo(tip + QPointF(7, 11));
  arrow.lineTo(tip + QPointF(12, 11));
  arrow.closeSubpath();
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawPath(arrow);
}

QImage windowsPicture() {
  QImage img = canvas(200, 150);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(img.rect(), kDesk);
  // Half-pixel coordinates put the centre of the one-pixel frame line on a pixel's centre; at
  // whole coordinates antialiasing would smear it over two. The second window is drawn later and
  // so overlaps this one.
  drawWindow(p, QRectF(14.5, 14.5, 110, 80), QColor(0x8A, 0x8A, 0x8A));
  drawWindow(p, QRectF(70.5, 52.5, 116, 84), QColor(0x3A, 0x6E, 0xC8));
  // The window under the mouse, highlighted as picking shows it.
  p.setPen(QPen(kPick, 3));
  // An alpha of 60 out of 255 tints the window but leaves its content visible.
  p.setBrush(QColor(kPick.red(), kPick.green(), kPick.blue(), 60));
  p.drawRect(QRectF(70.5, 52.5, 116, 84));
  drawArrowCursor(p, QPointF(128, 94));
  return img;
}

QImage areaPicture() {
  QImage img = canvas(200, 150);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(img.rect(), kDesk);
  drawWindow(p, QRectF(20.5, 16.5, 160, 118), QColor(0x3A, 0x6E, 0xC8));
  // The frozen screen darkened around the area being picked.
  const QRectF area(52.5, 44.5, 92, 58);
  // A painter path fills by the odd-even rule unless told otherwise, so the inner rectangle
  // becomes a hole and only the surroundings darken.
  QPainterPath outside;
  outside.addRect(QRectF(img.rect()));
  outside.addRect(area);
  p.fillPath(outside, QColor(0, 0, 0, 90));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, 1.5, Qt::DashLine));
  p.drawRect(area);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  for (const QPointF c : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()})
    p.drawRect(QRectF(c.x() - 2.5, c.y() - 2.5, 5, 5));
  // The cross-hair at the corner being dragged.
  p.setPen(QPen(Qt::white, 3));
  const QPointF c = area.bottomRight() + QPointF(0, 0);
  p.drawLine(c + QPointF(-9, 0), c + QPointF(9, 0));
  p.drawLine(c + QPointF(0, -9), c + QPointF(0, 9));
  // The thin black lines go over the wider white ones, leaving a white edge that keeps the cross
  // visible on dark and light ground.
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(c + QPointF(-9, 0), c + QPointF(9, 0));
  p.drawLine(c + QPointF(0, -9), c + QPointF(0, 9));
  return img;
}

// The page's "Capture" button, as the text names it.
QImage captureButtonPicture(const QFont& font) {
  // The ground is transparent so that the dialog shows through outside the rounded corners.
  QImage img = canvas(100, 34, true);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient face(0, 0, 0, 34);
  face.setColorAt(0, QColor(0xFD, 0xFD, 0xFD));
  face.setColorAt(1, QColor(0xDD, 0xE3, 0xEA));
  p.setPen(QPen(QColor(0x70, 0x80, 0x90), 1));
  p.setBrush(face);
  // The inset of half a pixel keeps the whole outline inside the 100 by 34 image.
  p.drawRoundedRect(QRectF(0.5, 0.5, 99, 33), 5, 5);
  // A small camera.
  p.setBrush(QColor(0x40, 0x50, 0x60));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(9, 11, 18, 13), 2, 2);
  p.drawRect(QRectF(13, 8, 6, 4));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(18, 17.5), 4, 4);
  QFont f = font;
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0x20, 0x20, 0x20));
  p.drawText(QRectF(32, 0, 64, 34), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Capture"));
  return img;
}

// An arrow from the picture towards the button.
QImage arrowPicture() {
  QImage img = canvas(56, 40, true);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shaft;
  shaft.moveTo(4, 34);
  shaft.cubicTo(18, 34, 30, 30, 46, 12);
  p.setPen(QPen(QColor(0xD2, 0x5A, 0x14), 3.5, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shaft);
  QPainterPath head;
  // The shaft ends at (46, 12), inside this triangle, so the head has to be painted after it to
  // hide the round end.
  head.moveTo(53, 4);
  head.lineTo(38, 10);
  head.lineTo(49, 20);
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xD2, 0x5A, 0x14));
  p.drawPath(head);
  return img;
}

// The control takes its size from the image, so a picture drawn larger needs only enough room in
// the dialog's fixed layout.
TImage* picture(QWidget* parent, const char* name, const QImage& image, int x, int y) {
  auto* i = new TImage(parent);
  i->SetName(QString::fromLatin1(name));
  i->SetImage(image);
  i->SetBounds(x, y, image.width(), image.height());
  return i;
}

} // namespace

TCaptureHint::TCaptureHint(QWidget*) : TForm(nullptr) {
  setObjectName(QStringLiteral("CaptureHint"));
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  SetPosition(poScreenCenter);
  // The form starts with the words for picking windows, here and in the label; setMode replaces
  // both for mode 1.
  SetCaption(kWindowsCaption);
  resize(450, 310);

  imgCapturingWindows = picture(this, "imgCapturingWindows", windowsPicture(), 38, 16);
  imgCapturingArea = picture(this, "imgCapturingArea", areaPicture(), 38, 16);
  // Both pictures occupy the same place, so at most one may be visible; neither is until setMode
  // chooses.
  imgCapturingWindows->Hide();
  imgCapturingArea->Hide();
  Image1 = picture(this, "Image1", captureButtonPicture(font()), 328, 64);
  Image2 = picture(this, "Image2", arrowPicture(), 270, 88);

  lblCapturing = new TLabel(this);
  lblCapturing->SetName(QStringLiteral("lblCapturing"));
  lblCapturing->SetAutoSize(false);
  lblCapturing->SetWordWrap(true);
  lblCapturing->SetBounds(16, 191, 418, 60);
  lblCapturing->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblCapturing->SetCaption(kWindowsText);

  chkDontShowAgain = new TCheckBox(this);
  chkDontShowAgain->SetName(QStringLiteral("chkDontShowAgain"));
  chkDontShowAgain->SetCaption(QStringLiteral("Don't show this again"));
  chkDontShowAgain->SetHint(QStringLiteral("Use options to change it afterwards"));
  chkDontShowAgain->SetBounds(16, 274, 220, 20);

  Button1 = new TButton(this);
  Button1->SetName(QStringLiteral("Button1"));
  Button1->SetCaption(QStringLiteral("OK"));
  // Pressing the button ends the modal loop with mrOk, the one result for which ShowModal stores
  // the box's answer.
  Button1->SetModalResult(mrOk);
  Button1->SetDefault(true);
  // The right edge, 355 + 79 = 434, lines up with the label's, 16 + 418, and leaves a margin of 16
  // in the width of 450.
  Button1->SetBounds(355, 271, 79, 26);

  OnShow = [this](TObject*) { FormShow(); };
}

void TCaptureHint::setMode(uint8_t mode) {
  nMode = mode;
  if (mode == 0) {
    imgCapturingWindows->Show();
    imgCapturingArea->Hide();
  } else if (mode == 1) {
    imgCapturingWindows->Hide();
    imgCapturingArea->Show();
    lblCapturing->SetCaption(kAreaText);
    SetCaption(kAreaCaption);
  }
}

int TCaptureHint::ShowModal() {
  auto section = std::make_unique<TRegistryBased>(settingsRoot());
  // Any mode other than 0 uses the area setting, including values for which setMode changes no
  // picture.
  const QString name =
      nMode != 0 ? QStringLiteral("chkShowRegionCapturingHint") : QStringLiteral("chkShowWndCapturingHint");
  // A setting not stored yet counts as 1, so the hint appears until the user declines it.
  int value = section->readInteger(name, 1);
  // The stored value is tested first, so a hint switched off never opens. Closing it other than
  // with OK leaves the setting as it was, even with the box ticked.
  if (value == 1 && TForm::ShowModal() == mrOk) {
    // The setting means "show" while the box means "don't show", hence the inversion: a ticked box
    // stores 0.
    value = chkDontShowAgain->Checked() ? 0 : 1;
    section->writeInteger(name, value);
  }
  section.reset(); // flushes the settings file
  return 1;
}

void TCaptureHint::FormShow() {
  // The search is case-sensitive, so the path is put in capitals to match the capital names below.
  // The whole path is searched, so a folder's name can match too, and the first match decides.
  const QString program = ol::shell::executablePath().toUpper();
  const char* icon = program.contains(QLatin1String("IEXPLORE"))  ? "ICON_SMALL_IE"
                     : program.contains(QLatin1String("ORDLUNE")) ? "ICON_SMALL_Ol"
                                                                  : "ICON_SMALL";
  setWindowIcon(loadIconResource(QString::fromLatin1(icon)));
}
