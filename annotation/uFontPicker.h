// The font list pop-up of the property panel. So far it keeps the list of
// font names; the pop-up itself comes with the colour palette's unit work.
#pragma once
#include "platform/vcl/Forms.h"

#include <QStringList>

class TFontPicker : public TForm {
  Q_OBJECT
public:
  explicit TFontPicker(QWidget* owner = nullptr);
  ~TFontPicker() override;

  // The names the list offers.
  void setItems(const QStringList& names) { vItems = names; }
  const QStringList& items() const { return vItems; }

private:
  QStringList vItems;
};
