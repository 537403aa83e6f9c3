// The editor window's tips bar: the host's table from its first row, the
// wrap after the last, the link kinds, the bar switched off and on again,
// the close button, and the links' pages. Also the image settings dialog as
// the window runs it for a picture about to be added.
#include "tests/editor/PageFixture.h"

#include "editor/uImageSettingsForm.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/SoundRecorder.h"
#include "tests/support/Shots.h"

#include <QTest>

namespace ol::test {
namespace {

// Drives the tips bar through one option check box, which showHints sets and the close button
// clears, and through the row index TMainEditor keeps statically. That index is shared by all
// editor windows, so it carries over from test to test unless it is reset.
class TipsBarTest : public PageTest {
protected:
  TipsBarTest() {
    // The box must exist under this exact name before showHints or hintsOption runs, because both
    // look it up by name and use the result unchecked.
    auto* box = new TCheckBox(&options);
    box->SetName(QStringLiteral("chkDisplayHintsNew"));
    // One step before the first row: the next advance makes the index 0, which is row 1.
    TMainEditor::hintIndex() = -1;
  }
  // Changing the box alone does not touch the window; updateSidePanels is what applies the option
  // to the bar and its timer.
  void showHints(bool on) {
    static_cast<TCheckBox*>(TRegistryOptions::findControl(QStringLiteral("chkDisplayHintsNew"), &options))
        ->SetChecked(on);
    editor.updateSidePanels();
  }
  // The window on the screen, its bar taking real clicks.
  bool shownEditor() {
    editor.show();
    return QTest::qWaitForWindowExposed(&editor);
  }
  // Reads the option itself, not the bar, so a test can tell a changed setting from a panel that
  // was merely hidden.
  bool hintsOption() {
    return static_cast<TCheckBox*>(TRegistryOptions::findControl(QStringLiteral("chkDisplayHintsNew"), &options))
        ->Checked();
  }
};

TEST_F(TipsBarTest, TheFirstTipIsRowOneAndTheRowsWrapAfterSeventeen) {
  showHints(true);
  // isHidden rather than isVisible, since the editor has not been shown yet and a child of an
  // unshown window never counts as visible.
  ASSERT_FALSE(editor.pnlHints->isHidden());
  EXPECT_EQ(editor.Label2->Caption(), QStringLiteral("Hint:"));
  EXPECT_EQ(editor.lblHint->Caption(), QStringLiteral("Find yourself confused by Ordelune? Make sure you've seen the demo."));
  EXPECT_EQ(editor.lblAction->Tag, 7);
  EXPECT_FALSE(editor.lblAction->isHidden());
  EXPECT_EQ(editor.lblAction->Caption(), QStringLiteral("View demo..."));
  EXPECT_EQ(editor.lblAction->Left(), editor.lblHint->Left() + editor.lblHint->Width() + 30);
  EXPECT_TRUE(editor.tmrHints->Enabled());
  editor.pnlHints->resize(760, 27);
  saveShot(editor.pnlHints, QStringLiteral("tips-bar"));

  editor.showNextHint();
  EXPECT_TRUE(editor.lblHint->Caption().contains(QStringLiteral("loseless")));
  EXPECT_EQ(editor.lblAction->Tag, 0);
  EXPECT_TRUE(editor.lblAction->isHidden()) << "kind 0 shows no link";
  // The index runs one behind the row number: 0 after showHints, 1 after the call above, 7 after
  // these six (row 8), and 16 after nine more (row 17, the last).
  for (int i = 0; i < 6; ++i)
    editor.showNextHint();
  EXPECT_EQ(editor.lblAction->Tag, 4); // row 8
  EXPECT_EQ(editor.lblAction->Caption(), QStringLiteral("Report now..."));
  for (int i = 0; i < 9; ++i)
    editor.showNextHint();
  EXPECT_TRUE(editor.lblHint->Caption().startsWith(QStringLiteral("Hold Shift"))); // row 17
  // A click on the bar shows the next tip: the first again.
  ASSERT_TRUE(shownEditor());
  // One step from index 16 has to wrap to 0, so this checks the click handler and the table's
  // length together.
  QTest::mouseClick(editor.pnlHints, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(editor.lblHint->Caption(), QStringLiteral("Find yourself confused by Ordelune? Make sure you've seen the demo."));
  EXPECT_EQ(TMainEditor::hintIndex(), 0);
}

TEST_F(TipsBarTest, BrowserHostsTakeTheirTableAndKindNineKeepsTheLastLinksCaption) {
  // The host is chosen before the bar is switched on, because switching it on already shows a row
  // from the host's table.
  selectSettingsFile(hmFirefox);
  showHints(true);
  EXPECT_TRUE(editor.lblHint->Caption().contains(QStringLiteral("Vornikap")));
  TMainEditor::hintIndex() = 6; // the next is row 8: "Submit now..."
  editor.showNextHint();
  EXPECT_EQ(editor.lblAction->Caption(), QStringLiteral("Submit now..."));
  for (int i = 0; i < 9; ++i)
    editor.showNextHint();
  EXPECT_EQ(editor.lblHint->Caption(), QStringLiteral("Need browser-independent screen capture tool? Try Ordelune"));
  // Row 17 here has kind 9, which shows the link without giving it a text of its own, so the
  // caption expected below is left over from an earlier row.
  EXPECT_EQ(editor.lblAction->Tag, 9);
  EXPECT_FALSE(editor.lblAction->isHidden());
  EXPECT_EQ(editor.lblAction->Caption(), QStringLiteral("Submit now..."));
  // The chosen host is state outside the window, so it is put back for the tests that follow.
  selectSettingsFile(hmStandalone);
}

TEST_F(TipsBarTest, OffNothingAdvancesAndSwitchedBackOnTheNextTipShowsAtOnce) {
  showHints(true);
  editor.showNextHint(); // row 2
  showHints(false);
  EXPECT_TRUE(editor.pnlHints->isHidden());
  EXPECT_FALSE(editor.tmrHints->Enabled());
  // With the bar off, neither a direct call nor a timer tick may move the index: it stays at 1,
  // and switching on again moves it to 2, row 3.
  editor.showNextHint();
  editor.tmrHintsTimer(editor.tmrHints);
  EXPECT_EQ(TMainEditor::hintIndex(), 1);
  showHints(true);
  EXPECT_EQ(TMainEditor::hintIndex(), 2);
  EXPECT_EQ(editor.lblHint->Caption(), QStringLiteral("Hold CTRL while dragging a shape to create a copy."));
  // Settings applied again with the bar on show no further tip.
  editor.updateSidePanels();
  EXPECT_EQ(TMainEditor::hintIndex(), 2);
  // The timer's tick shows the next tip only while the window is visible.
  editor.tmrHintsTimer(editor.tmrHints);
  EXPECT_EQ(TMainEditor::hintIndex(), 2);
}

TEST_F(TipsBarTest, TheCloseButtonSwitchesTheTipsOffInTheOptions) {
  showHints(true);
  ASSERT_TRUE(hintsOption());
  ASSERT_TRUE(shownEditor());
  ASSERT_TRUE(editor.btnCloseHint->isVisible());
  // A real click, so the whole path is covered: the button clears the option's box, and the bar
  // and timer follow without a call to updateSidePanels from here.
  QTest::mouseClick(editor.btnCloseHint, Qt::LeftButton);
  EXPECT_FALSE(hintsOption());
  EXPECT_TRUE(editor.pnlHints->isHidden());
  EXPECT_FALSE(editor.tmrHints->Enabled());
}

TEST_F(TipsBarTest, ALinkClicksAndOpensItsPageOnTheMakersSite) {
  // Set up before the click so that the click's sound is recorded.
  SoundRecorder sounds;
  showHints(true);
  ASSERT_TRUE(shownEditor());
  ASSERT_TRUE(editor.lblAction->isVisible());
  QTest::mouseClick(editor.lblAction, Qt::LeftButton);
  // Exactly one sound, asserted fatally because the next line indexes the list.
  ASSERT_EQ(sounds.played.size(), 1);
  EXPECT_TRUE(sounds.played[0].endsWith(QStringLiteral("CLICK_SOUND.wav")));
  EXPECT_EQ(TMainEditor::hintLinkPath(4), QStringLiteral("/sup/frm13.htm"));
  EXPECT_EQ(TMainEditor::hintLinkPath(5), QStringLiteral("/sup/frm14.htm"));
  EXPECT_EQ(TMainEditor::hintLinkPath(8), QStringLiteral("/vornikap/donate.php"));
  // Kind 0 has no link, so its path is empty.
  EXPECT_EQ(TMainEditor::hintLinkPath(0), QString());
  EXPECT_EQ(TMainEditor::hintLinkPath(7), QStringLiteral("/demo.php"));
  // The same kind leads to another page under another host: the path depends on the selected
  // settings file as well as on the kind.
  selectSettingsFile(hmFirefox);
  EXPECT_EQ(TMainEditor::hintLinkPath(7), QStringLiteral("/vornikap/demo.php"));
  selectSettingsFile(hmStandalone);
}

TEST_F(TipsBarTest, TheImageSettingsDialogKeysOutTheChosenColourOrGivesTheBitmapBackOnCancel) {
  auto bitmap = patternBitmap(40, 30);
  // Read before the dialog runs, because keying out overwrites this very pixel with 0. The mask
  // drops the alpha byte and leaves the colour alone.
  const QRgb key = bitmap->Image().pixel(5, 7) & 0xFFFFFF;
  // The handler plays the user while the dialog is modal, and the value it returns is the dialog's
  // result.
  ui().onModal(QStringLiteral("TImageSettingsForm"), [](QWidget* form) {
    auto* dialog = static_cast<TImageSettingsForm*>(form);
    EXPECT_EQ(dialog->Caption(), QStringLiteral("Paste Image"));
    EXPECT_FALSE(dialog->isTransparent());
    return int(mrCancel);
  });
  EXPECT_FALSE(editor.showImageSettings(bitmap.get(), 0xFF000000u, QStringLiteral("Paste Image")));
  EXPECT_FALSE(bitmap->Transparent());

  ui().onModal(QStringLiteral("TImageSettingsForm"), [](QWidget* form) {
    auto* dialog = static_cast<TImageSettingsForm*>(form);
    EXPECT_TRUE(dialog->isTransparent()) << "a colour came with the picture";
    // The user picks the pixel (5, 7) in the preview.
    const int x = 5 * dialog->imgPreview->Width() / 40 + 1, y = 7 * dialog->imgPreview->Height() / 30 + 1;
    dialog->imgPreviewMouseDown(dialog->imgPreview, mbLeft, 0, x, y);
    return int(mrOk);
  });
  ASSERT_TRUE(editor.showImageSettings(bitmap.get(), 0x0000FF, QString()));
  // Reads the row as 32-bit pixels with alpha in the top byte.
  const auto* row = reinterpret_cast<const uint32_t*>(bitmap->Image().constScanLine(7));
  EXPECT_EQ(row[5], 0u) << "the key colour became transparent";
  // The neighbour keeps full alpha, so the keying is limited to the chosen colour.
  EXPECT_EQ(row[6] >> 24, 0xFFu);
  // The colour picked in the preview replaces the 0x0000FF passed in. The conversion is needed
  // because QRgb holds red in the high colour byte and a VCL colour holds it in the low one.
  EXPECT_EQ(bitmap->TransparentColor(), ol::vcl::qRgbToColor(key));
}

} // namespace
} // namespace ol::test
