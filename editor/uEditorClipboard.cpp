// The page's clipboard commands, the drawing-order commands, renumbering,
// and the two track bars of the shape panel. Paste prefers text (a new text
// note), then the annotation the editor window keeps for the private format,
// then a picture; copy takes the selected area as a picture (the selection is
// gone afterwards, for Cut as for Copy: the picture never changes) or the
// selected annotation into the private clipboard.
#include "editor/uEditor.h"

#include "annotation/uAnnotationCtrl.h"
#include "annotation/uGraphUtils.h"
#include "annotation/uLineObject.h"
#include "annotation/uTextObject.h"
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "editor/uAnnotation.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/win32/VirtualKeys.h"

#include <QCursor>
#include <QToolTip>

namespace {

constexpr const char* kUnit = "uEditor";
// Repeated pastes cascade by this much.
constexpr int kPasteStep = 20;

} // namespace

void TEditForm::mnuPasteShapeClick(TObject*) {
  if (isToolDown(&TMainEditor::btnWndSelector)) return;
  if (pSelection) discardSelection();
  if (hSelectedRgn) clearSelectedRegion();
  TClipboard* clipboard = Clipboard();

  if (clipboard->HasFormat(CF_TEXT)) {
    const QString text = clipboard->AsText();
    TQKShape* pShape = addShape();
    if (!admitAnnotation(pShape)) return;
    TAnnotationCtrl* pAC = getAnnotationCtrl(pShape);
    // Without the note list there is no note to write the text into.
    if (!pAC && pAnnotationsForm) ol::reportAssertion("pAC!=NULL", __LINE__, kUnit);
    // Under the note's own number: a fixed "1. " would lose the text's
    // first characters from every note numbered 10 or more.
    if (pAC) pAC->setNoteText(text);
    TAnnotationSettings s;
    setDefaultAnnotationSettings(s);
    s.number.bVisible = false;
    s.line.bVisible = false;
    s.shape.bVisible = false;
    s.shape.bAutoPlace = false;
    s.text.bVisible = true;
    s.text.strText = text;
    s.text.rect = TRect(0, 0, 0, 0);
    s.text.bUnderlined = true;
    s.text.color = 0xFF0000;
    s.text.backColor = 0xFFFFFF;
    s.text.nSnapping = 0;
    // Importing measures the text; the record then has the box's size.
    pShape->importSettings(s);
    pShape->getTextObject()->measureText();
    pShape->exportSettings(s);
    const int w = s.text.rect.Width(), h = s.text.rect.Height();
    s.shape.rect = TRect(w / 2 - 20, h + 20, w / 2 + 20, h + 60);
    const QString style = TRegistryOptions::getControlText(
        TRegistryOptions::findControl(QStringLiteral("scbTextStyle"), liveOptionsForm()));
    if (style != QLatin1String("Set style..."))
      applyNamedStyle(style, s);
    else if (pMainEditor && pMainEditor->bLastStyleValid)
      pMainEditor->LastUsedStyle.applyTo(s, false);
    pShape->importSettings(s);
    pShape->moveLeftTo(ptPastePoint.x + kPasteStep);
    pShape->moveTopTo(ptPastePoint.y + kPasteStep);
    selectShape(pShape);
    addUndoStep(uoShapeAdded, pSelectedShape);
    ptPastePoint = TPoint(ptPastePoint.x + kPasteStep, ptPastePoint.y + kPasteStep);
    return;
  }

  if (std::unique_ptr<TQKShape> copy = pMainEditor ? pMainEditor->getClipboardShape(this) : nullptr) {
    copy->moveLeftTo(ptPastePoint.x);
    copy->moveTopTo(ptPastePoint.y);
    ptPastePoint = TPoint(ptPastePoint.x + kPasteStep, ptPastePoint.y + kPasteStep);
    TQKShape* pShape = addShape(nullptr, std::move(copy));
    if (!admitAnnotation(pShape)) return;
    // The copy brings its text; its new note shows it.
    if (TAnnotationCtrl* pAC = getAnnotationCtrl(pShape)) pAC->setNoteText(pShape->getTextObject()->getText());
    selectShape(pShape);
    addUndoStep(uoShapeAdded, pSelectedShape);
    return;
  }

  if (clipboard->HasFormat(CF_BITMAP)) {
    // A picture that cannot be read pastes as nothing.
    TBitmap picture;
    clipboard->GetBitmap(picture);
    if (picture.Width() > 0 && picture.Height() > 0 && pMainEditor &&
        pMainEditor->showImageSettings(&picture, 0xFF000000u, QStringLiteral("Paste Image")))
      addPictureAnnotation(&picture, ptPastePoint.x, ptPastePoint.y, false);
  }
}

void TEditForm::mnuCutShapeClick(TObject* Sender) {
  if (pSelection || hSelectedRgn) {
    copySelectionImage();
    if (pSelection)
      discardSelection();
    else
      clearSelectedRegion();
    redraw();
  } else if (pSelectedShape) {
    if (pMainEditor) pMainEditor->copyShapeToClipboard(pSelectedShape);
    const bool cut = (mnuCutShape && Sender == mnuCutShape) || (tbtnCutShape && Sender == tbtnCutShape);
    if (cut) tbtnDeleteAnnotationClick(Sender);
  }
  if (tbtnPasteShape) tbtnPasteShape->SetEnabled(true);
}

void TEditForm::copySelectionImage() {
  // A copy of the selected region: the page's own stays where it is.
  ol::gdi::RegionHandle region =
      pSelection ? getSelectionRegion(pSelection.get()) : ol::gdi::RegionHandle(copyRegion(hSelectedRgn));
  bool copied = false;
  if (region && pDisplayBmp) {
    TRect box;
    GetRgnBox(region, &box);
    OffsetRgn(region, -box.Left, -box.Top);
    if (box.Width() > 0 && box.Height() > 0) {
      TBitmap picture;
      picture.SetPixelFormat(pf32bit);
      picture.SetSize(box.Width(), box.Height());
      HDC dc = picture.Canvas()->Handle();
      // What lies outside an elliptic area stays this colour.
      HBRUSH background = CreateSolidBrush(0xFEFEFE);
      const TRect all(0, 0, box.Width(), box.Height());
      FillRect(dc, &all, background);
      DeleteObject(background);
      SelectClipRgn(dc, region);
      BitBlt(dc, 0, 0, box.Width(), box.Height(), pDisplayBmp->Canvas()->Handle(), box.Left, box.Top, SRCCOPY);
      SelectClipRgn(dc, nullptr);
      copied = Clipboard()->SetBitmap(picture);
    }
  }
  if (!copied) ShowMessage(QStringLiteral("Failed to copy image to clipboard!"));
}

void TEditForm::onChangeZOrder(TObject* Sender) {
  // Not during a drag of the canvas (the hidden copy of a move is in the
  // drawing order then).
  if (!pSelectedShape || pbScreen->Dragging()) return;
  if (Sender && Sender == mnuBringToFront)
    bringToFront(pSelectedShape);
  else
    sendToBack(pSelectedShape);
  redraw();
}

void TEditForm::mnuNumberSetClick(TObject*) {
  if (pAnnotationsForm) pAnnotationsForm->Show();
}

void TEditForm::spnShapeOpacityKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key != VK_UP && Key != VK_DOWN && Key != VK_LEFT && Key != VK_RIGHT) return;
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  // The settings before the key moves the track bar.
  addUndoStep(uoShapeSettings, pSelectedShape, 0, pSelectedShape);
}

void TEditForm::spnLineWidthChange(TObject*) {
  // Filling the panel sets the position in code: that is no change of the user's.
  if (bUpdatingPanel || !spnLineWidth) return;
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  const int width = spnLineWidth->Position();
  TAnnotationSettings s;
  pSelectedShape->exportSettings(s);
  s.line.nPenWidth = width;
  pSelectedShape->importSettings(s);
  const QString hint = QStringLiteral("Line Width (%1)").arg(width);
  spnLineWidth->SetHint(hint);
  QPoint cursor;
  GetCursorPos(&cursor);
  QToolTip::showText(cursor, hint, spnLineWidth);
  redraw();
}
