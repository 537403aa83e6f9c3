// The assertion every unit of the core uses. A failed assertion abandons the
// current operation through the program's assertion target, which raises the
// silent "skip" error; without a program object the error is raised directly.
#pragma once
#include <functional>

#define OL_ASSERT(condition, unit)                                                                                     \
  do {                                                                                                                 \
    if (!(condition)) ::ol::reportAssertion(#condition, __LINE__, unit);                                               \
  } while (0)

namespace ol {

// Calls the installed target (the program object's) and, should it return,
// raises Exception("skip").
[[noreturn]] void reportAssertion(const char* expression, int line, const char* unit);

using AssertionTarget = std::function<void(const char* expression, int line, const char* unit)>;
// Installed by the program object for its lifetime; empty removes it.
void setAssertionTarget(AssertionTarget target);

} // namespace ol
