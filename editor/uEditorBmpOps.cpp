// The selection tool bar and the bitmap operations on the selection, the
// page's operations around them (cropping a new page to the window in
// front, resetting the editing state, recreating the working bitmaps).
//
// An operation takes the selection as its area: the selected region as it
// is, an elliptic frame as its region, a rectangular frame as its rectangle
// grown by one pixel right and down so that the frame's last row and column
// take part. The growing happens only when the area is taken, so a palette
// opened and dismissed leaves the frame as it was. The effects keep only the
// changed rectangle (the patch), never a copy of the page.
#include "editor/uEditor.h"

#include "annotation/gblur2.h"
#include "annotation/uGraphUtils.h"
#include "annotation/uPalette.h"
#include "annotation/uShapeObject.h"
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "editor/uCaptureHint.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/x11/WindowSystem.h"

#include <QPointer>
#include <QRegion>
#include <algorithm>

namespace {

constexpr const char* kUnit = "uEditor";
constexpr double kBlurRadius = 2.2;
constexpr int kGlowWidth = 20;

// Tags of the operation buttons.
enum TOperationTag : int { otBlank = 1, otCrop, otAnnotate, otBlur, otBlackAndWhite, otInvert, otGlow, otInterlace };

TRect normalized(const TRect& r) {
  return TRect(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
               std::max(r.Top, r.Bottom));
}

bool isEllipseFrame(TQKShape* frame) { return frame->getShapeObject()->getShapeType() == 1; }

// The area of an operation: a region, or else a rectangle.
struct TArea {
  ol::gdi::RegionHandle region;
  TRect rect;

  TRect bounds() const {
    if (!region) return rect;
    RECT box;
    GetRgnBox(region, &box);
    return box;
  }
  TBmpOperation operation(int8_t type, TColor fill) {
    return region ? TBmpOperation(region.release(), type, fill) : TBmpOperation(rect, type, fill);
  }
  TBmpOperation operation(int8_t type, std::unique_ptr<TBitmap> patch) {
    return region ? TBmpOperation(region.release(), type, std::move(patch))
                  : TBmpOperation(rect, type, std::move(patch));
  }
};

// Takes the selection over as the operation's area (see the head of the
// file); the frame is discarded, the selected region handed over.
TArea takeArea(TEditForm& page, bool bAsRegion = false) {
  TArea area;
  if (page.hSelectedRgn) {
    area.region = std::move(page.hSelectedRgn);
    page.hHoverRgn = nullptr;
    return area;
  }
  if (!page.pSelection) ol::reportAssertion("pSelection != NULL", __LINE__, kUnit);
  if (isEllipseFrame(page.pSelection.get())) {
    area.region = page.getSelectionRegion(page.pSelection.get());
  } else {
    TRect r = normalized(page.pSelection->getShapeObject()->getRect());
    r.Right += 1;
    r.Bottom += 1;
    if (bAsRegion)
      area.region = CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
    else
      area.rect = r;
  }
  page.discardSelection();
  return area;
}

bool hasSelection(const TEditForm& page) { return page.pSelection || page.hSelectedRgn; }

void pressPointer(TEditForm& page) {
  if (!page.pMainEditor || !page.pMainEditor->btnPointer) return;
  page.pMainEditor->btnPointer->SetDown(true);
  page.pMainEditor->selectToolButton(page.pMainEditor->btnPointer);
}

void applyEffect(TBitmap* patch, int8_t type) {
  switch (type) {
  case boBlur:
    patch->SetPixelFormat(pf24bit);
    GBlur(patch, kBlurRadius);
    patch->SetPixelFormat(pfDevice);
    break;
  case boBlackAndWhite:
    patch->SetPixelFormat(pf32bit);
    makeGrayscale(patch);
    break;
  case boInvert:
    patch->SetPixelFormat(pf32bit);
    invertColors(patch);
    break;
  case boInterlace:
    interlaceBitmap(patch);
    break;
  default:
    break;
  }
}

// Blur, black-and-white, invert and interlace: the patch is the area's
// bounding box of the edited picture with the effect applied.
void effectOnSelection(TEditForm& page, int8_t type) {
  TArea area = takeArea(page);
  const TRect b = area.bounds();
  auto patch = std::make_unique<TBitmap>();
  patch->SetHandleType(bmDIB);
  patch->SetSize(b.Width(), b.Height());
  if (page.pDisplayBmp)
    BitBlt(patch->Canvas()->Handle(), 0, 0, b.Width(), b.Height(), page.pDisplayBmp->Canvas()->Handle(), b.Left,
           b.Top, SRCCOPY);
  applyEffect(patch.get(), type);
  page.addBmpOperation(area.operation(type, std::move(patch)), false);
  page.selectLastShape();
}

void cropToSelection(TEditForm& page) {
  TArea area = takeArea(page);
  // A crop that would keep nothing of the picture (a frame drawn in a
  // corner an elliptic crop cut away) is no crop: an empty page shows
  // nothing and cannot be saved.
  if (page.hImageRgn) {
    const QRegion kept =
        ol::gdi::regionOf(page.hImageRgn) &
        (area.region ? ol::gdi::regionOf(area.region)
                     : QRegion(area.rect.Left, area.rect.Top, area.rect.Width(), area.rect.Height()));
    if (kept.isEmpty()) {
      page.redraw();
      return;
    }
  }
  page.addBmpOperation(area.operation(boCrop, TColor(0)), false);
  if (page.bCaptureMode) return;
  page.selectLastShape();
  page.redraw();
}

void annotateSelection(TEditForm& page) {
  if (!hasSelection(page)) ol::reportAssertion("pSelection != NULL || hSelectedRgn != 0", __LINE__, kUnit);
  TRect r;
  if (page.pSelection) {
    r = normalized(page.pSelection->getShapeObject()->getRect());
  } else {
    RECT box;
    GetRgnBox(page.hSelectedRgn, &box);
    r = box;
  }
  TQKShape* shape = page.createAnnotationFromTool(r, true);
  // None when the page has no room for it (the user was told).
  if (!shape) return;
  if (page.pSelection) {
    shape->getShapeObject()->setShapeType(page.pSelection->getShapeObject()->getShapeType());
    page.discardSelection();
  }
  page.addUndoStep(uoShapeAdded, shape);
}

void blankSelection(TEditForm& page, TColor color) {
  page.hideFloatingPanels();
  TArea area = takeArea(page);
  const bool bRegion = static_cast<bool>(area.region);
  page.addBmpOperation(area.operation(boBlank, color), false);
  page.selectLastShape();
  pressPointer(page);
  if (bRegion) page.redraw();
  page.resetEditingState();
  page.clrLastBlank = color;
}

void glowAroundSelection(TEditForm& page, TColor color) {
  page.hideFloatingPanels();
  TArea area = takeArea(page, true);
  TRect b = area.bounds();
  std::unique_ptr<TBitmap> glow = drawRegionGlow(page.pDisplayBmp.get(), area.region, color, kGlowWidth);
  area.region = nullptr;
  if (glow) {
    b = TRect(b.Left - kGlowWidth, b.Top - kGlowWidth, b.Right + kGlowWidth, b.Bottom + kGlowWidth);
    page.addBmpOperation(TBmpOperation(b, boGlow, std::move(glow)), false);
  }
  pressPointer(page);
  page.selectLastShape();
  page.redraw();
  page.resetEditingState();
}

// Blank and Glow pick their colour first; the palette starts from the last
// Blank colour and opens under the Blank button.
void pickColourFor(TEditForm& page, bool bGlow) {
  if (!_PaletteForm) return;
  _PaletteForm->setColor(page.clrLastBlank);
  QPoint at(page.tbtnBlank->x(), page.tbtnBlank->y() + page.tbtnBlank->height());
  at = page.tbShapes->mapToGlobal(at);
  QPointer<TEditForm> alive(&page);
  _PaletteForm->popup(at.x(), at.y(), 0, [alive, bGlow](int nSource, TColor color) {
    if (nSource != 0) ol::reportAssertion("pSource == NULL", __LINE__, kUnit);
    // The selection may have gone while the palette was open.
    if (!alive || !hasSelection(*alive)) return;
    if (bGlow)
      glowAroundSelection(*alive, color);
    else
      blankSelection(*alive, color);
  });
}

} // namespace

void TEditForm::createSelectionToolbar() {
  Shape2 = new TShape(pnlSelectionIcons);
  Shape2->setObjectName(QStringLiteral("Shape2"));
  Shape2->setGeometry(0, 0, 96, 12);
  // The same header as the property panel's.
  Shape2->SetBrushColor(TColor(0x9D6A00));
  Shape2->SetPenColor(TColor(0x9D6A00));
  tbShapes = new TToolBar(pnlSelectionIcons);
  tbShapes->setObjectName(QStringLiteral("tbShapes"));
  tbShapes->SetShowCaptions(true);
  tbShapes->SetButtonWidth(88);
  tbShapes->SetButtonHeight(20);
  auto button = [this](TToolButton*& b, const char* name, const char* caption, int tag, TNotifyEvent onClick) {
    b = new TToolButton(tbShapes);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(QLatin1String(caption));
    b->SetHint(QLatin1String(caption));
    b->Tag = tag;
    b->OnClick = std::move(onClick);
  };
  const TNotifyEvent operation = [this](TObject* s) { onBmpOperation(s); };
  button(tbtnPasteShape1, "tbtnPasteShape1", "Paste", 0, [this](TObject* s) { mnuPasteShapeClick(s); });
  tbtnPasteShape1->SetVisible(false);
  button(tbtnCopyShape1, "tbtnCopyShape1", "Copy", 0, [this](TObject* s) { mnuCutShapeClick(s); });
  button(tbtnDelete, "tbtnDelete", " New", 0, [this](TObject* s) { onDeleteShape(s); });
  button(tbtnInvertSelection, "tbtnInvertSelection", "Invert selection", 0,
         [this](TObject* s) { tbtnInvertSelectionClick(s); });
  button(tbtnAnnotate, "tbtnAnnotate", "Annotate", otAnnotate, operation);
  button(tbtnCrop, "tbtnCrop", "Crop", otCrop, operation);
  button(tbtnBlank, "tbtnBlank", "Blank", otBlank, operation);
  button(tbtnBlur, "tbtnBlur", "Blur", otBlur, operation);
  button(tbtnBW, "tbtnBW", "Black and white", otBlackAndWhite, operation);
  button(tbtnInvertColors, "tbtnInvertColors", "Invert colors", otInvert, operation);
  button(tbtnGlow, "tbtnGlow", "Glow", otGlow, operation);
  button(tbtnInterlace, "tbtnInterlace", "Interlace", otInterlace, operation);
  tbShapes->setGeometry(4, 17, 88, 11 * 20);
  tbShapes->Relayout();
  pnlSelectionIcons->resize(96, 266);
}

void TEditForm::onBmpOperation(TObject* Sender) {
  auto* pBtn = dynamic_cast<TToolButton*>(Sender);
  if (!pBtn) ol::reportAssertion("pBtn != NULL", __LINE__, kUnit);
  switch (static_cast<int>(pBtn->Tag)) {
  case otBlank:
    pickColourFor(*this, false);
    return;
  case otGlow:
    pickColourFor(*this, true);
    return;
  case otCrop:
    cropToSelection(*this);
    break;
  case otAnnotate:
    annotateSelection(*this);
    break;
  case otBlur:
    effectOnSelection(*this, boBlur);
    break;
  case otBlackAndWhite:
    effectOnSelection(*this, boBlackAndWhite);
    break;
  case otInvert:
    effectOnSelection(*this, boInvert);
    break;
  case otInterlace:
    effectOnSelection(*this, boInterlace);
    break;
  default:
    ol::reportAssertion("1 == 2", __LINE__, kUnit);
  }
  hideFloatingPanels();
  clearSelectedRegion();
  pressPointer(*this);
}

ol::gdi::RegionHandle TEditForm::getSelectionRegion(TQKShape* pFrame) {
  ol::gdi::RegionHandle region;
  if (!pFrame) return region;
  const TRect r = pFrame->getShapeObject()->getRect();
  if (isEllipseFrame(pFrame))
    region = CreateEllipticRgn(r.Left, r.Top, r.Right, r.Bottom);
  else
    region = CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
  return region;
}

TEditForm::TFrontWindow TEditForm::frontWindowOnScreen() {
  auto& ws = ol::x11::windowSystem();
  const TSize size = ws.screenSize();
  const QRegion screen(0, 0, size.cx, size.cy);
  // What of the window the screen shows: none when it is not drawn (an
  // unmapped window the desktop still names as active, a window manager's
  // own input-only window that holds the focus when no window does) or
  // lies wholly off the screen.
  const auto shown = [&](HWND window, TFrontWindow& out) {
    TRect r;
    if (!window || !ws.isWindowVisible(window) || !ws.windowRect(window, r) || r.IsEmpty()) return false;
    QRegion shape;
    // A window region is relative to the window.
    const QRegion area = ws.windowRegion(window, shape) ? shape.translated(r.Left, r.Top)
                                                        : QRegion(r.Left, r.Top, r.Width(), r.Height());
    out = TFrontWindow{window, r, area & screen};
    return !out.area.isEmpty();
  };
  TFrontWindow front;
  if (shown(ws.foregroundWindow(), front)) return front;
  for (HWND window : ws.topLevelWindows())
    if (shown(window, front)) return front;
  return {};
}

void TEditForm::cropToForegroundWindow(const TFrontWindow& front) {
  createWorkingBitmaps(false);
  rebuildImage();
  if (front.area.isEmpty()) return;
  addBmpOperation(TBmpOperation(ol::gdi::newRegion(front.area), boCrop, TColor(0)), false);
}

void TEditForm::resetEditingState() {
  hHoverRgn = nullptr;
  nDimLevel = -1;
  endTextEditing();
  if (hSelectedRgn) clearSelectedRegion();
  if (pSelection) discardSelection();
  if (isToolDown(&TMainEditor::btnWndSelector)) selectShape(nullptr, false);
  Screen->SetCursor(crDefault);
  // A page without its controls has no tools to reset.
  if (!hasControls()) return;
  if (isPenMode()) {
    startNewDrawing();
  } else if (isDrawing()) {
    // Another tool was taken while the pen's panel was open (a new page
    // presses the pointer tool): the drawing is applied, or it would stay
    // open with the toolbar waiting for it and no pen to end it.
    endDrawing(true);
  }
  if (!bCaptureMode) {
    redraw();
    QWidget* option = TRegistryOptions::findControl(QStringLiteral("chkFloatingToolbar"), liveOptionsForm());
    const bool floating = option && TRegistryOptions::getControlValue(option) != 0;
    if (!floating) pnlTools->show();
    return;
  }
  // Picking starts: the hint for windows or for an area.
  pnlTools->hide();
  TCaptureHint hint;
  hint.setMode(isToolDown(&TMainEditor::btnWndSelector) ? 0 : 1);
  hint.ShowModal();
}
