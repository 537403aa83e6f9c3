// Until the output dialogs unit provides them, a mode has no save dialog
// (its stored defaults apply: PNG, one file per page), the JPEG quality stays
// as it is, and a printed page is fitted to its sheet.
#include "output/uSaverDialogs.h"

#include "platform/ui/Seams.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/SysUtils.h"

#include <QPainter>
#include <QPrinter>

namespace ol::output {
namespace {

TSaverDialogs gDefault;
TSaverDialogs* gInstalled = nullptr;

// The process's one printer and the painter of the running job.
QPrinter& printer() {
  static QPrinter p(QPrinter::HighResolution);
  return p;
}
std::unique_ptr<QPainter>& jobPainter() {
  static std::unique_ptr<QPainter> painter;
  return painter;
}

} // namespace

std::unique_ptr<TForm> TSaverDialogs::createSaveWizard(TSaver*, TOutputMode) { return nullptr; }

int TSaverDialogs::showSaveWizard(TForm* wizard) { return wizard ? wizard->ShowModal() : mrOk; }

void TSaverDialogs::saveRecentFolders(TForm*) {}

bool TSaverDialogs::askJPEGQuality(TSaver*, int&) { return true; }

void TSaverDialogs::beginPrint(const QString& title) {
  printer().setDocName(title);
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(&printer())) throw Exception(QStringLiteral("Printer selected is not valid"));
  jobPainter() = std::move(painter);
}

void TSaverDialogs::newPrintPage() {
  if (jobPainter()) printer().newPage();
}

void TSaverDialogs::endPrint() {
  if (!jobPainter()) return;
  jobPainter()->end();
  jobPainter().reset();
}

void TSaverDialogs::printPage(TSaver*, std::unique_ptr<TBitmap> bitmap) {
  if (!jobPainter() || !bitmap) return;
  const QImage picture = bitmap->ToImage();
  const QRect sheet = jobPainter()->viewport();
  QSize size = picture.size();
  if (size.width() > sheet.width() || size.height() > sheet.height()) size.scale(sheet.size(), Qt::KeepAspectRatio);
  jobPainter()->drawImage(QRect(sheet.topLeft(), size), picture);
}

TSaverDialogs& saverDialogs() { return gInstalled ? *gInstalled : gDefault; }

void installSaverDialogs(TSaverDialogs* replacement) { gInstalled = replacement; }

} // namespace ol::output
