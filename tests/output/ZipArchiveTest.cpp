// The zip archive: entries read back with minizip's reader and checked by
// unzip, their fields, the global comment, a fresh archive at the first
// entry, and failures reported.
#include "base/uMiscUtils.h"
#include "output/uSaver.h"
#include "tests/output/OutputFixture.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

class ZipArchive : public OutputTest {};

} // namespace

TEST_F(ZipArchive, EntriesCarryTheirFieldsInOrderWithTheGlobalComment) {
  QTemporaryDir dir;
  const QStringList names{QStringLiteral("first.png"), QStringLiteral("Zweite Aufnahme.jpg"),
                          QStringLiteral("третий.gif")};
  QStringList files;
  for (int i = 0; i < names.size(); ++i) {
    files << dir.filePath(names[i]);
    // Binary data, as pictures are (minizip marks an entry it takes for text).
    QByteArray bytes(1000 * (i + 1), Qt::Uninitialized);
    for (qsizetype k = 0; k < bytes.size(); ++k)
      bytes[k] = static_cast<char>((k * 131 + i * 7) ^ (k >> 3));
    ASSERT_TRUE(writeFile(files.last(), bytes));
  }
  const QString zip = dir.filePath(QStringLiteral("shots.zip"));
  // An older archive of that name holds an entry of an earlier run.
  TSaver saver(_pMainEditor, omSave);
  ASSERT_TRUE(saver.addToArchive(zip, files[0], true, QStringLiteral("stale.png")));
  for (int i = 0; i < files.size(); ++i)
    ASSERT_TRUE(saver.addToArchive(zip, files[i], i == 0, names[i]));

  const ZipContents archive = readZip(zip);
  ASSERT_TRUE(archive.ok);
  EXPECT_EQ(archive.comment, QByteArray("Created in Ordelune.\n") + makerSite().toUtf8());
  ASSERT_EQ(archive.entries.size(), 3u);
  for (size_t i = 0; i < archive.entries.size(); ++i) {
    const ZipEntry& e = archive.entries[i];
    EXPECT_EQ(e.name, names[static_cast<qsizetype>(i)]);
    EXPECT_EQ(e.data, readFile(files[static_cast<qsizetype>(i)]));
    EXPECT_EQ(e.method, 8u);
    EXPECT_EQ(e.external & 0xFFFF, 0x20u) << "the archive attribute";
    EXPECT_EQ(e.external >> 16, 0100644u) << "a plain file's mode, for the Unix host the entry is made on";
    EXPECT_EQ(e.internal, 0x20u);
    EXPECT_EQ(e.extraSize, 0u);
    EXPECT_EQ(e.commentSize, 0u);
    EXPECT_EQ(e.year, QDate::currentDate().year());
  }
  // An outside reader accepts it.
  const RunResult test = runProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), zip});
  EXPECT_EQ(test.exitCode, 0) << test.out.constData();
  const RunResult list = runProgram(QStringLiteral("unzip"), {QStringLiteral("-l"), zip});
  EXPECT_TRUE(list.out.contains("first.png")) << list.out.constData();
  EXPECT_FALSE(list.out.contains("stale.png"));
  EXPECT_TRUE(ui().messageBoxes().empty());
}

TEST_F(ZipArchive, NamesBeyondAsciiReadTheSameInOtherTools) {
  QTemporaryDir dir;
  const QStringList names{QStringLiteral("plain.png"), QStringLiteral("Zweite Aufnahme \u00fc.jpg"),
                          QStringLiteral("\u0442\u0440\u0435\u0442\u0438\u0439.gif"),
                          QStringLiteral("\u622a\u56fe \U0001F600.bmp")};
  const QString zip = dir.filePath(QStringLiteral("names.zip"));
  TSaver saver(_pMainEditor, omSave);
  for (int i = 0; i < names.size(); ++i) {
    const QString file = dir.filePath(QStringLiteral("f%1").arg(i));
    ASSERT_TRUE(writeFile(file, QByteArray(100 + i, 'x')));
    ASSERT_TRUE(saver.addToArchive(zip, file, i == 0, names[i]));
  }
  // Python's reader: each name as written, made on a Unix host, and the
  // UTF-8 flag (bit 11) on exactly the names that are not plain ASCII.
  const RunResult python = runProgram(
      QStringLiteral("/usr/bin/python3"),
      {QStringLiteral("-c"),
       QStringLiteral("import sys, zipfile\n"
                      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                      "    sys.stdout.buffer.write(('%d %d %s\\n' % (i.create_system, i.flag_bits >> 11 & 1, "
                      "i.filename)).encode())\n"),
       zip});
  ASSERT_EQ(python.exitCode, 0) << python.err.constData();
  EXPECT_EQ(QString::fromUtf8(python.out),
            QStringLiteral("3 0 %1\n3 1 %2\n3 1 %3\n3 1 %4\n").arg(names[0], names[1], names[2], names[3]));
  // unzip lists them as they are in a UTF-8 locale.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  const RunResult list = runProgram(QStringLiteral("unzip"), {QStringLiteral("-l"), zip}, env);
  ASSERT_EQ(list.exitCode, 0) << list.err.constData();
  for (const QString& name : names)
    EXPECT_TRUE(QString::fromUtf8(list.out).contains(name)) << name.toStdString() << "\n" << list.out.constData();
  // Extracted, each file is there under its name, readable.
  const QString out = dir.filePath(QStringLiteral("out"));
  const RunResult extract =
      runProgram(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), out}, env);
  ASSERT_EQ(extract.exitCode, 0) << extract.err.constData();
  for (int i = 0; i < names.size(); ++i) {
    const QFileInfo file(out + QLatin1Char('/') + names[i]);
    EXPECT_EQ(file.size(), 100 + i) << names[i].toStdString();
    EXPECT_TRUE(file.permissions() & QFileDevice::ReadOwner) << names[i].toStdString();
  }
  // minizip's own reader gets the same names back.
  const ZipContents archive = readZip(zip);
  ASSERT_EQ(archive.entries.size(), 4u);
  for (int i = 0; i < names.size(); ++i)
    EXPECT_EQ(archive.entries[static_cast<size_t>(i)].name, names[i]);
}

TEST_F(ZipArchive, FailuresAreReportedAndAddNothing) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("a.png"));
  ASSERT_TRUE(writeFile(file, "data"));
  TSaver saver(_pMainEditor, omSave);
  // A file that cannot be read.
  ui().answerMessageBox(IDOK, QStringLiteral("for reading."));
  EXPECT_FALSE(saver.addToArchive(dir.filePath(QStringLiteral("x.zip")), dir.filePath(QStringLiteral("gone.png")),
                                  true, QStringLiteral("gone.png")));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.zip"))));
  // An archive that cannot be made.
  const QString blocked = dir.filePath(QStringLiteral("no/x.zip"));
  ui().answerMessageBox(IDOK, QStringLiteral("for writing"));
  EXPECT_FALSE(saver.addToArchive(blocked, file, true, QStringLiteral("a.png")));
  const auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("Cannot create file: %1 for reading.").arg(dir.filePath(QStringLiteral("gone.png"))));
  EXPECT_EQ(boxes[1].text, QStringLiteral("Cannot create file: %1 for writing").arg(blocked));
  for (const auto& box : boxes) {
    EXPECT_EQ(box.caption, QStringLiteral("Error"));
    EXPECT_EQ(box.flags & (MB_ICONMASK | MB_TOPMOST), MB_ICONINFORMATION | MB_TOPMOST);
  }
}
