// The annotation record's bytes: a record assembled by hand from the layout
// reads back field by field and is written back byte for byte; version-2
// strings; and every way a record from a file can be damaged or hostile is
// refused without touching the record, or clamped where the value only
// needs bounding.
#include "annotation/uAnnotationLimits.h"
#include "annotation/uAnnotationStruct.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Offsets of the fields after the strings of the golden record.
constexpr int kP = 36;
constexpr int kBadgeRect = kP + 2 + 7;
constexpr int kTextRect = kP + 26 + 7;
constexpr int kFontSize = kP + 53;
constexpr int kLineRect = kP + 67 + 7;
constexpr int kPenWidth = kP + 90;
constexpr int kShapeRect = kP + 100 + 7;
constexpr int kDrawingRect = kP + 133;
constexpr int kStrokeCount = kP + 149;
constexpr int kStrokeWidth = kP + 153 + 8;
constexpr int kPointCount = kP + 153 + 12;

// Assembled from the layout, one field per line, not by the writer.
// clang-format off
const QByteArray kGolden = QByteArray::fromHex(
    "03000000"                                               // version
    "03000000"                                               // string count
    "02000000" "4e00"                                        // name "N"
    "0a000000" "41007200690061006c00"                        // font name "Arial"
    "04000000" "48006900"                                    // text "Hi"
    "01" "01"                                                // visible, selected
    "010001" "33221100" "01000000020000000300000004000000"   // badge: flags, colour, rectangle
    "03"                                                     // badge position
    "010100" "ff000000" "f6ffffff140000001e000000d8ffffff"   // text: flags, colour, rectangle
    "01000101"                                               // filled, bold, italic, underlined
    "0e000000"                                               // font size 14
    "02" "07"                                                // alignment, snapping
    "80808000" "ffffd100"                                    // frame, back colour
    "000001" "00ff0000" "64000000c80000002c01000090010000"   // line: flags, colour, rectangle
    "03000000"                                               // pen width
    "02" "01"                                                // left, right end
    "9b000000"                                               // line frame colour
    "010000" "00800000" "05000000060000000700000008000000"   // shape: flags, colour, rectangle
    "00" "03"                                                // filled, type
    "3c000000"                                               // opacity
    "01000000"                                               // shape frame colour
    "320000003c00000096000000a0000000"                       // drawing bounds
    "01000000"                                               // stroke count
    "0000ff00" "02" "000000" "05000000" "02000000"           // stroke: colour, kind, spare, width, points
    "01000200" "fdffff7f");                                  // (1, 2), (-3, 32767)
// clang-format on

TAnnotationSettings goldenSettings() {
  TAnnotationSettings s;
  s.bVisible = true;
  s.bSelected = true;
  s.strName = QStringLiteral("N");
  s.number = {true, false, true, 0x00112233, TRect(1, 2, 3, 4)};
  s.nNumberPosition = 3;
  static_cast<__TBasicSettings&>(s.text) = {true, true, false, 0x0000FF, TRect(-10, 20, 30, -40)};
  s.text.bFilled = true;
  s.text.bItalic = true;
  s.text.bUnderlined = true;
  s.text.nFontSize = 14;
  s.text.nAlignment = 2;
  s.text.nSnapping = 7;
  s.text.strFontName = QStringLiteral("Arial");
  s.text.strText = QStringLiteral("Hi");
  s.text.frameColor = 0x808080;
  s.text.backColor = 0xD1FFFF;
  static_cast<__TBasicSettings&>(s.line) = {false, false, true, 0x00FF00, TRect(100, 200, 300, 400)};
  s.line.nPenWidth = 3;
  s.line.leftEnd = 2;
  s.line.rightEnd = 1;
  s.line.frameColor = 0x9B;
  static_cast<__TBasicSettings&>(s.shape) = {true, false, false, 0x008000, TRect(5, 6, 7, 8)};
  s.shape.nShapeType = 3;
  s.shape.nOpacity = 60;
  s.shape.frameColor = 1;
  s.shape.drawing.rect = TRect(50, 60, 150, 160);
  TInk ink;
  ink.color = 0xFF0000;
  ink.nKind = 2;
  ink.nWidth = 5;
  ink.vPoints = {{1, 2}, {-3, 32767}};
  s.shape.drawing.vInks = {ink};
  return s;
}

QByteArray withInt32(QByteArray bytes, int offset, int32_t v) {
  for (int i = 0; i < 4; ++i)
    bytes[offset + i] = char(uint32_t(v) >> (8 * i));
  return bytes;
}

// A record whose three strings are given as raw bytes.
QByteArray withStrings(int32_t version, const QByteArray& name, const QByteArray& font, const QByteArray& text) {
  QByteArray out = withInt32(QByteArray(8, '\0'), 0, version);
  out = withInt32(out, 4, 3);
  for (const QByteArray* s : {&name, &font, &text})
    out += withInt32(QByteArray(4, '\0'), 0, int32_t(s->size())) + *s;
  return out + kGolden.mid(kP);
}

TEST(AnnotationStruct, TheHandAssembledRecordReadsFieldByFieldAndWritesBackByteForByte) {
  TAnnotationStruct read;
  ASSERT_TRUE(read.readFrom(kGolden));
  EXPECT_EQ(read.nVersion, 3);
  EXPECT_EQ(read.settings, goldenSettings());

  TAnnotationStruct written;
  written.settings = goldenSettings();
  EXPECT_EQ(written.toBytes().toHex(), kGolden.toHex());
  EXPECT_EQ(written.toBytes(), written.toBytes()) << "the spare stroke bytes are always 0";
  QBuffer stream;
  stream.open(QIODevice::WriteOnly);
  written.writeTo(stream);
  EXPECT_EQ(stream.data(), kGolden);
}

TEST(AnnotationStruct, AnEmptyRecordIsTheMinimalSizeAndTextIsTwoBytesACharacter) {
  TAnnotationStruct empty;
  EXPECT_EQ(empty.toBytes().size(), TAnnotationStruct::kMinimalSize);
  EXPECT_EQ(empty.toBytes().mid(8, 12), QByteArray(12, '\0')) << "three empty strings: zero lengths, no bytes";

  TAnnotationStruct ten;
  ten.settings.text.strText = QStringLiteral("0123456789");
  ten.settings.text.nFontSize = 11;
  ten.settings.line.nPenWidth = 1;
  const QByteArray bytes = ten.toBytes();
  EXPECT_EQ(bytes.size(), TAnnotationStruct::kMinimalSize + 20);
  EXPECT_EQ(bytes.mid(16, 4), QByteArray::fromHex("14000000"));
  EXPECT_EQ(bytes.mid(20, 4), QByteArray::fromHex("30003100"));

  TAnnotationStruct back;
  ASSERT_TRUE(back.readFrom(bytes));
  EXPECT_EQ(back.settings, ten.settings);
}

TEST(AnnotationStruct, StringsOfBothVersionsDecode) {
  const struct {
    const char* name;
    int32_t version;
    QByteArray bytes;
    QString expected;
  } cases[] = {
      {"version 2, ASCII", 2, "abc", QStringLiteral("abc")},
      {"version 2, UTF-8", 2, "caf\xc3\xa9", QStringLiteral("caf\u00e9")},
      {"version 2, Windows-1252", 2, "caf\xe9 \x80", QStringLiteral("caf\u00e9 \u20ac")},
      {"version 2, ends at a zero byte", 2, QByteArray("ab\0cd", 5), QStringLiteral("ab")},
      {"version 3, odd length: the last byte is a unit's low byte", 3, QByteArray("a\0b\0c", 5), QStringLiteral("abc")},
      {"version 3, ends at a zero unit", 3, QByteArray("a\0\0\0b\0", 6), QStringLiteral("a")},
      {"version 3, beyond the basic plane", 3, QByteArray("\x3d\xd8\x00\xde", 4), QStringLiteral("\U0001F600")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TAnnotationStruct r;
    ASSERT_TRUE(r.readFrom(withStrings(c.version, c.bytes, "F", c.bytes)));
    EXPECT_EQ(r.nVersion, c.version);
    EXPECT_EQ(r.settings.strName, c.expected);
    EXPECT_EQ(r.settings.text.strText, c.expected);
    EXPECT_EQ(r.settings.text.nFontSize, 14) << "the fields after the strings are found";
  }
}

TEST(AnnotationStruct, EveryCutOfTheRecordIsRefusedAndTheRecordStaysAsItWas) {
  TAnnotationStruct r;
  r.settings.strName = QStringLiteral("before");
  for (int size = 0; size < kGolden.size(); ++size) {
    ASSERT_FALSE(r.readFrom(kGolden.left(size))) << size;
    ASSERT_EQ(r.settings.strName, QStringLiteral("before")) << size;
  }
  EXPECT_TRUE(r.readFrom(kGolden + QByteArray("later fields", 12))) << "bytes after the record are left alone";
  EXPECT_EQ(r.settings, goldenSettings());
}

TEST(AnnotationStruct, HostileRecordsAreRefused) {
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"version 4", withInt32(kGolden, 0, 4)},
      {"version 1", withInt32(kGolden, 0, 1)},
      {"version -1", withInt32(kGolden, 0, -1)},
      {"two strings", withInt32(kGolden, 4, 2)},
      {"four strings", withInt32(kGolden, 4, 4)},
      {"a huge string count", withInt32(kGolden, 4, 0x7FFFFFFF)},
      {"a negative string length", withInt32(kGolden, 8, -2)},
      {"a string longer than the record", withInt32(kGolden, 8, 0x7FFFFFFE)},
      {"a negative stroke count", withInt32(kGolden, kStrokeCount, -1)},
      {"more strokes than bytes", withInt32(kGolden, kStrokeCount, 2)},
      {"a huge stroke count", withInt32(kGolden, kStrokeCount, 0x7FFFFFFF)},
      {"a negative point count", withInt32(kGolden, kPointCount, -1)},
      {"more points than bytes", withInt32(kGolden, kPointCount, 3)},
      {"a huge point count", withInt32(kGolden, kPointCount, 0x40000000)},
      {"a badge far away", withInt32(kGolden, kBadgeRect, kMaxAnnotationCoordinate + 1)},
      {"a text box far away", withInt32(kGolden, kTextRect + 12, -kMaxAnnotationCoordinate - 1)},
      {"a line far away", withInt32(kGolden, kLineRect + 4, INT32_MIN)},
      {"a shape far away", withInt32(kGolden, kShapeRect + 8, INT32_MAX)},
      {"a drawing far away", withInt32(kGolden, kDrawingRect, -kMaxAnnotationCoordinate - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TAnnotationStruct r;
    EXPECT_FALSE(r.readFrom(c.bytes));
    EXPECT_EQ(r.settings, TAnnotationSettings()) << "nothing taken from a refused record";
  }
  TAnnotationStruct edge;
  EXPECT_TRUE(edge.readFrom(
      withInt32(withInt32(kGolden, kShapeRect, -kMaxAnnotationCoordinate), kShapeRect + 8, kMaxAnnotationCoordinate)))
      << "coordinates up to the bound are kept";
  EXPECT_EQ(edge.settings.shape.rect, TRect(-kMaxAnnotationCoordinate, 6, kMaxAnnotationCoordinate, 8));
}

TEST(AnnotationStruct, FontSizesAndPenWidthsAreClampedToWhatTheDrawingHandles) {
  const struct {
    int32_t given;
    int32_t font;
    int32_t pen;
  } cases[] = {
      {INT32_MIN, 1, 1}, {-5, 1, 1},      {0, 1, 1},         {1, 1, 1},         {25, 25, 25},
      {255, 255, 255},   {256, 256, 255}, {1638, 1638, 255}, {1639, 1638, 255}, {INT32_MAX, 1638, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    QByteArray bytes = withInt32(kGolden, kFontSize, c.given);
    bytes = withInt32(bytes, kPenWidth, c.given);
    bytes = withInt32(bytes, kStrokeWidth, c.given);
    TAnnotationStruct r;
    ASSERT_TRUE(r.readFrom(bytes));
    EXPECT_EQ(r.settings.text.nFontSize, c.font);
    EXPECT_EQ(r.settings.line.nPenWidth, c.pen);
    EXPECT_EQ(r.settings.shape.drawing.vInks.at(0).nWidth, c.pen);
  }
}

TEST(AnnotationStruct, ReadingFromAStreamTakesTheRestOfIt) {
  QBuffer stream;
  stream.setData(QByteArray("xx") + kGolden);
  stream.open(QIODevice::ReadOnly);
  stream.seek(2);
  TAnnotationStruct r;
  ASSERT_TRUE(r.readFrom(stream));
  EXPECT_EQ(r.settings, goldenSettings());
  EXPECT_TRUE(stream.atEnd());
}

} // namespace
