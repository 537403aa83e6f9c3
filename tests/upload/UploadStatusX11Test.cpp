// An upload to a server that falls silent, on a real X server (with or
// without a window manager): while the transfer waits the status popup with
// its Cancel stands over the upload dialog, and the message that follows
// shows whole on the screen, with no popup over it.
#include "net/uInternetStatusForm.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/wininet/WinInet.h"
#include "tests/support/MixedSeam.h"
#include "tests/support/PyServer.h"
#include "tests/support/RealInput.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "tests/support/UserSteps.h"
#include "tests/support/WindowManager.h"
#include "tests/upload/UploadFixture.h"
#include "platform/x11/WindowSystemX11.h"
#include "upload/uImagePropertiesForm.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace ol::test;

namespace {

TInternetStatusForm* visiblePopup() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* popup = qobject_cast<TInternetStatusForm*>(w); popup && popup->isVisible()) return popup;
  return nullptr;
}

QImage screenPicture() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// The share of the window's own picture that the screen shows otherwise
// where the window lies: 0 when nothing covers it.
double coveredShare(QWidget* window, const QImage& screen) {
  const QImage own = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QPoint at = window->mapToGlobal(QPoint(0, 0));
  const QImage shown = screen.copy(QRect(at, own.size())).convertToFormat(QImage::Format_RGB32);
  if (shown.size() != own.size()) return 1.0;
  qint64 differing = 0;
  for (int y = 0; y < own.height(); ++y)
    for (int x = 0; x < own.width(); ++x)
      differing += own.pixel(x, y) != shown.pixel(x, y);
  return static_cast<double>(differing) / (static_cast<double>(own.width()) * own.height());
}

class UploadOnX11 : public UploadTest {
protected:
  void TearDown() override {
    ol::inet::setDefaultReceiveTimeout(30000);
    UploadTest::TearDown();
  }
};

} // namespace

TEST_F(UploadOnX11, TheMessageAfterASilentServerShowsWholeWithNoStatusPopupOverIt) {
  addPage(QStringLiteral("Page"), 40, 30);
  PyServer silent(QStringLiteral("silent_server.py"));
  ASSERT_TRUE(silent.started()) << silent.errorText().toStdString();
  // Two seconds of silence end the transfer.
  ol::inet::setDefaultReceiveTimeout(2000);
  auto form = makeDialog();
  form->engineButton(engCustomHTTP)->Click();
  form->edtHTTPURL->SetText(silent.url(QStringLiteral("/up")));
  form->edtHTTPUploadValueName->SetText(QStringLiteral("img"));
  form->show();
  ASSERT_TRUE(waitUntil([&] { return form->windowHandle() && form->windowHandle()->isExposed(); }, 5000));

  // While the transfer waits: the popup, with its Cancel, over the dialog.
  bool popupWhileWaiting = false;
  QTimer::singleShot(1000, form.get(), [&] {
    TInternetStatusForm* popup = visiblePopup();
    popupWhileWaiting = popup && popup->btnCancel->isVisible() && popup->btnCancel->isEnabled();
    saveShot(screenPicture(), QStringLiteral("upload-waiting-screen"));
  });

  // The message, as the real box shows it.
  bool popupAtTheBox = true;
  double boxCovered = 1.0;
  ui().answerMessageBox(IDOK, QString(), [&] {
    popupAtTheBox = visiblePopup() != nullptr;
    const UiCall asked = ui().messageBoxes().back();
    QTimer::singleShot(0, form.get(), [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      EXPECT_TRUE(waitUntil([&] { return box->windowHandle() && box->windowHandle()->isExposed(); }, 5000))
          << "the error box shows";
      // Painted and placed (a window manager frames it first).
      const QImage screen = settledScreen();
      saveShot(screen, QStringLiteral("upload-error-screen"));
      boxCovered = coveredShare(box, screen);
      box->close();
    });
    ol::ui::realSeam().messageBox(form.get(), asked.text, asked.caption, asked.flags);
  });
  QTest::mouseClick(form->btnUpload, Qt::LeftButton);

  EXPECT_TRUE(popupWhileWaiting);
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_TRUE(ui().messageBoxes()[0].text.contains(QStringLiteral("[12002] - The operation timed out.")))
      << ui().messageBoxes()[0].text.toStdString();
  EXPECT_FALSE(popupAtTheBox);
  EXPECT_LT(boxCovered, 0.02) << "of the box's picture differs on the screen";
}

// ---------------------------------------------------------------- the real dialog

namespace {

bool shownOnScreen(QWidget* w) {
  return w && w->isVisible() && w->window()->windowHandle() && w->window()->windowHandle()->isExposed();
}

class UploadDialogOnX11 : public UploadOnX11 {
protected:
  void SetUp() override {
    UploadOnX11::SetUp();
    ASSERT_TRUE(wm.running()) << wm.error().toStdString();
    ASSERT_TRUE(files.isValid() && root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("pics")));
    ASSERT_TRUE(writeFile(files.filePath(QStringLiteral("link.txt")), "https://img.test/page.png"));
    good = std::make_unique<PyServer>(QStringLiteral("http_record.py"),
                                      QStringList{QStringLiteral("--files"), files.path()}, 120);
    ASSERT_TRUE(good->started()) << good->errorText().toStdString();
    chkHidePreviewLinks->SetChecked(true);
    // The editor window the dialog is opened from, as the program opens it.
    editor.SetBounds(60, 60, 900, 700);
    editor.Show();
    ASSERT_TRUE(waitUntil([&] { return shownOnScreen(&editor); }, 10000));
  }

  // Whether `above` lies above `below` in the X server's stacking order
  // (the frames a window manager put round them included).
  bool stackedAbove(QWidget* above, QWidget* below) {
    const std::vector<HWND> order = x.topLevelWindows(); // top first
    const auto a = std::find(order.begin(), order.end(), hwndOf(above));
    const auto b = std::find(order.begin(), order.end(), hwndOf(below));
    return a != order.end() && b != order.end() && a < b;
  }
  // The popup up, on the screen, ready, and above the dialog and the editor.
  bool popupOnTopOf(TUploadForm& form) {
    TInternetStatusForm* popup = visiblePopup();
    return popup && shownOnScreen(popup) && popup->btnCancel->isEnabled() && stackedAbove(popup, &form) &&
           stackedAbove(popup, &editor);
  }

  ol::test::WindowManager wm;
  ol::x11::WindowSystemX11 x;
  QTemporaryDir files, root;
  std::unique_ptr<PyServer> good;
};

} // namespace

// The upload dialog is application-modal, as the editor opens it: the
// status box of a transfer it starts is its own, above it (as the X server
// stacks them) and taking the user's Cancel and Escape, which end the run
// at once with the message that says so; the next upload goes through.
TEST_F(UploadDialogOnX11, TheStatusBoxStandsAboveTheModalDialogAndItsCancelAndEscapeEndTheRunAtOnce) {
  addPage(QStringLiteral("Page"), 40, 30);
  // Long enough that a transfer left to run is no "at once".
  ol::inet::setDefaultReceiveTimeout(20000);
  struct Case {
    const char* name;
    bool ftp;
    QString cancelled; // how the message after Cancel and Escape begins
  };
  const Case cases[] = {
      {"HTTP, a server that falls silent", false,
       QStringLiteral("Custom HTTP upload: the upload was cancelled.\r\nNothing more was sent.")},
      // The file went up whole; the server never confirms it.
      {"FTP, a server that never confirms the file", true,
       QStringLiteral("Custom FTP upload: the upload was cancelled while the server was confirming \"Page.png\".")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui().reset();
    // The real modal loops (the upload dialog is application-modal as in
    // the program), menus, keys and pointer; the boxes and the rest as
    // scripted.
    const MixedSeam loops(MixedSeam::ModalLoops | MixedSeam::PopupMenus | MixedSeam::kLiveInput);
    PyServer stalling(
        QString::fromLatin1(c.ftp ? "ftp_server.py" : "silent_server.py"),
        c.ftp ? QStringList{QStringLiteral("--root"), root.path(), QStringLiteral("--hold-226")} : QStringList{}, 120);
    ASSERT_TRUE(stalling.started()) << stalling.errorText().toStdString();
    TUploadForm form(&editor);
    form.addEditForm(editor.vectEditForms[0]);
    form.pImageProperties->cmbImageType->SetItemIndex(1);
    form.engineButton(c.ftp ? engCustomFTP : engCustomHTTP)->Click();
    form.edtHTTPUploadValueName->SetText(QStringLiteral("img"));
    form.edtHTTPURL->SetText(stalling.url(QStringLiteral("/up")));
    form.edtFTPServer->SetText(QStringLiteral("127.0.0.1"));
    form.edtFTPPort->SetText(QString::number(stalling.port()));
    form.edtFTPUser->SetText(QStringLiteral("user"));
    form.edtFTPPassword->SetText(QStringLiteral("secret"));
    // Remembered, the password would go to the desktop's keyring, whose
    // question takes the screen's input.
    form.chkFTPRememberPassword->SetChecked(false);
    form.edtFTPPath->SetText(QStringLiteral("/pics"));
    ui().answerMessageBox(IDOK);
    ui().answerMessageBox(IDOK);

    // The transfer of the `round`th upload waits for the server: the FTP
    // server has the file whole and holds its confirmation.
    auto waitsForTheServer = [&](int round) {
      TInternetStatusForm* popup = visiblePopup();
      return popup && popup->lblStatus->Caption() == QStringLiteral("Sending request...") && popupOnTopOf(form) &&
             (!c.ftp || stalling.lines(1000, 0).count(QStringLiteral("HELD 226")) >= round);
    };
    // How long each way of cancelling took to bring the message.
    std::vector<qint64> took;
    QElapsedTimer sinceCancel;
    bool activeAtEscape = false;
    UserSteps user;
    user.add(
        "the dialog on the screen", [&] { return shownOnScreen(&form); },
        [&] { EXPECT_TRUE(clickOn(form.btnUpload)); });
    user.add(
        "the status box above the dialog", [&] { return waitsForTheServer(1); },
        [&] {
          saveScreenShot(x, QStringLiteral("upload-status-over-dialog-") + QLatin1String(c.ftp ? "ftp" : "http"));
          sinceCancel.start();
          EXPECT_TRUE(clickOn(visiblePopup()->btnCancel));
        });
    user.add(
        "the message after Cancel", [&] { return ui().messageBoxes().size() == 1; },
        [&] { took.push_back(sinceCancel.elapsed()); });
    // The run over, the dialog takes clicks again.
    user.add(
        "the dialog ready for a second try", [&] { return form.isEnabled(); },
        [&] { EXPECT_TRUE(clickOn(form.btnUpload)); });
    user.add(
        "the status box above the dialog, again, with the keyboard",
        [&] { return waitsForTheServer(2) && QApplication::activeWindow() == visiblePopup(); },
        [&] {
          activeAtEscape = true;
          sinceCancel.start();
          EXPECT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        });
    user.add(
        "the message after Escape", [&] { return ui().messageBoxes().size() == 2; },
        [&] { took.push_back(sinceCancel.elapsed()); });
    user.add(
        "the dialog ready for the next upload", [&] { return form.isEnabled(); },
        [&] {
          // The next upload, to a server that answers.
          form.engineButton(engCustomHTTP)->Click();
          form.edtHTTPURL->SetText(good->url(QStringLiteral("/file/link.txt")));
          EXPECT_TRUE(clickOn(form.btnUpload));
        });
    user.add("the dialog closed by the upload that went through", [&] { return !form.isVisible(); });
    // What the screen held when a step did not come.
    std::string seen;
    struct Presses : QObject {
      std::string log;
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
            e->type() == QEvent::KeyPress)
          log += std::string(e->type() == QEvent::MouseButtonPress     ? "P:"
                             : e->type() == QEvent::MouseButtonRelease ? "R:"
                                                                       : "K:") +
                 o->objectName().toStdString() + " ";
        return false;
      }
    } presses;
    qApp->installEventFilter(&presses);
    user.start(15000, [&] {
      TInternetStatusForm* popup = visiblePopup();
      QWidget* active = QApplication::activeWindow();
      seen = std::string("status box: ") + (popup ? popup->lblStatus->Caption().toStdString() : "none") +
             (popup && shownOnScreen(popup) ? ", shown" : "") + (popup && popupOnTopOf(form) ? ", on top" : "") +
             "; active window: " + (active ? active->objectName().toStdString() : "none") + " LOG " + presses.log;
      if (popup) popup->OnCancel();
      form.SetModalResult(mrCancel);
    });
    const int result = form.ShowModal();
    // The last step is taken once the dialog's loop has let go.
    waitUntil([&] { return user.finished(); }, 5000);

    EXPECT_TRUE(user.done()) << "late: " << user.late << " (" << seen << ")";
    EXPECT_EQ(result, mrOk);
    EXPECT_TRUE(activeAtEscape) << "the status box had the keyboard";
    const auto boxes = ui().messageBoxes();
    ASSERT_GE(boxes.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i == 0 ? "Cancel" : "Escape");
      EXPECT_TRUE(boxes[i].text.startsWith(c.cancelled)) << boxes[i].text.toStdString();
      EXPECT_EQ(boxes[i].caption, QStringLiteral("Information"));
    }
    ASSERT_EQ(took.size(), 2u);
    for (const qint64 ms : took)
      EXPECT_LT(ms, 5000) << "the run ended " << ms << " ms after the cancel";
    EXPECT_EQ(browser.opened, QStringList{QStringLiteral("https://img.test/page.png")});
    browser.opened.clear();
  }
}

// One operation of a transfer follows another (connecting, then sending):
// the status box goes and comes back at once, and each time it comes up on
// the screen above the window it belongs to, without waiting on the window
// manager's handling of the going.
TEST_F(UploadDialogOnX11, AStatusBoxShownAgainRightAfterItWentComesUpAboveItsOwnerEachTime) {
  // A dialog the box lies partly over.
  TForm owner;
  owner.SetBounds(200, 200, 600, 400);
  owner.Show();
  ASSERT_TRUE(waitUntil([&] { return shownOnScreen(&owner); }, 10000));
  TInternetStatusForm popup;
  // The rounds in which the box did not come up on the screen above the
  // dialog within 3 s, and what it lacked.
  std::string missed;
  for (int round = 0; round < 40; ++round) {
    popup.showWorking(QStringLiteral("Sending request..."));
    if (!waitUntil([&] { return shownOnScreen(&popup) && stackedAbove(&popup, &owner); }, 3000))
      missed += "round " + std::to_string(round) + (shownOnScreen(&popup) ? "" : ": not on the screen") +
                (stackedAbove(&popup, &owner) ? "" : ": below the dialog") + "; ";
    popup.Hide();
  }
  EXPECT_EQ(missed, std::string());
}
