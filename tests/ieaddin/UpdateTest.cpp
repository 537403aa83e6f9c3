// The helper's timed and asked-for update checks, the update run with the
// package's installer, and the welcome page after an installation or an
// update.
#include "ieaddin/uHelperWindow.h"
#include "tests/ieaddin/AddinFixture.h"
#include "tests/support/FakeMessageClock.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFileInfo>

using namespace ol::test;

namespace {

// Runs the helper's timers on a fake clock, so minutes and days pass by advance() and each tick
// comes at a known time. The fake core takes its answers from environment variables: whether there
// is an update, and which package folder and version were downloaded. A package holds a shell
// script as its installer, which records how it was called. The tests then compare the journal,
// that record and the registry values that carry state from one browser to the next.
const QDateTime kStart = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
// Timer spans are in milliseconds, while "lastUpdateCheck" is stored in seconds; secondsAt() gives
// the latter.
constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kHour = 60 * kMinute;

qint64 secondsAt(const QDateTime& t) { return t.toSecsSinceEpoch(); }

class Update : public AddinFixture {
protected:
  void SetUp() override {
    AddinFixture::SetUp();
    // The clock is in place before a browser is opened, so the helper's timers are set on it from
    // the start.
    clock = std::make_unique<FakeMessageClock>(kStart);
    ASSERT_FALSE(install().isEmpty());
    // No welcome page in the way.
    setAddinDword(QStringLiteral("\\IE"), QStringLiteral("firstRun"), 0);
    // Both values are needed: either one could bring up a page, as the last test shows.
    setAddinDword(QStringLiteral("\\IE"), QStringLiteral("isUpdated"), 0);
  }
  void TearDown() override {
    AddinFixture::TearDown();
    // The clock goes last, since windows closed by the base fixture may still have timers on it.
    clock.reset();
  }
  // A package folder whose installer records its arguments and folder and
  // exits with `exitCode`.
  QString makePackage(const QString& name, int exitCode) {
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    // The script writes one line each for its working folder and its arguments. All packages write
    // to the same file and replace what was there, so installerRun() gives the latest run.
    writeFile(folder + QStringLiteral("/vornikap-install.exe"),
              QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > '%1'\nexit %2\n")
                  .arg(dir.filePath(QStringLiteral("installer-run")))
                  .arg(exitCode)
                  .toUtf8(),
              true);
    return folder;
  }
  QStringList installerRun() const {
    return QString::fromUtf8(readFile(dir.filePath(QStringLiteral("installer-run"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  static QString ie(const QString& name) { return addinValue(QStringLiteral("\\IE"), name); }

  std::unique_ptr<FakeMessageClock> clock;
};

} // namespace

TEST_F(Update, TheFirstTimedCheckComesAfterAMinuteAndTheNextOnlyAfterMoreThanADay) {
  auto a = openBrowser(QStringLiteral("A"));
  const HWND helper = helperWindow();
  // One second short of the minute, to show that the check is not early.
  clock->advance(kMinute - 1000);
  EXPECT_TRUE(journal({"cmd"}).isEmpty());

  clock->advance(1000);
  EXPECT_EQ(journal({"A updating", "cmd"}),
            (QStringList{"A updating 1", "cmd isUpdateAvailable 2.5 silent", "A updating 0"}));
  // The check ran at 12:01:00, one minute after the start, and that is the time stored.
  const qint64 firstCheck = secondsAt(kStart) + 60;
  EXPECT_EQ(ie(QStringLiteral("lastUpdateCheck")), QString::number(firstCheck));
  // The one-minute delay is for the first check only; afterwards the timer has its regular
  // interval.
  EXPECT_EQ(clock->interval(helper, kUpdateTimer), kUpdateCheckMs);

  // Hourly ticks; a day after the check is not yet more than a day.
  clearJournal();
  // The last of these ticks comes exactly 24 hours after the check. The rule asks for more than
  // that, so only the tick one hour later checks again.
  clock->advance(24 * kHour);
  EXPECT_TRUE(journal({"cmd"}).isEmpty());
  clock->advance(kHour);
  EXPECT_EQ(journal({"cmd"}), QStringList{"cmd isUpdateAvailable 2.5 silent"});
  EXPECT_EQ(ie(QStringLiteral("lastUpdateCheck")), QString::number(firstCheck + 25 * 3600));

  // A clock set back by more than a day counts as well.
  clearJournal();
  // The last check was on 2 March at 13:01. The clock goes back to 28 February 13:01 and the next
  // tick is at 14:01, 47 hours before that check, so the distance counts in either direction.
  clock->setNow(clock->now().addDays(-2));
  clock->advance(kHour);
  EXPECT_EQ(journal({"cmd"}), QStringList{"cmd isUpdateAvailable 2.5 silent"});
}

TEST_F(Update, NoTimerRunsWhileTheBandIsBeingActivatedOrWhenChecksAreOff) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool runs;
  };
  // "chkPerformUpdateCheck" is read as text: the string "0" turns the checks off, but a DWORD 0
  // does not count and the default, on, applies.
  const Case cases[] = {
      {"defaults", [] {}, true},
      {"activation", [] { setAddinDword(QStringLiteral("\\IE"), QStringLiteral("registerInProgress"), 1); }, false},
      {"checks off", [] { setAddinString(QStringLiteral("\\IE"), QStringLiteral("chkPerformUpdateCheck"), "0"); },
       false},
      {"a number is no text", [] { setAddinDword(QStringLiteral("\\IE"), QStringLiteral("chkPerformUpdateCheck"), 0); },
       true},
  };
  int round = 0;
  for (const Case& c : cases) {
    // A helper without a core outlives its bands: each case needs a fresh
    // add-in, whose first band makes a new helper.
    releaseAddin();
    // Each round installs into a folder of its own, "addin1" to "addin4".
    ASSERT_FALSE(install(QStringLiteral("addin%1").arg(++round)).isEmpty());
    // Puts both settings into the state that lets the timer run; prepare then changes at most one,
    // so a stopped timer has a single cause.
    setAddinDword(QStringLiteral("\\IE"), QStringLiteral("registerInProgress"), 0);
    setAddinString(QStringLiteral("\\IE"), QStringLiteral("chkPerformUpdateCheck"), QStringLiteral("1"));
    c.prepare();
    auto a = openBrowser(QStringLiteral("A"));
    EXPECT_EQ(clock->running(helperWindow(), kUpdateTimer), c.runs) << c.name;
    // The browser is closed and its messages are handled before the next round releases the
    // add-in.
    a.reset();
    pump();
  }
}

TEST_F(Update, TheCaptureOptionsRestartOrStopTheTimer) {
  auto a = openBrowser(QStringLiteral("A"));
  const HWND helper = helperWindow();
  // Writing the setting alone does nothing to a running timer; the request that follows makes the
  // helper act on it.
  setAddinString(QStringLiteral("\\IE"), QStringLiteral("chkPerformUpdateCheck"), QStringLiteral("0"));
  request(*a, WM_HELPER_CAPTURE_OPTIONS);
  EXPECT_FALSE(clock->running(helper, kUpdateTimer));
  setAddinString(QStringLiteral("\\IE"), QStringLiteral("chkPerformUpdateCheck"), QStringLiteral("1"));
  request(*a, WM_HELPER_CAPTURE_OPTIONS);
  // A restarted timer gets the regular interval and not the one-minute delay of a new helper.
  EXPECT_EQ(clock->interval(helper, kUpdateTimer), kUpdateCheckMs);
}

TEST_F(Update, AManualCheckThatFindsNothingGreysTheBandsAndLeavesTheLastCheckAlone) {
  auto a = openBrowser(QStringLiteral("A"));
  request(*a, WM_HELPER_CHECK_UPDATE);
  // A manual check asks the core with "ask" where a timed one says "silent", and the bands are
  // disabled around it instead of being shown as updating.
  EXPECT_EQ(journal({"A ", "cmd"}), (QStringList{"A enable 0", "cmd isUpdateAvailable 2.5 ask", "A enable 1"}));
  // The value is still absent, so a manual check without a result does not put off the next timed
  // one.
  EXPECT_EQ(ie(QStringLiteral("lastUpdateCheck")), QStringLiteral("(none)"));
}

TEST_F(Update, TheInstallerRunsFromThePackageAndOnlyItsSuccessCounts) {
  auto a = openBrowser(QStringLiteral("A"));
  qputenv("OL_FAKE_CORE_UPDATE", "1");
  struct Case {
    int exitCode;
    QString isUpdated;
    QString lastCheck;
  };
  const QString now = QString::number(secondsAt(kStart));
  // The failing installer goes first. After a success the values would already be set, and a
  // failure that wrongly set them would not show.
  const Case cases[] = {{1, QStringLiteral("0"), QStringLiteral("(none)")}, {0, QStringLiteral("1"), now}};
  for (const Case& c : cases) {
    const QString package = makePackage(QStringLiteral("package-%1").arg(c.exitCode), c.exitCode);
    qputenv("OL_FAKE_CORE_DOWNLOAD", QFile::encodeName(package + QStringLiteral("|2.6")));
    request(*a, WM_HELPER_CHECK_UPDATE);
    const QStringList run = installerRun();
    // Four lines: the working folder, "install", the add-in's folder and the new version.
    ASSERT_EQ(run.size(), 4) << run.join(QLatin1Char('|')).toStdString();
    // The shell may report its folder through a symbolic link, so both paths are resolved before
    // they are compared.
    EXPECT_EQ(QFileInfo(run[0]).canonicalFilePath(), QFileInfo(package).canonicalFilePath());
    EXPECT_EQ(run.mid(1),
              (QStringList{QStringLiteral("install"), dir.filePath(QStringLiteral("addin")), QStringLiteral("2.6")}));
    EXPECT_EQ(ie(QStringLiteral("isUpdated")), c.isUpdated) << c.exitCode;
    // The fake clock was never advanced, so a successful update is stored with the start time.
    EXPECT_EQ(ie(QStringLiteral("lastUpdateCheck")), c.lastCheck) << c.exitCode;
  }
}

TEST_F(Update, TheInstallerIsNeverLookedUpByName) {
  auto a = openBrowser(QStringLiteral("A"));
  qputenv("OL_FAKE_CORE_UPDATE", "1");
  // One of that name on the search path, which must not run.
  const QString decoyFolder = dir.filePath(QStringLiteral("bin"));
  QDir().mkpath(decoyFolder);
  writeFile(
      decoyFolder + QStringLiteral("/vornikap-install.exe"),
      QStringLiteral("#!/bin/sh\necho decoy > '%1'\n").arg(dir.filePath(QStringLiteral("installer-run"))).toUtf8(),
      true);
  const QByteArray path = qgetenv("PATH");
  // The decoy's folder comes first, so a search by name would find it before anything else.
  qputenv("PATH", QFile::encodeName(decoyFolder) + ':' + path);

  const QString package = makePackage(QStringLiteral("package"), 0);
  qputenv("OL_FAKE_CORE_DOWNLOAD", QFile::encodeName(package + QStringLiteral("|2.6")));
  request(*a, WM_HELPER_CHECK_UPDATE);
  // The decoy writes the single line "decoy", so a second line saying "install" can only come from
  // the package.
  EXPECT_EQ(installerRun().value(1), QStringLiteral("install"));

  // A package folder that is not a full path runs nothing.
  QFile::remove(dir.filePath(QStringLiteral("installer-run")));
  // The run above succeeded and set this to 1; it must be 0 again for the check below to mean
  // anything.
  setAddinDword(QStringLiteral("\\IE"), QStringLiteral("isUpdated"), 0);
  // From this folder the relative name "package" does lead to the real package, so if nothing
  // runs, it is because the path is not a full one.
  QDir::setCurrent(dir.path());
  qputenv("OL_FAKE_CORE_DOWNLOAD", "package|2.6");
  request(*a, WM_HELPER_CHECK_UPDATE);
  EXPECT_TRUE(installerRun().isEmpty());
  EXPECT_EQ(ie(QStringLiteral("isUpdated")), QStringLiteral("0"));
  // The environment belongs to the whole process, so later tests would inherit the changed search
  // path.
  qputenv("PATH", path);
}

TEST_F(Update, TheWelcomePageOpensOnceAfterAnInstallationOrAnUpdate) {
  struct Case {
    const char* name;
    int registerInProgress, firstRun, isUpdated; // -1: absent
    QString page;
    QString firstRunAfter, isUpdatedAfter;
  };
  const QString installed = QStringLiteral("https://www.ordelune.net/vornikap/installed.php?browser=IE&ver=2.5");
  const QString updated = QStringLiteral("https://www.ordelune.net/vornikap/updated.php?browser=IE&ver=2.5");
  // With all values absent both pages would be due, but only the installed page opens and both
  // flags are cleared. During activation no page opens and the flags stay at 1, so the page is
  // still due later.
  const Case cases[] = {
      {"fresh user: installed wins", -1, -1, -1, installed, "0", "0"},
      {"updated", 0, 0, 1, updated, "0", "0"},
      {"nothing new", 0, 0, 0, QString(), "0", "0"},
      {"during activation", 1, 1, 1, QString(), "1", "1"},
  };
  for (const Case& c : cases) {
    // Also removes the zeros written by SetUp, which the case with absent values needs; the class
    // is then registered again.
    QDir(ol::win::registryFolder()).removeRecursively();
    ASSERT_EQ(entry<HRESULT (*)()>("DllRegisterServer")(), S_OK);
    auto set = [](const char* name, int value) {
      if (value >= 0) setAddinDword(QStringLiteral("\\IE"), QLatin1String(name), static_cast<DWORD>(value));
    };
    set("registerInProgress", c.registerInProgress);
    set("firstRun", c.firstRun);
    set("isUpdated", c.isUpdated);
    auto a = openBrowser(QStringLiteral("A"));
    // The page is due one second after the window opens, so nothing may show at 999 ms.
    clock->advance(999);
    EXPECT_TRUE(a->navigations().empty()) << c.name;
    clock->advance(1);
    ASSERT_EQ(a->navigations().size(), c.page.isEmpty() ? 0u : 1u) << c.name;
    if (!c.page.isEmpty()) {
      EXPECT_EQ(a->navigations()[0].url, c.page);
      EXPECT_EQ(a->navigations()[0].flags, navOpenInNewTab);
    }
    EXPECT_EQ(ie(QStringLiteral("firstRun")), c.firstRunAfter) << c.name;
    EXPECT_EQ(ie(QStringLiteral("isUpdated")), c.isUpdatedAfter) << c.name;
    // Once: the next window shows nothing.
    auto b = openBrowser(QStringLiteral("B"));
    // The first window is still open here, so the page must stay away from a second window beside
    // it as well.
    clock->advance(1000);
    EXPECT_TRUE(b->navigations().empty()) << c.name;
    a.reset();
    b.reset();
    pump();
  }
}
