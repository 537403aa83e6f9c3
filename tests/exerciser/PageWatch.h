// What the exerciser remembers of each page from one event to the next, and
// the checks that compare with it:
//
// - Every step in a page's history has the page as it was before it: the
//   model (each annotation's settings in note order, the drawing order, the
//   picture's area and operations) and its flat picture, kept by history
//   depth. After an undo the page must be what it was at the depth it went
//   back to; after a redo what it was at the depth it came back to. The
//   canvas must then show what a render of the page gives. A note moved by
//   its grip changes the order of the notes without a step: what the page
//   was at the other depths is then forgotten.
// - Nothing changes without a record: from one moment at rest to the next
//   (a drag, a drawing or a text edit open between them is followed to its
//   end) a page keeps its number of annotations, their places and its
//   picture's size unless its history or the selection changed (typing
//   goes on in the step of its first key: the text of the annotation that
//   step names may grow; so do the moves of a run of Ctrl and arrow keys;
//   and a note moved by its grip reorders the annotations).
// - An undo or a redo stops only at a depth where the page was at rest: one
//   user action (a crop that takes annotations away with it) is one step.
// - An annotation a new step adds (drawn, pasted, copied) is on top of the
//   drawing order.
#pragma once
#include "annotation/uAnnotationSettings.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class TEditForm;
class TQKShape;

namespace ol::exerciser {

class World;

// What differs between two annotations' settings, in words (empty when
// nothing does).
std::string settingsDifference(const TAnnotationSettings& was, const TAnnotationSettings& now);

class PageWatch {
public:
  explicit PageWatch(World& world) : world(world) {}

  // Forgets every page (a new run).
  void reset();
  // After each event: compares every page with what it was; empty when
  // everything holds. `held`: a mouse button is down; `keyMove`: the event
  // was a move by Ctrl and an arrow, which goes on in the step of the run it
  // continues. Pictures of a failed comparison are written beside
  // `saveStem` (when not empty). `noteDrop`: the event let go of a note's
  // grip, which may have moved the note among the others. `oneAction`: the
  // event was one action of the user's (not a double click, which is two,
  // nor an event that answered two menus or boxes), so the records it added
  // are one step.
  std::string afterEvent(bool held, bool keyMove, const QString& saveStem, bool noteDrop = false,
                         bool oneAction = true);
  // The page in front saved as the program saves it and opened again into
  // a page the user never sees, which must equal it: every annotation's
  // settings and layer, the picture's size, the flattened picture and the
  // page's own picture. `project`: every page through a project instead of
  // the page in front's annotated PNG, each in the order and under the name
  // of the page list. Empty when everything holds.
  std::string roundTrip(bool project, const QString& saveStem);
  int roundTrips() const { return nRoundTrips; }
  // How many pages of projects were compared with the pages they were saved from.
  int projectPages() const { return nProjectPages; }
  // How many undos and redos were compared with the page's history.
  int comparedUndos() const { return nUndos; }
  int comparedRedos() const { return nRedos; }
  // The steps taken back so far, by kind: "deletion" and the picture
  // operations ("crop", "blank", "blur", "black and white", "invert",
  // "glow", "interlace").
  const std::map<std::string, int>& undone() const { return undoneKinds; }
  static const std::vector<std::string>& rareKinds();

  struct Annotation {
    TAnnotationSettings settings; // selection and active parts cleared
    int layer = -1;               // place in the drawing order
    friend bool operator==(const Annotation&, const Annotation&) = default;
  };
  // The page as its history restores it.
  struct Model {
    std::vector<Annotation> annotations; // in note order
    TRect imageRect;
    size_t operations = 0;
    friend bool operator==(const Model&, const Model&) = default;
  };
  static Model modelOf(TEditForm* page);

private:
  struct History {
    size_t undo = 0, redo = 0;
    int32_t undoTop = 0, redoTop = 0;
    friend bool operator==(const History&, const History&) = default;
  };
  // What must not change without a record.
  struct Outline {
    std::vector<TRect> places; // each annotation's parts, in note order
    std::vector<const TQKShape*> shapes;
    size_t count = 0;
    int width = 0, height = 0; // the picture's area
    friend bool operator==(const Outline&, const Outline&) = default;
  };
  struct State {
    Model model;
    QImage picture;  // null when it could not be rendered
    QString display; // the options that shape the render
  };
  // The page as it was the last time it was at rest.
  struct Rest {
    History history;
    Outline outline;
    const TQKShape* selected = nullptr;
    bool frame = false;
  };
  struct Track {
    History history; // after the last event
    bool busy = false;
    Rest rest;
    // A key moved an annotation since the page was last at rest (a button
    // held meanwhile keeps it busy, so the move is judged on release).
    bool keyMoved = false;
    std::map<size_t, State> states; // by undo depth
    // The depths between the records one event added: the page was never
    // at rest there, so no undo or redo may stop there.
    std::set<size_t> inside;
  };

  static History historyOf(TEditForm* page);
  static Outline outlineOf(TEditForm* page);
  // The same annotations with the same places, in another order of the
  // notes.
  static bool reordered(const Outline& now, const Outline& was);
  // A drag, a drawing or a text edit is open on the page, or a mouse button
  // is held over it.
  bool busy(TEditForm* page, bool held) const;
  State stateOf(TEditForm* page, bool withPicture) const;
  std::string compare(TEditForm* page, const State& expected, bool undo, const QString& saveStem);
  std::string checkCanvas(TEditForm* page, const QString& saveStem);
  // The page made again from its saved PNG (no controls, as a page of a
  // project waits to be shown) compared with it; empty when they agree.
  // `listPicture`: the picture the page list shows of it too.
  std::string reopened(TEditForm* page, const QByteArray& bytes, const QString& saveStem, bool listPicture = false);

  World& world;
  std::map<uint64_t, Track> tracks;
  int nUndos = 0, nRedos = 0;
  int nRoundTrips = 0;
  int nProjectPages = 0;
  std::map<std::string, int> undoneKinds;
};

} // namespace ol::exerciser
