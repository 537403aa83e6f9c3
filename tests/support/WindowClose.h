// The window manager's close, as its close button sends it: the ICCCM's
// WM_DELETE_WINDOW message to the window's client, which then closes the
// window as the user asked (or asks the user first).
#pragma once

namespace ol::test {

// `window` is a client window of the display; false when the message could
// not be sent.
bool closeAsTheWindowManagerDoes(unsigned long window);

} // namespace ol::test
