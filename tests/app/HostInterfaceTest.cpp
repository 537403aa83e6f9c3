// The host interface as a browser add-in drives it: the block from
// _initLibrary, setHost, every command of the dispatcher, the bitmap a host
// draws into and its delivery with the resize rules and the shutter sound,
// the capture of a mail message tile by tile, and shutdownCore.
#include "app/uIECaptureOptions.h"
#include "app/uProgram.h"
#include "base/uVornikapOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/com/BrowserAutomation.h"
#include "platform/shell/Process.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"
#include "tests/app/FakeHost.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// Gives each test a loaded core with its block filled and its callback set, but no program object
// yet. pages() reads through _pMainEditor, so a test has to create the program first, by a command
// such as setAddonVersion, by a capture or by ensureProgram.
class HostInterface : public CoreTest {
protected:
  // The order matters: setHost calls through a pointer that init puts into the block. The fatal
  // asserts keep the test body from running, and so from calling through null pointers, when the
  // library did not load or refused the block.
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_TRUE(host.loaded());
    ASSERT_TRUE(host.init());
    host.setHost();
  }
  // The pages the captures made so far (the ones the editor window kept).
  const std::vector<TEditForm*>& pages() { return _pMainEditor->vectEditForms; }
  // Converted to RGB32 so that a comparison with the tests' own images compares colours and not
  // pixel formats. A page without a bitmap gives a null image, whose size matches no expected
  // picture.
  static QImage pictureOf(const TEditForm* page) {
    return page->pImageBmp ? page->pImageBmp->Image().convertToFormat(QImage::Format_RGB32) : QImage();
  }
  static QString urlOf(const TEditForm* page) {
    QString url, title;
    page->getCaptureSource(url, title);
    return url;
  }
  static QString titleOf(const TEditForm* page) {
    QString url, title;
    page->getCaptureSource(url, title);
    return title;
  }
  // Upload forms the capture actions opened.
  static int uploadForms() {
    // Counts over the whole record of scripted calls, so the number grows through a test; a test
    // that loops compares the count before and after a step. The comparison adds 1 for a match and
    // 0 otherwise.
    int n = 0;
    for (const UiCall& c : ui().calls())
      n += c.kind == UiCall::Modal && c.formName == QLatin1String("UploadForm");
    return n;
  }
  FakeHost host;
};

// Stores the capture options as the dialog does when closed with OK.
void storeCaptureOptions(int method, int percent, int width, int height, bool sound = true) {
  // The dialog is filled and its OK button clicked without being shown, so the values take the
  // same way into the settings as a user's choice. The method is the index in the combo box, from
  // 0 for no resizing to 7 for width and height.
  TIECaptureOptions dialog(nullptr);
  dialog.cmbResizeMethod->SetItemIndex(method);
  dialog.spnResizePercents->SetPosition(percent);
  dialog.spnResizeWidth->SetPosition(width);
  dialog.spnResizeHeight->SetPosition(height);
  dialog.chkPlaySound->SetChecked(sound);
  dialog.btnOK->Click();
}

QStringList boxTexts() {
  QStringList out;
  for (const UiCall& c : ui().messageBoxes())
    out << c.text;
  return out;
}

} // namespace

// ---------------------------------------------------------------- _initLibrary and setHost

TEST_F(HostInterface, InitLibraryFillsTheBlockOnlyForVersionThreeAndTheBlockSize) {
  // One version word and five function pointers. With 8-byte pointers that makes 48 bytes, while a
  // 32-bit host would pass 6 * 4 = 24, the size refused below.
  EXPECT_EQ(sizeof(_TCoreInterface), 6 * sizeof(void*));
  EXPECT_EQ(FakeHost::block.nVersion, 3u);
  EXPECT_TRUE(FakeHost::block.pfnSetHost && FakeHost::block.pfnProcessCapture && FakeHost::block.pfnShutdown &&
              FakeHost::block.pfnExecute && FakeHost::block.pfnDeliverCapture);

  struct Case {
    const char* what;
    uintptr_t version;
    uint32_t size;
    bool accepted;
  };
  // A row is accepted when both the version and the size match exactly; a larger block is refused
  // like a smaller one. Each call of init zeroes the block first, so pointers from an accepted row
  // cannot hide a refusal in the next.
  const Case cases[] = {
      {"the host's block", 3, sizeof(_TCoreInterface), true},
      {"an older interface version", 2, sizeof(_TCoreInterface), false},
      {"the 32-bit block size", 3, 24, false},
      {"a block larger than the table", 3, sizeof(_TCoreInterface) + 8, false},
      {"no size at all", 3, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host.init(c.version, c.size), c.accepted);
    if (!c.accepted) {
      // A refused block is left as the host filled it.
      EXPECT_EQ(FakeHost::block.nVersion, c.version);
      EXPECT_EQ(FakeHost::block.pfnExecute, nullptr);
    }
  }
  using InitFunc = bool (*)(_TCoreInterface*, uint32_t);
  // FakeHost::init passes its own block every time, so the null block has to go straight to the
  // entry point linked into the test program.
  EXPECT_FALSE(reinterpret_cast<InitFunc>(&_initLibrary)(nullptr, sizeof(_TCoreInterface)));
}

TEST_F(HostInterface, ARefusedInitLibraryDropsTheCallbackSetEarlier) {
  // processInfo is known while a program object exists, and setAddonVersion creates one. The first
  // link then proves that the callback works before the refused call takes it away.
  ASSERT_TRUE(host.command(QStringLiteral("setAddonVersion"), QStringLiteral("2.5")));
  ASSERT_TRUE(host.command(QStringLiteral("processInfo"), QStringLiteral("!LINKS:https://one.example/")));
  EXPECT_EQ(FakeHost::callsOf(QStringLiteral("openURL")), QStringList{QStringLiteral("https://one.example/")});

  // A host that retries with another interface version loses its callback.
  EXPECT_FALSE(host.init(2));
  // This init is accepted, but no setHost follows it. The command still answers true, yet its link
  // reaches no callback, so the count stays at 1 from the first link.
  ASSERT_TRUE(host.init());
  EXPECT_TRUE(host.command(QStringLiteral("processInfo"), QStringLiteral("!LINKS:https://two.example/")));
  EXPECT_EQ(FakeHost::callsOf(QStringLiteral("openURL")).size(), 1);
}

TEST_F(HostInterface, SetHostDerivesTheHostModeFromTheHostProgramsPath) {
  // The rows fix how the path is read: case does not matter, a match anywhere in the path counts,
  // iexplore is preferred to thunderbird, and a path with neither gives hmFirefox. The mode in
  // turn picks the settings file in the core's folder.
  struct Case {
    const char* path;
    THostMode mode;
    const char* settingsFile;
  };
  const Case cases[] = {
      {"/usr/lib/firefox/firefox", hmFirefox, "vk_fx_settings.ini"},
      {"/opt/Internet Explorer/IExplore", hmIE, "vk_ie_settings.ini"},
      {"/home/u/iexplore/bin/browser", hmIE, "vk_ie_settings.ini"}, // the folder part counts too
      {"/usr/bin/Thunderbird", hmThunderbird, "vk_tb_settings.ini"},
      {"/opt/thunderbird-iexplore/run", hmIE, "vk_ie_settings.ini"}, // IEXPLORE wins
      {"/opt/hostrun.exe", hmFirefox, "vk_fx_settings.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The path has to be in place before setHost, because the mode is derived during that call.
    // The last row leaves hmFirefox behind, which the check after the loop relies on.
    ol::shell::overrideExecutablePath(QString::fromUtf8(c.path));
    host.setHost();
    EXPECT_EQ(getHostMode(), c.mode);
    EXPECT_EQ(getSettingsFileName(), module.folder() + QString::fromLatin1(c.settingsFile));
  }
  // A null cell changes nothing.
  ol::shell::overrideExecutablePath(QStringLiteral("/usr/bin/thunderbird"));
  // With the Thunderbird path now set, a call that looked at the path would switch to
  // hmThunderbird; the mode staying hmFirefox shows that the null cell was turned away before
  // that.
  host.setHostNull();
  EXPECT_EQ(getHostMode(), hmFirefox);
}

// ---------------------------------------------------------------- the command table

TEST_F(HostInterface, ProcessInfoIsOnlyKnownWhileAProgramObjectExists) {
  ASSERT_EQ(_pProgram, nullptr);
  // Answers are scripted ahead of the command, because the box comes up inside the call. The text
  // given here needs to be just a part of the box's text.
  ui().answerMessageBox(IDOK, QStringLiteral("Unknown function: processInfo"));
  EXPECT_FALSE(host.command(QStringLiteral("processInfo"), QStringLiteral("!MESSAGE:hello")));
  EXPECT_EQ(_pProgram, nullptr);

  ASSERT_TRUE(host.command(QStringLiteral("setAddonVersion"), QStringLiteral("3.1")));
  ASSERT_NE(_pProgram, nullptr);
  ui().answerMessageBox(IDOK, QStringLiteral("hello"));
  EXPECT_TRUE(host.command(QStringLiteral("processInfo"), QStringLiteral("!MESSAGE:hello")));

  // Names are compared exactly.
  for (const char* name : {"ProcessInfo", "processinfo", "processInfo ", "", "getBitmapDc"}) {
    SCOPED_TRACE(name);
    // The unknown name is repeated in the box as it was sent, so the empty name leaves nothing
    // after the colon and the name with a trailing space keeps it.
    ui().answerMessageBox(IDOK, QStringLiteral("Unknown function: ") + QString::fromLatin1(name));
    EXPECT_FALSE(host.command(QString::fromLatin1(name), QStringLiteral("x")));
  }
  const auto boxes = ui().messageBoxes();
  // One box for processInfo without a program, one for the server message and five for the
  // misspelt names make 7. Boxes are recorded in the order shown, which the indexes below depend
  // on.
  ASSERT_EQ(boxes.size(), 7u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("Unknown function: processInfo"));
  EXPECT_EQ(boxes[0].flags & MB_TYPEMASK, MB_OK);
  EXPECT_EQ(boxes[1].caption, QStringLiteral("Server Message"));
}

// Runs one command after another on a single program object. The answers differ by command:
// opening a file answers true even when nothing was opened, while the updater's commands answer
// false when their step fails.
TEST_F(HostInterface, CommandsThatNeedTheProgramCreateItAndAnswerAsTheTableSays) {
  // resumeEditing never creates the program object.
  EXPECT_TRUE(host.command(QStringLiteral("resumeEditing")));
  EXPECT_EQ(_pProgram, nullptr);

  ui().onModal(QStringLiteral("TVornikapOptions"), [](QWidget*) { return mrOk; });
  EXPECT_TRUE(host.command(QStringLiteral("openSettings")));
  ASSERT_NE(_pProgram, nullptr);
  // Kept for the comparison at the end: a command that replaced the program object would leave a
  // different pointer in _pProgram.
  TProgram* const program = _pProgram;

  // The Open dialog added nothing, nor did an empty clipboard: no resume
  // menu, no hint.
  ui().answerFileDialog(ol::ui::FileDialogResult{false, {}, 1});
  EXPECT_TRUE(host.command(QStringLiteral("openFile")));
  QApplication::clipboard()->clear();
  ui().answerMessageBox(IDOK, QStringLiteral("works only with bitmaps stored in clipboard"));
  EXPECT_TRUE(host.command(QStringLiteral("openFromClipboard")));
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  // Forgets the clipboard box, so that the updater's boxes further down are counted and indexed
  // from 0.
  ui().reset();

  ui().onModal(QStringLiteral("TIECaptureOptions"), [](QWidget*) { return mrCancel; });
  EXPECT_TRUE(host.command(QStringLiteral("ieCaptureOptions")));

  EXPECT_TRUE(host.command(QStringLiteral("setAddonVersion"), QStringLiteral("4.2")));
  EXPECT_EQ(program->strAddonVersion, QStringLiteral("4.2"));
  EXPECT_EQ(program->strVersion, QStringLiteral("4.2"));

  // The updater's steps report what they did. The update server is one on
  // this machine where nothing listens (the fixture's), and registration
  // cannot start.
  struct NoStart final : ol::shell::ProcessLauncher {
    // Notes which program was asked for and reports that it did not start, with the error for a
    // missing file. No real process runs, and the list shows how many starts were tried.
    ol::shell::ProcessResult start(const ol::shell::ProcessRequest& request) override {
      programs << request.program;
      return {false, -1, ENOENT};
    }
    QStringList programs;
  } launcher;
  ol::shell::installLauncher(&launcher);
  // The command takes the address of a cell that points to the buffer, one level more than a plain
  // string argument. The buffers start zeroed, so a first character of 0 afterwards shows that the
  // failed download wrote no folder.
  char16_t folder[kHostPathChars] = {}, version[kHostPathChars] = {};
  char16_t* folderCell = folder;
  char16_t* versionCell = version;
  ui().answerMessageBox(IDOK, QStringLiteral("Error downloading update info."));
  EXPECT_FALSE(host.command(QStringLiteral("downloadUpdate"), reinterpret_cast<uintptr_t>(&folderCell),
                            reinterpret_cast<uintptr_t>(&versionCell)));
  EXPECT_EQ(folder[0], 0);
  // No answer is scripted for this call. The total of three boxes below is used up by the download
  // and the two installation failures, so the silent check showed none.
  EXPECT_FALSE(host.command(QStringLiteral("isUpdateAvailable"), QStringLiteral("4.2"), QStringLiteral("silent")));
  // These arguments are narrow strings, passed by the address of a cell like the buffers above.
  // The encoded path needs a named variable, since the cells hold bare pointers into it until the
  // command returns.
  const QByteArray destination = QFile::encodeName(module.root() + QStringLiteral("addin"));
  const char* texts[] = {destination.constData(), "4.3", "4.2"};
  const char* cells[] = {texts[0], texts[1], texts[2]};
  ui().answerMessageBox(IDOK, QStringLiteral("failed to register libraries"));
  ui().answerMessageBox(IDOK, QStringLiteral("was not properly installed"));
  EXPECT_FALSE(host.command(QStringLiteral("installUpdate"), reinterpret_cast<uintptr_t>(&cells[0]),
                            reinterpret_cast<uintptr_t>(&cells[1]), reinterpret_cast<uintptr_t>(&cells[2])));
  // The launcher is a local object, so it must be taken out before the test ends. The checks since
  // its installation are EXPECTs, which do not leave the function, so this line is reached even
  // when one of them fails.
  ol::shell::installLauncher(nullptr);
  EXPECT_EQ(launcher.programs.size(), 2); // unregistering the old library, registering the new one
  const auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Error"));
  EXPECT_EQ(boxes[1].caption, QStringLiteral("Error registering libraries"));
  EXPECT_EQ(boxes[2].caption, QStringLiteral("Not installed successfully"));
  EXPECT_EQ(boxes[2].flags & MB_ICONMASK, MB_ICONWARNING);
  EXPECT_TRUE(boxes[2].flags & MB_TOPMOST);

  // The same program object served every command.
  EXPECT_EQ(_pProgram, program);
  EXPECT_TRUE(FakeHost::callsOf(QStringLiteral("enableResumeMenu")).isEmpty());
}

TEST_F(HostInterface, ResumeEditingShowsTheEditorWithItsCurrentPage) {
  ASSERT_TRUE(host.command(QStringLiteral("setAddonVersion"), QStringLiteral("1.0")));
  // Without a current page nothing happens.
  EXPECT_TRUE(host.command(QStringLiteral("resumeEditing")));
  EXPECT_FALSE(_pMainEditor->isVisible());
  EXPECT_TRUE(FakeHost::calls.empty());

  // Adding the page and making it current gives resumeEditing something to show. The single
  // callback expected below also proves that the earlier call, made without a current page, told
  // the host nothing.
  auto* page = new TEditForm(nullptr);
  _pMainEditor->addEditForm(page, QStringLiteral("capture"));
  _pMainEditor->activateEditForm(page, false);
  EXPECT_TRUE(host.command(QStringLiteral("resumeEditing")));
  EXPECT_TRUE(_pMainEditor->isVisible());
  EXPECT_EQ(FakeHost::callsOf(QStringLiteral("enableResumeMenu")), QStringList{QStringLiteral("enable")});
}

TEST_F(HostInterface, AnExceptionInACommandIsShownOnceAndTheCommandAnswersFalse) {
  ASSERT_TRUE(host.command(QStringLiteral("setAddonVersion"), QStringLiteral("1.0")));
  // Sent by hand because FakeHost::getBitmapDC expects success. 200000 x 200000 is 40,000,000,000
  // pixels, beyond a 32-bit count. The exception must not cross into the host: it ends as one box
  // and the answer false, with dc still null.
  HDC dc = nullptr;
  ui().answerMessageBox(IDOK);
  // Far more pixels than a bitmap may have.
  EXPECT_FALSE(host.command(QStringLiteral("getBitmapDC"), reinterpret_cast<uintptr_t>(&dc), 200000, 200000));
  const auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("An exception occured"));
  EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONERROR);
  EXPECT_EQ(dc, nullptr);
  // The core goes on working.
  EXPECT_NE(host.getBitmapDC(4, 4), nullptr);
}

// ---------------------------------------------------------------- bitmaps and their delivery

TEST_F(HostInterface, TwoGetBitmapDCsLeaveTheSecondBitmapWhichTheDeliveryHandsOn) {
  HDC first = host.getBitmapDC(10, 10);
  ASSERT_NE(first, nullptr);
  HDC second = host.getBitmapDC(30, 20);
  ASSERT_NE(second, nullptr);
  // Checked before drawing, since the loops write 30 x 20 pixels. The colours encode the position
  // and fit a byte: x * 8 reaches 232 and y * 12 reaches 228, so a shifted or scaled copy would
  // show.
  ASSERT_EQ(second->surface->size(), QSize(30, 20));
  // The host draws the page into the surface, tile by tile.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x)
      SetPixel(second, x, y, RGB(static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 12), 7));

  // No program object yet: the bitmap stays pending.
  host.deliver(QStringLiteral("https://example.com/page"), QStringLiteral("A page"), 0);
  // The program is created after the first delivery, and still there is no page: the early
  // delivery was not kept for later. The same call repeated below succeeds, so the bitmap itself
  // was.
  ASSERT_TRUE(host.command(QStringLiteral("setAddonVersion"), QStringLiteral("1.0")));
  ASSERT_TRUE(pages().empty());

  host.deliver(QStringLiteral("https://example.com/page"), QStringLiteral("A page"), 0);
  ASSERT_EQ(pages().size(), 1u);
  TEditForm* page = pages()[0];
  EXPECT_EQ(urlOf(page), QStringLiteral("https://example.com/page"));
  EXPECT_EQ(titleOf(page), QStringLiteral("A page"));
  EXPECT_EQ(_pMainEditor->getCurrentEditForm(), page) << "action 0 shows the page";
  EXPECT_TRUE(_pMainEditor->isVisible());
  // Nothing stored: no resizing.
  const QImage picture = pictureOf(page);
  // The size tells the second bitmap from the first, which was 10 x 10. Of the sample points, (13,
  // 7) must come back as red 104, green 84 and blue 7.
  ASSERT_EQ(picture.size(), QSize(30, 20));
  for (const QPoint p : {QPoint(0, 0), QPoint(29, 19), QPoint(13, 7)})
    EXPECT_EQ(picture.pixel(p), qRgb(p.x() * 8, p.y() * 12, 7));

  // The bitmap went on with the capture: a second delivery has nothing.
  host.deliver(QStringLiteral("x"), QStringLiteral("y"), 0);
  EXPECT_EQ(pages().size(), 1u);
}

TEST_F(HostInterface, TheStoredResizeMethodSetsTheTargetSize) {
  ASSERT_TRUE(host.command(QStringLiteral("setAddonVersion"), QStringLiteral("1.0")));
  struct Case {
    const char* what;
    int method, percent, width, height;
    int w, h;
    int tw, th;
  };
  // Target sizes are cut down to whole pixels: 10% of 15 is 1.5 and gives 1, and 50% of 1001 gives
  // 500. A single fixed side keeps the proportions: width 500 from 1000 x 3000 gives height 3000 *
  // 500 / 1000 = 1500, and height 600 gives width 200. Giving both sides drops the proportions. A
  // tw of 0 stands for the bitmap's own size.
  const Case cases[] = {
      {"do not resize", 0, 1, 800, 600, 1000, 3000, 0, 0},
      {"10% of 15 x 15", 1, 1, 800, 600, 15, 15, 1, 1},
      {"25%", 2, 1, 800, 600, 1000, 3000, 250, 750},
      {"50%", 3, 1, 800, 600, 1001, 3001, 500, 1500},
      {"custom 33%", 4, 33, 800, 600, 1000, 3000, 330, 990},
      {"width 500", 5, 1, 500, 600, 1000, 3000, 500, 1500},
      {"height 600", 6, 1, 800, 600, 1000, 3000, 200, 600},
      {"width and height", 7, 1, 640, 480, 1000, 3000, 640, 480},
      {"a bitmap without width is delivered as it is", 5, 1, 500, 600, 0, 3000, 0, 0},
      {"a bitmap without height is delivered as it is", 6, 1, 800, 600, 1000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storeCaptureOptions(c.method, c.percent, c.width, c.height);
    if (c.w == 0 || c.h == 0) {
      // An empty bitmap makes no page; the delivery stays quiet.
      host.getBitmapDC(c.w, c.h);
      continue;
    }
    host.getBitmapDC(c.w, c.h);
    // Removes the page of the row before, so that pages()[0] is this row's capture. The bitmap
    // just asked for is not a page yet and survives the closing.
    _pMainEditor->closeAllEditForms();
    host.deliver(QStringLiteral("u"), QStringLiteral("t"), 0);
    ASSERT_EQ(pages().size(), 1u);
    EXPECT_EQ(pictureOf(pages()[0]).size(), c.tw ? QSize(c.tw, c.th) : QSize(c.w, c.h));
  }
}

TEST_F(HostInterface, TheShutterSoundPlaysOnlyBelowActionHundredAndWhenChosen) {
  ASSERT_TRUE(host.command(QStringLiteral("setAddonVersion"), QStringLiteral("1.0")));
  struct Case {
    int action;
    bool soundOption;
    bool plays;
    int delivered;
  };
  // An action of 100 or more means the action less 100, without the sound: 105 uploads like 5, and
  // 199 becomes 99, which does nothing. The third row shows that the stored option silences an
  // action below 100 as well.
  const Case cases[] = {{5, true, true, 5}, {105, true, false, 5}, {5, false, false, 5}, {199, true, false, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    storeCaptureOptions(0, 1, 800, 600, c.soundOption);
    sounds.played.clear();
    // uploadForms() counts from the start of the test, so each row looks at the difference.
    const int uploadsBefore = uploadForms();
    if (c.delivered == 5) ui().onModal(QStringLiteral("UploadForm"), [](QWidget*) { return mrCancel; });
    host.getBitmapDC(8, 8);
    host.deliver(QStringLiteral("u"), QStringLiteral("t"), c.action);
    // Action 5 uploads; 99 does nothing; either way the page goes again.
    EXPECT_EQ(uploadForms() - uploadsBefore, c.delivered == 5 ? 1 : 0);
    EXPECT_TRUE(pages().empty());
    // A fatal check, because the line below reads the first entry of the list.
    ASSERT_EQ(sounds.played.size(), c.plays ? 1 : 0);
    if (c.plays) {
      EXPECT_TRUE(sounds.played[0].endsWith(QStringLiteral("PHOTO_SOUND.wav")));
    }
  }
}

TEST_F(HostInterface, ABitmapTheHostAsksForWhileACaptureIsDeliveredStaysPending) {
  ASSERT_TRUE(host.command(QStringLiteral("setAddonVersion"), QStringLiteral("1.0")));
  // The host's own code runs during the delivery (here when the shutter
  // sound starts) and asks for the next bitmap.
  struct ReenteringSound final : ol::sound::SoundPlayer {
    // Runs inside the core's delivery of the 30 x 20 bitmap. The nested request must neither
    // replace the bitmap being delivered nor be thrown away when the delivery ends.
    bool playFile(const QString&) override {
      next = host->getBitmapDC(4, 3);
      return true;
    }
    FakeHost* host = nullptr;
    HDC next = nullptr;
  } sound;
  sound.host = &host;
  ol::sound::installPlayer(&sound);
  host.getBitmapDC(30, 20);
  host.deliver(QStringLiteral("u"), QStringLiteral("t"), 0);
  // The fixture's player goes back before the first assert: a failed assert returns at once, and
  // the core would be left with a pointer to the destroyed local player.
  ol::sound::installPlayer(&sounds);
  ASSERT_NE(sound.next, nullptr);
  ASSERT_EQ(pages().size(), 1u);
  // The first page kept its own bitmap: width 30, not the 4 of the bitmap requested in between.
  EXPECT_EQ(pictureOf(pages()[0]).width(), 30);
  // The new bitmap is the next capture.
  host.deliver(QStringLiteral("u2"), QStringLiteral("t2"), 100);
  ASSERT_EQ(pages().size(), 2u);
  EXPECT_EQ(pictureOf(pages()[1]).size(), QSize(4, 3));
}

// ---------------------------------------------------------------- captures the core makes

namespace {

// A mail client's window tree: the foreground window holds the message
// window four levels down; the message window shows an 800 x 600 slice of
// an 800 x 2500 message at the host's scroll position.
struct MailClient {
  // Both the window's content function and FakeHost::onCall capture this object by address. It
  // must therefore stay where it was built and outlive the last copy or scroll, which holds for a
  // local of the test body declared before the command.
  explicit MailClient(FakeWindowSystem& ws) {
    message = QImage(800, 2500, QImage::Format_RGB32);
    // The colour tells rows apart beyond the 256 steps of a byte: green repeats each 256 rows, but
    // blue moves on by 16, so row 0 has blue 1 and row 256 has blue 17. The last row, 2499, has 9
    // * 16 + 1 = 145. A tile pasted at the wrong height cannot match.
    for (int y = 0; y < message.height(); ++y)
      for (int x = 0; x < message.width(); ++x)
        message.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (y >> 8) * 16 + 1));
    auto add = [&ws](uintptr_t id, uintptr_t parent, const char* cls, TRect rect) {
      FakeWindowSystem::Window w;
      w.handle = hwndFromId(id);
      w.parent = parent ? hwndFromId(parent) : nullptr;
      w.className = QString::fromLatin1(cls);
      w.rect = rect;
      ws.windows.push_back(w);
      return &ws.windows.back();
    };
    // add returns a pointer into this vector. Room for 8 with six windows added means that no
    // push_back moves the elements, so such a pointer stays valid. Raise the number when adding
    // more than two further windows.
    ws.windows.reserve(8);
    add(0x100, 0, "MozillaWindowClass", Bounds(0, 0, 1000, 800));
    // A small sibling of another class, placed before the window that leads to the message, so
    // that simply taking the first child would go wrong.
    add(0x101, 0x100, "MozillaDropShadowWindowClass", Bounds(0, 0, 10, 10));
    add(0x102, 0x100, "MozillaWindowClass", Bounds(0, 0, 1000, 800));
    add(0x103, 0x102, "MozillaContentWindowClass", Bounds(0, 0, 1000, 800));
    add(0x104, 0x103, "MozillaWindowClass", Bounds(0, 0, 1000, 800));
    FakeWindowSystem::Window* view = add(0x105, 0x104, "MozillaWindowClass", Bounds(100, 50, 800, 600));
    // A copy from the window gives what it shows; outside it, black.
    view->content = [this](const TRect& area) {
      QImage out(area.Width(), area.Height(), QImage::Format_RGB32);
      out.fill(Qt::black);
      // The area is in window coordinates and may reach past the 800 x 600 window, so only the
      // common part is copied and the rest stays black. QRect's bottom() and right() are the last
      // row and column inside, hence the <= in the loops; an empty common part runs neither.
      const QRect shown = QRect(area.Left, area.Top, area.Width(), area.Height()).intersected(QRect(0, 0, 800, 600));
      for (int y = shown.top(); y <= shown.bottom(); ++y)
        for (int x = shown.left(); x <= shown.right(); ++x)
          out.setPixel(x - area.Left, y - area.Top, message.pixel(x + scrollX, y + scrollY));
      return out;
    };
    ws.foreground = hwndFromId(0x100);
    FakeHost::onCall = [this](const FakeHost::Call& call) {
      if (call.command != QLatin1String("scrollTo")) return;
      // The argument is "x:y"; a missing or unreadable part counts as 0. The message is as wide as
      // the window, so x has no room to move, and y ends at 2500 - 600 = 1900: a request for
      // 0:2400 leaves the window at 1900.
      const QStringList xy = call.argument.split(QLatin1Char(':'));
      // The host scrolls no further than the message reaches.
      scrollX = std::clamp(xy.value(0).toInt(), 0, 0);
      scrollY = std::clamp(xy.value(1).toInt(), 0, message.height() - 600);
    };
  }
  QImage message;
  int scrollX = 0;
  int scrollY = 0;
};

} // namespace

TEST_F(HostInterface, GrabTBCopiesTheWholeMessageTileByTileThroughTheHostsScrolling) {
  FakeWindowSystem ws;
  MailClient mail(ws);
  ASSERT_TRUE(host.command(QStringLiteral("setAddonVersion"), QStringLiteral("1.0")));
  // The first two fields give the size of the message, 800 x 2500, and the third, 0, asks for all
  // of it. The other two arguments become the page's address and title.
  EXPECT_TRUE(host.command(QStringLiteral("grabTB"), QStringLiteral("800:2500:0:0"),
                           QStringLiteral("author@example.com"), QStringLiteral("Subject")));

  // The window is 600 high, so five tiles start at 0, 600, 1200, 1800 and 2400, and each position
  // is requested twice. The host stops at 1900 on the last one, so the core has to find row 2400
  // at window row 2400 - 1900 = 500 instead of at the top.
  EXPECT_EQ(FakeHost::callsOf(QStringLiteral("scrollTo")),
            (QStringList{QStringLiteral("0:0"), QStringLiteral("0:0"), QStringLiteral("0:600"), QStringLiteral("0:600"),
                         QStringLiteral("0:1200"), QStringLiteral("0:1200"), QStringLiteral("0:1800"),
                         QStringLiteral("0:1800"), QStringLiteral("0:2400"), QStringLiteral("0:2400")}));
  ASSERT_EQ(pages().size(), 1u);
  EXPECT_EQ(urlOf(pages()[0]), QStringLiteral("author@example.com"));
  EXPECT_EQ(titleOf(pages()[0]), QStringLiteral("Subject"));
  EXPECT_TRUE(sounds.played.isEmpty()) << "the core's own capture plays no shutter sound";
  // Rows 2400 to 2499 come from window rows 500 to 599: the message itself.
  EXPECT_EQ(pictureOf(pages()[0]), mail.message);
}

TEST_F(HostInterface, GrabTBKeepsItsBitmapWhileTheHostSendsCommandsDuringItsScrolling) {
  FakeWindowSystem ws;
  MailClient mail(ws);
  ASSERT_TRUE(host.command(QStringLiteral("setAddonVersion"), QStringLiteral("1.0")));
  // The host runs its own code in "scrollTo": here it asks for a bitmap of
  // its own in the middle of the grab.
  const auto scroll = FakeHost::onCall;
  int scrolls = 0;
  // Captures the locals by reference, so it must not run after the test body; the host's
  // destructor clears it.
  FakeHost::onCall = [&](const FakeHost::Call& call) {
    scroll(call);
    // The third request is the first one for row 600, when the grab has begun but not finished.
    // The equality holds once, so the host asks for a single bitmap.
    if (call.command == QLatin1String("scrollTo") && ++scrolls == 3) host.getBitmapDC(4, 4);
  };
  EXPECT_TRUE(
      host.command(QStringLiteral("grabTB"), QStringLiteral("800:2500:0:0"), QStringLiteral("a"), QStringLiteral("s")));
  ASSERT_EQ(pages().size(), 1u);
  EXPECT_EQ(pictureOf(pages()[0]), mail.message);
  // Nothing is left pending.
  host.deliver(QStringLiteral("u"), QStringLiteral("t"), 0);
  EXPECT_EQ(pages().size(), 1u);
}

TEST_F(HostInterface, GrabTBOfTheVisiblePartCopiesTheWindowAsItIs) {
  FakeWindowSystem ws;
  MailClient mail(ws);
  // Set directly, without a scrollTo, as if the user had scrolled. The third field of 1 asks for
  // the visible part, so message rows 300 to 899 are expected and the host is not told to scroll.
  mail.scrollY = 300;
  ASSERT_TRUE(host.command(QStringLiteral("setAddonVersion"), QStringLiteral("1.0")));
  EXPECT_TRUE(
      host.command(QStringLiteral("grabTB"), QStringLiteral("800:2500:1:0"), QStringLiteral("a"), QStringLiteral("s")));
  EXPECT_TRUE(FakeHost::callsOf(QStringLiteral("scrollTo")).isEmpty());
  ASSERT_EQ(pages().size(), 1u);
  EXPECT_EQ(pictureOf(pages()[0]), mail.message.copy(0, 300, 800, 600));
}

TEST_F(HostInterface, GrabTBRefusesBadArgumentsAndAMissingWindow) {
  FakeWindowSystem ws;
  MailClient mail(ws);
  ASSERT_TRUE(host.command(QStringLiteral("setAddonVersion"), QStringLiteral("1.0")));
  // Exactly four fields are accepted: three, five and none at all each bring the box and the
  // answer false.
  for (const char* fields : {"800:2500:1", "800:2500:0:2:9", ""}) {
    SCOPED_TRACE(fields);
    ui().answerMessageBox(IDOK, QStringLiteral("Wrong arguments number."));
    EXPECT_FALSE(
        host.command(QStringLiteral("grabTB"), QString::fromLatin1(fields), QStringLiteral("a"), QStringLiteral("s")));
  }

  // A pending bitmap survives a failed grab.
  HDC pending = host.getBitmapDC(5, 6);
  ASSERT_NE(pending, nullptr);
  // A window is identified by its handle and not by its place in the vector, so the foreground
  // stays valid when the erase moves the remaining windows forward.
  ws.foreground = hwndFromId(0x105);    // a window without the nested windows
  ws.windows.erase(ws.windows.begin()); // and no top-level message window to fall back on
  ui().answerMessageBox(IDOK, QStringLiteral("An error occured while capturing from Thunderbird."));
  EXPECT_FALSE(
      host.command(QStringLiteral("grabTB"), QStringLiteral("800:2500:0:2"), QStringLiteral("a"), QStringLiteral("s")));
  const auto boxes = ui().messageBoxes();
  // Three boxes for the wrong field counts and one for the missing window, which is therefore at
  // index 3.
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[3].caption, QStringLiteral("Error"));
  EXPECT_EQ(boxes[3].flags & (MB_ICONMASK | MB_TOPMOST), MB_ICONERROR | MB_TOPMOST);
  host.deliver(QStringLiteral("u"), QStringLiteral("t"), 0);
  ASSERT_EQ(pages().size(), 1u);
  EXPECT_EQ(pictureOf(pages()[0]).size(), QSize(5, 6));
}

TEST_F(HostInterface, CaptureBrowserHandsAScreenCaptureOnWithTheReducedAction) {
  // The first capture of this host makes the offer before it goes on, and No leaves just the
  // capture. The command also creates the program, which no earlier command did here.
  ui().answerMessageBox(IDNO, QStringLiteral("available in Internet Explorer"));
  EXPECT_TRUE(host.command(QStringLiteral("captureBrowser"), QStringLiteral("0:-"),
                           QStringLiteral("https://example.org/"), QStringLiteral("Example")));
  ASSERT_NE(_pProgram, nullptr);
  ui().onModal(QStringLiteral("UploadForm"), [](QWidget*) { return mrCancel; });
  // 105 is reduced to 5, so the upload form opens; cancelling it takes the page away again. The
  // null address is allowed.
  EXPECT_TRUE(host.command(QStringLiteral("captureBrowser"), QStringLiteral("105:-"), QString(), QStringLiteral("T")));
  // The first argument needs two fields divided by a colon. A bare 0 is refused and leaves the
  // pages as they were.
  ui().answerMessageBox(IDOK, QStringLiteral("Wrong arguments number."));
  EXPECT_FALSE(
      host.command(QStringLiteral("captureBrowser"), QStringLiteral("0"), QStringLiteral("u"), QStringLiteral("t")));

  // The first (action 0) stays as a screen capture; the second (action 5)
  // went to the upload form and away again.
  ASSERT_EQ(pages().size(), 1u);
  EXPECT_EQ(urlOf(pages()[0]), QStringLiteral("https://example.org/"));
  EXPECT_EQ(titleOf(pages()[0]), QStringLiteral("Example"));
  EXPECT_EQ(uploadForms(), 1);
  // The integration offer came with the first capture only.
  EXPECT_EQ(boxTexts().count(QStringLiteral("Do you want Vornikap to be available in Internet Explorer?")), 1);
}

namespace {
// The host's PNG, read in pieces of at most 100 bytes as a host may hand it.
QByteArray gPng;
// The reader gets no context argument, so the data and the position live at file scope. The
// position must go back to 0 before each capture; otherwise the reader reports the end at once, as
// noPng does.
int gPngAt = 0;
// Hands out the least of what was asked for, 100 bytes and what is left. A 250-byte PNG read with
// a large buffer arrives as 100, 100 and 50 bytes, then 0 for the end, so the core has to collect
// short reads.
int32_t readPng(void* buffer, int32_t count) {
  const int n = std::min<int>({count, 100, static_cast<int>(gPng.size()) - gPngAt});
  memcpy(buffer, gPng.constData() + gPngAt, static_cast<size_t>(n));
  gPngAt += n;
  return n;
}
int32_t noPng(void*, int32_t) { return 0; }
} // namespace

TEST_F(HostInterface, ProcessCaptureReadsTheHostsPngAndBringsItToTheTargetSize) {
  // A single colour, so that enlarging by 10 to 640 x 480 cannot change a pixel, whichever way the
  // scaling mixes neighbours. The centre pixel can then be compared exactly.
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(qRgb(0, 128, 255));
  QBuffer buffer(&gPng);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  gPngAt = 0;
  ui().answerMessageBox(IDNO, QStringLiteral("available in Internet Explorer"));
  // The last two arguments are the target size. The calls go straight to the block's pointer,
  // since FakeHost has no method for this entry.
  FakeHost::block.pfnProcessCapture(u"https://example.net/", u"Net", u"-", &readPng, 0, 7, 8, 9, 640, 480);
  ASSERT_NE(_pProgram, nullptr);
  ASSERT_EQ(pages().size(), 1u);
  EXPECT_EQ(urlOf(pages()[0]), QStringLiteral("https://example.net/"));
  EXPECT_EQ(pictureOf(pages()[0]).size(), QSize(640, 480));
  EXPECT_EQ(pictureOf(pages()[0]).pixel(320, 240), qRgb(0, 128, 255));

  // A reader with nothing to read: the box, and no page.
  ui().answerMessageBox(IDOK, QStringLiteral("Error loading PNG"));
  // The empty reader is reported once and leaves the first page alone. It differs from a null
  // reader, tried next, which makes the core take the picture itself.
  FakeHost::block.pfnProcessCapture(u"u", u"t", u"-", &noPng, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(pages().size(), 1u);
  // Without a reader the core captures the screen itself.
  FakeHost::block.pfnProcessCapture(nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(pages().size(), 2u);
  EXPECT_EQ(urlOf(pages()[1]), QString());
}

TEST_F(HostInterface, ProcessCaptureCarriesOutEachActionOnAPageOfTheEditor) {
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(qRgb(90, 30, 200));
  // gPng is shared with the test before; it is emptied so that no bytes of the earlier picture
  // remain behind the new one.
  gPng.clear();
  QBuffer buffer(&gPng);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  ui().answerMessageBox(IDNO, QStringLiteral("available in Internet Explorer"));
  int pagesDuring = -1;
  QString urlDuring;
  // Called while a dialog is up, the one moment at which a page that is later taken away can be
  // seen. The newest page is the last of the vector.
  auto look = [&] {
    pagesDuring = static_cast<int>(pages().size());
    urlDuring = pages().empty() ? QString() : urlOf(pages().back());
  };
  auto modal = [&](const char* form, int result) {
    // The result is captured by value because it is a parameter of the outer lambda, gone by the
    // time the dialog opens. What look uses belongs to the test body and is still alive then.
    ui().onModal(QString::fromLatin1(form), [&, result](QWidget*) {
      look();
      return result;
    });
  };
  // The dialog each action opens, cancelled where it can be; while it is
  // up, the capture is a page of the editor window. Action 6 opens none.
  const struct {
    int action;
    std::function<void()> script;
  } actions[] = {
      {0, [] {}},
      {1, [&] { ui().answerFileDialog(ol::ui::FileDialogResult{}, look); }},
      {2, [&] { modal("TPromptDialog", mrOk), modal("TPromptDialog", mrOk); }},
      {3, [&] { modal("TSaveWizardMini", mrCancel); }},
      {4, [&] { modal("TExternalEditorConfig", mrCancel); }},
      {5, [&] { modal("UploadForm", mrCancel); }},
      {6, [] {}},
      {7, [&] { modal("TPrintWindow", mrCancel); }},
  };
  for (const auto& a : actions) {
    SCOPED_TRACE(a.action);
    // -1 marks that no dialog looked at the pages, so a missing dialog cannot pass with the count
    // of the action before.
    pagesDuring = -1;
    urlDuring.clear();
    a.script();
    // Before the first capture there is no program and no editor window, so pages() must not be
    // called yet.
    const int before = _pProgram ? static_cast<int>(pages().size()) : 0;
    // Ends the address in the action's digit, so urlDuring shows that the page seen belongs to
    // this capture and not to the one kept from action 0.
    const std::u16string url = u"https://example.org/" + std::u16string(1, char16_t(u'0' + a.action));
    gPngAt = 0;
    FakeHost::block.pfnProcessCapture(url.c_str(), u"Shot", u"-", &readPng, a.action, 0, 0, 0, 0, 0);
    ASSERT_NE(_pProgram, nullptr);
    // Actions 0 and 6 open no dialog. For the others the page of action 0 is still there: before
    // is 1, the dialog sees 2, and afterwards it is 1 again.
    if (a.action != 0 && a.action != 6) {
      EXPECT_EQ(pagesDuring, before + 1);
      EXPECT_EQ(urlDuring, QString::fromStdU16String(url));
    }
    // Action 0 keeps the page in the shown editor; the others take it away.
    EXPECT_EQ(static_cast<int>(pages().size()), before + (a.action == 0 ? 1 : 0));
  }
  EXPECT_TRUE(_pMainEditor->isVisible());
  EXPECT_EQ(uploadForms(), 1);
}

TEST_F(HostInterface, AShutDownWhileTheIntegrationOfferIsUpEndsTheCaptureQuietly) {
  // The first capture of a browser host offers the integration; the host
  // shuts the core down while the box is up (its message loop runs the
  // host's code). Whatever the answer, nothing follows: no capture, no
  // installer, no program brought back.
  struct Case {
    THostMode host;
    int answer;
  };
  for (const Case& c : {Case{hmFirefox, IDNO}, Case{hmThunderbird, IDYES}}) {
    SCOPED_TRACE(c.answer);
    // setHost has to run again after the change of host, since the one in SetUp belonged to the
    // former mode. The reset clears the boxes of the round before, so each round expects exactly
    // one.
    useHost(c.host);
    host.setHost();
    ui().reset();
    // The function runs while the box is up, so the core is gone when the answer arrives, and the
    // code that asked must check for that before it goes on.
    ui().answerMessageBox(c.answer, QStringLiteral("available in Internet Explorer"), [] { shutdownCore(); });
    // The empty reader works as an alarm: had the capture gone on, it would have brought the box
    // about loading the PNG, and the count would be 2.
    FakeHost::block.pfnProcessCapture(u"https://example.net/", u"Net", u"-", &noPng, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(_pProgram, nullptr);
    EXPECT_EQ(ui().messageBoxes().size(), 1u) << "only the offer";
  }
}

TEST_F(HostInterface, AShutDownWhileTheHidingHintIsUpLeavesNoEditorToClose) {
  ASSERT_TRUE(ensureProgram());
  // openURL passes the address to the host first and then shows this hint. The program is
  // destroyed while its own method is still running, so nothing after the hint may touch the
  // object or the editor.
  ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget*) {
    shutdownCore();
    return mrOk;
  });
  _pProgram->openURL(QStringLiteral("https://example.net/page"));
  EXPECT_EQ(_pProgram, nullptr);
  EXPECT_EQ(FakeHost::callsOf(QStringLiteral("openURL")), QStringList{QStringLiteral("https://example.net/page")});
}

TEST_F(HostInterface, AShutDownInsideTheHostsOwnCallbackEndsTheCommand) {
  ASSERT_TRUE(ensureProgram());
  // Ends the core one step earlier than in the test above, inside the callback itself. No dialog
  // is scripted, and the record of calls must stay empty: the hint must not follow.
  FakeHost::onCall = [](const FakeHost::Call& call) {
    if (call.command == QLatin1String("openURL")) shutdownCore();
  };
  _pProgram->openURL(QStringLiteral("https://example.net/other"));
  FakeHost::onCall = nullptr;
  EXPECT_EQ(_pProgram, nullptr);
  EXPECT_TRUE(ui().calls().empty()) << "no hint for an editor that is gone";
}

TEST_F(HostInterface, AShutDownWhileAServerMessageIsUpShowsNoFurtherDirective) {
  ASSERT_TRUE(ensureProgram());
  // The text holds two directives on separate lines, each with a box of its own. The shut-down
  // during the first must stop the loop before the second, though the command still answers true.
  ui().answerMessageBox(IDOK, QStringLiteral("first"), [] { shutdownCore(); });
  EXPECT_TRUE(host.command(QStringLiteral("processInfo"), QStringLiteral("!MESSAGE:first\r\n!ERROR:second")));
  EXPECT_EQ(_pProgram, nullptr);
  EXPECT_EQ(ui().messageBoxes().size(), 1u);
}

TEST_F(HostInterface, InternetExplorerItselfIsNeverOfferedTheIntegration) {
  useHost(hmIE);
  // Repeats the call of SetUp for the mode just chosen. No answer is scripted for the offer, so
  // one would show up in the record of boxes.
  host.setHost();
  EXPECT_TRUE(
      host.command(QStringLiteral("captureBrowser"), QStringLiteral("6:-"), QStringLiteral("u"), QStringLiteral("t")));
  EXPECT_TRUE(ui().messageBoxes().empty());
  // Action 6 made the page and took it away again.
  EXPECT_TRUE(pages().empty());
}

// ---------------------------------------------------------------- integration and shut-down

namespace {
// Writes down the calls made on the browser in their order. Each App refers to the log of this
// object, so the object must outlive the browsers it creates; the log remains readable after they
// are gone.
class RecordingBrowser final : public ol::com::BrowserAutomation {
public:
  struct App final : ol::com::WebBrowserApp {
    explicit App(QStringList& log) : log(log) {}
    HRESULT putVisible(bool visible) override {
      log << QStringLiteral("visible %1").arg(visible);
      return S_OK;
    }
    HRESULT showBrowserBar(const QString& clsid, bool show, int size) override {
      log << QStringLiteral("bar %1 %2 %3").arg(clsid).arg(show).arg(size);
      return S_OK;
    }
    HRESULT quit() override {
      log << QStringLiteral("quit");
      return S_OK;
    }
    QStringList& log;
  };
  std::unique_ptr<ol::com::WebBrowserApp> createBrowser(HRESULT& result) override {
    result = S_OK;
    return std::make_unique<App>(log);
  }
  QStringList log;
};
} // namespace

TEST_F(HostInterface, IntegrateIntoIERunsTheInstallerBesideTheCoreAndShowsTheBand) {
  // The folder ends in a separator, which lets file names be appended directly. The installer gets
  // it without that, so it is cut off for the comparison.
  const QString folder = module.folder().chopped(1);
  const QString argsFile = module.root() + QStringLiteral("installer-args.txt");
  // A shell script plays the installer. It writes its working folder and then each argument on a
  // line of its own, so the file shows both where it ran and what it was given.
  ASSERT_TRUE(writeFile(module.folder() + QStringLiteral("vornikap-install.exe"),
                        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > '%1'\n").arg(argsFile).toUtf8(),
                        true));
  RecordingBrowser browser;
  ol::com::installBrowserAutomation(&browser);
  EXPECT_TRUE(host.command(QStringLiteral("integrateIntoIE"), QStringLiteral("silent")));
  // Taken out before the later calls, which need the state without a reachable browser, and before
  // the local object goes away.
  ol::com::installBrowserAutomation(nullptr);

  QStringList lines = QString::fromUtf8(readFile(argsFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  // It ran in the core's folder.
  EXPECT_EQ(QFileInfo(lines.takeFirst()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
  EXPECT_EQ(lines, (QStringList{QStringLiteral("install"), folder, QStringLiteral("silent")}));
  // The browser stays invisible, is told to show the bar and is closed again. The bar setting has
  // to come before quit, while the browser still exists.
  EXPECT_EQ(browser.log,
            (QStringList{QStringLiteral("visible 0"), QStringLiteral("bar {3B7F21C4-5E90-4a6d-8C13-F04A92D6B7E5} 1 1"),
                         QStringLiteral("quit")}));
  EXPECT_TRUE(ui().messageBoxes().empty());
  EXPECT_EQ(storedValue(settingsRoot() + QStringLiteral("\\IE"), QStringLiteral("firstRun")), QStringLiteral("1"));
  EXPECT_EQ(storedValue(settingsRoot() + QStringLiteral("\\IE"), QStringLiteral("registerInProgress")),
            QStringLiteral("0"));

  // Here no browser can be reached: the toolbar cannot be shown.
  ui().answerMessageBox(IDOK, QStringLiteral("Failed to make Vornikap toolbar visible."));
  // The null string reaches the core as 0 in place of "silent". The installer still runs, but the
  // band cannot be shown, and registerInProgress must be back at 0 after this failure too.
  EXPECT_TRUE(host.command(QStringLiteral("integrateIntoIE"), QString()));
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_EQ(ui().messageBoxes()[0].caption, QStringLiteral("Information"));
  EXPECT_EQ(
      ui().messageBoxes()[0].text,
      QStringLiteral("Failed to make Vornikap toolbar visible.\nPlease restart Explorer and use View->Toolbars menu "
                     "to display it manually."));
  EXPECT_EQ(storedValue(settingsRoot() + QStringLiteral("\\IE"), QStringLiteral("registerInProgress")),
            QStringLiteral("0"));

  // Without the installer there is nothing to show.
  QFile::remove(module.folder() + QStringLiteral("vornikap-install.exe"));
  // 2 is the system's code for a file that does not exist. The record was not reset, so this is
  // the second box, at index 1.
  ui().answerMessageBox(IDOK, QStringLiteral("Error code: 2"));
  EXPECT_TRUE(host.command(QStringLiteral("integrateIntoIE"), QString()));
  ASSERT_EQ(ui().messageBoxes().size(), 2u);
  EXPECT_EQ(ui().messageBoxes()[1].caption, QStringLiteral("Not installed"));
}

TEST_F(HostInterface, ShutdownCoreTwiceIsHarmlessAndALaterCommandStartsAFreshProgram) {
  ASSERT_TRUE(host.command(QStringLiteral("setAddonVersion"), QStringLiteral("1.0")));
  // Left pending on purpose, to be looked for after the restart. The guarded pointers turn null
  // when their objects are destroyed, which plain copies of the globals could not show.
  host.getBitmapDC(3, 3);
  QPointer<TMainEditor> editor(_pMainEditor);
  QPointer<TVornikapOptions> options(_OptionsHolder);
  host.shutdown();
  host.shutdown();
  EXPECT_EQ(_pProgram, nullptr);
  EXPECT_TRUE(editor.isNull());
  EXPECT_TRUE(options.isNull());
  EXPECT_EQ(_OptionsHolder, nullptr);

  // Does not call init or setHost again: the block stays usable after the shut-down, and the
  // command builds the program, the options and the editor window anew.
  ASSERT_TRUE(host.command(QStringLiteral("setAddonVersion"), QStringLiteral("2.0")));
  ASSERT_NE(_pProgram, nullptr);
  ASSERT_NE(_OptionsHolder, nullptr);
  ASSERT_NE(_pMainEditor, nullptr);
  // The new version text comes from this command, so the object is fresh and not the one that was
  // given 1.0.
  EXPECT_EQ(_pProgram->strVersion, QStringLiteral("2.0"));
  // The pending bitmap went with the shut-down.
  host.deliver(QStringLiteral("u"), QStringLiteral("t"), 0);
  EXPECT_TRUE(pages().empty());
}
