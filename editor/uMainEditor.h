// The editor window: one per program, created hidden at start-up and hidden
// (never destroyed) when the user leaves it. It owns the capture pages, docks
// the current one into its page area, lists every page with a thumbnail in
// the capture list on its left, and carries the toolbar of commands.
//
// Four structures stay in step for every page index i: vectEditForms[i],
// item i of lvAnnotations, pCaptureNames[i] and image i of ilstThumbnails
// (item i shows image i). Every operation that adds, deletes or moves a page
// changes all four under bBulkSelection, so that no selection event sees
// them out of step.
//
// Definitions by concern: uMainEditor.cpp (creation, layout, pane, placement),
// uMainEditorPages.cpp (the page list), uMainEditorCommands.cpp (commands and
// keys), uThumbnails.cpp (thumbnail jobs). The output, upload, print, project
// and about commands reach the layers above the editor through
// TEditorOutputCommands, which the program installs at start.
#pragma once
#include "annotation/uStylePicker.h"
#include "base/uExport.h"
#include "platform/vcl/Forms.h"

#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class QEvent;
class QTimer;
class TAnnotationPage;
class TBitmap;
class TEditForm;
class TIconListView;
class TImage;
class TImageList;
class TLabel;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TQKShape;
class TThumbCreator;
class TTimer;
class TToolBar;
class TToolButton;

class TMainEditor;

// What the editor window's output buttons, Print, the project's Save and Save
// as, and About do: the units that do it (output, upload, the about box) lie
// above the editor, so it asks them through this interface, which the program
// installs at start (TMainEditor::setOutputCommands). Until then those
// buttons do nothing.
class TEditorOutputCommands {
public:
  // The output buttons (Upload, Save, Copy, Mail, Export) and "Save as..."
  // of the list's menu, `sender` being the one clicked.
  virtual void output(TMainEditor& editor, TObject* sender) = 0;
  // The capture action 1: the page alone through the save-as output.
  virtual void savePageAs(TMainEditor& editor, TEditForm* page) = 0;
  virtual void print(TMainEditor& editor) = 0;
  // Save (sender btnSaveProject: into the project's own file) and Save as.
  virtual void saveProject(TMainEditor& editor, TObject* sender) = 0;
  virtual void showAbout(TMainEditor& editor) = 0;

protected:
  ~TEditorOutputCommands() = default;
};

class TMainEditor : public TForm {
  Q_OBJECT
public:
  explicit TMainEditor(QWidget* owner = nullptr);
  // Runs FormDestroy: deletes every page, waits for the thumbnail jobs and
  // stores the pane, the last-used style and the placement.
  ~TMainEditor() override;

  // ================================================================ pages (uMainEditorPages.cpp)

  // Appends the page (owned from now on) under a unique name (an empty one:
  // the naming template's); it does not become current. With
  // deferThumbnail its list picture stays blank until the page has been
  // painted: a fresh capture reaches the screen first. Unless select, the
  // list neither selects its item nor scrolls to it: pages added in a row
  // (a project opened) leave that to the one activated at the end, since
  // each scroll lays the whole list out again.
  void addEditForm(TEditForm* page, const QString& name, bool deferThumbnail = false, bool select = true);
  // Makes the page current: docks it into pnlEditor; unless keepSelection,
  // selects its item. With showFollows the hidden editor is about to be
  // shown: its show event readies the page then, at the page's final size,
  // instead of twice.
  void activateEditForm(TEditForm* page, bool keepSelection, bool showFollows = false);
  void activateEditFormAt(int index, bool keepSelection);
  // Parks the page back in its own form (queueing its thumbnail when it
  // changed).
  void deactivateEditForm(TEditForm* page);
  // The docked page, or null.
  TEditForm* getCurrentEditForm() const;
  TEditForm* getEditForm(int index) const;
  int indexOfEditForm(const TEditForm* page) const;
  int getEditFormCount() const { return static_cast<int>(vectEditForms.size()); }
  // The full name of the capture at the index ("" past the list's items).
  QString getCaptureName(int index) const;
  QString getEditFormName(const TEditForm* page) const;
  // Gives the capture a name unique among the captures ("%s_%d"), cleaned
  // as the rename box cleans it (cleanCaptureName).
  void setCaptureName(int index, const QString& name);
  void updateCaption();
  void deleteEditForm(int index);
  void removeEditForm(TEditForm* page);
  void deleteCurrentEditForm();
  void deleteSelectedEditForms();
  void deleteAllEditFormsExcept(int keep);
  void closeAllEditForms();
  void moveEditForm(int from, int to);
  void activatePreviousEditForm();
  void activateNeighbourEditForm(bool forward);
  bool confirmDelete();
  // The rename dialog for the item; true when a name was given.
  bool renameCapture(int index);
  // The pages whose list items are selected, in list order.
  std::vector<TEditForm*> getSelectedEditForms() const;

  // ================================================================ window (uMainEditor.cpp)

  // Shows, hides and labels the toolbar for the host.
  void setupToolbar();
  // Re-applies the options to the pages and the side panels.
  void applySettings();
  // Disables or enables the whole window (while a progress window is up).
  // Enabled again, the window gives the keyboard back to the control that
  // had it: disabling took it away, and the window's next activation would
  // hand it to the first control that takes keys, the page list.
  void setWindowEnabled(bool on);
  void updateSidePanels();
  void showNextHint();

  // ================================================================ tips bar (uMainEditorTips.cpp)

  void tmrHintsTimer(TObject* Sender);
  // A click on the bar.
  void Button1Click(TObject* Sender);
  void lblActionClick(TObject* Sender);
  void btnCloseHintClick(TObject* Sender);
  // The index of the last tip shown, shared by the process's windows (-1
  // before the first).
  static int& hintIndex();
  // The path on the maker's site a link kind opens (empty: none).
  static QString hintLinkPath(int kind);
  void showLeftPane(bool show);
  void pnlLeftResize();

  // ================================================================ thumbnails (uThumbnails.cpp)

  // Starts a thumbnail job for the page.
  void queueThumbnail(TEditForm* page);
  // The collecting timer: applies the results of ended jobs.
  void tmrUpdateThumbnailsTimer(TObject* Sender);
  // A page's canvas was painted: the blank list pictures are made next.
  void pageWasPainted();
  // Replaces the blank list pictures of the pages that still have one, a
  // slice of a few hundredths of a second at a time (the rest follows in
  // later turns of the event loop, so a project of a thousand pages does
  // not hold the window up); nothing while a hold exists.
  void makeDeferredThumbnails();
  // Whether the page's list picture is still the blank one.
  bool isThumbnailDeferred(const TEditForm* page) const;
  // The next slice of the blank pictures in `delayMs` (or sooner, when one is
  // due sooner).
  void scheduleDeferredThumbnails(int delayMs);
  // While one exists (pages being added in a row), the blank list pictures
  // stay: they are made once the last one goes and the window can show.
  class TThumbnailHold {
  public:
    explicit TThumbnailHold(TMainEditor* editor);
    ~TThumbnailHold();
    TThumbnailHold(const TThumbnailHold&) = delete;
    TThumbnailHold& operator=(const TThumbnailHold&) = delete;

  private:
    QPointer<TMainEditor> pEditor;
  };

  // ================================================================ commands (uMainEditorCommands.cpp)

  // The commands behind the output buttons, Print, the project's Save and
  // Save as, and About, for every editor window of the process (null: none).
  static void setOutputCommands(TEditorOutputCommands* commands);
  // The output buttons' handler (Upload, Save, Copy, Mail, Export, Save as);
  // it, savePageAs, btnPrintClick, btnSaveProjectClick and tbtnAboutClick
  // hand over to the installed output commands.
  void btnCopyClick(TObject* Sender);
  void lblOutputClick(TObject* Sender);
  // The capture action 1: the page alone through the save-as output.
  void savePageAs(TEditForm* page);
  void btnPrintClick(TObject* Sender);
  void btnExitClick(TObject* Sender);
  void btnLoadProjectClick(TObject* Sender);
  void btnSaveProjectClick(TObject* Sender);
  bool openFiles(const QStringList& files);
  // Files dropped on the window are opened once the drop is over.
  void dropFiles(const QStringList& files);
  // Tool buttons: presses the clicked one and resets the page's editing.
  void btnPointerClick(TObject* Sender);
  void selectToolButton(TToolButton* button);
  void mnuPolygonClick(TObject* Sender);
  void updateUndoRedoButtons();
  void onUndoRedo(TObject* Sender);
  void btnOptionsClick(TObject* Sender);
  void tbtnAboutClick(TObject* Sender);
  void btnImageClick(TObject* Sender);
  // The image settings dialog for a picture about to become an annotation
  // (transparent colour 0xFF000000: none); true when confirmed.
  bool showImageSettings(TBitmap* bitmap, uint32_t transparentColour, const QString& caption);
  void lblClick(TObject* Sender);
  // Keys of the window (key preview): true when consumed.
  bool FormKeyDown(uint16_t& Key, TShiftState Shift, bool toPage);
  void FormKeyPress(QChar& Key);
  // Key-up and the wheel of the window's own controls go to the current
  // page (nothing without one); true when the page took the wheel.
  void lvAnnotationsKeyUp(uint16_t& Key, TShiftState Shift);
  bool FormMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);
  // The drag-over of the window's controls: a drag of the current page's
  // canvas goes on to the canvas's own handler; nothing else is taken.
  void dragOverStub(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept);

  // ================================================================ the private annotation clipboard

  bool canPaste();
  // A copy of the annotation last copied, for `page`; null when there is none.
  std::unique_ptr<TQKShape> getClipboardShape(TAnnotationPage* page);
  void copyShapeToClipboard(TQKShape* shape);

  // ================================================================ members

  int nLeftPanelWidth = 186;
  int nPrevEditFormIdx = -1;
  QString strProjectFileName;
  std::vector<TEditForm*> vectEditForms; // owned
  // The page made current by index; cleared when that page goes.
  TEditForm* pCurrentEditForm = nullptr;
  QStringList pCaptureNames;
  std::vector<std::unique_ptr<TThumbCreator>> vThumbCreators;
  // Pages (with their serials) whose list picture is still the blank one.
  std::vector<std::pair<QPointer<TEditForm>, uint64_t>> vDeferredThumbs;
  // The blank list picture, one for all pages that show it.
  std::unique_ptr<TBitmap> pBlankThumb;
  // Makes the next slice of the blank pictures.
  QTimer* tmrDeferredThumbs = nullptr;
  int nThumbnailHolds = 0;
  bool bBusy = false;
  // Hidden by openFiles while the files open (it was up before).
  bool bHiddenForOpening = false;
  bool bBulkSelection = false;
  // Area selections: 0 rectangle, 1 ellipse, 2 polygon.
  uint8_t nSelectionShape = 0;
  bool bLastStyleValid = false;
  TShapeStyle LastUsedStyle{QString()};
  // The capture list was clicked last (a canvas click clears it).
  bool bListFocused = true;

  // ---- controls
  TPanel* pnlTools = nullptr;
  TToolBar* MainToolbar = nullptr;
  TToolButton* btnUpload = nullptr;
  TToolButton* btnPublish = nullptr;
  TToolButton* btnCopy = nullptr;
  TToolButton* btnMail = nullptr;
  TToolButton* btnExternalViewer = nullptr;
  TToolButton* btnPrint = nullptr;
  TToolButton* btnLoadProject = nullptr;
  TToolButton* btnSaveProject = nullptr;
  TToolButton* btnSaveProjectAs = nullptr;
  TToolButton* tbtnUndo = nullptr;
  TToolButton* tbtnRedo = nullptr;
  // The tools: the one down is the pages' current tool.
  TToolButton* btnPointer = nullptr;
  TToolButton* btnWndSelector = nullptr;
  TToolButton* btnTextShape = nullptr;
  TToolButton* btnTextPen = nullptr;
  TToolButton* btnTextLine = nullptr;
  TToolButton* btnText = nullptr;
  TToolButton* btnImage = nullptr;
  TToolButton* btnRectHightlight = nullptr;
  TToolButton* btnLine = nullptr;
  TToolButton* btnOptions = nullptr;
  TToolButton* tbtnAbout = nullptr;
  TToolButton* ToolButton4 = nullptr;
  TToolButton* btnFirefox = nullptr;
  TPanel* Panel5 = nullptr;
  TPanel* pnlLeft = nullptr;
  TIconListView* lvAnnotations = nullptr;
  TPanel* pnlActions = nullptr;
  TLabel* lblSelectCurrent = nullptr;
  TLabel* lblSelectAll = nullptr;
  TLabel* lblSelectAllExcept = nullptr;
  TLabel* lblUpload = nullptr;
  TLabel* lblSave = nullptr;
  TLabel* lblCopy = nullptr;
  TLabel* lblMail = nullptr;
  TLabel* lblEditExt = nullptr;
  TLabel* lblDeleteSelected = nullptr;
  TLabel* lblDeleteAll = nullptr;
  TLabel* lblDeleteExcept = nullptr;
  TImage* imgSplitter = nullptr;
  TImage* imgHandle = nullptr;
  TPanel* pnlEditor = nullptr;
  TPanel* pnlHints = nullptr;
  TLabel* Label2 = nullptr;    // "Hint:"
  TLabel* lblHint = nullptr;   // the tip
  TLabel* lblAction = nullptr; // its link; Tag: the link kind
  TToolBar* tbCloseHint = nullptr;
  TToolButton* btnCloseHint = nullptr;
  TPopupMenu* pmActions = nullptr;
  TMenuItem* mnuSaveAs = nullptr;
  TMenuItem* mnuRename = nullptr;
  TMenuItem* mnuSelectAll = nullptr;
  TMenuItem* mnuSelectAllExcept = nullptr;
  TMenuItem* mnuDeleteSelected = nullptr;
  TMenuItem* mnuDeleteAll = nullptr;
  TMenuItem* mnuDeleteExcept = nullptr;
  TPopupMenu* pmShapes = nullptr;
  TMenuItem* mnuRectangle = nullptr;
  TMenuItem* mnuEllipse = nullptr;
  TMenuItem* mnuPolygon = nullptr;
  std::unique_ptr<TImageList> imgsNormal;
  std::unique_ptr<TImageList> imgsActive;
  std::unique_ptr<TImageList> imgsDisabled;
  std::unique_ptr<TImageList> ilstThumbnails;
  std::unique_ptr<TImageList> ilstHandles;
  TTimer* tmrUpdateThumbnails = nullptr;
  TTimer* tmrDimHandle = nullptr;
  TTimer* tmrHints = nullptr;

  // Dialog filters, as stored.
  static const QString kLoadProjectFilter;
  static const QString kOpenPictureFilter;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  // The tips bar's controls inside pnlHints (made when first needed).
  void createTipsBar();
  void layoutTipsBar();
  void FormCreate();
  void FormDestroy();
  void createToolbar();
  void createLeftPane();
  void createMenus();
  std::vector<TToolButton*> tools() const;
  // Selection handlers of the capture list.
  void lvAnnotationsSelectItem(int item, bool selected);
  void lvAnnotationsMouseDown(TMouseButton button, int x, int y);
  void lvAnnotationsKeyDown(uint16_t& key, TShiftState shift);
  void lvAnnotationsKeyPress(QChar& key);
  // Parks the page. One that stays has its open drawing applied and its
  // thumbnail queued (when it changed); one about to be deleted drops its
  // drawing. Either way the toolbar, which waits for a drawing, comes back.
  void parkEditForm(TEditForm* page, bool stays);
  // Takes page i out of the four structures (the caller deletes it) and
  // shifts the image indexes of the items after it.
  TEditForm* takePage(int index);
  // Lays out the page area: the tips bar, the docked page's tool column
  // and its scroll box.
  void layoutEditorPanel();
  // Starts the pane's drag loop (the splitter).
  void beginPaneDrag();
  // The window's key preview runs for events of its own widgets.
  bool previewKey(QObject* watched, QEvent* event);
  bool previewWheel(QObject* watched, QEvent* event);
  // The widget is one of the docked page's.
  bool isPageWidget(const QWidget* widget) const;
  // Gives every control under `root` without a drag-over handler the stub.
  void takeCanvasDrags(QWidget* root);
  std::unique_ptr<TQKShape> pClipboardShape;
  // The control that had the keyboard when the window was disabled, and
  // when it was hidden.
  QPointer<QWidget> pKeysBeforeDisabled;
  QPointer<QWidget> pKeysBeforeHidden;
  // Gives the keyboard back to a control of this window that had it (when
  // it is still there).
  void giveKeysBack(QWidget* keys);
  // The keyboard was in the controls of a page put away: the page that
  // comes in front takes it on its canvas, or it would pass on to the page
  // list, where Delete deletes pages.
  bool bKeysToNextPage = false;
  void noteKeysLeavingPage();
  bool bDestroying = false;
  bool bPaneDragging = false;
};

OLX_EXPORT TMainEditor* _pMainEditor;
