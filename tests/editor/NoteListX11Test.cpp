// The note list ("Edit / Reorder annotations") of a page in the editor
// window, under a window manager on a real X server: the user clicks with
// XTest (xdotool) on a number badge, on the canvas and on the badge again,
// and the list stays above the editor window throughout.
#include "annotation/uNumberObject.h"
#include "base/uFormOptions.h"
#include "base/uVornikapOptions.h"
#include "editor/uAnnotation.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/x11/WindowSystem.h"
#include "tests/base/ModuleFolder.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RealInput.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WindowManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

using ol::test::clickAt;

std::unique_ptr<TBitmap> pattern(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(60 + (x & 0x7F), 90 + (y & 0x7F), 160));
  b->AssignImage(image);
  return b;
}

// Where a window lies in the screen's stacking order, 0 the top; -1 when
// it is not there.
int stackIndex(QWidget& window) {
  const std::vector<HWND> stacked = ol::x11::windowSystem().topLevelWindows();
  const auto it = std::find(stacked.begin(), stacked.end(), hwndFromId(window.winId()));
  return it == stacked.end() ? -1 : int(it - stacked.begin());
}

bool above(QWidget& upper, QWidget& lower) {
  const int u = stackIndex(upper), l = stackIndex(lower);
  return u >= 0 && l >= 0 && u < l;
}

TEST(NoteListX11, StaysAboveTheEditorWindowAfterAClickOnTheCanvasAndComesForwardFromABadge) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  ol::test::WindowManager wm;
  ASSERT_TRUE(wm.running()) << wm.error().toStdString();
  ol::test::ModuleFolder module;
  selectSettingsFile(hmStandalone);
  TVornikapOptions options(nullptr);
  setLiveOptionsForm(&options);
  struct Unset {
    ~Unset() { setLiveOptionsForm(nullptr); }
  } unset;
  options.chkDisplayNumbers->SetChecked(true);
  // A click on a badge is quick whatever the load on the machine.
  ol::test::FakeClock clock;
  clock.nNow = 100000;

  TMainEditor editor;
  auto* page = new TEditForm(nullptr, &editor, nullptr, pattern(400, 300));
  page->startEditing(false, false);
  editor.addEditForm(page, QStringLiteral("Notes"));
  editor.activateEditForm(page, false);
  editor.SetWindowState(wsNormal);
  editor.setGeometry(20, 40, 1000, 760);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor, 10000));
  TAnnotationSettings s;
  page->setDefaultAnnotationSettings(s);
  s.shape.bVisible = true;
  s.shape.rect = TRect(40, 60, 160, 140);
  s.text.bVisible = false;
  s.line.bVisible = false;
  s.number.bVisible = true;
  TQKShape* a = page->addShape(&s);
  page->redraw();
  QApplication::processEvents();
  const TRect badge = a->getNumberObject()->getRect();
  ASSERT_FALSE(badge.IsEmpty());
  const TPoint o = page->getCanvasOffset();
  auto onScreen = [&](TPoint image) { return page->pbScreen->mapToGlobal(QPoint(image.x + o.x, image.y + o.y)); };
  const QPoint onBadge = onScreen(TPoint((badge.Left + badge.Right) / 2, (badge.Top + badge.Bottom) / 2));
  const QPoint onCanvas = onScreen(TPoint(250, 250));
  TAnnotationsForm& list = *page->pAnnotationsForm;

  // A click on the badge selects the annotation, a second one opens the
  // list.
  ASSERT_TRUE(clickAt(onBadge));
  ASSERT_TRUE(ol::test::waitUntil([&] { return page->pSelectedShape == a; }, 10000));
  ASSERT_TRUE(clickAt(onBadge));
  ASSERT_TRUE(ol::test::waitUntil([&] { return list.isVisible() && above(list, editor); }, 10000))
      << "the list opens above the editor";
  // Moved aside, as the user would, so that it covers neither point.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  list.move(screen.right() - list.frameGeometry().width() - 10, editor.geometry().top() + 60);
  ASSERT_TRUE(ol::test::waitUntil([&] { return !list.frameGeometry().contains(onCanvas); }, 10000));
  ASSERT_FALSE(list.frameGeometry().contains(onBadge));

  // A click on the canvas: the window manager raises the editor window, and
  // the list stays above it.
  ASSERT_TRUE(clickAt(onCanvas));
  ASSERT_TRUE(ol::test::waitUntil([&] { return QApplication::activeWindow() == &editor; }, 10000));
  EXPECT_TRUE(ol::test::waitUntil([&] { return above(list, editor); }, 3000))
      << "editor at " << stackIndex(editor) << ", list at " << stackIndex(list);
  // The windows paint what the move uncovered, for the picture.
  ol::test::saveShot(ol::test::settledScreen(), QStringLiteral("note-list-after-canvas-click"));

  // The badge again: the click that selects its annotation raises the
  // editor window too, the list stays above it; a second one shows the
  // list, still in front.
  ASSERT_TRUE(clickAt(onBadge));
  ASSERT_TRUE(ol::test::waitUntil([&] { return page->pSelectedShape == a; }, 10000));
  EXPECT_TRUE(ol::test::waitUntil([&] { return above(list, editor); }, 3000))
      << "editor at " << stackIndex(editor) << ", list at " << stackIndex(list);
  ASSERT_TRUE(clickAt(onBadge));
  EXPECT_TRUE(ol::test::waitUntil([&] { return list.isVisible() && above(list, editor); }, 3000))
      << "editor at " << stackIndex(editor) << ", list at " << stackIndex(list);
  ol::test::saveShot(ol::test::settledScreen(), QStringLiteral("note-list-after-badge-click"));
  list.hide();
  editor.hide();
}

} // namespace
