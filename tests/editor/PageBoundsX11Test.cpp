// The box that refuses an annotation past the most a page holds, met in
// the editor window on a real X server (with or without a window manager):
// the rectangle drawn with the real pointer (XTest through xdotool), the box
// shown for real when the drop is refused, and clicked with the pointer.
// The refusal ends the drag: the box takes the user's click, and the
// magnifier the drag showed goes with it.
#include "annotation/uAnnotationLimits.h"
#include "annotation/uPNGChunk.h"
#include "base/uFormOptions.h"
#include "base/uVornikapOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "editor/uZoomWnd.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ControlDrag.h"
#include "platform/vcl/ExtCtrls.h"
#include "tests/editor/LiveEditorFixture.h"
#include "tests/support/MixedSeam.h"
#include "tests/support/RealInput.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// The pointer moved in steps, as a hand moves it.
bool pointerAlong(QPoint from, QPoint to, int steps) {
  for (int i = 1; i <= steps; ++i)
    if (!pointerTo(from + (to - from) * i / steps)) return false;
  return true;
}

class PageBoundsX11 : public LiveEditorTest {
protected:
  void TearDown() override {
    ol::vcl::ControlDrag::instance().end(false);
    LiveEditorTest::TearDown();
  }

  // The editor window with one page that holds all the annotations a page
  // holds, shown, the shape tool chosen with a click on its button.
  TEditForm* fullPage() {
    TEditForm* page = shownPage(plainBitmap(700, 500, qRgb(200, 210, 190)), QStringLiteral("Full"), QSize(1100, 850));
    if (!page) {
      ADD_FAILURE() << "the editor does not show";
      return nullptr;
    }
    if (!clickOn(editor->btnTextShape) || !waitUntil([&] { return editor->btnTextShape->Down(); }, 5000)) {
      ADD_FAILURE() << "the shape tool was not chosen";
      return nullptr;
    }
    // Full only now: the window shows and the tool is chosen quickly.
    for (int i = 0; i < kMaxPageAnnotations; ++i) {
      TAnnotationSettings s;
      page->setDefaultAnnotationSettings(s);
      s.shape.bVisible = true;
      s.shape.rect = Bounds(i % 690, (i / 690) * 12, 6, 6);
      s.text.bVisible = s.line.bVisible = s.number.bVisible = false;
      page->addShape(&s);
    }
    page->redraw();
    return page;
  }
  static bool magnifierShows(TEditForm& page) { return page.pZoomWnd && page.pZoomWnd->isVisible(); }
};

} // namespace

TEST_F(PageBoundsX11, TheRefusalEndsTheDragTheBoxTakesTheClickAndTheMagnifierGoes) {
  // The pointer as the X server has it (the page and the magnifier read it),
  // the rest as the test scripts it.
  const MixedSeam live(MixedSeam::kLiveInput);
  TEditForm* page = fullPage();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->vShapes.size(), size_t(kMaxPageAnnotations));
  const QString said =
      QStringLiteral("A page holds at most %1 annotations; this one was not added.").arg(kMaxPageAnnotations);

  // The box, shown for real when it comes: the user moves the pointer over
  // the page to its OK button and clicks it.
  bool boxShown = false, closedByTheClick = false, magnifierUnderTheBox = true;
  ui().answerMessageBox(IDOK, said, [&] {
    const UiCall asked = ui().messageBoxes().back();
    QTimer::singleShot(0, editor.get(), [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box) return;
      boxShown = waitUntil([&] { return box->windowHandle() && box->windowHandle()->isExposed(); }, 5000);
      QAbstractButton* ok = box->findChild<QAbstractButton*>();
      if (boxShown && ok) {
        settledScreen();
        const QPoint target = ok->mapToGlobal(ok->rect().center());
        pointerAlong(onScreen(*page, TPoint(300, 300)), target, 12);
        QTest::qWait(200);
        magnifierUnderTheBox = magnifierShows(*page);
        saveShot(settledScreen(), QStringLiteral("page-bound-refusal-box-screen"));
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
        closedByTheClick = waitUntil([&] { return !box->isVisible(); }, 5000);
      }
      // A box the click did not reach is closed here, so the test goes on.
      if (box->isVisible()) box->close();
    });
    ol::ui::realSeam().messageBox(page, asked.text, asked.caption, asked.flags);
  });

  // A rectangle dragged with the shape tool over the page.
  const QPoint from = onScreen(*page, TPoint(200, 300)), to = onScreen(*page, TPoint(300, 380));
  ASSERT_TRUE(pointerTo(from));
  ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
  ASSERT_TRUE(pointerAlong(from, to, 8));
  ASSERT_TRUE(waitUntil([&] { return magnifierShows(*page); }, 5000)) << "the drag shows the magnifier";
  ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));

  ASSERT_TRUE(waitUntil([&] { return !ui().messageBoxes().empty() && !QApplication::activeModalWidget(); }, 20000))
      << "the box came and went";
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_TRUE(closedByTheClick) << "the click on OK went to the drag, not to the box";
  EXPECT_FALSE(magnifierUnderTheBox) << "the magnifier came back while the box was up";
  QTest::qWait(300);
  EXPECT_FALSE(magnifierShows(*page)) << "the magnifier stays after the refusal";
  EXPECT_FALSE(page->pbScreen->Dragging()) << "the drag goes on after the refusal";
  EXPECT_EQ(ol::vcl::ControlDrag::instance().source(), nullptr);
  EXPECT_EQ(page->vShapes.size(), size_t(kMaxPageAnnotations));
  saveShot(settledScreen(), QStringLiteral("page-bound-refusal-after-screen"));

  // The page goes on as before: the next press starts a drag of its own,
  // and its release ends it.
  ui().reset();
  ui().answerMessageBox(IDOK, said);
  ASSERT_TRUE(pointerTo(onScreen(*page, TPoint(100, 300))));
  ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
  ASSERT_TRUE(pointerAlong(onScreen(*page, TPoint(100, 300)), onScreen(*page, TPoint(160, 360)), 6));
  EXPECT_TRUE(waitUntil([&] { return page->pbScreen->Dragging(); }, 5000));
  ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
  EXPECT_TRUE(waitUntil([&] { return !page->pbScreen->Dragging() && !ui().messageBoxes().empty(); }, 5000));
  EXPECT_FALSE(magnifierShows(*page));
}
