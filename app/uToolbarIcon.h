// The collapsed standalone toolbar: a small translucent logo that stays on
// top of other windows where the toolbar's top-right corner was. Moving the
// mouse over it expands the toolbar again.
#pragma once
#include "base/uExport.h"
#include "platform/vcl/Forms.h"

class TImage;

class TToolbarIcon : public TForm {
  Q_OBJECT
public:
  // `owner` is the toolbar window; the icon goes with it.
  explicit TToolbarIcon(QWidget* owner);

  TImage* imgLogo;
  // The mouse moves over the logo.
  TNotifyEvent OnLogoMouseMove;

protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
};

OLX_EXPORT TToolbarIcon* _pToolbarIcon;
