// What a key or a mouse button does on the page. So far nothing: the
// shortcuts and the mouse-down cases come with the page's interaction.
#include "editor/uEditor.h"

void TEditForm::FormKeyDown(TObject*, WORD&, TShiftState) {}
void TEditForm::FormKeyUp(TObject*, WORD&, TShiftState) {}
void TEditForm::FormKeyPress(TObject*, QChar&) {}
void TEditForm::pbScreenMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TEditForm::toggleHoverWindow(bool, TPoint) {}
void TEditForm::selectWholeImage() {}
void TEditForm::moveSelectedShapeByKey(WORD) {}
