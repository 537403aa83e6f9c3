// What the output's settings dialogs share: the rule that skips a dialog
// unless Shift is held, the quality and spacing trackbars kept in step with
// their edit boxes, and closing on the Escape key.
#pragma once
#include <QString>

class QKeyEvent;
class TCheckBox;
class TEdit;
class TForm;
class TTrackBar;

namespace ol::output {

// With "Display this dialog only when Shift is pressed" checked and Shift up
// at this moment, the dialog is not shown and answers OK at once.
bool skipsDialog(const TCheckBox* chkDontDisplay);

// A trackbar change writes its position into the edit box; an edit-box
// change, unless the trackbar has the keyboard focus, moves the trackbar to
// the text read as a whole number (100 when it is none) within its range.
// The box keeps what was typed when the position does not change.
void linkTrackBar(TTrackBar* trackBar, TEdit* edit);
// Sets a trackbar of the dialogs to its range (page step 1, a tick every
// 10) and starting position, shows the position in the edit box and links
// the two as linkTrackBar does.
void setUpTrackBar(TTrackBar* trackBar, TEdit* edit, int min, int max, int position, bool ticksBothSides);
// The edit box's text read as the dispatcher reads it: 100 when no number.
int readWholeNumber(const QString& text);

// The Escape key (no modifiers) sets the form's modal result to Cancel. True when the
// key was taken.
bool cancelOnEscape(TForm* form, QKeyEvent* event);

} // namespace ol::output
