// The note control: one line item of the annotation list dialog, the
// annotation's note as its number, a full stop, a blank and the note text.
// So far it keeps the number and the text; its formatting, keys and grip
// come with the dialog.
#pragma once
#include "platform/vcl/ComCtrls.h"

class TAnnotationsForm;

class TAnnotationCtrl : public TRichEdit {
  Q_OBJECT
public:
  TAnnotationCtrl(QWidget* owner, int number, TAnnotationsForm* form);
  ~TAnnotationCtrl() override;

  // "<nId>. "
  QString getPrefix() const;
  int getPrefixLength() const { return getPrefix().length(); }
  // Renumbers the note, keeping its text.
  void setNumber(int n);
  // The whole text := prefix + text, without change notifications.
  void setNoteText(const QString& text);
  // The whole text := exactly `text` (prefix included), without notifications.
  void setTextSilently(const QString& text);
  // The text after the prefix.
  QString getNoteText() const;
  // The grip takes the colour of the annotation's main part.
  void setGripColor(TColor color) { nGripColor = color; }
  TColor gripColor() const { return nGripColor; }

  int nId = 0;
  bool bSilent = false;
  TAnnotationsForm* pAnnotationsForm = nullptr;

private:
  TColor nGripColor = clWhite;
};
