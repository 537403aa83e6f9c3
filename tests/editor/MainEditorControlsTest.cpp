// The editor window's own controls worked with the mouse: the tool buttons
// and the selection tool's drop-down menu, the "Select:" and "Delete:"
// links and the list menu's Delete All, and the splitter and handle that
// size the capture pane.
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "tests/editor/MainEditorFixture.h"

#include <QScopeGuard>
#include <QTimer>
#include <string>
#include <utility>
#include <vector>


namespace ol::test {
namespace {

class WindowControls : public MainEditorInput {
protected:
  std::vector<TToolButton*> tools() const {
    return {editor.btnPointer, editor.btnWndSelector, editor.btnTextShape,
            editor.btnTextPen, editor.btnTextLine,    editor.btnText};
  }
  // Pages named a, b, c, the second current.
  std::vector<TEditForm*> threePages() {
    std::vector<TEditForm*> pages;
    for (const char* name : {"a", "b", "c"})
      pages.push_back(dockedPage(QLatin1String(name)));
    editor.activateEditFormAt(1, false);
    return pages;
  }
  std::vector<bool> selection() const {
    std::vector<bool> s;
    for (int i = 0; i < editor.lvAnnotations->ItemCount(); ++i)
      s.push_back(editor.lvAnnotations->ItemSelected(i));
    return s;
  }
};

} // namespace

TEST_F(WindowControls, EachToolButtonTakesTheToolAndEndsWhatThePageWasDoing) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  editor.setupToolbar();
  for (TToolButton* tool : {editor.btnTextShape, editor.btnTextLine, editor.btnText, editor.btnPointer}) {
    SCOPED_TRACE(tool->objectName().toStdString());
    QTest::mouseClick(editor.btnPointer, Qt::LeftButton);
    drag(*page, TPoint(20, 20), TPoint(90, 70));
    ASSERT_NE(page->pSelection, nullptr);
    QTest::mouseClick(tool, Qt::LeftButton);
    for (TToolButton* other : tools())
      EXPECT_EQ(other->Down(), other == tool) << other->objectName().toStdString();
    EXPECT_EQ(page->pSelection, nullptr) << "the frame went";
  }
  // The toolbar's set-up offers the window's tool for every page of the
  // standalone program, a picture's too.
  EXPECT_TRUE(editor.btnWndSelector->Enabled());

  // The pen: its panel opens and the window's toolbar waits for it, so a
  // click on another tool does nothing until Apply.
  QTest::mouseClick(editor.btnTextPen, Qt::LeftButton);
  EXPECT_TRUE(editor.btnTextPen->Down());
  EXPECT_TRUE(page->pnlPens->isVisible());
  drag(*page, TPoint(30, 30), TPoint(80, 60));
  QTest::mouseClick(editor.btnTextShape, Qt::LeftButton);
  EXPECT_TRUE(editor.btnTextPen->Down());
  EXPECT_TRUE(page->pnlPens->isVisible());
  EXPECT_EQ(page->drwCurrent.vInks.size(), 1u) << "the stroke waits for Apply";
  QTest::mouseClick(page->btnApply, Qt::LeftButton);
  EXPECT_FALSE(page->pnlPens->isVisible());
  EXPECT_TRUE(editor.btnPointer->Down());
  EXPECT_TRUE(editor.btnTextShape->Enabled());
  ASSERT_EQ(page->vShapes.size(), 1u) << "the drawing became an annotation";
  QTest::mouseClick(editor.btnTextShape, Qt::LeftButton);
  EXPECT_TRUE(editor.btnTextShape->Down());
}

TEST_F(WindowControls, TheWindowToolPicksTheWindowUnderTheMouseOnACapture) {
  ws.windows.push_back(window(7, TRect(90, 90, 200, 200)));
  auto* page = new TEditForm(nullptr, &editor);
  page->startEditing(false, false);
  editor.addEditForm(page, QStringLiteral("screen"));
  editor.SetWindowState(wsNormal);
  editor.setGeometry(0, 0, 900, 640);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  editor.activateEditForm(page, false);
  editor.setupToolbar();
  ASSERT_TRUE(editor.btnWndSelector->Enabled());
  QTest::mouseClick(editor.btnWndSelector, Qt::LeftButton);
  EXPECT_TRUE(editor.btnWndSelector->Down());
  moveTo(*page, TPoint(120, 130));
  moveTo(*page, TPoint(121, 131));
  EXPECT_NE(page->hHoverRgn, nullptr) << "the window under the mouse is shown";
  click(*page, TPoint(121, 131));
  ASSERT_TRUE(page->hSelectedRgn);
  EXPECT_TRUE(PtInRegion(page->hSelectedRgn, 150, 150));
  EXPECT_FALSE(PtInRegion(page->hSelectedRgn, 50, 50));
  QTest::mouseClick(editor.btnPointer, Qt::LeftButton);
  EXPECT_TRUE(editor.btnPointer->Down());
  EXPECT_FALSE(page->hSelectedRgn) << "taking another tool drops the picked area";
}

TEST_F(WindowControls, TheSelectionToolsArrowMenuChoosesAnEllipse) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  editor.setupToolbar();
  QTest::mouseClick(editor.btnTextShape, Qt::LeftButton);
  ui().choosePopupItem(QStringLiteral("Ellipse"));
  // A menu that runs a loop of its own instead would hold the test up.
  QTimer::singleShot(2000, &editor, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  // The arrow is the button's right end.
  QTest::mouseClick(editor.btnPointer, Qt::LeftButton, {},
                    QPoint(editor.btnPointer->width() - 4, editor.btnPointer->height() / 2));
  ASSERT_FALSE(ui().calls().empty());
  EXPECT_EQ(ui().calls().back().kind, UiCall::PopupMenu);
  EXPECT_EQ(ui().calls().back().items, QStringList({QStringLiteral("Rectangle (x)"), QStringLiteral("Ellipse")}));
  EXPECT_EQ(ui().calls().back().at, editor.btnPointer->mapToGlobal(QPoint(0, editor.btnPointer->height())));
  EXPECT_EQ(editor.nSelectionShape, 1);
  EXPECT_TRUE(editor.mnuEllipse->Checked());
  EXPECT_TRUE(editor.btnPointer->Down()) << "choosing a shape takes the selection tool";
  drag(*page, TPoint(20, 20), TPoint(90, 70));
  ASSERT_NE(page->pSelection, nullptr);
  EXPECT_EQ(page->pSelection->getShapeObject()->getShapeType(), 1) << "an elliptic frame";

  // And back to rectangles.
  ui().choosePopupItem(QStringLiteral("Rectangle"));
  QTest::mouseClick(editor.btnPointer, Qt::LeftButton, {},
                    QPoint(editor.btnPointer->width() - 4, editor.btnPointer->height() / 2));
  EXPECT_EQ(editor.nSelectionShape, 0);
  drag(*page, TPoint(150, 150), TPoint(220, 200));
  ASSERT_NE(page->pSelection, nullptr);
  EXPECT_EQ(page->pSelection->getShapeObject()->getShapeType(), 0);
}

TEST_F(WindowControls, TheSelectLinksSelectCapturesAndTheDeleteLinksAskThenDelete) {
  std::vector<TEditForm*> pages = threePages();
  ASSERT_TRUE(exposed);
  struct Step {
    TLabel* TMainEditor::*link;
    std::vector<bool> selected;
  };
  const Step steps[] = {{&TMainEditor::lblSelectAll, {true, true, true}},
                        {&TMainEditor::lblSelectCurrent, {false, true, false}},
                        {&TMainEditor::lblSelectAllExcept, {true, false, true}}};
  for (const Step& s : steps) {
    QTest::mouseClick(editor.*s.link, Qt::LeftButton);
    EXPECT_EQ(selection(), s.selected) << (editor.*s.link)->objectName().toStdString();
  }
  // Deleting the selected two: No keeps them, Yes deletes them.
  answerPrompt(QStringLiteral("No"));
  QTest::mouseClick(editor.lblDeleteSelected, Qt::LeftButton);
  EXPECT_EQ(editor.vectEditForms, pages);
  answerPrompt(QStringLiteral("Yes"));
  QTest::mouseClick(editor.lblDeleteSelected, Qt::LeftButton);
  EXPECT_EQ(editor.vectEditForms, std::vector<TEditForm*>{pages[1]});

  // All but the current one.
  TEditForm* d = dockedPage(QStringLiteral("d"));
  dockedPage(QStringLiteral("e"));
  editor.activateEditForm(d, false);
  answerPrompt(QStringLiteral("Yes"));
  QTest::mouseClick(editor.lblDeleteExcept, Qt::LeftButton);
  EXPECT_EQ(editor.vectEditForms, std::vector<TEditForm*>{d});

  // All, from the link and from the list's menu.
  answerPrompt(QStringLiteral("Yes"));
  QTest::mouseClick(editor.lblDeleteAll, Qt::LeftButton);
  EXPECT_TRUE(editor.vectEditForms.empty());
  dockedPage(QStringLiteral("f"));
  dockedPage(QStringLiteral("g"));
  answerPrompt(QStringLiteral("Yes"));
  ui().choosePopupItem(QStringLiteral("Delete All"));
  rightClickList(itemPicture(0));
  EXPECT_TRUE(editor.vectEditForms.empty());
  EXPECT_TRUE(ui().unusedAnswers().isEmpty()) << ui().unusedAnswers().join(QStringLiteral("; ")).toStdString();
}

TEST_F(WindowControls, TheSplitterDragsThePaneWiderAndTheHandleFoldsItAwayAndBack) {
  dockedPage();
  ASSERT_TRUE(exposed);
  editor.showLeftPane(true);
  QApplication::processEvents();
  const int width = editor.pnlLeft->width();
  // The splitter follows the mouse while its button is down.
  const QPoint grip(3, editor.imgSplitter->height() / 3);
  QTest::mousePress(editor.imgSplitter, Qt::LeftButton, {}, grip);
  QTest::mouseMove(editor.imgSplitter, grip + QPoint(60, 0));
  QTest::mouseRelease(editor.imgSplitter, Qt::LeftButton, {}, grip + QPoint(60, 0));
  EXPECT_NEAR(editor.pnlLeft->width(), width + 60, 8);
  const int wider = editor.pnlLeft->width();

  // Pointing at the handle lights it up.
  QTest::mouseMove(editor.imgHandle, QPoint(3, 10));
  EXPECT_EQ(editor.imgHandle->Image(), editor.ilstHandles->Image(1));
  EXPECT_TRUE(editor.tmrDimHandle->Enabled());
  // A click folds the pane away, the next brings it back as wide as it was.
  QTest::mouseClick(editor.imgHandle, Qt::LeftButton, {}, QPoint(3, 10));
  EXPECT_EQ(editor.pnlLeft->width(), 0);
  QTest::mouseClick(editor.imgHandle, Qt::LeftButton, {}, QPoint(3, 10));
  EXPECT_EQ(editor.pnlLeft->width(), wider);
}

namespace {

// Records what the editor window asked of the commands above it.
class RecordedCommands final : public TEditorOutputCommands {
public:
  void output(TMainEditor&, TObject* sender) override { calls.push_back({"output", sender}); }
  void savePageAs(TMainEditor&, TEditForm* page) override { calls.push_back({"savePageAs", page}); }
  void print(TMainEditor&) override { calls.push_back({"print", nullptr}); }
  void saveProject(TMainEditor&, TObject* sender) override { calls.push_back({"saveProject", sender}); }
  void showAbout(TMainEditor&) override { calls.push_back({"showAbout", nullptr}); }
  std::vector<std::pair<std::string, const QObject*>> calls;
};

} // namespace

// The window's output, print, project and about commands lie above the
// editor: a click hands over to the commands installed, and does nothing
// while none are.
TEST_F(WindowControls, TheOutputButtonsHandOverToTheInstalledCommands) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  editor.tbtnAbout->show();
  RecordedCommands commands;
  TMainEditor::setOutputCommands(&commands);
  const auto uninstall = qScopeGuard([] { TMainEditor::setOutputCommands(nullptr); });
  using Call = std::pair<std::string, const QObject*>;
  const std::pair<TToolButton*, Call> cases[] = {
      {editor.btnUpload, {"output", editor.btnUpload}},
      {editor.btnPublish, {"output", editor.btnPublish}},
      {editor.btnCopy, {"output", editor.btnCopy}},
      {editor.btnMail, {"output", editor.btnMail}},
      {editor.btnExternalViewer, {"output", editor.btnExternalViewer}},
      {editor.btnPrint, {"print", nullptr}},
      {editor.btnSaveProject, {"saveProject", editor.btnSaveProject}},
      {editor.btnSaveProjectAs, {"saveProject", editor.btnSaveProjectAs}},
      {editor.tbtnAbout, {"showAbout", nullptr}},
  };
  for (const auto& [button, call] : cases) {
    SCOPED_TRACE(button->objectName().toStdString());
    commands.calls.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(commands.calls, std::vector<Call>{call});
  }
  // The list's menu: "Save as..." on the page's item.
  commands.calls.clear();
  ui().choosePopupItem(QStringLiteral("Save as..."));
  rightClickList(itemCaption(0));
  EXPECT_EQ(commands.calls, (std::vector<Call>{{"output", editor.mnuSaveAs}}));
  // The program's capture action saves one page.
  commands.calls.clear();
  editor.savePageAs(page);
  EXPECT_EQ(commands.calls, (std::vector<Call>{{"savePageAs", page}}));

  TMainEditor::setOutputCommands(nullptr);
  commands.calls.clear();
  ui().reset();
  for (const auto& [button, call] : cases)
    QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(commands.calls.empty());
  EXPECT_TRUE(ui().calls().empty()) << "no window opens";
}

} // namespace ol::test
