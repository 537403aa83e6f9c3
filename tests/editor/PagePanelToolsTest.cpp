// The page's panel tools: colour swatches and the palette, the font and
// style pickers with named styles in a real settings file, deleting the
// selected annotation, inverting the selected region, the capture panel's
// buttons, the opacity slider's undo step and ready-made text annotations.
#include "tests/editor/InteractionFixture.h"

#include "annotation/uFontPicker.h"
#include "annotation/uPalette.h"
#include "annotation/uSaveStyle.h"
#include "annotation/uStylePicker.h"
#include "tests/support/SoundRecorder.h"
#include "tests/support/FakeTimers.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

namespace ol::test {
namespace {

// Each test gets its own palette and options, and missing panel controls are made on demand by
// control(). The tests call the page's handlers directly or send real mouse events, then compare
// whole settings records, so a change to an unrelated field shows up too.
class PanelToolsTest : public InteractionTest {
protected:
  // The two option controls are reached by name, not by pointer, so the names set here have to
  // match the ones used in the look-up.
  PanelToolsTest() {
    auto* pen = new TColorBox(&options);
    pen->SetName(QStringLiteral("clrPenColor"));
    auto* sound = new TCheckBox(&options);
    sound->SetName(QStringLiteral("chkPlayPhotoSound"));
    // The global pointer makes code that opens the palette use this object, which the tests can
    // then click and inspect.
    _PaletteForm = &palette;
  }
  // The body runs before the members are destroyed, so the global pointer is cleared while the
  // palette still exists and is not left dangling for the next test.
  ~PanelToolsTest() override { _PaletteForm = nullptr; }

  // The panel's control, made here when the property panel has none.
  template <typename T> T* control(TEditForm& page, T*& slot, const char* name) {
    // The slot is a reference to the page's own field. Filling it here lets the page's code find
    // the control, and a second call returns the same one.
    if (!slot) {
      slot = new T(page.pnlMain);
      slot->setObjectName(QLatin1String(name));
      // A real size is needed because the tests read corner pixels and click inside; at 24 by 16
      // the far corner is (23, 15).
      slot->resize(24, 16);
    }
    return slot;
  }
  // Taking a pointer to member lets a table of cases name a swatch before any page exists; it is
  // resolved against the page at each call.
  TImage* swatch(TEditForm& page, TImage* TEditForm::*which) {
    TImage*& slot = page.*which;
    return control(page, slot, "swatch");
  }
  // Writes through the settings file, so a picker sees the style once it fills its list, not
  // through any shared object.
  void saveNamedStyle(const QString& name, const TAnnotationSettings& s) {
    TShapeStyle style{QString()};
    style.assignFrom(s);
    style.save(name);
  }
  // Returns a separate record, so one taken before an action can be compared with one taken after
  // it.
  TAnnotationSettings settingsOf(TQKShape* a) {
    TAnnotationSettings s;
    a->exportSettings(s);
    return s;
  }

  // Declared ahead of the palette, so it is constructed first and destroyed last. Tests move time
  // on with advance() instead of waiting.
  FakeTimers timers;
  TPaletteForm palette;
};

TEST_F(PanelToolsTest, ASwatchIsFramedGreyWhenLightAndWhiteWhenDarkAndReadsItsColourInside) {
  auto page = shownPage();
  TImage* img = swatch(*page, &TEditForm::imgShapeForeground);
  struct Case {
    TColor colour;
    QRgb frame;
  };
  // The last two cases close in on the limit between dark and light: grey 150, 150, 150 still
  // counts as dark, while raising the low byte, red, from 150 to 154 already makes the swatch
  // light.
  for (const Case& c : {Case{0xFFFFFF, qRgb(0x80, 0x80, 0x80)}, Case{0x808080, qRgb(0xFF, 0xFF, 0xFF)},
                        Case{0x96969A, qRgb(0x80, 0x80, 0x80)}, Case{0x969696, qRgb(0xFF, 0xFF, 0xFF)}}) {
    page->paintSwatch(img, c.colour);
    // Forcing the alpha byte to FF makes the pixel comparable with qRgb(), which yields opaque
    // colours, whatever alpha the image format reports.
    EXPECT_EQ(img->Image().pixel(0, 0) | 0xFF000000, c.frame) << std::hex << c.colour;
    EXPECT_EQ(img->Image().pixel(img->width() - 1, img->height() - 1) | 0xFF000000, c.frame);
    // Reading the colour back must give the fill and not the frame, so the frame colour must not
    // leak into what a later pick or save uses.
    EXPECT_EQ(page->getSwatchColor(img), c.colour);
  }
}

TEST_F(PanelToolsTest, APickOnEachSwatchChangesItsTargetAloneAndOneUndoRestoresIt) {
  auto page = shownPage();
  struct Case {
    const char* name;
    TImage* TEditForm::*swatch;
    // The function returns a reference, so the same entry can write the expected value into a copy
    // of the settings.
    std::function<TColor&(TAnnotationSettings&)> field;
  };
  const Case cases[] = {
      {"shape", &TEditForm::imgShapeForeground, [](TAnnotationSettings& s) -> TColor& { return s.shape.color; }},
      {"shape frame", &TEditForm::imgShapeFrame,
       [](TAnnotationSettings& s) -> TColor& { return s.shape.frameColor; }},
      {"text", &TEditForm::imgFontColor, [](TAnnotationSettings& s) -> TColor& { return s.text.color; }},
      {"text background", &TEditForm::imgFontBackgroundColor,
       [](TAnnotationSettings& s) -> TColor& { return s.text.backColor; }},
      {"text frame", &TEditForm::imgFontFrameColor,
       [](TAnnotationSettings& s) -> TColor& { return s.text.frameColor; }},
      {"line", &TEditForm::imgLineColor, [](TAnnotationSettings& s) -> TColor& { return s.line.color; }},
      {"line frame", &TEditForm::imgLineFrameColor,
       [](TAnnotationSettings& s) -> TColor& { return s.line.frameColor; }},
  };
  TQKShape* a = addBox(*page, TRect(50, 50, 150, 120), true);
  page->selectShape(a);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImage* img = swatch(*page, c.swatch);
    const TAnnotationSettings before = settingsOf(a);
    // The depth is taken anew in each round, so the check counts the steps of this pick alone.
    const size_t steps = page->stkUndo.size();
    page->onSwatchColorPicked(img, 0x123456);
    // The expectation is the earlier record with one field replaced. Comparing complete records
    // proves both that the target changed and that nothing else did.
    TAnnotationSettings expected = before;
    c.field(expected) = 0x123456;
    EXPECT_EQ(settingsOf(a), expected);
    EXPECT_EQ(page->getSwatchColor(img), 0x123456);
    // Stops here on a mismatch, because back() on an empty stack would be undefined.
    ASSERT_EQ(page->stkUndo.size(), steps + 1);
    EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeSettings);
    // The undo also brings the annotation back to its starting state, so the next swatch is tested
    // from the same settings.
    page->undoRedo(true);
    EXPECT_EQ(settingsOf(a), before);
  }
}

TEST_F(PanelToolsTest, TheInkSwatchSetsThePenOptionOnlyAndRecordsNothing) {
  auto page = shownPage();
  TQKShape* a = selectedBox(*page, TRect(10, 10, 60, 60));
  const TAnnotationSettings before = settingsOf(a);
  page->onSwatchColorPicked(swatch(*page, &TEditForm::imgInkColor), 0x00AAFF);
  // The cast relies on the fixture's constructor, which registered a TColorBox under this very
  // name.
  auto* pen = static_cast<TColorBox*>(TRegistryOptions::findControl(QStringLiteral("clrPenColor"), &options));
  EXPECT_EQ(pen->Selected(), 0x00AAFF);
  EXPECT_EQ(settingsOf(a), before);
  EXPECT_TRUE(page->stkUndo.empty());
}

TEST_F(PanelToolsTest, AMouseDownOnASwatchOpensThePaletteBelowItAndThePickReachesTheAnnotation) {
  auto page = visiblePage();
  // Mouse events and global positions need a window that is really on the screen, so the test ends
  // here without one.
  ASSERT_TRUE(exposed);
  TImage* img = swatch(*page, &TEditForm::imgShapeFrame);
  page->pnlMain->show();
  img->show();
  page->paintSwatch(img, 0x000000);
  if (!img->OnMouseDown) // the property panel's own wiring, where it has none yet
    img->OnMouseDown = [&](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
      page->imgShapeForegroundMouseDown(s, b, sh, x, y);
    };
  TQKShape* a = selectedBox(*page, TRect(10, 10, 60, 60));
  // Where the swatch is when it is clicked: the panel may move on once the
  // palette is up.
  const QPoint below = img->mapToGlobal(QPoint(0, img->height()));
  // A press without a release is enough: the palette opens on mouse down.
  QTest::mousePress(img, Qt::LeftButton, {}, QPoint(3, 3));
  ASSERT_TRUE(palette.isVisible());
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The palette sits at the swatch's lower left corner unless that would push it off the screen.
  // On a screen 1000 wide, a palette 200 wide is placed at x 800 at most.
  EXPECT_EQ(palette.pos(), QPoint(std::min(below.x(), screen.width() - palette.Width()),
                                  std::min(below.y(), screen.height() - palette.Height())));
  EXPECT_EQ(palette.currentColor(), 0x000000) << "the palette starts from the swatch's colour";
  QTest::mouseClick(palette.pbPalette, Qt::LeftButton, {}, QPoint(48, 8)); // 003366
  // TColor keeps red in the low byte, so web colour 003366 (red 00, green 33, blue 66) reads
  // 0x663300.
  EXPECT_EQ(settingsOf(a).shape.frameColor, 0x663300);
  EXPECT_EQ(page->getSwatchColor(img), 0x663300);
  // The mouse down that opened the palette records nothing; the pick makes the single step.
  EXPECT_EQ(page->stkUndo.size(), 1u);
}

// The palette waits for a canvas click whichever comes first: the click, or
// its loss of the activation the click caused.
TEST_F(PanelToolsTest, ACanvasClickPicksItsColourInEitherOrderOfClickAndDeactivation) {
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  TQKShape* a = addBox(*page, TRect(100, 100, 200, 200));
  // Pure green fills the box from 100 to 200, and the click goes to its middle at 150, well away
  // from the outline.
  a->getShapeObject()->setColor(0x00FF00);
  const QPoint canvas = at(*page, TPoint(150, 150));
  // One event on the stack serves all rounds, since sendEvent() does not take ownership. The
  // posted press further down has to be allocated, because the queue deletes it.
  QEvent deactivate(QEvent::WindowDeactivate);
  std::vector<TColor> picked;
  // Exactly one pick, with red at most 2 and green at least 253. The small tolerance allows for
  // the colour being read from painted pixels.
  auto green = [&] {
    return picked.size() == 1 && (picked[0] & 0xFF) <= 2 && ((picked[0] >> 8) & 0xFF) >= 253;
  };
  enum Order { ClickFirst, DeactivationFirst, ClickPendingDuringDeactivation };
  for (Order order : {ClickFirst, DeactivationFirst, ClickPendingDuringDeactivation}) {
    SCOPED_TRACE(order);
    picked.clear();
    clock.nNow += 100000; // past the quiet time of the previous pick
    palette.popup(10, 10, 0, [&](int, TColor c) { picked.push_back(c); });
    switch (order) {
    case ClickFirst:
      QTest::mouseClick(page->pbScreen, Qt::LeftButton, {}, canvas);
      QCoreApplication::sendEvent(&palette, &deactivate);
      break;
    case DeactivationFirst:
      QCoreApplication::sendEvent(&palette, &deactivate);
      // Losing the activation must not close the palette yet, as the click that caused it may
      // still be on its way.
      EXPECT_TRUE(palette.isVisible());
      QTest::mouseClick(page->pbScreen, Qt::LeftButton, {}, canvas);
      break;
    case ClickPendingDuringDeactivation:
      // The press stays in the queue until something processes events. The direct deactivation
      // that follows has to let it through, which is why the pick is expected before any further
      // event is sent.
      QCoreApplication::postEvent(page->pbScreen,
                                  new QMouseEvent(QEvent::MouseButtonPress, canvas, page->pbScreen->mapToGlobal(canvas),
                                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
      QCoreApplication::sendEvent(&palette, &deactivate);
      EXPECT_EQ(picked.size(), 1u) << "the pending click ran while the palette was losing the activation";
      // Completes the posted press, so the canvas is not left with a button held down for whatever
      // follows.
      QTest::mouseRelease(page->pbScreen, Qt::LeftButton, {}, canvas);
      break;
    }
    // Lets the forgetting timer run out after a successful pick. It must neither drop that pick
    // nor cause a second one.
    timers.advance(TPaletteForm::kForgetDelayMs);
    EXPECT_TRUE(green());
    EXPECT_FALSE(palette.isVisible());
    EXPECT_FALSE(palette.isPickPending());
  }

  // Deactivated with no click: after a moment a canvas click picks nothing.
  picked.clear();
  // Moves past the quiet time of the last pick. Otherwise that quiet time could swallow the click,
  // and the empty result would say nothing about the forgetting delay.
  clock.nNow += 100000;
  palette.popup(10, 10, 0, [&](int, TColor c) { picked.push_back(c); });
  QCoreApplication::sendEvent(&palette, &deactivate);
  timers.advance(TPaletteForm::kForgetDelayMs);
  QTest::mouseClick(page->pbScreen, Qt::LeftButton, {}, canvas);
  EXPECT_TRUE(picked.empty());
}

TEST_F(PanelToolsTest, StylesApplyOnlyWhenListedAndSaveOverwritesAnExistingOne) {
  TAnnotationSettings blue;
  blue.shape.color = 0xFF0000;
  blue.text.backColor = 0x00FFFF;
  blue.text.strFontName = QStringLiteral("Mono");
  // Saved before the page is made, because the picker's list is checked right afterwards without
  // being refilled.
  saveNamedStyle(QStringLiteral("Blue"), blue);
  auto page = shownPage();
  TLabel* label = control(*page, page->lblStyle, "lblStyle");
  ASSERT_EQ(page->pStylePicker->styles(), QStringList{QStringLiteral("Blue")});

  TQKShape* a = selectedBox(*page, TRect(10, 10, 60, 60));
  // Selecting fills the panel, its style caption included.
  label->SetCaption(QStringLiteral("before"));
  const TAnnotationSettings before = settingsOf(a);
  // A name missing from the list leaves the annotation, the caption and the undo stack alone.
  page->applyStyle(QStringLiteral("Nowhere"));
  EXPECT_EQ(settingsOf(a), before);
  EXPECT_EQ(label->Caption(), QStringLiteral("before"));
  EXPECT_TRUE(page->stkUndo.empty());

  page->applyStyle(QStringLiteral("Blue"));
  TAnnotationSettings s = settingsOf(a);
  EXPECT_EQ(s.shape.color, 0xFF0000);
  EXPECT_EQ(s.text.backColor, 0x00FFFF);
  EXPECT_EQ(s.text.strFontName, QStringLiteral("Mono"));
  // Applying a style also gives the annotation the style's name, which the save dialog later
  // offers as its text.
  EXPECT_EQ(a->getName(), QStringLiteral("Blue"));
  EXPECT_EQ(label->Caption(), QStringLiteral("Blue"));
  ASSERT_EQ(page->stkUndo.size(), 1u);
  // Colours, font and the rest go back in one undo, since applying the style recorded a single
  // step.
  page->undoRedo(true);
  EXPECT_EQ(settingsOf(a), before);

  // The same for a new annotation's record.
  TAnnotationSettings record;
  page->applyNamedStyle(QStringLiteral("Blue"), record);
  EXPECT_EQ(record.shape.color, 0xFF0000);
  // Both records start out equal, so the second serves as the reference for a record that was not
  // touched.
  TAnnotationSettings untouched, copy;
  page->applyNamedStyle(QStringLiteral("Nowhere"), untouched);
  EXPECT_EQ(untouched, copy);

  // Without a selection: the message, and nothing else.
  page->selectShape(nullptr);
  // The answer is queued before the call, because the message box is asked for while the call is
  // still running.
  ui().answerMessageBox(IDOK, QStringLiteral("No shape selected"));
  page->applyStyle(QStringLiteral("Blue"));
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_EQ(ui().messageBoxes()[0].caption, QStringLiteral("Error"));
  ui().answerMessageBox(IDOK, QStringLiteral("No shape selected"));
  page->saveStyle();

  // Saving: a cancelled dialog changes nothing; OK overwrites "Blue".
  page->selectShape(a);
  // The annotation now differs from the stored style, 0x0000AA against 0xFF0000, so an overwrite
  // can be told from a save that did nothing.
  a->getShapeObject()->setColor(0x0000AA);
  a->setName(QStringLiteral("Blue"));
  QStringList offered;
  // The handler stands in for the user while the form is up, and what it returns becomes the
  // form's modal result.
  ui().onModal(QStringLiteral("TSaveStyleForm"), [&](QWidget* form) {
    offered = static_cast<TSaveStyleForm*>(form)->cmbStyles->Items();
    EXPECT_EQ(static_cast<TSaveStyleForm*>(form)->cmbStyles->Text(), QStringLiteral("Blue"));
    return int(mrCancel);
  });
  // Comparing the file's full text catches any write at all, not just a changed "Blue".
  const QString fileBefore = [] {
    QFile f(getSettingsFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }();
  page->saveStyle();
  EXPECT_EQ(offered, QStringList{QStringLiteral("Blue")});
  {
    QFile f(getSettingsFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), fileBefore);
  }
  // Leaves the proposed text as it is, so OK saves under the name already taken.
  ui().onModal(QStringLiteral("TSaveStyleForm"), [](QWidget*) { return int(mrOk); });
  page->saveStyle();
  // Loading into a fresh object shows what reached the settings file rather than what the page
  // still holds in memory.
  TShapeStyle reread{QString()};
  ASSERT_TRUE(reread.load(QStringLiteral("Blue")));
  EXPECT_EQ(reread.settings.shape.color, 0x0000AA);
  EXPECT_EQ(label->Caption(), QStringLiteral("Blue"));

  // A new name is listed at once.
  ui().onModal(QStringLiteral("TSaveStyleForm"), [](QWidget* form) {
    static_cast<TSaveStyleForm*>(form)->cmbStyles->SetText(QStringLiteral("alpha"));
    return int(mrOk);
  });
  page->saveStyle();
  // Capital B (66) comes before small a (97) by character code, so the expected order is neither
  // that of the codes nor that of saving.
  EXPECT_EQ(page->pStylePicker->styles(), (QStringList{"alpha", "Blue"}));
  EXPECT_EQ(a->getName(), QStringLiteral("alpha"));
}

TEST_F(PanelToolsTest, APickerOpensAtItsLabelKeptOnTheScreenWithTheLabelsEntrySelected) {
  saveNamedStyle(QStringLiteral("One"), TAnnotationSettings());
  saveNamedStyle(QStringLiteral("Two"), TAnnotationSettings());
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  page->pStylePicker->fillStyleList();
  TLabel* style = control(*page, page->lblStyle, "lblStyle");
  page->pnlMain->show();
  style->show();
  style->SetCaption(QStringLiteral("Two"));
  // Its outer size as the page reads it, before showing it frames it.
  const int pickerWidth = page->pStylePicker->Width(), pickerHeight = page->pStylePicker->Height();
  // One handler serves both kinds of label; the label passed as sender decides which picker opens.
  page->lblFontNameClick(style);
  ASSERT_TRUE(page->pStylePicker->isVisible());
  // Indices start at 0, so "Two" is entry 1 after "One".
  EXPECT_EQ(page->pStylePicker->lstStyles->ItemIndex(), 1);
  const QPoint P = style->mapToGlobal(QPoint(0, 0));
  const TSize screen = ws.screenSize();
  EXPECT_EQ(page->pStylePicker->pos(),
            QPoint(std::min(P.x(), screen.cx - pickerWidth), std::min(P.y(), screen.cy - pickerHeight)));
  EXPECT_LT(P.y(), screen.cy) << "the label lies on the screen";
  // Makes sure the clamp is really exercised. If the picker fitted below the label, the position
  // check would pass without it.
  EXPECT_GT(P.y() + pickerHeight, screen.cy) << "so the picker is moved up";
  page->pStylePicker->hide();

  // No entry matches: nothing selected. A font label opens the font picker.
  TLabel* font = control(*page, page->lblFontName, "lblFontName");
  font->SetCaption(QStringLiteral("Nothing like it"));
  page->lblFontNameClick(font);
  EXPECT_TRUE(page->pFontPicker->isVisible());
  EXPECT_EQ(page->pFontPicker->lstFonts->ItemIndex(), -1);
  page->pFontPicker->hide();
  // Anything but a label is ignored.
  page->lblFontNameClick(page->pbScreen);
  // The picker was hidden just before, so a visible one here would mean the handler had opened it
  // for the wrong sender.
  EXPECT_FALSE(page->pFontPicker->isVisible());
}

TEST_F(PanelToolsTest, DeleteRemovesTheSelectedAnnotationAsOneStepAndSelectsTheLastOne) {
  auto page = shownPage();
  TQKShape* first = addBox(*page, TRect(0, 0, 20, 20));
  TQKShape* second = selectedBox(*page, TRect(30, 30, 60, 60));
  page->tbtnDeleteAnnotationClick(nullptr);
  ASSERT_EQ(page->vShapes.size(), 1u);
  EXPECT_EQ(page->vShapes.front().pShape.get(), first);
  EXPECT_EQ(page->pSelectedShape, first);
  ASSERT_EQ(page->stkUndo.size(), 1u);
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeRemoved);
  page->undoRedo(true);
  EXPECT_EQ(page->vShapes.size(), 2u);
  (void)second;
  page->selectShape(nullptr);
  // With nothing selected the button has no target, and both annotations must stay.
  page->tbtnDeleteAnnotationClick(nullptr);
  EXPECT_EQ(page->vShapes.size(), 2u);
}

TEST_F(PanelToolsTest, InvertingGivesThePictureLessTheSelectionAndDropsTheFrame) {
  auto page = shownPage(200, 100);
  useTool(&TMainEditor::btnPointer);
  page->pSelection = page->createSelectionFrame(TRect(10, 10, 50, 50), false);
  page->tbtnInvertSelectionClick(nullptr);
  EXPECT_FALSE(page->pSelection);
  ASSERT_TRUE(page->hSelectedRgn);
  EXPECT_FALSE(PtInRegion(page->hSelectedRgn, 20, 20));
  // The probes cover both sides of each edge: (20, 20) lies in the selection and (60, 20) beyond
  // it. In a picture of 200 by 100, (199, 99) is the last pixel and x 200 is already outside.
  EXPECT_TRUE(PtInRegion(page->hSelectedRgn, 60, 20));
  EXPECT_TRUE(PtInRegion(page->hSelectedRgn, 199, 99));
  EXPECT_FALSE(PtInRegion(page->hSelectedRgn, 200, 50));
  // Again: the region itself is inverted, back to the square.
  page->tbtnInvertSelectionClick(nullptr);
  EXPECT_TRUE(PtInRegion(page->hSelectedRgn, 20, 20));
  EXPECT_FALSE(PtInRegion(page->hSelectedRgn, 60, 20));
  // Nothing selected: nothing happens.
  page->hSelectedRgn = nullptr;
  page->tbtnInvertSelectionClick(nullptr);
  EXPECT_FALSE(page->hSelectedRgn);
}

TEST_F(PanelToolsTest, CaptureCropsEndsWithOkAndPlaysTheShutterOnlyWhenTheOptionIsOn) {
  SoundRecorder sounds;
  for (bool soundOn : {false, true}) {
    SCOPED_TRACE(soundOn);
    setOption("chkPlayPhotoSound", soundOn);
    // A new page per round keeps the modal result and the selection of the first round out of the
    // second.
    auto page = shownPage();
    int crops = 0;
    if (!page->tbtnCrop) page->tbtnCrop = new TToolButton(new TToolBar(page.get()));
    // Replaces the crop with a counter, so the test sees that Capture goes through the crop
    // button's handler without depending on the crop itself.
    page->tbtnCrop->OnClick = [&](TObject*) { ++crops; };
    sounds.played.clear();
    page->pSelection = page->createSelectionFrame(TRect(10, 10, 50, 50), false);
    page->tbtnCapture->Click();
    EXPECT_EQ(page->ModalResult(), mrOk);
    EXPECT_EQ(crops, 1);
    // Must stop on a mismatch, since the first entry is read next when the sound is on.
    ASSERT_EQ(sounds.played.size(), soundOn ? 1 : 0);
    if (soundOn) {
      EXPECT_TRUE(sounds.played[0].endsWith(QStringLiteral("PHOTO_SOUND.wav")));
    }
    // Clears the result left by Capture, so the value read afterwards can come only from Cancel.
    page->SetModalResult(mrNone);
    page->tbtnCancel->Click();
    EXPECT_EQ(page->ModalResult(), mrCancel);
    EXPECT_EQ(crops, 1);
    EXPECT_EQ(sounds.played.size(), soundOn ? 1 : 0);
  }
}

TEST_F(PanelToolsTest, TheCapturePanelsButtonsAndAHoveredFrameLeftForThePanel) {
  auto page = shownPage();
  // The two trailing spaces belong to the caption.
  EXPECT_EQ(page->tbtnCapture->Caption(), QStringLiteral("Capture  "));
  EXPECT_EQ(page->tbtnCapture->Hint(), QStringLiteral("Capture Selection"));
  EXPECT_EQ(page->tbtnCancel->Caption(), QStringLiteral("Cancel"));
  EXPECT_EQ(page->tbtnCancel->Hint(), QStringLiteral("Cancel Capturing"));
  page->hHoverAreaRgn = CreateRectRgn(0, 0, 10, 10);
  // Both fields refer to the same region. Leaving for the panel may clear the hover reference but
  // must not release the region behind it.
  page->hHoverRgn = page->hHoverAreaRgn;
  page->cropPanelMouseMove(nullptr, 0, 0, 0);
  EXPECT_EQ(page->hHoverRgn, nullptr);
  EXPECT_TRUE(page->hHoverAreaRgn) << "the area belongs to the window tree";
}

TEST_F(PanelToolsTest, PressingTheOpacitySliderRecordsOneStepForTheWholeSlide) {
  auto page = shownPage();
  TQKShape* a = selectedBox(*page, TRect(10, 10, 60, 60));
  const int before = settingsOf(a).shape.nOpacity;
  // The press stores the settings as they are before the slide, so the opacity changes that follow
  // need no steps of their own.
  page->spnShapeOpacityMouseDown();
  a->getShapeObject()->setOpacity(10);
  a->getShapeObject()->setOpacity(20);
  ASSERT_EQ(page->stkUndo.size(), 1u);
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeSettings);
  page->undoRedo(true);
  // Undo returns to the value before the press, not to the intermediate 10.
  EXPECT_EQ(settingsOf(a).shape.nOpacity, before);
  page->selectShape(nullptr);
  // Tells the fixture that the coming assertion is intended, as pressing the slider without a
  // selection breaks the handler's precondition.
  bAssertionsExpected = true;
  EXPECT_ANY_THROW(page->spnShapeOpacityMouseDown());
  EXPECT_EQ(asserts.expression(), QStringLiteral("pSelectedShape != NULL"));
}

TEST_F(PanelToolsTest, TextAnnotationsForAPagesAddressAndTitleAreLaidUnderTheirTextUnselectedAndUnrecorded) {
  auto page = shownPage();
  // Something is selected beforehand, so the null selection below shows that adding a text
  // annotation drops it.
  TQKShape* other = selectedBox(*page, TRect(300, 300, 340, 340));
  (void)other;
  // The last argument gives the look of a link: blue, which is 0xFF0000 in TColor's byte order,
  // and underlined. The title, added with false, is plain black.
  TQKShape* url = page->addTextAnnotation(QStringLiteral("http://example.test/page"), 20, 30, true);
  TQKShape* title = page->addTextAnnotation(QStringLiteral("A title"), 20, 80, false);
  EXPECT_EQ(page->pSelectedShape, nullptr);
  EXPECT_TRUE(page->stkUndo.empty());
  for (TQKShape* a : {url, title}) {
    const TAnnotationSettings s = settingsOf(a);
    EXPECT_FALSE(s.bSelected);
    EXPECT_TRUE(s.text.bVisible);
    EXPECT_FALSE(s.shape.bVisible || s.line.bVisible || s.number.bVisible);
    EXPECT_FALSE(s.shape.bAutoPlace);
    EXPECT_EQ(s.text.backColor, 0xFFFFFF);
    EXPECT_EQ(s.text.frameColor, 0xCCCCCC);
    EXPECT_EQ(s.text.nSnapping, 0);
    const TRect t = s.text.rect;
    EXPECT_GT(t.Width(), 0) << "the text part sized itself";
    // The hidden shape is a 40 by 40 square centred under the text with a gap of 20. For a text
    // from x 20 to 120 with its bottom at 50, m is 70 and the square is (50, 70, 90, 110).
    const int m = t.Left + t.Width() / 2;
    EXPECT_EQ(s.shape.rect, TRect(m - 20, t.Bottom + 20, m + 20, t.Bottom + 60));
    ASSERT_NE(page->getAnnotationCtrl(a), nullptr);
  }
  EXPECT_EQ(settingsOf(url).text.rect.TopLeft(), TPoint(20, 30));
  EXPECT_EQ(settingsOf(url).text.color, 0xFF0000);
  EXPECT_TRUE(settingsOf(url).text.bUnderlined);
  EXPECT_EQ(settingsOf(title).text.color, 0x000000);
  EXPECT_FALSE(settingsOf(title).text.bUnderlined);
  EXPECT_EQ(settingsOf(title).text.strText, QStringLiteral("A title"));
}

} // namespace
} // namespace ol::test
