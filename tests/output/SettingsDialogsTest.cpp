// The JPEG quality and external-program dialogs: the Shift rule, storing on
// OK only, the trackbar kept in step with its box, and the program's
// arguments built from the parameter template.
#include "output/uExternalEditorConfig.h"
#include "output/uJPEGSettings.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/DialogLayout.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// Runs the two settings dialogs through scripted modal sessions and compares what they return with
// what they leave in the settings store. Tests seed the store, build a dialog, register a handler
// that plays the user, call ShowModal and then read the store back. The fixture's helpers address
// sections under one settings root, so seeding and checking meet at the same place. The argument
// tests need no dialog and call expandParameters directly.
class OutputSettingsDialogs : public CoreTest {
protected:
  void TearDown() override {
    // The Shift test leaves the key held, so it is released here, where an early exit from a test
    // body cannot skip it.
    ui().setKeyDown(VK_SHIFT, false);
    CoreTest::TearDown();
  }
  QString stored(const char* section, const char* key) {
    return storedValue(settingsRoot() + QString::fromLatin1(section), QString::fromLatin1(key));
  }
  void store(const char* section, const char* key, const QString& value) {
    TRegistryBased holder(settingsRoot() + QString::fromLatin1(section));
    holder.writeString(QString::fromLatin1(key), value);
  }
};

void pressEscape(QWidget* w) {
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers synchronously, so ModalResult can be read as soon as this returns, and the
  // event may live on the stack.
  QCoreApplication::sendEvent(w, &escape);
}

} // namespace

TEST_F(OutputSettingsDialogs, AStoredQualityIsReadAsTheTrackbarAllowsIt) {
  const struct {
    const char* stored;
    int position;
    // The accepted range is 1 to 100: 0 is raised to 1, 250 is lowered to 100, and text that is no
    // number gives 100.
    const char* shown;
  } cases[] = {{"abc", 100, "100"}, {"0", 1, "1"}, {"250", 100, "100"}, {"55", 55, "55"}, {"80", 80, "80"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    store("\\JPEGSettings", "edtCompressionQ", QString::fromLatin1(c.stored));
    // The dialog is built after the value is stored and is not shown, so the trackbar and the box
    // must already agree without ShowModal.
    TJPEGSettings dialog(nullptr);
    EXPECT_EQ(dialog.tbCompressionQ->Position(), c.position);
    EXPECT_EQ(dialog.edtCompressionQ->Text(), QString::fromLatin1(c.shown));
  }
}

TEST_F(OutputSettingsDialogs, JpegQualityIsStoredOnOkOnly) {
  for (const char* how : {"cancel", "escape"}) {
    SCOPED_TRACE(how);
    TJPEGSettings dialog(nullptr);
    // The handler takes the place of the user while ShowModal runs, and what it returns becomes
    // ShowModal's result. It has to be registered first.
    ui().onModal(QStringLiteral("TJPEGSettings"), [how](QWidget* w) {
      auto* d = static_cast<TJPEGSettings*>(w);
      d->tbCompressionQ->SetPosition(55);
      // The QByteArray makes this a comparison of contents; two plain char pointers would compare
      // addresses.
      if (QByteArray(how) == "cancel")
        d->Button1->Click();
      else
        pressEscape(d);
      return d->ModalResult() == 0 ? mrCancel : d->ModalResult();
    });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
  }
  // Read after both dialogs are destroyed, so a write from a destructor would show up here as
  // well.
  EXPECT_EQ(stored("\\JPEGSettings", "edtCompressionQ"), QStringLiteral("<none>"));
  {
    TJPEGSettings dialog(nullptr);
    ui().onModal(QStringLiteral("TJPEGSettings"), [](QWidget* w) {
      auto* d = static_cast<TJPEGSettings*>(w);
      d->tbCompressionQ->SetPosition(55);
      d->Button2->Click();
      return d->ModalResult();
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_EQ(dialog.tbCompressionQ->Position(), 55);
  }
  // The handler moved only the trackbar, yet 55 is found under the box's name.
  EXPECT_EQ(stored("\\JPEGSettings", "edtCompressionQ"), QStringLiteral("55"));
  // An unticked box is written as 0 on OK, not left out.
  EXPECT_EQ(stored("\\JPEGSettings", "chkDontDisplay"), QStringLiteral("0"));
}

TEST_F(OutputSettingsDialogs, TheShiftRuleSkipsBothDialogsWithoutStoring) {
  store("\\JPEGSettings", "chkDontDisplay", QStringLiteral("1"));
  store("\\JPEGSettings", "edtCompressionQ", QStringLiteral("42"));
  store("\\EditorSettings", "chkDontDisplay", QStringLiteral("1"));
  {
    TJPEGSettings jpeg(nullptr);
    TExternalEditorConfig editor(nullptr);
    // Shift up: no window, OK, and the stored values in force.
    EXPECT_EQ(jpeg.ShowModal(), mrOk);
    EXPECT_EQ(editor.ShowModal(), mrOk);
    EXPECT_EQ(jpeg.tbCompressionQ->Position(), 42);
    // Skipping the dialog returns mrOk from ShowModal but leaves ModalResult at mrNone, so a
    // caller has to go by the return value.
    EXPECT_EQ(jpeg.ModalResult(), mrNone);
    EXPECT_EQ(editor.ModalResult(), mrNone);
    // A change made after a skipped ShowModal must not reach the store: 42 is still expected once
    // the dialog is gone.
    jpeg.tbCompressionQ->SetPosition(7);
  }
  EXPECT_EQ(stored("\\JPEGSettings", "edtCompressionQ"), QStringLiteral("42"));
  EXPECT_TRUE(ui().calls().empty());

  // Shift held: both are shown.
  ui().setKeyDown(VK_SHIFT, true);
  // The stored chkDontDisplay is still 1 here, so it is the held key alone that brings the dialogs
  // up.
  TJPEGSettings jpeg(nullptr);
  TExternalEditorConfig editor(nullptr);
  ui().onModal(QStringLiteral("TJPEGSettings"), [](QWidget*) { return mrCancel; });
  ui().onModal(QStringLiteral("TExternalEditorConfig"), [](QWidget*) { return mrCancel; });
  EXPECT_EQ(jpeg.ShowModal(), mrCancel);
  EXPECT_EQ(editor.ShowModal(), mrCancel);
  EXPECT_EQ(ui().calls().size(), 2u);
}

TEST_F(OutputSettingsDialogs, TheProgramAndTemplateAreStoredOnOkOnly) {
  {
    TExternalEditorConfig dialog(nullptr);
    // With nothing stored, the dialog starts from these defaults.
    EXPECT_EQ(dialog.getProgram(), QStringLiteral("xdg-open"));
    EXPECT_EQ(dialog.edtCmdLine->Text(), QStringLiteral("$FILENAME"));
    ui().onModal(QStringLiteral("TExternalEditorConfig"), [](QWidget* w) {
      auto* d = static_cast<TExternalEditorConfig*>(w);
      d->edtExternalEditor->SetText(QStringLiteral("gimp"));
      pressEscape(d);
      // The result is passed on as it stands, so Escape itself has to set mrCancel.
      return d->ModalResult();
    });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
  }
  EXPECT_EQ(stored("\\EditorSettings", "edtExternalEditor"), QStringLiteral("<none>"));
  {
    TExternalEditorConfig dialog(nullptr);
    // Queued before ShowModal, because the browse button asks for a file while the modal handler
    // is still running.
    ui().answerFileDialog(QStringLiteral("/usr/bin/gimp"));
    ui().onModal(QStringLiteral("TExternalEditorConfig"), [](QWidget* w) {
      auto* d = static_cast<TExternalEditorConfig*>(w);
      d->btnDefaultEditor->Click();
      d->edtCmdLine->SetText(QStringLiteral("--new \"$FILENAME\""));
      d->Button2->Click();
      return d->ModalResult();
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    // The file dialog opens from inside the settings dialog, which makes it the last call
    // recorded.
    const UiCall& browse = ui().calls().back();
    EXPECT_EQ(browse.kind, UiCall::FileDialog);
    EXPECT_EQ(browse.request.fileName, QStringLiteral("xdg-open"));
  }
  EXPECT_EQ(stored("\\EditorSettings", "edtExternalEditor"), QStringLiteral("/usr/bin/gimp"));
  EXPECT_EQ(stored("\\EditorSettings", "edtCmdLine"), QStringLiteral("--new \"$FILENAME\""));
  // A cancelled browser leaves the program as it was.
  TExternalEditorConfig again(nullptr);
  // A default-constructed result stands for a file dialog that was cancelled.
  ui().answerFileDialog(ol::ui::FileDialogResult{});
  again.btnDefaultEditor->Click();
  EXPECT_EQ(again.getProgram(), QStringLiteral("/usr/bin/gimp"));
}

TEST(ExternalProgramArguments, MacrosExpandInsideTheirArgumentOnce) {
  // The space in the name would reveal a template that is split after expansion instead of before.
  // In "-o $PATH$BODY.png $FILENAME" the template's own spaces give three arguments, and the
  // second becomes "/out/Screen 25.png" in one piece. $PATH keeps its closing slash and $EXT its
  // dot.
  const QString file = QStringLiteral("/out/Screen 25.jpg");
  const struct {
    const char* parameterTemplate;
    QStringList expected;
  } cases[] = {
      {"$FILENAME", {file}},
      {"\"$FILENAME\"", {file}},
      {"$PATH", {QStringLiteral("/out/")}},
      {"$EXT", {QStringLiteral(".jpg")}},
      {"$BODY", {QStringLiteral("Screen 25")}},
      {"-o $PATH$BODY.png $FILENAME", {QStringLiteral("-o"), QStringLiteral("/out/Screen 25.png"), file}},
      {"--title=$BODY$EXT", {QStringLiteral("--title=Screen 25.jpg")}},
      // Case matters: a lower-case macro is passed unchanged.
      {"$filename", {QStringLiteral("$filename")}},
      // No macro: no file name is added.
      {"--fullscreen", {QStringLiteral("--fullscreen")}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameterTemplate);
    EXPECT_EQ(ol::output::expandParameters(QString::fromLatin1(c.parameterTemplate), file), c.expected);
  }
  // A name without an extension, and a dot only in the folder.
  EXPECT_EQ(ol::output::expandParameters(QStringLiteral("$EXT|$BODY"), QStringLiteral("/a.b/name")),
            QStringList{QStringLiteral("|name")});
}

TEST(ExternalProgramArguments, ATitleFullOfMacrosAndQuotesStaysOneArgument) {
  // Text put in for a macro must not be scanned again. For the first name, a second pass would
  // replace the $BODY inside it with "x $BODY y" and change the path.
  const QString hostile[] = {
      QStringLiteral("/out/x $BODY y.png"),
      QStringLiteral("/out/\" --evil \"$PATH.png"),
      QStringLiteral("/out/a\" \"b $EXT $FILENAME.png"),
      QStringLiteral("/out/\\\" -rf \\.png"),
  };
  for (const QString& file : hostile) {
    SCOPED_TRACE(file.toStdString());
    EXPECT_EQ(ol::output::expandParameters(QStringLiteral("$FILENAME"), file), QStringList{file});
    // Quotes written in the template group an argument and are dropped, while quotes that come
    // from the file name are kept as characters.
    EXPECT_EQ(ol::output::expandParameters(QStringLiteral("--open \"$FILENAME\""), file),
              (QStringList{QStringLiteral("--open"), file}));
  }
}

// Both dialogs as they show: every control inside the dialog, over no other,
// and shown. Saved for a person to look at.
TEST_F(OutputSettingsDialogs, DialogPictures) {
  TJPEGSettings jpeg(nullptr);
  TExternalEditorConfig editor(nullptr);
  const struct {
    QWidget* dialog;
    const char* name;
    QStringList shown;
  } cases[] = {
      {&jpeg,
       "output-jpeg-settings",
       {QStringLiteral("lblCompressionQ"), QStringLiteral("tbCompressionQ"), QStringLiteral("edtCompressionQ"),
        QStringLiteral("chkDontDisplay"), QStringLiteral("Button2"), QStringLiteral("Button1")}},
      {&editor,
       "output-external-program",
       {QStringLiteral("Label1"), QStringLiteral("edtExternalEditor"), QStringLiteral("btnDefaultEditor"),
        QStringLiteral("Label3"), QStringLiteral("edtCmdLine"), QStringLiteral("Label2"),
        QStringLiteral("chkDontDisplay"), QStringLiteral("Button2"), QStringLiteral("Button1")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.dialog->show();
    // An assertion that stops the test, since a picture or layout check of a window not yet
    // exposed would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.dialog));
    saveShot(c.dialog, QString::fromLatin1(c.name));
    // Problems come back as text and an empty string means none, so a failure prints what is
    // wrong.
    EXPECT_EQ(dialogLayoutProblems(c.dialog), "");
    EXPECT_EQ(controlsNotAsShown(c.dialog, c.shown, true), "");
  }
}
