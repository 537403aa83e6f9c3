// The options form as the live store of every option: the design-time
// states after a first start, the save on every change and at destruction,
// the form per host, the hot-key inputs, the style boxes, and the
// standalone program's start-up entry and file associations.
#include "app/uProgram.h"
#include "base/uDefaultViewer.h"
#include "base/uMiscUtils.h"
#include "base/uVornikapOptions.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/Registry.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPointer>
#include <QStandardPaths>
#include <QTabBar>
#include <gtest/gtest.h>
#include <set>

using namespace ol::test;

namespace {

// Drives the live options form in-process and compares what a control shows with what the settings
// store holds and with what the form changes outside itself, such as registry values and the
// start-up file. A test that cares about the host calls useHost before start, because the form is
// fitted to its host when it is built. Changing host later means shutdownCore, useHost and start
// again, in that order. Every shutdown destroys the form, so tests take a fresh pointer from start
// or restart and drop the old one.
class Options : public CoreTest {
protected:
  // A failed start is recorded but does not stop the test here, and the holder may then be null.
  // Tests that would be meaningless without a form assert on the returned pointer themselves.
  TVornikapOptions* start() {
    EXPECT_TRUE(ensureProgram());
    return _OptionsHolder;
  }
  // Shutting down destroys the form and with it saves what is still unsaved, so the new form shows
  // what came back from the store. Pointers to the earlier form and its controls are dead after
  // this call.
  TVornikapOptions* restart() {
    shutdownCore();
    return start();
  }
  // Looks the name up in the current form on each call, so the name-based helpers keep working
  // after a restart, unlike a stored control pointer.
  QWidget* control(const char* name) {
    return TRegistryOptions::findControl(QString::fromLatin1(name), _OptionsHolder);
  }
  // The fallback -12345 equals no expected value in the tables, so a misspelt name gives a
  // readable failure instead of a null dereference.
  int value(const char* name) {
    QWidget* c = control(name);
    EXPECT_NE(c, nullptr) << name;
    return c ? TRegistryOptions::getControlValue(c) : -12345;
  }
  QString text(const char* name) {
    QWidget* c = control(name);
    EXPECT_NE(c, nullptr) << name;
    return c ? TRegistryOptions::getControlText(c) : QStringLiteral("<missing>");
  }
  QString stored(const char* key) { return storedValue(settingsRoot(), QString::fromLatin1(key)); }
  // Flattens the tree into its captions in item order. The levels are lost, so a comparison checks
  // which nodes exist and their order, not their nesting.
  QStringList treeNodes() {
    QStringList out;
    for (TTreeNode* n : _OptionsHolder->tvPages->Items())
      out << n->Text();
    return out;
  }
};

// The event itself carries no modifiers. Any modifier in the resulting hot key must therefore come
// from the keys marked as held with setKeyDown.
void releasePrintScreen(QWidget* input) {
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Print, Qt::NoModifier);
  QCoreApplication::sendEvent(input, &release);
}

} // namespace

TEST_F(Options, EveryOptionHasItsDesignStateAfterAFirstStart) {
  useHost(hmStandalone);
  TVornikapOptions* form = start();
  ASSERT_NE(form, nullptr);
  // Every kind of control is reduced to one int: a check box to 0 or 1, a combo box to its item
  // index, a hot key to its key code with the modifier bits or-ed in, as in scCtrl | 'D'.
  const struct {
    const char* name;
    int value;
  } values[] = {
      {"chkRunAtStartup", 1},
      {"chkShowToolbar", 1},
      {"chkDebugMode", 0},
      {"chkFolderCleanup", 0},
      {"spnFolderCleanupMax", 5},
      {"cmbCopiedSuccessfullyMessage", 0},
      {"cmbOpenFolderAfterSaving", 0},
      {"cmbExitAfterSaving", 0},
      {"cmbDeleteCaptures", 0},
      {"cmbConfirmExit", 0},
      {"cmbExitWithCaptures", 0},
      {"cmbShowWelcomeMessage", 0},
      {"chkPNGAssociation", 0},
      {"chkGIFAssociation", 0},
      {"chkJPEGAssociation", 0},
      {"chkBMPAssociation", 0},
      {"chkQLPAssociation", 1},
      {"hotCreateOl", VK_SNAPSHOT},
      {"hotContinueEditing", scCtrl | 'D'},
      {"hotCaptureTopWindow", scShift | VK_SNAPSHOT},
      {"hotSilentCapture", scCtrl | VK_SNAPSHOT},
      {"chkAddURL", 0},
      {"chkAddTitle", 0},
      {"spnNextNum", 1},
      {"chkPadNumber", 1},
      {"spnNumberPadding", 3},
      {"chkPlayPhotoSound", 1},
      {"chkFlashlight", 0},
      {"chkAddMouseCursor", 1},
      {"chkFloatingToolbar", 0},
      {"chkRepositionToolbar", 1},
      {"chkDisplayAnnotations", 1},
      {"chkDisplayNumbers", 0},
      {"chkDisplayCalloutLines", 1},
      {"chkDisplayShadows", 1},
      {"chkDisplayHintsNew", 1},
      {"chkRememberVisibility", 0},
      {"cmbAnnotationPlacement", 1},
      {"cmbNumberPlacement", 0},
      {"chkEmbedNativeInfo", 1},
      {"chkCheckForOlUpdates", 0},
      {"spnAnnotationCtlFontSize", 12},
      {"clrAnnotationCtlSelectionColor", 0xC0DCC0},
      {"chkDefStylesCreated", 1},
      {"chkLeftPanelVisible", 1},
      {"spnLeftPanelWidth", 175},
      {"clrPenColor", 0x00FFFF},
      {"spnPenSize", 5},
      {"chkFirstPromotionIEIntegration", 1},
      {"chkHidePreviewLinks", 0},
  };
  for (const auto& v : values)
    EXPECT_EQ(value(v.name), v.value) << v.name;
  const struct {
    const char* name;
    QString text;
  } texts[] = {
      {"edtFolderCleanupMax", QStringLiteral("5")},
      {"edtWorkingFolderPath", QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/Ordelune/"},
      {"edtFilenameTemplate", QStringLiteral("Ordelune capture #%n")},
      {"edtNextNum", QStringLiteral("1")},
      {"edtNumberPadding", QStringLiteral("3")},
      {"scbShapeStyle", QStringLiteral("Set style...")},
      {"scbDrawingStyle", QStringLiteral("Set style...")},
      {"scbPointerStyle", QStringLiteral("Set style...")},
      {"scbTextStyle", QStringLiteral("Set style...")},
      {"edtAnnotationCtlFontSize", QStringLiteral("12")},
      {"edtFontName", QStringLiteral("Arial")},
  };
  for (const auto& t : texts)
    EXPECT_EQ(text(t.name), t.text) << t.name;
  // The table above expects this box to be checked; being disabled as well, it cannot be cleared
  // by a click.
  EXPECT_FALSE(form->chkQLPAssociation->Enabled());
  // These controls are never offered to the user but still carry option values, as the tables
  // above show for each of them. isHidden() asks about the widget's own state, so it gives an
  // answer although the form has not been shown.
  for (QWidget* w : {static_cast<QWidget*>(form->chkFlashlight), static_cast<QWidget*>(form->cmbAnnotationPlacement),
                     static_cast<QWidget*>(form->cmbNumberPlacement), static_cast<QWidget*>(form->edtFontName),
                     static_cast<QWidget*>(form->chkDefStylesCreated)})
    EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Options"));
  EXPECT_EQ(form->size(), QSize(722, 383));
  EXPECT_EQ(form->tvPages->Width(), 145);

  // The first start wrote every option, so the file holds them all.
  std::set<QString> tracked;
  for (QWidget* c : form->pRegistryOptions->controls())
    tracked.insert(c->objectName());
  // Without a lower bound the loop below would pass on an empty list. The set counts each name
  // once, and the bound leaves room for more options.
  EXPECT_GE(tracked.size(), 60u);
  for (const QString& name : tracked)
    EXPECT_NE(storedValue(settingsRoot(), name), QStringLiteral("<none>")) << name.toStdString();
}

TEST_F(Options, AChangeIsSavedAtOnceAndReadByTheNextProgram) {
  TVornikapOptions* form = start();
  form->chkAddURL->SetChecked(true);
  EXPECT_EQ(stored("chkAddURL"), QStringLiteral("1"));
  form->cmbDeleteCaptures->SetItemIndex(2);
  // Setting the index from code does not raise OnChange, so the handler that saves is called by
  // hand. The check box above needs no such call, since SetChecked runs its handler.
  form->cmbDeleteCaptures->OnChange(form->cmbDeleteCaptures); // as the user's choice
  EXPECT_EQ(stored("cmbDeleteCaptures"), QStringLiteral("2"));
  form->edtFilenameTemplate->SetText(QStringLiteral("%t"));
  EXPECT_EQ(stored("edtFilenameTemplate"), QStringLiteral("%t"));

  form = restart();
  EXPECT_TRUE(form->chkAddURL->Checked());
  EXPECT_EQ(form->cmbDeleteCaptures->ItemIndex(), 2);
  EXPECT_EQ(form->edtFilenameTemplate->Text(), QStringLiteral("%t"));
}

TEST_F(Options, OptionsWithoutAChangeHandlerAreSavedWhenTheFormGoes) {
  TVornikapOptions* form = start();
  form->chkCheckForOlUpdates->SetChecked(true);
  form->spnPenSize->SetPosition(9);
  // The "0" is what the first start wrote. Seeing it after the change shows that nothing was saved
  // yet, so the "1" read after shutdownCore can only come from the form's destruction.
  EXPECT_EQ(stored("chkCheckForOlUpdates"), QStringLiteral("0"));
  shutdownCore();
  EXPECT_EQ(stored("chkCheckForOlUpdates"), QStringLiteral("1"));
  EXPECT_EQ(stored("spnPenSize"), QStringLiteral("9"));
  form = start();
  EXPECT_TRUE(form->chkCheckForOlUpdates->Checked());
}

TEST_F(Options, EscapeClosesTheDialogAndKeepsWhatWasChanged) {
  TVornikapOptions* form = start();
  // The script must be in place before showOptions, because it runs in place of the modal loop and
  // its return value becomes the dialog's result. Even with mrCancel the unchecked box stays
  // unchecked, as each change was already saved when it was made.
  ui().onModal(QStringLiteral("TVornikapOptions"), [form](QWidget*) {
    form->chkDisplayShadows->SetChecked(false);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(form, &escape);
    return mrCancel;
  });
  _pProgram->showOptions();
  EXPECT_EQ(stored("chkDisplayShadows"), QStringLiteral("0"));
  EXPECT_FALSE(form->chkDisplayShadows->Checked());
}

TEST_F(Options, EscapeInAHotKeyInputClosesTheDialogAndIsNoShortcut) {
  // Both kinds of host are tried because their hot-key inputs differ: only the standalone form
  // watches Print Screen. The old core has to go before useHost, or start would return the form
  // built for the previous host.
  for (THostMode mode : {hmStandalone, hmFirefox}) {
    SCOPED_TRACE(mode);
    shutdownCore();
    useHost(mode);
    TVornikapOptions* form = start();
    form->Show();
    // Escape proves nothing on a form that was never visible, so this has to hold before the key
    // is sent.
    ASSERT_TRUE(form->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(form->hotCreateOl, &escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->hotCreateOl->HotKey(), TShortCut(VK_SNAPSHOT));
    EXPECT_EQ(stored("hotCreateOl"), QString::number(VK_SNAPSHOT));
    // Other keys are still the input's.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F9, Qt::ControlModifier);
    QCoreApplication::sendEvent(form->hotCreateOl, &key);
    // Function key codes are consecutive, so VK_F1 + 8 is F9. The event reaches the input although
    // the form is closed by now, because sendEvent delivers it directly.
    EXPECT_EQ(form->hotCreateOl->HotKey(), ShortCut(VK_F1 + 8, scCtrl));
  }
}

TEST_F(Options, DependentControlsFollowTheirCheckBoxes) {
  TVornikapOptions* form = start();
  EXPECT_TRUE(form->lblCleanupNotice->isHidden());
  EXPECT_FALSE(form->edtFolderCleanupMax->Enabled());
  // One box drives two kinds of dependants: the labels are hidden or shown, while the edit and its
  // spin button stay in view and are only enabled or disabled.
  form->chkFolderCleanup->SetChecked(true);
  EXPECT_FALSE(form->lblCleanupNotice->isHidden());
  EXPECT_FALSE(form->lblCleanupWarning->isHidden());
  EXPECT_TRUE(form->edtFolderCleanupMax->Enabled());
  EXPECT_TRUE(form->spnFolderCleanupMax->Enabled());

  // Disabled does not mean cleared: this box is checked by default and keeps that value while the
  // floating toolbar is off.
  EXPECT_FALSE(form->chkRepositionToolbar->Enabled());
  form->chkFloatingToolbar->SetChecked(true);
  EXPECT_TRUE(form->chkRepositionToolbar->Enabled());

  EXPECT_TRUE(form->spnNumberPadding->Enabled());
  form->chkPadNumber->SetChecked(false);
  EXPECT_FALSE(form->spnNumberPadding->Enabled());
  EXPECT_FALSE(form->edtNumberPadding->Enabled());
}

TEST_F(Options, TheTreeChoosesThePagesAndStaysExpanded) {
  useHost(hmStandalone);
  TVornikapOptions* form = start();
  EXPECT_EQ(treeNodes(), (QStringList{QStringLiteral("General"), QStringLiteral("Confirmations"),
                                      QStringLiteral("File associations"), QStringLiteral("Hotkeys"),
                                      QStringLiteral("Update"), QStringLiteral("Capturing"), QStringLiteral("Editing"),
                                      QStringLiteral("Display"), QStringLiteral("Styles"), QStringLiteral("Saving")}));
  EXPECT_EQ(form->pcPages->ActivePageIndex(), 0);
  EXPECT_EQ(form->tvPages->Selected()->Text(), QStringLiteral("General"));
  // No part of the tab row lies in the form, so no tab can be seen or
  // clicked; the pages themselves are in full view, beside the tree.
  const auto* tabs = form->pcPages->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  // The tab bar's rectangle is mapped into the form's coordinates, so that it can be compared with
  // the form's own rectangle whatever widgets lie between them.
  const QRect tabRow(tabs->mapTo(form, QPoint(0, 0)), tabs->size());
  EXPECT_FALSE(tabRow.intersects(form->rect())) << "tab row at top " << tabRow.top() << ", bottom " << tabRow.bottom();
  const TTabSheet* page = form->pcPages->ActivePage();
  const QRect pageArea(page->mapTo(form, QPoint(0, 0)), page->size());
  EXPECT_TRUE(form->rect().contains(pageArea));
  // The page may begin up to four pixels above the tree, which leaves room for a frame, but it
  // must not reach back over the place of the tab row.
  EXPECT_GE(pageArea.top(), form->tvPages->Top() - 4);
  EXPECT_LE(pageArea.bottom(), form->tvPages->Top() + form->tvPages->Height());
  for (const char* page : {"Update", "Styles", "Hotkeys", "Saving"}) {
    TTreeNode* node = form->tvPages->FindNode(QString::fromLatin1(page));
    form->tvPages->SetSelected(node);
    // Selecting a node from code is not a click, so the click handler that switches the page is
    // called directly.
    form->tvPagesClick(form->tvPages);
    // A node finds its page through ImageIndex, used as an index into vPages, not through its
    // place in the tree. The places shift between hosts, since browser hosts have seven nodes and
    // the standalone form ten.
    EXPECT_EQ(form->pcPages->ActivePage(), form->vPages[static_cast<size_t>(node->ImageIndex())]);
    EXPECT_EQ(form->pcPages->ActivePage()->Caption(), QString::fromLatin1(page));
  }
  TTreeNode* general = form->tvPages->FindNode(QStringLiteral("General"));
  // The tree refuses to collapse, so the child pages stay within reach.
  general->Collapse();
  EXPECT_TRUE(general->Expanded());
}

TEST_F(Options, BrowserHostsSeeTheirOwnForm) {
  struct Case {
    THostMode mode;
    const char* urlCaption;
    const char* titleCaption;
    const char* urlHelp;
  };
  const Case cases[] = {
      {hmFirefox, "Add webpage URL as Text object", "Add webpage title as Text object", "%u - Page URL"},
      {hmIE, "Add webpage URL as Text object", "Add webpage title as Text object", "%u - Page URL"},
      {hmThunderbird, "Add message Author as Text object", "Add message Subject as Text object", "%u - msg. Author"}};
  useHost(hmStandalone);
  // Only the number is kept, because the standalone form is destroyed on the first pass of the
  // loop. It is the base for the check that the note sits 32 pixels higher in browser hosts.
  const int standaloneNote = start()->lblNamingNote->Top();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.urlCaption);
    shutdownCore();
    useHost(c.mode);
    TVornikapOptions* form = start();
    EXPECT_EQ(treeNodes(),
              (QStringList{QStringLiteral("General"), QStringLiteral("Confirmations"), QStringLiteral("Capturing"),
                           QStringLiteral("Editing"), QStringLiteral("Display"), QStringLiteral("Styles"),
                           QStringLiteral("Saving")}));
    // The standalone start before the loop stored its own template, "Ordelune capture #%n". Seeing
    // the browser text here shows that the value was not carried over from that run.
    EXPECT_EQ(form->edtFilenameTemplate->Text(), QStringLiteral("Vornikap capture #%n - '%t' - %u"));
    for (QWidget* w :
         {static_cast<QWidget*>(form->chkRunAtStartup), static_cast<QWidget*>(form->chkShowToolbar),
          static_cast<QWidget*>(form->cmbShowWelcomeMessage), static_cast<QWidget*>(form->lblShowWelcomeMessage),
          static_cast<QWidget*>(form->chkAddMouseCursor), static_cast<QWidget*>(form->chkPlayPhotoSound)})
      EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_FALSE(form->chkAddURL->isHidden());
    EXPECT_EQ(form->chkAddURL->Caption(), QString::fromLatin1(c.urlCaption));
    EXPECT_EQ(form->chkAddTitle->Caption(), QString::fromLatin1(c.titleCaption));
    EXPECT_EQ(form->lblHelpURL->Caption(), QString::fromLatin1(c.urlHelp));
    EXPECT_EQ(form->lblWorkingFolder->Top(), 40);
    EXPECT_EQ(form->gbWorkingFolder->Top(), 66);
    EXPECT_EQ(form->lblNamingNote->Top(), standaloneNote - 32);
    EXPECT_EQ(form->lblExitAfterSaving->Caption(), QStringLiteral("Exit Vornikap after producing the output:"));
  }
}

TEST_F(Options, TheStandaloneFormNamesItsProductAndHidesThePageFields) {
  useHost(hmStandalone);
  TVornikapOptions* form = start();
  EXPECT_EQ(form->lblExitAfterSaving->Caption(), QStringLiteral("Exit Ordelune after producing the output:"));
  EXPECT_TRUE(form->chkAddURL->isHidden());
  EXPECT_TRUE(form->chkAddTitle->isHidden());
  EXPECT_TRUE(form->lblHelpURL->isHidden());
  EXPECT_TRUE(form->lblHelpTitle->isHidden());
  // The cursor box moves up into the place of the hidden URL box, so the standalone page shows no
  // gap.
  EXPECT_EQ(form->chkAddMouseCursor->Top(), form->chkAddURL->Top());
  EXPECT_FALSE(form->chkRunAtStartup->isHidden());
}

// ---------------------------------------------------------------- hot keys

TEST_F(Options, HotKeyInputsRefuseTheirInvalidCombinations) {
  useHost(hmStandalone);
  TVornikapOptions* form = start();
  // Each input has its own set of refused modifiers, and a refused set is replaced by Alt. Shift+A
  // in hotCreateOl becomes Alt+A, while hotCaptureTopWindow takes Shift+A as it is. Ctrl+Shift+A
  // passes in hotContinueEditing although Shift alone does not, so the whole combination is
  // judged, not its single keys.
  const struct {
    THotKey* input;
    TShortCut modifiers;
    TShortCut result;
  } cases[] = {
      {form->hotCreateOl, 0, 'A'},
      {form->hotCreateOl, scShift, scAlt | 'A'},
      {form->hotCreateOl, scCtrl, scCtrl | 'A'},
      {form->hotContinueEditing, 0, scAlt | 'A'},
      {form->hotContinueEditing, scShift, scAlt | 'A'},
      {form->hotContinueEditing, scCtrl | scShift, scCtrl | scShift | 'A'},
      {form->hotCaptureTopWindow, 0, 'A'},
      {form->hotCaptureTopWindow, scShift, scShift | 'A'},
      {form->hotSilentCapture, scShift, scShift | 'A'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input->objectName().toStdString() + " " + std::to_string(c.modifiers));
    EXPECT_EQ(c.input->Apply('A', c.modifiers), c.result);
  }
  // A key pressed in the input: refused modifiers are replaced, and the
  // change is saved.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier);
  QCoreApplication::sendEvent(form->hotContinueEditing, &press);
  EXPECT_EQ(form->hotContinueEditing->HotKey(), scAlt | 'A');
  EXPECT_EQ(stored("hotContinueEditing"), QString::number(scAlt | 'A'));
}

TEST_F(Options, PrintScreenReleasedInAnInputTakesTheHeldModifiers) {
  useHost(hmStandalone);
  TVornikapOptions* form = start();
  struct Case {
    const char* what;
    THotKey* input;
    std::vector<int> keys;
    TShortCut result;
  };
  // In order: each case starts from what the ones before left.
  const Case cases[] = {
      {"held by another input", form->hotCreateOl, {VK_LCONTROL}, VK_SNAPSHOT},
      {"its own combination", form->hotSilentCapture, {VK_RCONTROL}, scCtrl | VK_SNAPSHOT},
      {"left Alt", form->hotContinueEditing, {VK_LMENU}, scAlt | VK_SNAPSHOT},
      {"right Shift and left Control",
       form->hotContinueEditing,
       {VK_RSHIFT, VK_LCONTROL},
       scShift | scCtrl | VK_SNAPSHOT},
      {"plain Shift", form->hotCaptureTopWindow, {VK_SHIFT, VK_LMENU}, scShift | scAlt | VK_SNAPSHOT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Releases the keys held in the case before; otherwise the Control of the first case would
    // still count in the third.
    ui().reset();
    for (int vk : c.keys)
      ui().setKeyDown(vk);
    releasePrintScreen(c.input);
    EXPECT_EQ(c.input->HotKey(), c.result);
    EXPECT_EQ(stored(c.input->objectName().toLatin1().constData()), QString::number(c.input->HotKey()));
  }
  // Right Alt is no Alt: with Print Screen free, the input gets it alone.
  form->hotCreateOl->SetHotKey(ShortCut('P', scCtrl));
  ui().reset();
  ui().setKeyDown(VK_RMENU);
  releasePrintScreen(form->hotContinueEditing);
  EXPECT_EQ(form->hotContinueEditing->HotKey(), TShortCut(VK_SNAPSHOT));
  // Any other key's release changes nothing.
  QKeyEvent other(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
  QCoreApplication::sendEvent(form->hotContinueEditing, &other);
  EXPECT_EQ(form->hotContinueEditing->HotKey(), TShortCut(VK_SNAPSHOT));
}

TEST_F(Options, BrowserHostsDoNotWatchPrintScreen) {
  TVornikapOptions* form = start();
  ui().setKeyDown(VK_LMENU);
  // With the same held key the standalone form gives Alt+Print Screen, as the test before shows.
  // Here the input keeps its default, Ctrl+D.
  releasePrintScreen(form->hotContinueEditing);
  EXPECT_EQ(form->hotContinueEditing->HotKey(), ShortCut('D', scCtrl));
}

// ---------------------------------------------------------------- styles

TEST_F(Options, AStyleNameThatIsNoStyleBecomesSetStyleOnEnterOrLeave) {
  TVornikapOptions* form = start();
  form->scbShapeStyle->SetText(QStringLiteral("Gone"));
  form->scbTextStyle->SetText(QStringLiteral("cold glass"));
  // Texts set from code on the style boxes are stored by this explicit call, so that the restart
  // finds them.
  form->onSettingsChanged(nullptr);
  form = restart();
  // Shown as stored until the box is entered or left.
  EXPECT_EQ(form->scbShapeStyle->Text(), QStringLiteral("Gone"));
  EXPECT_EQ(form->scbShapeStyle->Items().size(), 5);
  // Leaving the box checks the name against the style list. The placeholder is no list entry,
  // hence the index of -1 beside the text.
  form->scbShapeStyle->OnExit(form->scbShapeStyle);
  EXPECT_EQ(form->scbShapeStyle->Text(), QStringLiteral("Set style..."));
  EXPECT_EQ(form->scbShapeStyle->ItemIndex(), -1);
  // Style names are found in any letter case.
  form->scbTextStyle->OnEnter(form->scbTextStyle);
  EXPECT_EQ(form->scbTextStyle->Text(), QStringLiteral("cold glass"));

  form->scbDrawingStyle->SetText(QStringLiteral("Default"));
  form->onSettingsChanged(nullptr);
  auto* clear = qobject_cast<TButton*>(form->findChild<TButton*>(QStringLiteral("btnClearStyle2")));
  ASSERT_NE(clear, nullptr);
  clear->Click();
  EXPECT_EQ(form->scbDrawingStyle->Text(), QStringLiteral("Set style..."));
  EXPECT_EQ(stored("scbDrawingStyle"), QStringLiteral("Set style..."));
}

TEST_F(Options, TheStoredNoteFontIsChosenOnceTheFontsAreListed) {
  const QStringList families = QFontDatabase::families(QFontDatabase::Latin);
  // The test chooses index 2, which needs at least three entries in the list.
  if (families.size() < 3) GTEST_SKIP() << "needs three fonts";
  TVornikapOptions* form = start();
  EXPECT_EQ(form->cmbAnnotationCtlFont->ItemCount(),
            families.size() + QFontDatabase::families(QFontDatabase::Symbol).size());
  form->cmbAnnotationCtlFont->SetItemIndex(2);
  form = restart();
  EXPECT_EQ(form->cmbAnnotationCtlFont->ItemIndex(), 2);
}

// ---------------------------------------------------------------- standalone: start-up entry, associations

TEST_F(Options, TheStartUpEntryFollowsItsCheckBox) {
  useHost(hmStandalone);
  const QString exe = ol::shell::executablePath();
  const QString autostart = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                            QStringLiteral("/autostart/Ordelune.desktop");
  // Removes a file left by an earlier run, so that the one read below must have been written by
  // this start.
  QFile::remove(autostart);
  TVornikapOptions* form = start();
  TRegistry run;
  ASSERT_TRUE(run.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run")));
  // The path is stored in quotes, so that a folder name with spaces does not split the command.
  EXPECT_EQ(run.ReadString(QStringLiteral("Ordelune")), QLatin1Char('"') + exe + QLatin1Char('"'));
  EXPECT_TRUE(QString::fromUtf8(readFile(autostart)).contains(QStringLiteral("Exec=\"") + exe + QLatin1Char('"')));

  form->chkRunAtStartup->SetChecked(false);
  EXPECT_FALSE(run.ValueExists(QStringLiteral("Ordelune")));
  EXPECT_FALSE(QFile::exists(autostart));
  EXPECT_EQ(stored("chkRunAtStartup"), QStringLiteral("0"));
  // The stored "0" must win over the design state of 1, or each start would bring the entry back.
  form = restart();
  EXPECT_FALSE(run.ValueExists(QStringLiteral("Ordelune")));

  // A browser host never touches the entry.
  shutdownCore();
  useHost(hmFirefox);
  form = start();
  form->chkRunAtStartup->SetChecked(true);
  EXPECT_FALSE(run.ValueExists(QStringLiteral("Ordelune")));
}

TEST_F(Options, TheAssociationBoxesAssociateAndGiveBackTheirExtensions) {
  useHost(hmStandalone);
  {
    // Gives .png an earlier owner, so that there is something to back up and restore. The unnamed
    // value of an extension's key holds its program id. The block closes this key before the
    // program starts.
    TRegistry classes;
    classes.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(classes.OpenKey(QStringLiteral("\\.png"), true));
    classes.WriteString(QString(), QStringLiteral("pngfile"));
  }
  TVornikapOptions* form = start();
  TRegistry classes;
  classes.SetRootKey(HKEY_CLASSES_ROOT);
  // The project file is always associated.
  ASSERT_TRUE(classes.OpenKeyReadOnly(QStringLiteral("\\.qlp")));
  EXPECT_EQ(classes.ReadString(QString()), QStringLiteral("Ordelune.1x"));

  form->chkPNGAssociation->SetChecked(true);
  ASSERT_TRUE(classes.OpenKeyReadOnly(QStringLiteral("\\.png")));
  EXPECT_EQ(classes.ReadString(QString()), QStringLiteral("Ordelune.1x"));
  EXPECT_EQ(classes.ReadString(QStringLiteral("Ordlunex.bak")), QStringLiteral("pngfile"));
  EXPECT_EQ(stored("chkPNGAssociation"), QStringLiteral("1"));
  TRegistry user;
  ASSERT_TRUE(
      user.OpenKeyReadOnly(QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.png")));
  EXPECT_EQ(user.ReadString(QStringLiteral("Progid")), QStringLiteral("Ordelune.1x"));

  // Unchecking undoes all three writes: the old owner returns, the backup value goes and the
  // user's Progid is emptied.
  form->chkPNGAssociation->SetChecked(false);
  EXPECT_EQ(classes.ReadString(QString()), QStringLiteral("pngfile"));
  EXPECT_FALSE(classes.ValueExists(QStringLiteral("Ordlunex.bak")));
  EXPECT_EQ(user.ReadString(QStringLiteral("Progid")), QString());
  form->chkPNGAssociation->SetChecked(true);
  EXPECT_EQ(classes.ReadString(QString()), QStringLiteral("Ordelune.1x"));

  // Checked boxes are associated again at every start.
  classes.CloseKey();
  // The key was open for reading only, so it is reopened for writing, and false keeps the call
  // from creating it. Another program taking the extension is played here; the restart must back
  // up "otherviewer", not the older "pngfile".
  ASSERT_TRUE(classes.OpenKey(QStringLiteral("\\.png"), false));
  classes.WriteString(QString(), QStringLiteral("otherviewer"));
  form = restart();
  EXPECT_EQ(classes.ReadString(QString()), QStringLiteral("Ordelune.1x"));
  EXPECT_EQ(classes.ReadString(QStringLiteral("Ordlunex.bak")), QStringLiteral("otherviewer"));

  // In a browser host the boxes change nothing.
  shutdownCore();
  useHost(hmFirefox);
  form = start();
  form->chkGIFAssociation->SetChecked(true);
  EXPECT_FALSE(classes.KeyExists(QStringLiteral("\\.gif")));
}

TEST_F(Options, ARegistryThatCannotBeWrittenDoesNotKeepTheProgramFromStarting) {
  useHost(hmStandalone);
  // A file where the registry's folder should be.
  ASSERT_TRUE(writeFile(module.root() + QStringLiteral("blocked"), "x"));
  ol::win::setRegistryFolder(module.root() + QStringLiteral("blocked/registry"));
  ui().answerMessageBox(IDOK, QStringLiteral("Failed to set data"));
  ui().answerMessageBox(IDOK, QStringLiteral("Failed to set data"));
  ASSERT_NE(start(), nullptr);
  const auto boxes = ui().messageBoxes();
  // Must hold before boxes[0] is read. Each failed write is reported in its own box, and the start
  // goes on after both.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("An exception occured"));
  EXPECT_TRUE(_OptionsHolder->chkRunAtStartup->Checked());
}

TEST_F(Options, AShutDownWhileTheFolderPickerIsUpLeavesTheGoneFormAlone) {
  useHost(hmFirefox);
  TVornikapOptions* form = start();
  QPointer<TVornikapOptions> alive(form);
  // The callback destroys the form while its own click handler is still waiting for the picker.
  // The answer is an accepted folder, so the handler comes back with a result it must not write
  // into the form.
  ui().answerFileDialog(ol::ui::FileDialogResult{true, {QDir::tempPath()}, 1}, [] { shutdownCore(); });
  form->btnWorkingFolderClick(form->btnWorkingFolder);
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(_OptionsHolder, nullptr);
}

TEST_F(Options, TheButtonsAndTheLinkOfTheGeneralAndUpdatePages) {
  useHost(hmStandalone);
  TVornikapOptions* form = start();
  ui().answerFileDialog(module.root() + QStringLiteral("captures"));
  form->btnWorkingFolder->Click();
  ASSERT_FALSE(ui().calls().empty());
  EXPECT_EQ(ui().calls().back().request.title, QStringLiteral("Specify Output Folder"));
  EXPECT_EQ(form->edtWorkingFolderPath->Text(), module.root() + QStringLiteral("captures"));
  EXPECT_EQ(stored("edtWorkingFolderPath"), module.root() + QStringLiteral("captures"));
  // A cancelled picker changes nothing.
  ui().answerFileDialog(ol::ui::FileDialogResult{});
  form->btnWorkingFolder->Click();
  EXPECT_EQ(form->edtWorkingFolderPath->Text(), module.root() + QStringLiteral("captures"));

  // The log's folder may not exist yet, and writing a file does not create it.
  QDir().mkpath(QFileInfo(getDebugLogPath()).path());
  ASSERT_TRUE(writeFile(getDebugLogPath(), "log"));
  form->Label32->OnClick(form->Label32);
  EXPECT_EQ(opener.opened, QStringList{QUrl::fromLocalFile(getDebugLogPath()).toString()});

  // Cleared first, so that the true read afterwards can only come from the button.
  _pProgram->bManualUpdateCheck = false;
  form->btnCheckNow->Click();
  EXPECT_TRUE(_pProgram->bManualUpdateCheck);
}
