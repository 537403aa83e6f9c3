// Boxes, modal forms and progress windows on a real X server without a
// window manager: each is a transient of the window it belongs to and stays
// above it when that window is raised over it.
#include "platform/ui/Seams.h"
#include "platform/ui/Transients.h"
#include "platform/vcl/Forms.h"
#include "platform/x11/WindowSystemX11.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>

namespace ol::test {
namespace {

class Transients : public ::testing::Test {
protected:
  Transients() {
    owner.setObjectName(QStringLiteral("owner"));
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    exposed = QTest::qWaitForWindowExposed(&owner, 10000);
    // The real boxes and modal loops.
    ui::installSeam(nullptr);
  }
  ~Transients() override { ui::installSeam(&ui()); }

  // Whether `above` lies above `below` in the X server's stacking order.
  bool stackedAbove(QWidget* above, QWidget* below) {
    const std::vector<HWND> order = ws.topLevelWindows(); // top first
    const auto a = std::find(order.begin(), order.end(), hwndOf(above));
    const auto b = std::find(order.begin(), order.end(), hwndOf(below));
    return a != order.end() && b != order.end() && a < b;
  }

  // The owner comes up, as the program's own code raises its windows; the
  // box is still above it afterwards. The raise has reached the X server
  // (a round trip) before the order is read.
  void expectStaysAboveWhenOwnerIsRaised(QWidget* box) {
    EXPECT_EQ(box->windowHandle()->transientParent(), owner.windowHandle()) << "the box belongs to the owner";
    EXPECT_TRUE(waitUntil([&] { return stackedAbove(box, &owner); }, 5000)) << "it opens above its owner";
    for (int round = 0; round < 3; ++round) {
      owner.raise();
      QGuiApplication::sync();
      EXPECT_TRUE(waitUntil([&] { return stackedAbove(box, &owner); }, 5000)) << "round " << round;
    }
  }

  x11::WindowSystemX11 ws;
  TForm owner;
  bool exposed = false;
};

TEST_F(Transients, AProgressWindowStaysAboveTheWindowItBelongsTo) {
  ASSERT_TRUE(exposed);
  TForm progress;
  progress.SetBorderStyle(bsNone);
  progress.setGeometry(250, 200, 300, 60);
  ASSERT_EQ(ui::ownerWindowFor(&progress), &owner) << "the window shown last";
  ui::keepAboveOwner(&progress, ui::ownerWindowFor(&progress));
  progress.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress, 10000));
  expectStaysAboveWhenOwnerIsRaised(&progress);
  // A window beside its owner is left where it is.
  progress.move(750, 600);
  ASSERT_TRUE(waitUntil(
      [&] {
        TRect r;
        return ws.windowRect(hwndOf(&progress), r) && r.Left >= 700;
      },
      5000))
      << "the progress window moved beside its owner";
  owner.raise();
  EXPECT_TRUE(waitUntil([&] { return stackedAbove(&owner, &progress); }, 5000));
}

TEST_F(Transients, ABoxWithoutAnOwnerAndAModalFormBelongToTheWindowShownLast) {
  ASSERT_TRUE(exposed);
  // A message box that its caller gave no owner.
  bool checked = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box, 10000));
    expectStaysAboveWhenOwnerIsRaised(box);
    checked = true;
    box->reject();
  });
  ui::seam().messageBox(nullptr, QStringLiteral("Saved."), QStringLiteral("Information"), MB_OK);
  EXPECT_TRUE(checked);

  // A modal form with no parent.
  TForm form;
  form.setGeometry(300, 250, 200, 100);
  checked = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 10000));
    expectStaysAboveWhenOwnerIsRaised(&form);
    checked = true;
    form.SetModalResult(mrOk);
  });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_TRUE(checked);
}

} // namespace
} // namespace ol::test
