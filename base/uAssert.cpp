/*
 * Passes failed assertions to one replaceable target, then throws, so the failed operation never
 * continues.
 */
#include "base/uAssert.h"

#include "platform/vcl/SysUtils.h"

namespace ol {
namespace {
AssertionTarget& target() {
  // Built on first use, independent of static initialisation order.
  static AssertionTarget t;
  return t;
}
} // namespace

void reportAssertion(const char* expression, int line, const char* unit) {
  if (target()) target()(expression, line, unit);
  throw Exception(QStringLiteral("skip"));
}

void setAssertionTarget(AssertionTarget t) { target() = std::move(t); }

} // namespace ol
