// The page's tool panels as the user meets them in the editor window: every
// button of the selection tool bar, the property panel and the pen panel
// lies whole inside its shown panel, docked or floating, and a real click at
// the button's place runs its command.
#include "tests/editor/InteractionFixture.h"

#include "annotation/uPalette.h"
#include "platform/vcl/Clipbrd.h"
#include "tests/support/Shots.h"

#include <QTest>

namespace ol::test {
namespace {

class ToolPanels : public InteractionTest {
protected:
  ToolPanels() {
    _PaletteForm = &palette;
    for (const char* name : {"chkRepositionToolbar"}) {
      auto* box = new TCheckBox(&options);
      box->SetName(QString::fromLatin1(name));
      box->SetChecked(true);
    }
  }
  ~ToolPanels() override { _PaletteForm = nullptr; }

  // The window shown at a laptop's size with a page docked in it.
  TEditForm* dockedPage(bool floating) {
    setOption("chkFloatingToolbar", floating);
    auto* page = new TEditForm(nullptr, &editor, nullptr, patternBitmap(400, 300));
    page->startEditing(false, false);
    editor.addEditForm(page, QStringLiteral("docked"));
    editor.SetWindowState(wsNormal);
    editor.setGeometry(0, 0, 1024, 700);
    editor.show();
    exposed = QTest::qWaitForWindowExposed(&editor);
    editor.activateEditForm(page, false);
    editor.setupToolbar();
    page->applySettings();
    return page;
  }

  // A selection frame dragged with the selection tool.
  void selectArea(TEditForm& page) {
    useTool(&TMainEditor::btnPointer);
    drag(page, TPoint(60, 50), TPoint(160, 130));
  }

  // Where the widget is cut by one of its parents, or hidden: the user
  // cannot see all of it. Empty when the whole widget shows.
  static std::string cutBy(QWidget* w) {
    if (!w->isVisible()) return "hidden";
    QRect r = w->rect();
    for (QWidget* at = w; !at->isWindow(); at = at->parentWidget()) {
      r.translate(at->pos());
      if (!at->parentWidget()->rect().contains(r)) return "cut by " + at->parentWidget()->objectName().toStdString();
    }
    return {};
  }

  // Every shown button of the panel's tool bars lies whole in the window.
  static void expectAllButtonsShow(QWidget* panel, int atLeast) {
    int seen = 0;
    for (TToolBar* bar : panel->findChildren<TToolBar*>())
      for (int i = 0; i < bar->ButtonCount(); ++i) {
        TToolButton* b = bar->Buttons(i);
        if (b->isHidden() || b->Style() == tbsSeparator) continue;
        ++seen;
        EXPECT_EQ(cutBy(b), "") << b->objectName().toStdString() << " of " << bar->objectName().toStdString();
      }
    EXPECT_GE(seen, atLeast) << panel->objectName().toStdString();
  }

  // A click where the user sees the button.
  static void clickOn(TToolButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); }

  TPaletteForm palette;
};

TEST_F(ToolPanels, EverySelectionOperationIsShownAndRunsOnAClick) {
  enum Effect { operation, annotation, palettePick, copied, selectionGone, regionInverted };
  const struct {
    const char* name;
    TToolButton* TEditForm::*button;
    Effect effect;
  } cases[] = {{"copy", &TEditForm::tbtnCopyShape1, copied},
               {"new", &TEditForm::tbtnDelete, selectionGone},
               {"invert selection", &TEditForm::tbtnInvertSelection, regionInverted},
               {"annotate", &TEditForm::tbtnAnnotate, annotation},
               {"crop", &TEditForm::tbtnCrop, operation},
               {"blank", &TEditForm::tbtnBlank, palettePick},
               {"blur", &TEditForm::tbtnBlur, operation},
               {"black and white", &TEditForm::tbtnBW, operation},
               {"invert colours", &TEditForm::tbtnInvertColors, operation},
               {"glow", &TEditForm::tbtnGlow, palettePick},
               {"interlace", &TEditForm::tbtnInterlace, operation}};
  for (const bool floating : {false, true}) {
    SCOPED_TRACE(floating ? "floating" : "docked");
    bool shot = false;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      TEditForm* page = dockedPage(floating);
      ASSERT_TRUE(exposed);
      selectArea(*page);
      ASSERT_TRUE(page->pSelection);
      ASSERT_TRUE(page->pnlSelectionIcons->isVisible());
      if (!shot) {
        saveShot(&editor, floating ? QStringLiteral("selection-panel-floating") : QStringLiteral("selection-panel"));
        expectAllButtonsShow(page->pnlSelectionIcons, 10);
        shot = true;
      }
      TToolButton* b = page->*c.button;
      ASSERT_EQ(cutBy(b), "");
      Clipboard()->Clear();
      const size_t operations = page->vBmpOperations.size(), shapes = page->vShapes.size();
      clickOn(b);
      switch (c.effect) {
      case operation:
        EXPECT_EQ(page->vBmpOperations.size(), operations + 1);
        break;
      case annotation:
        EXPECT_EQ(page->vShapes.size(), shapes + 1);
        break;
      case palettePick:
        ASSERT_TRUE(palette.isVisible()) << "the colour is picked first";
        palette.notifyColor(0x00FF00);
        EXPECT_EQ(page->vBmpOperations.size(), operations + 1);
        break;
      case copied:
        EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
        break;
      case selectionGone:
        EXPECT_FALSE(page->pSelection);
        break;
      case regionInverted:
        EXPECT_FALSE(page->pSelection);
        ASSERT_TRUE(page->hSelectedRgn);
        EXPECT_TRUE(PtInRegion(page->hSelectedRgn, 5, 5)) << "outside the frame is selected now";
        EXPECT_FALSE(PtInRegion(page->hSelectedRgn, 100, 90));
        break;
      }
      editor.closeAllEditForms();
    }
  }
}

TEST_F(ToolPanels, ThePropertyAndPenPanelsShowEveryButton) {
  for (const bool floating : {false, true}) {
    SCOPED_TRACE(floating ? "floating" : "docked");
    TEditForm* page = dockedPage(floating);
    ASSERT_TRUE(exposed);
    TAnnotationSettings s;
    page->setDefaultAnnotationSettings(s);
    s.shape.bVisible = s.text.bVisible = s.line.bVisible = s.number.bVisible = true;
    s.shape.rect = s.text.rect = TRect(60, 50, 160, 110);
    s.line.rect = TRect(160, 110, 220, 160);
    page->selectShape(page->addShape(&s));
    ASSERT_TRUE(page->pnlMain->isVisible());
    saveShot(&editor, floating ? QStringLiteral("property-panel-floating") : QStringLiteral("property-panel"));
    expectAllButtonsShow(page->pnlMain, 18);
    // A click on Bold makes the text bold.
    clickOn(page->tbtnIsBold);
    EXPECT_TRUE(page->pSelectedShape->getTextObject()->isBold());
    page->selectShape(nullptr);

    editor.btnTextPen->Click();
    ASSERT_TRUE(page->pnlPens->isVisible());
    saveShot(&editor, floating ? QStringLiteral("pen-panel-floating") : QStringLiteral("pen-panel"));
    expectAllButtonsShow(page->pnlPens, 3);
    clickOn(page->tbtnEraser);
    EXPECT_TRUE(page->tbtnEraser->Down());
    page->endPenDrawing(nullptr);
    editor.closeAllEditForms();
  }
}

TEST_F(ToolPanels, ThePickingPanelShowsItsCaptionsOnTheDarkenedScreenAndCaptureEndsThePicking) {
  // A dark desktop, as the frozen screen is once it has been darkened, of a
  // colour no caption is drawn in.
  constexpr QRgb kDesk = qRgb(40, 0, 60);
  auto dark = std::make_unique<TBitmap>();
  QImage image(640, 480, QImage::Format_RGB32);
  image.fill(kDesk);
  dark->AssignImage(image);
  auto page = std::make_unique<TEditForm>(nullptr, &editor, nullptr, std::move(dark));
  page->setGeometry(0, 0, 640, 480);
  page->startEditing(false, false);
  page->bCaptureMode = true;
  useTool(&TMainEditor::btnPointer);
  page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  dragsFindControlsIn(page.get());
  drag(*page, TPoint(200, 150), TPoint(400, 300));
  ASSERT_TRUE(page->pnlCapturing->isVisible());
  const QImage shot = page->grab().toImage();
  saveShot(shot, QStringLiteral("picking-panel"));
  // The panel's face, not the screen, around its buttons; each caption in
  // the button's text colour on it.
  const QColor face = page->pnlCapturing->palette().color(QPalette::Window);
  const QPoint corner = page->pnlCapturing->mapTo(page.get(), QPoint(2, 2));
  EXPECT_EQ(QColor(shot.pixel(corner)), face);
  for (TToolButton* b : {page->tbtnCapture, page->tbtnCancel}) {
    SCOPED_TRACE(b->objectName().toStdString());
    EXPECT_EQ(cutBy(b), "");
    const QRect r(b->mapTo(page.get(), QPoint()), b->size());
    int ink = 0, screen = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c(shot.pixel(x, y));
        if (c.lightness() < 80) ++ink;
        if (c.rgb() == kDesk) ++screen;
      }
    EXPECT_GT(ink, 20) << "the caption is drawn";
    EXPECT_EQ(screen, 0) << "no screen shows through the button";
  }
  clickOn(page->tbtnCapture);
  EXPECT_EQ(page->ModalResult(), mrOk);
  EXPECT_EQ(page->pDisplayBmp->Width(), 201) << "cropped to the frame";
}

} // namespace
} // namespace ol::test
