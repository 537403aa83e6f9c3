// The picture's history as the user makes it, with the mouse and the keys in
// the editor window: one undo takes back one step wherever the keyboard focus
// is, and after any run of selections, bitmap operations, crops, undos and
// redos the picture is the one the remaining steps make on a fresh page.
#include "annotation/uPalette.h"
#include "tests/editor/MainEditorFixture.h"
#include "tests/support/Shots.h"
#include "platform/vcl/Streams.h"

#include <QRandomGenerator>
#include <tuple>

namespace ol::test {
namespace {

// The operations of the selection tool bar that change the picture, with
// their keys and buttons.
struct Operation {
  const char* name;
  Qt::Key key;
  TToolButton* TEditForm::*button;
  bool picksColour;
};
const Operation kOperations[] = {
    {"crop", Qt::Key_R, &TEditForm::tbtnCrop, false},
    {"blank", Qt::Key_F, &TEditForm::tbtnBlank, true},
    {"blur", Qt::Key_B, &TEditForm::tbtnBlur, false},
    {"black and white", Qt::Key_G, &TEditForm::tbtnBW, false},
    {"invert colours", Qt::Key_N, &TEditForm::tbtnInvertColors, false},
    {"glow", Qt::Key_L, &TEditForm::tbtnGlow, true},
    {"interlace", Qt::Key_T, &TEditForm::tbtnInterlace, false},
};

// One step of the user's: a selection (a frame, a frame with a piece added
// to it, either of them inverted) and an operation on it.
struct Step {
  const Operation* op = nullptr;
  TRect frame;
  bool elliptic = false;
  std::optional<TRect> piece;
  bool invertSelection = false;
  TColor colour = 0; // picked by a click on its cell in the palette
};

// What the picture is: the pixels, where they lie in the capture, and how
// many operations made it.
struct Picture {
  QImage pixels;
  TPoint offset;
  TRect image;
  size_t operations = 0;
  friend bool operator==(const Picture&, const Picture&) = default;
};

Picture pictureOf(TEditForm& page) {
  Picture p;
  p.pixels = displayPixels(page);
  p.offset = page.ptImageOffset;
  page.getImageRect(p.image);
  p.operations = page.vBmpOperations.size();
  return p;
}

std::ostream& operator<<(std::ostream& out, const Picture& p) {
  return out << p.pixels.width() << "x" << p.pixels.height() << " at " << p.offset.x << "," << p.offset.y << ", "
             << p.operations << " operations";
}

class BmpHistory : public MainEditorInput {
protected:
  BmpHistory() { _PaletteForm = &palette; }
  ~BmpHistory() override { _PaletteForm = nullptr; }

  static constexpr int kWidth = 160, kHeight = 120;

  TEditForm* livePage() {
    TEditForm* page = dockedPage(QStringLiteral("live"), noiseBitmap(kWidth, kHeight));
    useTool(&TMainEditor::btnPointer);
    return page;
  }

  void key(TEditForm& page, Qt::Key k, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    QTest::keyClick(keysGoTo(page), k, mods);
  }

  // The step done as the user does it: drags on the canvas, the keys, a
  // click in the palette.
  void doStep(TEditForm& page, Step& s) {
    editor.nSelectionShape = s.elliptic ? 1 : 0;
    drag(page, TPoint(s.frame.Left, s.frame.Top), TPoint(s.frame.Right, s.frame.Bottom));
    if (s.piece) drag(page, TPoint(s.piece->Left, s.piece->Top), TPoint(s.piece->Right, s.piece->Bottom), Qt::ShiftModifier);
    if (s.invertSelection) key(page, Qt::Key_I);
    key(page, s.op->key);
    if (s.op->picksColour) {
      ASSERT_TRUE(palette.isVisible()) << s.op->name;
      const QPoint cell = palette.findCell(s.colour);
      ASSERT_NE(cell, QPoint(-1, -1));
      QTest::mouseClick(palette.pbPalette, Qt::LeftButton, {}, cell);
      ASSERT_FALSE(palette.isPickPending()) << "the click picked the colour";
    }
  }

  // The steps done once more on a page of the same capture that never had
  // an undo: the selection is set as the drags made it, the operations run
  // from their buttons.
  Picture fromScratch(const std::vector<Step>& steps) {
    auto page = std::make_unique<TEditForm>(nullptr, &editor, nullptr, noiseBitmap(kWidth, kHeight));
    page->resize(800, 600);
    page->startEditing(false, false);
    page->FormShow(page.get());
    for (const Step& s : steps) {
      page->pSelection = page->createSelectionFrame(s.frame, s.elliptic);
      if (s.piece) {
        page->hSelectedRgn = page->getSelectionRegion(page->pSelection.get()).release();
        page->discardSelection();
        const TRect& r = *s.piece;
        ol::gdi::RegionHandle piece(s.elliptic ? CreateEllipticRgn(r.Left, r.Top, r.Right, r.Bottom)
                                               : CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom));
        CombineRgn(page->hSelectedRgn, page->hSelectedRgn, piece, RGN_OR);
      }
      if (s.invertSelection) page->tbtnInvertSelection->Click();
      ((*page).*(s.op->button))->Click();
      if (s.op->picksColour) palette.notifyColor(s.colour);
    }
    return pictureOf(*page);
  }

  TRect randomRect(const TRect& image) {
    const int w = image.Width(), h = image.Height();
    const int x = random.bounded(std::max(1, w - 12)), y = random.bounded(std::max(1, h - 12));
    return TRect(x, y, std::min(w - 1, x + 8 + random.bounded(w)), std::min(h - 1, y + 8 + random.bounded(h)));
  }

  TPaletteForm palette;
  QRandomGenerator random{5};
};

} // namespace

TEST_F(BmpHistory, UndoingACropBringsBackTheBlurredPictureNotTheSharpOne) {
  TEditForm* page = livePage();
  ASSERT_TRUE(exposed);
  ASSERT_TRUE(activeWindow());
  const Picture sharp = pictureOf(*page);
  drag(*page, TPoint(30, 30), TPoint(70, 50));
  key(*page, Qt::Key_B);
  const Picture blurred = pictureOf(*page);
  ASSERT_NE(blurred, sharp);
  drag(*page, TPoint(10, 10), TPoint(120, 90));
  key(*page, Qt::Key_R);
  const Picture cropped = pictureOf(*page);
  ASSERT_EQ(cropped.image, TRect(0, 0, 111, 81));
  saveShot(cropped.pixels.scaled(cropped.pixels.size() * 3), QStringLiteral("blurred-then-cropped"));

  key(*page, Qt::Key_Z);
  EXPECT_EQ(pictureOf(*page), blurred) << "one undo takes back the crop alone";
  key(*page, Qt::Key_Z);
  EXPECT_EQ(pictureOf(*page), sharp);
  key(*page, Qt::Key_Y);
  EXPECT_EQ(pictureOf(*page), blurred);
  key(*page, Qt::Key_Y);
  EXPECT_EQ(pictureOf(*page), cropped);
}

// What the page holds: its picture, and each annotation's place in the
// order of the notes and in the drawing order.
struct Held {
  Picture picture;
  std::vector<TRect> notes;
  std::vector<const TQKShape*> order;
  friend bool operator==(const Held&, const Held&) = default;
};

Held heldOn(TEditForm& page) {
  Held h{pictureOf(page), {}, {}};
  for (const TShapeDescriptor& d : page.vShapes)
    h.notes.push_back(d.pShape->getMainRect());
  h.order.assign(page.vDrawingOrder.begin(), page.vDrawingOrder.end());
  return h;
}

std::ostream& operator<<(std::ostream& out, const Held& h) {
  return out << h.picture << ", " << h.notes.size() << " annotations";
}

TEST_F(BmpHistory, ACropThatTakesAnnotationsAwayIsOneStepForUndoAndRedo) {
  TEditForm* page = livePage();
  ASSERT_TRUE(exposed);
  ASSERT_TRUE(activeWindow());
  // Two annotations the crop leaves out, one it keeps, added so that the
  // kept one is in the middle of the drawing order.
  addBox(*page, TRect(130, 95, 150, 110));
  addBox(*page, TRect(40, 40, 60, 55));
  addBox(*page, TRect(2, 2, 12, 9));
  page->redraw();
  const Held before = heldOn(*page);
  const size_t steps = page->stkUndo.size();

  // The crop as the user makes it: a frame dragged where no annotation is,
  // then its key or its button on the selection tool bar.
  for (const bool byButton : {false, true}) {
    SCOPED_TRACE(byButton ? "the crop's button" : "the crop's key");
    drag(*page, TPoint(25, 25), TPoint(110, 85));
    if (byButton) {
      ASSERT_TRUE(page->tbtnCrop->isVisible());
      QTest::mouseClick(page->tbtnCrop, Qt::LeftButton);
    } else {
      key(*page, Qt::Key_R);
    }
    const Held cropped = heldOn(*page);
    ASSERT_EQ(cropped.notes.size(), 1u);
    ASSERT_EQ(cropped.picture.image, TRect(0, 0, 86, 61));

    key(*page, Qt::Key_Z);
    EXPECT_EQ(heldOn(*page), before) << "one undo gives back the picture and its annotations together";
    EXPECT_EQ(page->stkUndo.size(), steps);
    key(*page, Qt::Key_Y);
    EXPECT_EQ(heldOn(*page), cropped) << "one redo takes them away again";
    key(*page, Qt::Key_Z);
    EXPECT_EQ(heldOn(*page), before);
    ASSERT_FALSE(HasFailure());
    // The redo history is given up by the next crop.
  }
}

TEST_F(BmpHistory, ACropThatWouldKeepNothingOfThePictureIsNoCrop) {
  TEditForm* page = livePage();
  ASSERT_TRUE(exposed);
  ASSERT_TRUE(activeWindow());
  // An ellipse cropped out, then a frame in a corner the ellipse cut away.
  editor.nSelectionShape = 1;
  drag(*page, TPoint(10, 10), TPoint(150, 110));
  key(*page, Qt::Key_R);
  editor.nSelectionShape = 0;
  const Picture ellipse = pictureOf(*page);
  ASSERT_EQ(ellipse.image, TRect(0, 0, 140, 100));
  const size_t steps = page->stkUndo.size();
  drag(*page, TPoint(1, 1), TPoint(10, 8));
  key(*page, Qt::Key_R);
  EXPECT_EQ(pictureOf(*page), ellipse) << "the page keeps its picture";
  EXPECT_EQ(page->stkUndo.size(), steps) << "and records no step";
  EXPECT_EQ(page->pSelection, nullptr);
  TMemoryStream file;
  page->savePNG(&file);
  EXPECT_GT(file.Size(), 0) << "and saves";
}

TEST_F(BmpHistory, HidingTheOnlyPartOfAnAnnotationIsOneStepForUndoAndRedo) {
  TEditForm* page = livePage();
  ASSERT_TRUE(exposed);
  ASSERT_TRUE(activeWindow());
  addBox(*page, TRect(100, 20, 140, 50));
  TQKShape* box = addBox(*page, TRect(20, 20, 60, 50));
  page->redraw();
  const Held before = heldOn(*page);
  const size_t steps = page->stkUndo.size();
  // The box's one part hidden by its digit, or by Shift+Delete on the part,
  // with the box selected by a click: the box goes with it.
  for (const auto& [keyName, k, mods] : {std::tuple{"1", Qt::Key_1, Qt::KeyboardModifiers()},
                                         std::tuple{"Shift+Delete", Qt::Key_Delete, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
    SCOPED_TRACE(keyName);
    click(*page, TPoint(40, 35));
    ASSERT_EQ(page->pSelectedShape, box);
    key(*page, k, mods);
    ASSERT_EQ(page->vShapes.size(), 1u) << "the box went with its part";
    const Held hidden = heldOn(*page);

    key(*page, Qt::Key_Z);
    EXPECT_EQ(heldOn(*page), before) << "one undo brings the box back with its part shown";
    EXPECT_TRUE(box->getShapeObject()->isVisible());
    EXPECT_EQ(page->stkUndo.size(), steps);
    key(*page, Qt::Key_Y);
    EXPECT_EQ(heldOn(*page), hidden) << "one redo takes it away again";
    key(*page, Qt::Key_Z);
    EXPECT_EQ(heldOn(*page), before);
    ASSERT_FALSE(HasFailure());
  }
}

TEST_F(BmpHistory, AnyRunOfOperationsUndosAndRedosLeavesThePictureTheRemainingStepsMake) {
  TEditForm* page = livePage();
  ASSERT_TRUE(exposed);
  ASSERT_TRUE(activeWindow());
  const TColor colours[] = {0x663300, 0x0000FF, 0x00FF00, 0xFFFFFF};
  std::vector<Step> steps; // every step done, the undone ones at the end
  size_t at = 0;           // how many of them are in the picture
  for (int action = 0; action < 60; ++action) {
    SCOPED_TRACE(testing::Message() << "action " << action);
    const int kind = random.bounded(10);
    if (kind < 6) {
      TRect image;
      page->getImageRect(image);
      Step s;
      s.op = &kOperations[random.bounded(static_cast<int>(std::size(kOperations)))];
      s.elliptic = random.bounded(4) == 0;
      s.frame = randomRect(image);
      if (random.bounded(4) == 0) s.piece = randomRect(image);
      s.invertSelection = random.bounded(6) == 0;
      s.colour = colours[random.bounded(4)];
      doStep(*page, s);
      if (HasFailure()) return;
      steps.resize(at);
      steps.push_back(s);
      ++at;
    } else if (kind < 8) {
      if (random.bounded(2))
        key(*page, Qt::Key_Z);
      else
        QTest::mouseClick(editor.tbtnUndo, Qt::LeftButton);
      if (at > 0) --at;
    } else {
      if (random.bounded(2))
        key(*page, Qt::Key_Y);
      else
        QTest::mouseClick(editor.tbtnRedo, Qt::LeftButton);
      if (at < steps.size()) ++at;
    }
    EXPECT_EQ(page->stkUndo.size(), at);
    EXPECT_EQ(page->stkRedo.size(), steps.size() - at);
    EXPECT_EQ(editor.tbtnUndo->Enabled(), at > 0);
    EXPECT_EQ(editor.tbtnRedo->Enabled(), at < steps.size());
    EXPECT_EQ(pictureOf(*page), fromScratch(std::vector<Step>(steps.begin(), steps.begin() + at)));
    if (HasFailure()) {
      saveShot(displayPixels(*page), QStringLiteral("history-mismatch"));
      return;
    }
  }
  saveShot(displayPixels(*page).scaled(kWidth * 3, kHeight * 3), QStringLiteral("history-after-a-random-run"));
}

} // namespace ol::test
