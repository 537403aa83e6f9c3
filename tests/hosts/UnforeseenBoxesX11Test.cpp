// The tests' waits and the boxes a test did not foresee: a box of the
// program in the test's own process (real boxes on) and one of the program
// started as a process of its own each end a long wait within seconds,
// failing the test with the box's caption (and its text, where the box is
// in this process); a box the test foresaw and found holds no wait up.
#include "tests/hosts/InstalledProgram.h"
#include "tests/support/MixedSeam.h"
#include "tests/support/RealInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

constexpr int kLongWaitMs = 20000;
// What "within seconds" allows: the wait looks every tenth of a second and
// lets a box stand half a second before it fails.
constexpr qint64 kEndsWithinMs = 3000;

// The failures `step` reported, each as the test's output gives it, kept
// from the running test (which they would fail).
QStringList failuresOf(const std::function<void()>& step) {
  ::testing::TestPartResultArray results;
  {
    const ::testing::ScopedFakeTestPartResultReporter keep(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    step();
  }
  QStringList out;
  for (int i = 0; i < results.size(); ++i)
    out << QString::fromUtf8(results.GetTestPartResult(i).message());
  return out;
}

QMessageBox* shownBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// The program asks for a box a moment after the wait began, from its own
// event loop, as a timer or a reply does.
void askForBoxSoon(const QString& text, const QString& caption, int* answer) {
  QTimer::singleShot(200, [=] { *answer = ol::ui::seam().messageBox(nullptr, text, caption, MB_OK | MB_ICONWARNING); });
}

} // namespace

TEST(UnforeseenBoxes, ABoxOfThisProcessThatTheTestDidNotForeseeEndsTheWaitNamingIt) {
  MixedSeam real(MixedSeam::MessageBoxes);
  int answer = 0;
  askForBoxSoon(QStringLiteral("The transfer was cut off."), QStringLiteral("Warning"), &answer);
  QElapsedTimer took;
  took.start();
  bool met = true;
  const QString failures =
      failuresOf([&] { met = waitUntil([] { return false; }, kLongWaitMs); }).join(QLatin1Char('\n'));
  EXPECT_TRUE(failures.contains(QStringLiteral("caption \"Warning\", text \"The transfer was cut off.\"")))
      << failures.toStdString();
  EXPECT_TRUE(failures.contains(QStringLiteral("the wait ended"))) << failures.toStdString();
  EXPECT_FALSE(met);
  EXPECT_LT(took.elapsed(), kEndsWithinMs);
  EXPECT_EQ(answer, IDCANCEL) << "answered as a closed box";
  EXPECT_EQ(shownBox(), nullptr) << "the box stands on the screen";
  EXPECT_EQ(real.realBoxes, QStringList{QStringLiteral("The transfer was cut off.")});
}

TEST(UnforeseenBoxes, ABoxTheTestForesawShowsAndIsTheTestsToAnswer) {
  MixedSeam real(MixedSeam::MessageBoxes);
  real.foreseeBox(QStringLiteral("cut off"));
  int answer = 0;
  askForBoxSoon(QStringLiteral("The transfer was cut off."), QStringLiteral("Warning"), &answer);
  // The box runs its loop inside the wait: the test answers it from there,
  // as the user does while the program waits for the answer.
  bool answered = false;
  EXPECT_TRUE(waitUntil(
      [&] {
        QMessageBox* box = shownBox();
        if (!answered && box && box->windowHandle() && box->windowHandle()->isExposed()) {
          answered = true;
          EXPECT_EQ(box->windowTitle(), QStringLiteral("Warning"));
          // Up while the test waits for something else, it ends no wait.
          QElapsedTimer other;
          other.start();
          EXPECT_FALSE(waitUntil([] { return false; }, 1500));
          EXPECT_GE(other.elapsed(), 1500);
          QAbstractButton* ok = box->button(QMessageBox::Ok);
          EXPECT_TRUE(ok && clickOn(ok));
        }
        return answer == IDOK;
      },
      kLongWaitMs));
  EXPECT_TRUE(answered);
}

namespace {

class UnforeseenProgramBoxes : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(program.ws.available());
    ASSERT_TRUE(program.ok);
  }
  InstalledProgram program;
  QTemporaryDir files;
};

} // namespace

// The program started with a file that is not there says so in its error
// box, which this test does not look for.
TEST_F(UnforeseenProgramBoxes, ABoxOfTheProgramsOwnProcessEndsTheWaitNamingItsCaption) {
  ASSERT_TRUE(program.start({files.filePath(QStringLiteral("gone.png"))}));
  QElapsedTimer took;
  took.start();
  bool met = true;
  const QStringList failures = failuresOf([&] { met = waitUntil([] { return false; }, kLongWaitMs); });
  ASSERT_EQ(failures.size(), 1) << failures.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(failures[0].contains(QStringLiteral("the wait ended: a box of the program under test")) &&
              failures[0].contains(QStringLiteral("that the test did not foresee: caption \"Error\"")))
      << failures[0].toStdString();
  EXPECT_FALSE(met);
  // From the start: the program comes up, reads the file's name, and shows
  // its box in about a second.
  EXPECT_LT(took.elapsed(), kEndsWithinMs + 2000);
  // Up still, it ends the next wait too, without a second failure.
  took.restart();
  EXPECT_EQ(failuresOf([&] { met = waitUntil([] { return false; }, kLongWaitMs); }), QStringList());
  EXPECT_FALSE(met);
  EXPECT_LT(took.elapsed(), 1000);
}

TEST_F(UnforeseenProgramBoxes, ABoxTheTestFoundHoldsNoWaitUp) {
  QProcess* p = program.start({files.filePath(QStringLiteral("gone.png"))});
  ASSERT_TRUE(p);
  const HWND box = program.waitForWindow(QStringLiteral("Error"));
  ASSERT_TRUE(box);
  EXPECT_FALSE(waitUntil([] { return false; }, 1500));
  ASSERT_TRUE(InstalledProgram::typeInto(box, QStringLiteral("Return")));
  EXPECT_TRUE(waitUntil([&] { return !program.visibleWindow(QStringLiteral("Error")); }, kLongWaitMs));
  EXPECT_EQ(p->state(), QProcess::Running);
}
