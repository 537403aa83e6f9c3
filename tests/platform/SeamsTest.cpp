#include "platform/ui/Seams.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestUtil.h"

#include <QDialog>
#include <QTimer>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using ol::test::ui;

namespace {
// The failures `statement` reports, kept from the running test.
QStringList failuresOf(const std::function<void()>& statement) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    statement();
  }
  QStringList out;
  for (int i = 0; i < results.size(); ++i)
    out << QString::fromStdString(results.GetTestPartResult(i).message());
  return out;
}
} // namespace

TEST(ScriptedUi, AnswersMessageBoxesInOrderAndRecordsThem) {
  ui().answerMessageBox(IDYES, QStringLiteral("Save"));
  ui().answerMessageBox(IDCANCEL);
  EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Save changes?"), QStringLiteral("Question"),
                       MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST),
            IDYES);
  EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Second"), QStringLiteral("Error"), MB_OK | MB_ICONERROR), IDCANCEL);
  const auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Question"));
  EXPECT_EQ(boxes[0].flags, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST);
  EXPECT_EQ(boxes[1].text, QStringLiteral("Second"));
  EXPECT_TRUE(ui().unusedAnswers().isEmpty());
}

TEST(ScriptedUi, FailsTheTestOnAnUnscriptedOrMismatchedCall) {
  EXPECT_NONFATAL_FAILURE(
      {
        const int r = MessageBox(nullptr, QStringLiteral("surprise"), QStringLiteral("Error"), MB_OK);
        EXPECT_EQ(r, IDCANCEL);
      },
      "unscripted message box");
  ui().answerMessageBox(IDOK, QStringLiteral("expected text"));
  EXPECT_NONFATAL_FAILURE(MessageBox(nullptr, QStringLiteral("other text"), QString(), MB_OK),
                          "does not match the scripted text");
  EXPECT_EQ(ui().unusedAnswers().size(), 1);
  ui().reset();

  QDialog form;
  form.setObjectName(QStringLiteral("frmNothing"));
  EXPECT_NONFATAL_FAILURE(ol::ui::seam().showModal(&form, [] { return mrOk; }), "unscripted modal form");
  EXPECT_NONFATAL_FAILURE(ol::ui::seam().fileDialog({}), "unscripted file dialog");
}

// A box the script did not foresee ends the wait it comes up in (and the
// wait that one runs in), or the next wait when it came up before any,
// with a failure naming it: what the test waits for will not come. A
// foreseen box, or one a wait already ended for, lets waits run on.
TEST(ScriptedUi, AnUnforeseenBoxEndsTheWaitNamingIt) {
  const QString text = QStringLiteral("The page did not scroll as the capture asked");
  struct Case {
    const char* name;
    const char* scripted; // the scripted box's text; none when null
    bool before;          // the box comes up before the wait, not 50 ms into it
    bool nested;          // ... in a wait that the wait's condition runs
    bool ends;
  };
  const Case cases[] = {
      {"unscripted, during the wait", nullptr, false, false, true},
      {"another box scripted, during the wait", "Only the visible area", false, false, true},
      {"unscripted, before the wait", nullptr, true, false, true},
      {"unscripted, during a wait inside the wait", nullptr, false, true, true},
      {"scripted, during the wait", "did not scroll", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui().reset();
    if (c.scripted) ui().answerMessageBox(IDOK, QString::fromLatin1(c.scripted));
    // What the test waits for comes 500 ms after the box.
    bool arrived = false;
    QObject timers; // none outlives the case
    const auto showBox = [&] {
      MessageBox(nullptr, text, QStringLiteral("Vornikap"), MB_OK | MB_ICONINFORMATION);
      QTimer::singleShot(500, &timers, [&] { arrived = true; });
    };
    bool met = false, innerMet = true;
    const QStringList failures = failuresOf([&] {
      if (c.before)
        showBox();
      else
        QTimer::singleShot(50, &timers, showBox);
      bool innerRan = false;
      met = ol::test::waitUntil(
          [&] {
            if (c.nested && !innerRan) {
              innerRan = true;
              innerMet = ol::test::waitUntil([&] { return arrived; }, 60000);
            }
            return arrived;
          },
          60000);
    });
    if (!c.ends) {
      EXPECT_TRUE(met);
      EXPECT_EQ(failures, QStringList());
      continue;
    }
    EXPECT_FALSE(met);
    if (c.nested) EXPECT_FALSE(innerMet);
    // The box's own failure, and the wait's naming it, once.
    ASSERT_EQ(failures.size(), 2) << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(failures[0].contains(text)) << failures[0].toStdString();
    EXPECT_TRUE(failures[1].contains(QStringLiteral("the wait ended: the script had no answer for ")))
        << failures[1].toStdString();
    EXPECT_TRUE(failures[1].contains(QStringLiteral("caption \"Vornikap\", text \"") + text) ||
                failures[1].contains(QStringLiteral("message box \"") + text))
        << failures[1].toStdString();
    // Once a wait ended for it, the next wait waits for what it waits for.
    EXPECT_EQ(failuresOf([&] { EXPECT_TRUE(ol::test::waitUntil([&] { return arrived; }, 60000)); }), QStringList());
  }
  ui().reset();
}

TEST(ScriptedUi, RunsTheScriptedHandlerInsteadOfTheModalLoop) {
  QDialog form;
  form.setObjectName(QStringLiteral("frmOptions"));
  form.setWindowTitle(QStringLiteral("Options"));
  bool realLoopRan = false;
  ui().onModal(QStringLiteral("frmOptions"), [](QWidget* w) {
    w->setProperty("touched", true);
    return mrOk;
  });
  const int result = ol::ui::seam().showModal(&form, [&] {
    realLoopRan = true;
    return mrCancel;
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_FALSE(realLoopRan);
  EXPECT_TRUE(form.property("touched").toBool());
  ASSERT_EQ(ui().calls().size(), 1u);
  EXPECT_EQ(ui().calls()[0].formClass, QStringLiteral("QDialog"));
  EXPECT_EQ(ui().calls()[0].caption, QStringLiteral("Options"));
}

TEST(ScriptedUi, AnswersFileDialogsAndKeyState) {
  ol::ui::FileDialogRequest req;
  req.kind = ol::ui::FileDialogRequest::Save;
  req.title = QStringLiteral("Save as");
  req.filter = QStringLiteral("PNG image|*.png|JPEG image|*.jpg;*.jpeg");
  req.filterIndex = 2;
  ui().answerFileDialog(ol::ui::FileDialogResult{true, {QStringLiteral("/tmp/x.jpg")}, 2});
  const auto r = ol::ui::seam().fileDialog(req);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.files, QStringList{QStringLiteral("/tmp/x.jpg")});
  EXPECT_EQ(ui().calls().back().request.filterIndex, 2);

  EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
  ui().setKeyDown(VK_SHIFT);
  EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
  EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) < 0);
  ui().setCursor(QPoint(12, 34));
  QPoint p;
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p, QPoint(12, 34));
}

TEST(Seams, ConvertsVclFiltersToQtFilters) {
  EXPECT_EQ(ol::ui::vclFilterToQt(QStringLiteral("PNG image|*.png|JPEG image (*.jpg)|*.jpg;*.jpeg")),
            QStringLiteral("PNG image (*.png);;JPEG image (*.jpg *.jpeg)"));
  EXPECT_EQ(ol::ui::vclFilterToQt(QString()), QString());
  EXPECT_EQ(ol::ui::vclFilterToQt(QStringLiteral("All files|*.*")), QStringLiteral("All files (*)"))
      << "every file, names without a dot too";
}
