// The capture hint: one setting per mode, what OK, the box and closing it
// store, the texts of each mode, and how it looks.
#include "base/uFormOptions.h"
#include "editor/uCaptureHint.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/ScriptedUi.h"

#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// Tests that drive the capture hint form through scripted modal answers and then read the settings
// file to see what was stored. Each test starts with both keys deleted; it picks a mode with
// setMode, and where the hint should open, expectHint has to be queued before ShowModal runs.
// ShowModal is expected to return 1 whether the hint was accepted, closed or skipped, so the
// outcomes are told apart by the stored value and the recorded UI calls.
const QString kWindowsKey = QStringLiteral("chkShowWndCapturingHint");
const QString kAreaKey = QStringLiteral("chkShowRegionCapturingHint");

class CaptureHint : public ::testing::Test {
protected:
  // An absent key lets the hint appear, so a value left by an earlier test could suppress it and
  // change the result.
  void SetUp() override {
    selectSettingsFile(hmStandalone);
    TRegistryBased section(settingsRoot());
    for (const QString& key : {kWindowsKey, kAreaKey})
      section.pIniFile->DeleteKey(settingsRoot(), key);
  }
  // The value on disk, "" when absent.
  QString stored(const QString& key) {
    // A new reader is opened on every call, so the check sees what reached the file and not a
    // value held in memory.
    TMemIniFile file(getSettingsFileName());
    return file.ReadString(settingsRoot(), key, QString());
  }
  // The next hint is closed with `answer`, its box ticked first when asked.
  void expectHint(const QString& caption, int answer, bool tick) {
    // The lambda copies its arguments because it runs later, inside ShowModal, after expectHint
    // has returned.
    ui().onModal(QStringLiteral("TCaptureHint"), [=](QWidget* form) {
      auto* hint = static_cast<TCaptureHint*>(form);
      EXPECT_EQ(hint->Caption(), caption);
      hint->chkDontShowAgain->SetChecked(tick);
      return answer;
    });
  }
};

} // namespace

TEST_F(CaptureHint, TickingTheBoxStoresZeroForItsModeAloneAndItsHintStaysAway) {
  expectHint(QStringLiteral("Capture selected windows"), mrOk, true);
  TCaptureHint windows;
  windows.setMode(0);
  EXPECT_EQ(windows.ShowModal(), 1);
  EXPECT_EQ(stored(kWindowsKey), QStringLiteral("0"));
  EXPECT_EQ(stored(kAreaKey), QString());

  // No answer is queued for this second form: the stored 0 must keep it from opening, so the call
  // count may not grow.
  const size_t before = ui().calls().size();
  TCaptureHint again;
  again.setMode(0);
  EXPECT_EQ(again.ShowModal(), 1);
  EXPECT_EQ(ui().calls().size(), before) << "no hint shown";

  expectHint(QStringLiteral("Capture selected area"), mrOk, false);
  TCaptureHint area;
  area.setMode(1);
  EXPECT_EQ(area.ShowModal(), 1);
  EXPECT_EQ(stored(kAreaKey), QStringLiteral("1"));
}

TEST_F(CaptureHint, OkWithoutTheBoxStoresOneAndClosingStoresNothing) {
  // The box is ticked but the form is cancelled, which shows that a tick counts only together with
  // OK.
  expectHint(QStringLiteral("Capture selected area"), mrCancel, true);
  TCaptureHint closed;
  closed.setMode(1);
  EXPECT_EQ(closed.ShowModal(), 1);
  EXPECT_EQ(stored(kAreaKey), QString());

  expectHint(QStringLiteral("Capture selected area"), mrOk, false);
  TCaptureHint ok;
  ok.setMode(1);
  EXPECT_EQ(ok.ShowModal(), 1);
  EXPECT_EQ(stored(kAreaKey), QStringLiteral("1"));
}

TEST_F(CaptureHint, AnyStoredValueButOneSuppressesTheHint) {
  // With 7 stored the hint stays away, just as with 0; only 1 or an absent key lets it open.
  TRegistryBased(settingsRoot()).writeInteger(kWindowsKey, 7);
  TCaptureHint hint;
  hint.setMode(0);
  EXPECT_EQ(hint.ShowModal(), 1);
  EXPECT_TRUE(ui().calls().empty());
}

TEST_F(CaptureHint, EachModeHasItsPictureCaptionAndTextAndOtherModesOnlyStoreTheValue) {
  TCaptureHint hint;
  hint.setMode(1);
  EXPECT_EQ(hint.Caption(), QStringLiteral("Capture selected area"));
  EXPECT_EQ(hint.lblCapturing->Caption(),
            QStringLiteral("Highlight the area you want to capture and press \"Capture\" button.\n"
                           "Use Shift and Alt keys to create a complex selection."));
  EXPECT_TRUE(hint.imgCapturingArea->Visible());
  EXPECT_FALSE(hint.imgCapturingWindows->Visible());

  // Mode 1 was set first on purpose: 7 changes what mode() returns, while the caption and picture
  // of mode 1 remain.
  hint.setMode(7);
  EXPECT_EQ(hint.mode(), 7);
  EXPECT_EQ(hint.Caption(), QStringLiteral("Capture selected area"));
  EXPECT_TRUE(hint.imgCapturingArea->Visible());

  TCaptureHint windows;
  windows.setMode(0);
  EXPECT_EQ(windows.Caption(), QStringLiteral("Capture selected windows"));
  EXPECT_EQ(windows.lblCapturing->Caption(),
            QStringLiteral("Highlight the windows you want to capture by clicking them and press \"Capture\" button."));
  EXPECT_TRUE(windows.imgCapturingWindows->Visible());
  EXPECT_EQ(windows.chkDontShowAgain->Hint(), QStringLiteral("Use options to change it afterwards"));
}

TEST_F(CaptureHint, BothModesShowIn450By310) {
  for (uint8_t mode : {0, 1}) {
    TCaptureHint hint;
    hint.setMode(mode);
    // Shown without a modal loop, so the size can be read while the form is visible and no
    // scripted answer is needed.
    hint.show();
    EXPECT_EQ(hint.size(), QSize(450, 310));
    hint.hide();
  }
}
