// The capture options of a browser host: whether and how a delivered
// capture is resized, whether the shutter sound plays, and two update
// settings of the add-in. Kept in the "\IE" section and written only when
// the dialog is closed with OK; every delivered capture also makes a hidden
// instance just to read the values.
#pragma once
#include "base/uFormOptions.h"
#include "platform/vcl/Forms.h"

#include <memory>

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;
class TUpDown;

class TIECaptureOptions : public TForm {
  Q_OBJECT
public:
  // Builds the form, lays the size fields out on the method's row and loads
  // the stored values.
  explicit TIECaptureOptions(QWidget* owner = nullptr);
  // Saves when the dialog was closed with OK; then releases the store.
  ~TIECaptureOptions() override;

  // Shows the size fields of the selected method in one row.
  void cmbResizeMethodChange(TObject* sender);
  // The update action is offered only while the periodic check is on.
  void updateUpdateControls(TObject* sender);

  std::unique_ptr<TRegistryOptions> pRegistryOptions;

  TCheckBox* chkPlaySound;
  TLabel* lblResizeMethod;
  TComboBox* cmbResizeMethod;
  TEdit* edtResizePercents;
  TUpDown* spnResizePercents;
  TLabel* lblResizePercents;
  TEdit* edtResizeWidth;
  TUpDown* spnResizeWidth;
  TLabel* lblResizeX;
  TEdit* edtResizeHeight;
  TUpDown* spnResizeHeight;
  TLabel* lblResizePixels;
  TGroupBox* gbUpdates;
  TCheckBox* chkPerformUpdateCheck;
  TLabel* lblUpdateAction;
  TComboBox* cmbUpdateIEAddonAutomatically;
  TButton* btnOK;
  TButton* btnCancel;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void FormCreate();
  void FormShow(TObject* sender);
  void FormDestroy();
  // The row's reference positions: the percentage box and its label.
  int nFieldLeft = 0;
  int nFieldTop = 0;
  int nLabelLeft = 0;
  int nLabelTop = 0;
};
