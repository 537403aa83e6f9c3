// The font list pop-up of a page's property panel: a sorted list of font
// names; choosing one gives it to the page and hides the list, as do
// Escape and losing the activation. Its placement is kept in the settings.
#pragma once
#include "platform/vcl/Forms.h"

#include <QStringList>
#include <functional>

class TListBox;

class TFontPicker : public TForm {
  Q_OBJECT
public:
  explicit TFontPicker(QWidget* owner = nullptr);
  // Saves the placement.
  ~TFontPicker() override;

  // The names the list offers.
  void setItems(const QStringList& names);
  QStringList items() const;

  // What the page does with a chosen name.
  std::function<void(const QString& name)> OnFontName;

  void lstFontsClick(TObject* Sender);
  void lstFontsKeyPress(TObject* Sender, QChar& Key);
  void FormDeactivate(TObject* Sender);

  TListBox* lstFonts = nullptr;

protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
};
