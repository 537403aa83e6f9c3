// The editor window: it owns the capture pages and shows the current one.
// So far it holds its page list, the current page, the busy flag and the
// modal result the program object and the host interface use; its toolbar,
// capture list and commands come with the editor.
#pragma once
#include "core/uDLLMain.h"
#include "platform/vcl/Forms.h"

#include <vector>

class TEditForm;

class TMainEditor : public TForm {
  Q_OBJECT
public:
  explicit TMainEditor(QWidget* owner = nullptr);
  // Deletes every page.
  ~TMainEditor() override;

  // Appends the page (owned from now on); it does not become current.
  void addEditForm(TEditForm* page, const QString& name);
  // Makes the page the current one.
  void activateEditForm(TEditForm* page, bool keepSelection);
  // The current page, or null.
  TEditForm* getCurrentEditForm() const;
  // Deletes the current page; nothing without one.
  void deleteCurrentEditForm();
  // Re-applies the options to the pages.
  void applySettings();
  // Shows or hides the toolbar's buttons for the host.
  void setupToolbar();
  // The Open command for pictures and project files.
  void btnLoadProjectClick(TObject* sender);

  // All pages in list order; owned.
  std::vector<TEditForm*> vectEditForms;
  // The capture names, one per page.
  QStringList vCaptureNames;
  TEditForm* pCurrentEditForm = nullptr;
  // Set while one of the window's commands runs.
  bool bBusy = false;
};

OLX_EXPORT TMainEditor* _pMainEditor;
