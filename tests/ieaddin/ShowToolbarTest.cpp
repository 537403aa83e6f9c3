// The installers' entry points: showing the band through a browser started
// for the purpose, and starting a program and waiting for it; and the core's
// reach to a browser the user runs.
#include "platform/com/BrowserAutomation.h"
#include "platform/com/WebBrowser.h"
#include "platform/win32/Registry.h"
#include "tests/ieaddin/AddinFixture.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QProcess>

using namespace ol::test;

namespace {

// Calls functions the add-in library exports, found by name through entry(), and judges them by
// what they leave behind: journal lines from an emulated browser, message boxes and registry
// values. Each test installs the add-in before anything else. Whether a browser can be started
// depends on the host program written to the registry, so the failure cases vary that entry or
// take the band's class away. The last test uses the core's own browser interface instead, with
// the host started by hand.
const QString kFailure = QStringLiteral(
    "Failed to make Vornikap toolbar visible.\nPlease restart Explorer and use View->Toolbars menu to display it "
    "manually.");

class ShowToolbar : public AddinFixture {
protected:
  static void registerBrowserHost(const QString& program) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey(
        QStringLiteral("CLSID\\") + StringFromGUID2(CLSID_InternetExplorer) + QStringLiteral("\\LocalServer32"), true));
    // The empty name writes the key's default value, which is where COM looks for the path of a
    // local server.
    reg.WriteString(QString(), program);
  }
  // Success and failure must leave the same three values, so both tests end here.
  static void expectFlagsReset() {
    EXPECT_EQ(addinValue(QStringLiteral("\\IE"), QStringLiteral("registerInProgress")), QStringLiteral("0"));
    EXPECT_EQ(addinValue(QStringLiteral("\\IE"), QStringLiteral("firstRun")), QStringLiteral("1"));
    EXPECT_EQ(addinValue(QString(), QStringLiteral("chkFirstPromotionIEIntegration")), QStringLiteral("0"));
  }
};

} // namespace

TEST_F(ShowToolbar, ABrowserStartedForThePurposeShowsTheBandAndQuits) {
  ASSERT_FALSE(install().isEmpty());
  registerBrowserHost(binPath(QStringLiteral("emulatedbrowserhost")));
  entry<void (*)()>("showIEToolbar")();
  // The order counts: the browser is hidden before the band is shown. The class id is in capitals
  // here, while the last test gets back the lowercase 4a6d it passed in.
  EXPECT_EQ(journal({"visible", "bar", "band", "quit"}),
            (QStringList{"visible 0", "bar {3B7F21C4-5E90-4A6D-8C13-F04A92D6B7E5} 1 1", "band shown", "quit"}));
  EXPECT_TRUE(ui().messageBoxes().empty());
  expectFlagsReset();
}

TEST_F(ShowToolbar, EitherFailureIsReportedAndTheFlagsAreResetAnyway) {
  ASSERT_FALSE(install().isEmpty());
  struct Case {
    const char* name;
    std::function<void(ShowToolbar&)> prepare;
  };
  const Case cases[] = {
      {"no browser to start", [](ShowToolbar&) {}},
      {"a browser host given by a relative path",
       [](ShowToolbar&) { registerBrowserHost(QStringLiteral("emulatedbrowserhost")); }},
      {"the band cannot be shown",
       [](ShowToolbar& t) {
         registerBrowserHost(binPath(QStringLiteral("emulatedbrowserhost")));
         // The host starts, but the band's class is gone, so the failure comes after the browser
         // was reached.
         ASSERT_EQ(t.entry<HRESULT (*)()>("DllUnregisterServer")(), S_OK);
       }},
  };
  for (const Case& c : cases) {
    // Each case starts from an emptied registry, or the host registered by an earlier case would
    // still be found. Registration must come before prepare, because the last case undoes it.
    QDir(ol::win::registryFolder()).removeRecursively();
    ASSERT_EQ(entry<HRESULT (*)()>("DllRegisterServer")(), S_OK);
    c.prepare(*this);
    ui().reset();
    // The answer is set up before the call, since the box opens inside it.
    ui().answerMessageBox(IDOK, QStringLiteral("Failed to make Vornikap toolbar visible."));
    entry<void (*)()>("showIEToolbar")();
    ASSERT_EQ(ui().messageBoxes().size(), 1u) << c.name;
    EXPECT_EQ(ui().messageBoxes()[0].text, kFailure);
    EXPECT_EQ(ui().messageBoxes()[0].caption, QStringLiteral("Information"));
    EXPECT_EQ(ui().messageBoxes()[0].flags, MB_OK | MB_TOPMOST | MB_ICONINFORMATION);
    expectFlagsReset();
  }
}

TEST_F(ShowToolbar, RunAndWaitPassesTheArgumentAsOneParameterAndWaits) {
  ASSERT_FALSE(install().isEmpty());
  const QString record = dir.filePath(QStringLiteral("args"));
  const QString program = dir.filePath(QStringLiteral("record.sh"));
  // The shell's printf repeats its format for each argument, so a path split at its space would be
  // recorded as "[C:/Program][Files/Vornikap]". QString::arg fills %1 and leaves %s alone.
  ASSERT_TRUE(
      writeFile(program, QStringLiteral("#!/bin/sh\nprintf '[%s]' \"$@\" > '%1'\n").arg(record).toUtf8(), true));
  auto runAndWait = entry<void (*)(const char*, const char*)>("runAndWait");
  struct Case {
    const char* argument;
    QByteArray recorded;
  };
  const Case cases[] = {{"C:/Program Files/Vornikap", "[C:/Program Files/Vornikap]"}, {"", "[]"}, {"one", "[one]"}};
  for (const Case& c : cases) {
    // A record left by the previous case could otherwise pass for this one.
    QFile::remove(record);
    runAndWait(QFile::encodeName(program).constData(), c.argument);
    // It waited: the record is there as soon as the call returns.
    EXPECT_EQ(readFile(record), c.recorded) << c.argument;
  }
  // With no program to start, the call only has to return.
  runAndWait(QFile::encodeName(dir.filePath(QStringLiteral("missing"))).constData(), "x");
}

TEST_F(ShowToolbar, TheCoreReachesABrowserTheUserRunsWithoutHidingOrClosingIt) {
  ASSERT_FALSE(install().isEmpty());
  HRESULT hr = S_OK;
  // No host runs yet and this test registers none, so there is nothing to reach.
  EXPECT_EQ(ol::com::browserAutomation().createBrowser(hr), nullptr);
  EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);

  QProcess host;
  host.start(binPath(QStringLiteral("emulatedbrowserhost")), {});
  ASSERT_TRUE(host.waitForReadyRead(30000));
  // The host must have said this before createBrowser is tried again; earlier it might not be
  // reachable.
  ASSERT_EQ(host.readLine().trimmed(), QByteArray("listening"));

  auto app = ol::com::browserAutomation().createBrowser(hr);
  ASSERT_TRUE(app);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(app->putVisible(false), S_OK);
  EXPECT_EQ(app->showBrowserBar(QStringLiteral("{3B7F21C4-5E90-4a6d-8C13-F04A92D6B7E5}"), true, 1), S_OK);
  EXPECT_EQ(app->quit(), S_OK);
  // Only the band reached the user's browser, which still runs.
  EXPECT_EQ(journal(), (QStringList{"bar {3B7F21C4-5E90-4a6d-8C13-F04A92D6B7E5} 1 1", "band shown"}));
  // Reaching the browser again after quit() shows that it did not close.
  EXPECT_TRUE(ol::com::browserAutomation().createBrowser(hr));
  host.kill();
  host.waitForFinished();
}
