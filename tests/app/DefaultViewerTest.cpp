// The program's file type and the extensions pointed at it, with their
// previous handlers kept and given back.
#include "base/uDefaultViewer.h"
#include "platform/win32/Registry.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {
// Gives access to the registry under the test's own folder and tells a missing key, a missing
// value and an empty string apart. The tests lean on this, because an empty backup and no backup
// mean different things.
class Viewer : public CoreTest {
protected:
  QString read(HKEY root, const QString& key, const QString& name) {
    TRegistry r;
    r.SetRootKey(root);
    // Opened read-only so that looking at a key never creates it.
    if (!r.OpenKeyReadOnly(key)) return QStringLiteral("<no key>");
    return r.ValueExists(name) ? r.ReadString(name) : QStringLiteral("<no value>");
  }
  // Creates the key if it is missing, so a test can play the part of another program that
  // registered itself earlier or in the meantime. An empty name stands for the key's default
  // value.
  void write(HKEY root, const QString& key, const QString& name, const QString& value) {
    TRegistry r;
    r.SetRootKey(root);
    ASSERT_TRUE(r.OpenKey(key, true));
    r.WriteString(name, value);
  }
  const QString fileExts = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.png");
};

// Reports success for each request without starting anything. Tests count the requests and compare
// program and arguments.
class RecordingLauncher final : public ol::shell::ProcessLauncher {
public:
  ol::shell::ProcessResult start(const ol::shell::ProcessRequest& request) override {
    started.push_back(request);
    return {true, 0, 0};
  }
  std::vector<ol::shell::ProcessRequest> started;
};

// The desktop's folders of the test's own, and a PATH whose only
// update-mime-database is a stand-in that is recorded, never run.
class DesktopViewer : public Viewer {
protected:
  void SetUp() override {
    Viewer::SetUp();
    ASSERT_TRUE(QDir().mkpath(tools));
    ASSERT_TRUE(writeFile(tools + QStringLiteral("/update-mime-database"), "#!/bin/sh\n", true));
    ol::shell::installLauncher(&launcher);
  }
  // The launcher is a member of the fixture, so the pointer to it is withdrawn before the fixture
  // goes away.
  void TearDown() override {
    ol::shell::installLauncher(nullptr);
    Viewer::TearDown();
  }
  QString mimeapps() const { return config + QStringLiteral("/mimeapps.list"); }
  QByteArray mimeappsText() const { return readFile(mimeapps()); }
  QString entry() const { return QString::fromUtf8(readFile(data + QStringLiteral("/applications/ordelune.desktop"))); }

  // The order of these members matters: the folders are built first and the environment variables
  // below are set from them. The blanks in two of the names make the paths go through code that
  // has to cope with blanks.
  const QString data = module.root() + QStringLiteral("xdg data");
  const QString config = module.root() + QStringLiteral("xdg config");
  const QString tools = module.root() + QStringLiteral("tools");
  ScopedEnv dataHome{"XDG_DATA_HOME", QFile::encodeName(data)};
  ScopedEnv configHome{"XDG_CONFIG_HOME", QFile::encodeName(config)};
  ScopedEnv path{"PATH", QFile::encodeName(tools)};
  RecordingLauncher launcher;
};
} // namespace

// Two values are taken over, the extension's default under the classes root and the user's Progid.
// Both are backed up under the same value name in their own key.
TEST_F(Viewer, AssociatingTwiceKeepsTheFirstBackupAndRestoringBringsItBack) {
  write(HKEY_CLASSES_ROOT, QStringLiteral("\\.png"), QString(), QStringLiteral("pngfile"));
  write(HKEY_CURRENT_USER, fileExts, QStringLiteral("Progid"), QStringLiteral("Viewer.png"));
  associateExtension(QStringLiteral(".png"));
  // The second call finds the program's own type as the handler. Saving that as the backup would
  // lose pngfile for good, which the checks below rule out.
  associateExtension(QStringLiteral(".png"));
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\.png"), QString()), QStringLiteral("Ordelune.1x"));
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\.png"), QStringLiteral("Ordlunex.bak")),
            QStringLiteral("pngfile"));
  EXPECT_EQ(read(HKEY_CURRENT_USER, fileExts, QStringLiteral("Ordlunex.bak")), QStringLiteral("Viewer.png"));

  restoreExtension(QStringLiteral(".png"));
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\.png"), QString()), QStringLiteral("pngfile"));
  // The backup has to be removed and not just emptied, since an empty backup stands for an
  // extension that had no handler.
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\.png"), QStringLiteral("Ordlunex.bak")),
            QStringLiteral("<no value>"));
  EXPECT_EQ(read(HKEY_CURRENT_USER, fileExts, QStringLiteral("Progid")), QStringLiteral("Viewer.png"));
}

TEST_F(Viewer, AnExtensionTakenOverMeanwhileIsLeftAloneAndOneWithoutHandlerStaysEmpty) {
  associateExtension(QStringLiteral(".gif"));
  // An empty string and not the missing marker: the backup is written even when there was nothing
  // to save.
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\.gif"), QStringLiteral("Ordlunex.bak")), QString());
  // Another program takes the extension while the backup still exists. The restore has to look at
  // the present handler first and touch nothing if it is no longer the program's own type.
  write(HKEY_CLASSES_ROOT, QStringLiteral("\\.gif"), QString(), QStringLiteral("Other.gif"));
  restoreExtension(QStringLiteral(".gif"));
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\.gif"), QString()), QStringLiteral("Other.gif"));

  associateExtension(QStringLiteral(".bmp"));
  restoreExtension(QStringLiteral(".bmp"));
  // The default value is still there but empty, so the extension no longer points at the program.
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\.bmp"), QString()), QString());
}

// Uses the file time of the stored registry to see whether a second call writes. The same path
// must leave the file alone, a new path must write it.
TEST_F(Viewer, TheFileTypeIsWrittenOnlyWhenItChanged) {
  useHost(hmStandalone);
  registerViewerType();
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\Ordelune.1x"), QString()), QStringLiteral("Ordelune 1x file"));
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\Ordelune.1x\\Shell\\Open\\Command"), QString()),
            ol::shell::executablePath() + QStringLiteral(" %1"));
  const QString hive = ol::win::registryFolder() + QStringLiteral("/HKCR.reg");
  // Backdated: a write would make the file new again.
  const QDateTime old = QFileInfo(hive).lastModified().addSecs(-100);
  {
    QFile f(hive);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
  }
  registerViewerType();
  EXPECT_EQ(QFileInfo(hive).lastModified(), old);
  // A changed program path is written.
  ol::shell::overrideExecutablePath(QStringLiteral("/opt/elsewhere/ordlune"));
  registerViewerType();
  EXPECT_NE(QFileInfo(hive).lastModified(), old);
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, QStringLiteral("\\Ordelune.1x\\Shell\\Open\\Command"), QString()),
            QStringLiteral("/opt/elsewhere/ordlune %1"));
}

// Each path is checked as the exact line in the file, where two rules of escaping lie on top of
// each other.
TEST_F(DesktopViewer, TheDesktopEntryStartsTheProgramWithOneFileWhateverItsPathHolds) {
  struct Case {
    const char* program;
    const char* exec; // as it stands in the file
  };
  // Inside the quotes a backslash goes before a quote, dollar sign, backtick or backslash, and
  // then each backslash is doubled once more for the file. A quote thus ends up behind two
  // backslashes, and a single backslash becomes four. A percent sign is doubled so that it is not
  // read as a field code like the %f at the end.
  const Case cases[] = {
      {"/opt/My Programs/ordlune", "Exec=\"/opt/My Programs/ordlune\" %f"},
      {"/opt/a \"b\" $HOME `x`/ordlune", "Exec=\"/opt/a \\\\\"b\\\\\" \\\\$HOME \\\\`x\\\\`/ordlune\" %f"},
      {"/opt/back\\slash 100%/ordlune", "Exec=\"/opt/back\\\\\\\\slash 100%%/ordlune\" %f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ol::shell::overrideExecutablePath(QString::fromUtf8(c.program));
    registerViewerType();
    const QStringList lines = entry().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QString::fromUtf8(c.exec))) << entry().toStdString();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("MimeType=image/png;image/gif;image/jpeg;image/bmp;application/x-ordelune-project;")));
    EXPECT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
  }
}

// The package file decides: the tool runs when the file is new and stays idle when it is already
// right.
TEST_F(DesktopViewer, TheProjectTypeIsDeclaredOnceAndTheDatabaseRebuiltOnlyThen) {
  useHost(hmStandalone);
  registerViewerType();
  const QString package = data + QStringLiteral("/mime/packages/ordelune.xml");
  const QString xml = QString::fromUtf8(readFile(package));
  EXPECT_TRUE(xml.contains(QStringLiteral("<mime-type type=\"application/x-ordelune-project\">")));
  EXPECT_TRUE(xml.contains(QStringLiteral("<glob pattern=\"*.qlp\"/>")));
  ASSERT_EQ(launcher.started.size(), 1u);
  EXPECT_EQ(launcher.started[0].program, tools + QStringLiteral("/update-mime-database"));
  // The tool is given the mime folder above packages, not the package file itself.
  EXPECT_EQ(launcher.started[0].arguments, QStringList{data + QStringLiteral("/mime")});

  // Nothing changed: nothing written, nothing run.
  const QDateTime old = QFileInfo(package).lastModified().addSecs(-100);
  {
    QFile f(package);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
  }
  registerViewerType();
  EXPECT_EQ(QFileInfo(package).lastModified(), old);
  // The count is for the whole test, so 1 means that the second call started nothing.
  EXPECT_EQ(launcher.started.size(), 1u);

  // Without the tool the files are written all the same.
  QFile::remove(package);
  QFile::remove(tools + QStringLiteral("/update-mime-database"));
  registerViewerType();
  EXPECT_TRUE(QFile::exists(package));
  // Still 1 with the package written anew: with the tool gone from PATH no start is tried, and its
  // absence does not stop the files from being written.
  EXPECT_EQ(launcher.started.size(), 1u);
}

// Edits a list holding a comment, blank lines, uneven spacing and the same types in other groups.
// Only the default group may change, and the restore has to bring back the file byte for byte.
TEST_F(DesktopViewer, TheDefaultApplicationIsTakenAndGivenBackWithEveryOtherLineAsItWas) {
  const QByteArray original = "# kept by the desktop\n"
                              "[Added Associations]\n"
                              "image/png=org.example.Painter.desktop;\n"
                              "\n"
                              "[Default Applications]\n"
                              "text/plain=org.example.Editor.desktop;\n"
                              "image/png = org.example.Viewer.desktop;org.example.Painter.desktop;\n"
                              "\n"
                              "[Removed Associations]\n"
                              "image/gif=org.example.Old.desktop;\n";
  ASSERT_TRUE(QDir().mkpath(config));
  ASSERT_TRUE(writeFile(mimeapps(), original));

  associateExtension(QStringLiteral(".png"));
  associateExtension(QStringLiteral(".gif"));
  associateExtension(QStringLiteral(".png")); // keeps the first backup
  // In the existing line only what follows the equals sign is replaced, so the blank before it
  // stays. The gif type had no line and gets one at the end of the group, before the blank line.
  // The entries for both types in the other two groups stay as they are.
  EXPECT_EQ(mimeappsText(), QByteArray("# kept by the desktop\n"
                                       "[Added Associations]\n"
                                       "image/png=org.example.Painter.desktop;\n"
                                       "\n"
                                       "[Default Applications]\n"
                                       "text/plain=org.example.Editor.desktop;\n"
                                       "image/png =ordelune.desktop;\n"
                                       "image/gif=ordelune.desktop;\n"
                                       "\n"
                                       "[Removed Associations]\n"
                                       "image/gif=org.example.Old.desktop;\n"));

  restoreExtension(QStringLiteral(".png"));
  restoreExtension(QStringLiteral(".gif"));
  // The png line gets its whole old value back, both programs and the blank after the equals sign
  // included. The gif line is removed, since it did not exist before.
  EXPECT_EQ(mimeappsText(), original);
  // The backups went with the restore: a second restore changes nothing.
  restoreExtension(QStringLiteral(".png"));
  EXPECT_EQ(mimeappsText(), original);
}

// Covers the edges: no file, a type taken by another program, a file without the group, and a last
// line that is not ended.
TEST_F(DesktopViewer, ADefaultTakenOverMeanwhileIsLeftAloneAndOneWithoutHandlerGoes) {
  // No list at all: the group is made.
  associateExtension(QStringLiteral(".jpg"));
  associateExtension(QStringLiteral(".qlp"));
  EXPECT_EQ(mimeappsText(), QByteArray("[Default Applications]\n"
                                       "image/jpeg=ordelune.desktop;\n"
                                       "application/x-ordelune-project=ordelune.desktop;\n"));
  restoreExtension(QStringLiteral(".jpg"));
  // Only the line of the restored type goes. The group stays because the project type still uses
  // it.
  EXPECT_EQ(mimeappsText(), QByteArray("[Default Applications]\n"
                                       "application/x-ordelune-project=ordelune.desktop;\n"));

  // Another program took the type over: restoring leaves it.
  associateExtension(QStringLiteral(".bmp"));
  QByteArray text = mimeappsText();
  // Plays the other program by changing the file directly. The program's backup still exists at
  // this point, so the restore has to compare the present value before it acts.
  text.replace("image/bmp=ordelune.desktop;", "image/bmp=org.example.Other.desktop;");
  ASSERT_TRUE(writeFile(mimeapps(), text));
  restoreExtension(QStringLiteral(".bmp"));
  EXPECT_EQ(mimeappsText(), text);

  // A list without the group, and without a final line break.
  ASSERT_TRUE(writeFile(mimeapps(), "[Added Associations]\nimage/png=a.desktop;"));
  associateExtension(QStringLiteral(".png"));
  // The open last line is ended first, then a blank line and the new group follow. Without that
  // line break the group's heading would run into the png entry.
  EXPECT_EQ(mimeappsText(), QByteArray("[Added Associations]\nimage/png=a.desktop;\n\n"
                                       "[Default Applications]\nimage/png=ordelune.desktop;\n"));
}

// Replacing the file by a new one of the same name would turn the link into a plain file and leave
// the target stale. The test therefore checks both that the link is still a link and that the
// target holds the new line.
TEST_F(DesktopViewer, AListThatIsALinkIsWrittenThroughIt) {
  ASSERT_TRUE(QDir().mkpath(config));
  const QString target = module.root() + QStringLiteral("dotfiles-mimeapps.list");
  ASSERT_TRUE(writeFile(target, "[Default Applications]\n"));
  ASSERT_TRUE(QFile::link(target, mimeapps()));
  associateExtension(QStringLiteral(".png"));
  EXPECT_TRUE(QFileInfo(mimeapps()).isSymLink());
  EXPECT_EQ(readFile(target), QByteArray("[Default Applications]\nimage/png=ordelune.desktop;\n"));
}
