// The editor window's commands that hand its pages to the output and upload
// units, print them or save them as a project, and its about box. The editor
// lies below those units: it reaches them through TEditorOutputCommands,
// which the program installs at start.
#include "app/uMainEditorOutput.h"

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

#include <QPointer>

#include <memory>
#include <utility>

namespace {

// Holds no state of its own, so one instance can serve any number of editor windows: each method
// works on the editor it is given, and that editor's bBusy flag keeps output, savePageAs and
// saveProject from running into each other.
class TOutputCommands final : public TEditorOutputCommands {
public:
  void output(TMainEditor& editor, TObject* Sender) override;
  void savePageAs(TMainEditor& editor, TEditForm* page) override;
  void print(TMainEditor& editor) override;
  void saveProject(TMainEditor& editor, TObject* Sender) override;
  void showAbout(TMainEditor& editor) override;
};

// ================================================================ output

void askToExit(TMainEditor& editor) {
  // Uses the same prompt name, cmbExitAfterSaving, as the question after printing.
  if (showPromptDialog(QStringLiteral("Created successfully"), QStringLiteral("Would you like to exit the editor?"),
                       MB_YESNO | MB_ICONQUESTION, QStringLiteral("cmbExitAfterSaving"), poScreenCenter) == IDYES)
    editor.btnExitClick(&editor);
}

void TOutputCommands::output(TMainEditor& editor, TObject* Sender) {
  TBusyGuard busy(editor.bBusy);
  // The dialogs below run event loops of their own, in which a second click could arrive; it finds
  // the editor busy and does nothing.
  if (!busy.begin()) return;
  // With nothing selected the current page stands in for the selection. It is really selected in
  // the list, because the upload below collects its pages through getSelectedEditForms.
  if (editor.lvAnnotations->SelCount() == 0) {
    const int current = editor.indexOfEditForm(editor.getCurrentEditForm());
    // The flag marks the item changes as one bulk change. Its former value is put back, not just
    // false, so a bulk change already under way stays marked.
    bool bulk = std::exchange(editor.bBulkSelection, true);
    for (int i = 0; i < editor.lvAnnotations->ItemCount(); ++i)
      editor.lvAnnotations->SetItemSelected(i, i == current);
    editor.bBulkSelection = bulk;
  }
  if (Sender == editor.btnUpload) {
    auto form = std::make_unique<TUploadForm>(&editor);
    for (TEditForm* page : editor.getSelectedEditForms())
      form->addEditForm(page);
    // Result 4: the form went on to the completion dialog, which frees it.
    if (form->ShowModal() == 4) form.release();
    return;
  }
  // Any sender not named below is an ordinary save.
  TOutputMode mode = omSave;
  if (Sender == editor.btnCopy)
    mode = omClipboard;
  else if (Sender == editor.btnMail)
    mode = omEMail;
  else if (Sender == editor.btnExternalViewer)
    mode = omExternalEditor;
  else if (Sender == editor.mnuSaveAs)
    mode = omSaveAs;
  // Mail and the external program are done only when the programs they
  // started say so, which may come after this command has ended.
  bool ok = false;
  // Shared rather than a plain local, because the callback can be kept and called after this
  // method has returned. For the same reason the callback holds the editor through a QPointer,
  // which turns null when the editor is destroyed.
  const auto askNow = std::make_shared<bool>(false);
  {
    auto saver = std::make_unique<TSaver>(&editor, mode);
    ok = saver->execute();
    if (ok && editor.isVisible())
      saver->whenHandedOver([askNow, pEditor = QPointer<TMainEditor>(&editor)](bool late) {
        // An immediate hand-over only sets the flag; the question waits until the saver is gone. A
        // late one has no command left to ask for it, so it asks by itself and takes the busy flag
        // anew.
        if (!late) {
          *askNow = true;
          return;
        }
        // Asked only while the editor shows and is in no other command.
        if (!pEditor || !pEditor->isVisible()) return;
        TBusyGuard again(pEditor->bBusy);
        if (again.begin()) askToExit(*pEditor);
      });
  }
  if (!ok) return;
  // A hidden editor is closed after a successful output without a question, and no callback was
  // registered for it.
  if (!editor.isVisible()) {
    editor.btnExitClick(&editor);
    return;
  }
  if (*askNow) askToExit(editor);
}

void TOutputCommands::savePageAs(TMainEditor& editor, TEditForm* page) {
  // A page that is not in this editor gives -1 and ends the command before the selection is
  // touched. Otherwise the page becomes the only selected one and stays so afterwards.
  const int index = editor.indexOfEditForm(page);
  if (index < 0) return;
  TBusyGuard busy(editor.bBusy);
  if (!busy.begin()) return;
  {
    bool bulk = std::exchange(editor.bBulkSelection, true);
    for (int i = 0; i < editor.lvAnnotations->ItemCount(); ++i)
      editor.lvAnnotations->SetItemSelected(i, i == index);
    editor.bBulkSelection = bulk;
  }
  TSaver saver(&editor, omSaveAs);
  saver.execute();
}

// ================================================================ printing and projects

void TOutputCommands::print(TMainEditor& editor) {
  TEditForm* page = editor.getCurrentEditForm();
  if (!page) return;
  page->resetEditingState();
  // For two or more selected pages the dialog still gets only the current page's bitmap, along
  // with the multi flag; the omPrint saver then runs once the dialog has been accepted.
  const bool multi = editor.isVisible() && editor.lvAnnotations->SelCount() >= 2;
  if (multi)
    showPromptDialog(QStringLiteral("Multiple selection printing"),
                     QStringLiteral("Please specify the settings to be used for printing of the documents you selected"),
                     MB_OK | MB_ICONINFORMATION, QStringLiteral("cmbMultipleSelectionPrinting"), poScreenCenter);
  std::unique_ptr<TBitmap> bitmap = page->renderToBitmap();
  if (!bitmap) return;
  {
    // The dialog takes over the bitmap, and the block destroys it before the saver or the exit
    // question comes up.
    TPrintWindow dialog(&editor, std::move(bitmap), multi);
    if (dialog.ShowModal() != mrOk) return;
  }
  if (multi) {
    TSaver saver(&editor, omPrint);
    saver.execute();
  }
  if (showPromptDialog(QStringLiteral("Printed successfully"), QStringLiteral("Would you like to exit the editor?"),
                       MB_YESNO | MB_ICONQUESTION, QStringLiteral("cmbExitAfterSaving"), poScreenCenter) == IDYES)
    editor.btnExitClick(&editor);
}

void TOutputCommands::saveProject(TMainEditor& editor, TObject* Sender) {
  TBusyGuard busy(editor.bBusy);
  if (!busy.begin()) return;
  TSaver saver(&editor, omProject);
  // Only the plain save button starts from the project's known file name; any other sender starts
  // without one. A name left in the dialog object becomes the editor's project name, while an
  // empty one leaves the old name standing.
  if (Sender == editor.btnSaveProject) saver.dlgSaveProjectAs.FileName = editor.strProjectFileName;
  saver.execute();
  if (!saver.dlgSaveProjectAs.FileName.isEmpty()) editor.strProjectFileName = saver.dlgSaveProjectAs.FileName;
}

// ================================================================ about

void TOutputCommands::showAbout(TMainEditor& editor) {
  TAboutForm about(editor.getCurrentEditForm());
  about.ShowModal();
}

} // namespace

void installEditorOutputCommands() {
  // The editor class keeps a pointer to this object, so it has to live until the process ends.
  // Calling the function again installs the same object.
  static TOutputCommands commands;
  TMainEditor::setOutputCommands(&commands);
}
