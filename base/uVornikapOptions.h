// The options dialog, which is also the live store of every program option:
// an option is the state of one named control of this form, read through
// TRegistryOptions::getControlValue / getControlText of the control that
// TRegistryOptions::findControl finds below _OptionsHolder. A change made
// in the dialog is saved and applied at once; there is no cancel. The
// options are saved once more when the form goes, so that a control without
// a change handler keeps its last state.
#pragma once
#include "base/uExport.h"
#include "base/uFormOptions.h"
#include "platform/vcl/Forms.h"

#include <array>
#include <memory>

class QEvent;
class TButton;
class TCheckBox;
class TColorBox;
class TComboBox;
class TEdit;
class TGroupBox;
class THotKey;
class TLabel;
class TPageControl;
class TTabSheet;
class TTreeNode;
class TTreeView;
class TUpDown;

class TVornikapOptions : public TForm {
  Q_OBJECT
public:
  // Builds the form and runs its creation handler: loads every option from
  // the settings file of the host mode.
  explicit TVornikapOptions(QWidget* owner = nullptr);
  // Saves every option, then releases the store; standalone: unhooks the
  // hot-key inputs.
  ~TVornikapOptions() override;

  // The change handler of almost every option: updates the dependent
  // controls, then (unless loading) saves all options and applies them.
  void onSettingsChanged(TObject* sender);
  void onAssociationChanged(TObject* sender);
  void chkRunAtStartupClick(TObject* sender);
  void btnClearStyle1Click(TObject* sender);
  void scbShapeStyleExit(TObject* sender);
  void btnWorkingFolderClick(TObject* sender);
  void btnCheckNowClick(TObject* sender);
  void Label32Click(TObject* sender);
  void tvPagesClick(TObject* sender);
  void tvPagesCollapsing(TObject* sender, TTreeNode* node, bool& allowCollapse);

  void fillStyleLists();
  void updateControlStates();
  void adaptToHostMode();
  void refreshAssociations();
  void hookHotKeyInputs();
  void unhookHotKeyInputs();
  // The release of Print Screen in input `nId` (0 to 3) takes the held
  // modifiers, unless another input holds that combination already.
  void hotKeyInputWndProc(int nId, QEvent* event);
  // Shows beside a hot-key input why its key does nothing (the desktop
  // refused it); an empty note hides it.
  void setHotKeyNote(THotKey* input, const QString& note);
  QString hotKeyNote(THotKey* input) const;
  // What the hot-key input is for, as its label says ("Take Screenshot").
  QString hotKeyPurpose(THotKey* input) const;

  std::unique_ptr<TRegistryOptions> pRegistryOptions;
  bool bLoading = false;
  // hotSilentCapture, hotCreateOl, hotCaptureTopWindow, hotContinueEditing.
  std::array<THotKey*, 4> vInputs{};

  TTreeView* tvPages;
  TPageControl* pcPages;
  TButton* btnOK;
  std::array<TTabSheet*, 12> vPages{};

  // General
  TCheckBox* chkRunAtStartup;
  TCheckBox* chkShowToolbar;
  TCheckBox* chkDebugMode;
  TLabel* Label32;
  TCheckBox* chkFolderCleanup;
  TEdit* edtFolderCleanupMax;
  TUpDown* spnFolderCleanupMax;
  TLabel* lblCleanupDays;
  TLabel* lblCleanupNotice;
  TLabel* lblCleanupWarning;
  TLabel* lblWorkingFolder;
  TGroupBox* gbWorkingFolder;
  TEdit* edtWorkingFolderPath;
  TButton* btnWorkingFolder;
  // Confirmations
  TComboBox* cmbCopiedSuccessfullyMessage;
  TComboBox* cmbOpenFolderAfterSaving;
  TComboBox* cmbExitAfterSaving;
  TLabel* lblExitAfterSaving;
  TComboBox* cmbDeleteCaptures;
  TComboBox* cmbConfirmExit;
  // Ending the program (or the browser) while the editor holds pages.
  TComboBox* cmbExitWithCaptures;
  TComboBox* cmbShowWelcomeMessage;
  TLabel* lblShowWelcomeMessage;
  // File associations
  TCheckBox* chkPNGAssociation;
  TCheckBox* chkGIFAssociation;
  TCheckBox* chkJPEGAssociation;
  TCheckBox* chkBMPAssociation;
  TCheckBox* chkQLPAssociation;
  // Hotkeys
  THotKey* hotCreateOl;
  THotKey* hotContinueEditing;
  THotKey* hotCaptureTopWindow;
  THotKey* hotSilentCapture;
  // Update
  TCheckBox* chkCheckForOlUpdates;
  TButton* btnCheckNow;
  // Capturing
  TLabel* lblNamingNote;
  TGroupBox* gbFileName;
  TEdit* edtFilenameTemplate;
  TLabel* lblHelpURL;
  TLabel* lblHelpTitle;
  TEdit* edtNextNum;
  TUpDown* spnNextNum;
  TCheckBox* chkPadNumber;
  TEdit* edtNumberPadding;
  TUpDown* spnNumberPadding;
  TCheckBox* chkPlayPhotoSound;
  TCheckBox* chkFlashlight;
  TCheckBox* chkAddMouseCursor;
  TLabel* lblObjectsNote;
  TCheckBox* chkAddURL;
  TCheckBox* chkAddTitle;
  // Editing
  TCheckBox* chkFloatingToolbar;
  TCheckBox* chkRepositionToolbar;
  // Display
  TCheckBox* chkDisplayAnnotations;
  TCheckBox* chkDisplayNumbers;
  TCheckBox* chkDisplayCalloutLines;
  TCheckBox* chkDisplayShadows;
  TCheckBox* chkDisplayHintsNew;
  // Styles
  std::array<TComboBox*, 4> vStyleBoxes{};
  TComboBox* scbShapeStyle;
  TComboBox* scbDrawingStyle;
  TComboBox* scbPointerStyle;
  TComboBox* scbTextStyle;
  TCheckBox* chkRememberVisibility;
  TComboBox* cmbAnnotationPlacement;
  TComboBox* cmbNumberPlacement;
  // Saving
  TCheckBox* chkEmbedNativeInfo;
  // Annotation Control
  TComboBox* cmbAnnotationCtlFont;
  TEdit* edtAnnotationCtlFontSize;
  TUpDown* spnAnnotationCtlFontSize;
  TColorBox* clrAnnotationCtlSelectionColor;
  TEdit* edtFontName;
  TCheckBox* chkDefStylesCreated;
  // Hidden
  TCheckBox* chkLeftPanelVisible;
  TUpDown* spnLeftPanelWidth;
  TColorBox* clrPenColor;
  TUpDown* spnPenSize;
  TCheckBox* chkFirstPromotionIEIntegration;
  TCheckBox* chkHidePreviewLinks;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void buildControls();
  void FormCreate();
  void FormShow(TObject* sender);
  // Escape closes the dialog (cancel result); whether the key was Escape.
  bool FormKeyPress(QKeyEvent* event);
  void FormDestroy();
  bool bHooked = false;
};

// The options form of the running program; null while there is none.
OLX_EXPORT TVornikapOptions* _OptionsHolder;

// The small icon of the options and capture-options dialogs, chosen by the
// running program's path.
QIcon smallDialogIcon();
