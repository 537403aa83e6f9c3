// The exerciser's runner: the answers it gives, the events it draws from the
// seed against the window as it is, and its public face. Its planned runs
// are in ExerciserPlans.cpp, the sending and the checks in ExerciserSend.cpp.
#include "tests/exerciser/RunnerImpl.h"

#include "annotation/uShapes.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ControlDrag.h"
#include "platform/vcl/ExtCtrls.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <cstdio>

namespace ol::exerciser {

namespace {

const KeyChoice kKeys[] = {
    {0, 0, 12}, // a letter (drawn)
    {-1, 0, 4}, // a digit (drawn)
    {Qt::Key_Space, 0, 2},
    {Qt::Key_Delete, 0, 6},
    {Qt::Key_Backspace, 0, 4},
    {-2, 0, 14}, // an arrow with modifiers (drawn)
    {Qt::Key_Z, Qt::ControlModifier, 8},
    {Qt::Key_Y, Qt::ControlModifier, 5},
    {Qt::Key_C, Qt::ControlModifier, 3},
    {Qt::Key_X, Qt::ControlModifier, 3},
    {Qt::Key_V, Qt::ControlModifier, 4},
    {Qt::Key_A, Qt::ControlModifier, 2},
    {Qt::Key_B, Qt::ControlModifier, 3},
    {Qt::Key_R, Qt::ControlModifier, 2},
    {Qt::Key_Escape, 0, 5},
    {Qt::Key_Return, 0, 4},
    {Qt::Key_Tab, 0, 3},
    {Qt::Key_F2, 0, 2},
    {Qt::Key_PageUp, Qt::ControlModifier, 2},
    {Qt::Key_PageDown, Qt::ControlModifier, 2},
    {-3, 0, 3}, // a modifier alone, pressed and let go (drawn)
};

QStringList gLeftAlone;

} // namespace

const QString kOtherProgram = QStringLiteral("QWindow:AnotherProgram#0");

// A control a user can reach with the mouse: some of it is on the screen.
// One that its parent clips away wholly (a panel's row below the part the
// panel shrank to) is shown but out of reach.
namespace {
bool onScreen(const QWidget* w) { return w->isVisible() && !w->visibleRegion().isEmpty(); }
} // namespace

bool isLeftAlone(const QWidget* w) {
  static const QStringList names{QStringLiteral("btnUpload"), QStringLiteral("lblUpload"), QStringLiteral("btnPrint"),
                                 QStringLiteral("btnFirefox")};
  for (; w; w = w->parentWidget())
    if (names.contains(w->objectName()) || gLeftAlone.contains(w->objectName())) return true;
  return false;
}

namespace {

// A control the user types text into (the focus holder, the canvas's
// stand-in, is none).
bool isTextField(const QWidget* w) {
  if (!w || w->objectName() == QLatin1String("Edit1")) return false;
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
      qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
    return true;
  const auto* box = qobject_cast<const QComboBox*>(w);
  return box && box->isEditable();
}

} // namespace

bool isPanelField(TEditForm* page, const QWidget* w) {
  return page && w && page->pnlMain && page->pnlMain->isAncestorOf(w) && isTextField(w);
}

namespace {

// A combo box takes clicks itself (its list opens), whatever it holds.
bool isComboBox(const QWidget* w) { return qobject_cast<const QComboBox*>(w) != nullptr; }
// An arrow of an up-down box.
bool isSpinArrow(const QWidget* w) { return w->parentWidget() && w->parentWidget()->inherits("TUpDown"); }

} // namespace

// Ctrl+Z and Ctrl+Y are commands of the editor window only: in another
// window (the note list, a dialog) they take nothing back, and neither do
// they in the window's page list, whose keys are the list's own, nor in a
// text field of the window, where they take back the typing.
static bool toEditorWindow(const Input& in) {
  return in.target.startsWith(QLatin1String("TMainEditor:")) && !in.target.contains(QLatin1String(":lvAnnotations#")) &&
         !isTextField(widgetAtPath(in.target));
}
bool isUndo(const Input& in) {
  return (in.kind == Input::Key && in.key == Qt::Key_Z && in.mods == Qt::ControlModifier && toEditorWindow(in)) ||
         (in.kind == Input::Click && in.button == Qt::LeftButton && in.target.contains(QLatin1String(":tbtnUndo#")));
}
bool isRedo(const Input& in) {
  return (in.kind == Input::Key && in.key == Qt::Key_Y && in.mods == Qt::ControlModifier && toEditorWindow(in)) ||
         (in.kind == Input::Click && in.button == Qt::LeftButton && in.target.contains(QLatin1String(":tbtnRedo#")));
}

bool isEscape(const Input& in) { return in.kind == Input::Key && in.key == Qt::Key_Escape && in.mods == 0; }

const char* modeOf(TEditForm* page) {
  if (QApplication::activePopupWidget()) return "a menu";
  if (!page) return nullptr;
  if ((page->pbScreen && page->pbScreen->Dragging()) || vcl::ControlDrag::instance().source()) return "a drag";
  if (page->isTextEditorShown()) return "the text editor";
  if (page->pnlPens && !page->pnlPens->isHidden()) return "a drawing";
  if (page->pSelection) return "a selection frame";
  return nullptr;
}

// ---------------------------------------------------------------- answers and drawn events

void Runner::Impl::write(const QString& line) {
  if (!log) return;
  std::fputs(line.toUtf8().constData(), log);
  std::fputc('\n', log);
  std::fflush(log);
}

Answer Runner::Impl::next(Answer::Kind kind, const QStringList& choices) {
  Answer a{kind, -1, {}, {}};
  // (Replayed, a menu whose answer the list lacks is dismissed: it came up
  // all the same.)
  if (kind == Answer::Menu) expect.menuShown();
  if (!bGenerating) {
    if (!pReplayStep) return a;
    while (nReplayAnswer < pReplayStep->answers.size()) {
      const Answer& r = pReplayStep->answers[nReplayAnswer++];
      if (r.kind == kind) {
        if (kind == Answer::Modal) {
          pReplayModal = &r;
          nReplayModalInput = 0;
        }
        return r;
      }
    }
    if (kind == Answer::Modal) pReplayModal = nullptr;
    return a;
  }
  switch (kind) {
  case Answer::Box:
    a.value = choices.isEmpty() ? -1 : choices[below(int(choices.size()))].toInt();
    break;
  case Answer::Modal:
    // OK a third of the time; otherwise any of the form's closing buttons.
    a.value = choices.contains(QStringLiteral("1")) && chance(0.35)
                  ? 1
                  : (choices.isEmpty() ? 2 : choices[below(int(choices.size()))].toInt());
    nModalInputsLeft = below(4);
    break;
  case Answer::File:
    if (!choices.isEmpty() && chance(0.6)) a.text = choices[below(int(choices.size()))];
    break;
  case Answer::Menu:
    if (!choices.isEmpty() && chance(0.8)) a.text = choices[below(int(choices.size()))];
    a.value = chance(0.4) ? 1 : 0;
    // A planned run may ask for an item of its own.
    if (!strMenuChoice.isEmpty())
      for (const QString& c : choices)
        if (c.startsWith(strMenuChoice)) a.text = c;
    strMenuChoice.clear();
    break;
  case Answer::Colour:
    a.value = chance(0.5) ? int(rng() & 0xFFFFFF) : -1;
    break;
  }
  if (pSteps && !pSteps->empty()) {
    pSteps->back().answers.push_back(a);
    if (kind == Answer::Modal) nModalAnswer = pSteps->back().answers.size() - 1;
  }
  write(formatAnswer(a));
  return a;
}

std::optional<Input> Runner::Impl::nextModalInput() {
  if (!bGenerating) {
    if (!pReplayModal || nReplayModalInput >= pReplayModal->inputs.size()) return std::nullopt;
    return pReplayModal->inputs[nReplayModalInput++];
  }
  if (nModalInputsLeft <= 0 || !pSteps || pSteps->empty() || nModalAnswer >= pSteps->back().answers.size())
    return std::nullopt;
  --nModalInputsLeft;
  const std::optional<Input> in = modalInput();
  if (!in) return std::nullopt;
  pSteps->back().answers[nModalAnswer].inputs.push_back(*in);
  write(QStringLiteral("    i ") + formatInput(*in));
  return in;
}

std::optional<Input> Runner::Impl::modalInput() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popupInput(popup);
  QWidget* form = QApplication::activeModalWidget();
  if (!form)
    for (QWidget* top : visibleTopLevels())
      if (top != _pMainEditor && !top->inherits("TZoomWnd") && top->isActiveWindow()) form = top;
  if (!form) {
    for (QWidget* top : visibleTopLevels())
      if (top != _pMainEditor && !top->inherits("TZoomWnd") && !top->inherits("TEditForm")) form = top;
  }
  if (!form) return std::nullopt;
  std::vector<QWidget*> leaves, arrows;
  for (QWidget* w : form->findChildren<QWidget*>())
    if (onScreen(w) && w->isEnabled() && !isLeftAlone(w) && (childWidgets(w).empty() || isComboBox(w))) {
      leaves.push_back(w);
      if (isSpinArrow(w)) arrows.push_back(w);
    }
  if (leaves.empty()) return std::nullopt;
  // The arrows of the up-down boxes are small among many controls: they
  // get a share of their own.
  const bool arrow = !arrows.empty() && chance(0.2);
  QWidget* w = arrow ? arrows[size_t(below(int(arrows.size())))] : leaves[size_t(below(int(leaves.size())))];
  Input in;
  in.target = widgetPath(w);
  if (arrow || chance(0.6)) {
    in.kind = Input::Click;
    in.button = Qt::LeftButton;
    in.pos = pointIn(w);
  } else {
    in.kind = Input::Key;
    drawKey(in);
  }
  return in;
}

Input Runner::Impl::popupInput(QWidget* popup) {
  Input in;
  in.advanceMs = drawAdvance();
  if (chance(0.5)) {
    in.kind = Input::Key;
    in.key = chance(0.5) ? Qt::Key_Escape : (chance(0.6) ? Qt::Key_Down : Qt::Key_Return);
    QWidget* focus = QApplication::focusWidget();
    in.target = widgetPath(focus && popup->isAncestorOf(focus) ? focus : popup);
    return in;
  }
  const QPoint p = pointWithin(popup->size());
  QWidget* under = popup->childAt(p);
  in.kind = Input::Click;
  in.button = Qt::LeftButton;
  in.target = widgetPath(under ? under : popup);
  in.pos = under ? under->mapFrom(popup, p) : p;
  return in;
}

void Runner::Impl::drawKey(Input& in) {
  const KeyChoice* choice = &pickKey(kKeys);
  in.mods = choice->mods;
  if (choice->key == 0) {
    in.key = Qt::Key_A + below(26);
    if (chance(0.15)) in.mods = Qt::ShiftModifier;
  } else if (choice->key == -1) {
    in.key = Qt::Key_0 + below(10);
  } else if (choice->key == -3) {
    static const int modifiers[] = {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt};
    in.key = modifiers[below(3)];
  } else if (choice->key == -2) {
    static const int arrows[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
    static const int mods[] = {0,
                               0,
                               Qt::ControlModifier,
                               Qt::ShiftModifier,
                               Qt::AltModifier,
                               Qt::ControlModifier | Qt::AltModifier,
                               Qt::ControlModifier | Qt::ShiftModifier};
    in.key = arrows[below(4)];
    in.mods = mods[below(7)];
  } else {
    in.key = choice->key;
  }
}

std::vector<Candidate> Runner::Impl::candidates() {
  std::vector<Candidate> out;
  TMainEditor* editor = _pMainEditor;
  TEditForm* page = world.page();
  auto spread = [&out](const std::vector<QWidget*>& ws, double total) {
    if (ws.empty()) return;
    for (QWidget* w : ws)
      out.push_back({w, total / double(ws.size())});
  };
  auto leavesUnder = [](QWidget* root) {
    std::vector<QWidget*> v;
    if (!root || !root->isVisible()) return v;
    for (QWidget* w : root->findChildren<QWidget*>())
      if (onScreen(w) && !isLeftAlone(w) && (childWidgets(w).empty() || isComboBox(w))) v.push_back(w);
    return v;
  };
  std::vector<QWidget*> used;
  if (page && page->pbScreen->isVisible()) {
    out.push_back({page->pbScreen, 40});
    used.push_back(page->pbScreen);
  }
  if (editor && editor->lvAnnotations->isVisible() && !isLeftAlone(editor->lvAnnotations)) {
    out.push_back({editor->lvAnnotations->viewport(), 12});
    used.push_back(editor->lvAnnotations->viewport());
  }
  std::vector<QWidget*> toolbars = leavesUnder(editor ? editor->MainToolbar : nullptr);
  spread(toolbars, 12);
  if (page) {
    std::vector<QWidget*> panel = leavesUnder(page->pnlMain);
    spread(panel, 14);
    std::vector<QWidget*> selection = leavesUnder(page->pnlSelectionIcons);
    for (QWidget* w : leavesUnder(page->pnlPens))
      selection.push_back(w);
    spread(selection, 6);
    used.insert(used.end(), panel.begin(), panel.end());
    used.insert(used.end(), selection.begin(), selection.end());
  }
  used.insert(used.end(), toolbars.begin(), toolbars.end());
  // Everything else of the window, and the other windows.
  std::vector<QWidget*> rest, others;
  for (QWidget* top : visibleTopLevels()) {
    for (QWidget* w : leavesUnder(top))
      if (std::find(used.begin(), used.end(), w) == used.end()) (top == editor ? rest : others).push_back(w);
  }
  spread(rest, 8);
  spread(others, 4);
  return out;
}

std::vector<QWidget*> Runner::controls() const {
  std::vector<QWidget*> out;
  for (const Candidate& c : d->candidates())
    out.push_back(c.widget);
  return out;
}

QPoint Runner::Impl::pointIn(QWidget* w) {
  QRect seen = w->visibleRegion().boundingRect();
  if (seen.isEmpty()) seen = w->rect();
  TEditForm* page = world.page();
  if (page && w == page->pbScreen && !page->vShapes.empty() && chance(0.6)) {
    // Near an annotation: on its edges and handles, or inside.
    const TQKShape* s = page->vShapes[size_t(below(int(page->vShapes.size())))].pShape.get();
    const TRect r = s->getBoundsRect();
    const TPoint o = page->getCanvasOffset();
    const int xs[] = {r.Left, (r.Left + r.Right) / 2, r.Right};
    const int ys[] = {r.Top, (r.Top + r.Bottom) / 2, r.Bottom};
    const int y = ys[below(3)];
    const int dy = below(9) - 4;
    const int x = xs[below(3)];
    const int dx = below(9) - 4;
    const QPoint p(x + o.x + dx, y + o.y + dy);
    if (seen.contains(p)) return p;
    return seen.topLeft() + pointWithin(seen.size());
  }
  // Half the clicks on a combo box go to its arrow, where an editable one
  // opens its list too.
  if (isComboBox(w) && chance(0.5)) {
    const int y = below(std::max(1, w->height()));
    const int x = w->width() - 1 - below(std::min(16, std::max(1, w->width())));
    return QPoint(x, y);
  }
  return seen.topLeft() + pointWithin(seen.size());
}

QPoint Runner::Impl::pointWithin(QSize size) {
  const int y = below(std::max(1, size.height()));
  const int x = below(std::max(1, size.width()));
  return QPoint(x, y);
}

int Runner::Impl::drawMods() {
  if (chance(0.8)) return 0;
  static const int mods[] = {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier};
  return mods[below(3)];
}

int Runner::Impl::drawAdvance() {
  if (chance(0.5)) return 0;
  if (chance(0.6)) return 1 + below(100);
  return 100 + below(600);
}

Input Runner::Impl::drawInput() {
  Input in;
  in.advanceMs = drawAdvance();
  // A popup that opened (a combo box's list) gets its own events: the
  // run's when it has one for it.
  if (QWidget* popup = QApplication::activePopupWidget()) {
    if (!plan.empty() && plan.front().inPopup) {
      const PlanStep step = std::move(plan.front());
      plan.pop_front();
      Planned p = step.step();
      if (p.what == Planned::Send && !p.in.target.isEmpty()) {
        p.in.advanceMs = below(40);
        return p.in;
      }
    }
    return popupInput(popup);
  }
  if (std::optional<Input> planned = fromPlan()) return *planned;
  TEditForm* page = world.page();
  const bool editorUp = _pMainEditor && _pMainEditor->isVisible() && !QApplication::activeModalWidget();
  if (modeOf(page) && editorUp && chance(0.04)) {
    // Escape, twice, where the keyboard is (in the page list Escape is the
    // list's).
    ++nPlanPart;
    for (int i = 0; i < 2; ++i)
      then([this] {
        QWidget* to = widgetAtPath(keyTarget());
        const bool inList =
            to && _pMainEditor && (to == _pMainEditor->lvAnnotations || _pMainEditor->lvAnnotations->isAncestorOf(to));
        return to && !inList ? key(to, Qt::Key_Escape) : abort();
      });
    if (std::optional<Input> planned = fromPlan()) return *planned;
  }
  // Now and then the window manager moves the activation: to another
  // program's window, or to another window of the program, and mostly
  // back; while another program has it, the user comes back now and then
  // (or clicks into a window of the program).
  if (!nHeldButton && !QApplication::activeModalWidget()) {
    if (world.otherProgramActive() && chance(0.3)) {
      ++nPlanPart;
      then([this] { return switchTo(strSwitchedFrom, chance(0.5) ? Qt::Key_Alt : 0); });
    } else if (!world.otherProgramActive() && chance(0.012)) {
      planSwitch();
    }
    if (std::optional<Input> planned = fromPlan()) return *planned;
  }
  ++nSincePlan;
  // Behind the pace, runs come twice as close and mostly start.
  const bool behind = behindPace();
  if (!nHeldButton && page && canvas() && editorUp && nSincePlan >= (behind ? 6 : 12) &&
      chance(behind ? 1.0 / 2 : 1.0 / 6)) {
    startPlan();
    if (std::optional<Input> planned = fromPlan()) return *planned;
  }
  // After an undo that took a step back, mostly the redo that puts it again.
  if (probe && chance(0.7)) {
    in.mods = Qt::ControlModifier;
    if (probe->how.kind == Input::Key) {
      in = probe->how;
      in.key = Qt::Key_Y;
    } else {
      in = probe->how;
      in.target.replace(QLatin1String(":tbtnUndo#"), QLatin1String(":tbtnRedo#"));
      if (!widgetAtPath(in.target)) in.target.clear();
    }
    in.advanceMs = drawAdvance();
    if (!in.target.isEmpty()) return in;
    in = Input();
    in.advanceMs = drawAdvance();
  }
  if (nHeldButton) {
    const int pick = below(100);
    in.target = strHeldTarget;
    in.button = nHeldButton;
    if (pick < 55) {
      in.kind = Input::Move;
      QWidget* w = widgetAtPath(strHeldTarget);
      if (w && chance(0.3)) {
        ptHeld = pointIn(w);
      } else {
        const int dy = below(121) - 60;
        const int dx = below(121) - 60;
        ptHeld += QPoint(dx, dy);
      }
      in.pos = ptHeld;
      in.mods = drawMods();
      return in;
    }
    if (pick < 78) {
      in.kind = Input::Release;
      in.pos = ptHeld;
      return in;
    }
    if (pick < 80) {
      // The other button clicks while this one is held.
      in.kind = Input::Click;
      in.button = nHeldButton == Qt::LeftButton ? Qt::RightButton : Qt::LeftButton;
      in.pos = ptHeld;
      return in;
    }
    if (pick < 97 && bKeysWhileHeld) {
      in.kind = Input::Key;
      drawKey(in);
      if (chance(0.2)) in.key = Qt::Key_Escape, in.mods = 0;
      in.target = keyTarget();
      return in;
    }
    in.kind = Input::Wheel;
    in.pos = ptHeld;
    in.delta = chance(0.5) ? 120 : -120;
    return in;
  }
  const int pick = below(100);
  if (pick < 30) {
    in.kind = Input::Key;
    drawKey(in);
    in.target = keyTarget();
    return in;
  }
  std::vector<Candidate> cs = candidates();
  if (cs.empty()) {
    in.kind = Input::Key;
    in.key = Qt::Key_Escape;
    in.target = keyTarget();
    return in;
  }
  double total = 0;
  for (const Candidate& c : cs)
    total += c.weight;
  double at = double(rng() % 1000000) / 1000000.0 * total;
  QWidget* w = cs.back().widget;
  for (const Candidate& c : cs) {
    if (at < c.weight) {
      w = c.widget;
      break;
    }
    at -= c.weight;
  }
  in.target = widgetPath(w);
  in.pos = pointIn(w);
  in.mods = drawMods();
  in.button = chance(0.82) ? Qt::LeftButton : Qt::RightButton;
  if (pick < 62)
    in.kind = Input::Click;
  else if (pick < 82)
    in.kind = Input::Press;
  else if (pick < 87)
    in.kind = Input::DoubleClick;
  else if (pick < 93) {
    in.kind = Input::Wheel;
    in.delta = chance(0.5) ? 120 : -120;
  } else
    in.kind = Input::Move;
  return in;
}

QString Runner::Impl::keyTarget() {
  // Another program has the keyboard: none of the program's windows.
  if (world.otherProgramActive()) return QString();
  QWidget* w = QApplication::focusWidget();
  if (!w || !w->isVisible()) w = QApplication::activeWindow();
  if (!w || !w->isVisible()) w = _pMainEditor;
  return widgetPath(w);
}

// ---------------------------------------------------------------- the runner's face

Runner::Runner(World& world) : d(std::make_unique<Impl>(world)) {
  setAnswerSource(d.get());
  world.setSender([this](const Input& in) { d->send(in); });
}

void Runner::setVerbose(bool verbose) { d->bVerbose = verbose; }

Runner::Slowest Runner::slowest() const { return d->slowest; }

std::map<std::string, int> Runner::undone() const { return d->watch.undone(); }

std::pair<int, int> Runner::compared() const { return {d->watch.comparedUndos(), d->watch.comparedRedos()}; }

std::map<std::string, int> Runner::expected() const {
  std::map<std::string, int> out = d->expect.checked();
  if (const int pages = d->watch.projectPages()) out["project page"] = pages;
  return out;
}

std::pair<int, int> Runner::reopenedAndFieldKeys() const { return {d->watch.roundTrips(), d->nFieldKeys}; }

Runner::~Runner() {
  setCurrentEvent(-1);
  setAnswerSource(nullptr);
  d->world.setSender({});
  if (d->log) std::fclose(d->log);
}

static FILE* openLog(const QString& path) {
  if (path.isEmpty()) return nullptr;
  return std::fopen(QFile::encodeName(path).constData(), "w");
}

void leaveAlone(const QStringList& names) { gLeftAlone = names; }

std::optional<Failure> Runner::run(const Options& options) {
  d->reset();
  d->rng.seed(options.seed);
  d->nSeed = options.seed;
  d->bGenerating = true;
  d->bVerbose = options.verbose;
  d->bKeysWhileHeld = options.keysWhileHeld;
  d->pSteps = &vSteps;
  if (d->log) std::fclose(d->log);
  d->log = openLog(options.logFile);
  d->strLogFile = options.logFile;
  d->write(QStringLiteral("# seed %1").arg(options.seed));
  startWatchdog(kEventLimitMs,
                [this] { return "seed " + std::to_string(d->nSeed) + ", event " + std::to_string(d->nEvent); });
  std::optional<Failure> failure;
  for (int i = 0; i < options.events && !failure; ++i) {
    d->nEvent = i;
    setCurrentEvent(i);
    vSteps.push_back(Step{d->drawInput(), {}});
    d->write(formatInput(vSteps.back().input));
    failure = d->sendAndCheck(vSteps.back());
  }
  d->pSteps = nullptr;
  d->bGenerating = false;
  return failure;
}

std::optional<Failure> Runner::replay(const std::vector<Step>& steps, const QString& logFile) {
  d->reset();
  d->bGenerating = false;
  if (d->log) std::fclose(d->log);
  d->log = openLog(logFile);
  d->strLogFile = logFile;
  startWatchdog(kEventLimitMs, [this] { return "replay, event " + std::to_string(d->nEvent); });
  std::optional<Failure> failure;
  for (size_t i = 0; i < steps.size() && !failure; ++i) {
    d->nEvent = int(i);
    setCurrentEvent(int(i));
    d->pReplayStep = &steps[i];
    d->nReplayAnswer = 0;
    vSteps.push_back(steps[i]);
    d->write(formatInput(steps[i].input));
    Step copy = steps[i];
    failure = d->sendAndCheck(copy);
  }
  d->pReplayStep = nullptr;
  return failure;
}

} // namespace ol::exerciser
