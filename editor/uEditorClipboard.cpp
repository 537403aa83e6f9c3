// The page's clipboard commands, z-order and the two track bars' handlers.
// So far nothing: they come with the page's interaction.
#include "editor/uEditor.h"

void TEditForm::mnuPasteShapeClick(TObject*) {}
void TEditForm::mnuCutShapeClick(TObject*) {}
void TEditForm::onChangeZOrder(TObject*) {}
void TEditForm::mnuNumberSetClick(TObject*) {}
void TEditForm::spnShapeOpacityKeyDown(TObject*, WORD&, TShiftState) {}
void TEditForm::spnLineWidthChange(TObject*) {}
void TEditForm::copySelectionImage() {}
