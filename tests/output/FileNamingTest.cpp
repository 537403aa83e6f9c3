// Names of staged files: outside names made plain, the length rule on the
// name alone (characters and UTF-8 bytes), and copies that replace a file
// only when they succeed.
#include "output/uSaver.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QSet>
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
      {QString::fromUtf16(u"\u202Egnp.exe"), QStringLiteral("_gnp.exe")},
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
  // A name of the file system's full length (255 bytes) is written too.
  const QString longest = dir.filePath(QString(251, QLatin1Char('n')) + QStringLiteral(".png"));
  EXPECT_TRUE(copyFileReplacing(source, longest));
  EXPECT_EQ(readFile(longest).size(), 300000);
  ASSERT_TRUE(QFile::remove(longest));
  // A replaced file keeps its permissions.
  ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  EXPECT_TRUE(copyFileReplacing(source, target));
  const QFileDevice::Permissions kept = QFile::permissions(target);
  EXPECT_TRUE(kept.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  EXPECT_FALSE(kept & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
  // No temporary file is left behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("source.png"), QStringLiteral("target.png")}));
}

TEST(FileNaming, NamesGivenInOneRunNeverMeet) {
  const QString stem246(246, QLatin1Char('L'));
  const struct {
    QString name;
    QString file;
  } run[] = {
      {QStringLiteral("A_B"), QStringLiteral("A_B.png")},
      {QStringLiteral("A_B"), QStringLiteral("A_B_1.png")},
      {QStringLiteral("A_B_1"), QStringLiteral("A_B_1_1.png")},
      {QStringLiteral("a_b"), QStringLiteral("a_b_2.png")}, // another case is the same name on a case-blind disk
      {QStringLiteral("A_B"), QStringLiteral("A_B_3.png")},
      // Long names that meet once cut keep their numbers within 250 characters.
      {stem246 + QStringLiteral("x"), stem246 + QStringLiteral(".png")},
      {stem246 + QStringLiteral("y"), stem246.left(244) + QStringLiteral("_1.png")},
      {stem246 + QStringLiteral("z"), stem246.left(244) + QStringLiteral("_2.png")},
  };
  QSet<QString> given;
  for (const auto& step : run)
    EXPECT_EQ(uniqueStagedFileName(QStringLiteral("/s/"), step.name, QStringLiteral(".png"), given),
              QStringLiteral("/s/") + step.file)
        << step.name.toStdString();
  // Twelve pages of one name: the number grows by a digit and the name gives way to it.
  QSet<QString> many;
  QString last;
  for (int i = 0; i < 12; ++i)
    last = uniqueStagedFileName(QString(), QString(300, QChar(0x0416)), QStringLiteral(".jpg"), many);
  EXPECT_EQ(last, QString(124, QChar(0x0416)) + QStringLiteral("_11.jpg"));
  EXPECT_EQ(last.toUtf8().size(), 255);
  EXPECT_EQ(many.size(), 12);
}
