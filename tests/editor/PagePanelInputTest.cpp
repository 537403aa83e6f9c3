// The page's panels and menus worked with the mouse, in the editor window:
// every button of the selection tool bar, every control of the property
// panel, the pen's panel, the capture panel and the items of the
// annotation menu, each doing its own command on the page.
#include "annotation/uFontPicker.h"
#include "annotation/uPalette.h"
#include "annotation/uStylePicker.h"
#include "platform/vcl/Menus.h"
#include "tests/editor/MainEditorFixture.h"
#include "tests/support/Shots.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <utility>
#include <vector>

namespace ol::test {
namespace {

// The action a slider repeats from its own timer while a press on it lasts
// (none once the press ended): what paging on its own would run from.
QAbstractSlider::SliderAction repeatActionOf(const QAbstractSlider* slider) {
  struct Probe : QAbstractSlider {
    using QAbstractSlider::repeatAction;
  };
  return (slider->*(&Probe::repeatAction))();
}

TAnnotationSettings settingsOf(TQKShape* a) {
  TAnnotationSettings s;
  a->exportSettings(s);
  return s;
}

// The panel's two sliders, each with the setting it moves.
struct Slider {
  const char* name;
  TTrackBar* bar;
  int (*value)(const TAnnotationSettings&);
};
std::vector<Slider> slidersOf(TEditForm& page) {
  return {{"opacity", page.spnShapeOpacity, [](const TAnnotationSettings& s) { return int(s.shape.nOpacity); }},
          {"line width", page.spnLineWidth, [](const TAnnotationSettings& s) { return int(s.line.nPenWidth); }}};
}

// Where the style draws a slider's handle, in the slider's coordinates.
QPoint handleOf(TTrackBar* bar) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.tickPosition = bar->tickPosition();
  option.tickInterval = bar->tickInterval();
  option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
  return bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar).center();
}

class PanelInput : public MainEditorInput {
protected:
  PanelInput() {
    // A colour picked from the canvas keeps every page's canvas from clicks
    // for a moment of the page's clock: each test's clock starts past the
    // moments of the tests before.
    static uint32_t nStart = clock.nNow;
    clock.nNow = nStart += 60000;
    _PaletteForm = &palette;
    for (const char* name : {"chkDisplayAnnotations", "chkDisplayCalloutLines", "chkDisplayNumbers"})
      setOption(name, true);
  }
  ~PanelInput() override { _PaletteForm = nullptr; }

  TEditForm* noisePage() {
    TEditForm* page = dockedPage(QStringLiteral("noise"), noiseBitmap(160, 120));
    useTool(&TMainEditor::btnPointer);
    return page;
  }

  // An annotation showing all four parts, selected by a click on its shape.
  TQKShape* fullAnnotation(TEditForm& page) {
    TAnnotationSettings s;
    page.setDefaultAnnotationSettings(s);
    s.shape.bVisible = s.text.bVisible = s.line.bVisible = s.number.bVisible = true;
    s.shape.rect = TRect(100, 100, 200, 160);
    s.text.rect = TRect(250, 60, 330, 90);
    s.text.nSnapping = 0;
    s.text.strText = QStringLiteral("note");
    s.line.rect = TRect(250, 250, 200, 160);
    TQKShape* a = page.addShape(&s);
    page.addUndoStep(uoShapeAdded, a);
    useTool(&TMainEditor::btnPointer);
    click(page, TPoint(150, 130));
    return a;
  }

  // The selected annotation filled and its opacity slider shown; `groove` a
  // point of the groove toward the end the slider is further from.
  TTrackBar* filledOpacitySlider(TEditForm& page, QPoint& groove) {
    QTest::mouseClick(page.tbtnShowRectFilled, Qt::LeftButton);
    TTrackBar* bar = page.spnShapeOpacity;
    const bool up = bar->Position() - bar->Min() < bar->Max() - bar->Position();
    groove = QPoint(up ? bar->width() - 3 : 3, bar->height() / 2);
    return bar;
  }
  static int opacity(TQKShape* s) { return int(settingsOf(s).shape.nOpacity); }

  // A click on the palette's cell of a colour, the palette being up.
  void pickColour(TColor colour) {
    ASSERT_TRUE(palette.isVisible());
    const QPoint cell = palette.findCell(colour);
    ASSERT_NE(cell, QPoint(-1, -1));
    QTest::mouseClick(palette.pbPalette, Qt::LeftButton, {}, cell);
  }

  // The next popup menu chooses the item at `path` ("Line/Front shape/Arrow"),
  // an item's text taken up to the shortcut after its tab.
  static void chooseMenuItem(const QString& path) {
    ui().onPopupMenu([path](QMenu* menu) -> QAction* {
      QAction* found = nullptr;
      for (const QString& step : path.split(QLatin1Char('/'))) {
        found = nullptr;
        for (QAction* a : menu ? menu->actions() : QList<QAction*>{})
          if (a->isVisible() && a->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')) == step) found = a;
        if (!found) {
          ADD_FAILURE() << "no menu item \"" << step.toStdString() << "\" on the way to " << path.toStdString();
          return nullptr;
        }
        menu = found->menu();
      }
      return found;
    });
  }

  TPaletteForm palette;
};

} // namespace

TEST_F(PanelInput, EachButtonOfTheSelectionToolBarWorksOnTheFrame) {
  struct Case {
    TToolButton* TEditForm::*button;
    std::function<void(TEditForm&)> check;
    TColor colour = 0; // the palette's pick, for Blank and Glow
  };
  const TRect grown(20, 20, 81, 61); // the frame with its last row and column
  auto effect = [&](int8_t type) {
    return [=](TEditForm& page) {
      ASSERT_EQ(page.vBmpOperations.size(), 1u);
      EXPECT_EQ(page.vBmpOperations[0].nType, type);
      EXPECT_EQ(page.vBmpOperations[0].bounds(), grown);
      EXPECT_EQ(page.stkUndo.size(), 1u);
    };
  };
  const Case cases[] = {
      {&TEditForm::tbtnBlur, effect(boBlur)},
      {&TEditForm::tbtnBW, effect(boBlackAndWhite)},
      {&TEditForm::tbtnInvertColors, effect(boInvert)},
      {&TEditForm::tbtnInterlace, effect(boInterlace)},
      {&TEditForm::tbtnBlank,
       [&](TEditForm& page) {
         effect(boBlank)(page);
         EXPECT_EQ(page.vBmpOperations[0].clrFill, TColor(0x663300));
         EXPECT_EQ(displayPixels(page).pixel(50, 40) | 0xFF000000u, qRgb(0x00, 0x33, 0x66));
       },
       0x663300},
      {&TEditForm::tbtnGlow,
       [&](TEditForm& page) {
         ASSERT_EQ(page.vBmpOperations.size(), 1u);
         EXPECT_EQ(page.vBmpOperations[0].nType, boGlow);
       },
       0x0000FF},
      {&TEditForm::tbtnCrop,
       [&](TEditForm& page) {
         TRect image;
         page.getImageRect(image);
         EXPECT_EQ(image, TRect(0, 0, 61, 41));
         EXPECT_EQ(page.ptImageOffset, TPoint(20, 20));
       }},
      {&TEditForm::tbtnAnnotate,
       [&](TEditForm& page) {
         ASSERT_EQ(page.vShapes.size(), 1u);
         EXPECT_EQ(page.vShapes[0].pShape->getShapeObject()->getRect(), TRect(20, 20, 80, 60));
         ASSERT_FALSE(page.stkUndo.empty());
         EXPECT_EQ(page.stkUndo.back().nOperation, uoShapeAdded);
       }},
      {&TEditForm::tbtnCopyShape1,
       [&](TEditForm& page) {
         EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(60, 40));
         EXPECT_TRUE(page.vBmpOperations.empty()) << "the picture stays";
       }},
      {&TEditForm::tbtnInvertSelection,
       [&](TEditForm& page) {
         ASSERT_TRUE(page.hSelectedRgn);
         EXPECT_TRUE(PtInRegion(page.hSelectedRgn, 5, 5));
         EXPECT_FALSE(PtInRegion(page.hSelectedRgn, 40, 40));
         EXPECT_FALSE(page.pnlSelectionIcons->isHidden()) << "the tool bar stays for the region";
       }},
  };
  for (const Case& c : cases) {
    editor.closeAllEditForms();
    TEditForm* page = noisePage();
    ASSERT_TRUE(exposed);
    SCOPED_TRACE((page->*c.button)->objectName().toStdString());
    drag(*page, TPoint(20, 20), TPoint(80, 60));
    ASSERT_NE(page->pSelection, nullptr);
    ASSERT_TRUE((page->*c.button)->isVisible());
    QTest::mouseClick(page->*c.button, Qt::LeftButton);
    if (c.colour != 0) pickColour(c.colour);
    c.check(*page);
    if (c.button != &TEditForm::tbtnInvertSelection) {
      EXPECT_EQ(page->pSelection, nullptr) << "the operation took the selection";
      EXPECT_TRUE(editor.btnPointer->Down());
    }
  }
}

TEST_F(PanelInput, EachControlOfThePropertyPanelChangesTheSelectedAnnotation) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  TQKShape* a = fullAnnotation(*page);
  ASSERT_EQ(page->pSelectedShape, a);
  ASSERT_TRUE(page->pnlMain->isVisible());
  saveShot(page->pnlMain, QStringLiteral("property-panel"));
  {
    TShapeStyle style{QString()};
    style.assignFrom(settingsOf(a));
    style.save(QStringLiteral("Bold red"));
  }
  page->pStylePicker->fillStyleList();

  auto press = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); };
  // A click on a slider's groove toward the end it is further from.
  auto slideAway = [](TTrackBar* slider) {
    const bool right = slider->Position() - slider->Min() < slider->Max() - slider->Position();
    ASSERT_TRUE(slider->isEnabled());
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(right ? slider->width() - 3 : 3, slider->height() / 2));
  };
  auto swatch = [&](TImage* TEditForm::*which, TColor colour) {
    return [=] {
      // The palette opens on the press; the button goes up after the pick.
      QTest::mousePress(page->*which, Qt::LeftButton, {}, QPoint(3, 3));
      pickColour(colour);
      QTest::mouseRelease(page->*which, Qt::LeftButton, {}, QPoint(3, 3));
    };
  };
  auto listItem = [](TListBox* list, const QString& text) {
    const int i = list->IndexOfItem(text);
    ASSERT_GE(i, 0) << text.toStdString();
    const QRect r = list->visualItemRect(list->item(i));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  };
  struct Case {
    const char* name;
    std::function<void()> act;
    std::function<bool(const TAnnotationSettings& before, const TAnnotationSettings& after)> holds;
    size_t steps = 1; // undo steps it records
  };
  const Case cases[] = {
      {"hide the shape", [&] { press(page->chkShowShape); }, [](auto&, auto& s) { return !s.shape.bVisible; }},
      {"show the shape", [&] { press(page->chkShowShape); }, [](auto&, auto& s) { return s.shape.bVisible; }},
      {"hide the text", [&] { press(page->chkShowText); }, [](auto&, auto& s) { return !s.text.bVisible; }},
      {"show the text", [&] { press(page->chkShowText); }, [](auto&, auto& s) { return s.text.bVisible; }},
      {"hide the line", [&] { press(page->chkShowLine); }, [](auto&, auto& s) { return !s.line.bVisible; }},
      {"show the line", [&] { press(page->chkShowLine); }, [](auto&, auto& s) { return s.line.bVisible; }},
      {"hide the number", [&] { press(page->chkShowNumber); }, [](auto&, auto& s) { return !s.number.bVisible; }},
      {"show the number", [&] { press(page->chkShowNumber); }, [](auto&, auto& s) { return s.number.bVisible; }},
      {"filled ellipse", [&] { press(page->tbtnShowEllipseFilled); },
       [](auto&, auto& s) { return s.shape.nShapeType == 1 && s.shape.bFilled; }},
      {"ellipse", [&] { press(page->tbtnShowEllipse); }, [](auto&, auto& s) { return s.shape.nShapeType == 1 && !s.shape.bFilled; }},
      {"drawing", [&] { press(page->tbtnShowDrawing); }, [](auto&, auto& s) { return s.shape.nShapeType == 3; }},
      {"rectangle", [&] { press(page->tbtnShowRect); }, [](auto&, auto& s) { return s.shape.nShapeType == 0 && !s.shape.bFilled; }},
      {"filled rectangle (opacity is the fill's)", [&] { press(page->tbtnShowRectFilled); },
       [](auto&, auto& s) { return s.shape.nShapeType == 0 && s.shape.bFilled; }},
      {"bold", [&] { press(page->tbtnIsBold); }, [](auto&, auto& s) { return s.text.bBold; }},
      {"italic", [&] { press(page->tbtnIsItalic); }, [](auto&, auto& s) { return s.text.bItalic; }},
      {"underlined", [&] { press(page->tbtnIsUnderlined); }, [](auto&, auto& s) { return s.text.bUnderlined; }},
      {"text fill switched", [&] { press(page->tbtnTextFill); }, [](auto& was, auto& s) { return s.text.bFilled != was.text.bFilled; }},
      {"centred", [&] { press(page->tbtnTextAlignCenter); }, [](auto&, auto& s) { return s.text.nAlignment == 2; }},
      {"right", [&] { press(page->tbtnTextAlignRight); }, [](auto&, auto& s) { return s.text.nAlignment == 1; }},
      {"left", [&] { press(page->tbtnTextAlignLeft); }, [](auto&, auto& s) { return s.text.nAlignment == 0; }},
      {"font size typed",
       [&] {
         QWidget* typed = page->cmbFontSize->lineEdit();
         QTest::mouseClick(typed, Qt::LeftButton);
         QTest::keyClick(typed, Qt::Key_End);
         for (int i = 0; i < 3; ++i)
           QTest::keyClick(typed, Qt::Key_Backspace);
         QTest::keyClicks(typed, QStringLiteral("20"));
         QTest::keyClick(typed, Qt::Key_Return);
       },
       [](auto&, auto& s) { return s.text.nFontSize == 20; }},
      {"opacity slid", [&] { slideAway(page->spnShapeOpacity); },
       [&](auto& was, auto& s) { return s.shape.nOpacity == page->spnShapeOpacity->Position() && s.shape.nOpacity != was.shape.nOpacity; }},
      {"line width slid", [&] { slideAway(page->spnLineWidth); },
       [&](auto& was, auto& s) {
         return s.line.nPenWidth == page->spnLineWidth->Position() && s.line.nPenWidth != was.line.nPenWidth;
       }},
      {"front end an arrow",
       [&] {
         chooseMenuItem(QStringLiteral("Arrow"));
         press(page->tbtnLeftEnd);
       },
       [](auto&, auto& s) { return s.line.leftEnd == 2; }},
      {"back end a bullet",
       [&] {
         chooseMenuItem(QStringLiteral("Bullet"));
         press(page->tbtnRightEnd);
       },
       [](auto&, auto& s) { return s.line.rightEnd == 1; }},
      {"fill colour", swatch(&TEditForm::imgShapeForeground, 0x663300), [](auto&, auto& s) { return s.shape.color == 0x663300; }},
      {"frame colour", swatch(&TEditForm::imgShapeFrame, 0x0000FF), [](auto&, auto& s) { return s.shape.frameColor == 0x0000FF; }},
      {"text colour", swatch(&TEditForm::imgFontColor, 0x00FF00), [](auto&, auto& s) { return s.text.color == 0x00FF00; }},
      {"text background", swatch(&TEditForm::imgFontBackgroundColor, 0xFFFF00),
       [](auto&, auto& s) { return s.text.backColor == 0xFFFF00; }},
      {"text frame", swatch(&TEditForm::imgFontFrameColor, 0x663300), [](auto&, auto& s) { return s.text.frameColor == 0x663300; }},
      {"line colour", swatch(&TEditForm::imgLineColor, 0x0000FF), [](auto&, auto& s) { return s.line.color == 0x0000FF; }},
      {"line outline", swatch(&TEditForm::imgLineFrameColor, 0x00FF00), [](auto&, auto& s) { return s.line.frameColor == 0x00FF00; }},
      {"font from the picker",
       [&] {
         press(page->lblFontName);
         ASSERT_TRUE(page->pFontPicker->isVisible());
         listItem(page->pFontPicker->lstFonts, QStringLiteral("Second"));
       },
       [](auto&, auto& s) { return s.text.strFontName == QLatin1String("Second"); }},
      {"style from the picker",
       [&] {
         press(page->lblStyle);
         ASSERT_TRUE(page->pStylePicker->isVisible());
         listItem(page->pStylePicker->lstStyles, QStringLiteral("Bold red"));
       },
       [](auto&, auto& s) { return s.strName == QLatin1String("Bold red"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t steps = page->stkUndo.size();
    const TAnnotationSettings before = settingsOf(a);
    c.act();
    if (HasFailure()) return;
    ASSERT_EQ(page->pSelectedShape, a);
    EXPECT_TRUE(c.holds(before, settingsOf(a)));
    ASSERT_EQ(page->stkUndo.size(), steps + c.steps);
    EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeSettings);
  }
  saveShot(&editor, QStringLiteral("property-panel-after-its-controls"));

  // Copy, paste and cut from the panel's first row.
  QTest::mouseClick(page->tbtnCopyShape, Qt::LeftButton);
  EXPECT_TRUE(editor.canPaste());
  QTest::mouseClick(page->tbtnPasteShape, Qt::LeftButton);
  ASSERT_EQ(page->vShapes.size(), 2u);
  TQKShape* pasted = page->pSelectedShape;
  EXPECT_NE(pasted, a);
  EXPECT_EQ(settingsOf(pasted).strName, QStringLiteral("Bold red"));
  QTest::mouseClick(page->tbtnCutShape, Qt::LeftButton);
  EXPECT_EQ(page->vShapes.size(), 1u);
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeRemoved);
}

TEST_F(PanelInput, ASlideOrAWheelNotchOnEitherSliderIsOneStepAnUndoTakesBack) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  TQKShape* a = fullAnnotation(*page);
  ASSERT_EQ(page->pSelectedShape, a);
  // Filled, so that the opacity slider is enabled.
  QTest::mouseClick(page->tbtnShowRectFilled, Qt::LeftButton);
  const std::vector<Slider> sliders = slidersOf(*page);
  for (const Slider& slider : sliders) {
    TTrackBar* bar = slider.bar;
    ASSERT_TRUE(bar->isVisible() && bar->isEnabled()) << slider.name;
    // Toward the end the slider is further from.
    auto up = [bar] { return bar->Position() - bar->Min() < bar->Max() - bar->Position(); };
    const struct {
      const char* how;
      std::function<void()> move;
    } moves[] = {
        {"a click on the groove",
         [&] { QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(up() ? bar->width() - 3 : 3, bar->height() / 2)); }},
        {"a wheel notch over it",
         [&] {
           const QPoint at(bar->width() / 2, bar->height() / 2);
           QWheelEvent wheel(QPointF(at), QPointF(bar->mapToGlobal(at)), QPoint(), QPoint(0, up() ? 120 : -120),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
           QApplication::sendEvent(bar, &wheel);
         }},
    };
    for (const auto& move : moves) {
      SCOPED_TRACE(std::string(slider.name) + ", " + move.how);
      const int before = slider.value(settingsOf(a));
      const size_t steps = page->stkUndo.size();
      move.move();
      ASSERT_NE(slider.value(settingsOf(a)), before) << "the slider changed the annotation";
      EXPECT_EQ(slider.value(settingsOf(a)), bar->Position());
      EXPECT_EQ(page->stkUndo.size(), steps + 1);
      page->undoRedo(true);
      EXPECT_EQ(slider.value(settingsOf(a)), before) << "the undo takes it back";
      EXPECT_EQ(page->stkUndo.size(), steps);
    }
  }
}

TEST_F(PanelInput, CtrlZWhileASliderIsHeldLeavesTheSlideOneStep) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  TQKShape* a = fullAnnotation(*page);
  ASSERT_EQ(page->pSelectedShape, a);
  QTest::mouseClick(page->tbtnShowRectFilled, Qt::LeftButton);
  const std::vector<Slider> sliders = slidersOf(*page);
  for (const Slider& slider : sliders) {
    SCOPED_TRACE(slider.name);
    TTrackBar* bar = slider.bar;
    ASSERT_TRUE(bar->isVisible() && bar->isEnabled());
    // The handle where the style draws it, taken with the mouse and dragged
    // toward the end it is further from.
    const QPoint handle = handleOf(bar);
    const int away = bar->Position() - bar->Min() < bar->Max() - bar->Position() ? 1 : -1;
    const int before = slider.value(settingsOf(a));
    const size_t steps = page->stkUndo.size();
    QTest::mousePress(bar, Qt::LeftButton, {}, handle);
    ASSERT_TRUE(bar->isSliderDown());
    QTest::mouseMove(bar, handle + QPoint(away * bar->width() / 4, 0));
    ASSERT_NE(slider.value(settingsOf(a)), before) << "the drag changed the annotation";
    // Ctrl+Z in the middle of the slide, and the slide goes on.
    QTest::keyClick(bar, Qt::Key_Z, Qt::ControlModifier);
    QTest::mouseMove(bar, handle + QPoint(away * bar->width() / 2, 0));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, handle + QPoint(away * bar->width() / 2, 0));
    EXPECT_EQ(slider.value(settingsOf(a)), bar->Position());
    EXPECT_EQ(page->stkUndo.size(), steps + 1);
    QTest::keyClick(page->pbScreen, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(slider.value(settingsOf(a)), before) << "one undo takes the whole slide back";
    EXPECT_EQ(page->stkUndo.size(), steps);
  }
}

// The keys that move a slider with the keyboard in it (Page Up, Page Down,
// Home and End; the page keeps the arrows for the annotation) are a step
// each, which an undo takes back; a key at the slider's end is none.
TEST_F(PanelInput, AKeyThatMovesASliderIsOneStepAnUndoTakesBack) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  ASSERT_TRUE(activeWindow());
  TQKShape* a = fullAnnotation(*page);
  ASSERT_EQ(page->pSelectedShape, a);
  QTest::mouseClick(page->tbtnShowRectFilled, Qt::LeftButton);
  const std::vector<Slider> sliders = slidersOf(*page);
  for (const Slider& slider : sliders) {
    TTrackBar* bar = slider.bar;
    ASSERT_TRUE(bar->isVisible() && bar->isEnabled());
    bar->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), bar);
    for (const Qt::Key key : {Qt::Key_Home, Qt::Key_PageUp, Qt::Key_End, Qt::Key_PageDown}) {
      SCOPED_TRACE(std::string(slider.name) + ", key " + std::to_string(int(key)));
      const int before = slider.value(settingsOf(a));
      const size_t steps = page->stkUndo.size();
      QTest::keyClick(bar, key);
      const int after = slider.value(settingsOf(a));
      ASSERT_EQ(after, bar->Position());
      if (after == before) {
        EXPECT_EQ(page->stkUndo.size(), steps) << "a key that moved nothing is no step";
        continue;
      }
      ASSERT_EQ(page->stkUndo.size(), steps + 1);
      QTest::keyClick(page->pbScreen, Qt::Key_Z, Qt::ControlModifier);
      EXPECT_EQ(slider.value(settingsOf(a)), before) << "an undo takes the key back";
      QTest::keyClick(page->pbScreen, Qt::Key_Y, Qt::ControlModifier);
      EXPECT_EQ(slider.value(settingsOf(a)), after);
      bar->setFocus();
    }
  }
}

TEST_F(PanelInput, ASlideEndsWhenItsAnnotationLeavesThePanel) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  TQKShape* a = fullAnnotation(*page);
  ASSERT_EQ(page->pSelectedShape, a);
  QPoint groove;
  TTrackBar* bar = filledOpacitySlider(*page, groove);
  ASSERT_TRUE(bar->isVisible() && bar->isEnabled());
  const bool up = groove.x() > bar->width() / 2;

  {
    SCOPED_TRACE("the panel hidden while the groove is held");
    QTest::mousePress(bar, Qt::LeftButton, {}, groove);
    // Escape on the canvas lets the annotation go, and the panel with it:
    // the slider never sees the release.
    QTest::keyClick(page->pbScreen, Qt::Key_Escape);
    ASSERT_EQ(page->pSelectedShape, nullptr);
    ASSERT_FALSE(bar->isVisible());
    click(*page, TPoint(150, 130));
    ASSERT_EQ(page->pSelectedShape, a);
    const int before = opacity(a);
    const size_t steps = page->stkUndo.size();
    // The slider pages again from its own repeat timer, which runs while a
    // repeat action is set: none may be left.
    EXPECT_EQ(repeatActionOf(bar), QAbstractSlider::SliderNoAction) << "the slider goes on paging";
    QApplication::processEvents();
    EXPECT_EQ(opacity(a), before);
    EXPECT_EQ(page->stkUndo.size(), steps);
  }
  {
    SCOPED_TRACE("the annotation cut while the handle is held");
    // A second filled annotation, the one selected once the first is cut.
    TAnnotationSettings s = settingsOf(a);
    s.shape.rect = TRect(400, 100, 500, 160);
    s.shape.nOpacity = 40;
    s.text.bVisible = s.line.bVisible = s.number.bVisible = false;
    TQKShape* b = page->addShape(&s);
    page->addUndoStep(uoShapeAdded, b);
    click(*page, TPoint(150, 130));
    ASSERT_EQ(page->pSelectedShape, a);
    const QPoint handle = handleOf(bar);
    QTest::mousePress(bar, Qt::LeftButton, {}, handle);
    ASSERT_TRUE(bar->isSliderDown());
    QTest::keyClick(bar, Qt::Key_X, Qt::ControlModifier);
    ASSERT_EQ(page->vShapes.size(), 1u) << "Ctrl+X cut the annotation";
    ASSERT_EQ(page->pSelectedShape, b);
    ASSERT_TRUE(bar->isVisible() && bar->isEnabled());
    const size_t steps = page->stkUndo.size();
    QTest::mouseMove(bar, QPoint(up ? 5 : bar->width() - 5, handle.y()));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(up ? 5 : bar->width() - 5, handle.y()));
    EXPECT_EQ(opacity(b), 40) << "the slide went on in the annotation now shown";
    EXPECT_EQ(bar->Position(), 40);
    EXPECT_EQ(page->stkUndo.size(), steps);
  }
}

TEST_F(PanelInput, AClickOnTheGrooveThatLaysThePageOutAgainPagesOnceAndStops) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  TQKShape* a = fullAnnotation(*page);
  ASSERT_EQ(page->pSelectedShape, a);
  QPoint groove;
  TTrackBar* bar = filledOpacitySlider(*page, groove);
  ASSERT_TRUE(bar->isVisible() && bar->isEnabled());
  // The annotation reaches past the page, as a text typed longer does until
  // the canvas is laid out again: the redraw of the click's change lays it
  // out and fills the panel again while the slider still handles the press.
  const TRect r = a->getShapeObject()->getRect();
  a->moveLeftTo(page->pbScreen->width() + 40);
  a->moveTopTo(r.Top);
  ASSERT_TRUE(page->pageSizeChanged());
  const int before = opacity(a);
  const size_t steps = page->stkUndo.size();
  QTest::mouseClick(bar, Qt::LeftButton, {}, groove);
  const int paged = opacity(a);
  EXPECT_NE(paged, before) << "the click pages the slider once";
  EXPECT_EQ(page->stkUndo.size(), steps + 1);
  // The slider pages again while held from its own repeat timer, which
  // runs while a repeat action is set: the release leaves none.
  EXPECT_EQ(repeatActionOf(bar), QAbstractSlider::SliderNoAction) << "the slider goes on paging after the release";
  QApplication::processEvents();
  EXPECT_EQ(opacity(a), paged);
  EXPECT_EQ(bar->Position(), paged);
  page->undoRedo(true);
  EXPECT_EQ(opacity(a), before);
}

TEST_F(PanelInput, APanelHiddenWithTheKeyboardInItGivesItToTheCanvas) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  TQKShape* a = fullAnnotation(*page);
  ASSERT_EQ(page->pSelectedShape, a);
  ASSERT_TRUE(page->pnlMain->isVisible());
  // Tab from the canvas into the annotation's panel.
  ASSERT_EQ(QApplication::focusWidget(), page->scrollBox);
  QTest::keyClick(page->scrollBox, Qt::Key_Tab);
  QWidget* keys = QApplication::focusWidget();
  ASSERT_TRUE(keys && page->pnlMain->isAncestorOf(keys)) << "the keyboard is in the panel";

  // Escape, typed there, lets go of the annotation, and its panel goes.
  for (int i = 0; i < 2 && page->pSelectedShape; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_EQ(page->pSelectedShape, nullptr);
  EXPECT_FALSE(page->pnlMain->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), page->scrollBox) << "the keyboard is on the canvas, not in the page list";
}

TEST_F(PanelInput, AFloatingPanelFollowsItsHeaderDraggedByTheMouse) {
  struct Case {
    const char* name;
    std::function<QWidget*(TEditForm&)> header, panel;
    bool floating;
    std::function<void(TEditForm&)> bringUp;
  };
  const Case cases[] = {
      {"the property panel", [](TEditForm& p) { return p.shpDragHeader; }, [](TEditForm& p) { return p.pnlMain; }, true,
       [&](TEditForm& page) { fullAnnotation(page); }},
      {"the selection tool bar", [](TEditForm& p) { return p.Shape2; }, [](TEditForm& p) { return p.pnlSelectionIcons; },
       true, [&](TEditForm& page) { drag(page, TPoint(20, 20), TPoint(80, 60)); }},
      {"the pen's panel, floating or not", [](TEditForm& p) { return p.Shape1; }, [](TEditForm& p) { return p.pnlPens; },
       false, [&](TEditForm&) { QTest::mouseClick(editor.btnTextPen, Qt::LeftButton); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editor.closeAllEditForms();
    setOption("chkFloatingToolbar", c.floating);
    TEditForm* page = dockedPage();
    ASSERT_TRUE(exposed);
    page->applySettings();
    editor.setupToolbar();
    useTool(&TMainEditor::btnPointer);
    c.bringUp(*page);
    QWidget* header = c.header(*page);
    QWidget* panel = c.panel(*page);
    ASSERT_TRUE(panel->isVisible());
    ASSERT_GT(header->height(), 0);
    const QPoint before = panel->pos();
    // The mouse's points on the screen; the header moves away under it.
    const QPoint from = header->mapToGlobal(QPoint(5, 5)), to = from + QPoint(30, 20);
    ui().setCursor(from);
    QTest::mousePress(header, Qt::LeftButton, {}, header->mapFromGlobal(from));
    QTest::mouseMove(header, header->mapFromGlobal(to));
    QTest::mouseRelease(header, Qt::LeftButton, {}, header->mapFromGlobal(to));
    EXPECT_EQ(panel->pos(), before + QPoint(30, 20));
    if (page->pnlPens->isVisible()) QTest::mouseClick(page->btnApply, Qt::LeftButton);
  }
}

TEST_F(PanelInput, ThePensPanelClearsTakesTheEraserAndTheInkColour) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  editor.setupToolbar();
  QTest::mouseClick(editor.btnTextPen, Qt::LeftButton);
  ASSERT_TRUE(page->pnlPens->isVisible());
  drag(*page, TPoint(30, 30), TPoint(90, 60));
  ASSERT_EQ(page->drwCurrent.vInks.size(), 1u);
  QTest::mouseClick(page->tbtnNewDrawing, Qt::LeftButton);
  EXPECT_TRUE(page->drwCurrent.vInks.empty()) << "Clear starts a new drawing";
  QTest::mouseClick(page->tbtnEraser, Qt::LeftButton);
  EXPECT_TRUE(page->tbtnEraser->Down());
  QTest::mouseClick(page->tbtnPen, Qt::LeftButton);
  EXPECT_TRUE(page->tbtnPen->Down());
  EXPECT_FALSE(page->tbtnEraser->Down());
  QTest::mouseClick(page->imgInkColor, Qt::LeftButton, {}, QPoint(3, 3));
  pickColour(0x0000FF);
  EXPECT_EQ(page->getSwatchColor(page->imgInkColor), TColor(0x0000FF));
  drag(*page, TPoint(30, 30), TPoint(90, 60));
  ASSERT_EQ(page->drwCurrent.vInks.size(), 1u);
  EXPECT_EQ(page->drwCurrent.vInks[0].color, TColor(0x0000FF)) << "the stroke takes the ink colour";
  QTest::mouseClick(page->btnApply, Qt::LeftButton);
  EXPECT_EQ(page->vShapes.size(), 1u);
}

TEST_F(PanelInput, TheCapturePanelCancelsOrCapturesTheArea) {
  for (const bool capture : {false, true}) {
    SCOPED_TRACE(capture ? "Capture" : "Cancel");
    auto page = std::make_unique<TEditForm>(nullptr, &editor);
    page->startEditing(false, false);
    TEditForm* raw = page.get();
    bool panelShown = false;
    ui().onModal(QStringLiteral("EditForm"), [&](QWidget*) {
      raw->show();
      if (!QTest::qWaitForWindowExposed(raw)) return int(mrNone);
      drag(*raw, TPoint(100, 80), TPoint(300, 200));
      panelShown = raw->pnlCapturing->isVisible();
      QTest::mouseClick(capture ? raw->tbtnCapture : raw->tbtnCancel, Qt::LeftButton);
      raw->hide();
      return raw->ModalResult();
    });
    EXPECT_EQ(page->runCaptureMode(false), capture ? mrOk : mrCancel);
    EXPECT_TRUE(panelShown) << "the panel comes up by the area";
    TRect image;
    page->getImageRect(image);
    EXPECT_EQ(image, capture ? TRect(0, 0, 201, 121) : TRect(0, 0, 640, 480));
    page->leaveCaptureMode();
  }
}

TEST_F(PanelInput, EachItemOfTheAnnotationMenuDoesItsCommand) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  TQKShape* a = fullAnnotation(*page);
  TQKShape* b = addBox(*page, TRect(120, 110, 180, 150));
  page->addUndoStep(uoShapeAdded, b);
  // Points on a alone: its shape's corner (until the shape is hidden), the
  // middle of its text wherever the text is now; and a point on nothing.
  auto onA = [] { return TPoint(105, 105); };
  auto onText = [&] {
    const TRect r = a->getTextObject()->getRect();
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  };
  auto empty = [] { return TPoint(20, 250); };
  // The note list comes up (and goes again for the next).
  auto notesShown = [&] {
    const bool shown = page->pAnnotationsForm->isVisible();
    page->pAnnotationsForm->Hide();
    return shown;
  };
  // Once its shape and text are hidden: its line.
  auto onA2 = [&] {
    const TRect r = a->getLineObject()->getRect();
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  };
  struct Case {
    const char* item;
    std::function<TPoint()> at;
    std::function<bool()> holds;
  };
  const Case cases[] = {
      {"Bring to Front", onA, [&] { return page->vDrawingOrder.back() == a; }},
      {"Send to Back", onA, [&] { return page->vDrawingOrder.front() == a; }},
      {"Shape/Kind/Ellipse", onA, [&] { return settingsOf(a).shape.nShapeType == 1 && !settingsOf(a).shape.bFilled; }},
      {"Shape/Kind/Rectangle", onA, [&] { return settingsOf(a).shape.nShapeType == 0 && !settingsOf(a).shape.bFilled; }},
      {"Shape/Kind/Filled rectangle", onA,
       [&] { return settingsOf(a).shape.nShapeType == 0 && settingsOf(a).shape.bFilled; }},
      {"Shape/Kind/Filled ellipse", onA,
       [&] { return settingsOf(a).shape.nShapeType == 1 && settingsOf(a).shape.bFilled; }},
      {"Line/Hide", onText, [&] { return !settingsOf(a).line.bVisible; }},
      {"Line/Show", onText, [&] { return settingsOf(a).line.bVisible; }},
      {"Text/Position/Below/Middle", onText, [&] { return settingsOf(a).text.nSnapping == 5; }},
      {"Line/Front shape/Arrow", onText, [&] { return settingsOf(a).line.leftEnd == 2; }},
      {"Line/Back shape/Bullet", onText, [&] { return settingsOf(a).line.rightEnd == 1; }},
      {"Number/Position/Inside/Centre", onText, [&] { return settingsOf(a).nNumberPosition == 3; }},
      {"Number/Hide", onText, [&] { return !settingsOf(a).number.bVisible; }},
      {"Shape/Hide", onText, [&] { return !settingsOf(a).shape.bVisible; }},
      {"Renumber...", onText, notesShown},
      {"Number/Reorder...", onText, notesShown},
      {"Text/Hide", onA2, [&] { return !settingsOf(a).text.bVisible; }},
      {"Copy", onA2, [&] { return editor.canPaste(); }},
      {"Paste", empty, [&] { return page->vShapes.size() == 3; }},
      {"Cut", onA2, [&] { return page->vShapes.size() == 2 && page->getAnnotationCtrl(a) == nullptr; }},
      {"Add annotation", empty, [&] { return page->vShapes.size() == 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    if (page->isTextEditorShown()) page->endTextEditing();
    useTool(&TMainEditor::btnPointer);
    chooseMenuItem(QString::fromLatin1(c.item));
    QTest::mouseClick(page->pbScreen, Qt::RightButton, {}, at(*page, c.at()));
    if (HasFailure()) return;
    EXPECT_TRUE(c.holds());
  }
  page->pAnnotationsForm->Hide();
}

// Alt+1 to Alt+4 choose the window's tools: typed with an annotation
// selected they leave its parts as they were (the plain digits show or hide
// the parts).
TEST_F(PanelInput, TheToolKeysLeaveTheSelectedAnnotationsPartsAlone) {
  TEditForm* page = noisePage();
  ASSERT_TRUE(exposed);
  ASSERT_TRUE(activeWindow());
  TQKShape* a = fullAnnotation(*page);
  ASSERT_EQ(page->pSelectedShape, a);
  const TAnnotationSettings before = settingsOf(a);
  struct Case {
    const char* name;
    Qt::Key key;
    TToolButton* TMainEditor::*tool;
  };
  const Case cases[] = {{"Alt+1", Qt::Key_1, &TMainEditor::btnPointer},
                        {"Alt+3", Qt::Key_3, &TMainEditor::btnTextShape},
                        {"Alt+2", Qt::Key_2, nullptr}, // the window tool: standalone only
                        {"Alt+4", Qt::Key_4, &TMainEditor::btnTextPen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTest::keyClick(keysGoTo(*page), c.key, Qt::AltModifier);
    if (c.tool) EXPECT_TRUE((editor.*c.tool)->Down());
    ASSERT_EQ(page->vShapes.size(), 1u);
    const TAnnotationSettings now = settingsOf(a);
    EXPECT_EQ(now.shape.bVisible, before.shape.bVisible);
    EXPECT_EQ(now.text.bVisible, before.text.bVisible);
    EXPECT_EQ(now.line.bVisible, before.line.bVisible);
    EXPECT_EQ(now.number.bVisible, before.number.bVisible);
  }
  page->endDrawing(false);
  // A plain digit still shows or hides its part.
  useTool(&TMainEditor::btnPointer);
  click(*page, TPoint(150, 130));
  ASSERT_EQ(page->pSelectedShape, a);
  QTest::keyClick(keysGoTo(*page), Qt::Key_3);
  EXPECT_FALSE(settingsOf(a).line.bVisible);
}

// Keys typed into the font size box are the box's: Ctrl+A selects its text
// (not the whole picture), digits and Delete edit it, Ctrl+Z takes back the
// typing (not the annotation's last step).
TEST_F(PanelInput, KeysTypedIntoTheFontSizeBoxStayThere) {
  TEditForm* page = noisePage();
  ASSERT_TRUE(exposed);
  ASSERT_TRUE(activeWindow());
  TQKShape* a = fullAnnotation(*page);
  ASSERT_TRUE(page->cmbFontSize->isVisible());
  QLineEdit* box = page->cmbFontSize->lineEdit();
  QTest::mouseClick(box, Qt::LeftButton);
  QWidget* keys = keysGoTo(*page);
  ASSERT_TRUE(keys == box || keys == page->cmbFontSize) << "the box has the keyboard";
  const TAnnotationSettings before = settingsOf(a);
  const size_t steps = page->stkUndo.size();
  const QString size = page->cmbFontSize->Text();

  QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(box->selectedText(), size) << "the box's text selected";
  EXPECT_EQ(page->pSelection, nullptr) << "no frame over the picture";
  EXPECT_TRUE(page->pnlSelectionIcons->isHidden());
  EXPECT_EQ(page->pSelectedShape, a);
  QTest::keyClicks(keys, QStringLiteral("24"));
  EXPECT_EQ(page->cmbFontSize->Text(), QStringLiteral("24"));
  QTest::keyClick(keys, Qt::Key_Home);
  QTest::keyClick(keys, Qt::Key_Delete);
  EXPECT_EQ(page->cmbFontSize->Text(), QStringLiteral("4"));
  QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(page->cmbFontSize->Text(), QStringLiteral("24")) << "the typing taken back";

  ASSERT_EQ(page->vShapes.size(), 1u) << "the annotation's step stays";
  EXPECT_EQ(page->stkUndo.size(), steps);
  const TAnnotationSettings now = settingsOf(a);
  EXPECT_EQ(now.shape.bVisible, before.shape.bVisible);
  EXPECT_EQ(now.text.bVisible, before.text.bVisible);
  EXPECT_EQ(now.line.bVisible, before.line.bVisible);
  EXPECT_EQ(now.number.bVisible, before.number.bVisible);
  EXPECT_EQ(now.text.nFontSize, before.text.nFontSize) << "nothing applied before Enter";
  // Enter applies the size typed.
  QTest::keyClick(keys, Qt::Key_Return);
  EXPECT_EQ(settingsOf(a).text.nFontSize, 24);
  EXPECT_EQ(page->stkUndo.size(), steps + 1);
}

// Enter in the font size box applies the size the box shows: after a
// Backspace, text chosen whole with Ctrl+A is not swapped for the box's last
// completion; a completion shown is what the box shows, and Enter takes it.
TEST_F(PanelInput, EnterInTheFontSizeBoxAppliesTheSizeTheBoxShows) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys; // after Ctrl+A
    const char* shown;                                       // before Enter
  };
  const auto ctrlA = std::make_pair(int(Qt::Key_A), Qt::KeyboardModifiers(Qt::ControlModifier));
  const auto key = [](int k) { return std::make_pair(k, Qt::KeyboardModifiers()); };
  const Case cases[] = {
      {"11, Backspace, all chosen", {key(Qt::Key_1), key(Qt::Key_1), key(Qt::Key_Backspace), ctrlA}, "1"},
      {"13, Backspace, all chosen", {key(Qt::Key_1), key(Qt::Key_3), key(Qt::Key_Backspace), ctrlA}, "1"},
      {"2 completed to 20, its 2 deleted, 5 typed before the 0, all chosen",
       {key(Qt::Key_2), key(Qt::Key_Home), key(Qt::Key_Delete), key(Qt::Key_5), ctrlA},
       "50"},
      {"6 typed, no completion", {key(Qt::Key_6)}, "6"},
      {"3 typed, completed to 36", {key(Qt::Key_3)}, "36"},
  };
  TEditForm* page = noisePage();
  ASSERT_TRUE(exposed);
  ASSERT_TRUE(activeWindow());
  TQKShape* a = fullAnnotation(*page);
  ASSERT_TRUE(page->cmbFontSize->isVisible());
  QLineEdit* box = page->cmbFontSize->lineEdit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTest::mouseClick(box, Qt::LeftButton);
    QWidget* keys = keysGoTo(*page);
    ASSERT_TRUE(keys == box || keys == page->cmbFontSize) << "the box has the keyboard";
    QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
    for (const auto& [k, mods] : c.keys)
      QTest::keyClick(keys, Qt::Key(k), mods);
    ASSERT_EQ(page->cmbFontSize->Text(), QString::fromLatin1(c.shown));
    QTest::keyClick(keys, Qt::Key_Return);
    EXPECT_EQ(settingsOf(a).text.nFontSize, QString::fromLatin1(c.shown).toInt());
    EXPECT_EQ(page->cmbFontSize->Text(), QString::fromLatin1(c.shown));
  }
}

// Enter in the font size box is the box's also while a drawing is open: it
// applies the size to the selected annotation and leaves the drawing open,
// not taken by the window's default button, the drawing's Apply.
TEST_F(PanelInput, EnterInTheFontSizeBoxLeavesAnOpenDrawingOpen) {
  TEditForm* page = noisePage();
  ASSERT_TRUE(exposed);
  ASSERT_TRUE(activeWindow());
  TQKShape* a = fullAnnotation(*page);
  ASSERT_EQ(page->pSelectedShape, a);
  QTest::keyClick(keysGoTo(*page), Qt::Key_C, Qt::ControlModifier);
  QTest::mouseClick(editor.btnTextPen, Qt::LeftButton);
  ASSERT_TRUE(page->pnlPens->isVisible());
  drag(*page, TPoint(30, 30), TPoint(90, 60));
  ASSERT_EQ(page->drwCurrent.vInks.size(), 1u);
  // The copy pasted is the selected annotation, its panel up.
  QTest::keyClick(keysGoTo(*page), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(page->vShapes.size(), 2u);
  TQKShape* pasted = page->pSelectedShape;
  ASSERT_NE(pasted, nullptr);
  ASSERT_TRUE(page->cmbFontSize->isVisible());
  QLineEdit* box = page->cmbFontSize->lineEdit();
  QTest::mouseClick(box, Qt::LeftButton);
  QWidget* keys = keysGoTo(*page);
  ASSERT_TRUE(keys == box || keys == page->cmbFontSize) << "the box has the keyboard";
  const size_t steps = page->stkUndo.size();
  QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(keys, QStringLiteral("24"));
  QTest::keyClick(keys, Qt::Key_Return);
  EXPECT_EQ(settingsOf(pasted).text.nFontSize, 24);
  EXPECT_EQ(page->stkUndo.size(), steps + 1) << "the size's step only";
  EXPECT_EQ(page->vShapes.size(), 2u) << "no drawing applied";
  EXPECT_TRUE(page->pnlPens->isVisible());
  EXPECT_EQ(page->drwCurrent.vInks.size(), 1u);
  QTest::mouseClick(page->btnApply, Qt::LeftButton);
  EXPECT_EQ(page->vShapes.size(), 3u) << "Apply still applies it";
}


// A key typed into the style picker chooses a style only where it moves the
// list's cursor to: the Ctrl of Ctrl+PageDown, which goes down first, on a
// list with nothing chosen yet chooses nothing, and the one key applies one
// style, one step.
TEST_F(PanelInput, CtrlPageDownInTheStylePickerAppliesTheLastStyleAsOneStep) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  TQKShape* a = fullAnnotation(*page);
  ASSERT_EQ(page->pSelectedShape, a);
  for (const char* name : {"Alpha", "Beta", "Gamma"}) {
    TShapeStyle style{QString()};
    style.assignFrom(settingsOf(a));
    style.save(QLatin1String(name));
  }
  page->pStylePicker->fillStyleList();
  TListBox* list = page->pStylePicker->lstStyles;
  QTest::mouseClick(page->lblStyle, Qt::LeftButton);
  ASSERT_TRUE(page->pStylePicker->isVisible());
  // The list's focus marks its first item without choosing it, as the
  // window system's activation of the picker leaves it.
  list->setFocus(Qt::ActiveWindowFocusReason);
  list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  ASSERT_EQ(list->ItemIndex(), -1) << "no style of the list is the annotation's";
  const size_t steps = page->stkUndo.size();
  QTest::keyClick(list, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(settingsOf(a).strName, QStringLiteral("Gamma"));
  EXPECT_EQ(page->stkUndo.size(), steps + 1) << "one style applied";
  EXPECT_FALSE(page->pStylePicker->isVisible());
}


// A size typed into the font size box and not entered stays the box's when
// the keyboard leaves it: the click that takes the keyboard away, here the
// canvas's colour picked for the line's outline, is the one step the click
// makes, and an undo takes back that alone.
TEST_F(PanelInput, ASizeTypedAndLeftUnenteredIsNotAppliedByTheClickThatLeavesIt) {
  TEditForm* page = noisePage();
  ASSERT_TRUE(exposed);
  ASSERT_TRUE(activeWindow());
  TQKShape* a = fullAnnotation(*page);
  ASSERT_EQ(page->pSelectedShape, a);
  const TAnnotationSettings before = settingsOf(a);
  ASSERT_NE(before.text.nFontSize, 18);
  QLineEdit* box = page->cmbFontSize->lineEdit();
  QTest::mouseClick(box, Qt::LeftButton);
  QWidget* keys = keysGoTo(*page);
  ASSERT_TRUE(keys == box || keys == page->cmbFontSize) << "the box has the keyboard";
  QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(keys, QStringLiteral("18"));
  QTest::mouseClick(page->imgLineFrameColor, Qt::LeftButton, {}, QPoint(3, 3));
  ASSERT_TRUE(palette.isPickPending()) << "the palette waits for a pick";
  const size_t steps = page->stkUndo.size();
  QTest::mouseClick(page->pbScreen, Qt::RightButton, {}, QPoint(20, 20));
  EXPECT_FALSE(palette.isPickPending());
  EXPECT_EQ(page->stkUndo.size(), steps + 1) << "the pick's step only";
  EXPECT_EQ(settingsOf(a).text.nFontSize, before.text.nFontSize);
  QTest::keyClick(keysGoTo(*page), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(page->stkUndo.size(), steps);
  EXPECT_EQ(settingsOf(a).line.frameColor, before.line.frameColor);
}

} // namespace ol::test

namespace ol::test {
namespace {

// What the text buttons and the size box set of an annotation's text.
struct TextStyle {
  bool bBold, bItalic, bUnderlined, bFilled;
  int nAlignment, nFontSize;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
  friend void PrintTo(const TextStyle& s, std::ostream* out) {
    *out << (s.bBold ? "bold " : "") << (s.bItalic ? "italic " : "") << (s.bUnderlined ? "underlined " : "")
         << (s.bFilled ? "filled " : "") << "alignment " << s.nAlignment << ", size " << s.nFontSize;
  }
};
TextStyle textStyleOf(TQKShape* a) {
  const TAnnotationSettings s = settingsOf(a);
  return {s.text.bBold, s.text.bItalic, s.text.bUnderlined, s.text.bFilled, s.text.nAlignment, s.text.nFontSize};
}

} // namespace

// The user centres one annotation's text and sets its size to 24, then
// chooses another annotation whose text part is hidden: the panel folds its
// text part away and is not filled from it, so its buttons still stand as
// the first annotation's. A click on one of them changes that one part of
// the annotation chosen, and its alignment and size stay its own.
TEST_F(PanelInput, ATextButtonOnAHiddenTextSetsItsOwnPartAndNotWhatThePanelKept) {
  struct Case {
    const char* name;
    TToolButton* TEditForm::*button;
    void (*change)(TextStyle&);
  };
  const Case cases[] = {
      {"bold", &TEditForm::tbtnIsBold, [](TextStyle& s) { s.bBold = !s.bBold; }},
      {"italic", &TEditForm::tbtnIsItalic, [](TextStyle& s) { s.bItalic = !s.bItalic; }},
      {"underlined", &TEditForm::tbtnIsUnderlined, [](TextStyle& s) { s.bUnderlined = !s.bUnderlined; }},
      {"filled", &TEditForm::tbtnTextFill, [](TextStyle& s) { s.bFilled = !s.bFilled; }},
      {"left", &TEditForm::tbtnTextAlignLeft, [](TextStyle& s) { s.nAlignment = 0; }},
      {"right", &TEditForm::tbtnTextAlignRight, [](TextStyle& s) { s.nAlignment = 1; }},
      {"centred", &TEditForm::tbtnTextAlignCenter, [](TextStyle& s) { s.nAlignment = 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEditForm* page = dockedPage(QString::fromLatin1(c.name));
    ASSERT_TRUE(exposed);
    TQKShape* shown = fullAnnotation(*page);
    ASSERT_EQ(page->pSelectedShape, shown);
    QTest::mouseClick(page->tbtnTextAlignCenter, Qt::LeftButton);
    QLineEdit* box = page->cmbFontSize->lineEdit();
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(keysGoTo(*page), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(keysGoTo(*page), QStringLiteral("24"));
    QTest::keyClick(keysGoTo(*page), Qt::Key_Return);
    ASSERT_EQ(textStyleOf(shown).nAlignment, 2);
    ASSERT_EQ(textStyleOf(shown).nFontSize, 24);

    // Left aligned at its own size, its text hidden.
    TAnnotationSettings s;
    page->setDefaultAnnotationSettings(s);
    s.shape.bVisible = true;
    s.shape.rect = TRect(20, 200, 80, 260);
    s.text.bVisible = s.line.bVisible = s.number.bVisible = false;
    s.text.nAlignment = 0;
    TQKShape* hidden = page->addShape(&s);
    page->addUndoStep(uoShapeAdded, hidden);
    click(*page, TPoint(50, 230));
    ASSERT_EQ(page->pSelectedShape, hidden);
    ASSERT_FALSE(page->chkShowText->Checked()) << "the panel shows the text part hidden";
    ASSERT_TRUE(page->tbtnTextAlignCenter->Down()) << "the panel's buttons kept the first annotation's";
    TextStyle expected = textStyleOf(hidden);
    ASSERT_NE(expected.nFontSize, 24);
    c.change(expected);
    const size_t steps = page->stkUndo.size();

    QTest::mouseClick(page->*c.button, Qt::LeftButton);
    EXPECT_EQ(textStyleOf(hidden), expected);
    EXPECT_EQ(page->stkUndo.size(), steps + 1);
    EXPECT_EQ(textStyleOf(shown).nAlignment, 2) << "the first annotation untouched";
    if (HasFailure()) saveShot(&editor, QStringLiteral("text-button-on-a-hidden-text"));
  }
}

// A size typed into the box and not entered is not applied, also by a
// click on a text button: the button sets its own part alone.
TEST_F(PanelInput, ATextButtonLeavesASizeTypedAndNotEnteredUnapplied) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  TQKShape* a = fullAnnotation(*page);
  ASSERT_EQ(page->pSelectedShape, a);
  TextStyle expected = textStyleOf(a);
  ASSERT_NE(expected.nFontSize, 30);
  QLineEdit* box = page->cmbFontSize->lineEdit();
  QTest::mouseClick(box, Qt::LeftButton);
  QTest::keyClick(keysGoTo(*page), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(keysGoTo(*page), QStringLiteral("30"));
  ASSERT_EQ(page->cmbFontSize->Text(), QStringLiteral("30"));

  QTest::mouseClick(page->tbtnIsItalic, Qt::LeftButton);
  expected.bItalic = !expected.bItalic;
  EXPECT_EQ(textStyleOf(a), expected);
  EXPECT_EQ(page->cmbFontSize->Text(), QString::number(expected.nFontSize)) << "the box shows the size the text has";
  saveShot(page->pnlMain, QStringLiteral("text-button-after-a-typed-size"));
}

} // namespace ol::test
