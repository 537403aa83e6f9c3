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

TPrinter::~TPrinter() {
  if (bPrinting) Abort();
}

void TPrinter::BeginDoc() {
  if (bPrinting) throw EPrinter(QStringLiteral("Printing in progress"));
  pPrinter->setDocName(strTitle);
  pPainter = std::make_unique<QPainter>();
  if (!pPainter->begin(pPrinter.get())) {
    pPainter.reset();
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

void TPrinter::Abort() {
  if (!bPrinting) return;
  pPrinter->abort();
  if (pPainter->isActive()) pPainter->end();
  pPainter.reset();
  bPrinting = false;
}

QPainter* TPrinter::Canvas() const { return pPainter.get(); }

QRect TPrinter::printableRect() const { return pPrinter->pageLayout().paintRectPixels(resolution()); }

QRect TPrinter::paperRect() const { return pPrinter->pageLayout().fullRectPixels(resolution()); }

int TPrinter::resolution() const { return pPrinter->resolution(); }

namespace {
std::unique_ptr<TPrinter> gPrinter;
}

TPrinter* Printer() {
  if (!gPrinter) gPrinter = std::make_unique<TPrinter>();
  return gPrinter.get();
}

void resetPrinter() { gPrinter.reset(); }

bool TPrinterSetupDialog::Execute() {
  QWidget standIn;
  standIn.setObjectName(QStringLiteral("PrinterSetupDialog"));
  QWidget* owner = pOwner;
  return ol::ui::seam().showModal(&standIn, [owner] {
    QPrintDialog dialog(Printer()->QtPrinter(), owner);
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    return dialog.exec() == QDialog::Accepted ? mrOk : mrCancel;
  }) == mrOk;
}
