// The process environment every test program runs in: Qt on the offscreen
// platform (unless the program talks to an X server), 96 dpi with no
// scaling, and private XDG folders (and HOME, when none is set) so that no
// test reads or writes the user's files.
#pragma once

class QTemporaryDir;

namespace ol::test {

// Sets the environment before the application object is made; `home` holds
// the private folders and must outlive the program's run. False when the
// folders cannot be made.
bool setUpTestEnvironment(const QTemporaryDir& home, bool offscreen = true);

} // namespace ol::test
