// The exerciser's runner inside: what its units share. The runner draws
// events from the seed (Exerciser.cpp), plans runs of them that reach the
// rare states (ExerciserPlans.cpp), and sends them with the checks after
// each (ExerciserSend.cpp); menus get their answers as real input
// (MenuWatcher.cpp); the text form and the widget paths are in
// ExerciserText.cpp, the watchdog in Watchdog.cpp.
#pragma once
#include "tests/exerciser/Exerciser.h"
#include "tests/exerciser/Expectations.h"
#include "tests/exerciser/PageWatch.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

class QMenu;
class QWidget;
class TEditForm;
class TQKShape;

namespace ol::exerciser {

// ---- the text form and the widget paths (ExerciserText.cpp)

// One answer's line of an event list.
QString formatAnswer(const Answer& a);
// The visible top-level windows, in an order of their own (kind, name and
// place), and a widget's child widgets.
std::vector<QWidget*> visibleTopLevels();
std::vector<QWidget*> childWidgets(const QWidget* parent);

// ---- the watchdog (Watchdog.cpp)

// How long one event may keep the user-interface thread busy.
extern const int kEventLimitMs;
// The user-interface thread's own time.
int64_t uiCpuMs();
// The number of the event being sent (-1 between runs).
void setCurrentEvent(int event);

// ---- what the runner's units share (Exerciser.cpp)

// The keys users press, with how often.
struct KeyChoice {
  int key;
  int mods;
  int weight;
};

// The target of a switch to another program's window.
extern const QString kOtherProgram;

// Widgets the exerciser leaves alone: what reaches the network or a printer,
// and those named by hand (a long run that steps around a known fault).
bool isLeftAlone(const QWidget* w);
// A field of the page's property panel that the user types text into (the
// font-size box): its keys are its own.
bool isPanelField(TEditForm* page, const QWidget* w);
bool isUndo(const Input& in);
bool isRedo(const Input& in);
bool isEscape(const Input& in);
// The mode the page is in that Escape leaves, or null.
const char* modeOf(TEditForm* page);

struct Candidate {
  QWidget* widget;
  double weight;
};

// ---- menus (MenuWatcher.cpp)

// Every menu that comes up (a context menu, a tool button's drop-down) runs
// its own loop; once it is up it gets its answer as real input: the chosen
// item's path taken with the mouse (a click on each item, sub-menus opening
// on theirs) or with the keys (Down to the item, Right into a sub-menu,
// Return on the last), or Escape.
class MenuWatcher final : public QObject {
public:
  explicit MenuWatcher(AnswerSource& answers);
  ~MenuWatcher() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void act(QMenu* menu);

  AnswerSource& answers;
  QPointer<QMenu> root;
  QStringList path; // the steps still to take, into the sub-menus
  bool byKeys = false;
};

// ---- the runner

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
  // One of `keys`, each as often as its weight says.
  template <size_t N> const KeyChoice& pickKey(const KeyChoice (&keys)[N]) {
    int total = 0;
    for (const KeyChoice& k : keys)
      total += k.weight;
    int at = below(total);
    for (const KeyChoice& k : keys) {
      if (at < k.weight) return k;
      at -= k.weight;
    }
    return keys[0];
  }
  bool chance(double p) { return double(rng() % 1000000) < p * 1000000.0; }

  void write(const QString& line);

  // ---- answers

  Answer next(Answer::Kind kind, const QStringList& choices) override;

  std::optional<Input> nextModalInput() override;

  // A click or a key for the form that is up (the modal one, else the
  // newest visible top-level window that is not the editor), or for the
  // list a combo box of it opened.
  std::optional<Input> modalInput();

  // An event for a popup that is up (a combo box's list): a click on what
  // lies under a point of it, or a key to what has the keyboard in it.
  Input popupInput(QWidget* popup);

  // ---- drawing events

  void drawKey(Input& in);

  // The widgets a mouse event may go to, weighted towards the canvas, the
  // page list, the toolbars and the property panel.
  std::vector<Candidate> candidates();

  // A point of the widget's part on the screen: what its scroll area or
  // its neighbours hide takes no click (and a press there would not move
  // the keyboard as the window system's would).
  QPoint pointIn(QWidget* w);

  // Each draw is a statement of its own: two draws in one expression come in
  // whatever order the compiler chooses, and a seed must make the same events
  // whichever compiler built the exerciser. The vertical one comes first, as
  // in the event lists drawn so far.
  QPoint pointWithin(QSize size);

  int drawMods();

  int drawAdvance();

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
  // A step for a popup that the run's step before opened (a combo box's
  // list) is taken while the popup is up; other steps wait until it is gone.
  struct PlanStep {
    int part = 0;
    std::function<Planned()> step;
    bool inPopup = false;
  };
  std::deque<PlanStep> plan;
  int nPlanPart = 0;
  void then(std::function<Planned()> step) { plan.push_back({nPlanPart, std::move(step)}); }
  void thenInPopup(std::function<Planned()> step) { plan.push_back({nPlanPart, std::move(step), true}); }
  int nSincePlan = 0;

  static Planned skip() { return Planned{Planned::Skip, {}}; }
  static Planned abort() { return Planned{Planned::Abort, {}}; }
  static Planned mouse(Input::Kind kind, QWidget* w, QPoint at, int button = Qt::LeftButton);
  static Planned key(QWidget* w, int key, int mods = 0);
  static bool usable(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }
  static QPoint middle(const QWidget* w) { return QPoint(w->width() / 2, w->height() / 2); }
  // The canvas, where the page takes its keys and clicks.
  QWidget* canvas();
  static QPoint onCanvas(TEditForm* page, TPoint p);
  // The part of the canvas on the screen, in the canvas's coordinates.
  static QRect seenOf(const QWidget* w) { return w->visibleRegion().boundingRect(); }
  // A point of the picture on the screen that no annotation covers, in the
  // canvas's coordinates; none when the tries find none.
  std::optional<QPoint> freePoint(TEditForm* page);
  // The middle of an annotation when it is on the screen.
  static std::optional<QPoint> middleOf(TEditForm* page, const TQKShape* s);
  // The page has the keyboard.
  static bool keysOnPage(TEditForm* page);
  // A key, where the keyboard is.
  Planned typed(int k, int mods = 0);

  // The window the activation last went away from.
  QString strSwitchedFrom;
  Planned switchTo(const QString& window, int key);
  // Away to another program's window (or another window of the program),
  // mostly with Alt+Tab, and mostly back at once the same way.
  void planSwitch();

  std::optional<Input> fromPlan();

  // A point on the screen where a click finds the annotation: its middle,
  // or one of a few points of its bounds.
  std::optional<QPoint> pointOn(TEditForm* page, const TQKShape* s);

  // A click on an annotation on the screen selects it (and gives the canvas
  // the keyboard); the next steps work on the selected one.
  void planSelection();

  // The selected annotation dragged a little by a point on it.
  void planMove();

  // An annotation not at the top (or not at the bottom) of the drawing
  // order brought to the front (sent to the back): with Ctrl+Alt and the
  // arrow on the canvas, or from its menu.
  void planOrder();

  // The annotation list open (from the page's menu), an annotation selected
  // on the canvas, then another annotation's note right-clicked and its
  // menu answered with a command on the annotation.
  void planNoteMenu();

  // A control of the selected annotation's panel (a box, a button, a
  // colour swatch and then a colour of its palette) clicked.
  void planStyle();
  // A font size for the selected annotation typed into the panel's box and
  // entered, or chosen from the box's list; or a font's name chosen in the
  // font picker its label opens.
  void planFont();
  // The selected annotation resized by one of its grab handles on the
  // screen: pressed there, dragged a little, let go.
  void planResize();
  // The in-place editor opened on an annotation's text (a click that
  // selects it, a click into its text), all of it chosen with Ctrl+A, a few
  // characters and Backspaces typed, and the edit ended with Escape or a
  // click on the canvas.
  void planTyping();
  // A click on one of the palette's colours.
  Planned pickOnPalette();

  // The selected annotation copied and pasted, with the keys or the
  // panel's buttons.
  void planPaste();

  // With an annotation selected, a click into a text field of its panel
  // (the font-size box) and a few keys typed there: digits, Delete,
  // Backspace, Ctrl+A, Ctrl+Z, now and then Return.
  void planFieldKeys();

  // A drawing begun with the pen, then another page from the page list.
  void planDrawingThenPage();

  // A click on another page in the page list.
  Planned otherPage();

  void planDeletion();

  void planOperation(int type);

  void planHistory(int count, bool undo);

  // The kind undone least is ahead of one undo per 100 events so far.
  bool aheadOfPace() const;

  // The kind undone least is under one undo per 125 events so far.
  bool behindPace() const;

  void startPlan();

  Input drawInput();

  // Where the keyboard sends a key: the focused control, or the active
  // window itself.
  QString keyTarget();

  // ---- sending events

  // The release of a click, to the widget pressed if it is still there;
  // false when it is gone (the window system sends it where the press's
  // grab is, and the button is up all the same).
  static bool releaseIfThere(const QPointer<QWidget>& w, const QPointer<QWidget>& window, Qt::MouseButton button,
                             Qt::KeyboardModifiers mods, QPoint global);

  // The window a held button was pressed in, and where the pressed widget
  // last stood on the screen.
  QPointer<QWidget> pHeldWindow;
  QString strPressedPath;
  QPoint ptPressedOrigin;

  // The activation given to another window as the window manager gives
  // it; false when no window manager would (a menu or a modal form is up, a
  // button is held, the window is not there).
  bool switchWindow(const Input& in);

  // Sends one event; false when its widget is not there.
  bool send(const Input& in);

  // One event, its clock step, the world's upkeep and the checks.
  std::optional<Failure> sendAndCheck(Step& s);

  // What a key typed into a field of the panel changed on the page: nothing
  // but what the field's own change records (a font size entered changes
  // the text's size and box, in a step of its own).
  std::string fieldKeyChange(const FieldKey& was, const Input& in);

  void reset();
};

} // namespace ol::exerciser
