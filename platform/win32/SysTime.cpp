#include "platform/win32/SysTime.h"

#include <QThread>
#include <atomic>

namespace ol::sys {
namespace {

class RealClock final : public Clock {
public:
  QDateTime now() override { return QDateTime::currentDateTime(); }
  void sleep(DWORD milliseconds) override { QThread::msleep(milliseconds); }
};

RealClock gReal;
std::atomic<Clock*> gClock{&gReal};

} // namespace

Clock& clock() { return *gClock.load(); }
void installClock(Clock* replacement) { gClock.store(replacement ? replacement : &gReal); }

} // namespace ol::sys

QDateTime Now() { return ol::sys::clock().now(); }
void Sleep(DWORD milliseconds) { ol::sys::clock().sleep(milliseconds); }
