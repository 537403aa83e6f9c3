// The exerciser as a test: short seeded runs of real input against the
// editor window with the checks after every event; a replayed run sends the
// same events and ends in the same state; the checks see a broken page, a
// window left unusable, a change nobody recorded and an undo that does not
// give back what was; the text form of an event list reads back as written.
#include "tests/exerciser/Exerciser.h"
#include "tests/exerciser/Expectations.h"
#include "tests/exerciser/PageWatch.h"

#include "annotation/uAnnotationCtrl.h"
#include "annotation/uShapeObject.h"
#include "annotation/uShapes.h"
#include "annotation/uTextObject.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "editor/uThumbnails.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/ui/Seams.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <gtest/gtest.h>
#include <thread>

using namespace ol::exerciser;

namespace {

// What a run leaves: per page its name, annotations and histories, and the
// fake clock, which every render moves on (a run that renders once more or
// less has gone another way, and soon reads another time).
std::string summary() {
  std::string out = "clock " + std::to_string(GetTickCount()) + " ";
  for (int i = 0; i < _pMainEditor->getEditFormCount(); ++i) {
    const TEditForm* page = _pMainEditor->vectEditForms[size_t(i)];
    out += _pMainEditor->getCaptureName(i).toStdString() + ":" + std::to_string(page->vShapes.size()) + "/" +
           std::to_string(page->stkUndo.size()) + "/" + std::to_string(page->stkRedo.size()) + "/" +
           std::to_string(page->vBmpOperations.size()) + " ";
  }
  return out;
}

} // namespace

TEST(UiExerciser, ShortRunsOfSeveralSeedsBreakNothing) {
  // A couple of thousand events in all with the replay below; long runs are
  // made by hand (README). The first seeds, not chosen among passing ones.
  for (uint64_t seed : {1u, 2u, 3u, 4u}) {
    World world;
    ASSERT_TRUE(world.ok());
    Runner runner(world);
    const int events = 400;
    const std::optional<Failure> failure = runner.run({seed, events, {}, false});
    EXPECT_FALSE(failure) << "seed " << seed << ", event " << failure->event << ": " << failure->message
                          << "\nevents:\n"
                          << formatSteps(runner.steps()).toStdString();
    // The rare steps come often enough: each kind is taken back at least
    // once in every 200 events.
    const std::map<std::string, int> undone = runner.undone();
    for (const std::string& kind : PageWatch::rareKinds()) {
      const auto it = undone.find(kind);
      EXPECT_GE(it == undone.end() ? 0 : it->second, events / 200) << "seed " << seed << ": " << kind << " undone";
    }
    const auto [undos, redos] = runner.compared();
    EXPECT_GT(undos, 0) << "seed " << seed;
    EXPECT_GT(redos, 0) << "seed " << seed;
  }
}

TEST(UiExerciser, AReplayedRunSendsTheSameEventsAndEndsInTheSameState) {
  std::vector<Step> steps;
  std::string first;
  {
    World world;
    ASSERT_TRUE(world.ok());
    Runner runner(world);
    ASSERT_FALSE(runner.run({11, 250, {}, false}));
    steps = runner.steps();
    first = summary();
  }
  World world;
  ASSERT_TRUE(world.ok());
  Runner runner(world);
  ASSERT_FALSE(runner.replay(parseSteps(formatSteps(steps))));
  EXPECT_EQ(summary(), first);
  EXPECT_EQ(formatSteps(runner.steps()), formatSteps(steps));
}

TEST(UiExerciser, ATimerTickFindsEveryThumbnailWorkerDone) {
  // Slow workers: a tick that did not wait for them would find them busy,
  // and what it then does (and renders) would hang on the threads' speed.
  struct SlowWorkers {
    SlowWorkers() {
      TThumbCreator::bodyHook = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); };
    }
    ~SlowWorkers() { TThumbCreator::bodyHook = nullptr; }
  } slow;
  World world;
  ASSERT_TRUE(world.ok());
  const size_t queued = _pMainEditor->vThumbCreators.size();
  ASSERT_GE(queued, 2u) << "the pages put aside while the world was made queue their thumbnails";
  world.advance(100);
  // Every job was taken up; the current page may have queued its next.
  ASSERT_LE(_pMainEditor->vThumbCreators.size(), 1u) << "of " << queued;
  for (const auto& job : _pMainEditor->vThumbCreators)
    EXPECT_EQ(job->pPage, world.page());
}

TEST(UiExerciser, EventListsReadBackAsWritten) {
  Step s;
  s.input = Input{Input::Press, QStringLiteral("TMainEditor:MainEditor#0/TPanel:pnl Editor#0"), QPoint(12, -3), 2,
                  int(Qt::ShiftModifier), 0, 0, 150};
  Answer modal{Answer::Modal, 1, {}, {}};
  modal.inputs.push_back(Input{Input::Key, QStringLiteral("TForm:Options#0"), QPoint(), 1, 0, Qt::Key_Tab, 0, 0});
  s.answers = {Answer{Answer::Menu, -1, QStringLiteral("Shape/Filled rectangle"), {}}, modal,
               Answer{Answer::File, -1, QString(), {}}};
  Step wheel;
  wheel.input = Input{Input::Wheel, QStringLiteral("TPaintBox:pbScreen#0"), QPoint(5, 6), 1, 0, 0, -120, 0};
  const std::vector<Step> steps{s, wheel};
  const QString text = formatSteps(steps);
  EXPECT_EQ(formatSteps(parseSteps(text)), text);
  const std::vector<Step> back = parseSteps(QStringLiteral("# a comment\n") + text);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].input.target, s.input.target);
  EXPECT_EQ(back[0].input.pos, QPoint(12, -3));
  ASSERT_EQ(back[0].answers.size(), 3u);
  EXPECT_EQ(back[0].answers[0].text, QStringLiteral("Shape/Filled rectangle"));
  ASSERT_EQ(back[0].answers[1].inputs.size(), 1u);
  EXPECT_EQ(back[0].answers[1].inputs[0].key, int(Qt::Key_Tab));
  EXPECT_EQ(back[1].input.delta, -120);
}

TEST(UiExerciser, WidgetPathsNameTheWidgetTheyWereTakenFrom) {
  World world;
  ASSERT_TRUE(world.ok());
  TEditForm* page = world.page();
  ASSERT_NE(page, nullptr);
  for (QWidget* w : {static_cast<QWidget*>(page->pbScreen), _pMainEditor->lvAnnotations->viewport(),
                     static_cast<QWidget*>(_pMainEditor->tbtnUndo), static_cast<QWidget*>(_pMainEditor)}) {
    const QString path = widgetPath(w);
    EXPECT_EQ(widgetAtPath(path), w) << path.toStdString();
  }
  EXPECT_EQ(widgetAtPath(QStringLiteral("TMainEditor:nothing#0")), nullptr);
}

TEST(UiExerciser, TheChecksSeeABrokenPage) {
  World world;
  ASSERT_TRUE(world.ok());
  ASSERT_EQ(world.check(), "");
  _pMainEditor->activateEditFormAt(2, false);
  TEditForm* page = world.page();
  ASSERT_GE(page->vShapes.size(), 2u);
  TQKShape* a = page->vShapes[0].pShape.get();
  struct Case {
    const char* breakage;
    std::function<void()> breakIt, mend;
  };
  const Case cases[] = {
      {"an annotation twice in the drawing order", [&] { page->vDrawingOrder.push_back(a); },
       [&] { page->vDrawingOrder.pop_back(); }},
      {"an annotation missing from the drawing order",
       [&] { page->vDrawingOrder.erase(std::find(page->vDrawingOrder.begin(), page->vDrawingOrder.end(), a)); },
       [&] { page->vDrawingOrder.push_front(a); }},
      {"a note's text", [&] { a->getTextObject()->setText(QStringLiteral("other")); },
       [&] { a->getTextObject()->setText(page->vShapes[0].pCtrl->getNoteText()); }},
      {"page list item", [&] { _pMainEditor->lvAnnotations->SetItemCaption(1, QStringLiteral("wrong")); },
       [&] { _pMainEditor->lvAnnotations->SetItemCaption(1, _pMainEditor->getCaptureName(1)); }},
      {"the editor window's toolbar is disabled", [&] { _pMainEditor->pnlTools->setEnabled(false); },
       [&] { _pMainEditor->pnlTools->setEnabled(true); }},
      {"the keyboard went to the page list by itself",
       [&] {
         page->selectShape(a);
         _pMainEditor->bListFocused = false;
         _pMainEditor->lvAnnotations->setFocus(Qt::OtherFocusReason);
       },
       [&] {
         page->selectShape(nullptr);
         page->scrollBox->setFocus(Qt::OtherFocusReason);
       }},
      {"names an annotation nobody holds",
       [&] {
         _TUndoRedoStruct r;
         r.nOperation = uoShapeSettings;
         r.pShapeToUse = reinterpret_cast<TQKShape*>(uintptr_t(0x10));
         page->stkRedo.push_back(std::move(r));
       },
       [&] { page->stkRedo.pop_back(); }},
  };
  for (const Case& c : cases) {
    c.breakIt();
    EXPECT_NE(world.check().find(c.breakage), std::string::npos) << c.breakage << ": " << world.check();
    c.mend();
    EXPECT_EQ(world.check(), "") << "after mending " << c.breakage;
  }
}

// The controls the exerciser picks from are those a user can reach: the
// text panel's buttons of an annotation whose text is hidden lie below the
// part the panel shrank to, shown but clipped away, and a click there
// lands on the panel under them.
TEST(UiExerciser, OnlyControlsSomeOfWhichIsOnTheScreenArePicked) {
  World world;
  ASSERT_TRUE(world.ok());
  _pMainEditor->activateEditFormAt(2, false);
  TEditForm* page = world.page();
  ASSERT_GE(page->vShapes.size(), 1u);
  TQKShape* a = page->vShapes[0].pShape.get();
  Runner runner(world);
  const auto picked = [&runner](const QWidget* w) {
    const std::vector<QWidget*> all = runner.controls();
    return std::find(all.begin(), all.end(), w) != all.end();
  };
  for (const bool textShown : {true, false}) {
    SCOPED_TRACE(textShown ? "text shown" : "text hidden");
    a->getTextObject()->setVisible(textShown);
    page->selectShape(a);
    page->updatePropertyPanel(a);
    QApplication::processEvents();
    ASSERT_TRUE(page->pnlMain->isVisible());
    ASSERT_TRUE(page->tbtnIsUnderlined->isVisible()) << "the button is shown either way";
    EXPECT_TRUE(picked(page->chkShowText));
    EXPECT_EQ(picked(page->tbtnIsUnderlined), textShown);
    EXPECT_EQ(picked(page->tbtnTextAlignCenter), textShown);
  }
}

TEST(UiExerciser, TheWatchSeesAChangeNobodyRecordedAndAnUndoThatDoesNotGiveBackWhatWas) {
  World world;
  ASSERT_TRUE(world.ok());
  _pMainEditor->activateEditFormAt(2, false);
  TEditForm* page = world.page();
  ASSERT_GE(page->vShapes.size(), 2u);
  TQKShape* a = page->vShapes[0].pShape.get();
  const TRect place = a->getShapeObject()->getRect();
  PageWatch watch(world);
  ASSERT_EQ(watch.afterEvent(false, false, {}), "");

  // Moved without a step; back again, it is as it was.
  a->moveLeftTo(place.Left + 30);
  EXPECT_NE(watch.afterEvent(false, false, {}).find("annotation 0 has its shape at"), std::string::npos);
  a->moveLeftTo(place.Left);
  EXPECT_EQ(watch.afterEvent(false, false, {}), "");
  // Moved with a step (and while a button is held, the move is followed to
  // its release).
  page->addUndoStep(uoShapeSettings, a, 0, a);
  a->moveLeftTo(place.Left + 30);
  EXPECT_EQ(watch.afterEvent(true, false, {}), "");
  EXPECT_EQ(watch.afterEvent(false, false, {}), "");
  // An undo that does not put the place back.
  page->stkRedo.push_back(std::move(page->stkUndo.back()));
  page->stkUndo.pop_back();
  EXPECT_NE(watch.afterEvent(false, false, {}).find("after an undo the page differs from before the step it took back"),
            std::string::npos);

  // An undone deletion that comes back on top of the drawing order.
  PageWatch again(world);
  ASSERT_EQ(again.afterEvent(false, false, {}), "");
  ASSERT_NE(page->vDrawingOrder.back(), a);
  page->addUndoStep(uoShapeRemoved, a);
  ASSERT_EQ(again.afterEvent(false, false, {}), "");
  page->undoRedo(true);
  ASSERT_NE(page->vDrawingOrder.back(), a) << "the undo puts it back where it was";
  page->vDrawingOrder.erase(std::find(page->vDrawingOrder.begin(), page->vDrawingOrder.end(), a));
  page->vDrawingOrder.push_back(a);
  EXPECT_NE(again.afterEvent(false, false, {}).find("of the drawing order"), std::string::npos);
}

TEST(UiExerciser, TheWatchSeesAnUndoInsideOneActionANewAnnotationUnderOthersAndAPageThatComesBackOtherwise) {
  World world;
  ASSERT_TRUE(world.ok());
  _pMainEditor->activateEditFormAt(2, false);
  TEditForm* page = world.page();
  ASSERT_GE(page->vShapes.size(), 3u);
  PageWatch watch(world);
  ASSERT_EQ(watch.afterEvent(false, false, {}), "");
  // The page as a file gives it back, annotated PNG and project alike.
  EXPECT_EQ(watch.roundTrip(false, {}), "");
  EXPECT_EQ(watch.roundTrip(true, {}), "");
  EXPECT_EQ(watch.roundTrips(), 2);

  // One event that records two steps: an undo stops between them.
  TQKShape* a = page->vShapes[0].pShape.get();
  TQKShape* b = page->vShapes[1].pShape.get();
  page->addUndoStep(uoShapeRemoved, a);
  page->addUndoStep(uoShapeRemoved, b);
  ASSERT_EQ(watch.afterEvent(false, false, {}), "");
  page->undoRedo(true);
  EXPECT_NE(watch.afterEvent(false, false, {}).find(", between the records one event added"),
            std::string::npos);
  // The same two in one step are taken back together.
  PageWatch again(world);
  page->undoRedo(true);
  ASSERT_EQ(again.afterEvent(false, false, {}), "");
  const int32_t step = _TUndoRedoStruct().nStepId;
  page->addUndoStep(uoShapeRemoved, a, step);
  page->addUndoStep(uoShapeRemoved, b, step);
  ASSERT_EQ(again.afterEvent(false, false, {}), "");
  page->undoRedo(true);
  EXPECT_EQ(again.afterEvent(false, false, {}), "");

  // A new annotation is on top of the drawing order; one put under the
  // others is seen.
  TAnnotationSettings s;
  a->exportSettings(s);
  TQKShape* copy = page->addShape(&s);
  ASSERT_EQ(page->vDrawingOrder.back(), copy);
  page->addUndoStep(uoShapeAdded, copy);
  EXPECT_EQ(again.afterEvent(false, false, {}), "");
  TQKShape* under = page->addShape(&s);
  page->vDrawingOrder.pop_back();
  page->vDrawingOrder.push_front(under);
  page->addUndoStep(uoShapeAdded, under);
  EXPECT_NE(again.afterEvent(false, false, {}).find("is at layer 0 of the drawing order"), std::string::npos);
}

TEST(UiExerciser, APageCroppedToAnEllipseComesBackFromItsFileAsItShows) {
  // The crop keeps the pixels outside the ellipse in the page's bitmap,
  // unseen; the file keeps none of them. The page and its file agree on
  // everything the page shows.
  World world;
  ASSERT_TRUE(world.ok());
  _pMainEditor->activateEditFormAt(2, false);
  TEditForm* page = world.page();
  PageWatch watch(world);
  ASSERT_EQ(watch.afterEvent(false, false, {}), "");
  page->pSelection = page->createSelectionFrame(TRect(250, 150, 450, 330), true);
  page->tbtnCrop->Click();
  TRect r;
  page->getImageRect(r);
  ASSERT_EQ(r.Width(), 200);
  EXPECT_EQ(watch.roundTrip(false, {}), "");
  EXPECT_EQ(watch.roundTrip(true, {}), "");
}

TEST(UiExerciser, TheExpectationsSeeAPasteOffItsPointACropThatKeepsWhatLiesOutsideAndADeletionOfAnother) {
  // Each step taken by the program's own command (a direct call for the
  // event named) on the page with annotations of every kind, then spoilt as
  // a fault would spoil it; unspoilt, each passes.
  struct Case {
    const char* step;
    int key, mods;
    std::function<void(TEditForm*)> setup; // before the step
    std::function<void(TEditForm*)> take;  // the step as the program takes it
    std::function<void(TEditForm*)> spoil; // as a fault would leave it
    const char* seen;
    // Where the event goes (none: the canvas).
    std::function<QWidget*(TEditForm*)> where = nullptr;
  };
  auto shape = [](TEditForm* page, size_t i) { return page->vShapes[i].pShape.get(); };
  // A size typed into the panel's box for the selected annotation, as
  // Enter there gives it.
  auto sizeTyped = [&](const char* typed) {
    return [&, typed](TEditForm* page) {
      page->selectShape(shape(page, 0));
      page->updatePropertyPanel(shape(page, 0));
      page->cmbFontSize->SetText(QString::fromLatin1(typed));
    };
  };
  auto sizeBox = [](TEditForm* page) -> QWidget* { return page->cmbFontSize; };
  auto entered = [](TEditForm* page) { page->setupTextProps(page->cmbFontSize); };
  const Case cases[] = {
      {"a paste", Qt::Key_V, Qt::ControlModifier,
       [&](TEditForm* page) { _pMainEditor->copyShapeToClipboard(shape(page, 0)); },
       [](TEditForm* page) { page->mnuPasteShapeClick(nullptr); },
       [](TEditForm* page) {
         TQKShape* pasted = page->pSelectedShape;
         pasted->moveLeftTo(pasted->getShapeObject()->getRect().Left + 1);
       },
       "a paste put annotation"},
      {"a second paste, cascading", Qt::Key_V, Qt::ControlModifier,
       [&](TEditForm* page) {
         _pMainEditor->copyShapeToClipboard(shape(page, 0));
         page->mnuPasteShapeClick(nullptr);
       },
       [](TEditForm* page) { page->mnuPasteShapeClick(nullptr); },
       [](TEditForm* page) { page->ptPastePoint = TPoint(page->ptPastePoint.x + 1, page->ptPastePoint.y); },
       "the paste point is at"},
      {"a deletion", Qt::Key_Delete, 0, [&](TEditForm* page) { page->selectShape(shape(page, 0)); },
       [&](TEditForm* page) { page->addUndoStep(uoShapeRemoved, shape(page, 0)); },
       [&](TEditForm* page) { page->addUndoStep(uoShapeRemoved, shape(page, 0)); }, "not only the selected one"},
      {"a crop", Qt::Key_R, Qt::ControlModifier,
       [](TEditForm* page) {
         page->selectShape(nullptr);
         page->pSelection = page->createSelectionFrame(TRect(250, 150, 450, 330), false);
       },
       [](TEditForm* page) { page->tbtnCrop->Click(); },
       [](TEditForm* page) {
         // A removal record under the crop's own puts its annotation back.
         auto removal = std::find_if(page->stkUndo.rbegin(), page->stkUndo.rend(),
                                     [](const _TUndoRedoStruct& r) { return r.nOperation == uoShapeRemoved; });
         page->addShape(nullptr, std::move(removal->pShapeToCreate));
         page->stkUndo.erase(std::next(removal).base());
       },
       "lies wholly outside it"},
      {"a font size entered", Qt::Key_Return, 0, sizeTyped("27"), entered,
       [&](TEditForm* page) { shape(page, 0)->getTextObject()->setFontSize(26); }, "the panel's cmbFontSize (\"27\"",
       sizeBox},
      // Held to the sizes a font can take.
      {"a font size past the largest entered", Qt::Key_Return, 0, sizeTyped("5000"), entered,
       [&](TEditForm* page) { shape(page, 0)->getTextObject()->setFontSize(5000); }, "with its font size", sizeBox},
      {"a font size that is no number entered", Qt::Key_Return, 0, sizeTyped("x"), entered,
       [&](TEditForm* page) { shape(page, 0)->getTextObject()->setFontSize(14); }, "with its font size", sizeBox},
  };
  for (const Case& c : cases)
    for (bool spoilt : {false, true}) {
      World world;
      ASSERT_TRUE(world.ok());
      _pMainEditor->activateEditFormAt(2, false);
      TEditForm* page = world.page();
      ASSERT_GE(page->vShapes.size(), 4u);
      c.setup(page);
      const Input in{Input::Key, widgetPath(c.where ? c.where(page) : page->pbScreen), QPoint(), 1, c.mods, c.key, 0,
                     0};
      const size_t undo = page->stkUndo.size();
      Expectations expect;
      expect.before(page, in, false);
      c.take(page);
      ASSERT_GT(page->stkUndo.size(), undo) << c.step << " took no step";
      if (spoilt) c.spoil(page);
      const std::string problem = expect.after(page, in, {}, true);
      if (spoilt)
        EXPECT_NE(problem.find(c.seen), std::string::npos) << c.step << ": " << problem;
      else
        EXPECT_EQ(problem, "") << c.step;
    }
}
