// The dialogs of the output dialogs unit that the dispatcher drives (the
// save dialog of a mode, the JPEG quality dialog, the print window) and the
// print job, behind one replaceable object: the dispatcher never names those
// classes, so the two units build apart, and tests drive the dispatcher with
// dialogs of their own.
//
// The save dialog is any form whose named controls carry the settings the
// dispatcher reads and writes: cmbImageType, chkConcatImages,
// edtCompressionQ, tbCompressionQ, cmbConcatWay, edtSpacerWidth,
// chkDisplayPointers, edtConcatFilename, chkPack, edtZIPName, cmbFolderPath,
// radSaveIndividually, edtLastUsedFolder, chkOpenFolder. The check boxes for
// zipping, joining and opening the folder count only while enabled.
#pragma once
#include "output/uSaver.h"

#include <memory>

class TBitmap;
class TForm;

namespace ol::output {

class TSaverDialogs {
public:
  virtual ~TSaverDialogs() = default;
  // The save dialog of the mode, loaded from the mode's settings section;
  // null while there is none to be had.
  virtual std::unique_ptr<TForm> createSaveWizard(TSaver* saver, TOutputMode mode);
  // Its modal show (which may answer OK at once by its Shift rule): the modal result.
  virtual int showSaveWizard(TForm* wizard);
  // Stores its settings now, with the folder of cmbFolderPath at the top of
  // its recent-folder list.
  virtual void saveRecentFolders(TForm* wizard);
  // The JPEG quality dialog owned by the saver, starting at `quality`; true
  // with the chosen quality on OK.
  virtual bool askJPEGQuality(TSaver* saver, int& quality);

  // The print job: its title and start, a new sheet, its end. beginPrint
  // raises Exception when the printer cannot start a job.
  virtual void beginPrint(const QString& title);
  virtual void newPrintPage();
  virtual void endPrint();
  // Lays the page out on the current sheet by the stored print settings; the
  // print window takes the bitmap.
  virtual void printPage(TSaver* saver, std::unique_ptr<TBitmap> bitmap);
};

// The dialogs in force (the output dialogs unit's unless a test installed others).
TSaverDialogs& saverDialogs();
// Installs `replacement` (not owned); null restores the default.
void installSaverDialogs(TSaverDialogs* replacement);

} // namespace ol::output
