// Names of staged files: outside names made plain, the length rule on the
// name alone (characters and UTF-8 bytes), and copies that replace a file
// only when they succeed.
#include "output/uSaver.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ol::output;
using namespace ol::test;

TEST(FileNaming, OutsideNamesBecomePlainFileNames) {
  struct Case {
    QString name;
    QString plain;
  };
  const Case cases[] = {
      {QStringLiteral("capture 1"), QStringLiteral("capture 1")},
      {QStringLiteral("../../x"), QStringLiteral(".._.._x")},
      {QStringLiteral("..\\..\\x"), QStringLiteral(".._.._x")},
      {QStringLiteral("/etc/passwd"), QStringLiteral("_etc_passwd")},
      {QStringLiteral(".."), QStringLiteral("__")},
      {QStringLiteral("."), QStringLiteral("_")},
      {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("a_b")},
      {QStringLiteral("...hidden"), QStringLiteral("...hidden")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plainFileName(c.name), c.plain) << c.name.toStdString();
  EXPECT_EQ(lastPathComponent(QStringLiteral("C:\\Users\\me\\shots.zip")), QStringLiteral("shots.zip"));
  EXPECT_EQ(lastPathComponent(QStringLiteral("/home/me/joined")), QStringLiteral("joined"));
  EXPECT_EQ(lastPathComponent(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST(FileNaming, TheLengthRuleCutsTheNameNeverTheFolder) {
  const QString folder = QStringLiteral("/tmp/") + QString(300, QLatin1Char('f')) + QLatin1Char('/');
  // 300 Latin characters: the name and its extension have exactly 250.
  const QString latin = stagedFileName(folder, QString(300, QLatin1Char('a')), QStringLiteral(".png"));
  EXPECT_TRUE(latin.startsWith(folder));
  EXPECT_EQ(latin.mid(folder.size()).size(), 250);
  EXPECT_TRUE(latin.endsWith(QStringLiteral("a.png")));
  // Cyrillic takes two bytes a letter: the name stops at 255 bytes.
  const QString cyrillic = stagedFileName(folder, QString(250, QChar(0x0416)), QStringLiteral(".jpg"));
  const QString cyrillicName = cyrillic.mid(folder.size());
  EXPECT_LE(cyrillicName.toUtf8().size(), 255);
  EXPECT_EQ(cyrillicName, QString(125, QChar(0x0416)) + QStringLiteral(".jpg"));
  // A character outside the BMP (four bytes, two UTF-16 units) is never split.
  QString emoji;
  for (int i = 0; i < 100; ++i)
    emoji += QString::fromUcs4(U"\U0001F600");
  const QString emojiName = stagedFileName(QString(), emoji, QStringLiteral(".gif")).chopped(4);
  EXPECT_LE(emojiName.toUtf8().size() + 4, 255);
  EXPECT_EQ(emojiName.size() % 2, 0);
  EXPECT_TRUE(emojiName.isEmpty() || emojiName.back().isLowSurrogate());
  // Short names stay as they are.
  EXPECT_EQ(stagedFileName(QStringLiteral("/s/"), QStringLiteral("shot"), QStringLiteral(".bmp")),
            QStringLiteral("/s/shot.bmp"));
}

TEST(FileNaming, ACopyReplacesItsTargetOnlyWhenItSucceeds) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("source.png"));
  ASSERT_TRUE(writeFile(source, QByteArray(300000, 'n')));
  const QString target = dir.filePath(QStringLiteral("target.png"));
  ASSERT_TRUE(writeFile(target, "old"));
  EXPECT_TRUE(copyFileReplacing(source, target));
  EXPECT_EQ(readFile(target), QByteArray(300000, 'n'));

  // A full disk: the old file stays whole.
  ASSERT_TRUE(writeFile(target, "old"));
  {
    FileSizeLimit full(100000);
    EXPECT_FALSE(copyFileReplacing(source, target));
  }
  EXPECT_EQ(readFile(target), QByteArray("old"));
  // A folder where the file should go, a missing folder, a missing source.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.png")));
  EXPECT_FALSE(copyFileReplacing(source, dir.filePath(QStringLiteral("taken.png"))));
  EXPECT_FALSE(copyFileReplacing(source, dir.filePath(QStringLiteral("none/x.png"))));
  EXPECT_FALSE(copyFileReplacing(dir.filePath(QStringLiteral("missing")), target));
  // No temporary file is left behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
            (QStringList{QStringLiteral("source.png"), QStringLiteral("target.png")}));
}
