// The editor window's command buttons and their "Then:" links, clicked with
// the mouse in the running program: each opens the window or dialog of its
// own command (cancelled here), and nothing else; the folders their file
// dialogs open in; and the keys go where they went before a command.
#include "app/uProgram.h"
#include "base/uPromptDialog.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"
#include "tests/app/EditorCommandsCheck.h"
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

} // namespace

TEST_F(EditorCommands, EachCommandButtonAndLinkOpensItsOwnWindow) {
  TMainEditor& e = *_pMainEditor;
  expectEachCommandOpensItsOwnWindow(e);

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

TEST_F(EditorCommands, AfterTheToolbarsCopyTheKeysStillGoToThePage) {
  TMainEditor& e = *_pMainEditor;
  auto bitmap = std::make_unique<TBitmap>();
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(0xFF80A0C0);
  bitmap->AssignImage(image);
  TEditForm* page =
      _pProgram->captureToEditor(QStringLiteral("second"), nullptr, std::move(bitmap), QString(), QString(), false);
  ASSERT_NE(page, nullptr);
  e.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
  QWidget* canvas = page->pbScreen;
  const QPoint o(page->getCanvasOffset().x, page->getCanvasOffset().y);
  // A shape drawn with its tool, then selected with a click of the pointer.
  QTest::mouseClick(e.btnTextShape, Qt::LeftButton);
  QTest::mousePress(canvas, Qt::LeftButton, {}, o + QPoint(60, 60));
  QTest::mouseMove(canvas, o + QPoint(120, 100));
  QTest::mouseMove(canvas, o + QPoint(180, 140));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, o + QPoint(180, 140));
  ASSERT_EQ(page->vShapes.size(), 1u);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, o + QPoint(300, 250));
  QTest::mouseClick(canvas, Qt::LeftButton, {}, o + QPoint(61, 61), 600);
  ASSERT_NE(page->pSelectedShape, nullptr);
  QWidget* keys = QApplication::focusWidget();
  ASSERT_NE(keys, nullptr);
  ASSERT_FALSE(e.lvAnnotations->isAncestorOf(keys) || keys == e.lvAnnotations);

  // Copied, and "No" to leaving the editor: each box comes up over the
  // editor, takes the activation and gives it back when it goes.
  for (int box = 0; box < 2; ++box)
    ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget* w) {
      auto* d = qobject_cast<TPromptDialog*>(w);
      if (!d) return -1;
      d->show();
      d->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(d));
      QTest::mouseClick(d->visibleButtons().back(), Qt::LeftButton);
      d->hide();
      _pMainEditor->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(_pMainEditor));
      return d->ModalResult();
    });
  QTest::mouseClick(e.btnCopy, Qt::LeftButton);
  EXPECT_TRUE(ui().unusedAnswers().isEmpty());
  EXPECT_EQ(QApplication::focusWidget(), keys) << "the keys are where they were";

  // Delete and Ctrl+Z, typed where the keys go.
  auto keysGoTo = [&] { return QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(&e); };
  QTest::keyClick(keysGoTo(), Qt::Key_Delete);
  EXPECT_EQ(e.getEditFormCount(), 2) << "no page was deleted";
  EXPECT_TRUE(page->vShapes.empty()) << "the annotation was deleted";
  QTest::keyClick(keysGoTo(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(page->vShapes.size(), 1u) << "and comes back on undo";
  EXPECT_EQ(ui().calls().size(), 2u) << "no box asked about deleting the page";
}
