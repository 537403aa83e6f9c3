/*
 * Checks the text and file name helpers, mostly with tables of inputs and expected results. The
 * first tests cover strict UTF-8 validation and the fallback to Windows-1252 when it fails. The
 * others split paths, turn names from outside into plain file names, cut them to the file system's
 * limits and number those that collide, and parse integers. The tests are independent of each
 * other and touch no files.
 */
#include "platform/vcl/SysUtils.h"
#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

using namespace ol::text;

TEST(CodePage, ValidatesUtf8Strictly) {
  struct Case {
    QByteArray bytes;
    bool valid;
  };
  // The first four cases take one to four bytes a character. Of the bad ones, C0 AF would be a
  // two-byte slash, ED A0 80 is U+D800, F4 90 80 80 is U+110000, and a lone 80 continues nothing.
  const Case cases[] = {
      {"plain ascii", true},
      {"\xc3\xa9", true},
      {"\xe2\x82\xac", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xc3", false},             // cut off
      {"\xe9t\xe9", false},        // Windows-1252
      {"\xc0\xaf", false},         // overlong
      {"\xed\xa0\x80", false},     // surrogate
      {"\xf4\x90\x80\x80", false}, // past U+10FFFF
      {"\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes.toHex().constData();
}

TEST(CodePage, DecodesAnsiAsUtf8OrWindows1252) {
  EXPECT_EQ(decodeAnsi(QByteArray("\xc3\xa9")), QStringLiteral("\u00e9"));
  // E9 80 9F alone would be a valid three-byte character. The stray 81 makes the whole text
  // invalid as UTF-8, so each byte is read as Windows-1252, where 81 has no character and becomes
  // U+FFFD.
  EXPECT_EQ(decodeAnsi(QByteArray("\xe9\x80\x9f\x81")), QStringLiteral("\u00e9\u20ac\u0178\ufffd"));
  EXPECT_EQ(encodeAnsi(QStringLiteral("\u00e9")), QByteArray("\xc3\xa9"));
  // The cast selects the pointer overload; a null pointer gives an empty string.
  EXPECT_EQ(decodeAnsi(static_cast<const char*>(nullptr)), QString());
  const std::u16string wide = toWide(QStringLiteral("a\u00e9\U0001F600"));
  // One unit each for the first two characters and a surrogate pair for the emoji.
  EXPECT_EQ(wide.size(), 4u); // UTF-16 units, as on Windows
  EXPECT_EQ(fromWide(wide.c_str()), QStringLiteral("a\u00e9\U0001F600"));
}

TEST(SysUtils, PathPartsCutAtBothSeparatorsNeverAtColon) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
    const char* ext;
  };
  // The folder keeps its last separator and the extension its dot. Only a dot in the last part
  // counts, so the one in dir.v2 gives no extension, and of several dots the last one decides.
  const Case cases[] = {
      {"/home/u/pic.png", "pic.png", "/home/u/", ".png"},
      {"C:\\Users\\u\\shot.JPG", "shot.JPG", "C:\\Users\\u\\", ".JPG"},
      {"c:name.gif", "c:name.gif", "", ".gif"},
      {"/dir.v2/noext", "noext", "/dir.v2/", ""},
      {"archive.tar.gz", "archive.tar.gz", "", ".gz"},
      {"/", "", "/", ""},
  };
  for (const auto& c : cases) {
    const QString p = QString::fromUtf8(c.path);
    EXPECT_EQ(ExtractFileName(p), QString::fromUtf8(c.name)) << c.path;
    EXPECT_EQ(ExtractFilePath(p), QString::fromUtf8(c.folder)) << c.path;
    EXPECT_EQ(ExtractFileExt(p), QString::fromUtf8(c.ext)) << c.path;
  }
  // The dot belongs to the folder, so the new extension is appended instead of replacing
  // everything after it.
  EXPECT_EQ(ChangeFileExt(QStringLiteral("/a.b/c"), QStringLiteral(".png")), QStringLiteral("/a.b/c.png"));
  EXPECT_EQ(ChangeFileExt(QStringLiteral("/a/c.jpg"), QStringLiteral(".png")), QStringLiteral("/a/c.png"));
  EXPECT_EQ(ExtractFileDir(QStringLiteral("/a/b/c.png")), QStringLiteral("/a/b"));
  EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/a")), QStringLiteral("/a/"));
  // Every trailing separator goes, not just one.
  EXPECT_EQ(ExcludeTrailingPathDelimiter(QStringLiteral("/a//")), QStringLiteral("/a"));
}

TEST(SysUtils, OutsideNamesBecomePlainFileNames) {
  // Once the slashes are gone the dots climb to no folder, so they may stay. Only when the whole
  // name is one or two dots, which would name a folder, are they replaced.
  EXPECT_EQ(makePlainFileName(QStringLiteral("../../etc/passwd")), QStringLiteral(".._.._etc_passwd"));
  EXPECT_EQ(makePlainFileName(QStringLiteral("a\\b")), QStringLiteral("a_b"));
  EXPECT_EQ(makePlainFileName(QStringLiteral("..")), QStringLiteral("__"));
  EXPECT_EQ(makePlainFileName(QStringLiteral(".")), QStringLiteral("_"));
  EXPECT_EQ(makePlainFileName(QStringLiteral("Capture 1.png")), QStringLiteral("Capture 1.png"));
}

TEST(SysUtils, BidirectionalControlsBecomeAMarkThatKeepsTheStoredOrder) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  // Each control becomes one underscore, so the text keeps its length and a reader sees that
  // something stood there. The first case would otherwise be displayed with its end reversed,
  // hiding the real extension.
  const Case cases[] = {
      {u"\u202Egnp.exe", u"_gnp.exe"},
      {u"a\u202Ab\u202Bc\u202Cd\u202De", u"a_b_c_d_e"},
      {u"\u2066x\u2067y\u2068z\u2069", u"_x_y_z_"},
      // The marks, invisible, that move the neutral characters beside them.
      {u"\u200Fgnp\u200E.exe\u061C", u"_gnp_.exe_"},
      // Their neighbours and ordinary right-to-left text stay.
      {u"\u2029\u2065\u206A\u2029\u200D\u2010\u061B\u061D\u05D0\u05D1",
       u"\u2029\u2065\u206A\u2029\u200D\u2010\u061B\u061D\u05D0\u05D1"},
      {u"Report", u"Report"},
  };
  for (const Case& c : cases) {
    const QString in = QString::fromUtf16(c.in);
    EXPECT_EQ(replaceBidiControls(in), QString::fromUtf16(c.out)) << in.toStdString();
  }
  // makePlainFileName replaces these controls as well as the slash.
  EXPECT_EQ(makePlainFileName(QString::fromUtf16(u"\u202Egnp.exe/..")), QStringLiteral("_gnp.exe_.."));
}

TEST(SysUtils, ANameIsCutToTheFileSystemsLimitBetweenCharacters) {
  const QString han(250, QChar(0x6F22)); // three bytes each in UTF-8
  QString emoji;
  for (int i = 0; i < 130; ++i)
    emoji += QString::fromUcs4(U"\U0001F600");
  struct Case {
    const char* what;
    QString name, extension, want;
  };
  // The extension is set aside first. With .png, 251 of 255 bytes remain: 83 characters of three
  // bytes, or 62 of four. Latin text meets the limit of 250 characters sooner, at 246 plus 4. An
  // extension of 251 characters leaves no room and is returned alone, uncut.
  const Case cases[] = {
      {"CJK to 255 bytes", han, QStringLiteral(".png"), QString(83, QChar(0x6F22)) + QStringLiteral(".png")},
      {"Latin to 250 characters", QString(300, QLatin1Char('a')), QStringLiteral(".jpg"),
       QString(246, QLatin1Char('a')) + QStringLiteral(".jpg")},
      // Four bytes and two UTF-16 units a character: never half of one.
      {"pairs", emoji, QStringLiteral(".gif"), emoji.left(2 * 62) + QStringLiteral(".gif")},
      {"a pair at the character limit", QStringLiteral("a") + emoji, QStringLiteral(".png"),
       QStringLiteral("a") + emoji.left(2 * 62) + QStringLiteral(".png")},
      {"short", QStringLiteral("shot"), QStringLiteral(".bmp"), QStringLiteral("shot.bmp")},
      {"no room for the name", QStringLiteral("x"), QString(251, QLatin1Char('e')), QString(251, QLatin1Char('e'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString fitted = fitFileName(c.name, c.extension);
    EXPECT_EQ(fitted, c.want);
    if (fitted != c.extension) EXPECT_LE(fitted.toUtf8().size(), 255);
    // Half a surrogate pair does not survive the trip through UTF-8, so a pair cut in two would
    // make the texts differ.
    EXPECT_EQ(QString::fromUtf8(fitted.toUtf8()), fitted) << "whole characters only";
  }
}

TEST(SysUtils, NamesTheCutMakesEqualAreNumberedWithTheNumberKept) {
  const QString han(250, QChar(0x6F22));
  // Shared by the four calls, whose order matters: each name is checked against those given before
  // it.
  QSet<QString> given;
  const QString first = fitUniqueFileName(han, QStringLiteral(".png"), given);
  const QString second = fitUniqueFileName(han + QStringLiteral("_1"), QStringLiteral(".png"), given);
  const QString third = fitUniqueFileName(QStringLiteral("Shot"), QStringLiteral(".png"), given);
  const QString fourth = fitUniqueFileName(QStringLiteral("shot"), QStringLiteral(".png"), given);
  EXPECT_EQ(first, QString(83, QChar(0x6F22)) + QStringLiteral(".png"));
  // A plain cut would drop the _1 at the end and repeat the first name. With the number kept, 83 *
  // 3 + 2 + 4 makes exactly 255 bytes.
  EXPECT_EQ(second, QString(83, QChar(0x6F22)) + QStringLiteral("_1.png"));
  EXPECT_LE(second.toUtf8().size(), 255);
  EXPECT_EQ(third, QStringLiteral("Shot.png"));
  EXPECT_EQ(fourth, QStringLiteral("shot_1.png")) << "compared without case";
}

TEST(SysUtils, StrToIntDefReadsDecimalAndHex) {
  EXPECT_EQ(StrToIntDef(QStringLiteral("42"), 0), 42);
  // A dollar sign, as in Pascal, or 0x in either case introduces hex digits.
  EXPECT_EQ(StrToIntDef(QStringLiteral("$ff"), 0), 255);
  EXPECT_EQ(StrToIntDef(QStringLiteral("0X10"), 0), 16);
  // Text after the digits makes the whole string invalid: the default comes back, not 12.
  EXPECT_EQ(StrToIntDef(QStringLiteral("12abc"), -1), -1);
  EXPECT_EQ(StrToIntDef(QString(), 5), 5);
}
