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
#include "tests/support/TestUtil.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    ASSERT_NE(
        _pProgram->captureToEditor(QStringLiteral("page"), nullptr, std::move(bitmap), QString(), QString(), false),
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
  QContextMenuEvent menu(QContextMenuEvent::Mouse, item.center(),
                         e.lvAnnotations->viewport()->mapToGlobal(item.center()));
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

// A second page with a shape drawn with its tool, then selected with a
// click of the pointer: the keys go to the page, not to the page list.
struct SelectedShape {
  TEditForm* page = nullptr;
  QWidget* keys = nullptr;
};

static SelectedShape selectDrawnShape() {
  TMainEditor& e = *_pMainEditor;
  auto bitmap = std::make_unique<TBitmap>();
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(0xFF80A0C0);
  bitmap->AssignImage(image);
  SelectedShape out;
  out.page =
      _pProgram->captureToEditor(QStringLiteral("second"), nullptr, std::move(bitmap), QString(), QString(), false);
  if (!out.page) return out;
  e.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&e));
  QWidget* canvas = out.page->pbScreen;
  const QPoint o(out.page->getCanvasOffset().x, out.page->getCanvasOffset().y);
  QTest::mouseClick(e.btnTextShape, Qt::LeftButton);
  QTest::mousePress(canvas, Qt::LeftButton, {}, o + QPoint(60, 60));
  QTest::mouseMove(canvas, o + QPoint(120, 100));
  QTest::mouseMove(canvas, o + QPoint(180, 140));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, o + QPoint(180, 140));
  EXPECT_EQ(out.page->vShapes.size(), 1u);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, o + QPoint(300, 250));
  QTest::mouseClick(canvas, Qt::LeftButton, {}, o + QPoint(61, 61), 600);
  EXPECT_NE(out.page->pSelectedShape, nullptr);
  out.keys = QApplication::focusWidget();
  EXPECT_NE(out.keys, nullptr);
  EXPECT_FALSE(out.keys && (e.lvAnnotations->isAncestorOf(out.keys) || out.keys == e.lvAnnotations));
  return out;
}

// Delete and Ctrl+Z, typed where the keys go, work on the annotation and
// ask nothing (`boxes`: the calls of the seam the command made).
static void expectDeleteAndUndoWorkOnTheAnnotation(const SelectedShape& s, size_t boxes) {
  TMainEditor& e = *_pMainEditor;
  // The focused control; else the one the window gives the keys to.
  auto keysGoTo = [&] {
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : e.focusWidget();
    return keys ? keys : static_cast<QWidget*>(&e);
  };
  const size_t annotations = s.page->vShapes.size();
  QTest::keyClick(keysGoTo(), Qt::Key_Delete);
  EXPECT_EQ(e.getEditFormCount(), 2) << "no page was deleted";
  EXPECT_EQ(s.page->vShapes.size(), annotations - 1) << "the annotation was deleted";
  QTest::keyClick(keysGoTo(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(s.page->vShapes.size(), annotations) << "and comes back on undo";
  EXPECT_EQ(ui().calls().size(), boxes) << "no box asked about deleting the page";
}

// A second shape drawn with its tool opens the text editor on its new
// note, where "Fix" is typed.
static void typeInANewShapesNote(const SelectedShape& s) {
  TMainEditor& e = *_pMainEditor;
  QTest::mouseClick(e.btnTextShape, Qt::LeftButton);
  QWidget* canvas = s.page->pbScreen;
  const QPoint o(s.page->getCanvasOffset().x, s.page->getCanvasOffset().y);
  QTest::mousePress(canvas, Qt::LeftButton, {}, o + QPoint(220, 60));
  QTest::mouseMove(canvas, o + QPoint(280, 100));
  QTest::mouseMove(canvas, o + QPoint(340, 140));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, o + QPoint(340, 140));
  ASSERT_EQ(s.page->vShapes.size(), 2u);
  ASSERT_TRUE(s.page->isTextEditorShown());
  ASSERT_EQ(QApplication::focusWidget(), s.page->edtAnnotationEdit);
  QTest::keyClicks(s.page->edtAnnotationEdit, QStringLiteral("Fix"));
}

TEST_F(EditorCommands, AfterTheToolbarsCopyTheKeysStillGoToThePage) {
  TMainEditor& e = *_pMainEditor;
  const SelectedShape s = selectDrawnShape();
  ASSERT_NE(s.page, nullptr);
  ASSERT_TRUE(s.keys);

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
  EXPECT_EQ(QApplication::focusWidget(), s.keys) << "the keys are where they were";
  expectDeleteAndUndoWorkOnTheAnnotation(s, 2);
}

TEST_F(EditorCommands, AfterLoadingAFileThatFailsTheKeysStillGoToThePage) {
  // The window hides while the files open and comes back after the error.
  TMainEditor& e = *_pMainEditor;
  const SelectedShape s = selectDrawnShape();
  ASSERT_NE(s.page, nullptr);
  ASSERT_TRUE(s.keys);
  ui().reset();
  ui().answerFileDialog(QStringLiteral("/nonexistent/missing.png"));
  ui().answerMessageBox(IDOK, QStringLiteral("was not found"));
  QTest::mouseClick(e.btnLoadProject, Qt::LeftButton);
  // The window system's activation reaches the window a moment later.
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &e; }, 5000)) << "the editor never came back";
  EXPECT_TRUE(ui().unusedAnswers().isEmpty());
  EXPECT_EQ(QApplication::focusWidget(), s.keys) << "the keys are where they were";
  expectDeleteAndUndoWorkOnTheAnnotation(s, 2);
}

TEST_F(EditorCommands, AfterTheEditorIsLeftAndBroughtBackTheKeysStillGoToThePage) {
  // Copied, and "Yes" to leaving the editor; while it is away, a picture
  // handed to the program fails to load (the progress window comes and
  // goes); then the editor is resumed.
  TMainEditor& e = *_pMainEditor;
  const SelectedShape s = selectDrawnShape();
  ASSERT_NE(s.page, nullptr);
  ASSERT_TRUE(s.keys);
  for (int result : {-1, int(mrYes)})
    ui().onModal(QStringLiteral("TPromptDialog"), [result](QWidget* w) {
      auto* d = qobject_cast<TPromptDialog*>(w);
      if (!d) return -1;
      d->show();
      d->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(d));
      TButton* chosen = d->visibleButtons().back();
      for (TButton* b : d->visibleButtons())
        if (b->ModalResult() == result) chosen = b;
      QTest::mouseClick(chosen, Qt::LeftButton);
      d->hide();
      return d->ModalResult();
    });
  QTest::mouseClick(e.btnCopy, Qt::LeftButton);
  EXPECT_TRUE(ui().unusedAnswers().isEmpty());
  ASSERT_FALSE(e.isVisible()) << "the editor was left";
  ui().answerMessageBox(IDOK, QStringLiteral("was not found"));
  EXPECT_FALSE(_pProgram->openFile(QStringLiteral("/nonexistent/missing.png"), false));
  EXPECT_TRUE(ui().unusedAnswers().isEmpty());
  _pProgram->showEditor();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
  EXPECT_EQ(e.focusWidget(), s.keys) << "the keys are where they were";
  expectDeleteAndUndoWorkOnTheAnnotation(s, 3);
}

TEST_F(EditorCommands, AfterAProjectIsSavedWhileANoteIsTypedTheKeysGoToThePage) {
  // A shape drawn with its tool opens the text editor on its new note; the
  // text typed, the project is saved from the toolbar, which ends the
  // editing (the progress window comes and goes meanwhile).
  TMainEditor& e = *_pMainEditor;
  const SelectedShape s = selectDrawnShape();
  ASSERT_NE(s.page, nullptr);
  typeInANewShapesNote(s);
  if (HasFatalFailure()) return;

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ui().reset();
  ui().answerFileDialog(folder.filePath(QStringLiteral("work.olp")));
  QTest::mouseClick(e.btnSaveProjectAs, Qt::LeftButton);
  EXPECT_TRUE(ui().unusedAnswers().isEmpty());
  ASSERT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("work.olp"))));
  ASSERT_FALSE(s.page->isTextEditorShown());
  ASSERT_NE(s.page->pSelectedShape, nullptr);
  e.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
  EXPECT_EQ(e.focusWidget(), s.page->scrollBox) << "the keys are on the page's canvas";
  expectDeleteAndUndoWorkOnTheAnnotation(s, 1);
}

TEST_F(EditorCommands, AfterADialogOpenedWhileANoteIsTypedTheKeysGoToThePage) {
  // A shape drawn with its tool opens the text editor on its new note; the
  // text typed, Mail brings up its settings dialog over the editor, which
  // ends the editing, and the dialog is cancelled.
  TMainEditor& e = *_pMainEditor;
  const SelectedShape s = selectDrawnShape();
  ASSERT_NE(s.page, nullptr);
  typeInANewShapesNote(s);
  if (HasFatalFailure()) return;

  ui().reset();
  ui().onModal(QStringLiteral("TSaveWizardMini"), [](QWidget* w) {
    w->show();
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    auto* cancel = w->findChild<TButton*>(QStringLiteral("btnCancel"));
    if (!cancel) return int(mrCancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    w->hide();
    return int(mrCancel);
  });
  QTest::mouseClick(e.btnMail, Qt::LeftButton);
  EXPECT_TRUE(ui().unusedAnswers().isEmpty());
  ASSERT_FALSE(s.page->isTextEditorShown());
  ASSERT_NE(s.page->pSelectedShape, nullptr);
  e.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
  EXPECT_EQ(e.focusWidget(), s.page->scrollBox) << "the keys are on the page's canvas";
  expectDeleteAndUndoWorkOnTheAnnotation(s, 1);
}
