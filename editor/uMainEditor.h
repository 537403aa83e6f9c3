// The editor window: it owns the capture pages and shows the current one.
// So far it holds its page list, the current page, the busy flag and the
// modal result the program object and the host interface use; its toolbar,
// capture list and commands come with the editor.
#pragma once
#include "core/uDLLMain.h"
#include "platform/vcl/Forms.h"

#include <cstdint>
#include <vector>

class TEditForm;
class TMenuItem;
class TPopupMenu;
class TSpeedButton;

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

  // ---- what the standalone toolbar uses
  // FIXME: smallest form until the editor window lands: buttons without a
  // toolbar, the shape menu without its drop-down.
  // The tool buttons: the pressed one is the current tool.
  TSpeedButton* btnPointer = nullptr;
  TSpeedButton* btnWndSelector = nullptr;
  TSpeedButton* btnTextPen = nullptr;
  // The output buttons.
  TSpeedButton* btnPublish = nullptr;
  TSpeedButton* btnCopy = nullptr;
  TSpeedButton* btnMail = nullptr;
  TSpeedButton* btnExternalViewer = nullptr;
  // The area tool's shapes.
  TPopupMenu* pmShapes = nullptr;
  TMenuItem* mnuRectangle = nullptr;
  TMenuItem* mnuEllipse = nullptr;
  TMenuItem* mnuPolygon = nullptr;
  // The area selection's shape: 0 rectangle, 1 ellipse, 2 polygon.
  uint8_t nSelectionShape = 0;
  // The tool buttons' click: presses the button, releases the others, and
  // resets the current page's editing state.
  void btnPointerClick(TObject* sender);
  void selectToolButton(TObject* button);
  // The output buttons' click: runs that button's output on the selected pages.
  void btnCopyClick(TObject* sender);

  // All pages in list order; owned.
  std::vector<TEditForm*> vectEditForms;
  // The capture names, one per page.
  QStringList vCaptureNames;
  TEditForm* pCurrentEditForm = nullptr;
  // Set while one of the window's commands runs.
  bool bBusy = false;
};

OLX_EXPORT TMainEditor* _pMainEditor;
