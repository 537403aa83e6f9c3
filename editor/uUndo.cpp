#include "editor/uUndo.h"

#include "annotation/uShapes.h"

namespace {
uint32_t gNextStepId = 1;

int32_t takeStepId() {
  const uint32_t id = gNextStepId++;
  if (gNextStepId == 0) gNextStepId = 1;
  // Ids past 2^31 read as negative and then never group (records group only
  // with ids of at least 1); four billion steps away, as on the original.
  return static_cast<int32_t>(id);
}
} // namespace

_TUndoRedoStruct::_TUndoRedoStruct() : nStepId(takeStepId()) {}
_TUndoRedoStruct::_TUndoRedoStruct(_TUndoRedoStruct&&) noexcept = default;
_TUndoRedoStruct& _TUndoRedoStruct::operator=(_TUndoRedoStruct&&) noexcept = default;
_TUndoRedoStruct::~_TUndoRedoStruct() = default;

void releaseUndoRecord(_TUndoRedoStruct& record) {
  record.pShapeToCreate.reset();
  record.strBmpOperation.hRgn.reset();
  record.strBmpOperation.pBmp.reset();
  record.hRgn.reset();
}

namespace ol::undo {
uint32_t peekNextStepId() { return gNextStepId; }
void setNextStepId(uint32_t id) { gNextStepId = id == 0 ? 1 : id; }
} // namespace ol::undo
