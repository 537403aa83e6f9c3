/*
 * Builds a small borderless wait window and runs its animation. The constructor lays out the
 * controls, prepares the three pictures and leaves the timer off; showing the window starts the
 * timer and hiding it stops it. Each tick draws the next picture and then lets the application
 * handle its pending messages.
 */
#include "base/uStatusWnd.h"

#include "platform/ui/Transients.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <QApplication>
#include <QPainter>
#include <QShowEvent>

extern "C" {
__attribute__((visibility("default"))) TStatusForm* _pStatusForm = nullptr;
}

namespace {

// Three dots of which one is lit: frames 0, 1 and 2 light the left, middle
// and right dot.
QImage dancerFrame(int lit) {
  QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 3; ++i) {
    p.setBrush(i == lit ? QColor(0x20, 0x60, 0xD0) : QColor(0xB0, 0xB8, 0xC8));
    p.drawEllipse(QRectF(1 + i * 5, 6, 4, 4));
  }
  return img;
}

// Puts the application's stay-on-top windows back above the others.
void restoreTopMosts() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) w->raise();
}

} // namespace

TStatusForm::TStatusForm(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("StatusForm"));
  SetCaption(QStringLiteral("Please wait"));
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetPosition(poScreenCenter);
  resize(384, 63);

  pnlMain = new TPanel(this);
  pnlMain->SetName(QStringLiteral("pnlMain"));
  pnlMain->SetBounds(0, 0, 384, 63);

  imgDancer = new TImage(pnlMain);
  imgDancer->SetName(QStringLiteral("imgDancer"));
  imgDancer->SetBounds(12, 12, 16, 16);

  lblStatusMsg = new TLabel(pnlMain);
  lblStatusMsg->SetName(QStringLiteral("lblStatusMsg"));
  lblStatusMsg->SetAutoSize(false);
  lblStatusMsg->SetBounds(36, 13, 336, 16);

  pbProgress = new TProgressBar(pnlMain);
  pbProgress->SetName(QStringLiteral("pbProgress"));
  pbProgress->SetBounds(12, 36, 360, 16);
  pbProgress->SetMin(0);
  pbProgress->SetMax(100);

  ilstDancersList = {dancerFrame(0), dancerFrame(1), dancerFrame(2)};

  tmrDanceTimer = new TTimer(this);
  tmrDanceTimer->setObjectName(QStringLiteral("tmrDanceTimer"));
  tmrDanceTimer->SetEnabled(false);
  tmrDanceTimer->SetInterval(300);
  tmrDanceTimer->SetOnTimer([this](TObject*) { onDanceTimer(); });

  // Needs the pictures made above. It shows picture 0 and leaves the counter at 1, so the first
  // tick already moves the light.
  drawFrame();
}

void TStatusForm::drawFrame() {
  QImage canvas(16, 16, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(palette().color(QPalette::Window));
  // The counter has four states for three pictures: state 3 is the way back and reuses picture 1.
  const int image = (nFrame == 1 || nFrame == 3) ? 1 : nFrame;
  QPainter(&canvas).drawImage(0, 0, ilstDancersList[static_cast<size_t>(image)]);
  imgDancer->SetImage(canvas);
  nFrame = (nFrame + 1) % 4;
}

void TStatusForm::onDanceTimer() {
  drawFrame();
  // The caller keeps the thread busy; these rounds keep the window alive.
  for (int i = 0; i < 100; ++i) Application->ProcessMessages();
}

// A spontaneous show comes from the window system, as after a restore; only a show asked for by
// the program places the window above its owner, starts the timer and raises the stay-on-top
// windows.
void TStatusForm::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) ol::ui::keepAboveOwner(this, ol::ui::ownerWindowFor(this));
  TForm::showEvent(event);
  if (event->spontaneous()) return;
  tmrDanceTimer->SetEnabled(true);
  restoreTopMosts();
}

void TStatusForm::hideEvent(QHideEvent* event) {
  TForm::hideEvent(event);
  // Minimising is a spontaneous hide and leaves the timer running.
  if (!event->spontaneous()) tmrDanceTimer->SetEnabled(false);
}
