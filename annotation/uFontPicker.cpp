/*
 * Shows a sorted list of font names in a small tool window and hands the clicked one to the
 * OnFontName callback. A click, Escape and deactivation only hide the form, so its list remains
 * for the next showing; the placement is restored on construction and saved on destruction under
 * one settings key.
 */
#include "annotation/uFontPicker.h"

#include "base/uFormOptions.h"
#include "platform/vcl/StdCtrls.h"

#include <QEvent>
#include <QFont>

namespace {
QString placementKey() { return settingsRoot() + QStringLiteral("\\Wndws"); }
} // namespace

TFontPicker::TFontPicker(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("FontPicker"));
  SetCaption(QStringLiteral("Select a Font"));
  SetBorderStyle(bsSizeToolWin);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  resize(185, 105);
  lstFonts = makeControl<TListBox>(this, QStringLiteral("lstFonts"), 0, 0, 185, 105);
  lstFonts->SetSorted(true);
  lstFonts->setFrameShape(QFrame::NoFrame);
  lstFonts->OnClick = [this](TObject* s) { lstFontsClick(s); };
  lstFonts->OnKeyPress = [this](TObject* s, QChar& k) { lstFontsKeyPress(s, k); };
  restoreFormPlacement(this, placementKey());
}

TFontPicker::~TFontPicker() {
  TWindowExtentsHolder placement(this, placementKey());
  placement.save();
}

void TFontPicker::resizeEvent(QResizeEvent* e) {
  TForm::resizeEvent(e);
  lstFonts->setGeometry(0, 0, width(), height());
}

void TFontPicker::setItems(const QStringList& names) { lstFonts->SetItems(names); }

QStringList TFontPicker::items() const { return lstFonts->Items(); }

void TFontPicker::lstFontsClick(TObject*) {
  const int index = lstFonts->ItemIndex();
  // The index counts in sorted order, so the name is taken from the list, not from the names given
  // to setItems. It is negative when nothing is selected.
  if (index >= 0 && OnFontName) OnFontName(lstFonts->ItemText(index));
  Hide();
}

void TFontPicker::lstFontsKeyPress(TObject*, QChar& Key) {
  if (Key.unicode() == 27) {
    // Clearing the character marks the key as handled.
    Key = QChar();
    Hide();
  }
}

void TFontPicker::FormDeactivate(TObject*) { Hide(); }

bool TFontPicker::event(QEvent* e) {
  if (e->type() == QEvent::WindowDeactivate) ol::vcl::runGuarded([this] { FormDeactivate(this); });
  return TForm::event(e);
}
