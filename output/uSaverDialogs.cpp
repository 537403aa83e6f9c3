/*
 * Connects the output dispatcher to the real dialogs and the printer. A print job runs beginPrint,
 * printPage, newPrintPage before each further sheet, then endPrint, all sharing the one Printer()
 * object.
 */
#include "output/uSaverDialogs.h"

#include "output/uJPEGSettings.h"
#include "output/uPrintDialog.h"
#include "output/uSaveWizardMini.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"

namespace ol::output {
namespace {

TSaverDialogs gDefault;
TSaverDialogs* gInstalled = nullptr;

} // namespace

// Built without an owner widget, so the returned pointer alone deletes it.
std::unique_ptr<TForm> TSaverDialogs::createSaveWizard(TSaver*, TOutputMode mode) {
  return std::make_unique<TSaveWizardMini>(nullptr, mode);
}

int TSaverDialogs::showSaveWizard(TForm* wizard) {
  if (auto* mini = dynamic_cast<TSaveWizardMini*>(wizard)) return mini->ShowModal();
  // A null wizard counts as accepted; other forms run their plain modal show.
  return wizard ? wizard->ShowModal() : mrOk;
}

void TSaverDialogs::saveRecentFolders(TForm* wizard) {
  if (auto* mini = dynamic_cast<TSaveWizardMini*>(wizard)) mini->saveRecentFolders();
}

bool TSaverDialogs::askJPEGQuality(TSaver* saver, int& quality) {
  // The dialog shows the quality it stored itself.
  TJPEGSettings dialog(saver);
  // Any other result leaves the caller's quality untouched.
  if (dialog.ShowModal() != mrOk) return false;
  quality = dialog.tbCompressionQ->Position();
  return true;
}

void TSaverDialogs::beginPrint(const QString& title) {
  Printer()->SetTitle(title);
  Printer()->BeginDoc();
}

void TSaverDialogs::newPrintPage() {
  // Without a running job there is no sheet to end, so the call does nothing.
  if (Printer()->Printing()) Printer()->NewPage();
}

void TSaverDialogs::endPrint() {
  if (Printer()->Printing()) Printer()->EndDoc();
}

void TSaverDialogs::printPage(TSaver* saver, std::unique_ptr<TBitmap> bitmap) {
  // Laid out by the stored print settings, exactly as the dialog opens.
  TPrintWindow window(saver, std::move(bitmap), false);
  window.printPage(Printer());
}

// Chosen afresh at each call, but TSaver::printPages keeps one reference for its whole job, so a
// replacement must outlive that job.
TSaverDialogs& saverDialogs() { return gInstalled ? *gInstalled : gDefault; }

void installSaverDialogs(TSaverDialogs* replacement) { gInstalled = replacement; }

} // namespace ol::output
