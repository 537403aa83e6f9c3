// The capture options of a browser host: stored in the "\IE" section only
// when closed with OK, the update action offered only with the periodic
// check, and the size fields of each resize method in one row.
#include "app/uIECaptureOptions.h"
#include "app/uProgram.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"
#include "tests/app/FakeHost.h"
#include "tests/support/ScriptedUi.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {
// Each test builds on CoreTest and reads settings back through stored(), so that what a dialog
// wrote is checked apart from the dialog's own controls.
class CaptureOptions : public CoreTest {
protected:
  QString stored(const char* key) {
    return storedValue(settingsRoot() + QStringLiteral("\\IE"), QString::fromLatin1(key));
  }
};
} // namespace

// The dialog is built but not run. The eight entries counted here are the methods 0 to 7 that the
// row test walks through.
TEST_F(CaptureOptions, WithNothingStoredTheDialogShowsItsDesignStates) {
  TIECaptureOptions dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Capture options"));
  EXPECT_EQ(dialog.size(), QSize(473, 257));
  EXPECT_TRUE(dialog.chkPlaySound->Checked());
  EXPECT_EQ(dialog.cmbResizeMethod->ItemIndex(), 0);
  EXPECT_EQ(dialog.cmbResizeMethod->ItemCount(), 8);
  EXPECT_EQ(TRegistryOptions::getControlValue(dialog.spnResizePercents), 1);
  EXPECT_EQ(TRegistryOptions::getControlValue(dialog.spnResizeWidth), 800);
  EXPECT_EQ(TRegistryOptions::getControlValue(dialog.spnResizeHeight), 600);
  EXPECT_EQ(dialog.spnResizePercents->Max(), 100);
  EXPECT_EQ(dialog.spnResizeWidth->Max(), 2048);
  EXPECT_EQ(dialog.spnResizeHeight->Min(), 1);
  EXPECT_TRUE(dialog.chkPerformUpdateCheck->Checked());
  EXPECT_EQ(dialog.cmbUpdateIEAddonAutomatically->ItemIndex(), 0);
  EXPECT_TRUE(dialog.cmbUpdateIEAddonAutomatically->Enabled());
}

// The discarding passes must come before the OK pass: they expect no stored value at all, and OK
// leaves one behind.
TEST_F(CaptureOptions, ValuesAreStoredOnlyWhenTheDialogIsClosedWithOK) {
  FakeHost host;
  ASSERT_TRUE(host.init());
  host.setHost();
  // Cancel, Escape and the close box discard the change.
  for (const char* how : {"cancel", "escape", "close"}) {
    SCOPED_TRACE(how);
    // The handler is set before the command that opens the dialog, and again for each pass. For
    // "close" it presses nothing, so only the returned mrCancel ends the dialog.
    ui().onModal(QStringLiteral("TIECaptureOptions"), [how](QWidget* w) {
      auto* d = static_cast<TIECaptureOptions*>(w);
      d->cmbResizeMethod->SetItemIndex(7);
      // Setting the index from code does not raise OnChange in the VCL, so the handler is called
      // by hand to act as a user's choice would.
      d->cmbResizeMethod->OnChange(d->cmbResizeMethod);
      // Wrapping the pointer in a QByteArray compares the text; a bare == would compare addresses.
      if (QByteArray(how) == "cancel")
        d->btnCancel->Click();
      else if (QByteArray(how) == "escape") {
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(d, &escape);
      }
      return mrCancel;
    });
    EXPECT_TRUE(host.command(QStringLiteral("ieCaptureOptions")));
    EXPECT_EQ(stored("cmbResizeMethod"), QStringLiteral("<none>"));
  }
  ui().onModal(QStringLiteral("TIECaptureOptions"), [](QWidget* w) {
    auto* d = static_cast<TIECaptureOptions*>(w);
    d->cmbResizeMethod->SetItemIndex(7);
    d->spnResizeWidth->SetPosition(1024);
    d->chkPlaySound->SetChecked(false);
    d->btnOK->Click();
    return mrOk;
  });
  EXPECT_TRUE(host.command(QStringLiteral("ieCaptureOptions")));
  EXPECT_EQ(stored("cmbResizeMethod"), QStringLiteral("7"));
  EXPECT_EQ(stored("spnResizeWidth"), QStringLiteral("1024"));
  EXPECT_EQ(stored("chkPlaySound"), QStringLiteral("0"));
  // This box was not touched, yet its value is stored too: OK writes unchanged controls as well as
  // changed ones.
  EXPECT_EQ(stored("chkPerformUpdateCheck"), QStringLiteral("1"));

  // The next dialog shows them.
  TIECaptureOptions again(nullptr);
  EXPECT_EQ(again.cmbResizeMethod->ItemIndex(), 7);
  EXPECT_EQ(TRegistryOptions::getControlValue(again.spnResizeWidth), 1024);
  EXPECT_FALSE(again.chkPlaySound->Checked());
}

TEST_F(CaptureOptions, TheUpdateActionIsOfferedOnlyWithThePeriodicCheck) {
  TIECaptureOptions dialog(nullptr);
  // Unlike the combo box, no handler is called by hand here; SetChecked alone has to update the
  // action list and its label, in both directions.
  dialog.chkPerformUpdateCheck->SetChecked(false);
  EXPECT_FALSE(dialog.cmbUpdateIEAddonAutomatically->Enabled());
  EXPECT_FALSE(dialog.lblUpdateAction->Enabled());
  dialog.chkPerformUpdateCheck->SetChecked(true);
  EXPECT_TRUE(dialog.cmbUpdateIEAddonAutomatically->Enabled());
  EXPECT_TRUE(dialog.lblUpdateAction->Enabled());
}

TEST_F(CaptureOptions, EachMethodShowsItsFieldsInOneRow) {
  TIECaptureOptions d(nullptr);
  // The places of the percent field and its label are the reference for the whole row. They are
  // read before the first OnChange, because that handler moves controls.
  const int fieldLeft = d.edtResizePercents->Left(), labelLeft = d.lblResizePercents->Left();
  const int row = d.edtResizePercents->Top();
  struct Case {
    int method;
    bool percent, width, x, height, pixels;
  };
  // Methods 0 to 3 need no size, 4 takes a percentage, 5 a width, 6 a height, and 7 both with the
  // "x" between them.
  const Case cases[] = {{0, false, false, false, false, false}, {1, false, false, false, false, false},
                        {2, false, false, false, false, false}, {3, false, false, false, false, false},
                        {4, true, false, false, false, false},  {5, false, true, false, false, true},
                        {6, false, false, false, true, true},   {7, false, true, true, true, true}};
  // One dialog serves all cases, so each pass also proves that the fields of the method before are
  // hidden again: going from 4 to 5 must remove the percent field.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    d.cmbResizeMethod->SetItemIndex(c.method);
    d.cmbResizeMethod->OnChange(d.cmbResizeMethod);
    // The dialog is never shown, so isVisible() would be false for every control. isHidden() tells
    // whether the control itself was hidden.
    EXPECT_EQ(!d.edtResizePercents->isHidden(), c.percent);
    EXPECT_EQ(!d.lblResizePercents->isHidden(), c.percent);
    EXPECT_EQ(!d.edtResizeWidth->isHidden(), c.width);
    EXPECT_EQ(!d.spnResizeWidth->isHidden(), c.width);
    EXPECT_EQ(!d.lblResizeX->isHidden(), c.x);
    EXPECT_EQ(!d.edtResizeHeight->isHidden(), c.height);
    EXPECT_EQ(!d.lblResizePixels->isHidden(), c.pixels);
    // The row is checked for hidden fields too, whichever method is chosen.
    for (TControl* field :
         std::initializer_list<TControl*>{d.edtResizeWidth, d.spnResizeWidth, d.edtResizeHeight, d.spnResizeHeight})
      EXPECT_EQ(field->Top(), row);
    EXPECT_EQ(d.lblResizePixels->Top(), d.lblResizePercents->Top());
    if (c.method == 5) {
      EXPECT_EQ(d.edtResizeWidth->Left(), fieldLeft);
      EXPECT_EQ(d.lblResizePixels->Left(), labelLeft);
    }
    // A height alone starts where the percent field stood, with its spinner touching its right
    // edge. Method 7 must then move both to the right.
    if (c.method == 6) {
      EXPECT_EQ(d.edtResizeHeight->Left(), fieldLeft);
      EXPECT_EQ(d.spnResizeHeight->Left(), fieldLeft + d.edtResizeHeight->Width());
      EXPECT_EQ(d.lblResizePixels->Left(), labelLeft);
    }
    if (c.method == 7) {
      EXPECT_EQ(d.edtResizeWidth->Left(), fieldLeft);
      // Each place follows from the control to its left, with 10 between groups and none between a
      // field and its spinner. A width spinner at 100 that is 16 wide would put the "x" at 126.
      EXPECT_EQ(d.lblResizeX->Left(), d.spnResizeWidth->Left() + d.spnResizeWidth->Width() + 10);
      EXPECT_EQ(d.edtResizeHeight->Left(), d.lblResizeX->Left() + d.lblResizeX->Width() + 10);
      EXPECT_EQ(d.spnResizeHeight->Left(), d.edtResizeHeight->Left() + d.edtResizeHeight->Width());
      EXPECT_EQ(d.lblResizePixels->Left(), d.spnResizeHeight->Left() + d.spnResizeHeight->Width() + 10);
    }
  }
}
