// The editor page: one capture with its picture, its annotations, its
// selection, the bitmap operations applied to it and its undo and redo
// histories. The editor window owns the pages and docks the current one (its
// scroll box and tool column move into the window); the standalone toolbar
// also runs a page on its own, modally, over the frozen screen ("capture
// mode").
//
// One class, many concerns: its definitions are split into source files by
// concern, named in the groups below. Coordinates: canvas coordinates are
// client coordinates of the paint box pbScreen; image (page) coordinates are
// canvas coordinates minus getCanvasOffset(). Annotations, the selection
// frame, the selected region and the window tree use image coordinates.
//
// Ownership shows in the types: the page owns what it holds through
// std::unique_ptr and RegionHandle; raw pointers are what it only uses. An
// annotation belongs to the page while it is in vShapes; taking it out
// hands it to the caller (an undo record keeps it).
#pragma once
#include "annotation/uShapes.h"
#include "editor/uBmpOperation.h"
#include "editor/uUndo.h"
#include "editor/uZoomWnd.h"
#include "platform/vcl/ControlDrag.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/Regions.h"
#include "platform/win32/WinTypes.h"
#include "platform/x11/WindowSystem.h"

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class QEvent;
class QImage;
class QRect;
class QTextDocument;
class TAnnotationCtrl;
class TAnnotationsForm;
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TFontPicker;
class TImage;
class TImageList;
class TLabel;
class TMainEditor;
class TMemoryStream;
class TMenuItem;
class TPaintBox;
class TPanel;
class TPngImage;
class TPopupMenu;
class TRichEdit;
class TShape;
class TStylePicker;
class TTimer;
class TToolBar;
class TToolButton;
class TTrackBar;
class TWindows;
class TZoomWnd;
struct TAnnotationStruct;

// One annotation of the page and its note control in the note list dialog.
struct TShapeDescriptor {
  std::unique_ptr<TQKShape> pShape; // the annotation; the page's
  TAnnotationCtrl* pCtrl = nullptr; // the note control; the dialog's; null until attached
  // While the page has no note list (its controls are not built): the
  // number and text its note shows when the list is made again.
  int nNumber = 0;
  QString strNote;
};

// The page's controls: they exist while the page is on the screen (and
// from its construction when it is built with them), and go when the
// editor window parks the page, so that a hidden page holds only its
// picture, annotations, regions and histories. Null while they do not exist.
struct TEditFormControls {
  TEditFormControls();
  ~TEditFormControls();
  TEditFormControls(const TEditFormControls&) = delete;
  TEditFormControls& operator=(const TEditFormControls&) = delete;
  TEditFormControls& operator=(TEditFormControls&&) noexcept;

  TScrollBox* scrollBox = nullptr; // hosts the canvas; never erases
  TPaintBox* pbScreen = nullptr;   // the canvas
  TImage* imgLogo = nullptr;
  TImage* imgCircle = nullptr;
  TPanel* pnlSelectionIcons = nullptr; // the selection tool bar (bitmap operations)
  TShape* Shape2 = nullptr;
  TToolBar* tbShapes = nullptr;
  TToolButton* tbtnPasteShape1 = nullptr;
  TToolButton* tbtnCopyShape1 = nullptr;
  TToolButton* tbtnDelete = nullptr;
  TToolButton* tbtnInvertSelection = nullptr;
  TToolButton* tbtnAnnotate = nullptr;
  TToolButton* tbtnCrop = nullptr;
  TToolButton* tbtnBlank = nullptr;
  TToolButton* tbtnBlur = nullptr;
  TToolButton* tbtnBW = nullptr;
  TToolButton* tbtnInvertColors = nullptr;
  TToolButton* tbtnGlow = nullptr;
  TToolButton* tbtnInterlace = nullptr;
  TRichEdit* edtAnnotationEdit = nullptr; // in-place text editor
  TPanel* pnlMain = nullptr;              // the property panel
  TShape* shpDragHeader = nullptr;
  TPanel* pnlDeleteAnnotation = nullptr;
  TToolButton* tbtnDeleteAnnotation = nullptr;
  TToolButton* tbtnCopyShape = nullptr;
  TToolButton* tbtnCutShape = nullptr;
  TToolButton* tbtnPasteShape = nullptr;
  TPanel* pnlStyle = nullptr;
  TLabel* lblStyle = nullptr;
  TPanel* pnlRectShape = nullptr;
  TCheckBox* chkShowShape = nullptr;
  TImage* imgShapeFrame = nullptr;
  TImage* imgShapeForeground = nullptr;
  TToolButton* tbtnShowRectFilled = nullptr;
  TToolButton* tbtnShowRect = nullptr;
  TToolButton* tbtnShowEllipseFilled = nullptr;
  TToolButton* tbtnShowEllipse = nullptr;
  TToolButton* tbtnShowDrawing = nullptr;
  TTrackBar* spnShapeOpacity = nullptr;
  TPanel* pnlTextShape = nullptr;
  TCheckBox* chkShowText = nullptr;
  TImage* imgFontBackgroundColor = nullptr;
  TImage* imgFontFrameColor = nullptr;
  TImage* imgFontColor = nullptr;
  TComboBox* cmbFontSize = nullptr;
  TToolButton* tbtnTextFill = nullptr;
  TToolButton* tbtnIsBold = nullptr;
  TToolButton* tbtnIsItalic = nullptr;
  TToolButton* tbtnIsUnderlined = nullptr;
  TToolButton* tbtnTextAlignLeft = nullptr;
  TToolButton* tbtnTextAlignCenter = nullptr;
  TToolButton* tbtnTextAlignRight = nullptr;
  TLabel* lblFontName = nullptr;
  TPanel* pnlLineShape = nullptr;
  TCheckBox* chkShowLine = nullptr;
  TImage* imgLineFrameColor = nullptr;
  TImage* imgLineColor = nullptr;
  TToolButton* tbtnLeftEnd = nullptr;
  TToolButton* tbtnRightEnd = nullptr;
  TTrackBar* spnLineWidth = nullptr;
  TPanel* pnlNumber = nullptr;
  TCheckBox* chkShowNumber = nullptr;
  TPanel* pnlPens = nullptr; // the pen panel
  TShape* Shape1 = nullptr;
  TLabel* Label1 = nullptr;
  TImage* imgInkColor = nullptr;
  TToolBar* tbPens = nullptr;
  TToolButton* tbtnNewDrawing = nullptr;
  TToolButton* tbtnPen = nullptr;
  TToolButton* tbtnEraser = nullptr;
  TComboBox* cmbInkWidth = nullptr;
  TButton* btnApply = nullptr;
  TPanel* pnlCapturing = nullptr; // Capture / Cancel in capture mode
  TToolBar* tbCapturing = nullptr;
  TToolButton* tbtnCapture = nullptr;
  TToolButton* tbtnCancel = nullptr;
  TPanel* pnlTools = nullptr; // right-aligned column, 96 wide
  TPopupMenu* pmShapeMenu = nullptr;
  TPopupMenu* popLineLeft = nullptr;
  TPopupMenu* popLineRight = nullptr;
  TMenuItem* mnuAddAnnotation = nullptr;
  TMenuItem* mnuDeleteAnnotation = nullptr;
  TMenuItem* mnuRenumber = nullptr;
  TMenuItem* mnuCopyShape = nullptr;
  TMenuItem* mnuCutShape = nullptr;
  TMenuItem* mnuPasteShape = nullptr;
  TMenuItem* mnuBringToFront = nullptr;
  TMenuItem* mnuSendToBack = nullptr;
  TMenuItem* mnuShapeOptions = nullptr;
  TMenuItem* mnuShapeShowHide = nullptr;
  TMenuItem* mnuShapeKind = nullptr;
  TMenuItem* mnuFilledRectangle = nullptr;
  TMenuItem* mnuRectangle = nullptr;
  TMenuItem* mnuFilledEllipse = nullptr;
  TMenuItem* mnuEllipse = nullptr;
  TMenuItem* mnuDrawing = nullptr;
  TMenuItem* mnuTextOptions = nullptr;
  TMenuItem* mnuTextShowHide = nullptr;
  TMenuItem* mnuTextPos = nullptr;
  TMenuItem* mnuLineOptions = nullptr;
  TMenuItem* mnuLineShowHide = nullptr;
  TMenuItem* mnuLineFront = nullptr;
  TMenuItem* mnuLineBack = nullptr;
  TMenuItem* mnuNumberOptions = nullptr;
  TMenuItem* mnuNumberShowHide = nullptr;
  TMenuItem* mnuNumberSet = nullptr;
  TMenuItem* mnuNumberPos = nullptr;
  std::unique_ptr<TImageList> lstIcons;
  // The property panel's buttons.
  std::unique_ptr<TImageList> lstPanelIcons;
  TTimer* tmrEditingAnnotation = nullptr; // 500 ms
  TTimer* tmrCanvasCursor = nullptr;      // 10 ms
  TTimer* tmrScrolling = nullptr;         // 50 ms
  TEdit* Edit1 = nullptr;                 // focus holder
};

class TEditForm : public TForm, public TAnnotationPage, public TZoomSource, public TEditFormControls {
  Q_OBJECT
public:
  // ================================================================ lifecycle (uEditor.cpp)

  // Builds the form and, unless bWithControls is false, its controls, and
  // runs FormCreate. The page keeps the editor window (not owned), the PNG
  // to import (the caller's) and the source bitmap, which becomes its
  // picture in startEditing (and is freed with the page if editing never
  // starts). A page built without its controls gets them when the editor
  // window shows it (buildControls).
  explicit TEditForm(QWidget* owner, TMainEditor* mainEditor = nullptr, TPngImage* pngImport = nullptr,
                     std::unique_ptr<TBitmap> sourceBitmap = nullptr, bool bWithControls = true);
  // Runs FormDestroy.
  ~TEditForm() override;

  // The controls exist.
  bool hasControls() const { return scrollBox != nullptr; }
  // Makes the controls when they do not exist, as they were when they went
  // (panel places, notes, pen colour and width, scroll position); a page
  // whose editing has started gets them ready for editing.
  void buildControls();
  // Lets the controls go (the editor window parks the page): whatever the
  // user was typing in place is applied first. A page in capture mode or
  // with an unfinished pen drawing keeps them. The controls are deleted once
  // the events under way are handled.
  void releaseControls();

  // The captured web page's URL and title (empty for other captures).
  void setCaptureSource(const QString& url, const QString& title);
  void getCaptureSource(QString& url, QString& title) const;
  // Gives the page its picture: the source bitmap, the imported PNG, or a
  // frozen copy of the whole desktop (with the mouse pointer when the option
  // says so, cropped to the window in front with bSelectTopWindow). Always
  // true.
  bool startEditing(bool bSelectTopWindow, bool bDIBImage);
  // Marks the thumbnail stale, renders the canvas and repaints it; the
  // arguments are accepted and not read.
  void redraw(bool = false, bool = false);
  // While one lives, redraw only notes that the page is to be drawn, and
  // the last one to go draws it once: a command that changes many
  // annotations (an undo of a large group) draws the page once, not once
  // per annotation.
  class RedrawHold {
  public:
    explicit RedrawHold(TEditForm& page) : page(page) { ++page.nRedrawHolds; }
    ~RedrawHold();
    RedrawHold(const RedrawHold&) = delete;
    RedrawHold& operator=(const RedrawHold&) = delete;

  private:
    TEditForm& page;
  };
  // Capture mode for the standalone toolbar: the page, sized to the desktop
  // and top-most, runs modally over the frozen screen with the window tool
  // (bPickWindows) or the area tool; returns the modal result (mrOk after
  // Capture, mrCancel otherwise). bCaptureMode stays set; leaveCaptureMode
  // clears it and resets the editing state before the page goes to the
  // editor window.
  int runCaptureMode(bool bPickWindows);
  void leaveCaptureMode();

  // Form events. FormShow and FormHide build and free the edited picture and
  // the canvas; the editor window calls them when it docks or parks the page.
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormHide(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDeactivate(TObject* Sender);
  void FormClose(TObject* Sender);
  void FormDestroy(TObject* Sender);

  // Whether tool button `which` of the editor window exists and is down;
  // clicking it (nothing without an editor window).
  bool isToolDown(TToolButton* TMainEditor::*which) const;
  void clickTool(TToolButton* TMainEditor::*which);

  // ================================================================ edited image and geometry (uEditorGeometry.cpp)

  // Applies an operation (the page takes it over): records its undo step
  // unless redoing (a crop first removes the annotations wholly outside it,
  // in the same group), keeps it, draws it, and for a crop cuts the image
  // region and lays the page out again.
  void addBmpOperation(TBmpOperation op, bool bRedo);
  // Records and removes, as one undo group, the annotations wholly outside
  // the crop; the group's id comes back in nGroupId.
  void removeShapesOutside(const TBmpOperation& op, int32_t& nGroupId);
  // The annotations (back to front) whose rectangle has no point in r.
  void getShapesOutside(const TRect& r, std::vector<TQKShape*>& out);
  // hImageRgn := hImageRgn AND the operation's area.
  void clipImageRegion(const TBmpOperation& op);
  // After hImageRgn changed: shifts the content when the image rectangle's
  // top-left moved, re-creates the working bitmaps when its size changed.
  void adjustToImageRegion(const TRect& prev);
  // Moves everything in page coordinates by (-dx, -dy) and the image offset
  // by (dx, dy).
  void shiftContent(int dx, int dy);
  // pDisplayBmp := the kept part of pImageBmp with every operation but the
  // crops drawn again.
  void rebuildImage();
  // hImageRgn from pImageBmp, ptImageOffset and the crops; then adjust.
  void rebuildImageRegion();
  // Creates the edited picture and the canvas when missing.
  void createWorkingBitmaps(bool bForOutput);
  // Where the image rectangle's top-left lies on the canvas: centred in a
  // larger paint box (less what it was grown by for the content past the
  // picture), else 0.
  TPoint getCanvasOffset() const;
  // The scroll bars the picture alone needs in the scroll box, and the box
  // it is centred in with them.
  TSize getPictureBox(bool& showHorz, bool& showVert) const;
  // Scroll bars, paint-box size and canvas size for the scroll box's size
  // and the page's: the scroll range takes in the annotations right of and
  // below the picture.
  void scrollBoxResize(TObject* Sender);
  // The content rectangle is no longer the one the paint box was sized for.
  bool pageSizeChanged() const;
  // The bounding box of hImageRgn.
  void getImageRect(TRect& r) const;
  // Whether any of the picture is left (a page whose crops kept nothing has
  // no picture to show, save or copy).
  bool hasPicture() const;
  // The image rectangle united with every annotation's bounds (shadow
  // included when shown), each grown by one pixel right and down.
  void getContentRect(TRect& r) const;
  // What one annotation adds to it; nothing for one that shows nothing.
  static std::optional<TRect> contentBoundsOf(const TQKShape* pShape, bool bShadows);
  // Draws one operation onto a canvas (the edited picture's).
  void applyBmpOperation(TCanvas* pCanvas, const TBmpOperation& op);

  // ================================================================ selection and annotation lists
  // (uEditorSelection.cpp)

  // Selects the annotation (null deselects); keeps the editor window's
  // last-used style; bFocusPage focuses the page; bForce selects again the
  // annotation already selected.
  void selectShape(TQKShape* pShape, bool bFocusPage = true, bool bForce = false);
  // The top-most annotation hit at the point, or null.
  TQKShape* shapeAt(int x, int y);
  // Selects the next annotation below the selected one hit at the point,
  // going round from the bottom to the top.
  void selectNextBelow(int x, int y);
  // Takes the annotation out of both lists (and its note control out of
  // the dialog unless bKeepCtrl) and hands it over; null when it was not
  // on the page.
  [[nodiscard]] std::unique_ptr<TQKShape> removeShape(TQKShape* pShape, bool bKeepCtrl);
  // Removes and destroys *ppShape (also when it is in no list) and clears
  // the pointer.
  void deleteShape(TQKShape** ppShape, bool bKeepCtrl, bool bRedraw);
  // Destroys the selection frame (which must exist) and hides the panels.
  void discardSelection();
  // A new selection frame over r (elliptic or rectangular).
  std::unique_ptr<TQKShape> createSelectionFrame(const TRect& r, bool bElliptic);
  // Drawing order, each after recording a kind-7 step; no redraw.
  void bringToFront(TQKShape* pShape);
  void sendToBack(TQKShape* pShape);
  // The annotation's note control, or null.
  TAnnotationCtrl* getAnnotationCtrl(TQKShape* pShape);
  // The number its note shows (kept while the page has no note list); 0
  // for none.
  int noteNumber(TQKShape* pShape) const;
  // The note list dialog pairs a new note with the selected annotation.
  void attachAnnotationCtrl(TAnnotationCtrl* pCtrl);
  // A note gained the focus or was right-clicked: select its annotation.
  void selectShapeOfAnnotationCtrl(TAnnotationCtrl* pCtrl);
  // The selected annotation's note control, or null.
  TAnnotationCtrl* getSelectedAnnotationCtrl();
  // Puts an annotation on the page (a new empty one when none is given)
  // with a new note control showing its text, imports the settings when
  // given, and puts it on top of the drawing order. Records nothing.
  TQKShape* addShape(const TAnnotationSettings* pSettings = nullptr, std::unique_ptr<TQKShape> pShape = nullptr);
  // A clone of the annotation with its own note control (same colour and
  // text), on top. Records nothing.
  TQKShape* addShapeCopy(TQKShape* pShape);
  // Gives the annotation the place and parts `from` has (a copy taken of it
  // earlier), keeping its visibility, name, selection, active part and text;
  // whether anything changed.
  bool putBackPlaceOf(TQKShape* pShape, TQKShape& from);
  // The end of a drag that records no step: the selected annotation takes
  // back the place it had at the press, which is let go; whether anything
  // changed.
  bool putBackUnrecordedPlace();
  // When nothing is selected, selects the last annotation of vShapes, or
  // only redraws when there is none.
  void selectLastShape();
  // Forgets the selected region and hides the panels.
  void clearSelectedRegion();
  // Hides the property panel, the selection tool bar and the capture panel.
  void hideFloatingPanels();
  // A control of these panels that has the keyboard gives it to the canvas
  // before they are hidden: hidden with them, it would hand it on to the
  // next control of the window, the page list, where Delete deletes pages.
  void giveKeysToCanvasFrom(std::initializer_list<QWidget*> panels);
  // Shift or the left Alt key is held (a new piece is added to or cut from
  // the selected region).
  bool isAddingToSelection() const;

  // ================================================================ undo and redo (uEditorUndo.cpp)

  // Undoes (true) or redoes (false) the newest step with its group.
  void undoRedo(bool bUndo);
  // A record of a kind for an annotation; groupId 0 leaves the fresh id.
  // Kind 1 takes the annotation off the page into the record; kinds 3 and 4
  // copy pSrcShape's settings or text.
  _TUndoRedoStruct makeUndoRecord(uint8_t nKind, TQKShape* pShape, int32_t nGroupId, TQKShape* pSrcShape);
  // Records a step of kind 1 to 6 and ends the redo history. Consecutive
  // kind-4 steps of one annotation keep only the first.
  void addUndoStep(uint8_t nKind, TQKShape* pShape, int32_t nGroupId = 0, TQKShape* pSrcShape = nullptr);
  // Records the drawing order (7) or the selected region (8).
  void addStateUndoStep(uint8_t nKind, int32_t nGroupId = 0);
  // Empties one stack, newest first.
  void clearUndoStack(TUndoStack& stack);

  // ================================================================ small services, timers, dispatch
  // (uEditorServices.cpp)

  // The size of the content rectangle.
  TSize getContentSize();
  // The page's picture (what its crops keep, with its other operations
  // while it is shown) fitted into the thumbnail size; the caller's.
  std::unique_ptr<TBitmap> makeThumbnail();
  // The rendered canvas as the page shows it, shared rather than copied (a
  // later render leaves these pixels as they are), and where the rectangle
  // r lies on it (shifted by the canvas offset); false without a canvas.
  bool shareCanvas(const TRect& r, QImage& pixels, QRect& at) const;
  // True once after a change, never during a canvas drag or while the pen's
  // drawing is open.
  bool takeThumbnailChange();
  // A drag that started on the canvas is under way.
  bool isCanvasDragging() const;
  // Capture mode: darkens the frozen screen from 0 to 40 in steps of 2,
  // at most for a second; always ends at 40.
  void fadeFrozenScreen();
  // The editor window's window tool follows the window tree; the
  // annotation tools are enabled.
  void updateAnnotationTools();
  // The magnifier at (x, y) of the canvas with a size (hidden while Ctrl is
  // held).
  void showMagnifier(int x, int y, int w, int h);
  // What the magnifier reads: the working bitmap as it is now, the capture
  // mode, the page.
  TBitmap* zoomBitmap() override;
  bool isPickingCaptureArea() override { return bCaptureMode; }
  QWidget* zoomPage() override { return this; }
  void tmrScrollingTimer(TObject* Sender);
  // Called directly (null sender): the default cursor back; as a tick: the
  // same once the mouse has left the canvas.
  void tmrCanvasCursorTimer(TObject* Sender);
  void scrollBoxMouseWheel(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled);
  // The canvas's own event procedure stands in front of the paint box's and
  // passes every event on (false: not taken).
  bool pbScreenWndProc(QEvent* event);

  // ================================================================ canvas painting (uEditorPaint.cpp)

  void pbScreenPaint(TObject* Sender);
  // Composes pCanvasBmp: picture, outside area, annotations, marks, ink.
  void renderCanvas(bool bEditorMarks, bool bOpaqueShapes);
  // The renders of the canvas since the page was made, whole or in part,
  // during a drag as outside one: what a change costs in renders shows here.
  uint32_t renderCount() const { return nRenderCount; }
  void drawShapes(TBitmap* pTarget, bool bOpaqueShapes, TQKShape* pExcluded, bool bFast);
  void drawSelectionMarks(TBitmap* pTarget);

  // What is drawn over the canvas on the screen only, in XOR: the rubber
  // band of a drag or the cross-hair of capture mode. It is part of no
  // render; pbScreenPaint draws it over the copied canvas, and the next
  // render of the canvas ends it (as a repaint wipes a band off the screen).
  enum TOverlayKind : uint8_t { okNone, okLine, okRect, okEllipse, okCrossHair };
  struct TCanvasOverlay {
    TOverlayKind nKind = okNone;
    TRect r;                   // canvas coordinates; the cross-hair's point is (Left, Top)
    TPenStyle style = psSolid; // of a rectangle
    friend bool operator==(const TCanvasOverlay&, const TCanvasOverlay&) = default;
  };
  TCanvasOverlay overlay;
  // Shows a new overlay in place of the current one, repainting only where
  // either lies.
  void setOverlay(const TCanvasOverlay& o);
  void drawOverlay(TCanvas* pCanvas, const TCanvasOverlay& o);
  // A drag moved or resized pObject (the selected annotation or the frame):
  // redraws the canvas, once the drag renders fast only where the object
  // was and is (the rest of the canvas is what a whole render gives).
  void redrawDragged(TQKShape* pObject);
  // An annotation changed in place (its text typed): redraws the canvas
  // only where it painted before (`before`, paintedArea in image
  // coordinates) and paints now, or all of it where a part render cannot
  // give what a whole render would.
  void redrawChanged(TQKShape* pShape, const TRect& before);
  // Renders the canvas again inside `dirty` (canvas coordinates) only and
  // repaints there; false, with nothing done, when the area needs a whole
  // render.
  bool renderCanvasArea(const TRect& dirty, bool bFast);
  bool renderCanvasRegion(const QRegion& dirty, bool bFast);
  // Where an annotation paints, handles and shadows included (image
  // coordinates); empty when it paints nothing.
  static TRect paintedArea(TQKShape* pShape);

  // ================================================================ keyboard and mouse-down (uEditorInput.cpp)

  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
  void FormKeyPress(TObject* Sender, QChar& Key);
  void pbScreenMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  // Adds the hovered window to the selected region, or cuts it out.
  void toggleHoverWindow(bool bMiddle, TPoint P);
  // Ctrl+A: a selection frame over the whole image.
  void selectWholeImage();
  // Ctrl+arrow: moves the selected annotation, faster while the key is held.
  void moveSelectedShapeByKey(WORD Key);
  // Key preview: the page's keys reach FormKeyDown, FormKeyPress and
  // FormKeyUp whichever of its controls has the focus (true: consumed).
  bool previewKeyEvent(QObject* watched, QEvent* event);
  // The canvas's drag events and the key preview are connected while the
  // page edits.
  void installInputHooks();
  void removeInputHooks();
  bool bKeyPreview = true; // off while the in-place editor has the keys

  // ================================================================ canvas drags and mouse moves (uEditorDrag.cpp)

  void pbScreenDragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept);
  void pbScreenEndDrag(TObject* Sender, TObject* Target, int X, int Y);
  void pbScreenMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void tmrEditingAnnotationTimer(TObject* Sender);
  void drawSelectionRubberBand(TPenStyle style, TRect r);
  void drawCaptureCrossHair(int X, int Y);

  // ================================================================ annotations from the tools, commands
  // (uEditorCommands.cpp)

  // The defaults of a new annotation.
  void setDefaultAnnotationSettings(TAnnotationSettings& s);
  // A new annotation over r (image coordinates) made by the current tool.
  TQKShape* createAnnotationFromTool(const TRect& r, bool bSelect);
  // A picture annotation at (x, y) (fixed: a captured mouse pointer);
  // selected and recorded. Null when the page has no room for it (told).
  TQKShape* addPictureAnnotation(TBitmap* pBitmap, int x, int y, bool bFixed);
  // Whether the page keeps pShape, just added by the user, within what a
  // page holds (TPageBudget: annotations, drawings, pictures). If not, it
  // is deleted unrecorded, pShape becomes null and the user is told which
  // bound it met.
  bool admitAnnotation(TQKShape*& pShape);
  void popupShapeMenu(int x, int y);
  void updateShapeMenu();
  void onAnnotationTextChanged(TAnnotationCtrl* pCtrl);
  void setCopyDragFlag();
  // Shift+Delete: hides the active part (the annotation goes with its last
  // visible part).
  void hideActivePart();
  void mnuAddAnnotationClick(TObject* Sender);
  void mnuDeleteAnnotationClick(TObject* Sender);
  void onChangeShapeType(TObject* Sender);
  void onChangeTextPosition(TObject* Sender);
  void onChangeNumberPosition(TObject* Sender);
  void popLineLeftOnChange(TObject* Sender);
  void popLineRightOnChange(TObject* Sender);
  void chkShowObjectClick(TObject* Sender);
  void onDeleteShape(TObject* Sender);
  // The note list dialog put note pWhat before note pBeforeWhat: the
  // annotation of pWhat moves before that of pBeforeWhat in vShapes (at the
  // end when there is none); the drawing order stays.
  void moveShapeBefore(TAnnotationCtrl* pBeforeWhat, TAnnotationCtrl* pWhat);

  // ========================================================== page clipboard and drawing order (uEditorClipboard.cpp)

  void mnuPasteShapeClick(TObject* Sender);
  void mnuCutShapeClick(TObject* Sender);
  void onChangeZOrder(TObject* Sender);
  void mnuNumberSetClick(TObject* Sender);
  void spnShapeOpacityKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void spnLineWidthChange(TObject* Sender);
  // The selected area of the picture to the clipboard as a bitmap.
  void copySelectionImage();

  // ================================================================ selection bitmap operations (uEditorBmpOps.cpp)

  void onBmpOperation(TObject* Sender);
  // A new region of the frame's area (elliptic for an ellipse frame).
  ol::gdi::RegionHandle getSelectionRegion(TQKShape* pFrame);
  // The window a capture of the window in front keeps, and the part of the
  // screen it shows there (screen coordinates, never empty): the window in
  // front when the screen shows it, else the topmost window the screen
  // shows. Null (the whole screen is kept) when none shows.
  struct TFrontWindow {
    HWND hWindow = nullptr;
    TRect rcWindow;
    QRegion area;
  };
  static TFrontWindow frontWindowOnScreen();
  // Crops a new page to the window that was in front, as frontWindowOnScreen
  // found it.
  void cropToForegroundWindow(const TFrontWindow& front);
  // Frees and re-creates the edited picture and the canvas.
  void recreateWorkingBitmaps();
  // Ends whatever the user is in the middle of.
  void resetEditingState();

  // ================================================================ rendering and encoders (uEditorRender.cpp)

  // The page flattened without editing marks; null when it cannot be made.
  // pImageCopy (when given) receives a copy of the edited picture.
  std::unique_ptr<TBitmap> renderToBitmap(std::unique_ptr<TBitmap>* pImageCopy = nullptr);
  void savePNG(TMemoryStream* pMS, std::optional<TSize> targetSize = std::nullopt, bool bNoEmbedding = false);
  void saveJPEG(TMemoryStream* pMS, std::optional<TSize> targetSize, int nQuality);
  void saveGIF(TMemoryStream* pMS, std::optional<TSize> targetSize = std::nullopt);
  void saveBMP(TMemoryStream* pMS);
  // Hatches (on screen) or whitens (output) the canvas outside the picture.
  void paintOutsideImage(TBitmap* pCanvas, int dx, int dy, bool bOutput);

  // ================================================================ loading into a page (uEditorLoad.cpp)

  // The source bitmap becomes the page's picture.
  bool useSourceBitmap();
  // Imports pPNGImport; false when an annotated file lacks its picture.
  // What it leaves out of the file it keeps in leftOnLoad and says, naming
  // the file as strImportedFrom does, unless bLeftOutToCaller.
  bool loadPNG();
  // How loadPNG's messages name where the page comes from ("the page "x" of
  // the project y"); empty: "the file".
  QString strImportedFrom;
  // What loadPNG left out of the file, by cause.
  struct TLeftOnLoad {
    int nUnreadable = 0;   // records and pictures that could not be read
    int nTooLarge = 0;     // annotations that reach too far beyond the picture
    int nOverCount = 0;    // records past the most a page takes
    int nOverDrawings = 0; // freehand drawings past what a page gives them
    int nOverPictures = 0; // picture annotations past what a page takes
  };
  TLeftOnLoad leftOnLoad;
  // One of many pages opened at once (a project's): what loadPNG left out
  // is its caller's to say, once for all of them.
  bool bLeftOutToCaller = false;
  TQKShape* createShapeFromStruct(const TAnnotationStruct& as);
  // The page size rule: paint box at least the picture, hImageRgn the picture.
  void applyPageSize();

  // ================================================================ text editing, property panel, display
  // (uEditorText.cpp)

  void beginTextEditing();
  void endTextEditing();
  void edtAnnotationEditChange(TObject* Sender);
  void edtAnnotationEditResizeRequest(TObject* Sender, const TRect& r);
  void edtAnnotationEditKeyPress(TObject* Sender, QChar& Key);
  void edtAnnotationEditExit(TObject* Sender);
  void setupTextProps(TObject* Sender);
  void cmbFontSizeKeyPress(TObject* Sender, QChar& Key);
  void spnShapeOpacityChange(TObject* Sender);
  void imgDragHandleMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  // Shows, fills, stacks and places the panel for the annotation or frame
  // (null: the selected region).
  void updatePropertyPanel(TQKShape* pObject, bool bMove = false);
  TPoint placePanelNear(const TRect& B, int W, int H);
  void fillShapePanel(TQKShape* pShape);
  void fillLinePanel(TQKShape* pShape);
  void fillTextPanel(TQKShape* pShape);
  void updateNoteColor(TQKShape* pShape);
  void updateCanvasCursor();
  // What updateCanvasCursor sets: nothing (bChange false: the pointer is
  // over another control), else the screen's cursor and, where the canvas
  // takes one too, the canvas's.
  struct TCanvasCursorChoice {
    bool bChange = false;
    TCursor nScreen = crDefault;
    std::optional<TCursor> nCanvas;
  };
  TCanvasCursorChoice chooseCanvasCursor();
  TCursor getToolCursor();
  // Where the in-place editor lies over the selected annotation's text, in
  // canvas coordinates.
  TRect getTextEditorBounds();
  bool isDisplayAnnotations();
  bool isDisplayCalloutLines();
  bool isDisplayNumbers();
  // Re-reads the page's options.
  void applySettings();

  // ================================================================ pen, eraser, mouse pointer (uEditorPen.cpp)

  bool isPenMode();
  void startNewDrawing();
  // A stroke begins where the button went down (canvas coordinates).
  void beginInkStroke(TPoint P);
  void drawInk(TBitmap* pTarget);
  // Moves the ink layer over the point (canvas coordinates) too, when the
  // drawing and the point fit 16-bit points; false when they do not.
  bool coverWithInkLayer(TPoint p);
  // A mouse position (canvas coordinates) for the stroke being drawn; false
  // when it is the stroke's last point already and nothing was added.
  bool addInkPoint(TPoint P);
  // Shows what the last points added to the drawing changed: only there
  // when it can, the whole canvas otherwise.
  void redrawInk();
  // The drawing so far becomes an annotation (not selected), recorded as
  // added; null when nothing is left of it. The drawing is emptied.
  TQKShape* applyInkDrawing();
  // An empty drawing with the ink layer placed anew around p (canvas
  // coordinates).
  void placeInkLayerAround(TPoint p);
  // Paints onto the layer what was added to the drawing since the last
  // paint, growing its bounds; the bounds.
  TRect paintNewInk();
  // The layer laid over the target inside `area` (canvas coordinates), and
  // the drawing's outline.
  void showInk(TBitmap* pTarget, const QRegion& area);
  // The drawing's dotted outline on the canvas; empty when nothing is left
  // of the drawing.
  TRect inkOutline() const;
  void endPenDrawing(TObject* Sender);
  // The pen's panel is open on this page.
  bool isDrawing() const { return pInkBmp != nullptr; }
  // Ends the page's open drawing, if any: applied as Apply or a right click
  // does, or dropped; either way the pointer tool comes back and with it
  // the editor window's toolbar.
  void endDrawing(bool bApply);
  void tbtnNewDrawingClick(TObject* Sender);
  void tbtnPenClick(TObject* Sender);
  void tbtnEraserClick(TObject* Sender);
  void cmbInkWidthChange(TObject* Sender);
  // Copies the mouse pointer into a new screen capture.
  void addMouseCursor();

  // ================================================================ page tools (uEditorTools.cpp)

  void paintSwatch(TImage* pImg, TColor color);
  TColor getSwatchColor(TImage* pImg);
  void imgShapeForegroundMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void onSwatchColorPicked(TObject* Source, TColor color);
  void lblFontNameClick(TObject* Sender);
  void setFontName(const QString& name);
  void applyStyle(const QString& name);
  void saveStyle();
  void applyNamedStyle(const QString& name, TAnnotationSettings& s);
  void tbtnDeleteAnnotationClick(TObject* Sender);
  void tbtnInvertSelectionClick(TObject* Sender);
  void tbtnCaptureClick(TObject* Sender);
  void tbtnCancelClick(TObject* Sender);
  void cropPanelMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void tbtnShowRectFilledMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  // The left button went down on the opacity or the line-width slider (one
  // undo step for the whole slide), or a notch of the wheel moves it.
  void spnShapeOpacityMouseDown();
  // A ready-made text annotation (a captured page's URL or title); not
  // selected, not recorded.
  TQKShape* addTextAnnotation(const QString& text, int x, int y, bool bHighlighted);

  // ================================================================ TAnnotationPage

  QTextDocument* getPaintingDocument() override;
  bool isTextEditorShown() override;
  TBitmap* getBadgePicture() override;

  // ================================================================ members, in the Part's order

  TPoint ptLastClick; // the last press on the canvas, where a drag starts (canvas)
  // Where Add annotation and Paste put a new one: the last press or menu on
  // the canvas, kept on the picture, which may move in the window before the
  // command comes (a scroll bar shown, the page list folded away).
  TPoint ptPastePoint;
  int nDimLevel = -1; // capture mode's darkening: -1 before the fade, then 0..40
  TShiftState shiftAtMouseDown = 0;
  bool bEditingStarted = false;    // startEditing has finished
  bool bClickInText = false;       // the last mouse down fell in the selected annotation's text
  bool bSyncingText = false;       // text passes between editor and note: notifications ignored
  bool bUpdatingPanel = false;     // the property panel is being filled
  TQKShape* pSlideShape = nullptr; // the annotation the last press on a slider recorded (compared only)
  bool bDIBImage = false;          // the capture is held in main memory
  bool bThumbnailStale = true;     // changed since the editor window drew the thumbnail
  bool bScreenCursorSet = false;   // the page set the application-wide cursor
  bool bNotesWereVisible = false;  // FormHide hid a visible note list dialog
  bool bLoadingEditor = false;     // the page fills the in-place editor: its notifications are not the user's
  double dAspect = 1.0;            // width / height of the resized part at the start of a resize
  uint32_t dwMouseDownTime = 0;    // tick count of the last mouse down on the selected annotation
  TDrawing drwCurrent;             // the pen's drawing
  TPngImage* pPNGImport = nullptr; // the PNG to import; the caller's
  TPoint ptCursorPos;              // the mouse pointer when the screen was frozen (image)
  TPoint ptCursorHotSpot;
  TPoint ptImageOffset; // the edited picture's top-left inside pImageBmp
  // What scrollBoxResize sized the paint box for: the content rectangle, the
  // paint box's size, and how much of it lies right of and below the box the
  // picture is centred in (content past the picture).
  TRect rcLaidOutContent;
  QSize szLaidOutPaintBox;
  TSize szPageOverhang;
  TColor clrLastBlank = 0; // last Blank colour
  std::unique_ptr<TFontPicker> pFontPicker;
  std::unique_ptr<TStylePicker> pStylePicker;
  TUndoStack stkUndo;
  TUndoStack stkRedo;
  std::unique_ptr<TZoomWnd> pZoomWnd;         // the magnifier; null until first needed
  TQKShape* pDraggedShape = nullptr;          // hidden copy during a move; in both lists (so the page's)
  std::unique_ptr<TQKShape> pShapeBeforeDrag; // backup at the start of a move or resize; in no list
  TQKShape* pShapeBeforeDragOf = nullptr;     // the annotation that backup is of
  TQKShape* pSelectedShape = nullptr;         // in vShapes, or null
  std::unique_ptr<TQKShape> pSelection;       // the selection frame; in no list
  std::deque<TShapeDescriptor> vShapes;       // every annotation, in the order of the notes
  std::deque<TQKShape*> vDrawingOrder;        // the same, back to front
  std::deque<TBmpOperation> vBmpOperations;   // applied so far, oldest first
  HRGN hHoverRgn = nullptr;                   // hHoverAreaRgn while a window is hovered; not owned
  ol::gdi::RegionHandle hSelectedRgn;         // the selected area (image coordinates), or none
  ol::gdi::RegionHandle hImageRgn;            // the edited picture's area
  ol::gdi::RegionHandle hHoverAreaRgn;        // the hovered window's area cut to the picture
  std::unique_ptr<TBitmap> pSourceBitmap;     // given to the constructor; becomes pImageBmp
  std::unique_ptr<TBitmap> pImageBmp;         // the captured picture; never changed
  std::unique_ptr<TBitmap> pDisplayBmp;       // the edited picture; only while shown
  std::unique_ptr<TBitmap> pCanvasBmp;        // the composed canvas; only while shown
  std::unique_ptr<TBitmap> pInkBmp;           // the pen's layer while the pen panel is open
  // While the pen panel is open: a stroke keeps every point the mouse
  // passed through, also those that came while the page was busy.
  std::optional<ol::vcl::TEveryMouseMove> optPenMoves;
  TPoint ptInkOrigin;                         // where the ink layer and the strokes' (0, 0) lie on the canvas
  // What of the drawing the layer shows: the strokes before the last one,
  // and this many points of the last.
  size_t nInkPaintedStrokes = 0, nInkPaintedPoints = 0;
  TRect rcInkOutline;    // the drawing's dotted outline as last drawn on the canvas; empty for none
  TRect rcInkReach;      // where the drawing's points lie (canvas coordinates, edges included)
  bool bInkLayerRedone = false; // the layer was made or painted anew: the whole canvas shows it again
  QPoint ptDragGlobal;   // where the canvas drag last saw the mouse (screen coordinates)
  TMainEditor* pMainEditor = nullptr;
  // Unique among the pages this process made: a page made where a deleted
  // one lay is still told apart (thumbnail jobs match on it).
  const uint64_t nSerial;
  std::unique_ptr<TWindows> pWindows; // the frozen screen's windows
  QString strURL;
  QString strTitle;
  bool bCaptureMode = false;    // running over the frozen screen
  bool bCanvasDragging = false; // a drag begun on the canvas runs (set by the drag handling)
  // The canvas drag's end is being handled: the drag still counts as running
  // for the drag protocol, but what is drawn now is the page at rest.
  bool bEndingCanvasDrag = false;
  std::unique_ptr<TAnnotationsForm> pAnnotationsForm;
  // Lays out and paints annotation text (made when first asked for).
  std::unique_ptr<QTextDocument> pPaintingDocument;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // The panels' inner controls, each built by the file of its concern.
  void createSelectionToolbar(); // uEditorBmpOps.cpp
  void createPropertyPanel();    // uEditorPanel.cpp
  void createTextEditor();       // uEditorText.cpp
  void createPenPanel();         // uEditorPen.cpp
  void createCapturePanel();     // uEditorTools.cpp
  // The font and style pickers (FormCreate), and the page tools' handlers
  // on the panels' controls that have none yet.
  void createPickers();     // uEditorTools.cpp
  void connectPanelTools(); // uEditorTools.cpp
  // A press on the panel's own background moves the panel (uEditorPanel.cpp).
  void hookPanelDrag(QWidget* panel);
  void createShapeMenu(); // uEditorCommands.cpp
  // Stacks pnlMain's sub-panels under its header (collapsed where their
  // part is hidden); the panel's height.
  int stackPropertyPanel();
  // The style label, the show check boxes and the shown parts' controls.
  void fillPropertyPanel(TQKShape* pShape);
  // Lays the in-place editor over the selected annotation's text.
  void placeTextEditor();
  // The line's first (left) or second end from a line-end item's Tag.
  void setLineEnd(TObject* Sender, bool bFirst);
  // Puts the annotation last (painted on top) or first, after its step.
  void moveInDrawingOrder(TQKShape* pShape, bool bToFront);
  // Lays the scroll box and the tool column out in the form.
  void layoutControls();
  // Freezes the desktop into pImageBmp (startEditing).
  void freezeScreen(bool bSelectTopWindow);
  // Puts the page's event filters on the controls it intercepts, and takes
  // them off again.
  void installHooks();
  void removeHooks();

  // The controls' own making (the constructor's, or buildControls'), and
  // what they take from the options (FormCreate).
  void makeControls();
  void fillControlsFromOptions();
  // What startEditing prepares in the controls: panels at the top-left, the
  // page's hooks, the layout and the note list with a note for each
  // annotation.
  void readyControlsForEditing();

  std::unique_ptr<TBitmap> pBadgeBmp; // the number badge picture; made when first asked for
  bool bHooksInstalled = false;
  bool bEditingBegun = false; // startEditing has run (or runs)
  // What the controls showed when they went; buildControls gives it back.
  struct TKeptControls {
    TColor clrInk = 0;
    QString strInkWidth;
    bool bEraser = false;
    QPoint ptMainPanel, ptSelectionIcons, ptPens;
    QPoint ptScroll; // the scroll bars' positions
    QRect rcNotes;   // the note list's place on the screen
  };
  std::optional<TKeptControls> keptControls;
  // The canvas is a whole fast render of the page as it is but for the
  // dragged object, which was drawn inside rcDragArea (canvas coordinates).
  bool bDragAreaValid = false;
  int nRedrawHolds = 0;
  bool bRedrawHeld = false;
  uint32_t nRenderCount = 0;
  TRect rcDragArea;
  // Set while renderToBitmap renders the page for output into a bitmap of
  // the content rectangle: where the picture's top-left lies in it. The
  // output leaves out the selection frame and the ink layer.
  std::optional<TPoint> ptOutputOrigin;
};
