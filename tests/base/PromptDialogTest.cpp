// The prompt dialog: buttons and results per flag field, remembered answers
// (asked once, then answered from the option), the options form's combo box
// kept in step, and the layout rules.
#include "base/uPromptDialog.h"

#include "base/uFormOptions.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/base/ModuleFolder.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// Gives the prompt tests a settings file of their own in a temporary folder, so a remembered
// answer can't leak from one test into the next. The helpers store and read options, script the
// next dialog and count how many were shown.
class PromptDialog : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(module.ok());
    // The module member is built before SetUp runs, so the settings file is chosen in the new
    // folder.
    selectSettingsFile(hmStandalone);
  }
  void TearDown() override { selectSettingsFile(hmStandalone); }

  // The store lives just for this call and is gone before the prompt looks up the option.
  void remember(const QString& key, const QString& value) {
    TRegistryOptions store(nullptr, settingsRoot());
    store.writeString(key, value);
  }
  QString remembered(const QString& key) {
    TRegistryOptions store(nullptr, settingsRoot());
    // The marker separates an option that was never written from one that holds 0 or an empty
    // text.
    return store.readString(key, QStringLiteral("<none>"));
  }
  // The next prompt: the handler sees the dialog, ticks the box when asked
  // and presses the button with that caption.
  void answer(const QString& button, bool tick, std::function<void(TPromptDialog*)> inspect = {}) {
    // The handler runs after this function has returned, so it keeps copies of the arguments. What
    // the inspecting function itself refers to must still be alive when the dialog comes up.
    ui().onModal(QStringLiteral("TPromptDialog"), [=](QWidget* w) {
      auto* d = qobject_cast<TPromptDialog*>(w);
      if (!d) return -1;
      if (inspect) inspect(d);
      // The box is ticked before the click, because the click ends the dialog. A caption that
      // matches no visible button presses nothing, and the inspecting function must then do it.
      if (tick) d->cbDontShowAgain->SetChecked(true);
      for (TButton* b : d->visibleButtons())
        if (b->Caption() == button) QTest::mouseClick(b, Qt::LeftButton);
      return d->ModalResult();
    });
  }
  int prompts() const {
    int n = 0;
    // Counts modal dialogs among the recorded calls; the comparison adds 1 or 0.
    for (const auto& c : ui().calls()) n += c.kind == UiCall::Modal;
    return n;
  }

  ModuleFolder module;
};

} // namespace

TEST_F(PromptDialog, EachButtonFieldShowsItsButtonsAndResults) {
  struct Case {
    unsigned flags;
    QStringList captions;
    std::vector<int> results;
    int cancelIndex; // the button Escape presses, -1 none
  };
  // The low four bits choose the buttons, and the results are the Win32 codes from 1 for OK to 7
  // for No. Values without a set of their own, such as 0x6 and 0xF, fall back to a single OK.
  // Escape works just where there is a Cancel button.
  const Case cases[] = {
      {0x0, {"OK"}, {1}, -1},
      {0x1, {"OK", "Cancel"}, {1, 2}, 1},
      {0x2, {"Abort", "Retry", "Ignore"}, {3, 4, 5}, -1},
      {0x3, {"Yes", "No", "Cancel"}, {6, 7, 2}, 2},
      {0x4, {"Yes", "No"}, {6, 7}, -1},
      {0x5, {"Retry", "Cancel"}, {4, 2}, 1},
      {0x6, {"OK"}, {1}, -1},
      {0xF, {"OK"}, {1}, -1},
  };
  for (const Case& c : cases) {
    // The dialog is shown once per button: flags 0x3 bring it up three times, with the results 6,
    // 7 and 2.
    for (size_t pick = 0; pick < c.results.size(); ++pick) {
      answer(c.captions[static_cast<int>(pick)], false, [&](TPromptDialog* d) {
        const auto buttons = d->visibleButtons();
        ASSERT_EQ(buttons.size(), c.results.size()) << c.flags;
        for (size_t i = 0; i < buttons.size(); ++i) {
          EXPECT_EQ(buttons[i]->Caption(), c.captions[static_cast<int>(i)]);
          EXPECT_EQ(buttons[i]->Cancel(), static_cast<int>(i) == c.cancelIndex) << c.flags;
        }
      });
      EXPECT_EQ(showPromptDialog(QStringLiteral("Caption"), QStringLiteral("Text"), c.flags, QString()),
                c.results[pick])
          << "flags " << c.flags << " button " << pick;
    }
  }
}

TEST_F(PromptDialog, IconDefaultButtonStayOnTopAndTexts) {
  struct Case {
    unsigned flags;
    bool icon;
    int defaultButton;
    bool onTop;
  };
  // The second hex digit picks the icon and the third the default button, so 0x232 has an icon and
  // the third button as default. 0x50 names no known icon yet still stays on top, while 0x1001,
  // with 0 in that digit, does neither. In 0x140 the default falls on a button that an OK box
  // doesn't show.
  const Case cases[] = {
      {0x24, true, 0, true},      {0x13, true, 0, true},       {0x140, true, 1, true},
      {0x232, true, 2, true},     {0x1001, false, 0, false},   {0x50, false, 0, true},
  };
  for (const Case& c : cases) {
    // No button has this caption, so the helper clicks nothing. The inspecting function presses
    // the first button itself, which works for any button set.
    answer(QStringLiteral("none"), false, [&](TPromptDialog* d) {
      EXPECT_EQ(d->Caption(), QStringLiteral("Question"));
      EXPECT_EQ(d->mmText->Caption(), QStringLiteral("Line one\r\nline two"));
      const QImage icon = d->imgIcon->Image();
      ASSERT_EQ(icon.size(), QSize(32, 32));
      // The image is 32 by 32 pixels even without an icon, so the test looks for a pixel that
      // isn't fully transparent and stops at the first.
      bool drawn = false;
      for (int y = 0; y < 32 && !drawn; ++y)
        for (int x = 0; x < 32 && !drawn; ++x) drawn = qAlpha(icon.pixel(x, y)) != 0;
      EXPECT_EQ(drawn, c.icon) << c.flags;
      TButton* buttons[] = {d->btn1, d->btn2, d->btn3};
      for (int i = 0; i < 3; ++i) EXPECT_EQ(buttons[i]->Default(), i == c.defaultButton) << c.flags;
      EXPECT_EQ(d->FormStyle() == fsStayOnTop, c.onTop) << c.flags;
      EXPECT_EQ(d->cbDontShowAgain->Hint(), QStringLiteral("Use options to change it afterwards"));
      QTest::mouseClick(d->btn1, Qt::LeftButton);
    });
    // The expected value is the result of the first button: Abort (3) for set 2, Yes (6) for sets
    // 3 and 4, otherwise OK (1). Flags 0x13 have set 3 and so give 6.
    EXPECT_EQ(showPromptDialog(QStringLiteral("Question"), QStringLiteral("Line one\r\nline two"), c.flags, QString()),
              (c.flags & 0xF) == 2 ? 3 : (c.flags & 0xF) == 3 || (c.flags & 0xF) == 4 ? 6 : 1);
  }
  // The topmost flag: no owner window, on top even for an ordinary box.
  answer(QStringLiteral("OK"), false, [](TPromptDialog* d) {
    EXPECT_TRUE(d->bTopmost);
    EXPECT_EQ(d->parentWidget(), nullptr);
    EXPECT_EQ(d->FormStyle(), fsStayOnTop);
  });
  EXPECT_EQ(showPromptDialog(QStringLiteral("c"), QStringLiteral("t"), 0x1000, QString(), poScreenCenter, true), 1);
}

// A stored 1 stands for Yes and 2 for No, which come back as the results 6 and 7. In a plain OK
// box a stored 1 means that the message is skipped and OK is returned.
TEST_F(PromptDialog, RememberedYesNoAnswersAreGivenWithoutAsking) {
  const QString key = QStringLiteral("cmbDeleteCaptures");
  remember(key, QStringLiteral("2"));
  EXPECT_EQ(showPromptDialog(QStringLiteral("Confirmation"), QStringLiteral("Delete?"), 0x24, key), 7);
  remember(key, QStringLiteral("1"));
  EXPECT_EQ(showPromptDialog(QStringLiteral("Confirmation"), QStringLiteral("Delete?"), 0x24, key), 6);
  remember(QStringLiteral("cmbCopiedSuccessfullyMessage"), QStringLiteral("1"));
  EXPECT_EQ(showPromptDialog(QStringLiteral("Copied"), QStringLiteral("Copied."), 0x40,
                             QStringLiteral("cmbCopiedSuccessfullyMessage")),
            1);
  // No answer was scripted up to here, and the count confirms that no dialog came up.
  EXPECT_EQ(prompts(), 0);

  remember(key, QStringLiteral("later"));
  answer(QStringLiteral("No"), false);
  EXPECT_EQ(showPromptDialog(QStringLiteral("Confirmation"), QStringLiteral("Delete?"), 0x24, key), 7)
      << "a value that is no number asks";
  EXPECT_EQ(prompts(), 1);
}

TEST_F(PromptDialog, AskedOnceThenAnsweredFromTheOption) {
  const QString key = QStringLiteral("cmbConfirmExit");
  // The first answer is the one that gets scripted; the two later calls have to manage without a
  // dialog.
  answer(QStringLiteral("Yes"), true, [](TPromptDialog* d) {
    EXPECT_EQ(d->cbDontShowAgain->Caption(), QStringLiteral("Remember my choice"));
    EXPECT_TRUE(d->cbDontShowAgain->Enabled());
    EXPECT_FALSE(d->cbDontShowAgain->Checked());
  });
  EXPECT_EQ(showPromptDialog(QStringLiteral("Confirmation"), QStringLiteral("Exit?"), 0x24, key), 6);
  EXPECT_EQ(remembered(key), QStringLiteral("1"));
  EXPECT_EQ(showPromptDialog(QStringLiteral("Confirmation"), QStringLiteral("Exit?"), 0x24, key), 6);
  EXPECT_EQ(showPromptDialog(QStringLiteral("Confirmation"), QStringLiteral("Exit?"), 0x24, key), 6);
  EXPECT_EQ(prompts(), 1);
  // The file is read directly, because reading through a settings object could not show that the
  // value had reached the disk.
  EXPECT_TRUE(readFile(getSettingsFileName()).contains("cmbConfirmExit=1\r\n")) << "written at once";

  const QString ok = QStringLiteral("chkUploaderMessageStored");
  // A plain OK box offers no choice to remember, so its check box has another caption, and ticking
  // it stores 1.
  answer(QStringLiteral("OK"), true, [](TPromptDialog* d) {
    EXPECT_EQ(d->cbDontShowAgain->Caption(), QStringLiteral("Don't show this again"));
  });
  EXPECT_EQ(showPromptDialog(QStringLiteral("Information"), QStringLiteral("Saved."), 0x40, ok), 1);
  EXPECT_EQ(remembered(ok), QStringLiteral("1"));
  EXPECT_EQ(showPromptDialog(QStringLiteral("Information"), QStringLiteral("Saved."), 0x40, ok), 1);
  EXPECT_EQ(prompts(), 2);
}

// Covers button sets whose answer can't be kept. A tick stores 0, the value that stands for
// asking, and so replaces even a usable earlier value.
TEST_F(PromptDialog, OtherButtonSetsStoreZeroAndKeepAsking) {
  const QString key = QStringLiteral("cmbMultipleSelectionPrinting");
  remember(key, QStringLiteral("1"));
  answer(QStringLiteral("OK"), true, [](TPromptDialog* d) {
    EXPECT_EQ(d->cbDontShowAgain->Caption(), QStringLiteral("Remember my choice"));
  });
  EXPECT_EQ(showPromptDialog(QStringLiteral("c"), QStringLiteral("t"), 0x41, key), 1) << "a stored value is not used";
  EXPECT_EQ(remembered(key), QStringLiteral("0"));

  // Set 7 looks like an OK box but isn't treated as one: the caption is that of a choice, and 0 is
  // stored instead of 1.
  answer(QStringLiteral("OK"), true, [](TPromptDialog* d) {
    EXPECT_EQ(d->visibleButtons().size(), 1u);
    EXPECT_EQ(d->cbDontShowAgain->Caption(), QStringLiteral("Remember my choice"));
  });
  EXPECT_EQ(showPromptDialog(QStringLiteral("c"), QStringLiteral("t"), 0x7, key), 1);
  EXPECT_EQ(remembered(key), QStringLiteral("0"));

  // Even in a set with Yes and No, a Cancel with the box ticked must leave the option unwritten.
  const QString cancelKey = QStringLiteral("cmbHideBeforeNavigation");
  answer(QStringLiteral("Cancel"), true);
  EXPECT_EQ(showPromptDialog(QStringLiteral("c"), QStringLiteral("t"), 0x3, cancelKey), 2);
  EXPECT_EQ(remembered(cancelKey), QStringLiteral("<none>")) << "Cancel is never remembered";
  EXPECT_EQ(prompts(), 3);
}

TEST_F(PromptDialog, NoRememberAlwaysAsksWithTheBoxDisabled) {
  const QString key = QStringLiteral("cmbUpdateIEAddonAutomatically");
  // The stored 2 would answer No on its own. Pressing Yes must win for this call and still leave
  // the stored value as it was.
  remember(key, QStringLiteral("2"));
  answer(QStringLiteral("Yes"), false, [](TPromptDialog* d) { EXPECT_FALSE(d->cbDontShowAgain->Enabled()); });
  EXPECT_EQ(showPromptDialog(QStringLiteral("Update"), QStringLiteral("Update?"), 0x24, key, poScreenCenter, false, true),
            6);
  EXPECT_EQ(remembered(key), QStringLiteral("2"));
  EXPECT_EQ(prompts(), 1);
}

TEST_F(PromptDialog, ARememberedAnswerIsShownOnTheOptionsForm) {
  TForm options;
  // The names matter here: the combo box is called like the option's key, and that is how the
  // remembered answer finds its control on the form.
  options.setObjectName(QStringLiteral("VornikapOptions"));
  auto* page = new TPanel(&options);
  page->SetName(QStringLiteral("tsConfirmations"));
  auto* combo = new TComboBox(page);
  combo->SetName(QStringLiteral("cmbExitAfterSaving"));
  combo->SetStyle(csDropDownList);
  combo->SetItems({QStringLiteral("Ask"), QStringLiteral("Exit"), QStringLiteral("Don't Exit")});
  combo->SetItemIndex(0);
  // The handler is attached after the first selection, so the counter would show just a change
  // made by the prompt. Updating the form must not look like a user's edit.
  int changes = 0;
  combo->OnChange = [&](TObject*) { ++changes; };
  setLiveOptionsForm(&options);

  answer(QStringLiteral("No"), true);
  EXPECT_EQ(showPromptDialog(QStringLiteral("Created successfully"), QStringLiteral("Would you like to exit the editor?"),
                             0x24, QStringLiteral("cmbExitAfterSaving")),
            7);
  // No is stored as 2, and the same number is the index in the list, where 0 is Ask.
  EXPECT_EQ(remembered(QStringLiteral("cmbExitAfterSaving")), QStringLiteral("2"));
  EXPECT_EQ(combo->Text(), QStringLiteral("Don't Exit"));
  EXPECT_EQ(changes, 0);
  // The registration has to end before the form leaves its scope, and the next prompt needs to run
  // without one.
  setLiveOptionsForm(nullptr);

  // Without an options form the answer is stored all the same.
  answer(QStringLiteral("Yes"), true);
  EXPECT_EQ(showPromptDialog(QStringLiteral("c"), QStringLiteral("t"), 0x24, QStringLiteral("cmbOpenFolderAfterSaving")), 6);
  EXPECT_EQ(remembered(QStringLiteral("cmbOpenFolderAfterSaving")), QStringLiteral("1"));
}

TEST_F(PromptDialog, OutlivesNothingWhenItsOwnerGoesWhileItIsUp) {
  // The dialog belongs to the active window; a window that goes while the
  // question is up (shut-down, a message from another instance) takes it.
  auto* owner = new TForm;
  owner->Show();
  QApplication::setActiveWindow(owner);
  ASSERT_EQ(QApplication::activeWindow(), owner);
  QPointer<TForm> ownerAlive(owner);
  ui().onModal(QStringLiteral("TPromptDialog"), [&](QWidget* w) {
    auto* d = qobject_cast<TPromptDialog*>(w);
    EXPECT_EQ(d ? d->parentWidget() : nullptr, owner);
    if (d) d->cbDontShowAgain->SetChecked(true);
    // Deleting the owner deletes the dialog as its child, so d must not be used after this line.
    // That is why the handler returns a constant and not the dialog's own result.
    delete owner;
    return IDNO;
  });
  const QString key = QStringLiteral("cmbDeleteCaptures");
  // The caller still gets the answer, although the box was ticked on a dialog that no longer
  // exists when the call ends.
  EXPECT_EQ(showPromptDialog(QStringLiteral("c"), QStringLiteral("t"), 0x24, key), IDNO);
  EXPECT_TRUE(ownerAlive.isNull());
  EXPECT_EQ(remembered(key), QStringLiteral("<none>")) << "a choice nobody could see is not remembered";
}

// Measures dialogs that are prepared and laid out but never shown. Positions are compared with one
// another, so the checks don't depend on the font.
TEST(PromptDialogLayout, FollowsTheTextIconAndButtons) {
  TPromptDialog shortText(nullptr, false);
  shortText.prepare(QStringLiteral("c"), QStringLiteral("One line"), 0x24, poScreenCenter, false);
  shortText.layoutDialog();
  EXPECT_EQ(shortText.Bevel1->Top(), shortText.imgIcon->Top() + 32 + 8) << "the line 8 pixels below the icon";
  EXPECT_EQ(shortText.cbDontShowAgain->Top(), shortText.Bevel1->Top() + 5);
  EXPECT_EQ(shortText.Bevel2->Top(), shortText.cbDontShowAgain->Top() + shortText.cbDontShowAgain->Height() + 4);
  // The button panel is 41 high and ends at the lower edge, which leaves 8 pixels between the
  // second line and the panel.
  EXPECT_EQ(shortText.ClientHeight(), shortText.Bevel2->Top() + 41 + 8);
  EXPECT_EQ(shortText.pnlButtons->Top(), shortText.ClientHeight() - 41);
  // The row of two buttons is 2 * 75 + 12 = 162 wide and centred. In a dialog 300 wide it starts
  // at 150 - 81 = 69, and the second button follows 87 further on, at 156.
  const int rowLeft = shortText.Width() / 2 - (75 * 2 + 12) / 2;
  EXPECT_EQ(shortText.btn1->Left(), rowLeft);
  EXPECT_EQ(shortText.btn2->Left(), rowLeft + 75 + 12);
  // The widest of three needs decides: the button row with its margin (194 for two buttons), the
  // check box, or the text.
  EXPECT_EQ(shortText.ClientWidth(),
            std::max({32 + 75 + 12 + 75, shortText.cbDontShowAgain->Left() + shortText.cbDontShowAgain->Width() + 12,
                      shortText.mmText->Left() + shortText.mmText->Width() + 12}));
  TPromptDialog three(nullptr, false);
  three.prepare(QStringLiteral("c"), QStringLiteral("x"), 0x2, poScreenCenter, false);
  three.layoutDialog();
  // Three buttons need 32 + 225 + 24 = 281 pixels, even when the text is a single letter.
  EXPECT_GE(three.ClientWidth(), 32 + 3 * 75 + 2 * 12) << "room for three buttons";
  EXPECT_EQ(three.btn3->Left(), three.btn1->Left() + 2 * (75 + 12));

  TPromptDialog longText(nullptr, false);
  // The long first line forces the width, and the five lines reach below the icon, so the text
  // sets the height as well. The gap under the text is 12, not the 8 used under the icon.
  longText.prepare(QStringLiteral("c"), QString(200, QLatin1Char('W')) + QStringLiteral("\r\n2\r\n3\r\n4\r\n5"), 0x24,
                   poScreenCenter, false);
  longText.layoutDialog();
  EXPECT_EQ(longText.ClientWidth(), longText.mmText->Left() + longText.mmText->Width() + 12) << "the text widens it";
  EXPECT_GT(longText.ClientWidth(), shortText.ClientWidth());
  EXPECT_EQ(longText.Bevel1->Top(), longText.mmText->Top() + longText.mmText->Height() + 12) << "below the text";
}

TEST_F(PromptDialog, RunsItsRealModalLoop) {
  // The scripted answers are switched off for this test, so the dialog has to run its own event
  // loop.
  ol::ui::installSeam(&ol::ui::realSeam());
  // The dialog is the active modal widget once its loop runs; press No.
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<TPromptDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    d->cbDontShowAgain->SetChecked(true);
    QTest::mouseClick(d->btn2, Qt::LeftButton);
  });
  // Keeps a broken dialog from hanging the run: after ten seconds the one on screen is closed with
  // 99, a result that no button gives. The timer isn't restarted, so both dialogs share those ten
  // seconds.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (auto* d = qobject_cast<TPromptDialog*>(QApplication::activeModalWidget())) d->SetModalResult(99);
  });
  guard.start(10000);
  const int result = showPromptDialog(QStringLiteral("c"), QStringLiteral("t"), 0x24, QStringLiteral("cmbDIBImagesWarning"));
  EXPECT_EQ(result, 7);
  EXPECT_EQ(remembered(QStringLiteral("cmbDIBImagesWarning")), QStringLiteral("2"));

  // The close box: Cancel, which is never remembered.
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<TPromptDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    d->cbDontShowAgain->SetChecked(true);
    d->close();
  });
  const int closed = showPromptDialog(QStringLiteral("c"), QStringLiteral("t"), 0x24, QStringLiteral("cmbLoadingFilesViaDDropHint"));
  guard.stop();
  // The scripted answers come back before the results are checked, so a failed check can't leave
  // later tests with real dialogs.
  ol::ui::installSeam(&ui());
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(remembered(QStringLiteral("cmbLoadingFilesViaDDropHint")), QStringLiteral("<none>"));
}
