/*
 * Gives a test a core that touches nothing outside its own folder: sounds and opened addresses go
 * to recorders, and the registry and settings lie under the module folder. SetUp visits every host
 * mode once to write its update address and ends as Firefox, which a test may change with useHost.
 * The settings helpers work on whichever mode was selected last, so useHost has to come before
 * them.
 */
#include "tests/app/CoreFixture.h"

#include "app/uProgram.h"
#include "platform/vcl/Classes.h"
#include "platform/win32/Registry.h"
#include "tests/support/TestUtil.h"

namespace ol::test {

void CoreTest::SetUp() {
  ASSERT_TRUE(module.ok());
  sound::installPlayer(&sounds);
  shell::installUrlOpener(&opener);
  win::setRegistryFolder(module.root() + QStringLiteral("registry"));
  // No test reaches the maker's site: in every host mode's settings the
  // update server is a port on this machine where nothing listens.
  for (THostMode mode : {hmStandalone, hmFirefox, hmIE, hmThunderbird}) {
    // settingsRoot follows the selected mode, so the selection has to precede the write.
    selectSettingsFile(mode);
    TRegistryBased updates(settingsRoot() + QStringLiteral("\\Updates"));
    updates.writeString(QStringLiteral("strMakerSite"), QStringLiteral("https://127.0.0.1:9"));
  }
  useHost(hmFirefox);
}

// The core goes first, while the recorders and the test's registry folder are still in place for
// whatever it does on its way out.
void CoreTest::TearDown() {
  shutdownCore();
  setHostCallback(nullptr);
  shell::overrideExecutablePath(QString());
  win::setRegistryFolder(QString());
  shell::installUrlOpener(nullptr);
  sound::installPlayer(nullptr);
}

void CoreTest::useHost(THostMode mode) {
  switch (mode) {
  case hmIE:
    shell::overrideExecutablePath(QStringLiteral("/opt/iexplore/bin/iexplore"));
    break;
  case hmThunderbird:
    shell::overrideExecutablePath(QStringLiteral("/usr/lib/thunderbird/thunderbird"));
    break;
  case hmStandalone:
    shell::overrideExecutablePath(module.folder() + QStringLiteral("ordlune"));
    break;
  default:
    shell::overrideExecutablePath(QStringLiteral("/usr/lib/firefox/firefox"));
    break;
  }
  selectSettingsFile(mode);
}

void CoreTest::writeQuietStandaloneSettings() {
  TRegistryBased root(settingsRoot());
  root.writeString(QStringLiteral("cmbShowWelcomeMessage"), QStringLiteral("1"));
  root.writeString(QStringLiteral("chkCheckForOlUpdates"), QStringLiteral("0"));
  root.writeInteger(QStringLiteral("chkShowWndCapturingHint"), 0);
  root.writeInteger(QStringLiteral("chkShowRegionCapturingHint"), 0);
}

QString CoreTest::settingsText() const { return QString::fromUtf8(readFile(getSettingsFileName())); }

QString CoreTest::storedValue(const QString& section, const QString& key) const {
  const TMemIniFile file(getSettingsFileName());
  // The marker tells a missing key from one stored empty.
  return file.ReadString(section, key, QStringLiteral("<none>"));
}

} // namespace ol::test
