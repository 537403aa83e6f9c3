#include "output/uPrintDialog.h"

#include "platform/vcl/Graphics.h"

TPrintWindow::TPrintWindow(QWidget* owner, std::unique_ptr<TBitmap> page, bool multiSelection)
    : TForm(owner), pPage(std::move(page)), bMultiSelection(multiSelection) {
  setObjectName(QStringLiteral("PrintWindow"));
}

TPrintWindow::~TPrintWindow() = default;
