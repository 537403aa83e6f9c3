// The pen, the eraser and the mouse pointer in a new capture. So far: pen
// mode follows the tool, and the pointer is added as a fixed picture; the
// pen panel and its drawing come with the pen itself.
#include "editor/uEditor.h"

#include "editor/uMainEditor.h"
#include "platform/x11/WindowSystem.h"

#include <QPainter>

void TEditForm::createPenPanel() {}
bool TEditForm::isPenMode() { return isToolDown(&TMainEditor::btnTextPen); }
void TEditForm::startNewDrawing() {}
void TEditForm::beginInkStroke() {}
void TEditForm::drawInk(TBitmap*) {}
void TEditForm::endPenDrawing(TObject*) {}
void TEditForm::tbtnNewDrawingClick(TObject*) {}
void TEditForm::tbtnPenClick(TObject*) {}
void TEditForm::tbtnEraserClick(TObject*) {}
void TEditForm::cmbInkWidthChange(TObject*) {}

void TEditForm::addMouseCursor() {
  auto& ws = ol::x11::windowSystem();
  const ol::x11::CursorImage cursor = ws.cursorImage();
  if (cursor.image.isNull()) return;
  ptCursorPos = ws.cursorPos();
  ptCursorHotSpot = cursor.hotSpot;
  // A fixed picture holds a mask above the picture; the mask stays clear.
  QImage stacked(cursor.image.width(), cursor.image.height() * 2, QImage::Format_ARGB32);
  stacked.fill(Qt::transparent);
  {
    QPainter p(&stacked);
    p.drawImage(0, cursor.image.height(), cursor.image);
  }
  TBitmap picture;
  picture.AssignImage(stacked);
  addPictureAnnotation(&picture, ptCursorPos.x - ptCursorHotSpot.x, ptCursorPos.y - ptCursorHotSpot.y, true);
}
