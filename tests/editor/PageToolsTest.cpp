// Annotations from the drawing tools: the defaults every new annotation
// starts from, the parts each tool shows under the display options, the
// style a tool applies, and annotations drawn out by real drags.
#include "tests/editor/InteractionFixture.h"

namespace ol::test {
namespace {

using Tool = TToolButton* TMainEditor::*;

struct Parts {
  bool text, shape, line, number;
  friend bool operator==(const Parts&, const Parts&) = default;
};

std::ostream& operator<<(std::ostream& os, const Parts& p) {
  return os << "text " << p.text << ", shape " << p.shape << ", line " << p.line << ", number " << p.number;
}

Parts visibleParts(const TAnnotationSettings& s) {
  return Parts{s.text.bVisible, s.shape.bVisible, s.line.bVisible, s.number.bVisible};
}

class ToolTest : public InteractionTest {
protected:
  void setOptions(bool annotations, bool calloutLines, bool numbers) {
    setOption("chkDisplayAnnotations", annotations);
    setOption("chkDisplayCalloutLines", calloutLines);
    setOption("chkDisplayNumbers", numbers);
  }
};

TEST_F(ToolTest, ANewAnnotationStartsFromTheDefaultsTable) {
  static_cast<TComboBox*>(TRegistryOptions::findControl(QStringLiteral("cmbNumberPlacement"), &options))
      ->setCurrentIndex(1);
  setOptions(true, true, true);
  auto page = shownPage();
  useTool(&TMainEditor::btnTextShape);
  TQKShape* a = page->createAnnotationFromTool(TRect(10, 20, 110, 80), true);
  TAnnotationSettings s;
  a->exportSettings(s);
  EXPECT_TRUE(s.bVisible);
  EXPECT_TRUE(s.bSelected);
  EXPECT_EQ(s.nNumberPosition, 2); // the option's second entry
  EXPECT_EQ(s.text.strFontName, QStringLiteral("Arial"));
  EXPECT_EQ(s.text.nFontSize, 11);
  EXPECT_FALSE(s.text.bBold || s.text.bItalic || s.text.bUnderlined);
  EXPECT_EQ(s.text.color, 0x000000u);
  EXPECT_EQ(s.text.nSnapping, 1); // the placement option's first entry
  EXPECT_TRUE(s.text.bFilled);
  EXPECT_EQ(s.text.nAlignment, 0);
  EXPECT_EQ(s.text.backColor, 0xD1FFFFu);
  EXPECT_EQ(s.text.frameColor, 0x808080u);
  EXPECT_TRUE(s.shape.bFilled);
  EXPECT_EQ(s.shape.color, 0x008000u);
  EXPECT_EQ(s.shape.frameColor, 0x000000u);
  EXPECT_EQ(s.shape.nShapeType, 0);
  EXPECT_EQ(s.shape.nOpacity, 60);
  EXPECT_EQ(s.shape.rect, TRect(10, 20, 110, 80));
  EXPECT_EQ(s.line.leftEnd, 2);
  EXPECT_EQ(s.line.rightEnd, 1);
  EXPECT_EQ(s.line.nPenWidth, 1);
  EXPECT_EQ(s.line.color, 0x0000FFu);
  EXPECT_EQ(s.line.frameColor, 0x00009Bu);
  EXPECT_EQ(page->vShapes.size(), 1u);
  EXPECT_EQ(page->pSelectedShape, a);
  EXPECT_TRUE(page->stkUndo.empty()); // the caller records the step
}

TEST_F(ToolTest, EachToolShowsItsPartsUnderTheDisplayOptions) {
  struct Case {
    const char* name;
    Tool tool;
    bool annotations, calloutLines, numbers;
    Parts shown;
  };
  const Case cases[] = {
      {"pointer, all on", &TMainEditor::btnPointer, true, true, true, {true, true, true, true}},
      {"window, all on", &TMainEditor::btnWndSelector, true, true, true, {true, true, true, true}},
      {"text and shape, all on", &TMainEditor::btnTextShape, true, true, true, {true, true, true, true}},
      {"pen, all on", &TMainEditor::btnTextPen, true, true, true, {true, true, true, true}},
      {"callout line, all on", &TMainEditor::btnTextLine, true, true, true, {true, false, true, true}},
      {"text, all on", &TMainEditor::btnText, true, true, true, {true, false, false, true}},
      {"highlight, all on", &TMainEditor::btnRectHightlight, true, true, true, {false, true, false, false}},
      {"line, all on", &TMainEditor::btnLine, true, true, true, {false, false, true, true}},
      {"pointer, all off", &TMainEditor::btnPointer, false, false, false, {false, true, false, false}},
      {"text, all off", &TMainEditor::btnText, false, false, false, {false, false, false, false}},
      {"text, numbers only", &TMainEditor::btnText, false, false, true, {false, false, false, true}},
      // The callout tool shows its text at the line's end whatever the options.
      {"callout line, all off", &TMainEditor::btnTextLine, false, false, false, {true, false, false, false}},
      {"line, lines without annotations", &TMainEditor::btnLine, false, true, false, {false, false, false, false}},
      {"line, lines with annotations", &TMainEditor::btnLine, true, true, false, {false, false, true, false}},
      {"text and shape, no lines", &TMainEditor::btnTextShape, true, false, false, {true, true, false, false}},
      {"highlight, all off", &TMainEditor::btnRectHightlight, false, false, false, {false, true, false, false}},
  };
  auto page = shownPage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setOptions(c.annotations, c.calloutLines, c.numbers);
    useTool(c.tool);
    TQKShape* a = page->createAnnotationFromTool(TRect(100, 100, 160, 150), false);
    TAnnotationSettings s;
    a->exportSettings(s);
    EXPECT_EQ(visibleParts(s), c.shown);
    // The text is active when the tool showed it, the line otherwise.
    const bool textShownByTool = c.shown.text && c.tool != &TMainEditor::btnTextLine;
    EXPECT_EQ(s.text.bActive, textShownByTool);
    EXPECT_EQ(s.line.bActive, !textShownByTool);
    EXPECT_FALSE(s.number.bActive);
    EXPECT_EQ(s.shape.color, c.tool == &TMainEditor::btnRectHightlight ? 0x00FFFFu : 0x008000u);
    // A line of its own runs from the end of the drawn rectangle back to its
    // start (beside a shape it follows the shape).
    if (c.shown.line && !c.shown.shape) EXPECT_EQ(s.line.rect, TRect(160, 150, 100, 100));
  }
}

TEST_F(ToolTest, TheToolsStyleOrTheLastUsedOneIsApplied) {
  setOptions(true, true, true);
  auto page = shownPage();
  // A named style gives the annotation its name (the style's values come
  // from the style list).
  setStyleOption("scbShapeStyle", QStringLiteral("Blue note"));
  useTool(&TMainEditor::btnTextShape);
  EXPECT_EQ(page->createAnnotationFromTool(TRect(0, 0, 40, 40), false)->getName(), QStringLiteral("Blue note"));

  // "Set style..." takes the last used style, keeping the tool's parts.
  setStyleOption("scbShapeStyle", QStringLiteral("Set style..."));
  editor.bLastStyleValid = true;
  TAnnotationSettings last;
  page->setDefaultAnnotationSettings(last);
  last.shape.color = 0x123456;
  last.text.backColor = 0x654321;
  last.text.bVisible = false;
  last.shape.bVisible = false;
  editor.LastUsedStyle.assignFrom(last);
  TAnnotationSettings s;
  page->createAnnotationFromTool(TRect(0, 0, 40, 40), false)->exportSettings(s);
  EXPECT_EQ(s.shape.color, 0x123456u);
  EXPECT_EQ(s.text.backColor, 0x654321u);
  EXPECT_TRUE(s.shape.bVisible && s.text.bVisible);

  // Without a valid last-used style the defaults stay.
  editor.bLastStyleValid = false;
  page->createAnnotationFromTool(TRect(0, 0, 40, 40), false)->exportSettings(s);
  EXPECT_EQ(s.shape.color, 0x008000u);

  // The plain line and the highlight take no style, and no name.
  for (Tool tool : {&TMainEditor::btnLine, &TMainEditor::btnRectHightlight}) {
    editor.bLastStyleValid = true;
    useTool(tool);
    TQKShape* a = page->createAnnotationFromTool(TRect(0, 0, 40, 40), false);
    a->exportSettings(s);
    EXPECT_TRUE(a->getName().isEmpty());
    EXPECT_NE(s.shape.color, 0x123456u);
  }
}

TEST_F(ToolTest, EachToolDrawsItsAnnotationByADragAndRecordsIt) {
  setOptions(true, true, true);
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  struct Case {
    const char* name;
    Tool tool;
    Parts shown;
  };
  const Case cases[] = {
      {"text and shape", &TMainEditor::btnTextShape, {true, true, true, true}},
      {"callout line", &TMainEditor::btnTextLine, {true, false, true, true}},
      {"highlight", &TMainEditor::btnRectHightlight, {false, true, false, false}},
      {"line", &TMainEditor::btnLine, {false, false, true, true}},
      {"text", &TMainEditor::btnText, {true, false, false, true}},
  };
  int y = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page->selectShape(nullptr);
    useTool(c.tool);
    const size_t before = page->vShapes.size();
    drag(*page, TPoint(30, y), TPoint(130, y + 50));
    ASSERT_EQ(page->vShapes.size(), before + 1);
    TQKShape* a = page->vShapes.back().pShape.get();
    EXPECT_EQ(page->pSelectedShape, a);
    TAnnotationSettings s;
    a->exportSettings(s);
    EXPECT_EQ(visibleParts(s), c.shown);
    if (c.shown.shape) EXPECT_EQ(normalized(s.shape.rect), TRect(30, y, 130, y + 50));
    if (c.shown.line && !c.shown.shape) EXPECT_EQ(s.line.rect.TopLeft(), TPoint(130, y + 50)); // the arrow head
    ASSERT_FALSE(page->stkUndo.empty());
    EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeAdded);
    EXPECT_EQ(page->stkUndo.back().pShapeToUse, a);
    EXPECT_EQ(page->overlay.nKind, TEditForm::okNone) << "the rubber band goes with the drag";
    EXPECT_FALSE(page->pbScreen->Dragging());
    y += 80;
  }
}

TEST_F(ToolTest, AClickWithTheTextToolMakesAFortyPixelTextBoxAndTakesThePointer) {
  setOptions(true, true, true);
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  useTool(&TMainEditor::btnText);
  click(*page, TPoint(200, 150));
  ASSERT_EQ(page->vShapes.size(), 1u);
  TQKShape* a = page->vShapes.back().pShape.get();
  TAnnotationSettings s;
  a->exportSettings(s);
  // Centred on the click, three right and four down.
  EXPECT_EQ(s.shape.rect, TRect(183, 134, 223, 174));
  EXPECT_TRUE(s.text.bVisible);
  EXPECT_EQ(page->pSelectedShape, a);
  EXPECT_TRUE(editor.btnPointer->Down());
  ASSERT_EQ(page->stkUndo.size(), 1u);
  EXPECT_EQ(page->stkUndo.back().nOperation, uoShapeAdded);
}

TEST_F(ToolTest, WithShiftARectangleBecomesASquareAndACalloutLineSnaps) {
  setOptions(true, true, true);
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  useTool(&TMainEditor::btnTextShape);
  drag(*page, TPoint(10, 10), TPoint(30, 16), Qt::ShiftModifier);
  ASSERT_EQ(page->vShapes.size(), 1u);
  EXPECT_EQ(normalized(page->vShapes.back().pShape->getShapeObject()->getRect()), TRect(10, 10, 30, 30));

  page->selectShape(nullptr);
  useTool(&TMainEditor::btnTextLine);
  drag(*page, TPoint(300, 300), TPoint(351, 347), Qt::ShiftModifier); // nearly diagonal
  ASSERT_EQ(page->vShapes.size(), 2u);
  const TRect line = page->vShapes.back().pShape->getLineObject()->getRect();
  EXPECT_EQ(std::abs(line.Right - line.Left), std::abs(line.Bottom - line.Top)) << "45 degrees";
  EXPECT_EQ(TPoint(line.Right, line.Bottom), TPoint(300, 300));
}

TEST_F(ToolTest, ACalloutDrawnOutOfATextIsALineWithoutItsOwnText) {
  setOptions(true, true, true);
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  useTool(&TMainEditor::btnText);
  TQKShape* text = page->createAnnotationFromTool(TRect(100, 100, 200, 140), false);
  ASSERT_TRUE(text->getTextObject()->isVisible());
  const TRect box = text->getTextObject()->getRect();
  const TPoint inside(box.Left + 5, box.Top + 5);
  useTool(&TMainEditor::btnTextLine);
  drag(*page, inside, TPoint(400, 300));
  ASSERT_EQ(page->vShapes.size(), 2u);
  TQKShape* callout = page->vShapes.back().pShape.get();
  EXPECT_EQ(page->pSelectedShape, callout);
  EXPECT_FALSE(callout->getTextObject()->isVisible());
  EXPECT_TRUE(callout->getLineObject()->isVisible());
}

TEST_F(ToolTest, ALineWithItsCalloutLineHiddenAddsNothingToThePagesSize) {
  // Callout lines and badges off: the line tool's annotation has no visible part.
  setOptions(true, false, false);
  auto page = visiblePage();
  ASSERT_TRUE(exposed);
  useTool(&TMainEditor::btnLine);
  drag(*page, TPoint(30, 40), TPoint(130, 90));
  ASSERT_EQ(page->vShapes.size(), 1u);
  TQKShape* nothing = page->vShapes.back().pShape.get();
  for (TBasicObject* part : nothing->getObjects())
    ASSERT_FALSE(part->isVisible());
  for (bool shadows : {false, true}) {
    SCOPED_TRACE(shadows ? "with shadows" : "without shadows");
    setOption("chkDisplayShadows", shadows);
    TRect content;
    page->getContentRect(content);
    EXPECT_EQ(content, TRect(0, 0, 640, 480));
    const std::unique_ptr<TBitmap> flat = page->renderToBitmap();
    ASSERT_TRUE(flat) << "the page can be saved";
    EXPECT_EQ(flat->Width(), 640);
    EXPECT_EQ(flat->Height(), 480);
  }
  // A crop after it works on the picture's own size.
  page->pSelection = page->createSelectionFrame(TRect(100, 100, 300, 200), false);
  QTest::mouseClick(page->tbtnCrop, Qt::LeftButton);
  EXPECT_EQ(page->pDisplayBmp->Width(), 201);
  EXPECT_EQ(page->pDisplayBmp->Height(), 101);
  EXPECT_TRUE(ui().messageBoxes().empty());
}

} // namespace
} // namespace ol::test
