// The page's tools for colours, styles, fonts, text annotations and the
// capture panel. So far: a swatch is painted and read, the capture panel's
// buttons end capture mode, and a ready-made text annotation is a plain one;
// the rest comes with the page tools.
#include "editor/uEditor.h"

#include "platform/ui/Seams.h"
#include "platform/vcl/ExtCtrls.h"

void TEditForm::createCapturePanel() {}

void TEditForm::paintSwatch(TImage* pImg, TColor color) {
  if (!pImg) return;
  QImage swatch(std::max(1, pImg->width()), std::max(1, pImg->height()), QImage::Format_RGB32);
  swatch.fill(ol::vcl::toQColor(color));
  pImg->SetImage(swatch);
}

TColor TEditForm::getSwatchColor(TImage* pImg) {
  if (!pImg || pImg->Image().width() < 2 || pImg->Image().height() < 2) return clBlack;
  return ol::vcl::qRgbToColor(pImg->Image().pixel(1, 1));
}

void TEditForm::imgShapeForegroundMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TEditForm::onSwatchColorPicked(TObject*, TColor) {}
void TEditForm::lblFontNameClick(TObject*) {}
void TEditForm::setFontName(const QString&) {}
void TEditForm::applyStyle(const QString&) {}
void TEditForm::saveStyle() {}
void TEditForm::applyNamedStyle(const QString&, TAnnotationSettings&) {}
void TEditForm::tbtnDeleteAnnotationClick(TObject*) {
  if (!pSelectedShape) return;
  endTextEditing();
  // The removal step takes the annotation and its note off the page.
  addUndoStep(uoShapeRemoved, pSelectedShape);
  selectLastShape();
}
void TEditForm::tbtnInvertSelectionClick(TObject*) {}
void TEditForm::tbtnCaptureClick(TObject*) { SetModalResult(mrOk); }
void TEditForm::tbtnCancelClick(TObject*) { SetModalResult(mrCancel); }
void TEditForm::cropPanelMouseMove(TObject*, TShiftState, int, int) {}
void TEditForm::tbtnShowRectFilledMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TEditForm::spnShapeOpacityMouseDown() {}

TQKShape* TEditForm::addTextAnnotation(const QString& text, int x, int y, bool) {
  TAnnotationSettings s;
  setDefaultAnnotationSettings(s);
  s.text.bVisible = true;
  s.text.strText = text;
  s.text.rect = TRect(x, y, x, y);
  return addShape(&s);
}
