// The proxy dialog: first-run detection, enabled states, what OK stores
// and Cancel keeps, and the password kept out of the settings file.
#include "net/uProxySettingsForm.h"
#include "platform/secret/SecretStore.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/net/NetFixture.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Secrets.h"
#include "tests/support/Shots.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// Stands in for the desktop's proxy settings, with an answer the test can change at any time.
// Queries are counted before the failure return, so refused ones count too; the tests use the
// number to show that detection does not run again.
class FakeProxySource final : public ol::inet::SystemProxySource {
public:
  bool query(ol::inet::SystemProxySettings& settings) override {
    ++nQueries;
    if (!bAnswers) return false;
    settings = answer;
    return true;
  }
  ol::inet::SystemProxySettings answer;
  bool bAnswers = true;
  int nQueries = 0;
};

// Installs the fake source before a test creates its first dialog, since the dialog's constructor
// may already query it. NetTest::TearDown() takes the source out again while this fixture still
// exists.
class ProxyDialog : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    ol::inet::installSystemProxySource(&source);
  }
  QString stored(const char* key) const {
    return storedValue(settingsRoot() + QStringLiteral("\\Uploader"), QString::fromLatin1(key));
  }
  // The next modal run shows the dialog, lets `work` edit it and closes it
  // with the button of `result`.
  static void script(int result, std::function<void(TProxySettings*)> work) {
    // This just registers a handler, so script() has to come before ShowModal(). The handler
    // copies work because it runs after script() has returned. The edits follow show(), as showing
    // the dialog reloads the stored settings and would undo earlier ones.
    ui().onModal(QStringLiteral("TProxySettings"), [result, work](QWidget* w) {
      auto* d = static_cast<TProxySettings*>(w);
      d->show();
      work(d);
      (result == mrOk ? d->btnOk : d->btnCancel)->Click();
      d->hide();
      return result;
    });
  }
  // Affects later queries; a dialog that has already read its answer does not change.
  void useProxy(const QString& server) {
    source.answer.dwFlags = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
    source.answer.strProxyServer = server;
  }
  // No Secret Service in this process: the password lasts for the run.
  ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ordelune-test-bus"};
  FakeProxySource source;
};

} // namespace

// The constructor alone detects the proxy, splits proxy.local:8080 into address and port, and
// stores the result; OK is not pressed. It also clears the first-run mark, which is what stops the
// next dialog from asking again.
TEST_F(ProxyDialog, TheFirstCreationTakesTheDesktopsProxyAndStoresIt) {
  useProxy(QStringLiteral("proxy.local:8080"));
  {
    TProxySettings dialog;
    EXPECT_TRUE(dialog.chkUseProxyServer->Checked());
    EXPECT_EQ(dialog.edtProxyAddr->Text(), QStringLiteral("proxy.local"));
    EXPECT_EQ(dialog.edtProxyPort->Text(), QStringLiteral("8080"));
    EXPECT_FALSE(dialog.chkFirstTimeRun->Checked());
    EXPECT_FALSE(dialog.chkFirstTimeRun->Visible());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Setup proxy settings"));
    EXPECT_EQ(dialog.Label9->Caption(), QStringLiteral("Please specify how Vornikap connects to the Internet"));
  }
  EXPECT_EQ(stored("chkUseProxyServer"), QStringLiteral("1"));
  EXPECT_EQ(stored("edtProxyAddr"), QStringLiteral("proxy.local"));
  EXPECT_EQ(stored("edtProxyPort"), QStringLiteral("8080"));
  EXPECT_EQ(stored("chkFirstTimeRun"), QStringLiteral("0"));
  // Later creations only load.
  useProxy(QStringLiteral("other:1"));
  // The source now answers other:1, so finding proxy.local here with the count still at 1 shows
  // that the values came from the store.
  TProxySettings again;
  EXPECT_EQ(source.nQueries, 1);
  EXPECT_EQ(again.edtProxyAddr->Text(), QStringLiteral("proxy.local"));
}

// The query succeeds but its answer names no proxy. The first-run mark is cleared all the same, so
// an empty result also counts as detected and the second dialog does not query.
TEST_F(ProxyDialog, WithoutADesktopProxyNothingIsFilledAndNothingIsDetectedAgain) {
  {
    TProxySettings dialog;
    EXPECT_FALSE(dialog.chkUseProxyServer->Checked());
    EXPECT_EQ(dialog.edtProxyAddr->Text(), QString());
  }
  EXPECT_EQ(stored("chkFirstTimeRun"), QStringLiteral("0"));
  TProxySettings again;
  EXPECT_EQ(source.nQueries, 1);
}

// Everything before the first colon is the address and the rest is the port, with no parsing of
// protocols: http=h:1;https=h:2 gives http=h and 1;https=h:2. The port is cut to 20 characters, as
// the 30 digits of the second case show. Text without a colon leaves both fields alone, yet the
// proxy box is ticked.
TEST_F(ProxyDialog, AProxyTextPerProtocolIsSplitAtTheFirstColonAsItStands) {
  const struct {
    const char* server;
    const char* address;
    const char* port;
  } cases[] = {{"http=h:1;https=h:2", "http=h", "1;https=h:2"},
               {"h:123456789012345678901234567890", "h", "12345678901234567890"},
               {"nocolon", "before", "b4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    useProxy(QString::fromLatin1(c.server));
    TProxySettings dialog;
    // Both fields get marker texts first, so that a field left alone can be told from one that was
    // emptied or filled by the constructor.
    dialog.edtProxyAddr->SetText(QStringLiteral("before"));
    dialog.edtProxyPort->SetText(QStringLiteral("b4"));
    dialog.lblAutoDetectClick(nullptr);
    EXPECT_TRUE(dialog.chkUseProxyServer->Checked());
    EXPECT_EQ(dialog.edtProxyAddr->Text(), QString::fromLatin1(c.address));
    EXPECT_EQ(dialog.edtProxyPort->Text(), QString::fromLatin1(c.port));
  }
  // A failing query changes nothing.
  source.bAnswers = false;
  // The first-run detection is already over by now, so this dialog loads its values and the click
  // below makes the failing query.
  TProxySettings dialog;
  dialog.edtProxyAddr->SetText(QStringLiteral("kept"));
  dialog.lblAutoDetectClick(nullptr);
  EXPECT_EQ(dialog.edtProxyAddr->Text(), QStringLiteral("kept"));
}

// The boxes are nested: the address fields depend on the first, while user and password need both.
TEST_F(ProxyDialog, TheCheckBoxesEnableWhatLiesUnderThem) {
  TProxySettings dialog;
  dialog.chkUseProxyServer->SetChecked(true);
  dialog.chkProxyNeedsAuth->SetChecked(true);
  for (TControl* c : std::initializer_list<TControl*>{
           dialog.edtProxyAddr, dialog.edtProxyPort, dialog.chkProxyNeedsAuth, dialog.labAddr, dialog.labPort,
           dialog.edtProxyUser, dialog.edtProxyPassword, dialog.labUser, dialog.labPassword})
    EXPECT_TRUE(c->Enabled()) << c->Name().toStdString();
  // The authentication box stays ticked here, but user and password must still be disabled because
  // the box above it is off.
  dialog.chkUseProxyServer->SetChecked(false);
  for (TControl* c :
       std::initializer_list<TControl*>{dialog.edtProxyAddr, dialog.edtProxyPort, dialog.chkProxyNeedsAuth,
                                        dialog.edtProxyUser, dialog.edtProxyPassword})
    EXPECT_FALSE(c->Enabled()) << c->Name().toStdString();
  dialog.chkUseProxyServer->SetChecked(true);
  // The reverse case: switching off authentication disables the user field and leaves the address
  // alone.
  dialog.chkProxyNeedsAuth->SetChecked(false);
  EXPECT_TRUE(dialog.edtProxyAddr->Enabled());
  EXPECT_FALSE(dialog.edtProxyUser->Enabled());
}

// Follows the password along three routes after OK: it must be missing from the settings file,
// present in what the network clients get, and present in the next dialog.
TEST_F(ProxyDialog, OkStoresEveryKeyButThePasswordWhichTheClientsStillGet) {
  TProxySettings dialog;
  script(mrOk, [](TProxySettings* d) {
    d->chkUseProxyServer->SetChecked(true);
    d->edtProxyAddr->SetText(QStringLiteral("10.0.0.1"));
    d->edtProxyPort->SetText(QStringLiteral("3128"));
    d->chkProxyNeedsAuth->SetChecked(true);
    d->edtProxyUser->SetText(QStringLiteral("me"));
    d->edtProxyPassword->SetText(QStringLiteral("s3cret!"));
  });
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_EQ(stored("chkUseProxyServer"), QStringLiteral("1"));
  EXPECT_EQ(stored("edtProxyAddr"), QStringLiteral("10.0.0.1"));
  EXPECT_EQ(stored("edtProxyPort"), QStringLiteral("3128"));
  EXPECT_EQ(stored("chkProxyNeedsAuth"), QStringLiteral("1"));
  EXPECT_EQ(stored("edtProxyUser"), QStringLiteral("me"));
  EXPECT_EQ(stored("chkFirstTimeRun"), QStringLiteral("0"));
  EXPECT_EQ(stored("edtProxyPassword"), QStringLiteral("<none>"));
  // Searches the whole file, so the password cannot have slipped in under another key either.
  EXPECT_FALSE(settingsText().contains(QStringLiteral("s3cret!")));
  const _TProxyOptions info = dialog.getProxyInfo();
  EXPECT_TRUE(info.bUseProxy);
  EXPECT_EQ(info.strAddress, QStringLiteral("10.0.0.1:3128"));
  EXPECT_TRUE(info.bNeedsAuth);
  EXPECT_EQ(info.strUser, QStringLiteral("me"));
  EXPECT_EQ(info.strPassword, QStringLiteral("s3cret!"));
  // A new dialog of the same run gets the password back.
  TProxySettings again;
  // With the session bus pointed at a path that does not exist, this text can come neither from a
  // keyring nor from the file, but from what the process remembers.
  EXPECT_EQ(again.edtProxyPassword->Text(), QStringLiteral("s3cret!"));
}

// getProxyInfo() follows the edit fields and not the store, so text that was cancelled stays in
// effect while the store keeps its empty address. The next show loads the store again and drops
// the edit.
TEST_F(ProxyDialog, CancelKeepsTheEditsForTheClientsUntilTheNextShowReloads) {
  TProxySettings dialog;
  script(mrCancel, [](TProxySettings* d) { d->edtProxyAddr->SetText(QStringLiteral("edited")); });
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  // The colon is added even when the port is empty, hence edited: here and a lone colon once both
  // fields are empty.
  EXPECT_EQ(dialog.getProxyInfo().strAddress, QStringLiteral("edited:"));
  EXPECT_EQ(stored("edtProxyAddr"), QString());
  QString shown;
  // Captures by reference, which is fine because the handler runs inside the ShowModal() call just
  // below, while shown still exists.
  script(mrCancel, [&](TProxySettings* d) { shown = d->edtProxyAddr->Text(); });
  dialog.ShowModal();
  EXPECT_EQ(shown, QString());
  EXPECT_EQ(dialog.getProxyInfo().strAddress, QStringLiteral(":"));
}

// Creating the dialog is enough to move the password: it is loaded into the field and removed from
// the file without OK being pressed.
TEST_F(ProxyDialog, APasswordAnOlderSettingsFileHeldMovesOutOfIt) {
  {
    TRegistryOptions store(nullptr, settingsRoot() + QStringLiteral("\\Uploader"));
    // Marks the first run as done, so the dialog loads these values and does not detect a proxy.
    store.writeString(QStringLiteral("chkFirstTimeRun"), QStringLiteral("0"));
    store.writeString(QStringLiteral("edtProxyPassword"), QStringLiteral("plain-old"));
    store.writeString(QStringLiteral("edtProxyUser"), QStringLiteral("old-user"));
    store.save();
  }
  // Makes sure the old password really is in the file; otherwise its absence at the end would
  // prove nothing.
  ASSERT_TRUE(settingsText().contains(QStringLiteral("plain-old")));
  TProxySettings dialog;
  EXPECT_EQ(dialog.edtProxyPassword->Text(), QStringLiteral("plain-old"));
  EXPECT_EQ(dialog.edtProxyUser->Text(), QStringLiteral("old-user"));
  EXPECT_FALSE(settingsText().contains(QStringLiteral("plain-old")));
}

// Checks the layout with the fonts in use: visible widgets must lie within the dialog, and check
// boxes and labels must be at least as wide as their size hints, so that no caption is cut off.
TEST_F(ProxyDialog, TheDialogRendersWithEveryCaptionInside) {
  TProxySettings dialog;
  dialog.chkUseProxyServer->SetChecked(true);
  dialog.show();
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    // Hidden widgets, such as the first-run box, take no part in what the user sees.
    if (!w->isVisible()) continue;
    EXPECT_TRUE(dialog.rect().contains(w->geometry())) << w->objectName().toStdString();
    if (auto* check = qobject_cast<QCheckBox*>(w)) {
      EXPECT_GE(w->width(), check->sizeHint().width()) << w->objectName().toStdString();
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_GE(w->width(), label->sizeHint().width()) << w->objectName().toStdString();
    }
  }
  dialog.grab().save(QStringLiteral("/tmp/ol_proxy_settings.png"));
}

// With no Secret Service the password still reaches the next dialog of the
// same run, and never the file.
TEST_F(ProxyDialog, WithoutASecretServiceThePasswordLastsForTheRun) {
  const QString key = QStringLiteral("test:key");
  // The store call returns before the keyring has answered, but the value can be read back at once
  // from memory.
  ol::secret::store(key, QStringLiteral("label"), QStringLiteral("mem-only"));
  EXPECT_EQ(rememberedSecret(key), QStringLiteral("mem-only")) << "at once, before the Secret Service answers";
  // What became of the password is known only after the keyring has answered or failed, so the two
  // checks below need this wait.
  ASSERT_TRUE(ol::secret::waitForKeyring(30000));
  EXPECT_TRUE(ol::secret::keptForThisRunOnly(key));
  EXPECT_TRUE(ol::secret::keyringRefuses());
  EXPECT_EQ(rememberedSecret(key), QStringLiteral("mem-only"));
  // Removing clears both the value and the mark that it was kept for this run.
  ol::secret::remove(key);
  EXPECT_FALSE(ol::secret::keptForThisRunOnly(key));
  EXPECT_EQ(rememberedSecret(key), QStringLiteral("<none>"));
}

// The dialog says beside the password that the keyring did not keep it,
// while the proxy wants one.
TEST_F(ProxyDialog, APasswordTheKeyringDidNotKeepIsSaidToBeForgottenAtExit) {
  TProxySettings dialog;
  dialog.show();
  ASSERT_TRUE(ol::secret::waitForKeyring(30000));
  // Runs the event loop briefly so that the dialog can handle the keyring's result before its note
  // is checked.
  QTest::qWait(20);
  EXPECT_FALSE(dialog.lblKeyringNote->isVisible()) << "no password";
  dialog.chkUseProxyServer->SetChecked(true);
  dialog.chkProxyNeedsAuth->SetChecked(true);
  // Typed as key events, so the field reacts as it does to a user. With both boxes ticked and a
  // password present, the note must now appear.
  QTest::keyClicks(dialog.edtProxyPassword, QStringLiteral("pw"));
  EXPECT_TRUE(dialog.lblKeyringNote->isVisible());
  EXPECT_EQ(dialog.lblKeyringNote->Caption(), QStringLiteral("Not kept by the keyring: forgotten at exit"));
  saveShot(&dialog, QStringLiteral("proxy-keyring-note"));
  // Unticks authentication with a real click. The password is still in the field, but no longer
  // wanted, so the note goes away.
  QTest::mouseClick(dialog.chkProxyNeedsAuth, Qt::LeftButton);
  EXPECT_FALSE(dialog.lblKeyringNote->isVisible()) << "no password wanted";
}

// Run for real by the CTest entry that starts a keyring (run-with-keyring.sh);
// skipped in the plain run, which has no Secret Service.
namespace {
// Unlike ProxyDialog, this fixture leaves the session bus address alone, so that the secret calls
// reach the keyring started for the run.
class SecretService : public NetTest {
protected:
  void SetUp() override {
    // The skip returns before NetTest::SetUp(), and GoogleTest still calls TearDown() after it.
    // Whatever NetTest::TearDown() does must therefore also work without the setup.
    if (qgetenv("OL_TEST_KEYRING").isEmpty()) GTEST_SKIP() << "runs inside run-with-keyring.sh";
    NetTest::SetUp();
    ol::inet::installSystemProxySource(&source);
  }
  FakeProxySource source;
};
} // namespace

TEST_F(SecretService, APasswordIsStoredReplacedAndForgotten) {
  const QString key = QStringLiteral("ordelune-test:proxy");
  ol::secret::store(key, QStringLiteral("Ordelune test"), QStringLiteral("kept-by-keyring"));
  // Storing finishes in the background, so the test waits after each store; asking earlier could
  // show the remembered value without telling whether the keyring took it.
  ASSERT_TRUE(ol::secret::waitForKeyring(30000));
  EXPECT_FALSE(ol::secret::keptForThisRunOnly(key)) << "the keyring keeps it";
  EXPECT_FALSE(ol::secret::keyringRefuses());
  EXPECT_EQ(rememberedSecret(key), QStringLiteral("kept-by-keyring"));
  // The same key again: the new value must replace the old one and not stand beside it.
  ol::secret::store(key, QStringLiteral("Ordelune test"), QStringLiteral("replaced"));
  ASSERT_TRUE(ol::secret::waitForKeyring(30000));
  EXPECT_FALSE(ol::secret::keptForThisRunOnly(key));
  EXPECT_EQ(rememberedSecret(key), QStringLiteral("replaced"));
  // Forgotten by this run and by the keyring: asking goes to the keyring.
  ol::secret::remove(key);
  EXPECT_EQ(rememberedSecret(key), QStringLiteral("<none>"));
}

TEST_F(SecretService, TheDialogsPasswordGoesToTheKeyringAndComesBack) {
  {
    TProxySettings dialog;
    // Written out here because script() belongs to the other fixture. It sets the password and
    // presses OK, and the password must then be found in the keyring but not in the settings file.
    ui().onModal(QStringLiteral("TProxySettings"), [](QWidget* w) {
      auto* d = static_cast<TProxySettings*>(w);
      d->edtProxyPassword->SetText(QStringLiteral("keyring-pw"));
      d->btnOk->Click();
      d->hide();
      return mrOk;
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
  }
  EXPECT_FALSE(settingsText().contains(QStringLiteral("keyring-pw")));
  // Rebuilds the key under which the dialog files its password: settings file name, colon,
  // settings root, then \Uploader:edtProxyPassword. It has to match the dialog's own key exactly,
  // or the lookup below finds nothing.
  const QString key =
      getSettingsFileName() + QLatin1Char(':') + settingsRoot() + QStringLiteral("\\Uploader:edtProxyPassword");
  // The keyring holds it.
  ASSERT_TRUE(ol::secret::waitForKeyring(30000));
  // Checked before reading the value, because a password held just in memory would read back the
  // same.
  EXPECT_FALSE(ol::secret::keptForThisRunOnly(key));
  EXPECT_EQ(rememberedSecret(key), QStringLiteral("keyring-pw"));
  TProxySettings again;
  EXPECT_EQ(again.edtProxyPassword->Text(), QStringLiteral("keyring-pw"));
  EXPECT_FALSE(again.lblKeyringNote->isVisible());
}
