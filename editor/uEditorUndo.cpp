// The undo and redo engine. Undo and redo are one procedure run on opposite
// stacks: the newest record (and every record of its group) is taken off
// one stack, applied, and a record that reverses it goes onto the other.
// Ownership travels with the records: an annotation taken off the page is
// moved into the record that can put it back, and back into the page when
// that record is applied, so nothing is freed while a record still names it.
#include "editor/uEditor.h"

#include "annotation/uAnnotationCtrl.h"
#include "editor/uAnnotation.h"
#include "annotation/uGraphUtils.h"
#include "annotation/uTextObject.h"
#include "base/uAssert.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"

#include <algorithm>
#include <iterator>

namespace {
constexpr const char* kUnit = "uEditor.cpp";
}

void TEditForm::undoRedo(bool bUndo) {
  // Not while a drag of the canvas runs: its drop records a step of its own
  // against the lists as they were at its start.
  if (pbScreen && pbScreen->Dragging()) return;
  // Nor while a slider of the panel is held: the step its press took is the
  // whole slide, which goes on changing the annotation after an undo.
  if ((spnShapeOpacity && spnShapeOpacity->isSliderDown()) || (spnLineWidth && spnLineWidth->isSliderDown())) return;
  TUndoStack& source = bUndo ? stkUndo : stkRedo;
  TUndoStack& target = bUndo ? stkRedo : stkUndo;
  const RedrawHold hold(*this);
  if (pSelection) discardSelection();
  clearSelectedRegion();
  while (!source.empty()) {
    _TUndoRedoStruct strOperation = std::move(source.back());
    source.pop_back();
    switch (strOperation.nOperation) {
    case uoShapeRemoved: {
      OL_ASSERT(strOperation.pShapeToCreate != NULL, kUnit);
      TQKShape* pShape = addShape(nullptr, std::move(strOperation.pShapeToCreate));
      // Back at the depth it left, under what was drawn over it then: an
      // undo and a redo leave the picture as it was.
      if (strOperation.nOrderIndex >= 0 && !vDrawingOrder.empty() && vDrawingOrder.back() == pShape &&
          static_cast<size_t>(strOperation.nOrderIndex) < vDrawingOrder.size() - 1) {
        vDrawingOrder.pop_back();
        vDrawingOrder.insert(vDrawingOrder.begin() + strOperation.nOrderIndex, pShape);
      }
      // And at its number among the notes.
      if (strOperation.nNoteIndex >= 0 && static_cast<size_t>(strOperation.nNoteIndex) < vShapes.size() - 1 &&
          vShapes.back().pShape.get() == pShape) {
        TShapeDescriptor& next = vShapes[static_cast<size_t>(strOperation.nNoteIndex)];
        if (pAnnotationsForm && next.pCtrl && vShapes.back().pCtrl) {
          pAnnotationsForm->moveEditBefore(next.pCtrl, vShapes.back().pCtrl);
        } else {
          TShapeDescriptor moving = std::move(vShapes.back());
          vShapes.pop_back();
          vShapes.insert(vShapes.begin() + strOperation.nNoteIndex, std::move(moving));
        }
      }
      target.push_back(makeUndoRecord(uoShapeAdded, pShape, strOperation.nStepId, nullptr));
      selectShape(pShape);
      updatePropertyPanel(pSelection ? pSelection.get() : pSelectedShape);
      break;
    }
    case uoShapeAdded: {
      OL_ASSERT(strOperation.pShapeToUse != NULL, kUnit);
      // The new record takes the annotation off the page.
      target.push_back(makeUndoRecord(uoShapeRemoved, strOperation.pShapeToUse, strOperation.nStepId, nullptr));
      endTextEditing();
      selectLastShape();
      break;
    }
    case uoShapeSettings: {
      OL_ASSERT(strOperation.pShapeToUse != NULL, kUnit);
      TQKShape* pShape = strOperation.pShapeToUse;
      target.push_back(makeUndoRecord(uoShapeSettings, pShape, strOperation.nStepId, pShape));
      pShape->importSettings(strOperation.strSettings);
      // The settings carry the text, which a note typed in since may have
      // changed without a step of its own: the note shows what the
      // annotation says again.
      if (TAnnotationCtrl* pAC = getAnnotationCtrl(pShape);
          pAC && pAC->getNoteText() != pShape->getTextObject()->getText()) {
        bSyncingText = true;
        pAC->setNoteText(pShape->getTextObject()->getText());
        bSyncingText = false;
      }
      // The stored flags were those of that moment; the page decides now.
      pShape->setSelected(pShape == pSelectedShape);
      selectShape(pShape);
      updatePropertyPanel(pSelection ? pSelection.get() : pSelectedShape);
      break;
    }
    case uoShapeText: {
      OL_ASSERT(strOperation.pShapeToUse != NULL, kUnit);
      TQKShape* pShape = strOperation.pShapeToUse;
      target.push_back(makeUndoRecord(uoShapeText, pShape, strOperation.nStepId, pShape));
      endTextEditing();
      TAnnotationCtrl* pAC = getAnnotationCtrl(pShape);
      OL_ASSERT(pAC != NULL, kUnit);
      pShape->getTextObject()->setText(strOperation.strText);
      bSyncingText = true;
      pAC->setNoteText(strOperation.strText);
      bSyncingText = false;
      break;
    }
    case uoBmpOperationUndone: {
      addBmpOperation(std::move(strOperation.strBmpOperation), true);
      _TUndoRedoStruct inverse;
      inverse.nOperation = uoBmpOperationApplied;
      inverse.nStepId = strOperation.nStepId;
      target.push_back(std::move(inverse));
      break;
    }
    case uoBmpOperationApplied: {
      OL_ASSERT(vBmpOperations.size() > 0, kUnit);
      _TUndoRedoStruct inverse;
      inverse.nOperation = uoBmpOperationUndone;
      inverse.nStepId = strOperation.nStepId;
      inverse.strBmpOperation = std::move(vBmpOperations.back());
      vBmpOperations.pop_back();
      const TPoint before = ptImageOffset;
      if (inverse.strBmpOperation.nType == boCrop) {
        rebuildImageRegion();
        // The operations still in the list moved with the content; this one
        // was out of it.
        inverse.strBmpOperation.offset(before.x - ptImageOffset.x, before.y - ptImageOffset.y);
      } else {
        rebuildImage();
      }
      target.push_back(std::move(inverse));
      break;
    }
    case uoDrawingOrder: {
      _TUndoRedoStruct inverse;
      inverse.nOperation = uoDrawingOrder;
      inverse.vOrder = vDrawingOrder;
      target.push_back(std::move(inverse));
      vDrawingOrder = strOperation.vOrder;
      break;
    }
    case uoSelectedRegion: {
      selectShape(nullptr, false);
      _TUndoRedoStruct inverse;
      inverse.nOperation = uoSelectedRegion;
      inverse.hRgn = copyRegion(hSelectedRgn);
      target.push_back(std::move(inverse));
      hSelectedRgn = strOperation.hRgn.release();
      break;
    }
    default:
      break;
    }
    if (source.empty() || source.back().nStepId <= 0 || source.back().nStepId != strOperation.nStepId) break;
  }
  redraw();
  if (isToolDown(&TMainEditor::btnWndSelector)) pMainEditor->selectToolButton(pMainEditor->btnPointer);
  updatePropertyPanel(pSelection ? pSelection.get() : pSelectedShape);
  if (pMainEditor) pMainEditor->updateUndoRedoButtons();
}

_TUndoRedoStruct TEditForm::makeUndoRecord(uint8_t nKind, TQKShape* pShape, int32_t nGroupId, TQKShape* pSrcShape) {
  _TUndoRedoStruct record;
  record.nOperation = nKind;
  if (nGroupId != 0) record.nStepId = nGroupId;
  switch (nKind) {
  case uoShapeRemoved: {
    // The record keeps the annotation from now on: it leaves the page (with
    // its note) here. One that is not on the page is not the page's to give.
    const auto at = std::find(vDrawingOrder.begin(), vDrawingOrder.end(), pShape);
    if (at != vDrawingOrder.end()) record.nOrderIndex = static_cast<int>(at - vDrawingOrder.begin());
    const auto note = std::find_if(vShapes.begin(), vShapes.end(),
                                   [pShape](const TShapeDescriptor& d) { return d.pShape.get() == pShape; });
    if (note != vShapes.end()) record.nNoteIndex = static_cast<int>(note - vShapes.begin());
    record.pShapeToCreate = removeShape(pShape, false);
    break;
  }
  case uoShapeAdded:
    record.pShapeToUse = pShape;
    break;
  case uoShapeSettings:
    OL_ASSERT(pSrcShape != NULL, kUnit);
    record.pShapeToUse = pShape;
    pSrcShape->exportSettings(record.strSettings);
    break;
  case uoShapeText:
    OL_ASSERT(pSrcShape != NULL, kUnit);
    record.pShapeToUse = pShape;
    record.strText = pSrcShape->getTextObject()->getText();
    break;
  default:
    break;
  }
  return record;
}

void TEditForm::addUndoStep(uint8_t nKind, TQKShape* pShape, int32_t nGroupId, TQKShape* pSrcShape) {
  // The hidden copy of a move goes with the drop: no record may name it.
  if (pShape && pShape == pDraggedShape) return;
  if (nKind == uoShapeText && !stkUndo.empty() && stkUndo.back().pShapeToUse == pShape &&
      stkUndo.back().nOperation == uoShapeText) {
    // A run of typing is one step; still, typing ends the redo history, or
    // a redo would put back an older text over what was just typed.
    if (!stkRedo.empty()) {
      clearUndoStack(stkRedo);
      if (pMainEditor) pMainEditor->updateUndoRedoButtons();
    }
    return;
  }
  _TUndoRedoStruct record = makeUndoRecord(nKind, pShape, 0, pSrcShape);
  if (nGroupId != 0) record.nStepId = nGroupId;
  stkUndo.push_back(std::move(record));
  clearUndoStack(stkRedo);
  if (pMainEditor) pMainEditor->updateUndoRedoButtons();
}

void TEditForm::addStateUndoStep(uint8_t nKind, int32_t nGroupId) {
  _TUndoRedoStruct record;
  record.nOperation = nKind;
  if (nGroupId != 0) record.nStepId = nGroupId;
  if (nKind == uoDrawingOrder)
    std::copy_if(vDrawingOrder.begin(), vDrawingOrder.end(), std::back_inserter(record.vOrder),
                 [this](TQKShape* pShape) { return pShape != pDraggedShape; });
  if (nKind == uoSelectedRegion) record.hRgn = copyRegion(hSelectedRgn);
  stkUndo.push_back(std::move(record));
  clearUndoStack(stkRedo);
  if (pMainEditor) pMainEditor->updateUndoRedoButtons();
}

void TEditForm::clearUndoStack(TUndoStack& stack) {
  while (!stack.empty()) {
    releaseUndoRecord(stack.back());
    stack.pop_back();
  }
}
