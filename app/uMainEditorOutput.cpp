// The editor window's commands that hand its pages to the output and upload
// units, and its about box. They are the editor window's methods, but they
// are defined here, with the program, because they reach the units above the
// editor; the editor itself only declares them.
#include "app/uAbout.h"
#include "base/uPromptDialog.h"
#include "editor/uBusyGuard.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "output/uPrintDialog.h"
#include "output/uSaver.h"
#include "upload/uNewUploader.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

#include <memory>
#include <utility>

// ================================================================ output

void TMainEditor::btnCopyClick(TObject* Sender) {
  TBusyGuard busy(bBusy);
  if (!busy.begin()) return;
  if (lvAnnotations->SelCount() == 0) {
    const int current = indexOfEditForm(getCurrentEditForm());
    bool bulk = std::exchange(bBulkSelection, true);
    for (int i = 0; i < lvAnnotations->ItemCount(); ++i)
      lvAnnotations->SetItemSelected(i, i == current);
    bBulkSelection = bulk;
  }
  if (Sender == btnUpload) {
    auto form = std::make_unique<TUploadForm>(this);
    for (TEditForm* page : getSelectedEditForms())
      form->addEditForm(page);
    // Result 4: the form went on to the completion dialog, which frees it.
    if (form->ShowModal() == 4) form.release();
    return;
  }
  TOutputMode mode = omSave;
  if (Sender == btnCopy)
    mode = omClipboard;
  else if (Sender == btnMail)
    mode = omEMail;
  else if (Sender == btnExternalViewer)
    mode = omExternalEditor;
  else if (Sender == mnuSaveAs)
    mode = omSaveAs;
  bool ok = false;
  {
    auto saver = std::make_unique<TSaver>(this, mode);
    ok = saver->execute();
  }
  if (!ok) return;
  if (!isVisible()) {
    btnExitClick(this);
    return;
  }
  if (showPromptDialog(QStringLiteral("Created successfully"), QStringLiteral("Would you like to exit the editor?"),
                       MB_YESNO | MB_ICONQUESTION, QStringLiteral("cmbExitAfterSaving"), poScreenCenter) == IDYES)
    btnExitClick(this);
}

void TMainEditor::savePageAs(TEditForm* page) {
  const int index = indexOfEditForm(page);
  if (index < 0) return;
  TBusyGuard busy(bBusy);
  if (!busy.begin()) return;
  {
    bool bulk = std::exchange(bBulkSelection, true);
    for (int i = 0; i < lvAnnotations->ItemCount(); ++i)
      lvAnnotations->SetItemSelected(i, i == index);
    bBulkSelection = bulk;
  }
  TSaver saver(this, omSaveAs);
  saver.execute();
}

// ================================================================ printing and projects

void TMainEditor::btnPrintClick(TObject*) {
  TEditForm* page = getCurrentEditForm();
  if (!page) return;
  page->resetEditingState();
  const bool multi = isVisible() && lvAnnotations->SelCount() >= 2;
  if (multi)
    showPromptDialog(QStringLiteral("Multiple selection printing"),
                     QStringLiteral("Please specify the settings to be used for printing of the documents you selected"),
                     MB_OK | MB_ICONINFORMATION, QStringLiteral("cmbMultipleSelectionPrinting"), poScreenCenter);
  std::unique_ptr<TBitmap> bitmap = page->renderToBitmap();
  if (!bitmap) return;
  {
    TPrintWindow dialog(this, std::move(bitmap), multi);
    if (dialog.ShowModal() != mrOk) return;
  }
  if (multi) {
    TSaver saver(this, omPrint);
    saver.execute();
  }
  if (showPromptDialog(QStringLiteral("Printed successfully"), QStringLiteral("Would you like to exit the editor?"),
                       MB_YESNO | MB_ICONQUESTION, QStringLiteral("cmbExitAfterSaving"), poScreenCenter) == IDYES)
    btnExitClick(this);
}

void TMainEditor::btnSaveProjectClick(TObject* Sender) {
  TBusyGuard busy(bBusy);
  if (!busy.begin()) return;
  TSaver saver(this, omProject);
  if (Sender == btnSaveProject) saver.dlgSaveProjectAs.FileName = strProjectFileName;
  saver.execute();
  if (!saver.dlgSaveProjectAs.FileName.isEmpty()) strProjectFileName = saver.dlgSaveProjectAs.FileName;
}

// ================================================================ about

void TMainEditor::tbtnAboutClick(TObject*) {
  TAboutForm about(getCurrentEditForm());
  about.ShowModal();
}
