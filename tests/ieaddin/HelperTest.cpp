// The process's helper and its link to the core: one helper and one core for
// all bands, the frame of every request, capture delivery, the core's
// callbacks, loading failures, and the helper's end.
#include "ieaddin/uHelperWindow.h"
#include "tests/ieaddin/AddinFixture.h"
#include "tests/support/ScriptedUi.h"

#include <QDir>
#include <cfenv>
#include <functional>

using namespace ol::test;

namespace {

class Helper : public AddinFixture {};

// A window of the test that runs `onMessage` for whatever is posted to it,
// as another part of the browser would.
class Driver {
public:
  // The window class is registered once per process, so a second Driver finds it there and only
  // makes its window.
  Driver() {
    if (!GetClassInfo(nullptr, QStringLiteral("TestDriver"), nullptr)) {
      WNDCLASS wc;
      // A window procedure is a plain function pointer and the lambda can capture nothing, so the
      // action reaches it through the static gOnMessage.
      wc.lpfnWndProc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        if (gOnMessage) gOnMessage();
        return 0;
      };
      wc.lpszClassName = QStringLiteral("TestDriver");
      RegisterClass(&wc);
    }
    hWnd =
        CreateWindowEx(0, QStringLiteral("TestDriver"), QString(), 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  ~Driver() {
    DestroyWindow(hWnd);
    gOnMessage = nullptr;
  }
  // There is one slot for the action: a second post before the first message is dispatched
  // replaces the first action. The action does not run in here but in whichever message loop takes
  // the message, which may be a loop inside the core.
  void post(std::function<void()> action) {
    gOnMessage = std::move(action);
    PostMessage(hWnd, WM_USER, 0, 0);
  }
  HWND hWnd;
  static inline std::function<void()> gOnMessage;
};

// The record and its two strings are on the heap because they change hands: whoever handles
// WM_HELPER_CAPTURE_DONE frees them, and the test must not touch them after the request.
CaptureRecord* newRecord(int action, int kind) {
  return new CaptureRecord{action, kind, SysAllocString(u"http://page/"), SysAllocString(u"Page")};
}

// Used as a filter for the journal. Entries are matched by how they begin, so "init" lets "init
// 48" through, while commands and the bands' own entries are left out.
const QStringList kCoreLife{QStringLiteral("load"), QStringLiteral("init"), QStringLiteral("setHost"),
                            QStringLiteral("shutdown"), QStringLiteral("unload")};

} // namespace

TEST_F(Helper, BandsOfOneProcessShareOneHelperAndOneCoreUntilTheLastGoes) {
  ASSERT_FALSE(install().isEmpty());
  auto a = openBrowser(QStringLiteral("A"));
  auto b = openBrowser(QStringLiteral("B"));
  const HWND helper = helperWindow();
  ASSERT_TRUE(helper);
  // The search goes on behind the window already found, so null here means that the two bands did
  // not make a helper each.
  EXPECT_EQ(FindWindowEx(nullptr, helper, kHelperClass, QString()), nullptr);

  request(*a, WM_HELPER_OPEN_SETTINGS);
  request(*b, WM_HELPER_OPEN_FILE);
  // The requests came from different bands, yet the core was loaded and given its host once.
  EXPECT_EQ(journal(kCoreLife), (QStringList{"load", "init 48", "setHost"}));

  // One band goes: the other keeps the helper and the core.
  a.reset();
  pump();
  EXPECT_EQ(helperWindow(), helper);
  request(*b, WM_HELPER_RESUME_EDITING);
  EXPECT_EQ(journal(kCoreLife), (QStringList{"load", "init 48", "setHost"}));

  // The last band goes: the core is shut down and freed, the helper ends.
  b.reset();
  pump();
  EXPECT_EQ(journal(kCoreLife), (QStringList{"load", "init 48", "setHost", "shutdown", "unload"}));
  EXPECT_EQ(helperWindow(), nullptr);

  // A new band gets a helper of its own, which loads the core again.
  clearJournal();
  auto c = openBrowser(QStringLiteral("C"));
  const HWND second = helperWindow();
  ASSERT_TRUE(second);
  EXPECT_NE(second, helper);
  request(*c, WM_HELPER_OPEN_SETTINGS);
  // The whole journal is compared here, without a filter. It shows that the core is loaded by the
  // first request, not by opening the band, and before the band is greyed.
  EXPECT_EQ(journal(), (QStringList{"load", "init 48", "setHost", "C enable 0", "cmd openSettings", "end openSettings",
                                    "C enable 1"}));
}

TEST_F(Helper, EveryRequestGreysAllBandsWhileTheCoreWorks) {
  ASSERT_FALSE(install().isEmpty());
  auto a = openBrowser(QStringLiteral("A"));
  auto b = openBrowser(QStringLiteral("B"));
  request(*b, WM_HELPER_OPEN_FILE); // loads the core
  struct Case {
    UINT message;
    QString command;
  };
  const Case cases[] = {
      {WM_HELPER_OPEN_FILE, QStringLiteral("openFile")},
      {WM_HELPER_OPEN_CLIPBOARD, QStringLiteral("openFromClipboard")},
      {WM_HELPER_RESUME_EDITING, QStringLiteral("resumeEditing")},
      {WM_HELPER_OPEN_SETTINGS, QStringLiteral("openSettings")},
      {WM_HELPER_CAPTURE_OPTIONS, QStringLiteral("ieCaptureOptions")},
  };
  for (const Case& c : cases) {
    clearJournal();
    request(*a, c.message);
    // Only A asks, but B is greyed as well, and both are enabled again only after the command has
    // ended. With no filter, any further entry would fail the comparison.
    EXPECT_EQ(journal(), (QStringList{"A enable 0", "B enable 0", "cmd " + c.command, "end " + c.command, "A enable 1",
                                      "B enable 1"}))
        << c.command.toStdString();
  }
}

TEST_F(Helper, ACaptureReachesTheCoreWithTheVersionAndEditingFollowsOnlyForEdit) {
  ASSERT_FALSE(install().isEmpty());
  auto a = openBrowser(QStringLiteral("A"));
  struct Case {
    int action;
    int kind;
    QStringList expected;
  };
  // The kind chooses the route: an entire page or a visible area arrives as "deliver", with 0 or 1
  // for the kind and the action as its last number, after the version was set. A browser window
  // goes through captureBrowser, without the version. In both routes action 0 is followed by
  // resumeEditing, after the band is enabled again, and the other actions shown are not.
  const Case cases[] = {
      {0,
       ckEntirePage,
       {"A enable 0", "cmd setAddonVersion 2.5", "deliver 0 http://page/ Page 0", "A enable 1", "cmd resumeEditing"}},
      {3, ckVisible, {"A enable 0", "cmd setAddonVersion 2.5", "deliver 1 http://page/ Page 3", "A enable 1"}},
      {5, ckBrowserWindow, {"A enable 0", "cmd captureBrowser 5:- http://page/ Page", "A enable 1"}},
      {0,
       ckBrowserWindow,
       {"A enable 0", "cmd captureBrowser 0:- http://page/ Page", "A enable 1", "cmd resumeEditing"}},
  };
  for (const Case& c : cases) {
    // Whatever the previous case left in the queue runs before the journal is cleared, so that it
    // cannot appear among this case's entries.
    pump();
    clearJournal();
    // Counted before newRecord allocates the address and the title. An equal count after the
    // request means that both were freed.
    const int strings = ol::com::liveStringCount();
    request(*a, WM_HELPER_CAPTURE_DONE, reinterpret_cast<LPARAM>(newRecord(c.action, c.kind)));
    EXPECT_EQ(journal({"A ", "cmd", "deliver"}), c.expected) << c.action << " " << c.kind;
    // The helper freed the record's strings.
    EXPECT_EQ(ol::com::liveStringCount(), strings);
  }
}

TEST_F(Helper, TheBitmapRequestIsAnsweredAtOnceWithoutGreyingTheBands) {
  ASSERT_FALSE(install().isEmpty());
  auto a = openBrowser(QStringLiteral("A"));
  HDC dc = nullptr;
  BitmapRequest r{&dc, 640, 2000};
  // The request holds pointers to locals of this test, and the answer is written through them. It
  // is therefore sent, not posted: SendMessage returns only when the helper has handled it, and
  // `dc` can be read on the next line.
  SendMessage(helperWindow(), WM_HELPER_GET_BITMAP_DC, reinterpret_cast<WPARAM>(toolbarOf(*a)),
              reinterpret_cast<LPARAM>(&r));
  EXPECT_NE(dc, nullptr);
  EXPECT_EQ(journal({"A ", "cmd"}), QStringList{"cmd getBitmapDC 640 2000"});
}

TEST_F(Helper, TheCoresPagesOpenInTheBandThatAskedLastElseTheNewestBand) {
  ASSERT_FALSE(install().isEmpty());
  // These variables make the fake core call back with an address while it runs the named command.
  // The address differs per command, so each navigation can be traced to the request that caused
  // it.
  qputenv("OL_FAKE_CORE_ON_openSettings", "openURL=http://one/");
  qputenv("OL_FAKE_CORE_ON_ieCaptureOptions", "openURL=http://two/");
  auto a = openBrowser(QStringLiteral("A"));
  auto b = openBrowser(QStringLiteral("B"));
  // Counted before the first navigation, so that the comparison at the end covers the strings of
  // all three pages opened.
  const int strings = ol::com::liveStringCount();

  // B is the newer band, so a page that opens in A shows that the band which asked goes before the
  // newest one.
  request(*a, WM_HELPER_OPEN_SETTINGS);
  ASSERT_EQ(a->navigations().size(), 1u);
  EXPECT_EQ(a->navigations()[0].url, QStringLiteral("http://one/"));
  EXPECT_EQ(a->navigations()[0].flagsType, VT_I4);
  EXPECT_EQ(a->navigations()[0].flags, navOpenInNewTab);
  EXPECT_EQ(a->navigations()[0].target, QStringLiteral("_blank"));
  EXPECT_TRUE(b->navigations().empty());

  // The band that asked last is gone, and the options request does not make
  // its sender the last one: the newest band opens the page.
  a.reset();
  request(*b, WM_HELPER_CAPTURE_OPTIONS);
  ASSERT_EQ(b->navigations().size(), 1u);
  EXPECT_EQ(b->navigations()[0].url, QStringLiteral("http://two/"));
  auto c = openBrowser(QStringLiteral("C"));
  // B asks again, but C is the newest band by now and gets the page. B's count stays at the 1
  // navigation from before.
  request(*b, WM_HELPER_CAPTURE_OPTIONS);
  EXPECT_EQ(b->navigations().size(), 1u);
  ASSERT_EQ(c->navigations().size(), 1u);
  // Each band freed the address it was handed.
  EXPECT_EQ(ol::com::liveStringCount(), strings);
}

TEST_F(Helper, TheResumeEntryFollowsTheCoreInEveryBand) {
  ASSERT_FALSE(install().isEmpty());
  // One command turns the entry on and another turns it off. The first is sent by A and the second
  // by B, and each time both bands must follow.
  qputenv("OL_FAKE_CORE_ON_resumeEditing", "enableResumeMenu=enable");
  qputenv("OL_FAKE_CORE_ON_openFile", "enableResumeMenu=disable");
  auto a = openBrowser(QStringLiteral("A"));
  auto b = openBrowser(QStringLiteral("B"));
  request(*a, WM_HELPER_RESUME_EDITING);
  EXPECT_EQ(journal({"A flags", "B flags"}), (QStringList{"A flags resume=1", "B flags resume=1"}));
  clearJournal();
  request(*b, WM_HELPER_OPEN_FILE);
  EXPECT_EQ(journal({"A flags", "B flags"}), (QStringList{"A flags resume=0", "B flags resume=0"}));
}

TEST_F(Helper, AMissingCoreIsReportedOnceAndNeverLookedForElsewhere) {
  // The test program itself has a core library loaded; only the one beside
  // the add-in may be taken.
  ASSERT_FALSE(install(QStringLiteral("addin"), QStringLiteral("libVkAddin.so"), QString()).isEmpty());
  auto a = openBrowser(QStringLiteral("A"));
  // The answer is queued before the request because the box opens while the request is being
  // handled. A single answer is given for two requests, as the second must not ask again.
  ui().answerMessageBox(IDOK, QStringLiteral("Failed to load Olx.dll."));
  request(*a, WM_HELPER_OPEN_SETTINGS);
  request(*a, WM_HELPER_OPEN_FILE);
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_EQ(ui().messageBoxes()[0].text, QStringLiteral("Failed to load Olx.dll.\nPossibly reinstall should help."));
  // The caption is the full path that was tried. It shows that the helper looked in the add-in's
  // own folder.
  EXPECT_EQ(ui().messageBoxes()[0].caption, dir.filePath(QStringLiteral("addin/libOlx.so")));
  EXPECT_TRUE(journal(kCoreLife).isEmpty());
}

TEST_F(Helper, ACoreThatRefusesTheInterfaceIsReportedAndFreed) {
  ASSERT_FALSE(install().isEmpty());
  qputenv("OL_FAKE_CORE_INIT_FAILS", "1");
  auto a = openBrowser(QStringLiteral("A"));
  ui().answerMessageBox(IDOK, QStringLiteral("Error locating Functions"));
  request(*a, WM_HELPER_OPEN_SETTINGS);
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_EQ(ui().messageBoxes()[0].text, QStringLiteral("Error locating Functions in Olx.dll"));
  EXPECT_EQ(ui().messageBoxes()[0].caption, QStringLiteral("Library not loaded"));
  // The core was loaded and asked for the interface, then freed. There is no setHost and no
  // shutdown, since a core that refused was never set up.
  EXPECT_EQ(journal(kCoreLife), (QStringList{"load", "init 48", "unload"}));
  // After the refusal a further request does not reach the core as a command.
  request(*a, WM_HELPER_OPEN_FILE);
  EXPECT_EQ(journal({"cmd"}), QStringList{});
}

TEST_F(Helper, LoadingTheCoreLeavesTheFloatingPointEnvironmentAsItWas) {
  ASSERT_FALSE(install().isEmpty());
  qputenv("OL_FAKE_CORE_FPU", "1");
  auto a = openBrowser(QStringLiteral("A"));
  // The starting mode is checked first, as the comparison at the end means something only if the
  // mode was the default one before the load.
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  request(*a, WM_HELPER_OPEN_SETTINGS);
  // Proves that the core was really loaded by the request. Without a load the rounding mode would
  // be unchanged anyway. An empty journal gives an empty string here, not an access out of range.
  ASSERT_EQ(journal(kCoreLife).value(0), QStringLiteral("load"));
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST_F(Helper, TheCoreBesideTheAddinIsFoundByTheFileNameAloneWhateverTheFoldersAreCalled) {
  ASSERT_FALSE(install(QStringLiteral("My-Apps/Olx-3.0"), QStringLiteral("libVkAddin.so"), QStringLiteral("libOlx.so"))
                   .isEmpty());
  auto a = openBrowser(QStringLiteral("A"));
  request(*a, WM_HELPER_CAPTURE_DONE, reinterpret_cast<LPARAM>(newRecord(1, ckVisible)));
  // The init entry shows that the core was found. The version is 0.0 because this add-in's file
  // name carries none, and the 3.0 in the folder's name must not be taken for it.
  EXPECT_EQ(journal({"init", "cmd setAddonVersion"}), (QStringList{"init 48", "cmd setAddonVersion 0.0"}));
}

TEST_F(Helper, TheCoreIsShutDownOnlyAfterTheCallDuringWhichTheLastBandWent) {
  ASSERT_FALSE(install().isEmpty());
  // The core runs a loop of its own while it works (as a dialog would), in
  // which the browser closes its window.
  qputenv("OL_FAKE_CORE_ON_openSettings", "pump");
  auto a = openBrowser(QStringLiteral("A"));
  Driver driver;
  // Both messages are in the queue before anything is pumped. The request is taken first, and the
  // loop inside the core then dispatches the driver's message, so the band goes while openSettings
  // is still running.
  ASSERT_TRUE(PostMessage(helperWindow(), WM_HELPER_OPEN_SETTINGS, reinterpret_cast<WPARAM>(toolbarOf(*a)), 0));
  driver.post([&] { a.reset(); });
  pump();
  // "end openSettings" must come before "shutdown": freeing the core any earlier would take away
  // code that is still on the call stack.
  EXPECT_EQ(journal({"cmd", "end", "shutdown", "unload"}),
            (QStringList{"cmd openSettings", "end openSettings", "shutdown", "unload"}));
  EXPECT_EQ(helperWindow(), nullptr);
}

TEST_F(Helper, ABandThatComesBeforeTheHelperEndedKeepsIt) {
  ASSERT_FALSE(install().isEmpty());
  auto a = openBrowser(QStringLiteral("A"));
  request(*a, WM_HELPER_OPEN_SETTINGS);
  const HWND helper = helperWindow();
  // The last band goes and a new one comes before the helper had its turn.
  a.reset();
  // There is deliberately no pump between the two bands. With one, the helper would have ended, as
  // it does when the last band of a process goes.
  auto b = openBrowser(QStringLiteral("B"));
  pump();
  EXPECT_EQ(helperWindow(), helper);
  request(*b, WM_HELPER_OPEN_FILE);
  // A single load and no shutdown: the new band uses the core that the first one had loaded.
  EXPECT_EQ(journal(kCoreLife), (QStringList{"load", "init 48", "setHost"}));
  EXPECT_EQ(journal({"cmd openFile"}), QStringList{"cmd openFile"});
}

TEST_F(Helper, UnloadingTheAddinEndsItsHelperAndShutsTheCoreDown) {
  ASSERT_FALSE(install().isEmpty());
  auto a = openBrowser(QStringLiteral("A"));
  request(*a, WM_HELPER_OPEN_SETTINGS);
  // The browser lets the band go and frees the add-in before the helper had
  // its turn to end.
  a.reset();
  // Nothing is pumped after the band went, so the helper has not yet handled its end. Releasing
  // the add-in has to finish that work itself.
  releaseAddin();
  EXPECT_EQ(journal(kCoreLife), (QStringList{"load", "init 48", "setHost", "shutdown", "unload"}));
  EXPECT_EQ(helperWindow(), nullptr);
  // A message still queued for the helper would be dispatched after its window and its code were
  // gone.
  EXPECT_EQ(ol::win::pendingMessageCount(), 0);
}

TEST_F(Helper, AHelperWithoutCoreStaysForTheNextBandAndGoesWithTheAddin) {
  ASSERT_FALSE(install().isEmpty());
  // No request is made in this test, so the core is never loaded. That is the difference from the
  // tests above, where the helper ends once the last band is gone and the queue is pumped.
  auto a = openBrowser(QStringLiteral("A"));
  const HWND helper = helperWindow();
  a.reset();
  pump();
  EXPECT_EQ(helperWindow(), helper);
  auto b = openBrowser(QStringLiteral("B"));
  EXPECT_EQ(helperWindow(), helper);
  b.reset();
  // Here again nothing is pumped: it is the release of the add-in that takes the helper away.
  releaseAddin();
  EXPECT_EQ(helperWindow(), nullptr);
  EXPECT_TRUE(journal(kCoreLife).isEmpty());
}
