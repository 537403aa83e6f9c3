// Failure messages print strings, byte arrays, colours, points and
// rectangles as text (tests/support/Printers.h), not as byte dumps.
#include "platform/vcl/Types.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(FailureText, ValuesPrintAsText) {
  const struct {
    std::string printed;
    std::string expected;
  } cases[] = {
      {testing::PrintToString(QStringLiteral("Bäume \u2192 \"x\"\n")), "\"Bäume \u2192 \\\"x\\\"\\n\""},
      {testing::PrintToString(QStringList{QStringLiteral("a"), QStringLiteral("é")}), "{ \"a\", \"é\" }"},
      {testing::PrintToString(QByteArray("PNG\r\n\x1a\xff", 7)), "\"PNG\\r\\n\\x1A\\xFF\""},
      {testing::PrintToString(QByteArray(600, 'a')), "\"" + std::string(512, 'a') + "\"... (600 bytes)"},
      {testing::PrintToString(TRect(1, 2, 30, 40)), "TRect(1, 2, 30, 40) 29x38"},
      {testing::PrintToString(TPoint(-3, 4)), "TPoint(-3, 4)"},
      {testing::PrintToString(TSize(5, 6)), "TSize(5, 6)"},
      {testing::PrintToString(QColor(255, 0, 0, 128)), "QColor(#80ff0000)"},
      {testing::PrintToString(QColor()), "QColor(invalid)"},
      {testing::PrintToString(QColor::fromHsv(0, 255, 255)), "QColor(#ffff0000, spec 2)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.printed, c.expected);
}

} // namespace
