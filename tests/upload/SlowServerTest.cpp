// Uploads to the custom targets when the server is slow or falls silent:
// the program keeps answering the user all along (TUserAtTheMouse), the
// status popup's Cancel ends the run at once with a message that says so, a
// transfer that stops moving ends by itself with the transport's code and
// text, and no status popup lies over the message that follows.
#include "net/uInternetStatusForm.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/wininet/WinInet.h"
#include "tests/support/PyServer.h"
#include "tests/support/TestUtil.h"
#include "tests/support/UserAtTheMouse.h"
#include "tests/upload/UploadFixture.h"
#include "upload/uImagePropertiesForm.h"
#include "upload/uPreviewLinksForm.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <functional>

using namespace ol::test;

namespace {

// The visible status popup of a transport client, if one is up.
TInternetStatusForm* visiblePopup() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* popup = qobject_cast<TInternetStatusForm*>(w); popup && popup->isVisible()) return popup;
  return nullptr;
}

// How the user ends a transfer that waits: a click on the popup's Cancel.
void clickCancel(TInternetStatusForm& popup) { QTest::mouseClick(popup.btnCancel, Qt::LeftButton); }

// The user's way to end the transfer, on the popup when one is up.
std::function<bool()> onPopup(std::function<void(TInternetStatusForm&)> way = clickCancel) {
  return [way = std::move(way)] {
    TInternetStatusForm* popup = visiblePopup();
    if (!popup) return false;
    way(*popup);
    return true;
  };
}

class SlowServer : public UploadTest {
protected:
  void SetUp() override {
    UploadTest::SetUp();
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("pics")));
    probeWindow.resize(200, 80);
    probe = makeControl<TButton>(&probeWindow, QStringLiteral("btnProbe"), 10, 10, 120, 25);
    probe->SetCaption(QStringLiteral("Probe"));
    probeWindow.show();
  }
  void TearDown() override {
    ol::inet::setDefaultReceiveTimeout(30000);
    UploadTest::TearDown();
  }

  enum Kind { HttpTrickle, HttpSlow, HttpSilent, HttpUnreachable, FtpNo226, FtpNoGoodbye };
  static const char* nameOf(Kind kind) {
    switch (kind) {
    case HttpTrickle:
      return "HTTP, a byte a second";
    case HttpSlow:
      return "HTTP, a hundred bytes a second";
    case HttpSilent:
      return "HTTP, silent after accepting";
    case HttpUnreachable:
      return "HTTP, never accepting";
    case FtpNo226:
      return "FTP, silent after the upload";
    case FtpNoGoodbye:
      return "FTP, never answering QUIT";
    }
    return "";
  }

  // A server of the kind and an upload dialog on the target that uses it.
  std::unique_ptr<TUploadForm> dialogFor(Kind kind) {
    const int limit = 60;
    switch (kind) {
    case HttpTrickle:
    case HttpSlow:
      server = std::make_unique<PyServer>(QStringLiteral("http_record.py"), QStringList{}, limit);
      break;
    case HttpSilent:
      server = std::make_unique<PyServer>(QStringLiteral("silent_server.py"), QStringList{}, limit);
      break;
    case HttpUnreachable:
      server =
          std::make_unique<PyServer>(QStringLiteral("silent_server.py"), QStringList{QStringLiteral("--full")}, limit);
      break;
    case FtpNo226:
    case FtpNoGoodbye:
      server = std::make_unique<PyServer>(
          QStringLiteral("ftp_server.py"),
          QStringList{QStringLiteral("--root"), root.path(),
                      kind == FtpNo226 ? QStringLiteral("--hold-226") : QStringLiteral("--ignore-quit")},
          limit);
      break;
    }
    EXPECT_TRUE(server->started()) << server->errorText().toStdString();
    auto form = makeDialog();
    form->pImageProperties->cmbImageType->SetItemIndex(1);
    if (kind == FtpNo226 || kind == FtpNoGoodbye) {
      form->engineButton(engCustomFTP)->Click();
      form->edtFTPServer->SetText(QStringLiteral("127.0.0.1"));
      form->edtFTPPort->SetText(QString::number(server->port()));
      form->edtFTPUser->SetText(QStringLiteral("user"));
      form->edtFTPPassword->SetText(QStringLiteral("secret"));
      form->edtFTPPath->SetText(QStringLiteral("/pics"));
    } else {
      form->engineButton(engCustomHTTP)->Click();
      const QString path = kind == HttpTrickle ? QStringLiteral("/trickle/1")
                           : kind == HttpSlow  ? QStringLiteral("/trickle/100")
                                               : QStringLiteral("/up");
      form->edtHTTPURL->SetText(server->url(path));
      form->edtHTTPUploadValueName->SetText(QStringLiteral("img"));
    }
    form->show();
    return form;
  }
  static QString serviceOf(Kind kind) {
    return kind == FtpNo226 || kind == FtpNoGoodbye ? QStringLiteral("Custom FTP upload")
                                                    : QStringLiteral("Custom HTTP upload");
  }

  QTemporaryDir root;
  TForm probeWindow;
  TButton* probe = nullptr;
  std::unique_ptr<PyServer> server;
};

TEST_F(SlowServer, TheProgramAnswersThroughoutAndCancelEndsTheRunWithAMessageThatSaysSo) {
  addPage(QStringLiteral("Page"), 40, 30);
  for (const Kind kind : {HttpTrickle, HttpSilent, FtpNo226}) {
    SCOPED_TRACE(nameOf(kind));
    ui().reset();
    auto form = dialogFor(kind);
    bool popupOverTheBox = true;
    ui().answerMessageBox(IDOK, QString(), [&] { popupOverTheBox = visiblePopup() != nullptr; });
    // The FTP server has the file whole when the user gives up waiting for
    // its word on it.
    const std::function<bool()> cancel = [&, clickCancel = onPopup()] {
      if (kind == FtpNo226 &&
          !waitUntil([&] { return server->lines(1000, 0).contains(QStringLiteral("HELD 226")); }, 20000))
        return false;
      return clickCancel();
    };
    TUserAtTheMouse user(probe, std::chrono::milliseconds(1500), cancel);
    QTest::mouseClick(form->btnUpload, Qt::LeftButton);
    user.stop();

    EXPECT_TRUE(user.bCancelled) << "the status popup was up while the transfer waited, and Cancel was clicked";
    const auto boxes = ui().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    if (kind == FtpNo226) {
      // What reached the server is told: the file, whole.
      const QFileInfo stored(root.filePath(QStringLiteral("pics/Page.png")));
      EXPECT_GT(stored.size(), 0);
      EXPECT_EQ(boxes[0].text, QStringLiteral("Custom FTP upload: the upload was cancelled while the server was "
                                              "confirming \"Page.png\".\r\nThe whole file (%1 bytes) had reached "
                                              "the server, which may keep it.\r\nNothing more was sent.")
                                   .arg(stored.size()));
    } else {
      EXPECT_EQ(boxes[0].text,
                serviceOf(kind) + QStringLiteral(": the upload was cancelled.\r\nNothing more was sent."));
    }
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Information"));
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_FALSE(popupOverTheBox);
    EXPECT_EQ(lastW3Failure().nCode, ERROR_INTERNET_OPERATION_CANCELLED);
    // No links came back: the dialog stays for another try, and takes input.
    EXPECT_EQ(form->ModalResult(), mrNone);
    EXPECT_TRUE(form->isEnabled());
    expectAnswered(user, 10);
  }
}

TEST_F(SlowServer, EscapeOnThePopupOrClosingTheDialogCancelsTooAndTheDialogStays) {
  addPage(QStringLiteral("Page"), 40, 30);
  std::unique_ptr<TUploadForm> form;
  const std::pair<const char*, std::function<void(TInternetStatusForm&)>> ways[] = {
      {"Escape", [](TInternetStatusForm& popup) { QTest::keyClick(&popup, Qt::Key_Escape); }},
      {"the dialog's close", [&](TInternetStatusForm&) { form->close(); }},
  };
  for (const auto& [name, way] : ways) {
    SCOPED_TRACE(name);
    ui().reset();
    form = dialogFor(HttpSilent);
    ui().answerMessageBox(IDOK);
    TUserAtTheMouse user(probe, std::chrono::milliseconds(1000), onPopup(way));
    QTest::mouseClick(form->btnUpload, Qt::LeftButton);
    user.stop();
    EXPECT_TRUE(user.bCancelled);
    ASSERT_EQ(ui().messageBoxes().size(), 1u);
    EXPECT_EQ(ui().messageBoxes()[0].text,
              QStringLiteral("Custom HTTP upload: the upload was cancelled.\r\nNothing more was sent."));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isEnabled());
  }
}

TEST_F(SlowServer, ATransferThatMovesTooLittleEndsByItselfWithTheTransportsCodeAndText) {
  addPage(QStringLiteral("Page"), 40, 30);
  // A second of too little progress ends a transfer: a hundred bytes a
  // second, which never stop, are too little.
  ol::inet::setDefaultReceiveTimeout(1000);
  struct Case {
    Kind kind;
    QString failure; // the transport's failure, after the code
  };
  const Case cases[] = {
      {HttpSlow, QStringLiteral("response failed...")},
      {HttpSilent, QStringLiteral("request failed")},
      {FtpNo226, QStringLiteral("request failed...")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nameOf(c.kind));
    ui().reset();
    auto form = dialogFor(c.kind);
    bool popupOverTheBox = true;
    ui().answerMessageBox(IDOK, QString(), [&] { popupOverTheBox = visiblePopup() != nullptr; });
    TUserAtTheMouse user(probe, std::chrono::milliseconds(0));
    QTest::mouseClick(form->btnUpload, Qt::LeftButton);
    user.stop();

    // The server took the connection: this is no question of the
    // connection settings, and the code is the transport's.
    const auto boxes = ui().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(serviceOf(c.kind) +
                                         QStringLiteral(" returned the following error info:\r\n\r\n"
                                                        "[12002] - ") +
                                         c.failure))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("[12002] - The operation timed out.")))
        << boxes[0].text.toStdString();
    EXPECT_EQ(boxes[0].flags & MB_TYPEMASK, MB_OK);
    EXPECT_FALSE(popupOverTheBox);
    expectAnswered(user, 10);
  }
}

// A transfer that keeps moving but does not end within its bound (60
// receive time-outs: 6 s at 100 ms) is stopped, and the message says it
// took too long rather than that the server stopped answering.
TEST_F(SlowServer, ATransferThatTakesTooLongIsStoppedWithAMessageThatSaysSo) {
  addPage(QStringLiteral("Page"), 40, 30);
  ol::inet::setDefaultReceiveTimeout(100);
  auto form = dialogFor(HttpTrickle);
  // Three thousand bytes a second: enough to keep going, far too slow to
  // end in 6 s.
  form->edtHTTPURL->SetText(server->url(QStringLiteral("/trickle/3000")));
  ui().answerMessageBox(IDOK);
  TUserAtTheMouse user(probe, std::chrono::milliseconds(0));
  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(form->btnUpload, Qt::LeftButton);
  const auto took = std::chrono::steady_clock::now() - start;
  user.stop();

  const auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Custom HTTP upload returned the following error info:\r\n\r\n"
                                                      "[12002] - response failed...")))
      << boxes[0].text.toStdString();
  EXPECT_TRUE(boxes[0].text.endsWith(
      QStringLiteral("[12002] - The transfer was stopped because it took too long: it had not ended after 6 seconds.")))
      << boxes[0].text.toStdString();
  EXPECT_TRUE(lastW3Failure().bTookTooLong);
  EXPECT_GE(took, std::chrono::seconds(6));
  expectAnswered(user, 10);
}

TEST_F(SlowServer, AServerThatCannotBeReachedAsksAboutTheConnectionSettingsWithNoPopupOverEither) {
  addPage(QStringLiteral("Page"), 40, 30);
  auto form = dialogFor(HttpUnreachable);
  bool popupOverTheBox = true;
  bool popupOverTheProxyDialog = true;
  ui().answerMessageBox(IDYES, QString(), [&] { popupOverTheBox = visiblePopup() != nullptr; });
  ui().onModal(QStringLiteral("ProxySettings"), [&](QWidget*) {
    popupOverTheProxyDialog = visiblePopup() != nullptr;
    return mrCancel;
  });
  // The connection waits its 5 s to be made; the program answers meanwhile.
  TUserAtTheMouse user(probe, std::chrono::milliseconds(0));
  QTest::mouseClick(form->btnUpload, Qt::LeftButton);
  user.stop();
  const auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("The connection to Custom HTTP upload cannot be established\r\nDo you want "
                                          "to check your connection settings?"));
  EXPECT_EQ(ui().unusedAnswers(), QStringList());
  EXPECT_FALSE(popupOverTheBox);
  EXPECT_FALSE(popupOverTheProxyDialog);
  EXPECT_FALSE(lastW3Failure().bServerReached);
  expectAnswered(user, 10);
}

TEST_F(SlowServer, AnFtpServerThatNeverAnswersTheGoodbyeHoldsTheProgramNeitherFrozenNorLong) {
  addPage(QStringLiteral("Page"), 40, 30);
  // A command's reply may take a minute; the goodbye at the session's end waits far less.
  ol::inet::setDefaultReceiveTimeout(60000);
  auto form = dialogFor(FtpNoGoodbye);
  TUserAtTheMouse user(probe, std::chrono::milliseconds(0));
  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(form->btnUpload, Qt::LeftButton);
  const auto took = std::chrono::steady_clock::now() - start;
  user.stop();

  EXPECT_TRUE(ui().messageBoxes().empty());
  EXPECT_EQ(form->ModalResult(), mrOk) << "the link came back";
  EXPECT_EQ(QDir(root.filePath(QStringLiteral("pics"))).entryList(QDir::Files),
            QStringList{QStringLiteral("Page.png")});
  EXPECT_TRUE(server->lines(1000, 300).contains(QStringLiteral("IGNORED QUIT")));
  EXPECT_LT(took, std::chrono::seconds(30)) << "the goodbye waited as long as a reply may take";
  expectAnswered(user, 10);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* links = qobject_cast<TPreviewLinksForm*>(w)) delete links;
}

} // namespace
