// Where a paste lands when the picture moves in the editor window between
// the click that chose the point and the paste: the user, under a window
// manager on a real X server, copies an annotation, right-clicks the canvas
// and chooses Paste, folds the page list away with its handle (the centred
// picture moves) and pastes again with Ctrl+V.
#include "annotation/uShapeObject.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ExtCtrls.h"
#include "tests/base/ModuleFolder.h"
#include "tests/editor/LiveEditorFixture.h"
#include "tests/editor/PageFixture.h"
#include "tests/support/MixedSeam.h"
#include "tests/support/Printers.h"
#include "tests/support/RealInput.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WindowManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Under a window manager, with a module folder of its own; both outlive the
// editor, which the fixture's TearDown closes.
class PastePointX11 : public ol::test::LiveEditorTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(wm.running()) << wm.error().toStdString();
    LiveEditorTest::SetUp();
  }
  ol::test::WindowManager wm;
  ol::test::ModuleFolder module;
};

TEST_F(PastePointX11, APasteLandsOnThePicturesPointAfterThePageListFoldedAway) {
  ol::test::MixedSeam live(ol::test::MixedSeam::PopupMenus | ol::test::MixedSeam::kLiveInput);

  // A picture smaller than the window: it stands centred in it.
  TEditForm* page = shownPage(ol::test::patternBitmap(400, 300), QStringLiteral("Paste"), QSize(1000, 760));
  ASSERT_TRUE(page);
  TMainEditor& editor = *this->editor;
  TAnnotationSettings s;
  page->setDefaultAnnotationSettings(s);
  s.shape.bVisible = true;
  s.shape.rect = TRect(40, 60, 120, 110);
  s.text.bVisible = false;
  s.line.bVisible = false;
  s.number.bVisible = false;
  TQKShape* box = page->addShape(&s);
  page->redraw();

  // Where a point of the picture is on the screen now.
  const auto onScreen = [page](TPoint image) { return LiveEditorTest::onScreen(*page, image); };
  const auto topLeft = [](const TQKShape* a) { return a->getShapeObject()->getRect().TopLeft(); };

  // The box copied: a click on it, Ctrl+C.
  ASSERT_TRUE(ol::test::clickAt(onScreen(TPoint(80, 85))));
  ASSERT_TRUE(ol::test::waitUntil([&] { return page->pSelectedShape == box; }, 10000));
  ASSERT_TRUE(ol::test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
  ASSERT_TRUE(ol::test::waitUntil([&] { return editor.canPaste(); }, 10000));

  // A right click on the picture at (250, 200), Paste from its menu.
  const TPoint chosen(250, 200);
  const std::shared_ptr<bool> pasted = ol::test::chooseInNextMenu(QStringLiteral("Paste"));
  ASSERT_TRUE(ol::test::clickAt(onScreen(chosen), 3));
  ASSERT_TRUE(ol::test::waitUntil([&] { return *pasted && page->vShapes.size() == 2; }, 20000));
  EXPECT_EQ(topLeft(page->vShapes.back().pShape.get()), chosen) << "the first paste lands where the user clicked";

  // The page list folded away with its handle: the canvas grows, the
  // centred picture moves.
  const QPoint before = onScreen(TPoint(0, 0));
  ASSERT_TRUE(ol::test::clickOn(editor.imgHandle));
  ASSERT_TRUE(
      ol::test::waitUntil([&] { return editor.pnlLeft->width() == 0 && onScreen(TPoint(0, 0)) != before; }, 10000))
      << "the page list folded away and the picture moved";
  ol::test::saveShot(ol::test::settledScreen(), QStringLiteral("paste-point-after-folding"));

  // Ctrl+V on the canvas: the next paste, 20 pixels on from the first on the
  // picture, wherever the picture now stands in the window.
  ASSERT_TRUE(ol::test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
  ASSERT_TRUE(ol::test::waitUntil([&] { return page->vShapes.size() == 3; }, 10000));
  EXPECT_EQ(topLeft(page->vShapes.back().pShape.get()), TPoint(chosen.x + 20, chosen.y + 20))
      << "the second paste moved with the window, not with the picture";
}

} // namespace
