// The exerciser's events: their text form, the widget paths they address,
// drawing them from the seed against the window as it is, sending them as
// real input, and the checks after each.
#include "tests/exerciser/Exerciser.h"

#include "annotation/uShapes.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ControlDrag.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QTest>
#include <QTextStream>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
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
    {0, 0, 12},  // a letter (drawn)
    {-1, 0, 4},  // a digit (drawn)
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
};

QStringList gLeftAlone;

// Widgets the exerciser leaves alone: what reaches the network or a printer,
// and those named by hand (a long run that steps around a known fault).
bool isLeftAlone(const QWidget* w) {
  static const QStringList names{QStringLiteral("btnUpload"), QStringLiteral("lblUpload"), QStringLiteral("btnPrint"),
                                 QStringLiteral("btnFirefox")};
  for (; w; w = w->parentWidget())
    if (names.contains(w->objectName()) || gLeftAlone.contains(w->objectName())) return true;
  return false;
}

bool isUndo(const Input& in) {
  return (in.kind == Input::Key && in.key == Qt::Key_Z && in.mods == Qt::ControlModifier) ||
         (in.kind == Input::Click && in.button == Qt::LeftButton && in.target.contains(QLatin1String(":tbtnUndo#")));
}
bool isRedo(const Input& in) {
  return (in.kind == Input::Key && in.key == Qt::Key_Y && in.mods == Qt::ControlModifier) ||
         (in.kind == Input::Click && in.button == Qt::LeftButton && in.target.contains(QLatin1String(":tbtnRedo#")));
}

struct Candidate {
  QWidget* widget;
  double weight;
};

} // namespace

// A menu that runs its own loop (a tool button's drop-down) gets its answer
// once it is up, as real input: a click on the chosen item, or Escape.
class MenuWatcher final : public QObject {
public:
  explicit MenuWatcher(AnswerSource& answers) : answers(answers) { qApp->installEventFilter(this); }
  ~MenuWatcher() override { qApp->removeEventFilter(this); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->inherits("QMenu")) return false;
    QPointer<QMenu> menu = static_cast<QMenu*>(watched);
    QTimer::singleShot(0, menu, [this, menu] {
      if (!menu || !menu->isVisible()) return;
      QStringList items;
      for (QAction* a : menu->actions())
        if (a->isVisible() && a->isEnabled() && !a->isSeparator() && !a->menu())
          items << QString(a->text()).remove(QLatin1Char('&'));
      const Answer answer = answers.next(Answer::Menu, items);
      for (QAction* a : menu->actions())
        if (!answer.text.isEmpty() && a->isVisible() && a->isEnabled() && !a->menu() &&
            QString(a->text()).remove(QLatin1Char('&')) == answer.text) {
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
          break;
        }
      if (menu && menu->isVisible()) QTest::keyClick(menu, Qt::Key_Escape);
    });
    return false;
  }

private:
  AnswerSource& answers;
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
  Runner::Slowest slowest;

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
        if (r.kind == kind) return r;
      }
      return a;
    }
    switch (kind) {
    case Answer::Box:
      a.value = choices.isEmpty() ? -1 : choices[below(int(choices.size()))].toInt();
      break;
    case Answer::Modal:
      a.value = chance(0.35) ? 1 : 2; // mrOk, mrCancel
      a.inputs = modalInputs();
      break;
    case Answer::File:
      if (!choices.isEmpty() && chance(0.6)) a.text = choices[below(int(choices.size()))];
      break;
    case Answer::Menu:
      if (!choices.isEmpty() && chance(0.8)) a.text = choices[below(int(choices.size()))];
      break;
    case Answer::Colour:
      a.value = chance(0.5) ? int(rng() & 0xFFFFFF) : -1;
      break;
    }
    if (pSteps && !pSteps->empty()) pSteps->back().answers.push_back(a);
    write(formatAnswer(a));
    for (const Input& in : a.inputs)
      write(QStringLiteral("    i ") + formatInput(in));
    return a;
  }

  // A few clicks and keys for a form that just came up (the newest
  // visible top-level window that is not the editor).
  std::vector<Input> modalInputs() {
    std::vector<Input> out;
    QWidget* form = nullptr;
    for (QWidget* top : visibleTopLevels())
      if (top != _pMainEditor && !top->inherits("TZoomWnd") && top->isActiveWindow()) form = top;
    if (!form) {
      for (QWidget* top : visibleTopLevels())
        if (top != _pMainEditor && !top->inherits("TZoomWnd") && !top->inherits("TEditForm")) form = top;
    }
    if (!form) return out;
    std::vector<QWidget*> leaves;
    for (QWidget* w : form->findChildren<QWidget*>())
      if (w->isVisible() && w->isEnabled() && !isLeftAlone(w) && childWidgets(w).empty()) leaves.push_back(w);
    const int n = below(4);
    for (int i = 0; i < n && !leaves.empty(); ++i) {
      QWidget* w = leaves[size_t(below(int(leaves.size())))];
      Input in;
      in.target = widgetPath(w);
      if (chance(0.6)) {
        in.kind = Input::Click;
        in.button = Qt::LeftButton;
        in.pos = pointWithin(w->size());
      } else {
        in.kind = Input::Key;
        drawKey(in);
      }
      out.push_back(in);
    }
    return out;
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
        if (w->isVisible() && !isLeftAlone(w) && childWidgets(w).empty()) v.push_back(w);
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

  QPoint pointIn(QWidget* w) {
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
      return QPoint(x + o.x + dx, y + o.y + dy);
    }
    return pointWithin(w->size());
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

  Input drawInput() {
    Input in;
    in.advanceMs = drawAdvance();
    // A popup that opened (a combo box's list) gets its own events.
    if (QWidget* popup = QApplication::activePopupWidget()) {
      in.target = widgetPath(popup);
      if (chance(0.5)) {
        in.kind = Input::Key;
        in.key = chance(0.7) ? Qt::Key_Escape : (chance(0.5) ? Qt::Key_Down : Qt::Key_Return);
      } else {
        in.kind = Input::Click;
        in.button = Qt::LeftButton;
        in.pos = pointIn(popup);
      }
      return in;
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
    QWidget* w = QApplication::focusWidget();
    if (!w || !w->isVisible()) w = QApplication::activeWindow();
    if (!w || !w->isVisible()) w = _pMainEditor;
    return widgetPath(w);
  }

  // ---- sending events

  // The release of a click, to the widget pressed if it is still there;
  // false when it is gone (the button is up all the same).
  static bool releaseIfThere(const QPointer<QWidget>& w, Qt::MouseButton button, Qt::KeyboardModifiers mods,
                             QPoint pos) {
    if (w) {
      QTest::mouseRelease(w, button, mods, pos);
      return true;
    }
    QTestPrivate::qtestMouseButtons &= ~Qt::MouseButtons(button);
    return false;
  }

  // Sends one event; false when its widget is not there.
  bool send(const Input& in) {
    QWidget* w = widgetAtPath(in.target);
    if (!w) return false;
    const Qt::KeyboardModifiers mods(in.mods);
    const Qt::MouseButton button = Qt::MouseButton(in.button);
    Qt::MouseButtons held = QTestPrivate::qtestMouseButtons;
    if (in.kind == Input::Press) held |= button;
    if (in.kind == Input::Release) held &= ~Qt::MouseButtons(button);
    world.holdKeys(in.mods, int(held));
    if (in.kind != Input::Key) world.pointAt(w->mapToGlobal(in.pos));
    // A press may close the widget it went to: the window system sends the
    // release elsewhere then, never to what is gone.
    const QPointer<QWidget> guard(w);
    // A click is several events of the window system, each handled in an
    // iteration of the event loop of its own: the watchdog gives each its
    // time (a double click on Load project loads twice).
    switch (in.kind) {
    case Input::Press:
      QTest::mousePress(w, button, mods, in.pos);
      break;
    case Input::Move:
      QTest::mouseMove(w, in.pos);
      break;
    case Input::Release:
      QTest::mouseRelease(w, button, mods, in.pos);
      break;
    case Input::Click:
      QTest::mousePress(w, button, mods, in.pos);
      watchdogEventStarted();
      releaseIfThere(guard, button, mods, in.pos);
      break;
    case Input::DoubleClick:
      // As the window system sends one: QTest's own sends the double click
      // alone and leaves the button down.
      QTest::mousePress(w, button, mods, in.pos);
      watchdogEventStarted();
      if (!releaseIfThere(guard, button, mods, in.pos)) break;
      watchdogEventStarted();
      QTest::mouseDClick(w, button, mods, in.pos);
      watchdogEventStarted();
      releaseIfThere(guard, button, mods, in.pos);
      break;
    case Input::Wheel: {
      QWheelEvent wheel(QPointF(in.pos), QPointF(w->mapToGlobal(in.pos)), QPoint(), QPoint(0, in.delta),
                        QTestPrivate::qtestMouseButtons, mods, Qt::NoScrollPhase, false);
      QApplication::sendEvent(w, &wheel);
      break;
    }
    case Input::Key:
      QTest::keyPress(w, Qt::Key(in.key), mods);
      watchdogEventStarted();
      if (guard) QTest::keyRelease(w, Qt::Key(in.key), mods);
      break;
    }
    world.holdKeys(0, int(QTestPrivate::qtestMouseButtons));
    // What the events posted is handled in later iterations of the loop.
    watchdogEventStarted();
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

    watchdogEventStarted();
    const int64_t cpuStart = uiCpuMs();
    const bool sent = send(in);
    if (sent) {
      if (in.kind == Input::Press && !nHeldButton) {
        nHeldButton = in.button;
        strHeldTarget = in.target;
        ptHeld = in.pos;
      } else if ((in.kind == Input::Release && in.button == nHeldButton) || !QTestPrivate::qtestMouseButtons) {
        nHeldButton = 0;
      }
    }
    // The timers tick from the event loop too.
    watchdogEventStarted();
    if (in.advanceMs > 0) world.advance(in.advanceMs);
    watchdogEventEnded();
    const int64_t cpu = uiCpuMs() - cpuStart;
    if (cpu > slowest.cpuMs) slowest = {nEvent, cpu};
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
      std::fprintf(stderr,
                   "%d %s%s\n  %lld ms; page %d: %zu annotations, selected %d, drag copy %d, undo %zu [%s], redo %zu [%s], "
                   "canvas %dx%d\n",
                   nEvent, qPrintable(formatInput(in)), sent ? "" : " (skipped)", static_cast<long long>(cpu),
                   _pMainEditor ? _pMainEditor->indexOfEditForm(now) : -1, now ? now->vShapes.size() : 0,
                   now && now->pSelectedShape, now && now->pDraggedShape, now ? now->stkUndo.size() : 0,
                   now ? kinds(&now->stkUndo).c_str() : "", now ? now->stkRedo.size() : 0,
                   now ? kinds(&now->stkRedo).c_str() : "", now && now->pCanvasBmp ? now->pCanvasBmp->Width() : 0,
                   now && now->pCanvasBmp ? now->pCanvasBmp->Height() : 0);
    }

    if (std::string problem = world.check(); !problem.empty()) return Failure{nEvent, problem};

    // An undo followed by a redo puts back the very picture.
    page = world.page();
    if (sent && pending && isRedo(in) && page == pending->page && page->stkUndo.size() == pending->undo &&
        page->stkRedo.size() == pending->redo) {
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
    return std::nullopt;
  }

  void reset() {
    QTestPrivate::qtestMouseButtons = Qt::NoButton;
    nHeldButton = 0;
    probe.reset();
    slowest = {};
    nEvent = -1;
  }
};

Runner::Runner(World& world) : d(std::make_unique<Impl>(world)) {
  setAnswerSource(d.get());
  world.setSender([this](const Input& in) { d->send(in); });
}

void Runner::setVerbose(bool verbose) { d->bVerbose = verbose; }

Runner::Slowest Runner::slowest() const { return d->slowest; }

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
  startWatchdog(5000, [this] {
    return "seed " + std::to_string(d->nSeed) + ", event " + std::to_string(d->nEvent);
  });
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
  startWatchdog(5000, [this] { return "replay, event " + std::to_string(d->nEvent); });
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
