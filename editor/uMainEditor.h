// The editor window: it owns the capture pages and shows the current one.
// So far it holds its page list, the current page, the busy flag and the
// modal result the program object and the host interface use; its toolbar,
// capture list and commands come with the editor.
#pragma once
#include "annotation/uStylePicker.h"
#include "core/uDLLMain.h"
#include "platform/vcl/Forms.h"

#include <cstdint>
#include <memory>
#include <vector>

class TAnnotationPage;
class TBitmap;
class TEditForm;
class TMenuItem;
class TPopupMenu;
class TQKShape;
class TToolBar;
class TToolButton;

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

  // ---- what the pages use of the window (in smallest form until the
  // window's toolbar, list and commands are built)

  // Gives the capture at `index` a name unique among the captures ("%s_%d").
  void setCaptureName(int index, const QString& name);
  // The capture name of a page (empty for a page not in the window).
  QString getEditFormName(TEditForm* page) const;
  // Saves every page through the save-as output.
  void saveAllAs(TEditForm* page);
  // The output buttons' handler (Save, Copy, Mail, Export).
  void btnCopyClick(TObject* Sender);
  // Tool buttons: presses the clicked one (btnPointer or btnWndSelector),
  // releases the others and resets the current page's editing state.
  void btnPointerClick(TObject* Sender);
  // Presses one tool button and releases the others.
  void selectToolButton(TToolButton* button);
  // Undo and redo buttons follow the current page's histories.
  void updateUndoRedoButtons();
  void onUndoRedo(TObject* Sender);
  // The clipboard holds something a page can paste.
  bool canPaste();
  // A copy of the annotation last copied, for `page`; null when there is none.
  std::unique_ptr<TQKShape> getClipboardShape(TAnnotationPage* page);
  void copyShapeToClipboard(TQKShape* shape);
  // The image settings dialog for a picture about to become an annotation
  // (transparent colour 0xFF000000: none); true when confirmed.
  bool showImageSettings(TBitmap* bitmap, uint32_t transparentColour, const QString& caption);

  TToolBar* MainToolbar = nullptr;
  TToolButton* btnUpload = nullptr;
  TToolButton* btnPublish = nullptr;
  TToolButton* btnCopy = nullptr;
  TToolButton* btnMail = nullptr;
  TToolButton* btnExternalViewer = nullptr;
  TToolButton* btnPrint = nullptr;
  TToolButton* tbtnUndo = nullptr;
  TToolButton* tbtnRedo = nullptr;
  // The tools: the one down is the pages' current tool.
  TToolButton* btnPointer = nullptr;
  TToolButton* btnWndSelector = nullptr;
  TToolButton* btnTextShape = nullptr;
  TToolButton* btnTextPen = nullptr;
  TToolButton* btnTextLine = nullptr;
  TToolButton* btnText = nullptr;
  TToolButton* btnImage = nullptr;
  TToolButton* btnRectHightlight = nullptr;
  TToolButton* btnLine = nullptr;
  TPopupMenu* pmShapes = nullptr;
  TMenuItem* mnuRectangle = nullptr;
  TMenuItem* mnuEllipse = nullptr;
  TMenuItem* mnuPolygon = nullptr;
  // Area selections: 0 rectangle, 1 ellipse, 2 polygon.
  uint8_t nSelectionShape = 0;
  // The style last used on an annotation, and whether it holds one.
  TShapeStyle LastUsedStyle{QString()};
  bool bLastStyleValid = false;
  // The capture list was clicked last (a canvas click clears it).
  bool bListFocused = true;

private:
  void createToolbar();
  std::vector<TToolButton*> tools() const;
  std::unique_ptr<TQKShape> pClipboardShape;
};

OLX_EXPORT TMainEditor* _pMainEditor;
