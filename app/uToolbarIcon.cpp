#include "app/uToolbarIcon.h"

#include "app/uToolbarArt.h"
#include "platform/vcl/ExtCtrls.h"

#include <QMouseEvent>

extern "C" {
__attribute__((visibility("default"))) TToolbarIcon* _pToolbarIcon = nullptr;
}

namespace {
// The icon's constant alpha.
constexpr int kAlpha = 150;
} // namespace

TToolbarIcon::TToolbarIcon(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("ToolbarIcon"));
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  // A tool window: no button on the task bar, and showing it takes no focus.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowOpacity(kAlpha / 255.0);
  setMouseTracking(true);

  imgLogo = new TImage(this);
  imgLogo->SetName(QStringLiteral("imgLogo"));
  imgLogo->SetImage(toolbarLogo());
  imgLogo->SetBounds(0, 0, imgLogo->Image().width(), imgLogo->Image().height());
  imgLogo->setMouseTracking(true);
  // The form takes its size from the logo; the logo's mouse moves are the form's.
  imgLogo->setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(imgLogo->Width(), imgLogo->Height());
}

void TToolbarIcon::mouseMoveEvent(QMouseEvent* event) {
  TForm::mouseMoveEvent(event);
  fireFromUser(OnLogoMouseMove);
}

void TToolbarIcon::enterEvent(QEnterEvent* event) {
  TForm::enterEvent(event);
  fireFromUser(OnLogoMouseMove);
}
