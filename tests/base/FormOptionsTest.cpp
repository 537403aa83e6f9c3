// The settings store: settings-file choice per host mode, the shared
// in-memory copy and its flush, the control encodings, window placement.
#include "base/uFormOptions.h"

#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "tests/base/ModuleFolder.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ol::test;

namespace {

// The byte comparisons below spell this section name out as \Software\Ordelune for Firefox, so a
// change to settingsRoot() has to be matched in those literals.
const QString kRoot = settingsRoot();

// Decodes the file as UTF-8 for tests that look for a key and its value; tests of exact bytes call
// readFile directly, since decoding could hide a wrong byte.
QString fileText(const QString& path) { return QString::fromUtf8(readFile(path)); }

// Each test gets a module folder of its own and the standalone settings file
// in it.
class SettingsStore : public ::testing::Test {
protected:
  // The module folder is a member and so exists before the file is chosen. The last assertion
  // stops a test whose file fell back to some other folder, because the tests go on to overwrite
  // and delete the file at this path.
  void SetUp() override {
    ASSERT_TRUE(module.ok());
    selectSettingsFile(hmStandalone);
    path = getSettingsFileName();
    ASSERT_EQ(path, module.folder() + QStringLiteral("ol_settings.ini"));
  }
  ModuleFolder module;
  // Taken once in SetUp; it does not follow a later selectSettingsFile call inside a test.
  QString path;
};

} // namespace

// ---------------------------------------------------------------- settings file choice

TEST(SettingsFile, ChoiceForEveryHostMode) {
  struct Case {
    THostMode mode;
    QString moduleSub;    // where the library lies below the temporary folder
    QString expectedSub;  // the settings file below the temporary folder
  };
  // For the two profile modes a folder named "extensions", in any letter case, cuts the path:
  // Profile.default/extensions/vk@addon/lib/ leaves Profile.default/. Without such a folder, as in
  // plain/lib/, the file lies beside the library. Mode 7 is none of the named modes and gets
  // def_settings.ini.
  const Case cases[] = {
      {hmIE, QString(), QStringLiteral("vk_ie_settings.ini")},
      {hmFirefox, QStringLiteral("Profile.default/extensions/vk@addon/lib/"), QStringLiteral("Profile.default/vk_fx_settings.ini")},
      {hmFirefox, QStringLiteral("Profile/Extensions/x/"), QStringLiteral("Profile/vk_fx_settings.ini")},
      {hmThunderbird, QStringLiteral("Mail Profile/EXTENSIONS/x/"), QStringLiteral("Mail Profile/vk_tb_settings.ini")},
      {hmFirefox, QStringLiteral("plain/lib/"), QStringLiteral("plain/lib/vk_fx_settings.ini")},
      {7, QStringLiteral("other/"), QStringLiteral("other/def_settings.ini")},
  };
  for (const auto& c : cases) {
    // Built before the file is chosen, because the choice starts from where the library lies at
    // that moment.
    ModuleFolder module(c.moduleSub);
    ASSERT_TRUE(module.ok());
    selectSettingsFile(c.mode);
    EXPECT_EQ(getHostMode(), c.mode);
    EXPECT_EQ(getSettingsFileName(), module.root() + c.expectedSub) << c.moduleSub.toStdString();
  }
  // The browser profile modes create nothing.
  ModuleFolder module(QStringLiteral("p/extensions/a/"));
  selectSettingsFile(hmThunderbird);
  EXPECT_FALSE(QFileInfo::exists(getSettingsFileName()));
  EXPECT_TRUE(isHostThunderbird());
  EXPECT_FALSE(isStandalone() || isHostIE() || isHostFirefox());
  // Host mode and file name are process-wide and outlive the test, so the standalone mode is put
  // back for whatever runs next.
  selectSettingsFile(hmStandalone);
}

TEST(SettingsFile, StandaloneUsesTheModuleFolderWhenItCanTakeTheFile) {
  ModuleFolder module;
  const QString file = module.folder() + QStringLiteral("ol_settings.ini");
  // The old content tells a probe that opens for appending from one that truncates: after the
  // latter, keep=1 would be gone.
  writeFile(file, "[x]\r\nkeep=1\r\n");
  selectSettingsFile(hmStandalone);
  EXPECT_EQ(getSettingsFileName(), file);
  EXPECT_TRUE(isStandalone());
  EXPECT_EQ(readFile(file), QByteArray("[x]\r\nkeep=1\r\n")) << "the probe must not truncate";

  ModuleFolder fresh;
  // Here no file exists beforehand, so the one found afterwards can only come from the probe.
  selectSettingsFile(hmIE);
  EXPECT_TRUE(QFileInfo(fresh.folder() + QStringLiteral("vk_ie_settings.ini")).isFile()) << "the probe creates it";
  selectSettingsFile(hmStandalone);
}

TEST(SettingsFile, FallsBackToThePerUserFolderWhenTheModuleFolderCannotTakeIt) {
  QTemporaryDir data;
  // XDG_DATA_HOME names the per-user data folder. Pointing it at a temporary folder keeps the
  // fallback away from the real one. Declared after data, env is destroyed first, while the folder
  // still exists.
  ScopedEnv env("XDG_DATA_HOME", QFile::encodeName(data.path()));
  struct Case {
    THostMode mode;
    const char* name;
    const char* product;
  };
  // The fallback folder depends on the mode: standalone goes to Ordelune, the Internet Explorer
  // mode to Vornikap.
  for (const Case& c : {Case{hmStandalone, "ol_settings.ini", "Ordelune"}, Case{hmIE, "vk_ie_settings.ini", "Vornikap"}}) {
    ModuleFolder module;
    // A folder in the file's place: opening it for appending fails for
    // every user, root included.
    ASSERT_TRUE(QDir().mkpath(module.folder() + QString::fromLatin1(c.name)));
    selectSettingsFile(c.mode);
    const QString folder = data.path() + QLatin1Char('/') + QString::fromLatin1(c.product) + QLatin1Char('/');
    EXPECT_EQ(getSettingsFileName(), folder + QString::fromLatin1(c.name));
    EXPECT_TRUE(QFileInfo(folder).isDir());
  }
  // The product folder cannot be made either: its path is used all the same.
  ModuleFolder module;
  ASSERT_TRUE(QDir().mkpath(module.folder() + QStringLiteral("ol_settings.ini")));
  // The loop above left a real Ordelune folder here. It has to go before a plain file can take its
  // name and block the folder from being made.
  QDir(data.path()).removeRecursively();
  QDir().mkpath(data.path());
  writeFile(data.path() + QStringLiteral("/Ordelune"), "a file, not a folder");
  selectSettingsFile(hmStandalone);
  EXPECT_EQ(getSettingsFileName(), data.path() + QStringLiteral("/Ordelune/ol_settings.ini"));
  selectSettingsFile(hmStandalone);
}

TEST(SettingsFile, ProductFoldersAndFolderPaths) {
  QTemporaryDir data;
  // The share folder does not exist yet, so the checks below can tell which part of the path the
  // call creates.
  ScopedEnv env("XDG_DATA_HOME", QFile::encodeName(data.path() + QStringLiteral("/share")));
  EXPECT_EQ(getProductFolder(26, QStringLiteral("Ordelune")), data.path() + QStringLiteral("/share/Ordelune/"));
  EXPECT_TRUE(QFileInfo(data.path() + QStringLiteral("/share")).isDir()) << "the special folder is created";
  EXPECT_FALSE(QFileInfo::exists(data.path() + QStringLiteral("/share/Ordelune"))) << "the product folder is not";
  // With an empty product name the folder comes back without the closing slash that the other
  // results carry.
  EXPECT_EQ(getProductFolder(26, QString()), data.path() + QStringLiteral("/share"));
  // A backslash in the product name separates folders, so one call can name a nested folder.
  EXPECT_EQ(getProductFolder(26, QStringLiteral("Ordelune\\publish")), data.path() + QStringLiteral("/share/Ordelune/publish/"));
  // A folder number that is not known gives a path ending in /tmp/, and the product name X is not
  // appended to it.
  EXPECT_TRUE(getProductFolder(12345, QStringLiteral("X")).endsWith(QStringLiteral("/tmp/")));

  const QString base = data.path();
  // Blank and empty parts are dropped: "a", " ", "b", "" and "c" become a/b/c, and the result
  // gains a closing slash.
  EXPECT_EQ(createFolderPath(base + QStringLiteral("/a/ /b//c")), base + QStringLiteral("/a/b/c/"));
  EXPECT_TRUE(QFileInfo(base + QStringLiteral("/a/b/c")).isDir());
  EXPECT_EQ(createFolderPath(base + QStringLiteral("/a/b/c/")), base + QStringLiteral("/a/b/c/")) << "existing";
  writeFile(base + QStringLiteral("/file"), "x");
  // A plain file in the middle of the path makes the creation fail, and failure is told by an
  // empty result, the same as for empty input.
  EXPECT_EQ(createFolderPath(base + QStringLiteral("/file/sub")), QString());
  EXPECT_EQ(createFolderPath(QString()), QString());
}

// ---------------------------------------------------------------- shared copy and flush

TEST_F(SettingsStore, TwoHoldersOnOneFileSeeEachOthersWrites) {
  {
    // The two section names differ only in letter case, and both holders get the same in-memory
    // file because the file name is the same.
    TRegistryBased a(kRoot + QStringLiteral("\\General"));
    TRegistryBased b(kRoot + QStringLiteral("\\general"));
    ASSERT_EQ(a.pIniFile, b.pIniFile);
    a.writeInteger(QStringLiteral("nCount"), 42);
    b.writeString(QStringLiteral("strName"), QStringLiteral("caf\u00e9"));
    // Written through a and read through b with another spelling of the key: no flush is needed in
    // between, and neither section nor key lookup minds letter case.
    EXPECT_EQ(b.readInteger(QStringLiteral("NCOUNT"), 0), 42);
    EXPECT_EQ(a.readString(QStringLiteral("strName"), QString()), QStringLiteral("caf\u00e9"));
    EXPECT_TRUE(a.sectionExists());
    // Without a form the options class serves as a plain value store on the same shared copy. The
    // integer is kept as text, so it reads back as "42".
    TRegistryOptions c(nullptr, kRoot + QStringLiteral("\\General"));
    EXPECT_EQ(c.readString(QStringLiteral("nCount"), QString()), QStringLiteral("42"));
  }
  // The last holder flushed both values; a new holder reads them from disk.
  EXPECT_EQ(readFile(path), QByteArray("[\\Software\\Ordelune for Firefox\\General]\r\nnCount=42\r\nstrName=caf\xc3\xa9\r\n\r\n"));
  TRegistryBased again(kRoot + QStringLiteral("\\General"));
  EXPECT_EQ(again.readInteger(QStringLiteral("nCount"), 0), 42);
  EXPECT_EQ(again.readInteger(QStringLiteral("strName"), -1), -1) << "not a number";
  EXPECT_EQ(again.readInteger(QStringLiteral("missing"), 7), 7);
}

TEST_F(SettingsStore, WritesNothingWhenNothingChanged) {
  TRegistryBased keep(kRoot); // keeps the shared copy alive
  { TRegistryBased first(kRoot); } // the first flush always writes
  ASSERT_TRUE(QFileInfo::exists(path));
  {
    TRegistryBased writer(kRoot);
    writer.writeInteger(QStringLiteral("firstRun"), 1);
  }
  ASSERT_TRUE(fileText(path).contains(QStringLiteral("firstRun=1")));
  // With the file deleted, any write shows by the file coming back. The shared copy that keep
  // holds still knows the value, so the next holder does not depend on the disk.
  QFile::remove(path);
  {
    TRegistryOptions dialog(nullptr, kRoot);
    dialog.writeString(QStringLiteral("firstRun"), QStringLiteral("1")); // the same text again
  }
  EXPECT_FALSE(QFileInfo::exists(path)) << "an unchanged text was written again";
  {
    // A value that really differs, 2 instead of 1, must bring the deleted file back; this shows
    // that the check above did not pass merely because flushing had stopped.
    TRegistryBased writer(kRoot);
    writer.writeInteger(QStringLiteral("firstRun"), 2);
  }
  EXPECT_TRUE(fileText(path).contains(QStringLiteral("firstRun=2")));
}

// A file written by hand or by another tool, and only read, keeps its bytes:
// dropping an exported file on a dialog must not rewrite the user's file.
TEST_F(SettingsStore, AFileOnlyReadIsNotWrittenBack) {
  // The third constructor argument names a file other than the selected one, so this store does
  // not touch the standalone settings file.
  const QString other = module.folder() + QStringLiteral("exported.cfg");
  // The comment line and the bare LF endings make a rewrite visible, since the store itself writes
  // CR LF.
  const QByteArray handMade("; exported by hand\n[\\Software\\Ordelune for Firefox\\Uploader]\nedtFTPHost=ftp.example.org\n");
  ASSERT_TRUE(writeFile(other, handMade));
  {
    TRegistryOptions store(nullptr, kRoot + QStringLiteral("\\Uploader"), other);
    EXPECT_EQ(store.readString(QStringLiteral("edtFTPHost"), QString()), QStringLiteral("ftp.example.org"));
  }
  EXPECT_EQ(readFile(other), handMade);
  {
    TRegistryOptions store(nullptr, kRoot + QStringLiteral("\\Uploader"), other);
    store.writeString(QStringLiteral("edtFTPHost"), QStringLiteral("ftp.example.net"));
  }
  EXPECT_TRUE(fileText(other).contains(QStringLiteral("edtFTPHost=ftp.example.net"))) << "a change is still written";
}

TEST_F(SettingsStore, AFailedWriteIsTriedAgainAndReportedOnce) {
  QTemporaryDir dir;
  // This folder is not created yet, so writing the target fails until mkpath is called further
  // down.
  const QString folder = dir.path() + QStringLiteral("/later");
  const QString target = folder + QStringLiteral("/settings.ini");
  // Scripts the reply to the one message box this test expects.
  ui().answerMessageBox(IDOK, QStringLiteral("Couldn't create settings file"));
  {
    TRegistryOptions store(nullptr, kRoot, target);
    store.writeString(QStringLiteral("edtName"), QStringLiteral("value"));
    store.pIniFile->UpdateFile(); // fails: one box
    store.pIniFile->UpdateFile(); // fails again: no second box
    ASSERT_EQ(ui().messageBoxes().size(), 1u);
    const auto box = ui().messageBoxes().front();
    EXPECT_EQ(box.text, QStringLiteral("Couldn't create settings file: %1\nPlease check your permissions.").arg(target));
    EXPECT_EQ(box.caption, QStringLiteral("Error"));
    EXPECT_EQ(box.flags, 0x40010u);
    // The folder must appear while the store is still alive, because the end of its scope makes
    // the third and successful attempt. A failed write therefore has to stay pending; if it
    // counted as done, the destructor would find nothing changed and the value would be lost.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Nothing changed since the failure, and still the text reaches the disk.
  }
  EXPECT_EQ(readFile(target), QByteArray("[\\Software\\Ordelune for Firefox]\r\nedtName=value\r\n\r\n"));
  EXPECT_EQ(ui().messageBoxes().size(), 1u);
}

TEST_F(SettingsStore, AnOversizedFileIsLeftAloneAndTheProgramRunsOnItsDefaults) {
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[\\Software\\Ordelune for Firefox]\r\nedtName=stored\r\n");
    // One byte over the limit. The file does hold a readable edtName=stored, so getting "default"
    // back below proves that it was not read at all.
    ASSERT_TRUE(f.resize(kMaxTextFileSize + 1)); // a hole: nothing more is written
  }
  // Reads 64 bytes only: the two lines take 50, so this covers them and the start of the hole
  // without loading more than 64 MB.
  const auto head = [this] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(64) : QByteArray();
  };
  const QByteArray before = head();
  ui().answerMessageBox(IDOK, QStringLiteral("larger than 64 MB"));
  {
    TRegistryBased values(kRoot);
    EXPECT_EQ(values.readString(QStringLiteral("edtName"), QStringLiteral("default")), QStringLiteral("default"));
    values.writeString(QStringLiteral("edtName"), QStringLiteral("changed"));
    // An explicit flush and the one at the end of the scope must both leave the file alone,
    // although a value has changed. Writing here would replace settings that were never read.
    values.pIniFile->UpdateFile();
    EXPECT_EQ(values.readString(QStringLiteral("edtName"), QString()), QStringLiteral("changed"))
        << "values live on in memory";
  }
  // Reading, flushing and closing together raise a single box.
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_EQ(ui().messageBoxes()[0].caption, QStringLiteral("Error"));
  EXPECT_EQ(
      ui().messageBoxes()[0].text,
      QStringLiteral("The settings file %1 is larger than 64 MB and was not read.\nThe program runs on its default "
                     "settings and leaves the file as it is.")
          .arg(path));
  EXPECT_EQ(QFileInfo(path).size(), kMaxTextFileSize + 1) << "never written over";
  EXPECT_EQ(head(), before);
}

TEST_F(SettingsStore, ReplacesTheFileWholeAndOwnerOnly) {
  // The section old belongs to no holder in this test; it has to come through the replacement
  // unharmed.
  writeFile(path, "[old]\r\nx=1\r\n");
  ::chmod(QFile::encodeName(path).constData(), 0644);
  {
    TRegistryBased holder(kRoot);
    holder.writeString(QStringLiteral("edtA"), QStringLiteral("b"));
  }
  struct stat st{};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  // The file had mode 0644 before, so the new one does not inherit the old permissions: group and
  // others lose their read access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(readFile(path), QByteArray("[old]\r\nx=1\r\n\r\n[\\Software\\Ordelune for Firefox]\r\nedtA=b\r\n\r\n"));
  // A temporary file left behind by the replacement would make this three.
  EXPECT_EQ(QDir(module.folder()).entryList(QDir::Files).size(), 2) << "only the library and the settings file";
}

TEST_F(SettingsStore, AFileWithNoRoomBesideItIsWrittenInPlace) {
  // A name of the longest length a folder takes leaves no room for a
  // temporary name beside it; the same holds for a folder that takes no new
  // file while the settings file in it can be written.
  QTemporaryDir dir;
  // 251 letters and the four characters of ".ini" make 255, the usual limit for one file name on
  // Linux, so no longer name can be made from it.
  const QString target = dir.path() + QLatin1Char('/') + QString(255 - 4, QLatin1Char('s')) + QStringLiteral(".ini");
  ASSERT_TRUE(writeFile(target, "[old]\r\nx=1\r\n"));
  {
    TRegistryOptions store(nullptr, kRoot, target);
    store.writeString(QStringLiteral("edtName"), QStringLiteral("value"));
  }
  EXPECT_TRUE(ui().messageBoxes().empty());
  EXPECT_EQ(readFile(target),
            QByteArray("[old]\r\nx=1\r\n\r\n[\\Software\\Ordelune for Firefox]\r\nedtName=value\r\n\r\n"));
  // The count of one shows that the attempt to write beside the file left nothing over.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(SettingsStore, LineBreaksSurviveAReloadAndSingleLinesStayAsTheyWere) {
  TForm form;
  form.setObjectName(QStringLiteral("frmTest"));
  auto* memo = new TMemo(&form);
  memo->SetName(QStringLiteral("memNotes"));
  auto* edit = new TEdit(&form);
  edit->SetName(QStringLiteral("edtPath"));
  auto* check = new TCheckBox(&form);
  check->SetName(QStringLiteral("chkRunAtStartup"));
  // The text is full of traps: a line that looks like a setting of another control, one that looks
  // like a section header, and an ESC character, which the file format itself uses for escaping.
  const QString notes = QStringLiteral("first\r\nchkRunAtStartup=1\r\n[\\Software\\Ordelune for Firefox\\X]\r\nesc\x1b end\r\n");
  memo->SetText(notes);
  // Here \n and \t are a real backslash and a letter, as in a Windows path. An escape scheme built
  // on backslashes would turn them into a line break and a tab on loading. The value also holds an
  // equals sign.
  edit->SetText(QStringLiteral("C:\\new\\tab \u00e9=\u20ac"));
  {
    // save() only fills the in-memory copy; the end of this scope flushes it, and the bytes can be
    // read from disk afterwards.
    TRegistryOptions options(&form, kRoot);
    options.save();
  }
  const QByteArray bytes = readFile(path);
  EXPECT_TRUE(bytes.contains("\r\nedtPath=C:\\new\\tab \xc3\xa9=\xe2\x82\xac\r\n")) << "byte for byte";
  // CR is stored as ESC r, LF as ESC n and ESC itself as ESC ESC, so the whole memo stays on one
  // line and its false header never begins one.
  EXPECT_TRUE(bytes.contains("\r\nmemNotes=first\x1br\x1bnchkRunAtStartup=1\x1br\x1bn[\\Software\\Ordelune for Firefox\\X]"
                             "\x1br\x1bnesc\x1b\x1b end\x1br\x1bn\r\n"));
  EXPECT_EQ(bytes.count("\r\n"), 5) << "one line each for the section, three values, blank line";

  TForm reloaded;
  reloaded.setObjectName(QStringLiteral("frmTest"));
  auto* memo2 = new TMemo(&reloaded);
  memo2->SetName(QStringLiteral("memNotes"));
  auto* edit2 = new TEdit(&reloaded);
  edit2->SetName(QStringLiteral("edtPath"));
  auto* check2 = new TCheckBox(&reloaded);
  check2->SetName(QStringLiteral("chkRunAtStartup"));
  // The first options object is gone, so this one starts from the file and not from values still
  // in memory.
  TRegistryOptions options(&reloaded, kRoot);
  options.load();
  EXPECT_EQ(memo2->Text(), notes);
  EXPECT_EQ(edit2->Text(), edit->Text());
  EXPECT_FALSE(check2->Checked()) << "a memo line became a setting";
  TStringList sections;
  options.pIniFile->ReadSections(sections);
  // The header-like memo line must not have opened a second section.
  EXPECT_EQ(sections.Count(), 1);
}

TEST_F(SettingsStore, BlanksAndTabsAtTheEndsOfATextSurviveAReload) {
  struct Case {
    const char* name;
    QString text;
    QByteArray stored; // the line in the file
  };
  // Only blanks and tabs at either end are escaped, as ESC s and ESC t; those inside stay as they
  // are. ESC is doubled, which keeps a literal "ESC s" apart from an escaped blank: the text ESC,
  // s, blank is stored as ESC ESC s ESC s.
  const Case cases[] = {
      {"edtTrailing", QStringLiteral("trailing   "), "edtTrailing=trailing\x1bs\x1bs\x1bs"},
      {"edtLeading", QStringLiteral("\t lead"), "edtLeading=\x1bt\x1bslead"},
      {"edtBlanks", QStringLiteral("   "), "edtBlanks=\x1bs\x1bs\x1bs"},
      {"edtInside", QStringLiteral("in  side\tx"), "edtInside=in  side\tx"},
      {"edtEscS", QStringLiteral("\x1bs "), "edtEscS=\x1b\x1bs\x1bs"},
  };
  TForm form;
  form.setObjectName(QStringLiteral("frmTest"));
  for (const Case& c : cases) {
    auto* edit = new TEdit(&form);
    edit->SetName(QString::fromLatin1(c.name));
    edit->SetText(c.text);
  }
  {
    TRegistryOptions options(&form, kRoot);
    options.save();
  }
  const QByteArray bytes = readFile(path);
  // The line breaks on both sides are part of the match, so an unescaped blank left at the end of
  // a line would fail it.
  for (const Case& c : cases)
    EXPECT_TRUE(bytes.contains("\r\n" + c.stored + "\r\n")) << c.name << " in\n" << bytes.toStdString();

  TForm reloaded;
  reloaded.setObjectName(QStringLiteral("frmTest"));
  for (const Case& c : cases) {
    auto* edit = new TEdit(&reloaded);
    edit->SetName(QString::fromLatin1(c.name));
  }
  TRegistryOptions options(&reloaded, kRoot);
  options.load();
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<TEdit*>(TRegistryOptions::findControl(QString::fromLatin1(c.name), &reloaded))->Text(),
              c.text)
        << c.name;
}

// ---------------------------------------------------------------- control encodings

namespace {

// A dialog with one control of each kind, inside a named panel.
struct Dialog {
  Dialog() {
    form.setObjectName(QStringLiteral("frmDialog"));
    // The controls below are children of this panel and not of the form, so finding them requires
    // a walk through a named container.
    panel = new TPanel(&form);
    panel->SetName(QStringLiteral("pnlAll"));
    edtCount = new TEdit(panel);
    edtCount->SetName(QStringLiteral("edtCount"));
    spnCount = new TUpDown(panel);
    spnCount->SetName(QStringLiteral("spnCount"));
    // The range leaves room for the values the tests use, such as -42, -7, 31 and 77.
    spnCount->SetMin(-100);
    spnCount->SetMax(30000);
    // Ties the edit box to the up-down: a position set on one side shows as text in the other, and
    // a number loaded into the edit box moves the position.
    spnCount->SetAssociate(edtCount);
    spnCount->SetPosition(5);
    memText = new TMemo(panel);
    memText->SetName(QStringLiteral("memText"));
    scbStyle = new TComboBox(panel);
    scbStyle->SetName(QStringLiteral("scbStyle"));
    scbStyle->SetItems({QStringLiteral("Red Frame"), QStringLiteral("Default")});
    // This text is not among the items; a combo box with free text is stored by its text and not
    // by an index.
    scbStyle->SetText(QStringLiteral("Set style..."));
    chkFlag = new TCheckBox(panel);
    chkFlag->SetName(QStringLiteral("chkFlag"));
    chkFlag->SetChecked(true);
    radA = new TRadioButton(panel);
    radA->SetName(QStringLiteral("radA"));
    radA->SetChecked(true);
    radB = new TRadioButton(panel);
    radB->SetName(QStringLiteral("radB"));
    cmbMode = new TComboBox(panel);
    cmbMode->SetName(QStringLiteral("cmbMode"));
    // A fixed list is stored by index instead. Index 1 below is "Exit".
    cmbMode->SetStyle(csDropDownList);
    cmbMode->SetItems({QStringLiteral("Ask"), QStringLiteral("Exit"), QStringLiteral("Don't Exit")});
    cmbMode->SetItemIndex(1);
    clrPen = new TColorBox(panel);
    clrPen->SetName(QStringLiteral("clrPen"));
    clrPen->SetSelected(clYellow);
    hotKey = new THotKey(panel);
    hotKey->SetName(QStringLiteral("hotKey"));
    hotKey->SetHotKey(0x2C);
    lvFields = new TListView(panel);
    lvFields->SetName(QStringLiteral("lvFields"));
    // The number of columns matters: on loading it limits how many cells of a row are kept.
    lvFields->AddColumn(QStringLiteral("Name"), 100);
    lvFields->AddColumn(QStringLiteral("Value"), 100);
    plain = new TEdit(panel);
    plain->SetName(QStringLiteral("txtPlain")); // no settings prefix
  }
  // Root of the widget tree. The pointers below are children in it, so they are deleted together
  // with the form and must not be deleted on their own.
  TForm form;
  TPanel* panel;
  TEdit* edtCount;
  TUpDown* spnCount;
  TMemo* memText;
  TComboBox* scbStyle;
  TCheckBox* chkFlag;
  TRadioButton* radA;
  TRadioButton* radB;
  TComboBox* cmbMode;
  TColorBox* clrPen;
  THotKey* hotKey;
  TListView* lvFields;
  TEdit* plain;
};

} // namespace

TEST_F(SettingsStore, EachPrefixIsStoredAndLoadedByItsRule) {
  Dialog d;
  // Also puts -42 into the associated edit box, which is why edtCount is expected to hold the same
  // number.
  d.spnCount->SetPosition(-42);
  d.memText->SetText(QStringLiteral("one line"));
  d.scbStyle->SetText(QStringLiteral("Default"));
  d.chkFlag->SetChecked(false);
  // Checking one radio button clears the other in the same panel, hence the 0 expected for radA.
  d.radB->SetChecked(true);
  d.cmbMode->SetItemIndex(-1);
  d.clrPen->SetSelected(clWindow); // a system colour is negative
  d.hotKey->SetHotKey(ShortCut('D', scCtrl | scAlt));
  TListItem* item = d.lvFields->AddItem();
  item->SetCaption(QStringLiteral("k"));
  item->AddSubItem(QStringLiteral("v"));
  d.plain->SetText(QStringLiteral("never stored"));
  {
    TRegistryOptions options(&d.form, kRoot + QStringLiteral("\\Dialog"));
    options.save();
  }
  struct Expect {
    const char* key;
    const char* value;
  };
  // Worked values: clWindow is 0xFF000005, which as a signed number is -16777211. 49220 is 0xC044,
  // the code 0x44 of D plus 0x4000 for Ctrl and 0x8000 for Alt. The list row k, v is written as
  // the hex codes 006b and 0076.
  const Expect expected[] = {
      {"edtCount", "-42"}, {"spnCount", "-42"},      {"memText", "one line"}, {"scbStyle", "Default"},
      {"chkFlag", "0"},    {"radA", "0"},             {"radB", "1"},           {"cmbMode", "-1"},
      {"clrPen", "-16777211"}, {"hotKey", "49220"}, {"lvFields", "006b,0076"},
  };
  // A separate reader opened on the path, so the values checked are those on disk and not those in
  // the shared copy.
  TMemIniFile onDisk(path);
  const QString section = kRoot + QStringLiteral("\\Dialog");
  for (const auto& e : expected)
    EXPECT_EQ(onDisk.ReadString(section, QString::fromLatin1(e.key), QStringLiteral("<none>")), QString::fromLatin1(e.value))
        << e.key;
  EXPECT_FALSE(onDisk.ValueExists(section, QStringLiteral("txtPlain")));

  // A new dialog starts from other values, among them position 5, a checked chkFlag and radA
  // selected, so a match below must come from loading.
  Dialog fresh;
  TRegistryOptions options(&fresh.form, section);
  options.load();
  EXPECT_EQ(fresh.spnCount->Position(), -42);
  EXPECT_EQ(fresh.edtCount->Text(), QStringLiteral("-42"));
  EXPECT_EQ(fresh.memText->Text(), QStringLiteral("one line"));
  EXPECT_EQ(fresh.scbStyle->Text(), QStringLiteral("Default"));
  EXPECT_FALSE(fresh.chkFlag->Checked());
  EXPECT_FALSE(fresh.radA->Checked());
  EXPECT_TRUE(fresh.radB->Checked());
  EXPECT_EQ(fresh.cmbMode->ItemIndex(), -1);
  EXPECT_EQ(fresh.clrPen->Selected(), clWindow);
  EXPECT_EQ(fresh.hotKey->HotKey(), ShortCut('D', scCtrl | scAlt));
  ASSERT_EQ(fresh.lvFields->ItemCount(), 1);
  EXPECT_EQ(fresh.lvFields->Item(0)->SubItems(), QStringList{QStringLiteral("v")});
  EXPECT_EQ(fresh.plain->Text(), QString());
}

TEST_F(SettingsStore, LoadWorksFromTheStoredKeysAndReadsNumbersLeniently) {
  writeFile(path, "[\\Software\\Ordelune for Firefox\\Dialog]\r\n"
                  "chkFlag=yes\r\n"        // no number: unchecked
                  "cmbMode=-1\r\n"         // no item
                  "chkNoSuchControl=1\r\n" // ignored
                  "firstRun=1\r\n"         // no prefix: ignored
                  "spnCount=$1F\r\n"       // hexadecimal
                  "hotKey=0x4044\r\n"
                  "scbStyle=Gone style\r\n"
                  "SPNcount=7\r\n"         // the prefix is case-sensitive
                  "edtcount=77\r\n");      // controls are found in any case
  {
    Dialog d;
    // Confirms the starting state; without it the unchecked box after load() would prove little.
    EXPECT_TRUE(d.chkFlag->Checked());
    TRegistryOptions options(&d.form, kRoot + QStringLiteral("\\Dialog"));
    options.load();
    EXPECT_FALSE(d.chkFlag->Checked());
    EXPECT_EQ(d.cmbMode->ItemIndex(), -1);
    // Keys are applied in file order: spnCount=$1F first sets 31, then the later edtcount line
    // puts 77 into the edit box, which carries the up-down along.
    EXPECT_EQ(d.spnCount->Position(), 77) << "the edit box was loaded after the up-down";
    EXPECT_EQ(d.edtCount->Text(), QStringLiteral("77"));
    EXPECT_EQ(d.hotKey->HotKey(), 0x4044);
    // A style name that the items lack is kept as plain text and not dropped.
    EXPECT_EQ(d.scbStyle->Text(), QStringLiteral("Gone style"));
    EXPECT_TRUE(d.radA->Checked()) << "a control without a stored value keeps its state";
  }
  // The shared copy is gone with its last holder: the next one reads the file.

  writeFile(path, "[\\Software\\Ordelune for Firefox\\X]\r\nspnCount=$1F\r\ncmbMode=9\r\nclrPen=12345678\r\n");
  // This file has no edit box line, so the hexadecimal value is no longer overridden: $1F gives
  // 31.
  Dialog e;
  TRegistryOptions again(&e.form, kRoot + QStringLiteral("\\X"));
  again.load();
  EXPECT_EQ(e.spnCount->Position(), 31);
  EXPECT_EQ(e.cmbMode->ItemIndex(), -1) << "an index past the items selects nothing";
  EXPECT_EQ(e.clrPen->Selected(), 12345678) << "a colour the list lacks is added";
}

TEST_F(SettingsStore, ControlsInNotSavedHaveTheirKeysRemoved) {
  Dialog d;
  d.edtCount->SetText(QStringLiteral("9"));
  d.chkFlag->SetChecked(false);
  {
    TRegistryOptions options(&d.form, kRoot);
    // The first save puts the key there, so that the second one has something to remove.
    options.save();
    EXPECT_TRUE(options.pIniFile->ValueExists(kRoot, QStringLiteral("chkFlag")));
    // Excluding a control does more than skip it: the next save deletes its stored key. Otherwise
    // an old value would still be loaded later.
    options.vNotSaved.push_back(d.chkFlag);
    options.save();
    EXPECT_FALSE(options.pIniFile->ValueExists(kRoot, QStringLiteral("chkFlag")));
  }
  EXPECT_FALSE(fileText(path).contains(QStringLiteral("chkFlag")));
  Dialog fresh;
  TRegistryOptions options(&fresh.form, kRoot);
  options.load();
  EXPECT_TRUE(fresh.chkFlag->Checked()) << "design-time state";
}

TEST_F(SettingsStore, TheWalkStopsAtUnnamedContainersAndChildWindows) {
  TForm form;
  form.setObjectName(QStringLiteral("frm"));
  auto* named = new TPanel(&form);
  named->SetName(QStringLiteral("pnlNamed"));
  auto* a = new TCheckBox(named);
  a->SetName(QStringLiteral("chkA"));
  // Left without a name on purpose: the walk does not enter it, so chkHidden stays out although it
  // has a name and a settings prefix.
  auto* unnamed = new TPanel(&form);
  auto* hidden = new TCheckBox(unnamed);
  hidden->SetName(QStringLiteral("chkHidden"));
  auto* b = new TEdit(&form);
  b->SetName(QStringLiteral("edtB"));
  // A form inside the form is a window of its own, and its controls are not taken as part of the
  // outer one.
  auto* other = new TForm(&form);
  other->setObjectName(QStringLiteral("frmOther"));
  auto* c = new TCheckBox(other);
  c->SetName(QStringLiteral("chkOtherWindow"));

  TRegistryOptions options(&form, kRoot);
  // The order is that of the walk, children in creation order: the panel's check box comes before
  // the edit box made after it.
  EXPECT_EQ(options.controls(), (std::vector<QWidget*>{a, b}));
  EXPECT_EQ(TRegistryOptions::findControl(QStringLiteral("chkA"), &form), a);
  EXPECT_EQ(TRegistryOptions::findControl(QStringLiteral("chkHidden"), &form), nullptr);
  // Differs from load(), which matched the key edtcount to edtCount in the test above.
  EXPECT_EQ(TRegistryOptions::findControl(QStringLiteral("CHKA"), &form), nullptr) << "names compare exactly";
  EXPECT_EQ(TRegistryOptions::findControl(QStringLiteral("chkOtherWindow"), &form), nullptr);
  EXPECT_EQ(TRegistryOptions::findControl(QStringLiteral("chkA"), nullptr), nullptr);
  // Starting at the unnamed panel itself does not help, since the rule about names holds for the
  // starting container too.
  EXPECT_EQ(TRegistryOptions::findControl(QStringLiteral("chkHidden"), unnamed), nullptr);
  TRegistryOptions noForm(nullptr, kRoot);
  EXPECT_TRUE(noForm.controls().empty());
  noForm.load(); // nothing to load into
}

namespace {
// Q_OBJECT gives the subclass its own run-time class name. Without it the meta-object would still
// report TCheckBox and an exact-class comparison could not tell the two apart.
class TMyCheckBox : public TCheckBox {
  Q_OBJECT
public:
  using TCheckBox::TCheckBox;
};
// Because these Q_OBJECT classes live in a .cpp file, the generated .moc file has to be included
// at the end of it, or their meta-object code is missing when linking.
class TMyEdit : public TEdit {
  Q_OBJECT
public:
  using TEdit::TEdit;
};
} // namespace

TEST(ControlValues, DecidedByTheExactClassForValuesAndByKindForText) {
  Dialog d;
  d.spnCount->SetPosition(-7);
  d.memText->SetText(QStringLiteral("a\r\nb"));
  // No number, so the up-down keeps its position of -7 although the two are associated.
  d.edtCount->SetText(QStringLiteral("typed"));
  d.scbStyle->SetText(QStringLiteral("Red Frame"));
  d.hotKey->SetHotKey(0xC02C);
  // These two live on the stack with the form as parent. They must be declared after d so that
  // they are destroyed first and detach themselves; otherwise the form would try to delete them.
  TMyCheckBox derived(&d.form);
  derived.SetChecked(true);
  TMyEdit derivedEdit(&d.form);
  derivedEdit.SetText(QStringLiteral("derived"));
  struct Case {
    QWidget* control;
    int value;
    QString text;
  };
  // The derived check box is checked and still gives 0, because values require the exact class,
  // while the derived edit box gives its text, because text goes by kind. cmbMode has both an
  // index and a text; scbStyle gives -1 even though its text equals its first item.
  const Case cases[] = {
      {d.spnCount, -7, QString()},
      {d.chkFlag, 1, QString()},
      {d.radA, 1, QString()},
      {d.radB, 0, QString()},
      {d.cmbMode, 1, QStringLiteral("Exit")},
      {d.clrPen, clYellow, QString()}, // a colour box is no TComboBox
      {d.hotKey, 0xC02C, QString()},
      {d.memText, 0, QStringLiteral("a\r\nb")},
      {d.edtCount, 0, QStringLiteral("typed")},
      {d.scbStyle, -1, QStringLiteral("Red Frame")},
      {d.panel, 0, QString()},
      {&derived, 0, QString()},
      {&derivedEdit, 0, QStringLiteral("derived")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TRegistryOptions::getControlValue(c.control), c.value) << c.control->objectName().toStdString();
    EXPECT_EQ(TRegistryOptions::getControlText(c.control), c.text) << c.control->objectName().toStdString();
  }
  // A missing control is an assertion: the silent "skip".
  try {
    TRegistryOptions::getControlValue(nullptr);
    ADD_FAILURE() << "no assertion";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, QStringLiteral("skip"));
  }
  EXPECT_THROW(TRegistryOptions::getControlText(nullptr), Exception);
}

TEST(ListViewText, HexCellsWithAnyCharacterAndColumnLimit) {
  TListView view;
  view.AddColumn(QStringLiteral("Name"), 80);
  view.AddColumn(QStringLiteral("Value"), 80);
  EXPECT_EQ(listViewToText(&view), QString());
  TListItem* a = view.AddItem();
  // Each character becomes four hex digits: A is 0041 and the euro sign 20ac, joined as 004120ac.
  a->SetCaption(QStringLiteral("A\u20ac"));
  // One cell more than the view has columns. Writing includes it as 00650078007400720061; reading
  // into two columns drops it.
  a->SetSubItems({QStringLiteral("\u4e2d"), QStringLiteral("extra")});
  TListItem* b = view.AddItem();
  b->SetCaption(QString());
  // The text consists of the two separators themselves. As hex codes 003b and 002c they cannot be
  // taken for the end of a row or cell.
  b->AddSubItem(QStringLiteral(";,"));
  const QString text = listViewToText(&view);
  // Commas part the cells and semicolons the rows. The empty caption of the second row leaves
  // nothing between its semicolon and comma.
  EXPECT_EQ(text, QStringLiteral("004120ac,4e2d,00650078007400720061;,003b002c"));

  TListView back;
  back.AddColumn(QStringLiteral("Name"), 80);
  back.AddColumn(QStringLiteral("Value"), 80);
  // The two semicolons added at the end stand for empty rows, which are skipped: the count stays
  // 2.
  listViewFromText(&back, text + QStringLiteral(";;"));
  ASSERT_EQ(back.ItemCount(), 2);
  EXPECT_EQ(back.Item(0)->Caption(), QStringLiteral("A\u20ac"));
  EXPECT_EQ(back.Item(0)->SubItems(), QStringList{QStringLiteral("\u4e2d")}) << "cells past the columns are dropped";
  EXPECT_EQ(back.Item(1)->Caption(), QString());
  EXPECT_EQ(back.Item(1)->SubItems(), QStringList{QStringLiteral(";,")});
  EXPECT_EQ(back.ItemIndex(), 0);

  // Cut into groups of four this is "41zz" and a short "4", giving the codes 0 and 4. The two rows
  // from before are replaced, not added to.
  listViewFromText(&back, QStringLiteral("41zz4"));
  ASSERT_EQ(back.ItemCount(), 1);
  EXPECT_EQ(back.Item(0)->Caption(), QString(QChar(0)) + QChar(4)) << "a group that is no number gives code 0";
}

TEST(ListViewText, EachGroupIsReadAsHexDigitsOnly) {
  struct Case {
    const char* stored;
    QString caption;
  };
  // QString(QChar(0)) is a string of one character and not an empty one: a bad group still takes
  // its place, so the characters after it do not shift. A sign, blank or prefix that a lenient
  // number parser might accept makes the group bad.
  const Case cases[] = {
      {"00410042", QStringLiteral("AB")},
      {"00e900C9", QStringLiteral("\u00e9\u00c9")}, // either letter case
      {"41", QStringLiteral("A")},                  // a short last group
      {"0041004", QString(QChar(0x41)) + QChar(4)},
      {"+041", QString(QChar(0))}, // no sign
      {"-001", QString(QChar(0))},
      {" 041", QString(QChar(0))}, // no blank
      {"0x41", QString(QChar(0))}, // no second prefix
      {"$041", QString(QChar(0))},
      {"004g0041", QString(QChar(0)) + QChar(0x41)},   // one bad group spoils only itself
      {"\u0661\u0662\u0663\u0664", QString(QChar(0))}, // digits of another script
  };
  for (const Case& c : cases) {
    // No columns are added, and the caption is filled all the same.
    TListView view;
    listViewFromText(&view, QString::fromUtf8(c.stored));
    ASSERT_EQ(view.ItemCount(), 1) << c.stored;
    EXPECT_EQ(view.Item(0)->Caption(), c.caption) << c.stored;
  }
}

// ---------------------------------------------------------------- window placement

TEST_F(SettingsStore, WindowPlacementRoundTripsMaximisedAndNot) {
  const QString key = kRoot + QStringLiteral("\\Wndws");
  {
    TForm form;
    form.SetBounds(40, 50, 300, 200);
    // The temporary holder dies at the end of this statement. Being the last one on the file it
    // flushes, which is why the next reader finds the values on disk.
    TWindowExtentsHolder(&form, key).save();
  }
  TMemIniFile onDisk(path);
  // The placement lies in a subsection named after the form's class, here TForm.
  EXPECT_EQ(onDisk.ReadInteger(key + QStringLiteral("\\TForm"), QStringLiteral("Width"), 0), 300);
  {
    TForm form;
    // Differs from the saved bounds, so a restore that did nothing would be noticed.
    form.SetBounds(0, 0, 640, 480);
    EXPECT_TRUE(restoreFormPlacement(&form, key));
    EXPECT_EQ(form.BoundsRect(), Bounds(40, 50, 300, 200));
    EXPECT_EQ(form.WindowState(), wsNormal);
    EXPECT_EQ(form.Position(), poDesigned);
  }
  {
    TRegistryBased placement(key + QStringLiteral("\\TForm"));
    placement.writeInteger(QStringLiteral("isMaximized"), 1);
    placement.writeInteger(QStringLiteral("Left"), 10);
    placement.writeInteger(QStringLiteral("Top"), 20);
    // Larger than the form's own size, to show that the stored size is not applied when the window
    // comes back maximised.
    placement.writeInteger(QStringLiteral("Width"), 1280);
    placement.writeInteger(QStringLiteral("Height"), 1000);
  }
  {
    TForm form;
    form.SetBounds(0, 0, 640, 480);
    EXPECT_TRUE(restoreFormPlacement(&form, key));
    EXPECT_EQ(form.WindowState(), wsMaximized);
    // The stored corner is still applied, unlike the size.
    EXPECT_EQ(form.Left(), 10);
    EXPECT_EQ(form.Top(), 20);
    EXPECT_EQ(form.ClientWidth(), 640) << "the design-time size stays";
    EXPECT_EQ(form.ClientHeight(), 480);
    TWindowExtentsHolder holder(&form, key);
    holder.save();
    EXPECT_EQ(holder.readInteger(QStringLiteral("isMaximized"), 0), 1);
  }
  {
    TRegistryBased placement(key + QStringLiteral("\\TForm"));
    placement.writeInteger(QStringLiteral("isMaximized"), 0);
    // Only Left is changed, so one coordinate with this value is enough to make the whole
    // placement count as missing.
    placement.writeInteger(QStringLiteral("Left"), -10000);
  }
  TForm form;
  form.SetBounds(5, 6, 640, 480);
  EXPECT_FALSE(restoreFormPlacement(&form, key)) << "-10000 counts as not stored";
  EXPECT_EQ(form.Position(), poScreenCenter);
  // The form keeps its own bounds and is centred through its Position property instead.
  EXPECT_EQ(form.Left(), 5);

  // A section that was never written ends the same way as the -10000 mark: false and a centred
  // form.
  TForm unstored;
  EXPECT_FALSE(restoreFormPlacement(&unstored, kRoot + QStringLiteral("\\Nothing")));
  EXPECT_EQ(unstored.Position(), poScreenCenter);
}

TEST_F(SettingsStore, AStoredPlacementIsBoundToTheVirtualDesktop) {
  FakeWindowSystem desktop; // 1280 x 1024
  const QString key = kRoot + QStringLiteral("\\Wndws");
  struct Case {
    const char* what;
    int left, top, width, height;
    TRect expected;
  };
  // A window is pushed back until it fits: the largest left is 1280 - 300 = 980 and the largest
  // top 1024 - 200 = 824. One too large is first cut to the desktop size, which leaves 0, 0 as its
  // only place. With 2147483647, adding the width to the left edge in int would overflow.
  const Case cases[] = {
      {"on the desktop", 40, 50, 300, 200, Bounds(40, 50, 300, 200)},
      {"far right and below", 2147483647, 2147483647, 300, 200, Bounds(980, 824, 300, 200)},
      {"far left and above", -2147483647, -5000, 300, 200, Bounds(0, 0, 300, 200)},
      {"wider and higher than the desktop", 10, 10, 2147483647, 99999, Bounds(0, 0, 1280, 1024)},
      {"partly off the right edge", 1200, 100, 300, 200, Bounds(980, 100, 300, 200)},
  };
  for (const Case& c : cases) {
    {
      TRegistryBased placement(key + QStringLiteral("\\TForm"));
      // A maximised placement would leave the stored size out, so the flag is cleared for each
      // row.
      placement.writeInteger(QStringLiteral("isMaximized"), 0);
      placement.writeInteger(QStringLiteral("Left"), c.left);
      placement.writeInteger(QStringLiteral("Top"), c.top);
      placement.writeInteger(QStringLiteral("Width"), c.width);
      placement.writeInteger(QStringLiteral("Height"), c.height);
    }
    TForm form;
    // The size differs from each expected rectangle, so the bounds compared below must come from
    // the stored values.
    form.SetBounds(0, 0, 640, 480);
    EXPECT_TRUE(restoreFormPlacement(&form, key)) << c.what;
    EXPECT_EQ(form.BoundsRect(), c.expected) << c.what;
  }
}

#include "FormOptionsTest.moc"
