// The colour palette: the picture drawn from the colour table, the outline
// of the current colour's cell, picking a cell, the colour dialog, where the
// palette pops up, and how long a caller's callback is kept.
#include "annotation/uPalette.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/AssertionLog.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/ScriptedUi.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace ol::test {
namespace {

TColor bgr(QRgb rgb) { return static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)); }

class PaletteTest : public ::testing::Test {
protected:
  FakeTimers timers; // before the palette: its timer follows this clock
  TPaletteForm palette;
  std::vector<std::pair<int, TColor>> picked;
  TPaletteCallback recorder() {
    return [this](int id, TColor c) { picked.emplace_back(id, c); };
  }
  void clickPicture(QPoint p) { QTest::mouseClick(palette.pbPalette, Qt::LeftButton, {}, p); }
};

TEST_F(PaletteTest, EverySamplePointOfTheGridFindsOneCellAndTheSurroundIsBackground) {
  const QImage picture = TPaletteForm::makePalettePicture();
  ASSERT_EQ(picture.size(), QSize(184, 204));
  EXPECT_EQ(picture.pixel(0, 0), qRgb(1, 1, 1));
  std::set<QRgb> cells;
  for (int r = 0; r < 204 / 12; ++r)
    for (int c = 0; c < 184 / 14; ++c) {
      const QRgb colour = picture.pixel(14 * c + 5, 12 * r + 4) & 0xFFFFFF;
      if (colour != 0x010101) cells.insert(colour);
    }
  // 127 honeycomb cells, 15 greys, the large white and black hexagons.
  EXPECT_EQ(cells.size(), 144u);
  for (QRgb known : {0x003366u, 0xFEFEFEu, 0xA50021u, 0xF8F8F8u, 0x111111u, 0xFFFFFFu, 0x000000u, 0xFF7C80u})
    EXPECT_TRUE(cells.count(known)) << std::hex << known;

  // One small cell's rows: 3, 7, 11, then 14 wide, the odd pixel to the right.
  auto rowWidth = [&](int y, int x0, QRgb colour) {
    int n = 0;
    for (int x = x0; x < x0 + 14; ++x)
      n += (picture.pixel(x, y) & 0xFFFFFF) == colour;
    return n;
  };
  EXPECT_EQ(rowWidth(1, 43, 0x003366), 3);
  EXPECT_EQ(picture.pixel(43 + 5, 1) & 0xFFFFFF, 0x003366u);
  EXPECT_EQ(rowWidth(2, 43, 0x003366), 7);
  EXPECT_EQ(rowWidth(3, 43, 0x003366), 11);
  EXPECT_EQ(rowWidth(4, 43, 0x003366), 14);
  EXPECT_EQ(rowWidth(15, 43, 0x003366), 3);

  // The form's copy has its surround flood-filled with the background.
  palette.setColor(0xEEEEEE);
  EXPECT_EQ(palette.shownPicture().pixel(0, 0) & 0xFFFFFF, 0xEEEEEEu);
  EXPECT_EQ(palette.shownPicture().pixel(183, 203) & 0xFFFFFF, 0xEEEEEEu);
  EXPECT_EQ(palette.shownPicture().pixel(48, 4) & 0xFFFFFF, 0x003366u);
}

TEST_F(PaletteTest, TheCurrentColoursCellGetsAGreyOutlineWithAWhiteOneInside) {
  const QRgb cell = 0x3366CC; // row 0, third cell: left edge 71, top 1
  palette.setColor(bgr(cell));
  const QImage& shown = palette.shownPicture();
  // Left edge of a full-width row: grey, then white, then the colour.
  EXPECT_EQ(shown.pixel(71, 8) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(shown.pixel(72, 8) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(shown.pixel(73, 8) & 0xFFFFFF, cell);
  EXPECT_EQ(shown.pixel(84, 8) & 0xFFFFFF, 0x808080u);
  // The neighbours are untouched.
  EXPECT_EQ(shown.pixel(70, 8) & 0xFFFFFF, 0x336699u);
  EXPECT_EQ(shown.pixel(85, 8) & 0xFFFFFF, 0x003399u);

  // White is the large white hexagon, not the centre cell FEFEFE.
  const QPoint white = palette.findCell(0xFFFFFF);
  EXPECT_LT(white.x(), 29);
  EXPECT_GE(white.y(), 169);
  palette.setColor(0xFFFFFF);
  bool outlined = false;
  for (int x = 1; x < 29; ++x)
    outlined = outlined || (palette.shownPicture().pixel(x, 184) & 0xFFFFFF) == 0x808080;
  EXPECT_TRUE(outlined);
  for (int y = 73; y < 88; ++y)
    for (int x = 85; x < 99; ++x)
      ASSERT_NE(palette.shownPicture().pixel(x, y) & 0xFFFFFF, 0x808080u) << "the centre cell is not marked";

  // A colour of no cell marks nothing.
  palette.setColor(bgr(0x123456));
  EXPECT_EQ(palette.findCell(bgr(0x123456)), QPoint(-1, -1));
  palette.setColor(0xEEEEEE);
  const QImage plain = palette.shownPicture();
  palette.setColor(bgr(0x123456));
  EXPECT_EQ(palette.shownPicture(), plain);
}

TEST_F(PaletteTest, AClickOnACellEvenOnItsOutlinePicksTheCellAndKeepsTheCallback) {
  palette.setColor(bgr(0x3366CC));
  palette.popup(10, 10, 7, recorder());
  ASSERT_EQ(palette.shownPicture().pixel(71, 8) & 0xFFFFFF, 0x808080u);
  clickPicture(QPoint(71, 8));
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], std::make_pair(7, bgr(0x3366CC)));
  EXPECT_FALSE(palette.isVisible());
  EXPECT_TRUE(static_cast<bool>(palette.pCallbackProc)) << "a pick does not forget the caller";

  // The background picks nothing and the palette stays.
  palette.popup(10, 10, 7, recorder());
  clickPicture(QPoint(2, 2));
  EXPECT_EQ(picked.size(), 1u);
  EXPECT_TRUE(palette.isVisible());
  // Another cell becomes the current colour.
  clickPicture(QPoint(48 + 14, 8));
  EXPECT_EQ(palette.currentColor(), bgr(0x336699));
}

TEST_F(PaletteTest, ThePalettePopsUpWhollyOnTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The outer size as popup reads it (the platform frames the palette once shown).
  palette.popup(0, 0, 0, recorder());
  struct Case {
    QPoint asked, expected;
  };
  const Case cases[] = {
      {{100, 50}, {100, 50}},
      {{-40, -5}, {0, 0}},
      {{screen.width() - 10, screen.height() - 10},
       {screen.width() - palette.Width(), screen.height() - palette.Height()}},
  };
  for (const Case& c : cases) {
    palette.popup(c.asked.x(), c.asked.y(), 0, recorder());
    EXPECT_EQ(palette.pos(), c.expected) << c.asked.x() << "," << c.asked.y();
    EXPECT_TRUE(screen.contains(palette.geometry()));
    EXPECT_TRUE(palette.isVisible());
  }
}

TEST_F(PaletteTest, PoppingUpWithoutACallbackOrNotifyingWithoutOneFailsTheAssertion) {
  AssertionLog asserts;
  EXPECT_ANY_THROW(palette.popup(0, 0, 0, nullptr));
  EXPECT_ANY_THROW(palette.notifyColor(0x00FF00));
  EXPECT_EQ(asserts.expressions.size(), 2);
  EXPECT_TRUE(asserts.expression().contains(QStringLiteral("pCallbackProc")));
}

TEST_F(PaletteTest, LosingTheActivationForgetsTheCallerOnlyAfterAMomentAndNotWhenPoppedAgain) {
  palette.popup(10, 10, 1, recorder());
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(&palette, &deactivate);
  // A click that took the activation away still finds the palette waiting.
  EXPECT_TRUE(palette.isPickPending());
  timers.advance(TPaletteForm::kForgetDelayMs);
  EXPECT_FALSE(palette.isVisible());
  EXPECT_FALSE(palette.pCallbackProc);
  EXPECT_FALSE(palette.isPickPending());

  // A pop-up that pending events bring while the palette loses the
  // activation keeps the palette and its new caller.
  palette.popup(10, 10, 1, recorder());
  QMetaObject::invokeMethod(
      &palette, [this] { palette.popup(20, 20, 2, recorder()); }, Qt::QueuedConnection);
  QCoreApplication::sendEvent(&palette, &deactivate);
  timers.advance(TPaletteForm::kForgetDelayMs);
  EXPECT_TRUE(palette.isVisible());
  EXPECT_EQ(palette.nCallerId, 2);
  EXPECT_TRUE(palette.isPickPending());
}

TEST_F(PaletteTest, EscapeHidesThePaletteWithoutCallingTheCaller) {
  palette.popup(10, 10, 1, recorder());
  QTest::keyClick(&palette, Qt::Key_Escape);
  EXPECT_FALSE(palette.isVisible());
  EXPECT_TRUE(picked.empty());
}

TEST_F(PaletteTest, MoreColorsTakesTheDialogsColourOrChangesNothingWhenCancelled) {
  palette.setColor(bgr(0x3366CC));
  palette.popup(10, 10, 3, recorder());
  ui().answerColorDialog(std::nullopt);
  palette.btnMore->Click();
  ASSERT_EQ(ui().calls().size(), 1u);
  EXPECT_EQ(ui().calls().back().kind, UiCall::ColorDialog);
  EXPECT_EQ(ui().calls().back().rgb, 0x3366CCu) << "the dialog starts from the current colour";
  EXPECT_TRUE(palette.isVisible());
  EXPECT_TRUE(picked.empty());
  EXPECT_EQ(palette.currentColor(), bgr(0x3366CC));

  ui().answerColorDialog(0x123456);
  palette.btnMore->Click();
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], std::make_pair(3, bgr(0x123456)));
  EXPECT_EQ(palette.currentColor(), bgr(0x123456));
  EXPECT_FALSE(palette.isVisible());
}

} // namespace
} // namespace ol::test
