// The drag of a control: the threshold, the drag-over events the control
// under the mouse receives, the drop on the last control that took it, the
// end with no target (refused, released early, Escape, the other button),
// and that the controls see no mouse events of their own while a drag runs.
// Driven with real mouse events on the offscreen platform.
#include "platform/vcl/ControlDrag.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Over {
  QObject* sender;
  QObject* source;
  QPoint at;
  TDragState state;
};
struct End {
  QObject* target;
  QPoint at;
  bool draggingDuring;
};

// A window with a source box on the left and a target box on the right.
class ControlDragTest : public ::testing::Test {
protected:
  ControlDragTest() {
    form.setGeometry(100, 100, 400, 200);
    source = makeControl<TPaintBox>(&form, QStringLiteral("source"), 0, 0, 200, 200);
    target = makeControl<TPaintBox>(&form, QStringLiteral("target"), 200, 0, 200, 200);
    source->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
      source->BeginDrag(false, threshold);
    };
    source->OnMouseMove = [this](TObject*, TShiftState, int, int) { ++ownMoves; };
    source->OnEndDrag = [this](TObject*, TObject* t, int x, int y) {
      ends.push_back(End{t, QPoint(x, y), source->Dragging()});
    };
    target->OnDragOver = [this](TObject* s, TObject* src, int x, int y, TDragState st, bool& accept) {
      overs.push_back(Over{s, src, QPoint(x, y), st});
      accept = targetAccepts;
    };
    target->OnDragDrop = [this](TObject*, TObject* src, int x, int y) {
      drops.push_back(QPoint(x, y));
      dropSource = src;
    };
    form.show();
    exposed = QTest::qWaitForWindowExposed(&form);
  }
  ~ControlDragTest() override { ol::vcl::ControlDrag::instance().end(false); }

  // Screen coordinates of a point of a control.
  static QPoint global(QWidget* w, QPoint p) { return w->mapToGlobal(p); }

  TForm form;
  TPaintBox* source = nullptr;
  TPaintBox* target = nullptr;
  bool exposed = false;
  int threshold = 5;
  bool targetAccepts = true;
  int ownMoves = 0;
  std::vector<Over> overs;
  std::vector<End> ends;
  std::vector<QPoint> drops;
  QObject* dropSource = nullptr;
};

TEST_F(ControlDragTest, ADropOnATargetThatTookItReachesBothWithTheTargetsClientPoint) {
  ASSERT_TRUE(exposed);
  QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  EXPECT_TRUE(source->Dragging());
  // Under the threshold nothing is sent, and the control sees no move.
  QTest::mouseMove(source, QPoint(53, 54));
  EXPECT_TRUE(overs.empty());
  EXPECT_EQ(ownMoves, 0);
  QTest::mouseMove(source, QPoint(250, 60)); // over the target
  QTest::mouseMove(source, QPoint(260, 70));
  ASSERT_EQ(overs.size(), 2u);
  EXPECT_EQ(overs[0].state, dsDragEnter);
  EXPECT_EQ(overs[1].state, dsDragMove);
  EXPECT_EQ(overs[1].sender, target);
  EXPECT_EQ(overs[1].source, source);
  EXPECT_EQ(overs[1].at, QPoint(60, 70)); // the target's own coordinates
  QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, QPoint(270, 80));
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], QPoint(70, 80));
  EXPECT_EQ(dropSource, source);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].target, target);
  EXPECT_EQ(ends[0].at, QPoint(70, 80));
  // The source still counts as dragging while its end-drag handler runs.
  EXPECT_TRUE(ends[0].draggingDuring);
  EXPECT_FALSE(source->Dragging());
  EXPECT_EQ(ownMoves, 0);
}

TEST_F(ControlDragTest, EndsWithNoTargetAndTheScreenPoint) {
  ASSERT_TRUE(exposed);
  struct Case {
    const char* name;
    bool accepts;
    QPoint releaseAt; // in the source's coordinates
    bool escape;
    bool rightButton = false; // the other button goes down before the release
  };
  const Case cases[] = {
      {"released before the threshold", true, QPoint(52, 51), false},
      {"released over a refusing target", false, QPoint(250, 60), false},
      {"released over no control", true, QPoint(150, 300), false},
      {"ended by Escape over a taking target", true, QPoint(250, 60), true},
      // The press is the drag's: the source does not see it (nor begin
      // another drag from it).
      {"ended by the right button over a taking target", true, QPoint(250, 60), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ends.clear();
    drops.clear();
    targetAccepts = c.accepts;
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseMove(source, c.releaseAt);
    if (c.escape) {
      QTest::keyClick(source, Qt::Key_Escape);
      ASSERT_EQ(ends.size(), 1u);
      EXPECT_FALSE(source->Dragging());
    }
    if (c.rightButton) {
      QTest::mouseClick(source, Qt::RightButton, Qt::NoModifier, c.releaseAt);
      ASSERT_EQ(ends.size(), 1u);
      EXPECT_FALSE(source->Dragging());
    }
    QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, c.releaseAt);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].target, nullptr);
    EXPECT_EQ(ends[0].at, global(source, c.releaseAt));
    EXPECT_TRUE(drops.empty());
    EXPECT_FALSE(source->Dragging());
  }
}

TEST_F(ControlDragTest, LeavingATargetTellsItAndAThresholdOfOneStartsAtOnce) {
  ASSERT_TRUE(exposed);
  threshold = 1;
  QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, QPoint(150, 50));
  QTest::mouseMove(source, QPoint(150, 51)); // one pixel: over the source, which takes nothing
  EXPECT_TRUE(ol::vcl::ControlDrag::instance().isActive());
  QTest::mouseMove(source, QPoint(210, 50));
  QTest::mouseMove(source, QPoint(150, 50));
  ASSERT_EQ(overs.size(), 2u);
  EXPECT_EQ(overs[0].state, dsDragEnter);
  EXPECT_EQ(overs[1].state, dsDragLeave);
  QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, QPoint(150, 50));
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].target, nullptr); // the source itself has no drag-over handler
}

TEST_F(ControlDragTest, EndDragDropsWhereTheMouseIsOrEndsWithoutATarget) {
  ASSERT_TRUE(exposed);
  for (bool drop : {true, false}) {
    SCOPED_TRACE(drop ? "drop" : "no drop");
    ends.clear();
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseMove(source, QPoint(300, 20));
    source->EndDrag(drop);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].target, drop ? target : nullptr);
    EXPECT_EQ(ends[0].at, drop ? QPoint(100, 20) : global(source, QPoint(300, 20)));
    QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
    EXPECT_EQ(ends.size(), 1u); // the release after the end is the control's again
  }
}

} // namespace
