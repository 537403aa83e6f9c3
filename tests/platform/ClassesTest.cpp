/*
 * Checks string lists and ini files kept in memory, together with the way both read text files
 * from disk. The list tests go from splitting and joining lines to lookups, sorting, quoting and
 * encodings; the ini tests write, delete and merge keys and compare the result with exact file
 * bytes. Names are looked up in a different case from the one stored, since matching must ignore
 * case. The last tests cover the size limit on files and the memory a read may take, the latter in
 * a child process so that its limit cannot affect other tests.
 */
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/TestUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using ol::test::readFile;
using ol::test::writeFile;

// Only CR followed by LF counts as one break, so "a\n\rb" has an empty line between its two
// breaks. A break at the end closes the last line and does not begin another: "\r\n" is one empty
// line, not two.
TEST(TStringList, TextSplitsAtEveryLineBreakAndJoinsWithCrLf) {
  struct Case {
    const char* text;
    QStringList lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc\r\n", {"a", "b", "c"}},
      {"\r\n", {""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.SetText(QString::fromUtf8(c.text));
    QStringList got;
    for (int i = 0; i < list.Count(); ++i) got << list[i];
    EXPECT_EQ(got, c.lines) << c.text;
  }
  TStringList list;
  list.Add(QStringLiteral("x"));
  list.Add(QString());
  // Text puts a break after the last line as well, which is what keeps a final empty line from
  // being lost when the text is split again.
  EXPECT_EQ(list.Text(), QStringLiteral("x\r\n\r\n"));
}

TEST(TStringList, LookupsIgnoreCaseUnlessAskedAndValuesWork) {
  TStringList list;
  list.Add(QStringLiteral("Alpha=1"));
  list.Add(QStringLiteral("beta=two=2"));
  list.Add(QStringLiteral("plain"));
  EXPECT_EQ(list.IndexOf(QStringLiteral("PLAIN")), 2);
  EXPECT_EQ(list.IndexOfName(QStringLiteral("ALPHA")), 0);
  // The name ends at the first equals sign, so the value keeps the second one. A line without any,
  // such as "plain", has an empty name.
  EXPECT_EQ(list.Values(QStringLiteral("Beta")), QStringLiteral("two=2"));
  EXPECT_EQ(list.Names(2), QString());
  // Replaces the whole line in place, including the spelling of the name: "Alpha=1" becomes
  // "alpha=9".
  list.SetValue(QStringLiteral("alpha"), QStringLiteral("9"));
  EXPECT_EQ(list[0], QStringLiteral("alpha=9"));
  // Setting an empty value removes the line, which takes the count from 3 to 2.
  list.SetValue(QStringLiteral("ALPHA"), QString());
  EXPECT_EQ(list.Count(), 2);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf(QStringLiteral("PLAIN")), -1);
}

TEST(TStringList, SortedListsKeepOrderAndHandleDuplicates) {
  TStringList list;
  list.SetSorted(true);
  for (const char* s : {"pear", "Apple", "banana", "apple"}) list.Add(QString::fromLatin1(s));
  ASSERT_EQ(list.Count(), 3); // dupIgnore: "apple" equals "Apple"
  EXPECT_EQ(list[0], QStringLiteral("Apple"));
  EXPECT_EQ(list[2], QStringLiteral("pear"));
  int index = -1;
  // When nothing matches, Find still sets index to the place where the string would go: after
  // "Apple" and "banana", before "pear".
  EXPECT_FALSE(list.Find(QStringLiteral("cherry"), index));
  EXPECT_EQ(index, 2);
  // The setting applies to later additions, so the list can switch from ignoring duplicates to
  // refusing them and then to accepting them.
  list.SetDuplicates(dupError);
  EXPECT_THROW(list.Add(QStringLiteral("PEAR")), Exception);
  list.SetDuplicates(dupAccept);
  list.Add(QStringLiteral("PEAR"));
  EXPECT_EQ(list.Count(), 4);
  // In a sorted list the order decides the position, so inserting at a given index is refused.
  EXPECT_THROW(list.Insert(0, QStringLiteral("x")), Exception);
}

// An item with a space or a quote is put in quotes and its inner quotes are doubled; "one" stays
// bare. Reading the text back must give the same three items, although one of them contains a
// space.
TEST(TStringList, CommaTextQuotesWhatNeedsIt) {
  TStringList list;
  list.Add(QStringLiteral("one"));
  list.Add(QStringLiteral("two words"));
  list.Add(QStringLiteral("say \"hi\""));
  const QString text = list.CommaText();
  EXPECT_EQ(text, QStringLiteral("one,\"two words\",\"say \"\"hi\"\"\""));
  TStringList back;
  back.SetCommaText(text);
  EXPECT_TRUE(back.Equals(list));
}

TEST(TStringList, FileRoundTripAndEncodingFallback) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("list.txt"));
  TStringList list;
  list.Add(QStringLiteral("caf\u00e9 \u20ac"));
  list.Add(QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442"));
  list.SaveToFile(path);
  // The exact bytes show that the file is UTF-8 without a byte order mark and that the last line
  // ends with CR LF too.
  EXPECT_EQ(readFile(path), QByteArray("caf\xc3\xa9 \xe2\x82\xac\r\n\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\r\n"));
  TStringList back;
  back.LoadFromFile(path);
  EXPECT_TRUE(back.Equals(list));

  // An old file in Windows-1252 is not valid UTF-8 and reads as 1252.
  writeFile(path, QByteArray("caf\xe9 \x80 \x93quoted\x94\r\n"));
  // The byte E9 followed by a space cannot occur in UTF-8, so the whole file is read as
  // Windows-1252, where 80 is the euro sign and 93 and 94 are curly quotes. The load also replaces
  // the two lines the list held.
  back.LoadFromFile(path);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back[0], QStringLiteral("caf\u00e9 \u20ac \u201cquoted\u201d"));

  EXPECT_THROW(back.LoadFromFile(dir.filePath(QStringLiteral("missing.txt"))), Exception);
  // Saving does not create missing folders; it throws.
  EXPECT_THROW(list.SaveToFile(dir.filePath(QStringLiteral("no/such/folder/x.txt"))), Exception);
}

TEST(TMemIniFile, ParsesFilesByTheFixedRules) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("s.ini"));
  writeFile(path, QByteArray("stray=ignored\r\n"
                             "; comment\r\n"
                             "  [\\Software\\Ordelune for Firefox]  \r\n"
                             "  chkA = 1\r\n"
                             "edtB==x= \r\n"
                             "\r\n"
                             "noequals\r\n"
                             "[\\Software\\Ordelune for Firefox\\General]\n"
                             "edtName=caf\xe9\n"
                             "[\\SOFTWARE\\ordelune FOR firefox]\r\n"
                             "spnC=$10\r\n"));
  // The first key line comes before any section and is dropped. Spaces around a section header and
  // a key name are removed, as are those at the end of a line, but a space after the equals sign
  // belongs to the value: "  chkA = 1" gives the name "chkA" and the value " 1".
  TMemIniFile ini(path);
  const QString root = QStringLiteral("\\Software\\Ordelune for Firefox");
  EXPECT_EQ(ini.ReadString(root, QStringLiteral("chka"), QString()), QStringLiteral(" 1"));
  // The leading space in the stored value does not stop the number from being read, so the default
  // of 5 is not used.
  EXPECT_EQ(ini.ReadInteger(root, QStringLiteral("CHKA"), 5), 1);
  EXPECT_EQ(ini.ReadString(root, QStringLiteral("edtB"), QString()), QStringLiteral("=x="));
  // The dollar sign marks a hexadecimal number, so $10 is 16.
  EXPECT_EQ(ini.ReadInteger(root, QStringLiteral("spnC"), 0), 16);   // duplicate section merged
  EXPECT_EQ(ini.ReadString(root, QStringLiteral("stray"), QStringLiteral("d")), QStringLiteral("d"));
  EXPECT_EQ(ini.ReadString(root + QStringLiteral("\\general"), QStringLiteral("edtName"), QString()),
            QStringLiteral("caf\u00e9"));
  TStringList sections;
  ini.ReadSections(sections);
  // Three headers give two sections, because the third differs from the first only in case.
  EXPECT_EQ(sections.Count(), 2);
  TStringList keys;
  ini.ReadSection(root, keys);
  EXPECT_EQ(keys.Text(), QStringLiteral("chkA\r\nedtB\r\nspnC\r\n")); // "noequals" has no name
}

TEST(TMemIniFile, TypedReadsFallBackToTheDefault) {
  // With an empty path there is no file behind the object, so the test works in memory alone.
  TMemIniFile ini(QString{});
  const QString s = QStringLiteral("S");
  ini.WriteString(s, QStringLiteral("text"), QStringLiteral("abc"));
  ini.WriteString(s, QStringLiteral("hex"), QStringLiteral("0x1F"));
  ini.WriteString(s, QStringLiteral("neg"), QStringLiteral("-12"));
  ini.WriteBool(s, QStringLiteral("flag"), true);
  // Text that is not a number gives the default, just as a missing key does below; a caller cannot
  // tell the two apart by the result.
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("text"), 7), 7);
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("hex"), 0), 31);
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("neg"), 0), -12);
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("missing"), 3), 3);
  EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("flag"), false));
  EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("text"), false));
  EXPECT_TRUE(ini.ValueExists(s, QStringLiteral("TEXT")));
  ini.DeleteKey(s, QStringLiteral("TEXT"));
  EXPECT_FALSE(ini.ValueExists(s, QStringLiteral("text")));
  ini.EraseSection(QStringLiteral("s"));
  EXPECT_FALSE(ini.SectionExists(s));
}

TEST(TMemIniFile, WritesSectionsInOrderWithCrLfAndReadsThemBack) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.ini"));
  {
    TMemIniFile ini(path);
    ini.WriteString(QStringLiteral("\\Root"), QStringLiteral("edtText"), QStringLiteral("\u00e9t\u00e9 \u4e2d"));
    ini.WriteInteger(QStringLiteral("\\Root\\Wndws\\TForm1"), QStringLiteral("Left"), -10000);
    // Writes over the first key although section and key are spelled differently. The expected
    // bytes show that the key takes the new spelling and keeps its place, while the header stays
    // as first written.
    ini.WriteString(QStringLiteral("\\root"), QStringLiteral("EDTTEXT"), QStringLiteral("second"));
    // Goes into the first section even though another was added after it, so the file keeps each
    // section in one piece.
    ini.WriteString(QStringLiteral("\\Root"), QStringLiteral("chkOn"), QStringLiteral("1"));
    ini.UpdateFile();
  }
  EXPECT_EQ(readFile(path), QByteArray("[\\Root]\r\nEDTTEXT=second\r\nchkOn=1\r\n\r\n"
                                       "[\\Root\\Wndws\\TForm1]\r\nLeft=-10000\r\n\r\n"));
  TMemIniFile back(path);
  EXPECT_EQ(back.ReadString(QStringLiteral("\\ROOT"), QStringLiteral("edttext"), QString()), QStringLiteral("second"));
  EXPECT_EQ(back.ReadInteger(QStringLiteral("\\Root\\Wndws\\TForm1"), QStringLiteral("Left"), 0), -10000);

  // Copies the contents through a string list into a second object and out again; equal lists mean
  // that neither direction loses or reorders a line.
  TStringList text;
  back.GetStrings(text);
  TMemIniFile copy(QString{});
  copy.SetStrings(text);
  TStringList again;
  copy.GetStrings(again);
  EXPECT_TRUE(again.Equals(text));

  // Opening a file that does not exist is no error, as it may be about to be created. The missing
  // folder is only reported when UpdateFile tries to write.
  TMemIniFile bad(dir.filePath(QStringLiteral("missing/dir/x.ini")));
  bad.WriteString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
  EXPECT_THROW(bad.UpdateFile(), Exception);
}

TEST(TMemIniFile, LookUpsInLargeSectionsFollowEveryChange) {
  // Sections of many keys are looked up through an index that each write,
  // delete and erase must keep in step with the lines.
  TMemIniFile ini(QString{});
  // Each value names its own place, such as "1.39" for Key39 of Section1, so a lookup that lands
  // on the wrong line returns a value that shows where it went.
  for (int s = 0; s < 3; ++s)
    for (int k = 0; k < 40; ++k)
      ini.WriteString(QStringLiteral("Section%1").arg(s), QStringLiteral("Key%1").arg(k),
                      QStringLiteral("%1.%2").arg(s).arg(k));
  // Asks with the section name in capitals, and the default "none" tells a missing key from a
  // wrong one.
  const auto read = [&](int s, const QString& key) {
    return ini.ReadString(QStringLiteral("SECTION%1").arg(s), key, QStringLiteral("none"));
  };
  EXPECT_EQ(read(1, QStringLiteral("kEY39")), QStringLiteral("1.39"));
  ini.WriteString(QStringLiteral("section1"), QStringLiteral("KEY39"), QStringLiteral("new"));
  EXPECT_EQ(read(1, QStringLiteral("key39")), QStringLiteral("new"));
  // Removing Key3 moves the 36 keys after it up by one line. An index that still held the old
  // positions would return a neighbour's value for Key4.
  ini.DeleteKey(QStringLiteral("Section1"), QStringLiteral("key3"));
  EXPECT_EQ(read(1, QStringLiteral("Key3")), QStringLiteral("none"));
  EXPECT_EQ(read(1, QStringLiteral("Key4")), QStringLiteral("1.4")) << "the lines after it moved up";
  EXPECT_EQ(read(1, QStringLiteral("Key39")), QStringLiteral("new"));
  ini.WriteString(QStringLiteral("Section1"), QStringLiteral("Key3"), QStringLiteral("back"));
  EXPECT_EQ(read(1, QStringLiteral("Key3")), QStringLiteral("back"));
  ini.EraseSection(QStringLiteral("section0"));
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("Section0")));
  EXPECT_EQ(read(2, QStringLiteral("Key0")), QStringLiteral("2.0")) << "the sections after it moved up";
  ini.WriteString(QStringLiteral("Section0"), QStringLiteral("Key0"), QStringLiteral("again"));
  EXPECT_EQ(read(0, QStringLiteral("key0")), QStringLiteral("again"));
  TStringList sections;
  ini.ReadSections(sections);
  // Section0 was erased and then written again, so it now stands last and not in its old place.
  EXPECT_EQ(sections.Text(), QStringLiteral("Section1\r\nSection2\r\nSection0\r\n"));

  // A file with a key twice in a large section: the first line counts, as
  // in a small one.
  QByteArray text = "[S]\r\n";
  for (int k = 0; k < 30; ++k)
    text += "k" + QByteArray::number(k) + "=" + QByteArray::number(k) + "\r\n";
  // Differs from "k5" only in case, so it is the same key a second time. The last key, k29, is
  // read as well to show that lines further down are still found.
  text += "K5=later\r\n";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("dup.ini"));
  writeFile(path, text);
  TMemIniFile fromFile(path);
  EXPECT_EQ(fromFile.ReadString(QStringLiteral("s"), QStringLiteral("k5"), QString()), QStringLiteral("5"));
  EXPECT_EQ(fromFile.ReadString(QStringLiteral("s"), QStringLiteral("k29"), QString()), QStringLiteral("29"));
}

namespace {
// A file of `size` bytes that begins with `head`; the rest is a hole, so
// the test writes almost nothing.
void writeSparseFile(const QString& path, const QByteArray& head, qint64 size) {
  // Writing the head and then growing the file leaves the remainder unwritten, reading as zeros. A
  // failed ASSERT leaves only this helper, so the calling test goes on. A size below that of head
  // would cut the text short.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(head), head.size());
  ASSERT_TRUE(f.resize(size));
}
} // namespace

TEST(TextFiles, FilesOverTheSizeLimitAreNotRead) {
  QTemporaryDir dir;
  const QString big = dir.filePath(QStringLiteral("big.ini"));
  // One byte over the limit, the smallest size that must be refused.
  writeSparseFile(big, "[S]\r\nk=v\r\n", kMaxTextFileSize + 1);
  TMemIniFile ini(big);
  // The ini constructor does not throw for such a file: it starts empty and reports the refusal
  // through LoadRefused, so reads give their defaults. The string list below throws instead.
  EXPECT_TRUE(ini.LoadRefused());
  EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("default")),
            QStringLiteral("default"));

  TStringList list;
  list.Add(QStringLiteral("kept"));
  EXPECT_THROW(list.LoadFromFile(big), Exception);
  EXPECT_EQ(list.Text(), QStringLiteral("kept\r\n")) << "a refused file changes nothing";

  const QString small = dir.filePath(QStringLiteral("small.ini"));
  // The text is exactly 10 bytes long, so this file has no hole and is read as usual.
  writeSparseFile(small, "[S]\r\nk=v\r\n", 10);
  TMemIniFile fine(small);
  EXPECT_FALSE(fine.LoadRefused());
  EXPECT_EQ(fine.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("v"));
}

namespace {
// The size of the process's address space, in bytes.
rlim_t addressSpaceInUse() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  // The first number in statm is the total program size in pages, hence the multiplication by the
  // page size. A result of 0 means it could not be read; the caller's limit is then exactly 16 MB,
  // fails its comparison, and nothing is limited.
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  return static_cast<rlim_t>(statm.readAll().split(' ').value(0).toULongLong()) * static_cast<rlim_t>(getpagesize());
}
} // namespace

TEST(TextFiles, ASmallFileIsReadIntoABufferOfItsOwnSize) {
  // A process with 16 MB of address space to spare reads a settings file
  // of a few kilobytes both ways; asking for the size limit (64 MB) at
  // every read would not fit.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("settings.ini"));
  QByteArray text = "[Section]\r\n";
  for (int i = 0; i < 200; ++i)
    text += "key" + QByteArray::number(i) + "=value " + QByteArray::number(i) + "\r\n";
  ASSERT_TRUE(writeFile(path, text));
  // The limit is set in a child because it holds for the whole process; set here, it would also
  // starve the tests that follow.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Stays 1 unless the limit was really set, so a run without a limit cannot pass for a success.
    int code = 1;
    try {
      // The limit counts everything already mapped, so the 16 MB to spare must be added to what
      // the process uses now.
      const rlimit limit{addressSpaceInUse() + (rlim_t(16) << 20), RLIM_INFINITY};
      if (limit.rlim_cur > (rlim_t(16) << 20) && setrlimit(RLIMIT_AS, &limit) == 0) {
        TMemIniFile ini(path);
        TStringList list;
        list.LoadFromFile(path);
        // KEY199 is the last key, so finding it shows that the ini file was read to its end. The
        // list has 201 lines: the header and 200 keys.
        code = ini.ReadString(QStringLiteral("section"), QStringLiteral("KEY199"), QString()) ==
                           QStringLiteral("value 199") &&
                       list.Count() == 201
                   ? 0
                   : 3;
      }
    } catch (...) {
      code = 2;
    }
    // Leaves without running exit handlers or the destructors of static objects, and without
    // returning into the test runner, which the child shares as a copy. The code is all the parent
    // learns.
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit code means something only if the child ended by itself, so a death by signal is ruled
  // out first.
  ASSERT_TRUE(WIFEXITED(status)) << "the reading process was ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no limit set, 2: out of memory, 3: read wrongly";
}
