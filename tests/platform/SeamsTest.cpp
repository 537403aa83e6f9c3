#include "platform/ui/Seams.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/support/ScriptedUi.h"

#include <QDialog>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using ol::test::ui;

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
