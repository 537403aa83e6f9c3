/*
 * Runs the dialog that asks how captures are to be saved, mailed, copied or exported, with one
 * form serving several output modes. The constructor builds every control once; FormCreate then
 * picks the settings section and layout for the mode, loads the stored values and applies the
 * simple or advanced view. After that, clicks lead to checkAccessibility, which greys whatever the
 * current choices make pointless, and arrange places the rows from the form's height. The pack and
 * join choices count only while their boxes are enabled, so packs() and joins() are asked instead
 * of the ticks. Pressing Save may first ask for an archive name, and the recent folders are
 * written on destruction if the dialog ended with mrOk.
 */
#include "output/uSaveWizardMini.h"

#include "base/uMiscUtils.h"
#include "base/uVornikapOptions.h"
#include "output/uOutputDialogs.h"
#include "output/uSaver.h"
#include "platform/shell/Process.h"
#include "platform/shell/ShellFolders.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/InputQuery.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"

#include <QDir>
#include <QKeyEvent>

namespace ol::output {

// Moves the folder to the front of the list: rows A, B, C with folder B give B, A, C, and a new
// folder D gives D, A, B, C. Removing first keeps the folder from appearing twice; the comparison
// is exact, so a different case or a closing separator makes another row. A blank folder is not
// added. The list is cut to ten rows from the end, which drops the folders used longest ago.
QStringList withRecentFolder(const QStringList& rows, const QString& folder) {
  QStringList out = rows;
  out.removeAll(folder);
  if (!folder.trimmed().isEmpty()) out.prepend(folder);
  while (out.size() > 10) out.removeLast();
  return out;
}

} // namespace ol::output

namespace {

// The archive path's folder part: up to and including the last separator.
QString folderPart(const QString& path) { return ExtractFilePath(path); }

// Changes the height only; the width the constructor set stays. Callers run arrange() afterwards,
// because the bottom rows are placed from the height.
void setFormClientHeight(QWidget* form, int height) { form->resize(form->width(), height); }

} // namespace

// The order matters: FormCreate hides, fills and reads controls, so buildControls has to have made
// them all.
TSaveWizardMini::TSaveWizardMini(QWidget* owner, TOutputMode mode) : TForm(owner), nMode(mode) {
  setObjectName(QStringLiteral("SaveWizardMini"));
  SetCaption(QStringLiteral("Save Captures..."));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  resize(473, 602);
  buildControls();
  OnShow = [this](TObject*) { setWindowIcon(smallDialogIcon()); };
  FormCreate();
}

// An exception leaving a destructor would end the program, so a failure while storing the settings
// is reported here and goes no further.
TSaveWizardMini::~TSaveWizardMini() {
  try {
    FormDestroy();
  } catch (...) {
    Application->HandleException();
  }
}

// Creates the controls for all modes at their full-size positions; the layout methods later hide
// or move them. Boxes and lists get their starting value before their handler is attached, so
// checkAccessibility cannot run while controls it touches do not exist yet.
void TSaveWizardMini::buildControls() {
  auto check = [this](TObject*) { checkAccessibility(); };

  radSaveIndividually = makeControl<TRadioButton>(this, QStringLiteral("radSaveIndividually"), 8, 8, 457, 17);
  radSaveIndividually->SetCaption(
      QStringLiteral("I will specify destination folder and filename for each image manually"));
  radSaveIndividually->SetChecked(true);
  radSaveIndividually->OnClick = check;
  radSaveToFolder = makeControl<TRadioButton>(this, QStringLiteral("radSaveToFolder"), 8, 32, 300, 17);
  radSaveToFolder->SetCaption(QStringLiteral("Save images to folder:"));
  radSaveToFolder->OnClick = check;
  cmbFolderPath = makeControl<TComboBox>(this, QStringLiteral("cmbFolderPath"), 26, 54, 404, 22);
  cmbFolderPath->setMaxVisibleItems(10);
  btnSelectFolder = makeControl<TButton>(this, QStringLiteral("btnSelectFolder"), 436, 53, 29, 24);
  btnSelectFolder->SetCaption(QStringLiteral("..."));
  btnSelectFolder->SetHint(QStringLiteral("Browse for Folder"));
  btnSelectFolder->OnClick = [this](TObject* s) { btnSelectFolderClick(s); };
  chkOpenFolder = makeControl<TCheckBox>(this, QStringLiteral("chkOpenFolder"), 26, 82, 300, 17);
  chkOpenFolder->SetCaption(QStringLiteral("Open Folder after Export"));
  chkOpenFolder->SetChecked(true);

  GroupBox1 = makeControl<TGroupBox>(this, QStringLiteral("GroupBox1"), 8, 106, 457, 90);
  GroupBox1->SetCaption(QStringLiteral("  Image settings  "));
  cmbImageType = makeControl<TComboBox>(GroupBox1, QStringLiteral("cmbImageType"), 12, 22, 433, 22);
  cmbImageType->SetStyle(csDropDownList);
  // The order of the rows is fixed by checkAccessibility, which takes index 1 to mean JPEG and
  // enables the quality controls for it.
  cmbImageType->SetItems({QStringLiteral("PNG   (Recommended, can be re-edited afterwards)"),
                          QStringLiteral("JPEG  (Worse Picture quality, but mostly less file size)"),
                          QStringLiteral("GIF     (8-bit quality, less file size)"),
                          QStringLiteral("BMP   (Good quality, big file size)")});
  cmbImageType->SetItemIndex(0);
  cmbImageType->OnChange = check;
  lblCompressionQ =
      makeLabel(GroupBox1, QStringLiteral("lblCompressionQ"), QStringLiteral("JPEG compression Quality:"), 12, 58);
  tbCompressionQ = makeControl<TTrackBar>(GroupBox1, QStringLiteral("tbCompressionQ"), 176, 52, 204, 28);
  edtCompressionQ = makeControl<TEdit>(GroupBox1, QStringLiteral("edtCompressionQ"), 388, 55, 57, 21);
  ol::output::setUpTrackBar(tbCompressionQ, edtCompressionQ, 1, 100, 80, false);

  chkPack = makeControl<TCheckBox>(this, QStringLiteral("chkPack"), 8, 204, 457, 17);
  chkPack->SetCaption(QStringLiteral("Zip Output (you will be prompted for the archive name)"));
  chkPack->OnClick = check;
  // Never shown: it holds the archive name between the prompt in btnSaveClick and whoever reads
  // the choice afterwards. Its text is also what that prompt proposes.
  edtZIPName = makeControl<TEdit>(this, QStringLiteral("edtZIPName"), 8, 204, 121, 21);
  edtZIPName->SetText(QStringLiteral("3"));
  edtZIPName->SetVisible(false);

  grpConcatenate = makeControl<TGroupBox>(this, QStringLiteral("grpConcatenate"), 8, 238, 457, 160);
  lblConcatWay = makeLabel(grpConcatenate, QStringLiteral("lblConcatWay"), QStringLiteral("Arrange images:"), 12, 26);
  cmbConcatWay = makeControl<TComboBox>(grpConcatenate, QStringLiteral("cmbConcatWay"), 190, 22, 140, 22);
  cmbConcatWay->SetStyle(csDropDownList);
  cmbConcatWay->SetItems({QStringLiteral("Horizontally"), QStringLiteral("Vertically")});
  cmbConcatWay->SetItemIndex(0);
  lblSpace =
      makeLabel(grpConcatenate, QStringLiteral("lblSpace"), QStringLiteral("Space between images (px):"), 12, 58);
  tbSpacerWidth = makeControl<TTrackBar>(grpConcatenate, QStringLiteral("tbSpacerWidth"), 190, 52, 190, 28);
  edtSpacerWidth = makeControl<TEdit>(grpConcatenate, QStringLiteral("edtSpacerWidth"), 388, 55, 57, 21);
  ol::output::setUpTrackBar(tbSpacerWidth, edtSpacerWidth, 0, 100, 40, false);
  chkDisplayPointers = makeControl<TCheckBox>(grpConcatenate, QStringLiteral("chkDisplayPointers"), 12, 88, 433, 30);
  chkDisplayPointers->SetCaption(
      QStringLiteral("Insert arrows between images (useful to show the sequence of something)"));
  chkDisplayPointers->SetWordWrap(true);
  chkDisplayPointers->SetChecked(true);
  lblSaveToFile = makeLabel(grpConcatenate, QStringLiteral("lblSaveToFile"), QStringLiteral("Create a file:"), 12, 128);
  edtConcatFilename = makeControl<TEdit>(grpConcatenate, QStringLiteral("edtConcatFilename"), 190, 125, 255, 21);
  edtConcatFilename->SetText(QStringLiteral("concatenated_images"));
  // The box is the group's title: a sibling laid over the frame's top edge,
  // so that disabling the group's controls never disables it.
  chkConcatImages = makeControl<TCheckBox>(this, QStringLiteral("chkConcatImages"), 16, 231, 230, 17);
  chkConcatImages->SetCaption(QStringLiteral("Concatenate images, make one file"));
  // The opaque background hides the piece of the group's frame that runs behind the box. The next
  // line cuts the width to the caption, so that no more of the frame is covered than the title
  // needs.
  chkConcatImages->setAutoFillBackground(true);
  chkConcatImages->setFixedWidth(chkConcatImages->sizeHint().width() + 4);
  chkConcatImages->OnClick = check;
  chkConcatImages->raise();

  chkDontDisplay = makeControl<TCheckBox>(this, QStringLiteral("chkDontDisplay"), 8, 544, 300, 17);
  chkDontDisplay->SetCaption(QStringLiteral("Display this dialog only when Shift is pressed"));
  // Holds the simple or advanced state instead of a separate flag. It stays hidden; the user
  // changes it through the lblMode link.
  chkSimpleMode = makeControl<TCheckBox>(this, QStringLiteral("chkSimpleMode"), 8, 544, 100, 17);
  chkSimpleMode->SetChecked(true);
  chkSimpleMode->SetVisible(false);
  edtLastUsedFolder = makeControl<TEdit>(this, QStringLiteral("edtLastUsedFolder"), 8, 544, 121, 21);
  edtLastUsedFolder->SetVisible(false);

  lblMode = makeLabel(this, QStringLiteral("lblMode"), QStringLiteral("Switch to Advanced mode..."), 8, 572);
  QFont underlined = lblMode->font();
  underlined.setUnderline(true);
  lblMode->setFont(underlined);
  QPalette blue = lblMode->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 0xFF));
  lblMode->setPalette(blue);
  lblMode->setCursor(Qt::PointingHandCursor);
  lblMode->OnClick = [this](TObject* s) { lblModeClick(s); };

  lblWarning = makeLabel(this, QStringLiteral("lblWarning"),
                         QStringLiteral("Because of more than one image have been selected you should\r\n"
                                        "specify how they should be concatenated before copying to Clipboard"),
                         8, 8);
  // Bold in a font a point smaller, so that the two lines fit the form.
  QFont bold = lblWarning->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() - 1);
  lblWarning->setFont(bold);
  lblWarning->SetCaption(lblWarning->Caption()); // re-fit to the bold font
  QPalette grey = lblWarning->palette();
  grey.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  lblWarning->setPalette(grey);
  lblWarning->SetVisible(false);

  btnSave = makeControl<TButton>(this, QStringLiteral("btnSave"), 309, 567, 75, 25);
  btnSave->SetCaption(QStringLiteral("Save"));
  btnSave->SetDefault(true);
  btnSave->OnClick = [this](TObject* s) { btnSaveClick(s); };
  btnCancel = makeControl<TButton>(this, QStringLiteral("btnCancel"), 390, 567, 75, 25);
  btnCancel->SetCaption(QStringLiteral("Cancel"));
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
}

// Lays out the form for the mode before the stored values are loaded, and applies the simple or
// advanced view last, since that depends on the loaded chkSimpleMode and on the layout flags.
void TSaveWizardMini::FormCreate() {
  QString section;
  // Each group of modes keeps its settings in its own section, so a choice made for mailing does
  // not show up when saving. omSave and omSaveAs share one.
  switch (nMode) {
  case omClipboard:
    section = QStringLiteral("\\ClipboardSettings");
    SetCaption(QStringLiteral("Copy to Clipboard"));
    setupClipboardLayout();
    break;
  case omEMail:
    section = QStringLiteral("\\MailSettings");
    SetCaption(QStringLiteral("E-Mail Screenshots"));
    setupMailLayout();
    break;
  case omSave:
  case omSaveAs:
    section = QStringLiteral("\\PublishSettings");
    SetCaption(QStringLiteral("Save Screenshots to Disk"));
    break;
  case omExternalEditor:
    section = QStringLiteral("\\EditorSettings");
    SetCaption(QStringLiteral("Export to an external Editor"));
    break;
  default:
    break;
  }
  pRegistryOptions = std::make_unique<TRegistryOptions>(this, settingsRoot() + section);
  loadRecentFolders();
  // With no recent folder stored, the user's pictures folder is proposed. It is set as text only
  // and becomes a row once the dialog is confirmed.
  if (cmbFolderPath->ItemCount() == 0) {
    QString pictures;
    if (SHGetSpecialFolderPath(CSIDL_MYPICTURES, pictures, true)) cmbFolderPath->SetText(pictures);
  }
  checkAccessibility();
  setSimpleMode(chkSimpleMode->Checked());
}

// The folders are stored only after mrOk, so a cancelled dialog leaves the recent list as it was.
// This has to happen before the options object is released, because saveRecentFolders writes
// through it.
void TSaveWizardMini::FormDestroy() {
  if (pRegistryOptions && ModalResult() == mrOk) saveRecentFolders();
  pRegistryOptions.reset();
}

// When the dialog is skipped the caller gets mrOk, just as if Save had been pressed, and works
// with the values loaded by FormCreate. btnSaveClick does not run then, so no archive name is
// asked for.
int TSaveWizardMini::ShowModal() {
  if (ol::output::skipsDialog(chkDontDisplay)) return mrOk;
  return TForm::ShowModal();
}

// Reads Saved-Path-0, Saved-Path-1 and so on up to the first empty value, so the numbering must
// have no gap: with 0, 1 and 3 stored, row 3 is not reached. Row 0 is the folder used last and
// becomes the selection.
void TSaveWizardMini::loadRecentFolders() {
  pRegistryOptions->load();
  cmbFolderPath->ClearItems();
  cmbFolderPath->SetText(QString());
  for (int i = 0;; ++i) {
    const QString folder = pRegistryOptions->readString(QStringLiteral("Saved-Path-%1").arg(i), QString());
    if (folder.isEmpty()) break;
    cmbFolderPath->AddItem(folder);
  }
  if (cmbFolderPath->ItemCount() > 0) cmbFolderPath->SetItemIndex(0);
}

// The typed text is taken before SetItems replaces the rows and is put back after it, so the box
// still shows the chosen folder. Rows are numbered from 0 without gaps, as loadRecentFolders
// expects.
void TSaveWizardMini::saveRecentFolders() {
  const QString folder = cmbFolderPath->Text();
  const QStringList rows = ol::output::withRecentFolder(cmbFolderPath->Items(), folder);
  cmbFolderPath->SetItems(rows);
  if (!folder.trimmed().isEmpty()) cmbFolderPath->SetText(folder);
  for (int i = 0; i < rows.size(); ++i) pRegistryOptions->writeString(QStringLiteral("Saved-Path-%1").arg(i), rows[i]);
  pRegistryOptions->save();
}

void TSaveWizardMini::setupClipboardLayout() {
  // Set before arrange() and setSimpleMode() run, as both choose their positions and visible
  // controls by it.
  bClipboardLayout = true;
  for (TControl* c : std::initializer_list<TControl*>{radSaveIndividually, radSaveToFolder, cmbFolderPath,
                                                     btnSelectFolder, chkOpenFolder, GroupBox1, chkPack,
                                                     chkConcatImages, lblMode, lblSaveToFile, edtConcatFilename})
    c->SetVisible(false);
  // Ticked although hidden: joins() reads this box, and without the tick checkAccessibility would
  // grey the very arrangement controls this layout is there to offer.
  chkConcatImages->SetChecked(true);
  grpConcatenate->SetCaption(QStringLiteral(" Setup concatenation method "));
  grpConcatenate->SetVisible(true);
  lblWarning->SetVisible(true);
  btnSave->SetCaption(QStringLiteral("Copy"));
  setFormClientHeight(this, 250);
  arrange();
}

// Mailing needs no destination folder, so those controls go and arrange() moves the image settings
// up into their place, from 106 to 15.
void TSaveWizardMini::setupMailLayout() {
  bMailLayout = true;
  for (TControl* c : std::initializer_list<TControl*>{radSaveIndividually, radSaveToFolder, cmbFolderPath,
                                                     btnSelectFolder, chkOpenFolder})
    c->SetVisible(false);
  lblMode->SetVisible(true);
  arrange();
}

// Switches between the two views. The enabled states of chkPack and chkConcatImages must be set
// before checkAccessibility is called, since packs() and joins() depend on them, and the height
// must be set before arrange() reads it.
void TSaveWizardMini::setSimpleMode(bool simple) {
  // The clipboard layout has neither box: several captures are always joined.
  chkPack->SetVisible(!simple && !bClipboardLayout);
  chkConcatImages->SetVisible(!simple && !bClipboardLayout);
  // A box the simple layout hides is no choice of the user's there: it is
  // greyed, so nothing reads it as one, and keeps its tick for the advanced
  // layout (and the stored settings).
  chkPack->SetEnabled(!simple);
  chkConcatImages->SetEnabled(!simple || bClipboardLayout);
  // The group is the main content of the clipboard dialog, so there it stays visible in the simple
  // view too.
  grpConcatenate->SetVisible(!simple || nMode == omClipboard);
  // Only these two modes change height with the view; the others keep the height they already
  // have.
  if (nMode == omSave) setFormClientHeight(this, simple ? 290 : 507);
  if (nMode == omEMail) setFormClientHeight(this, simple ? 220 : 425);
  lblMode->SetCaption(simple ? QStringLiteral("Switch to Advanced mode...") : QStringLiteral("Switch to Simple mode..."));
  checkAccessibility();
  arrange();
}

// Whether the output is to be zipped. A box ticked in the advanced view and then greyed by the
// simple one gives false, though the tick remains.
bool TSaveWizardMini::packs() const { return chkPack->Checked() && chkPack->Enabled(); }

// Whether the images are to be made into one file, by the same rule as packs(). In the clipboard
// layout the box is hidden but enabled, so its tick counts.
bool TSaveWizardMini::joins() const { return chkConcatImages->Checked() && chkConcatImages->Enabled(); }

// Places the rows for the current layout and height; it has to run again after each change of
// either. The bottom rows hang from the lower edge: at height 290 the buttons are at 255 and
// chkDontDisplay at 232.
void TSaveWizardMini::arrange() {
  const int h = height();
  if (bClipboardLayout) {
    lblWarning->SetBounds(8, 8, lblWarning->Width(), lblWarning->Height());
    grpConcatenate->SetBounds(8, 45, 457, 125);
  } else {
    // The lower rows follow from this one number. With 106 the pack box lands at 204, the group at
    // 238 and its title box at 231, seven pixels higher so that it sits on the frame; with 15 they
    // are at 113, 147 and 140.
    const int groupTop = bMailLayout ? 15 : 106;
    GroupBox1->SetTop(groupTop);
    chkPack->SetTop(groupTop + 98);
    grpConcatenate->SetBounds(8, groupTop + 132, 457, 160);
    chkConcatImages->SetTop(groupTop + 125);
  }
  chkDontDisplay->SetTop(h - 58);
  lblMode->SetTop(h - 29);
  btnSave->SetTop(h - 35);
  btnCancel->SetTop(h - 35);
}

void TSaveWizardMini::lblModeClick(TObject*) {
  chkSimpleMode->SetChecked(!chkSimpleMode->Checked());
  setSimpleMode(chkSimpleMode->Checked());
}

// Derives the enabled states from the current choices, and is safe to repeat because it changes
// none of them. It must not touch chkPack or chkConcatImages, whose enabled state is an input here
// and belongs to setSimpleMode.
void TSaveWizardMini::checkAccessibility(TObject*) {
  const bool jpeg = cmbImageType->ItemIndex() == 1;
  for (TControl* c : std::initializer_list<TControl*>{lblCompressionQ, tbCompressionQ, edtCompressionQ})
    c->SetEnabled(jpeg);
  const bool concat = joins();
  // A clipboard copy creates no file, so the name stays greyed there even though the images are
  // joined.
  lblSaveToFile->SetEnabled(concat && nMode != omClipboard);
  edtConcatFilename->SetEnabled(concat && nMode != omClipboard);
  for (TControl* c : std::initializer_list<TControl*>{lblConcatWay, cmbConcatWay, lblSpace, tbSpacerWidth,
                                                     edtSpacerWidth, chkDisplayPointers})
    c->SetEnabled(concat);
  cmbFolderPath->SetEnabled(radSaveToFolder->Checked());
  // When packing, the destination is the archive chosen in btnSaveClick, so browsing for a folder
  // and opening it afterwards are both switched off.
  btnSelectFolder->SetEnabled(radSaveToFolder->Checked() && !packs());
  chkOpenFolder->SetEnabled(!packs());
}

void TSaveWizardMini::btnSelectFolderClick(TObject*) {
  QString folder;
  if (browseForFolder(folder, this, -1)) cmbFolderPath->SetText(folder);
  // Done whether or not a folder was chosen: the current directory belongs to the whole process,
  // and this puts it at the program's folder, whatever the browsing left behind.
  QDir::setCurrent(ol::shell::executableFolder());
}

// Completes the dialog, asking for the archive first when the output is packed: a file dialog for
// omSave, a plain name for omEMail. Cancelling that prompt cancels the whole dialog and does not
// return to it. The other modes finish with mrOk at once.
void TSaveWizardMini::btnSaveClick(TObject*) {
  if (nMode == omSave && packs()) {
    // The last name is split to prefill the dialog: "/a/b.zip" opens folder "/a/" with the name
    // "b.zip", while a bare "b.zip" opens the folder box's folder.
    const QString zip = edtZIPName->Text();
    // A name without a folder goes where the images go: the folder box names
    // that folder itself, with or without a closing "/".
    QString folder = folderPart(zip);
    if (folder.isEmpty()) folder = cmbFolderPath->Text();
    ol::ui::FileDialogRequest request;
    request.kind = ol::ui::FileDialogRequest::Save;
    request.owner = this;
    request.title = QStringLiteral("Add files to archive...");
    request.initialDir = folder;
    request.fileName = ExtractFileName(zip);
    request.filter = QStringLiteral("Zip files (*.zip)|*.zip");
    request.defaultExt = QStringLiteral("zip");
    request.overwritePrompt = true;
    const ol::ui::FileDialogResult result = ol::ui::showFileDialog(request);
    if (!result.accepted || result.files.isEmpty()) {
      SetModalResult(mrCancel);
      return;
    }
    // The full path replaces the earlier text, so next time its folder part is found and the
    // folder box is not consulted.
    edtZIPName->SetText(result.files.first());
  } else if (nMode == omEMail && packs()) {
    QString name = edtZIPName->Text();
    if (!InputQuery(QStringLiteral("Enter archive name"), QStringLiteral("Prompt"), name)) {
      SetModalResult(mrCancel);
      return;
    }
    edtZIPName->SetText(name);
  }
  SetModalResult(mrOk);
}

// Escape is offered to the shared cancel handling first; a key it does not take goes on to the
// form, which keeps the usual keyboard behaviour.
void TSaveWizardMini::keyPressEvent(QKeyEvent* event) {
  if (!ol::output::cancelOnEscape(this, event)) TForm::keyPressEvent(event);
}
