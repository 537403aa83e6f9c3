// The editor window's creation and destruction, its layout (toolbar, capture
// pane with splitter and handle, page area), the toolbar's set-up for the
// host, the pane's persistence, the window placement, dropped files and the
// private annotation clipboard.
#include "editor/uMainEditor.h"

#include "annotation/uGraphUtils.h"
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "base/uResources.h"
#include "base/uVornikapOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditorArt.h"
#include "editor/uThumbnails.h"
#include "platform/shell/DroppedFiles.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <utility>

extern "C" {
// C linkage and default visibility keep this symbol exported under its plain, unmangled name, so
// it can be looked up by that name; it is null until something assigns it.
__attribute__((visibility("default"))) TMainEditor* _pMainEditor = nullptr;
}

// Captions and patterns alternate between the bars. The extensions stand both in the combined
// first entry and in their own pair, so a new picture format has to be added in both places, and
// in kOpenPictureFilter too.
const QString TMainEditor::kLoadProjectFilter = QStringLiteral(
    "All supported files (*.qlp;*.png;*.gif;*.jpg;*.jpeg;*.bmp;)|*.qlp;*.png;*.gif;*.jpg;*.jpeg;*.bmp;|Ordelune "
    "Project file (*.qlp)|*.qlp|Portable Network Graphics (*.png)|*.png|CompuServe GIF Image (*.gif)|*.gif|JPEG Image "
    "File (*.jpg, *.jpeg)|*.jpg;*.jpeg|Bitmaps (*.bmp)|*.bmp");
const QString TMainEditor::kOpenPictureFilter = QStringLiteral(
    "All (*.png;*.gif;*.jpg;*.jpeg;*.bmp;)|*.png;*.gif;*.jpg;*.jpeg;*.bmp;|Portable Network Graphics (*.png)|*.png|"
    "CompuServe GIF Image (*.gif)|*.gif|JPEG Image File (*.jpg, *.jpeg)|*.jpg;*.jpeg|Bitmaps (*.bmp)|*.bmp");

namespace {

constexpr int kThumbWidth = 140;
constexpr int kThumbHeight = 105;
// Also the handle's width, so the handle covers the splitter exactly from side to side.
constexpr int kSplitterWidth = 7;
constexpr int kHandleHeight = 55;
// Used when the pane is reopened and no width of at least 1 is remembered; kDefaultPaneWidth
// instead replaces a stored option of 0 at start-up.
constexpr int kPaneReopenWidth = 165;
constexpr int kDefaultPaneWidth = 186;
// The name under which FormCreate loads the style and FormDestroy saves it; changing the text
// would orphan what users have stored.
const QString kLastUsedStyle = QStringLiteral("!###last used style ###!");

// The private format: the annotation itself stays here; the clipboard holds
// a marker of it.
UINT privateClipboardFormat() {
  // Registered once per process and kept. The same name gives every instance the same format
  // number, which is why the marker itself has to tell the instances apart.
  static const UINT format = RegisterClipboardFormat(QStringLiteral("Ordelune Clipboard Object"));
  return format;
}

// The marker of this process's last copy: its process id and the copy's
// serial. Another instance's marker never matches it, so this instance
// never pastes its own older annotation after another one copied.
QByteArray& lastClipboardMarker() {
  // Empty until the first copy of this process; clipboardHasOwnMarker relies on that to mean
  // "nothing copied yet".
  static QByteArray marker;
  return marker;
}

QByteArray nextClipboardMarker() {
  static uint64_t serial = 0;
  // The serial is raised before use, so process 4711 writes "4711:1" and then "4711:2". The
  // process id separates instances, the serial separates copies within one.
  return QByteArray::number(QCoreApplication::applicationPid()) + ':' + QByteArray::number(++serial);
}

// The clipboard holds this process's last marker.
bool clipboardHasOwnMarker() {
  // The emptiness test matters before the first copy: empty clipboard data would otherwise equal
  // the empty marker and count as this process's own.
  return Clipboard()->HasFormat(privateClipboardFormat()) && !lastClipboardMarker().isEmpty() &&
         Clipboard()->GetData(privateClipboardFormat()) == lastClipboardMarker();
}

// Null when the options form has no control of that name, so callers test the result or its cast
// before using it.
QWidget* option(const char* name) { return TRegistryOptions::findControl(QLatin1String(name), liveOptionsForm()); }

// An option's value; 0 while the options form lacks it.
int optionValue(const char* name) {
  // A missing control and a stored 0 look alike here. Where the difference counts, as with
  // chkLeftPanelVisible in FormCreate, the caller asks option() first.
  QWidget* control = option(name);
  return control ? TRegistryOptions::getControlValue(control) : 0;
}

// The constructor's restore and FormDestroy's save have to use the same key, or the window would
// forget its place.
QString placementKey() { return settingsRoot() + QStringLiteral("\\Wndws"); }

// Hints are stored with "\r" or "\r\n" between their lines; tooltips break
// at "\n".
QString hintForDisplay(QString hint) {
  // The pair goes first. Were the single "\r" replaced before it, "Save\r\nHotkey" would become
  // "Save\n\nHotkey" and show an empty line.
  hint.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  hint.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return hint;
}

void setHint(TControl* c, const QString& hint) {
  // The control keeps the hint as stored, with its "\r"; only the tooltip gets the converted text.
  c->SetHint(hint);
  c->AsWidget()->setToolTip(hintForDisplay(hint));
}

TLabel* makeLink(QWidget* parent, const char* name, const char* caption, int left, int top) {
  // Only the look of a link is set up here; the label does nothing until the caller assigns
  // OnClick.
  TLabel* l = makeLabel(parent, QLatin1String(name), QLatin1String(caption), left, top);
  QFont f = l->font();
  f.setUnderline(true);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor(0, 0, 0xFF));
  l->setPalette(p);
  l->setCursor(Qt::PointingHandCursor);
  return l;
}

} // namespace

// ================================================================ creation and destruction

TMainEditor::TMainEditor(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("MainEditor"));
  SetCaption(QStringLiteral("Editor"));
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(8);
  setFont(f);
  // The image lists come before the controls because createLeftPane hands ilstThumbnails to the
  // page list, and FormCreate takes the handle's first picture from ilstHandles.
  ilstThumbnails = std::make_unique<TImageList>(kThumbWidth, kThumbHeight);
  ilstHandles = std::make_unique<TImageList>(kSplitterWidth, kHandleHeight);
  // Picture 0 is the handle at rest, picture 1 the one shown under the mouse; the event filter and
  // tmrDimHandle pick them by these indexes.
  ilstHandles->AddImage(paneHandlePicture(false));
  ilstHandles->AddImage(paneHandlePicture(true));
  // createToolbar has to run before createMenus, which attaches the shapes menu to btnPointer.
  createToolbar();
  createMenus();
  createLeftPane();
  pnlEditor = new TPanel(this);
  pnlEditor->SetName(QStringLiteral("pnlEditor"));
  pnlEditor->SetBevelOuter(bvNone);
  // The panel keeps its background: what its children leave uncovered (the
  // page's tool column with no panel in it) would show undefined pixels
  // otherwise. The window paints into a back buffer, so erasing does not
  // flicker.
  pnlEditor->installEventFilter(this);
  // The tips bar is in no Qt layout: layoutEditorPanel places it by hand, together with the parts
  // of the current page.
  pnlHints = new TPanel(pnlEditor);
  pnlHints->SetName(QStringLiteral("pnlHints"));
  pnlHints->hide();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(pnlTools);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(pnlLeft);
  row->addWidget(imgSplitter);
  // Only the page area stretches. The pane and the splitter have fixed widths, so a wider window
  // gives all its gain to the page.
  row->addWidget(pnlEditor, 1);
  outer->addLayout(row, 1);
  // The handle belongs to no layout; it floats over the splitter and would be covered by it if it
  // were not raised.
  imgHandle->raise();

  tmrUpdateThumbnails = new TTimer(this);
  // Unlike the two timers below, this one is not switched off here; FormDestroy stops it.
  tmrUpdateThumbnails->SetInterval(100);
  tmrUpdateThumbnails->SetOnTimer([this](TObject* s) { tmrUpdateThumbnailsTimer(s); });
  tmrDimHandle = new TTimer(this);
  tmrDimHandle->SetInterval(100);
  tmrDimHandle->SetEnabled(false);
  tmrDimHandle->SetOnTimer([this](TObject*) {
    // Polling stands in for a leave event: the event filter lights the handle and starts this
    // timer, and each tick looks whether the cursor is still over it. The rectangle is one pixel
    // larger on each side, 9 x 57 for the 7 x 55 handle. Once the cursor is outside, the timer
    // stops itself and the resting picture returns.
    const QRect r(imgHandle->mapToGlobal(QPoint(0, 0)), imgHandle->size());
    QPoint at;
    GetCursorPos(&at);
    if (r.adjusted(-1, -1, 1, 1).contains(at)) return;
    tmrDimHandle->SetEnabled(false);
    imgHandle->SetImage(ilstHandles->Image(0));
  });
  tmrHints = new TTimer(this);
  tmrHints->SetInterval(60000);
  tmrHints->SetEnabled(false);
  // This walks the controls that exist now, so it comes after they are built. Those with their own
  // OnDragOver, like the page list, keep it.
  takeCanvasDrags(this);
  // Runs last of the set-up because it sizes and fills controls created above: the pane, the
  // toolbar panel and the handle.
  FormCreate();
  // Key preview: the window sees its keys before its controls do.
  if (qApp) qApp->installEventFilter(this);
}

void TMainEditor::FormCreate() {
  bBusy = false;
  bBulkSelection = false;
  pCurrentEditForm = nullptr;
  pClipboardShape.reset();
  bListFocused = true;
  // An option of 0, or none at all, gives the default of 186 pixels, since a pane of no width
  // would look closed.
  nLeftPanelWidth = optionValue("spnLeftPanelWidth");
  if (nLeftPanelWidth == 0) nLeftPanelWidth = kDefaultPaneWidth;
  pnlLeft->setFixedWidth(nLeftPanelWidth);
  // The width is applied first on purpose: hiding stores the pane's current width for the next
  // opening. With an option of 200 the pane becomes 200 wide, 200 is remembered, and then the pane
  // shrinks to 0. A missing option leaves the pane open.
  if (option("chkLeftPanelVisible") && optionValue("chkLeftPanelVisible") == 0) showLeftPane(false);
  nPrevEditFormIdx = -1;
  // Remembers whether a style could be loaded; FormDestroy saves the style only while this flag is
  // set.
  bLastStyleValid = LastUsedStyle.load(kLastUsedStyle);
  // The extra pixel is the bottom margin of the layout in pnlTools: 52 for the buttons gives 53.
  // setupToolbar repeats the same sum.
  pnlTools->setFixedHeight(MainToolbar->ButtonHeight() + 1);
  imgHandle->SetImage(ilstHandles->Image(0));
  // Files dropped anywhere on the window are opened (as copies: the
  // program they come from keeps them).
  ol::shell::acceptDroppedFiles(this,
                                [this](const QStringList& files) { ol::vcl::runGuarded([&] { dropFiles(files); }); });
  setAcceptDrops(true);
  pCaptureNames.clear();
  // Called only for its effect: the format is registered from the start.
  privateClipboardFormat();
  showNextHint();
  // The size the window has before a stored placement is applied. Without a stored placement it
  // opens maximized, with this as the size to go back to.
  resize(1024, 768);
  if (!restoreFormPlacement(this, placementKey())) SetWindowState(wsMaximized);
}

TMainEditor::~TMainEditor() {
  // The filter goes first, so that no key, wheel or other event of the application reaches this
  // window while FormDestroy takes it apart.
  if (qApp) qApp->removeEventFilter(this);
  FormDestroy();
}

void TMainEditor::FormDestroy() {
  // The options' re-application below must not reach a window on its way out.
  bDestroying = true;
  closeAllEditForms();
  tmrUpdateThumbnails->SetEnabled(false);
  // Each job is joined before its memory goes.
  vThumbCreators.clear();
  // The marker would offer an annotation nobody keeps any more (another
  // instance's stays).
  if (pClipboardShape && clipboardHasOwnMarker()) Clipboard()->Clear();
  // Only after the clipboard check above, which needs to know whether a shape is still held.
  pClipboardShape.reset();
  if (bLastStyleValid) LastUsedStyle.save(kLastUsedStyle);
  setAcceptDrops(false);
  // A closed pane has width 0, so the remembered width is stored in its place; whether the pane
  // was open goes into the check box below. Storing 0 would bring the default of 186 back at the
  // next start instead of the user's width.
  if (auto* width = dynamic_cast<TUpDown*>(option("spnLeftPanelWidth")))
    width->SetPosition(pnlLeft->width() != 0 ? pnlLeft->width() : nLeftPanelWidth);
  // The options form stores its controls itself as they change.
  if (auto* visible = dynamic_cast<TCheckBox*>(option("chkLeftPanelVisible"))) visible->SetChecked(pnlLeft->width() != 0);
  // Reads the placement from the window itself, so it is taken while the window still exists.
  TWindowExtentsHolder placement(this, placementKey());
  placement.save();
  pCurrentEditForm = nullptr;
}

// ================================================================ layout

void TMainEditor::createToolbar() {
  pnlTools = new TPanel(this);
  pnlTools->SetName(QStringLiteral("pnlTools"));
  pnlTools->SetBevelOuter(bvNone);
  MainToolbar = new TToolBar(pnlTools);
  MainToolbar->setObjectName(QStringLiteral("MainToolbar"));
  imgsNormal = std::make_unique<TImageList>(24, 24);
  imgsActive = std::make_unique<TImageList>(24, 24);
  imgsDisabled = std::make_unique<TImageList>(24, 24);
  for (int i = 0; i < kEditorGlyphCount; ++i) {
    // The glyph number is the image index in all three lists, so each glyph has to be added to the
    // normal and the active list in the same turn.
    imgsNormal->AddImage(editorToolbarGlyph(i, false));
    imgsActive->AddImage(editorToolbarGlyph(i, true));
  }
  // The disabled pictures are derived from the normal ones, so the normal list has to be full by
  // now.
  makeDisabledImageList(imgsNormal.get(), imgsDisabled.get());
  MainToolbar->SetImages(imgsNormal.get());
  MainToolbar->SetHotImages(imgsActive.get());
  MainToolbar->SetDisabledImages(imgsDisabled.get());
  MainToolbar->SetShowCaptions(true);
  // One row: what does not fit goes behind the overflow button.
  MainToolbar->SetWrapable(false);
  MainToolbar->SetButtonWidth(52);
  MainToolbar->SetButtonHeight(52);
  // Buttons take the glyphs in the order they are created, and separators take none: btnUpload
  // gets 0, btnPrint 5, and btnLoadProject 6 despite the separator between them. A button inserted
  // or moved shifts the pictures of those after it unless the glyphs are reordered too.
  int image = 0;
  auto button = [&](TToolButton*& b, const char* name, const char* caption, TToolButtonStyle style,
                    const char* hint = nullptr) {
    b = new TToolButton(MainToolbar);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(QLatin1String(caption));
    b->SetStyle(style);
    b->SetImageIndex(image++);
    // Buttons created without a hint can get one later; setupToolbar gives btnPublish, btnCopy,
    // btnMail and btnExternalViewer theirs.
    if (hint) setHint(b, QString::fromUtf8(hint));
  };
  auto separator = [&](const char* name = "") {
    auto* s = new TToolButton(MainToolbar);
    s->setObjectName(QLatin1String(name));
    s->SetStyle(tbsSeparator);
    s->setEnabled(false);
    return s;
  };
  // One handler serves the five output buttons; the sender passed on is what distinguishes them.
  auto output = [this](TObject* s) { btnCopyClick(s); };
  button(btnUpload, "btnUpload", "Upload", tbsButton,
         "Upload Screenshot to web server and get links on it for blogs, forums, etc.\rHotkey: Ctrl + F1");
  button(btnPublish, "btnPublish", "Save", tbsButton);
  button(btnCopy, "btnCopy", "Copy", tbsButton);
  button(btnMail, "btnMail", "Mail", tbsButton);
  button(btnExternalViewer, "btnExternalViewer", "Export", tbsButton);
  button(btnPrint, "btnPrint", "Print", tbsButton, "Print Screenshot\rHotkey: Ctrl + P");
  separator();
  button(btnLoadProject, "btnLoadProject", "Open", tbsButton, "Open Project or Image file (Ctrl + O)");
  button(btnSaveProject, "btnSaveProject", "Save", tbsButton, "Save current Project (Ctrl + S)");
  button(btnSaveProjectAs, "btnSaveProjectAs", "Save as", tbsButton, "Save Project as...");
  separator();
  button(tbtnUndo, "tbtnUndo", "Undo", tbsButton, "Undo\rHotkey: Ctrl + Z");
  button(tbtnRedo, "tbtnRedo", "Redo", tbsButton, "Redo\rHotkey: Ctrl + Y");
  separator();
  button(btnPointer, "btnPointer", "Select", tbsDropDown, "Area/Object Selection Tool\rHotkey: Alt + 1");
  button(btnWndSelector, "btnWndSelector", "Window", tbsCheck, "Window Selection Tool\rHotkey: Alt + 2");
  separator();
  button(btnTextShape, "btnTextShape", "Shape", tbsCheck, "Text and Shape Tool\rHotkey: Alt + 3");
  button(btnTextPen, "btnTextPen", "Drawing", tbsCheck, "Text and Freeform Drawing Tool\rHotkey: Alt + 4");
  button(btnTextLine, "btnTextLine", "Pointer", tbsCheck, "Text and Line Tool\rHotkey: Alt + 5");
  button(btnText, "btnText", "Text", tbsCheck, "Text Tool\rHotkey: Alt + 6");
  button(btnImage, "btnImage", "Image", tbsButton, "Add Image\rHotkey: Alt + 7");
  button(btnRectHightlight, "btnRectHightlight", "Rect", tbsCheck);
  button(btnLine, "btnLine", "Line", tbsCheck);
  separator();
  button(btnOptions, "btnOptions", "Options", tbsButton, "Display Options");
  button(tbtnAbout, "tbtnAbout", "About", tbsButton);
  ToolButton4 = separator("ToolButton4");
  button(btnFirefox, "btnFirefox", "Firefox", tbsButton);
  // Hidden rather than left out, so these buttons still use up their glyph numbers. setupToolbar
  // hides three of them again but shows tbtnAbout.
  btnRectHightlight->hide();
  btnLine->hide();
  btnFirefox->hide();
  tbtnAbout->hide();
  for (TToolButton* b : tools())
    if (b != btnPointer) b->SetGrouped(true);
  // The selection tool is the one in force when the window opens.
  btnPointer->SetDown(true);
  for (TToolButton* b : {btnUpload, btnPublish, btnCopy, btnMail, btnExternalViewer})
    b->OnClick = output;
  btnPrint->OnClick = [this](TObject* s) { btnPrintClick(s); };
  btnLoadProject->OnClick = [this](TObject* s) { btnLoadProjectClick(s); };
  btnSaveProject->OnClick = [this](TObject* s) { btnSaveProjectClick(s); };
  // Shares the handler of btnSaveProject; the sender is the only difference between the two.
  btnSaveProjectAs->OnClick = [this](TObject* s) { btnSaveProjectClick(s); };
  for (TToolButton* b : tools())
    b->OnClick = [this](TObject* s) { btnPointerClick(s); };
  tbtnUndo->OnClick = [this](TObject* s) { onUndoRedo(s); };
  tbtnRedo->OnClick = [this](TObject* s) { onUndoRedo(s); };
  tbtnUndo->SetEnabled(false);
  tbtnRedo->SetEnabled(false);
  btnOptions->OnClick = [this](TObject* s) { btnOptionsClick(s); };
  tbtnAbout->OnClick = [this](TObject* s) { tbtnAboutClick(s); };
  // Assigned after the loop over tools(), so this handler stands even if that loop reached
  // btnImage.
  btnImage->OnClick = [this](TObject* s) { btnImageClick(s); };

  Panel5 = new TPanel(pnlTools);
  Panel5->SetName(QStringLiteral("Panel5"));
  Panel5->hide();
  auto* bar = new QHBoxLayout(pnlTools);
  // The one pixel left free at the bottom is what the panel's height adds to the button height.
  bar->setContentsMargins(0, 0, 0, 1);
  bar->setSpacing(0);
  bar->addWidget(MainToolbar, 1);
  bar->addWidget(Panel5);
}

void TMainEditor::createMenus() {
  pmShapes = new TPopupMenu(this);
  // The new item is stored through the reference into the window's member, so later code can
  // check, hide or enable it.
  auto item = [](TPopupMenu* menu, TMenuItem*& m, const char* name, const char* caption) {
    m = new TMenuItem;
    m->SetName(QLatin1String(name));
    m->SetCaption(QLatin1String(caption));
    menu->Items()->Add(m);
  };
  auto separator = [](TPopupMenu* menu) {
    auto* m = new TMenuItem;
    m->SetCaption(QStringLiteral("-"));
    menu->Items()->Add(m);
  };
  item(pmShapes, mnuRectangle, "mnuRectangle", "Rectangle");
  item(pmShapes, mnuEllipse, "mnuEllipse", "Ellipse");
  item(pmShapes, mnuPolygon, "mnuPolygon", "Polygon");
  for (TMenuItem* m : {mnuRectangle, mnuEllipse, mnuPolygon}) {
    // Radio items show which shape is chosen; the rectangle starts checked, and the polygon entry
    // exists but is hidden.
    m->SetRadioItem(true);
    m->OnClick = [this](TObject* s) { mnuPolygonClick(s); };
  }
  mnuRectangle->SetChecked(true);
  mnuPolygon->SetVisible(false);
  btnPointer->SetDropdownMenu(pmShapes);

  pmActions = new TPopupMenu(this);
  item(pmActions, mnuSaveAs, "mnuSaveAs", "Save as...");
  item(pmActions, mnuRename, "mnuRename", "Rename...");
  separator(pmActions);
  item(pmActions, mnuSelectAll, "mnuSelectAll", "Select All");
  item(pmActions, mnuSelectAllExcept, "mnuSelectAllExcept", "Select All Except current");
  separator(pmActions);
  item(pmActions, mnuDeleteSelected, "mnuDeleteSelected", "Delete Selected");
  item(pmActions, mnuDeleteAll, "mnuDeleteAll", "Delete All");
  item(pmActions, mnuDeleteExcept, "mnuDeleteExcept", "Delete All Except current");
  mnuRename->SetVisible(false);
  mnuSaveAs->OnClick = [this](TObject* s) { btnCopyClick(s); };
  // The menu is built before the page list, so lvAnnotations is read at the click and not now; -1
  // stands for no item.
  mnuRename->OnClick = [this](TObject*) { renameCapture(lvAnnotations ? lvAnnotations->ItemFocused() : -1); };
  for (TMenuItem* m : {mnuSelectAll, mnuSelectAllExcept, mnuDeleteSelected, mnuDeleteAll, mnuDeleteExcept})
    m->OnClick = [this](TObject* s) { lblClick(s); };
  pmActions->OnPopup = [this](TObject*) {
    // Worked out anew at each opening, since the selection changes between them. Save as and
    // Rename need exactly one page: none or two selected disables both.
    const bool one = lvAnnotations->SelCount() == 1;
    mnuSaveAs->SetEnabled(one);
    mnuRename->SetEnabled(one);
  };
}

void TMainEditor::createLeftPane() {
  pnlLeft = new TPanel(this);
  pnlLeft->SetName(QStringLiteral("pnlLeft"));
  pnlLeft->SetBevelOuter(bvNone);
  pnlLeft->setMinimumWidth(0);
  lvAnnotations = new TIconListView(pnlLeft);
  lvAnnotations->setObjectName(QStringLiteral("lvAnnotations"));
  lvAnnotations->SetLargeImages(ilstThumbnails.get());
  setHint(lvAnnotations, QStringLiteral("Click the captions once or press F2 to rename"));
  lvAnnotations->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scrolling view Qt reports this point in viewport coordinates, hence the mapping through
  // viewport() and not through the list itself.
  connect(lvAnnotations, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QPoint global = lvAnnotations->viewport()->mapToGlobal(at);
    pmActions->Popup(global.x(), global.y());
  });
  // Deselections are dropped here; only an item becoming selected is passed on.
  lvAnnotations->OnSelectItem = [this](TObject*, int item, bool selected) {
    if (selected) lvAnnotationsSelectItem(item, selected);
  };
  lvAnnotations->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int x, int y) {
    lvAnnotationsMouseDown(b, x, y);
  };
  lvAnnotations->OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) { lvAnnotationsKeyDown(key, shift); };
  lvAnnotations->OnKeyPress = [this](TObject*, QChar& key) { lvAnnotationsKeyPress(key); };
  lvAnnotations->OnEditing = [this](TObject*, int item, bool& allow) {
    // Refuses the list's own caption editor; renameCapture does the renaming instead.
    allow = false;
    renameCapture(item);
  };
  lvAnnotations->OnDragOver = [this](TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept) {
    // A page may be dragged only within the list and only alone. Any other source goes to
    // dragOverStub, so a canvas drag that strays over the list keeps working.
    if (source == lvAnnotations) {
      accept = sender == lvAnnotations && lvAnnotations->SelCount() == 1;
      return;
    }
    dragOverStub(sender, source, x, y, state, accept);
  };
  lvAnnotations->OnDragDrop = [this](TObject*, TObject* source, int x, int y) {
    if (source != lvAnnotations) return;
    const int target = lvAnnotations->GetItemAt(x, y);
    const int from = lvAnnotations->ItemFocused();
    // Drops on empty space, without a focused item, or onto the dragged item itself change
    // nothing.
    if (target < 0 || from < 0 || from == target) return;
    moveEditForm(from, target);
    // The flag marks the reselection below as a bulk change. Its former value is put back
    // afterwards, not simply false, so an enclosing bulk change stays in force. After dragging
    // item 0 onto item 3, item 3 is the one selected and focused.
    const bool bulk = std::exchange(bBulkSelection, true);
    lvAnnotations->ClearSelection();
    lvAnnotations->SetItemSelected(target, true);
    lvAnnotations->SetItemFocused(target);
    bBulkSelection = bulk;
  };

  pnlActions = new TPanel(pnlLeft);
  pnlActions->SetName(QStringLiteral("pnlActions"));
  pnlActions->SetBevelOuter(bvNone);
  // Without this a plain child panel would not paint its own background, and the white set below
  // would not show.
  pnlActions->setAutoFillBackground(true);
  QPalette white = pnlActions->palette();
  white.setColor(QPalette::Window, Qt::white);
  pnlActions->setPalette(white);
  pnlActions->setFixedHeight(96);
  QFont bold = font();
  bold.setBold(true);
  const int linkLeft = 52;
  auto heading = [&](const char* name, const char* caption, int top) {
    TLabel* l = makeLabel(pnlActions, QLatin1String(name), QLatin1String(caption), 6, top);
    l->setFont(bold);
    // Sized again because bold text is wider than what makeLabel measured.
    l->adjustSize();
  };
  heading("Label3", "Select:", 8);
  lblSelectCurrent = makeLink(pnlActions, "lblSelectCurrent", "Current", linkLeft, 8);
  // Link positions are offsets from the common left edge of 52, so this one starts at 102 and the
  // next at 132. A longer caption needs the offsets after it moved as well.
  lblSelectAll = makeLink(pnlActions, "lblSelectAll", "All", linkLeft + 50, 8);
  lblSelectAllExcept = makeLink(pnlActions, "lblSelectAllExcept", "Other", linkLeft + 80, 8);
  heading("Label4", "Then:", 30);
  lblUpload = makeLink(pnlActions, "lblUpload", "Upload", linkLeft, 30);
  lblSave = makeLink(pnlActions, "lblSave", "Save", linkLeft + 50, 30);
  lblCopy = makeLink(pnlActions, "lblCopy", "Copy", linkLeft + 88, 30);
  lblMail = makeLink(pnlActions, "lblMail", "E-Mail", linkLeft, 50);
  lblEditExt = makeLink(pnlActions, "lblEditExt", "Edit", linkLeft + 50, 50);
  heading("Label5", "Delete:", 72);
  lblDeleteSelected = makeLink(pnlActions, "lblDeleteSelected", "Selected", linkLeft, 72);
  lblDeleteAll = makeLink(pnlActions, "lblDeleteAll", "All", linkLeft + 58, 72);
  lblDeleteExcept = makeLink(pnlActions, "lblDeleteExcept", "Other", linkLeft + 88, 72);
  // The same handler as the select and delete entries of the pages' context menu.
  for (TLabel* l : {lblSelectCurrent, lblSelectAll, lblSelectAllExcept, lblDeleteSelected, lblDeleteAll, lblDeleteExcept})
    l->OnClick = [this](TObject* s) { lblClick(s); };
  for (TLabel* l : {lblUpload, lblSave, lblCopy, lblMail, lblEditExt})
    l->OnClick = [this](TObject* s) { lblOutputClick(s); };

  auto* column = new QVBoxLayout(pnlLeft);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(lvAnnotations, 1);
  column->addWidget(pnlActions);

  imgSplitter = new TImage(this);
  imgSplitter->SetName(QStringLiteral("imgSplitter"));
  imgSplitter->setFixedWidth(kSplitterWidth);
  imgSplitter->setCursor(Qt::SizeHorCursor);
  imgSplitter->installEventFilter(this);
  imgHandle = new TImage(this);
  imgHandle->SetName(QStringLiteral("imgHandle"));
  imgHandle->resize(kSplitterWidth, kHandleHeight);
  imgHandle->setCursor(Qt::PointingHandCursor);
  // Without tracking, Qt sends mouse moves only while a button is down, and the handle would not
  // light up on hovering.
  imgHandle->setMouseTracking(true);
  imgHandle->installEventFilter(this);
  setHint(imgHandle, QStringLiteral("Minimize/Maximize Main Toolbar"));
  // Width 0 is the one sign of a closed pane, so the click opens it at 0 and closes it at any
  // other width.
  imgHandle->OnClick = [this](TObject*) { showLeftPane(pnlLeft->width() == 0); };
}

void TMainEditor::showLeftPane(bool show) {
  if (show) {
    // A remembered width below 1 falls back to 165. That happens when the pane is hidden while
    // already closed: 0 is then remembered.
    pnlLeft->setFixedWidth(nLeftPanelWidth >= 1 ? nLeftPanelWidth : kPaneReopenWidth);
  } else {
    // Read before the pane shrinks; afterwards the width would be 0 and the user's choice lost.
    nLeftPanelWidth = pnlLeft->width();
    pnlLeft->setFixedWidth(0);
  }
  pnlLeftResize();
}

void TMainEditor::pnlLeftResize() {
  // Slivers of 1 or 2 pixels snap to 0, because the rest of the code takes only exactly 0 for
  // closed.
  if (pnlLeft->width() < 3 && pnlLeft->width() != 0) pnlLeft->setFixedWidth(0);
  // Carries out the pending layout at once; otherwise the splitter's x used below could still be
  // the one from before the pane changed.
  if (auto* l = layout()) l->activate();
  const int toolsHeight = pnlTools->height();
  // Centred in the space under the toolbar: with a window 768 high and a toolbar of 53, the
  // handle's top is 53 + (768 - 53 - 55) / 2 = 383.
  imgHandle->move(imgSplitter->x(), toolsHeight + (height() - toolsHeight - imgHandle->height()) / 2);
  imgHandle->raise();
}

void TMainEditor::beginPaneDrag() {
  // The system's sizing loop has no counterpart: the splitter follows the
  // mouse itself while its button is down.
  bPaneDragging = true;
  // The grab keeps the moves coming when the cursor leaves the narrow splitter. It has to be
  // released when the button goes up, or the splitter would hold the mouse.
  imgSplitter->grabMouse();
}

void TMainEditor::layoutEditorPanel() {
  // The tips bar along the bottom; the docked page's tool column at the
  // right above it, its scroll box beside. Whether a part is shown is its
  // own setting (isHidden), not whether the window is on the screen yet.
  const int hints = pnlHints->isHidden() ? 0 : pnlHints->height();
  // For a panel of 800 x 600 with a tips bar of 30 and a tool column of 200, the column sits at x
  // 600 with height 570, the scroll box gets 600 x 570, and the bar starts at y 570.
  const int h = pnlEditor->height() - hints;
  if (TEditForm* page = getCurrentEditForm()) {
    int right = pnlEditor->width();
    if (!page->pnlTools->isHidden()) {
      right -= page->pnlTools->width();
      page->pnlTools->setGeometry(right, 0, page->pnlTools->width(), h);
    }
    // Clamped because a panel narrower than the tool column would give a negative width.
    page->scrollBox->setGeometry(0, 0, std::max(0, right), h);
  }
  // Also done while the bar is hidden: it then lies just below the panel's edge with the right
  // width, and showing it triggers this layout again.
  pnlHints->setGeometry(0, h, pnlEditor->width(), pnlHints->height());
}

void TMainEditor::resizeEvent(QResizeEvent* event) {
  TForm::resizeEvent(event);
  pnlLeftResize();
  // The in-place text editor would stay where the canvas was.
  if (TEditForm* page = getCurrentEditForm(); page && page->isTextEditorShown()) page->endTextEditing();
}

void TMainEditor::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  setWindowIcon(smallDialogIcon());
  // Places the handle again now that the window has its real size.
  pnlLeftResize();
  if (TEditForm* page = getCurrentEditForm()) page->FormShow(page);
  // The exchange empties the stored pointer, so a later showing does not hand the keys to an old
  // control. It follows the page's FormShow so that the page is ready first.
  giveKeysBack(std::exchange(pKeysBeforeHidden, nullptr));
}

void TMainEditor::hideEvent(QHideEvent* event) {
  // Hidden, the window forgets which control had the keyboard, and shown
  // again it would hand it to the first control that takes keys, the page
  // list, where Delete deletes pages.
  if (!event->spontaneous()) pKeysBeforeHidden = focusWidget();
  TForm::hideEvent(event);
  if (TEditForm* page = getCurrentEditForm()) page->FormHide(page);
}

bool TMainEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnlEditor && event->type() == QEvent::Resize) {
    // Answers false so that the panel still handles its own resize; only the drag's mouse events
    // are swallowed below.
    layoutEditorPanel();
    return false;
  }
  // The tips bar or the page's tool column came or went: the page area
  // takes what they leave.
  if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
      (watched == pnlHints || (getCurrentEditForm() && watched == getCurrentEditForm()->pnlTools))) {
    layoutEditorPanel();
    return false;
  }
  if (watched == imgSplitter) {
    if (event->type() == QEvent::MouseButtonPress) {
      beginPaneDrag();
      return true;
    }
    if (bPaneDragging && event->type() == QEvent::MouseMove) {
      // Measured on the screen from the pane's left edge, so it does not depend on the splitter
      // moving along: a pane starting at 100 with the cursor at 300 becomes 200 wide. Left of the
      // edge the width stays 0.
      const int x = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().x() - pnlLeft->mapToGlobal(QPoint()).x();
      pnlLeft->setFixedWidth(std::max(0, x));
      pnlLeftResize();
      return true;
    }
    if (bPaneDragging && event->type() == QEvent::MouseButtonRelease) {
      // nLeftPanelWidth is not updated here; showLeftPane and FormDestroy read the width from the
      // pane. A pane dragged shut therefore reopens at the width remembered before.
      bPaneDragging = false;
      imgSplitter->releaseMouse();
      pnlLeftResize();
      return true;
    }
  }
  if (watched == imgHandle && event->type() == QEvent::MouseMove) {
    // The timer started here puts the resting picture back once the cursor has left; the move
    // itself goes on to the handle.
    imgHandle->SetImage(ilstHandles->Image(1));
    imgHandle->repaint();
    tmrDimHandle->SetEnabled(true);
  }
  // The filter sits on the whole application, so keys meant for other windows arrive here too;
  // `watched` is passed on to tell whose they are. A true result swallows the key before its
  // control sees it.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) return previewKey(watched, event);
  if (event->type() == QEvent::Wheel) return previewWheel(watched, event);
  return false;
}

// ================================================================ toolbar set-up and settings

void TMainEditor::setupToolbar() {
  for (int i = 0; i < MainToolbar->ButtonCount(); ++i) {
    TToolButton* b = MainToolbar->Buttons(i);
    // The window selection tool is offered only when running standalone; the other four are hidden
    // in either case.
    const bool hidden = (b == btnWndSelector && !isStandalone()) || b == btnRectHightlight || b == btnLine ||
                        b == ToolButton4 || b == btnFirefox;
    // Separators were created disabled and stay so; only their visibility is set.
    if (b->Style() != tbsSeparator) b->SetEnabled(!hidden);
    b->SetVisible(!hidden);
  }
  setHint(btnPublish, QStringLiteral("Save Screenshot to Disk\r\nHotkey: Ctrl + F2"));
  setHint(btnCopy, QStringLiteral("Copy Screenshot to Clipboard\r\nHotkey: Ctrl + F3"));
  setHint(btnMail, QStringLiteral("E-Mail Screenshot\r\nHotkey: Ctrl + F4"));
  setHint(btnExternalViewer, QStringLiteral("Export Screenshot into External Editor\r\nHotkey: Ctrl + F5"));
  btnExternalViewer->SetCaption(QStringLiteral("Export"));
  for (TToolButton* b : {btnLoadProject, btnSaveProject, btnSaveProjectAs})
    b->SetEnabled(true);
  // Undo and Redo follow the current page's history, not the set-up.
  tbtnUndo->SetEnabled(false);
  tbtnRedo->SetEnabled(false);
  // Both buttons were just disabled, so this switches on again what the current page's history
  // allows.
  updateUndoRedoButtons();
  Panel5->hide();
  tbtnAbout->SetVisible(true);
  MainToolbar->SetShowCaptions(true);
  pnlTools->setFixedHeight(MainToolbar->ButtonHeight() + 1);
  imgSplitter->show();
  pnlLeft->show();
  // Comes after the visibility and caption changes, so the buttons are arranged by their final
  // state.
  MainToolbar->Relayout();
  updateSidePanels();
  setAcceptDrops(true);
}

void TMainEditor::setWindowEnabled(bool on) {
  if (!on) {
    // Noted before disabling, which takes the focus away from the control. The isEnabled test
    // keeps a second call in a row from overwriting the control noted by the first.
    if (isEnabled()) pKeysBeforeDisabled = focusWidget();
    setEnabled(false);
    return;
  }
  // Enabling has to come first, since giveKeysBack turns down a control that is disabled, and the
  // window's controls are disabled along with it.
  setEnabled(true);
  giveKeysBack(std::exchange(pKeysBeforeDisabled, nullptr));
}

void TMainEditor::giveKeysBack(QWidget* keys) {
  if (!keys) return;
  if (keys->window() != this || !keys->isVisible() || !keys->isEnabled()) {
    // The control went meanwhile (the in-place text editor the command
    // ended, a page put away): the keys go to the page in front, to its
    // canvas, where a click puts them.
    TEditForm* page = getCurrentEditForm();
    // The substitute has to pass the same tests as the original control; if it fails them too, the
    // focus is left as it is.
    keys = page ? page->scrollBox : nullptr;
    if (!keys || keys->window() != this || !keys->isVisible() || !keys->isEnabled()) return;
  }
  // Also while another window is active: the control takes the keys when
  // this window is activated again.
  keys->setFocus(Qt::OtherFocusReason);
}

void TMainEditor::applySettings() {
  if (bDestroying) return;
  TEditForm* current = getCurrentEditForm();
  for (TEditForm* page : vectEditForms) {
    // Each page takes over the settings, but only the current one is redrawn here.
    page->applySettings();
    if (page == current) page->redraw();
  }
  updateSidePanels();
}

// ================================================================ drags of the canvas

void TMainEditor::takeCanvasDrags(QWidget* root) {
  auto stub = [this](TObject* s, TObject* source, int x, int y, TDragState state, bool& accept) {
    dragOverStub(s, source, x, y, state, accept);
  };
  // asControl gives null for plain Qt widgets, which are skipped. Existing handlers are kept, so
  // calling this again for the same root changes nothing.
  if (TControl* c = asControl(root); c && !c->OnDragOver) c->OnDragOver = stub;
  for (QWidget* w : root->findChildren<QWidget*>())
    if (TControl* c = asControl(w); c && !c->OnDragOver) c->OnDragOver = stub;
}

void TMainEditor::dragOverStub(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  // A drag of the canvas that leaves it still moves what it drags (and
  // scrolls the page near its edge); nothing else is taken here.
  TEditForm* page = getCurrentEditForm();
  // Accepted or not is left to the page when its own canvas is the source; with no page, or
  // another source, the drag is refused.
  if (page && Source == page->pbScreen)
    page->pbScreenDragOver(Sender, Source, X, Y, State, Accept);
  else
    Accept = false;
}

// ================================================================ dropped files

void TMainEditor::dropFiles(const QStringList& files) {
  // A name has no length limit here.
  raise();
  // An empty list still brings the window to the front but opens nothing.
  if (!files.isEmpty()) openFiles(files);
}

// ================================================================ the private annotation clipboard

bool TMainEditor::canPaste() {
  TClipboard* clipboard = Clipboard();
  // An annotation counts only while the clipboard still holds its marker; text or a bitmap counts
  // whichever program put it there.
  return (pClipboardShape && clipboardHasOwnMarker()) || clipboard->HasFormat(CF_TEXT) ||
         clipboard->HasFormat(CF_BITMAP);
}

std::unique_ptr<TQKShape> TMainEditor::getClipboardShape(TAnnotationPage* page) {
  // Once something else is copied the marker no longer matches, and the shape still held here is
  // not offered any more.
  if (!pClipboardShape || !clipboardHasOwnMarker()) return nullptr;
  // A fresh copy each time, for the page that pastes it.
  return pClipboardShape->clone(page);
}

void TMainEditor::copyShapeToClipboard(TQKShape* pShape) {
  OL_ASSERT(pShape != NULL, "uMainEditor");
  pClipboardShape.reset();
  // The marker is remembered first and then put on the clipboard from the same variable, so the
  // later comparison matches exactly.
  lastClipboardMarker() = nextClipboardMarker();
  Clipboard()->SetData(privateClipboardFormat(), lastClipboardMarker());
  // A copy belonging to no page, so later changes to the original do not reach it;
  // getClipboardShape clones it again for the page that pastes.
  pClipboardShape = pShape->clone();
}
