/*
 * Builds a frameless welcome window in code, painting its two pictures at run time, and runs it
 * modally while a stored option reads as 0. The constructor creates the controls and registers
 * this object as event filter on the ones that serve as drag handles. The Continue link ends the
 * modal loop with mrOk, the one result after which ShowModal records the welcome as seen.
 */
#include "app/uWelcomeDialog.h"

#include "app/uAbout.h"
#include "base/uFormOptions.h"
#include "base/uMiscUtils.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

const QString kOption = QStringLiteral("cmbShowWelcomeMessage");

// The band across the top: the night sky of the about box with the mark.
QImage bannerImage(int width, int height) {
  QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, width, 0);
  sky.setColorAt(0, QColor(0x1B, 0x2A, 0x55));
  sky.setColorAt(1, QColor(0x33, 0x52, 0x96));
  p.fillRect(img.rect(), sky);
  // Leaves 8 pixels above and below: a height of 64 gives a 48-pixel mark from x 14 to 62, clear
  // of the heading at 78.
  const int mark = height - 16;
  p.drawImage(QRect(14, 8, mark, mark), programLogoImage(mark * 2));
  p.end();
  return img;
}

// The corner of a task bar with the program's icon in the tray, ringed.
QImage trayImage(int width, int height) {
  QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and the shapes below don't cover them all.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF bar(0, height - 26, width, 26);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3C, 0x40, 0x48));
  p.drawRoundedRect(bar, 4, 4);
  // Two other programs' icons, then ours.
  p.setBrush(QColor(0x8E, 0x96, 0xA3));
  p.drawRoundedRect(QRectF(6, bar.top() + 7, 12, 12), 2, 2);
  p.drawRoundedRect(QRectF(22, bar.top() + 7, 12, 12), 2, 2);
  // At 62 by 62 the bar starts at y 36 and the icon's centre is (48, 49), so the ring of radius 12
  // just fits above the bottom edge.
  const QRectF ours(40, bar.top() + 5, 16, 16);
  p.drawImage(ours, programLogoImage(32));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0xF2, 0x8C, 0x28), 2));
  p.drawEllipse(ours.center(), 12, 12);
  // A pointer from above at the ring.
  p.drawLine(QPointF(ours.center().x(), 4), QPointF(ours.center().x(), ours.top() - 6));
  p.setBrush(QColor(0xF2, 0x8C, 0x28));
  p.setPen(Qt::NoPen);
  // The tip lies at y 38 and the base at 30; the shaft stops at 35, inside the head, so it doesn't
  // blunt the tip.
  const double x = ours.center().x(), y = ours.top() - 3;
  p.drawPolygon(QPolygonF{QPointF(x, y), QPointF(x - 5, y - 8), QPointF(x + 5, y - 8)});
  p.end();
  return img;
}

} // namespace

TWelcomeDlg::TWelcomeDlg(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("WelcomeDlg"));
  SetCaption(QStringLiteral("Welcome to Ordelune!"));
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  resize(403, 260);
  pnlMain = buildFramedPanel(this, &btnOK);

  imgBanner = makeControl<TImage>(pnlMain, QStringLiteral("imgBanner"), 0, 0, 401, 64);
  imgBanner->SetImage(bannerImage(401, 64));
  lblHeading = makeControl<TLabel>(pnlMain, QStringLiteral("lblHeading"), 78, 20, 10, 13);
  setTextLook(lblHeading, 19, true, Qt::white);
  lblHeading->SetCaption(QStringLiteral("Welcome to Ordelune!"));

  imgTray = makeControl<TImage>(pnlMain, QStringLiteral("imgTray"), 14, 84, 62, 62);
  imgTray->SetImage(trayImage(62, 62));

  lblMessage = makeControl<TLabel>(pnlMain, QStringLiteral("lblMessage"), 90, 82, 10, 13);
  setTextLook(lblMessage, 12, false, Qt::black);
  lblMessage->SetAutoSize(false);
  lblMessage->SetWordWrap(true);
  lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblMessage->SetBounds(90, 82, 296, 132);

  lblContinue = makeControl<TLabel>(pnlMain, QStringLiteral("lblContinue"), 0, 226, 10, 13);
  setTextLook(lblContinue, 12, true, Qt::black);
  // The caption's "&" marks the access key and is not shown.
  lblContinue->SetCaption(QStringLiteral("Continue"));
  styleAsLink(lblContinue);
  // Needs the final width, so it follows the caption and styling: a width of 60 gives left 323,
  // ending 18 pixels before 401.
  lblContinue->SetLeft(401 - 18 - lblContinue->Width());
  lblContinue->OnClick = [this](TObject* s) { lblContinueClick(s); };

  // lblContinue is left out, so pressing the link doesn't start a drag.
  vDragHandles = {pnlMain, imgBanner, imgTray, lblHeading, lblMessage};
  for (QWidget* w : vDragHandles)
    w->installEventFilter(this);
  btnOK->setFocus(Qt::OtherFocusReason);
}

int TWelcomeDlg::ShowModal() {
  // Without a form the store collects no controls; its destructor flushes the written option to
  // the file.
  TRegistryOptions store(nullptr, settingsRoot());
  if (StrToIntDef(store.readString(kOption, QStringLiteral("0")), 0) == 0 && TForm::ShowModal() == mrOk) {
    store.writeString(kOption, QStringLiteral("1"));
    // An open options form would otherwise write its old index back on its next save. Without such
    // a form findControl returns null and this is skipped.
    if (auto* combo = dynamic_cast<TComboBox*>(TRegistryOptions::findControl(kOption, liveOptionsForm())))
      combo->SetItemIndex(1);
  }
  return 1;
}

void TWelcomeDlg::lblContinueClick(TObject*) {
  playClickSound();
  SetModalResult(mrOk);
}

void TWelcomeDlg::moveWindow() { startWindowDrag(this); }

void TWelcomeDlg::keyPressEvent(QKeyEvent* event) {
  // Only OK, Enter or Continue end the welcome; Escape is not a way out.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  TForm::keyPressEvent(event);
}

bool TWelcomeDlg::eventFilter(QObject* watched, QEvent* event) {
  // The type is tested first because the cast is valid only for mouse events.
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
      std::find(vDragHandles.begin(), vDragHandles.end(), watched) != vDragHandles.end())
    moveWindow();
  return TForm::eventFilter(watched, event);
}
