// The wall clock and waiting, behind one seam: the program reads the real
// clock and really waits; a test installs a clock that answers fixed times
// and records waits instead of sleeping.
#pragma once
#include "platform/win32/WinTypes.h"

#include <QDateTime>

namespace ol::sys {

class Clock {
public:
  virtual ~Clock() = default;
  virtual QDateTime now() = 0;
  virtual void sleep(DWORD milliseconds) = 0;
};

// The clock in force (the real one unless a test installed another).
Clock& clock();
// Installs `replacement` (not owned); null restores the real clock.
void installClock(Clock* replacement);

} // namespace ol::sys

// The local date and time, through the clock in force.
QDateTime Now();
void Sleep(DWORD milliseconds);
