// Boxes, modal forms and the progress window above the window they belong
// to, as owned windows are on Windows. Each is made a transient of its
// owner, which a window manager keeps it above. Without a window manager
// the X server stacks whatever was raised last on top, so an owner raised
// while its box is up would hide the box: the box is then raised again as
// soon as its owner is exposed where the box lies.
#pragma once

class QWidget;

namespace ol::ui {

// The window a box shown by `window` (null: by nobody in particular)
// belongs to: the active modal window, else the active window, else the
// window the user met last (shown or activated last and still visible).
// Never `window` itself or a window that belongs to it; null when the
// program shows no window.
QWidget* ownerWindowFor(const QWidget* window);

// Makes the top-level `window` a transient of `owner`'s window, kept above
// it. Does nothing for a null owner or one that is `window` itself.
void keepAboveOwner(QWidget* window, QWidget* owner);

} // namespace ol::ui
