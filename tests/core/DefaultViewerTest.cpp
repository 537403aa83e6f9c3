// The program's file type and the extensions pointed at it, with their
// previous handlers kept and given back.
#include "core/uDefaultViewer.h"
#include "platform/win32/Registry.h"
#include "tests/core/CoreFixture.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {
// Reads and writes registry values directly, so that the tests check what the association code
// stored without going through that code.
class Viewer : public CoreTest {
protected:
  // A missing key and a missing value each give a marker text, which keeps both apart from a value
  // that exists and is empty.
  QString read(HKEY root, const QString& key, const QString& name) {
    TRegistry r;
    r.SetRootKey(root);
    // Opened for reading, so that looking at a key doesn't create it.
    if (!r.OpenKeyReadOnly(key)) return QStringLiteral("<no key>");
    return r.ValueExists(name) ? r.ReadString(name) : QStringLiteral("<no value>");
  }
  void write(HKEY root, const QString& key, const QString& name, const QString& value) {
    TRegistry r;
    r.SetRootKey(root);
    ASSERT_TRUE(r.OpenKey(key, true));
    r.WriteString(name, value);
  }
  // The current user's own choice for .png in Explorer, kept apart from the handler under
  // HKEY_CLASSES_ROOT; the test that uses it follows both through backup and restore.
  const QString fileExts = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.png");
};
} // namespace

TEST_F(Viewer, AssociatingTwiceKeepsTheFirstBackupAndRestoringBringsItBack) {
  // An empty value name means the key's default value, which holds the extension's handler.
  write(HKEY_CLASSES_ROOT, QStringLiteral("\\.png"), QString(), QStringLiteral("pngfile"));
  write(HKEY_CURRENT_USER, fileExts, QStringLiteral("Progid"), QStringLiteral("Viewer.png"));
  associateExtension(QStringLiteral(".png"));
  // By now the handler is the program's own "Ordelune.1x". Backing that up would lose "pngfile",
  // so the second call must leave the existing backup alone.
  associateExtension(QStringLiteral(".png"));
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\.png"), QString()), QStringLiteral("Ordelune.1x"));
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\.png"), QStringLiteral("Ordlunex.bak")),
            QStringLiteral("pngfile"));
  EXPECT_EQ(read(HKEY_CURRENT_USER, fileExts, QStringLiteral("Ordlunex.bak")), QStringLiteral("Viewer.png"));

  restoreExtension(QStringLiteral(".png"));
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\.png"), QString()), QStringLiteral("pngfile"));
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\.png"), QStringLiteral("Ordlunex.bak")),
            QStringLiteral("<no value>"));
  EXPECT_EQ(read(HKEY_CURRENT_USER, fileExts, QStringLiteral("Progid")), QStringLiteral("Viewer.png"));
}

TEST_F(Viewer, AnExtensionTakenOverMeanwhileIsLeftAloneAndOneWithoutHandlerStaysEmpty) {
  associateExtension(QStringLiteral(".gif"));
  // With no earlier handler the backup is still written, as an empty text; without it read would
  // give "<no value>".
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\.gif"), QStringLiteral("Ordlunex.bak")), QString());
  // The default no longer names the program's type, so restoring must not put the old, empty
  // handler over it.
  write(HKEY_CLASSES_ROOT, QStringLiteral("\\.gif"), QString(), QStringLiteral("Other.gif"));
  restoreExtension(QStringLiteral(".gif"));
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\.gif"), QString()), QStringLiteral("Other.gif"));

  associateExtension(QStringLiteral(".bmp"));
  restoreExtension(QStringLiteral(".bmp"));
  // Empty and not "<no key>": the key made by the association remains, with an empty default.
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\.bmp"), QString()), QString());
}

TEST_F(Viewer, TheFileTypeIsWrittenOnlyWhenItChanged) {
  useHost(hmStandalone);
  registerViewerType();
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\Ordelune.1x"), QString()), QStringLiteral("Ordelune 1x file"));
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\Ordelune.1x\\Shell\\Open\\Command"), QString()),
            ol::shell::executablePath() + QStringLiteral(" %1"));
  // The classes root is kept in this file, so its modification time shows whether a registration
  // wrote anything.
  const QString hive = ol::win::registryFolder() + QStringLiteral("/HKCR.reg");
  // Backdated: a write would make the file new again.
  const QDateTime old = QFileInfo(hive).lastModified().addSecs(-100);
  {
    QFile f(hive);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
  }
  registerViewerType();
  // The type and command are the same as before, so the backdated time has to survive the second
  // registration.
  EXPECT_EQ(QFileInfo(hive).lastModified(), old);
  // A changed program path is written.
  ol::shell::overrideExecutablePath(QStringLiteral("/opt/elsewhere/ordlune"));
  registerViewerType();
  EXPECT_NE(QFileInfo(hive).lastModified(), old);
  // The path is part of the open command, so a moved program must register itself again or the
  // files would still open with the old path.
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\Ordelune.1x\\Shell\\Open\\Command"), QString()),
            QStringLiteral("/opt/elsewhere/ordlune %1"));
}
