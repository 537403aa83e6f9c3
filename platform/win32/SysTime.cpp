/*
 * Serves Now() through an atomic pointer to the clock in force, which starts at the real clock and
 * is not set to null.
 */
#include "platform/win32/SysTime.h"

#include <atomic>

namespace ol::sys {
namespace {

class RealClock final : public WallClock {
public:
  QDateTime now() override { return QDateTime::currentDateTime(); }
};

RealClock gReal;
std::atomic<WallClock*> gClock{&gReal};

} // namespace

WallClock& wallClock() { return *gClock.load(); }
void installWallClock(WallClock* replacement) { gClock.store(replacement ? replacement : &gReal); }

} // namespace ol::sys

QDateTime Now() { return ol::sys::wallClock().now(); }
