// The records of a page's undo and redo histories. A record describes one
// change so that applying it restores the state before the change; records
// that share a step id are undone and redone together. What a record
// points to is either the page's (an annotation still on the page, the
// pointers of a drawing-order copy) or the record's own (an annotation or
// an operation taken off the page, a region copy), and the types say which.
// The page's undo engine (TEditForm::undoRedo) moves records between the
// two stacks; it is in uEditorUndo.cpp.
#pragma once
#include "annotation/uAnnotationSettings.h"
#include "editor/uBmpOperation.h"
#include "platform/win32/Regions.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <memory>

class TQKShape;

// The kinds of step, as the histories store them.
enum TUndoOperation : uint8_t {
  uoNone = 0,
  uoShapeRemoved = 1,        // pShapeToCreate goes back into the page
  uoShapeAdded = 2,          // pShapeToUse leaves the page
  uoShapeSettings = 3,       // strSettings go back into pShapeToUse
  uoShapeText = 4,           // strText goes back into pShapeToUse's text
  uoBmpOperationUndone = 5,  // strBmpOperation is applied again
  uoBmpOperationApplied = 6, // the page's last operation is taken back
  uoDrawingOrder = 7,        // vOrder becomes the drawing order
  uoSelectedRegion = 8       // hRgn becomes the selected region
};

struct _TUndoRedoStruct {
  uint8_t nOperation = uoNone;
  TAnnotationSettings strSettings;
  TBmpOperation strBmpOperation;            // kind 5 owns it; kind 6 leaves it empty
  std::deque<TQKShape*> vOrder;             // the page's annotations
  TQKShape* pShapeToUse = nullptr;          // on the page
  std::unique_ptr<TQKShape> pShapeToCreate; // off the page, kept by the record
  // Kind 1: where the annotation stood in the drawing order when it left
  // (-1: on top), so that it comes back at the same depth, and in the
  // order of the notes (-1: last), so that it keeps its number.
  int nOrderIndex = -1;
  int nNoteIndex = -1;
  int32_t nStepId = 0;                      // groups records; compared as signed
  ol::gdi::RegionHandle hRgn;               // kind 8: a copy of the selected region
  QString strText;

  // A record of kind 0 with a fresh step id (see nextStepId).
  _TUndoRedoStruct();
  _TUndoRedoStruct(_TUndoRedoStruct&&) noexcept;
  _TUndoRedoStruct& operator=(_TUndoRedoStruct&&) noexcept;
  _TUndoRedoStruct(const _TUndoRedoStruct&) = delete;
  _TUndoRedoStruct& operator=(const _TUndoRedoStruct&) = delete;
  ~_TUndoRedoStruct();
};

// A history: the newest record at the back.
using TUndoStack = std::deque<_TUndoRedoStruct>;

// Frees what the record owns (the annotation it kept, the region and patch
// of a taken-back operation, the region copy); the record stays, empty.
void releaseUndoRecord(_TUndoRedoStruct& record);

namespace ol::undo {
// The id the next new record takes. Ids come from one counter shared by all
// pages: it starts at 1, counts up in unsigned arithmetic and skips 0 when
// it wraps.
uint32_t peekNextStepId();
// Sets the counter (tests reach the wrap this way).
void setNextStepId(uint32_t id);
} // namespace ol::undo
