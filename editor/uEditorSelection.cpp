// Selection and the page's two annotation lists: vShapes (the annotations
// with their notes, in the notes' order; it owns them) and vDrawingOrder
// (the same annotations back to front). Every annotation stands once in
// each. Taking one out of the lists hands it to the caller; only an undo
// record or the caller's own unique_ptr keeps it from then on.
#include "editor/uEditor.h"

#include "editor/uAnnotation.h"
#include "annotation/uAnnotationCtrl.h"
#include "annotation/uShapeObject.h"
#include "annotation/uTextObject.h"
#include "base/uAssert.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/ui/Seams.h"
#include "platform/win32/VirtualKeys.h"

#include <algorithm>

namespace {

constexpr const char* kUnit = "uEditor";

// Pictures do not give their look to the last-used style.
bool isPicture(TQKShape* pShape) {
  const uint8_t type = pShape->getShapeObject()->getShapeType();
  return type == 4 || type == 5;
}

} // namespace

void TEditForm::selectShape(TQKShape* pShape, bool bFocusPage, bool bForce) {
  if (pShape == pSelectedShape && !bForce) return;
  // The hidden copy of a move is the drag's, never the user's.
  if (pShape && pShape == pDraggedShape) return;
  if (pSelection && pShape == pSelection.get()) return;
  if (TQKShape* previous = pSelectedShape) {
    previous->setSelected(false);
    if (!pShape) {
      if (!isPicture(previous) && pMainEditor) {
        TAnnotationSettings s;
        previous->exportSettings(s);
        pMainEditor->LastUsedStyle.assignFrom(s);
        pMainEditor->bLastStyleValid = true;
      }
      hideFloatingPanels();
    }
    // A selection frame on the page does not make deselecting destroy the
    // annotation: it stays on the page, and its undo records stay valid.
  }
  pSelectedShape = nullptr;
  if (pShape) {
    pShape->setSelected(true);
    if (!isPicture(pShape) && pMainEditor) {
      TAnnotationSettings s;
      pShape->exportSettings(s);
      pMainEditor->bLastStyleValid = true;
      pMainEditor->LastUsedStyle.assignFrom(s);
    }
    pSelectedShape = pShape;
    if (bFocusPage && isVisible() && Edit1 && Edit1->isVisible() && Edit1->isEnabled()) Edit1->SetFocus();
    updatePropertyPanel(pShape);
  }
  redraw();
}

TQKShape* TEditForm::shapeAt(int x, int y) {
  for (auto it = vDrawingOrder.rbegin(); it != vDrawingOrder.rend(); ++it)
    if ((*it)->hitTest(x, y)) return *it;
  return nullptr;
}

void TEditForm::selectNextBelow(int x, int y) {
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  const auto itr1 = std::find(vDrawingOrder.begin(), vDrawingOrder.end(), pSelectedShape);
  OL_ASSERT(itr1 != vDrawingOrder.end(), kUnit);
  auto itr = itr1;
  TQKShape* found = pSelectedShape;
  do {
    if (itr == vDrawingOrder.begin()) itr = vDrawingOrder.end();
    --itr;
    if ((*itr)->hitTest(x, y)) {
      found = *itr;
      break;
    }
  } while (itr != itr1);
  if (found != pSelectedShape) selectShape(found, true);
}

std::unique_ptr<TQKShape> TEditForm::removeShape(TQKShape* pShape, bool bKeepCtrl) {
  std::unique_ptr<TQKShape> owned;
  if (!pShape) return owned;
  const auto order = std::find(vDrawingOrder.begin(), vDrawingOrder.end(), pShape);
  if (order != vDrawingOrder.end()) vDrawingOrder.erase(order);
  const auto entry = std::find_if(vShapes.begin(), vShapes.end(),
                                  [pShape](const TShapeDescriptor& d) { return d.pShape.get() == pShape; });
  if (entry != vShapes.end()) {
    if (!bKeepCtrl && entry->pCtrl && pAnnotationsForm) pAnnotationsForm->removeEdit(entry->pCtrl);
    owned = std::move(entry->pShape);
    vShapes.erase(entry);
  }
  if (pShape == pSelectedShape) pSelectedShape = nullptr;
  updateAnnotationTools();
  if (vShapes.empty()) {
    hideFloatingPanels();
    if (pbScreen) pbScreen->SetHint(QString());
  }
  return owned;
}

void TEditForm::deleteShape(TQKShape** ppShape, bool bKeepCtrl, bool bRedraw) {
  if (!ppShape) return;
  // Read before removeShape: it clears pSelectedShape, which may be *ppShape.
  TQKShape* pShape = *ppShape;
  // Only what the page held is destroyed; an annotation in no list belongs
  // to someone else.
  std::unique_ptr<TQKShape> owned = removeShape(pShape, bKeepCtrl);
  owned.reset();
  *ppShape = nullptr;
  if (bRedraw) redraw();
  updateAnnotationTools();
}

void TEditForm::discardSelection() {
  OL_ASSERT(pSelection != NULL, kUnit);
  pSelection.reset();
  hideFloatingPanels();
}

std::unique_ptr<TQKShape> TEditForm::createSelectionFrame(const TRect& r, bool bElliptic) {
  auto frame = std::make_unique<TQKShape>(this);
  TAnnotationSettings s;
  frame->exportSettings(s);
  s.bVisible = true;
  s.bSelected = true;
  s.shape.bVisible = true;
  s.shape.bActive = true;
  s.shape.bAutoPlace = false;
  s.shape.bFilled = true;
  s.shape.color = 0xFFFFFF;
  s.shape.nOpacity = 45;
  s.shape.nShapeType = bElliptic ? 1 : 0;
  s.shape.rect = r;
  s.text.bVisible = false;
  s.line.bVisible = false;
  s.number.bVisible = false;
  frame->importSettings(s);
  return frame;
}

void TEditForm::bringToFront(TQKShape* pShape) { moveInDrawingOrder(pShape, true); }

void TEditForm::sendToBack(TQKShape* pShape) { moveInDrawingOrder(pShape, false); }

void TEditForm::moveInDrawingOrder(TQKShape* pShape, bool bToFront) {
  // clang-format off
  OL_ASSERT(pShape!=NULL, kUnit);
  // clang-format on
  // Recorded even when the annotation is at that end already.
  addStateUndoStep(uoDrawingOrder);
  const auto itr = std::find(vDrawingOrder.begin(), vDrawingOrder.end(), pShape);
  // clang-format off
  OL_ASSERT(itr!=vDrawingOrder.end(), kUnit);
  // clang-format on
  vDrawingOrder.erase(itr);
  if (bToFront)
    vDrawingOrder.push_back(pShape);
  else
    vDrawingOrder.push_front(pShape);
}

TAnnotationCtrl* TEditForm::getAnnotationCtrl(TQKShape* pShape) {
  for (const TShapeDescriptor& d : vShapes)
    if (d.pShape.get() == pShape) return d.pCtrl;
  return nullptr;
}

int TEditForm::noteNumber(TQKShape* pShape) const {
  for (const TShapeDescriptor& d : vShapes)
    if (d.pShape.get() == pShape) return d.pCtrl ? d.pCtrl->nId : d.nNumber;
  return 0;
}

TAnnotationCtrl* TEditForm::getSelectedAnnotationCtrl() { return getAnnotationCtrl(pSelectedShape); }

void TEditForm::attachAnnotationCtrl(TAnnotationCtrl* pCtrl) {
  if (!pSelectedShape) return;
  for (TShapeDescriptor& d : vShapes) {
    if (d.pShape.get() != pSelectedShape) continue;
    if (!d.pCtrl && pCtrl) {
      d.pCtrl = pCtrl;
      pCtrl->setGripColor(pSelectedShape->getMainObject()->getColor());
    }
    return;
  }
}

void TEditForm::selectShapeOfAnnotationCtrl(TAnnotationCtrl* pCtrl) {
  resetEditingState();
  for (const TShapeDescriptor& d : vShapes) {
    if (d.pCtrl != pCtrl) continue;
    if (d.pShape.get() != pSelectedShape) selectShape(d.pShape.get(), false);
    return;
  }
  selectShape(nullptr, true);
}

TQKShape* TEditForm::addShape(const TAnnotationSettings* pSettings, std::unique_ptr<TQKShape> pShape) {
  if (!pShape) pShape = std::make_unique<TQKShape>(this);
  TQKShape* shape = pShape.get();
  TAnnotationCtrl* pCtrl = pAnnotationsForm ? pAnnotationsForm->addEdit() : nullptr;
  vShapes.push_back(TShapeDescriptor{std::move(pShape), pCtrl, 0, QString()});
  if (pSettings) shape->importSettings(*pSettings);
  // The note is the annotation's text: one that comes back (an undone
  // deletion or crop) brings its note with it.
  const QString text = shape->getTextObject()->getText();
  if (pCtrl) {
    pCtrl->setGripColor(shape->getMainObject()->getColor());
    if (!text.isEmpty()) pCtrl->setNoteText(text);
  } else if (bEditingBegun) {
    // Without its note list (the page's controls are not made) the note is
    // kept for it: numbered as the list numbers a new note after the notes
    // 1..n it has.
    vShapes.back().nNumber = static_cast<int>(std::min<size_t>(vShapes.size(), 999));
    vShapes.back().strNote = text;
  }
  vDrawingOrder.push_back(shape);
  updateAnnotationTools();
  return shape;
}

TQKShape* TEditForm::addShapeCopy(TQKShape* pShape) {
  if (!pShape) return nullptr;
  std::unique_ptr<TQKShape> copy = pShape->clone(this);
  if (!copy) return nullptr;
  TQKShape* shape = copy.get();
  TAnnotationCtrl* pCtrl = pAnnotationsForm ? pAnnotationsForm->addEdit() : nullptr;
  if (pCtrl) {
    pCtrl->setGripColor(shape->getMainObject()->getColor());
    if (TAnnotationCtrl* original = getAnnotationCtrl(pShape)) pCtrl->setNoteText(original->getNoteText());
  }
  vShapes.push_back(TShapeDescriptor{std::move(copy), pCtrl, 0, QString()});
  vDrawingOrder.push_back(shape);
  return shape;
}

void TEditForm::selectLastShape() {
  if (pSelectedShape) return;
  if (!vShapes.empty())
    selectShape(vShapes.back().pShape.get());
  else
    redraw();
}

void TEditForm::clearSelectedRegion() {
  if (!hSelectedRgn) return;
  hSelectedRgn = nullptr;
  hideFloatingPanels();
}

void TEditForm::giveKeysToCanvasFrom(std::initializer_list<QWidget*> panels) {
  if (!scrollBox || !scrollBox->isVisible()) return;
  if (QWidget* keys = scrollBox->window()->focusWidget())
    for (QWidget* panel : panels)
      if (panel->isAncestorOf(keys)) {
        scrollBox->setFocus(Qt::OtherFocusReason);
        return;
      }
}

void TEditForm::hideFloatingPanels() {
  if (!hasControls()) return;
  giveKeysToCanvasFrom({pnlMain, pnlSelectionIcons, pnlCapturing});
  pnlMain->hide();
  pnlSelectionIcons->hide();
  pnlCapturing->hide();
}

bool TEditForm::isAddingToSelection() const { return GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_LMENU) < 0; }
