#include "output/uJPEGSettings.h"

#include "base/uVornikapOptions.h"
#include "output/uOutputDialogs.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <QKeyEvent>

TJPEGSettings::TJPEGSettings(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("JPEGSettings"));
  SetCaption(QStringLiteral("JPEG Settings"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  resize(389, 123);

  const QString hint = QStringLiteral("JPEG compression Quality (the Bigger value means the Better Quality)");
  lblCompressionQ = makeLabel(this, QStringLiteral("lblCompressionQ"), QStringLiteral("Set JPEG compression Quality:"),
                              8, 8);
  tbCompressionQ = makeControl<TTrackBar>(this, QStringLiteral("tbCompressionQ"), 8, 26, 300, 34);
  tbCompressionQ->SetHint(hint);
  edtCompressionQ = makeControl<TEdit>(this, QStringLiteral("edtCompressionQ"), 318, 32, 60, 21);
  edtCompressionQ->SetHint(hint);
  ol::output::setUpTrackBar(tbCompressionQ, edtCompressionQ, 1, 100, 80, true);

  chkDontDisplay = makeControl<TCheckBox>(this, QStringLiteral("chkDontDisplay"), 8, 68, 370, 17);
  chkDontDisplay->SetCaption(QStringLiteral("Display this dialog only when Shift is pressed"));

  auto [ok, cancel] = makeOkCancelButtons(this, QStringLiteral("Button2"), 222, 92);
  Button2 = ok;
  Button1 = cancel;
  Button1->SetName(QStringLiteral("Button1"));

  OnShow = [this](TObject*) { setWindowIcon(smallDialogIcon()); };
  FormCreate();
}

TJPEGSettings::~TJPEGSettings() {
  try {
    FormDestroy();
  } catch (...) {
    Application->HandleException();
  }
}

void TJPEGSettings::FormCreate() {
  pRegistryOptions = std::make_unique<TRegistryOptions>(this, settingsRoot() + QStringLiteral("\\JPEGSettings"));
  // The stored text moves the trackbar through the box's change handler.
  pRegistryOptions->load();
}

void TJPEGSettings::FormDestroy() {
  if (pRegistryOptions && ModalResult() == mrOk) pRegistryOptions->save();
  pRegistryOptions.reset();
}

int TJPEGSettings::ShowModal() {
  if (ol::output::skipsDialog(chkDontDisplay)) return mrOk;
  return TForm::ShowModal();
}

void TJPEGSettings::keyPressEvent(QKeyEvent* event) {
  if (!ol::output::cancelOnEscape(this, event)) TForm::keyPressEvent(event);
}
