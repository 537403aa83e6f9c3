/*
 * Checks that a failed assertion first hands its expression text and unit name to the installed
 * target and then throws an Exception with the message "skip", while one that holds throws
 * nothing.
 */
#include "base/uAssert.h"
#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>
#include <string>

TEST(Assertions, AFailedAssertionRaisesSkipAfterTheTarget) {
  std::string seen;
  ol::setAssertionTarget([&](const char* expr, int, const char* unit) { seen = std::string(unit) + ":" + expr; });
  int value = 3;
  try {
    OL_ASSERT(value != 3, "uTest");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, QStringLiteral("skip"));
  }
  EXPECT_EQ(seen, "uTest:value != 3");
  ol::setAssertionTarget({});
  EXPECT_NO_THROW(OL_ASSERT(value == 3, "uTest"));
  EXPECT_THROW(OL_ASSERT(value == 4, "uTest"), Exception);
}
