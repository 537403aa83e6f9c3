/*
 * Runs print jobs on a QPrinter: BeginDoc opens a painter on it, callers draw through Canvas and
 * break pages with NewPage, and EndDoc or Abort closes the painter. Between calls bPrinting is
 * true exactly while pPainter is set. Printer() hands out one shared object, which the set-up
 * dialog changes in place, so its settings apply to the next job.
 */
#include "platform/vcl/Printers.h"

#include "platform/ui/Seams.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

TPrinter::TPrinter() : pPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  pPrinter->setFullPage(false);
}

// QPrinter cannot be copied, so the settings are carried over one by one. The printer's name goes
// along for native output only; a PDF printer is described by its file name.
std::unique_ptr<QPrinter> TPrinter::copyOf(const QPrinter& old) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(old.outputFormat());
  if (old.outputFormat() == QPrinter::NativeFormat) printer->setPrinterName(old.printerName());
  printer->setOutputFileName(old.outputFileName());
  printer->setResolution(old.resolution());
  printer->setFullPage(old.fullPage());
  printer->setPageLayout(old.pageLayout());
  printer->setColorMode(old.colorMode());
  printer->setCopyCount(old.copyCount());
  printer->setCollateCopies(old.collateCopies());
  printer->setDuplex(old.duplex());
  printer->setPageOrder(old.pageOrder());
  printer->setDocName(old.docName());
  return printer;
}

TPrinter::~TPrinter() {
  // The painter has to end while the printer it paints on still exists.
  if (bPrinting) Abort();
}

bool TPrinter::HasOutput() const {
  if (pPrinter->outputFormat() == QPrinter::PdfFormat) return !pPrinter->outputFileName().isEmpty();
  return !pPrinter->printerName().isEmpty();
}

void TPrinter::BeginDoc() {
  if (bPrinting) throw EPrinter(QStringLiteral("Printing in progress"));
  // The title is read here only; SetTitle during a job affects the next one.
  pPrinter->setDocName(strTitle);
  pPainter = std::make_unique<QPainter>();
  if (!pPainter->begin(pPrinter.get())) {
    // The painter goes before its printer is replaced below. Pointers taken earlier from
    // QtPrinter() are no longer valid after that.
    pPainter.reset();
    // Qt leaves a printer whose job could not start marked as printing for
    // good: it refuses every later change (a file chosen in the set-up
    // dialog among them) and every later job. A fresh printer with the same
    // settings takes its place.
    pPrinter = copyOf(*pPrinter);
    throw EPrinter(QStringLiteral("Printer selected is not valid"));
  }
  bPrinting = true;
}

void TPrinter::NewPage() {
  if (!bPrinting) throw EPrinter(QStringLiteral("Printer is not currently printing"));
  pPrinter->newPage();
}

void TPrinter::EndDoc() {
  if (!bPrinting) throw EPrinter(QStringLiteral("Printer is not currently printing"));
  pPainter->end();
  pPainter.reset();
  bPrinting = false;
}

// Does nothing outside a job, unlike EndDoc, which throws. The printer is aborted before the
// painter ends, since ending it first would complete the job.
void TPrinter::Abort() {
  if (!bPrinting) return;
  pPrinter->abort();
  if (pPainter->isActive()) pPainter->end();
  pPainter.reset();
  bPrinting = false;
}

QPainter* TPrinter::Canvas() const { return pPainter.get(); }

QRect TPrinter::printableRect() const { return pPrinter->pageLayout().paintRectPixels(resolution()); }

// In device pixels: Letter paper, 8.5 by 11 inches, at 600 dots per inch gives 5100 x 6600.
QRect TPrinter::paperRect() const { return pPrinter->pageLayout().fullRectPixels(resolution()); }

int TPrinter::resolution() const { return pPrinter->resolution(); }

namespace {
std::unique_ptr<TPrinter> gPrinter;
}

TPrinter* Printer() {
  if (!gPrinter) gPrinter = std::make_unique<TPrinter>();
  return gPrinter.get();
}

// Frees the printer, aborting an open job through its destructor; pointers from Printer() must not
// be kept across this call.
void resetPrinter() { gPrinter.reset(); }

bool TPrinterSetupDialog::Execute() {
  QPrintDialog dialog(Printer()->QtPrinter(), pOwner);
  dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
  dialog.setWindowTitle(QStringLiteral("Print Setup"));
  return ol::ui::seam().showModal(&dialog,
                                  [&dialog] { return dialog.exec() == QDialog::Accepted ? mrOk : mrCancel; }) == mrOk;
}
