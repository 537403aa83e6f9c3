// The standalone program's captures end to end on a real X server (Xvfb,
// with or without a window manager): the toolbar, its hot keys and the
// editor made in this process, a window of known pixels on the screen, the
// keyboard and the mouse driven through XTest (xdotool), and the saved file
// read back with libpng.
#include "app/uMainToolbar.h"
#include "app/uProgram.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/win32/Registry.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/GoneWindowManager.h"
#include "tests/support/MixedSeam.h"
#include "tests/support/RealInput.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WindowManager.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <png.h>

using namespace ol::test;

namespace {

// Every pixel of it differs from its neighbours' in some channel, so a page
// shifted or scaled by a pixel does not match it.
QImage knownPattern(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 5) & 0xFF, ((x / 8 + y / 8) % 2) ? 230 : (x + y) & 0x7F));
  return image;
}

// A window of another program: it shows the pattern, unframed, where it is put.
class PatternWindow final : public QWidget {
public:
  PatternWindow(const QRect& where, QImage picture)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), picture(std::move(picture)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(where);
  }
  const QImage picture;

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture); }
};

// The picking page runs its own modal loop, its drags reading the real
// pointer (the pointer and the keyboard as the X server has them); the rest
// of the user interface as the test scripts it.
bool isPickingPage(QWidget* form) { return qobject_cast<TEditForm*>(form) != nullptr; }

// The picture of a PNG file as libpng reads it (RGB32), null when it cannot.
QImage readPngWithLibpng(const QString& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, QFile::encodeName(path).constData())) return {};
  // BGRA in memory is QImage's ARGB32 on this little-endian machine.
  png.format = PNG_FORMAT_BGRA;
  QImage image(int(png.width), int(png.height), QImage::Format_ARGB32);
  if (!png_image_finish_read(&png, nullptr, image.bits(), int(image.bytesPerLine()), nullptr)) {
    png_image_free(&png);
    return {};
  }
  return image.convertToFormat(QImage::Format_RGB32);
}

// How many pixels of `picture` differ from `reference` at `offset`, not
// counting those inside `ignore` (reference coordinates).
int differingPixels(const QImage& picture, const QImage& reference, QPoint offset = {}, const QRegion& ignore = {}) {
  int differing = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QPoint at(x + offset.x(), y + offset.y());
      if (ignore.contains(at)) continue;
      if (!reference.rect().contains(at) || (picture.pixel(x, y) | 0xFF000000u) != (reference.pixel(at) | 0xFF000000u))
        ++differing;
    }
  return differing;
}

class StandaloneCapture : public QuietStandaloneTest {
protected:
  void SetUp() override {
    QuietStandaloneTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The page is the screen alone (no pointer added to it).
    TRegistryBased(settingsRoot()).writeInteger(QStringLiteral("chkAddMouseCursor"), 0);
    // The pointer rests away from the pattern and the toolbar.
    ASSERT_TRUE(pointerTo(QPoint(2, 700)));

    form = std::make_unique<TMForm>();
    ASSERT_NE(_pProgram, nullptr);
    pattern = std::make_unique<PatternWindow>(kPatternArea, knownPattern(kPatternArea.width(), kPatternArea.height()));
    pattern->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pattern.get(), 10000));
    ASSERT_TRUE(waitUntil([&] { return differingPixels(pattern->picture, grab(kPatternArea)) == 0; }, 10000))
        << "the pattern shows on the screen";
  }
  void TearDown() override {
    pattern.reset();
    form.reset();
    QuietStandaloneTest::TearDown();
  }
  static QImage grab(const QRect& area) {
    return ol::x11::windowSystem().grabScreen(Bounds(area.x(), area.y(), area.width(), area.height()));
  }
  static QImage grabWholeScreen() {
    const TSize screen = ol::x11::windowSystem().screenSize();
    return grab(QRect(0, 0, screen.cx, screen.cy));
  }
  // Where the program's own windows were: they leave the screen before the
  // capture, so the page holds what lay under them.
  QRegion ownWindows(const QWidget* shown = nullptr) const {
    QRegion own;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w != pattern.get() && w != shown) own += w->frameGeometry().adjusted(-2, -2, 2, 2);
    return own;
  }
  static size_t pages() { return _pMainEditor ? _pMainEditor->vectEditForms.size() : 0; }
  static TEditForm* lastPage() { return pages() ? _pMainEditor->vectEditForms.back() : nullptr; }
  // Takes the whole screen with the capture hot key ("Print Screen"): the
  // screen just before, and whether a page came of it.
  bool captureByHotKey(QImage& screenBefore, QRegion& ownBefore, const QString& key = QStringLiteral("Print")) {
    const size_t before = pages();
    screenBefore = grabWholeScreen();
    ownBefore = ownWindows();
    if (!xdotool({QStringLiteral("key"), key})) return false;
    return waitUntil([&] { return pages() == before + 1; }, 10000);
  }

  // Once the picking page covers the screen (inside its modal loop, which
  // the caller starts next): `select` picks with the real pointer, then the
  // user clicks the Capture button that comes up by the selection. The
  // screen with the selection goes to `pickingShot`; `captured` tells
  // whether the button was clicked.
  static void pickOnPage(const std::function<bool()>& select, bool& captured, QImage& pickingShot) {
    captured = false;
    QTimer::singleShot(0, [select, &captured, &pickingShot] {
      TEditForm* picking = nullptr;
      if (!waitUntil(
              [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                  if (auto* p = qobject_cast<TEditForm*>(w); p && p->bCaptureMode && p->isVisible()) picking = p;
                return picking != nullptr;
              },
              10000))
        return;
      // A pick that fails cancels the page: its modal loop would wait for
      // ever.
      const auto cancel = [picking] { picking->SetModalResult(mrCancel); };
      if (!QTest::qWaitForWindowExposed(picking, 5000)) return cancel();
      // Painted over the whole screen before the pointer picks on it.
      settledScreen();
      if (!select()) return cancel();
      if (!waitUntil([&] { return picking->tbtnCapture && picking->tbtnCapture->isVisible(); }, 5000)) {
        pickingShot = grabWholeScreen();
        return cancel();
      }
      pickingShot = settledScreen();
      const QPoint button = picking->tbtnCapture->mapToGlobal(picking->tbtnCapture->rect().center());
      captured = clickAt(button);
    });
  }

  const QRect kPatternArea{60, 80, 420, 300};
  std::unique_ptr<TMForm> form;
  std::unique_ptr<PatternWindow> pattern;
};

TEST_F(StandaloneCapture, ThePrintScreenKeyGivesAPageOfTheScreenShownInTheEditor) {
  QImage screen;
  QRegion own;
  ASSERT_TRUE(captureByHotKey(screen, own)) << "no page came of the hot key";
  TEditForm* page = lastPage();
  const QImage& picture = page->pImageBmp->Image();
  EXPECT_EQ(picture.size(), screen.size());
  EXPECT_EQ(differingPixels(picture.copy(kPatternArea), pattern->picture), 0) << "the pattern in the page";
  EXPECT_EQ(differingPixels(picture, screen, {}, own), 0) << "the rest of the screen in the page";

  // The editor comes up with the page in it.
  ASSERT_TRUE(waitUntil([] { return _pMainEditor->isVisible() && _pMainEditor->getCurrentEditForm(); }, 10000));
  EXPECT_EQ(_pMainEditor->getCurrentEditForm(), page);
  saveShot(settledScreen(), QStringLiteral("standalone-hotkey-editor-x11"));
}

TEST_F(StandaloneCapture, DraggingAnAreaOnThePickingPageGivesAPageOfThatArea) {
  // The drag, in screen coordinates: from inside the pattern to beyond it.
  const QPoint from(150, 140), to(390, 300);
  const QImage screen = grabWholeScreen();
  const QRegion own = ownWindows();

  bool dragged = false, captured = false;
  QImage pickingShot;
  pickOnPage(
      [&] {
        return dragged = pointerTo(from) && xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}) &&
                         pointerTo((from + to) / 2) && pointerTo(to) &&
                         xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
      },
      captured, pickingShot);
  {
    const MixedSeam live(MixedSeam::kLiveInput, isPickingPage);
    form->tbtnShapeClick(form->tbtnShape);
  }
  if (!pickingShot.isNull()) saveShot(pickingShot, QStringLiteral("standalone-area-picking-x11"));
  ASSERT_TRUE(dragged);
  ASSERT_TRUE(captured);
  ASSERT_EQ(pages(), 1u);
  TEditForm* page = lastPage();
  std::unique_ptr<TBitmap> kept = page->renderToBitmap();
  ASSERT_TRUE(kept);
  // Both end pixels are in it, as the magnifier's "W x H" counts them.
  const QRect area = QRect(from, to).normalized();
  EXPECT_EQ(QSize(kept->Width(), kept->Height()), area.size());
  EXPECT_EQ(differingPixels(kept->Image(), screen, area.topLeft(), own), 0) << "the area's pixels";
  ASSERT_TRUE(waitUntil([] { return _pMainEditor->isVisible(); }, 10000));
  saveShot(settledScreen(), QStringLiteral("standalone-area-editor-x11"));
}

TEST_F(StandaloneCapture, SavingThePageAsAPngFileKeepsTheScreensPixels) {
  QImage screen;
  QRegion own;
  ASSERT_TRUE(captureByHotKey(screen, own));
  ASSERT_TRUE(waitUntil([] { return _pMainEditor->isVisible(); }, 10000));

  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("desk top.png"));
  ui().answerFileDialog(file);
  // Neither the folder opened nor the editor left afterwards.
  for (int i = 0; i < 2; ++i)
    ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget*) { return mrNo; });
  _pMainEditor->mnuSaveAs->Click();

  const QImage saved = readPngWithLibpng(file);
  ASSERT_FALSE(saved.isNull()) << "libpng reads the file";
  EXPECT_EQ(saved.size(), screen.size());
  EXPECT_EQ(differingPixels(saved.copy(kPatternArea), pattern->picture), 0) << "the pattern in the file";
  EXPECT_EQ(differingPixels(saved, screen, {}, own), 0) << "the rest of the screen in the file";
}

// Under a window manager a window is picked by its title bar, and the page
// holds it with its frame, as the screen showed it.
TEST_F(StandaloneCapture, PickingAWindowByItsTitleBarGivesAPageOfTheWindowWithItsFrame) {
  ol::test::WindowManager wm;
  ASSERT_TRUE(wm.running()) << wm.error().toStdString();
  PatternWindow window(QRect(560, 430, 320, 220), knownPattern(320, 220));
  window.setWindowFlags(Qt::Window);
  window.setWindowTitle(QStringLiteral("Picked by its title bar"));
  window.setGeometry(560, 430, 320, 220);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
  ASSERT_TRUE(waitUntil(
      [&] {
        return window.frameGeometry() != window.geometry() &&
               differingPixels(window.picture, grab(window.geometry())) == 0;
      },
      10000))
      << "the framed window shows";
  const QRect frame = window.frameGeometry();
  // The window manager gives the new window the focus and paints its title
  // bar as active a moment after the frame first shows: the screen to
  // compare with is the one where the frame has settled.
  window.activateWindow();
  ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }, 10000)) << "the window has the focus";
  settledScreen(frame);
  const QPoint titleBar = titleBarOf(window);
  const QImage screen = grabWholeScreen();
  const QRegion own = ownWindows(&window);

  bool captured = false;
  QImage pickingShot;
  // Hovering the title bar shows the window; a click picks it.
  pickOnPage([&] { return pointerTo(titleBar + QPoint(-20, 0)) && clickAt(titleBar); }, captured, pickingShot);
  {
    const MixedSeam live(MixedSeam::kLiveInput, isPickingPage);
    QTest::mouseClick(form->tbtnWindow, Qt::LeftButton);
  }
  if (!pickingShot.isNull()) saveShot(pickingShot, QStringLiteral("standalone-window-picking-x11"));
  ASSERT_TRUE(captured) << "the window was not picked by its title bar";
  ASSERT_EQ(pages(), 1u);
  std::unique_ptr<TBitmap> kept = lastPage()->renderToBitmap();
  ASSERT_TRUE(kept);
  EXPECT_EQ(QSize(kept->Width(), kept->Height()), frame.size()) << "the window with its frame";
  EXPECT_EQ(differingPixels(kept->Image(), screen, frame.topLeft(), own), 0) << "the frame's and the window's pixels";
}

// "Take Screenshot of Top Window" (Shift+Print) when the window the desktop
// names as in front is none the screen shows: the window manager's own
// hidden window that takes the focus when no window does (the editor has
// just gone), or a window that is no longer shown which _NET_ACTIVE_WINDOW
// still names. The page holds the topmost window the screen shows, and the
// whole screen when it shows none: never nothing.
TEST_F(StandaloneCapture, TheTopWindowsCaptureHoldsAShownWindowOrTheScreenWhenNoShownWindowIsInFront) {
  ol::test::WindowManager wm;
  ASSERT_TRUE(wm.running()) << wm.error().toStdString();
  // Another program's window that takes no focus and no frame.
  const QRect area(600, 420, 360, 240);
  PatternWindow other(area, knownPattern(area.width(), area.height()));
  other.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
  other.setGeometry(area);
  pattern->hide();
  auto& ws = ol::x11::windowSystem();

  enum class Front { ManagersOwnWindow, NamedButNotShown, NothingShown };
  const struct {
    const char* name;
    Front front;
  } cases[] = {{"the window manager's own window has the focus", Front::ManagersOwnWindow},
               {"_NET_ACTIVE_WINDOW names a window not shown", Front::NamedButNotShown},
               {"no window shows on the screen", Front::NothingShown}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    other.setVisible(c.front != Front::NothingShown);
    if (other.isVisible()) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, 10000));
      ASSERT_TRUE(waitUntil([&] { return differingPixels(other.picture, grab(area)) == 0; }, 10000));
    }
    // The program's windows go (the editor closed, the toolbar hidden): the
    // window manager has no window left to give the focus to.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != &other && w->isVisible()) w->hide();
    const auto notShown = [&](HWND window) {
      TRect r;
      const TSize size = ws.screenSize();
      return !ws.isWindowVisible(window) || !ws.windowRect(window, r) ||
             (QRect(r.Left, r.Top, r.Width(), r.Height()) & QRect(0, 0, size.cx, size.cy)).isEmpty();
    };
    ASSERT_TRUE(waitUntil([&] { return ws.foregroundWindow() && notShown(ws.foregroundWindow()); }, 10000))
        << "the focus on a window the screen does not show";
    std::optional<ol::test::GoneWindowManager> named;
    if (c.front == Front::NamedButNotShown) {
      named.emplace(ol::test::GoneWindowManager::Active::AnotherLive, true);
      ASSERT_TRUE(named->staged());
      ASSERT_EQ(idOfHwnd(ws.foregroundWindow()), named->activeWindow());
    }

    QImage screen;
    QRegion own;
    ASSERT_TRUE(captureByHotKey(screen, own, QStringLiteral("shift+Print"))) << "no page came of the hot key";
    std::unique_ptr<TBitmap> kept = lastPage()->renderToBitmap();
    ASSERT_TRUE(kept);
    if (c.front == Front::NothingShown) {
      EXPECT_EQ(QSize(kept->Width(), kept->Height()), screen.size()) << "the whole screen";
      EXPECT_EQ(differingPixels(kept->Image(), screen, {}, own), 0) << "the screen's pixels";
    } else {
      EXPECT_EQ(QSize(kept->Width(), kept->Height()), area.size()) << "the shown window";
      EXPECT_EQ(differingPixels(kept->Image(), other.picture), 0) << "the window's pixels";
    }
    ASSERT_TRUE(waitUntil([] { return _pMainEditor->isVisible(); }, 10000));
    saveShot(settledScreen(), QStringLiteral("standalone-top-window-") + QString::number(&c - cases));
  }
}

// A page whose crops kept nothing of its picture, next to pages that hold
// one, as the top window's capture once made them: saving a project names
// the page it leaves out and why, a project of such pages alone is not
// written (an old file of the name stays), and copying or saving the page
// says why nothing came of it. The editor's buttons are clicked on the shown
// window.
TEST_F(StandaloneCapture, APageWithoutAPictureIsNeverLeftOutOfAProjectOrCopiedWithoutAWord) {
  ol::test::WindowManager wm;
  ASSERT_TRUE(wm.running()) << wm.error().toStdString();
  QImage screen;
  QRegion own;
  for (int i = 0; i < 3; ++i) {
    // Each from the desktop, the editor closed in between.
    if (_pMainEditor) _pMainEditor->hide();
    settledScreen();
    ASSERT_TRUE(captureByHotKey(screen, own)) << "capture " << i;
    ASSERT_TRUE(waitUntil([] { return _pMainEditor->isVisible(); }, 10000));
  }
  TMainEditor& e = *_pMainEditor;
  ASSERT_EQ(e.vectEditForms.size(), 3u);
  const QStringList names = {e.getCaptureName(0), e.getCaptureName(1), e.getCaptureName(2)};
  // Cropped to an area off the picture: nothing of it is left.
  const auto emptied = [](TEditForm* page) {
    page->addBmpOperation(TBmpOperation(CreateRectRgn(-100, -100, -99, -99), boCrop, TColor(0)), false);
    page->redraw();
    return !page->hasPicture();
  };
  ASSERT_TRUE(emptied(e.vectEditForms[1]));
  const auto click = [](TToolButton* button) {
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
  };
  QTemporaryDir folder;

  // Three pages: two written, the third named.
  const QString path = folder.filePath(QStringLiteral("three.qlp"));
  ui().reset();
  ui().answerFileDialog(path);
  ui().answerMessageBox(IDOK);
  click(e.btnSaveProjectAs);
  std::vector<ol::test::UiCall> boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u) << "one box names what was left out";
  EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("page 2 \"%1\": it holds no picture").arg(names[1])))
      << boxes[0].text.toStdString();
  EXPECT_EQ(boxes[0].flags & 0xF0, unsigned(MB_ICONWARNING));
  saveMessageBoxShot(boxes[0].text, boxes[0].caption, boxes[0].flags, QStringLiteral("project-page-left-out"));

  // Only pages without a picture: no file, and the old one stays.
  ASSERT_TRUE(emptied(e.vectEditForms[0]));
  ASSERT_TRUE(emptied(e.vectEditForms[2]));
  const QByteArray before = [&] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  ASSERT_FALSE(before.isEmpty());
  const QString fresh = folder.filePath(QStringLiteral("none.qlp"));
  for (const QString& target : {fresh, path}) {
    SCOPED_TRACE(target.toStdString());
    ui().reset();
    ui().answerFileDialog(target);
    ui().answerMessageBox(IDOK);
    click(e.btnSaveProjectAs);
    boxes = ui().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("The project was not saved"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("page 3 \"%1\": it holds no picture").arg(names[2])));
    EXPECT_EQ(boxes[0].flags & 0xF0, unsigned(MB_ICONERROR));
  }
  saveMessageBoxShot(boxes[0].text, boxes[0].caption, boxes[0].flags, QStringLiteral("project-not-saved"));
  EXPECT_FALSE(QFile::exists(fresh)) << "no file that cannot be opened";
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), before) << "the old project as it was";
  old.close();

  // Copy and Save as of the page say why nothing came of them.
  // That page alone chosen in the list.
  e.lvAnnotations->ClearSelection();
  e.lvAnnotations->SetItemIndex(1);
  e.activateEditForm(e.vectEditForms[1], false);
  ui().reset();
  ui().answerMessageBox(IDOK);
  click(e.btnCopy);
  boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u) << "the copy says why nothing was copied";
  EXPECT_EQ(boxes[0].text, QStringLiteral("There is nothing to copy: the page holds no picture."));
  EXPECT_EQ(boxes[0].flags & 0xF0, unsigned(MB_ICONERROR));
  saveMessageBoxShot(boxes[0].text, boxes[0].caption, boxes[0].flags, QStringLiteral("copy-without-picture"));
  const QString png = folder.filePath(QStringLiteral("empty.png"));
  ui().reset();
  ui().answerFileDialog(png);
  ui().answerMessageBox(IDOK);
  e.mnuSaveAs->Click();
  boxes = ui().messageBoxes();
  ASSERT_GE(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("This page holds no picture: there is nothing to save."));
  EXPECT_EQ(boxes[0].flags & 0xF0, unsigned(MB_ICONERROR));
  saveMessageBoxShot(boxes[0].text, boxes[0].caption, boxes[0].flags, QStringLiteral("save-without-picture"));
  EXPECT_FALSE(QFile::exists(png));

  // The project written first opens with the two pages that held a picture.
  ASSERT_TRUE(_pProgram->openFile(path, true));
  ASSERT_EQ(e.vectEditForms.size(), 5u);
  for (int i : {3, 4}) {
    EXPECT_TRUE(e.vectEditForms[size_t(i)]->hasPicture()) << i;
    EXPECT_TRUE(e.getCaptureName(i).startsWith(names[i == 3 ? 0 : 2])) << e.getCaptureName(i).toStdString();
  }
}

} // namespace
