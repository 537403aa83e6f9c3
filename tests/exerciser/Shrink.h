// Shrinking a failing event list: shorter lists are replayed in child
// processes of this program (so that a crash ends only the child), and a
// list is kept when it still fails the same way.
#pragma once
#include <QString>

namespace ol::exerciser {

// Shrinks the list in `input` and writes what is left to `output`; 0 when
// the list failed and was shrunk, 1 when it did not fail at all.
int shrinkFile(const QString& self, const QString& input, const QString& output);

} // namespace ol::exerciser
