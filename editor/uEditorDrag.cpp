// Canvas drags and mouse moves. So far nothing: drags, rubber bands, window
// hovering and the hints come with the page's interaction.
#include "editor/uEditor.h"

void TEditForm::pbScreenDragOver(TObject*, TObject*, int, int, TDragState, bool&) {}
void TEditForm::pbScreenEndDrag(TObject*, TObject*, int, int) {}
void TEditForm::pbScreenMouseMove(TObject*, TShiftState, int, int) {}
void TEditForm::tmrEditingAnnotationTimer(TObject*) {}
void TEditForm::drawSelectionRubberBand(TPenStyle, TRect) {}
void TEditForm::drawCaptureCrossHair(int, int) {}
