// The settings of one output run over the selected captures: image type and
// JPEG quality, joining (arrangement, spacing, arrows, file name), zipping,
// and where the files go (one folder, with the ten most recent folders, or
// a place chosen file by file). Each output mode keeps its own settings
// section and shows its own layout; the dialog writes no image itself. The
// settings are stored only when the dialog is closed with Save, so a run
// that skipped the dialog (the Shift rule) never changes them.
#pragma once
#include "base/uFormOptions.h"
#include "platform/vcl/Forms.h"

#include <QStringList>
#include <cstdint>
#include <memory>

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;
class TRadioButton;
class TTrackBar;

// The dispatcher's output mode (uSaver.h names its values).
using TOutputMode = uint8_t;

namespace ol::output {
// The recent-folder list after `folder` was used: its row (exact text)
// moves or goes to the top unless it is blank after trimming (then it only
// leaves the list); at most ten rows remain. The folder is kept untrimmed.
QStringList withRecentFolder(const QStringList& rows, const QString& folder);
} // namespace ol::output

class TSaveWizardMini : public TForm {
  Q_OBJECT
public:
  TSaveWizardMini(QWidget* owner, TOutputMode mode);
  // Saves the recent folders and the controls when closed with Save.
  ~TSaveWizardMini() override;

  // The Shift rule, then the form's own modal run: 1 Save; 2 Cancel,
  // Escape, the close box or a cancelled archive prompt. A skipped dialog
  // answers 1 and keeps the modal result 0.
  int ShowModal();

  TOutputMode getMode() const { return nMode; }
  // Puts the folder box's text at the top of the recent folders, writes
  // them and every stored control, and flushes the settings file.
  void saveRecentFolders();
  void loadRecentFolders();
  void setSimpleMode(bool simple);
  // Zipping and joining as they apply: ticked, and not hidden by the simple layout.
  bool packs() const;
  bool joins() const;
  void setupClipboardLayout();
  void setupMailLayout();
  void checkAccessibility(TObject* sender = nullptr);

  void btnSaveClick(TObject* sender);
  void btnSelectFolderClick(TObject* sender);
  void lblModeClick(TObject* sender);

  std::unique_ptr<TRegistryOptions> pRegistryOptions;

  TRadioButton* radSaveIndividually;
  TRadioButton* radSaveToFolder;
  TComboBox* cmbFolderPath;
  TButton* btnSelectFolder;
  TCheckBox* chkOpenFolder;
  TGroupBox* GroupBox1;
  TComboBox* cmbImageType;
  TLabel* lblCompressionQ;
  TTrackBar* tbCompressionQ;
  TEdit* edtCompressionQ;
  TCheckBox* chkPack;
  TEdit* edtZIPName;
  TGroupBox* grpConcatenate;
  TCheckBox* chkConcatImages;
  TLabel* lblSaveToFile;
  TEdit* edtConcatFilename;
  TLabel* lblConcatWay;
  TComboBox* cmbConcatWay;
  TLabel* lblSpace;
  TTrackBar* tbSpacerWidth;
  TEdit* edtSpacerWidth;
  TCheckBox* chkDisplayPointers;
  TCheckBox* chkDontDisplay;
  TCheckBox* chkSimpleMode;
  TEdit* edtLastUsedFolder;
  TLabel* lblMode;
  TLabel* lblWarning;
  TButton* btnSave;
  TButton* btnCancel;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void buildControls();
  void FormCreate();
  void FormDestroy();
  // Places the controls for the current mode, layout and height.
  void arrange();

  const TOutputMode nMode;
  bool bClipboardLayout = false;
  bool bMailLayout = false;
};
