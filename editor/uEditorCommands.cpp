// Annotations from the drawing tools and the annotation commands of the
// page. So far: the defaults of a new annotation, picture annotations, and
// a plain annotation for a drawn rectangle; the tool rules, the shape menu
// and its commands come with the page's interaction.
#include "editor/uEditor.h"

#include "annotation/uShapeObject.h"
#include "core/uAssert.h"
#include "core/uFormOptions.h"
#include "core/uMiscUtils.h"

#include <algorithm>

namespace {
constexpr const char* kUnit = "uEditor";
}

void TEditForm::setDefaultAnnotationSettings(TAnnotationSettings& s) {
  s.bVisible = true;
  s.nNumberPosition = 1;
  s.text.strFontName = QStringLiteral("Arial");
  s.text.nFontSize = 11;
  s.text.bBold = false;
  s.text.bItalic = false;
  s.text.bUnderlined = false;
  s.text.color = 0x000000;
  s.text.nSnapping = static_cast<uint8_t>(annotationPlacementFromIndex(TRegistryOptions::getControlValue(
      TRegistryOptions::findControl(QStringLiteral("cmbAnnotationPlacement"), liveOptionsForm()))));
  s.text.rect = TRect(0, 0, 0, 0);
  s.text.bFilled = true;
  s.text.nAlignment = 0;
  s.text.backColor = 0xD1FFFF;
  s.text.frameColor = 0x808080;
  s.shape.bFilled = true;
  s.shape.color = 0x008000;
  s.shape.frameColor = 0x000000;
  s.shape.bActive = false;
  s.shape.nShapeType = 0;
  s.shape.rect = TRect(0, 0, 0, 0);
  s.shape.nOpacity = 60;
  s.line.leftEnd = 2;
  s.line.rightEnd = 1;
  s.line.nPenWidth = 1;
  s.line.color = 0x0000FF;
  s.line.rect = TRect(0, 0, 0, 0);
  s.line.frameColor = 0x00009B;
}

TQKShape* TEditForm::createAnnotationFromTool(const TRect& r, bool bSelect) {
  TAnnotationSettings s;
  setDefaultAnnotationSettings(s);
  s.shape.bVisible = true;
  s.shape.rect = r;
  s.text.rect = r;
  TQKShape* pShape = addShape(&s);
  if (bSelect) selectShape(pShape, true);
  return pShape;
}

TQKShape* TEditForm::addPictureAnnotation(TBitmap* pBitmap, int x, int y, bool bFixed) {
  if (!pBitmap) ol::reportAssertion("pImageBmp != NULL", __LINE__, kUnit);
  TAnnotationSettings s;
  setDefaultAnnotationSettings(s);
  s.shape.bVisible = true;
  s.text.bVisible = false;
  s.line.bVisible = false;
  s.number.bVisible = false;
  // A captured pointer holds its mask above its picture: half the height shows.
  const int h = bFixed ? pBitmap->Height() / 2 : pBitmap->Height();
  s.shape.rect = TRect(x, y, x + pBitmap->Width(), y + h);
  s.shape.nShapeType = bFixed ? 5 : 4;
  TQKShape* pShape = addShape(&s);
  if (bFixed)
    pShape->getShapeObject()->setFixedPicture(pBitmap);
  else
    pShape->getShapeObject()->setPicture(pBitmap);
  selectShape(pShape);
  addUndoStep(uoShapeAdded, pShape);
  return pShape;
}

void TEditForm::popupShapeMenu(int x, int y) { ptLastClick = TPoint(x, y); }
void TEditForm::updateShapeMenu() {}
void TEditForm::onAnnotationTextChanged(TAnnotationCtrl*) {}
void TEditForm::setCopyDragFlag() {}
void TEditForm::hideActivePart() {}
void TEditForm::mnuAddAnnotationClick(TObject*) {}
void TEditForm::mnuDeleteAnnotationClick(TObject*) {}
void TEditForm::onChangeShapeType(TObject*) {}
void TEditForm::onChangeTextPosition(TObject*) {}
void TEditForm::onChangeNumberPosition(TObject*) {}
void TEditForm::popLineLeftOnChange(TObject*) {}
void TEditForm::popLineRightOnChange(TObject*) {}
void TEditForm::chkShowObjectClick(TObject*) {}
void TEditForm::onDeleteShape(TObject*) {}

void TEditForm::moveShapeBefore(TQKShape* pShape, TQKShape* pBefore) {
  auto find = [this](TQKShape* p) {
    return std::find_if(vShapes.begin(), vShapes.end(), [p](const TShapeDescriptor& d) { return d.pShape.get() == p; });
  };
  auto from = find(pShape);
  if (from == vShapes.end() || pShape == pBefore) return;
  TShapeDescriptor moving = std::move(*from);
  vShapes.erase(from);
  vShapes.insert(find(pBefore), std::move(moving));
}

void TEditForm::createShapeMenu() {}
