// The editor window's command buttons and their "Then:" links, clicked with
// the mouse in the running program: each opens the window or dialog of its
// own command (cancelled here), and nothing else; and the folders their
// file dialogs open in.
#include "app/uProgram.h"
#include "base/uPromptDialog.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/ScriptedUi.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

class EditorCommands : public CoreTest {
protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_TRUE(ensureProgram());
    auto bitmap = std::make_unique<TBitmap>();
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(0xFF406080);
    bitmap->AssignImage(image);
    ASSERT_NE(_pProgram->captureToEditor(QStringLiteral("page"), nullptr, std::move(bitmap), QString(), QString(), false),
              nullptr);
    _pMainEditor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(_pMainEditor));
  }
};

// What a command shows first: a modal form of a class, or a file dialog
// with a title.
struct Shown {
  UiCall::Kind kind;
  const char* name;
};

} // namespace

TEST_F(EditorCommands, EachCommandButtonAndLinkOpensItsOwnWindow) {
  TMainEditor& e = *_pMainEditor;
  struct Case {
    QWidget* control;
    std::vector<Shown> shown;
  };
  const Shown upload{UiCall::Modal, "TUploadForm"}, save{UiCall::Modal, "TSaveWizardMini"},
      copied{UiCall::Modal, "TPromptDialog"}, external{UiCall::Modal, "TExternalEditorConfig"};
  const Case cases[] = {
      {e.btnUpload, {upload}},
      {e.btnPublish, {save}},
      {e.btnCopy, {copied, copied}}, // copied; exit the editor?
      {e.btnMail, {save}},
      {e.btnExternalViewer, {external}},
      {e.btnPrint, {{UiCall::Modal, "TPrintWindow"}}},
      {e.btnSaveProject, {{UiCall::FileDialog, "Save Project as"}}},
      {e.btnSaveProjectAs, {{UiCall::FileDialog, "Save Project as"}}},
      {e.btnImage, {{UiCall::FileDialog, "Open Image"}}},
      {e.btnOptions, {{UiCall::Modal, "TVornikapOptions"}}},
      {e.tbtnAbout, {{UiCall::Modal, "TAboutForm"}}},
      {e.lblUpload, {upload}},
      {e.lblSave, {save}},
      {e.lblCopy, {copied, copied}},
      {e.lblMail, {save}},
      {e.lblEditExt, {external}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    ui().reset();
    for (const Shown& s : c.shown) {
      if (s.kind == UiCall::FileDialog)
        ui().answerFileDialog(ol::ui::FileDialogResult{});
      else if (QLatin1String(s.name) == QLatin1String("TPromptDialog"))
        ui().onModal(QString::fromLatin1(s.name), [](QWidget* w) {
          // "OK" to the first, "No" to leaving the editor.
          auto* d = qobject_cast<TPromptDialog*>(w);
          if (!d) return -1;
          TButton* last = d->visibleButtons().back();
          QTest::mouseClick(last, Qt::LeftButton);
          return d->ModalResult();
        });
      else
        ui().onModal(QString::fromLatin1(s.name), [](QWidget*) { return mrCancel; });
    }
    QTest::mouseClick(c.control, Qt::LeftButton);
    const std::vector<UiCall>& calls = ui().calls();
    ASSERT_EQ(calls.size(), c.shown.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].kind, c.shown[i].kind);
      EXPECT_EQ(c.shown[i].kind == UiCall::FileDialog ? calls[i].caption : calls[i].formClass,
                QLatin1String(c.shown[i].name));
    }
    EXPECT_TRUE(ui().unusedAnswers().isEmpty());
    EXPECT_TRUE(e.isVisible()) << "the editor stays";
    EXPECT_FALSE(e.bBusy);
  }

  // The list's menu saves the one page it was opened on under a name.
  ui().reset();
  ui().choosePopupItem(QStringLiteral("Save as..."));
  ui().answerFileDialog(ol::ui::FileDialogResult{});
  const QRect item = e.lvAnnotations->visualRect(e.lvAnnotations->model()->index(0, 0));
  QTest::mouseClick(e.lvAnnotations->viewport(), Qt::LeftButton, {}, item.center());
  QTest::mouseClick(e.lvAnnotations->viewport(), Qt::RightButton, {}, item.center());
  QContextMenuEvent menu(QContextMenuEvent::Mouse, item.center(), e.lvAnnotations->viewport()->mapToGlobal(item.center()));
  QApplication::sendEvent(e.lvAnnotations->viewport(), &menu);
  ASSERT_EQ(ui().calls().size(), 2u);
  EXPECT_EQ(ui().calls()[1].kind, UiCall::FileDialog);
  EXPECT_EQ(ui().calls()[1].caption, QStringLiteral("Save Screenshot..."));
  EXPECT_TRUE(ui().unusedAnswers().isEmpty());
}

TEST_F(EditorCommands, FileDialogsOpenInTheWorkingFolderElseWhereTheirKindWasLastPicked) {
  TMainEditor& e = *_pMainEditor;
  QTemporaryDir working, projects;
  ASSERT_TRUE(working.isValid() && projects.isValid());
  auto* workingFolder =
      dynamic_cast<TEdit*>(TRegistryOptions::findControl(QStringLiteral("edtWorkingFolderPath"), liveOptionsForm()));
  ASSERT_TRUE(workingFolder);
  workingFolder->SetText(working.path());
  // The folder the dialog a click opens was asked to open in.
  auto openedIn = [](QWidget* button, const ol::ui::FileDialogResult& answer) {
    ui().reset();
    ui().answerFileDialog(answer);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(ui().unusedAnswers().isEmpty());
    for (const UiCall& call : ui().calls())
      if (call.kind == UiCall::FileDialog) return QDir(call.request.initialDir).absolutePath();
    return QStringLiteral("<no file dialog>");
  };
  const QString workingPath = QDir(working.path()).absolutePath(), projectsPath = QDir(projects.path()).absolutePath();

  // Nothing picked yet: the working folder, not the folder the program started in.
  EXPECT_EQ(openedIn(e.btnImage, {}), workingPath);
  EXPECT_EQ(openedIn(e.btnSaveProjectAs, {}), workingPath);
  // A project saved in a folder of the user's choice...
  const QString project = projects.filePath(QStringLiteral("work.qlp"));
  EXPECT_EQ(openedIn(e.btnSaveProjectAs, ol::ui::FileDialogResult{true, {project}, 1}), workingPath);
  ASSERT_TRUE(QFile::exists(project));
  // ...is where the next project is saved and opened; pictures still open in the working folder.
  EXPECT_EQ(openedIn(e.btnSaveProjectAs, {}), projectsPath);
  EXPECT_EQ(openedIn(e.btnLoadProject, {}), projectsPath);
  EXPECT_EQ(openedIn(e.btnImage, {}), workingPath);
  // The working folder changed in the options is where the next dialog goes.
  QTemporaryDir moved;
  workingFolder->SetText(moved.path());
  EXPECT_EQ(openedIn(e.btnImage, {}), QDir(moved.path()).absolutePath());
  EXPECT_FALSE(e.bBusy);
}
