#include "annotation/uAnnotationCtrl.h"

TAnnotationCtrl::TAnnotationCtrl(QWidget* owner, int number, TAnnotationsForm* form)
    : TRichEdit(owner), nId(number), pAnnotationsForm(form) {
  setVisible(false);
  setNoteText(QString());
}

TAnnotationCtrl::~TAnnotationCtrl() = default;

QString TAnnotationCtrl::getPrefix() const { return QString::number(nId) + QStringLiteral(". "); }

void TAnnotationCtrl::setNumber(int n) {
  const QString note = getNoteText();
  nId = n;
  setNoteText(note);
}

void TAnnotationCtrl::setNoteText(const QString& text) { setTextSilently(getPrefix() + text); }

void TAnnotationCtrl::setTextSilently(const QString& text) {
  bSilent = true;
  const bool blocked = blockSignals(true);
  SetText(text);
  blockSignals(blocked);
  bSilent = false;
}

QString TAnnotationCtrl::getNoteText() const {
  const QString text = Text();
  const QString prefix = getPrefix();
  return text.startsWith(prefix) ? text.mid(prefix.length()) : text;
}
