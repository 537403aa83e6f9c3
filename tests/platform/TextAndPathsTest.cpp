#include "platform/vcl/SysUtils.h"
#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

using namespace ol::text;

TEST(CodePage, ValidatesUtf8Strictly) {
  struct Case {
    QByteArray bytes;
    bool valid;
  };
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
  EXPECT_EQ(decodeAnsi(QByteArray("\xe9\x80\x9f\x81")), QStringLiteral("\u00e9\u20ac\u0178\ufffd"));
  EXPECT_EQ(encodeAnsi(QStringLiteral("\u00e9")), QByteArray("\xc3\xa9"));
  EXPECT_EQ(decodeAnsi(static_cast<const char*>(nullptr)), QString());
  const std::u16string wide = toWide(QStringLiteral("a\u00e9\U0001F600"));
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
  EXPECT_EQ(ChangeFileExt(QStringLiteral("/a.b/c"), QStringLiteral(".png")), QStringLiteral("/a.b/c.png"));
  EXPECT_EQ(ChangeFileExt(QStringLiteral("/a/c.jpg"), QStringLiteral(".png")), QStringLiteral("/a/c.png"));
  EXPECT_EQ(ExtractFileDir(QStringLiteral("/a/b/c.png")), QStringLiteral("/a/b"));
  EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/a")), QStringLiteral("/a/"));
  EXPECT_EQ(ExcludeTrailingPathDelimiter(QStringLiteral("/a//")), QStringLiteral("/a"));
}

TEST(SysUtils, OutsideNamesBecomePlainFileNames) {
  EXPECT_EQ(makePlainFileName(QStringLiteral("../../etc/passwd")), QStringLiteral(".._.._etc_passwd"));
  EXPECT_EQ(makePlainFileName(QStringLiteral("a\\b")), QStringLiteral("a_b"));
  EXPECT_EQ(makePlainFileName(QStringLiteral("..")), QStringLiteral("__"));
  EXPECT_EQ(makePlainFileName(QStringLiteral(".")), QStringLiteral("_"));
  EXPECT_EQ(makePlainFileName(QStringLiteral("Capture 1.png")), QStringLiteral("Capture 1.png"));
}

TEST(SysUtils, StrToIntDefReadsDecimalAndHex) {
  EXPECT_EQ(StrToIntDef(QStringLiteral("42"), 0), 42);
  EXPECT_EQ(StrToIntDef(QStringLiteral("$ff"), 0), 255);
  EXPECT_EQ(StrToIntDef(QStringLiteral("0X10"), 0), 16);
  EXPECT_EQ(StrToIntDef(QStringLiteral("12abc"), -1), -1);
  EXPECT_EQ(StrToIntDef(QString(), 5), 5);
}
