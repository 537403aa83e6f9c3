// The annotation list dialog of an editor page: one note control per
// annotation, numbered. So far it makes, numbers and removes the notes; its
// layout, editing, reordering and the forwarding of canvas drags come with
// the dialog itself.
#pragma once
#include "platform/vcl/Forms.h"

#include <vector>

class TAnnotationCtrl;
class TEditForm;

class TAnnotationsForm : public TForm {
  Q_OBJECT
public:
  // The owner is the page the notes belong to.
  explicit TAnnotationsForm(TEditForm* owner);
  ~TAnnotationsForm() override;

  // A new note with the smallest number not in use (1 to 998; 999 when
  // every one is taken).
  TAnnotationCtrl* addEdit();
  // Removes and deletes one note (it must not be null).
  void removeEdit(TAnnotationCtrl* pAC);
  // Refreshes every note's look.
  void refreshEdits();

  TEditForm* const pEditForm;
  QWidget* Panel;                       // holds the notes
  std::vector<TAnnotationCtrl*> vEdits; // in list order; children of Panel
};
