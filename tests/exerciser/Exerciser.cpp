// The exerciser's events: their text form, the widget paths they address,
// drawing them from the seed against the window as it is, sending them as
// real input, and the checks after each.
#include "tests/exerciser/Exerciser.h"

#include "tests/exerciser/Expectations.h"
#include "tests/exerciser/PageWatch.h"
#include "tests/exerciser/WindowInput.h"

#include "annotation/uGraphUtils.h"
#include "annotation/uPalette.h"
#include "annotation/uShapes.h"
#include "annotation/uTextObject.h"
#include "annotation/uAnnotationCtrl.h"
#include "editor/uAnnotation.h"
#include "editor/uBmpOperation.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ControlDrag.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"

#include <QAbstractScrollArea>
#include <climits>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QTest>
#include <QTextStream>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <time.h>

namespace ol::exerciser {

// ---------------------------------------------------------------- text form

namespace {

QString encode(const QString& s) {
  if (s.isEmpty()) return QStringLiteral("-");
  return QString::fromLatin1(QUrl::toPercentEncoding(s, "/:#@."));
}
QString decode(const QString& s) {
  if (s == QLatin1String("-")) return QString();
  return QUrl::fromPercentEncoding(s.toLatin1());
}

bool parseInput(const QStringList& f, int from, Input& in) {
  if (f.size() < from + 9 || f[from].size() != 1) return false;
  in.kind = Input::Kind(f[from][0].toLatin1());
  in.target = decode(f[from + 1]);
  in.pos = QPoint(f[from + 2].toInt(), f[from + 3].toInt());
  in.button = f[from + 4].toInt();
  in.mods = f[from + 5].toInt();
  in.key = f[from + 6].toInt();
  in.delta = f[from + 7].toInt();
  in.advanceMs = f[from + 8].toInt();
  return true;
}

} // namespace

QString formatInput(const Input& in) {
  return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
      .arg(QChar::fromLatin1(in.kind))
      .arg(encode(in.target))
      .arg(in.pos.x())
      .arg(in.pos.y())
      .arg(in.button)
      .arg(in.mods)
      .arg(in.key)
      .arg(in.delta)
      .arg(in.advanceMs);
}

static QString formatAnswer(const Answer& a) {
  return QStringLiteral("  a %1 %2 %3").arg(QChar::fromLatin1(a.kind)).arg(a.value).arg(encode(a.text));
}

QString formatSteps(const std::vector<Step>& steps) {
  QString out;
  for (const Step& s : steps) {
    out += formatInput(s.input) + QLatin1Char('\n');
    for (const Answer& a : s.answers) {
      out += formatAnswer(a) + QLatin1Char('\n');
      for (const Input& in : a.inputs)
        out += QStringLiteral("    i ") + formatInput(in) + QLatin1Char('\n');
    }
  }
  return out;
}

std::vector<Step> parseSteps(const QString& text) {
  std::vector<Step> steps;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f[0] == QLatin1String("a") && f.size() >= 4 && !steps.empty()) {
      Answer a;
      a.kind = Answer::Kind(f[1][0].toLatin1());
      a.value = f[2].toInt();
      a.text = decode(f[3]);
      steps.back().answers.push_back(a);
    } else if (f[0] == QLatin1String("i") && !steps.empty() && !steps.back().answers.empty()) {
      Input in;
      if (parseInput(f, 1, in)) steps.back().answers.back().inputs.push_back(in);
    } else {
      Step s;
      if (parseInput(f, 0, s.input)) steps.push_back(s);
    }
  }
  return steps;
}

// ---------------------------------------------------------------- widget paths

namespace {

QString keyOf(const QWidget* w) {
  return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':') + w->objectName();
}

std::vector<QWidget*> visibleTopLevels() {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !w->inherits("QDesktopScreenWidget")) out.push_back(w);
  // The set Qt keeps has no order: order by kind, name and place.
  std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
    const QString ka = keyOf(a), kb = keyOf(b);
    if (ka != kb) return ka < kb;
    if (a->y() != b->y()) return a->y() < b->y();
    return a->x() < b->x();
  });
  return out;
}

std::vector<QWidget*> childWidgets(const QWidget* parent) {
  std::vector<QWidget*> out;
  for (QObject* o : parent->children())
    if (o->isWidgetType()) out.push_back(static_cast<QWidget*>(o));
  return out;
}

QString step(const QWidget* w, const std::vector<QWidget*>& siblings) {
  int index = 0;
  const QString key = keyOf(w);
  for (QWidget* s : siblings) {
    if (s == w) break;
    if (keyOf(s) == key) ++index;
  }
  return key + QLatin1Char('#') + QString::number(index);
}

} // namespace

QString widgetPath(const QWidget* widget) {
  if (!widget) return QString();
  QStringList parts;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (w->isWindow()) {
      parts.prepend(step(w, visibleTopLevels()));
      break;
    }
    parts.prepend(step(w, childWidgets(w->parentWidget())));
  }
  return parts.join(QLatin1Char('/'));
}

QWidget* widgetAtPath(const QString& path) {
  if (path.isEmpty()) return nullptr;
  const QStringList parts = path.split(QLatin1Char('/'));
  std::vector<QWidget*> candidates = visibleTopLevels();
  QWidget* found = nullptr;
  for (const QString& part : parts) {
    const int hash = part.lastIndexOf(QLatin1Char('#'));
    const QString key = part.left(hash);
    const int index = part.mid(hash + 1).toInt();
    found = nullptr;
    int seen = 0;
    for (QWidget* c : candidates) {
      if (keyOf(c) != key) continue;
      if (seen++ == index) {
        found = c;
        break;
      }
    }
    if (!found) return nullptr;
    candidates = childWidgets(found);
  }
  return found && found->isVisible() ? found : nullptr;
}

// ---------------------------------------------------------------- watchdog

namespace {

// The user-interface thread's clock and the event's start on it and on the
// wall clock (0: no event running).
clockid_t gUiClock;
std::atomic<int64_t> gEventStart{0};
std::atomic<int64_t> gEventStartCpu{0};
std::atomic<int> gCurrentEvent{-1};
std::mutex gWatchMutex;
std::function<std::string()> gDescribe;

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
int64_t uiCpuMs() {
  timespec t{};
  clock_gettime(gUiClock, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

// How long one event may keep the user-interface thread busy. The
// sanitizers make the code five to ten times slower: loading a project of
// twenty pages, well under a second without them, takes several with them.
#if defined(__SANITIZE_ADDRESS__)
const int kEventLimitMs = 25000;
#else
const int kEventLimitMs = 5000;
#endif

void startWatchdog(int limitMs, std::function<std::string()> describe) {
  {
    std::lock_guard<std::mutex> lock(gWatchMutex);
    gDescribe = std::move(describe);
  }
  static bool started = false;
  if (started) return;
  started = true;
  pthread_getcpuclockid(pthread_self(), &gUiClock);
  // The limit counts the thread's own time, so that a loaded machine does
  // not make a hang; a thread that waits (a loop nobody ends) is caught by
  // the wall clock, with room for the load.
  std::thread([limitMs] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const int64_t start = gEventStart.load();
      if (start == 0) continue;
      const int64_t cpu = uiCpuMs() - gEventStartCpu.load();
      const int64_t wall = nowMs() - start;
      if (cpu <= limitMs && wall <= 12 * limitMs) continue;
      if (gEventStart.load() != start) continue;
      std::string text;
      {
        std::lock_guard<std::mutex> lock(gWatchMutex);
        if (gDescribe) text = gDescribe();
      }
      std::fprintf(stderr,
                   "exerciser: HANG at event %d: the user-interface thread did not come back to the event loop "
                   "(%lld ms of its time, %lld ms in all); %s\n",
                   gCurrentEvent.load(), static_cast<long long>(cpu), static_cast<long long>(wall), text.c_str());
      std::fflush(stderr);
      std::abort();
    }
  }).detach();
}

int currentEvent() { return gCurrentEvent.load(); }

void watchdogEventStarted() {
  gEventStartCpu.store(uiCpuMs());
  gEventStart.store(nowMs());
}
void watchdogEventEnded() { gEventStart.store(0); }

// ---------------------------------------------------------------- the runner

namespace {

// The keys users press, with how often.
struct KeyChoice {
  int key;
  int mods;
  int weight;
};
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

// The target of a switch to another program's window.
const QString kOtherProgram = QStringLiteral("QWindow:AnotherProgram#0");

// Widgets the exerciser leaves alone: what reaches the network or a printer,
// and those named by hand (a long run that steps around a known fault).
bool isLeftAlone(const QWidget* w) {
  static const QStringList names{QStringLiteral("btnUpload"), QStringLiteral("lblUpload"), QStringLiteral("btnPrint"),
                                 QStringLiteral("btnFirefox")};
  for (; w; w = w->parentWidget())
    if (names.contains(w->objectName()) || gLeftAlone.contains(w->objectName())) return true;
  return false;
}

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

// A field of the page's property panel that the user types text into (the
// font-size box): its keys are its own.
bool isPanelField(TEditForm* page, const QWidget* w) {
  return page && w && page->pnlMain && page->pnlMain->isAncestorOf(w) && isTextField(w);
}

// A combo box takes clicks itself (its list opens), whatever it holds.
bool isComboBox(const QWidget* w) { return qobject_cast<const QComboBox*>(w) != nullptr; }
// An arrow of an up-down box.
bool isSpinArrow(const QWidget* w) { return w->parentWidget() && w->parentWidget()->inherits("TUpDown"); }

// Ctrl+Z and Ctrl+Y are commands of the editor window only: in another
// window (the note list, a dialog) they take nothing back, and neither do
// they in the window's page list, whose keys are the list's own, nor in a
// text field of the window, where they take back the typing.
bool toEditorWindow(const Input& in) {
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

struct Candidate {
  QWidget* widget;
  double weight;
};

bool isEscape(const Input& in) { return in.kind == Input::Key && in.key == Qt::Key_Escape && in.mods == 0; }

// The mode the page is in that Escape leaves, or null.
const char* modeOf(TEditForm* page) {
  if (QApplication::activePopupWidget()) return "a menu";
  if (!page) return nullptr;
  if ((page->pbScreen && page->pbScreen->Dragging()) || vcl::ControlDrag::instance().source()) return "a drag";
  if (page->isTextEditorShown()) return "the text editor";
  if (page->pnlPens && !page->pnlPens->isHidden()) return "a drawing";
  if (page->pSelection) return "a selection frame";
  return nullptr;
}

} // namespace

QStringList menuPaths(QMenu* menu) {
  QStringList out;
  std::function<void(QMenu*, const QString&, int)> walk = [&](QMenu* m, const QString& prefix, int depth) {
    if (!m || depth > 3) return;
    for (QAction* a : m->actions()) {
      if (a->isSeparator() || !a->isVisible() || !a->isEnabled()) continue;
      const QString text = QString(a->text()).remove(QLatin1Char('&'));
      if (a->menu())
        walk(a->menu(), prefix + text + QLatin1Char('/'), depth + 1);
      else
        out << prefix + text;
    }
  };
  walk(menu, QString(), 0);
  return out;
}

// Every menu that comes up (a context menu, a tool button's drop-down) runs
// its own loop; once it is up it gets its answer as real input: the chosen
// item's path taken with the mouse (a click on each item, sub-menus opening
// on theirs) or with the keys (Down to the item, Right into a sub-menu,
// Return on the last), or Escape.
class MenuWatcher final : public QObject {
public:
  explicit MenuWatcher(AnswerSource& answers) : answers(answers) { qApp->installEventFilter(this); }
  ~MenuWatcher() override { qApp->removeEventFilter(this); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->inherits("QMenu")) return false;
    QPointer<QMenu> menu = static_cast<QMenu*>(watched);
    QTimer::singleShot(0, menu, [this, menu] {
      if (menu && menu->isVisible()) act(menu);
    });
    return false;
  }

private:
  void act(QMenu* menu) {
    if (root && root->isVisible() && menu != root && path.isEmpty()) return; // a sub-menu nobody asked for
    if (path.isEmpty()) {
      const Answer answer = answers.next(Answer::Menu, menuPaths(menu));
      root = menu;
      byKeys = answer.value == 1;
      if (answer.text.isEmpty()) {
        sendKeyClick(menu, Qt::Key_Escape);
        return;
      }
      path = answer.text.split(QLatin1Char('/'));
    }
    const QString step = path.takeFirst();
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
      if (!item && a->isVisible() && a->isEnabled() && !a->isSeparator() &&
          QString(a->text()).remove(QLatin1Char('&')) == step)
        item = a;
    if (!item) {
      // Not there (a replayed list on another menu): the menu is dismissed.
      path.clear();
      for (QPointer<QMenu> m = menu; m && m->isVisible();) {
        sendKeyClick(m, Qt::Key_Escape);
        m = m == root ? nullptr : root.data();
      }
      return;
    }
    if (!item->menu()) path.clear();
    if (byKeys) {
      for (int i = 0; i <= int(menu->actions().size()) && menu->activeAction() != item; ++i)
        sendKeyClick(menu, Qt::Key_Down);
      if (menu->activeAction() == item) {
        sendKeyClick(menu, item->menu() ? Qt::Key_Right : Qt::Key_Return);
        return;
      }
    }
    const QPoint at = menu->actionGeometry(item).center();
    sendMouse(menu, QEvent::MouseMove, Qt::NoButton, {}, at);
    // A click needs its button up: one held since before the menu came up
    // (a drag the menu cut into) is let go first, and the menu, which has
    // the mouse, gets the release.
    if (QTestPrivate::qtestMouseButtons & Qt::LeftButton) sendMouse(menu, QEvent::MouseButtonRelease, Qt::LeftButton, {}, at);
    sendClick(menu, at);
    // A sub-menu that the click did not open opens with the key; one that
    // does not open at all ends the menu.
    if (item->menu() && menu->isVisible() && !item->menu()->isVisible()) {
      if (menu->activeAction() == item) sendKeyClick(menu, Qt::Key_Right);
      if (!item->menu()->isVisible()) {
        path.clear();
        sendKeyClick(menu, Qt::Key_Escape);
        if (root && root != menu && root->isVisible()) sendKeyClick(root, Qt::Key_Escape);
      }
    }
  }

  AnswerSource& answers;
  QPointer<QMenu> root;
  QStringList path; // the steps still to take, into the sub-menus
  bool byKeys = false;
};

struct Runner::Impl : AnswerSource {
  World& world;
  explicit Impl(World& w) : world(w) {}
  MenuWatcher menus{*this};

  std::mt19937_64 rng;
  bool bGenerating = false;
  bool bVerbose = false;
  bool bKeysWhileHeld = true;
  uint64_t nSeed = 0;
  int nEvent = -1;
  FILE* log = nullptr;
  // Where the log goes; the pictures of a failed undo/redo go beside it.
  QString strLogFile;
  std::vector<Step>* pSteps = nullptr;
  // Replay: the answers of the event being sent, taken in order.
  const Step* pReplayStep = nullptr;
  size_t nReplayAnswer = 0;
  // Generation: the mouse as the exerciser holds it.
  int nHeldButton = 0;
  QString strHeldTarget;
  QPoint ptHeld;
  // An undo that took a step back: the picture before it, the histories'
  // sizes before it, and how it was given.
  struct UndoProbe {
    TEditForm* page = nullptr;
    QImage before;
    size_t undo = 0, redo = 0;
    Input how;
  };
  std::optional<UndoProbe> probe;
  // The page as a key typed into a field of its panel found it.
  struct FieldKey {
    TEditForm* page = nullptr;
    QString field;
    PageWatch::Model model;
    size_t undo = 0, redo = 0;
    const TQKShape* selected = nullptr;
    bool frame = false;
  };
  int nFieldKeys = 0;
  // The pages saved and opened again: every so many events, at the next
  // moment at rest; every fourth time through a project.
  static constexpr int kRoundTripEvery = 150;
  int nSinceRoundTrip = 0;
  int nRoundTripsMade = 0;
  Runner::Slowest slowest;
  PageWatch watch{world};
  Expectations expect;
  // Escapes sent in a row to the editor window, none while a menu was up.
  int nEscapes = 0;
  // Generation: the events still to draw for the modal form that is up,
  // and its answer among the event's; replay: that answer and its next.
  int nModalInputsLeft = 0;
  size_t nModalAnswer = 0;
  const Answer* pReplayModal = nullptr;
  size_t nReplayModalInput = 0;
  // An item a planned run asks the next menu for (the start of its path).
  QString strMenuChoice;

  int below(int n) { return n <= 1 ? 0 : int(rng() % uint64_t(n)); }
  bool chance(double p) { return double(rng() % 1000000) < p * 1000000.0; }

  void write(const QString& line) {
    if (!log) return;
    std::fputs(line.toUtf8().constData(), log);
    std::fputc('\n', log);
    std::fflush(log);
  }

  // ---- answers

  Answer next(Answer::Kind kind, const QStringList& choices) override {
    Answer a{kind, -1, {}, {}};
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

  std::optional<Input> nextModalInput() override {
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

  // A click or a key for the form that is up (the modal one, else the
  // newest visible top-level window that is not the editor), or for the
  // list a combo box of it opened.
  std::optional<Input> modalInput() {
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
      if (w->isVisible() && w->isEnabled() && !isLeftAlone(w) && (childWidgets(w).empty() || isComboBox(w))) {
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

  // An event for a popup that is up (a combo box's list): a click on what
  // lies under a point of it, or a key to what has the keyboard in it.
  Input popupInput(QWidget* popup) {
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

  // ---- drawing events

  void drawKey(Input& in) {
    int total = 0;
    for (const KeyChoice& k : kKeys)
      total += k.weight;
    int pick = below(total);
    const KeyChoice* choice = &kKeys[0];
    for (const KeyChoice& k : kKeys) {
      if (pick < k.weight) {
        choice = &k;
        break;
      }
      pick -= k.weight;
    }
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

  // The widgets a mouse event may go to, weighted towards the canvas, the
  // page list, the toolbars and the property panel.
  std::vector<Candidate> candidates() {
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
        if (w->isVisible() && !isLeftAlone(w) && (childWidgets(w).empty() || isComboBox(w))) v.push_back(w);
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

  // A point of the widget's part on the screen: what its scroll area or
  // its neighbours hide takes no click (and a press there would not move
  // the keyboard as the window system's would).
  QPoint pointIn(QWidget* w) {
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

  // Each draw is a statement of its own: two draws in one expression come in
  // whatever order the compiler chooses, and a seed must make the same events
  // whichever compiler built the exerciser. The vertical one comes first, as
  // in the event lists drawn so far.
  QPoint pointWithin(QSize size) {
    const int y = below(std::max(1, size.height()));
    const int x = below(std::max(1, size.width()));
    return QPoint(x, y);
  }

  int drawMods() {
    if (chance(0.8)) return 0;
    static const int mods[] = {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier};
    return mods[below(3)];
  }

  int drawAdvance() {
    if (chance(0.5)) return 0;
    if (chance(0.6)) return 1 + below(100);
    return 100 + below(600);
  }

  // ---- planned runs of events

  // The rare steps made common: now and then a run of one to three
  // deletions and picture operations, the kinds undone least so far first,
  // then a chain of two to six undos and some redos; and Escape twice over
  // a page in a mode. Each event of a run is drawn when its turn comes,
  // against the window as it is then.
  struct Planned {
    enum What { Send, Skip, Abort } what = Send;
    Input in;
  };
  // The steps to come, each with the part of the run it belongs to (an
  // operation, a deletion, a chain of undos): a step that cannot be taken
  // drops the rest of its part.
  struct PlanStep {
    int part = 0;
    std::function<Planned()> step;
  };
  std::deque<PlanStep> plan;
  int nPlanPart = 0;
  void then(std::function<Planned()> step) { plan.push_back({nPlanPart, std::move(step)}); }
  int nSincePlan = 0;

  static Planned skip() { return Planned{Planned::Skip, {}}; }
  static Planned abort() { return Planned{Planned::Abort, {}}; }
  static Planned mouse(Input::Kind kind, QWidget* w, QPoint at, int button = Qt::LeftButton) {
    Planned p;
    p.in.kind = kind;
    p.in.target = widgetPath(w);
    p.in.pos = at;
    p.in.button = button;
    return p;
  }
  static Planned key(QWidget* w, int key, int mods = 0) {
    Planned p;
    p.in.kind = Input::Key;
    p.in.target = widgetPath(w);
    p.in.key = key;
    p.in.mods = mods;
    return p;
  }
  static bool usable(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }
  static QPoint middle(const QWidget* w) { return QPoint(w->width() / 2, w->height() / 2); }
  // The canvas, where the page takes its keys and clicks.
  QWidget* canvas() {
    TEditForm* page = world.page();
    return page && usable(page->pbScreen) ? page->pbScreen : nullptr;
  }
  static QPoint onCanvas(TEditForm* page, TPoint p) {
    const TPoint o = page->getCanvasOffset();
    return QPoint(p.x + o.x, p.y + o.y);
  }
  // The part of the canvas on the screen, in the canvas's coordinates.
  static QRect seenOf(const QWidget* w) { return w->visibleRegion().boundingRect(); }
  // A point of the picture on the screen that no annotation covers, in the
  // canvas's coordinates; none when the tries find none.
  std::optional<QPoint> freePoint(TEditForm* page) {
    TRect r;
    page->getImageRect(r);
    const QRect picture = QRect(onCanvas(page, TPoint(r.Left, r.Top)), QSize(r.Width(), r.Height()))
                              .intersected(seenOf(page->pbScreen).adjusted(0, 0, -10, -10));
    if (picture.width() < 20 || picture.height() < 20) return std::nullopt;
    const TPoint o = page->getCanvasOffset();
    for (int i = 0; i < 20; ++i) {
      const QPoint p = picture.topLeft() + pointWithin(picture.size());
      if (!page->shapeAt(p.x() - o.x, p.y() - o.y)) return p;
    }
    return std::nullopt;
  }
  // The middle of an annotation when it is on the screen.
  static std::optional<QPoint> middleOf(TEditForm* page, const TQKShape* s) {
    const TRect r = s->getMainRect();
    const QPoint p = onCanvas(page, TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    if (!seenOf(page->pbScreen).contains(p)) return std::nullopt;
    return p;
  }
  // The page has the keyboard.
  static bool keysOnPage(TEditForm* page) {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == page->scrollBox || page->scrollBox->isAncestorOf(focus));
  }
  // A key, where the keyboard is.
  Planned typed(int k, int mods = 0) {
    const QString to = keyTarget();
    if (to.isEmpty()) return abort();
    Planned p = key(nullptr, k, mods);
    p.in.target = to;
    return p;
  }

  // The window the activation last went away from.
  QString strSwitchedFrom;
  Planned switchTo(const QString& window, int key) {
    Planned p;
    p.in.kind = Input::Switch;
    p.in.target = window.isEmpty() ? kOtherProgram : window;
    p.in.key = key;
    return p;
  }
  // Away to another program's window (or another window of the program),
  // mostly with Alt+Tab, and mostly back at once the same way.
  void planSwitch() {
    QWidget* from = QApplication::activeWindow();
    if (!from) return;
    ++nPlanPart;
    strSwitchedFrom = widgetPath(from);
    std::vector<QWidget*> others;
    for (QWidget* top : visibleTopLevels())
      if (top != from && top->windowType() != Qt::Popup && top->windowType() != Qt::ToolTip &&
          !top->inherits("TZoomWnd") && !top->testAttribute(Qt::WA_ShowWithoutActivating) &&
          !(top->windowFlags() & Qt::WindowDoesNotAcceptFocus) && top->windowHandle())
        others.push_back(top);
    const int key = chance(0.7) ? Qt::Key_Alt : 0;
    const QString to =
        !others.empty() && chance(0.4) ? widgetPath(others[size_t(below(int(others.size())))]) : QString();
    then([this, to, key] { return switchTo(to, key); });
    if (chance(0.8)) then([this, key] { return switchTo(strSwitchedFrom, key); });
  }

  std::optional<Input> fromPlan() {
    while (!plan.empty()) {
      const PlanStep step = std::move(plan.front());
      plan.pop_front();
      Planned p = step.step();
      if (p.what == Planned::Send && !p.in.target.isEmpty()) {
        p.in.advanceMs = below(40);
        return p.in;
      }
      if (p.what == Planned::Abort)
        while (!plan.empty() && plan.front().part == step.part)
          plan.pop_front();
    }
    return std::nullopt;
  }

  // A point on the screen where a click finds the annotation: its middle,
  // or one of a few points of its bounds.
  std::optional<QPoint> pointOn(TEditForm* page, const TQKShape* s) {
    const TPoint o = page->getCanvasOffset();
    const QRect seen = seenOf(page->pbScreen);
    auto finds = [&](QPoint p) { return seen.contains(p) && page->shapeAt(p.x() - o.x, p.y() - o.y) == s; };
    if (const std::optional<QPoint> p = middleOf(page, s); p && finds(*p)) return p;
    TRect r = s->getBoundsRect();
    normalizeRect(r);
    for (int i = 0; i < 20; ++i) {
      const int y = r.Top + below(std::max(1, r.Height()));
      const int x = r.Left + below(std::max(1, r.Width()));
      const QPoint p = onCanvas(page, TPoint(x, y));
      if (finds(p)) return p;
    }
    return std::nullopt;
  }

  // A click on an annotation on the screen selects it (and gives the canvas
  // the keyboard); the next steps work on the selected one.
  void planSelection() {
    then([this] {
      TEditForm* page = world.page();
      if (!page || !canvas() || page->vDrawingOrder.empty()) return abort();
      const TQKShape* s = page->vDrawingOrder[size_t(below(int(page->vDrawingOrder.size())))];
      const std::optional<QPoint> p = pointOn(page, s);
      return p ? mouse(Input::Click, page->pbScreen, *p) : abort();
    });
  }

  // The selected annotation dragged a little by a point on it.
  void planMove() {
    ++nPlanPart;
    planSelection();
    auto from = std::make_shared<QPoint>();
    auto by = std::make_shared<QPoint>();
    then([this, from, by] {
      TEditForm* page = world.page();
      if (!page || !canvas() || !page->pSelectedShape) return abort();
      const std::optional<QPoint> p = pointOn(page, page->pSelectedShape);
      if (!p) return abort();
      *from = *p;
      const int dy = below(81) - 40;
      const int dx = below(81) - 40;
      *by = QPoint(dx, dy);
      return mouse(Input::Press, page->pbScreen, *from);
    });
    for (int k = 1; k <= 3; ++k)
      then([this, from, by, k] {
        return canvas() ? mouse(k < 3 ? Input::Move : Input::Release, canvas(), *from + *by * k / 2) : abort();
      });
  }

  // An annotation not at the top (or not at the bottom) of the drawing
  // order brought to the front (sent to the back): with Ctrl+Alt and the
  // arrow on the canvas, or from its menu.
  void planOrder() {
    ++nPlanPart;
    const bool front = chance(0.5);
    const bool byMenu = chance(0.5);
    then([this, front, byMenu] {
      TEditForm* page = world.page();
      if (!page || !canvas() || page->vDrawingOrder.size() < 2) return abort();
      std::vector<const TQKShape*> order(page->vDrawingOrder.begin(), page->vDrawingOrder.end());
      // Not the one at that end already.
      if (front) order.pop_back(); else order.erase(order.begin());
      const TQKShape* s = order[size_t(below(int(order.size())))];
      const std::optional<QPoint> p = pointOn(page, s);
      if (!p) return abort();
      if (byMenu) strMenuChoice = front ? QStringLiteral("Bring to Front") : QStringLiteral("Send to Back");
      return mouse(Input::Click, page->pbScreen, *p, byMenu ? Qt::RightButton : Qt::LeftButton);
    });
    if (!byMenu)
      then([this, front] {
        TEditForm* page = world.page();
        if (!page || !canvas() || !page->pSelectedShape || !keysOnPage(page)) return abort();
        return typed(front ? Qt::Key_Up : Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
      });
  }

  // The annotation list open (from the page's menu), an annotation selected
  // on the canvas, then another annotation's note right-clicked and its
  // menu answered with a command on the annotation.
  void planNoteMenu() {
    ++nPlanPart;
    then([this] {
      TEditForm* page = world.page();
      if (!page || !canvas() || page->vShapes.size() < 2) return abort();
      if (page->pAnnotationsForm && page->pAnnotationsForm->isVisible()) return skip();
      const std::optional<QPoint> p = freePoint(page);
      if (!p) return abort();
      strMenuChoice = QStringLiteral("Renumber...");
      return mouse(Input::Click, page->pbScreen, *p, Qt::RightButton);
    });
    planSelection();
    then([this] {
      TEditForm* page = world.page();
      if (!page || !page->pAnnotationsForm || !page->pAnnotationsForm->isVisible()) return abort();
      std::vector<QWidget*> notes;
      for (const TShapeDescriptor& d : page->vShapes)
        if (d.pCtrl && d.pShape.get() != page->pSelectedShape && usable(d.pCtrl->viewport()) &&
            !seenOf(d.pCtrl->viewport()).isEmpty())
          notes.push_back(d.pCtrl->viewport());
      if (notes.empty()) return abort();
      QWidget* note = notes[size_t(below(int(notes.size())))];
      static const char* const items[] = {"Delete annotation", "Cut", "Bring to Front", "Send to Back", "Copy"};
      strMenuChoice = QString::fromLatin1(items[below(5)]);
      const QRect seen = seenOf(note);
      return mouse(Input::Click, note, seen.topLeft() + pointWithin(seen.size()), Qt::RightButton);
    });
  }

  // A control of the selected annotation's panel (a box or a button)
  // clicked.
  void planStyle() {
    ++nPlanPart;
    planSelection();
    then([this] {
      TEditForm* page = world.page();
      if (!page || !page->pSelectedShape || !usable(page->pnlMain)) return abort();
      std::vector<QWidget*> controls;
      for (QWidget* w : page->pnlMain->findChildren<QWidget*>())
        if (usable(w) && !isLeftAlone(w) && (w->inherits("TCheckBox") || w->inherits("TToolButton")))
          controls.push_back(w);
      if (controls.empty()) return abort();
      QWidget* w = controls[size_t(below(int(controls.size())))];
      return mouse(Input::Click, w, middle(w));
    });
  }

  // The selected annotation copied and pasted, with the keys or the
  // panel's buttons.
  void planPaste() {
    ++nPlanPart;
    planSelection();
    then([this] {
      TEditForm* page = world.page();
      if (!page || !canvas() || !page->pSelectedShape) return abort();
      if (chance(0.5) && usable(page->tbtnCopyShape))
        return mouse(Input::Click, page->tbtnCopyShape, middle(page->tbtnCopyShape));
      return typed(Qt::Key_C, Qt::ControlModifier);
    });
    then([this] {
      TEditForm* page = world.page();
      if (!page || !canvas()) return abort();
      if (chance(0.5) && usable(page->tbtnPasteShape))
        return mouse(Input::Click, page->tbtnPasteShape, middle(page->tbtnPasteShape));
      return typed(Qt::Key_V, Qt::ControlModifier);
    });
  }

  // With an annotation selected, a click into a text field of its panel
  // (the font-size box) and a few keys typed there: digits, Delete,
  // Backspace, Ctrl+A, Ctrl+Z, now and then Return.
  void planFieldKeys() {
    ++nPlanPart;
    planSelection();
    then([this] {
      TEditForm* page = world.page();
      if (!page || !page->pSelectedShape || !usable(page->pnlMain)) return abort();
      std::vector<QWidget*> fields;
      for (QWidget* w : page->pnlMain->findChildren<QWidget*>())
        if (usable(w) && !isLeftAlone(w) && isPanelField(page, w) && !seenOf(w).isEmpty()) fields.push_back(w);
      if (fields.empty()) return abort();
      QWidget* w = fields[size_t(below(int(fields.size())))];
      // An editable combo box's text is its line edit's, which takes the click.
      if (auto* box = qobject_cast<QComboBox*>(w); box && box->lineEdit()) w = box->lineEdit();
      return mouse(Input::Click, w, middle(w));
    });
    static const KeyChoice kFieldKeys[] = {
        {-1, 0, 10}, // a digit (drawn)
        {Qt::Key_Delete, 0, 6},
        {Qt::Key_Backspace, 0, 4},
        {Qt::Key_A, Qt::ControlModifier, 4},
        {Qt::Key_Z, Qt::ControlModifier, 4},
        {Qt::Key_Y, Qt::ControlModifier, 2},
        {Qt::Key_Left, 0, 2},
        {Qt::Key_Return, 0, 1},
    };
    const int keys = 2 + below(5);
    for (int i = 0; i < keys; ++i)
      then([this] {
        TEditForm* page = world.page();
        if (!page || !isPanelField(page, QApplication::focusWidget())) return abort();
        int total = 0;
        for (const KeyChoice& k : kFieldKeys)
          total += k.weight;
        int at = below(total);
        const KeyChoice* pick = &kFieldKeys[0];
        for (const KeyChoice& k : kFieldKeys) {
          if (at < k.weight) {
            pick = &k;
            break;
          }
          at -= k.weight;
        }
        return typed(pick->key == -1 ? Qt::Key_0 + below(10) : pick->key, pick->mods);
      });
  }

  // A drawing begun with the pen, then another page from the page list.
  void planDrawingThenPage() {
    ++nPlanPart;
    then([this] {
      TMainEditor* editor = _pMainEditor;
      if (!editor || !usable(editor->btnTextPen) || !canvas()) return abort();
      return mouse(Input::Click, editor->btnTextPen, middle(editor->btnTextPen));
    });
    auto from = std::make_shared<QPoint>();
    then([this, from] {
      TEditForm* page = world.page();
      const std::optional<QPoint> p = page && canvas() ? freePoint(page) : std::nullopt;
      if (!p) return abort();
      *from = *p;
      return mouse(Input::Press, page->pbScreen, *from);
    });
    then([this, from] { return canvas() ? mouse(Input::Move, canvas(), *from + QPoint(30, 20)) : abort(); });
    then([this, from] { return canvas() ? mouse(Input::Release, canvas(), *from + QPoint(30, 20)) : abort(); });
    then([this] { return otherPage(); });
  }

  // A click on another page in the page list.
  Planned otherPage() {
    TMainEditor* editor = _pMainEditor;
    TEditForm* page = world.page();
    if (!editor || !page || editor->getEditFormCount() < 2 || !usable(editor->lvAnnotations->viewport()))
      return abort();
    const int current = editor->indexOfEditForm(page);
    const int other = (current + 1 + below(editor->getEditFormCount() - 1)) % editor->getEditFormCount();
    const QRect item = editor->lvAnnotations->visualRect(editor->lvAnnotations->model()->index(other, 0));
    if (!seenOf(editor->lvAnnotations->viewport()).contains(item.center())) return abort();
    return mouse(Input::Click, editor->lvAnnotations->viewport(), item.center());
  }

  void planDeletion() {
    ++nPlanPart;
    // A click in the middle of an annotation on the screen selects it (and
    // gives the canvas the keyboard).
    then([this] {
      TEditForm* page = world.page();
      if (!page || !canvas()) return abort();
      std::vector<QPoint> seen;
      for (const TQKShape* s : page->vDrawingOrder)
        if (const std::optional<QPoint> p = middleOf(page, s)) seen.push_back(*p);
      if (seen.empty()) return abort();
      return mouse(Input::Click, page->pbScreen, seen[size_t(below(int(seen.size())))]);
    });
    // Delete, the property panel's delete button, or the menu's item.
    then([this] {
      TEditForm* page = world.page();
      if (!page || !canvas() || !page->pSelectedShape) return skip();
      const int how = below(3);
      if (how == 1 && usable(page->tbtnDeleteAnnotation))
        return mouse(Input::Click, page->tbtnDeleteAnnotation, middle(page->tbtnDeleteAnnotation));
      if (how == 2)
        if (const std::optional<QPoint> p = middleOf(page, page->pSelectedShape)) {
          strMenuChoice = QStringLiteral("Delete annotation");
          return mouse(Input::Click, page->pbScreen, *p, Qt::RightButton);
        }
      return typed(Qt::Key_Delete);
    });
  }

  void planOperation(int type) {
    ++nPlanPart;
    // The pointer tool.
    then([this] {
      TEditForm* page = world.page();
      if (!page || !canvas() || !_pMainEditor) return abort();
      if (page->isToolDown(&TMainEditor::btnPointer) || !usable(_pMainEditor->btnPointer)) return skip();
      return mouse(Input::Click, _pMainEditor->btnPointer, middle(_pMainEditor->btnPointer));
    });
    if (type != boCrop && chance(0.4)) {
      // The whole picture: a click where nothing is gives the canvas the
      // keyboard, then Ctrl+A.
      then([this] {
        TEditForm* page = world.page();
        if (!page || !canvas()) return abort();
        if (keysOnPage(page)) return skip();
        const std::optional<QPoint> p = freePoint(page);
        return p ? mouse(Input::Click, page->pbScreen, *p) : abort();
      });
      then([this] { return canvas() ? typed(Qt::Key_A, Qt::ControlModifier) : abort(); });
    } else {
      // A frame dragged from a point of the picture on the screen that no
      // annotation covers.
      auto from = std::make_shared<QPoint>(), to = std::make_shared<QPoint>();
      then([this, from, to] {
        TEditForm* page = world.page();
        if (!page || !canvas()) return abort();
        const std::optional<QPoint> p = freePoint(page);
        if (!p) return abort();
        TRect r;
        page->getImageRect(r);
        const QRect bound = QRect(onCanvas(page, TPoint(r.Left, r.Top)), QSize(r.Width(), r.Height()))
                                .intersected(seenOf(page->pbScreen));
        const int h = 20 + below(240);
        const int w = 20 + below(300);
        *from = *p;
        *to = QPoint(std::min(p->x() + w, bound.right()), std::min(p->y() + h, bound.bottom()));
        return mouse(Input::Press, page->pbScreen, *from);
      });
      then([this, from, to] { return canvas() ? mouse(Input::Move, canvas(), (*from + *to) / 2) : abort(); });
      then([this, to] { return canvas() ? mouse(Input::Move, canvas(), *to) : abort(); });
      then([this, to] { return canvas() ? mouse(Input::Release, canvas(), *to) : abort(); });
    }
    // The operation: its key, or its button on the selection tool bar.
    then([this, type] {
      TEditForm* page = world.page();
      if (!page || !canvas() || !page->pnlSelectionIcons || !page->pnlSelectionIcons->isVisible()) return skip();
      TToolButton* const buttons[] = {page->tbtnCrop,         page->tbtnBlank, page->tbtnBlur,     page->tbtnBW,
                                      page->tbtnInvertColors, page->tbtnGlow,  page->tbtnInterlace};
      static const int letters[] = {Qt::Key_R, Qt::Key_F, Qt::Key_B, Qt::Key_G, Qt::Key_N, Qt::Key_L, Qt::Key_T};
      TToolButton* button = buttons[type];
      if ((chance(0.5) || !keysOnPage(page)) && usable(button)) return mouse(Input::Click, button, middle(button));
      return typed(letters[type], Qt::ControlModifier);
    });
    // Blank and Glow ask for their colour on the palette: a click on one of
    // its cells (a few tries at points of its picture off the background).
    if (type == boBlank || type == boGlow)
      then([this] {
        QWidget* palette = _PaletteForm ? _PaletteForm->findChild<QWidget*>(QStringLiteral("pbPalette")) : nullptr;
        if (!usable(palette)) return skip();
        static const QImage picture = TPaletteForm::makePalettePicture();
        const QRgb background = picture.pixel(0, 0);
        QPoint at = pointWithin(palette->size());
        for (int i = 0; i < 10 && picture.valid(at) && picture.pixel(at) == background; ++i)
          at = pointWithin(palette->size());
        return mouse(Input::Click, palette, at);
      });
  }

  void planHistory(int count, bool undo) {
    ++nPlanPart;
    for (int i = 0; i < count; ++i)
      then([this, undo] {
        TToolButton* button = _pMainEditor ? (undo ? _pMainEditor->tbtnUndo : _pMainEditor->tbtnRedo) : nullptr;
        TEditForm* page = world.page();
        if (!page || !canvas()) return abort();
        // The keys reach the page only where it has the keyboard.
        if ((chance(0.3) || !keysOnPage(page)) && usable(button)) return mouse(Input::Click, button, middle(button));
        return typed(undo ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
      });
  }

  // The kind undone least is ahead of one undo per 100 events so far.
  bool aheadOfPace() const {
    const std::map<std::string, int>& undone = watch.undone();
    int least = INT_MAX;
    for (const std::string& k : PageWatch::rareKinds()) {
      const auto it = undone.find(k);
      least = std::min(least, it == undone.end() ? 0 : it->second);
    }
    return least > nEvent / 100;
  }

  // The kind undone least is under one undo per 125 events so far.
  bool behindPace() const {
    const std::vector<std::string>& kinds = PageWatch::rareKinds();
    const std::map<std::string, int>& undone = watch.undone();
    int least = INT_MAX;
    for (const std::string& k : kinds) {
      const auto it = undone.find(k);
      least = std::min(least, it == undone.end() ? 0 : it->second);
    }
    return least < nEvent / 125;
  }

  void startPlan() {
    nSincePlan = 0;
    const std::vector<std::string>& kinds = PageWatch::rareKinds();
    // The kinds in a drawn order, then those undone least first.
    std::vector<size_t> order(kinds.size());
    for (size_t i = 0; i < order.size(); ++i)
      order[i] = i;
    for (size_t i = order.size() - 1; i > 0; --i)
      std::swap(order[i], order[size_t(below(int(i) + 1))]);
    const std::map<std::string, int>& undone = watch.undone();
    auto count = [&](size_t k) {
      const auto it = undone.find(kinds[k]);
      return it == undone.end() ? 0 : it->second;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return count(a) < count(b); });
    // A kind behind the pace (some, a crop above all, find no room on a
    // page crowded with notes or cropped small) gets the whole run.
    const bool behind = behindPace();
    // Behind, on a page with no room left for a frame (cropped small, or
    // crowded with notes): undos back to where there was room, or, with
    // nothing to undo, another page.
    if (TEditForm* page = world.page(); behind && page && !freePoint(page)) {
      if (!page->stkUndo.empty()) {
        planHistory(6, true);
      } else {
        ++nPlanPart;
        then([this] { return otherPage(); });
      }
      return;
    }
    // Now and then a drawing left for another page instead.
    if (!behind && chance(0.1)) {
      planDrawingThenPage();
      return;
    }
    int ops = 2 + below(2);
    for (int i = 0; i < ops; ++i) {
      const size_t k = order[behind ? 0 : size_t(i)];
      if (kinds[k] == "deletion")
        planDeletion();
      else
        planOperation(int(k));
    }
    // And often one of the commonest steps: a move, a change of style, a
    // copy pasted.
    if (chance(0.6)) {
      const int which = below(6);
      if (which == 0)
        planMove();
      else if (which == 1)
        planStyle();
      else if (which == 2)
        planPaste();
      else if (which == 3)
        planOrder();
      else if (which == 4)
        planNoteMenu();
      else
        planFieldKeys();
      ++ops;
    }
    // The commands on an annotation the user chose meet the states where they
    // can go wrong: a note's menu opened while another annotation is
    // selected, an annotation not at the end it is brought to (not while the
    // rare kinds are not well ahead of their pace).
    const bool ahead = aheadOfPace();
    if (ahead && chance(0.4)) {
      planNoteMenu();
      ++ops;
    }
    if (ahead && chance(0.3)) {
      planOrder();
      ++ops;
    }
    const int undos = std::clamp(ops + below(3), 2, 6);
    planHistory(undos, true);
    planHistory(1 + below(undos), false);
    if (chance(0.3)) planHistory(1 + below(2), true);
  }

  Input drawInput() {
    Input in;
    in.advanceMs = drawAdvance();
    // A popup that opened (a combo box's list) gets its own events.
    if (QWidget* popup = QApplication::activePopupWidget()) return popupInput(popup);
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
          const bool inList = to && _pMainEditor &&
                              (to == _pMainEditor->lvAnnotations || _pMainEditor->lvAnnotations->isAncestorOf(to));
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

  // Where the keyboard sends a key: the focused control, or the active
  // window itself.
  QString keyTarget() {
    // Another program has the keyboard: none of the program's windows.
    if (world.otherProgramActive()) return QString();
    QWidget* w = QApplication::focusWidget();
    if (!w || !w->isVisible()) w = QApplication::activeWindow();
    if (!w || !w->isVisible()) w = _pMainEditor;
    return widgetPath(w);
  }

  // ---- sending events

  // The release of a click, to the widget pressed if it is still there;
  // false when it is gone (the window system sends it where the press's
  // grab is, and the button is up all the same).
  static bool releaseIfThere(const QPointer<QWidget>& w, const QPointer<QWidget>& window, Qt::MouseButton button,
                             Qt::KeyboardModifiers mods, QPoint global) {
    if (w) {
      sendMouse(w, QEvent::MouseButtonRelease, button, mods, w->mapFromGlobal(global));
      return true;
    }
    releaseInWindow(window, button, mods, global);
    return false;
  }

  // The window a held button was pressed in, and where the pressed widget
  // last stood on the screen.
  QPointer<QWidget> pHeldWindow;
  QString strPressedPath;
  QPoint ptPressedOrigin;

  // The activation given to another window as the window manager gives
  // it; false when no window manager would (a menu or a modal form is up, a
  // button is held, the window is not there).
  bool switchWindow(const Input& in) {
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget() || QTestPrivate::qtestMouseButtons)
      return false;
    const bool away = in.target == kOtherProgram;
    QWidget* to = away ? nullptr : widgetAtPath(in.target);
    if (!away && (!to || !to->isWindow() || !to->windowHandle())) return false;
    if (!to && world.otherProgramActive()) return false;
    if (to && to == QApplication::activeWindow() && !world.otherProgramActive()) return false;
    world.holdKeys(in.key == Qt::Key_Alt ? Qt::AltModifier : 0, 0);
    // The Alt of an Alt+Tab goes down in the window that has the keyboard,
    // before the window manager takes the Tab.
    if (in.key == Qt::Key_Alt)
      if (QWidget* from = QApplication::activeWindow(); from && !world.otherProgramActive())
        sendKey(from, true, Qt::Key_Alt, {});
    watchdogEventStarted();
    if (to) {
      QApplication::setActiveWindow(to);
      to->windowHandle()->requestActivate();
      QApplication::processEvents();
    } else {
      world.activateOtherProgram();
    }
    // It comes up in the window reached.
    watchdogEventStarted();
    if (in.key == Qt::Key_Alt && to && to->isVisible() && QApplication::activeWindow() == to)
      sendKey(to, false, Qt::Key_Alt, {});
    world.holdKeys(0, 0);
    return true;
  }

  // Sends one event; false when its widget is not there.
  bool send(const Input& in) {
    if (in.kind == Input::Switch) {
      const bool sent = switchWindow(in);
      watchdogEventStarted();
      for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return sent;
    }
    QWidget* w = widgetAtPath(in.target);
    QPoint pos = in.pos;
    if (w && in.target == strPressedPath) ptPressedOrigin = w->mapToGlobal(QPoint());
    if (!w && (in.kind == Input::Move || in.kind == Input::Release) && QTestPrivate::qtestMouseButtons &&
        in.target == strPressedPath && pHeldWindow && pHeldWindow->isVisible()) {
      // The pressed widget went away (hidden while the button is held): the
      // press took the pointer for its window, so the window system still
      // sends the moves and the release there, and Qt gives them to what is
      // under the pointer. A drag that follows the mouse ends with them.
      const QPoint global = ptPressedOrigin + in.pos;
      w = pHeldWindow->childAt(pHeldWindow->mapFromGlobal(global));
      if (!w) w = pHeldWindow;
      pos = w->mapFromGlobal(global);
    }
    if (!w) {
      // The release of a button held over a widget that went away: the
      // window system sends it elsewhere, and the button is up.
      if (in.kind == Input::Release && QTestPrivate::qtestMouseButtons)
        releaseInWindow(pHeldWindow, Qt::MouseButton(in.button), Qt::KeyboardModifiers(in.mods),
                        ptPressedOrigin + in.pos);
      return false;
    }
    if (in.kind == Input::Press && !QTestPrivate::qtestMouseButtons) {
      pHeldWindow = w->window();
      strPressedPath = in.target;
      ptPressedOrigin = w->mapToGlobal(QPoint());
    }
    const Qt::KeyboardModifiers mods(in.mods);
    const Qt::MouseButton button = Qt::MouseButton(in.button);
    Qt::MouseButtons held = QTestPrivate::qtestMouseButtons;
    if (in.kind == Input::Press) held |= button;
    if (in.kind == Input::Release) held &= ~Qt::MouseButtons(button);
    world.holdKeys(in.mods, int(held));
    if (in.kind != Input::Key) world.pointAt(w->mapToGlobal(pos));
    // A press may close the widget it went to: the window system sends the
    // release elsewhere then, never to what is gone. The activation below
    // runs the event loop, which may take the widget away already (a tool
    // tip, gone once its window is no longer the active one).
    const QPointer<QWidget> guard(w);
    // A press in a window that is not the active one activates it first,
    // as the window manager does (a popup, a window that takes no
    // activation, and any window while a modal one is up, excepted).
    if (in.kind == Input::Press || in.kind == Input::Click || in.kind == Input::DoubleClick) {
      QWidget* top = w->window();
      if (top != QApplication::activeWindow() && top->windowType() != Qt::Popup && !QApplication::activePopupWidget() &&
          !QApplication::activeModalWidget() && !top->testAttribute(Qt::WA_ShowWithoutActivating) &&
          !(top->windowFlags() & Qt::WindowDoesNotAcceptFocus)) {
        QApplication::setActiveWindow(top);
        if (QWindow* handle = top->windowHandle()) handle->requestActivate();
        QApplication::processEvents();
        if (!guard) return false;
      }
    }
    // A press at a point of the widget that its scroll area hides (lists
    // drawn before presses kept to what is on the screen): it gives the
    // keyboard to the control under it that takes it by a click, as the
    // window system's press at a point on the screen would.
    QPointer<QWidget> clickFocus;
    if ((in.kind == Input::Press || in.kind == Input::Click || in.kind == Input::DoubleClick) &&
        !w->visibleRegion().contains(pos))
      for (QWidget* up = w; up && !clickFocus; up = up->isWindow() ? nullptr : up->parentWidget())
        if (up->isEnabled() && (up->focusPolicy() & Qt::ClickFocus)) clickFocus = up;
    if (clickFocus && clickFocus != QApplication::focusWidget()) clickFocus->setFocus(Qt::MouseFocusReason);
    // A click is several events of the window system, each handled in an
    // iteration of the event loop of its own: the watchdog gives each its
    // time (a double click on Load project loads twice).
    const QPoint global = w->mapToGlobal(pos);
    const QPointer<QWidget> window(w->window());
    switch (in.kind) {
    case Input::Press:
      sendMouse(w, QEvent::MouseButtonPress, button, mods, pos);
      break;
    case Input::Move:
      sendMouse(w, QEvent::MouseMove, Qt::NoButton, mods, pos);
      break;
    case Input::Release:
      sendMouse(w, QEvent::MouseButtonRelease, button, mods, pos);
      break;
    case Input::Click:
      sendMouse(w, QEvent::MouseButtonPress, button, mods, pos);
      watchdogEventStarted();
      QApplication::processEvents();
      releaseIfThere(guard, window, button, mods, global);
      break;
    case Input::DoubleClick:
      // Two clicks in quick succession: the window layer makes the second
      // press the double click.
      sendMouse(w, QEvent::MouseButtonPress, button, mods, pos);
      watchdogEventStarted();
      QApplication::processEvents();
      nextPressDoubles();
      if (!releaseIfThere(guard, window, button, mods, global)) break;
      watchdogEventStarted();
      QApplication::processEvents();
      if (!guard) break;
      expect.secondPress(world.page());
      sendMouse(w, QEvent::MouseButtonDblClick, button, mods, pos);
      watchdogEventStarted();
      QApplication::processEvents();
      releaseIfThere(guard, window, button, mods, global);
      break;
    case Input::Wheel: {
      // The window layer's wheel has no call of Qt's own for tests: the
      // wheel goes to the widget as its window would give it.
      QWheelEvent wheel(QPointF(pos), QPointF(global), QPoint(), QPoint(0, in.delta),
                        QTestPrivate::qtestMouseButtons, mods, Qt::NoScrollPhase, false);
      QApplication::sendEvent(w, &wheel);
      break;
    }
    case Input::Key:
      sendKey(w, true, in.key, mods);
      watchdogEventStarted();
      if (guard) sendKey(w, false, in.key, mods);
      break;
    case Input::Switch:
      break;
    }
    world.holdKeys(0, int(QTestPrivate::qtestMouseButtons));
    // What the events posted is handled in later iterations of the loop: a
    // few, so that what the window system queued (the activation of a window
    // just shown) is taken up at this event whichever real-time timer of Qt's
    // was due, and a seed makes the same events on every run.
    watchdogEventStarted();
    for (int i = 0; i < 3; ++i)
      QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
  }

  // One event, its clock step, the world's upkeep and the checks.
  std::optional<Failure> sendAndCheck(Step& s) {
    const Input& in = s.input;
    // The picture before an undo that has a step to take back.
    std::optional<UndoProbe> before;
    TEditForm* page = world.page();
    if (isUndo(in) && page && !page->stkUndo.empty() && !nHeldButton && !QTestPrivate::qtestMouseButtons &&
        !vcl::ControlDrag::instance().source()) {
      QImage picture = world.flatPicture();
      if (!picture.isNull()) before = UndoProbe{page, picture, page->stkUndo.size(), page->stkRedo.size(), in};
    }
    std::optional<UndoProbe> pending = std::move(probe);
    probe.reset();
    // Redo's button redoes nothing while it is disabled (the toolbar waits
    // while a drawing is open): a click on it then is no redo.
    const QWidget* redoButton = in.kind == Input::Click ? widgetAtPath(in.target) : nullptr;
    const bool redo = isRedo(in) && (in.kind != Input::Click || (redoButton && redoButton->isEnabled()));

    // (In the page list Escape is the list's, as every key there is.)
    const bool escapeToEditor = isEscape(in) && in.target.startsWith(QLatin1String("TMainEditor:")) &&
                                !in.target.contains(QLatin1String(":lvAnnotations#")) &&
                                !QApplication::activePopupWidget();
    // A note's grip dragged: its release drops the note, wherever it goes.
    const TControl* dragged = vcl::ControlDrag::instance().source();
    const bool gripDragged =
        dragged && dragged->AsWidget() && dragged->AsWidget()->objectName() == QLatin1String("pbDragHandle");
    // A key typed into a field of the panel with an annotation selected:
    // the page as the key found it.
    std::optional<FieldKey> fieldKey;
    if (in.kind == Input::Key && page && page->pSelectedShape && !nHeldButton && !QTestPrivate::qtestMouseButtons &&
        isPanelField(page, widgetAtPath(in.target)))
      fieldKey = FieldKey{page,
                          widgetAtPath(in.target)->objectName(),
                          PageWatch::modelOf(page),
                          page->stkUndo.size(),
                          page->stkRedo.size(),
                          page->pSelectedShape,
                          bool(page->pSelection)};
    expect.before(page, in, nHeldButton || QTestPrivate::qtestMouseButtons);
    watchdogEventStarted();
    const int64_t cpuStart = uiCpuMs();
    const bool sent = send(in);
    nEscapes = sent && escapeToEditor ? nEscapes + 1 : 0;
    if (sent) {
      if (in.kind == Input::Press && !nHeldButton) {
        nHeldButton = in.button;
        strHeldTarget = in.target;
        ptHeld = in.pos;
      } else if ((in.kind == Input::Release && in.button == nHeldButton) || !QTestPrivate::qtestMouseButtons) {
        nHeldButton = 0;
      }
    } else if (!QTestPrivate::qtestMouseButtons) {
      nHeldButton = 0;
    }
    // The timers tick from the event loop too.
    watchdogEventStarted();
    if (in.advanceMs > 0) world.advance(in.advanceMs);
    watchdogEventEnded();
    const int64_t cpu = uiCpuMs() - cpuStart;
    if (cpu > slowest.cpuMs) {
      Input shown = in;
      shown.target = shown.target.section(QLatin1Char('/'), -1);
      slowest = {nEvent, cpu, formatInput(shown)};
    }
    if (!QTestPrivate::qtestMouseButtons) world.restore();
    if (bVerbose) {
      TEditForm* now = world.page();
      // The kinds of the records on top of each history, the newest last.
      auto kinds = [](const TUndoStack* stack) {
        std::string out;
        for (size_t i = stack->size() > 4 ? stack->size() - 4 : 0; i < stack->size(); ++i)
          out += (out.empty() ? "" : ",") + std::to_string((*stack)[i].nOperation);
        return out;
      };
      std::fprintf(
          stderr,
          "%d %s%s\n  %lld ms; page %d: %zu annotations, selected %d, drag copy %d, undo %zu [%s], redo %zu [%s], "
          "canvas %dx%d; keyboard in %s\n",
          nEvent, qPrintable(formatInput(in)), sent ? "" : " (skipped)", static_cast<long long>(cpu),
          _pMainEditor ? _pMainEditor->indexOfEditForm(now) : -1, now ? now->vShapes.size() : 0,
          now && now->pSelectedShape, now && now->pDraggedShape, now ? now->stkUndo.size() : 0,
          now ? kinds(&now->stkUndo).c_str() : "", now ? now->stkRedo.size() : 0,
          now ? kinds(&now->stkRedo).c_str() : "", now && now->pCanvasBmp ? now->pCanvasBmp->Width() : 0,
          now && now->pCanvasBmp ? now->pCanvasBmp->Height() : 0, qPrintable(widgetPath(QApplication::focusWidget())));
    }

    if (std::string problem = world.check(); !problem.empty()) return Failure{nEvent, problem};
    if (fieldKey && sent)
      if (std::string problem = fieldKeyChange(*fieldKey, in); !problem.empty()) return Failure{nEvent, problem};
    const bool held = nHeldButton || QTestPrivate::qtestMouseButtons;
    const bool keyMove =
        in.kind == Input::Key && (in.mods & Qt::ControlModifier) && !(in.mods & Qt::AltModifier) &&
        (in.key == Qt::Key_Left || in.key == Qt::Key_Right || in.key == Qt::Key_Up || in.key == Qt::Key_Down);
    const bool noteDrop = sent && in.kind == Input::Release &&
                          (in.target.contains(QLatin1String("TPaintBox:pbDragHandle#")) || gripDragged);
    const bool oneAction = in.kind != Input::DoubleClick && s.answers.size() < 2;
    if (std::string problem = watch.afterEvent(held, sent && keyMove, strLogFile, noteDrop, oneAction);
        !problem.empty())
      return Failure{nEvent, problem};
    if (std::string problem = expect.after(world.page(), in, s.answers, sent); !problem.empty())
      return Failure{nEvent, problem};
    // Escape, twice at most, leaves whatever the page is in.
    if (nEscapes >= 2)
      if (const char* mode = modeOf(world.page()))
        return Failure{nEvent, std::string("two Escapes left ") + mode + " open"};

    // An undo followed by a redo gives back both history sizes and the very
    // picture.
    page = world.page();
    if (sent && pending && redo && page == pending->page &&
        (page->stkUndo.size() != pending->undo || page->stkRedo.size() != pending->redo))
      return Failure{nEvent, "an undo took the history from " + std::to_string(pending->undo) + "/" +
                                 std::to_string(pending->redo) + " steps to undo/redo, and the redo after it left " +
                                 std::to_string(page->stkUndo.size()) + "/" + std::to_string(page->stkRedo.size())};
    if (sent && pending && redo && page == pending->page) {
      const QImage after = world.flatPicture();
      if (!after.isNull() && after != pending->before) {
        if (!strLogFile.isEmpty()) {
          pending->before.save(strLogFile + QStringLiteral(".before-undo.png"));
          after.save(strLogFile + QStringLiteral(".after-redo.png"));
        }
        return Failure{nEvent, "after an undo and a redo the page's picture differs from before the undo"};
      }
    }
    if (sent && before && page == before->page && page->stkUndo.size() < before->undo &&
        page->stkRedo.size() > before->redo)
      probe = std::move(before);
    // Now and then, at rest, the page in front saved and opened again.
    if (++nSinceRoundTrip >= kRoundTripEvery && !held && !QApplication::activeModalWidget() &&
        !QApplication::activePopupWidget() && _pMainEditor && QApplication::activeWindow() == _pMainEditor) {
      nSinceRoundTrip = 0;
      const bool project = ++nRoundTripsMade % 4 == 0;
      if (std::string problem = watch.roundTrip(project, strLogFile); !problem.empty())
        return Failure{nEvent, problem};
    }
    return std::nullopt;
  }

  // What a key typed into a field of the panel changed on the page: nothing
  // but what the field's own change records (a font size entered changes
  // the text's size and box, in a step of its own).
  std::string fieldKeyChange(const FieldKey& was, const Input& in) {
    TEditForm* page = world.page();
    if (page != was.page) return {};
    ++nFieldKeys;
    const std::string what = "the key " + QKeySequence(in.key | in.mods).toString().toStdString() +
                             " typed into the panel's field " + was.field.toStdString();
    const PageWatch::Model now = PageWatch::modelOf(page);
    if (now.annotations.size() != was.model.annotations.size())
      return what + " left " + std::to_string(now.annotations.size()) + " annotations, were " +
             std::to_string(was.model.annotations.size());
    if (page->stkUndo.size() < was.undo || page->stkRedo.size() > was.redo)
      return what + " took back a step of the page's history (" + std::to_string(page->stkUndo.size()) + "/" +
             std::to_string(page->stkRedo.size()) + " steps to undo/redo, were " + std::to_string(was.undo) + "/" +
             std::to_string(was.redo) + ")";
    if (bool(page->pSelection) != was.frame) return what + " opened or closed a selection frame on the page";
    if (now.imageRect != was.model.imageRect || now.operations != was.model.operations)
      return what + " changed the page's picture";
    const bool recorded = page->stkUndo.size() > was.undo && page->stkUndo.back().nOperation == uoShapeSettings &&
                          page->stkUndo.back().pShapeToUse == was.selected;
    for (size_t i = 0; i < now.annotations.size(); ++i) {
      const TAnnotationSettings &a = was.model.annotations[i].settings, &b = now.annotations[i].settings;
      const bool selected = page->vShapes[i].pShape.get() == was.selected;
      std::string change;
      if (a.bVisible != b.bVisible || a.shape.bVisible != b.shape.bVisible || a.text.bVisible != b.text.bVisible ||
          a.line.bVisible != b.line.bVisible || a.number.bVisible != b.number.bVisible)
        change = "which of its parts show";
      else if (a.text.strText != b.text.strText)
        change = "its text";
      else if (was.model.annotations[i].layer != now.annotations[i].layer)
        change = "its layer in the drawing order";
      else if (!(was.model.annotations[i] == now.annotations[i]) && !(selected && recorded))
        change = recorded ? "its settings, though the step names another" : "its settings with no step";
      if (!change.empty()) return what + " changed annotation " + std::to_string(i) + ": " + change;
    }
    return {};
  }

  void reset() {
    QTestPrivate::qtestMouseButtons = Qt::NoButton;
    nHeldButton = 0;
    probe.reset();
    slowest = {};
    nEvent = -1;
    nEscapes = 0;
    plan.clear();
    nSincePlan = 0;
    nFieldKeys = 0;
    nSinceRoundTrip = 0;
    nRoundTripsMade = 0;
    strMenuChoice.clear();
    pReplayModal = nullptr;
    nModalInputsLeft = 0;
    // The pages as they are before the first event.
    expect.reset();
    watch.reset();
    watch.afterEvent(false, false, {});
  }
};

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
  gCurrentEvent.store(-1);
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
    gCurrentEvent.store(i);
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
    gCurrentEvent.store(int(i));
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
