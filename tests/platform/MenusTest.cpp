// Menus: the shortcut texts, popup menus through the UI seam, owner-drawn
// items, and the timers on the test clock.
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/ScriptedUi.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

using namespace ol::test;

// ShortCutToText writes the modifiers as Shift, Ctrl, Alt, whatever the order in which the flags
// were joined, and puts the key's name last.
TEST(ShortCutText, ModifiersInVclOrderThenTheKeyName) {
  struct Case {
    TShortCut shortCut;
    const char* text;
  };
  // VK_F1 + 4 is F5, and VK_NUMPAD0 + 5 reads "5" just as a digit key reads as its digit. A
  // modifier key by itself has no text: VK_SHIFT with scShift gives an empty string, as scNone
  // does.
  const Case cases[] = {
      {ShortCut(VK_SNAPSHOT, 0), "Sys Req"}, {ShortCut(VK_SNAPSHOT, scShift), "Shift+Sys Req"},
      {ShortCut('D', scCtrl), "Ctrl+D"},     {ShortCut(VK_F1 + 4, scShift | scCtrl | scAlt), "Shift+Ctrl+Alt+F5"},
      {ShortCut(VK_DELETE, 0), "Del"},       {ShortCut(VK_PRIOR, scAlt), "Alt+PgUp"},
      {ShortCut(VK_NUMPAD0 + 5, 0), "5"},    {ShortCut('7', scCtrl), "Ctrl+7"},
      {ShortCut(VK_SHIFT, scShift), ""},     {scNone, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShortCutToText(c.shortCut), QString::fromLatin1(c.text)) << std::hex << c.shortCut;
}

namespace {
// With a log, a click appends the item's caption, or "?" when the sender is another object;
// without one a click leaves no trace. The handler keeps the log's address, so the log must
// outlive the last click.
TMenuItem* item(TMenuItem* parent, const char* caption, QStringList* log = nullptr) {
  auto* i = new TMenuItem;
  i->SetCaption(QString::fromLatin1(caption));
  if (log) i->OnClick = [log, i](TObject* sender) { *log << (sender == i ? i->Caption() : QStringLiteral("?")); };
  parent->Add(i);
  return i;
}
} // namespace

TEST(PopupMenu, OnPopupRunsFirstAndTheChosenItemClicksAfterTheMenuClosed) {
  TPopupMenu menu;
  QStringList log;
  menu.OnPopup = [&](TObject*) { log << QStringLiteral("popup"); };
  item(menu.Items(), "&Open", &log);
  TMenuItem* off = item(menu.Items(), "Off", &log);
  off->SetEnabled(false);
  TMenuItem* sub = item(menu.Items(), "More");
  TMenuItem* deep = item(sub, "Deep", &log);
  deep->SetChecked(true);

  // The scripted answer picks action 0, the item "&Open". Its click is logged after "shown", so
  // the handler runs once the menu has given its answer.
  ui().onPopupMenu([&](QMenu* m) -> QAction* {
    log << QStringLiteral("shown");
    return m->actions().at(0);
  });
  menu.Popup(30, 40);
  EXPECT_EQ(log, (QStringList{QStringLiteral("popup"), QStringLiteral("shown"), QStringLiteral("&Open")}));
  ASSERT_EQ(ui().calls().back().kind, UiCall::PopupMenu);
  EXPECT_EQ(ui().calls().back().at, QPoint(30, 40));
  // The seam lists the texts without the ampersand and marks a disabled item with "(off)", while
  // the caption logged above keeps its "&".
  EXPECT_EQ(ui().calls().back().items,
            (QStringList{QStringLiteral("Open"), QStringLiteral("Off (off)"), QStringLiteral("More")}));

  log.clear();
  // Three popups follow: Deep is clicked through its submenu, Off is disabled and adds no click,
  // and a null answer stands for a menu closed without a choice. That makes four entries: popup,
  // Deep, popup, popup.
  ui().choosePopupItem(QStringLiteral("More/Deep"));
  menu.Popup(0, 0);
  ui().choosePopupItem(QStringLiteral("Off"));
  menu.Popup(0, 0);
  ui().onPopupMenu([](QMenu*) { return nullptr; });
  menu.Popup(0, 0);
  EXPECT_EQ(log, (QStringList{QStringLiteral("popup"), QStringLiteral("Deep"), QStringLiteral("popup"),
                              QStringLiteral("popup")}));
  // The index counts within the item's own parent: Deep is the first under More, though More
  // itself is third in the menu.
  EXPECT_EQ(deep->MenuIndex(), 0);
  EXPECT_EQ(deep->ParentItem(), sub);
}

TEST(PopupMenu, OwnerDrawnItemsHaveTheirMeasuredSizeAndPaintThemselves) {
  TPopupMenu menu;
  menu.SetOwnerDraw(true);
  TMenuItem* wide = item(menu.Items(), "Wide");
  wide->OnMeasureItem = [](TObject*, TCanvas*, int& w, int& h) {
    w = 210;
    h = 24;
  };
  // Without OnMeasureItem this item has no width of its own to ask for, so the 210 checked below
  // can come only from its neighbour.
  TMenuItem* plain = item(menu.Items(), "Plain");
  std::vector<std::pair<QString, TRect>> drawn;
  const TMenuDrawItemEvent draw = [&](TObject* sender, TCanvas* canvas, const TRect& r, bool) {
    drawn.emplace_back(static_cast<TMenuItem*>(sender)->Caption(), r);
    canvas->Brush->SetColor(clRed);
    canvas->FillRect(r);
  };
  wide->OnDrawItem = draw;
  plain->OnDrawItem = draw;

  QMenu* m = menu.menu();
  // The menu must be laid out before the geometry of its actions is read.
  m->adjustSize();
  const QRect g = m->actionGeometry(wide->action());
  EXPECT_EQ(g.width(), 210);
  EXPECT_EQ(g.height(), 24);
  EXPECT_EQ(m->actionGeometry(plain->action()).width(), 210) << "every item is as wide as the widest";

  // Grabbing paints the menu into a pixmap without showing it, and that painting is what calls the
  // draw handlers, once for each of the two items.
  const QImage shot = m->grab().toImage();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].first, QStringLiteral("Wide"));
  EXPECT_EQ(drawn[0].second, Bounds(g.x(), g.y(), 210, 24));
  EXPECT_EQ(drawn[1].second.Top, g.y() + 24);
  // The handler's red fill must arrive in the menu's own pixels, not on a canvas of its own.
  EXPECT_EQ(shot.pixelColor(g.center()), QColor(Qt::red));
}

TEST(PopupMenu, AnOwnerDrawnItemWithoutHandlersShowsItsShortCutBesideItsCaption) {
  TPopupMenu menu;
  menu.SetOwnerDraw(true);
  TMenuItem* plain = item(menu.Items(), "Plain");
  TMenuItem* keyed = item(menu.Items(), "Continue the annotation");
  keyed->SetShortCut(ShortCut('D', scCtrl));
  QMenu* m = menu.menu();
  m->adjustSize();
  const QFontMetrics fm(m->font());
  const int width = m->actionGeometry(keyed->action()).width();
  EXPECT_GE(width, fm.horizontalAdvance(QStringLiteral("Continue the annotation")) + 24 +
                       fm.horizontalAdvance(QStringLiteral("Ctrl+D")))
      << "the caption and its shortcut side by side";
  EXPECT_EQ(m->actionGeometry(plain->action()).width(), width);
  // The shortcut is drawn in the item's right part, clear of the caption.
  const QImage shot = m->grab().toImage();
  const QRect g = m->actionGeometry(keyed->action());
  // The caption is taken to start 4 pixels inside the item. The scan begins another 4 pixels after
  // its estimated end, so the last letter's edge is not counted as shortcut ink.
  const int captionEnd = g.x() + 4 + fm.horizontalAdvance(QStringLiteral("Continue the annotation"));
  // Stays 0 when no dark pixel is found, which fails the check below.
  int inkRight = 0;
  for (int x = captionEnd + 4; x < g.right(); ++x)
    for (int y = g.top(); y <= g.bottom(); ++y)
      if (qGray(shot.pixel(x, y)) < 128) inkRight = std::max(inkRight, x);
  EXPECT_GT(inkRight, captionEnd + 8) << "the shortcut's text";
}

TEST(PopupMenu, ASeparatorIsALineWithoutText) {
  TPopupMenu menu;
  item(menu.Items(), "Above");
  TMenuItem* line = item(menu.Items(), "-");
  item(menu.Items(), "Below");
  QMenu* m = menu.menu();
  m->adjustSize();
  // The caption "-" alone turns the action into a separator, and the item still reports that
  // caption.
  EXPECT_TRUE(line->action()->isSeparator());
  EXPECT_EQ(line->Caption(), QStringLiteral("-"));
  // Its row holds the line alone: nothing dark at its left, where a text
  // would start.
  const QImage shot = m->grab().toImage();
  const QRect g = m->actionGeometry(line->action());
  int dark = 0;
  for (int y = g.top(); y <= g.bottom(); ++y)
    for (int x = g.left(); x < g.left() + 16; ++x)
      if (qGray(shot.pixel(x, y)) < 100) ++dark;
  EXPECT_EQ(dark, 0);
}

// The clock stands still until advance moves it, so the tick times are exact and no real time
// passes.
TEST(FakeClock, TimersTickInTheOrderTheirIntervalsEndAndEnablingStartsAnew) {
  FakeTimers clock;
  TTimer fast, slow;
  QStringList log;
  fast.SetInterval(100);
  fast.SetOnTimer([&](TObject*) { log << QStringLiteral("fast@%1").arg(clock.now()); });
  slow.SetInterval(260);
  slow.SetOnTimer([&](TObject*) {
    log << QStringLiteral("slow@%1").arg(clock.now());
    fast.SetEnabled(false);
  });
  // The fast timer is due at 100, 200 and 300, the slow one at 260. The slow handler stops the
  // fast timer, so no tick comes at 300.
  clock.advance(300);
  EXPECT_EQ(log, (QStringList{QStringLiteral("fast@100"), QStringLiteral("fast@200"), QStringLiteral("slow@260")}));
  EXPECT_FALSE(clock.running(&fast));

  log.clear();
  clock.advance(100); // 400
  // Enabled at 400, the timer waits its full 100 again and ticks at 500, not at 499. The slow
  // timer is still running but is next due at 520, past the end of the test.
  fast.SetEnabled(true);
  clock.advance(99);
  EXPECT_EQ(log, (QStringList{}));
  clock.advance(1);
  EXPECT_EQ(log, (QStringList{QStringLiteral("fast@500")}));
}
