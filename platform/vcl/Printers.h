// VCL's printer object over Qt's QPrinter: one printer for the whole process,
// a job title, and the begin, new page and end of a job. The printer paints
// with a QPainter whose origin is the printable area (fullPage off), as the
// Windows printer canvas does. Qt reports a printer that cannot start a job
// only by a failed QPainter::begin; BeginDoc turns that into an exception so
// that it takes the application's error path, as a printer error does there.
#pragma once
#include "platform/vcl/SysUtils.h"

#include <QRect>
#include <QString>
#include <memory>

class QPainter;
class QPrinter;
class QWidget;

class EPrinter : public Exception {
public:
  explicit EPrinter(const QString& message) : Exception(message) {}
};

class TPrinter {
public:
  TPrinter();
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // The Qt printer behind the object (its page, resolution and output are
  // what the printer set-up dialog changes; tests point it at a PDF file).
  // A job that could not start replaces it by a fresh one.
  QPrinter* QtPrinter() const { return pPrinter.get(); }

  QString Title() const { return strTitle; }
  void SetTitle(const QString& title) { strTitle = title; }
  // Re-reads the printer list; Qt keeps it current itself.
  void Refresh() {}
  // Whether there is anything to print on: a printer of the system, or the
  // file chosen in the set-up dialog. On a machine without a printer Qt
  // starts the printer as a PDF printer with no file, and a job cannot start.
  bool HasOutput() const;

  // Starts a job titled Title. Throws EPrinter when the printer cannot start.
  void BeginDoc();
  void NewPage();
  void EndDoc();
  void Abort();
  bool Printing() const { return bPrinting; }
  // The job's painter; null outside a job.
  QPainter* Canvas() const;

  // Device capabilities in printer pixels: the printable area (HORZRES,
  // VERTRES), the paper (PHYSICALWIDTH/HEIGHT), the printable area's offset
  // from the paper's edge (PHYSICALOFFSETX/Y) and the resolution (LOGPIXELS).
  QRect printableRect() const;
  QRect paperRect() const;
  int resolution() const;

private:
  static std::unique_ptr<QPrinter> copyOf(const QPrinter& old);

  std::unique_ptr<QPrinter> pPrinter;
  std::unique_ptr<QPainter> pPainter;
  QString strTitle;
  bool bPrinting = false;
};

// The printer set-up dialog on the process-wide printer: Qt's print dialog
// (its printers and "Print to File (PDF)" with the file's name), run through
// the UI seam's modal call under the name "PrinterSetupDialog". A script
// works the dialog's own controls; what the dialog accepts is what the
// printer takes.
class TPrinterSetupDialog {
public:
  explicit TPrinterSetupDialog(QWidget* owner = nullptr) : pOwner(owner) {}
  // True when the user confirmed the printer's settings.
  bool Execute();

private:
  QWidget* pOwner;
};

// The process-wide printer, made on first use.
TPrinter* Printer();
// Replaces the process-wide printer by a new one in its default state (tests).
void resetPrinter();
