// What the page holds below its picture is reached: on a maximised editor, a
// picture annotation placed near the picture's bottom, or text typed there
// until it runs past the view, brings the vertical bar, and the wheel or the
// bar scrolls down to it.
#include "tests/editor/MainEditorFixture.h"
#include "tests/support/Shots.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QWheelEvent>

namespace ol::test {
namespace {

constexpr QRgb kPictureColour = qRgb(200, 30, 160);

class PageScrollRange : public MainEditorInput {
protected:
  PageScrollRange() { setOption("chkDisplayAnnotations", true); }

  // A page of a 300 x 200 picture, current in the maximised window: the
  // picture fits the view with room round it.
  TEditForm* maximisedPage() {
    auto* page = new TEditForm(nullptr, &editor, nullptr, patternBitmap(300, 200));
    page->startEditing(false, false);
    editor.addEditForm(page, QStringLiteral("region"));
    editor.SetWindowState(wsMaximized);
    editor.show();
    exposed = QTest::qWaitForWindowExposed(&editor);
    editor.activateEditForm(page, false);
    QApplication::processEvents();
    return page;
  }

  // The user clicks at `p` and takes a picture file with the toolbar's
  // Image button; the image settings are taken as they come.
  void placePicture(TEditForm& page, TPoint p, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(kPictureColour);
    const QString file = folder.filePath(QStringLiteral("placed.png"));
    ASSERT_TRUE(picture.save(file));
    QTest::mouseClick(editor.btnPointer, Qt::LeftButton);
    click(page, p);
    ui().answerFileDialog(file);
    ui().onModal(QStringLiteral("TImageSettingsForm"), [](QWidget*) { return int(mrOk); });
    QTest::mouseClick(editor.btnImage, Qt::LeftButton);
  }

  // The user takes the Text tool, clicks at `p` and types `lines` lines.
  void typeLines(TEditForm& page, TPoint p, int lines) {
    QTest::mouseClick(editor.btnText, Qt::LeftButton);
    click(page, p);
    ASSERT_TRUE(page.isTextEditorShown());
    for (int i = 0; i < lines; ++i) {
      if (i > 0) QTest::keyClick(page.edtAnnotationEdit, Qt::Key_Return);
      QTest::keyClicks(page.edtAnnotationEdit, QStringLiteral("line %1").arg(i + 1));
    }
  }

  // One notch of the wheel down over the canvas at the view's left edge,
  // away from the in-place text editor (which scrolls its own text),
  // delivered as the application delivers the window system's: to the
  // widget under the mouse, then up its parents until one takes it.
  static void wheelDown(TEditForm& page) {
    QWidget* view = page.scrollBox->viewport();
    const QPoint mouse(8, view->height() / 2);
    const QPoint global = view->mapToGlobal(mouse);
    for (QWidget* w = view->childAt(mouse); w; w = w->parentWidget()) {
      const QPointF local = w->mapFromGlobal(QPointF(global));
      QWheelEvent event(local, QPointF(global), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(w, &event);
      if (event.isAccepted() || w->isWindow()) return;
    }
  }

  // A click on the vertical bar's groove just above its lower arrow: it
  // pages down until the handle reaches the mouse.
  static void clickBarEnd(TEditForm& page) {
    QScrollBar* bar = page.scrollBox->verticalScrollBar();
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(groove.center().x(), groove.bottom() - 1));
  }

  // Where image point p of the page lies in the view (the scroll box's
  // viewport).
  static QPoint inView(TEditForm& page, TPoint p) {
    return page.pbScreen->mapTo(page.scrollBox->viewport(), at(page, p));
  }

  QTemporaryDir folder;
};

} // namespace

TEST_F(PageScrollRange, WhatGrowsThePagePastTheViewIsReachedWithTheWheelAndTheBar) {
  enum class Grows { Picture, Text };
  enum class Scroll { Wheel, Bar };
  struct Case {
    const char* name;
    Grows grows;
    Scroll scroll;
  };
  const Case cases[] = {
      {"picture, wheel", Grows::Picture, Scroll::Wheel},
      {"picture, bar", Grows::Picture, Scroll::Bar},
      {"text, wheel", Grows::Text, Scroll::Wheel},
      {"text, bar", Grows::Text, Scroll::Bar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEditForm* page = maximisedPage();
    ASSERT_TRUE(exposed);
    ASSERT_EQ(editor.WindowState(), wsMaximized);
    QWidget* view = page->scrollBox->viewport();
    ASSERT_FALSE(page->scrollBox->VertScrollBar()->Visible()) << "the picture alone fits the view";
    const TPoint near(150, 185);
    TPoint bottom; // the lowest point of what was added, in image coordinates
    if (c.grows == Grows::Picture) {
      const int height = view->height();
      placePicture(*page, near, QSize(120, height));
      ASSERT_EQ(page->vShapes.size(), 1u);
      bottom = TPoint(near.x + 20, near.y + height - 2); // off the selection's handles
    } else {
      typeLines(*page, near, 30);
      ASSERT_EQ(page->vShapes.size(), 1u);
      const TRect text = page->vShapes.back().pShape->getTextObject()->getTextRect();
      bottom = TPoint(text.Left + 2, text.Bottom - 2);
    }
    ASSERT_FALSE(view->rect().contains(inView(*page, bottom))) << "the new part lies below the view";

    EXPECT_TRUE(page->scrollBox->VertScrollBar()->Visible()) << "a bar shows that there is more";
    QScrollBar* bar = page->scrollBox->verticalScrollBar();
    for (int step = 0; step < 100 && bar->value() < bar->maximum(); ++step) {
      const int before = bar->value();
      if (c.scroll == Scroll::Wheel)
        wheelDown(*page);
      else
        clickBarEnd(*page);
      if (bar->value() == before) break;
    }
    EXPECT_GT(bar->value(), 0);
    const QPoint shown = inView(*page, bottom);
    saveShot(&editor, QStringLiteral("page-scrolled-to-%1")
                          .arg(QString::fromLatin1(c.name).replace(QStringLiteral(", "), QStringLiteral("-"))));
    ASSERT_TRUE(view->rect().contains(shown)) << "at " << shown.x() << "," << shown.y();
    if (c.grows == Grows::Picture) {
      const QImage seen = view->grab().toImage();
      // The hatch of the area outside the captured picture lies over it.
      int purple = 0;
      for (int y = shown.y() - 4; y <= shown.y(); ++y)
        for (int x = shown.x() - 2; x <= shown.x() + 2; ++x) {
          const QRgb p = seen.pixel(QPoint(x, y) * seen.devicePixelRatio());
          purple += qRed(p) - qGreen(p) > 40 && qBlue(p) - qGreen(p) > 40;
        }
      EXPECT_GT(purple, 12) << "the placed picture is what the view shows there";
    }
    // Taken back, what was added takes its room with it.
    QTest::keyClick(keysGoTo(*page), Qt::Key_Escape);
    for (int clicks = 0; clicks < 4 && !page->vShapes.empty(); ++clicks)
      QTest::mouseClick(editor.tbtnUndo, Qt::LeftButton);
    EXPECT_TRUE(page->vShapes.empty());
    EXPECT_FALSE(page->scrollBox->VertScrollBar()->Visible());
    EXPECT_EQ(bar->maximum(), 0);
    editor.removeEditForm(page);
  }
}

} // namespace ol::test
