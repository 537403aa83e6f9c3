// Named styles in the settings file: the keys with their defaults, the two
// substitutions when saving, and the rules of applying a style.
#include "annotation/uStylePicker.h"
#include "app/uProgram.h"
#include "base/uVornikapOptions.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"

#include <gtest/gtest.h>

using namespace ol::test;

namespace {
// Checks how a named style travels between its section of the settings file and a
// TAnnotationSettings, and from there onto an annotation. Each style is a section under Styles in
// the settings root, one value per dotted key such as text.snapping. Tests write a section either
// through TShapeStyle::save or raw through TRegistryBased, then build a TShapeStyle with that name
// to read it back. The applying test needs no section: it fills the style in memory and calls
// applyTo on separate targets.
class Styles : public CoreTest {
protected:
  QString section(const QString& name) { return settingsRoot() + QStringLiteral("\\Styles\\") + name; }
};

// Apart from three flags left true, the values set here differ from the table's defaults, so a key
// lost in saving or loading shows up as a mismatch instead of passing by luck.
TAnnotationSettings sample() {
  TAnnotationSettings s;
  s.shape.bVisible = false;
  s.shape.bFilled = true;
  s.shape.color = 0x112233;
  s.shape.frameColor = 0x445566;
  s.shape.nShapeType = 1;
  s.shape.nOpacity = -20;
  s.text.bVisible = true;
  s.text.strFontName = QStringLiteral("DejaVu Sans");
  s.text.nFontSize = 17;
  s.text.bItalic = true;
  s.text.color = 0x010203;
  s.text.bFilled = false;
  s.text.backColor = 0xABCDEF;
  s.text.frameColor = 0x0F0F0F;
  s.text.nSnapping = 7;
  s.text.nAlignment = 1;
  s.line.bVisible = false;
  s.line.leftEnd = 1;
  s.line.rightEnd = 0;
  s.line.nPenWidth = 6;
  s.line.color = 0x00AA00;
  s.line.frameColor = 0x0000AA;
  s.number.bVisible = true;
  s.nNumberPosition = 4;
  return s;
}
} // namespace

TEST_F(Styles, AMissingStyleLoadsTheDefaultsOfTheTable) {
  TShapeStyle style{QString()};
  // A missing section makes load return false, yet it still fills every field checked below and
  // takes over the requested name.
  EXPECT_FALSE(style.load(QStringLiteral("Nowhere")));
  const TAnnotationSettings& s = style.settings;
  EXPECT_EQ(s.strName, QStringLiteral("Nowhere"));
  EXPECT_TRUE(s.shape.bVisible && s.shape.bFilled && s.text.bVisible && s.text.bFilled && s.line.bVisible &&
              s.number.bVisible);
  EXPECT_EQ(s.shape.color, 32768);
  EXPECT_EQ(s.shape.frameColor, 0);
  EXPECT_EQ(s.shape.nShapeType, 0);
  EXPECT_EQ(s.shape.nOpacity, 60);
  EXPECT_EQ(s.text.strFontName, QStringLiteral("Arial"));
  EXPECT_EQ(s.text.nFontSize, 11);
  EXPECT_FALSE(s.text.bBold || s.text.bItalic || s.text.bUnderlined);
  EXPECT_EQ(s.text.color, 0);
  EXPECT_EQ(s.text.backColor, 13762559);
  EXPECT_EQ(s.text.frameColor, 8421504);
  EXPECT_EQ(s.text.nSnapping, 2);
  EXPECT_EQ(s.text.nAlignment, 2);
  EXPECT_EQ(s.line.leftEnd, 2);
  EXPECT_EQ(s.line.rightEnd, 1);
  EXPECT_EQ(s.line.nPenWidth, 3);
  EXPECT_EQ(s.line.color, 255);
  EXPECT_EQ(s.line.frameColor, 8421504);
  EXPECT_EQ(s.nNumberPosition, 1);
}

TEST_F(Styles, ASavedStyleReadsBackAndKeepsItsSubstitutions) {
  {
    TShapeStyle style{QString()};
    style.assignFrom(sample());
    style.save(QStringLiteral("Mine"));
    TAnnotationSettings drawing = sample();
    // Type 3 must not reach the file: save writes 0 in its place, while the sample's type 1 is
    // stored unchanged under "Mine".
    drawing.shape.nShapeType = 3;
    drawing.text.nSnapping = 0;
    style.assignFrom(drawing);
    style.save(QStringLiteral("Drawn"));
    // A style written by hand with snapping 0.
    style.writeInteger(QStringLiteral("text.snapping"), 0);
  }
  // The constructor already loads the named section, as the tests that never call load rely on;
  // the explicit load below is there for its return value.
  TShapeStyle mine(QStringLiteral("Mine"));
  TAnnotationSettings expected = sample();
  // The name comes from the section that was loaded, not from the saved settings, so the expected
  // copy needs it set before the whole structs are compared.
  expected.strName = QStringLiteral("Mine");
  EXPECT_TRUE(mine.load(QStringLiteral("Mine")));
  EXPECT_EQ(mine.settings, expected);
  EXPECT_EQ(storedValue(section(QStringLiteral("Mine")), QStringLiteral("shape.opacity")), QStringLiteral("-20"));

  TShapeStyle drawn(QStringLiteral("Drawn"));
  EXPECT_EQ(drawn.settings.shape.nShapeType, 0);
  // Looking at the raw value shows that the replacement happens when saving. Loading would not do
  // it: a stored 259 reads as 3 in the next test.
  EXPECT_EQ(storedValue(section(QStringLiteral("Drawn")), QStringLiteral("shape.type")), QStringLiteral("0"));
  EXPECT_EQ(drawn.settings.text.nSnapping, 0) << "a hand-written 0 is read as it is";

  // The rectangles, texts and the annotation's own flags are never stored.
  EXPECT_EQ(storedValue(section(QStringLiteral("Mine")), QStringLiteral("strName")), QStringLiteral("<none>"));
  for (const char* key : {"shape.visible", "text.fontname", "line.framecolor", "number.position"})
    EXPECT_NE(storedValue(section(QStringLiteral("Mine")), QString::fromLatin1(key)), QStringLiteral("<none>"));
}

TEST_F(Styles, HandWrittenValuesReadAsTheirFieldsHoldThem) {
  // Byte-sized fields keep the low byte, the opacity as a signed byte;
  // flags are set by any value but 0.
  const struct {
    const char* key;
    int stored;
    // Wrapping examples: 300 - 256 = 44, 513 - 2 * 256 = 1, and -1 has the low byte 255. The pen
    // width is the exception: 70000 would wrap to 112, but it is clamped to 255.
    int read;
  } cases[] = {{"shape.opacity", 200, -56}, {"shape.opacity", 300, 44},  {"shape.type", 259, 3},
               {"text.snapping", 256, 0},   {"text.alignment", 513, 1},  {"line.leftend", 258, 2},
               {"line.rightend", -1, 255},  {"number.position", 257, 1}, {"line.penwidth", 70000, 255},
               {"shape.filled", 2, 1},      {"number.visible", -1, 1}};
  {
    TRegistryBased hand(section(QStringLiteral("Hand")));
    for (const auto& c : cases)
      hand.writeInteger(QString::fromLatin1(c.key), c.stored);
  }
  TShapeStyle style(QStringLiteral("Hand"));
  const TAnnotationSettings& s = style.settings;
  // Everything is widened to int for one comparison, so a signed byte keeps its sign and a set
  // flag counts as 1, whether 2 or -1 was stored.
  const std::pair<const char*, int> fields[] = {
      {"shape.opacity", s.shape.nOpacity},    {"shape.type", s.shape.nShapeType},  {"text.snapping", s.text.nSnapping},
      {"text.alignment", s.text.nAlignment},  {"line.leftend", s.line.leftEnd},    {"line.rightend", s.line.rightEnd},
      {"number.position", s.nNumberPosition}, {"line.penwidth", s.line.nPenWidth}, {"shape.filled", s.shape.bFilled},
      {"number.visible", s.number.bVisible}};
  for (const auto& [key, value] : fields) {
    // The last value written under a key is the one stored.
    int expected = 0;
    // There is no break on purpose: shape.opacity is listed twice, and the later entry must win,
    // giving 44 and not -56.
    for (const auto& c : cases)
      if (QByteArray(c.key) == key) expected = c.read;
    EXPECT_EQ(value, expected) << key;
  }
}

TEST_F(Styles, ApplyingAStyleFollowsItsRules) {
  ASSERT_TRUE(ensureProgram());
  TShapeStyle style{QString()};
  style.assignFrom(sample());
  // Replaces the sample's 4 to show that a position of 0 arrives in the target as 1.
  style.settings.nNumberPosition = 0;

  TAnnotationSettings target;
  target.shape.nShapeType = 4; // a picture keeps its type
  // The style has both of these flags off, so a flag copied by mistake would be seen.
  target.shape.bVisible = true;
  target.line.bVisible = true;
  target.text.strText = QStringLiteral("kept");
  target.strName = QStringLiteral("note");
  style.applyTo(target, false);
  EXPECT_EQ(target.shape.nShapeType, 4);
  EXPECT_EQ(target.nNumberPosition, 1);
  EXPECT_EQ(target.shape.color, 0x112233);
  EXPECT_EQ(target.text.nSnapping, 7);
  EXPECT_EQ(target.text.strFontName, QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(target.text.strText, QStringLiteral("kept"));
  EXPECT_EQ(target.strName, QStringLiteral("note"));
  // chkRememberVisibility is off: the visible flags stay.
  EXPECT_TRUE(target.shape.bVisible && target.line.bVisible);

  _OptionsHolder->chkRememberVisibility->SetChecked(true);
  TAnnotationSettings rect;
  rect.shape.bVisible = true;
  rect.line.bVisible = true;
  // The keeping call has to come first, because the next one clears these flags on the same
  // target.
  style.applyTo(rect, true);
  EXPECT_TRUE(rect.shape.bVisible && rect.line.bVisible) << "kept when asked to keep them";
  style.applyTo(rect, false);
  EXPECT_FALSE(rect.shape.bVisible || rect.line.bVisible);
  EXPECT_TRUE(rect.text.bVisible && rect.number.bVisible);
  EXPECT_EQ(rect.shape.nShapeType, 1);

  // No annotation becomes a drawing or a picture.
  style.settings.shape.nShapeType = 5;
  TAnnotationSettings ellipse;
  ellipse.shape.nShapeType = 1;
  // The style's type 5 is not taken over, so the ellipse keeps its 1, just as the picture above
  // kept its 4.
  style.applyTo(ellipse, true);
  EXPECT_EQ(ellipse.shape.nShapeType, 1);
}

TEST_F(Styles, SizesFromTheFileAreHeldToTheirRanges) {
  // Pen widths 1..255, font sizes 1..1638 points, whatever the file holds.
  const struct {
    // The last font size but one is the smallest int, written as a subtraction because its digits
    // alone do not fit an int. Zero must give 1, not the defaults 3 and 11, and 25 and 72 pass
    // unchanged.
    int penWidth, fontSize;
    int expectedPen, expectedFont;
  } cases[] = {{2147483647, 2147483647, 255, 1638}, {0, 0, 1, 1}, {-40, -2147483647 - 1, 1, 1}, {25, 72, 25, 72}};
  for (const auto& c : cases) {
    {
      // The section is reused, so both keys are rewritten in each round before the style is built
      // from them.
      TRegistryBased hand(section(QStringLiteral("Sizes")));
      hand.writeInteger(QStringLiteral("line.penwidth"), c.penWidth);
      hand.writeInteger(QStringLiteral("text.fontsize"), c.fontSize);
    }
    TShapeStyle style(QStringLiteral("Sizes"));
    EXPECT_EQ(style.settings.line.nPenWidth, c.expectedPen) << c.penWidth;
    EXPECT_EQ(style.settings.text.nFontSize, c.expectedFont) << c.fontSize;
  }
}
