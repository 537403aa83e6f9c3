// The utilities: text helpers and mappings, folder clean-up, processes, hot
// keys, sounds, versions, style names and fonts.
#include "base/uMiscUtils.h"

#include "base/uFormOptions.h"
#include "platform/shell/Process.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/Module.h"
#include "platform/win32/Sound.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/base/ModuleFolder.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ol::test;

// Table-driven checks of three pure string helpers. The last part of a failure message is the
// input, so a broken row can be told from its neighbours.
TEST(MiscUtils, TextHelpers) {
  // stripQuotes takes off the whole run of quotes at either end, not one matching pair: three
  // before x and two after it leave just x, and four quotes in a row leave an empty string. A
  // quote inside the text stays.
  const std::pair<QString, QString> quotes[] = {
      {QStringLiteral("\"C:\\a b.png\""), QStringLiteral("C:\\a b.png")},
      {QStringLiteral("\"\"\"x\"\""), QStringLiteral("x")},
      {QStringLiteral("\"\"\"\""), QString()},
      {QStringLiteral("a\"b"), QStringLiteral("a\"b")},
      {QString(), QString()},
  };
  for (const auto& [in, out] : quotes) EXPECT_EQ(stripQuotes(in), out) << in.toStdString();

  // The apostrophe is left as it is, while the double quote, both angle brackets and the ampersand
  // become entities. An ampersand that already begins an entity is escaped again, so &amp; grows
  // to &amp;amp; and a caller must escape a text just once.
  const std::pair<QString, QString> xml[] = {
      {QStringLiteral("a<&b"), QStringLiteral("a&lt;&amp;b")},
      {QStringLiteral("\"x\" > 'y'"), QStringLiteral("&quot;x&quot; &gt; 'y'")},
      {QStringLiteral("&amp;"), QStringLiteral("&amp;amp;")},
      {QStringLiteral("\u4e2d"), QStringLiteral("\u4e2d")},
  };
  for (const auto& [in, out] : xml) EXPECT_EQ(escapeXML(in), out) << in.toStdString();

  // The old name is matched without regard to case, but the replacement has one fixed spelling, so
  // three spellings in the input come out alike.
  EXPECT_EQ(applyProductName(QStringLiteral("Exit Vornikap after producing the output: vornikap, VORNIKAP")),
            QStringLiteral("Exit Ordelune after producing the output: Ordelune, Ordelune"));
}

TEST(MiscUtils, PlacementMappingsAndFixedAnswers) {
  // Indexes 0 to 3 give index + 1. Anything outside that range, negative or too large, falls back
  // to 3, the same answer as index 2.
  const std::pair<int, int> numbers[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 3}, {-1, 3}, {100, 3}};
  for (const auto& [index, placement] : numbers) EXPECT_EQ(numberPlacementFromIndex(index), placement) << index;
  // Here the two ends of the list are checked: 0 gives 1 and 11 gives 12, again index + 1.
  EXPECT_EQ(annotationPlacementFromIndex(0), 1);
  EXPECT_EQ(annotationPlacementFromIndex(11), 12);
  EXPECT_EQ(getWindowsVersion(), 6);
  EXPECT_TRUE(isComCtlVersion6());
}

TEST(MiscUtils, OutOfResourcesMessage) {
  // The answer has to be queued before the call, because the box is answered from the script while
  // showOutOfResourcesError() is still running.
  ui().answerMessageBox(IDOK);
  showOutOfResourcesError();
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  const auto box = ui().messageBoxes().front();
  EXPECT_EQ(box.text, QStringLiteral("Unable to create bitmap: out of resources.\nTry reducing image extents or get more of free RAM"));
  EXPECT_EQ(box.caption, QStringLiteral("Error"));
  // 0x40000 is the Win32 topmost flag and 0x10 the error icon; a button field of 0 means a single
  // OK button.
  EXPECT_EQ(box.flags, 0x40010u);
}

// ---------------------------------------------------------------- folders

namespace {
// Sets the access and modification times to the given number of days before now; a negative number
// gives a time in the future. Fractions count: 0.5 goes back 43200 seconds.
void setAge(const QString& path, double days) {
  const time_t when = ::time(nullptr) - static_cast<time_t>(days * 86400);
  struct timespec times[2] = {{when, 0}, {when, 0}};
  // Without AT_SYMLINK_NOFOLLOW the target of a link would be aged and the link itself would stay
  // new. The link test would then pass merely because its links were too young to delete.
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}
// QFileInfo::exists() follows links and is false for one whose target is gone. The second check
// still counts such a link as present.
bool exists(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }
} // namespace

// One clean-up run over files of many ages, then two runs around a single age limit. The files
// cover the top folder, a nested folder that loses everything and a folder that keeps one file.
TEST(CleanupFolder, DeletesOldFilesAndEmptiedFoldersOnly) {
  QTemporaryDir dir;
  const QString w = dir.path() + QStringLiteral("/work/");
  QDir().mkpath(w + QStringLiteral("old/deeper"));
  QDir().mkpath(w + QStringLiteral("mixed"));
  struct File {
    const char* name;
    double age;
    bool kept;
  };
  // With a limit of 0 the outcome follows the distance from now in whole days, in either
  // direction: 0.99 counts as 0 and stays, 1.5 counts as 1 and goes. A file 2.5 days in the future
  // goes as well, while one half a day ahead stays. A leading dot gives no protection.
  const File files[] = {
      {"fresh.png", 0.2, true},    {"almost.png", 0.99, true},   {"day.png", 1.5, false},
      {".hidden", 3, false},       {"future.png", -2.5, false},  {"slightly-future.png", -0.5, true},
      {"old/a.png", 10, false},    {"old/deeper/b.png", 10, false}, {"mixed/new.png", 0.1, true},
      {"mixed/old.png", 8, false},
  };
  // The age is set after the content is written, since writing would make the file new again.
  for (const File& f : files) {
    ASSERT_TRUE(writeFile(w + QString::fromLatin1(f.name), "data"));
    setAge(w + QString::fromLatin1(f.name), f.age);
  }
  cleanupFolder(w, 0);
  for (const File& f : files) EXPECT_EQ(exists(w + QString::fromLatin1(f.name)), f.kept) << f.name;
  // The folders were created moments ago and were never aged, so it is their emptiness that
  // removes them, not their own time stamps. The nested folder has to go first for its parent to
  // become empty.
  EXPECT_FALSE(exists(w + QStringLiteral("old"))) << "emptied sub-folders go";
  EXPECT_TRUE(exists(w + QStringLiteral("mixed")));
  EXPECT_TRUE(exists(w)) << "the folder itself stays";

  // Ages are compared with the day count.
  writeFile(w + QStringLiteral("week.png"), "x");
  // 6.5 days count as 6 whole days. That is not more than 6, so the first run keeps the file; it
  // is more than 5, so the second deletes it.
  setAge(w + QStringLiteral("week.png"), 6.5);
  cleanupFolder(w, 6);
  EXPECT_TRUE(exists(w + QStringLiteral("week.png")));
  cleanupFolder(w, 5);
  EXPECT_FALSE(exists(w + QStringLiteral("week.png")));
}

// Everything here is 100 days old and the limit is 0, so age alone would condemn it. What survives
// does so because of its kind or its place.
TEST(CleanupFolder, NeverFollowsLinksNorLeavesTheFolder) {
  QTemporaryDir dir;
  const QString outside = dir.path() + QStringLiteral("/outside/");
  const QString w = dir.path() + QStringLiteral("/work/");
  QDir().mkpath(outside + QStringLiteral("sub"));
  QDir().mkpath(w);
  writeFile(outside + QStringLiteral("precious.txt"), "keep me");
  writeFile(outside + QStringLiteral("sub/also.txt"), "keep me too");
  setAge(outside + QStringLiteral("precious.txt"), 100);
  setAge(outside + QStringLiteral("sub/also.txt"), 100);
  // This link leads to a folder with old files in it. A clean-up that walked through it would
  // delete precious.txt and sub/also.txt outside the work folder.
  ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(w + QStringLiteral("linkToDir")).constData()), 0);
  ASSERT_EQ(::symlink(QFile::encodeName(outside + QStringLiteral("precious.txt")).constData(),
                      QFile::encodeName(w + QStringLiteral("linkToFile")).constData()), 0);
  setAge(w + QStringLiteral("linkToDir"), 100);
  setAge(w + QStringLiteral("linkToFile"), 100);
  // A named pipe is neither a regular file nor a folder, and it has to stay however old it is.
  ASSERT_EQ(::mkfifo(QFile::encodeName(w + QStringLiteral("pipe")).constData(), 0600), 0);
  setAge(w + QStringLiteral("pipe"), 100);

  cleanupFolder(w, 0);
  // The targets are checked apart from the links, because deleting through a link and deleting the
  // link are two different mistakes.
  EXPECT_TRUE(exists(outside + QStringLiteral("precious.txt")));
  EXPECT_TRUE(exists(outside + QStringLiteral("sub/also.txt")));
  EXPECT_TRUE(exists(w + QStringLiteral("linkToDir"))) << "links are left alone";
  EXPECT_TRUE(exists(w + QStringLiteral("linkToFile")));
  EXPECT_TRUE(exists(w + QStringLiteral("pipe")));

  cleanupFolder(dir.path() + QStringLiteral("/missing/"), 0); // nothing to do, no error
}

TEST(MiscUtils, FileSizesAndFolders) {
  QTemporaryDir dir;
  writeFile(dir.filePath(QStringLiteral("f.bin")), QByteArray(1234, 'x'));
  EXPECT_EQ(getFileSize(dir.filePath(QStringLiteral("f.bin"))), 1234);
  // A missing file gives 0, just as an empty one would, so the size alone can't tell a caller
  // whether the file is there.
  EXPECT_EQ(getFileSize(dir.filePath(QStringLiteral("missing"))), 0);

  // The path is both input and output. It starts with a value so that the checks can show it being
  // replaced by the choice and later cleared.
  QString path = QStringLiteral("old");
  ol::ui::FileDialogResult chosen{true, {QStringLiteral("/data/captures")}, 1};
  ui().answerFileDialog(chosen);
  EXPECT_TRUE(browseForFolder(path, nullptr, -1));
  EXPECT_EQ(path, QStringLiteral("/data/captures"));
  const auto& call = ui().calls().back();
  EXPECT_EQ(call.request.kind, ol::ui::FileDialogRequest::Folder);
  EXPECT_EQ(call.request.title, QStringLiteral("Specify Output Folder"));
  // A default result stands for a cancelled dialog. The earlier path is then emptied rather than
  // kept, so a caller that needs the old value after a cancel must hold its own copy.
  ui().answerFileDialog(ol::ui::FileDialogResult{});
  EXPECT_FALSE(browseForFolder(path, nullptr, -1));
  EXPECT_EQ(path, QString());

  // With 26 in place of -1 the folder comes from the environment and no answer is queued for a
  // dialog; an unsupported number such as 77 gives false. The variable stays redirected to the end
  // of the test because the log paths below are built from it too.
  ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(dir.path()));
  EXPECT_TRUE(browseForFolder(path, nullptr, 26));
  EXPECT_EQ(path, dir.path());
  EXPECT_FALSE(browseForFolder(path, nullptr, 77));

  // The log folder's name depends on the selected host mode. Standalone comes last, which leaves
  // the mode the test environment started with.
  selectSettingsFile(hmThunderbird);
  EXPECT_EQ(getDebugLogPath(), dir.path() + QStringLiteral("/Vornikap/debug.txt"));
  selectSettingsFile(hmStandalone);
  EXPECT_EQ(getDebugLogPath(), dir.path() + QStringLiteral("/Ordelune/debug.txt"));
  // Asking for the path must not create the file.
  EXPECT_FALSE(exists(dir.path() + QStringLiteral("/Ordelune/debug.txt")));
}

// ---------------------------------------------------------------- processes

TEST(MiscUtils, ShellExecuteRunsAProgramAndWaits) {
  QTemporaryDir dir;
  // The inner quotes make the whole script one argument of -c. The pause between the two writes is
  // what proves the wait: a call that returned early would find the file without its last line.
  const int result = shellExecuteAndWait(QStringLiteral("open"), QStringLiteral("/bin/sh"),
                                         QStringLiteral("-c \"pwd > out.txt; sleep 0.2; echo done >> out.txt\""),
                                         dir.path());
  // Results follow the ShellExecute convention, where a value above 32 means success. Below, 2 is
  // a file that was not found and 5 a file that exists but can't be run.
  EXPECT_EQ(result, 42);
  EXPECT_EQ(readFile(dir.filePath(QStringLiteral("out.txt"))), QFile::encodeName(dir.path()) + "\ndone\n")
      << "it waited, in the given folder";
  EXPECT_EQ(shellExecuteAndWait(QString(), dir.filePath(QStringLiteral("missing")), QString(), QString()), 2);
  writeFile(dir.filePath(QStringLiteral("data.txt")), "not a program");
  EXPECT_EQ(shellExecuteAndWait(QString(), dir.filePath(QStringLiteral("data.txt")), QString(), QString()), 5);
}

// Runs three copies of a harmless program under nearly equal names and expects the search to
// accept the exact, case-sensitive name without an extension.
TEST(MiscUtils, FindsTheStandaloneProgramByItsExecutableName) {
  QTemporaryDir dir;
  // A copy is needed because the search goes by the name of the executable file. The sleep of 30
  // seconds also bounds how long a stray process can live if the test stops early.
  auto spawn = [&](const QString& name) {
    const QString copy = dir.filePath(name);
    EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner);
    auto* p = new QProcess;
    p->start(copy, {QStringLiteral("30")});
    EXPECT_TRUE(p->waitForStarted(10000));
    return std::unique_ptr<QProcess>(p);
  };
  // The two decoys start first and so usually get the lower process ids. A search that ignored
  // case or the .exe ending would then tend to meet them before the right one.
  auto other = spawn(QStringLiteral("Ordlune"));
  auto exe = spawn(QStringLiteral("ordlune.exe"));
  auto program = spawn(QStringLiteral("ordlune"));
  const int found = findStandaloneProcess();
  ASSERT_NE(found, 0);
  EXPECT_NE(found, static_cast<int>(other->processId()));
  EXPECT_NE(found, static_cast<int>(exe->processId()));
  // Another test may run the real program at the same time; whatever is
  // found is a program of that name.
  EXPECT_EQ(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(found))).fileName(), QStringLiteral("ordlune"));
  if (found != static_cast<int>(program->processId())) {
    EXPECT_LT(found, static_cast<int>(program->processId())) << "the first by process id";
  }
  // Waiting after the kill lets the processes end before their QProcess objects and the temporary
  // folder with the copies are destroyed.
  for (auto* p : {other.get(), exe.get(), program.get()}) {
    p->kill();
    p->waitForFinished(5000);
  }
}

// ---------------------------------------------------------------- hot keys

TEST(MiscUtils, GlobalHotKeysMapShortcutsToModifierFlags) {
  // The fake stands in for the system's hot key table, so no real key is grabbed and presses can
  // be simulated.
  FakeWindowSystem ws;
  const HWND window = hwndFromId(0x4200);
  struct Case {
    int shortcut;
    unsigned modifiers;
    unsigned key;
  };
  // The low byte of a shortcut is the virtual key, and 0x2000, 0x4000 and 0x8000 stand for Shift,
  // Ctrl and Alt. So 0x4044 splits into 0x4000 and 0x44, which is Ctrl+D, and 0xE000 carries the
  // three modifiers together.
  const Case cases[] = {
      {0x2C, 0, VK_SNAPSHOT},
      {0x4044, MOD_CONTROL, 'D'},
      {0x8000 | 0x70, MOD_ALT, VK_F1},
      {0x2000 | 0x2C, MOD_SHIFT, VK_SNAPSHOT},
      {0xE000 | 'Z', MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'Z'},
  };
  // Ids count up from here, which gives the second case, Ctrl+D, the id 0x1D04 that the rest of
  // the test relies on.
  int id = 0x1D03;
  for (const Case& c : cases) {
    EXPECT_TRUE(registerGlobalHotKey(window, id, c.shortcut)) << c.shortcut;
    ASSERT_FALSE(ws.hotKeys.empty());
    EXPECT_EQ(ws.hotKeys.back().modifiers, c.modifiers) << c.shortcut;
    EXPECT_EQ(ws.hotKeys.back().virtualKey, c.key) << c.shortcut;
    EXPECT_EQ(ws.hotKeys.back().id, id);
    ++id;
  }
  std::vector<int> pressed;
  ws.setHotKeyHandler([&](HWND w, int hotKeyId) {
    EXPECT_EQ(w, window);
    pressed.push_back(hotKeyId);
  });
  EXPECT_TRUE(ws.press(MOD_CONTROL, 'D'));
  EXPECT_EQ(pressed, std::vector<int>{0x1D04});

  // A combination can be taken by another program or by an earlier registration of our own. Both
  // are refused, the second even though the id is new.
  ws.heldElsewhere.insert({MOD_CONTROL, 'P'});
  EXPECT_FALSE(registerGlobalHotKey(window, 50, 0x4000 | 'P')) << "another program holds it";
  EXPECT_FALSE(registerGlobalHotKey(window, 51, 0x4044)) << "held by an earlier hot key";

  // Shortcut 0 removes the hot key with that id. The result is false although the removal worked,
  // so a caller must not read it as an error.
  const size_t before = ws.hotKeys.size();
  EXPECT_FALSE(registerGlobalHotKey(window, 0x1D04, 0)) << "0 unregisters and gives false";
  EXPECT_EQ(ws.hotKeys.size(), before - 1);
  EXPECT_FALSE(ws.press(MOD_CONTROL, 'D'));
}

// ---------------------------------------------------------------- sounds

namespace {
// Catches the sounds while it is in scope: it installs itself on construction and keeps the paths
// instead of playing them. Its destructor installs no player rather than the previous one, so two
// of these must not be nested.
class RecordingPlayer : public ol::sound::SoundPlayer {
public:
  RecordingPlayer() { ol::sound::installPlayer(this); }
  ~RecordingPlayer() override { ol::sound::installPlayer(nullptr); }
  bool playFile(const QString& path) override {
    played << path;
    return true;
  }
  QStringList played;
};

// Empty samples mean that the file was not accepted, or that it held no sound; the tests treat
// both as a failure.
struct Wave {
  int channels = 0, rate = 0, bits = 0;
  std::vector<int16_t> samples;
};

// Accepts just the plain layout with a 44-byte header and uncompressed samples (format tag 1).
// Both stored sizes must match the file: one of 1044 bytes needs 1036 at offset 4 and 1000 at
// offset 40, and gives 500 samples.
Wave readWave(const QByteArray& b) {
  Wave w;
  if (b.size() < 44 || !b.startsWith("RIFF") || b.mid(8, 8) != "WAVEfmt ") return w;
  auto u16 = [&](int at) { return qFromLittleEndian<quint16>(b.constData() + at); };
  auto u32 = [&](int at) { return qFromLittleEndian<quint32>(b.constData() + at); };
  if (u32(4) != static_cast<quint32>(b.size() - 8) || u16(20) != 1) return w;
  w.channels = u16(22);
  w.rate = static_cast<int>(u32(24));
  w.bits = u16(34);
  // A mismatch here returns with the format fields already filled, so a caller has to look at the
  // samples to know whether the file was good.
  if (b.mid(36, 4) != "data" || u32(40) != static_cast<quint32>(b.size() - 44)) return w;
  // Two bytes make one sample. The bound at + 1 keeps an odd last byte from being read past the
  // end.
  for (int at = 44; at + 1 < b.size(); at += 2) w.samples.push_back(static_cast<int16_t>(u16(at)));
  return w;
}
} // namespace

TEST(Sounds, PlayTheCoresOwnWaveFiles) {
  RecordingPlayer player;
  playClickSound();
  playPhotoSound();
  // The checks below index both entries, so a missing sound has to stop the test here.
  ASSERT_EQ(player.played.size(), 2);
  EXPECT_TRUE(player.played[0].endsWith(QStringLiteral("/CLICK_SOUND.wav")));
  EXPECT_TRUE(player.played[1].endsWith(QStringLiteral("/PHOTO_SOUND.wav")));
  std::vector<size_t> lengths;
  for (const QString& file : player.played) {
    const Wave w = readWave(readFile(file));
    EXPECT_EQ(w.channels, 1) << file.toStdString();
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.rate, 22050);
    ASSERT_FALSE(w.samples.empty());
    // The peak is kept as an int because the magnitude of -32768 doesn't fit in 16 bits.
    int peak = 0;
    for (int16_t s : w.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 10000) << "audible";
    // A sound that stops at full height ends in a crack. With a peak of 12000 the last sample must
    // stay below 1200.
    EXPECT_LT(std::abs(static_cast<int>(w.samples.back())), peak / 10) << "fades out";
    lengths.push_back(w.samples.size());
  }
  EXPECT_LT(lengths[0] * 4, lengths[1]) << "the click is short, the shutter longer";
  EXPECT_FALSE(readFile(player.played[0]) == readFile(player.played[1]));
}

TEST(Sounds, TheRealPlayerRefusesAMissingFile) {
  EXPECT_FALSE(ol::sound::realPlayer().playFile(QStringLiteral("/nonexistent/x.wav")));
}

// ---------------------------------------------------------------- versions, styles, fonts

TEST(MiscUtils, FileVersionOfTheCoreLibraryOnly) {
  // The marker texts show whether a refused call leaves its output arguments untouched.
  QString version = QStringLiteral("unchanged"), language = QStringLiteral("unchanged");
  // The core library is the one that holds getFileVersionInfo itself.
  const QString core = GetModuleFileName(ol::win::moduleOfAddress(reinterpret_cast<const void*>(&getFileVersionInfo)));
  // The module set for this test program is a probe copy that is also called libOlx.so, so the
  // real library has to be found through the address of one of its functions.
  ASSERT_TRUE(core.endsWith(QStringLiteral("libOlx.so")));
  EXPECT_FALSE(getFileVersionInfo(binPath(QStringLiteral("libOlPlatform.so")), version, language));
  EXPECT_EQ(version, QStringLiteral("unchanged"));
  EXPECT_EQ(language, QStringLiteral("unchanged"));
  EXPECT_TRUE(getFileVersionInfo(core, version, language));
  EXPECT_EQ(version, QStringLiteral("0.82.0.0"));
  EXPECT_EQ(language, QStringLiteral("English (United States)"));
}

TEST(MiscUtils, StyleNamesComeFromTheFileOnDisk) {
  // A folder of its own keeps the hand-written settings file away from the one the other tests
  // share. The mode is selected after the module is in place, because the file is chosen from the
  // module's folder.
  ModuleFolder module;
  selectSettingsFile(hmStandalone);
  // Two of these sections are styles. The product's own section, the entry for the last used style
  // and the section in lower case must be left out; the accented letter must survive the reading.
  writeFile(getSettingsFileName(), "[\\Software\\Ordelune for Firefox]\r\nx=1\r\n"
                                   "[\\Software\\Ordelune for Firefox\\Styles\\Red Frame]\r\na=1\r\n"
                                   "[\\Software\\Ordelune for Firefox\\Styles\\!###last used style ###!]\r\na=1\r\n"
                                   "[\\Software\\Ordelune for Firefox\\Styles\\Cold \u00e9 Glass]\r\na=1\r\n"
                                   "[\\software\\ordelune for firefox\\styles\\lower]\r\na=1\r\n");
  // This style was set through a live settings object but has not reached the file, so it must not
  // be listed.
  TRegistryBased unsaved(settingsRoot() + QStringLiteral("\\Styles\\Not Saved Yet"));
  unsaved.writeInteger(QStringLiteral("a"), 1);
  const auto names = loadStyleNames();
  ASSERT_EQ(names->Count(), 2);
  // The names keep their order in the file; sorting would put Cold before Red.
  EXPECT_EQ((*names)[0], QStringLiteral("Red Frame"));
  EXPECT_EQ((*names)[1], QStringLiteral("Cold \u00e9 Glass"));
}

TEST(MiscUtils, FontListHoldsLatinAndSymbolFamiliesSorted) {
  TComboBox combo;
  // Filling the list must not disturb a text that is already in the box.
  combo.SetText(QStringLiteral("keep"));
  fillFontList(&combo);
  const QStringList items = combo.Items();
  const auto latin = QFontDatabase::families(QFontDatabase::Latin);
  const auto symbol = QFontDatabase::families(QFontDatabase::Symbol);
  // Needs a machine with at least one Latin font; without one the checks on the list would prove
  // little.
  ASSERT_FALSE(latin.isEmpty());
  // A family that belongs to both sets appears twice: 40 Latin and 2 symbol families make 42
  // entries even if they share a name.
  EXPECT_EQ(items.size(), latin.size() + symbol.size()) << "one entry per family and set";
  for (const QString& family : latin) EXPECT_TRUE(items.contains(family)) << family.toStdString();
  // Neighbours are compared without regard to case, and equal ones are allowed because of such
  // double entries.
  for (int i = 1; i < items.size(); ++i)
    EXPECT_LE(QString::compare(items[i - 1], items[i], Qt::CaseInsensitive), 0) << items[i].toStdString();
  EXPECT_EQ(combo.Text(), QStringLiteral("keep"));
}
