// Failure messages print strings, byte arrays, colours, points and
// rectangles as text, and widgets by their class and name (tests/support/
// Printers.h), not as byte dumps or addresses.
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Types.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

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
      {testing::PrintToString(QRect(0, 0, 5, 5)), "QRect(0, 0, 5x5)"},
      {testing::PrintToString(QPoint(-1, 2)), "QPoint(-1, 2)"},
      {testing::PrintToString(QSize(7, 8)), "QSize(7, 8)"},
      // C1 controls and the marks that reorder a line print as escapes.
      {testing::PrintToString(QStringLiteral("a\u0085b\u009Bc")), "\"a\\u{0085}b\\u{009B}c\""},
      {testing::PrintToString(QStringLiteral("\u202Eabc\u202C \u2067x\u2069 \u200F\u061C")),
       "\"\\u{202E}abc\\u{202C} \\u{2067}x\\u{2069} \\u{200F}\\u{061C}\""},
      // Joiners a script needs and characters beyond the basic plane stay.
      {testing::PrintToString(QStringLiteral("\u0915\u094D\u200D\U0001F600")), "\"\u0915\u094D\u200D\U0001F600\""},
      {testing::PrintToString(QColor(255, 0, 0, 128)), "QColor(#80ff0000)"},
      {testing::PrintToString(QColor()), "QColor(invalid)"},
      {testing::PrintToString(QColor::fromHsv(0, 255, 255)), "QColor(#ffff0000, spec 2)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.printed, c.expected);
}

} // namespace

namespace {

TEST(FailureText, WidgetsPrintTheirClassAndName) {
  QWidget form;
  auto* button = new TButton(&form);
  button->setObjectName(QStringLiteral("btnOk"));
  auto* unnamed = new QWidget(&form);
  unnamed->setGeometry(10, 20, 30, 40);
  QObject* object = button;
  const struct {
    std::string printed;
    std::string expected;
  } cases[] = {
      {testing::PrintToString(button), "TButton \"btnOk\""},
      {testing::PrintToString(object), "TButton \"btnOk\""},
      {testing::PrintToString(std::vector<QWidget*>{button, unnamed}),
       "{ TButton \"btnOk\", QWidget at QRect(10, 20, 30x40) }"},
      {testing::PrintToString(static_cast<QWidget*>(nullptr)), "NULL"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.printed, c.expected);
}

} // namespace
