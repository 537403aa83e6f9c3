// The window manager's close, as its close button sends it: the ICCCM's
// WM_DELETE_WINDOW message to the window's client, which then closes the
// window as the user asked (or asks the user first).
#pragma once

namespace ol::test {

// `window` is a client window of the display; false when the message could
// not be sent.
bool closeAsTheWindowManagerDoes(unsigned long window);

// The user's close where a window manager runs: the EWMH request
// _NET_CLOSE_WINDOW to the root, which the manager turns into its close of
// the window (as from its title bar's button); without a manager, the
// message above. False when the request could not be sent.
bool closeThroughTheWindowManager(unsigned long window);

} // namespace ol::test
