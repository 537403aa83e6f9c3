// The per-user registry files: keys opened with and without creating them,
// typed values, deletion, the built-in Run key and its desktop mirror.
#include "platform/shell/Process.h"
#include "platform/win32/Registry.h"
#include "tests/support/TestUtil.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {
// Gives each test an empty registry in a temporary folder. The folder setting outlives the fixture
// while dir is deleted with it, so TearDown has to withdraw the setting. The autostart folder is
// not under dir: entries written there do not vanish with the fixture.
class Registry : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ol::win::setRegistryFolder(dir.path() + QStringLiteral("/reg"));
  }
  void TearDown() override { ol::win::setRegistryFolder(QString()); }
  QTemporaryDir dir;
  const QString autostart =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/");
  const QString runKey = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
};
} // namespace

TEST_F(Registry, KeysOpenOnlyWhenTheyExistUnlessCreated) {
  TRegistry r;
  EXPECT_EQ(r.RootKey(), HKEY_CURRENT_USER);
  EXPECT_FALSE(r.OpenKey(QStringLiteral("\\Software\\Ordelune Test"), false));
  // The failed open above must not have left the key behind. It also left no key open in r, which
  // is why the write below throws.
  EXPECT_FALSE(r.KeyExists(QStringLiteral("\\Software\\Ordelune Test")));
  EXPECT_THROW(r.WriteString(QStringLiteral("x"), QStringLiteral("y")), ERegistryException);
  // Creates the missing parent along with Sub in one call. The next check finds that parent,
  // spelled in lower case.
  ASSERT_TRUE(r.OpenKey(QStringLiteral("\\Software\\Ordelune Test\\Sub"), true));
  EXPECT_TRUE(r.KeyExists(QStringLiteral("\\software\\ordelune test")));
  r.CloseKey();
  // Another object sees it: the file is the registry.
  TRegistry other;
  // The path works without its leading backslash too, here in an object that has no key open yet.
  EXPECT_TRUE(other.OpenKey(QStringLiteral("Software\\Ordelune Test\\Sub"), false));
  // Each hive is a file of its own, readable by its owner only.
  const QFileInfo hive(dir.path() + QStringLiteral("/reg/HKCU.reg"));
  EXPECT_TRUE(hive.exists());
  EXPECT_EQ(hive.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  TRegistry classes;
  classes.SetRootKey(HKEY_CLASSES_ROOT);
  EXPECT_FALSE(classes.KeyExists(QStringLiteral("\\Software\\Ordelune Test")));
}

TEST_F(Registry, ValuesKeepTheirTypeAndAnyText) {
  TRegistry r;
  ASSERT_TRUE(r.OpenKey(QStringLiteral("\\Software\\T"), true));
  // Holds what could upset a text file of name=value lines: line breaks, an equals sign, brackets,
  // quotes and letters beyond ASCII. The %41 would come back as A if percent escapes were decoded
  // without the percent sign itself having been escaped on writing.
  const QString tricky = QStringLiteral("line one\r\nline two = [x] %41 \u00e9\u4e2d \"q\"");
  r.WriteString(QStringLiteral("text"), tricky);
  // An empty name stands for the key's default value.
  r.WriteString(QString(), QStringLiteral("default value"));
  r.WriteString(QStringLiteral("a=b"), QStringLiteral("odd name"));
  r.WriteInteger(QStringLiteral("number"), -42);
  r.CloseKey();

  TRegistry read;
  ASSERT_TRUE(read.OpenKeyReadOnly(QStringLiteral("\\Software\\T")));
  EXPECT_EQ(read.ReadString(QStringLiteral("text")), tricky);
  EXPECT_EQ(read.ReadString(QStringLiteral("TEXT")), tricky) << "names ignore letter case";
  EXPECT_EQ(read.ReadString(QString()), QStringLiteral("default value"));
  EXPECT_EQ(read.ReadString(QStringLiteral("a=b")), QStringLiteral("odd name"));
  EXPECT_EQ(read.ReadInteger(QStringLiteral("number")), -42);
  // A missing string reads as empty without an exception, whereas reading text as a number throws.
  EXPECT_EQ(read.ReadString(QStringLiteral("missing")), QString());
  EXPECT_THROW(read.ReadInteger(QStringLiteral("text")), ERegistryException);
  EXPECT_THROW(read.WriteString(QStringLiteral("x"), QString()), ERegistryException) << "opened read-only";

  TRegistry del;
  ASSERT_TRUE(del.OpenKey(QStringLiteral("\\Software\\T"), false));
  EXPECT_TRUE(del.DeleteValue(QStringLiteral("text")));
  EXPECT_FALSE(del.DeleteValue(QStringLiteral("text")));
  EXPECT_FALSE(del.ValueExists(QStringLiteral("text")));
  // The key goes although it still holds values and del has it open. Deleting it a second time
  // returns false, as it does for a value.
  EXPECT_TRUE(del.DeleteKey(QStringLiteral("\\Software\\T")));
  EXPECT_FALSE(del.KeyExists(QStringLiteral("\\Software\\T")));
  EXPECT_FALSE(del.DeleteKey(QStringLiteral("\\Software\\T")));
  EXPECT_TRUE(del.KeyExists(QStringLiteral("\\Software"))) << "a key every user has";
}

TEST_F(Registry, TheRunKeyExistsAndItsValuesBecomeAutostartEntries) {
  TRegistry r;
  ASSERT_TRUE(r.OpenKey(runKey, false)) << "every user has a Run key";
  // The blanks, quotes, dollar and percent signs in this path each need care in a command line or
  // in a desktop entry.
  const QString program = dir.path() + QStringLiteral("/my \"prog\" $HOME 100%/ordlune");
  // A Run value is a command line, so the path is put in quotes and its own quotes become \".
  // chopped(0) yields a copy, which replace can alter while program stays as it is.
  r.WriteString(QStringLiteral("Ordelune"), QLatin1Char('"') +
                                                program.chopped(0).replace(QLatin1Char('"'), QStringLiteral("\\\"")) +
                                                QLatin1Char('"'));
  // Read while the key is still open: the entry is written along with the value, not when the key
  // is closed. Its file name is the value's name plus .desktop.
  const QString entry = QString::fromUtf8(readFile(autostart + QStringLiteral("Ordelune.desktop")));
  EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
  EXPECT_TRUE(entry.contains(QStringLiteral("\nType=Application\n")));
  EXPECT_TRUE(entry.contains(QStringLiteral("\nName=Ordelune\n")));
  // One argument, quoted and escaped as desktop entries want it.
  const QString escaped = QString(program)
                              .replace(QStringLiteral("\""), QStringLiteral("\\\\\""))
                              .replace(QStringLiteral("$"), QStringLiteral("\\\\$"))
                              .replace(QStringLiteral("%"), QStringLiteral("%%"));
  // Two layers of escaping meet here. Quoting within Exec puts a backslash before a quote or
  // dollar sign, and the entry's string format doubles that backslash; a percent sign is doubled
  // because it starts a field code. So the line ends in my \\"prog\\" \\$HOME 100%%/ordlune and
  // the closing quote.
  EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"") + escaped + QStringLiteral("\"\n"))) << entry.toStdString();

  EXPECT_TRUE(r.DeleteValue(QStringLiteral("Ordelune")));
  EXPECT_FALSE(QFile::exists(autostart + QStringLiteral("Ordelune.desktop")));

  // Values of other keys are not mirrored.
  TRegistry other;
  ASSERT_TRUE(other.OpenKey(QStringLiteral("\\Software\\Other"), true));
  other.WriteString(QStringLiteral("Ordelune"), QStringLiteral("x"));
  // The earlier entry is already gone, so a file found here could only come from the write to the
  // other key.
  EXPECT_FALSE(QFile::exists(autostart + QStringLiteral("Ordelune.desktop")));
}
