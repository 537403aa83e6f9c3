// In-place text editing, the property panel and the page's display options.
// So far: the panel's options are read and editing simply ends; the editor,
// the panel and the cursors come with the text editing itself.
#include "editor/uEditor.h"

#include "core/uFormOptions.h"
#include "platform/vcl/ComCtrls.h"

namespace {
bool optionOn(const char* name) {
  return TRegistryOptions::getControlValue(TRegistryOptions::findControl(QLatin1String(name), liveOptionsForm())) != 0;
}
} // namespace

void TEditForm::createPropertyPanel() {}
void TEditForm::beginTextEditing() {}
void TEditForm::endTextEditing() {
  if (edtAnnotationEdit) edtAnnotationEdit->hide();
}
void TEditForm::edtAnnotationEditChange(TObject*) {}
void TEditForm::edtAnnotationEditResizeRequest(TObject*, const TRect&) {}
void TEditForm::edtAnnotationEditKeyPress(TObject*, QChar&) {}
void TEditForm::edtAnnotationEditExit(TObject*) {}
void TEditForm::setupTextProps(TObject*) {}
void TEditForm::cmbFontSizeKeyPress(TObject*, QChar&) {}
void TEditForm::spnShapeOpacityChange(TObject*) {}
void TEditForm::imgDragHandleMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TEditForm::updatePropertyPanel(TQKShape*, bool) {}
TPoint TEditForm::placePanelNear(const TRect& B, int, int) { return TPoint(B.Right + 10, B.Top); }
void TEditForm::fillShapePanel(TQKShape*) {}
void TEditForm::fillLinePanel(TQKShape*) {}
void TEditForm::fillTextPanel(TQKShape*) {}
void TEditForm::updateNoteColor(TQKShape*) { redraw(); }
void TEditForm::updateCanvasCursor() {}
TCursor TEditForm::getToolCursor() { return crDefault; }
bool TEditForm::isDisplayAnnotations() { return optionOn("chkDisplayAnnotations"); }
bool TEditForm::isDisplayCalloutLines() {
  return optionOn("chkDisplayCalloutLines") && optionOn("chkDisplayAnnotations");
}
bool TEditForm::isDisplayNumbers() { return optionOn("chkDisplayNumbers"); }
void TEditForm::applySettings() {}
