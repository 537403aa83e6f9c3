// A seeded random exerciser of the editor window: the real program object
// and editor window with a few pages, driven by real input events (QTest
// mouse and key events through the window layer, wheel events, windows
// activated as a window manager does) at random points of random visible
// widgets, with the page's structures checked after every event.
//
// A run is its seed: the events are drawn from it one at a time against
// the window as it is at that moment, and each is written down as it is
// sent (the widget's path, the point, the key, and the answers given to the
// message boxes, menus and dialogs it opened), so that a list of events
// replays without the generator. A failing list shrinks by removing events
// while the failure stays; what remains becomes a regression table.
//
// Everything runs on the user-interface thread. Timers run on the fake
// clock, which moves on between events; a watchdog thread ends the process
// when one event keeps the thread away from the event loop too long.
#pragma once
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QWidget;
class TEditForm;

namespace ol::exerciser {

// One input event as sent.
struct Input {
  enum Kind : char {
    Press = 'p',
    Move = 'm',
    Release = 'r',
    Click = 'c',
    DoubleClick = 'd',
    Wheel = 'w',
    Key = 'k',
    // The window manager gives the activation to the window named (none:
    // another program's window); `key` Qt::Key_Alt when the user did it
    // with Alt+Tab, whose Alt goes to the window left and comes up in the
    // window reached.
    Switch = 'x',
  };
  Kind kind = Click;
  QString target;    // the widget's path (see widgetPath)
  QPoint pos;        // in the widget's coordinates
  int button = 1;    // Qt::MouseButton
  int mods = 0;      // Qt::KeyboardModifiers
  int key = 0;       // Qt::Key
  int delta = 0;     // wheel angle
  int advanceMs = 0; // the fake clock moves on by this much after the event
};

// The answer given to one modal interaction an event opened.
struct Answer {
  enum Kind : char { Box = 'b', Modal = 'f', File = 'o', Menu = 'u', Colour = 'h' };
  Kind kind = Box;
  int value = 0;             // box result; form: the modal result of the button
                             // that closes it; menu: 1 chosen with the keys, else
                             // with the mouse; colour 0xRRGGBB (-1: cancelled)
  QString text;              // menu item path ("" dismissed), file name ("" cancelled)
  std::vector<Input> inputs; // Modal: events sent to the form before it closes
};

struct Step {
  Input input;
  std::vector<Answer> answers;
};

// The text form: one line per event, one indented line per answer, and
// one more indented line per event sent to a modal form.
QString formatSteps(const std::vector<Step>& steps);
std::vector<Step> parseSteps(const QString& text);
QString formatInput(const Input& input);

// The path of a widget: its top-level window's and each ancestor's class
// and name with its index among same-named siblings, "/"-joined; empty for
// a widget the exerciser does not address.
QString widgetPath(const QWidget* widget);
// The visible widget the path names, or null.
QWidget* widgetAtPath(const QString& path);

// What went wrong: the check that failed and how, the event's number.
struct Failure {
  int event = -1;
  std::string message;
};

class World;

// Runs events against a world. One runner per world.
class Runner {
public:
  struct Options {
    uint64_t seed = 1;
    int events = 1000;
    // Written event by event while the run goes (empty: none).
    QString logFile;
    bool verbose = false;
    // Keys may arrive while a mouse button is held (during drags).
    bool keysWhileHeld = true;
  };
  explicit Runner(World& world);
  ~Runner();

  // Draws and sends `count` events from the seed; stops at the first failure.
  std::optional<Failure> run(const Options& options);
  // Sends the listed events (those whose widget is gone are skipped).
  std::optional<Failure> replay(const std::vector<Step>& steps, const QString& logFile = {});
  // The events sent so far.
  const std::vector<Step>& steps() const { return vSteps; }
  // Each event printed as it is sent.
  void setVerbose(bool verbose);
  // The event that kept the user-interface thread busy longest so far, and
  // that thread's time on it (its own time, so a loaded machine does not
  // count): stalls under the watchdog's limit show here.
  struct Slowest {
    int event = -1;
    int64_t cpuMs = 0;
    // The event as its list line has it, the widget named by its own part.
    QString what;
  };
  Slowest slowest() const;
  // The steps taken back so far, by kind ("deletion", "crop", "blur", and
  // the other picture operations), and how many undos and redos were
  // compared with the pages as their histories had them.
  std::map<std::string, int> undone() const;
  std::pair<int, int> compared() const;
  // How many times the page in front was saved and opened again, and how
  // many keys were typed into the panel's fields with an annotation selected.
  std::pair<int, int> reopenedAndFieldKeys() const;
  // The steps checked against what they must do, by kind ("paste", "crop",
  // "deletion", "move"), and the pages of projects compared with the pages
  // they were saved from ("project page").
  std::map<std::string, int> expected() const;
  // The controls the next event drawn may go to, as things stand.
  std::vector<QWidget*> controls() const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
  std::vector<Step> vSteps;
};

// The program, its editor window and its pages as a user meets them: the
// standalone program object with its options and settings in a private
// folder, a capture-sized page, a tall page, a page with annotations of
// every kind and a page opened from an annotated PNG. Built by the
// constructor, shut down by the destructor.
class World {
public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  bool ok() const;
  // Makes sure the editor window is up with a page, as the user would bring
  // it back (a capture when every page was deleted).
  void restore();
  // The checks after every event: empty when everything holds.
  std::string check() const;
  // The current page, or null.
  TEditForm* page() const;
  // The current page's picture with its annotations, without editing marks
  // (null image when there is no page or the in-place text editor is open).
  QImage flatPicture() const;
  // Moves the fake clock on.
  void advance(int ms);
  // The key state and pointer the program reads follow the events.
  void holdKeys(int mods, int buttons);
  void pointAt(QPoint global);
  // Another program's window takes the activation, as the window manager
  // gives it when the user clicks it or goes there with Alt+Tab; it has it
  // until one of the program's windows is activated again.
  void activateOtherProgram();
  bool otherProgramActive() const;
  // How the seam sends the events an answer carries to a modal form.
  void setSender(std::function<void(const Input&)> send);

  struct Impl;
  std::unique_ptr<Impl> d;
};

// The answers the seam gives. Generation draws them and writes them into
// the step being sent; replay takes them from the step.
class AnswerSource {
public:
  virtual ~AnswerSource() = default;
  // The next answer of that kind for the current event; a default (cancel,
  // dismiss) when there is none.
  virtual Answer next(Answer::Kind kind, const QStringList& choices) = 0;
  // The next event for the modal form the last Modal answer is for, none
  // when there is no more: drawn against the form as it is now (and kept
  // in that answer) when generating, the answer's next one on replay.
  virtual std::optional<Input> nextModalInput() = 0;
};
void setAnswerSource(AnswerSource* source);

// The paths of a menu's visible, enabled items ("Parent/Child"), sub-menus
// walked.
QStringList menuPaths(QMenu* menu);

// Widgets (by object name, with everything inside them) that generated
// events never go to, besides those that reach the network or a printer.
void leaveAlone(const QStringList& names);

// Installs the watchdog for the process: when the handling of one event of
// the window system runs longer than `limitMs`, it prints `describe()` and
// ends the process.
void startWatchdog(int limitMs, std::function<std::string()> describe);
// The handling of an event of the window system starts (again: one input,
// a click, is a press and a release, each with its own time).
void watchdogEventStarted();
// The number of the event being sent (-1 between runs), for the reports of
// a process that is ending.
int currentEvent();
void watchdogEventEnded();

} // namespace ol::exerciser
