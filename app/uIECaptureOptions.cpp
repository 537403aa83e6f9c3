/*
 * Builds the capture options dialog in code, ties its controls together and keeps their values in
 * a settings store. The constructor runs in a fixed order: it makes the controls, works out the
 * row for the size fields, then has FormCreate load the stored values and bring the dependent
 * controls in line with them. From then on the combo box and the check box drive what is visible
 * or enabled through their event handlers. Nothing is written while the dialog is open. The
 * destructor saves, and does so only if the modal result is mrOk.
 */
#include "app/uIECaptureOptions.h"

#include "base/uVornikapOptions.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <QKeyEvent>

#include <algorithm>

namespace {

template <class T> T* make(QWidget* parent, const QString& name, int left, int top, int width, int height) {
  auto* c = new T(parent);
  c->SetName(name);
  c->SetBounds(left, top, width, height);
  return c;
}

TLabel* label(QWidget* parent, const QString& name, const QString& caption, int left, int top) {
  auto* l = make<TLabel>(parent, name, left, top, 10, 13);
  l->SetCaption(caption);
  return l;
}

} // namespace

TIECaptureOptions::TIECaptureOptions(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("IECaptureOptions"));
  SetCaption(QStringLiteral("Capture options"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  resize(473, 257);

  chkPlaySound = make<TCheckBox>(this, QStringLiteral("chkPlaySound"), 16, 16, 300, 17);
  chkPlaySound->SetCaption(QStringLiteral("Play sound after capture"));
  chkPlaySound->setChecked(true);
  lblResizeMethod = label(this, QStringLiteral("lblResizeMethod"), QStringLiteral("Resize capture:"), 16, 51);
  cmbResizeMethod = make<TComboBox>(this, QStringLiteral("cmbResizeMethod"), 110, 48, 170, 21);
  cmbResizeMethod->SetStyle(csDropDownList);
  // The order of these items is a contract with cmbResizeMethodChange, which tests the index: 4 is
  // the custom percentage, 5 the width, 6 the height, 7 both. An item put in earlier would shift
  // those indexes and show the wrong fields.
  cmbResizeMethod->SetItems({QStringLiteral("do not resize"), QStringLiteral("10% of original size"),
                             QStringLiteral("25% of original size"), QStringLiteral("50% of original size"),
                             QStringLiteral("custom %..."), QStringLiteral("set Width to..."),
                             QStringLiteral("set Height to..."), QStringLiteral("set Width and Height to...")});
  cmbResizeMethod->SetItemIndex(0);
  // Lets larger fonts widen the box but never shrink it below its 170: a size hint of 210 gives
  // 210, one of 150 leaves 170.
  cmbResizeMethod->SetWidth(std::max(cmbResizeMethod->Width(), cmbResizeMethod->sizeHint().width()));
  // The handler touches the size fields, which are made further down, so the selection must not
  // change again until they exist.
  cmbResizeMethod->OnChange = [this](TObject* s) { cmbResizeMethodChange(s); };

  edtResizePercents = make<TEdit>(this, QStringLiteral("edtResizePercents"), 290, 48, 45, 21);
  spnResizePercents = make<TUpDown>(this, QStringLiteral("spnResizePercents"), 335, 48, 17, 21);
  lblResizePercents = label(this, QStringLiteral("lblResizePercents"), QStringLiteral("% of original width"), 358, 51);
  edtResizeWidth = make<TEdit>(this, QStringLiteral("edtResizeWidth"), 290, 80, 45, 21);
  spnResizeWidth = make<TUpDown>(this, QStringLiteral("spnResizeWidth"), 335, 80, 17, 21);
  lblResizeX = label(this, QStringLiteral("lblResizeX"), QStringLiteral("x"), 360, 83);
  edtResizeHeight = make<TEdit>(this, QStringLiteral("edtResizeHeight"), 375, 80, 45, 21);
  spnResizeHeight = make<TUpDown>(this, QStringLiteral("spnResizeHeight"), 420, 80, 17, 21);
  lblResizePixels = label(this, QStringLiteral("lblResizePixels"), QStringLiteral("pixels"), 358, 112);
  // Upper limit and starting value for each spin button and the edit box it belongs to. The lower
  // limit is 1 for all three, so neither a percentage nor a size can be stepped down to zero.
  const struct {
    TUpDown* spin;
    TEdit* edit;
    int max;
    int position;
  } fields[] = {{spnResizePercents, edtResizePercents, 100, 1},
                {spnResizeWidth, edtResizeWidth, 2048, 800},
                {spnResizeHeight, edtResizeHeight, 2048, 600}};
  // The range is set before the position, so that a start such as 800 is judged against 1 to 2048
  // and not against whatever limits the control begins with. The edit box is attached last, to a
  // spin button that already holds its final values.
  for (const auto& f : fields) {
    f.spin->SetMin(1);
    f.spin->SetMax(f.max);
    f.spin->SetPosition(f.position);
    f.spin->SetAssociate(f.edit);
  }

  gbUpdates = make<TGroupBox>(this, QStringLiteral("gbUpdates"), 16, 110, 441, 102);
  gbUpdates->SetCaption(QStringLiteral(" Updates "));
  chkPerformUpdateCheck = make<TCheckBox>(gbUpdates, QStringLiteral("chkPerformUpdateCheck"), 12, 22, 400, 17);
  chkPerformUpdateCheck->SetCaption(QStringLiteral("Perform checking for updates periodically"));
  chkPerformUpdateCheck->setChecked(true);
  chkPerformUpdateCheck->OnClick = [this](TObject* s) { updateUpdateControls(s); };
  // The question and its answers on rows of their own: side by side they
  // do not fit the group in larger fonts.
  lblUpdateAction = label(gbUpdates, QStringLiteral("lblUpdateAction"),
                          QStringLiteral("Action to be taken when update is available:"), 12, 48);
  cmbUpdateIEAddonAutomatically =
      make<TComboBox>(gbUpdates, QStringLiteral("cmbUpdateIEAddonAutomatically"), 30, 68, 160, 21);
  cmbUpdateIEAddonAutomatically->SetStyle(csDropDownList);
  cmbUpdateIEAddonAutomatically->SetItems({QStringLiteral("Prompt for update"), QStringLiteral("Download and install "),
                                           QStringLiteral("Do nothing (ignore)")});
  cmbUpdateIEAddonAutomatically->SetItemIndex(0);
  cmbUpdateIEAddonAutomatically->SetWidth(
      std::max(cmbUpdateIEAddonAutomatically->Width(), cmbUpdateIEAddonAutomatically->sizeHint().width()));
  cmbUpdateIEAddonAutomatically->OnChange = [this](TObject* s) { cmbResizeMethodChange(s); };

  btnOK = make<TButton>(this, QStringLiteral("btnOK"), 301, 222, 75, 25);
  btnOK->SetCaption(QStringLiteral("OK"));
  btnOK->SetDefault(true);
  // This result is what FormDestroy looks for before it saves.
  btnOK->SetModalResult(mrOk);
  btnCancel = make<TButton>(this, QStringLiteral("btnCancel"), 382, 222, 75, 25);
  btnCancel->SetCaption(QStringLiteral("Cancel"));
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);

  // The size fields share one row under the method, from its left edge: the
  // widest (width, "x", height, "pixels") does not fit beside it.
  nFieldLeft = cmbResizeMethod->Left();
  // With the combo box at its nominal size the row starts at 48 + 21 + 8 = 77 and the label at 110
  // + 45 + 17 + 6 = 178. The height is read back from the control, so a taller box pushes the row
  // down.
  nFieldTop = cmbResizeMethod->Top() + cmbResizeMethod->Height() + 8;
  nLabelLeft = nFieldLeft + edtResizePercents->Width() + spnResizePercents->Width() + 6;
  nLabelTop = nFieldTop + 3;
  // The percentage pair gets its final place here, since it always stands at the left edge of the
  // row. The width and height fields get only their top below; their left depends on the method
  // and is set in cmbResizeMethodChange.
  edtResizePercents->SetBounds(nFieldLeft, nFieldTop, edtResizePercents->Width(), edtResizePercents->Height());
  spnResizePercents->SetBounds(nFieldLeft + edtResizePercents->Width(), nFieldTop, spnResizePercents->Width(),
                               spnResizePercents->Height());
  lblResizePercents->SetLeft(nLabelLeft);
  for (TControl* c : std::initializer_list<TControl*>{edtResizeWidth, spnResizeWidth, edtResizeHeight, spnResizeHeight})
    c->SetTop(nFieldTop);
  for (TControl* c : std::initializer_list<TControl*>{lblResizePercents, lblResizeX, lblResizePixels})
    c->SetTop(nLabelTop);

  OnShow = [this](TObject* s) { FormShow(s); };
  // Must stay last: it loads into the controls and calls the handlers, which need every control
  // and the row positions above.
  FormCreate();
}

TIECaptureOptions::~TIECaptureOptions() {
  // An exception that left a destructor would end the process, so a failed save is reported here
  // instead.
  try {
    FormDestroy();
  } catch (...) {
    Application->HandleException();
  }
}

void TIECaptureOptions::FormCreate() {
  pRegistryOptions = std::make_unique<TRegistryOptions>(this, settingsRoot() + QStringLiteral("\\IE"));
  pRegistryOptions->load();
  // Both handlers are called directly, so the visible fields and the enabled state match the
  // loaded values even if loading raised no control event.
  cmbResizeMethodChange(nullptr);
  updateUpdateControls(nullptr);
}

void TIECaptureOptions::FormShow(TObject*) { setWindowIcon(smallDialogIcon()); }

void TIECaptureOptions::FormDestroy() {
  // The write happens at destruction, not when OK is pressed: a caller that wants the new values
  // from the store has to destroy the dialog first. The child controls still exist at this point,
  // because Qt deletes them only in the base class destructor.
  if (pRegistryOptions && ModalResult() == mrOk) pRegistryOptions->save();
  pRegistryOptions.reset();
}

void TIECaptureOptions::keyPressEvent(QKeyEvent* event) {
  // Only a bare Escape cancels. A modal dialog ends through its result, which also keeps
  // FormDestroy from saving; a modeless one is simply closed.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    if (Modal())
      SetModalResult(mrCancel);
    else
      Close();
    return;
  }
  TForm::keyPressEvent(event);
}

void TIECaptureOptions::cmbResizeMethodChange(TObject*) {
  const int method = cmbResizeMethod->ItemIndex();
  // Index 7 sets both width and height; indexes 0 to 3, and no selection at all, set none of the
  // three, so the whole row is hidden.
  const bool percent = method == 4, width = method == 5 || method == 7, height = method == 6 || method == 7;
  edtResizePercents->SetVisible(percent);
  spnResizePercents->SetVisible(percent);
  lblResizePercents->SetVisible(percent);
  edtResizeWidth->SetVisible(width);
  spnResizeWidth->SetVisible(width);
  edtResizeHeight->SetVisible(height);
  spnResizeHeight->SetVisible(height);
  lblResizeX->SetVisible(method == 7);
  lblResizePixels->SetVisible(width || height);
  const int fieldWidth = edtResizeWidth->Width();
  switch (method) {
  case 5:
    edtResizeWidth->SetLeft(nFieldLeft);
    spnResizeWidth->SetLeft(nFieldLeft + fieldWidth);
    lblResizePixels->SetLeft(nLabelLeft);
    break;
  case 6:
    edtResizeHeight->SetLeft(nFieldLeft);
    spnResizeHeight->SetLeft(nFieldLeft + fieldWidth);
    lblResizePixels->SetLeft(nLabelLeft);
    break;
  // Each position is read from the control placed just before, so the order matters. From a left
  // edge of 110 the width box ends at 155, its spin button at 172 and the "x" starts at 182; the
  // height box follows 10 after the "x", whatever its width in the current font.
  case 7: {
    edtResizeWidth->SetLeft(nFieldLeft);
    spnResizeWidth->SetLeft(nFieldLeft + fieldWidth);
    lblResizeX->SetLeft(spnResizeWidth->Left() + spnResizeWidth->Width() + 10);
    edtResizeHeight->SetLeft(lblResizeX->Left() + lblResizeX->Width() + 10);
    spnResizeHeight->SetLeft(edtResizeHeight->Left() + edtResizeHeight->Width());
    lblResizePixels->SetLeft(spnResizeHeight->Left() + spnResizeHeight->Width() + 10);
    break;
  }
  default:
    break;
  }
}

void TIECaptureOptions::updateUpdateControls(TObject*) {
  const bool on = chkPerformUpdateCheck->Checked();
  lblUpdateAction->SetEnabled(on);
  cmbUpdateIEAddonAutomatically->SetEnabled(on);
}
