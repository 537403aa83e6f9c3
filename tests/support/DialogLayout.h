// What the picture of a dialog must show: each control the dialog shows has
// a size, lies inside its parent (and so inside the dialog) and overlaps no
// shown sibling. A picture or bevel under a control is its backdrop, and a
// control laid over the top edge of a group box above it is the group's
// title.
#pragma once
#include <QStringList>
#include <string>

class QWidget;

namespace ol::test {

// One line for each fault, naming the control, its bounds and what it
// overlaps or where it is cut off; empty when there is none.
std::string dialogLayoutProblems(QWidget* dialog);

// With `shown`, the named controls of the dialog that do not show (hidden
// by themselves or by a parent, or without a size); else those that do.
// Comma-separated; a name the dialog lacks is listed as missing.
std::string controlsNotAsShown(QWidget* dialog, const QStringList& names, bool shown);

} // namespace ol::test
