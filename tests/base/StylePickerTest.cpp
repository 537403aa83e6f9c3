// The style picker, the save-style dialog and the font picker against a
// settings file in a folder of the test's own: the sorted lists, what a
// click, a key, the right-click menu and losing the activation do, the
// refused names, and the deleted style that stays deleted.
#include "annotation/uFontPicker.h"
#include "annotation/uSaveStyle.h"
#include "annotation/uStylePicker.h"
#include "base/uFormOptions.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/base/ModuleFolder.h"
#include "tests/support/ScriptedUi.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace ol::test {
namespace {

// Gives each test a module folder and a settings file of its own, so that the saved styles and
// window placements don't pass from one test to the next.
class StylePickerTest : public ::testing::Test {
protected:
  // The member module is constructed before this body runs, so the settings file is chosen with
  // the test's folder already in place.
  StylePickerTest() { selectSettingsFile(hmStandalone); }

  // The style object starts without a name and takes its values from default settings with one
  // colour changed; the name given to save decides where it is stored.
  void saveStyle(const QString& name, TColor shapeColour = 0x008000) {
    TShapeStyle style{QString()};
    TAnnotationSettings s;
    s.shape.color = shapeColour;
    style.assignFrom(s);
    style.save(name);
  }
  // Reads the file from disk afresh at each call. A file that can't be opened gives an empty text.
  QString fileText() {
    QFile f(getSettingsFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // The point is in the coordinates of the list's viewport, which is why the clicks are sent to
  // viewport() and not to the list.
  QPoint itemCentre(TListBox* list, int index) { return list->visualItemRect(list->item(index)).center(); }

  ModuleFolder module;
};

TEST_F(StylePickerTest, TheListIsSortedWithoutRegardToCaseAndLeavesTheLastUsedStyleOut) {
  // The names mix upper and lower case on purpose: a plain character order would put "Alpha" and
  // "Beta2" before "beta". The expected order has "beta" before "Beta2", the shorter name first.
  for (const char* name : {"beta", "Alpha", "gamma", "!###last used style ###!", "Beta2"})
    saveStyle(QString::fromLatin1(name));
  TStylePicker picker;
  picker.fillStyleList();
  EXPECT_EQ(picker.styles(), (QStringList{"Alpha", "beta", "Beta2", "gamma"}));
  EXPECT_EQ(picker.Caption(), QStringLiteral("Select style or create new"));
  EXPECT_EQ(picker.btnNewStyle->Caption(), QStringLiteral("Save as new style..."));
}

TEST_F(StylePickerTest, AClickOrAKeyAppliesTheStyleAndHidesThePicker) {
  saveStyle(QStringLiteral("One"));
  saveStyle(QStringLiteral("Two"));
  TStylePicker picker;
  picker.fillStyleList();
  QStringList applied;
  picker.OnApplyStyle = [&](const QString& name) { applied << name; };
  picker.show();
  // The sorted rows are One (0) and Two (1), so this click must apply Two.
  QTest::mouseClick(picker.lstStyles->viewport(), Qt::LeftButton, {}, itemCentre(picker.lstStyles, 1));
  EXPECT_EQ(applied, QStringList{QStringLiteral("Two")});
  EXPECT_FALSE(picker.isVisible());

  picker.show();
  // The row clicked before is still current, so Up moves from Two to One. The move alone applies
  // the style; no Enter is needed.
  QTest::keyClick(picker.lstStyles, Qt::Key_Up);
  EXPECT_EQ(applied.last(), QStringLiteral("One"));
  EXPECT_FALSE(picker.isVisible());

  // Escape and losing the activation hide it and apply nothing.
  picker.show();
  QTest::keyClick(picker.lstStyles, Qt::Key_Escape);
  EXPECT_FALSE(picker.isVisible());
  picker.show();
  // Sent directly to the picker, so the result doesn't depend on how the desktop hands the
  // activation around.
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(&picker, &deactivate);
  EXPECT_FALSE(picker.isVisible());
  // Still the two names from the click and the Up key.
  EXPECT_EQ(applied.size(), 2);

  // The new-style button saves through the page and hides the picker.
  int saves = 0;
  picker.OnSaveStyle = [&] { ++saves; };
  picker.show();
  picker.btnNewStyle->Click();
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(picker.isVisible());
}

TEST_F(StylePickerTest, TheRightButtonSelectsTheItemAndDeleteErasesTheStyleForGood) {
  saveStyle(QStringLiteral("Keep"));
  saveStyle(QStringLiteral("Drop"), 0x0000FF);
  TStylePicker picker;
  // Drop sorts before Keep, so the right click on row 0 further down hits Drop.
  picker.fillStyleList();
  picker.show();
  QStringList applied;
  picker.OnApplyStyle = [&](const QString& name) { applied << name; };
  // The menu is expected at this scripted pointer position and not at the point of the click, so
  // the two are made to differ.
  ui().setCursor(QPoint(321, 123));
  // Must be set before the click, because the menu opens and is answered while the click is being
  // handled.
  ui().choosePopupItem(QStringLiteral("Delete"));
  QTest::mouseClick(picker.lstStyles->viewport(), Qt::RightButton, {}, itemCentre(picker.lstStyles, 0));
  ASSERT_FALSE(ui().calls().empty());
  EXPECT_EQ(ui().calls().back().kind, UiCall::PopupMenu);
  EXPECT_EQ(ui().calls().back().at, QPoint(321, 123));
  EXPECT_TRUE(applied.isEmpty()) << "the right button applies nothing";
  EXPECT_EQ(picker.styles(), QStringList{QStringLiteral("Keep")});
  EXPECT_FALSE(fileText().contains(QStringLiteral("Styles\\Drop")));

  // A later flush of the shared settings (any other change) keeps it gone.
  {
    // The inner block ends this object's life before the file is read again.
    TRegistryBased other(settingsRoot() + QStringLiteral("\\General"));
    other.writeInteger(QStringLiteral("something"), 5);
  }
  EXPECT_FALSE(fileText().contains(QStringLiteral("Styles\\Drop")));
  TShapeStyle reread{QString()};
  EXPECT_FALSE(reread.load(QStringLiteral("Drop")));
  picker.fillStyleList();
  EXPECT_EQ(picker.styles(), QStringList{QStringLiteral("Keep")});

  // Below the last item the right button selects nothing and opens no menu.
  const size_t calls = ui().calls().size();
  // One row is left in the list, and y = 130 lies below it.
  QTest::mouseClick(picker.lstStyles->viewport(), Qt::RightButton, {}, QPoint(5, 130));
  EXPECT_EQ(ui().calls().size(), calls);
}

TEST_F(StylePickerTest, NamesThatWouldReachOtherSectionsAreNeitherSavedNorErased) {
  saveStyle(QStringLiteral("Plain"));
  // Taken after a valid style was saved; the refused names below must leave the text exactly as it
  // is here.
  const QString before = fileText();
  // These characters have a meaning in the file's layout. Written unchecked, the first name would
  // close its section header at "]" and start another line with "[\EditorSettings".
  for (const QString& name : {QStringLiteral("x]\n[\\EditorSettings"), QStringLiteral("a\\b"),
                              QStringLiteral("line\rbreak"), QStringLiteral("[x"), QStringLiteral("nul") + QChar(0)}) {
    EXPECT_FALSE(isValidStyleName(name));
    // Saving is tried although the name was just found invalid: the style's own save has to refuse
    // it too, not just the dialog.
    saveStyle(name);
    EXPECT_FALSE(deleteStyle(name));
  }
  EXPECT_EQ(fileText(), before);
  EXPECT_TRUE(isValidStyleName(QStringLiteral("set style... (mine) #2")));
}

TEST_F(StylePickerTest, TheSaveDialogRefusesTheReservedNameAndNamesTheFileCannotHold) {
  TSaveStyleForm dialog;
  EXPECT_EQ(dialog.Caption(), QStringLiteral("Save style"));
  // A null message goes with the accepted names, for which no message box may appear.
  struct Case {
    QString name;
    bool accepted;
    const char* message;
  };
  const Case cases[] = {
      {QStringLiteral("Set style..."), false, "This style name is reserved and cannot be used for a new style."},
      {QStringLiteral("set style..."), true, nullptr},
      {QString(), true, nullptr}, // the save then does nothing
      {QStringLiteral(" spaced "), true, nullptr},
      {QStringLiteral("a]b"), false, "square brackets"},
      {QStringLiteral("two\nlines"), false, "line breaks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // Clears the boxes recorded for the previous case, so that the count of one below belongs to
    // this case.
    ui().reset();
    // The dialog is shared by the cases; without this an mrOk from an accepted name would still
    // stand when the next one is refused.
    dialog.SetModalResult(mrNone);
    dialog.cmbStyles->SetText(c.name);
    // An answer is prepared just for the refused names, before the click that brings up the box.
    if (!c.accepted) ui().answerMessageBox(IDOK, QString::fromLatin1(c.message));
    dialog.Button1->Click();
    EXPECT_EQ(dialog.ModalResult(), c.accepted ? mrOk : mrNone);
    if (c.accepted) {
      EXPECT_TRUE(ui().messageBoxes().empty());
      EXPECT_EQ(dialog.cmbStyles->Text(), c.name) << "taken as typed";
    } else {
      ASSERT_EQ(ui().messageBoxes().size(), 1u);
      EXPECT_EQ(ui().messageBoxes()[0].caption, QStringLiteral("Error"));
      // The flags combine several settings; the mask leaves the icon bits for the comparison.
      EXPECT_EQ(ui().messageBoxes()[0].flags & MB_ICONMASK, MB_ICONERROR);
      EXPECT_TRUE(ui().messageBoxes()[0].flags & MB_TOPMOST);
      // A refused name is cleared from the box, while an accepted one stays, spaces included.
      EXPECT_TRUE(dialog.cmbStyles->Text().isEmpty());
    }
  }
  EXPECT_EQ(dialog.Button2->ModalResult(), mrCancel);
}

TEST_F(StylePickerTest, TheFontPickerGivesTheChosenNameAndKeepsItsPlacement) {
  QStringList chosen;
  {
    // The picker is destroyed at the end of this block, before its placement is read back from the
    // settings.
    TFontPicker picker;
    EXPECT_EQ(picker.Caption(), QStringLiteral("Select a Font"));
    // Given unsorted; sorting without regard to case puts "arial" first and Zeta on row 2, the row
    // clicked below.
    picker.setItems({QStringLiteral("Zeta"), QStringLiteral("arial"), QStringLiteral("Bitstream")});
    EXPECT_EQ(picker.items(), (QStringList{"arial", "Bitstream", "Zeta"}));
    picker.OnFontName = [&](const QString& name) { chosen << name; };
    picker.SetPosition(poDesigned); // as the page has it
    picker.move(123, 77);
    picker.show();
    QTest::mouseClick(picker.lstFonts->viewport(), Qt::LeftButton, {}, itemCentre(picker.lstFonts, 2));
    EXPECT_EQ(chosen, QStringList{QStringLiteral("Zeta")});
    EXPECT_FALSE(picker.isVisible());
    picker.show();
    QTest::keyClick(picker.lstFonts, Qt::Key_Escape);
    EXPECT_FALSE(picker.isVisible());
    picker.show();
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&picker, &deactivate);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(chosen.size(), 1);
  }
  TRegistryBased placement(settingsRoot() + QStringLiteral("\\Wndws\\TFontPicker"));
  EXPECT_TRUE(placement.sectionExists());
  // The default of -1 tells a missing entry from the stored 123.
  EXPECT_EQ(placement.readInteger(QStringLiteral("Left"), -1), 123);
  TFontPicker again;
  // The second picker has the old position without having been shown.
  EXPECT_EQ(again.Left(), 123);
}

} // namespace
} // namespace ol::test
