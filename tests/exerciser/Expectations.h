// What a step must do, by the program's own rules, checked after each event
// against the page in front as it was before it:
//
// - A paste lands at the page's paste point: the last press on the canvas
//   (or where its menu was opened), moved on by 20 pixels right and down
//   by every paste since, so that repeated pastes cascade. A copied
//   annotation lands with its shape's top-left corner there, a pasted text
//   20 pixels further; a copied annotation comes as it was copied.
// - A crop removes exactly the annotations whose rectangle does not touch
//   the kept rectangle; every other one stays, moved as the picture moved.
// - A deletion removes the selected annotation (from its menu: the one
//   under the pointer, or the annotation of the note the menu was opened
//   on) and no other; the others stay as they were.
// - A move by a drag of the selected annotation (pressed on its main part,
//   dropped on the canvas) moves each of its parts by the drag: from the
//   press to the release, plus what the canvas scrolled at the drop; a drag
//   dropped where it began leaves it as it was.
// - An effect chosen for a rectangular selection frame (its button or its
//   key: blur, black and white, invert, interlace) leaves every pixel of the
//   edited picture outside the frame as it was, and gives the pixels inside
//   what the effect's own function makes of the pixels there before (invert
//   computed here on its own).
// - Bring to Front and Send to Back (the annotation menu's items, or Ctrl+Alt
//   and an arrow on the canvas) put the annotation the user chose (the one
//   under the menu's press, else the selected one) at the top or the bottom
//   of the drawing order, the others in their order, nothing else changed.
#pragma once
#include "annotation/uAnnotationSettings.h"
#include "tests/exerciser/Exerciser.h"

#include <QImage>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class TEditForm;
class TQKShape;

namespace ol::exerciser {

class Expectations {
public:
  // A new run: nothing known of any page.
  void reset();
  // Before an event is sent: the page in front as the step finds it.
  // `held`: a mouse button is down.
  void before(TEditForm* page, const Input& in, bool held);
  // Between the two clicks of a double click: the picture's place in the
  // window when the second press comes (the first click's menu may have
  // moved it).
  void secondPress(TEditForm* page);
  // After it: empty when the step did what it must. `answers`: what the
  // event's menus and boxes were answered; `sent`: the event reached its
  // widget.
  std::string after(TEditForm* page, const Input& in, const std::vector<Answer>& answers, bool sent);
  // How many steps of each kind were checked so far ("paste", "crop",
  // "deletion", "move").
  const std::map<std::string, int>& checked() const { return nChecked; }

private:
  struct Annotation {
    const TQKShape* shape = nullptr;
    TAnnotationSettings settings; // selection and active parts cleared
    TRect bounds;                 // its rectangle, normalised
  };
  struct Snapshot {
    TEditForm* page = nullptr;
    uint64_t serial = 0;
    size_t undo = 0, redo = 0;
    int32_t undoTop = 0;
    size_t operations = 0;
    TPoint pastePoint; // on the picture
    TPoint offset, imageOffset;
    std::vector<Annotation> annotations; // in drawing order, the drag copy left out
    const TQKShape* selected = nullptr;
    // The annotation a press of this event on the canvas finds (a right
    // click selects it for its menu).
    const TQKShape* underPress = nullptr;
    bool pressOnCanvas = false;
    // A right press on a note, whose menu is its annotation's, and that
    // annotation.
    bool menuOnNote = false;
    const TQKShape* noteShape = nullptr;
    // The page's canvas had the keyboard.
    bool keysOnCanvas = false;
    // An effect the event chooses for the selection frame (blur, black and
    // white, invert, interlace), the frame's area by the page's edge rule
    // (its right and bottom pixels included), and the edited picture then.
    int effect = -1;
    TRect area;
    QImage display;
    // The picture's point under this event's press, when it may open the
    // annotation menu there or is a press on the canvas.
    std::optional<TPoint> pressPoint;
    std::optional<TPoint> pressCanvas; // the same on the canvas
    std::optional<TPoint> secondOffset; // the picture's offset at a double click's second press
    bool dragRunning = false;
    // The clipboard: text, or the copied annotation as a paste would bring it.
    bool clipboardText = false;
    std::optional<TAnnotationSettings> clipboardShape;
    int scrollX = 0, scrollY = 0;
    // The release lands on the canvas itself (no other control over it).
    bool dropOnCanvas = false;
  };
  // A drag of the selected annotation begun on its main part.
  struct Drag {
    TEditForm* page = nullptr;
    const TQKShape* shape = nullptr;
    TAnnotationSettings settings; // at the press
    QPoint press;
    TPoint offset;
    QString target;
    size_t undo = 0;
  };

  static TAnnotationSettings settingsOf(const TQKShape* shape);
  static std::vector<Annotation> annotationsOf(TEditForm* page);
  std::string checkPaste(TEditForm* page, const Input& in, const std::vector<Answer>& answers);
  std::string checkCrop(TEditForm* page);
  std::string checkDeletion(TEditForm* page, const Input& in, const std::vector<Answer>& answers);
  std::string checkDrag(TEditForm* page, const Input& in, bool sent);
  std::string checkOrder(TEditForm* page, const Input& in, const std::vector<Answer>& answers);
  std::string checkEffect(TEditForm* page);

  std::optional<Snapshot> was;
  // Each page's paste point as its clicks and pastes have moved it, by the
  // page's serial number.
  std::map<uint64_t, TPoint> pastePoints;
  std::optional<Drag> drag;
  std::map<std::string, int> nChecked;
};

} // namespace ol::exerciser
