// The wall clock behind a seam: the program reads the real date and time;
// a test installs a clock that answers fixed times. (Tick counts and waits
// are the clock seam of platform/ui/Seams.)
#pragma once
#include <QDateTime>

namespace ol::sys {

class WallClock {
public:
  virtual ~WallClock() = default;
  virtual QDateTime now() = 0;
};

// The clock in force (the real one unless a test installed another).
WallClock& wallClock();
// Installs `replacement` (not owned); null restores the real clock.
void installWallClock(WallClock* replacement);

} // namespace ol::sys

// The local date and time, through the clock in force.
QDateTime Now();
