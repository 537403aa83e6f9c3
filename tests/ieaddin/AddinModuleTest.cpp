// The rules of the add-in's module file and its registry values, checked
// directly.
#include "ieaddin/uAddinModule.h"
#include "ieaddin/uSettingsStore.h"
#include "platform/win32/Registry.h"
#include "tests/ieaddin/AddinFixture.h"

#include <QDir>

using namespace ol::test;

// Each path is taken apart three ways: version, core path and folder. Hyphens and dots in folder
// names must not count, so "/opt/My-Apps/Olx-3.0/libVkAddin.so" has no version although its folder
// ends in "-3.0".
TEST(AddinModule, VersionAndCoreComeFromTheFileNameOnly) {
  struct Case {
    QString path;
    QString version; // null: none
    QString core;
    QString folder;
  };
  // The version is what stands between the hyphen and ".so", so "2.5.1" keeps both dots.
  // "libVkAddin-2" has no ".so" and gives no version, yet its core is still "libOlx-2": the core's
  // name takes over the rest of the file name as it stands. A bare file name gives an empty folder
  // and a core without a path.
  const Case cases[] = {
      {"/opt/vk/libVkAddin-2.5.so", "2.5", "/opt/vk/libOlx-2.5.so", "/opt/vk"},
      {"/opt/vk/libVkAddin.so", QString(), "/opt/vk/libOlx.so", "/opt/vk"},
      {"/opt/My-Apps/Olx-3.0/libVkAddin.so", QString(), "/opt/My-Apps/Olx-3.0/libOlx.so", "/opt/My-Apps/Olx-3.0"},
      {"/opt/My-Apps/libVkAddin-1.9.so", "1.9", "/opt/My-Apps/libOlx-1.9.so", "/opt/My-Apps"},
      {"/opt/a.b/libVkAddin-2", QString(), "/opt/a.b/libOlx-2", "/opt/a.b"},
      {"/opt/vk/libVkAddin-2.5.1.so", "2.5.1", "/opt/vk/libOlx-2.5.1.so", "/opt/vk"},
      {"libVkAddin-2.5.so", "2.5", "libOlx-2.5.so", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(versionFromModuleName(c.path), c.version) << c.path.toStdString();
    // QString's == treats null and empty as equal, so the difference between no version and an
    // empty one needs its own check.
    EXPECT_EQ(versionFromModuleName(c.path).isNull(), c.version.isNull()) << c.path.toStdString();
    EXPECT_EQ(corePathFor(c.path), c.core) << c.path.toStdString();
    EXPECT_EQ(folderOfModule(c.path), c.folder) << c.path.toStdString();
  }
}

namespace {
class Store : public ::testing::Test {
protected:
  // Each test starts with an empty registry, which the checks of missing values depend on.
  void SetUp() override { QDir(ol::win::registryFolder()).removeRecursively(); }
};
} // namespace

TEST_F(Store, NumbersFallBackToTheirDefaultWhenMissingOrNotNumbers) {
  EXPECT_EQ(SettingsStore::readDword(SettingsStore::kIE, QStringLiteral("defAction"), 32785), 32785u);
  SettingsStore::writeDword(SettingsStore::kIE, QStringLiteral("defAction"), 32778);
  EXPECT_EQ(SettingsStore::readDword(SettingsStore::kIE, QStringLiteral("defAction"), 32785), 32778u);
  EXPECT_EQ(addinValue(QStringLiteral("\\IE"), QStringLiteral("defAction")), QStringLiteral("32778"));
  // Seconds after 2038 still read back as written.
  SettingsStore::writeDword(SettingsStore::kIE, QStringLiteral("lastUpdateCheck"), 3000000000u);
  // 3000000000 is above 2147483647, the largest signed 32-bit number, so a signed step on the way
  // that was not undone would show here.
  EXPECT_EQ(SettingsStore::readDword(SettingsStore::kIE, QStringLiteral("lastUpdateCheck"), 0), 3000000000u);
  setAddinString(QStringLiteral("\\IE"), QStringLiteral("firstRun"), QStringLiteral("0"));
  // The stored text "0" is not converted: a value of the wrong type counts as missing and gives
  // the default 1.
  EXPECT_EQ(SettingsStore::readDword(SettingsStore::kIE, QStringLiteral("firstRun"), 1), 1u);
  // The root's own values are not the "\IE" ones.
  SettingsStore::writeDword(QString(), QStringLiteral("chkFirstPromotionIEIntegration"), 0);
  EXPECT_EQ(addinValue(QString(), QStringLiteral("chkFirstPromotionIEIntegration")), QStringLiteral("0"));
  EXPECT_EQ(addinValue(QStringLiteral("\\IE"), QStringLiteral("chkFirstPromotionIEIntegration")),
            QStringLiteral("(none)"));
}

TEST_F(Store, TextIsReadOnlyWhenItFitsTheBufferWithItsTerminator) {
  struct Case {
    QString stored; // null: absent
    QString expected;
  };
  const Case cases[] = {
      {QString(), QStringLiteral("1")},
      {QStringLiteral("0"), QStringLiteral("0")},
      {QString(8, QLatin1Char('x')), QString(8, QLatin1Char('x'))},
      {QString(9, QLatin1Char('x')), QStringLiteral("1")},
      // Eight bytes in the 8-bit encoding, four characters.
      {QStringLiteral("\u00e9\u00e9\u00e9\u00e9"), QStringLiteral("\u00e9\u00e9\u00e9\u00e9")},
      {QStringLiteral("\u00e9\u00e9\u00e9\u00e9\u00e9"), QStringLiteral("1")},
  };
  for (const Case& c : cases) {
    // Emptied for each case, or the text of the case before would still be there.
    QDir(ol::win::registryFolder()).removeRecursively();
    if (!c.stored.isNull()) setAddinString(QStringLiteral("\\IE"), QStringLiteral("chkPerformUpdateCheck"), c.stored);
    EXPECT_EQ(
        SettingsStore::readString(SettingsStore::kIE, QStringLiteral("chkPerformUpdateCheck"), 10, QStringLiteral("1")),
        c.expected)
        << c.stored.toStdString();
  }
}
