// The program object: start-up and shut-down in their order, the built-in
// styles of a first start, assertions and the application's exception
// handler, the progress calls, the cursors, capture names from the
// template, URL opening and help, versions and server directives.
#include "annotation/uGraphUtils.h"
#include "annotation/uPNGChunk.h"
#include "annotation/uPalette.h"
#include "annotation/uStylePicker.h"
#include "base/uAssert.h"
#include "app/uMessageHandler.h"
#include "base/uMiscUtils.h"
#include "app/uDownloaderThread.h"
#include "app/uProgram.h"
#include "base/uProgramServices.h"
#include "base/uPromptDialog.h"
#include "base/uResources.h"
#include "base/uStatusWnd.h"
#include "base/uVornikapOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Streams.h"
#include "platform/win32/CodePage.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/FakeTimers.h"
#include "tests/app/FakeHost.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QCoreApplication>
#include <QDate>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <optional>
#include <string>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// The tests work through the global pointers of the running program (_pProgram, _OptionsHolder,
// _pMainEditor and others), which are set between start() and shutdownCore() and null outside
// them. A test that needs another host calls useHost() while no program runs and then start(). The
// settings file outlives a shutdown within a test, which is how a "next run" is played: shut down,
// look at or change the file, start again.
class Program : public CoreTest {
protected:
  // A program object started as a browser host or the standalone program
  // starts it.
  TProgram* start() {
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
    // function that returns one. A failed start is therefore reported here but does not stop the
    // test; the caller still gets whatever _pProgram holds.
    EXPECT_TRUE(ensureProgram());
    return _pProgram;
  }
  // After this call pointers taken from the earlier program are dangling. Read _pProgram and
  // options() again instead of using a TProgram* kept from before.
  void restart() {
    shutdownCore();
    start();
  }
  // Reads the global at each call, so the result is right after a restart too, and null while no
  // program runs.
  TVornikapOptions* options() { return _OptionsHolder; }
};

// Records the hosts' callbacks without a host library.
std::vector<FakeHost::Call> gCalls;
// The host callback is a plain function pointer and can capture nothing, so the calls go to the
// global gCalls. That list outlives a single test, which is why tests clear it before they install
// this callback. Both texts are copied into QStrings, so a record does not depend on the caller's
// buffers.
void recordCall(const char* command, const char16_t* argument) {
  gCalls.push_back({QString::fromLatin1(command), ol::text::fromWide(argument)});
}

} // namespace

// ---------------------------------------------------------------- start-up and shut-down

TEST_F(Program, StartUpMakesEveryWindowAndShutDownFreesThemInOrder) {
  // The ASSERTs guard the pointers that are used further down; a null one would crash the test
  // instead of failing it.
  TProgram* program = start();
  ASSERT_NE(program, nullptr);
  ASSERT_NE(_OptionsHolder, nullptr);
  ASSERT_NE(_PaletteForm, nullptr);
  ASSERT_NE(_pStatusForm, nullptr);
  ASSERT_NE(_pMainEditor, nullptr);
  ASSERT_NE(program->pMessageHandler, nullptr);
  EXPECT_EQ(liveOptionsForm(), _OptionsHolder);
  EXPECT_NE(pWorkBitmap, nullptr);
  EXPECT_TRUE(Application->OnException != nullptr);
  EXPECT_FALSE(_pMainEditor->isVisible());
  EXPECT_FALSE(_OptionsHolder->isVisible());

  // The page is made without a parent and handed to the editor. The test never deletes it: that it
  // is first in the list of destroyed objects below shows that it goes with the editor.
  auto* page = new TEditForm(nullptr);
  _pMainEditor->addEditForm(page, QStringLiteral("one"));
  // The order in which the windows go, and whether the options still exist
  // when the editor goes (it stores its panel in them).
  QStringList gone;
  // Starts as false, so the check after the shutdown also fails if the editor is never destroyed
  // and the lambda never runs.
  bool optionsWhenEditorWent = false;
  // The name is captured by value because the parameter is gone when the signal comes; the list is
  // captured by reference, so the watched objects must be destroyed while this test body still
  // runs. shutdownCore() below sees to that.
  auto watch = [&gone](QObject* o, const QString& name) {
    QObject::connect(o, &QObject::destroyed, [&gone, name] { gone << name; });
  };
  watch(page, QStringLiteral("page"));
  watch(_pMainEditor, QStringLiteral("editor"));
  QObject::connect(_pMainEditor, &QObject::destroyed, [&] { optionsWhenEditorWent = _OptionsHolder != nullptr; });
  watch(_OptionsHolder, QStringLiteral("options"));
  watch(_PaletteForm, QStringLiteral("palette"));
  watch(_pStatusForm, QStringLiteral("progress"));
  watch(program->pMessageHandler, QStringLiteral("messages"));

  shutdownCore();
  // Comparing whole lists checks the order and also that no object is missing or reported twice.
  EXPECT_EQ(gone, (QStringList{QStringLiteral("page"), QStringLiteral("editor"), QStringLiteral("options"),
                               QStringLiteral("palette"), QStringLiteral("progress"), QStringLiteral("messages")}));
  EXPECT_TRUE(optionsWhenEditorWent);
  EXPECT_EQ(_pProgram, nullptr);
  EXPECT_EQ(_OptionsHolder, nullptr);
  EXPECT_EQ(_PaletteForm, nullptr);
  EXPECT_EQ(_pStatusForm, nullptr);
  EXPECT_EQ(_pMainEditor, nullptr);
  EXPECT_EQ(_MessageHandlerForm, nullptr);
  EXPECT_EQ(liveOptionsForm(), nullptr);
  EXPECT_EQ(pWorkBitmap, nullptr);
  EXPECT_FALSE(Application->OnException);
  // 19 is the number of the cross-hair cursor, so this shows that the shutdown also takes the
  // registered cursors out of Screen, which itself lives on.
  EXPECT_FALSE(Screen->HasCursor(19));
  // The settings reached the file.
  EXPECT_EQ(storedValue(settingsRoot(), QStringLiteral("chkDefStylesCreated")), QStringLiteral("1"));

  // A host that goes on gets a fresh program with fresh windows.
  start();
  EXPECT_NE(_OptionsHolder, nullptr);
  EXPECT_NE(_pMainEditor, nullptr);
  // The page added to the first program must not turn up in the second one.
  EXPECT_TRUE(_pMainEditor->vectEditForms.empty());
}

TEST_F(Program, TheCursorsAreRegisteredUnderTheirNumbers) {
  TProgram* program = start();
  // Pairs the TProgram member that holds a cursor's number with the number expected and the
  // resource it is drawn from. The pointer to member lets one loop read all of these fields. The
  // numbers run from 5 to 21 with 9 left out, and that gap is checked after the loop.
  const struct {
    int16_t TProgram::*member;
    int number;
    const char* resource;
  } cursors[] = {{&TProgram::crPlus, 5, "PLUSCUR"},
                 {&TProgram::crNumber, 6, "NUMCUR"},
                 {&TProgram::crCircle, 7, "CIRCLECUR"},
                 {&TProgram::crSelectColor, 8, "SELECTCOLORCUR"},
                 {&TProgram::crBrush1, 10, "1XBRUSHCUR"},
                 {&TProgram::crBrush3, 11, "3XBRUSHCUR"},
                 {&TProgram::crBrush5, 12, "5XBRUSHCUR"},
                 {&TProgram::crBrush9, 13, "9XBRUSHCUR"},
                 {&TProgram::crBrush13, 14, "13XBRUSHCUR"},
                 {&TProgram::crBrush19, 15, "19XBRUSHCUR"},
                 {&TProgram::crBrush25, 16, "25XBRUSHCUR"},
                 {&TProgram::crShapes, 17, "SHAPESCUR"},
                 {&TProgram::crLines, 18, "LINESCUR"},
                 {&TProgram::crCross, 19, "CROSSCUR"},
                 {&TProgram::crCrossMinus, 20, "CROSSCUR_MINUS"},
                 {&TProgram::crCrossPlus, 21, "CROSSCUR_PLUS"}};
  QList<QImage> pictures;
  for (const auto& c : cursors) {
    SCOPED_TRACE(c.resource);
    EXPECT_EQ(program->*(c.member), c.number);
    ASSERT_TRUE(Screen->HasCursor(c.number));
    QPoint hot;
    // Draws the resource afresh by its name, independently of what the program registered, and
    // gets the hot spot through the second argument. The registered cursor is then compared with
    // this drawing.
    const QImage drawn = cursorResourceImage(QString::fromLatin1(c.resource), &hot);
    ASSERT_FALSE(drawn.isNull());
    const QCursor cursor = Screen->Cursors(c.number);
    EXPECT_EQ(cursor.hotSpot(), hot);
    // QImage treats pictures of different pixel formats as unequal, and the way through a pixmap
    // may change the format, so it is converted back before the comparison.
    EXPECT_EQ(cursor.pixmap().toImage().convertToFormat(drawn.format()), drawn);
    EXPECT_FALSE(pictures.contains(drawn)) << "each cursor has a picture of its own";
    pictures << drawn;
  }
  // An unregistered number yields the arrow and not an empty cursor, so a control can be given any
  // result of Cursors().
  EXPECT_FALSE(Screen->HasCursor(9));
  EXPECT_EQ(Screen->Cursors(9).shape(), Qt::ArrowCursor);
  // A control given number 19 shows the cross-hair.
  QWidget control;
  control.setCursor(Screen->Cursors(19));
  // Index 13 belongs to number 19: the table starts at 5 and skips 9, so 19 - 5 - 1 = 13. A row
  // inserted before CROSSCUR moves this index.
  EXPECT_EQ(control.cursor().pixmap().toImage().convertToFormat(pictures[13].format()), pictures[13]);
}

// Writes both kinds of chunk to a stream and loads it into a second image. The payload bytes alone
// would not show that the reader made objects of the right classes; the dynamic_casts do, since
// they give null for a chunk read as something more general.
TEST_F(Program, ThePrivateChunksReadBackAsTheirClasses) {
  start();
  TPngImage png;
  png.AssignImage(QImage(2, 2, QImage::Format_RGB32));
  auto* written = png.Chunks().Add<TChunkqKIn>();
  written->setKind(ckCropInfo);
  written->getPayload().buffer() = QByteArray("in");
  png.Chunks().Add<TChunkqKPn>()->getPayload().buffer() = QByteArray("pn");
  TMemoryStream stream;
  png.SaveToStream(stream);
  // Writing leaves the stream at its end; without going back to 0 the load would find nothing to
  // read.
  stream.seek(0);
  TPngImage read;
  read.LoadFromStream(stream);
  // The picture's own PNG chunks are not expected in this list, so the two added ones stand at
  // index 0 and 1, in the order in which they were added.
  ASSERT_EQ(read.Chunks().Count(), 2);
  auto* in = dynamic_cast<TChunkqKIn*>(read.Chunks().Item(0));
  auto* pn = dynamic_cast<TChunkqKPn*>(read.Chunks().Item(1));
  // Must stop the test on a null pointer, since the lines below dereference both.
  ASSERT_TRUE(in && pn);
  EXPECT_EQ(in->getKind(), ckCropInfo);
  EXPECT_EQ(in->getPayload().data(), QByteArray("in"));
  EXPECT_EQ(pn->getPayload().data(), QByteArray("pn"));
}

TEST_F(Program, TheWindowIconFollowsTheHost) {
  const struct {
    THostMode mode;
    const char* icon;
  } cases[] = {
      {hmIE, "MAINICON_IE"}, {hmThunderbird, "MAINICON_TB"}, {hmStandalone, "MAINICON_Ol"}, {hmFirefox, "MAINICON"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.icon);
    // The host is changed between a shutdown and a start, because the icon is chosen for the host
    // the program starts in. In the first round no program runs yet, so shutdownCore() has to cope
    // with having nothing to shut down.
    shutdownCore();
    useHost(c.mode);
    start();
    const QImage expected = loadIconResource(QString::fromLatin1(c.icon)).pixmap(32).toImage();
    // QIcon has no comparison of its own, so both icons are rendered at 32 pixels and the images
    // compared.
    EXPECT_EQ(QApplication::windowIcon().pixmap(32).toImage(), expected);
  }
}

// ---------------------------------------------------------------- built-in styles

TEST_F(Program, TheFirstStartWritesTheFiveStylesAndNoLaterStartDoes) {
  start();
  EXPECT_TRUE(options()->chkDefStylesCreated->Checked());
  const auto names = loadStyleNames();
  // The expected list is not in alphabetical order, so a loadStyleNames() that sorted the names
  // would fail here.
  QStringList listed;
  for (int i = 0; i < names->Count(); ++i)
    listed << (*names)[i];
  EXPECT_EQ(listed,
            (QStringList{QStringLiteral("Red Frame"), QStringLiteral("Green Frame (big text)"),
                         QStringLiteral("Yellow Rectangle"), QStringLiteral("Cold Glass"), QStringLiteral("Default")}));
  EXPECT_EQ(storedValue(settingsRoot(), QStringLiteral("chkDefStylesCreated")), QStringLiteral("1"));

  // The user deletes a style: it stays deleted. (The file is changed while
  // no program runs: a running one writes its own copy back when it goes,
  // the editor window's placement with it.)
  shutdownCore();
  TMemIniFile file(getSettingsFileName());
  // Erases the style's section but leaves chkDefStylesCreated in the file as "1". The next start
  // therefore finds the styles marked as created while one of them is missing, which is the state
  // of a user who deleted it.
  file.EraseSection(settingsRoot() + QStringLiteral("\\Styles\\Red Frame"));
  // The erasing so far changed the copy in memory. Without this write the next start would read
  // the old file with the style still in it.
  file.UpdateFile();
  start();
  // The closing bracket makes the search match a whole section header and not the beginning of a
  // longer style name. The second check, for a style that was kept, rules out that the first
  // passes just because the file is empty.
  EXPECT_FALSE(settingsText().contains(QStringLiteral("\\Styles\\Red Frame]")));
  EXPECT_TRUE(settingsText().contains(QStringLiteral("\\Styles\\Default]")));
}

// The settings are read back by style name and compared with a table written out here by hand, so
// a change to a built-in style has to be made in both places.
TEST_F(Program, TheBuiltInStylesHoldTheirTable) {
  start();
  // Colours are TColor values with red in the lowest byte: 0x0000FF is red and 0x00FFFF is yellow.
  // Values shared by all the styles, such as the font name, are not columns but are checked
  // directly in the loop.
  struct Row {
    const char* name;
    bool filled;
    TColor shapeColor, shapeFrame;
    int opacity, fontSize;
    bool bold;
    TColor backColor, textFrame;
    int alignment, snapping;
    int leftEnd, rightEnd, penWidth;
    TColor lineColor, lineFrame;
    bool number;
    int position;
  };
  const Row rows[] = {
      {"Red Frame", false, 0xFFECCC, 0x0000FF, 46, 12, false, 0xFEFEFE, 0x0000FF, 2, 2, 0, 0, 3, 0x0000FF, 0x0000CC,
       false, 1},
      {"Green Frame (big text)", false, 0x99FF99, 0x00CC00, 70, 16, false, 0xFEFEFE, 0x00CF00, 2, 2, 0, 0, 3, 0x00CF00,
       0x808080, false, 1},
      {"Yellow Rectangle", true, 0x00FFFF, 0x000000, 60, 12, false, 0xCCFFFF, 0x808080, 2, 2, 0, 0, 3, 0x333333,
       0x808080, false, 1},
      {"Cold Glass", true, 0xFF6600, 0x000000, 65, 12, true, 0xFFFFFF, 0x808080, 0, 2, 2, 1, 1, 0x0000FF, 0x00009B,
       true, 1},
      {"Default", true, 0x008000, 0x000000, 60, 11, false, 0xD1FFFF, 0x808080, 0, 2, 2, 1, 1, 0x0000FF, 0x00009B, true,
       1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Constructing the style with a name is what fills its settings; no separate load call is made
    // before they are read.
    TShapeStyle style(QString::fromLatin1(r.name));
    const TAnnotationSettings& s = style.settings;
    EXPECT_TRUE(s.shape.bVisible && s.text.bVisible && s.line.bVisible);
    EXPECT_EQ(s.shape.bFilled, r.filled);
    EXPECT_EQ(s.shape.color, r.shapeColor);
    EXPECT_EQ(s.shape.frameColor, r.shapeFrame);
    EXPECT_EQ(s.shape.nShapeType, 0);
    EXPECT_EQ(s.shape.nOpacity, r.opacity);
    EXPECT_EQ(s.text.strFontName, QStringLiteral("Arial"));
    EXPECT_EQ(s.text.nFontSize, r.fontSize);
    EXPECT_EQ(s.text.bBold, r.bold);
    EXPECT_FALSE(s.text.bItalic || s.text.bUnderlined);
    EXPECT_EQ(s.text.color, 0);
    EXPECT_TRUE(s.text.bFilled);
    EXPECT_EQ(s.text.backColor, r.backColor);
    EXPECT_EQ(s.text.frameColor, r.textFrame);
    EXPECT_EQ(s.text.nAlignment, r.alignment);
    EXPECT_EQ(s.text.nSnapping, r.snapping);
    EXPECT_EQ(s.line.leftEnd, r.leftEnd);
    EXPECT_EQ(s.line.rightEnd, r.rightEnd);
    EXPECT_EQ(s.line.nPenWidth, r.penWidth);
    EXPECT_EQ(s.line.color, r.lineColor);
    EXPECT_EQ(s.line.frameColor, r.lineFrame);
    EXPECT_EQ(s.number.bVisible, r.number);
    // The number's position is 1 in all rows, including the styles whose number is hidden: a
    // hidden part still has its values stored.
    EXPECT_EQ(s.nNumberPosition, r.position);
    // Every key of the style is in the file, not only defaults.
    for (const char* key : {"text.alignment", "text.snapping", "number.position", "shape.opacity"})
      EXPECT_NE(storedValue(settingsRoot() + QStringLiteral("\\Styles\\") + QString::fromLatin1(r.name),
                            QString::fromLatin1(key)),
                QStringLiteral("<none>"));
  }
}

// ---------------------------------------------------------------- diagnostics

TEST_F(Program, AFailedAssertionAbandonsTheOperationSilently) {
  // The progress window is shown first so that there is something to clean up: it disables the
  // editor, and an operation that breaks off halfway never reaches its own hideProgress(). The
  // handler has to hide the window and enable the editor in its place.
  start();
  _pProgram->showProgress(QStringLiteral("Working"), 10);
  ASSERT_TRUE(_pStatusForm->isVisible());
  ASSERT_FALSE(_pMainEditor->isEnabled());
  bool after = false;
  // runGuarded() stands for the event loop's guard: an exception leaving the lambda goes to the
  // application's handler and not to the test. The flag "after" stays false if the assertion
  // really left the operation.
  ol::vcl::runGuarded([&] {
    TRegistryOptions::getControlValue(nullptr); // asserts
    after = true;
  });
  EXPECT_FALSE(after);
  EXPECT_TRUE(ui().messageBoxes().empty());
  EXPECT_FALSE(_pStatusForm->isVisible());
  EXPECT_TRUE(_pMainEditor->isEnabled());
  try {
    // Outside runGuarded() the exception itself can be seen. Its message is exactly "skip", the
    // text the handler drops without a message box, so changing it on one side alone would make
    // failed assertions visible to users.
    OL_ASSERT(1 == 2, "uProgram");
    FAIL() << "an assertion goes on";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, QStringLiteral("skip"));
  }
}

// The rows mark the limits of the two rules. "skip" must match as a whole and in lower case, so
// "skip " and "Skip" are shown. The focus complaint is matched by its beginning, so "Cannot focus"
// alone is dropped, while "Error: Cannot focus a window" is shown because the words come later.
TEST_F(Program, TheExceptionHandlerDropsSkipAndFocusComplaintsOnly) {
  start();
  const struct {
    const char* message;
    bool shown;
  } cases[] = {{"skip", false},
               {"skip ", true},
               {"Skip", true},
               {"Cannot focus a disabled or invisible window", false},
               {"Cannot focus", false},
               {"Error: Cannot focus a window", true},
               {"Out of system resources", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ui().reset();
    // Opened again in every round, because the handler must hide the progress window for dropped
    // messages as well as for shown ones.
    _pProgram->showProgress(QStringLiteral("Working"), 3);
    // The answer is scripted before the throw, since the box opens inside runGuarded(). None is
    // scripted for a dropped message, where no box may come.
    if (c.shown) ui().answerMessageBox(IDOK);
    ol::vcl::runGuarded([&] { throw Exception(QString::fromLatin1(c.message)); });
    EXPECT_FALSE(_pStatusForm->isVisible());
    const auto boxes = ui().messageBoxes();
    ASSERT_EQ(boxes.size(), c.shown ? 1u : 0u);
    if (c.shown) {
      EXPECT_EQ(boxes[0].caption, QStringLiteral("An exception occured"));
      EXPECT_EQ(boxes[0].text, QString::fromLatin1(c.message));
      // The mask leaves out the button bits, so this checks just the icon and that the box stays
      // on top.
      EXPECT_EQ(boxes[0].flags & (MB_ICONMASK | MB_TOPMOST), MB_ICONERROR | MB_TOPMOST);
    }
  }
}

// ---------------------------------------------------------------- progress window

TEST_F(Program, TheProgressCallsShowTheWindowAndLetPendingWorkRun) {
  start();
  int ticks = 0;
  // A timer of 0 ms fires when events are next processed. The test runs no event loop here, so a
  // count of 1 after showProgress() proves that the call itself let pending events run. The same
  // is done for stepProgress() below.
  QTimer::singleShot(0, [&ticks] { ++ticks; });
  _pProgram->showProgress(QStringLiteral("Please wait: loading picture..."), 3);
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(_pStatusForm->isVisible());
  EXPECT_EQ(_pStatusForm->lblStatusMsg->Caption(), QStringLiteral("Please wait: loading picture..."));
  EXPECT_EQ(_pStatusForm->pbProgress->Max(), 3);
  EXPECT_EQ(_pStatusForm->pbProgress->Position(), 0);
  EXPECT_FALSE(_pMainEditor->isEnabled());

  QTimer::singleShot(0, [&ticks] { ++ticks; });
  // A step is relative and setProgress() is absolute: the position goes from 0 to 1 by the step,
  // and then to 2, not to 3, by the call with 2.
  _pProgram->stepProgress(1);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(_pStatusForm->pbProgress->Position(), 1);
  _pProgram->setProgress(QStringLiteral("Almost"), 2);
  EXPECT_EQ(_pStatusForm->lblStatusMsg->Caption(), QStringLiteral("Almost"));
  EXPECT_EQ(_pStatusForm->pbProgress->Position(), 2);

  _pProgram->hideProgress();
  EXPECT_FALSE(_pStatusForm->isVisible());
  EXPECT_TRUE(_pMainEditor->isEnabled());

  // Without an editor window only the progress window is hidden.
  delete _pMainEditor;
  // Cleared by hand after the delete, because the progress calls and the later shutdown go by this
  // pointer; a stale one would lead them to a destroyed window.
  _pMainEditor = nullptr;
  _pProgram->showProgress(QStringLiteral("x"), 1);
  _pProgram->hideProgress();
  EXPECT_FALSE(_pStatusForm->isVisible());
}

// Covers the calls that other layers make on the editor. The fake window system holds the
// foreground window as a plain field, so the test can both read what showEditor() set and put
// another state in its place.
TEST_F(Program, EditorServices) {
  start();
  ol::test::FakeWindowSystem ws;
  auto* page = new TEditForm(nullptr);
  // showEditor needs a current page.
  _pProgram->showEditor();
  EXPECT_FALSE(_pMainEditor->isVisible());
  // Adding a page does not suffice for this test: it is also activated, so that showEditor() finds
  // a current page.
  _pMainEditor->addEditForm(page, QStringLiteral("p"));
  _pMainEditor->activateEditForm(page, false);
  _pProgram->showEditor();
  EXPECT_TRUE(_pMainEditor->isVisible());
  // Shown, it is made the foreground window.
  EXPECT_EQ(ws.foreground, hwndOf(_pMainEditor));

  ws.foreground = nullptr;
  EXPECT_FALSE(_pProgram->isEditorInFront());
  ws.foreground = hwndOf(_pMainEditor);
  EXPECT_TRUE(_pProgram->isEditorInFront());
  // With no foreground window the busy flag alone must make the answer true: the editor counts as
  // in front while it is working, whatever the window system says.
  ws.foreground = nullptr;
  _pMainEditor->bBusy = true;
  EXPECT_TRUE(_pProgram->isEditorInFront());
  _pMainEditor->bBusy = false;

  _pProgram->closeEditor();
  EXPECT_FALSE(_pMainEditor->isVisible());
  EXPECT_EQ(_pMainEditor->ModalResult(), 1);

  // The dialog's answer is registered under its class name before showOptions(), because the call
  // opens it modally and returns after it has been answered.
  ui().onModal(QStringLiteral("TVornikapOptions"), [](QWidget*) { return mrOk; });
  _pProgram->showOptions();
  EXPECT_EQ(ui().calls().back().kind, UiCall::Modal);
  EXPECT_EQ(_pProgram->getProductName(), QStringLiteral("Ordelune"));
}

TEST_F(Program, TheLayersBelowReachItsServicesExactlyWhileItIsTheProgram) {
  // A fallback that is no cursor number (those run from 5 to 21), so a returned fallback cannot be
  // mistaken for a real cursor.
  constexpr int16_t kNoProgram = -7;
  EXPECT_EQ(ol::programServices(), nullptr);
  EXPECT_EQ(ol::registeredCursor(&TRegisteredCursors::crCross, kNoProgram), kNoProgram);

  TProgram* program = start();
  ASSERT_NE(ol::programServices(), nullptr);
  // The cast gives the address of the base part of the object, which is what the interface pointer
  // holds; it shows that the services are the program itself and not a separate object.
  EXPECT_EQ(ol::programServices(), static_cast<TProgramServices*>(program));
  EXPECT_EQ(ol::registeredCursor(&TRegisteredCursors::crCross, kNoProgram), 19);
  EXPECT_EQ(ol::registeredCursor(&TRegisteredCursors::crBrush25, kNoProgram), 16);

  // A call through the interface is the program's own.
  auto* page = new TEditForm(nullptr);
  _pMainEditor->addEditForm(page, QStringLiteral("p"));
  _pMainEditor->activateEditForm(page, false);
  program->showEditor();
  ASSERT_TRUE(_pMainEditor->isVisible());
  ol::programServices()->closeEditor();
  EXPECT_FALSE(_pMainEditor->isVisible());

  // While it shuts down, _pProgram no longer points at it: nor do the services.
  _pProgram = nullptr;
  // The program object still exists at this point. The services follow the _pProgram pointer and
  // not the object's lifetime, so callers get null or their fallback as soon as the pointer is
  // cleared.
  EXPECT_EQ(ol::programServices(), nullptr);
  EXPECT_EQ(ol::registeredCursor(&TRegisteredCursors::crCross, kNoProgram), kNoProgram);
  // Put back so that shutdownCore() finds the program and can free it.
  _pProgram = program;

  shutdownCore();
  EXPECT_EQ(ol::programServices(), nullptr);

}

TEST_F(Program, CaptureNamesComeFromTheTemplate) {
  FakeTimers clock; // outlives the program: shut down below
  start();
  const QDate today = QDate::currentDate();
  const QString date = today.toString(QStringLiteral("yyyy-MM-dd"));
  struct Case {
    const char* pattern;
    int counter;
    bool pad;
    int digits;
    const char* url;
    const char* title;
    QString name;
    int counterAfter;
  };
  const Case cases[] = {
      {"%y-%m-%d %n", 7, true, 3, "", "", date + QStringLiteral(" 007"), 8},
      {"%n", 7, false, 3, "", "", QStringLiteral("7"), 8},
      {"%n", 12345, true, 3, "", "", QStringLiteral("12345"), 12346},
      {"%u", 1, true, 3, "HTTPS://www.Example.com/a/b.html", "", QStringLiteral("www_Example_com_a_b_html"), 1},
      {"%u", 1, true, 3, "hthttp://tp://x.org", "", QStringLiteral("x_org"), 1},
      {"%u %t", 1, true, 3, "ftp://files.example", "a|b<c>d\"e?f*g:h\\i",
       QStringLiteral("files_example aIb{c}d_e_f_g_h_i"), 1},
      {"%t", 4, true, 2, "", "Page %n", QStringLiteral("Page 04"), 4},
      {"", 5, true, 3, "https://e.com", "T", QStringLiteral("Untitled"), 5},
      {"Ordelune capture #%n", 9, true, 3, "", "", QStringLiteral("Ordelune capture #009"), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The template is read from the option controls, so the case is set up through them and not
    // through the settings file.
    options()->edtFilenameTemplate->SetText(QString::fromLatin1(c.pattern));
    options()->spnNextNum->SetPosition(c.counter);
    options()->chkPadNumber->SetChecked(c.pad);
    options()->spnNumberPadding->SetPosition(c.digits);
    EXPECT_EQ(_pProgram->expandFileNameTemplate(QString::fromLatin1(c.url), QString::fromLatin1(c.title)), c.name);
    EXPECT_EQ(TRegistryOptions::getControlValue(options()->spnNextNum), c.counterAfter);
    // The counter shows in two controls, the spinner and its edit box; both have to follow.
    EXPECT_EQ(options()->edtNextNum->Text(), QString::number(c.counterAfter));
  }
  // The counter is an option: numbering goes on in the next run, even one
  // that follows at once.
  restart();
  // The last row took number 9 and left the counter at 10; that value has come back from the file.
  EXPECT_EQ(TRegistryOptions::getControlValue(options()->spnNextNum), 10);
  // It reaches the file a moment after the capture that counted on, not
  // while that capture is on its way to the screen.
  options()->edtFilenameTemplate->SetText(QStringLiteral("%n"));
  _pProgram->expandFileNameTemplate(QString(), QString());
  // The new value 11 is in the control at once while the file still holds 10, because the save
  // waits for a timer. The fake clock stands still until advance() moves it by exactly that delay,
  // so the test neither sleeps nor depends on speed.
  EXPECT_EQ(TRegistryOptions::getControlValue(options()->spnNextNum), 11);
  EXPECT_EQ(storedValue(settingsRoot(), QStringLiteral("spnNextNum")), QStringLiteral("10"));
  clock.advance(TProgram::kOptionsSaveDelayMs);
  EXPECT_EQ(storedValue(settingsRoot(), QStringLiteral("spnNextNum")), QStringLiteral("11"));
  // Has to come before the end of the test body: the clock is a local object and would otherwise
  // be destroyed while the program still uses its timers.
  shutdownCore();
}

// ---------------------------------------------------------------- integration offer, links and help

TEST_F(Program, TheIntegrationQuestionIsAskedOncePerSettingsFile) {
  start();
  // A single answer is scripted for three offers, two in one run and one after a restart, and one
  // box is expected in all. Even "No" counts as asked, so the stored flag turns to 0 whatever the
  // user answers.
  ui().answerMessageBox(IDNO, QStringLiteral("Do you want Vornikap to be available in Internet Explorer?"));
  _pProgram->offerIEIntegration();
  _pProgram->offerIEIntegration();
  restart();
  _pProgram->offerIEIntegration();
  const auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Vornikap Integration"));
  EXPECT_EQ(boxes[0].flags & (MB_TYPEMASK | MB_ICONMASK | MB_TOPMOST), MB_YESNO | MB_ICONQUESTION | MB_TOPMOST);
  EXPECT_EQ(storedValue(settingsRoot(), QStringLiteral("chkFirstPromotionIEIntegration")), QStringLiteral("0"));
}

TEST_F(Program, OpenURLInABrowserHostGoesToTheHostAndStepsTheEditorAside) {
  start();
  // Without a host callback nothing happens.
  _pProgram->openURL(QStringLiteral("https://example.com/"));
  EXPECT_TRUE(ui().calls().empty());

  gCalls.clear();
  setHostCallback(&recordCall);
  int hints = 0;
  // Scripts the next hint dialog and sets its "don't show again" box to the given value before
  // confirming. Each call prepares one dialog, so it is made once for each openURL() that should
  // show the hint; the counter tells how many really came.
  auto answerHint = [&hints](bool remember) {
    ui().onModal(QStringLiteral("TPromptDialog"), [&hints, remember](QWidget* w) {
      auto* dialog = static_cast<TPromptDialog*>(w);
      ++hints;
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Hiding Vornikap"));
      dialog->cbDontShowAgain->SetChecked(remember);
      return mrOk;
    });
  };
  answerHint(false);
  _pProgram->openURL(QStringLiteral("https://example.com/a"));
  EXPECT_EQ(_pMainEditor->ModalResult(), 3);
  answerHint(true);
  _pProgram->openURL(QStringLiteral("https://example.com/b"));
  // Set back to 0 so that the 3 found at the end must come from the last call, the one without a
  // hint. Two hints for three calls: the first left the box unticked, the second ticked it, and
  // the third no longer asked.
  _pMainEditor->SetModalResult(0);
  _pProgram->openURL(QString()); // remembered: no hint any more
  EXPECT_EQ(hints, 2);
  EXPECT_EQ(_pMainEditor->ModalResult(), 3);
  // An empty address is passed to the host too, so there are three calls. The size is asserted
  // first because the lines below index the list.
  ASSERT_EQ(gCalls.size(), 3u);
  EXPECT_EQ(gCalls[0].command, QStringLiteral("openURL"));
  EXPECT_EQ(gCalls[0].argument, QStringLiteral("https://example.com/a"));
  EXPECT_EQ(gCalls[2].argument, QString());
}

TEST_F(Program, TheStandaloneProgramOpensAddressesWithTheDesktop) {
  useHost(hmStandalone);
  start();
  // In the standalone program the start itself installs a callback, so the test sets none;
  // openURL() then takes the same way as in a browser host but ends at the desktop, where "opener"
  // records the address.
  EXPECT_EQ(getHostCallback(), &standaloneHostCallback);
  _pProgram->openURL(QStringLiteral("https://example.com/page"));
  // Only web addresses: nothing else is handed to the desktop.
  _pProgram->openURL(QStringLiteral("javascript:alert(1)"));
  _pProgram->openURL(QStringLiteral("file:///etc/passwd"));
  // Not a local file either, even one that exists: a server's link must not
  // start whatever program the desktop has for it.
  const QString local = module.root() + QStringLiteral("run-me.desktop");
  // The file must really exist: the refusal then rests on the kind of address and not on a missing
  // file. The second attempt puts blanks in front of the path, which must not change the outcome.
  ASSERT_TRUE(writeFile(local, "[Desktop Entry]\nExec=false\n"));
  _pProgram->openURL(local);
  _pProgram->openURL(QStringLiteral("  ") + local);
  EXPECT_EQ(opener.opened, QStringList{QStringLiteral("https://example.com/page")});
  // 3 is the result that steps the editor aside for a browser host; here the editor stays as it
  // is.
  EXPECT_NE(_pMainEditor->ModalResult(), 3);

  // First "No", which must leave the list at the one address opened above, then "Yes", which adds
  // the second. The help page differs from the one a browser host gets.
  ui().answerMessageBox(IDNO, QStringLiteral("help is not available"));
  _pProgram->showHelp();
  EXPECT_EQ(opener.opened.size(), 1);
  ui().answerMessageBox(IDYES, QStringLiteral("help is not available"));
  _pProgram->showHelp();
  ASSERT_EQ(opener.opened.size(), 2);
  EXPECT_EQ(opener.opened[1], makerSite() + QStringLiteral("/demos/intro.html"));
  EXPECT_EQ(ui().messageBoxes()[0].caption, QStringLiteral("Question"));
}

TEST_F(Program, HelpInABrowserHostOpensTheAddOnDemoThroughTheHost) {
  start();
  gCalls.clear();
  setHostCallback(&recordCall);
  ui().answerMessageBox(IDYES, QStringLiteral("online demo"));
  _pProgram->showHelp();
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].argument, makerSite() + QStringLiteral("/vornikap/demo.php"));
  EXPECT_EQ(_pMainEditor->ModalResult(), 3);
  // The address went through the host's callback, so the desktop must not have been asked as well.
  EXPECT_TRUE(opener.opened.isEmpty());
}

// ---------------------------------------------------------------- versions and server directives

TEST_F(Program, VersionTexts) {
  TProgram* program = start();
  EXPECT_EQ(program->strVersion, QString()) << "a browser host's version is the add-on's";
  program->setAddonVersion(QStringLiteral("2.5"));
  EXPECT_EQ(program->strVersion, QStringLiteral("2.5"));
  EXPECT_EQ(program->getVersionString(), QStringLiteral("2.5"));

  shutdownCore();
  useHost(hmStandalone);
  // The version lives in the core library's file: start with the real core
  // as the module, the settings file staying where the test put it.
  const HINSTANCE probe = getModuleInstance();
  // Finds the module through the address of a function that lies in it, so the version is read
  // from the file that holds the core, whatever that file is called.
  setModuleInstance(ol::win::moduleOfAddress(reinterpret_cast<const void*>(&ensureProgram)));
  program = start();
  QString file, language;
  const bool known = getFileVersionInfo(GetModuleFileName(getModuleInstance()), file, language);
  // Put back before the ASSERT below: a failed one leaves the test at once, and the later tests
  // would go on with the wrong module.
  setModuleInstance(probe);
  ASSERT_TRUE(known);
  // The file version a.b.0.0 is shown as 1.9.b.
  const QString major = file.left(file.indexOf(QStringLiteral(".0.0")));
  EXPECT_EQ(program->strVersion, QStringLiteral("1.9.") + major.mid(2));
  EXPECT_FALSE(program->strVersion.contains(QStringLiteral(".0.0")));
}

TEST_F(Program, ServerDirectivesRunOneByOne) {
  start();
  gCalls.clear();
  setHostCallback(&recordCall);
  struct Case {
    const char* what;
    QString text;
    QStringList boxes; // caption + "|" + text
    QStringList links;
  };
  // A block runs from one directive to the next, so a body may span lines. Line breaks at its end
  // are dropped, those inside are kept: "!ERROR:bad" followed by an empty line gives "bad", while
  // "Hello\r\nworld" stays as it is. A block that cannot be read is passed over and the next one
  // still runs, as the rows with a lost first block or refused links show.
  const Case cases[] = {
      {"a message over two lines",
       QStringLiteral("!MESSAGE:Hello\r\nworld"),
       {QStringLiteral("Server Message|Hello\r\nworld")},
       {}},
      {"a directive without a body", QStringLiteral("!MESSAGE:"), {}, {}},
      {"links over two lines are no web address", QStringLiteral("!LINKS:a\nb"), {}, {}},
      {"only web addresses are opened",
       QStringLiteral("!LINKS:file:///etc/passwd\r\n!LINKS:javascript:x\r\n!LINKS:http://ok.example/p"),
       {},
       {QStringLiteral("http://ok.example/p")}},
      {"names are case-sensitive", QStringLiteral("!message:x"), {}, {}},
      {"text before the first directive",
       QStringLiteral("intro\r\n!ERROR:bad\r\n\r\n!MESSAGE:m"),
       {QStringLiteral("Server Error|bad"), QStringLiteral("Server Message|m")},
       {}},
      {"a line without a colon drops its block",
       QStringLiteral("!MESSAGE\r\nlost\r\n!LINKS:https://x.example"),
       {},
       {QStringLiteral("https://x.example")}},
      {"quotes keep line breaks",
       QStringLiteral("!MESSAGE:\"a\r\nb\""),
       {QStringLiteral("Server Message|\"a\r\nb\"")},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui().reset();
    gCalls.clear();
    // One OK is scripted for each box the case expects, before processInfo() runs, because the
    // boxes open one after the other within that call.
    for (int i = 0; i < c.boxes.size(); ++i)
      ui().answerMessageBox(IDOK);
    _pProgram->processInfo(c.text);
    QStringList boxes;
    for (const UiCall& b : ui().messageBoxes()) {
      boxes << b.caption + QLatin1Char('|') + b.text;
      EXPECT_TRUE(b.flags & MB_TOPMOST);
    }
    EXPECT_EQ(boxes, c.boxes);
    QStringList links;
    // Links go out through the host callback, so the recorded arguments are the addresses opened,
    // in order. Refused ones never reach it and leave no entry.
    for (const auto& call : gCalls)
      links << call.argument;
    EXPECT_EQ(links, c.links);
  }
}

TEST_F(Program, TheHiddenWindowHandsTheDownloadersTextsOn) {
  TProgram* program = start();
  program->setAddonVersion(QStringLiteral("1.9.81"));
  // Makes the text a zero-ended block from malloc and passes its address as the message's WPARAM,
  // the way the downloader's texts arrive. The test gives the block away: it neither frees it nor
  // touches it after the call.
  auto buffer = [](const char* text) {
    char* b = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(b, text);
    return reinterpret_cast<WPARAM>(b);
  };
  ui().answerMessageBox(IDOK, QStringLiteral("from the server"));
  EXPECT_EQ(program->pMessageHandler->perform(WM_USER + 1, buffer("!MESSAGE:from the server"), 0), 0);
  // A message without its text does nothing.
  program->pMessageHandler->perform(WM_USER + 1, 0, 0);
  program->pMessageHandler->perform(WM_USER + 2, 0, 0);
  // Still the single box of the first message; the two messages with a null pointer added none.
  ASSERT_EQ(ui().messageBoxes().size(), 1u);

  // A newer version: the question, then the page through the host.
  gCalls.clear();
  setHostCallback(&recordCall);
  ui().answerMessageBox(IDYES, QStringLiteral("A newer version 1.9.82 is available"));
  // Going to the page through the host first brings the hint that the editor steps aside, so that
  // dialog needs an answer too.
  ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget*) { return mrOk; });
  // The first line is the version, the second the page. The line break at the end must not become
  // part of the address, as the recorded argument shows.
  program->pMessageHandler->perform(WM_USER + 2, buffer("1.9.82\r\nhttps://download.example/page\r\n"), 0);
  ASSERT_EQ(ui().messageBoxes().size(), 2u);
  EXPECT_EQ(ui().messageBoxes()[1].caption, QStringLiteral("Update available"));
  EXPECT_EQ(
      ui().messageBoxes()[1].text,
      QStringLiteral("Your current version of Ordelune is 1.9.81. A newer version 1.9.82 is available.\r\nDo you want "
                     "to open download webpage?"));
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].argument, QStringLiteral("https://download.example/page"));

  // Versions compare by length first, then as text.
  const struct {
    const char* info;
    bool manual;
    const char* caption;
  } cases[] = {{"1.9.9\n", false, "Update available"}, {"1.9.100\n", false, "Update available"},
               {"1.9.81\nx", false, nullptr},          {"1.9.81\nx", true, "No updates found"},
               {"1.9.80\n", true, "No updates found"}, {"no line feed", true, "No updates found"},
               {"\nhttps://x", false, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info);
    ui().reset();
    // Decides what happens when there is nothing new: a check the user asked for reports "No
    // updates found", even for a text without a version line, while an automatic one stays silent.
    // The same answer for 1.9.81 appears in both forms in the table.
    program->bManualUpdateCheck = c.manual;
    if (c.caption) ui().answerMessageBox(IDNO);
    program->onUpdateInfo(QString::fromLatin1(c.info));
    ASSERT_EQ(ui().messageBoxes().size(), c.caption ? 1u : 0u);
    if (c.caption) {
      EXPECT_EQ(ui().messageBoxes()[0].caption, QString::fromLatin1(c.caption));
    }
  }
}

TEST_F(Program, TheHiddenWindowHandlesAWorkersMessageOnItsOwnThread) {
  // The downloader sends from its own thread and waits for the answer; the
  // message is handled where the windows live.
  QThread* handledOn = nullptr;
  // A handler of the test's own replaces the program's. It returns true for "handled" and puts the
  // answer in m.Result: one more than WParam, so 41 must come back as 42 and a default answer of 0
  // would be noticed.
  TMessageHandlerForm form(nullptr, [&handledOn](TMessage& m) {
    handledOn = QThread::currentThread();
    m.Result = static_cast<LRESULT>(m.WParam) + 1;
    return true;
  });
  // Atomic because the main thread polls it while the worker sets it. The result is a plain
  // variable: it is written before the flag is set and read after join(), so the two threads never
  // touch it at the same time.
  std::atomic<bool> done{false};
  LRESULT result = 0;
  std::thread sender([&] {
    result = form.perform(WM_USER + 1, 41, 0);
    done = true;
  });
  // The worker is blocked inside perform() until this thread handles the message. Events must
  // therefore be processed here before join(); joining first would leave both threads waiting for
  // each other.
  while (!done)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  sender.join();
  EXPECT_EQ(handledOn, form.thread());
  EXPECT_EQ(result, 42);
  // A send from the window's own thread is handled at once.
  handledOn = nullptr;
  // No events are processed around this call, so the result 2 shows that the handler ran directly.
  // Queueing a message to the own thread and waiting for it would never end.
  EXPECT_EQ(form.perform(WM_USER + 2, 1, 0), 2);
  EXPECT_EQ(handledOn, QThread::currentThread());
}

TEST_F(Program, ABrowserHostStartsNoUpdateCheck) {
  TProgram* program = start();
  program->checkForUpdates(true);
  // The request came from the user, yet the flag stays false: in a browser host the call returns
  // before it records anything.
  EXPECT_FALSE(program->bManualUpdateCheck);
  shutdownCore();
  useHost(hmStandalone);
  program = start();
  program->checkForUpdates(true);
  EXPECT_TRUE(program->bManualUpdateCheck);
  // The standalone check asks the update server (the fixture's, where
  // nothing listens) on a worker; shut-down stops it.
  EXPECT_LE(TDownloaderThread::running(), 1);
  shutdownCore();
  // Checked straight after the shutdown, without waiting, so shutdownCore() must not return before
  // the worker has ended. Above, the count may already be 0 if the refused connection came back
  // quickly, hence "at most 1".
  EXPECT_EQ(TDownloaderThread::running(), 0);
}

// An update check that cannot reach the server (the fixture's refuses every
// connection) is told when the user asked for it, and only then.
TEST_F(Program, AnUpdateCheckThatCannotReachTheServerIsToldOnlyWhenTheUserAskedForIt) {
  useHost(hmStandalone);
  TProgram* program = start();
  program->checkForUpdates(false);
  // The worker hands its answer on before it ends.
  ASSERT_TRUE(waitUntil([] { return TDownloaderThread::running() == 0; }, 30000));
  // The worker has ended, but what it sent may still lie in the queue. It is delivered first, so
  // that the empty list means silence and not a box still to come.
  Application->ProcessMessages();
  EXPECT_TRUE(ui().messageBoxes().empty());

  ui().answerMessageBox(IDOK, QStringLiteral("could not check for updates"));
  program->checkForUpdates(true);
  // Waits for the box itself, which appears on this thread while the worker may still be running.
  ASSERT_TRUE(waitUntil([] { return !ui().messageBoxes().empty(); }, 30000));
  const UiCall box = ui().messageBoxes()[0];
  EXPECT_EQ(box.caption, QStringLiteral("Update check failed"));
  EXPECT_EQ(box.text, QStringLiteral("Ordelune could not check for updates:\nthe update server could not be reached or "
                                     "gave no answer.\nPlease check your Internet connection and try again later."));
  EXPECT_EQ(box.flags & (MB_TYPEMASK | MB_ICONMASK), MB_OK | MB_ICONWARNING);
}

namespace {
// A filter the host installed before the core: it sees the quits the core
// lets through, and keeps them from ending the test program.
class QuitCatcher final : public QObject {
public:
  // Returning true ends the Quit event here, after counting it; returning false lets all other
  // events go on to the application.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Quit) return false;
    ++passed;
    return true;
  }
  int passed = 0;
};
} // namespace

// In a browser host the process ends when the host's application quits (as
// it does with its last window): while the editor holds pages the quit
// waits for the user's answer; "No" keeps it from happening and brings the
// editor forward with the pages.
TEST_F(Program, InABrowserHostTheHostsQuitWaitsForTheUsersAnswerWhileTheEditorHoldsPages) {
  useHost(hmIE);
  QuitCatcher catcher;
  // Must be installed before start(). Qt calls the filter installed last first, so the core's
  // filter decides about a quit before this one sees it; the other way round this filter would
  // swallow every quit and the core would never be asked.
  QCoreApplication::instance()->installEventFilter(&catcher);
  start();
  // sendEvent() delivers at once and returns after the filters have run, so the counter and the
  // question can be checked on the next line, and the event may live on the stack.
  auto quit = [] {
    QEvent event(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
  };
  quit();
  EXPECT_EQ(catcher.passed, 1) << "nothing held: the quit goes on";
  EXPECT_TRUE(ui().calls().empty());

  auto* page = new TEditForm(nullptr, _pMainEditor);
  _pMainEditor->addEditForm(page, QStringLiteral("capture"));
  _pMainEditor->Hide();
  // The stored value "0" asks the user, "1" lets the quit pass and "2" refuses it, both without a
  // question. The rows run on the same program, so the setting is looked up at each quit and not
  // kept from the start.
  const struct {
    const char* remembered;
    std::optional<int> answer; // none: no question
    bool passes;
  } cases[] = {{"0", mrNo, false}, {"0", mrYes, true}, {"2", std::nullopt, false}, {"1", std::nullopt, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("remembered ") + c.remembered);
    ui().reset();
    _pMainEditor->Hide();
    TRegistryBased(settingsRoot())
        .writeString(QStringLiteral("cmbExitWithCaptures"), QString::fromLatin1(c.remembered));
    int asked = 0;
    // With a remembered answer no dialog is scripted, since none may open.
    if (c.answer)
      ui().onModal(QStringLiteral("TPromptDialog"), [&asked, answer = *c.answer](QWidget* w) {
        ++asked;
        EXPECT_EQ(static_cast<TPromptDialog*>(w)->mmText->Caption(),
                  QStringLiteral("Are you sure you want to close the browser?\nThe editor holds 1 capture, which "
                                 "will be lost."));
        return answer;
      });
    const int before = catcher.passed;
    quit();
    EXPECT_EQ(asked, c.answer ? 1 : 0);
    EXPECT_EQ(catcher.passed - before, c.passes ? 1 : 0);
    EXPECT_EQ(_pMainEditor->isVisible(), !c.passes) << "a refused quit shows the pages";
  }

  // Once the core has gone, quits are the host's own business.
  shutdownCore();
  quit();
  // One quit before there were pages, two from the table (the "Yes" and the remembered "1") and
  // one after the shutdown make 4.
  EXPECT_EQ(catcher.passed, 4);
  QCoreApplication::instance()->removeEventFilter(&catcher);
}

// The user closes the host's last window through the window system: while
// the editor holds pages the question comes with the window still there,
// "No" keeps the window and shows the pages, "Yes" lets it close and its
// quit go on without a second question. A window that is not the last, or
// an editor that holds nothing, closes without a question.
TEST_F(Program, InABrowserHostClosingTheLastWindowAsksWhileTheWindowIsStillThere) {
  useHost(hmIE);
  QuitCatcher catcher;
  QCoreApplication::instance()->installEventFilter(&catcher);
  start();
  QWidget browser;
  browser.setWindowTitle(QStringLiteral("Browser"));
  browser.resize(400, 300);
  // The close the window system delivers, then the quit that the last
  // window's close brings (the test runs no event loop of the application's
  // own, where Qt would post it).
  auto closeByUser = [&browser, &catcher] {
    const int before = catcher.passed;
    // Closes the native window and not the widget, so the close takes the way of one from the
    // window system. If it was refused the window is still visible, and no quit follows.
    browser.windowHandle()->close();
    if (browser.isVisible()) return false;
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    EXPECT_EQ(catcher.passed - before, 1) << "the quit of a window closed as agreed goes on";
    return true;
  };

  const struct {
    const char* name;
    int pages;
    const char* remembered;
    std::optional<int> answer; // none: no question
    bool closes;
  } cases[] = {
      {"nothing held", 0, "0", std::nullopt, true},
      {"No", 1, "0", mrNo, false},
      {"Yes", 1, "0", mrYes, true},
      {"remembered: don't exit", 2, "2", std::nullopt, false},
      {"remembered: exit", 2, "1", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().reset();
    // Empties the editor of the previous round's pages. Index 0 stays valid as long as the count
    // is above zero, because the remaining pages move up.
    while (_pMainEditor->getEditFormCount() > 0)
      _pMainEditor->removeEditForm(_pMainEditor->getEditForm(0));
    for (int i = 0; i < c.pages; ++i)
      _pMainEditor->addEditForm(new TEditForm(nullptr, _pMainEditor), QStringLiteral("capture %1").arg(i + 1));
    // The editor was shown by a refused close in an earlier round. Hidden again, it leaves the
    // browser as the last visible window, which is the condition for the question.
    _pMainEditor->Hide();
    browser.show();
    // The browser may have been closed in the round before and is shown anew; closeByUser() uses
    // its native window, so the test waits until that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    TRegistryBased(settingsRoot())
        .writeString(QStringLiteral("cmbExitWithCaptures"), QString::fromLatin1(c.remembered));
    int asked = 0;
    if (c.answer)
      ui().onModal(QStringLiteral("TPromptDialog"), [&](QWidget* w) {
        ++asked;
        EXPECT_TRUE(browser.isVisible()) << "the question comes while the window is still there";
        EXPECT_EQ(static_cast<TPromptDialog*>(w)->mmText->Caption(),
                  QStringLiteral("Are you sure you want to close the browser?\nThe editor holds 1 capture, which "
                                 "will be lost."));
        return *c.answer;
      });
    EXPECT_EQ(closeByUser(), c.closes);
    EXPECT_EQ(asked, c.answer ? 1 : 0);
    EXPECT_EQ(browser.isVisible(), !c.closes);
    EXPECT_EQ(_pMainEditor->isVisible(), !c.closes) << "a refused close shows the pages";
    // The pages stay in the editor whether the window closed or not: agreeing to close does not
    // itself throw them away.
    EXPECT_EQ(_pMainEditor->getEditFormCount(), c.pages);
  }

  // Another shown window keeps the application: closing this one ends
  // nothing and asks nothing.
  TRegistryBased(settingsRoot()).writeString(QStringLiteral("cmbExitWithCaptures"), QStringLiteral("0"));
  _pMainEditor->addEditForm(new TEditForm(nullptr, _pMainEditor), QStringLiteral("capture"));
  _pMainEditor->Hide();
  // Declared after the loop so that no other window is visible during the table's cases. Here the
  // setting is "0" and a page is held, so a question would come if the browser still counted as
  // the last window.
  QWidget other;
  other.show();
  browser.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
  ui().reset();
  browser.windowHandle()->close();
  EXPECT_FALSE(browser.isVisible());
  EXPECT_TRUE(ui().calls().empty());

  // The core goes while the catcher is still installed, so a quit during the shutdown could not
  // end the test program; then the filter is taken off the application, which outlives this test.
  shutdownCore();
  QCoreApplication::instance()->removeEventFilter(&catcher);
}
