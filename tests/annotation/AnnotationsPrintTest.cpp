// A failure that names annotations prints where they stand and what they
// say (tests/support/Printers.h), so that the reader can tell which is which.
#include "tests/annotation/AnnotationFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace ol::test {
namespace {

using AnnotationsPrint = AnnotationTest;

TEST_F(AnnotationsPrint, AnnotationsAndTheirPartsPrintTheirPlaceTextAndName) {
  auto note = make(defaultSettings(TRect(40, 60, 160, 140)));
  TAnnotationSettings plain = defaultSettings(TRect(220, 60, 340, 140));
  plain.text.strText.clear();
  plain.strName = QStringLiteral("second");
  auto named = make(plain);
  const TQKShape* constant = note.get();
  const struct {
    std::string printed;
    std::string expected;
  } cases[] = {
      {testing::PrintToString(note.get()), "annotation at TRect(40, 60, 160, 140) 120x80 text \"Note\""},
      {testing::PrintToString(constant), "annotation at TRect(40, 60, 160, 140) 120x80 text \"Note\""},
      {testing::PrintToString(std::vector<TQKShape*>{note.get(), named.get()}),
       "{ annotation at TRect(40, 60, 160, 140) 120x80 text \"Note\", "
       "annotation at TRect(220, 60, 340, 140) 120x80 named \"second\" }"},
      {testing::PrintToString(static_cast<TQKShape*>(nullptr)), "NULL"},
      {testing::PrintToString(named->getShapeObject()),
       "shape part at TRect(220, 60, 340, 140) 120x80 of annotation at TRect(220, 60, 340, 140) 120x80 named "
       "\"second\""},
      {testing::PrintToString(note->getActiveObject()),
       "text part at " + testing::PrintToString(note->getTextObject()->getRect()) +
           " of annotation at TRect(40, 60, 160, 140) 120x80 text \"Note\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.printed, c.expected);
}

} // namespace
} // namespace ol::test
