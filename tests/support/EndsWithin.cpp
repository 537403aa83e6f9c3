#include "tests/support/EndsWithin.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace ol::test {

EndsWithin::EndsWithin(int timeoutMs, std::string what, const char* file, int line) {
  // The test's name is read here, on the test's own thread.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : std::string("the test");
  watch = std::thread([this, timeoutMs, what = std::move(what), file, line, name = std::move(name)] {
    std::unique_lock lock(mutex);
    if (changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return bDone; })) return;
    // Said as Google Test says a failure, which it cannot say itself: the
    // test's thread is still inside the call.
    std::fflush(stdout);
    std::fprintf(stderr, "%s:%d: Failure\n%s did not end within %d ms; %s ends here\n", file, line, what.c_str(),
                 timeoutMs, name.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  });
}

EndsWithin::~EndsWithin() {
  {
    std::lock_guard lock(mutex);
    bDone = true;
  }
  changed.notify_all();
  watch.join();
}

} // namespace ol::test
