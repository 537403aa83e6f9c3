// The desktop's helpers on a busy desktop, on a real X server (with or
// without a window manager): xdg-email, xdg-open showing a folder, and
// xdg-open as the default external program, each standing in here for one
// that fails seconds after it started, as they do where the desktop is
// slow. The editor's own buttons are clicked with the real pointer; while
// the helper runs the editor takes the user's next click at once, and the
// failure is told when the helper ends, with no word of success before it.
#include "base/uPromptDialog.h"
#include "output/uExternalEditorConfig.h"
#include "output/uSaveWizardMini.h"
#include "output/uSaver.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/output/OutputFixture.h"
#include "tests/support/RealInput.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

class HelpersOnX11 : public OutputTest {
protected:
  void SetUp() override {
    OutputTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The program's own dialogs and the real start of the helpers, which
    // are found on PATH before the desktop's own.
    ol::output::installSaverDialogs(nullptr);
    ol::shell::installLauncher(nullptr);
    ASSERT_TRUE(bin.isValid());
    path = std::make_unique<ScopedEnv>("PATH", QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
    // No file manager answers on the bus.
    ASSERT_TRUE(writeFile(bin.filePath(QStringLiteral("dbus-send")), "#!/bin/sh\nexit 1\n", true));
    addPage(QStringLiteral("first"), 120, 80, 0xC03020);
    second = addPage(QStringLiteral("second"), 120, 80, 0x2040C0);
    _pMainEditor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(_pMainEditor));
    _pMainEditor->raise();
    _pMainEditor->activateWindow();
    select({0});
  }
  void TearDown() override {
    // The helpers have ended (their failures were waited for).
    path.reset();
    OutputTest::TearDown();
  }

  // A helper as a busy desktop has it: it answers nothing for `seconds`,
  // then fails with exit 3 as xdg-open and xdg-email do when no program
  // takes the call (or ends well with 0 when `succeeds`); it notes when it
  // started and when it ended (ms).
  void lateHelper(const QString& name, int seconds, bool succeeds) {
    const QByteArray base = QFile::encodeName(bin.filePath(name));
    ASSERT_TRUE(writeFile(bin.filePath(name),
                          "#!/bin/sh\n"
                          "date +%s%3N > '" +
                              base +
                              ".started'\n"
                              "/bin/sleep " +
                              QByteArray::number(seconds) +
                              "\n"
                              "date +%s%3N > '" +
                              base +
                              ".ended'\n" +
                              (succeeds ? QByteArray("exit 0\n")
                                        : "echo \"" + name.toUtf8() +
                                              ": no method available\" >&2\n"
                                              "exit 3\n"),
                          true));
  }
  void lateFailingHelper(const QString& name, int seconds) { lateHelper(name, seconds, false); }
  QString note(const QString& name, const char* what) const {
    return bin.filePath(name + QLatin1Char('.') + QLatin1String(what));
  }
  qint64 noted(const QString& name, const char* what) const {
    return readFile(note(name, what)).trimmed().toLongLong();
  }

  // The item of the capture list, in the list's viewport.
  QRect itemRect(int index) const {
    return _pMainEditor->lvAnnotations->visualItemRect(_pMainEditor->lvAnnotations->item(index));
  }

  // The failure box, shown for real over the screen when it comes: when it
  // came, and a picture of the screen with it.
  void onFailureBox(const QString& textContains, const QString& shot) {
    ui().answerMessageBox(IDOK, textContains, [this, shot] {
      toldAt = now();
      const UiCall asked = ui().messageBoxes().back();
      QTimer::singleShot(0, _pMainEditor, [shot] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(waitUntil([&] { return box->windowHandle() && box->windowHandle()->isExposed(); }, 5000))
            << "the failure box shows";
        // Painted and placed (a window manager frames it first).
        saveShot(settledScreen(), shot);
        box->close();
      });
      ol::ui::realSeam().messageBox(nullptr, asked.text, asked.caption, asked.flags);
    });
  }

  // Clicks the output button with the real pointer. The helper starts; as
  // soon as it runs, the user clicks the second page in the capture list,
  // from a timer, so that the click comes wherever the program then is, and
  // it is taken at once, while the helper still runs; nothing is told
  // before the helper ends.
  void clickAndGoOnWhileTheHelperRuns(QWidget* button, const QString& helper) {
    qint64 clickedElsewhere = 0, taken = 0;
    bool endedWhenTaken = true;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
      if (!clickedElsewhere && QFile::exists(note(helper, "started"))) {
        EXPECT_EQ(toldAt, 0) << "told before the helper ended";
        EXPECT_TRUE(clickOn(_pMainEditor->lvAnnotations->viewport(), itemRect(1).center()));
        clickedElsewhere = now();
      } else if (clickedElsewhere && !taken && _pMainEditor->getCurrentEditForm() == second) {
        taken = now();
        endedWhenTaken = QFile::exists(note(helper, "ended"));
        saveShot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                 QStringLiteral("helper-") + helper + QStringLiteral("-running-screen"));
      }
    });
    user.start();
    const qint64 clickedAt = now();
    ASSERT_TRUE(clickOn(button));
    ASSERT_TRUE(waitUntil([&] { return taken != 0; }, 30000))
        << "the click on the second page while the helper runs"
        << (clickedElsewhere ? "" : " (the helper did not start)");
    user.stop();
    EXPECT_LT(noted(helper, "started") - clickedAt, 20000);
    EXPECT_LT(taken - clickedElsewhere, 1500) << "the click waited to be taken";
    EXPECT_FALSE(endedWhenTaken) << "the helper still runs when the click is taken";
  }

  // As above; then the failure is told once the helper has ended, not
  // before.
  void clickAndExpectToldWhenTheHelperEnds(QWidget* button, const QString& helper) {
    clickAndGoOnWhileTheHelperRuns(button, helper);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return toldAt != 0; }, 30000)) << "the failure, told when the helper ends";
    ASSERT_TRUE(QFile::exists(note(helper, "ended")));
    const qint64 ended = noted(helper, "ended");
    EXPECT_GE(toldAt, ended) << "told before the helper ended";
    EXPECT_LT(toldAt - ended, 5000) << "told long after the helper ended";
    EXPECT_TRUE(ui().unusedAnswers().isEmpty()) << ui().unusedAnswers().join(QStringLiteral("; ")).toStdString();
    EXPECT_FALSE(_pMainEditor->bBusy);
  }

  // The save dialog, as it shows: all files of the type to `folder`, and
  // the folder opened after, set with the pointer and the keyboard.
  static void saveToFolderAndOpenIt(const QString& folder, int imageType) {
    ui().onModal(QStringLiteral("TSaveWizardMini"), [folder, imageType](QWidget* w) {
      auto* d = static_cast<TSaveWizardMini*>(w);
      d->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
      if (d->chkSimpleMode->Checked()) QTest::mouseClick(d->lblMode, Qt::LeftButton, {}, QPoint(5, 5));
      QTest::mouseClick(d->radSaveToFolder, Qt::LeftButton, {}, QPoint(6, d->radSaveToFolder->height() / 2));
      QLineEdit* path = d->cmbFolderPath->lineEdit();
      path->setFocus();
      QTest::keyClick(path, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(path, folder);
      d->cmbImageType->setFocus();
      while (d->cmbImageType->ItemIndex() < imageType)
        QTest::keyClick(d->cmbImageType, Qt::Key_Down);
      EXPECT_EQ(d->cmbImageType->ItemIndex(), imageType);
      if (!d->chkOpenFolder->isChecked())
        QTest::mouseClick(d->chkOpenFolder, Qt::LeftButton, {}, QPoint(6, d->chkOpenFolder->height() / 2));
      EXPECT_TRUE(d->chkOpenFolder->isChecked());
      saveShot(d, QStringLiteral("helper-folder-save-dialog"));
      QTest::mouseClick(d->btnSave, Qt::LeftButton);
      d->hide();
      return d->ModalResult();
    });
  }

  // No "Created successfully" before the failure, nor after it.
  static void expectNoWordOfSuccess() {
    QCoreApplication::processEvents();
    for (const UiCall& call : ui().calls())
      EXPECT_NE(call.formClass, QStringLiteral("TPromptDialog")) << call.caption.toStdString();
  }

  QTemporaryDir bin;
  std::unique_ptr<ScopedEnv> path;
  TEditForm* second = nullptr;
  qint64 toldAt = 0;
};

} // namespace

TEST_F(HelpersOnX11, AMailNoMailProgramTookIsToldWhenXdgEmailEndsAndTheEditorWorksMeanwhile) {
  lateFailingHelper(QStringLiteral("xdg-email"), 4);
  // The mail's save dialog, as it shows: the user clicks its button.
  ui().onModal(QStringLiteral("TSaveWizardMini"), [](QWidget* w) {
    auto* d = static_cast<TSaveWizardMini*>(w);
    d->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
    QTest::mouseClick(d->btnSave, Qt::LeftButton);
    d->hide();
    return d->ModalResult();
  });
  onFailureBox(QStringLiteral("No mail program"), QStringLiteral("helper-mail-failed-screen"));
  clickAndExpectToldWhenTheHelperEnds(_pMainEditor->btnMail, QStringLiteral("xdg-email"));
  ASSERT_FALSE(HasFatalFailure());
  expectNoWordOfSuccess();
  ASSERT_FALSE(ui().messageBoxes().empty());
  const UiCall box = ui().messageBoxes().back();
  EXPECT_EQ(box.text, QStringLiteral("No mail program could create the message.\r\n"
                                     "Please check that a mail program is installed and set as the default one."));
  EXPECT_EQ(box.caption, QStringLiteral("Error"));
  EXPECT_EQ(box.flags, MB_ICONERROR | MB_TOPMOST);
}

TEST_F(HelpersOnX11, AnImageTheDefaultProgramCouldNotOpenIsToldWhenXdgOpenEnds) {
  lateFailingHelper(QStringLiteral("xdg-open"), 5);
  // The external-program dialog with its defaults: the user clicks OK.
  ui().onModal(QStringLiteral("TExternalEditorConfig"), [](QWidget* w) {
    auto* d = static_cast<TExternalEditorConfig*>(w);
    d->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
    EXPECT_EQ(d->getProgram(), QStringLiteral("xdg-open"));
    QTest::mouseClick(d->Button2, Qt::LeftButton);
    d->hide();
    return d->ModalResult();
  });
  onFailureBox(QStringLiteral("xdg-open"), QStringLiteral("helper-external-failed-screen"));
  clickAndExpectToldWhenTheHelperEnds(_pMainEditor->btnExternalViewer, QStringLiteral("xdg-open"));
  ASSERT_FALSE(HasFatalFailure());
  expectNoWordOfSuccess();
  ASSERT_FALSE(ui().messageBoxes().empty());
  const UiCall box = ui().messageBoxes().back();
  EXPECT_TRUE(box.text.startsWith(
      QStringLiteral("The external program \"xdg-open\" ended with an error (code 3) while opening\r\n\"")))
      << box.text.toStdString();
  EXPECT_TRUE(box.text.contains(QStringLiteral("first.png\""))) << box.text.toStdString();
  EXPECT_EQ(box.caption, QStringLiteral("Error"));
  EXPECT_EQ(box.flags, MB_ICONERROR | MB_TOPMOST);
}

// The images are saved, then the folder fails to open: only the failure
// is told, when the folder opener ends; nothing said the save went well
// before it, nor after it.
TEST_F(HelpersOnX11, AFolderNoFileManagerOpenedIsToldWhenXdgOpenEndsWithNoWordOfSuccess) {
  lateFailingHelper(QStringLiteral("xdg-open"), 4);
  QTemporaryDir target;
  ASSERT_TRUE(target.isValid());
  saveToFolderAndOpenIt(target.path(), TSaver::itBMP);
  onFailureBox(QStringLiteral("Failed to open folder"), QStringLiteral("helper-folder-failed-screen"));
  clickAndExpectToldWhenTheHelperEnds(_pMainEditor->btnPublish, QStringLiteral("xdg-open"));
  ASSERT_FALSE(HasFatalFailure());
  expectNoWordOfSuccess();
  EXPECT_TRUE(QFile::exists(target.filePath(QStringLiteral("first.bmp"))));
  ASSERT_FALSE(ui().messageBoxes().empty());
  const UiCall box = ui().messageBoxes().back();
  EXPECT_EQ(box.text, QStringLiteral("Failed to open folder \"%1\".\r\nPlease check that a file manager is installed.")
                          .arg(QFileInfo(target.path()).absoluteFilePath()));
  EXPECT_EQ(box.caption, QStringLiteral("Error"));
}

// The folder opener shows the folder, seconds later: the save's success is
// told once it has, and only then; the editor takes the user's clicks
// meanwhile.
TEST_F(HelpersOnX11, TheSuccessOfASaveIsToldOnceTheFolderOpenerHasShownTheFolder) {
  lateHelper(QStringLiteral("xdg-open"), 3, true);
  QTemporaryDir target;
  ASSERT_TRUE(target.isValid());
  saveToFolderAndOpenIt(target.path(), TSaver::itJPEG);
  qint64 successAt = 0;
  ui().onModal(QStringLiteral("TPromptDialog"), [&successAt](QWidget* w) {
    successAt = now();
    auto* prompt = qobject_cast<TPromptDialog*>(w);
    EXPECT_TRUE(prompt);
    if (!prompt) return mrCancel;
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Created successfully"));
    prompt->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(prompt));
    saveShot(settledScreen(), QStringLiteral("helper-folder-shown-success-screen"));
    QTest::mouseClick(prompt->visibleButtons().back(), Qt::LeftButton); // "No"
    prompt->hide();
    return prompt->ModalResult();
  });
  clickAndGoOnWhileTheHelperRuns(_pMainEditor->btnPublish, QStringLiteral("xdg-open"));
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(successAt, 0) << "success told while the folder opener ran";
  ASSERT_TRUE(waitUntil([&] { return successAt != 0; }, 30000)) << "the success, told when the folder is shown";
  ASSERT_TRUE(QFile::exists(note(QStringLiteral("xdg-open"), "ended")));
  const qint64 ended = noted(QStringLiteral("xdg-open"), "ended");
  EXPECT_GE(successAt, ended) << "success told before the folder opener ended";
  EXPECT_LT(successAt - ended, 5000) << "success told long after the folder opener ended";
  EXPECT_TRUE(ui().messageBoxes().empty()) << ui().messageBoxes().front().text.toStdString();
  EXPECT_TRUE(ui().unusedAnswers().isEmpty()) << ui().unusedAnswers().join(QStringLiteral("; ")).toStdString();
  EXPECT_TRUE(QFile::exists(target.filePath(QStringLiteral("first.jpg"))));
  EXPECT_TRUE(waitUntil([] { return !_pMainEditor->bBusy; }, 5000));
  EXPECT_TRUE(_pMainEditor->isVisible()) << "the user answered No: the editor stays";
}
