// A drawing begun with the Drawing tool, then its page left or deleted the
// ways the user does it in the running standalone program: Ctrl+PageDown
// and a click in the page list, a second start handing over a file, the page
// deleted from the list, and a region capture begun and cancelled. The
// drawing is applied (or dropped with its page), and the editor window's
// whole toolbar is back and works.
#include "app/uMainToolbar.h"
#include "app/uProgram.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "annotation/uShapeObject.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/win32/Ipc.h"
#include "tests/app/CoreFixture.h"
#include "tests/app/EditorCommandsCheck.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/FakeTray.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/TestUtil.h"
#include "tests/support/Shots.h"

#include <QImage>
#include <cstring>
#include <functional>

using namespace ol::test;

namespace {

class DrawingLeft : public QuietStandaloneTest {
protected:
  void SetUp() override {
    QuietStandaloneTest::SetUp();
    ws.screen = {1600, 1000};
    form = std::make_unique<TMForm>();
    ASSERT_NE(_pMainEditor, nullptr);
    for (const char* name : {"one", "two"}) {
      auto bitmap = std::make_unique<TBitmap>();
      QImage image(500, 360, QImage::Format_RGB32);
      image.fill(0xFF406080);
      bitmap->AssignImage(image);
      ASSERT_NE(
          _pProgram->captureToEditor(QLatin1String(name), nullptr, std::move(bitmap), QString(), QString(), false),
          nullptr);
    }
    TMainEditor& e = *_pMainEditor;
    e.SetWindowState(wsNormal);
    e.setGeometry(0, 0, 1000, 700);
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
  }
  void TearDown() override {
    form.reset();
    QuietStandaloneTest::TearDown();
  }

  // The toolbar's buttons a user can click now.
  static std::vector<std::string> clickable() {
    const TMainEditor& e = *_pMainEditor;
    std::vector<std::string> names;
    for (TToolButton* w : e.MainToolbar->findChildren<TToolButton*>())
      // The window tool follows whether the page has windows to pick, Undo
      // and Redo its history.
      if (!w->isHidden() && w->isEnabled() && w != e.btnWndSelector && w != e.tbtnUndo && w != e.tbtnRedo)
        names.push_back(w->objectName().toStdString());
    return names;
  }
  // A stroke dragged across the current page's canvas with the mouse.
  static void stroke(QPoint from, QPoint to) {
    QWidget* canvas = _pMainEditor->getCurrentEditForm()->pbScreen;
    ui().setCursor(canvas->mapToGlobal(from));
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    for (const QPoint p : {(from + to) / 2 + QPoint(7, 7), to}) {
      ui().setCursor(canvas->mapToGlobal(p));
      QTest::mouseMove(canvas, p);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
  }
  static QPoint itemAt(int i) {
    const QRect r = _pMainEditor->lvAnnotations->visualRect(_pMainEditor->lvAnnotations->model()->index(i, 0));
    return QPoint(r.center().x(), r.top() + _pMainEditor->lvAnnotations->iconSize().height() / 2);
  }
  static void clickItem(int i) {
    QTest::mouseClick(_pMainEditor->lvAnnotations->viewport(), Qt::LeftButton, {}, itemAt(i));
  }
  static bool anyPenPanelShown() {
    for (TEditForm* page : _pMainEditor->vectEditForms)
      if (page->pInkBmp || (page->hasControls() && !page->pnlPens->isHidden())) return true;
    return false;
  }

  FakeWindowSystem ws;
  FakeTray tray;
  FakeTimers clock;
  std::unique_ptr<TMForm> form;
};

} // namespace

TEST_F(DrawingLeft, LeavingOrDeletingTheDrawingsPageGivesTheWholeToolbarBack) {
  TMainEditor& e = *_pMainEditor;
  const QString picture = module.root() + QStringLiteral("handed over.png");
  QImage pixels(80, 60, QImage::Format_RGB32);
  pixels.fill(Qt::darkCyan);
  ASSERT_TRUE(pixels.save(picture));
  enum class Then { Left, Deleted, StaysCurrent };
  struct Way {
    const char* name;
    std::function<void()> leave;
    Then then;
  };
  const Way ways[] = {
      {"Ctrl+PageDown in the page list",
       [&] {
         clickItem(1);
         QTest::keyClick(e.lvAnnotations, Qt::Key_PageDown, Qt::ControlModifier);
       },
       Then::Left},
      {"a click on the other page in the list", [&] { clickItem(0); }, Then::Left},
      // The page being picked presses the pointer tool before the user
      // cancels it.
      {"a region capture begun from the toolbar and cancelled",
       [&] {
         ui().onModal(QStringLiteral("TEditForm"), [](QWidget*) { return mrCancel; });
         QTest::mouseClick(form->tbtnShape, Qt::LeftButton);
         EXPECT_EQ(e.getEditFormCount(), 2);
       },
       Then::StaysCurrent},
      {"Delete of the page in the list",
       [&] {
         clickItem(1);
         ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget* w) {
           auto* d = qobject_cast<TPromptDialog*>(w);
           if (!d) return -1;
           for (TButton* b : d->visibleButtons())
             if (b->Caption() == QStringLiteral("Yes")) QTest::mouseClick(b, Qt::LeftButton);
           return d->ModalResult();
         });
         QTest::keyClick(e.lvAnnotations, Qt::Key_Delete);
         EXPECT_EQ(e.getEditFormCount(), 1) << "the page went";
       },
       Then::Deleted},
      // Last: in the test's offscreen windows, the progress window it shows
      // keeps the activation after it has gone.
      {"a second start handing over a file",
       [&] {
         EXPECT_EQ(ol::ipc::broadcast(kRestoreMessage, handOverPayload(1, picture)).delivered, 1);
         EXPECT_TRUE(waitUntil([&] { return e.getEditFormCount() == 3; }, 10000)) << "the file was not opened";
       },
       Then::Left},
  };
  const std::vector<std::string> before = clickable();
  ASSERT_GT(before.size(), 10u);
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ui().reset();
    // Two pages, the second current.
    while (e.getEditFormCount() > 2)
      e.deleteEditForm(e.getEditFormCount() - 1);
    e.activateEditFormAt(1, false);
    // The window the user works in: a click in its page list gives the list
    // the keys.
    e.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
    TEditForm* drawn = e.getCurrentEditForm();
    ASSERT_EQ(e.indexOfEditForm(drawn), 1);
    const size_t shapes = drawn->vShapes.size();

    QTest::mouseClick(e.btnTextPen, Qt::LeftButton);
    ASSERT_FALSE(drawn->pnlPens->isHidden());
    stroke(QPoint(60, 60), QPoint(160, 120));
    ASSERT_EQ(drawn->drwCurrent.vInks.size(), 1u);
    ASSERT_FALSE(e.pnlTools->isEnabled()) << "the toolbar waits for the drawing";

    way.leave();
    ASSERT_NE(e.getCurrentEditForm(), nullptr);
    EXPECT_EQ(e.getCurrentEditForm() == drawn, way.then == Then::StaysCurrent);
    EXPECT_TRUE(e.pnlTools->isEnabled());
    EXPECT_EQ(clickable(), before);
    EXPECT_TRUE(e.btnPointer->Down());
    EXPECT_FALSE(anyPenPanelShown());
    if (way.then == Then::Left && e.getEditFormCount() == 2) saveShot(&e, QStringLiteral("editor-drawing-left"));
    if (way.then != Then::Deleted) {
      ASSERT_EQ(drawn->vShapes.size(), shapes + 1) << "the drawing was applied";
      EXPECT_EQ(drawn->vShapes.back().pShape->getShapeObject()->getShapeType(), 3);
      // Back on its page, Undo takes the drawing away.
      if (way.then == Then::Left) clickItem(1);
      ASSERT_EQ(e.getCurrentEditForm(), drawn);
      ASSERT_TRUE(e.tbtnUndo->isEnabled());
      QTest::mouseClick(e.tbtnUndo, Qt::LeftButton);
      EXPECT_EQ(drawn->vShapes.size(), shapes);
    }
    // The tools take the clicks again.
    QTest::mouseClick(e.btnTextShape, Qt::LeftButton);
    EXPECT_TRUE(e.btnTextShape->Down());
    QTest::mouseClick(e.btnPointer, Qt::LeftButton);
    EXPECT_TRUE(e.btnPointer->Down());
    if (way.then == Then::Deleted) {
      // Pages for the next way.
      auto bitmap = std::make_unique<TBitmap>();
      bitmap->AssignImage(pixels);
      ASSERT_NE(
          _pProgram->captureToEditor(QStringLiteral("again"), nullptr, std::move(bitmap), QString(), QString(), false),
          nullptr);
    }
  }
  // And every command opens its own window.
  expectEachCommandOpensItsOwnWindow(e);
}
