// Capture into the editor: the memory checks and their messages, the trial
// bitmap, the URL and title annotations, the actions and what stays of the
// page, the "hostrun.exe" modal editor, the clipboard command, the flash.
#include "annotation/uShapes.h"
#include "annotation/uTextObject.h"
#include "app/uDLLMain.h"
#include "app/uProgram.h"
#include "base/uPromptDialog.h"
#include "base/uStatusWnd.h"
#include "base/uVornikapOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "output/uSaver.h"
#include "platform/shell/Process.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/Memory.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/FileDrop.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// Runs the program core against a fake 1280 x 1024 screen filled with one colour, so sizes and
// flash areas in the tests are known figures. Most tests hand a picture to acceptCapture and then
// look at the editor's page list and at the boxes the scripted UI recorded.
class Capture : public CoreTest {
protected:
  // The base set-up comes first because it points the settings and the host at the test's own
  // folder, which ensureProgram then starts from. The screen has its size and picture before the
  // program is created.
  void SetUp() override {
    CoreTest::SetUp();
    ws.screen = TSize(1280, 1024);
    ws.screenImage = QImage(1280, 1024, QImage::Format_RGB32);
    ws.screenImage.fill(qRgb(40, 50, 60));
    ASSERT_TRUE(ensureProgram());
  }
  // The memory figure, the bitmap allocator and the program path are overrides that outlive a
  // test, so each is put back here even when a test set none of them. The base class shuts the
  // core down once more, so shutdownCore has to bear a second call.
  void TearDown() override {
    ol::win32::overrideAvailableMemory(std::nullopt);
    ol::win32::installBitmapAllocator({});
    ol::shell::overrideExecutablePath(QString());
    shutdownCore();
    CoreTest::TearDown();
  }
  static std::unique_ptr<TBitmap> bitmap(int w, int h) {
    auto b = std::make_unique<TBitmap>();
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(200, 100, 50));
    b->AssignImage(image);
    return b;
  }
  // Reads the global main editor, so it is valid only between ensureProgram in SetUp and the
  // shutdown in TearDown.
  int pages() const { return _pMainEditor->getEditFormCount(); }
  // The next prompt dialog must hold `text`; answered with OK.
  static void answerPrompt(const QString& text) {
    // The handler runs later, when the dialog opens, so it holds its own copy of the text. The
    // cast relies on a form of this name being a TPromptDialog.
    ui().onModal(QStringLiteral("PromptDialog"), [text](QWidget* form) {
      EXPECT_TRUE(static_cast<TPromptDialog*>(form)->mmText->Caption().contains(text));
      return mrOk;
    });
  }
  FakeWindowSystem ws;
};

} // namespace

// Walks both sides of the limit: 19999 KB is refused with two message boxes and no page, 20000 KB
// gives one page more.
TEST_F(Capture, LowMemoryRefusesThePageAtTheThresholdWithTheFigures) {
  MEMORYSTATUS real;
  GlobalMemoryStatus(&real);
  EXPECT_GT(real.dwAvailPhys, 0u) << "the machine's own figure is read";
  EXPECT_LE(real.dwAvailPhys, real.dwTotalPhys);
  struct Case {
    uint64_t kb;
    bool refused;
  };
  for (const Case c : {Case{19999, true}, Case{20000, false}}) {
    SCOPED_TRACE(c.kb);
    // Clears what the previous round recorded and scripted, so the box count below belongs to this
    // case alone.
    ui().reset();
    ol::win32::overrideAvailableMemory(c.kb);
    if (c.refused) {
      // Both answers are queued before the capture because the boxes open inside acceptCapture.
      // They are scripted only for the refused case, as the other one should show none.
      ui().answerMessageBox(IDOK, QStringLiteral("You need at least"));
      ui().answerMessageBox(IDOK, QStringLiteral("impossible to make more"));
    }
    const int before = pages();
    _pProgram->acceptCapture(QString(), QString(), nullptr, bitmap(20, 10), 0, 0, 0);
    EXPECT_EQ(pages(), before + (c.refused ? 0 : 1));
    if (c.refused) {
      const auto boxes = ui().messageBoxes();
      ASSERT_EQ(boxes.size(), 2u);
      // Both figures read 19 because whole megabytes are cut off, not rounded: 20000 / 1024 and
      // 19999 / 1024 are both 19.53. The text can therefore name the same number twice although
      // the capture is refused.
      EXPECT_EQ(boxes[0].text, QStringLiteral("System works at low memory.\nYou need at least 19 MB, but you have "
                                              "only 19 MB.\nTry minimizing some applications."));
      EXPECT_EQ(boxes[0].caption, QStringLiteral("Warning"));
      // The mask leaves out the button bits, so only the icon and the topmost flag are pinned.
      EXPECT_EQ(boxes[0].flags & (MB_ICONMASK | MB_TOPMOST), MB_ICONWARNING | MB_TOPMOST);
      EXPECT_EQ(boxes[1].text, QStringLiteral("System works at low memory.\nIt`s impossible to make more screenshots."));
    }
  }
}

// Three rounds with one scripted allocator: video memory fails and main memory works, then both
// fail, then both fail with a screen so large that it decides the size and the figure passes the
// signed 32-bit range.
TEST_F(Capture, TheTrialBitmapFallsBackToMainMemoryAndThenRefusesWithTheFigure) {
  std::vector<std::tuple<int, int, bool>> tries;
  bool mainMemoryWorks = true;
  // Records each trial and refuses video memory every time. It holds mainMemoryWorks by reference,
  // so changing that variable later changes the answers without installing the allocator again.
  ol::win32::installBitmapAllocator([&](int w, int h, bool mainMemory) {
    tries.emplace_back(w, h, mainMemory);
    return mainMemory && mainMemoryWorks;
  });
  answerPrompt(QStringLiteral("too big to be stored in video memory"));
  TEditForm* page = _pProgram->captureToEditor(QStringLiteral("big"), nullptr, bitmap(4000, 3000), {}, {}, false);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->bDIBImage) << "the page keeps its picture in main memory";
  ASSERT_EQ(tries.size(), 2u);
  // The picture beats the 1280 x 1024 screen in both directions, so the trial is 4000 wide and 3 x
  // 3000 = 9000 high. The video memory trial has to come before the main memory one.
  EXPECT_EQ(tries[0], std::make_tuple(4000, 9000, false)) << "the larger width, three times the larger height";
  EXPECT_EQ(tries[1], std::make_tuple(4000, 9000, true));

  // Neither works: 12 x 4000 x 3000 bytes are 137 MB; half again is 205.
  mainMemoryWorks = false;
  ui().reset();
  answerPrompt(QStringLiteral("too big to be stored in video memory"));
  ui().answerMessageBox(IDOK, QStringLiteral("Insufficient video memory"));
  const int before = pages();
  _pProgram->acceptCapture(QString(), QString(), nullptr, bitmap(4000, 3000), 0, 0, 0);
  EXPECT_EQ(pages(), before);
  const auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The 12 bytes are three heights of 4-byte pixels: 144000000 bytes are 137 whole megabytes, and
  // 137 x 1.5 = 205.5 is cut to 205.
  EXPECT_EQ(boxes[0].text, QStringLiteral("Insufficient video memory.\nYou need at least 205 MB of RAM."));

  // Past 178 million pixels the figure no longer fits 32 bits: a screen of
  // 20000 x 10000 asks for 2400000000 bytes, 2288 MB, and half again 3432.
  ws.screen = TSize(20000, 10000);
  ui().reset();
  answerPrompt(QStringLiteral("too big to be stored in video memory"));
  ui().answerMessageBox(IDOK, QStringLiteral("Insufficient video memory"));
  // The picture is only 30 x 20, so the figure can come only from the screen. A refusal is
  // reported to the caller as a null page.
  EXPECT_EQ(_pProgram->captureToEditor(QString(), nullptr, bitmap(30, 20), {}, {}, false), nullptr);
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  // The order of rounding shows here: 2288.8 MB is cut to 2288 first and then gives 3432, while
  // taking half again before cutting would give 3433. A signed 32-bit product would already have
  // overflowed at 2147483647.
  EXPECT_EQ(ui().messageBoxes()[0].text, QStringLiteral("Insufficient video memory.\nYou need at least 3432 MB of RAM."));
}

// With both options on, the address decides alone: a title without an address adds nothing, and an
// address without a title still adds both annotations, the second for the empty title.
TEST_F(Capture, UrlAndTitleBecomeTextAnnotationsOnlyWithAUrl) {
  _OptionsHolder->chkAddURL->SetChecked(true);
  _OptionsHolder->chkAddTitle->SetChecked(true);
  struct Case {
    const char* url;
    const char* title;
    int annotations;
  };
  for (const Case c : {Case{"https://e.org/", "Title", 2}, Case{"", "Title", 0}, Case{"https://e.org/", "", 2}}) {
    SCOPED_TRACE(c.url);
    _pProgram->acceptCapture(QString::fromUtf8(c.url), QString::fromUtf8(c.title), nullptr, bitmap(300, 200), 0, 0, 0);
    ASSERT_FALSE(_pMainEditor->vectEditForms.empty());
    // A new page goes to the end of the list, so the last entry is the one this round made, while
    // pages of earlier rounds stay open.
    TEditForm* page = _pMainEditor->vectEditForms.back();
    ASSERT_EQ(static_cast<int>(page->vShapes.size()), c.annotations);
    if (c.annotations == 2) {
      // The order in vShapes matters: the address is added first and the title second, placed 5
      // pixels below the bottom of the address box.
      TTextObject* url = page->vShapes[0].pShape->getTextObject();
      TTextObject* title = page->vShapes[1].pShape->getTextObject();
      EXPECT_EQ(url->getRect().Left, 5);
      EXPECT_EQ(url->getRect().Top, 5);
      EXPECT_EQ(title->getRect().Left, 5);
      EXPECT_EQ(title->getRect().Top, url->getRect().Bottom + 5);
    }
  }
}

// The first texts measured on a page, as a web page's capture makes them:
// each box holds its text unwrapped, and a change of its style (which
// measures it again) finds the box it already has.
TEST_F(Capture, AWebPagesAddressAndTitleKeepTheBoxesOfTheirUnwrappedText) {
  _OptionsHolder->chkAddURL->SetChecked(true);
  _OptionsHolder->chkAddTitle->SetChecked(true);
  _pProgram->acceptCapture(QStringLiteral("https://example.invalid/page"),
                           QStringLiteral("A title long enough to be wider than any small control"), nullptr,
                           bitmap(640, 400), 0, 0, 0);
  ASSERT_TRUE(_pMainEditor->isVisible());
  // The clicks below are real mouse events on the page and its panel, so the window has to be on
  // screen before they are sent.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(_pMainEditor));
  TEditForm* page = _pMainEditor->getCurrentEditForm();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->vShapes.size(), 2u);
  // Shape rectangles count from the picture's corner and mouse positions from the canvas widget's,
  // so this offset is added to each click.
  const QPoint o(page->getCanvasOffset().x, page->getCanvasOffset().y);
  for (size_t i = 0; i < 2; ++i) {
    TQKShape* a = page->vShapes[i].pShape.get();
    TTextObject* text = a->getTextObject();
    SCOPED_TRACE(text->getText().toStdString());
    // Kept as the reference for the end of the round: the box as the capture made it, before any
    // click or change of style.
    const TRect first = text->getRect();
    EXPECT_EQ(text->getTextHeight(), 18) << "one line";
    // The box is the text height plus 12, so 18 + 12 = 30 for one line. A text that had wrapped
    // would be taller and fail the check before this one.
    EXPECT_EQ(first.Height(), text->getTextHeight() + 12);

    // The box clicked, its fill switched off and on again in its panel.
    QTest::mouseClick(page->pbScreen, Qt::LeftButton, {}, o + QPoint(first.Left + 4, first.Top + 4), 600);
    // The selection has to be this very shape, since the fill button checked next would otherwise
    // change another one or not be shown.
    ASSERT_EQ(page->pSelectedShape, a);
    ASSERT_TRUE(page->tbtnTextFill->isVisible());
    // Two clicks bring the fill back to where it started, so the style ends unchanged and the last
    // check sees only what measuring again did to the box. The check between them proves that the
    // first click had an effect.
    const bool filled = text->isFilled();
    QTest::mouseClick(page->tbtnTextFill, Qt::LeftButton);
    ASSERT_NE(text->isFilled(), filled);
    QTest::mouseClick(page->tbtnTextFill, Qt::LeftButton);
    ASSERT_EQ(text->isFilled(), filled);
    EXPECT_EQ(text->getRect(), first);
  }
}

// One page made with action 0 stays as the reference. Each non-zero action then makes a page of
// its own and has to remove exactly that one, even when its dialogs are cancelled.
TEST_F(Capture, NonZeroActionsTakeTheNewPageAwayAgain) {
  _pProgram->acceptCapture(QStringLiteral("u"), QStringLiteral("t"), nullptr, bitmap(30, 20), 0, 0, 0);
  ASSERT_EQ(pages(), 1);
  // Compared by address later on, so a run that removed the old page and kept the new one fails
  // although the count is still 1.
  TEditForm* kept = _pMainEditor->vectEditForms[0];
  // The dialogs each action shows, cancelled where they can be.
  const struct {
    int action;
    // The dialogs in the order they open, each with the result it is closed with. An empty list
    // stands for an action that needs no scripted dialog.
    std::vector<std::pair<const char*, int>> modals;
  } actions[] = {{2, {{"TPromptDialog", mrOk}, {"TPromptDialog", mrOk}}},
                 {3, {{"TSaveWizardMini", mrCancel}}},
                 {4, {{"TExternalEditorConfig", mrCancel}}},
                 {6, {}},
                 {7, {{"TPrintWindow", mrCancel}}},
                 {9, {}}};
  for (const auto& a : actions) {
    const int action = a.action;
    SCOPED_TRACE(action);
    for (const auto& m : a.modals) {
      // Copied into a local because the handler runs later, inside acceptCapture.
      const int result = m.second;
      ui().onModal(QString::fromLatin1(m.first), [result](QWidget*) { return result; });
    }
    _pProgram->acceptCapture(QStringLiteral("u"), QStringLiteral("t"), nullptr, bitmap(30, 20), action, 0, 0);
    EXPECT_EQ(pages(), 1);
    EXPECT_EQ(_pMainEditor->vectEditForms[0], kept);
  }
  // An upload whose loop made another page current still removes only the
  // page the capture made.
  ui().onModal(QStringLiteral("UploadForm"), [&](QWidget*) {
    // Runs while the upload form is open and makes the old page current. Removing whatever page is
    // current after the form closes would then take the wrong one.
    _pMainEditor->activateEditForm(kept, false);
    return mrCancel;
  });
  _pProgram->acceptCapture(QStringLiteral("u"), QStringLiteral("t"), nullptr, bitmap(30, 20), 5, 0, 0);
  ASSERT_EQ(pages(), 1);
  EXPECT_EQ(_pMainEditor->vectEditForms[0], kept);
  // A web page opened from the editor (modal result 3) keeps the page.
  ui().onModal(QStringLiteral("UploadForm"), [&](QWidget*) {
    // The result is set on the main editor, not on the upload form, which itself still ends as
    // cancelled. It is the editor's result 3 that keeps the page, so the count goes from 1 to 2.
    _pMainEditor->SetModalResult(3);
    return mrCancel;
  });
  _pProgram->acceptCapture(QStringLiteral("u"), QStringLiteral("t"), nullptr, bitmap(30, 20), 5, 0, 0);
  EXPECT_EQ(pages(), 2);
}

// The program file's name alone switches between a modal editor and one that is only shown.
TEST_F(Capture, HostrunShowsTheEditorModally) {
  ol::shell::overrideExecutablePath(QStringLiteral("/opt/tools/hostrun.exe"));
  bool modal = false;
  // The handler is called only if the editor is run as a modal window. It also finds the page
  // already there, so the page has to be added before the modal loop starts.
  ui().onModal(QStringLiteral("MainEditor"), [&](QWidget*) {
    modal = true;
    EXPECT_EQ(_pMainEditor->getEditFormCount(), 1);
    return mrOk;
  });
  _pProgram->acceptCapture(QStringLiteral("u"), QStringLiteral("t"), nullptr, bitmap(30, 20), 0, 0, 0);
  EXPECT_TRUE(modal);
  // Any other host: the editor comes up and the call returns.
  ol::shell::overrideExecutablePath(QStringLiteral("/opt/tools/HOSTRUN.EXE"));
  // The same name in capitals counts as another host, so the comparison heeds case. The count of 2
  // also shows that the first page outlived the end of the modal loop.
  _pProgram->acceptCapture(QStringLiteral("u"), QStringLiteral("t"), nullptr, bitmap(30, 20), 0, 0, 0);
  EXPECT_TRUE(_pMainEditor->isVisible());
  EXPECT_EQ(pages(), 2);
}

// Text on the clipboard gives an error box and no page. A picture gives one page of the picture's
// own width and brings the editor up.
TEST_F(Capture, TheClipboardCommandTakesOnlyABitmap) {
  QApplication::clipboard()->setText(QStringLiteral("just text"));
  ui().answerMessageBox(IDOK, QStringLiteral("works only with bitmaps"));
  _pProgram->openClipboardImage();
  EXPECT_EQ(pages(), 0);
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_EQ(ui().messageBoxes()[0].caption, QStringLiteral("Error"));

  QImage image(50, 40, QImage::Format_RGB32);
  image.fill(qRgb(1, 2, 3));
  QApplication::clipboard()->setImage(image);
  _pProgram->openClipboardImage();
  ASSERT_EQ(pages(), 1);
  EXPECT_EQ(_pMainEditor->vectEditForms[0]->pImageBmp->Width(), 50);
  EXPECT_TRUE(_pMainEditor->isVisible());
  // The clipboard belongs to the application and not to the fixture, so the picture would still be
  // there for the next test.
  QApplication::clipboard()->clear();
}

// The fourth argument decides: with a picture no flash is made, with a null pointer the program
// takes the screen itself and flashes the area it took.
TEST_F(Capture, AScreenCaptureFlashesWhenTheOptionIsOn) {
  _OptionsHolder->chkFlashlight->SetChecked(true);
  _pProgram->acceptCapture(QStringLiteral("u"), QStringLiteral("t"), nullptr, bitmap(30, 20), 0, 0, 0);
  EXPECT_TRUE(ws.flashes.empty()) << "a picture handed over is no screen capture";
  _pProgram->acceptCapture(QStringLiteral("u"), QStringLiteral("t"), nullptr, nullptr, 0, 0, 0);
  ASSERT_EQ(ws.flashes.size(), 1u);
  // The area is the whole fake screen that SetUp laid down.
  EXPECT_EQ(ws.flashes[0].first, Bounds(0, 0, 1280, 1024));
  EXPECT_EQ(ws.flashes[0].second, 150u);
  _OptionsHolder->chkFlashlight->SetChecked(false);
  _pProgram->acceptCapture(QStringLiteral("u"), QStringLiteral("t"), nullptr, nullptr, 0, 0, 0);
  // The count stays at 1 with the option off, since the recorded flashes add up over the whole
  // test.
  EXPECT_EQ(ws.flashes.size(), 1u);
}

// The %t in the template gives way to the title, so Front becomes shot Front. The second capture
// would get the same name and takes _1 behind it.
TEST_F(Capture, AnEmptyNameTakesTheTemplatesName) {
  _OptionsHolder->edtFilenameTemplate->SetText(QStringLiteral("shot %t"));
  _pProgram->acceptCapture(QStringLiteral("u"), QStringLiteral("Front"), nullptr, bitmap(30, 20), 0, 0, 0);
  _pProgram->acceptCapture(QStringLiteral("u"), QStringLiteral("Front"), nullptr, bitmap(30, 20), 0, 0, 0);
  EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("shot Front"));
  EXPECT_EQ(_pMainEditor->getCaptureName(1), QStringLiteral("shot Front_1"));
}

TEST_F(Capture, DroppedFilesOpenAsPagesWithTheProgressForSeveral) {
  // A project of one page, saved by the editor's own output.
  _pProgram->acceptCapture(QStringLiteral("u"), QStringLiteral("t"), nullptr, bitmap(44, 33), 0, 0, 0);
  _pMainEditor->setCaptureName(0, QStringLiteral("kept"));
  const QString project = module.root() + QStringLiteral("old.qlp");
  {
    // The path is set on the saver's own dialog beforehand. The inner block ends the saver's life
    // before the pages are closed.
    TSaver saver(_pMainEditor, omProject);
    saver.dlgSaveProjectAs.FileName = project;
    ASSERT_TRUE(saver.execute());
  }
  // Starts the count from zero, so the three pages awaited below can come only from the drop.
  _pMainEditor->closeAllEditForms();
  QStringList files;
  for (int i = 0; i < 2; ++i) {
    // The project's page is 44 wide and these pictures are 30 and 31, so the width checked at the
    // end tells which file a page came from.
    QImage image(30 + i, 20, QImage::Format_RGB32);
    image.fill(qRgb(i * 100, 50, 50));
    const QString path = module.root() + QStringLiteral("drop%1.png").arg(i);
    ASSERT_TRUE(image.save(path, "PNG"));
    files << path;
  }
  files << project;
  QList<QUrl> urls;
  for (const QString& f : files)
    urls << QUrl::fromLocalFile(f);
  urls << QUrl(QStringLiteral("https://example.org/remote.png"));
  // Starts at -1 so that three outcomes stay apart: no row ever added, added while hidden (0),
  // added while visible (1).
  int shownWhileLoading = -1;
  // The list gets a row for each page, so this looks at the window in the middle of loading. A
  // later row overwrites the value, so the check sees the state at the last page.
  QObject::connect(_pMainEditor->lvAnnotations->model(), &QAbstractItemModel::rowsInserted, _pMainEditor,
                   [&] { shownWhileLoading = _pMainEditor->isVisible(); });
  // The window takes the drag of file addresses and opens them once the drop is over.
  const FileDropResult dropped = dropUrls(_pMainEditor, QPoint(50, 50), urls);
  EXPECT_TRUE(dropped.accepted);
  EXPECT_EQ(dropped.action, Qt::CopyAction);
  // The drop returns before the files are opened, so the pages have to be waited for while events
  // run.
  ASSERT_TRUE(waitUntil([this] { return pages() == 3; }, 5000))
      << "the pictures and the project's page; the remote address is skipped";
  EXPECT_EQ(_pMainEditor->getCaptureName(0), QStringLiteral("drop0"));
  EXPECT_EQ(_pMainEditor->getCaptureName(1), QStringLiteral("drop1"));
  EXPECT_EQ(_pMainEditor->getCaptureName(2), QStringLiteral("kept"));
  EXPECT_EQ(_pMainEditor->vectEditForms[2]->pImageBmp->Width(), 44);
  EXPECT_EQ(shownWhileLoading, 0) << "the window is hidden while the files load";
  EXPECT_TRUE(_pMainEditor->isVisible());
  EXPECT_FALSE(_pStatusForm->isVisible());
}

// Each drop proposes a move, and at every spot the window has to answer with a copy, open the file
// as one page and leave its bytes as they were.
TEST_F(Capture, DroppedFilesAreTakenAsCopiesWhereverOnTheWindowTheyLand) {
  _pProgram->acceptCapture(QStringLiteral("u"), QStringLiteral("t"), nullptr, bitmap(300, 200), 0, 0, 0);
  ASSERT_TRUE(_pMainEditor->isVisible());
  const QString file = module.root() + QStringLiteral("dropped.png");
  QImage image(30, 20, QImage::Format_RGB32);
  image.fill(qRgb(10, 200, 30));
  ASSERT_TRUE(image.save(file, "PNG"));
  const QByteArray bytes = readFile(file);
  const struct {
    const char* where;
    // A function and not a widget, because each drop adds a page and the current page's canvas has
    // to be looked up when its turn comes.
    std::function<QWidget*()> control;
  } spots[] = {{"the capture list", [] { return _pMainEditor->lvAnnotations->viewport(); }},
               {"the page's canvas", [] { return _pMainEditor->getCurrentEditForm()->pbScreen; }},
               {"the toolbar", [] { return _pMainEditor->MainToolbar; }},
               {"the window", [] { return _pMainEditor; }}};
  for (const auto& spot : spots) {
    SCOPED_TRACE(spot.where);
    // The drop is sent to the main window, so the spot inside the control is turned into the
    // window's coordinates.
    const QPoint at = spot.control()->mapTo(_pMainEditor, QPoint(5, 5));
    const int before = pages();
    // Shift: the file manager proposes to move the file.
    const FileDropResult dropped = dropFiles(_pMainEditor, at, {file}, Qt::ShiftModifier);
    EXPECT_TRUE(dropped.accepted);
    EXPECT_EQ(dropped.action, Qt::CopyAction) << "a move would let the source delete the file";
    EXPECT_TRUE(waitUntil([&] { return pages() == before + 1; }, 5000));
    EXPECT_EQ(readFile(file), bytes);
  }
  // A drag that offers no copy is refused.
  const int before = pages();
  const FileDropResult moveOnly = dropFiles(_pMainEditor, QPoint(50, 50), {file}, {}, Qt::MoveAction);
  EXPECT_FALSE(moveOnly.accepted);
  // Accepted files open only after the drop is over, so events run once here. Counting at once
  // would miss a page opened late.
  QCoreApplication::processEvents();
  EXPECT_EQ(pages(), before);
}

// A broken project is loaded before a good one, so a name remembered too early would show between
// the two.
TEST_F(Capture, OnlyAProjectThatOpenedBecomesTheOneProjectSaveWritesOver) {
  _pProgram->acceptCapture(QStringLiteral("u"), QStringLiteral("t"), nullptr, bitmap(20, 10), 0, 0, 0);
  const QString good = module.root() + QStringLiteral("good.qlp");
  {
    TSaver saver(_pMainEditor, omProject);
    saver.dlgSaveProjectAs.FileName = good;
    ASSERT_TRUE(saver.execute());
  }
  const QString broken = module.root() + QStringLiteral("broken.qlp");
  // Creates an empty file. The temporary object closes it at the end of the statement, before the
  // program reads it.
  QFile(broken).open(QIODevice::WriteOnly);
  ui().answerFileDialog(broken);
  ui().answerMessageBox(IDOK, QStringLiteral("The image format is not supported"));
  _pMainEditor->btnLoadProjectClick(nullptr);
  EXPECT_TRUE(_pMainEditor->strProjectFileName.isEmpty()) << "a project that failed to open is not preset";
  ui().answerFileDialog(good);
  _pMainEditor->btnLoadProjectClick(nullptr);
  // One page from the first capture and one from the good project, so the failed load has left no
  // page behind.
  EXPECT_EQ(pages(), 2);
  EXPECT_EQ(_pMainEditor->strProjectFileName, good);
}

// The caller gives the picture away with the call, so a refusal has to free it as well, and
// exactly once.
TEST_F(Capture, ARefusedCaptureFreesThePictureItWasHanded) {
  // Counts in its destructor through a reference to the test's variable. This works behind a
  // pointer to TBitmap because the base destructor is virtual.
  struct CountedBitmap : TBitmap {
    explicit CountedBitmap(int& freed) : freed(freed) {}
    ~CountedBitmap() override { ++freed; }
    int& freed;
  };
  // Declared before the bitmap so that it is still alive whenever the bitmap's destructor counts.
  int freed = 0;
  auto handed = std::make_unique<CountedBitmap>(freed);
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(Qt::white);
  handed->AssignImage(image);
  // 100 KB is far below the limit of 20000 KB, so the capture is refused before a page is made.
  ol::win32::overrideAvailableMemory(100);
  ui().answerMessageBox(IDOK, QStringLiteral("You need at least"));
  ui().answerMessageBox(IDOK, QStringLiteral("impossible to make more"));
  _pProgram->acceptCapture(QString(), QString(), nullptr, std::move(handed), 0, 0, 0);
  EXPECT_EQ(pages(), 0);
  EXPECT_EQ(freed, 1);
}
