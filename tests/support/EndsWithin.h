// A bound on a call the test cannot cut short: one that runs the program's
// own code in the test's process until that code is done (an open that
// decodes a picture, serving events only from inside the decode). Should
// the call not have returned by its deadline, the test program says so, with
// the place of the bound and the test's name, and ends there, failing: what
// is left of the call would only be waited out, for a minute or more.
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace ol::test {

class EndsWithin {
public:
  // From now, `timeoutMs` for what `what` names ("the open of slow.png").
  EndsWithin(int timeoutMs, std::string what, const char* file = __builtin_FILE(), int line = __builtin_LINE());
  // The call returned: the bound is off.
  ~EndsWithin();
  EndsWithin(const EndsWithin&) = delete;
  EndsWithin& operator=(const EndsWithin&) = delete;

private:
  std::mutex mutex;
  std::condition_variable changed;
  bool bDone = false;
  std::thread watch;
};

} // namespace ol::test
