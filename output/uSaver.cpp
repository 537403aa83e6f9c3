// The dispatcher object, its mode switch, the print mode, the pages it
// works on and its reading of the save dialog's controls.
#include "output/uSaver.h"

#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "base/uProgramServices.h"
#include "base/uPromptDialog.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "output/uSaverDialogs.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

#include <QPainter>

namespace {

// The arrow that points right, 30 x 16: a shaft of 4 rows and a head as
// tall as the picture, black on white (white is the transparent colour).
QImage rightArrow() {
  QImage arrow(30, 16, QImage::Format_RGB32);
  arrow.fill(0xFFFFFFFF);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 30; ++x) {
      const bool shaft = x < 16 && y >= 6 && y <= 9;
      // The head: from x 16 to 29, narrowing by one row at each end every
      // step, so its tip is the two middle rows at x 29.
      const int half = 29 - x; // rows either side of the middle at this column
      const bool head = x >= 16 && (y >= 7 - half && y <= 8 + half);
      if (shaft || head) arrow.setPixel(x, y, 0xFF000000);
    }
  return arrow;
}

QImage transposed(const QImage& image) {
  QImage t(image.height(), image.width(), image.format());
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      t.setPixel(y, x, image.pixel(x, y));
  return t;
}

} // namespace

TSaver::TSaver(QWidget* owner, TOutputMode mode) : TForm(owner), nMode(mode) {
  setObjectName(QStringLiteral("Saver"));
  SetCaption(QStringLiteral("Saver"));
  SetFormStyle(fsStayOnTop);

  dlgSaveProjectAs.Title = QStringLiteral("Save Project as");
  dlgSaveProjectAs.Filter = QStringLiteral("Ordelune Project file (*.qlp)|*.qlp");
  dlgSaveProjectAs.DefaultExt = QStringLiteral("qlp");
  dlgSaveProjectAs.OverwritePrompt = true;
  imgNextHoriz = rightArrow();
  imgNextVert = transposed(imgNextHoriz);
  dlgSavePicture.Title = QStringLiteral("Save Screenshot...");
  dlgSavePicture.Filter = QStringLiteral("Portable Network Graphics (*.png)|*.png|JPEG Image File (*.jpg)|*.jpg|"
                                         "CompuServe GIF Image (*.gif)|*.gif|Bitmaps (*.bmp)|*.bmp");
  dlgSavePicture.OverwritePrompt = true;

  // FormCreate
  if (nMode != omProject) pSaveWizard = ol::output::saverDialogs().createSaveWizard(this, nMode);
}

TSaver::~TSaver() {
  // FormDestroy: the save dialog stores its settings as it goes.
  pSaveWizard.reset();
}

bool TSaver::execute() {
  switch (nMode) {
  case omClipboard:
    if (!saveImages()) return false;
    showPromptDialog(QStringLiteral("Copied successfully"),
                     QStringLiteral("The image has been copied into windows Clipboard.\r\nNow you can paste it using "
                                    "standard \"Ctrl+V\" key combination."),
                     MB_OK | MB_ICONINFORMATION, QStringLiteral("cmbCopiedSuccessfullyMessage"), poScreenCenter);
    return true;
  case omEMail:
    return mailImages();
  case omSave:
  case omSaveAs:
    return saveImages();
  case omExternalEditor:
    return openInExternalEditor();
  case omProject:
    return saveProject();
  case omPrint:
    return printPages();
  default:
    return false;
  }
}

// ---------------------------------------------------------------- printing

bool TSaver::printPages() {
  const std::vector<int> pages = selectedPages();
  if (TProgramServices* program = ol::programServices()) program->showProgress(QStringLiteral("Printing..."), static_cast<int>(pages.size()));
  ol::output::TSaverDialogs& dialogs = ol::output::saverDialogs();
  dialogs.beginPrint(QStringLiteral("%1 document")
                         .arg(isStandalone() ? QStringLiteral("Ordelune") : QStringLiteral("Vornikap")));
  bool first = true;
  for (int index : pages) {
    if (!first) dialogs.newPrintPage();
    first = false;
    TEditForm* pEditForm = pageAt(index);
    OL_ASSERT(pEditForm!=NULL, "uSaver");
    // A page that cannot be rendered leaves its sheet empty.
    if (std::unique_ptr<TBitmap> bitmap = pEditForm->renderToBitmap()) dialogs.printPage(this, std::move(bitmap));
    if (TProgramServices* program = ol::programServices()) program->stepProgress(1);
  }
  dialogs.endPrint();
  if (TProgramServices* program = ol::programServices()) program->hideProgress();
  return true;
}

// ---------------------------------------------------------------- the pages

std::vector<int> TSaver::selectedPages() const {
  std::vector<int> pages;
  if (!_pMainEditor) return pages;
  // The pages whose items are selected in the capture list, in list order.
  for (int i = 0; i < pageCount(); ++i)
    if (_pMainEditor->lvAnnotations->ItemSelected(i)) pages.push_back(i);
  return pages;
}

TEditForm* TSaver::pageAt(int index) {
  if (!_pMainEditor || index < 0 || index >= pageCount()) return nullptr;
  return _pMainEditor->vectEditForms[static_cast<size_t>(index)];
}

int TSaver::pageCount() { return _pMainEditor ? static_cast<int>(_pMainEditor->vectEditForms.size()) : 0; }

QString TSaver::captureName(int index) { return _pMainEditor ? _pMainEditor->getCaptureName(index) : QString(); }

// ---------------------------------------------------------------- the save dialog's controls

QWidget* TSaver::wizardControl(const char* name) const {
  return pSaveWizard ? TRegistryOptions::findControl(QString::fromLatin1(name), pSaveWizard.get()) : nullptr;
}

bool TSaver::wizardChecked(const char* name) const {
  QWidget* c = wizardControl(name);
  return c && TRegistryOptions::getControlValue(c) != 0;
}

bool TSaver::wizardEnabled(const char* name) const {
  auto* c = dynamic_cast<TControl*>(wizardControl(name));
  return c && c->Enabled();
}

bool TSaver::wizardChosen(const char* name) const { return wizardChecked(name) && wizardEnabled(name); }

int TSaver::wizardIndex(const char* name) const {
  QWidget* c = wizardControl(name);
  return c ? TRegistryOptions::getControlValue(c) : 0;
}

QString TSaver::wizardText(const char* name) const {
  QWidget* c = wizardControl(name);
  return c ? TRegistryOptions::getControlText(c) : QString();
}

void TSaver::setWizardChecked(const char* name, bool checked) {
  QWidget* c = wizardControl(name);
  if (auto* box = dynamic_cast<TCheckBox*>(c)) box->SetChecked(checked);
  else if (auto* radio = dynamic_cast<TRadioButton*>(c)) radio->SetChecked(checked);
}

void TSaver::setWizardText(const char* name, const QString& text) {
  QWidget* c = wizardControl(name);
  if (auto* edit = dynamic_cast<TCustomEdit*>(c)) edit->SetText(text);
  else if (auto* combo = dynamic_cast<TComboBox*>(c)) combo->SetText(text);
}

void TSaver::setWizardIndex(const char* name, int index) {
  if (auto* combo = dynamic_cast<TComboBox*>(wizardControl(name))) combo->SetItemIndex(index);
}

void TSaver::setWizardPosition(const char* name, int position) {
  if (auto* bar = dynamic_cast<TTrackBar*>(wizardControl(name))) bar->SetPosition(position);
}

int TSaver::indexOfPage(const TEditForm* page) {
  for (int i = 0; page && i < pageCount(); ++i)
    if (pageAt(i) == page) return i;
  return -1;
}

void TSaver::renamePage(int index, const QString& name) {
  // A file named only by its extension (".png") leaves the page its name:
  // a page without one is blank in the list and the title.
  if (name.isEmpty()) return;
  if (_pMainEditor && index >= 0 && index < pageCount()) _pMainEditor->setCaptureName(index, name);
}
