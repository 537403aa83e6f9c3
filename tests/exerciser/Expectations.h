// What a step must do, by the program's own rules, checked after each event
// against the page in front as it was before it:
//
// - A paste lands at the point the user last pressed: the last press the
//   canvas took (a left or middle one, or a right one that opened its menu
//   or a note's), moved on by 20 pixels right and down by every paste
//   since, so that repeated pastes cascade. A copied annotation lands with
//   its shape's top-left corner there, a pasted text 20 pixels further; a
//   copied annotation comes as it was copied.
// - A crop (not the redo of one, which the history checks judge) removes
//   exactly the annotations whose rectangle does not touch the kept
//   rectangle; every other one stays, moved as the picture moved.
// - A deletion removes the selected annotation (from its menu: the one
//   under the pointer, or the annotation of the note the menu was opened
//   on) and no other, with a step that takes it back; the others stay as
//   they were.
// - A move by a drag of the selected annotation (pressed on its main part,
//   dropped on the canvas) moves each of its parts by the drag: from the
//   press to the release, plus what the canvas scrolled at the drop; a drag
//   dropped where it began leaves it as it was.
// - A press on a grab handle of the selected annotation resizes the part
//   whose handle lies under it (the first shown part, shape, text, line,
//   number, with a handle box there); dropped on the canvas, the edges that
//   handle owns have moved by the drag and the others not (a line's end
//   within 10 pixels of the other end's column or row snaps to it unless
//   Alt is held; a corner with Shift held is not judged).
// - Keys typed into the in-place text editor, from a Ctrl+A there on
//   (characters, Backspace, Delete), give the annotation the text they make,
//   as each is typed and when the user ends the edit (Escape, a click on the
//   canvas).
// - A crop to a rectangular selection frame leaves as the picture exactly
//   the part of the picture before that lies inside the frame as the user
//   left it (its right and bottom pixels included), pixel for pixel.
// - A paste of a copied annotation brings every setting the annotation the
//   user copied (or cut) had at the copy: the selected one, or the one the
//   copying menu was opened on.
// - An effect chosen for a rectangular selection frame (its button or its
//   key: blur, black and white, invert, interlace; blank and glow with the
//   colour the user then picked on the palette or in the colour dialog)
//   leaves every pixel of the edited picture outside the frame (for a glow:
//   outside its reach around the frame) as it was, and gives the pixels
//   inside what the effect's own function makes of the pixels there before
//   (invert and blank computed here on their own).
// - A style change from the property panel (a colour picked for one of its
//   swatches, on the palette or in the colour dialog; the line width or
//   the shape's opacity on its track bar; bold, italic, underline, the
//   text's background or its alignment by their buttons; the font size
//   entered in its box or chosen from the box's list, the font's name
//   chosen in the font picker) goes to the selected annotation only: its part the control sets takes the value
//   the user chose (the colour picked, the track bar's position, the other
//   state of the button, the alignment chosen, the size as a number held
//   to 1..1638 or 15 for what is no number, the name), everything else of
//   it and of the others stays as it was (a text's box may take its new
//   size, the line and the number placed by it following). It judges only
//   while the annotation the user set the control for is still the
//   selected one (a key that went to the page instead may choose another).
// - Bring to Front and Send to Back (the annotation menu's items, or Ctrl+Alt
//   and an arrow on the canvas) put the annotation the user chose (the one
//   under the menu's press, else the selected one) at the top or the bottom
//   of the drawing order, the others in their order, nothing else changed.
#pragma once
#include "annotation/uAnnotationSettings.h"
#include "tests/exerciser/Exerciser.h"

#include <QByteArray>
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
  // A menu came up during the event.
  void menuShown() {
    if (was) ++was->menus;
  }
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

  // The grab handle a press at `p` (picture coordinates) takes on the
  // annotation, by the handle boxes' rule: the part (0 shape, 1 text, 2
  // line, 3 number) and the handle, or none.
  struct Grab {
    int part = -1;
    int handle = -1;
  };
  static std::optional<Grab> handleAt(const TQKShape* shape, TPoint p);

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
    // white, invert, interlace; blank and glow by the palette's pick), the
    // frame's area by the page's edge rule (its right and bottom pixels
    // included), and the edited picture then.
    int effect = -1;
    TRect area;
    QImage display;
    // Blank and glow: the colour picked on the palette, or to be taken from
    // the colour dialog's answer.
    TColor colour = 0;
    bool colourFromDialog = false;
    // A rectangular selection frame the user left (by the same rule), what
    // a crop must keep of it: the picture's rectangle, when the picture is
    // one rectangle.
    std::optional<TRect> frame;
    std::optional<TRect> imageRect;
    // A style change by a control of the panel: which (its name), and the
    // track bar's position before; the font size or name chosen (the box's
    // text as the user entered it, the list's item).
    QString style;
    int stylePosition = 0;
    QString styleValue;
    // The menus that came up during the event.
    int menus = 0;
    // The palette waited for a pick (a press on the canvas picks a colour
    // then, and is no click of the page).
    bool pickPending = false;
    // The in-place text editor had the keyboard, for this annotation.
    const TQKShape* typingInto = nullptr;
    // This process's clipboard marker: a copy of an annotation changes it.
    QByteArray marker;
    // The event may be a command (a key, a click, a release, a menu's press).
    bool command = false;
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
  // A drag of the selected annotation begun on its main part, or by one of
  // its grab handles (a resize of the part the handle belongs to, from its
  // rectangle at the press).
  struct Drag {
    TEditForm* page = nullptr;
    const TQKShape* shape = nullptr;
    TAnnotationSettings settings; // at the press
    QPoint press;
    TPoint offset;
    QString target;
    size_t undo = 0;
    std::optional<Grab> grab;
    TRect start;
  };

  static TAnnotationSettings settingsOf(const TQKShape* shape);
  static std::vector<Annotation> annotationsOf(TEditForm* page);
  std::string checkPaste(TEditForm* page, const Input& in, const std::vector<Answer>& answers);
  std::string checkCrop(TEditForm* page, const Input& in);
  std::string checkCropPicture(TEditForm* page, const TRect& kept);
  void noteCopy(const Input& in, const std::vector<Answer>& answers);
  std::string checkDeletion(TEditForm* page, const Input& in, const std::vector<Answer>& answers);
  std::string checkDrag(TEditForm* page, const Input& in, bool sent);
  std::string checkOrder(TEditForm* page, const Input& in, const std::vector<Answer>& answers);
  std::string checkEffect(TEditForm* page, const std::vector<Answer>& answers);
  std::string checkStyle(TEditForm* page, const std::vector<Answer>& answers);
  std::string checkResize(TEditForm* page, const Input& in, const Drag& d, const QPoint& by, const std::string& what);
  std::string checkTyping(TEditForm* page, const Input& in, const std::vector<Answer>& answers, bool sent);

  std::optional<Snapshot> was;
  // Each page's paste point as the user's presses and pastes have moved it,
  // by the page's serial number: the points it may be at (more than one
  // where a press may or may not have been the page's click).
  std::map<uint64_t, std::vector<TPoint>> pastePoints;
  // The fake clock at the last colour picked on the canvas: presses that
  // come right after it are not the page's clicks.
  std::optional<uint32_t> lastPickTick;
  // Keys typed into the in-place editor: the annotation, and the text they
  // make from a Ctrl+A on (none: not known since the editor opened).
  struct Typing {
    TEditForm* page = nullptr;
    const TQKShape* shape = nullptr;
    std::optional<QString> text;
    bool allSelected = false;
    std::string typed; // the keys, for the message
  };
  std::optional<Typing> typing;
  std::optional<Drag> drag;
  std::map<std::string, int> nChecked;
  // Blank or Glow chosen by the last event, its palette waiting for the pick.
  struct Pick {
    TEditForm* page = nullptr;
    uint64_t serial = 0;
    int effect = -1;
    QString swatch; // or the colour for the panel's swatch of this name
  };
  std::optional<Pick> pick;
  // The last copy of an annotation: the clipboard's marker it left, and the
  // settings of the annotation copied as it was then (none: not known which).
  struct Copied {
    QByteArray marker;
    std::optional<TAnnotationSettings> settings;
  };
  std::optional<Copied> copied;
};

} // namespace ol::exerciser
