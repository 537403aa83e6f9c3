// Passwords the keyring does not keep: the upload dialog says so beside the
// "Remember password" box, and asking the keyring never holds the window:
// against no Secret Service (the plain run), and against one that keeps the
// caller waiting, as a keyring does while the desktop asks the user, then
// refuses (run inside a D-Bus session of its own: run-in-dbus-session.sh).
#include "platform/secret/SecretStore.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/PyServer.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "tests/upload/UploadFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

using namespace ol::test;

namespace {

const QString kNote = QStringLiteral("Not kept by the keyring: forgotten at exit");

class KeyringNotes : public UploadTest {
protected:
  // The Picasa page with the dialog shown, as the user has it.
  std::unique_ptr<TUploadForm> openPicasaPage() {
    auto form = makeDialog();
    form->show();
    QTest::mouseClick(form->btnPicasa, Qt::LeftButton);
    return form;
  }
  static TLabel* note(TUploadForm& form) {
    return form.findChild<TLabel*>(QStringLiteral("lblGoogleRememberPasswordNote"));
  }
  // Runs the answers the Secret Service has given so far.
  static void takeAnswers() {
    ol::secret::waitForKeyring(30000);
    QTest::qWait(50);
  }
};

} // namespace

TEST_F(KeyringNotes, WithoutAKeyringARememberedPasswordIsSaidToBeForgottenAtExit) {
  auto form = openPicasaPage();
  takeAnswers();
  TLabel* shown = note(*form);
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->isVisible()) << "no password to remember yet";

  QTest::keyClicks(form->edtGooglePassword, QStringLiteral("g-secret"));
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(shown->Caption(), kNote);
  // Beside the box, on its row.
  EXPECT_EQ(shown->parentWidget(), form->chkGoogleRememberPassword->parentWidget());
  EXPECT_GT(shown->Left(), form->chkGoogleRememberPassword->Left());
  EXPECT_EQ(shown->Top(), form->chkGoogleRememberPassword->Top() + 1);
  saveShot(form.get(), QStringLiteral("upload-keyring-note"));

  // Not remembered, nothing is forgotten.
  QTest::mouseClick(form->chkGoogleRememberPassword, Qt::LeftButton);
  EXPECT_FALSE(form->chkGoogleRememberPassword->Checked());
  EXPECT_FALSE(shown->isVisible());
  QTest::mouseClick(form->chkGoogleRememberPassword, Qt::LeftButton);
  EXPECT_TRUE(shown->isVisible());

  // The next dialog of the run has it, and says the same.
  form.reset();
  takeAnswers();
  auto again = openPicasaPage();
  EXPECT_EQ(again->edtGooglePassword->Text(), QStringLiteral("g-secret"));
  takeAnswers();
  EXPECT_TRUE(note(*again)->isVisible());
  EXPECT_TRUE(ol::secret::keptForThisRunOnly(
      getSettingsFileName() + QLatin1Char(':') + settingsRoot() + QStringLiteral("\\UploadForm:edtGooglePassword")));
}

// Run for real by the CTest entry that gives it a D-Bus session of its own;
// skipped in the plain run, whose desktop bus (if any) is not the test's.
TEST_F(KeyringNotes, AKeyringThatKeepsTheProgramWaitingHoldsNoWindowAndItsRefusalIsShown) {
  if (qgetenv("OL_TEST_DBUS_SESSION").isEmpty()) GTEST_SKIP() << "runs inside run-in-dbus-session.sh";
  QProcess keyring;
  keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  keyring.start(QStringLiteral("/usr/bin/python3"),
                {PyServer::serversDir() + QStringLiteral("/stalled_keyring.py"), QStringLiteral("--time-limit"),
                 QStringLiteral("120")});
  ASSERT_TRUE(keyring.waitForStarted(10000));
  ASSERT_TRUE(waitUntil([&] { return keyring.canReadLine() && keyring.readLine().trimmed() == "READY"; }, 15000))
      << "the keyring did not start";

  {
    // The dialog opens and takes typing while the keyring is asked for
    // the stored passwords and does not answer.
    auto form = openPicasaPage();
    ASSERT_TRUE(waitUntil([&] { return keyring.canReadLine(); }, 15000)) << "the keyring was not asked";
    QTest::keyClicks(form->edtGooglePassword, QStringLiteral("g-secret"));
    EXPECT_EQ(form->edtGooglePassword->Text(), QStringLiteral("g-secret"));
    EXPECT_FALSE(note(*form)->isVisible()) << "no answer yet";
    // Closing it stores the password: it goes at once, the keyring still
    // asking.
  }
  EXPECT_FALSE(ol::secret::waitForKeyring(200)) << "the keyring has not answered";
  auto again = openPicasaPage();
  EXPECT_EQ(again->edtGooglePassword->Text(), QStringLiteral("g-secret")) << "this run keeps it meanwhile";
  EXPECT_FALSE(note(*again)->isVisible());

  // The user refuses the desktop's question: the dialog that is open says
  // the password lasts for this run.
  keyring.write("refuse\n");
  ASSERT_TRUE(keyring.waitForBytesWritten(5000));
  ASSERT_TRUE(ol::secret::waitForKeyring(30000));
  EXPECT_TRUE(waitUntil([&] { return note(*again)->isVisible(); }, 5000));
  EXPECT_EQ(again->edtGooglePassword->Text(), QStringLiteral("g-secret"));
  again.reset();
  keyring.terminate();
  keyring.waitForFinished(5000);
}
