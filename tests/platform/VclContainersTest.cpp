// The tree view, the page control with its tab sheets, the scroll box's
// range, the group box, the combo box's focus events, the hot-key input and
// Print Screen, a modal form's result, the screen's cursor list, and finding
// windows by class.
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/ScriptedUi.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace ol::test;

// Drives each control through its VCL-style setters, plain Qt calls or hand-made Qt events, then
// reads the result back through getters and recorded handler calls. Controls live on the stack and
// own the widgets built on them, so a test's end takes the whole tree down. The modal test needs
// its scripted answer registered before ShowModal runs, and the window search reads a fake list of
// windows that must be filled first. The cursor test changes the global Screen and removes the
// number it registered.
TEST(TreeView, NodesInOrderAndACollapseTheHandlerRefuses) {
  TTreeView tree;
  EXPECT_EQ(QString::fromLatin1(tree.metaObject()->className()), QStringLiteral("TTreeView"));
  TTreeNode* a = tree.AddNode(nullptr, QStringLiteral("A"), 0);
  TTreeNode* a1 = tree.AddNode(a, QStringLiteral("A1"), 3);
  tree.AddNode(a, QStringLiteral("A2"), 4);
  TTreeNode* b = tree.AddNode(nullptr, QStringLiteral("B"), 1);
  QStringList texts;
  for (TTreeNode* n : tree.Items())
    texts << n->Text();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("A"), QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B")}));
  EXPECT_EQ(a1->Parent(), a);
  EXPECT_EQ(a1->ImageIndex(), 3);
  EXPECT_EQ(tree.FindNode(QStringLiteral("B")), b);

  tree.FullExpand();
  EXPECT_TRUE(a->Expanded());
  int asked = 0;
  // The handler answers through a reference: false in allow keeps the node open. The counter shows
  // that Collapse did ask, so the node is not open merely because the call was ignored.
  tree.OnCollapsing = [&asked](TObject*, TTreeNode*, bool& allow) {
    ++asked;
    allow = false;
  };
  a->Collapse();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(a->Expanded());
  // With no handler set, nobody can refuse and the same call closes the node.
  tree.OnCollapsing = nullptr;
  a->Collapse();
  EXPECT_FALSE(a->Expanded());

  int changes = 0;
  tree.OnChange = [&changes](TObject*) { ++changes; };
  // Selecting in code fires OnChange, once for the one new selection.
  tree.SetSelected(b);
  EXPECT_EQ(tree.Selected(), b);
  EXPECT_EQ(changes, 1);
  a1->Delete();
  EXPECT_EQ(a->Count(), 1);
}

// A sheet joins the control by being constructed with it as parent; no separate call adds it. The
// first sheet to join becomes the active page by itself.
TEST(PageControl, ShowsOnePageAtATimeAndForgetsPagesThatGo) {
  TPageControl pages;
  pages.resize(300, 200);
  EXPECT_EQ(pages.PageCount(), 0);
  EXPECT_EQ(pages.ActivePageIndex(), -1);
  auto* one = new TTabSheet(&pages);
  one->SetName(QStringLiteral("tsOne"));
  one->SetCaption(QStringLiteral("One"));
  auto* two = new TTabSheet(&pages);
  two->SetCaption(QStringLiteral("Two"));
  auto* button = new TButton(two);
  button->SetName(QStringLiteral("btnOnTwo"));
  EXPECT_EQ(pages.PageCount(), 2);
  EXPECT_EQ(pages.ActivePageIndex(), 0);
  // The page control is never shown here, so isVisible would be false for both sheets. isHidden
  // reads each sheet's own flag and still tells them apart.
  EXPECT_FALSE(one->isHidden());
  EXPECT_TRUE(two->isHidden());
  EXPECT_EQ(two->PageIndex(), 1);
  EXPECT_EQ(two->Top(), TPageControl::TabHeight + 4);

  pages.SetActivePageIndex(1);
  EXPECT_EQ(pages.ActivePage(), two);
  EXPECT_TRUE(one->isHidden());
  EXPECT_FALSE(two->isHidden());
  // Index 7 with two pages is out of range. It leaves no page active; it is neither clamped to the
  // last page nor ignored.
  pages.SetActivePageIndex(7);
  EXPECT_EQ(pages.ActivePage(), nullptr);

  // The controls of a page are children of the page, which is a child of
  // the page control: a walk over named widgets reaches them.
  EXPECT_EQ(button->parentWidget()->parentWidget(), &pages);
  pages.SetActivePageIndex(1);
  // Page two must stay active although its index drops from 1 to 0, so the active page has to
  // follow the sheet itself and not a remembered number.
  delete one;
  EXPECT_EQ(pages.PageCount(), 1);
  EXPECT_EQ(pages.ActivePage(), two);
  EXPECT_EQ(two->PageIndex(), 0);
}

TEST(PageControl, PagesMayOutliveNothing) {
  // A QPointer turns null by itself when its object is destroyed, so it can be checked after the
  // page control has left its scope.
  QPointer<TTabSheet> page;
  {
    TPageControl pages;
    page = new TTabSheet(&pages);
  }
  EXPECT_TRUE(page.isNull());
}

// The content stays as large as its shown controls' extent as they come,
// move, resize, hide and go, also when only part of a long column changes.
TEST(ScrollBox, RangeFollowsTheShownControls) {
  TScrollBox box;
  box.resize(300, 200);
  box.show();
  QWidget* content = box.Content();
  auto* a = new QWidget(content);
  a->setGeometry(0, 0, 100, 50);
  a->show();
  auto* b = new QWidget(content);
  b->setGeometry(20, 200, 50, 30);
  b->show();
  // The range is the furthest right and bottom edge of the shown controls. At the start a reaches
  // 100 across and 50 down, b reaches 70 across and 200 + 30 = 230 down, which gives 100 by 230.
  const auto range = [&] { return QSize(box.HorzScrollBar()->Range(), box.VertScrollBar()->Range()); };
  EXPECT_EQ(range(), QSize(100, 230));

  struct Step {
    const char* what;
    std::function<void()> act;
    QSize expected;
  };
  // The steps run in order on the same two widgets, so each expected size builds on the step
  // before. Moving a to x 300 gives 300 + 100 = 400; b moved to y 500 while hidden counts only
  // once shown, with 500 + 30 = 530. No step may use b after the one that deletes it.
  const Step steps[] = {
      {"a moves right", [&] { a->move(300, 0); }, QSize(400, 230)},
      {"a moves back from the edge", [&] { a->move(0, 0); }, QSize(100, 230)},
      {"b hides", [&] { b->hide(); }, QSize(100, 50)},
      {"hidden b moves", [&] { b->move(20, 500); }, QSize(100, 50)},
      {"b shows where it went", [&] { b->show(); }, QSize(100, 530)},
      {"the box hides: its controls still count", [&] { box.hide(); }, QSize(100, 530)},
      {"the box shows again", [&] { box.show(); }, QSize(100, 530)},
      {"b goes", [&] { delete b; }, QSize(100, 50)},
      {"a shrinks", [&] { a->resize(10, 10); }, QSize(10, 10)},
      {"a grows", [&] { a->resize(60, 70); }, QSize(60, 70)},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(range(), step.expected) << step.what;
  }

  // A column of notes: only the bottom one's going shortens it.
  std::vector<QWidget*> column;
  for (int i = 0; i < 50; ++i) {
    auto* w = new QWidget(content);
    // Note i ends at 100 + i * 20 + 20, so the last one, 49, ends at 1100. The column's width of
    // 80 is more than the 60 of a, so it sets the horizontal range.
    w->setGeometry(0, 100 + i * 20, 80, 20);
    w->show();
    column.push_back(w);
  }
  EXPECT_EQ(range(), QSize(80, 1100));
  // Note 20 lies in the middle and its loss changes nothing. Losing 49 leaves 48 as the lowest,
  // ending at 1080, and without 48 the column ends at 1060.
  delete column[20];
  EXPECT_EQ(range(), QSize(80, 1100));
  delete column[49];
  EXPECT_EQ(range(), QSize(80, 1080));
  // Taking a note out of the content counts like deleting it, though the widget lives on. It has
  // no parent from here, so the test deletes it itself.
  column[48]->setParent(nullptr);
  EXPECT_EQ(range(), QSize(80, 1060));
  delete column[48];
  EXPECT_EQ(content->size(), range());
}

TEST(GroupBoxAndComboBox, CaptionAndFocusEvents) {
  TGroupBox group;
  group.SetCaption(QStringLiteral(" Updates "));
  EXPECT_EQ(group.Caption(), QStringLiteral(" Updates "));
  EXPECT_EQ(QString::fromLatin1(group.metaObject()->className()), QStringLiteral("TGroupBox"));

  TComboBox box;
  QStringList events;
  box.OnEnter = [&events](TObject*) { events << QStringLiteral("enter"); };
  box.OnExit = [&events](TObject*) { events << QStringLiteral("exit"); };
  // Sent straight to the box, these events need no shown window or real focus. The popup reason
  // marks focus lost to a popup, which must not count as leaving: otherwise "exit" would be
  // recorded twice.
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason), out(QEvent::FocusOut, Qt::TabFocusReason),
      popup(QEvent::FocusOut, Qt::PopupFocusReason);
  QCoreApplication::sendEvent(&box, &in);
  QCoreApplication::sendEvent(&box, &popup); // its own list opening
  QCoreApplication::sendEvent(&box, &out);
  EXPECT_EQ(events, (QStringList{QStringLiteral("enter"), QStringLiteral("exit")}));
}

TEST(HotKey, NeverTakesPrintScreen) {
  THotKey input;
  // No combination is declared invalid, so the refusal of Ctrl + Print Screen below comes from the
  // key itself and not from the modifier rules.
  input.SetInvalidKeys(0);
  int changes = 0;
  input.OnChange = [&changes](TObject*) { ++changes; };
  QKeyEvent print(QEvent::KeyPress, Qt::Key_Print, Qt::ControlModifier);
  QCoreApplication::sendEvent(&input, &print);
  EXPECT_EQ(input.HotKey(), 0);
  QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::ControlModifier);
  QCoreApplication::sendEvent(&input, &f5);
  // Function key codes follow each other, so VK_F1 + 4 is F5. The single change counted belongs to
  // this key; the refused one fired nothing.
  EXPECT_EQ(input.HotKey(), scCtrl | (VK_F1 + 4));
  EXPECT_EQ(changes, 1);
}

TEST(Form, KeepsTheResultItsModalRunEndedWith) {
  TForm form;
  form.setObjectName(QStringLiteral("SomeForm"));
  // The scripted answer stands in for the modal loop. The lambda only returns mrOk and leaves the
  // form alone, so it is ShowModal that must store the result.
  ui().onModal(QStringLiteral("SomeForm"), [](QWidget*) { return mrOk; });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(form.ModalResult(), mrOk);
  // A form deleted inside its modal run is not touched afterwards.
  auto* doomed = new TForm;
  doomed->setObjectName(QStringLiteral("Doomed"));
  ui().onModal(QStringLiteral("Doomed"), [](QWidget* w) {
    delete w;
    return mrCancel;
  });
  EXPECT_EQ(doomed->ShowModal(), mrCancel);
}

TEST(Screen, RegisteredCursorsAndTheStandardOnes) {
  QImage picture(32, 32, QImage::Format_ARGB32_Premultiplied);
  picture.fill(qRgba(200, 0, 0, 255));
  Screen->SetCursors(31, QCursor(QPixmap::fromImage(picture), 3, 4));
  EXPECT_TRUE(Screen->HasCursor(31));
  EXPECT_EQ(Screen->Cursors(31).hotSpot(), QPoint(3, 4));
  // A pixmap may hold its pixels in another format, and QImage's comparison takes the format into
  // account, so the picture is converted back first.
  EXPECT_EQ(Screen->Cursors(31).pixmap().toImage().convertToFormat(picture.format()), picture);
  Screen->RemoveCursor(31);
  // A number with nothing registered gives the arrow. The negative numbers below are standard
  // cursors and need no registration.
  EXPECT_EQ(Screen->Cursors(31).shape(), Qt::ArrowCursor);
  EXPECT_EQ(Screen->Cursors(-21).shape(), Qt::PointingHandCursor);
  EXPECT_EQ(Screen->Cursors(-8).shape(), Qt::SizeFDiagCursor);
}

TEST(FindWindowEx, SearchesChildrenOrTopLevelWindowsByClassAndTitle) {
  FakeWindowSystem ws;
  // Adds one window to the flat list; parent 0 makes it top-level. The calls below build window 1
  // with children 2, 3 and 4, and a top-level window 5 that shares the class of 2 and 3.
  auto add = [&ws](uintptr_t id, uintptr_t parent, const char* cls, const char* title) {
    FakeWindowSystem::Window w;
    w.handle = hwndFromId(id);
    w.parent = parent ? hwndFromId(parent) : nullptr;
    w.className = QString::fromLatin1(cls);
    w.text = QString::fromLatin1(title);
    ws.windows.push_back(w);
  };
  add(1, 0, "Main", "first");
  add(2, 1, "Child", "a");
  add(3, 1, "Child", "b");
  add(4, 1, "Other", "c");
  add(5, 0, "Child", "top");
  EXPECT_EQ(FindWindowEx(hwndFromId(1), nullptr, QStringLiteral("Child"), QString()), hwndFromId(2));
  // The second argument is where the search resumes: after 2 comes 3, and after 3 nothing, as the
  // search does not wrap round to 2 or leave the parent for 5.
  EXPECT_EQ(FindWindowEx(hwndFromId(1), hwndFromId(2), QStringLiteral("Child"), QString()), hwndFromId(3));
  EXPECT_EQ(FindWindowEx(hwndFromId(1), hwndFromId(3), QStringLiteral("Child"), QString()), nullptr);
  EXPECT_EQ(FindWindowEx(hwndFromId(1), nullptr, QString(), QStringLiteral("c")), hwndFromId(4));
  // Without a parent only top-level windows are searched, so 5 is found although 2 and 3 have the
  // same class and come earlier in the list.
  EXPECT_EQ(FindWindowEx(nullptr, nullptr, QStringLiteral("Child"), QString()), hwndFromId(5));
  EXPECT_EQ(FindWindowEx(hwndFromId(2), nullptr, QStringLiteral("Child"), QString()), nullptr);
  EXPECT_EQ(ws.childWindows(hwndFromId(1)).size(), 3u);
  EXPECT_EQ(ws.topLevelWindows().size(), 2u);
}
