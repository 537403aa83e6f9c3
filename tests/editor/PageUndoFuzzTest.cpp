// Random editing on one page, with undo and redo mixed in, checked against
// a model: the page's states after each step form a history, and every undo
// and redo must bring back exactly the state recorded for that point (the
// annotations with their places, colours and texts, the picture's offset,
// size and pixels). After every step the two lists must hold the same
// annotations once each, every annotation its note, and undo and redo must
// keep the number of records. Built a second time with AddressSanitizer
// (test_editor_asan), where a record that outlives what it names fails.
#include "tests/editor/PageFixture.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <algorithm>
#include <set>
#include <tuple>

namespace ol::test {
namespace {

struct ShapeState {
  QString name;
  TRect rect;
  TColor color;
  QString text;
  friend bool operator==(const ShapeState&, const ShapeState&) = default;
  friend bool operator<(const ShapeState& a, const ShapeState& b) { return a.name < b.name; }
};

struct PageState {
  std::vector<ShapeState> shapes; // by name
  TPoint offset;
  TRect image;
  size_t operations = 0;
  QByteArray pixels;
  friend bool operator==(const PageState&, const PageState&) = default;
};

std::ostream& operator<<(std::ostream& out, const PageState& s) {
  out << s.shapes.size() << " annotations, offset " << s.offset.x << "," << s.offset.y << ", image " << s.image.Width()
      << "x" << s.image.Height() << ", " << s.operations << " operations";
  for (const ShapeState& a : s.shapes)
    out << "\n  " << a.name.toStdString() << " (" << a.rect.Left << "," << a.rect.Top << "," << a.rect.Right << ","
        << a.rect.Bottom << ") colour " << a.color << " text \"" << a.text.toStdString() << "\"";
  return out;
}

PageState stateOf(TEditForm& page) {
  PageState s;
  for (const TShapeDescriptor& d : page.vShapes)
    s.shapes.push_back({d.pShape->getName(), d.pShape->getShapeObject()->getRect(),
                        d.pShape->getShapeObject()->getColor(), d.pShape->getTextObject()->getText()});
  std::sort(s.shapes.begin(), s.shapes.end());
  s.offset = page.ptImageOffset;
  page.getImageRect(s.image);
  s.operations = page.vBmpOperations.size();
  const QImage pixels = displayPixels(page);
  s.pixels =
      QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes()),
                               QCryptographicHash::Sha1);
  return s;
}

void expectListsInStep(TEditForm& page) {
  std::multiset<TQKShape*> listed, drawn(page.vDrawingOrder.begin(), page.vDrawingOrder.end());
  for (const TShapeDescriptor& d : page.vShapes) {
    listed.insert(d.pShape.get());
    EXPECT_NE(d.pCtrl, nullptr);
  }
  EXPECT_EQ(listed, drawn);
  EXPECT_EQ(std::set<TQKShape*>(listed.begin(), listed.end()).size(), listed.size());
  EXPECT_EQ(page.pAnnotationsForm->vEdits.size(), page.vShapes.size());
  if (page.pSelectedShape) {
    EXPECT_EQ(listed.count(page.pSelectedShape), 1u);
  }
}

class UndoFuzz : public PageTest {
protected:
  TRect randomRect(int w, int h, int minSize = 4) {
    const int x = random.bounded(-20, w), y = random.bounded(-20, h);
    return TRect(x, y, x + minSize + random.bounded(60), y + minSize + random.bounded(60));
  }
  TQKShape* anyShape(TEditForm& page) {
    if (page.vShapes.empty()) return nullptr;
    return page.vShapes[random.bounded(static_cast<int>(page.vShapes.size()))].pShape.get();
  }
  QRandomGenerator random{1};
};

TEST_F(UndoFuzz, RandomEditsUndoneAndRedoneMatchTheModel) {
  const int rounds = 24, steps = 70;
  for (int round = 0; round < rounds; ++round) {
    random.seed(static_cast<quint32>(7919 * round + 11));
    auto page = shownPage(320, 240);
    std::vector<PageState> history{stateOf(*page)};
    size_t at = 0;
    int names = 0;
    for (int step = 0; step < steps; ++step) {
      SCOPED_TRACE(testing::Message() << "round " << round << " step " << step);
      const size_t records = page->stkUndo.size() + page->stkRedo.size();
      const size_t undosBefore = page->stkUndo.size();
      TRect image;
      page->getImageRect(image);
      TQKShape* a = anyShape(*page);
      bool recorded = true, merged = false;
      int op = random.bounded(13);
      // Steps on an annotation (move, recolour, type, delete, order) draw one
      // when there is none.
      if (!a && (op == 2 || op == 3 || op == 4 || op == 5 || op == 8)) op = 0;
      switch (op) {
      case 0:
      case 1: { // draw
        TAnnotationSettings s;
        page->setDefaultAnnotationSettings(s);
        s.shape.bVisible = true;
        s.shape.rect = randomRect(320, 240);
        s.text.bVisible = false;
        s.line.bVisible = false;
        s.strName = QStringLiteral("s%1").arg(++names);
        TQKShape* added = page->addShape(&s, std::make_unique<CountedShape>(page.get()));
        page->addUndoStep(uoShapeAdded, added);
        break;
      }
      case 2: { // move by a drag: recorded from the copy taken at its start
        std::unique_ptr<TQKShape> before = a->clone(page.get());
        const TRect r = a->getShapeObject()->getRect();
        a->moveLeftTo(r.Left + random.bounded(-30, 30));
        a->moveTopTo(r.Top + random.bounded(-30, 30));
        page->addUndoStep(uoShapeSettings, a, 0, before.get());
        break;
      }
      case 3: // recolour
        page->addUndoStep(uoShapeSettings, a, 0, a);
        a->getShapeObject()->setColor(static_cast<TColor>(random.bounded(0x1000000)));
        break;
      case 4: // type
        page->addUndoStep(uoShapeText, a, 0, a);
        merged = page->stkUndo.size() == undosBefore;
        a->getTextObject()->setText(a->getTextObject()->getText() + QChar(u'a' + random.bounded(26)));
        page->getAnnotationCtrl(a)->setNoteText(a->getTextObject()->getText());
        break;
      case 5: // delete
        page->addUndoStep(uoShapeRemoved, a);
        page->selectLastShape();
        break;
      case 6: // crop, sometimes to nothing
        page->addBmpOperation(
            TBmpOperation(randomRect(std::max(1, image.Width()), std::max(1, image.Height()), 40), boCrop, TColor(0)),
            false);
        break;
      case 7: { // an effect inside the picture
        if (image.Width() < 8 || image.Height() < 8) {
          recorded = false;
          break;
        }
        const int x = random.bounded(image.Width() - 4), y = random.bounded(image.Height() - 4);
        const TRect area(x, y, x + 1 + random.bounded(image.Width() - x), y + 1 + random.bounded(image.Height() - y));
        page->addBmpOperation(invertOperation(*page, area, random.bounded(2) == 0), false);
        break;
      }
      case 8: // drawing order
        if (random.bounded(2))
          page->bringToFront(a);
        else
          page->sendToBack(a);
        break;
      case 9: // select or deselect, with a selection frame at times: not a step
        if (random.bounded(3) == 0) page->pSelection = page->createSelectionFrame(randomRect(320, 240), false);
        page->selectShape(random.bounded(3) ? a : nullptr);
        recorded = false;
        break;
      case 10:
      case 11: { // undo
        page->undoRedo(true);
        EXPECT_EQ(page->stkUndo.size() + page->stkRedo.size(), records);
        if (at > 0) --at;
        EXPECT_EQ(stateOf(*page), history[at]);
        recorded = false;
        break;
      }
      default: { // redo
        page->undoRedo(false);
        EXPECT_EQ(page->stkUndo.size() + page->stkRedo.size(), records);
        if (at + 1 < history.size()) ++at;
        EXPECT_EQ(stateOf(*page), history[at]);
        recorded = false;
        break;
      }
      }
      if (recorded) {
        // A new step ends the redo history; a typing run replaces its state.
        history.resize(at + 1);
        if (merged) {
          history[at] = stateOf(*page);
        } else {
          history.push_back(stateOf(*page));
          ++at;
        }
        EXPECT_TRUE(page->stkRedo.empty());
      }
      expectListsInStep(*page);
      if (HasFailure()) return;
    }
    // Everything undone brings back the picture as captured.
    while (!page->stkUndo.empty())
      page->undoRedo(true);
    EXPECT_EQ(stateOf(*page), history.front());
  }
}

} // namespace
} // namespace ol::test
