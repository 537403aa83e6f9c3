/*
 * Builds the options dialog in code, keeps its controls in step with the stored settings and fits
 * it to the program it runs in. The constructor makes the controls first; FormCreate then loads
 * the settings into them, fills in what is empty and calls adaptToHostMode, with bLoading set so
 * that the settings are not saved back meanwhile. After that, a change reported by a control ends
 * in onSettingsChanged, which saves at once and tells the program, and destruction saves once
 * more. File associations and the start-up entry change the system's registration before they join
 * that path.
 */
#include "base/uVornikapOptions.h"

#include "base/uAssert.h"
#include "base/uDefaultViewer.h"
#include "base/uMiscUtils.h"
#include "base/uProgramServices.h"
#include "base/uResources.h"
#include "platform/shell/Process.h"
#include "platform/shell/ShellApi.h"
#include "platform/shell/ShellFolders.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/Registry.h"
#include "platform/win32/VirtualKeys.h"

#include <QDir>
#include <QKeyEvent>
#include <QPointer>

extern "C" {
// C linkage keeps the name unmangled and the visibility attribute exports it, so other modules can
// find the pointer by its plain name. It is null until a form has been assigned.
__attribute__((visibility("default"))) TVornikapOptions* _OptionsHolder = nullptr;
}

// Divides the size of the whole object by that of one element, so it suits only objects that hold
// their elements in place, not pointers or containers that keep them on the heap.
#define ARRAYSIZE(a) (sizeof(a) / sizeof((a)[0]))

namespace {

// Stands in a style box while no style is chosen. It is text only and not added to the box's
// items, which is how scbShapeStyleExit tells it from a real choice.
const QString kSetStyle = QStringLiteral("Set style...");

// Pages by index, as the tree's image indices name them.
enum PageIndex {
  // The values index vPages and the name and caption arrays in buildControls, and each tree node
  // carries one as its image index. A page that is added or moved has to change in all of these
  // places together.
  pgGeneral = 0,
  pgConfirmations = 1,
  pgFileAssociations = 2,
  pgHotkeys = 3,
  pgCapturing = 4,
  pgEditing = 5,
  pgDisplay = 6,
  pgStyles = 7,
  pgSaving = 8,
  pgUpdate = 9,
  pgAnnotationControl = 10,
  pgHidden = 11
};

// A negative width or height keeps the size the control has after its construction, so a label
// made without a size stays as large as it made itself.
template <class T> T* make(QWidget* parent, const QString& name, int left, int top, int width = -1, int height = -1) {
  auto* c = new T(parent);
  c->SetName(name);
  c->SetBounds(left, top, width < 0 ? c->Width() : width, height < 0 ? c->Height() : height);
  return c;
}

TLabel* label(QWidget* parent, const QString& name, const QString& caption, int left, int top) {
  auto* l = make<TLabel>(parent, name, left, top);
  l->SetCaption(caption);
  return l;
}

TCheckBox* check(QWidget* parent, const QString& name, const QString& caption, bool checked, int left, int top,
                 int width = 480) {
  auto* c = make<TCheckBox>(parent, name, left, top, width, 17);
  c->SetCaption(caption);
  c->setChecked(checked); // the design-time state fires nothing
  return c;
}

// The items go in before the index, because an index can only select an item that is already
// there. An index of -1 leaves the box without a selection, as the style and font boxes start out.
TComboBox* combo(QWidget* parent, const QString& name, const QStringList& items, int index, int left, int top,
                 int width, TComboBoxStyle style = csDropDownList) {
  auto* c = make<TComboBox>(parent, name, left, top, width, 21);
  c->SetStyle(style);
  c->SetItems(items);
  c->SetItemIndex(index);
  return c;
}

// The control made as wide as its caption needs.
template <class T> T* fitted(T* control) {
  // Depends on the caption and font the control has now; a caption set later needs another call.
  control->SetWidth(control->sizeHint().width());
  return control;
}

// Where a control that follows `c` on its row starts.
int rightOf(const TControl* c, int gap) { return c->Left() + c->Width() + gap; }

// An up-down with its edit box; the box is stored under its own name.
TUpDown* upDown(QWidget* parent, const QString& spnName, const QString& edtName, int min, int max, int position,
                int left, int top, int width, TEdit** edit) {
  // With an empty edtName no edit box is made and the up-down merely holds a number. The up-down
  // stands at left + width: a box at 100 that is 60 wide puts it at 160, while a width of 0 puts
  // it at left itself. The range is set before the position, and the box is attached last, when
  // both are final.
  TEdit* e = nullptr;
  if (!edtName.isEmpty()) {
    e = make<TEdit>(parent, edtName, left, top, width, 21);
    if (edit) *edit = e;
  }
  auto* u = make<TUpDown>(parent, spnName, left + width, top, 17, 21);
  u->SetMin(min);
  u->SetMax(max);
  u->SetPosition(position);
  if (e) u->SetAssociate(e);
  return u;
}

} // namespace

QIcon smallDialogIcon() {
  // The path is upper-cased so that the comparison ignores case. The order of the tests counts: a
  // path containing both words gets the Internet Explorer icon, and one with neither gets the
  // general icon.
  const QString path = ol::shell::executablePath().toUpper();
  if (path.contains(QLatin1String("IEXPLORE"))) return loadIconResource(QStringLiteral("ICON_SMALL_IE"));
  if (path.contains(QLatin1String("ORDLUNE"))) return loadIconResource(QStringLiteral("ICON_SMALL_Ol"));
  return loadIconResource(QStringLiteral("ICON_SMALL"));
}

TVornikapOptions::TVornikapOptions(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("VornikapOptions"));
  SetCaption(QStringLiteral("Options"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  resize(722, 383);
  // The controls must exist before FormCreate runs, since loading the settings writes into them
  // and adaptToHostMode moves and hides them.
  buildControls();
  OnShow = [this](TObject* sender) { FormShow(sender); };
  FormCreate();
}

TVornikapOptions::~TVornikapOptions() {
  // Saving the settings can throw, and an exception that left a destructor would end the program.
  // It is reported here instead, and the filters below are still removed.
  try {
    FormDestroy();
  } catch (...) {
    Application->HandleException();
  }
  // The inputs outlive this part of the form while it is destroyed.
  for (THotKey* input : vInputs)
    input->removeEventFilter(this);
}

void TVornikapOptions::buildControls() {
  // Shared by the plain settings. It must be assigned after a control has its starting value:
  // onSettingsChanged calls updateControlStates even while loading, and that reaches controls of
  // pages which are built further down.
  const TNotifyEvent changed = [this](TObject* s) { onSettingsChanged(s); };

  tvPages = make<TTreeView>(this, QStringLiteral("tvPages"), 8, 8, 145, 335);
  tvPages->SetReadOnly(true);
  // A narrower step than the toolkit's leaves the nodes' texts room in the
  // tree's width.
  tvPages->setIndentation(14);
  // As tall as the tree plus its top margin and the tab row, which the
  // creation pushes above the form.
  pcPages = make<TPageControl>(this, QStringLiteral("pcPages"), 161, 8, 553, 8 + 335 + TPageControl::TabHeight);
  // OK needs no click handler of its own. Changes are saved as they are made, so the button only
  // ends a modal run with mrOk.
  btnOK = make<TButton>(this, QStringLiteral("btnOK"), 639, 351, 75, 25);
  btnOK->SetCaption(QStringLiteral("OK"));
  btnOK->SetDefault(true);
  btnOK->SetModalResult(mrOk);

  // Both arrays run in the order of PageIndex and need an entry for every element of vPages, whose
  // size drives the loop below.
  const char* pageNames[] = {"tsGeneral",   "tsConfirmations", "tsFileAssociations",  "tsHotkeys",
                             "tsCapturing", "tsEditing",       "tsDisplay",           "tsStyles",
                             "tsSaving",    "tsUpdate",        "tsAnnotationControl", "tsHidden"};
  const char* pageCaptions[] = {
      "General", "Confirmations", "File associations",  "Hotkeys", "Capturing", "Editing", "Display", "Styles",
      "Saving",  "Update",        "Annotation Control", "Hidden"};
  for (size_t i = 0; i < vPages.size(); ++i) {
    vPages[i] = new TTabSheet(pcPages);
    vPages[i]->SetName(QString::fromLatin1(pageNames[i]));
    vPages[i]->SetCaption(QString::fromLatin1(pageCaptions[i]));
  }

  // The last argument is the page to open, not the place in the tree: "Update" is the fourth child
  // of "General" but opens page 9. Annotation Control and Hidden get no node, so the user cannot
  // reach them; their controls only carry values.
  TTreeNode* general = tvPages->AddNode(nullptr, QStringLiteral("General"), pgGeneral);
  tvPages->AddNode(general, QStringLiteral("Confirmations"), pgConfirmations);
  tvPages->AddNode(general, QStringLiteral("File associations"), pgFileAssociations);
  tvPages->AddNode(general, QStringLiteral("Hotkeys"), pgHotkeys);
  tvPages->AddNode(general, QStringLiteral("Update"), pgUpdate);
  tvPages->AddNode(nullptr, QStringLiteral("Capturing"), pgCapturing);
  TTreeNode* editing = tvPages->AddNode(nullptr, QStringLiteral("Editing"), pgEditing);
  tvPages->AddNode(editing, QStringLiteral("Display"), pgDisplay);
  tvPages->AddNode(editing, QStringLiteral("Styles"), pgStyles);
  tvPages->AddNode(nullptr, QStringLiteral("Saving"), pgSaving);
  tvPages->OnClick = [this](TObject* s) { tvPagesClick(s); };
  tvPages->OnCollapsing = [this](TObject* s, TTreeNode* n, bool& allow) { tvPagesCollapsing(s, n, allow); };

  // ---- General
  QWidget* p = vPages[pgGeneral];
  chkRunAtStartup =
      check(p, QStringLiteral("chkRunAtStartup"), QStringLiteral("Run program at system Startup"), true, 12, 12);
  // Has a handler of its own because a click must also write or delete the start-up entry; that
  // handler then goes on to onSettingsChanged.
  chkRunAtStartup->OnClick = [this](TObject* s) { chkRunAtStartupClick(s); };
  chkShowToolbar = check(p, QStringLiteral("chkShowToolbar"), QStringLiteral("Display program Toolbar"), true, 12, 36);
  chkShowToolbar->OnClick = changed;
  lblWorkingFolder = label(p, QStringLiteral("lblWorkingFolder"), QStringLiteral("Specify working Folder:"), 12, 72);
  gbWorkingFolder = make<TGroupBox>(p, QStringLiteral("gbWorkingFolder"), 12, 98, 520, 116);
  edtWorkingFolderPath = make<TEdit>(gbWorkingFolder, QStringLiteral("edtWorkingFolderPath"), 12, 20, 460, 21);
  edtWorkingFolderPath->OnChange = changed;
  btnWorkingFolder = make<TButton>(gbWorkingFolder, QStringLiteral("btnWorkingFolder"), 478, 19, 30, 23);
  btnWorkingFolder->SetCaption(QStringLiteral("..."));
  btnWorkingFolder->OnClick = [this](TObject* s) { btnWorkingFolderClick(s); };
  // The sentence "Remove files ... older than [n] days" reads on: each part
  // starts where the one before ends.
  chkFolderCleanup =
      fitted(check(gbWorkingFolder, QStringLiteral("chkFolderCleanup"),
                   QStringLiteral("Remove files from working folder that are older than"), false, 12, 52));
  chkFolderCleanup->OnClick = changed;
  // Starts at 5 days within 0 to 32767. Its place is derived from the check box's fitted width, so
  // the box has to be made and fitted first.
  spnFolderCleanupMax =
      upDown(gbWorkingFolder, QStringLiteral("spnFolderCleanupMax"), QStringLiteral("edtFolderCleanupMax"), 0, 32767, 5,
             rightOf(chkFolderCleanup, 4), 50, 50, &edtFolderCleanupMax);
  edtFolderCleanupMax->OnChange = changed;
  lblCleanupDays = label(gbWorkingFolder, QStringLiteral("lblCleanupDays"), QStringLiteral("days"),
                         rightOf(spnFolderCleanupMax, 6), 53);
  lblCleanupNotice = label(gbWorkingFolder, QStringLiteral("lblCleanupNotice"), QStringLiteral("Notice:"), 12, 82);
  lblCleanupWarning =
      label(gbWorkingFolder, QStringLiteral("lblCleanupWarning"),
            QStringLiteral("Don't use the folder with the other files inside: YOU WILL LOSE THEM!"), 60, 82);
  chkDebugMode = check(p, QStringLiteral("chkDebugMode"),
                       QStringLiteral("Debug mode (write debug information to file)"), false, 12, 226, 300);
  chkDebugMode->OnClick = changed;
  Label32 = label(p, QStringLiteral("Label32"), QStringLiteral("Click to open file..."), 320, 228);
  Label32->setCursor(Qt::PointingHandCursor);
  Label32->OnClick = [this](TObject* s) { Label32Click(s); };

  // ---- Confirmations
  p = vPages[pgConfirmations];
  // One row of the page. `box` points to the form's member that receives the combo box. `caption`
  // is null unless the form needs the label again: adaptToHostMode rewrites lblExitAfterSaving and
  // hides lblShowWelcomeMessage.
  struct Confirmation {
    TComboBox** box;
    TLabel** caption;
    const char* name;
    const char* text;
    QStringList items;
  };
  const QStringList display{QStringLiteral("Display"), QStringLiteral("Don't Display")};
  const Confirmation confirmations[] = {
      {&cmbCopiedSuccessfullyMessage, nullptr, "cmbCopiedSuccessfullyMessage",
       "Display message after Successful copying to Clipboard:", display},
      {&cmbOpenFolderAfterSaving,
       nullptr,
       "cmbOpenFolderAfterSaving",
       "Open Folder after saving captures:",
       {QStringLiteral("Ask"), QStringLiteral("Open"), QStringLiteral("Don't Open")}},
      {&cmbExitAfterSaving,
       &lblExitAfterSaving,
       "cmbExitAfterSaving",
       "Exit Vornikap after producing the output:",
       {QStringLiteral("Ask"), QStringLiteral("Exit"), QStringLiteral("Don't Exit")}},
      {&cmbDeleteCaptures,
       nullptr,
       "cmbDeleteCaptures",
       "Delete Captures:",
       {QStringLiteral("Ask"), QStringLiteral("Delete"), QStringLiteral("Don't Delete")}},
      {&cmbConfirmExit,
       nullptr,
       "cmbConfirmExit",
       "Exit editor by pressing escape:",
       {QStringLiteral("Ask"), QStringLiteral("Exit"), QStringLiteral("Don't Exit")}},
      {&cmbExitWithCaptures,
       nullptr,
       "cmbExitWithCaptures",
       "Exit while the editor holds captures:",
       {QStringLiteral("Ask"), QStringLiteral("Exit"), QStringLiteral("Don't Exit")}},
      {&cmbShowWelcomeMessage, &lblShowWelcomeMessage, "cmbShowWelcomeMessage", "Display welcome message at startup",
       display},
  };
  // The boxes stand in one column right of the widest question.
  int top = 14;
  int boxLeft = 330;
  // Two passes are needed because the column is only known once all questions have been measured.
  // A question at 12 that is 340 wide asks for 12 + 340 + 8 = 360, which replaces the minimum of
  // 330; shorter ones leave it alone.
  std::vector<TLabel*> questions;
  for (const Confirmation& c : confirmations) {
    const QString name = QString::fromLatin1(c.name);
    // The label's name is the box's name with its first three letters replaced: cmbDeleteCaptures
    // gives lblDeleteCaptures. The label sits 3 below the row's top, which the second pass takes
    // off again to place the box, so the first row has its label at 17 and its box at 14.
    TLabel* l = label(p, QStringLiteral("lbl") + name.mid(3), QString::fromLatin1(c.text), 12, top + 3);
    if (c.caption) *c.caption = l;
    questions.push_back(l);
    boxLeft = std::max(boxLeft, rightOf(l, 8));
    top += 32;
  }
  for (size_t i = 0; i < std::size(confirmations); ++i) {
    const Confirmation& c = confirmations[i];
    *c.box = combo(p, QString::fromLatin1(c.name), c.items, 0, boxLeft, questions[i]->Top() - 3, 150);
    (*c.box)->OnChange = changed;
  }

  // ---- File associations
  p = vPages[pgFileAssociations];
  // These four boxes change the system's file types before the settings are saved, so they must
  // not be wired to `changed` directly.
  const TNotifyEvent association = [this](TObject* s) { onAssociationChanged(s); };
  chkPNGAssociation = check(p, QStringLiteral("chkPNGAssociation"),
                            QStringLiteral("PNG - Portable Network Graphics file"), false, 12, 12);
  chkGIFAssociation = check(p, QStringLiteral("chkGIFAssociation"),
                            QStringLiteral("GIF - Graphics Interchange Format file"), false, 12, 36);
  chkJPEGAssociation = check(p, QStringLiteral("chkJPEGAssociation"),
                             QStringLiteral("JPEG - Joint Photographic Experts Group file"), false, 12, 60);
  chkBMPAssociation = check(p, QStringLiteral("chkBMPAssociation"),
                            QStringLiteral("BMP - Microsoft Windows Bitmap file"), false, 12, 84);
  for (TCheckBox* box : {chkPNGAssociation, chkGIFAssociation, chkJPEGAssociation, chkBMPAssociation})
    box->OnClick = association;
  chkQLPAssociation =
      check(p, QStringLiteral("chkQLPAssociation"), QStringLiteral("QLP - Ordelune Project file"), true, 12, 108);
  // Checked and disabled, with no click handler: the user cannot switch it off here, and
  // refreshAssociations registers the type as long as the box is checked.
  chkQLPAssociation->SetEnabled(false);

  // ---- Hotkeys
  p = vPages[pgHotkeys];
  // One row of the page: the member to fill, the control's name, its caption, the default shortcut
  // and the modifier combinations handed to SetInvalidKeys. The default stands until the stored
  // settings are loaded over it.
  struct HotKeyInput {
    THotKey** input;
    const char* name;
    const char* text;
    TShortCut value;
    unsigned invalid;
  };
  const HotKeyInput hotKeys[] = {
      {&hotCreateOl, "hotCreateOl", "Take Screenshot:", ShortCut(VK_SNAPSHOT, 0), hcShift},
      {&hotContinueEditing, "hotContinueEditing", "Restore Editor:", ShortCut('D', scCtrl), hcNone | hcShift},
      {&hotCaptureTopWindow, "hotCaptureTopWindow", "Take Screenshot of Top Window:", ShortCut(VK_SNAPSHOT, scShift),
       0},
      {&hotSilentCapture, "hotSilentCapture", "Take Screenshot silently:", ShortCut(VK_SNAPSHOT, scCtrl), 0},
  };
  top = 14;
  for (const HotKeyInput& h : hotKeys) {
    // The names made here are a contract with inputLabelName: hotCreateOl gets the labels
    // lblCreateOl and lblCreateOlNote, and setHotKeyNote, hotKeyNote and hotKeyPurpose find them
    // by exactly these names.
    const QString name = QString::fromLatin1(h.name);
    label(p, QStringLiteral("lbl") + name.mid(3), QString::fromLatin1(h.text), 12, top + 3);
    THotKey* input = make<THotKey>(p, name, 230, top, 200, 21);
    input->SetInvalidKeys(h.invalid);
    input->SetHotKey(h.value);
    input->OnChange = changed;
    *h.input = input;
    // Says why the key does nothing when the desktop refused it.
    TLabel* note = make<TLabel>(p, QStringLiteral("lbl") + name.mid(3) + QStringLiteral("Note"), 438, top - 3, 112, 28);
    note->SetAutoSize(false);
    note->SetWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #C00000"));
    // Hidden means there is no note: hotKeyNote returns the caption only while the label is
    // visible, and setHotKeyNote shows the label only for a text that is not empty.
    note->SetVisible(false);
    top += 32;
  }

  // ---- Update
  p = vPages[pgUpdate];
  // Has no change handler, so a click alone writes nothing. The value is stored with the next save
  // that another control causes, or when the form is destroyed.
  chkCheckForOlUpdates = check(p, QStringLiteral("chkCheckForOlUpdates"),
                               QStringLiteral("Check for updates at startup"), false, 12, 12, 300);
  btnCheckNow = make<TButton>(p, QStringLiteral("btnCheckNow"), 12, 40, 100, 25);
  btnCheckNow->SetCaption(QStringLiteral("Check now..."));
  btnCheckNow->OnClick = [this](TObject* s) { btnCheckNowClick(s); };

  // ---- Capturing
  p = vPages[pgCapturing];
  // These positions are for the standalone program. The row at 12 belongs to chkPlayPhotoSound
  // further down; where that box is hidden, adaptToHostMode moves this block up by 32.
  lblNamingNote =
      label(p, QStringLiteral("lblNamingNote"),
            QStringLiteral("You can setup automatic filename generation while capturing screenshots"), 12, 44);
  gbFileName = make<TGroupBox>(p, QStringLiteral("gbFileName"), 12, 64, 520, 140);
  gbFileName->SetCaption(QStringLiteral("Default file name"));
  label(gbFileName, QStringLiteral("lblTemplate"), QStringLiteral("Specify template:"), 12, 23);
  edtFilenameTemplate = make<TEdit>(gbFileName, QStringLiteral("edtFilenameTemplate"), 120, 20, 388, 21);
  edtFilenameTemplate->OnChange = changed;
  lblHelpURL = label(gbFileName, QStringLiteral("lblHelpURL"), QStringLiteral("%u - Page URL"), 12, 50);
  lblHelpTitle = label(gbFileName, QStringLiteral("lblHelpTitle"), QStringLiteral("%t - Page Title"), 150, 50);
  label(gbFileName, QStringLiteral("lblHelpNumber"), QStringLiteral("%n - number"), 290, 50);
  label(gbFileName, QStringLiteral("lblHelpDate"), QStringLiteral("%y %m %d %H %M %S - date and time"), 12, 70);
  label(gbFileName, QStringLiteral("lblNextNum"), QStringLiteral("Next number:"), 12, 101);
  spnNextNum = upDown(gbFileName, QStringLiteral("spnNextNum"), QStringLiteral("edtNextNum"), 0, 32767, 1, 100, 98, 60,
                      &edtNextNum);
  // Without the thousands separator the box reads 1500 and not 1,500, so its text stays a plain
  // number.
  spnNextNum->SetThousands(false);
  edtNextNum->OnChange = changed;
  // "Pad number with [n] zeroes" reads on as one sentence.
  chkPadNumber =
      fitted(check(gbFileName, QStringLiteral("chkPadNumber"), QStringLiteral("Pad number with"), true, 200, 100));
  chkPadNumber->OnClick = changed;
  spnNumberPadding = upDown(gbFileName, QStringLiteral("spnNumberPadding"), QStringLiteral("edtNumberPadding"), 2, 10,
                            3, rightOf(chkPadNumber, 4), 98, 40, &edtNumberPadding);
  edtNumberPadding->OnChange = changed;
  label(gbFileName, QStringLiteral("lblZeroes"), QStringLiteral("zeroes"), rightOf(spnNumberPadding, 6), 101);
  lblObjectsNote = label(p, QStringLiteral("lblObjectsNote"),
                         QStringLiteral("Additionally some objects can be automatically created"), 12, 214);
  chkAddURL = check(p, QStringLiteral("chkAddURL"), QStringLiteral("Add webpage URL as Text object"), false, 12, 236);
  chkAddURL->OnClick = changed;
  chkAddTitle =
      check(p, QStringLiteral("chkAddTitle"), QStringLiteral("Add webpage title as Text object"), false, 12, 258);
  chkAddTitle->OnClick = changed;
  chkPlayPhotoSound = check(p, QStringLiteral("chkPlayPhotoSound"),
                            QStringLiteral("Play sound when screen is captured"), true, 12, 12, 250);
  chkPlayPhotoSound->OnClick = changed;
  chkFlashlight = check(p, QStringLiteral("chkFlashlight"), QStringLiteral("Imitate Flashlight"), false, 270, 12, 200);
  chkFlashlight->OnClick = changed;
  chkFlashlight->SetVisible(false);
  chkAddMouseCursor =
      check(p, QStringLiteral("chkAddMouseCursor"), QStringLiteral("Add mouse cursor as Image object"), true, 12, 280);
  chkAddMouseCursor->OnClick = changed;

  // ---- Editing
  p = vPages[pgEditing];
  chkFloatingToolbar =
      check(p, QStringLiteral("chkFloatingToolbar"), QStringLiteral("Floating tool windows"), false, 12, 12);
  chkFloatingToolbar->OnClick = changed;
  // Indented to 30 because it depends on the box above: updateControlStates enables it only while
  // the floating tool windows are on.
  chkRepositionToolbar = check(p, QStringLiteral("chkRepositionToolbar"),
                               QStringLiteral("Place toolbar next to owner objects"), true, 30, 36);
  chkRepositionToolbar->OnClick = changed;

  // ---- Display
  p = vPages[pgDisplay];
  chkDisplayAnnotations =
      check(p, QStringLiteral("chkDisplayAnnotations"), QStringLiteral("Display annotation"), true, 12, 12);
  chkDisplayNumbers = check(p, QStringLiteral("chkDisplayNumbers"), QStringLiteral("Display number"), false, 12, 36);
  chkDisplayCalloutLines =
      check(p, QStringLiteral("chkDisplayCalloutLines"), QStringLiteral("Display callout line"), true, 12, 60);
  chkDisplayShadows = check(p, QStringLiteral("chkDisplayShadows"), QStringLiteral("Display shadows"), true, 12, 84);
  chkDisplayHintsNew =
      check(p, QStringLiteral("chkDisplayHintsNew"), QStringLiteral("Display program hints"), true, 12, 108);
  for (TCheckBox* box :
       {chkDisplayAnnotations, chkDisplayNumbers, chkDisplayCalloutLines, chkDisplayShadows, chkDisplayHintsNew})
    box->OnClick = changed;

  // ---- Styles
  p = vPages[pgStyles];
  // Names and captions go with vStyleBoxes by index. The same order is used for the four named
  // members after the loop, which are further pointers to the same boxes and not controls of their
  // own.
  const char* styleNames[] = {"scbShapeStyle", "scbDrawingStyle", "scbPointerStyle", "scbTextStyle"};
  const char* styleCaptions[] = {
      "Default Shape style:", "Default Drawing style:", "Default Pointer style:", "Default Text style:"};
  top = 14;
  for (size_t i = 0; i < vStyleBoxes.size(); ++i) {
    const QString name = QString::fromLatin1(styleNames[i]);
    label(p, QStringLiteral("lbl") + name.mid(3), QString::fromLatin1(styleCaptions[i]), 12, top + 3);
    // The drop-down style lets the user type freely, unlike the list style used elsewhere. That is
    // why entering and leaving a box runs a check that puts the placeholder back for a text which
    // is no item.
    TComboBox* box = combo(p, name, {}, -1, 160, top, 220, csDropDown);
    box->SetText(kSetStyle);
    box->OnChange = changed;
    box->OnEnter = [this](TObject* s) { scbShapeStyleExit(s); };
    box->OnExit = [this](TObject* s) { scbShapeStyleExit(s); };
    vStyleBoxes[i] = box;
    auto* clear = make<TButton>(p, QStringLiteral("btnClearStyle%1").arg(i + 1), 388, top - 1, 60, 23);
    clear->SetCaption(QStringLiteral("Clear"));
    // Tells the shared click handler which box to clear. The tag counts from 0 while the button's
    // name counts from 1, so btnClearStyle1 carries tag 0.
    clear->Tag = static_cast<intptr_t>(i);
    clear->OnClick = [this](TObject* s) { btnClearStyle1Click(s); };
    top += 32;
  }
  scbShapeStyle = vStyleBoxes[0];
  scbDrawingStyle = vStyleBoxes[1];
  scbPointerStyle = vStyleBoxes[2];
  scbTextStyle = vStyleBoxes[3];
  chkRememberVisibility =
      check(p, QStringLiteral("chkRememberVisibility"),
            QStringLiteral("Styles remember elements Visibility (you may create arbitrary objects, i.e. Line+Number)"),
            false, 12, top + 4, 520);
  // The sentence is longer than the page is wide in larger fonts.
  chkRememberVisibility->SetWordWrap(true);
  // The height is asked for at the same width of 520 the box was given. 17 is the one-line height
  // from check() and serves as the lower limit, also if the control reports no height for a width.
  chkRememberVisibility->SetHeight(std::max(17, chkRememberVisibility->heightForWidth(520)));
  chkRememberVisibility->OnClick = changed;
  cmbAnnotationPlacement =
      combo(p, QStringLiteral("cmbAnnotationPlacement"),
            {QStringLiteral("Top Left "), QStringLiteral("Top Middle"), QStringLiteral("Top Right"),
             QStringLiteral("Below Left"), QStringLiteral("Below Middle"), QStringLiteral("Below Right"),
             QStringLiteral("Left Top "), QStringLiteral("Left Center"), QStringLiteral("Left Bottom"),
             QStringLiteral("Right Top"), QStringLiteral("Right Center"), QStringLiteral("Right Bottom")},
            1, 12, top + 40, 150);
  cmbAnnotationPlacement->OnChange = changed;
  cmbAnnotationPlacement->SetVisible(false);
  cmbNumberPlacement = combo(p, QStringLiteral("cmbNumberPlacement"),
                             {QStringLiteral("Outside Top Left"), QStringLiteral("Inside Top Left"),
                              QStringLiteral("Inside Centered"), QStringLiteral("Inside Bottom Right")},
                             0, 170, top + 40, 150);
  cmbNumberPlacement->OnChange = changed;
  cmbNumberPlacement->SetVisible(false);

  // ---- Saving
  p = vPages[pgSaving];
  chkEmbedNativeInfo =
      check(p, QStringLiteral("chkEmbedNativeInfo"), QStringLiteral("Embed annotation info into PNGs"), true, 12, 12);
  chkEmbedNativeInfo->OnClick = changed;

  // ---- Annotation Control: set by the program; no change handlers
  p = vPages[pgAnnotationControl];
  // Made empty, because the fonts are only listed in FormCreate. The stored choice therefore has
  // to be applied a second time there.
  cmbAnnotationCtlFont = combo(p, QStringLiteral("cmbAnnotationCtlFont"), {}, -1, 12, 12, 200);
  spnAnnotationCtlFontSize =
      upDown(p, QStringLiteral("spnAnnotationCtlFontSize"), QStringLiteral("edtAnnotationCtlFontSize"), 1, 32, 12, 220,
             12, 40, &edtAnnotationCtlFontSize);
  clrAnnotationCtlSelectionColor =
      make<TColorBox>(p, QStringLiteral("clrAnnotationCtlSelectionColor"), 12, 44, 145, 22);
  clrAnnotationCtlSelectionColor->SetSelected(static_cast<TColor>(RGB(192, 220, 192)));
  edtFontName = make<TEdit>(p, QStringLiteral("edtFontName"), 12, 76, 145, 21);
  edtFontName->setText(QStringLiteral("Arial"));
  edtFontName->SetVisible(false);
  chkDefStylesCreated =
      check(p, QStringLiteral("chkDefStylesCreated"), QStringLiteral("Default styles created"), false, 12, 108);
  chkDefStylesCreated->SetVisible(false);

  // ---- Hidden: set by the program; no change handlers
  p = vPages[pgHidden];
  chkLeftPanelVisible =
      check(p, QStringLiteral("chkLeftPanelVisible"), QStringLiteral("Left panel visible"), true, 12, 12);
  // No name for an edit box and a width of 0: the up-down stands alone at 12 and keeps the number
  // within 0 to 10000. spnPenSize below is made the same way.
  spnLeftPanelWidth = upDown(p, QStringLiteral("spnLeftPanelWidth"), QString(), 0, 10000, 175, 12, 36, 0, nullptr);
  clrPenColor = make<TColorBox>(p, QStringLiteral("clrPenColor"), 12, 64, 145, 22);
  clrPenColor->SetSelected(static_cast<TColor>(RGB(255, 255, 0)));
  spnPenSize = upDown(p, QStringLiteral("spnPenSize"), QString(), 1, 100, 5, 170, 64, 0, nullptr);
  chkFirstPromotionIEIntegration = check(p, QStringLiteral("chkFirstPromotionIEIntegration"),
                                         QStringLiteral("Offer the Internet Explorer integration"), true, 12, 96);
  chkHidePreviewLinks =
      check(p, QStringLiteral("chkHidePreviewLinks"), QStringLiteral("Hide preview links"), false, 12, 120);

  // The place in this list is the number hotKeyInputWndProc receives, and it is not the order of
  // the rows on the page. The event filter, the check for duplicate shortcuts and the destructor
  // all go through this list, so a new input has to be added here too.
  vInputs = {hotSilentCapture, hotCreateOl, hotCaptureTopWindow, hotContinueEditing};
  // The form sees the inputs' keys first (key preview): a hot-key input
  // would otherwise take Escape as a shortcut instead of closing the form.
  for (THotKey* input : vInputs)
    input->installEventFilter(this);
}

// ---------------------------------------------------------------- lifecycle

void TVornikapOptions::FormCreate() {
  // Loading and filling set controls whose handlers would otherwise save a half-loaded form. While
  // this is set, onSettingsChanged only updates the dependent controls and onAssociationChanged
  // does nothing. It must be cleared at the end, or no later change would be saved.
  bLoading = true;
  // Pages are chosen through the tree only: the whole tab row lies above
  // the form, where it can be neither seen nor clicked.
  pcPages->SetTop(-TPageControl::TabHeight);
  // The style boxes get their items before load() runs, unlike the font box, which is filled
  // afterwards and needs its stored value applied again.
  fillStyleLists();
  tvPages->FullExpand();
  if (!tvPages->Items().empty()) tvPages->SetSelected(tvPages->Items().front());
  pRegistryOptions = std::make_unique<TRegistryOptions>(this, settingsRoot());
  pRegistryOptions->load();
  // A folder of the program's own inside the pictures folder (made on first
  // use): the working folder's clean-up deletes old files below it, which
  // in the pictures folder itself would be the user's own pictures.
  if (edtWorkingFolderPath->Text().isEmpty())
    edtWorkingFolderPath->SetText(getProductFolder(CSIDL_MYPICTURES, QStringLiteral("Ordelune")));
  // The stored value is an item index kept as text. If it is missing or not a number, the result
  // is -1 and no font is selected.
  fillFontList(cmbAnnotationCtlFont);
  // The stored font was applied to the empty list: apply it again now that
  // the list holds the fonts, or the next save would forget it.
  cmbAnnotationCtlFont->SetItemIndex(
      StrToIntDef(pRegistryOptions->readString(cmbAnnotationCtlFont->Name(), QStringLiteral("-1")), -1));
  // Has to follow load(): it sets the file name template only if the stored one is empty, and it
  // registers file types and the start-up entry from the boxes as loaded. It runs before bLoading
  // is cleared, so the texts it sets cause no save.
  adaptToHostMode();
  bLoading = false;
}

void TVornikapOptions::FormShow(TObject*) {
  setWindowIcon(smallDialogIcon());
  // Filled again on each show, so that styles saved since the form was made appear in the boxes.
  fillStyleLists();
}

void TVornikapOptions::FormDestroy() {
  // A control without a change handler (the update check, the program's own
  // options) reaches the file here at the latest.
  if (pRegistryOptions) pRegistryOptions->save();
  // Freed while the form's controls still exist. A change reported after this finds the pointer
  // null, and onSettingsChanged returns before saving.
  pRegistryOptions.reset();
  if (isStandalone()) unhookHotKeyInputs();
}

bool TVornikapOptions::FormKeyPress(QKeyEvent* event) {
  // Only Escape without modifiers closes the form. For other keys the result is false, and each
  // caller passes the event on: keyPressEvent to the base class, eventFilter to the input.
  if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) return false;
  event->accept();
  // Every change is saved already: cancelling keeps it.
  if (Modal())
    SetModalResult(mrCancel);
  else
    Close();
  return true;
}

void TVornikapOptions::keyPressEvent(QKeyEvent* event) {
  if (!FormKeyPress(event)) TForm::keyPressEvent(event);
}

// ---------------------------------------------------------------- settings

void TVornikapOptions::onSettingsChanged(TObject*) {
  // Comes before the loading check on purpose, so that settings being loaded also enable or hide
  // the controls that depend on them.
  updateControlStates();
  if (bLoading || !pRegistryOptions) return;
  // Saved before the program is told, so the stored values are already up to date when
  // applySettings runs. Without program services the change is only saved.
  pRegistryOptions->save();
  if (TProgramServices* program = ol::programServices()) program->applySettings();
}

void TVornikapOptions::updateControlStates() {
  // The warning about lost files shows only while the clean-up is on, the one case in which files
  // are deleted. This method changes no setting and may be called at any time once all pages are
  // built.
  const bool cleanup = chkFolderCleanup->Checked();
  lblCleanupNotice->SetVisible(cleanup);
  lblCleanupWarning->SetVisible(cleanup);
  edtFolderCleanupMax->SetEnabled(cleanup);
  spnFolderCleanupMax->SetEnabled(cleanup);
  chkRepositionToolbar->SetEnabled(chkFloatingToolbar->Checked());
  edtNumberPadding->SetEnabled(chkPadNumber->Checked());
  spnNumberPadding->SetEnabled(chkPadNumber->Checked());
}

void TVornikapOptions::adaptToHostMode() {
  // Inside a host program the form only drops and rearranges controls and returns early. The
  // start-up entry, the file associations and the Print Screen watch belong to the standalone
  // branch.
  if (!isStandalone()) {
    if (edtFilenameTemplate->Text().isEmpty())
      edtFilenameTemplate->SetText(QStringLiteral("Vornikap capture #%n - '%t' - %u"));
    // The element type is spelled out because the list mixes check boxes, a label and a combo box,
    // from which the compiler could not deduce a common type.
    for (TControl* c : std::initializer_list<TControl*>{chkRunAtStartup, chkShowToolbar, lblShowWelcomeMessage,
                                                        cmbShowWelcomeMessage, chkAddMouseCursor, chkPlayPhotoSound})
      c->SetVisible(false);
    // With the two boxes at 12 and 36 hidden, the folder label goes from 72 to 40 and its group
    // from 98 to 66. Both move by 32, which keeps the space between them.
    lblWorkingFolder->SetTop(40);
    gbWorkingFolder->SetTop(66);
    // Closes the gap left by the sound box: the note goes from 44 to 12 and the group from 64 to
    // 32. The moves are relative, so running this twice on the same form would shift the controls
    // twice.
    for (TControl* c :
         std::initializer_list<TControl*>{lblNamingNote, gbFileName, lblObjectsNote, chkAddURL, chkAddTitle})
      c->SetTop(c->Top() - 32);
    // Only the wording changes for mail. The boxes and the %u and %t placeholders stay the same
    // and stand for a message's author and subject.
    if (isHostThunderbird()) {
      chkAddURL->SetCaption(QStringLiteral("Add message Author as Text object"));
      chkAddTitle->SetCaption(QStringLiteral("Add message Subject as Text object"));
      lblHelpURL->SetCaption(QStringLiteral("%u - msg. Author"));
      lblHelpTitle->SetCaption(QStringLiteral("%t - msg. Subject"));
    }
    // The three pages after "Confirmations" serve the standalone program only.
    if (TTreeNode* confirmations = tvPages->FindNode(QStringLiteral("Confirmations"))) {
      TTreeNode* general = confirmations->Parent();
      for (int n = 0; n < 3 && general; ++n) {
        // The index stays the same in every round, because each deletion moves the next node up.
        // With "Confirmations" at 0, `at` is 1 three times and removes "File associations",
        // "Hotkeys" and "Update" in turn. Only the nodes go; the sheets stay in pcPages, so the
        // page numbers of the other nodes remain valid.
        const int at = general->indexOfChild(confirmations) + 1;
        if (at >= general->Count()) break;
        general->Item(at)->Delete();
      }
    }
    return;
  }
  if (edtFilenameTemplate->Text().isEmpty()) edtFilenameTemplate->SetText(QStringLiteral("Ordelune capture #%n"));
  chkAddURL->SetVisible(false);
  chkAddTitle->SetVisible(false);
  lblHelpURL->SetVisible(false);
  lblHelpTitle->SetVisible(false);
  // The boxes at 236 and 258 are hidden in this mode, so this one moves from 280 to 236, directly
  // below the note.
  chkAddMouseCursor->SetTop(chkAddURL->Top());
  lblExitAfterSaving->SetCaption(applyProductName(lblExitAfterSaving->Caption()));
  hookHotKeyInputs();
  refreshAssociations();
  // The null sender means that no one clicked: the start-up entry is brought in line with the
  // loaded box, but nothing is saved.
  chkRunAtStartupClick(nullptr);
}

// ---------------------------------------------------------------- navigation

void TVornikapOptions::tvPagesClick(TObject*) {
  // The image index doubles as the page number, see PageIndex. Without a selected node the current
  // page stays.
  if (TTreeNode* node = tvPages->Selected()) pcPages->SetActivePageIndex(node->ImageIndex());
}

// The tree is expanded once in FormCreate and, with every collapse refused, stays that way, so all
// pages remain in sight.
void TVornikapOptions::tvPagesCollapsing(TObject*, TTreeNode*, bool& allowCollapse) { allowCollapse = false; }

// ---------------------------------------------------------------- styles

void TVornikapOptions::fillStyleLists() {
  const auto names = loadStyleNames();
  QStringList items;
  for (int i = 0; i < names->Count(); ++i)
    items << (*names)[i];
  for (TComboBox* box : vStyleBoxes)
    box->SetItems(items);
}

void TVornikapOptions::scbShapeStyleExit(TObject* sender) {
  auto* box = dynamic_cast<TComboBox*>(sender);
  // A text that matches an item is kept; anything else, such as a half-typed name or a style that
  // no longer exists, goes back to the placeholder. Since this also runs on entering a box, an
  // outdated name disappears as soon as the box gets the focus.
  if (!box || box->IndexOfItem(box->Text()) >= 0) return;
  box->SetItemIndex(-1);
  box->SetText(kSetStyle);
}

void TVornikapOptions::btnClearStyle1Click(TObject* sender) {
  auto* button = dynamic_cast<TButton*>(sender);
  // The lower bound is tested while the tag is still signed. Cast to size_t first, -1 would become
  // a huge index.
  if (!button || button->Tag < 0 || button->Tag >= static_cast<intptr_t>(vStyleBoxes.size())) return;
  vStyleBoxes[static_cast<size_t>(button->Tag)]->SetText(kSetStyle);
  // Called directly, so that the cleared style is saved and applied without relying on the box to
  // report a text set by the program.
  onSettingsChanged(sender);
}

// ---------------------------------------------------------------- buttons and links

void TVornikapOptions::btnWorkingFolderClick(TObject*) {
  QString folder;
  // The picker's message loop may end the program and this form with it.
  const QPointer<TVornikapOptions> self(this);
  const bool chosen = browseForFolder(folder, this, -1);
  // `self` is tested first, as the edit box is gone if the form is. Setting the text reports a
  // change like typing does, which saves the new folder.
  if (self && chosen) edtWorkingFolderPath->SetText(folder);
  // Puts the current directory back to the program's folder, whatever folder was visited in the
  // picker. It uses no member, so it may run even after the form has been destroyed.
  QDir::setCurrent(ol::shell::executableFolder());
}

void TVornikapOptions::Label32Click(TObject*) {
  // Leaves the choice of viewer to the shell: "open" starts whatever program is registered for the
  // log file's type.
  ShellExecute(this, QStringLiteral("open"), getDebugLogPath(), QString(), QString(), SW_SHOWNORMAL);
}

void TVornikapOptions::btnCheckNowClick(TObject*) {
  if (TProgramServices* program = ol::programServices()) program->checkForUpdates(true);
}

// ---------------------------------------------------------------- standalone: start-up, associations

void TVornikapOptions::chkRunAtStartupClick(TObject* sender) {
  if (!isStandalone()) return;
  try {
    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    // `false` means the key is opened but not created; if it does not exist, nothing is written.
    // The path is put in quotes because Windows would otherwise split a command line such as
    // C:\\Program Files\\app.exe at the space.
    if (registry.OpenKey(QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"), false)) {
      if (chkRunAtStartup->Checked())
        registry.WriteString(QStringLiteral("Ordelune"),
                             QLatin1Char('"') + ol::shell::executablePath() + QLatin1Char('"'));
      else
        registry.DeleteValue(QStringLiteral("Ordelune"));
      registry.CloseKey();
    }
  } catch (const ERegistryException&) {
    // Reported, but never in the way of the options themselves.
    Application->HandleException();
  }
  // Reached even if the registry refused the entry, so the user's choice is still stored. The call
  // from adaptToHostMode passes null and skips the save.
  if (sender) onSettingsChanged(sender);
}

void TVornikapOptions::onAssociationChanged(TObject* sender) {
  // Ticks set while loading must not touch the system's file types one by one; refreshAssociations
  // does that in a single pass at the end of loading.
  if (bLoading || !isStandalone()) return;
  auto* box = dynamic_cast<TCheckBox*>(sender);
  if (!box) return;
  QString extension;
  if (box == chkPNGAssociation)
    extension = QStringLiteral(".png");
  else if (box == chkGIFAssociation)
    extension = QStringLiteral(".gif");
  else if (box == chkJPEGAssociation)
    extension = QStringLiteral(".jpg");
  else if (box == chkBMPAssociation)
    extension = QStringLiteral(".bmp");
  // An empty extension means that a box was wired to this handler without a branch of its own
  // above.
  OL_ASSERT(!extension.isEmpty(), "uVornikapOptions");
  // The file type is changed before the settings are saved. If that throws, onSettingsChanged is
  // not reached and the new tick is not saved by this call.
  if (box->Checked())
    associateExtension(extension);
  else
    restoreExtension(extension);
  onSettingsChanged(sender);
}

// Renews the registration of the checked types at each standalone start. Unchecked boxes are
// passed over and not restored, since that happens on the click. The try block surrounds the loop,
// so the first registry error ends the pass.
void TVornikapOptions::refreshAssociations() {
  const std::pair<TCheckBox*, const char*> boxes[] = {{chkPNGAssociation, ".png"},
                                                      {chkGIFAssociation, ".gif"},
                                                      {chkJPEGAssociation, ".jpg"},
                                                      {chkBMPAssociation, ".bmp"},
                                                      {chkQLPAssociation, ".qlp"}};
  try {
    for (const auto& [box, extension] : boxes)
      if (box->Checked()) associateExtension(QString::fromLatin1(extension));
  } catch (const ERegistryException&) {
    // Reported; the options form is made all the same.
    Application->HandleException();
  }
}

// ---------------------------------------------------------------- hot-key inputs

// The inputs' events pass the form's filter from construction on (key
// preview); hooking adds the watch for Print Screen.
void TVornikapOptions::hookHotKeyInputs() { bHooked = true; }

void TVornikapOptions::unhookHotKeyInputs() { bHooked = false; }

// Events of objects outside vInputs go straight to the base class. For an input, Escape comes
// first and is swallowed once the form has handled it; otherwise the Print Screen watch looks at
// the event and the input still receives it. The watch runs through runGuarded because Qt does not
// support exceptions that pass through its event delivery.
bool TVornikapOptions::eventFilter(QObject* watched, QEvent* event) {
  for (size_t i = 0; i < vInputs.size(); ++i) {
    if (watched != vInputs[i]) continue;
    if (event->type() == QEvent::KeyPress && FormKeyPress(static_cast<QKeyEvent*>(event))) return true;
    if (bHooked) ol::vcl::runGuarded([&] { hotKeyInputWndProc(static_cast<int>(i), event); });
    break;
  }
  // The input handles every event as before.
  return TForm::eventFilter(watched, event);
}

void TVornikapOptions::hotKeyInputWndProc(int nId, QEvent* event) {
  OL_ASSERT(nId < static_cast<int>(ARRAYSIZE(vInputs)), "uVornikapOptions");
  // Only the release counts, and auto-repeat is ignored, so that one press sets one shortcut. The
  // key may arrive as Key_Print or, with Alt held, as Key_SysReq.
  if (event->type() != QEvent::KeyRelease) return;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->isAutoRepeat() || (key->key() != Qt::Key_Print && key->key() != Qt::Key_SysReq)) return;
  // The top bit of the result marks a key that is down, which makes the signed value negative.
  auto down = [](int vk) { return GetKeyState(vk) < 0; };
  TShortCut modifiers = 0;
  if (down(VK_LCONTROL) || down(VK_RCONTROL)) modifiers |= scCtrl;
  if (down(VK_SHIFT) || down(VK_RSHIFT)) modifiers |= scShift;
  if (down(VK_LMENU)) modifiers |= scAlt;
  // Print Screen with Ctrl held gives ShortCut(VK_SNAPSHOT, scCtrl). With the defaults, pressing
  // that in hotCreateOl changes nothing, because hotSilentCapture already holds it and no two
  // inputs may share a shortcut. The input's own current value is left out of the comparison.
  const TShortCut candidate = ShortCut(VK_SNAPSHOT, modifiers);
  THotKey* input = vInputs[static_cast<size_t>(nId)];
  for (THotKey* other : vInputs)
    if (other != input && other->HotKey() == candidate) return;
  input->SetHotKey(candidate);
  // Reports the change itself after setting the shortcut, so that it is saved and applied like one
  // typed into the input.
  if (input->OnChange) input->OnChange(input);
}

namespace {
// The label of an input: its name with "lbl" for "hot" (and a suffix).
QString inputLabelName(const THotKey* input, const char* suffix) {
  // hotCreateOl gives lblCreateOl with an empty suffix and lblCreateOlNote with "Note". The result
  // must match the names given in buildControls, or findChild returns null.
  return QStringLiteral("lbl") + input->objectName().mid(3) + QLatin1String(suffix);
}
} // namespace

// An empty note hides the label, which is how an earlier message is taken back. An input without a
// note label is passed over.
void TVornikapOptions::setHotKeyNote(THotKey* input, const QString& note) {
  auto* label = findChild<TLabel*>(inputLabelName(input, "Note"));
  if (!label) return;
  label->SetCaption(note);
  label->SetVisible(!note.isEmpty());
}

QString TVornikapOptions::hotKeyNote(THotKey* input) const {
  const auto* label = findChild<TLabel*>(inputLabelName(input, "Note"));
  return label && label->Visible() ? label->Caption() : QString();
}

// Takes the text from the input's caption on the page and drops one trailing colon, so "Restore
// Editor:" becomes "Restore Editor". Without a label the result is empty.
QString TVornikapOptions::hotKeyPurpose(THotKey* input) const {
  const auto* label = findChild<TLabel*>(inputLabelName(input, ""));
  QString purpose = label ? label->Caption() : QString();
  if (purpose.endsWith(QLatin1Char(':'))) purpose.chop(1);
  return purpose;
}
