// The page's construction, its controls (made when the editor window shows
// the page, let go when it parks it), the start of editing, showing,
// hiding, capture mode and destruction. The page's form is never shown while it is docked:
// the editor window moves its scroll box and tool column into its own panel
// and calls FormShow and FormHide itself; only capture mode shows the form.
#include "editor/uEditor.h"

#include "annotation/uFontPicker.h"
#include "annotation/uNumberObject.h"
#include "annotation/uStylePicker.h"
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "editor/uAnnotation.h"
#include "editor/uMainEditor.h"
#include "editor/uWindows.h"
#include "editor/uZoomWnd.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/x11/WindowSystem.h"

#include <QComboBox>
#include <QFont>
#include <QResizeEvent>
#include <QTextDocument>
#include <QTextOption>
#include <utility>

namespace {

constexpr const char* kUnit = "uEditor";

QWidget* optionControl(const char* name) {
  return TRegistryOptions::findControl(QLatin1String(name), liveOptionsForm());
}

template <typename T> T* make(QWidget* parent, const char* name) {
  auto* control = new T(parent);
  control->setObjectName(QLatin1String(name));
  return control;
}

TTimer* makeTimer(QObject* owner, int interval, TNotifyEvent handler) {
  auto* timer = new TTimer(owner);
  timer->SetEnabled(false);
  timer->SetInterval(interval);
  timer->SetOnTimer(std::move(handler));
  return timer;
}

} // namespace

namespace {
// Pages are made on the user-interface thread only.
uint64_t nextPageSerial() {
  static uint64_t last = 0;
  return ++last;
}
} // namespace

TEditFormControls::TEditFormControls() = default;
TEditFormControls::~TEditFormControls() = default;
TEditFormControls& TEditFormControls::operator=(TEditFormControls&&) noexcept = default;

TEditForm::TEditForm(QWidget* owner, TMainEditor* mainEditor, TPngImage* pngImport,
                     std::unique_ptr<TBitmap> sourceBitmap, bool bWithControls)
    : TForm(owner), pPNGImport(pngImport), pSourceBitmap(std::move(sourceBitmap)), pMainEditor(mainEditor),
      nSerial(nextPageSerial()) {
  setObjectName(QStringLiteral("EditForm"));
  SetCaption(QStringLiteral("Edit Screenshot"));
  SetBorderStyle(bsNone);
  resize(905, 734);
  // The page's controls cover it; its background is never erased.
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  if (bWithControls) makeControls();
  OnShow = [this](TObject* s) { FormShow(s); };
  OnHide = [this](TObject* s) { FormHide(s); };
  FormCreate(this);
}

void TEditForm::makeControls() {
  scrollBox = make<TScrollBox>(this, "scrollBox");
  scrollBox->HorzScrollBar()->SetVisible(false);
  scrollBox->VertScrollBar()->SetVisible(false);
  // The canvas covers the box; nothing is erased before it is painted.
  scrollBox->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  scrollBox->viewport()->setAutoFillBackground(false);
  scrollBox->OnResize = [this](TObject* s) { scrollBoxResize(s); };
  scrollBox->OnMouseWheel = [this](TObject* s, TShiftState sh, int d, TPoint p, bool& h) {
    scrollBoxMouseWheel(s, sh, d, p, h);
  };
  QWidget* content = scrollBox->Content();
  pbScreen = make<TPaintBox>(content, "pbScreen");
  pbScreen->setMouseTracking(true);
  pbScreen->OnPaint = [this](TObject* s) { pbScreenPaint(s); };
  pbScreen->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    pbScreenMouseDown(s, b, sh, x, y);
  };
  pbScreen->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { pbScreenMouseMove(s, sh, x, y); };
  imgLogo = make<TImage>(content, "imgLogo");
  imgLogo->hide();
  imgCircle = make<TImage>(content, "imgCircle");
  imgCircle->hide();
  pnlSelectionIcons = make<TPanel>(content, "pnlSelectionIcons");
  pnlSelectionIcons->hide();
  edtAnnotationEdit = make<TRichEdit>(content, "edtAnnotationEdit");
  edtAnnotationEdit->hide();
  pnlMain = make<TPanel>(content, "pnlMain");
  pnlMain->hide();
  pnlPens = make<TPanel>(content, "pnlPens");
  pnlPens->hide();
  pnlCapturing = make<TPanel>(content, "pnlCapturing");
  pnlCapturing->hide();
  pnlTools = make<TPanel>(this, "pnlTools");
  pnlTools->SetBevelOuter(bvNone);
  // The form erases nothing: the column paints its own face where no panel
  // covers it.
  pnlTools->setAutoFillBackground(true);
  pnlTools->resize(96, height());
  pmShapeMenu = new TPopupMenu(this);
  pmShapeMenu->setObjectName(QStringLiteral("pmShapeMenu"));
  popLineLeft = new TPopupMenu(this);
  popLineLeft->setObjectName(QStringLiteral("popLineLeft"));
  popLineRight = new TPopupMenu(this);
  popLineRight->setObjectName(QStringLiteral("popLineRight"));
  lstIcons = std::make_unique<TImageList>();
  tmrEditingAnnotation = makeTimer(this, 500, [this](TObject* s) { tmrEditingAnnotationTimer(s); });
  tmrCanvasCursor = makeTimer(this, 10, [this](TObject* s) { tmrCanvasCursorTimer(s); });
  tmrScrolling = makeTimer(this, 50, [this](TObject* s) { tmrScrollingTimer(s); });
  // The focus holder: focusable, out of sight.
  Edit1 = make<TEdit>(this, "Edit1");
  Edit1->setGeometry(-20, -20, 1, 1);

  createSelectionToolbar();
  createPropertyPanel();
  createPenPanel();
  createCapturePanel();
  createShapeMenu();
}

TEditForm::~TEditForm() {
  OnShow = nullptr;
  OnHide = nullptr;
  FormDestroy(this);
}

void TEditForm::resizeEvent(QResizeEvent* event) {
  TForm::resizeEvent(event);
  layoutControls();
}

void TEditForm::layoutControls() {
  // pnlTools is aligned right, scrollBox takes the rest (while they are the
  // form's; docked, the editor window lays them out).
  if (!hasControls()) return;
  int right = width();
  if (pnlTools->parentWidget() == this && !pnlTools->isHidden()) {
    right -= pnlTools->width();
    pnlTools->setGeometry(right, 0, pnlTools->width(), height());
  }
  if (scrollBox->parentWidget() == this) scrollBox->setGeometry(0, 0, std::max(0, right), height());
}

void TEditForm::setCaptureSource(const QString& url, const QString& title) {
  strURL = url;
  strTitle = title;
}

void TEditForm::getCaptureSource(QString& url, QString& title) const {
  url = strURL;
  title = strTitle;
}

bool TEditForm::isToolDown(TToolButton* TMainEditor::*which) const {
  return pMainEditor && pMainEditor->*which && (pMainEditor->*which)->Down();
}

void TEditForm::clickTool(TToolButton* TMainEditor::*which) {
  if (pMainEditor && pMainEditor->*which) (pMainEditor->*which)->Click();
}

// ---------------------------------------------------------------- creation and start

void TEditForm::FormCreate(TObject*) {
  bThumbnailStale = true;
  clrLastBlank = 0;
  if (hasControls()) fillControlsFromOptions();
  bScreenCursorSet = false;
  bNotesWereVisible = false;
}

void TEditForm::fillControlsFromOptions() {
  // A page made before the program's options exist keeps the panel's own
  // defaults.
  if (QWidget* color = optionControl("clrPenColor"); imgInkColor && color)
    paintSwatch(imgInkColor, TRegistryOptions::getControlValue(color));
  createPickers();
  if (QWidget* width = optionControl("spnPenSize"); cmbInkWidth && width) {
    const QString size = QString::number(TRegistryOptions::getControlValue(width));
    cmbInkWidth->setCurrentIndex(cmbInkWidth->findText(size, Qt::MatchExactly));
  }
}

bool TEditForm::startEditing(bool bSelectTopWindow, bool bDIB) {
  bDIBImage = bDIB;
  bEditingStarted = false;
  bEditingBegun = true;
  bCaptureMode = false;
  bUpdatingPanel = false;
  ptLastClick = TPoint(20, 20);
  ptPastePoint = TPoint(20, 20);
  bClickInText = false;
  bSyncingText = false;
  hHoverRgn = nullptr;
  hSelectedRgn = nullptr;
  pSelection.reset();
  pShapeBeforeDrag.reset();
  pZoomWnd.reset();
  const TSize desktop = ol::x11::windowSystem().screenSize();
  hImageRgn = CreateRectRgn(0, 0, desktop.cx, desktop.cy);
  hHoverAreaRgn = CreateRectRgn(0, 0, 0, 0);
  pCanvasBmp.reset();
  pDisplayBmp.reset();
  pInkBmp.reset();
  optPenMoves.reset();
  pSelectedShape = nullptr;
  pDraggedShape = nullptr;
  if (hasControls()) readyControlsForEditing();
  clickTool(&TMainEditor::btnPointer);
  pWindows = std::make_unique<TWindows>();

  if (pSourceBitmap) {
    useSourceBitmap();
  } else {
    pImageBmp = std::make_unique<TBitmap>();
    pImageBmp->SetHandleType(bmDIB);
    // A PNG that cannot be imported has shown its message; the screen is
    // frozen instead.
    if (!pPNGImport || !loadPNG()) freezeScreen(bSelectTopWindow);
  }
  bEditingStarted = true;
  return true;
}

void TEditForm::readyControlsForEditing() {
  pnlMain->move(0, 0);
  pnlSelectionIcons->move(0, 0);
  pnlPens->move(0, 0);
  installHooks();
  layoutControls();
  pAnnotationsForm = std::make_unique<TAnnotationsForm>(this);
  // The annotations already on the page get their notes back, numbered
  // and worded as they were.
  for (TShapeDescriptor& d : vShapes) {
    TAnnotationCtrl* ctrl = pAnnotationsForm->addEdit();
    d.pCtrl = ctrl;
    if (d.nNumber > 0) ctrl->setNumber(d.nNumber);
    ctrl->setGripColor(d.pShape->getMainObject()->getColor());
    if (!d.strNote.isEmpty()) ctrl->setNoteText(d.strNote);
    d.strNote.clear();
  }
}

// ---------------------------------------------------------------- controls made and let go

void TEditForm::buildControls() {
  if (hasControls()) return;
  makeControls();
  fillControlsFromOptions();
  if (keptControls) {
    paintSwatch(imgInkColor, keptControls->clrInk);
    cmbInkWidth->setCurrentIndex(cmbInkWidth->findText(keptControls->strInkWidth, Qt::MatchExactly));
    tbtnPen->SetDown(!keptControls->bEraser);
    tbtnEraser->SetDown(keptControls->bEraser);
  }
  if (!bEditingBegun) return;
  readyControlsForEditing();
  if (pAnnotationsForm && keptControls && keptControls->rcNotes.isValid())
    pAnnotationsForm->setGeometry(keptControls->rcNotes);
  if (pImageBmp)
    pbScreen->resize(std::max(pImageBmp->Width(), scrollBox->ClientWidth()),
                     std::max(pImageBmp->Height(), scrollBox->ClientHeight()));
  applySettings();
}

void TEditForm::releaseControls() {
  if (!hasControls() || bCaptureMode) return;
  // An unfinished drawing lives in the pen panel's tools and ink.
  if (!pnlPens->isHidden()) return;
  endTextEditing();
  TKeptControls kept;
  kept.clrInk = getSwatchColor(imgInkColor);
  kept.strInkWidth = cmbInkWidth->Text();
  kept.bEraser = tbtnEraser->Down();
  kept.ptMainPanel = pnlMain->pos();
  kept.ptSelectionIcons = pnlSelectionIcons->pos();
  kept.ptPens = pnlPens->pos();
  kept.ptScroll = QPoint(scrollBox->HorzScrollBar()->Position(), scrollBox->VertScrollBar()->Position());
  if (pAnnotationsForm) kept.rcNotes = pAnnotationsForm->geometry();
  for (TShapeDescriptor& d : vShapes) {
    if (d.pCtrl) {
      d.nNumber = d.pCtrl->nId;
      d.strNote = d.pCtrl->getNoteText();
    }
    d.pCtrl = nullptr;
  }
  removeHooks();
  for (TTimer* timer : {tmrEditingAnnotation, tmrCanvasCursor, tmrScrolling})
    timer->SetEnabled(false);
  pZoomWnd.reset();
  pAnnotationsForm.reset();
  // The controls may be on the stack (a key of the page brought another
  // page up): they go once the events under way are handled, hidden and
  // cut off from the page until then.
  const auto letGo = [](QObject* object) {
    if (!object) return;
    if (object->isWidgetType()) static_cast<QWidget*>(object)->hide();
    object->deleteLater();
  };
  letGo(pFontPicker.release());
  letGo(pStylePicker.release());
  for (QObject* object : std::initializer_list<QObject*>{scrollBox, pnlTools, pmShapeMenu, popLineLeft, popLineRight,
                                                         tmrEditingAnnotation, tmrCanvasCursor, tmrScrolling, Edit1})
    letGo(object);
  static_cast<TEditFormControls&>(*this) = TEditFormControls();
  pPaintingDocument.reset();
  pBadgeBmp.reset();
  keptControls = kept;
}

void TEditForm::freezeScreen(bool bSelectTopWindow) {
  // The frozen screen is worked on with the page's tools at once.
  buildControls();
  auto& ws = ol::x11::windowSystem();
  if (isStandalone()) pWindows->build();
  const TSize desktop = ws.screenSize();
  pbScreen->resize(desktop.cx, desktop.cy);
  // The grabbed pixels become the picture as they are; only a failed grab
  // leaves a white one.
  const QImage screen = ws.grabScreen(Bounds(0, 0, desktop.cx, desktop.cy));
  if (screen.isNull()) {
    pImageBmp->SetSize(desktop.cx, desktop.cy);
  } else {
    const TPixelFormat format = pImageBmp->PixelFormat();
    pImageBmp->AssignImage(screen.convertToFormat(QImage::Format_RGB32));
    pImageBmp->SetPixelFormat(format);
  }

  // The page always holds a picture: a window the screen does not show
  // gives way to the topmost one it does, and with none the whole screen
  // stays.
  const TFrontWindow front = bSelectTopWindow ? frontWindowOnScreen() : TFrontWindow();
  // Only the standalone program offers the option: a browser host asks for
  // its captures from its own menu or button, where the pointer then lies.
  if (isStandalone() && TRegistryOptions::getControlValue(optionControl("chkAddMouseCursor")) != 0) {
    bool add = true;
    if (front.hWindow) {
      // Only a pointer strictly inside the window goes into its capture.
      const TRect& r = front.rcWindow;
      const TPoint p = ws.cursorPos();
      add = r.Left < p.x && p.x < r.Right && r.Top < p.y && p.y < r.Bottom;
    }
    if (add) addMouseCursor();
  }
  if (front.hWindow) cropToForegroundWindow(front);
}

// ---------------------------------------------------------------- showing and hiding

void TEditForm::redraw(bool, bool) {
  bThumbnailStale = true;
  if (nRedrawHolds > 0) {
    bRedrawHeld = true;
    return;
  }
  // Content that grew past the paint box or drew back: the scroll range
  // follows (laying the box out renders it). A page without its controls
  // only renders.
  if (scrollBox && pageSizeChanged())
    scrollBoxResize(scrollBox);
  else
    renderCanvas(true, false);
  if (pbScreen) pbScreen->Repaint();
}

TEditForm::RedrawHold::~RedrawHold() {
  if (--page.nRedrawHolds > 0 || !std::exchange(page.bRedrawHeld, false)) return;
  // Also when the command ended in an error: the page shows what it holds.
  try {
    page.redraw();
  } catch (...) {
  }
}

void TEditForm::FormShow(TObject*) {
  if (!pImageBmp) return;
  buildControls();
  try {
    if (!pCanvasBmp || !pDisplayBmp) {
      createWorkingBitmaps(false);
      rebuildImage();
    }
    if (pAnnotationsForm) pAnnotationsForm->Panel->show();
    // Sizing the canvas renders it.
    scrollBoxResize(scrollBox);
    // The paint box's own pixels, as large as the page, are made now rather
    // than at its first paint, where there would be no saying they could
    // not be.
    if (!pbScreen->MakeBuffer()) throw EOutOfResources(QStringLiteral("Out of system resources"));
  } catch (...) {
    // A page is shown with every bitmap it needs or not at all; the next
    // showing makes them anew.
    pDisplayBmp.reset();
    pCanvasBmp.reset();
    throw;
  }
  if (pMainEditor) pMainEditor->updateUndoRedoButtons();
  update();
  updateAnnotationTools();
  if (pSelection) updatePropertyPanel(pSelection.get(), true);
  // Controls made again show the page where it was scrolled to, and the
  // panels where they were.
  if (keptControls) {
    if (!pnlMain->isHidden()) pnlMain->move(keptControls->ptMainPanel);
    if (!pnlSelectionIcons->isHidden()) pnlSelectionIcons->move(keptControls->ptSelectionIcons);
    pnlPens->move(keptControls->ptPens);
    scrollBox->HorzScrollBar()->SetPosition(keptControls->ptScroll.x());
    scrollBox->VertScrollBar()->SetPosition(keptControls->ptScroll.y());
    keptControls.reset();
  }
  tmrCanvasCursor->SetEnabled(true);
  if (bNotesWereVisible && pAnnotationsForm) {
    pAnnotationsForm->Show();
    bNotesWereVisible = false;
  }
}

void TEditForm::FormHide(TObject*) {
  pDisplayBmp.reset();
  pCanvasBmp.reset();
  pZoomWnd.reset();
  if (!hasControls()) return;
  tmrCanvasCursorTimer(nullptr);
  tmrCanvasCursor->SetEnabled(false);
  if (isToolDown(&TMainEditor::btnWndSelector)) clickTool(&TMainEditor::btnPointer);
  if (pAnnotationsForm && pAnnotationsForm->isVisible()) {
    pAnnotationsForm->Hide();
    bNotesWereVisible = true;
  }
}

void TEditForm::FormActivate(TObject*) {}
void TEditForm::FormDeactivate(TObject*) {}
void TEditForm::FormClose(TObject*) {}

// ---------------------------------------------------------------- capture mode

int TEditForm::runCaptureMode(bool bPickWindows) {
  bCaptureMode = true;
  nDimLevel = -1;
  if (pMainEditor) pMainEditor->selectToolButton(bPickWindows ? pMainEditor->btnWndSelector : pMainEditor->btnPointer);
  const TSize desktop = ol::x11::windowSystem().screenSize();
  SetFormStyle(fsStayOnTop);
  setGeometry(0, 0, desktop.cx, desktop.cy);
  return ShowModal();
}

void TEditForm::leaveCaptureMode() {
  bCaptureMode = false;
  resetEditingState();
}

// ---------------------------------------------------------------- destruction

void TEditForm::FormDestroy(TObject*) {
  clearUndoStack(stkUndo);
  clearUndoStack(stkRedo);
  // Deselecting never destroys the annotation, frame or not.
  if (bEditingStarted) selectShape(nullptr, false);
  pAnnotationsForm.reset();
  pWindows.reset();
  pCanvasBmp.reset();
  pDisplayBmp.reset();
  pImageBmp.reset();
  if (pSelection) discardSelection();
  pFontPicker.reset();
  pStylePicker.reset();
  pShapeBeforeDrag.reset();
  pZoomWnd.reset();
  pDraggedShape = nullptr;
  pSelectedShape = nullptr;
  while (!vShapes.empty())
    vShapes.pop_front();
  vDrawingOrder.clear();
  while (!vBmpOperations.empty())
    vBmpOperations.pop_front();
  hImageRgn = nullptr;
  hHoverAreaRgn = nullptr;
  hHoverRgn = nullptr;
  pInkBmp.reset();
  // A source bitmap that never became the page's picture goes with the page.
  pSourceBitmap.reset();
  removeHooks();
}

// ---------------------------------------------------------------- TAnnotationPage

QTextDocument* TEditForm::getPaintingDocument() {
  if (!pPaintingDocument) {
    pPaintingDocument = std::make_unique<QTextDocument>();
    // As a rich edit's document wraps its lines.
    QTextOption option = pPaintingDocument->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    pPaintingDocument->setDefaultTextOption(option);
  }
  return pPaintingDocument.get();
}

bool TEditForm::isTextEditorShown() { return edtAnnotationEdit && !edtAnnotationEdit->isHidden(); }

TBitmap* TEditForm::getBadgePicture() {
  if (!pBadgeBmp) pBadgeBmp = createBadgePicture();
  return pBadgeBmp.get();
}
