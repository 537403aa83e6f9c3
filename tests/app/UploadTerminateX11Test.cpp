// A second start with -TERMINATE while an upload from the editor waits for
// its server, on a real X server under a window manager: the program made
// in this process as the standalone program makes it, the editor's Upload
// button and the dialog's clicked through XTest, the second start a real
// process of the program. The wait ends at once, no message box is left
// waiting for an answer, and the program ends.
#include "app/uMainToolbar.h"
#include "app/uProgram.h"
#include "editor/uMainEditor.h"
#include "net/uInternetStatusForm.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/wininet/WinInet.h"
#include "platform/x11/WindowSystem.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/MixedSeam.h"
#include "tests/support/PyServer.h"
#include "tests/support/RealInput.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "tests/support/UserSteps.h"
#include "tests/support/WindowManager.h"
#include "upload/uImagePropertiesForm.h"
#include "upload/uNewUploader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

bool shownOnScreen(QWidget* w) {
  return w && w->isVisible() && w->window()->windowHandle() && w->window()->windowHandle()->isExposed();
}

template <typename T> T* visibleWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<T*>(w); found && found->isVisible()) return found;
  return nullptr;
}

class TerminateDuringUpload : public CoreTest {
protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(wm.running()) << wm.error().toStdString();
    ASSERT_TRUE(install.isValid() && root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("pics")));
    // The second start: the program in a folder of its own, so that the
    // settings file it selects lies there.
    const QString dir = install.path() + QLatin1Char('/');
    ASSERT_TRUE(QFile::copy(binPath(QStringLiteral("ordlune")), dir + QStringLiteral("ordlune")));
    for (const char* lib : {"libOlx.so", "libOlPlatform.so"})
      ASSERT_TRUE(QFile::link(binPath(QString::fromLatin1(lib)), dir + QString::fromLatin1(lib)));
    useHost(hmStandalone);
    writeQuietStandaloneSettings();
    // A transfer left to run would take this long to fail by itself.
    ol::inet::setDefaultReceiveTimeout(20000);
    Application->ResetTerminated();
  }
  void TearDown() override {
    if (second.state() != QProcess::NotRunning) {
      second.kill();
      second.waitForFinished(5000);
    }
    form.reset();
    Application->ResetTerminated();
    ol::inet::setDefaultReceiveTimeout(30000);
    CoreTest::TearDown();
  }

  void terminateWhileUploading(bool ftp) {
    PyServer stalling(
        QString::fromLatin1(ftp ? "ftp_server.py" : "silent_server.py"),
        ftp ? QStringList{QStringLiteral("--root"), root.path(), QStringLiteral("--hold-226")} : QStringList{}, 120);
    ASSERT_TRUE(stalling.started()) << stalling.errorText().toStdString();
    // The real modal loops, message boxes (each noted as it is asked for),
    // menus, keys and pointer; the rest as scripted.
    MixedSeam boxes(MixedSeam::MessageBoxes | MixedSeam::ModalLoops | MixedSeam::PopupMenus | MixedSeam::kLiveInput);
    form = std::make_unique<TMForm>();
    ASSERT_NE(_pProgram, nullptr);
    const QString picture = root.filePath(QStringLiteral("shot.png"));
    QImage pixels(320, 200, QImage::Format_RGB32);
    pixels.fill(Qt::darkCyan);
    ASSERT_TRUE(pixels.save(picture));
    // As a start with the picture's name: it opens, and the editor comes up.
    ASSERT_TRUE(_pProgram->openFile(picture, false));
    _pProgram->showEditor();
    ASSERT_TRUE(waitUntil([] { return shownOnScreen(_pMainEditor); }, 10000)) << "the editor shows the picture";

    // A box that comes up is seen and then closed, so that the test goes on.
    QStringList shownBoxes;
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !shownOnScreen(box)) return;
      shownBoxes << box->text();
      box->reject();
    });
    boxWatch.start(100);

    QElapsedTimer sinceTerminate;
    qint64 took = -1;
    UserSteps user;
    user.add(
        "the editor's Upload button on the screen", [] { return shownOnScreen(_pMainEditor->btnUpload); },
        [] { EXPECT_TRUE(clickOn(_pMainEditor->btnUpload)); });
    user.add(
        "the upload dialog", [] { return shownOnScreen(visibleWindow<TUploadForm>()); },
        [&] {
          TUploadForm* dialog = visibleWindow<TUploadForm>();
          dialog->pImageProperties->cmbImageType->SetItemIndex(1);
          dialog->engineButton(ftp ? engCustomFTP : engCustomHTTP)->Click();
          dialog->edtHTTPUploadValueName->SetText(QStringLiteral("img"));
          dialog->edtHTTPURL->SetText(stalling.url(QStringLiteral("/up")));
          dialog->edtFTPServer->SetText(QStringLiteral("127.0.0.1"));
          dialog->edtFTPPort->SetText(QString::number(stalling.port()));
          dialog->edtFTPUser->SetText(QStringLiteral("user"));
          dialog->edtFTPPassword->SetText(QStringLiteral("secret"));
          // Remembered, the password would go to the desktop's keyring,
          // whose question takes the screen's input.
          dialog->chkFTPRememberPassword->SetChecked(false);
          dialog->edtFTPPath->SetText(QStringLiteral("/pics"));
          EXPECT_TRUE(clickOn(dialog->btnUpload));
        });
    user.add(
        "the transfer waiting for the server",
        [&] {
          TInternetStatusForm* popup = visibleWindow<TInternetStatusForm>();
          return popup && popup->lblStatus->Caption() == QStringLiteral("Sending request...") &&
                 (!ftp || stalling.lines(1000, 0).contains(QStringLiteral("HELD 226")));
        },
        [&] {
          saveScreenShot(ol::x11::windowSystem(),
                         QStringLiteral("upload-before-terminate-") + QLatin1String(ftp ? "ftp" : "http"));
          sinceTerminate.start();
          second.start(install.path() + QStringLiteral("/ordlune"), {QStringLiteral("-TERMINATE")});
        });
    user.add(
        "the upload dialog ended and the program told to terminate",
        [] { return !visibleWindow<TUploadForm>() && Application->Terminated(); },
        [&] { took = sinceTerminate.elapsed(); });
    user.start(60000, [] {
      if (TUploadForm* dialog = visibleWindow<TUploadForm>()) dialog->close();
    });
    EXPECT_TRUE(waitUntil([&] { return user.finished(); }, 240000));

    EXPECT_TRUE(user.done()) << "late: " << user.late;
    EXPECT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 10000)) << "the second start ended";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, 5000) << "the program went on " << took << " ms after the terminate request";
    EXPECT_TRUE(shownBoxes.isEmpty()) << "a box waited for an answer: "
                                      << shownBoxes.join(QStringLiteral(" | ")).toStdString();
    // The box the upload's end asked for (the cancel) was not shown.
    EXPECT_LE(boxes.realBoxes.size(), 1) << boxes.realBoxes.join(QStringLiteral(" | ")).toStdString();
  }

  ol::test::WindowManager wm;
  QTemporaryDir install, root;
  QProcess second;
  std::unique_ptr<TMForm> form;
};

} // namespace

TEST_F(TerminateDuringUpload, OverHttpTheWaitTheBoxesAndTheProgramEndAtOnce) { terminateWhileUploading(false); }

TEST_F(TerminateDuringUpload, OverFtpTheWaitTheBoxesAndTheProgramEndAtOnce) { terminateWhileUploading(true); }
