// Ink drawn with the pen in the editor window on a real X server, on small
// pages and on pages taller than 16-bit coordinates reach: the tool chosen,
// the strokes drawn and the drawing applied with the real pointer through
// XTest (xdotool); what the screen shows while a stroke is drawn, what the
// page holds once it is applied, and what its annotated PNG gives back.
#include "annotation/uPNGChunk.h"
#include "annotation/uShapeObject.h"
#include "base/uFormOptions.h"
#include "base/uVornikapOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Streams.h"
#include "platform/x11/WindowSystem.h"
#include "tests/base/ModuleFolder.h"
#include "tests/editor/LiveEditorFixture.h"
#include "tests/support/MixedSeam.h"
#include "tests/support/RealInput.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

constexpr QRgb kPage = qRgb(40, 70, 150);
constexpr QRgb kInk = qRgb(255, 255, 0); // the pen colour option's default

// Where the program last saw the pointer move to, in screen coordinates.
class MoveWatch final : public QObject {
public:
  MoveWatch() { qApp->installEventFilter(this); }
  QPoint last{-1, -1};

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseMove) last = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    return false;
  }
};

// Pixels of the ink colour in an image.
int inkPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      n += (image.pixel(x, y) & 0xFFFFFFu) == (kInk & 0xFFFFFFu);
  return n;
}

class PageInkX11 : public LiveEditorTest {
protected:
  // The editor window with one page of w x h, shown, the drawing tool
  // chosen with a click on its button and the page scrolled to row y.
  TEditForm* drawingOnPage(int w, int h, int y) {
    TEditForm* page = shownPage(plainBitmap(w, h, kPage), QStringLiteral("Ink"), QSize(1280, 1000));
    if (!page) return nullptr;
    page->scrollBox->VertScrollBar()->SetPosition(std::max(0, y + page->getCanvasOffset().y - 300));
    QApplication::processEvents();
    if (!clickOn(editor->btnTextPen) || !ol::test::waitUntil([&] { return page->pnlPens->isVisible(); }, 10000))
      return nullptr;
    return page;
  }

  // What the screen shows of the page around image point p.
  static QImage shownAround(TEditForm& page, TPoint p, int radius) {
    const QPoint c = onScreen(page, p);
    return ol::x11::windowSystem().grabScreen(Bounds(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius));
  }
  static int inkAround(const QImage& picture, TPoint p, int radius) {
    return inkPixels(picture.copy(p.x - radius, p.y - radius, 2 * radius + 1, 2 * radius + 1));
  }
  // A right click on the canvas applies the drawing (its panel's Apply
  // button lies at the top of the page, out of view on a tall one).
  static bool rightClickAt(TEditForm& page, TPoint p) {
    return pointerTo(onScreen(page, p)) && xdotool({QStringLiteral("click"), QStringLiteral("3")}) &&
           ol::test::waitUntil([&] { return !page.pnlPens->isVisible(); }, 20000);
  }
  // A stroke down and to the right from image point `down`, at the pace of
  // a hand: each move is taken before the next one, as a hand moves slower
  // than the page takes its moves. The button stays down.
  static void strokeFrom(TEditForm& page, TPoint down) {
    MoveWatch moves;
    ASSERT_TRUE(pointerTo(onScreen(page, down)) && xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int i = 1; i <= 20; ++i) {
      const QPoint to = onScreen(page, TPoint(down.x + 6 * i, down.y + 3 * i));
      ASSERT_TRUE(pointerTo(to));
      ASSERT_TRUE(ol::test::waitUntil([&] { return moves.last == to; }, 10000)) << "move " << i;
    }
  }
  // The page's annotated PNG, as the program writes it, opened again.
  std::unique_ptr<TEditForm> reopened(TEditForm& page) {
    TMemoryStream file;
    page.savePNG(&file);
    QBuffer b;
    b.setData(file.data());
    b.open(QIODevice::ReadOnly);
    TPngImage png;
    png.LoadFromStream(b);
    auto again = std::make_unique<TEditForm>(nullptr, editor.get(), &png, nullptr);
    again->startEditing(false, false);
    return again;
  }

  ol::test::ModuleFolder module;
  // The pointer and the keyboard as the X server has them (the page reads
  // the pointer), the rest as the test scripts it.
  MixedSeam input{MixedSeam::kLiveInput};
};

// The whole stroke and the right click that applies it come in one go, as
// from a hand quicker than the page draws: the ink runs from where the
// button went down to where it went up, and none reaches the right click.
TEST_F(PageInkX11, AStrokeFasterThanThePageDrawsIsInkFromWhereTheButtonWentDownToWhereItWentUp) {
  const struct {
    const char* name;
    int w, h, y;
  } pages[] = {{"400 x 300", 400, 300, 100}, {"1200 x 35000", 1200, 35000, 24200}};
  for (const auto& c : pages) {
    SCOPED_TRACE(c.name);
    TEditForm* page = drawingOnPage(c.w, c.h, c.y);
    ASSERT_TRUE(page);
    const TPoint down(100, c.y), up(220, c.y + 60), apply(300, c.y - 80);
    // The pointer rests on the page first, as a hand's does before it
    // presses. Then the press, the stroke and the right click all reach the
    // X server before the program reads any of them: by the time the press
    // is handled, the pointer is already at the right click.
    MoveWatch moves;
    ASSERT_TRUE(pointerTo(onScreen(*page, down)));
    ASSERT_TRUE(ol::test::waitUntil([&] { return moves.last == onScreen(*page, down); }, 10000))
        << "the pointer seen on the page";
    QList<QPoint> stroke;
    for (int i = 1; i <= 12; ++i)
      stroke << onScreen(*page, TPoint(down.x + (up.x - down.x) * i / 12, down.y + (up.y - down.y) * i / 12));
    // A window manager that binds the press holds the pointer until it has
    // handed the press on, and the X server merges the moves it holds
    // meanwhile into one: no program could see the stroke then. So the
    // rest follows once the server has the pointer where the first move
    // took it; the program still reads none of it before the end.
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                         QString::number(stroke[0].x()), QString::number(stroke[0].y())}));
    ASSERT_TRUE(serverPointerAt(stroke[0])) << "the window manager handed the press on";
    QStringList script;
    for (const QPoint& p : stroke.mid(1))
      script << QStringLiteral("mousemove") << QString::number(p.x()) << QString::number(p.y());
    script << QStringLiteral("mouseup") << QStringLiteral("1") << QStringLiteral("mousemove")
           << QString::number(onScreen(*page, apply).x()) << QString::number(onScreen(*page, apply).y())
           << QStringLiteral("click") << QStringLiteral("3");
    ASSERT_TRUE(xdotool(script));
    ASSERT_TRUE(ol::test::waitUntil([&] { return !page->pnlPens->isVisible(); }, 20000)) << "the drawing applied";
    ASSERT_EQ(page->vShapes.size(), 1u);
    TShapeObject* drawing = page->vShapes[0].pShape->getShapeObject();
    EXPECT_EQ(drawing->getShapeType(), 3);
    const TRect r = drawing->getRect();
    EXPECT_EQ(r, TRect(down.x - 3, down.y - 3, up.x + 3, up.y + 3));
    const auto flat = page->renderToBitmap();
    ASSERT_TRUE(flat);
    EXPECT_GT(inkAround(flat->Image(), down, 3), 0) << "ink where the button went down";
    EXPECT_GT(inkAround(flat->Image(), up, 3), 0) << "ink where it went up";
    EXPECT_EQ(inkAround(flat->Image(), apply, 20), 0) << "none at the right click";
    closeEditor();
  }
}

// Strokes drawn at the pace of a hand on pages taller than 16-bit
// coordinates reach: each shows on the screen while it is drawn, is kept
// when the drawing is applied, and comes back from the page's file.
TEST_F(PageInkX11, InkOnATallPageShowsWhileDrawnIsKeptWhenAppliedAndComesBackFromItsFile) {
  options->chkEmbedNativeInfo->SetChecked(true);
  const struct {
    int h, y;
  } pages[] = {{35000, 24200}, {60000, 24200}, {60000, 55700}};
  for (const auto& c : pages) {
    SCOPED_TRACE(std::to_string(c.h) + " " + std::to_string(c.y));
    TEditForm* page = drawingOnPage(1200, c.h, c.y);
    ASSERT_TRUE(page);
    const TPoint down(120, c.y);
    ASSERT_NO_FATAL_FAILURE(strokeFrom(*page, down));
    const TPoint middle(down.x + 60, down.y + 30);
    int shown = 0;
    EXPECT_TRUE(ol::test::waitUntil([&] { return (shown = inkPixels(shownAround(*page, middle, 60))) > 20; }, 5000))
        << "the stroke shows on the screen while it is drawn (" << shown << " px)";
    ol::test::saveShot(shownAround(*page, middle, 100), QStringLiteral("ink-tall-page-while-drawn"));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(rightClickAt(*page, TPoint(400, c.y - 100))) << "the drawing applied";
    ASSERT_EQ(page->vShapes.size(), 1u);
    TShapeObject* drawing = page->vShapes[0].pShape->getShapeObject();
    const TRect r = drawing->getRect();
    EXPECT_EQ(r, TRect(down.x - 3, down.y - 3, down.x + 123, down.y + 63));
    const auto flat = page->renderToBitmap();
    ASSERT_TRUE(flat);
    EXPECT_GT(inkAround(flat->Image(), middle, 5), 10);
    // Its annotated file gives the drawing back.
    const auto again = reopened(*page);
    ASSERT_EQ(again->vShapes.size(), 1u);
    EXPECT_EQ(again->vShapes[0].pShape->getShapeObject()->getRect(), r);
    const auto flatAgain = again->renderToBitmap();
    ASSERT_TRUE(flatAgain);
    EXPECT_GT(inkAround(flatAgain->Image(), middle, 5), 10);
    closeEditor();
  }
}

// A zig-zag drawn at the pace of a hand (a move each 120 ms, whether the
// page has taken the last one or not) on pages of every height the program
// opens: each corner the pointer passed through while the button was down
// is a point of the drawing, on the screen while it is drawn, in the page
// once applied and in its annotated file.
TEST_F(PageInkX11, EveryCornerOfAZigZagDrawnAtAHandsPaceIsKept) {
  options->chkEmbedNativeInfo->SetChecked(true);
  const struct {
    int h, y;
  } pages[] = {{2000, 600}, {35000, 24200}, {60000, 24200}, {60000, 55700}};
  for (const auto& c : pages) {
    SCOPED_TRACE(std::to_string(c.h) + " " + std::to_string(c.y));
    TEditForm* page = drawingOnPage(1200, c.h, c.y);
    ASSERT_TRUE(page);
    // 13 corners: across the page, up and down by 60 px at each step.
    std::vector<TPoint> corners;
    for (int i = 0; i <= 12; ++i)
      corners.emplace_back(120 + 40 * i, c.y + (i % 2) * 60);
    MoveWatch moves;
    ASSERT_TRUE(pointerTo(onScreen(*page, corners[0])));
    ASSERT_TRUE(ol::test::waitUntil([&] { return moves.last == onScreen(*page, corners[0]); }, 10000))
        << "the pointer seen on the page";
    QStringList script = {QStringLiteral("mousedown"), QStringLiteral("1")};
    for (size_t i = 1; i < corners.size(); ++i) {
      const QPoint p = onScreen(*page, corners[i]);
      script << QStringLiteral("sleep") << QStringLiteral("0.12") << QStringLiteral("mousemove")
             << QString::number(p.x()) << QString::number(p.y());
    }
    // The hand moves on while the program works: xdotool runs beside it.
    QProcess hand;
    hand.start(QStringLiteral("xdotool"), script);
    ASSERT_TRUE(hand.waitForStarted(10000));
    ASSERT_TRUE(ol::test::waitUntil([&] { return hand.state() == QProcess::NotRunning; }, 20000));
    ASSERT_EQ(hand.exitCode(), 0);
    ASSERT_TRUE(ol::test::waitUntil([&] { return moves.last == onScreen(*page, corners.back()); }, 20000))
        << "the last move taken";
    // On the screen while it is drawn: ink at each corner.
    for (const TPoint& p : corners)
      EXPECT_TRUE(ol::test::waitUntil([&] { return inkPixels(shownAround(*page, p, 3)) > 0; }, 5000))
          << "shown at " << p.x << "," << p.y;
    ol::test::saveShot(shownAround(*page, TPoint(360, c.y + 30), 300), QStringLiteral("ink-zigzag-while-drawn"));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(rightClickAt(*page, TPoint(400, c.y - 100))) << "the drawing applied";

    // Every corner is a point of the one stroke, in page coordinates.
    const auto pointsOf = [](TEditForm& on) {
      std::vector<TPoint> out;
      if (on.vShapes.size() != 1) return out;
      TShapeObject* drawing = on.vShapes[0].pShape->getShapeObject();
      const TRect r = drawing->getRect();
      for (const TInk& ink : drawing->getDrawing().vInks)
        for (const TShortPoint& q : ink.vPoints)
          out.emplace_back(q.x + r.Left, q.y + r.Top);
      return out;
    };
    ASSERT_EQ(page->vShapes.size(), 1u);
    const std::vector<TPoint> kept = pointsOf(*page);
    for (const TPoint& p : corners)
      EXPECT_NE(std::find(kept.begin(), kept.end(), p), kept.end())
          << "corner " << p.x << "," << p.y << " kept (" << kept.size() << " points)";
    const auto flat = page->renderToBitmap();
    ASSERT_TRUE(flat);
    for (const TPoint& p : corners)
      EXPECT_GT(inkAround(flat->Image(), p, 1), 0) << "ink at " << p.x << "," << p.y;
    const auto again = reopened(*page);
    ASSERT_EQ(again->vShapes.size(), 1u);
    EXPECT_EQ(pointsOf(*again), kept) << "the file gives the stroke back";
    closeEditor();
  }
}

// Two strokes far apart on a page 60,000 px tall, drawn in one drawing as
// the user did. Near rows 24,200 and 55,700 they fit the 16-bit points of
// one drawing's record: one drawing holds both. Near rows 21,000 and 55,700
// they lie further apart than a record reaches: the ink of both is kept, each
// as a drawing of its own where it was drawn. Either way the page's
// annotated file gives all of it back.
TEST_F(PageInkX11, StrokesFarApartOnATallPageAreKeptAndSavedInDrawingsTheirRecordsHold) {
  options->chkEmbedNativeInfo->SetChecked(true);
  const struct {
    int firstY, secondY;
    size_t drawings;
  } cases[] = {{24200, 55700, 1}, {21000, 55700, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.firstY) + " and " + std::to_string(c.secondY));
    TEditForm* page = drawingOnPage(1200, 60000, c.firstY);
    ASSERT_TRUE(page);
    const TPoint first(120, c.firstY), second(160, c.secondY);
    ASSERT_NO_FATAL_FAILURE(strokeFrom(*page, first));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(ol::test::waitUntil([&] { return !page->pbScreen->Dragging(); }, 10000)) << "the release taken";
    // Down the page to the second place, the pen's panel still up.
    page->scrollBox->VertScrollBar()->SetPosition(second.y + page->getCanvasOffset().y - 300);
    QApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(strokeFrom(*page, second));
    const TPoint secondMiddle(second.x + 60, second.y + 30);
    int shown = 0;
    EXPECT_TRUE(
        ol::test::waitUntil([&] { return (shown = inkPixels(shownAround(*page, secondMiddle, 60))) > 20; }, 5000))
        << "the second stroke shows on the screen while it is drawn (" << shown << " px)";
    ol::test::saveShot(shownAround(*page, secondMiddle, 100),
                       QStringLiteral("ink-far-apart-%1-while-drawn").arg(c.drawings));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(rightClickAt(*page, TPoint(500, second.y - 100))) << "the drawing applied";

    ASSERT_EQ(page->vShapes.size(), c.drawings);
    for (const TShapeDescriptor& d : page->vShapes) EXPECT_EQ(d.pShape->getShapeObject()->getShapeType(), 3);
    const TRect firstRect(first.x - 3, first.y - 3, first.x + 123, first.y + 63);
    const TRect secondRect(second.x - 3, second.y - 3, second.x + 123, second.y + 63);
    std::vector<TRect> expected;
    if (c.drawings == 1)
      expected = {TRect(firstRect.Left, firstRect.Top, secondRect.Right, secondRect.Bottom)};
    else
      expected = {firstRect, secondRect};
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(page->vShapes[i].pShape->getShapeObject()->getRect(), expected[i]) << "drawing " << i;
    EXPECT_EQ(page->stkUndo.size(), c.drawings) << "each drawing one step";
    const auto flat = page->renderToBitmap();
    ASSERT_TRUE(flat);
    for (const TPoint p : {first, TPoint(first.x + 60, first.y + 30), second, secondMiddle})
      EXPECT_GT(inkAround(flat->Image(), p, 3), 0) << "ink at " << p.x << "," << p.y;

    const auto again = reopened(*page);
    ASSERT_EQ(again->vShapes.size(), c.drawings) << "the file holds every drawing";
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(again->vShapes[i].pShape->getShapeObject()->getRect(), expected[i]) << "drawing " << i;
    const auto flatAgain = again->renderToBitmap();
    ASSERT_TRUE(flatAgain);
    EXPECT_EQ(flatAgain->Image().convertToFormat(QImage::Format_RGB32),
              flat->Image().convertToFormat(QImage::Format_RGB32));
    closeEditor();
  }
}

} // namespace
