// Text for the desktop's entry files (the freedesktop desktop-entry format):
// how one argument of an Exec line is written so that the desktop starts the
// program with exactly that argument, whatever characters it holds.
#pragma once
#include <QString>

namespace ol::shell {

// The argument in double quotes, with ", `, $ and \ escaped by the Exec
// rules and % doubled (so it is never a field code), then escaped once more
// as a string value (backslashes doubled; tab, line feed and carriage return
// as \t, \n, \r). The result stands in the file as it is.
QString desktopExecArgument(const QString& argument);

} // namespace ol::shell
